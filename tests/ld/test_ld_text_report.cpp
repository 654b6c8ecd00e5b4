// The LD text report: golden ".ld" and ".maf" files of a small plotter, file
// names, and files that cannot be written.

#include "ld_core_fixture.h"

#include "ld/LdTextReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

using Simulation::Locus;
using Simulation::Visualization::LdPlotter;
using Simulation::Visualization::LdRecord;
using Simulation::Visualization::LdTextReport;
using Simulation::Visualization::LdWriter;
using TestLd::HaplotypePool;
using TestLd::LdSettings;
using TestSupport::Capture;
using TestSupport::ReadFile;
using TestSupport::ScratchDir;

namespace {

// Streams every row of the plotter's last pass into the writer, the way the
// output driver does: a header per row (none for an empty row's locus), then
// the row's pairs.
std::string StreamAll(LdPlotter& plotter, LdWriter& writer, const std::string& name) {
    std::vector<Locus> loci = plotter.GetLoci();
    const std::string result = writer.Open(name.c_str(), loci, 0, static_cast<unsigned>(loci.size() - 1));
    const LdRecord* records = plotter.GetRecords();
    const unsigned* first = plotter.GetFirstRecordOfLocus();
    const Locus* current = nullptr;
    unsigned row = 0;
    // The loop stops at the first record of the last locus. In the layouts the pass builds, that
    // equals the record count, because the last locus has no partners after it.
    for (unsigned k = first[0]; k < first[loci.size() - 1]; ++k) {
        const LdRecord& r = records[k];
        // A null locusA that is a sentinel marks an empty row and gets a header with no locus,
        // which keeps row numbers counting. Any other null record is skipped.
        if (!r.locusA) {
            if (r.sentinel)
                writer.WriteHeader(row++, nullptr);
            continue;
        }
        // Records of one row are contiguous, so a header is written whenever locusA changes.
        if (r.locusA != current) {
            writer.WriteHeader(row++, r.locusA);
            current = r.locusA;
        }
        float dPrime = r.dPrime, lod = r.lod, rSquared = r.rSquared;
        writer.Write(*r.locusB, dPrime, lod, rSquared);
    }
    return result;
}

// Skips dot entries and sorts the names, since readdir gives no order.
std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class LdTextReportTest : public LdSettings {};

TEST_F(LdTextReportTest, GoldenFilesOfASmallPlotter) {
    // SNP0/SNP1 in full LD; SNP2 out of reach of SNP1 (an empty row);
    // SNP2/SNP3 at equilibrium.
    HaplotypePool pool({1000, 2000, 600000, 600500});
    // The first 750 chromosomes carry false at SNP0 and SNP1 and the rest carry true, as in the
    // in-phase worked example. SNP2 follows bit 0 of c and SNP3 bit 1, so each of their four
    // haplotypes occurs 375 times. SNP1 and SNP2 lie 598,000 bp apart, beyond reach.
    for (unsigned c = 0; c < 1500; ++c) {
        const bool high = c >= 750;
        pool.Add({high, high, c % 2 == 1, (c / 2) % 2 == 1});
    }
    pool.SetFrequencies(1500);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    TestLd::RunPass(plotter);

    ScratchDir dir("ldreport");
    const std::string prefix = dir.File("pool.ld");
    std::string name;
    {
        LdTextReport report;
        name = StreamAll(plotter, report, prefix);
        report.Close();
        EXPECT_TRUE(report.Good());
    }
    EXPECT_EQ(name, prefix + ".ld");
    EXPECT_EQ(ReadFile(prefix + ".ld"), "L1\tL2\tD'\tLOD\tr2\n"
                                        "SNP0\tSNP1\t1.0000\t451.5450\t1.0000\n"
                                        "SNP2\tSNP3\t0.0000\t0.0000\t0.0000\n");
    // The .maf holds only its header here.
    EXPECT_EQ(ReadFile(prefix + ".maf"), "SNP\tMAF\t0.0\t0.5\n");
    // Only the two final names remain, so no temporary file outlives Close.
    EXPECT_EQ(Files(dir.Path()), (std::vector<std::string>{"pool.ld.ld", "pool.ld.maf"}));
}

TEST_F(LdTextReportTest, ReportWithoutPairsAndReportNotClosed) {
    ScratchDir dir("ldreport");
    std::vector<Locus> loci;
    {
        LdTextReport report;   // destroyed without Close: the files still land
        EXPECT_EQ(report.Open(dir.File("empty").c_str(), loci, 0, 0), dir.File("empty.ld"));
        report.WriteHeader(0, nullptr);   // an empty row writes nothing
        report.WriteHeader(1, nullptr);
        EXPECT_EQ(Files(dir.Path()).size(), 2u);   // only the temporary files so far
        EXPECT_EQ(ReadFile(dir.File("empty.ld")), "");
    }
    // Destruction finishes the files: the header appears only now, and the temporaries are gone.
    EXPECT_EQ(ReadFile(dir.File("empty.ld")), "L1\tL2\tD'\tLOD\tr2\n");
    EXPECT_EQ(ReadFile(dir.File("empty.maf")), "SNP\tMAF\t0.0\t0.5\n");
    EXPECT_EQ(Files(dir.Path()), (std::vector<std::string>{"empty.ld", "empty.maf"}));
}

TEST_F(LdTextReportTest, UnwritableReportIsNamedAndNotReturned) {
    ScratchDir dir("ldreport");
    const std::string prefix = dir.File("missing/dir/pool");
    std::vector<Locus> loci;
    LdTextReport report;
    std::string name = "unset";
    // Open on a missing folder returns an empty name and prints the path. Later headers, writes
    // and Close do nothing and print nothing, and no folder or file is created.
    const std::string out = Capture([&] { name = report.Open(prefix.c_str(), loci, 0, 0); });
    EXPECT_EQ(name, "");
    EXPECT_EQ(out, "FileIOError: " + prefix + ".ld\n");
    EXPECT_FALSE(report.Good());
    Locus a(0, 0, 0.5f, 0.5f, 0, 0, "A"), b(1, 0, 0.5f, 0.5f, 0, 0, "B");
    float d = 1.0f, lod = 451.545f, r2 = 0.25f;
    report.WriteHeader(0, &a);
    report.Write(b, d, lod, r2);   // ignored
    EXPECT_EQ(Capture([&] { report.Close(); }), "");
    EXPECT_TRUE(Files(dir.Path()).empty());
}

TEST(LdWriterBase, SetLabelKeepsNothing) {
    LdTextReport report;
    LdWriter& writer = report;
    EXPECT_EQ(Capture([&] { writer.SetLabel("Chr1"); }), "ASDFASDFASDFASDF");
}
