/*
 * Tests for ChromPool's files: the binary ".phased" archive, its text ".ped" copy, the ".loc"
 * locus file, the phased and marker text exports, and how each of them is refused. Each test gets
 * a fresh scratch directory. Files() lists that directory, so tests can check that no temporary
 * file is left after a write, whether the write succeeded, failed or ran in parallel. Word and
 * Header decode and encode the archive's 16-byte header of four little-endian 32-bit words (index,
 * generation, count, loci). OneWayInput gives a stream that cannot seek, like a pipe. SetUp and
 * TearDown reset the static WritePhasedPools flag and archiveReadWindow, because these outlive any
 * single pool.
 */
#include "genome/ChromPool.h"

#include "chromosome_fixture.h"
#include "pool_fixture.h"

#include "foundation/Exception.h"
#include "support/TakenNames.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using Simulation::ChromPool;
using TestGenome::Bits;
using TestGenome::Capture;
using Simulation::Chromosome;
using Simulation::Locus;

namespace {

// The label map handed to LoadLoci and InitLoci.
typedef std::map<std::string, Locus> Labels;

// Reads a little-endian 32-bit word at `at`; bytes 00 0C 00 00 give 12. The top byte is widened to
// uint32 before the shift by 24, because a promoted int shifted there would overflow for bytes of
// 0x80 and up. The string must hold at least at + 4 bytes.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
           static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Bytes handed out once, front to back: a stream that cannot tell its size
// (a pipe).
class OneWayInput : public std::streambuf {
public:
    // The get area spans a private copy of the bytes, so they stay valid while the stream reads
    // them. Seeking is not overridden, so the default streambuf seekoff fails, and a reader cannot
    // learn the size in advance.
    explicit OneWayInput(const std::string& bytes) : data(bytes) { setg(&data[0], &data[0], &data[0] + data.size()); }

private:
    std::string data;
};

// Writes the four header words in the order that Word reads back at offsets 0, 4, 8 and 12, each
// lowest byte first. For example, Header(1, 9, 3, 40) begins 01 00 00 00 09 00 00 00.
std::string Header(std::uint32_t index, std::uint32_t generation, std::uint32_t count, std::uint32_t loci) {
    std::string bytes;
    for (std::uint32_t w : {index, generation, count, loci})
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>((w >> (8 * b)) & 0xFF);
    return bytes;
}

// A fresh directory per test, removed afterwards.
class PoolFiles : public testing::Test {
protected:
    // WritePhasedPools is static, so a test that turned it on would otherwise make later tests
    // write ".ped" files, which would break their Files() checks.
    void SetUp() override { ChromPool::WritePhasedPools = false; }
    void TearDown() override {
        ChromPool::WritePhasedPools = false;
        // Restores the window captured when the fixture was built, so a test that narrows
        // archiveReadWindow does not affect the tests after it.
        ChromPool::archiveReadWindow = kReadWindow;
    }
    // This is initialised from the static window at fixture construction, before any test body can
    // change it.
    const std::size_t kReadWindow = ChromPool::archiveReadWindow;
    // Returns the names in the scratch directory, skipping "." and "..", and sorted so they can be
    // compared with an exact vector. It returns an empty list if the directory cannot be opened.
    std::vector<std::string> Files() const {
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

    // A pool over `count` loci from a locus stream, with `chromosomes` random
    // chromosomes.
    std::unique_ptr<ChromPool> Pool(unsigned index, const std::string& label, unsigned count, unsigned chromosomes,
                                    std::uint32_t seed = 1) {
        return TestGenome::RandomPool(index, label, count, chromosomes, seed);
    }

    // `scratch` is declared before `dir`, so it is constructed first and `dir` can take its path.
    TestSupport::ScratchDir scratch{"poolfiles"};
    const std::string dir = scratch.Path();
};

} // namespace

TEST_F(PoolFiles, ArchiveLayoutAndRoundTrip) {
    // The expected sizes fit 16 + chromosomes × 4 × (loci / 32 + 1) with integer division. For
    // example, 64 loci take 2 + 1 = 3 words, giving 16 + 3·3·4 = 52 bytes, while 100 loci take 3 +
    // 1 = 4 words.
    struct Case { unsigned loci, chromosomes; std::size_t bytes; };
    // A pool without loci still writes one (spare) word per chromosome.
    for (Case c : {Case{40, 2, 32}, Case{64, 3, 16 + 3 * 3 * 4}, Case{32, 2, 16 + 2 * 2 * 4}, Case{100, 5, 16 + 5 * 4 * 4},
                   Case{0, 3, 16 + 3 * 4}}) {
        auto pool = Pool(3, "chrA", c.loci, c.chromosomes);
        pool->SetGeneration(12);
        std::string name = dir + "/run.12.chrA.phased";
        pool->WriteBinaryPhased(name.c_str());
        std::string bytes = TestSupport::ReadFile(name);
        ASSERT_EQ(bytes.size(), c.bytes) << c.loci;
        EXPECT_EQ(Word(bytes, 0), 3u);
        EXPECT_EQ(Word(bytes, 4), 12u);
        EXPECT_EQ(Word(bytes, 8), c.chromosomes);
        EXPECT_EQ(Word(bytes, 12), c.loci);
        // The archive is written under exactly the name given, with no temporary file left beside
        // it.
        EXPECT_EQ(Files(), std::vector<std::string>{"run.12.chrA.phased"});

        auto back = Pool(3, "chrA", c.loci, 0);
        // The model lists locus 1 first, so model allele 0 must equal locus 1 in the original.
        // This shows that model alleles follow the model's order, not locus order.
        std::vector<unsigned> model = {1, 0};
        back->SetModelLoci(&model);
        back->ReadBinaryPhased(name.c_str(), false);
        EXPECT_EQ(back->GetGeneration(), 12u);
        ASSERT_EQ(back->GetPoolSize(), c.chromosomes);
        for (unsigned k = 0; k < c.chromosomes; ++k) {
            EXPECT_EQ(Bits(back->GetPool()[k]), Bits(pool->GetPool()[k]));
            EXPECT_TRUE(back->GetPool()[k].IsResolved());
            EXPECT_EQ(back->GetPool()[k].GetModelAlleles().at(0), pool->GetPool()[k].Allele(1));
        }
        // Removing the archive keeps the next case's Files() check down to the one name it writes.
        std::remove(name.c_str());
    }
}

TEST_F(PoolFiles, DamagedOrForeignArchivesAreRefused) {
    auto pool = Pool(0, "chrA", 40, 4);
    std::string name = dir + "/a.phased";
    pool->WriteBinaryPhased(name.c_str());
    std::string bytes = TestSupport::ReadFile(name);

    struct Case { const char* what; std::string content; unsigned loci; const char* message; };
    // Forty loci take two words per record, so four chromosomes make 16 + 4·8 = 48 bytes. Cutting
    // 3 bytes or adding 4 breaks that size, and 10 bytes stop inside the 16-byte header. The last
    // case reads the same bytes into a pool of 41 loci.
    std::vector<Case> cases = {
        {"truncated", bytes.substr(0, bytes.size() - 3), 40, "bytes long"},
        {"header only part", bytes.substr(0, 10), 40, "ends inside its header"},
        {"extra bytes", bytes + "xxxx", 40, "bytes long"},
        {"another pool's loci", bytes, 41, "of 40 loci where chromosome chrB has 41"},
    };
    for (const Case& c : cases) {
        TestSupport::WriteFile(name, c.content);
        auto other = Pool(1, "chrB", c.loci, 0);
        std::string message;
        testing::internal::CaptureStdout();
        try {
            other->ReadBinaryPhased(name.c_str(), true);
            ADD_FAILURE() << c.what << ": read";
        } catch (const Utility::Exception::BadFileVersion& e) {
            message = e.GetErrorMessage();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // A rfind starting at 0 that returns 0 checks that the message begins with the file's
        // prefix.
        EXPECT_EQ(message.rfind("Pool archive, " + name + ", cannot be read: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // The reader held no chromosomes, and a refused read must leave it still empty.
        EXPECT_EQ(other->GetPoolSize(), 0u);
    }
    // A missing file raises FileNotFound, a different type from the BadFileVersion thrown for
    // unreadable content.
    EXPECT_THROW(pool->ReadBinaryPhased((dir + "/missing.phased").c_str(), true), Utility::Exception::FileNotFound);
}

// Every archive reader that is handed a file name takes only the pool's own
// archive and, when a generation is asked for, only that generation's; the
// refusal names the file, what it holds and what was expected, and leaves
// the pool as it was.
TEST_F(PoolFiles, ArchivesOfAnotherPoolOrGenerationAreRefused) {
    auto pool = Pool(1, "chrB", 40, 4);
    const std::string name = dir + "/p.7.chrB.phased";
    pool->WriteBinaryPhased(name.c_str());
    const std::string bytes = TestSupport::ReadFile(name);
    // Keeps the written records after the first 16 bytes and puts a new header in front. This lets
    // each case change only the index and generation.
    const auto withHeader = [&bytes](std::uint32_t index, std::uint32_t generation) {
        return Header(index, generation, 4, 40) + bytes.substr(16);
    };

    struct Case {
        const char* what;
        std::uint32_t index, generation, asked;
        std::string problem;   // empty: taken
    };
    // The last case has both a wrong index and a wrong generation, but expects exactly this index
    // message. This shows the index is checked first.
    const std::string index0 = "it is the archive of chromosome index 0 where chromosome chrB has index 1";
    const Case cases[] = {
        {"its own", 1, 7, 7, ""},
        {"its own, generation 0", 1, 0, 0, ""},
        {"its own, the last generation", 1, 4294967295u, 4294967295u, ""},
        {"the pool before's", 0, 7, 7, index0},
        {"the pool after's", 2, 7, 7, "it is the archive of chromosome index 2 where chromosome chrB has index 1"},
        {"a generation above", 1, 99, 7, "it holds generation 99 where generation 7 was asked for"},
        {"the generation below", 1, 6, 7, "it holds generation 6 where generation 7 was asked for"},
        {"generation 1 for 0", 1, 1, 0, "it holds generation 1 where generation 0 was asked for"},
        {"another pool's and generation", 0, 99, 7, index0},
    };
    std::vector<unsigned> model = {3};
    // The empty list of individuals passed to ReadDrawnChromosomes.
    const std::vector<Simulation::Individual*> nobody;
    // Each reader, on a fresh closed pool at the generation asked for.
    struct Reader {
        const char* name;
        std::function<void(ChromPool&, unsigned)> read;
    };
    const Reader readers[] = {
        {"ReadBinaryPhased", [&](ChromPool& p, unsigned g) { p.ReadBinaryPhased(name.c_str(), true, g); }},
        {"ReadMinimalBinary", [&](ChromPool& p, unsigned g) { p.ReadMinimalBinary(name.c_str(), g); }},
        {"LoadArchive of a closed pool", [&](ChromPool& p, unsigned) { p.LoadArchive(name.c_str()); }},
        {"ReadDrawnChromosomes", [&](ChromPool& p, unsigned g) { p.ReadDrawnChromosomes(name.c_str(), g, nobody); }},
    };
    for (const Case& c : cases) {
        TestSupport::WriteFile(name, withHeader(c.index, c.generation));
        for (const Reader& r : readers) {
            SCOPED_TRACE(std::string(c.what) + ", " + r.name);
            // The reader starts with two chromosomes of its own (seed 7), so a refusal can be
            // shown to leave them untouched.
            auto reader = Pool(1, "chrB", 40, 2, 7);
            const std::vector<bool> held = Bits(reader->GetPool()[0]);
            reader->SetModelLoci(&model);
            reader->SetGeneration(c.asked);
            // An open pool that holds chromosomes does not read its archive at all (see
            // LoadingArchivesForRunsAndForSampling). Closing the pool makes LoadArchive read the
            // file.
            reader->SetClosed(true);
            std::string out;
            std::string message;
            testing::internal::CaptureStdout();
            bool refused = false;
            try {
                r.read(*reader, c.asked);
            } catch (const Utility::Exception::BadFileVersion& e) {
                refused = true;
                EXPECT_EQ(e.GetFilename(), name);
                message = e.GetErrorMessage();
            }
            out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(refused, !c.problem.empty());
            // The chromosome index and generation must be unchanged whether the read was taken or
            // refused.
            EXPECT_EQ(reader->GetChromIndex(), 1u);
            EXPECT_EQ(reader->GetGeneration(), c.asked);
            if (refused) {
                EXPECT_EQ(message, "Pool archive, " + name + ", cannot be read: " + c.problem + ".");
                EXPECT_EQ(out, "");
                ASSERT_EQ(reader->GetPoolSize(), 2u);
                EXPECT_EQ(Bits(reader->GetPool()[0]), held);
            } else if (std::string(r.name) != "ReadDrawnChromosomes") {
                EXPECT_EQ(out, "");
                ASSERT_EQ(reader->GetPoolSize(), 4u);
                EXPECT_EQ(Bits(reader->GetPool()[3]), Bits(pool->GetPool()[3]));
            }
        }
    }

    // Without a generation asked for, the archive's is taken; its index must
    // still be the pool's.
    TestSupport::WriteFile(name, withHeader(1, 99));
    auto reader = Pool(1, "chrB", 40, 0);
    reader->ReadBinaryPhased(name.c_str(), true);
    EXPECT_EQ(reader->GetGeneration(), 99u);
    EXPECT_EQ(reader->GetPoolSize(), 4u);
    TestSupport::WriteFile(name, withHeader(0, 99));
    Capture([&] { EXPECT_THROW(reader->ReadBinaryPhased(name.c_str(), true), Utility::Exception::BadFileVersion); });
    EXPECT_EQ(reader->GetGeneration(), 99u);
}

// A FIFO given as an archive is refused before it is opened: opening it
// would wait for a writer.
TEST_F(PoolFiles, ArchivesThatAreNoRegularFilesAreRefusedUnopened) {
    // WatchedFifo records any open of its path, so the last check can show that no reader opened
    // the FIFO.
    TestSupport::WatchedFifo fifo(dir + "/fifo.phased");
    const std::string message = "Pool archive, " + fifo.Path() + ", cannot be read: it is not a regular file (it is "
                                "a FIFO).";
    std::vector<unsigned> model = {3};
    const std::vector<Simulation::Individual*> nobody;
    const std::vector<std::function<void(ChromPool&)>> readers = {
        [&](ChromPool& p) { p.ReadBinaryPhased(fifo.Path().c_str(), true); },
        [&](ChromPool& p) { p.ReadBinaryPhased(fifo.Path().c_str(), true, 0); },
        [&](ChromPool& p) { p.ReadMinimalBinary(fifo.Path().c_str()); },
        [&](ChromPool& p) { p.LoadArchive(fifo.Path().c_str()); },
        [&](ChromPool& p) { p.ReadDrawnChromosomes(fifo.Path().c_str(), 0, nobody); },
    };
    for (std::size_t k = 0; k < readers.size(); ++k) {
        auto reader = Pool(0, "chrA", 40, 0);
        // Without model loci, ReadMinimalBinary returns without touching the file. A model is
        // needed so that the FIFO check is actually reached.
        reader->SetModelLoci(&model);
        reader->SetClosed(true);
        std::string refusal;
        testing::internal::CaptureStdout();
        try {
            readers[k](*reader);
            ADD_FAILURE() << k << ": read";
        } catch (const Utility::Exception::BadFileVersion& e) {
            refusal = e.GetErrorMessage();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << k;
        // All five readers refuse with the same text, naming the path and its file type.
        EXPECT_EQ(refusal, message) << k;
    }
    EXPECT_FALSE(fifo.OpenedMeanwhile());
}

TEST_F(PoolFiles, FailedWritesLeaveNothingBehind) {
    auto pool = Pool(0, "chrA", 40, 4);
    std::string good = dir + "/keep.phased";
    pool->WriteBinaryPhased(good.c_str());
    std::string before = TestSupport::ReadFile(good);

    std::string out;
    testing::internal::CaptureStdout();
    // The parent folders do not exist, so creating the file fails. The failure prints a
    // "FileIOError:" line and throws FileNotWritable.
    std::string bad = dir + "/no/such/dir/x.phased";
    EXPECT_THROW(pool->WriteBinaryPhased(bad.c_str()), Utility::Exception::FileNotWritable);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "FileIOError: " + bad + "\n");
    // Neither a temporary nor a partial file is left, and the earlier archive's bytes are
    // unchanged.
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.phased"});
    EXPECT_EQ(TestSupport::ReadFile(good), before);

    // A pool that holds only reduced chromosomes refuses to overwrite its archive.
    auto reduced = Pool(0, "chrA", 40, 0);
    // The full pool is empty while the minimal pool holds three entries. Writing such a pool
    // throws General before the archive on disk is touched.
    reduced->GetMinimalPool().resize(3);
    EXPECT_THROW(reduced->WriteBinaryPhased(good.c_str()), Utility::Exception::General);
    EXPECT_EQ(TestSupport::ReadFile(good), before);
}

// Links that another user of the folder put under the temporary names an
// archive will take, to a file outside it, are neither followed nor
// truncated: the archive takes the next free name, and reads back whole.
TEST_F(PoolFiles, ArchivesNeverWriteThroughNamesTakenBefore) {
    // The symlink target lies outside the archive's folder, so any write through a link would show
    // up as a change to its content.
    TestSupport::ScratchDir outside("outside");
    const std::string victim = outside.Write("victim", "victim\n");
    auto pool = Pool(0, "chrA", 40, 4);
    const std::string archive = dir + "/run.0.chrA.phased";
    // NextTemporaryNames predicts the next four names the writer would try for its temporary file.
    // A link is placed under each of them.
    for (const std::string& name : TestSupport::NextTemporaryNames(archive, 4))
        ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    pool->WriteBinaryPhased(archive.c_str());
    EXPECT_EQ(TestSupport::ReadFile(victim), "victim\n");
    auto back = Pool(0, "chrA", 40, 0);
    // The archive still reads back whole under its own name, so the writer moved on to a free
    // name.
    back->ReadBinaryPhased(archive.c_str(), false);
    ASSERT_EQ(back->GetPoolSize(), 4u);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(Bits(back->GetPool()[k]), Bits(pool->GetPool()[k]));
}

TEST_F(PoolFiles, LoadingArchivesForRunsAndForSampling) {
    auto pool = Pool(0, "chrA", 70, 6);
    std::string name = dir + "/p.phased";
    pool->WriteBinaryPhased(name.c_str());

    // An open pool that holds chromosomes does not even open the file.
    auto holder = Pool(0, "chrA", 70, 2);
    // The path does not exist, yet LoadArchive returns true and keeps the two chromosomes. An open
    // pool that already holds chromosomes skips the read.
    EXPECT_TRUE(holder->LoadArchive((dir + "/absent.phased").c_str()));
    EXPECT_EQ(holder->GetPoolSize(), 2u);

    // Without model loci nothing is read, even from a missing file.
    auto sampler = Pool(0, "chrA", 70, 0);
    // With no model loci, ReadMinimalBinary reads nothing, does not fail on the missing file and
    // leaves the pool open.
    sampler->ReadMinimalBinary((dir + "/absent.phased").c_str());
    EXPECT_EQ(sampler->GetPoolSize(), 0u);
    EXPECT_FALSE(sampler->IsClosed());

    std::vector<unsigned> model = {5, 66};
    sampler->SetModelLoci(&model);
    sampler->ReadMinimalBinary(name.c_str());
    // Reading with model loci closes the pool and fills the full pool with six chromosomes. The
    // minimal pool stays empty, and the minimal context points at this pool's loci.
    EXPECT_TRUE(sampler->IsClosed());
    ASSERT_EQ(sampler->GetPoolSize(), 6u);
    EXPECT_TRUE(sampler->GetMinimalPool().empty());
    EXPECT_EQ(sampler->GetMinimalContext().loci, &sampler->GetLoci());
    // Model allele 1 corresponds to locus 66, the second model entry.
    EXPECT_EQ(sampler->GetPool()[2].GetModelAlleles().at(1), pool->GetPool()[2].Allele(66));

    // A closed pool reads its archive again.
    sampler->GetPool().clear();
    // Once the pool is closed and cleared, LoadArchive reads the file again and reopens the pool.
    EXPECT_TRUE(sampler->LoadArchive(name.c_str()));
    EXPECT_FALSE(sampler->IsClosed());
    EXPECT_EQ(sampler->GetPoolSize(), 6u);
}

TEST_F(PoolFiles, EmptyArchiveEndsTheRun) {
    auto empty = Pool(0, "chrA", 10, 0);
    std::string name = dir + "/e.phased";
    empty->WriteBinaryPhased(name.c_str());
    // A pool with no chromosomes writes only the 16-byte header.
    EXPECT_EQ(TestSupport::ReadFile(name).size(), 16u);
    auto reader = Pool(0, "chrA", 10, 0);
    // Inside the death-test child, dup2 points stdout at stderr, so the message printed before the
    // run ends can be matched.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            reader->LoadArchive(name.c_str());
        },
        "Pool archive, .*e.phased, contained no pool data");
}

TEST_F(PoolFiles, PhasedCopyOfAnArchive) {
    ChromPool::WritePhasedPools = true;
    auto pool = Pool(0, "chrA", 4, 5);
    std::string name = dir + "/run.3.chrA.phased";
    pool->WriteBinaryPhased(name.c_str());
    std::string text = TestSupport::ReadFile(name + ".ped");
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // Four loci and five chromosomes give four rows, because only whole pairs are written.
    ASSERT_EQ(rows.size(), 4u);   // the fifth, unpaired chromosome is left out
    // Each row starts with the pair number and "1", then gives each allele as "2" for set and "1"
    // for clear. Rows 2 and 3, the second pair, therefore start with "2 1".
    std::string expected = "1 1 ";
    for (unsigned l = 0; l < 4; ++l)
        expected += pool->GetPool()[0].Allele(l) ? "2 " : "1 ";
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[2].substr(0, 4), "2 1 ");
    EXPECT_EQ(rows[3].substr(0, 4), "2 1 ");
}

TEST_F(PoolFiles, LocusFileTextAndRoundTrip) {
    ChromPool pool(0, "in.loc");
    pool.SetLabel("chr1");
    Labels labels;
    // The first three lines are skipped as the file's head. Each row after them gives label, two
    // frequencies, recombination fraction, position and description. Position 3000000000 exceeds a
    // signed 32-bit int.
    std::istringstream in("t\nc\nh\nrs1 0.5 0.5 0.0001 1200 intron\nrs2 0.5 0.5 0.25 3000000000 x\n");
    Capture([&] { pool.LoadLoci(in, labels, true); });
    // Four chromosomes: rs1 carries allele 2 once, rs2 three times.
    for (int k = 0; k < 4; ++k) {
        // Allele 2 is carried by the set bit, so rs1 has one set chromosome out of four and is
        // written as 0.75 and 0.25.
        Chromosome c = pool.NewChromosome();
        c[0] = k == 0;
        c[1] = k != 0;
        std::vector<int> none;
        c.InitLoci(none);
        pool.GetPool().push_back(c);
    }
    pool.SetGeneration(12);
    std::string prefix = dir + "/run";
    // The file is named prefix.generation.label.loc, and SaveLoci prints that name.
    EXPECT_EQ(Capture([&] { pool.SaveLoci(prefix.c_str(), 0.0f); }), prefix + ".12.chr1.loc\n");
    std::string text = TestSupport::ReadFile(prefix + ".12.chr1.loc");
    const std::string header = "Label            Freq Al1         Freq Al2         Recomb. Fraction     Position         "
                               "Description     \n";
    // The saved frequencies come from the pool's chromosomes, not from the input. The
    // recombination fraction 0.0001 is written with 20 decimals of its float value.
    const std::string row1 = "rs1              0.750000         0.250000         0.00009999999747378752 1200             "
                             "intron          \n";
    const std::string row2 = "rs2              0.250000         0.750000         0.25000000000000000000 3000000000       "
                             "x               \n";
    EXPECT_EQ(text, "Locus Log for chr1\n2 Loci\n" + header + row1 + row2);

    ChromPool again(0, "in.loc");
    again.SetLabel("chr1");
    again.SetGeneration(12);
    Labels second;
    bool read = false;
    Capture([&] { read = again.LoadLoci(prefix.c_str(), second, true); });
    EXPECT_TRUE(read);
    ASSERT_EQ(again.GetLoci().size(), 2u);
    EXPECT_EQ(again.GetLoci()[1].GetLocation(), 3000000000u);
    EXPECT_EQ(again.GetLoci()[0].Freq1(), 0.75f);
    // The expected crossover count is the sum of the loci's recombination fractions, each widened
    // from float.
    EXPECT_EQ(again.GetExpectedXO(), double(0.0001f) + double(0.25f));

    // The threshold leaves loci out but not the count.
    std::ostringstream filtered;
    // Both loci have a lesser frequency of 0.25, below the 0.3 threshold, so no row is written.
    // The "2 Loci" count still is.
    pool.SaveLoci(filtered, 0.3f);
    EXPECT_EQ(filtered.str(), "Locus Log for chr1\n2 Loci\n");

    // At generation 0 the file named when the pool was built is read.
    ChromPool zero(0, (prefix + ".12.chr1.loc").c_str());
    // At generation 0 the prefix argument is not used. The file named at construction is read.
    Capture([&] { EXPECT_TRUE(zero.LoadLoci("ignored", second, true)); });
    ChromPool missing(0, (dir + "/none.loc").c_str());
    // If the construction-time file is missing, LoadLoci throws FileNotFound.
    EXPECT_THROW(missing.LoadLoci("x", second, true), Utility::Exception::FileNotFound);
}

// A saved generation's locus file is read back as the run wrote it, every
// field read strictly and the loci kept in the file's order, which is the
// order of the archive's columns: a damaged field or a file out of position
// order is refused with the file and the line, never read another way.
TEST_F(PoolFiles, SavedGenerationLocusFilesAreReadStrictlyInTheirOrder) {
    ChromPool pool(0, "user.loc");
    pool.SetLabel("chrA");
    Labels labels;
    // The positions include a tie at 14397, 2^31 and the largest 32-bit value. rsB and rsE have no
    // description.
    std::istringstream in("t\nc\nh\n"
                          "rsA 0.5 0.5 0.001 0 first\n"
                          "rsB 0.5 0.5 0.002 14397\n"
                          "rsC 0.5 0.5 0.003 14397 tie\n"
                          "rsD 0.5 0.5 0.004 2147483648 high\n"
                          "rsE 0.5 0.5 0.005 4294967295\n");
    Capture([&] { pool.LoadLoci(in, labels, true); });
    // Eight chromosomes: frequencies in eighths, which six decimals hold.
    std::mt19937 rng(3);
    // With eight chromosomes each frequency is a multiple of 1/8, so the six decimals written give
    // back the same float values.
    for (int k = 0; k < 8; ++k) {
        Chromosome c = pool.NewChromosome();
        for (unsigned l = 0; l < 5; ++l)
            c[l] = (rng() & 1) != 0;
        std::vector<int> none;
        c.InitLoci(none);
        pool.GetPool().push_back(c);
    }
    pool.SetGeneration(5);
    const std::string prefix = dir + "/run";
    const std::string name = prefix + ".5.chrA.loc";
    Capture([&] { pool.SaveLoci(prefix.c_str(), 0.0f); });
    const std::string written = TestSupport::ReadFile(name);
    std::vector<std::string> lines;
    {
        std::istringstream text(written);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 8u);

    // Read back unchanged, with nothing said.
    const auto readBack = [&](ChromPool& back) {
        Labels backLabels;
        back.SetLabel("chrA");
        back.SetGeneration(5);
        return Capture([&] { back.LoadLoci(prefix.c_str(), backLabels, true); });
    };
    {
        ChromPool back(0, "user.loc");
        // Reading back prints only the file name.
        EXPECT_EQ(readBack(back), name + "\n");
        ASSERT_EQ(back.GetLocusCount(), 5u);
        for (unsigned l = 0; l < 5; ++l) {
            const Locus& a = pool.GetLoci()[l];
            const Locus& b = back.GetLoci()[l];
            EXPECT_EQ(b.GetLabel(), a.GetLabel());
            EXPECT_EQ(b.Freq1(), a.Freq1());
            EXPECT_EQ(b.Freq2(), a.Freq2());
            EXPECT_EQ(b.GetRecombFraction(), a.GetRecombFraction());
            EXPECT_EQ(b.GetLocation(), a.GetLocation());
            EXPECT_EQ(b.GetDescription(), a.GetDescription());
            EXPECT_EQ(b.GetID(), l);
        }
    }

    // The file with line `line` (counted from 1) replaced (or, with
    // `insert`, preceded) by `text`.
    const auto edited = [&lines](std::size_t line, const std::string& text, bool insert) {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i + 1 == line) {
                out += text + "\n";
                if (!insert)
                    continue;
            }
            out += lines[i] + "\n";
        }
        return out;
    };
    // The file with lines a and b swapped.
    const auto swapped = [&lines](std::size_t a, std::size_t b) {
        std::vector<std::string> copy = lines;
        std::swap(copy[a - 1], copy[b - 1]);
        std::string out;
        for (const std::string& line : copy)
            out += line + "\n";
        return out;
    };
    // The file's first `count` lines.
    const auto head = [&lines](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += lines[i] + "\n";
        return out;
    };
    const std::string order = "lies before 14397, the position of the locus above it. The locus file of a saved "
                              "generation lists its loci in position order, the order of its archive's columns; "
                              "this one is not in that order.";
    struct Case {
        const char* what;
        std::string text;
        std::string problem;   // empty: read, with `loci` loci
        unsigned loci = 0;
    };
    const Case cases[] = {
        {"a damaged position", edited(5, "rsB 0.5 0.5 0.002 14x97", false), ", line 5: the column \"Position\" holds "
         "\"14x97\", where a whole number from 0 to 4294967295 is needed."},
        {"a negative position", edited(5, "rsB 0.5 0.5 0.002 -4000", false), ", line 5: the column \"Position\" holds "
         "\"-4000\", where a whole number from 0 to 4294967295 is needed."},
        {"a damaged frequency", edited(6, "rsC 0.6x 0.5 0.003 14397 tie", false),
         ", line 6: the column \"Freq Al1\" holds \"0.6x\", where a finite decimal number is needed."},
        {"a negative recombination fraction", edited(7, "rsD 0.5 0.5 -0.004 2147483648 high", false),
         ", line 7: the column \"Recomb. Fraction\" holds \"-0.004\", where a fraction from 0 up is needed."},
        {"a cut line", edited(8, "rsE 0.5 0.5", false), ", line 8: the column \"Recomb. Fraction\" is missing"},
        {"two lines swapped", swapped(5, 7), ", line 6: the position 14397 lies before 2147483648"},
        {"a valid number out of order", edited(6, "rsC 0.5 0.5 0.003 14396 tie", false),
         ", line 6: the position 14396 " + order},
        {"a blank line", edited(6, "   \t", true), "", 5},
        {"a line of low frequencies", edited(6, "rsL 0.4 0.5 0.01 99 skipped", true), "", 5},
        {"a line without recombination", edited(6, "rsZ 0.5 0.5 0 99 skipped", true), "", 5},
        {"a locus at the same position", edited(7, "rsT 0.5 0.5 0.01 14397 tie", false), "", 5},
        // The count that the second line gives is the number of loci the
        // file must list: one emptied or cut short would make a pool of
        // fewer loci than its archive's chromosomes.
        {"an emptied file", "", " cannot be read: it is empty."},
        {"a file cut after two loci", head(5),
         " cannot be read: it lists 2 loci where its second line gives 5. It was cut short or damaged: the "
         "archive of its generation holds chromosomes of the loci the file had when it was written."},
        {"a locus more than the count", edited(6, "rsT 0.5 0.5 0.01 14397 tie", true),
         " cannot be read: it lists 6 loci where its second line gives 5."},
        {"a damaged count", edited(2, "5 Lo", false),
         " cannot be read: its second line, \"5 Lo\", does not give its count of loci (for instance \"19 "
         "Loci\"). It was cut short or damaged."},
        {"the head only", head(3),
         " cannot be read: it lists 0 loci where its second line gives 5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::WriteFile(name, c.text);
        ChromPool back(0, "user.loc");
        if (c.problem.empty()) {
            readBack(back);
            EXPECT_EQ(back.GetLocusCount(), c.loci);
            continue;
        }
        try {
            readBack(back);
            ADD_FAILURE() << "read";
        } catch (const Utility::Exception::General& e) {
            // find returning 0 means the message starts with "Locus file", the path and the case's
            // problem.
            EXPECT_EQ(e.GetErrorMessage().find("Locus file " + name + c.problem), 0u) << e.GetErrorMessage();
        }
    }

    // A generated pool's own file of generation zero is kept in its order too.
    TestSupport::WriteFile(prefix + ".0.chrG.loc", cases[6].text);
    ChromPool generated(0, 1u);
    generated.SetLabel("chrG");
    Labels generatedLabels;
    Capture([&] {
        EXPECT_THROW(generated.LoadLoci(prefix.c_str(), generatedLabels, true), Utility::Exception::General);
    });

    // A locus file of the user's (LOAD_CHROMOSOME, read at generation zero)
    // is put in position order; a damaged field is refused all the same.
    const std::string user = dir + "/user.loc";
    TestSupport::WriteFile(user, cases[6].text);
    for (bool atStart : {true, false}) {
        ChromPool sorted(0, user.c_str());
        sorted.SetLabel("chrU");
        Labels userLabels;
        const std::string out = Capture([&] {
            if (atStart)
                sorted.InitLoci(0, userLabels);
            else
                sorted.LoadLoci(prefix.c_str(), userLabels, true);
        });
        // A user's locus file is sorted instead of refused, and the output says so. rsC at 14396
        // then comes before rsB at 14397.
        EXPECT_NE(out.find("chrU was reordered."), std::string::npos) << out;
        ASSERT_EQ(sorted.GetLocusCount(), 5u);
        EXPECT_EQ(sorted.GetLoci()[1].GetLabel(), "rsC");
        EXPECT_EQ(sorted.GetLoci()[2].GetLabel(), "rsB");
    }
    TestSupport::WriteFile(user, cases[0].text);
    ChromPool damaged(0, user.c_str());
    Labels damagedLabels;
    try {
        damaged.InitLoci(0, damagedLabels);
        ADD_FAILURE() << "read";
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage().find("Locus file " + user + cases[0].problem), 0u)
            << e.GetErrorMessage();
    }
}

// A FIFO given as a locus file is refused before it is opened.
TEST_F(PoolFiles, LocusFilesThatAreNoRegularFilesAreRefusedUnopened) {
    // At generation 3 with label chrA and prefix "run", the saved-file path is exactly this FIFO.
    // The other two calls reach the FIFO as the constructed file name.
    TestSupport::WatchedFifo fifo(dir + "/run.3.chrA.loc");
    const std::string message =
        "Locus file " + fifo.Path() + " is not a regular file (it is a FIFO): input files must be regular files.";
    Labels labels;
    ChromPool saved(0, "user.loc");
    saved.SetLabel("chrA");
    saved.SetGeneration(3);
    ChromPool user(0, fifo.Path().c_str());
    for (int k = 0; k < 3; ++k) {
        try {
            Capture([&] {
                if (k == 0)
                    saved.LoadLoci((dir + "/run").c_str(), labels, true);
                else if (k == 1)
                    user.InitLoci(0, labels);
                else
                    user.LoadLoci("unused", labels, true);
            });
            ADD_FAILURE() << "read " << k;
        } catch (const Utility::Exception::General& e) {
            EXPECT_EQ(e.GetErrorMessage(), message) << k;
        }
    }
    EXPECT_FALSE(fifo.OpenedMeanwhile());
}

TEST_F(PoolFiles, PhasedAndMarkerTexts) {
    auto pool = Pool(0, "chrA", 4, 5);
    // Locus 2 is set to frequencies 0.95 and 0.05, so a 0.1 threshold drops it and each filtered
    // row has one field fewer.
    pool->GetLoci()[2].SetFreq1(0.95f).SetFreq2(0.05f);
    std::ostringstream all, some, filtered;
    EXPECT_EQ(pool->SaveAsPhased(all, 0.0f, 0, 0), 4u);
    EXPECT_EQ(pool->SaveAsPhased(some, 0.0f, 0, 3), 3u);
    EXPECT_EQ(pool->SaveAsPhased(filtered, 0.1f), 4u);
    auto countFields = [](const std::string& line) {
        std::istringstream s(line);
        std::string w;
        int n = 0;
        while (s >> w)
            ++n;
        return n;
    };
    std::istringstream a(all.str()), b(some.str()), f(filtered.str());
    std::string line;
    int rows = 0;
    while (std::getline(a, line)) {
        // Each full row has six fields: two leading fields and one allele for each of the four
        // loci.
        EXPECT_EQ(countFields(line), 6);
        ++rows;
    }
    EXPECT_EQ(rows, 4);
    std::getline(b, line);
    // The call with a final argument of 3 returns 3, and its first row has five fields.
    EXPECT_EQ(countFields(line), 5);
    std::getline(f, line);
    EXPECT_EQ(countFields(line), 5);

    std::ostringstream markers;
    EXPECT_EQ(pool->WriteMarkerInfo(markers, nullptr, 0.06f), 4u);
    // The 0.06 threshold drops chrA_2. Each line holds label, position and "d", separated by tabs.
    EXPECT_EQ(markers.str(), "chrA_0\t100\td\nchrA_1\t200\td\nchrA_3\t400\td\n");

    // Two allele fields for a four-locus pool are refused with "wrong number of SNPs!".
    std::istringstream wrong("1 1 1 2\n");
    try {
        pool->LoadPhased(wrong, 3, 0, true);
        FAIL();
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage(), "wrong number of SNPs!");
    }
    std::istringstream right("1 1 1 2 2 1\n1 1 2 2 2 2\n");
    // The read replaces the five chromosomes with the two rows and sets the generation to 3. In "1
    // 1 1 2 2 1" the alleles 1 2 2 1 become clear, set, set, clear.
    Capture([&] { pool->LoadPhased(right, 3, 0, true); });
    ASSERT_EQ(pool->GetPoolSize(), 2u);
    EXPECT_EQ(pool->GetGeneration(), 3u);
    EXPECT_EQ(Bits(pool->GetPool()[0]), (std::vector<bool>{false, true, true, false}));
}

TEST_F(PoolFiles, ArchiveStreamsAreCheckedAgainstWhatTheyHold) {
    auto pool = Pool(2, "chrA", 40, 5);
    pool->SetGeneration(7);
    std::ostringstream written;
    pool->WriteBinaryPhased(written);
    const std::string archive = written.str();
    // Five chromosomes of 40 loci at two words each give 16 + 40 = 56 bytes.
    ASSERT_EQ(archive.size(), 16u + 5 * 2 * 4);

    // Whole archives read the same from a seekable stream and from one that
    // is not.
    for (bool seekable : {true, false}) {
        // The nine chromosomes held beforehand are replaced by the archive's five.
        auto back = Pool(0, "chrA", 40, 9);
        std::istringstream file(archive);
        OneWayInput pipe(archive);
        std::istream piped(&pipe);
        back->ReadBinaryPhased(seekable ? static_cast<std::istream&>(file) : piped);
        EXPECT_EQ(back->GetGeneration(), 7u);
        EXPECT_EQ(back->GetChromIndex(), 2u);
        ASSERT_EQ(back->GetPoolSize(), 5u) << seekable;
        for (unsigned k = 0; k < 5; ++k)
            EXPECT_EQ(Bits(back->GetPool()[k]), Bits(pool->GetPool()[k]));
    }

    // 24 bytes whose header promises 4,294,967,295 chromosomes: refused
    // before anything is reserved for them, the pool left as it was.
    struct Case { std::string bytes; bool seekable; const char* message; };
    // The seekable cases compare the bytes left with count × record size before reading. For
    // example, 4294967295 × 8 is 34359738360, far more than 8. The pipe cases can fail only when a
    // record runs short. Records are counted from 0, so the 20 bytes after the header fill
    // chromosomes 0 and 1 and end inside chromosome 2.
    const Case cases[] = {
        {Header(1, 9, 0xFFFFFFFFu, 40) + std::string(8, '\x01'), true,
         "Chromosome chrA: the archive holds 8 bytes after its header where 4294967295 chromosomes of 40 loci take "
         "34359738360."},
        {archive.substr(0, archive.size() - 1), true,
         "Chromosome chrA: the archive holds 39 bytes after its header where 5 chromosomes of 40 loci take 40."},
        {Header(1, 9, 0xFFFFFFFFu, 40) + std::string(8, '\x01'), false,
         "Chromosome chrA: the archive ended inside chromosome 1 of 4294967295."},
        {Header(1, 9, 3, 40) + std::string(20, '\x01'), false,
         "Chromosome chrA: the archive ended inside chromosome 2 of 3."},
    };
    for (const Case& c : cases) {
        auto reader = Pool(0, "chrA", 40, 3);
        std::istringstream file(c.bytes);
        OneWayInput pipe(c.bytes);
        std::istream piped(&pipe);
        try {
            reader->ReadBinaryPhased(c.seekable ? static_cast<std::istream&>(file) : piped);
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const Utility::Exception::General& e) {
            EXPECT_EQ(e.GetErrorMessage(), c.message);
        }
        // The header's index 1 and generation 9 are not applied when the read is refused.
        EXPECT_EQ(reader->GetGeneration(), 0u);
        EXPECT_EQ(reader->GetChromIndex(), 0u);
        if (c.seekable) {
            // Only a seekable stream is refused before any record is read, so only there are the
            // three held chromosomes still known to be intact.
            EXPECT_EQ(reader->GetPoolSize(), 3u);   // refused before reading
        }
    }
}

TEST_F(PoolFiles, ArchivesReadInBatchesIntoHeldStorage) {
    // More chromosomes than one batch of records; 64 loci take a spare word
    // per record, 33 loci do not. A window of the file at a time, the whole
    // file in one window or a few records in each, and with readv.
    for (unsigned loci : {33u, 64u}) for (std::size_t w : {kReadWindow, std::size_t(100), std::size_t(0)}) {
        // Each window size must give the same pool: the default, 100 bytes and 0.
        ChromPool::archiveReadWindow = w;
        // 2500 records are more than one batch. 33 loci take 2 words and 64 loci take 3.
        auto pool = Pool(0, "chrA", loci, 2500, 11);
        std::string name = dir + "/big.phased";
        pool->WriteBinaryPhased(name.c_str());
        // Into an empty pool, into a pool that holds more chromosomes than the
        // archive and into one that holds fewer; all with other alleles.
        for (unsigned held : {0u, 3000u, 10u}) {
            // Seed 99 gives the held chromosomes different alleles, so any record left over from
            // them would show up in the comparison.
            auto back = Pool(0, "chrA", loci, held, 99);
            std::vector<unsigned> model = {loci - 1};
            back->SetModelLoci(&model);
            back->ReadBinaryPhased(name.c_str(), true);
            ASSERT_EQ(back->GetPoolSize(), 2500u) << loci << " " << held << " " << w;
            for (unsigned k = 0; k < 2500; ++k) {
                ASSERT_EQ(Bits(back->GetPool()[k]), Bits(pool->GetPool()[k]))
                    << loci << " " << held << " " << w << " " << k;
                ASSERT_EQ(back->GetPool()[k].GetBitCount(), loci);
                ASSERT_EQ(back->GetPool()[k].GetModelAlleles().at(0), pool->GetPool()[k].Allele(loci - 1));
            }
            // Written again, the archive is the same file.
            std::string again = dir + "/again.phased";
            back->WriteBinaryPhased(again.c_str());
            // A pool read back must write a byte-identical archive.
            EXPECT_EQ(TestSupport::ReadFile(again), TestSupport::ReadFile(name));
            std::remove(again.c_str());
        }
        std::remove(name.c_str());
    }
}

TEST_F(PoolFiles, WorkersWritingOneNameNeverShareATemporaryFile) {
    // Four threads write different pools under one name, again and again:
    // every write succeeds and the file is always one whole archive.
    std::vector<std::unique_ptr<ChromPool>> pools;
    std::vector<std::string> archives;
    for (unsigned t = 0; t < 4; ++t) {
        // The pools differ in index and seed, so each pool's archive bytes differ from the other
        // three.
        pools.push_back(Pool(t, "chrA", 300, 200, 20 + t));
        std::ostringstream bytes;
        pools.back()->WriteBinaryPhased(bytes);
        archives.push_back(bytes.str());
    }
    const std::string name = dir + "/shared.phased";
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 25; ++k) {
                try {
                    pools[t]->WriteBinaryPhased(name.c_str());
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Only the final name remains, with no temporary file from any of the 100 writes.
    EXPECT_EQ(Files(), std::vector<std::string>{"shared.phased"});
    const std::string last = TestSupport::ReadFile(name);
    // The last content must be exactly one of the four archives, not a mix of them.
    EXPECT_NE(std::find(archives.begin(), archives.end(), last), archives.end());
}

TEST_F(PoolFiles, FailedSavesRemoveTheirTemporaryFiles) {
    // Every save fails at the file-size limit, past its temporary file's
    // first bytes: nothing of any of them is left behind.
    auto pool = Pool(0, "chrA", 300, 400);
    const std::string folder = dir;
    auto saveAtTheLimit = [&] {
        // SIGXFSZ is ignored so that going past the limit makes the write fail with an error
        // instead of killing the process. The limit applies only inside this death-test child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        // 300 loci take 10 words, so 400 records come to 16016 bytes, far past 2000. The small
        // pool's 20 records take 816 bytes and fit.
        limit.rlim_cur = limit.rlim_max = 2000;
        setrlimit(RLIMIT_FSIZE, &limit);
        int refused = 0;
        auto attempt = [&](const std::function<void()>& save) {
            try {
                Capture(save);
            } catch (const Utility::Exception::FileNotWritable&) {
                ++refused;
            }
        };
        attempt([&] { pool->WriteBinaryPhased((folder + "/direct.phased").c_str()); });
        attempt([&] { pool->SaveLoci((folder + "/run").c_str(), 0.0f); });
        ChromPool::WritePhasedPools = true;
        auto small = Pool(0, "chrA", 300, 20);
        attempt([&] { small->WriteBinaryPhased((folder + "/copy.phased").c_str()); });
        // The small archive itself fits; only its phased copy fails.
        std::vector<std::string> left = Files();
        std::fprintf(stderr, "refused %d, left %zu\n", refused, left.size());
        // The three refusals are the direct archive, the locus file and the small archive's ".ped"
        // copy. Only copy.phased may remain.
        std::exit(refused == 3 && left == std::vector<std::string>{"copy.phased"} ? 0 : 1);
    };
    EXPECT_EXIT(saveAtTheLimit(), testing::ExitedWithCode(0), "refused 3, left 1");
    // Files written by the exited child are cleared so the next check starts from an empty folder.
    for (const std::string& name : Files())
        std::remove((dir + "/" + name).c_str());

    // A pool without any variation ends the run while its locus file is
    // saved; the run ends with no temporary file beside it.
    auto flat = Pool(0, "chrA", 10, 0);
    for (int k = 0; k < 4; ++k) {
        // No bit is set on these chromosomes, so no locus varies.
        Chromosome c = flat->NewChromosome();
        std::vector<int> none;
        c.InitLoci(none);
        flat->GetPool().push_back(c);
    }
    // StdoutToStderr sends the printed reason to stderr, where EXPECT_EXIT matches it.
    auto saveFlat = [&] { TestSupport::StdoutToStderr([&] { flat->SaveLoci((folder + "/flat").c_str(), 0.0f); }); };
    EXPECT_EXIT(saveFlat(), testing::ExitedWithCode(1), "no variants in our pool at all");
    // The run ended during the save, yet neither the locus file nor a temporary file is left.
    EXPECT_EQ(Files(), std::vector<std::string>{});
}
