/*
 * Tests PenFileModel, which reads a disease model's table of penetrances or means from a text
 * file, together with the pools its loci come from. Every model goes through the same steps: Init
 * reads the definition after its kind word, Refresh binds it to the fixture's pools, and only then
 * does Load or LoadText read the table. Well-formed tables are checked by reading penetrances back
 * by cell index. Damaged tables end the process, and EXPECT_EXIT or EXPECT_DEATH matches the
 * message after StdoutToStderr has moved the printed text onto the stream the matcher reads.
 * Frequency mismatches do not end the process; they throw Utility::Exception::General, and the
 * tests inspect its message.
 */
#include "models/PenFileModel.h"
#include "models/ContinuousModel.h"

#include "model_pools.h"

#include "foundation/Exception.h"
#include "foundation/StrictNumber.h"
#include "genome/Locus.h"
#include "genome/PoolManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Simulation::Locus;
using Simulation::StatusModel::PenFileModel;
using Simulation::StatusModel::PenetranceModel;
using TestModels::Capture;
using TestModels::StdoutToStderr;

// FREQ lines for the one-locus tables; a table without one FREQ line per allele letter is refused,
// so these go in front of the cells.
const char* const kFreqs = "FREQ A 0.7\nFREQ a 0.3\n";

// The ModelPools base supplies pools, the scratch directory dir and Write, which puts a file there
// and returns its full path.
class PenFiles : public TestModels::ModelPools {
protected:
    // A model read from the definition (after its kind word) and refreshed
    // from the pools.
    std::unique_ptr<PenFileModel> Model(const std::string& definition) {
        // Each call builds a fresh model, so values parsed for one case never carry over into the
        // next.
        std::unique_ptr<PenFileModel> model(new PenFileModel());
        std::istringstream in(definition);
        // Init's output is captured so it stays out of the test log; the expectation sits inside
        // the lambda because Capture runs it.
        Capture([&] { EXPECT_TRUE(model->Init(in, pools.get())); });
        // Refresh follows Init and comes before any Load, as in every test here.
        model->Refresh(pools.get());
        return model;
    }
    // Writes the file and loads it into the model; returns standard output.
    std::string Load(PenFileModel& model, const std::string& text) {
        // Every call rewrites the same model.txt, so only the last text written is on disk.
        const std::string path = Write("model.txt", text);
        return Capture([&] { model.Load(path.c_str()); });
    }
};

// Checks the full printed summary of a one-locus table, its threshold, its file name and one
// penetrance.
TEST_F(PenFiles, ExampleFileLoadsAndPrintsItsTable) {
    std::unique_ptr<PenFileModel> model = Model("INDEX t.txt 1 1");
    const std::string text = "# a one-locus model\nFREQ_THRESHOLD 0.01\nFREQ A 0.7\nFREQ a 0.3\nPENTABLE\n"
                             "AA 0.01\nAa 0.05\naa 0.2\n";
    const std::string output = Load(*model, text);
    const std::string path = dir + "/model.txt";
    // The header line joins the definition's numbers: "INDEX t.txt 1 1" prints as 1:1 after 30
    // spaces. Only the capital allele's frequency is listed.
    EXPECT_EQ(output, "\nDisease model in use: " + path + "\n" + std::string(30, ' ') + "1:1\n" +
                          "          --Penetrance table: \n"
                          "\tFreq(A): 0.7\n"
                          "              AA : 0.01\n"
                          "              Aa : 0.05\n"
                          "              aa : 0.2\n"
                          "\n");
    EXPECT_FLOAT_EQ(model->GetFreqThreshold(), 0.01f);
    EXPECT_EQ(model->GetFilename(), path);
    // Cell 1 is Aa. The value is held as a float, so it is compared with 0.05f widened to double
    // rather than with 0.05.
    EXPECT_DOUBLE_EQ(model->GetPenetrance(1), static_cast<double>(0.05f));
}

TEST_F(PenFiles, AcceptedTables) {
    struct Case {
        const char* name;
        std::string cells;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        // Zeros and ones give both cases and controls.
        {"zero zero one", "AA 0\nAa 0\naa 1\n", {0.0f, 0.0f, 1.0f}},
        {"aA names Aa", "AA 0.1\naA 0.4\naa 0.6\n", {0.1f, 0.4f, 0.6f}},
        {"any order, later value wins", "aa 0.3\nAA 0.1\nAa 0.2\naa 0.5\n", {0.1f, 0.2f, 0.5f}},
        {"label read from its first A or a", "xAA 0.1\nzzAa 0.2\n_aa 0.3\n", {0.1f, 0.2f, 0.3f}},
        {"DISEASELOCI skipped", "DISEASELOCI 1 1\nAA 0.1\nAa 0.2\naa 0.3\n", {0.1f, 0.2f, 0.3f}},
        {"words after the value", "AA 0.1 first\nAa 0.2\naa 0.3\n", {0.1f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-locus model named by label, rebuilt for every case.
        std::unique_ptr<PenFileModel> model = Model("LABEL t.txt rs1");
        Load(*model, kFreqs + c.cells);
        // Cells 0, 1 and 2 are AA, Aa and aa in that order.
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(model->GetPenetrance(i), static_cast<double>(c.expected[i])) << i;
    }
}

// The cell order in the file must not matter. The nine two-locus labels are written from index 8
// down to 0 with value 0.i, and each cell must read back as i/10.
TEST_F(PenFiles, TwoLocusTableInLabelOrder) {
    std::unique_ptr<PenFileModel> model = Model("INDEX t.txt 1 2 2 1");
    std::vector<std::string> labels;
    // BuildGenotypeLabels gives the labels in index order, so labels[i] names cell i.
    model->BuildGenotypeLabels(labels, 2);
    std::string text = "FREQ A 0.6\nFREQ a 0.4\nFREQ B 0.8\nFREQ b 0.2\n";
    // Written last cell first.
    for (unsigned i = 9; i-- > 0;)
        text += labels[i] + " 0." + std::to_string(i) + "\n";
    const std::string output = Load(*model, text);
    // Two loci print as pool:index pairs joined by x; "1 2 2 1" gives 1:2x2:1, followed by a blank
    // line.
    EXPECT_NE(output.find(std::string(30, ' ') + "1:2x2:1\n\n"), std::string::npos) << output;
    // One Freq line for each locus, with the capital letter of each.
    EXPECT_NE(output.find("\tFreq(A): 0.6\n\tFreq(B): 0.8\n"), std::string::npos) << output;
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(model->GetPenetrance(i), static_cast<double>(i / 10.0f)) << labels[i];
}

// ParseLine on single lines. Its second argument is the table size, here 3 cells for one locus.
// Keywords and cell labels are taken; comments, blanks, leading spaces or digits and DISEASELOCI
// are not, and none of them prints anything.
TEST_F(PenFiles, LineHandling) {
    std::unique_ptr<PenFileModel> model = Model("LABEL t.txt rs1");
    // A file name is set because no Load runs here to provide one.
    model->SetFilename("m.txt");
    struct Case {
        const char* line;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"PENTABLE and more", true}, {"DISEASELOCI 1 2", false}, {"FREQ_THRESHOLD 0.5", true},
        {"FREQ A 0.8", true},        {"# AA 0.5", false},        {" AA 0.5", false},
        {"5 AA 0.5", false},         {"", false},                {"Aa 0.5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts as the opposite of the expected answer, so a call that never assigns it fails the
        // check.
        bool accepted = !c.accepted;
        const std::string output = Capture([&] { accepted = model->ParseLine(c.line, 3); });
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(output, "");
    }
    // The FREQ line's value is kept in the allele-frequency map under its letter.
    EXPECT_FLOAT_EQ(model->GetAlleleFreqs().at('A'), 0.8f);
    // The Aa line is the only cell line among the cases, so cell 1 holds its 0.5.
    EXPECT_DOUBLE_EQ(model->GetPenetrance(1), 0.5);

    // A default-constructed model has a table of size 0. ParseLine refuses the cell with a printed
    // message and returns false instead of ending the run.
    PenFileModel empty;
    bool accepted = true;
    EXPECT_EQ(Capture([&] { accepted = empty.ParseLine("AA 0.5", 0); }),
              "Attempting to add a Penetrance to a model of size, 0.\n");
    EXPECT_FALSE(accepted);
}

// A table is the disease model: every damage ends the run at once with a
// message naming the file, the line and what is wrong, for penetrance and
// mean tables alike (a two-locus model: rs1 = A, rs10 = B).
TEST_F(PenFiles, DamagedTablesAreRefused) {
    const std::string freqs = "FREQ_THRESHOLD 0.05\nFREQ A 0.7\nFREQ a 0.3\nFREQ B 0.8\nFREQ b 0.2\n";
    std::vector<std::string> labels;
    // This model is built only to get the two-locus labels; its own table is never loaded.
    PenFileModel sizing;
    Capture([&] {
        std::istringstream in("INDEX t.txt 1 1 2 1");
        ASSERT_TRUE(sizing.Init(in, pools.get()));
    });
    sizing.BuildGenotypeLabels(labels, 2);
    // Line numbers: the five head lines, then the cells from line 6 on.
    const auto table = [&](bool means, const std::string& without, const std::string& extra) {
        std::string text = freqs;
        for (const std::string& label : labels)
            if (label != without)
                text += label + (means ? " 10 2\n" : " 0.1\n");
        return text + extra;
    };
    // A regular expression with its parentheses and dots escaped; it is the closing text of the
    // three-locus label refusal.
    const std::string form = "\nA cell label of this table has two letters for each of its 2 loci: A or a, then B "
                             "or b \\(for instance AaBb\\)\\.\nUnable to load the model\\.\n";
    // Matches any path on one line that ends in model.txt.
    const std::string file = "[^\n]*model\\.txt";
    struct Case {
        const char* name;
        std::string without;   // a cell left out
        std::string extra;     // lines after the cells (line 15 on)
        std::string penetranceMessage;
        std::string meanMessage;   // empty: the same as the penetrance message
    };
    // Case names give the damage. A message is a regular expression searched for in the output, so
    // a prefix is enough to match.
    const std::vector<Case> cases = {
        {"missing cell", "aabb", "",
         "Problems were encountered attempting to load the model file: " + file +
             "\\.\nPlease check that it is complete and ordered properly\\.\nThe penetrance table gives no "
             "penetrance for the cells: aabb\n",
         "The mean table gives no mean and standard deviation for the cells: aabb\n"},
        {"three-locus label", "", "AaBbCc 0.5 0.5\n",
         "Invalid cell label, AaBbCc \\(it names 3 loci, the model has 2\\), line 15 of " + file +
             ": AaBbCc 0\\.5 0\\.5" + form,
         ""},
        {"one-locus label", "", "Aa 0.5 1\n",
         "Invalid cell label, Aa \\(it names 1 locus, the model has 2\\), line 15 of " + file, ""},
        {"odd letters", "", "AaB 0.5 1\n",
         "Invalid cell label, AaB \\(it has 3 letters from its first A or a on, the model's labels 4\\)", ""},
        {"unknown label", "", "ZZZZ 0.5 1\n", "Invalid cell label, ZZZZ \\(it holds no A or a\\), line 15 of", ""},
        {"letter of no locus", "", "AaCc 0.5 1\n", "Invalid cell label, AaCc \\('C' is not a letter of locus B\\)",
         ""},
        {"unreadable value", "aabb", "aabb x\n",
         "Invalid penetrance, x, for the cell aabb, line 14 of " + file +
             ": aabb x\nCorrect syntax: \n\tcell_label penetrance \\(for instance AaBB 0\\.05\\)\nUnable to load",
         "Invalid line 14 of the mean table " + file + ": aabb x\nCorrect syntax: \n\tcell_label mean"},
        {"trailing junk", "aabb", "aabb 0.5x 1\n", "Invalid penetrance, 0\\.5x, for the cell aabb, line 14",
         "Invalid line 14 of the mean table"},
        {"no value", "aabb", "aabb\n", "Missing penetrance for the cell aabb, line 14 of " + file,
         "Invalid line 14 of the mean table"},
        {"unreadable frequency", "", "FREQ b x\n",
         "Invalid FREQ line, line 15 of " + file +
             ": FREQ b x\nA FREQ line gives a letter and its frequency, for instance FREQ A 0\\.8\nUnable to load",
         ""},
    };
    for (const Case& c : cases) {
        // Every damage is tried on a penetrance table and on a mean table built from the same head
        // lines.
        for (const bool means : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (means ? " (mean table)" : " (penetrance table)"));
            std::unique_ptr<PenetranceModel> model;
            Capture([&] {
                // A CONTINUOUS definition has one more number after the file name than a PENTABLE
                // one. The loci "1 1 2 1" follow in both.
                std::istringstream in(std::string(means ? "CONTINUOUS INDEX t.txt 1" : "PENTABLE INDEX t.txt") +
                                      " 1 1 2 1");
                model.reset(PenetranceModel::GetModel(in, pools.get()));
            });
            ASSERT_NE(model, nullptr);
            model->Refresh(pools.get());
            const std::string path = Write("model.txt", table(means, c.without, c.extra));
            // Both kinds must cast to PenFileModel, because the file-taking Load is called through
            // it.
            PenFileModel* fileModel = dynamic_cast<PenFileModel*>(model.get());
            ASSERT_NE(fileModel, nullptr);
            // An empty mean message falls back to the penetrance message.
            const std::string& message = means && !c.meanMessage.empty() ? c.meanMessage : c.penetranceMessage;
            // The process must exit with code 1, and stderr, which by now also holds the printed
            // text, must match the message.
            EXPECT_EXIT(StdoutToStderr([&] { fileModel->Load(path.c_str()); }), testing::ExitedWithCode(1), message);
        }
    }

    // The same tables undamaged load, in either kind.
    for (const bool means : {false, true}) {
        // The undamaged version of the same table loads in both kinds, so each refusal above comes
        // from its damage alone.
        std::unique_ptr<PenetranceModel> model;
        Capture([&] {
            std::istringstream in(std::string(means ? "CONTINUOUS INDEX t.txt 1" : "PENTABLE INDEX t.txt") + " 1 1 2 1");
            model.reset(PenetranceModel::GetModel(in, pools.get()));
        });
        ASSERT_NE(model, nullptr);
        model->Refresh(pools.get());
        const std::string path = Write("model.txt", table(means, "", ""));
        EXPECT_NO_THROW(Capture([&] { dynamic_cast<PenFileModel*>(model.get())->Load(path.c_str()); }));
    }
}

// Tables that end the run. Too few usable lines, a model without loci, a bad FREQ_THRESHOLD, and
// tables that cannot give both cases and controls all do; a single cell of 1e-9 among zeros still
// counts as all zero.
TEST_F(PenFiles, FatalFiles) {
    const std::string problems = "Problems were encountered attempting to load the model file: [^\n]*model\\.txt\\.\n"
                                 "Please check that it is complete and ordered properly\\.\n";
    // The support text that completes this message is checked per case, and again after
    // supportAddress is changed.
    const std::string broken =
        "The Penetrance table specified seems broken \\(it seems impossible to generate both Cases and "
        "Controls\\)\\. Please verify that the table is correct\\. If it is, please contact us at ";
    struct Case {
        const char* name;
        const char* definition;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"too few lines", "LABEL t.txt rs1", std::string(kFreqs) + "AA 0.1\n", problems},
        {"comments and blanks only", "LABEL t.txt rs1", "# x\n\n 1 2\n2 AA 0.4\n", problems},
        {"model without loci", "LABEL t.txt", std::string(kFreqs) + "AA 0.1\nAa 0.2\naa 0.3\n", problems},
        {"threshold 0", "LABEL t.txt rs1", "FREQ_THRESHOLD 0\n",
         "Invalid value for FREQ_THRESH: FREQ_THRESHOLD 0\nUnable to load the model\\.\n"},
        {"threshold x", "LABEL t.txt rs1", "FREQ_THRESHOLD x\n",
         "Invalid value for FREQ_THRESH: FREQ_THRESHOLD x\nUnable to load the model\\.\n"},
        {"all zero", "LABEL t.txt rs1", std::string(kFreqs) + "AA 0\nAa 0\naa 1e-9\n",
         broken + "the project's issue tracker to report a problem\\.\n"},
        {"all one", "LABEL t.txt rs1", std::string(kFreqs) + "AA 1\nAa 1\naa 1\n",
         broken + "the project's issue tracker to report a problem\\.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PenFileModel> model = Model(c.definition);
        const std::string path = Write("model.txt", c.text);
        // Each case loads into a freshly refreshed model, and the process must die with the case's
        // message.
        EXPECT_DEATH(StdoutToStderr([&] { model->Load(path.c_str()); }), c.message);
    }

    std::unique_ptr<PenFileModel> model = Model("LABEL t.txt rs1");
    const std::string path = Write("model.txt", std::string(kFreqs) + "AA 0\nAa 0\naa 0\n");
    EXPECT_DEATH(StdoutToStderr([&] {
                     // The static is assigned inside the death statement, so only the death-test
                     // child sees the new address and later tests keep the default text.
                     PenFileModel::supportAddress = "the maintainers";
                     model->Load(path.c_str());
                 }),
                 "contact us at the maintainers to report a problem\\.\n");
}

// The text as a regular expression that matches it literally.
std::string Literal(const std::string& text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// A penetrance is a probability: a cell below 0 or above 1, or one that is
// not a number, ends the run naming the file and the line. 0 and 1 load, and
// so does text that reads as one of them. A mean table holds means: the same
// values load there.
TEST_F(PenFiles, PenetrancesLieFromZeroToOne) {
    struct Case {
        const char* value;
        bool accepted;
        float read;   // the value stored, when accepted
    };
    // "-0", "1.00000001" and "1e-50" are read as a float first, giving 0, 1 and 0, so they pass
    // the range check.
    const std::vector<Case> cases = {
        {"-0.1", false, 0.0f},
        {"1.5", false, 0.0f},
        {"-1e-30", false, 0.0f},
        {"1.001", false, 0.0f},       // one step of the search's grid above 1
        {"1.0000001", false, 0.0f},   // the float just above 1
        {"nan", false, 0.0f},
        {"inf", false, 0.0f},
        {"0", true, 0.0f},
        {"-0", true, 0.0f},
        {"1", true, 1.0f},
        {"1.000", true, 1.0f},        // the search's top value as it writes it
        {"1.00000001", true, 1.0f},   // reads as 1
        {"1e-50", true, 0.0f},        // reads as 0
        {"0.999", true, 0.999f},
    };
    const std::string file = "[^\n]*model\\.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value in the middle cell, line 4.
        const std::string cells = std::string("AA 0.1\nAa ") + c.value + "\naa 0.2\n";
        std::unique_ptr<PenFileModel> model = Model("LABEL t.txt rs1");
        if (c.accepted) {
            Load(*model, kFreqs + cells);
            // Compared exactly, because the stored value is the float the text reads as.
            EXPECT_EQ(model->GetPenetrance(1), static_cast<double>(c.read));
        } else {
            const std::string path = Write("model.txt", kFreqs + cells);
            // nan and inf are refused as unreadable penetrances, not as out-of-range numbers.
            const bool number = std::string(c.value) != "nan" && std::string(c.value) != "inf";
            const std::string message =
                number ? "Penetrance out of range, " + Literal(c.value) + ", for the cell Aa, line 4 of " + file +
                             ": Aa " + Literal(c.value) +
                             "\nA penetrance is a probability: a number from 0 to 1 \\(for instance AaBB 0\\.05\\)\\.\n"
                             "Unable to load the model\\.\n"
                       : "Invalid penetrance, " + std::string(c.value) + ", for the cell Aa, line 4 of " + file;
            EXPECT_EXIT(StdoutToStderr([&] { model->Load(path.c_str()); }), testing::ExitedWithCode(1), message);
        }

        // The mean table with the value as the middle cell's mean.
        if (!std::string(c.value).compare("nan") || !std::string(c.value).compare("inf"))
            continue;
        std::unique_ptr<PenetranceModel> means;
        Capture([&] {
            // A one-locus continuous model on rs1; the 2 after the file name is the extra number a
            // CONTINUOUS definition takes.
            std::istringstream in("CONTINUOUS LABEL t.txt 2 rs1");
            means.reset(PenetranceModel::GetModel(in, pools.get()));
        });
        ASSERT_NE(means, nullptr);
        means->Refresh(pools.get());
        // The GRAND_MEAN line comes before the cells, and each cell has a standard deviation of 1.
        const std::string path = Write("model.txt", std::string(kFreqs) + "GRAND_MEAN 0.5 1\nAA 0.1 1\nAa " + c.value +
                                                        " 1\naa 0.2 1\n");
        auto* continuous = dynamic_cast<Simulation::StatusModel::ContinuousModel*>(means.get());
        ASSERT_NE(continuous, nullptr);
        Capture([&] { continuous->Load(path.c_str()); });
        ASSERT_NE(continuous->GetCell(1), nullptr);
        float mean = 0.0f;
        // The expected mean is the value as ParseFloat reads it, so the check does not depend on
        // how the text rounds.
        ASSERT_TRUE(Utility::ParseFloat(c.value, mean));
        EXPECT_EQ(continuous->GetCell(1)->GetMean(), mean);
    }
}

// A table file written for another number of loci than the model line names
// is refused when the line is read, before the model's table (3^n cells) and
// a mean table's distributions are made: the message names the file, both
// numbers and the line. The number of the file is that of its first cell
// label, by the reader's rules (lines starting with '#' or a blank, and the
// keywords, are no cells). Lines of 1 to 16 loci over tables of 1, 2 and 16.
TEST_F(PenFiles, TablesForOtherLociAreRefusedWhenTheLineIsRead) {
    // One pool of 16 loci, rs101 to rs116, each at 0.5.
    std::string rows;
    // Sixteen rows named rs101 to rs116, placed 100 apart.
    for (int i = 1; i <= 16; ++i)
        rows += "rs" + std::to_string(100 + i) + " 0.5 0.5 0.01 " + std::to_string(100 * i) + " x\n";
    const std::string locusFile = Write("chr16.loc", "Locus Log\n16 Loci\nheader\n" + rows);
    Simulation::PoolManager sixteen;
    sixteen.AddChromosome(locusFile.c_str(), "chr16");
    // The assertion inside the lambda stops only the lambda. Initialization must succeed before
    // any model line names these loci.
    Capture([&] { ASSERT_TRUE(sixteen.InitializeLoci(0, (dir + "/run16").c_str(), false)); });

    // The label of the cell of all heterozygotes of k loci: AaBb...
    const auto heterozygous = [](unsigned k) {
        std::string label;
        for (unsigned i = 0; i < k; ++i)
            label += std::string(1, static_cast<char>('A' + i)) + static_cast<char>('a' + i);
        return label;
    };
    // The head of a table for k loci up to its first cell (the heterozygous
    // cell), behind lines that hold no cell; a full table for k up to 3.
    const auto table = [&](unsigned k, bool means) {
        // Five lines that are not cells: a comment, a line starting with a blank (both holding a
        // four-locus label), DISEASELOCI, PENTABLE and FREQ_THRESHOLD.
        std::string text = "# AaBbCcDd 0.5\n AaBbCcDd 0.5\nDISEASELOCI 1 1\nPENTABLE\nFREQ_THRESHOLD 0.05\n";
        if (means)
            text += "GRAND_MEAN 10 2\nMIN_THRESHOLD 0\nMAX_THRESHOLD 20\n";
        for (unsigned i = 0; i < k; ++i)
            text += std::string("FREQ ") + static_cast<char>('A' + i) + " 0.5\nFREQ " + static_cast<char>('a' + i) +
                    " 0.5\n";
        PenFileModel labels;
        std::vector<std::string> cells;
        // For k over 3, asking for 0 loci gives one empty label instead of 3^k labels; the loop
        // below is skipped for those k anyway.
        labels.BuildGenotypeLabels(cells, k <= 3 ? k : 0);
        // The heterozygous cell comes first and appears again inside the full table with the same
        // value, so a later value replacing it changes nothing.
        text += heterozygous(k) + (means ? " 10 2\n" : " 0.5\n");
        if (k <= 3)
            for (const std::string& cell : cells)
                text += cell + (means ? " 10 2\n" : " 0.5\n");
        return text;
    };
    // The first cell is line 6 of a penetrance table, 9 of a mean table,
    // after the FREQ lines.
    for (const bool means : {false, true}) {
        const char* kind = means ? "mean table" : "penetrance table";
        for (const unsigned k : {1u, 2u, 16u}) {
            const std::string path =
                Write("table" + std::to_string(k) + (means ? ".means" : ".txt"), table(k, means));
            // Every table is tried under definitions of 1 to 16 loci, rs101 onward.
            for (unsigned n = 1; n <= 16; ++n) {
                SCOPED_TRACE(std::string(kind) + " of " + std::to_string(k) + " loci, line of " + std::to_string(n));
                std::string line = std::string("DEFINE_MODEL ") + (means ? "CONTINUOUS" : "PENTABLE") + " LABEL " +
                                   path + (means ? " 2" : "");
                std::string letters;
                for (unsigned i = 0; i < n; ++i) {
                    line += " rs" + std::to_string(101 + i);
                    letters += std::string(i ? ", then " : "") + static_cast<char>('A' + i) + " or " +
                               static_cast<char>('a' + i);
                }
                // Skips the DEFINE_MODEL word; GetModel then reads the kind word and the rest of
                // the line.
                const auto build = [&] {
                    std::istringstream in(line);
                    std::string keyword;
                    in >> keyword;
                    return PenetranceModel::GetModel(in, &sixteen);
                };
                // A definition that matches its table must load fully; for k of 1 or 2 that gives
                // 3 or 9 cells.
                if (n == k) {
                    if (k > 3)
                        continue;   // a table of 43,046,721 cells is not made here
                    std::unique_ptr<PenetranceModel> model;
                    Capture([&] { model.reset(build()); });
                    ASSERT_NE(model, nullptr);
                    model->Refresh(&sixteen);
                    // Load with no argument reads the file named in the definition.
                    EXPECT_NO_THROW(Capture([&] { model->Load(); }));
                    EXPECT_EQ(model->GetCellCount(), k == 1 ? 3u : 9u);
                    continue;
                }
                const unsigned firstCell = 6 + 2 * k + (means ? 3 : 0);
                const std::string loci = n == 1 ? " locus" : " loci";
                const std::string message =
                    "^The " + std::string(kind) + " " + Literal(path) + " is written for " + std::to_string(k) +
                    (k == 1 ? " locus" : " loci") + " \\(line " + std::to_string(firstCell) + ": " +
                    heterozygous(k) + (means ? " 10 2" : " 0\\.5") + "\\), but its model line names " +
                    std::to_string(n) + loci + ":\n\t" + Literal(line) + "\nA " + kind +
                    " for this line has two letters for each of its " + std::to_string(n) + loci +
                    " in a cell label: " + letters + " \\(for instance " + heterozygous(n) +
                    "\\)\\.\nUnable to load the model\\.\n$";
                // The refusal comes inside GetModel, so the delete runs only if the model is
                // built.
                EXPECT_EXIT(StdoutToStderr([&] { delete build(); }), testing::ExitedWithCode(1), message);
            }
        }
    }
}

TEST_F(PenFiles, FrequencyLetterCountIsChecked) {
    // The start of the thrown message, up to the file name; each case supplies the text that
    // follows it.
    const std::string kept =
        "Icorrectly configured penetrance model file. Please make sure that both alleles indicate the "
        "appropriate frequency (i.e. FREQ A 0.2) on separate lines.\nThe model file " + dir + "/model.txt";
    // A complete two-locus table, so the FREQ lines are the only thing wrong.
    const std::string twoLoci = "AABB 0.1\nAABb 0.1\nAAbb 0.1\nAaBB 0.1\nAaBb 0.1\nAabb 0.1\naaBB 0.1\n"
                                "aaBb 0.1\naabb 0.3\n";
    const std::string incomplete = "Problems were encountered attempting to load the model file: " + dir +
                                   "/model.txt.\nPlease check that it is complete and ordered properly.\nThe model "
                                   "file " + dir + "/model.txt";
    struct Case {
        const char* what;
        const char* definition;
        std::string text;
        std::string problem;   // what follows the file's name
        bool tooFewLines;      // the run ends at once, the file called incomplete
    };
    // Missing letters are named in allele order and letters of no locus after them; "no FREQ A or
    // b" misses A and b and has an extra C.
    const Case cases[] = {
        {"a letter of no locus", "LABEL t.txt rs1", std::string(kFreqs) + "FREQ B 0.5\nAA 0.1\nAa 0.2\naa 0.3\n",
         " has the line FREQ B, which names no allele of its 1-locus model: it needs one FREQ line for each of "
         "the letters A and a.",
         false},
        {"no FREQ b", "LABEL t.txt rs1 rs2", "FREQ A 0.7\nFREQ a 0.3\nFREQ B 0.7\n" + twoLoci,
         " has no line FREQ b: it needs one FREQ line for each of the letters A, a, B and b.", false},
        {"no FREQ A or b", "LABEL t.txt rs1 rs2", "FREQ a 0.3\nFREQ B 0.7\nFREQ C 0.1\n" + twoLoci,
         " has no lines FREQ A and FREQ b, and has the line FREQ C, which names no allele of its 2-locus model: "
         "it needs one FREQ line for each of the letters A, a, B and b.",
         false},
        // No FREQ line and no FREQ_THRESHOLD: too few lines to be a table.
        {"cell lines only", "LABEL t.txt rs1", "AA 0.1\nAa 0.2\naa 0.3\n",
         " has no lines FREQ A and FREQ a: it needs one FREQ line for each of the letters A and a.\n", true},
        {"two-locus cell lines only", "LABEL t.txt rs1 rs2", twoLoci,
         " has no lines FREQ A, FREQ a, FREQ B and FREQ b: it needs one FREQ line for each of the letters A, a, B "
         "and b.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PenFileModel> model = Model(c.definition);
        const std::string path = Write("model.txt", c.text);
        // With no FREQ lines at all, the file is short enough to end the run at once, and the
        // whole output must equal the message.
        if (c.tooFewLines) {
            EXPECT_EXIT(StdoutToStderr([&] { model->Load(path.c_str()); }), testing::ExitedWithCode(1),
                        "^" + Literal(incomplete + c.problem) + "$");
            continue;
        }
        // The other cases throw instead of ending the run, and they also print a note about the
        // letter format, which is captured to check it.
        testing::internal::CaptureStdout();
        try {
            model->Load(path.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const Utility::Exception::General& e) {
            EXPECT_EQ(e.GetErrorMessage(), kept + c.problem);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "As of corvanta 2.0.4, all penetrance tables require the frequencies of each allele in letter "
                  "format:\n\tFor instance\n\t\tFREQ A 0.8\n");
    }
}

TEST_F(PenFiles, FrequenciesAreCheckedAgainstThePools) {
    // Threshold 0.01; the file says 0.70 for A.
    const std::string text = "FREQ_THRESHOLD 0.01\nFREQ A 0.70\nFREQ a 0.30\nAA 0.1\nAa 0.2\naa 0.3\n";
    // rs3 is 0.705 / 0.295 in the pool: within the threshold.
    std::unique_ptr<PenFileModel> close = Model("INDEX t.txt 1 3");
    // 0.705 differs from 0.70 by 0.005, within the threshold.
    EXPECT_NO_THROW(Load(*close, text));

    // rs4 is 0.72 / 0.28.
    std::unique_ptr<PenFileModel> far = Model("INDEX t.txt 1 4");
    try {
        // Here the pool's 0.72 differs from the file's 0.70 by 0.02, more than 0.01, so loading
        // throws.
        Load(*far, text);
        FAIL() << "no exception";
    } catch (const Utility::Exception::General& e) {
        const std::string message = e.GetErrorMessage();
        // The message opens with the row for A: the letter, the file's value, the pool's value and
        // the threshold, to four places.
        EXPECT_EQ(message.find("A\t0.7000\t0.7200\t0.0100\n"
                               "An inconsistency has been identified with the allele frequencies in the pool"),
                  0u)
            << message;
        EXPECT_NE(message.find("support a variance of 0.0100 if you are drawing datasets\n"), std::string::npos);
        const std::string table = "Below are the allele frequencies associated with the model loci:\n"
                                  "\t     LocusObs. Freq.Specified Frequencies\n"
                                  "\t  Freq(A)     0.7200    0.7000\n"
                                  "\t  Freq(a)     0.2800    0.3000\n";
        // The message ends with a table giving the observed frequency first and the specified one
        // second.
        EXPECT_EQ(message.substr(message.size() - table.size()), table);
    }
}

// A table taken from its text as it was written under a file name loads as
// that file would have, whatever the file holds by then (another table for
// other allele frequencies, or nothing), and a refusal names the file.
TEST_F(PenFiles, TextLoadsAsTheFileItWasWrittenUnder) {
    // The last line has no newline, and the table has a blank line and a PENTABLE line.
    const std::string text = "# written\nFREQ_THRESHOLD 0.01\nFREQ A 0.7\nFREQ a 0.3\n\nPENTABLE\n"
                             "AA 0.01\nAa 0.05\naa 0.2";
    std::unique_ptr<PenFileModel> fromFile = Model("INDEX t.txt 1 1");
    const std::string expected = Load(*fromFile, text);
    const std::string path = dir + "/model.txt";
    // The null entry stands for the file being removed before LoadText runs.
    const char* const nowInFile[] = {"FREQ_THRESHOLD 0.01\nFREQ A 0.2\nFREQ a 0.8\nAA 0.5\nAa 0.5\naa 0.5\n", nullptr};
    for (const char* now : nowInFile) {
        SCOPED_TRACE(now ? "another table" : "no file");
        if (now)
            Write("model.txt", now);
        else
            std::remove(path.c_str());
        std::unique_ptr<PenFileModel> model = Model("INDEX t.txt 1 1");
        std::string output;
        // LoadText reads the given text and uses the path only as the name, so its output must
        // equal a normal Load of the same text.
        EXPECT_NO_THROW(output = Capture([&] { model->LoadText(path.c_str(), text); }));
        EXPECT_EQ(output, expected);
        EXPECT_EQ(model->GetFilename(), path);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(model->GetPenetrance(i), fromFile->GetPenetrance(i)) << i;
    }

    std::unique_ptr<PenFileModel> damaged = Model("INDEX t.txt 1 1");
    EXPECT_EXIT(StdoutToStderr([&] {
                    // The text's own numbering is used: Aa 1.5 is its fourth line, and the refusal
                    // names the path.
                    damaged->LoadText(path.c_str(), "FREQ A 0.7\nFREQ a 0.3\nAA 0.1\nAa 1.5\naa 0.2\n");
                }),
                testing::ExitedWithCode(1),
                "Penetrance out of range, 1\\.5, for the cell Aa, line 4 of [^\n]*/model\\.txt: Aa 1\\.5\n");
}

TEST_F(PenFiles, Reports) {
    // The GenerateReport and Details checks below run on a model that was never loaded.
    std::unique_ptr<PenFileModel> model = Model("LABEL t.txt rs1 rs2");
    std::ostringstream report;
    // The second argument is the indent; the line shows #0 and the file name in parentheses.
    model->GenerateReport(report, 45);
    EXPECT_EQ(report.str(), std::string(45, ' ') + "#0 (t.txt)\n");
    EXPECT_EQ(model->Details(), "Penetrance Model t.txt");

    std::ostringstream table;
    // The penetrance table report is taken here as the expected tail of both detailed reports.
    model->ReportPenetranceTable(table);
    Locus a, b;
    std::vector<Locus*> two = {&a, &b};
    std::vector<Locus*> one = {&a};
    std::ostringstream matching, mismatched;
    model->GenerateDetailedReport(matching, two);
    // A locus list whose length differs from the model's two loci adds the Invalid Locus List line
    // before the table.
    model->GenerateDetailedReport(mismatched, one);
    EXPECT_EQ(matching.str(), "<P><H3>Penetrance Based Model</H3>\n" + table.str());
    EXPECT_EQ(mismatched.str(),
              "<P><H3>Penetrance Based Model</H3>\n<B>Invalid Locus List Specified</B>" + table.str());

    std::string line;
    const std::string output = Capture([&] { line = model->GetModelConfiguration(); });
    // The configuration quotes the file name and ends each locus label with a space; getting it
    // also prints the line after "Model: ".
    EXPECT_EQ(line, "DEFINE_MODEL PENTABLE LABEL \"t.txt\" rs1 rs2 ");
    EXPECT_EQ(output, "Model: " + line + "\n");
}

} // namespace
