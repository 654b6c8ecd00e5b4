// The logistic penetrance engine: term slots, sample sizes, the baseline fit
// and its messages on standard error.

#include "models/Ostrel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Ostrel::Penetrance;

// The text as an extended regular expression that matches it exactly.
std::string Literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// Returns everything f writes to standard error, so the engine's non-fatal messages can be
// compared whole, or checked to be empty.
std::string Stderr(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// An engine started with the given loci (heterozygote code, risk frequency).
void Start(Penetrance& engine, int maxInteraction, double prevalence, const std::vector<std::pair<double, double>>& loci) {
    // start_model is given the size of the list, so close_model later finds every announced locus
    // added; the pairs go to add_locus in order, and that order numbers the loci from 1 for
    // add_interaction.
    engine.start_model(static_cast<int>(loci.size()), maxInteraction, prevalence);
    for (const auto& locus : loci)
        engine.add_locus(locus.first, locus.second);
}

// Hand values for n_over_k, including the cases that give 0 (k above n, negative k) and 0 over 0
// giving 1, then the number of term slots a freshly started model opens.
TEST(OstrelEngine, BinomialsAndTermCounts) {
    struct Case {
        int n, k, choose;
    } binomials[] = {{6, 0, 1}, {6, 1, 6}, {6, 2, 15}, {6, 3, 20}, {6, 6, 1}, {5, 6, 0}, {3, -1, 0}, {0, 0, 1}};
    for (const Case& c : binomials)
        EXPECT_EQ(Penetrance::n_over_k(c.n, c.k), c.choose) << c.n << " over " << c.k;

    struct Terms {
        int loci, maxInteraction, terms;
    } terms[] = {{6, 5, 62}, {3, 2, 6}, {2, 5, 3}, {1, 1, 1}, {4, 4, 15}, {6, 1, 6}};
    for (const Terms& c : terms) {
        Penetrance engine;
        engine.start_model(c.loci, c.maxInteraction, 0.1);
        EXPECT_EQ(engine.get_term_count(), c.terms) << c.loci << " loci, terms of up to " << c.maxInteraction;
        // Every slot of a model without terms starts with beta 0 and with each locus flag at -1,
        // so an unset slot can be told from one holding a term.
        for (int slot = 0; slot < c.terms; ++slot) {
            EXPECT_EQ(engine.get_beta(slot), 0.0);
            EXPECT_EQ(engine.get_term_loci(slot), std::vector<int>(static_cast<std::size_t>(c.loci), -1));
        }
    }
}

// Slots run by size, and within a size lexicographically over the sorted
// locus numbers: enumerating the sets in that order must count 0, 1, 2, ...
TEST(OstrelEngine, SlotOfEverySetFollowsSizeThenLexicographicOrder) {
    for (int n = 1; n <= 6; ++n) {
        Penetrance engine;
        // The interaction size is held to 5, the most start_model accepts, so 6 loci get every set
        // up to size 5.
        engine.start_model(n, n < 5 ? n : 5, 0.1);
        int expected = 0;
        for (int k = 1; k <= engine.get_max_interaction(); ++k) {
            // Sets of size k in lexicographic order.
            std::vector<int> members(static_cast<std::size_t>(k));
            for (int i = 0; i < k; ++i)
                members[static_cast<std::size_t>(i)] = i + 1;
            // Each pass checks the slot of the current set and then steps to the next set in
            // lexicographic order; for n = 3 and k = 2 the sets are {1, 2}, {1, 3}, {2, 3}, at
            // slots 3, 4 and 5.
            for (;;) {
                std::vector<int> flags(static_cast<std::size_t>(n), 0);
                for (int m : members)
                    flags[static_cast<std::size_t>(m - 1)] = 1;
                EXPECT_EQ(engine.get_index(flags.data()), expected) << n << " loci, set of " << k;
                ++expected;
                // The rightmost member still below its largest possible value, n - (k - 1 - i), is
                // raised by one and the members after it restart just above it; when no member can
                // rise, every set of size k has been visited.
                int i = k - 1;
                while (i >= 0 && members[static_cast<std::size_t>(i)] == n - (k - 1 - i))
                    --i;
                if (i < 0)
                    break;
                ++members[static_cast<std::size_t>(i)];
                for (int j = i + 1; j < k; ++j)
                    members[static_cast<std::size_t>(j)] = members[static_cast<std::size_t>(j - 1)] + 1;
            }
        }
        // After all sizes the running count must equal the slot count, so no slot is skipped or
        // given to two sets.
        EXPECT_EQ(expected, engine.get_term_count());
    }
    Penetrance three;
    three.start_model(3, 2, 0.1);
    // The three pairs of three loci, as flag arrays, follow the three single-locus slots 0 to 2.
    const int pairs[3][3] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three.get_index(pairs[i]), 3 + i);
    const int none[3] = {0, 0, 0};
    EXPECT_EQ(three.get_index(none), 0);
}

TEST(OstrelEngine, InteractionsFillTheirSlots) {
    Penetrance engine;
    Start(engine, 2, 0.1, {{0.5, 0.3}, {0.5, 0.3}, {0.5, 0.3}});
    // The pair is given out of order, as {3, 1}, and must still land in the slot of {1, 3}, which
    // is slot 4 for three loci and size 2; get_term_loci reports it as flags per locus.
    const int pair[2] = {3, 1};
    engine.add_interaction(2, pair, 0.7);
    EXPECT_EQ(engine.get_beta(4), 0.7);
    EXPECT_EQ(engine.get_term_loci(4), (std::vector<int>{1, 0, 1}));
    // The same set again replaces the beta; 0 removes the term.
    engine.add_interaction(2, pair, 0.2);
    EXPECT_EQ(engine.get_beta(4), 0.2);
    // Locus 2 alone is slot 1, after locus 1 at slot 0.
    const int single[1] = {2};
    engine.add_interaction(1, single, 1.5);
    EXPECT_EQ(engine.get_beta(1), 1.5);
    engine.add_interaction(1, single, 0.0);
    EXPECT_EQ(engine.get_beta(1), 0.0);
}

// The expected sizes agree with 5 over the product of the squared risk frequencies, raised to at
// least 5000 and cut to at most 5,000,000, with the heterozygote codes playing no part:
// frequencies 0.1 and 0.2 give 5 / (0.01 * 0.04) = 12500.
TEST(OstrelEngine, SeedSampleSizesAndClamps) {
    struct Case {
        std::vector<std::pair<double, double>> loci;
        int size;
    } cases[] = {
        {{{0.5, 0.5}}, 5000},                // 20, raised to the floor
        {{{0.5, 0.01}}, 50000},              // 5 / 0.0001
        {{{0.5, 0.02}}, 12500},
        {{{0.5, 0.01}, {0.5, 0.01}}, 5000000},   // far beyond, cut to the cap
        {{{0.0, 0.03}, {1.0, 0.03}}, 5000000},   // 6,172,840 capped
        {{{0.0, 0.1}, {1.0, 0.2}}, 12500},
    };
    for (const Case& c : cases) {
        Penetrance engine;
        Start(engine, 1, 0.1, c.loci);
        EXPECT_EQ(engine.close_model(), c.size);
        EXPECT_EQ(engine.get_seed_count(), c.size);
    }

    // Closing before every announced locus is added does not end the run: it writes one line and
    // returns 0 as the sample size.
    Penetrance early;
    early.start_model(2, 1, 0.1);
    early.add_locus(0.5, 0.3);
    int size = -1;
    EXPECT_EQ(Stderr([&] { size = early.close_model(); }),
              "Penetrance::close_model. Loci added = 1, total loci = 2. Can not close until all loci are added.\n");
    EXPECT_EQ(size, 0);
}

// Identifiers read in base 3 with the first locus as the most significant digit, each digit a
// risk-allele count: 5 = 3 * 1 + 2 gives counts 1 and 2, 8 gives 2 and 2, and a negative
// identifier reads as all zeros.
TEST(OstrelEngine, GenotypeIdentifiers) {
    Penetrance engine;
    Start(engine, 1, 0.1, {{0.5, 0.3}, {0.5, 0.3}});
    int out[2] = {7, 7};
    engine.number2genotypes(5, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    engine.number2genotypes(-4, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    engine.number2genotypes(8, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 2);
    // Two loci have 3 * 3 = 9 genotypes, so 9 is the first identifier past the table and ends the
    // process with status 1.
    EXPECT_EXIT(engine.number2genotypes(9, out), testing::ExitedWithCode(1),
                "^" + Literal("Penetrance::number2genotypes. Invalid genotype identifier of 9. Bailing out.\n") + "$");
}

// Each locus contributes a code of 0, its heterozygote code or 1 for zero, one or two risk
// alleles; a main effect adds beta times that code, an interaction adds beta times the product of
// its loci's codes.
TEST(OstrelEngine, LinearPredictorAndPenetrance) {
    Penetrance engine;
    Start(engine, 2, 0.1, {{0.25, 0.3}, {1.0, 0.4}});
    const int a[1] = {1}, b[1] = {2}, ab[2] = {1, 2};
    engine.add_interaction(1, a, 2.0);
    engine.add_interaction(1, b, -1.0);
    engine.add_interaction(2, ab, 0.5);
    // Identifier 3 * rA + rB; codes 0, the heterozygote code, 1.
    EXPECT_DOUBLE_EQ(engine.get_arg(0), 0.0);
    EXPECT_DOUBLE_EQ(engine.get_arg(3), 2.0 * 0.25);                          // A het, B none
    EXPECT_DOUBLE_EQ(engine.get_arg(4), 2.0 * 0.25 - 1.0 + 0.5 * 0.25 * 1.0);   // both het (B dominant)
    // Identifier 8 has two risk alleles at both loci, so every code is 1 and the betas simply add:
    // 2.0 - 1.0 + 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(engine.get_arg(8), 2.0 - 1.0 + 0.5);
    // Before the fit, x0 is -999: every penetrance is 0.
    EXPECT_EQ(engine.fx(8), 0.0);
}

// A beta of 1e6 makes the exponential overflow for carriers of the risk allele (code 1 for one or
// two copies here); fx must give exactly 1 for the homozygote and no NaN for the heterozygote.
TEST(OstrelEngine, OverflowingExponentGivesOne) {
    Penetrance engine;
    Start(engine, 1, 0.1, {{1.0, 0.3}});
    const int a[1] = {1};
    engine.add_interaction(1, a, 1e6);
    ASSERT_EQ(engine.close_model(), 5000);
    // The sample is all genotype 0, whose predictor is 0, so the baseline is fitted without the
    // overflowing genotype in it.
    std::vector<int> ids(5000, 0);
    engine.find_x0(ids.data());
    EXPECT_EQ(engine.fx(2), 1.0);
    EXPECT_FALSE(std::isnan(engine.fx(1)));
    // A sample where the overflowing genotype is present still fits.
    Penetrance mixed;
    Start(mixed, 1, 0.1, {{1.0, 0.3}});
    mixed.add_interaction(1, a, 800.0);
    mixed.close_model();
    // One member in fifty carries two risk alleles; with a beta of 800 their exponential
    // overflows, and the bisection must still return a number.
    std::vector<int> sample(5000, 0);
    for (std::size_t i = 0; i < 100; ++i)
        sample[i] = 2;
    const double x0 = mixed.find_x0(sample.data());
    EXPECT_FALSE(std::isnan(x0));
    EXPECT_EQ(mixed.fx(2), 1.0);
}

// The fit without terms: every genotype has the same penetrance, which must
// land in the band around the prevalence, at the logit of the prevalence.
TEST(OstrelEngine, FitWithoutTermsReachesTheLogitOfThePrevalence) {
    // 0.2999 sits just below the 0.3 that start_model refuses.
    for (double prevalence : {0.01, 0.05, 0.1, 0.2999}) {
        Penetrance engine;
        Start(engine, 2, prevalence, {{0.5, 0.2}, {0.0, 0.7}});
        const int count = engine.close_model();
        std::vector<int> ids(static_cast<std::size_t>(count));
        // Identifiers 0 to 8 cycle over the nine genotypes of two loci, so every genotype is in
        // the sample.
        for (int i = 0; i < count; ++i)
            ids[static_cast<std::size_t>(i)] = i % 9;
        std::string errors;
        double x0 = 0.0;
        errors = Stderr([&] { x0 = engine.find_x0(ids.data()); });
        EXPECT_EQ(errors, "");
        // The band is 0.1 percent of the prevalence either side, the tolerance at which find_x0
        // stops, so a flat table must lie inside it.
        const double tol = 0.001 * prevalence;
        for (int g = 0; g < 9; ++g) {
            EXPECT_GE(engine.fx(g), prevalence - tol) << prevalence;
            EXPECT_LE(engine.fx(g), prevalence + tol) << prevalence;
        }
        // Without terms every predictor is 0, so the baseline must approach log(p / (1 - p)); for
        // 0.1 that is about -2.197.
        EXPECT_NEAR(x0, std::log(prevalence / (1.0 - prevalence)), 0.002);
        EXPECT_EQ(engine.get_x0(), x0);
    }
}

// The fit reads one penetrance per genotype instead of one exponential per
// sample member: it must give exactly the bisection over the members.
TEST(OstrelEngine, FitEqualsTheBisectionOverEveryMember) {
    Penetrance engine;
    Start(engine, 2, 0.07, {{0.5, 0.2}, {1.0, 0.35}, {0.0, 0.5}});
    const int a[1] = {1}, b[1] = {2}, ac[2] = {1, 3};
    engine.add_interaction(1, a, 0.8);
    engine.add_interaction(1, b, 0.3);
    engine.add_interaction(2, ac, 1.1);
    const int count = engine.close_model();
    std::vector<int> ids(static_cast<std::size_t>(count));
    // A fixed linear congruential step gives the same sample of the 27 genotypes of three loci on
    // every run.
    unsigned state = 12345;
    for (int& id : ids) {
        state = state * 1103515245u + 12345u;
        id = static_cast<int>((state >> 8) % 27u);
    }
    ids[3] = -2;   // reads as genotype 0
    const double fitted = engine.find_x0(ids.data());

    std::vector<double> args;
    for (int id : ids)
        args.push_back(engine.get_arg(id));
    const double prevalence = 0.07, tol = 0.001 * prevalence;
    // The reference bisection starts at -3 within [-50, 10] and stops after 30 steps or once the
    // mean is in the band; a mean below the band moves the lower end to x and x halfway to the
    // upper end, a mean above does the reverse.
    double x = -3.0, hi = 10.0, lo = -50.0;
    int iterations = 0;
    bool found = false;
    while (!found && iterations < 30) {
        double sum = 0.0;
        for (double arg : args) {
            const double e = std::exp(x + arg);
            sum += e / (e + 1.0);
        }
        const double mean = sum / static_cast<double>(args.size());
        if (prevalence - tol <= mean && mean <= prevalence + tol)
            found = true;
        else if (mean < prevalence - tol) {
            lo = x;
            x = (x + hi) / 2.0;
        } else {
            hi = x;
            x = (x + lo) / 2.0;
        }
        ++iterations;
    }
    ASSERT_TRUE(found);
    // Exact equality: summing per genotype must reach the very baseline that summing per member
    // reaches.
    EXPECT_EQ(fitted, x);
}

// A prevalence that no baseline in [-50, 10] reaches ends the run after the 30
// steps of the bisection, saying so: the table would be another model's.
TEST(OstrelEngine, UnreachablePrevalenceEndsTheRun) {
    struct Case {
        const char* name;
        double prevalence, beta;
        std::string message;
    } cases[] = {
        // Everyone carries two risk alleles of a beta of -200: no baseline
        // gives 0.2.
        {"too high", 0.2, -200.0,
         "x0 not converging\nPenetrance::find_x0. After 30 iterations no baseline between -50 and 10 gives a mean "
         "penetrance within 0.0002 of the prevalence 0.2 over the genotype sample (the last baseline tried, 10, "
         "gives 3.04823e-83)."},
        // Even a baseline of -50 gives more than 1e-30.
        {"too low", 1e-30, 0.5,
         "x0 not converging\nPenetrance::find_x0. After 30 iterations no baseline between -50 and 10 gives a mean "
         "penetrance within 1e-33 of the prevalence 1e-30 over the genotype sample (the last baseline tried, -50, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Penetrance engine;
        // With code 1 and everyone carrying two risk alleles, each predictor is the beta itself:
        // in the too high case the last baseline gives about exp(10 - 200), 3.05e-83, and in the
        // too low case even exp(-50 + 0.5) is far above 1e-30.
        Start(engine, 1, c.prevalence, {{1.0, 0.5}});
        const int a[1] = {1};
        engine.add_interaction(1, a, c.beta);
        engine.close_model();
        std::vector<int> ids(5000, 2);   // everyone carries two risk alleles
        // Without a trailing $ the pattern matches the message as a prefix, which leaves the value
        // of the last baseline open in the too low case.
        EXPECT_EXIT(engine.find_x0(ids.data()), testing::ExitedWithCode(1), "^" + Literal(c.message));
    }
}

// start_model accepts 1 to 6 loci, sizes 1 to 5 and a prevalence above 0 and below 0.3, refusing
// NaN; a refusal is not fatal but writes one line and leaves no loci and no terms.
TEST(OstrelEngine, RefusedStartsLeaveTheEngineUnstarted) {
    struct Case {
        int loci, interactions;
        double prevalence;
        const char* message;
    } cases[] = {
        {7, 2, 0.1, "Penetrance::start_model. Invalid number of DX loci (7). Try again.\n"},
        {0, 2, 0.1, "Penetrance::start_model. Invalid number of DX loci (0). Try again.\n"},
        {2, 6, 0.1, "Penetrance::start_model. Invalid number of interactions (6). Try again.\n"},
        {2, 0, 0.1, "Penetrance::start_model. Invalid number of interactions (0). Try again.\n"},
        {2, 2, 0.3, "Penetrance::start_model. Invalid disease prevalence of (0.30000). Try again.\n"},
        {2, 2, 0.0, "Penetrance::start_model. Invalid disease prevalence of (0.00000). Try again.\n"},
        {2, 2, std::nan(""), "Penetrance::start_model. Invalid disease prevalence of (    nan). Try again.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Penetrance engine;
        EXPECT_EQ(Stderr([&] { engine.start_model(c.loci, c.interactions, c.prevalence); }), c.message);
        EXPECT_EQ(engine.get_loci(), 0);
        EXPECT_EQ(engine.get_term_count(), 0);
        // Every locus is then ignored with its message.
        EXPECT_EQ(Stderr([&] { engine.add_locus(0.5, 0.3); }),
                  "Penetrance::add_locus. Attempt to add past the maximum number of loci ignored.\n");
    }
    Penetrance engine;
    // Just below the bound, 0.2999 starts the model without a message.
    EXPECT_EQ(Stderr([&] { engine.start_model(2, 2, 0.2999); }), "");
    EXPECT_EQ(engine.get_loci(), 2);
    // 0 and 1 are accepted heterozygote codes.
    EXPECT_EQ(Stderr([&] {
                  engine.add_locus(1.0, 0.3);
                  engine.add_locus(0.0, 0.3);
              }),
              "");
}

// Fatal problems: one line on standard error, then the end of the process
// with a non-zero status.
TEST(OstrelEngine, FatalMessagesEndTheProcessWithStatusOne) {
    // Each case runs on a fresh engine started with three loci and size 2, so locus 4 and a term
    // of 3 are out of range and locus 0 lies below the numbering from 1.
    struct Case {
        const char* name;
        std::function<void(Penetrance&)> call;
        std::string message;
    };
    const int zero[1] = {0}, four[1] = {4}, three[3] = {1, 2, 3};
    const std::vector<Case> cases = {
        {"second start", [](Penetrance& e) { e.start_model(2, 2, 0.1); },
         "Penetrance::start_model. This function can only be called once. Bailing out\n"},
        {"frequency 1", [](Penetrance& e) { e.add_locus(0.5, 1.0); },
         "Penetrance::add_locus. Invalid allele frequency of 1.00000. Bailing out.\n"},
        {"frequency 0", [](Penetrance& e) { e.add_locus(0.5, 0.0); },
         "Penetrance::add_locus. Invalid allele frequency of 0.00000. Bailing out.\n"},
        {"code 1.5", [](Penetrance& e) { e.add_locus(1.5, 0.3); },
         "Penetrance::add_locus. Invalid disease model of 1.50000. Bailing out.\n"},
        {"code below 0", [](Penetrance& e) { e.add_locus(-0.1, 0.3); },
         "Penetrance::add_locus. Invalid disease model of -0.10000. Bailing out.\n"},
        {"term of 3", [&](Penetrance& e) { e.add_interaction(3, three, 1.0); },
         "Penetrance::add_interaction. An interaction of 3 loci is not possible. Bailing out.\n"},
        {"term of 0", [&](Penetrance& e) { e.add_interaction(0, three, 1.0); },
         "Penetrance::add_interaction. An interaction of 0 loci is not possible. Bailing out.\n"},
        {"locus 0", [&](Penetrance& e) { e.add_interaction(1, zero, 1.0); },
         "Penetrance::add_interaction. Encountered invalid locus 0 in an interaction term. Bailing out.\n"},
        {"locus beyond", [&](Penetrance& e) { e.add_interaction(1, four, 1.0); },
         "Penetrance::add_interaction. Encountered invalid locus 4 in an interaction term. Bailing out.\n"},
        {"empty sample", [](Penetrance& e) { e.find_x0(nullptr); },
         "Penetrance::find_x0. The genotype sample is empty: there is nothing to fit the baseline to. Bailing out.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Penetrance engine;
        engine.start_model(3, 2, 0.1);
        EXPECT_EXIT(c.call(engine), testing::ExitedWithCode(1), "^" + Literal(c.message) + "$");
    }

    // Closed but fitted on a sample that is not there.
    Penetrance unclosed;
    Start(unclosed, 1, 0.1, {{0.5, 0.3}});
    std::vector<int> ids(10, 0);
    // No close_model call precedes this fit, so the sample size is still 0 and find_x0 reports an
    // empty sample despite the ten identifiers; only the part naming it is matched.
    EXPECT_EXIT(unclosed.find_x0(ids.data()), testing::ExitedWithCode(1), "find_x0\\. The genotype sample is empty");

    // A refused start leaves no term to set: the first one ends the run.
    Penetrance refused;
    // The refused start's message is captured only to keep it off the test output.
    Stderr([&] { refused.start_model(7, 1, 0.1); });
    const int one[1] = {1};
    EXPECT_EXIT(refused.add_interaction(1, one, 0.5), testing::ExitedWithCode(1),
                Literal("An interaction of 1 loci is not possible"));

    // A sample identifier beyond the table.
    Penetrance fitted;
    Start(fitted, 1, 0.1, {{0.5, 0.3}});
    fitted.close_model();
    std::vector<int> sample(5000, 1);
    // One identifier of 3 is past the three genotypes of a single locus, so the fit ends inside
    // number2genotypes.
    sample[4000] = 3;
    EXPECT_EXIT(fitted.find_x0(sample.data()), testing::ExitedWithCode(1),
                "^" + Literal("Penetrance::number2genotypes. Invalid genotype identifier of 3. Bailing out.\n") + "$");
}

// The beta file holds, in order, the locus count, the interaction size and a risk frequency per
// locus; the prevalence; a heterozygote code per locus; then a term per line, its loci joined by
// '-', followed by its beta.
TEST(OstrelEngine, BetaFile) {
    TestSupport::ScratchDir scratch("betafile");
    const std::string good = scratch.Write("good.txt", "2 2 0.2 0.01\n"
                                                       "0.05\n"
                                                       "0.5\n"
                                                       "1\n"
                                                       "1 0.4\n"
                                                       "2 0\n"
                                                       "1-2 0.9\n");
    Penetrance engine;
    EXPECT_EQ(engine.init(good.c_str()), 1250000);   // 5 / (0.04 * 0.0001)
    EXPECT_EQ(engine.get_loci(), 2);
    EXPECT_EQ(engine.get_term_count(), 3);
    EXPECT_DOUBLE_EQ(engine.get_prevalence(), 0.05);
    EXPECT_EQ(engine.get_beta(0), 0.4);
    EXPECT_EQ(engine.get_beta(1), 0.0);
    EXPECT_EQ(engine.get_beta(2), 0.9);
    // Identifier 4 is one risk allele at each locus: locus 1 adds 0.4 times its code 0.5, locus 2
    // adds nothing with beta 0, and the pair adds 0.9 times 0.5 times locus 2's code 1.
    EXPECT_DOUBLE_EQ(engine.get_arg(4), 0.4 * 0.5 + 0.9 * 0.5 * 1.0);

    // No lower bound on the sample of a beta file.
    const std::string common = scratch.Write("common.txt", "1 1 0.5\n0.1\n0.5\n");
    Penetrance small;
    EXPECT_EQ(small.init(common.c_str()), 20);   // 5 / 0.25

    struct Case {
        const char* name;
        const char* text;
        std::string message;
    } cases[] = {
        {"locus 3 of 2", "2 2 0.2 0.3\n0.05\n0.5\n0.5\n1-3 0.4\n",
         "Penetrance::read_data. Encountered invalid locus 3 in control file. Bailing out\n"},
        {"locus 0", "2 2 0.2 0.3\n0.05\n0.5\n0.5\n0 0.4\n",
         "Penetrance::read_data. Encountered invalid locus 0 in control file. Bailing out\n"},
        // A term larger than the interaction size has no slot.
        {"term of 2 with size 1", "2 1 0.2 0.3\n0.05\n0.5\n0.5\n1-2 0.4\n",
         "Penetrance::add_interaction. An interaction of 2 loci is not possible. Bailing out.\n"},
        {"frequency 1", "1 1 1.0\n0.05\n0.5\n",
         "Penetrance::init. Problem with minor allele frequecies. Bailing out.\n1.00000\n"},
        {"seven loci", "7 1 0.1 0.1 0.1 0.1 0.1 0.1 0.1\n",
         "Penetrance::init. Invalid number of DX loci (7). Bailing out.\n"},
    };
    // Each bad file is written under the same name; a problem writes its message and ends the
    // process with status 1, and an invalid frequency is repeated on a second line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Write("bad.txt", c.text);
        Penetrance bad;
        EXPECT_EXIT(bad.init(path.c_str()), testing::ExitedWithCode(1), "^" + Literal(c.message) + "$");
    }
    Penetrance missing;
    // A missing file ends the run with the system's error text after the message.
    EXPECT_EXIT(missing.init(scratch.File("nosuch.txt").c_str()), testing::ExitedWithCode(1),
                "^" + Literal("Error opening beta-file, exiting.: No such file or directory\n") + "$");
}

} // namespace
