// Saved files that another process shortens or writes to while they are read
// (copying a file over one truncates it, then writes it): every reader names
// the file as changed while it was read, and keeps nothing of what it read.
// The change is made at an exact point of the read, through the hook the
// readers call after each piece of a file.

#include "genome/GenerationRecord.h"

#include "chromosome_fixture.h"
#include "pool_fixture.h"

#include "foundation/Exception.h"
#include "foundation/InputFile.h"
#include "genome/ChromPool.h"
#include "genome/Individual.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Simulation::ChromPool;
using Simulation::FileDigest;
using Simulation::GenerationRecord;
using TestGenome::Bits;
using TestGenome::Capture;
using TestGenome::RandomPool;

namespace {

// What another process does to the file.
enum class Change {
    Shortened,    // truncated to half its length
    CopiedOver,   // truncated, then written again with the same bytes
    Touched       // only its modification time set
};

// An old modification time, so that any write or touch gives the file another.
void MakeOld(const std::string& path) {
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void Apply(Change change, const std::string& path, const std::string& bytes) {
    switch (change) {
    case Change::Shortened:
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
        break;
    case Change::CopiedOver:
        TestSupport::WriteFile(path, bytes);   // in place, as cp writes over a file
        break;
    case Change::Touched:
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
        break;
    }
}

// What the message says of each change, the file having been `bytes` long.
std::string How(Change change, std::size_t bytes) {
    if (change == Change::Shortened)
        return "it was " + std::to_string(bytes) + " bytes long when opened and is " + std::to_string(bytes / 2) +
               " bytes long now";
    return "its modification time changed";
}

// While it lives, makes `change` to the file after the `piece`th piece that
// a reader reads of it (counted from 1); 0: never.
class ChangeAt {
public:
    ChangeAt(const std::string& path, const std::string& bytes, Change change, int piece) {
        Utility::afterReadPiece = [this, path, bytes, change, piece](const char* read) {
            ++pieces;
            if (read == path && pieces == piece)
                Apply(change, path, bytes);
        };
    }
    ~ChangeAt() { Utility::afterReadPiece = nullptr; }
    ChangeAt(const ChangeAt&) = delete;
    ChangeAt& operator=(const ChangeAt&) = delete;

    int pieces = 0;
};

// The refusal a read ends with: the file it names and the message; both
// empty when it reads.
struct Refusal {
    std::string file;
    std::string message;
};

Refusal Read(const std::function<void()>& read) {
    Refusal refusal;
    try {
        Capture(read);
    } catch (const Utility::Exception::BadFileVersion& e) {
        refusal = Refusal{e.GetFilename(), e.GetErrorMessage()};
    } catch (const Utility::Exception::Base& e) {
        refusal = Refusal{"(not a file's refusal)", e.GetErrorMessage()};
    }
    return refusal;
}

std::string Expected(const std::string& subject, const std::string& how) {
    return subject + " changed while it was read (" + how +
           "): another process shortened it or wrote to it meanwhile, as copying a file over it does. What was read "
           "of it is not used. Run again once no other process writes to it.";
}

class ChangedWhileRead : public testing::Test {
protected:
    void TearDown() override { ChromPool::archiveReadWindow = window; }
    const std::size_t window = ChromPool::archiveReadWindow;
    TestSupport::ScratchDir dir{"changedwhileread"};
};

} // namespace

// The whole archive, read for a load (checked against the generation's
// record or not) and reduced for sampling, a window at a time and with
// readv: shortened after the first piece, the read ends early; shortened
// after the last one, or written again with the same bytes, the file is not
// as it was when opened.
TEST_F(ChangedWhileRead, WholeArchiveReads) {
    const std::string name = dir.File("p.0.chrA.phased");
    // 2500 records of 100 loci: several batches of readv, and many windows
    // of 4096 bytes.
    auto pool = RandomPool(0, "chrA", 100, 2500, 5);
    Capture([&] { pool->WriteBinaryPhased(name.c_str()); });
    const std::string bytes = TestSupport::ReadFile(name);
    const FileDigest written = pool->GetArchiveDigest();
    std::vector<unsigned> model = {3, 97};

    struct Reader {
        const char* what;
        bool checked;
        std::function<void(ChromPool&)> read;
    };
    const Reader readers[] = {
        {"load", false, [&](ChromPool& p) { p.ReadBinaryPhased(name.c_str(), true, 0); }},
        {"checked load", true, [&](ChromPool& p) { p.ReadBinaryPhased(name.c_str(), true, 0); }},
        {"reduced read", false, [&](ChromPool& p) { p.ReadMinimalBinary(name.c_str(), 0); }},
        {"checked reduced read", true, [&](ChromPool& p) { p.ReadMinimalBinary(name.c_str(), 0); }},
    };
    struct When {
        Change change;
        bool last;   // after the last piece, else after the first
    };
    const When whens[] = {{Change::Shortened, false}, {Change::Shortened, true}, {Change::CopiedOver, false},
                          {Change::CopiedOver, true}};
    for (std::size_t way : {std::size_t(4096), std::size_t(0)}) {
        ChromPool::archiveReadWindow = way;
        for (const Reader& r : readers) {
            const auto reader = [&] {
                auto p = RandomPool(0, "chrA", 100, 0, 1);
                p->SetModelLoci(&model);
                if (r.checked)
                    p->ExpectFiles(written, FileDigest(), FileDigest());
                return p;
            };
            // Unchanged, it reads, in several pieces.
            TestSupport::WriteFile(name, bytes);
            int pieces = 0;
            {
                auto p = reader();
                ChangeAt none(name, bytes, Change::Shortened, 0);
                EXPECT_EQ(Read([&] { r.read(*p); }).message, "") << r.what << ", " << way;
                EXPECT_EQ(p->GetPoolSize(), 2500u);
                EXPECT_EQ(Bits(p->GetPool()[2499]), Bits(pool->GetPool()[2499]));
                pieces = none.pieces;
            }
            ASSERT_GE(pieces, 3) << r.what << ", " << way;
            for (const When& w : whens) {
                SCOPED_TRACE(std::string(r.what) + ", window " + std::to_string(way) + ", change " +
                             std::to_string(static_cast<int>(w.change)) + (w.last ? " after the last piece" : ""));
                TestSupport::WriteFile(name, bytes);
                MakeOld(name);
                auto p = reader();
                Refusal refusal;
                {
                    ChangeAt change(name, bytes, w.change, w.last ? pieces : 1);
                    refusal = Read([&] { r.read(*p); });
                    // Shortened after the first piece, the read ends early.
                    if (w.last || w.change != Change::Shortened)
                        EXPECT_EQ(change.pieces, pieces);
                    else
                        EXPECT_LT(change.pieces, pieces);
                }
                EXPECT_EQ(refusal.file, name);
                EXPECT_EQ(refusal.message,
                          Expected("Pool archive, " + name + ",", How(w.change, bytes.size())));
                EXPECT_EQ(p->GetPoolSize(), 0u);
            }
        }
    }
}

namespace {

// Individuals drawn with the given pairs of records of pool 0.
std::vector<Simulation::Individual*> Drawn(const std::vector<std::pair<unsigned, unsigned>>& pairs) {
    std::vector<Simulation::Individual*> drawn;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        drawn.push_back(new Simulation::Individual(static_cast<unsigned>(k + 1), static_cast<unsigned>(k + 1), 1));
        drawn.back()->SetChromIDs(0, pairs[k].first, pairs[k].second);
    }
    return drawn;
}

} // namespace

// The partial read of the archive for the haplotypes of a dataset: shortened
// between two of its reads, or changed once it has read all it wanted, the
// file is named as changed while it was read.
TEST_F(ChangedWhileRead, PartialArchiveReads) {
    const std::string name = dir.File("p.0.chrA.phased");
    // Records of 4 words: the two pairs drawn lie more than one read's gap
    // apart, so they are read by two reads.
    auto pool = RandomPool(0, "chrA", 100, 20000, 9);
    Capture([&] { pool->WriteBinaryPhased(name.c_str()); });
    const std::string bytes = TestSupport::ReadFile(name);
    std::vector<Simulation::Individual*> drawn = Drawn({{3, 5}, {19990, 19998}});
    // A pool that knows nothing of the file: it reads it as it stands.
    auto reader = RandomPool(0, "chrA", 100, 0, 1);
    const auto read = [&] { reader->ReadDrawnChromosomes(name.c_str(), 0, drawn); };

    int pieces = 0;
    {
        ChangeAt none(name, bytes, Change::Shortened, 0);
        EXPECT_EQ(Read(read).message, "");
        pieces = none.pieces;
    }
    ASSERT_EQ(pieces, 2);
    EXPECT_EQ(Bits(drawn[1]->GetHaplotypeB(0)), Bits(pool->GetPool()[19990]));
    EXPECT_EQ(Bits(drawn[1]->GetHaplotypeA(0)), Bits(pool->GetPool()[19998]));

    const struct {
        Change change;
        int piece;
    } cases[] = {{Change::Shortened, 1}, {Change::Shortened, 2}, {Change::CopiedOver, 1}, {Change::Touched, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.change)) + " after read " + std::to_string(c.piece));
        TestSupport::WriteFile(name, bytes);
        MakeOld(name);
        Refusal refusal;
        {
            ChangeAt change(name, bytes, c.change, c.piece);
            refusal = Read(read);
        }
        EXPECT_EQ(refusal.file, name);
        EXPECT_EQ(refusal.message, Expected("Pool archive, " + name + ",", How(c.change, bytes.size())));
    }
    for (Simulation::Individual* individual : drawn)
        delete individual;
}

// A partial read that finds the very file checked before changed in place
// since (touched, or written over) says so; another file put in its place
// (renamed over it) is named as another file.
TEST_F(ChangedWhileRead, PartialReadsTellAFileChangedInPlaceFromAnotherFile) {
    const std::string name = dir.File("p.2.chrA.phased");
    auto pool = RandomPool(0, "chrA", 70, 40, 70);
    pool->SetGeneration(2);
    Capture([&] { pool->WriteBinaryPhased(name.c_str()); });
    const std::string bytes = TestSupport::ReadFile(name);
    const std::vector<Simulation::Individual*> nobody;
    auto reader = RandomPool(0, "chrA", 70, 0, 1);
    reader->ExpectFiles(pool->GetArchiveDigest(), FileDigest(), FileDigest());
    const std::string start = "Pool archive, " + name + ", cannot be read for the haplotypes drawn: ";
    const std::string inPlace = start + "it has changed since this run saved or checked it as generation 2's (the "
                                        "same file, but its modification time differs: it was written to or "
                                        "touched since). Its records are not mixed with those read before. Run "
                                        "again once nothing writes to the file.";
    const std::string another = start + "it is not the file this run saved or checked as generation 2's (another "
                                        "file was put in its place since: another run saved generation 2 again, or "
                                        "the file was copied over).";
    const struct {
        const char* what;
        std::function<void()> change;
        std::string refusal;   // its start
    } cases[] = {
        {"touched", [&] { Apply(Change::Touched, name, bytes); }, inPlace},
        {"written over in place", [&] { TestSupport::WriteFile(name, bytes); }, inPlace},
        {"renamed over",
         [&] {
             TestSupport::WriteFile(name + ".other", bytes);
             ASSERT_EQ(std::rename((name + ".other").c_str(), name.c_str()), 0);
         },
         another},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::WriteFile(name, bytes);
        MakeOld(name);
        EXPECT_EQ(Read([&] { reader->ReadBinaryPhased(name.c_str(), true, 2); }).message, "");
        EXPECT_EQ(Read([&] { reader->ReadDrawnChromosomes(name.c_str(), 2, nobody); }).message, "");
        c.change();
        const Refusal refusal = Read([&] { reader->ReadDrawnChromosomes(name.c_str(), 2, nobody); });
        EXPECT_EQ(refusal.file, name);
        EXPECT_EQ(refusal.message.substr(0, c.refusal.size()), c.refusal);
    }
}

// The locus file of a generation, checked against its record or not:
// shortened while it is read, or written again with the same bytes, it is
// named as changed while it was read, not as damaged or another run's.
TEST_F(ChangedWhileRead, LocusFiles) {
    const std::string prefix = dir.File("p");
    // Longer than two pieces of the reader.
    auto pool = RandomPool(0, "chrA", 3000, 2, 3);
    pool->SetGeneration(4);
    Capture([&] { pool->SaveLoci(prefix.c_str(), 0.0f); });
    const std::string name = prefix + ".4.chrA.loc";
    const std::string bytes = TestSupport::ReadFile(name);
    ASSERT_GT(bytes.size(), 2u * 65536);
    FileDigest listed = pool->GetLociDigest();
    listed.record = prefix + ".4.saved";

    for (bool checked : {false, true}) {
        const auto load = [&] {
            auto reader = RandomPool(0, "chrA", 3000, 0, 1);
            reader->SetGeneration(4);
            if (checked)
                reader->ExpectFiles(FileDigest(), listed, FileDigest());
            std::map<std::string, Simulation::Locus> labels;
            return Read([&] { reader->LoadLoci(prefix.c_str(), labels, true); });
        };
        TestSupport::WriteFile(name, bytes);
        EXPECT_EQ(load().message, "");
        const struct {
            Change change;
            int piece;
        } cases[] = {{Change::Shortened, 1}, {Change::CopiedOver, 1}, {Change::Shortened, 2}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(checked ? "checked, " : "") + std::to_string(static_cast<int>(c.change)) +
                         " after piece " + std::to_string(c.piece));
            TestSupport::WriteFile(name, bytes);
            MakeOld(name);
            Refusal refusal;
            {
                ChangeAt change(name, bytes, c.change, c.piece);
                refusal = load();
            }
            EXPECT_EQ(refusal.file, name);
            EXPECT_EQ(refusal.message, Expected("Locus file " + name, How(c.change, bytes.size())));
        }
    }
}

// A generation's record, small (read in one piece) or long: shortened while
// it is read, it is named as changed, not as damaged.
TEST_F(ChangedWhileRead, GenerationRecords) {
    const std::string prefix = dir.File("p");
    for (unsigned chromosomes : {2u, 2000u}) {
        GenerationRecord record;
        record.generation = 6;
        record.run = "0123456789abcdef 2026-12-15T10:00:00Z";
        for (unsigned i = 0; i < chromosomes; ++i) {
            GenerationRecord::Entry entry;
            entry.index = i;
            entry.label = "c" + std::to_string(i);
            entry.archive = FileDigest{"p.6." + entry.label + ".phased", 4016, 42, "", {}};
            entry.loci = FileDigest{"p.6." + entry.label + ".loc", 1643, 43, "", {}};
            record.chromosomes.push_back(entry);
        }
        record.Write(prefix);
        const std::string name = GenerationRecord::FileName(prefix, 6);
        const std::string bytes = TestSupport::ReadFile(name);
        GenerationRecord back;
        {
            ChangeAt none(name, bytes, Change::Shortened, 0);
            EXPECT_EQ(Read([&] { GenerationRecord::Read(prefix, 6, back); }).message, "");
            if (chromosomes == 2)
                EXPECT_EQ(none.pieces, 1);
            else
                EXPECT_GT(none.pieces, 1);
        }
        EXPECT_EQ(back.chromosomes.size(), chromosomes);
        for (Change change : {Change::Shortened, Change::CopiedOver}) {
            SCOPED_TRACE(std::to_string(chromosomes) + " chromosomes, change " +
                         std::to_string(static_cast<int>(change)));
            TestSupport::WriteFile(name, bytes);
            MakeOld(name);
            Refusal refusal;
            {
                ChangeAt at(name, bytes, change, 1);
                refusal = Read([&] { GenerationRecord::Read(prefix, 6, back); });
            }
            EXPECT_EQ(refusal.file, name);
            EXPECT_EQ(refusal.message, Expected("Generation record " + name, How(change, bytes.size())));
        }
    }
}
