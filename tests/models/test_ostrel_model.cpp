// The logistic status model: its definitions, the interaction file, the
// seed sample drawn from the pools and the table the engine fills.

#include "models/OstrelModel.h"
#include "models/PenetranceModel.h"

#include "foundation/Random.h"
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Simulation::StatusModel::OstrelModel;
using Simulation::StatusModel::PenetranceModel;
using TestSupport::Capture;
using TestSupport::StdoutToStderr;

// The text as an extended regular expression that matches it exactly.
std::string Literal(const std::string& text) {
    // A backslash goes before each metacharacter, so paths and numbers such as 0.30000 placed
    // between ^ and $ match only themselves.
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// Two pools read from locus files:
//   pool 0: rsA 0.5/0.5, rsB 0.7/0.3, rsC 0.2/0.8, then r4 .. r10 at 0.6/0.4
//   pool 1: rsD 0.9/0.1, rsE 0.4/0.6
// each with `chromosomes` chromosomes drawn from those frequencies.
class OstrelPools : public testing::Test {
protected:
    // Each locus line gives a label, the frequencies of alleles 1 and 2, two more values and a
    // name; InitializeLoci must succeed before a definition can name these loci by index or label.
    void SetUp() override {
        scratch.reset(new TestSupport::ScratchDir("ostrel"));
        const std::string head = "Locus Log\n10 Loci\nheader\n";
        std::string first = head + "rsA 0.5 0.5 0.01 100 a\nrsB 0.7 0.3 0.01 200 b\nrsC 0.2 0.8 0.01 300 c\n";
        // r4 to r10 bring pool 0 to ten loci, so index 10 exists and 11 does not.
        for (int i = 4; i <= 10; ++i)
            first += "r" + std::to_string(i) + " 0.6 0.4 0.01 " + std::to_string(100 * i) + " x\n";
        const std::string a = scratch->Write("a.loc", first);
        const std::string b = scratch->Write("b.loc", head + "rsD 0.9 0.1 0.01 100 d\nrsE 0.4 0.6 0.01 200 e\n");
        pools.reset(new Simulation::PoolManager());
        pools->AddChromosome(a.c_str(), "a");
        pools->AddChromosome(b.c_str(), "b");
        Capture([&] { ASSERT_TRUE(pools->InitializeLoci(0, scratch->File("run").c_str(), false)); });
    }

    // Tests that only read definitions skip this; those that load a table or draw a seed sample
    // call it first.
    void Build(unsigned chromosomes) {
        for (unsigned p = 0; p < pools->GetPoolCount(); ++p)
            pools->GetChromosome(p)->BuildPool(chromosomes);
    }

    // A model from the definition after DEFINE_MODEL OSTREL (null when
    // refused); its standard output goes to `output`.
    std::unique_ptr<OstrelModel> Model(const std::string& definition, std::string* output = nullptr) {
        // The stream starts with OSTREL, the word after DEFINE_MODEL, so GetModel picks the
        // logistic model and reads the rest as its definition.
        std::istringstream in("OSTREL " + definition);
        PenetranceModel* made = nullptr;
        const std::string text = Capture([&] { made = PenetranceModel::GetModel(in, pools.get()); });
        if (output)
            *output = text;
        // A model that is not an OstrelModel is deleted here, so the helper yields either an owned
        // OstrelModel or null.
        std::unique_ptr<OstrelModel> model(dynamic_cast<OstrelModel*>(made));
        if (made && !model)
            delete made;
        return model;
    }
    // A model loaded after a refresh; its output goes to `output`.
    std::unique_ptr<OstrelModel> Loaded(const std::string& definition, std::string* output = nullptr) {
        std::unique_ptr<OstrelModel> model = Model(definition);
        EXPECT_NE(model, nullptr) << definition;
        if (!model)
            return model;
        // Refresh comes before Load, so the engine is given the pools' current frequencies; only
        // Load's output is kept.
        model->Refresh(pools.get());
        const std::string text = Capture([&] { model->Load(); });
        if (output)
            *output = text;
        return model;
    }
    std::string File(const std::string& name, const std::string& text) { return scratch->Write(name, text); }

    // OstrelStepApart replaces both in its own SetUp.
    std::unique_ptr<TestSupport::ScratchDir> scratch;
    std::unique_ptr<Simulation::PoolManager> pools;
};

// An INDEX locus is a chromosome and a locus, both from 1, then an allele word, a beta and a
// heterozygote code; a LABEL locus gives the label in place of the two numbers.
TEST_F(OstrelPools, IndexAndLabelDefinitions) {
    struct Locus {
        unsigned chromosome, locus;
        float risk;
        bool firstAllele;
        float beta, code;
        const char* label;
    };
    struct Case {
        std::string definition;
        float prevalence;
        int maxInteraction;
        std::vector<Locus> loci;
    };
    // The risk frequency is the pool frequency of the allele the word picks: "1 2 MAJ" is rsB, 0.7
    // of allele 1, and "2 1 MIN" is rsD, 0.1 of allele 2, so its firstAllele is false.
    const std::vector<Case> cases = {
        {"INDEX NO_INTERACTIONS 0.05 2 1 2 MAJ 0.4 0.5 2 1 MIN 0.7 1.0", 0.05f, 2,
         {{0, 1, 0.7f, true, 0.4f, 0.5f, ""}, {1, 0, 0.1f, false, 0.7f, 1.0f, ""}}},
        // Allele 2 the more frequent: MAJ takes it, MIN takes allele 1.
        {"INDEX NO_INTERACTIONS 0.1 1 1 3 MAJ -0.5 0", 0.1f, 1, {{0, 2, 0.8f, false, -0.5f, 0.0f, ""}}},
        {"INDEX NO_INTERACTIONS 0.1 1 1 3 MIN 1 1", 0.1f, 1, {{0, 2, 0.2f, true, 1.0f, 1.0f, ""}}},
        // Equal frequencies make allele 1 the risk allele either way.
        {"INDEX NO_INTERACTIONS 0.1 1 1 1 MAJ 1 1", 0.1f, 1, {{0, 0, 0.5f, true, 1.0f, 1.0f, ""}}},
        {"INDEX NO_INTERACTIONS 0.1 1 1 1 MIN 1 1", 0.1f, 1, {{0, 0, 0.5f, true, 1.0f, 1.0f, ""}}},
        {"LABEL NO_INTERACTIONS 0.2 3 rsC MIN 0.2 1 rsE MAJ 2 0.25 rsA MIN 0 0", 0.2f, 3,
         {{0, 2, 0.2f, true, 0.2f, 1.0f, "rsC"}, {1, 1, 0.6f, false, 2.0f, 0.25f, "rsE"},
          {0, 0, 0.5f, true, 0.0f, 0.0f, "rsA"}}},
        // An INDEX allele word other than MAJ and MIN ends the loci.
        {"INDEX NO_INTERACTIONS 0.05 2 1 2 MAJ 0.4 0.5 2 1 MAJOR 0.7 1.0", 0.05f, 2,
         {{0, 1, 0.7f, true, 0.4f, 0.5f, ""}}},
        {"INDEX NO_INTERACTIONS 0.05 2 1 2 MAJ 0.4 0.5   ", 0.05f, 2, {{0, 1, 0.7f, true, 0.4f, 0.5f, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        std::unique_ptr<OstrelModel> model = Model(c.definition);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetPrevalence(), c.prevalence);
        EXPECT_EQ(model->GetMaxInteraction(), c.maxInteraction);
        ASSERT_EQ(model->GetModelSize(), c.loci.size());
        ASSERT_EQ(model->GetLociKeys().size(), c.loci.size());
        // The table has three cells per locus multiplied together: two loci give 9 cells, three
        // give 27.
        unsigned cells = 1;
        for (std::size_t i = 0; i < c.loci.size(); ++i) {
            cells *= 3;
            const Locus& e = c.loci[i];
            const auto locus = model->GetLocus(static_cast<unsigned>(i));
            EXPECT_EQ(locus.chromosome, e.chromosome);
            EXPECT_EQ(locus.locus, e.locus);
            EXPECT_FLOAT_EQ(locus.freq1, e.risk);
            EXPECT_EQ(locus.label, e.label);
            // Keys are the chromosome and locus from 1 joined by a colon, and the details' index
            // is the position in the definition from 1.
            const std::string key = std::to_string(e.chromosome + 1) + ":" + std::to_string(e.locus + 1);
            EXPECT_EQ(model->GetLociKeys()[i], key);
            const OstrelModel::ModelDetails& d = model->GetDetails().at(key);
            EXPECT_EQ(d.key, key);
            EXPECT_EQ(d.index, i + 1);
            EXPECT_FLOAT_EQ(d.freq, e.risk);
            EXPECT_EQ(d.firstAllele, e.firstAllele);
            EXPECT_EQ(d.beta, e.beta);
            EXPECT_EQ(d.heteroCode, e.code);
            // Pool codes count allele 2; the engine counts risk alleles.
            for (int g = 0; g < 3; ++g)
                EXPECT_EQ(model->ConvertGenotype(static_cast<int>(i), g), e.firstAllele ? 2 - g : g);
        }
        EXPECT_EQ(model->GetCellCount(), cells);
        // A definition alone fills no penetrance table; that waits for Load.
        EXPECT_FALSE(model->IsLoaded());
    }
}

// Pools whose loci have frequencies, as a saved generation's locus file
// gives them with six decimals, for which 1 minus the minor allele's
// frequency is not the major allele's frequency in single precision:
//   pool 0: rsP 0.58/0.42 (1 - 0.42f lies one step above 0.58f),
//           rsQ 0.54/0.46 (1 - 0.46f lies one step below 0.54f),
//           rsR 0.42/0.58 (allele 2 the major one), rsS 0.5/0.5
class OstrelStepApart : public OstrelPools {
protected:
    // Six decimals as a saved locus file writes them, read into single precision.
    void SetUp() override {
        scratch.reset(new TestSupport::ScratchDir("ostrelstep"));
        const std::string loc = scratch->Write("p.loc", "Locus Log\n4 Loci\nheader\n"
                                                        "rsP 0.580000 0.420000 0.01 100 p\n"
                                                        "rsQ 0.540000 0.460000 0.01 200 q\n"
                                                        "rsR 0.420000 0.580000 0.01 300 r\n"
                                                        "rsS 0.500000 0.500000 0.01 400 s\n");
        pools.reset(new Simulation::PoolManager());
        pools->AddChromosome(loc.c_str(), "p");
        Capture([&] { ASSERT_TRUE(pools->InitializeLoci(0, scratch->File("run").c_str(), false)); });
    }
};

// MAJ names the allele of the larger frequency, MIN that of the smaller (allele
// 1 when they are equal), decided from the two frequencies themselves: a
// locus gives the same risk allele and risk frequency whether it is named by
// index or by label, also where 1 minus the minor frequency is one float step
// away from the major one.
TEST_F(OstrelStepApart, RiskAlleleIsTheSameByIndexAndByLabel) {
    struct Case {
        const char* label;
        unsigned locus;   // counted from 1
        const char* allele;
        bool firstAllele;
    };
    const Case cases[] = {
        {"rsP", 1, "MAJ", true},  {"rsP", 1, "MIN", false}, {"rsQ", 2, "MAJ", true},  {"rsQ", 2, "MIN", false},
        {"rsR", 3, "MAJ", false}, {"rsR", 3, "MIN", true},  {"rsS", 4, "MAJ", true},  {"rsS", 4, "MIN", true},
    };
    const std::vector<Simulation::Locus>& loci = pools->GetChromosome(0)->GetLoci();
    // The fixture shows the fault: the frequencies are one step apart.
    EXPECT_NE(1.0f - loci[0].Freq2(), loci[0].Freq1());
    EXPECT_NE(1.0f - loci[1].Freq2(), loci[1].Freq1());
    EXPECT_NE(1.0f - loci[2].Freq1(), loci[2].Freq2());
    for (const Case& c : cases) {
        // The same locus and allele word go through both definition forms; the beta 2 and code 1
        // play no part in the choice of allele.
        const std::string index = "INDEX NO_INTERACTIONS 0.1 1 1 " + std::to_string(c.locus) + " " + c.allele + " 2 1";
        const std::string label = std::string("LABEL NO_INTERACTIONS 0.1 1 ") + c.label + " " + c.allele + " 2 1";
        const Simulation::Locus& pool = loci[c.locus - 1];
        // The expected risk frequency is the pool's own float for the chosen allele, not 1 minus
        // the other, so exact equality catches a difference of one step.
        const float risk = c.firstAllele ? pool.Freq1() : pool.Freq2();
        for (const std::string& definition : {index, label}) {
            SCOPED_TRACE(definition);
            std::unique_ptr<OstrelModel> model = Model(definition);
            ASSERT_NE(model, nullptr);
            const std::string key = "1:" + std::to_string(c.locus);
            const OstrelModel::ModelDetails& d = model->GetDetails().at(key);
            EXPECT_EQ(d.firstAllele, c.firstAllele);
            EXPECT_EQ(d.freq, risk);
            EXPECT_EQ(model->GetLocus(0).freq1, risk);
            for (int g = 0; g < 3; ++g)
                EXPECT_EQ(model->ConvertGenotype(0, g), c.firstAllele ? 2 - g : g);
        }
    }
}

// Refresh takes the frequencies of the chromosomes the table is drawn from:
// a locus named MAJ or MIN gets its risk allele and risk frequency from them
// (the frequencies the definition was read against may be older); a loaded
// table keeps the alleles it was built for.
TEST_F(OstrelStepApart, RefreshChoosesTheRiskAlleleFromThePoolFrequencies) {
    // rsS MAJ takes allele 1 at the tie, rsP MIN takes allele 2 (0.42) and rsR MAJ takes allele 2
    // (0.58), as the next three checks confirm.
    Build(200);
    std::unique_ptr<OstrelModel> model =
        Model("LABEL NO_INTERACTIONS 0.1 2 rsS MAJ 1 0.5 rsP MIN 0.5 1 rsR MAJ 0.2 0");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->GetDetails().at("1:4").firstAllele);
    EXPECT_FALSE(model->GetDetails().at("1:1").firstAllele);
    EXPECT_FALSE(model->GetDetails().at("1:3").firstAllele);
    // The pools' frequencies turned round: allele 2 of rsS and of rsP, allele
    // 1 of rsR, the more frequent now.
    std::vector<Simulation::Locus>& loci = pools->GetChromosome(0)->GetLoci();
    loci[3].SetFreq1(0.3f).SetFreq2(0.7f);
    loci[0].SetFreq1(0.42f).SetFreq2(0.58f);
    loci[2].SetFreq1(0.58f).SetFreq2(0.42f);
    // Now rsS is 0.3/0.7, so MAJ is allele 2; rsP is 0.42/0.58, so MIN is allele 1; rsR is
    // 0.58/0.42, so MAJ is allele 1.
    model->Refresh(pools.get());
    struct Expected {
        const char* key;
        unsigned position;
        bool firstAllele;
        float risk, freq1, freq2;
    };
    // Positions follow the definition order, rsS first, so GetLocus(0) is 1:4; freq1 and freq2 are
    // the refreshed pool values.
    const Expected expected[] = {{"1:4", 0, false, 0.7f, 0.3f, 0.7f}, {"1:1", 1, true, 0.42f, 0.42f, 0.58f},
                                 {"1:3", 2, true, 0.58f, 0.58f, 0.42f}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const OstrelModel::ModelDetails& d = model->GetDetails().at(e.key);
        EXPECT_EQ(d.firstAllele, e.firstAllele);
        EXPECT_EQ(d.freq, e.risk);
        EXPECT_EQ(model->GetLocus(e.position).freq1, e.freq1);
        EXPECT_EQ(model->GetLocus(e.position).freq2, e.freq2);
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(model->ConvertGenotype(static_cast<int>(e.position), g), e.firstAllele ? 2 - g : g);
    }
    // The engine is given the refreshed risk frequencies.
    std::string output;
    // The seed fixes the sample drawn during Load.
    Utility::Random::globalGenerator.Seed(5);
    output = Capture([&] { model->Load(); });
    // Each Add Locus line gives the key, the heterozygote code and the risk frequency handed to
    // the engine, here the refreshed ones.
    EXPECT_NE(output.find("\t\tAdd Locus: 1:4\t0.5\t0.7\n\t\tAdd Locus: 1:1\t1\t0.42\n"
                          "\t\tAdd Locus: 1:3\t0\t0.58\n"),
              std::string::npos)
        << output;
    // The Freq lines show each locus's allele 1 frequency in definition order.
    EXPECT_NE(output.find("\tFreq(A): 0.3\n\tFreq(B): 0.42\n\tFreq(C): 0.58\n"), std::string::npos) << output;
    // Once loaded, a refresh changes the frequencies but no risk allele.
    loci[3].SetFreq1(0.8f).SetFreq2(0.2f);
    model->Refresh(pools.get());
    EXPECT_FALSE(model->GetDetails().at("1:4").firstAllele);
    EXPECT_EQ(model->GetDetails().at("1:4").freq, 0.7f);
    EXPECT_EQ(model->GetLocus(0).freq1, 0.8f);
    EXPECT_EQ(model->ConvertGenotype(0, 0), 0);
}

// Reading one locus writes two detail lines of zeros, two with its values, then the line that adds
// its beta.
TEST_F(OstrelPools, EachLocusLineIsAnnounced) {
    std::string output;
    std::unique_ptr<OstrelModel> model = Model("INDEX NO_INTERACTIONS 0.05 2 1 1 MAJ 0.4 0.5", &output);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(output, "Ostrel Model Details: 0 : 0 : 0 :  : 0 : 0\n"
                      "Ostrel Model Details: 0 : 0 : 0 :  : 0 : 0\n"
                      "Ostrel Model Details: 0.4 : 0.5 : 0.5 : 1:1 : 1 : 1\n"
                      "Ostrel Model Details: 0.4 : 0.5 : 0.5 : 1:1 : 1 : 1\n"
                      "Adding beta values for locus(1): 1:1 (0.4) with the allele frequency of: 0.5\n");
    // A key given again writes two lines.
    const std::string again = Capture([&] { model->ConfigureLocus(0, 0, 0.9f, 0.5f, 1.0f, true); });
    // Configuring the same key again writes its details twice and the beta line once, with the new
    // beta 0.9.
    EXPECT_EQ(again, "Ostrel Model Details: 0.9 : 1 : 0.5 : 1:1 : 1 : 1\n"
                     "Ostrel Model Details: 0.9 : 1 : 0.5 : 1:1 : 1 : 1\n"
                     "Adding beta values for locus(1): 1:1 (0.9) with the allele frequency of: 0.5\n");
}

TEST_F(OstrelPools, RejectedDefinitions) {
    // These are refused without ending the run: an unknown mode word, a lower-case INDEX, an
    // allele word MAJOR after a label, a label left without allele, beta and code, and a
    // lower-case major after an index.
    for (const char* definition : {"LABLE NO_INTERACTIONS 0.1 1 rsA MAJ 1 1", "index NO_INTERACTIONS 0.1 1 1 1 MAJ 1 1",
                                   "LABEL NO_INTERACTIONS 0.1 1 rsA MAJOR 1 1",
                                   "LABEL NO_INTERACTIONS 0.1 1 rsA MAJ 1 1 rsB",
                                   "INDEX NO_INTERACTIONS 0.1 1 1 1 major 1 1"}) {
        SCOPED_TRACE(definition);
        EXPECT_EQ(Model(definition), nullptr);
    }
}

// Definitions that end the run at once, before any locus is read.
TEST_F(OstrelPools, FatalDefinitions) {
    // The patterns are regular expressions, so dots and the plus sign are escaped by hand.
    const std::string prevalence = " is invalid\\. Prevalence must be greater than 0\\.0\n";
    const std::string badLocus = "Bad locus specification  Chromosome: ";
    struct Case {
        const char* definition;
        std::string message;
    };
    // The Bad locus message counts from 0: chromosome 3 shows as 2 and locus 11 as 10.
    const std::vector<Case> cases = {
        {"INDEX NO_INTERACTIONS 0 2 1 1 MAJ 1 1", "^A Prevalence of 0" + prevalence},
        {"INDEX NO_INTERACTIONS -0.5 2 1 1 MAJ 1 1", "^A Prevalence of -0\\.5" + prevalence},
        {"INDEX NO_INTERACTIONS 5%  2 1 1 MAJ 1 1", "^A Prevalence of 5%" + prevalence},
        {"INDEX NO_INTERACTIONS 1e39 2 1 1 MAJ 1 1",
         "^A Prevalence of 1e39 is out of range: it is too large for this setting, which holds at most "
         "3\\.402823e\\+38 in size\\.\n"},
        {"INDEX NO_INTERACTIONS 0.1 0 1 1 MAJ 1 1",
         "^A Prevalence of 0\\.1" + prevalence + "The largest interaction size, 0, must be a whole number"},
        {"INDEX NO_INTERACTIONS 0.1 2.5 1 1 MAJ 1 1", "The largest interaction size, 2\\.5, must be"},
        // Loci that no pool has, or that are named twice.
        {"INDEX NO_INTERACTIONS 0.1 2 3 1 MAJ 1 1", "^" + badLocus + "2 Locus: 0\nBe sure you are specifying"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 11 MAJ 1 1", "^" + badLocus + "0 Locus: 10\n"},
        {"INDEX NO_INTERACTIONS 0.1 2 2 3 MAJOR", "^" + badLocus + "1 Locus: 2\n"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 2 MAJ 1 1 1 2 MIN 1 1",
         badLocus + "0 Locus: 1\nBe sure you are specifying chromosome and index\nThe locus 1:2 is named more than "
                    "once in the model definition\\.\n"},
        {"LABEL NO_INTERACTIONS 0.1 2 rsB MAJ 1 1 rsB MIN 1 1", badLocus + "0 Locus: 1\n"},
        {"LABEL NO_INTERACTIONS 0.1 2 nosuch MAJ 0.5 0.5",
         "Unable to find SNP, nosuch, anywhere!\nEvery locus of a logistic model must be known to the pools\\.\n"},
        {"INDEX NO_INTERACTIONS 0.1 2 0 1 MAJ 1 1", "^Invalid Chromosome ID, 0\\. Chromosome indices start with 1\n"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 1 MAJ x 1", "Invalid beta or heterozygote code, 'x' '1', for the locus 1:1"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 1 MAJ 1", "Invalid beta or heterozygote code, '1' '', for the locus 1:1"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 1 MAJ 1 -1e39",
         "Invalid beta or heterozygote code, '1' '-1e39', for the locus 1:1 of the OSTREL model definition "
         "\\(DEFINE_MODEL\\)\\. The value -1e39 is out of range: it is too large for this setting, which holds "
         "at most 3\\.402823e\\+38 in size\\.\n"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 1 MAJ 1e39 x",
         "Invalid beta or heterozygote code, '1e39' 'x', for the locus 1:1 of the OSTREL model definition "
         "\\(DEFINE_MODEL\\)\\. The value 1e39 is out of range"},
    };
    // StdoutToStderr wraps the call so that messages on standard output reach the pattern, which
    // EXPECT_EXIT matches against standard error; status 1 is required.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        EXPECT_EXIT(StdoutToStderr([&] {
                        std::istringstream in(std::string("OSTREL ") + c.definition);
                        delete PenetranceModel::GetModel(in, pools.get());
                    }),
                    testing::ExitedWithCode(1), c.message);
    }
}

// The seed count is 5000 because 5 / (0.7^2 * 0.4^2) is about 64, below the floor.
TEST_F(OstrelPools, LoadFillsTheTableFromTheEngine) {
    Build(400);
    Utility::Random::globalGenerator.Seed(77);
    std::string output;
    std::unique_ptr<OstrelModel> model =
        Loaded("LABEL NO_INTERACTIONS 0.05 2 rsB MAJ 0.8 0.5 rsE MIN 1.2 1", &output);
    ASSERT_TRUE(model->IsLoaded());
    Ostrel::Penetrance& engine = model->GetEngine();
    EXPECT_EQ(engine.get_loci(), 2);
    EXPECT_EQ(engine.get_seed_count(), 5000);
    // Betas reach the engine through float, so the expected values are float 0.8 and 1.2 widened
    // to double.
    EXPECT_EQ(engine.get_beta(0), static_cast<double>(0.8f));
    EXPECT_EQ(engine.get_beta(1), static_cast<double>(1.2f));
    // rsB: allele 1 is the risk allele; rsE: allele 1 (0.4) is the minor one.
    for (int rA = 0; rA < 3; ++rA)
        for (int rB = 0; rB < 3; ++rB) {
            // rsB MAJ of 0.7/0.3 and rsE MIN of 0.4/0.6 both take allele 1, so engine count r maps
            // to pool code 2 - r at each locus and the cell is read in base 3 with the first locus
            // most significant.
            const int cell = model->ConvertOstrelGenotype(3 * rA + rB);
            EXPECT_EQ(cell, 3 * (2 - rA) + (2 - rB));
            EXPECT_EQ(model->GetPenetrance(static_cast<unsigned>(cell)), engine.fx(3 * rA + rB));
        }
    // Cell AABB carries all four risk alleles.
    EXPECT_GT(model->GetPenetrance(0), model->GetPenetrance(8));

    // The output must begin with this header, both Add Locus lines and both main-effect betas, in
    // that order.
    EXPECT_EQ(output.find("Ostrel Model Initialization Begun: \n\tLoci Count: 2\n\tMax Interaction Size: 2\n"
                          "\tPrevalence: 0.05\n\t\tAdd Locus: 1:2\t0.5\t0.7\n\t\tAdd Locus: 2:2\t1\t0.4\n"
                          "\t\tAdd Beta for Main Effect 1 (1:2): 0.8\n\t\tAdd Beta for Main Effect 2 (2:2): 1.2\n"),
              0u)
        << output;
    std::ostringstream cells;
    // The header pads the labels, joined by x, with 30 spaces; cells run from AABB, cell 0, to
    // aabb, cell 8, whose line must end the output.
    cells << "\nDisease model in use: NO_INTERACTIONS\n" << std::string(30, ' ') << "rsBxrsE\n"
          << "          --Penetrance table: \n\tFreq(A): 0.7\n\tFreq(B): 0.4\n";
    cells << "              AABB : " << model->GetPenetrance(0) << "\n";
    EXPECT_NE(output.find(cells.str()), std::string::npos) << output;
    std::ostringstream last;
    last << "              aabb : " << model->GetPenetrance(8) << "\n";
    ASSERT_GT(output.size(), last.str().size());
    EXPECT_EQ(output.substr(output.size() - last.str().size()), last.str()) << output;

    // A second load changes nothing.
    const double before = model->GetPenetrance(4);
    // A loaded model refuses a second Load with one line and leaves its table as it was.
    EXPECT_EQ(Capture([&] { model->Load(); }),
              "Cowardly refusing to reinitialize Ostrel with the configuration: NO_INTERACTIONS\n");
    EXPECT_EQ(model->GetPenetrance(4), before);

    std::ostringstream report;
    model->GenerateReport(report, 45);
    EXPECT_EQ(report.str(), std::string(33, ' ') + "Model Type: Ostrel Model \n");
    std::ostringstream html;
    // A detailed report needs one locus entry per model locus; a list of another length gets the
    // invalid-list text in place of a table.
    std::vector<Simulation::Locus*> two(2, nullptr), one(1, nullptr);
    model->GenerateDetailedReport(html, two);
    EXPECT_EQ(html.str().find("<H3>OSTREL Based Model:</H3>\n<P><CENTER><H4>Penetrance Table</H4>"), 0u);
    std::ostringstream invalid;
    model->GenerateDetailedReport(invalid, one);
    EXPECT_EQ(invalid.str().find("<H3>OSTREL Based Model:</H3>\n<B>Invalid Locus List Specified</B>"), 0u);
    std::string line;
    // GetModelConfiguration also prints one Model Details line per locus, with its key, beta and
    // code, captured here.
    const std::string printed = Capture([&] { line = model->GetModelConfiguration(); });
    // The allele word tells whether allele 1 is the risk allele.
    EXPECT_EQ(line, "DEFINE_MODEL OSTREL INDEX \"NO_INTERACTIONS\" 0.05 2    1 2 MAJ 0.8 0.5    2 2 MAJ 1.2 1");
    EXPECT_EQ(printed, "Model Details: 1:2 1 0.8 0.5\nModel Details: 2:2 1 1.2 1\n");
}

// With beta 0 at the only locus every predictor is 0, so each of the three cells must hold the
// prevalence within the fit's 0.1 percent band.
TEST_F(OstrelPools, WithoutEffectsEveryCellHasThePrevalence) {
    Build(200);
    std::unique_ptr<OstrelModel> model = Loaded("INDEX NO_INTERACTIONS 0.08 1 1 2 MIN 0 0.5");
    for (unsigned cell = 0; cell < 3; ++cell)
        EXPECT_NEAR(model->GetPenetrance(cell), 0.08, 0.08 * 0.001) << cell;
}

// Main effects go to the slot of their locus's position, whatever the order
// of the keys (1:10 sorts before 1:2).
TEST_F(OstrelPools, MainEffectsFollowDefinitionPositions) {
    Build(200);
    std::string output;
    std::unique_ptr<OstrelModel> model = Loaded("INDEX NO_INTERACTIONS 0.1 1 1 2 MAJ 0.3 0.5 1 10 MAJ 0.9 0.5", &output);
    // Keys are walked in string order, so 1:10 is announced before 1:2, yet each beta lands in the
    // slot of its position in the definition.
    EXPECT_NE(output.find("\t\tAdd Beta for Main Effect 2 (1:10): 0.9\n\t\tAdd Beta for Main Effect 1 (1:2): 0.3\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(model->GetEngine().get_beta(0), static_cast<double>(0.3f));
    EXPECT_EQ(model->GetEngine().get_beta(1), static_cast<double>(0.9f));
}

TEST_F(OstrelPools, InteractionFile) {
    Build(300);
    // The file is read as whitespace-separated pairs of a term and a beta, lines aside: "2x3" on
    // the third line takes -0.25 from the fourth. Terms join definition positions with x, and 1e-1
    // reads as 0.1.
    const std::string path = File("pairs.txt", "1x2 0.5\n3 0\n2x3\n-0.25 1x3 1e-1");
    std::string output;
    std::unique_ptr<OstrelModel> model =
        Loaded("INDEX \"" + path + "\" 0.1 2 1 2 MAJ 0.4 0.5 2 1 MIN 0.7 1 1 3 MAJ 0.2 0", &output);
    Ostrel::Penetrance& engine = model->GetEngine();
    EXPECT_EQ(engine.get_beta(0), static_cast<double>(0.4f));
    EXPECT_EQ(engine.get_beta(1), static_cast<double>(0.7f));
    EXPECT_EQ(engine.get_beta(2), 0.0);   // removed by the file
    EXPECT_EQ(engine.get_beta(3), 0.5);   // {1, 2}
    EXPECT_EQ(engine.get_beta(4), 0.1);   // {1, 3}
    EXPECT_EQ(engine.get_beta(5), -0.25); // {2, 3}
    // Terms are announced in file order, the main effect of position 3 among them.
    EXPECT_NE(output.find("\t\tAdd Interaction: \t1 2 \tBeta: 0.5\n\t\tAdd Interaction: \t3 \tBeta: 0\n"
                          "\t\tAdd Interaction: \t2 3 \tBeta: -0.25\n\t\tAdd Interaction: \t1 3 \tBeta: 0.1\n"),
              std::string::npos)
        << output;
}

// Each bad file ends Load with status 1 and exactly one message; with two loci and size 2,
// position 3 and any term of three positions go to the engine and are refused there.
TEST_F(OstrelPools, InteractionFileRefusals) {
    Build(100);
    const std::string head = "Ostrel Configuration File: ";
    struct Case {
        const char* name;
        std::string text;
        std::string message;   // with {file} for the file's name
    };
    // The long term is 1 followed by 80 positions alternating 1 and 2; repeats count, so the
    // engine sees a term of 81 loci.
    std::string longTerm = "1";
    for (int i = 2; i <= 81; ++i)
        longTerm += "x" + std::to_string(i % 2 + 1);
    const std::vector<Case> cases = {
        {"position beyond the loci", "1x3 0.2\n",
         "Penetrance::add_interaction. Encountered invalid locus 3 in an interaction term. Bailing out.\n"},
        {"position 0", "0 0.5\n",
         "Penetrance::add_interaction. Encountered invalid locus 0 in an interaction term. Bailing out.\n"},
        {"negative position", "1x-2 0.5\n",
         "Penetrance::add_interaction. Encountered invalid locus -2 in an interaction term. Bailing out.\n"},
        {"term above the largest size", "1x2x1 0.1\n",
         "Penetrance::add_interaction. An interaction of 3 loci is not possible. Bailing out.\n"},
        {"long term", longTerm + " 0.1\n",
         "Penetrance::add_interaction. An interaction of 81 loci is not possible. Bailing out.\n"},
        {"term without beta", "1x2 0.5\n1x2\n", head + "{file}: the term 1x2 has no beta after it.\n"},
        {"beta not a number", "1x2 half\n", head + "{file}: the term 1x2 has a beta, half, that is not a number.\n"},
        {"beta too large", "1x2 -1e309\n",
         head + "{file}: the term 1x2 has a beta, -1e309, that is out of range: it is too large for a beta, which "
                "holds at most 1.797693e+308 in size.\n"},
        {"position not a number", "1xq 0.3\n",
         head + "{file}: the term 1xq names a locus, 'q', that is not a whole number.\n"},
        {"empty position", "1x 0.3\n", head + "{file}: the term 1x names a locus, '', that is not a whole number.\n"},
        {"huge position", "99999999999 0.3\n",
         head + "{file}: the term 99999999999 names a locus, '99999999999', that is not a whole number.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("terms.txt", c.text);
        // Load is not called here, so the file is opened and read only when Load runs inside
        // EXPECT_EXIT.
        std::unique_ptr<OstrelModel> model = Model("INDEX " + path + " 0.1 2 1 1 MAJ 1 1 1 2 MAJ 1 1");
        ASSERT_NE(model, nullptr);
        std::string message = c.message;
        // {file} becomes the file's path, which Literal then escapes with the rest.
        const std::size_t at = message.find("{file}");
        if (at != std::string::npos)
            message.replace(at, 6, path);
        EXPECT_EXIT(Capture([&] { model->Load(); }), testing::ExitedWithCode(1), "^" + Literal(message) + "$");
    }
    // A name with a space must be quoted; a file that cannot be opened ends the run at Load, not
    // when the definition is read.
    std::unique_ptr<OstrelModel> missing = Model("INDEX \"no such.txt\" 0.1 2 1 1 MAJ 1 1");
    ASSERT_NE(missing, nullptr);
    EXPECT_EXIT(Capture([&] { missing->Load(); }), testing::ExitedWithCode(1),
                "^" + Literal("Ostrel Configuration File: no such.txt can't be opened.\n") + "$");

    // Files that are no interaction file end the load at once, however much
    // they hold: a device without end, one without line breaks, one that
    // cannot be read, one of too many lines.
    const std::string tooLong = File("long.txt", std::string(OstrelModel::MaxInteractionLineLength + 1, '1'));
    std::string manyLines;
    // MaxInteractionLines + 1 empty lines exceed the limit by one, and the message points at that
    // last line.
    for (unsigned i = 0; i <= OstrelModel::MaxInteractionLines; ++i)
        manyLines += "\n";
    const std::string tooMany = File("many.txt", manyLines);
    const std::string longLine = ", line 1: the line is longer than " +
                                 std::to_string(OstrelModel::MaxInteractionLineLength) +
                                 " characters; an interaction file holds pairs of a term and its beta, such as 1x2 "
                                 "0.5.\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/dev/zero", head + "/dev/zero is not a regular file (it is a character device): input files must be regular files.\n"},
        {tooLong, head + tooLong + longLine},
        {scratch->Path(), head + scratch->Path() + ", line 1: the file could not be read to its end.\n"},
        {tooMany, head + tooMany + ", line " + std::to_string(OstrelModel::MaxInteractionLines + 1) +
                      ": the file has more than " + std::to_string(OstrelModel::MaxInteractionLines) + " lines.\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        std::unique_ptr<OstrelModel> model = Model("INDEX " + f.first + " 0.1 2 1 1 MAJ 1 1 1 2 MAJ 1 1");
        ASSERT_NE(model, nullptr);
        EXPECT_EXIT(Capture([&] { model->Load(); }), testing::ExitedWithCode(1), "^" + Literal(f.second) + "$");
    }
}

// Definitions the engine refuses end the run when the model is loaded, with
// a non-zero status.
TEST_F(OstrelPools, EngineRefusalsEndTheLoad) {
    // The model accepts these definitions and the engine refuses them during Load: 0.3 passes the
    // model's check, start_model refuses it without stopping, the locus is then ignored, and the
    // first main effect, with no slot, ends the run.
    Build(100);
    struct Case {
        const char* definition;
        std::string message;
    } cases[] = {
        {"INDEX NO_INTERACTIONS 0.3 2 1 1 MAJ 1 1",
         "^" + Literal("Penetrance::start_model. Invalid disease prevalence of (0.30000). Try again.\n"
                       "Penetrance::add_locus. Attempt to add past the maximum number of loci ignored.\n"
                       "Penetrance::add_interaction. An interaction of 1 loci is not possible. Bailing out.\n") +
             "$"},
        {"INDEX NO_INTERACTIONS 0.1 6 1 1 MAJ 1 1", "Invalid number of interactions \\(6\\)"},
        {"INDEX NO_INTERACTIONS 0.1 2 1 1 MAJ 1 1.5", "Invalid disease model of 1\\.50000\\. Bailing out\\.\n$"},
        {"INDEX NO_INTERACTIONS 0.1 2", "Invalid number of DX loci \\(0\\)\\. Try again\\.\n"
                                         "Penetrance::number2genotypes\\. Invalid genotype identifier of 0\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        std::unique_ptr<OstrelModel> model = Model(c.definition);
        ASSERT_NE(model, nullptr);
        EXPECT_EXIT(Capture([&] { model->Load(); }), testing::ExitedWithCode(1), c.message);
    }
}

// The seed sample reads the model loci straight from the pools: the same
// draws and the same identifiers as drawing whole individuals.
TEST_F(OstrelPools, SeedSampleEqualsTheLiteralDraw) {
    Build(300);
    // Four loci over both pools, named out of key order, so the identifiers span 3^4 = 81
    // genotypes.
    std::unique_ptr<OstrelModel> model =
        Model("LABEL NO_INTERACTIONS 0.1 2 rsB MAJ 1 0.5 rsE MIN 1 1 rsC MAJ 1 0.5 r7 MIN 0.5 0.5");
    ASSERT_NE(model, nullptr);
    // Some pairs reserved, so that draws are retried.
    for (unsigned p = 0; p < 2; ++p) {
        Simulation::ChromPool* pool = pools->GetChromosome(p);
        for (unsigned a = 0; a < 300; a += 2)
            for (unsigned b = 0; b < 300; b += 3)
                pool->GetUsedIndividuals().insert(Simulation::ChromPool::PairKey(a, b));
    }
    const int count = 3000;
    // Both draws start from seed 2718; the next BRandom after each must match, so the fast draw
    // consumes exactly as many random numbers as the literal one, and the identifiers must agree
    // member by member.
    auto compare = [&](const char* what) {
        SCOPED_TRACE(what);
        std::vector<int> literal(count), fast(count);
        Utility::Random::globalGenerator.Seed(2718);
        Capture([&] { model->DrawSeedSampleLiteral(count, literal.data()); });
        const std::uint32_t afterLiteral = Utility::Random::globalGenerator.BRandom();
        Utility::Random::globalGenerator.Seed(2718);
        model->DrawSeedSample(count, fast.data());
        EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), afterLiteral);
        EXPECT_EQ(fast, literal);
        // The sample holds every risk-allele count at the loci.
        std::vector<int> seen(81, 0);
        for (int id : fast) {
            ASSERT_GE(id, 0);
            ASSERT_LT(id, 81);
            seen[static_cast<std::size_t>(id)] = 1;
        }
        // More than 40 of the 81 identifiers must appear in 3000 draws, so the sample is not stuck
        // on a few genotypes.
        EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 40);
    };
    compare("whole chromosomes");

    // Pools closed to the model's loci.
    for (unsigned p = 0; p < 2; ++p) {
        // Each pool is given the model's loci on it and closed; the full pool is then empty and
        // the minimal pool holds all 300 chromosomes, yet the fast draw must still equal the
        // literal one.
        std::vector<unsigned> list;
        model->GetDiseaseLoci(static_cast<int>(p), list);
        Simulation::ChromPool* pool = pools->GetChromosome(p);
        pool->SetModelLoci(&list);
        Capture([&] { pool->ClosePool(true); });
        ASSERT_TRUE(pool->GetPool().empty());
        ASSERT_EQ(pool->GetMinimalPool().size(), 300u);
    }
    compare("reduced chromosomes");
}

// Over the population, the mean penetrance lies within a binomial bound of
// the prevalence the model was fitted to.
TEST_F(OstrelPools, MeanPenetranceOverThePopulationMatchesThePrevalence) {
    Build(2000);
    Utility::Random::globalGenerator.Seed(99);
    std::unique_ptr<OstrelModel> model =
        Loaded("LABEL NO_INTERACTIONS 0.1 2 rsB MIN 1.5 0.5 rsE MIN 0.8 1 rsD MIN 1.0 0.5");
    ASSERT_TRUE(model->IsLoaded());
    const int seeds = model->GetEngine().get_seed_count();
    const int count = 400000;
    std::vector<int> ids(count);
    model->DrawSeedSample(count, ids.data());
    double sum = 0.0;
    for (int id : ids)
        sum += model->GetPenetrance(static_cast<unsigned>(model->ConvertOstrelGenotype(id)));
    const double mean = sum / count;
    const double p = 0.1;
    // The bound adds the fit's band, 0.001 p, to four standard errors of a proportion over the
    // seed sample the baseline was fitted to and four over the 400000 fresh draws.
    const double bound = 0.001 * p + 4.0 * std::sqrt(p * (1 - p) / seeds) + 4.0 * std::sqrt(p * (1 - p) / count);
    EXPECT_NEAR(mean, p, bound);
    // The table is not flat: the effects separate the cells.
    EXPECT_GT(model->GetEngine().fx(26) - model->GetEngine().fx(0), 0.2);

    // Statuses drawn from the table follow it too.
    int affected = 0;
    const int draws = 200000;
    for (int i = 0; i < draws; ++i) {
        const int id = ids[static_cast<std::size_t>(i)];
        const int cell = model->ConvertOstrelGenotype(id);
        // The cell's base-3 digits, first locus most significant, are the genotype codes GetStatus
        // takes; its results are summed as the affected count.
        std::vector<unsigned> codes{static_cast<unsigned>(cell / 9), static_cast<unsigned>(cell / 3 % 3),
                                    static_cast<unsigned>(cell % 3)};
        float outcome = 0.0f;
        affected += model->GetStatus(codes, outcome);
    }
    // A further four standard errors allow for the 200000 status draws.
    EXPECT_NEAR(static_cast<double>(affected) / draws, p, bound + 4.0 * std::sqrt(p * (1 - p) / draws));
    // Whatever the model writes as it is destroyed is captured and stays out of the test output.
    Capture([&] { model.reset(); });
}

} // namespace
