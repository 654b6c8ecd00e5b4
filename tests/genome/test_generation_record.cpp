// The record of a saved generation: its text read back strictly, the
// checksums of the files a pool writes and reads, and a pool manager that
// loads a generation only whole and from one run.

#include "genome/GenerationRecord.h"

#include "chromosome_fixture.h"
#include "pool_fixture.h"
#include "pool_manager_fixture.h"

#include "foundation/Checksum.h"
#include "foundation/Exception.h"
#include "support/TakenNames.h"
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>

using Simulation::ChromPool;
using Simulation::Chromosome;
using Simulation::FileDigest;
using Simulation::GenerationRecord;
using Simulation::PoolManager;
using TestGenome::Capture;
using TestGenome::Manager;
using TestGenome::RandomPool;
using Utility::Checksum;

namespace {

GenerationRecord Sample() {
    GenerationRecord record;
    record.generation = 12;
    record.run = "0123456789abcdef 2026-12-15T10:00:00Z";
    for (unsigned i = 0; i < 2; ++i) {
        GenerationRecord::Entry entry;
        entry.index = i;
        entry.label = i == 0 ? "chr 1" : "c2";
        entry.archive = FileDigest{"p.12." + entry.label + ".phased", 4016 + i, 0xfedcba9876543210ull + i, "", {}};
        entry.loci = FileDigest{"p.12." + entry.label + ".loc", 1643, 0x0123456789abcdefull, "", {}};
        record.chromosomes.push_back(entry);
    }
    record.chromosomes[1].source = FileDigest{"some folder/chr.loc", 154, 42, "", {}};
    return record;
}

std::string Text(const GenerationRecord& record) {
    std::ostringstream out;
    record.WriteTo(out);
    return out.str();
}

// The message a text is refused with; empty when it is read.
std::string Refusal(const std::string& text) {
    std::istringstream in(text);
    try {
        GenerationRecord::Parse(in, "r.saved");
    } catch (const Utility::Exception::Base& e) {
        return e.GetErrorMessage();
    }
    return std::string();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::string::size_type at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

TEST(GenerationRecord, WrittenAndReadBack) {
    const GenerationRecord record = Sample();
    const std::string text = Text(record);
    EXPECT_EQ(text.substr(0, text.find("chromosome 1")),
              "Corvanta saved generation\n"
              "generation 12\n"
              "run 0123456789abcdef 2026-12-15T10:00:00Z\n"
              "archives saved\n"
              "chromosome 0 chr 1\n"
              "archive 4016 fedcba9876543210 p.12.chr 1.phased\n"
              "loci 1643 0123456789abcdef p.12.chr 1.loc\n");
    std::istringstream in(text);
    const GenerationRecord back = GenerationRecord::Parse(in, "r.saved");
    EXPECT_EQ(Text(back), text);
    ASSERT_NE(back.Find("c2"), nullptr);
    EXPECT_EQ(back.Find("c2")->source.name, "some folder/chr.loc");
    EXPECT_EQ(back.Find("c2")->archive.hash, 0xfedcba9876543211ull);
    EXPECT_EQ(back.Find("chr"), nullptr);
    EXPECT_EQ(back.Labels(), "chr 1 and c2");

    // Generation zero saved without its archives.
    GenerationRecord zero = Sample();
    zero.generation = 0;
    zero.archivesSaved = false;
    for (GenerationRecord::Entry& e : zero.chromosomes)
        e.archive = FileDigest();
    std::istringstream zeroIn(Text(zero));
    const GenerationRecord zeroBack = GenerationRecord::Parse(zeroIn, "r.saved");
    EXPECT_FALSE(zeroBack.archivesSaved);
    EXPECT_FALSE(zeroBack.chromosomes[0].archive.Known());
}

TEST(GenerationRecord, DamagedRecordsAreRefusedNamingTheLine) {
    const std::string text = Text(Sample());
    struct Case {
        const char* what;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", "", "line 1: it ends where its title was expected."},
        {"another title", Replaced(text, "Corvanta saved", "Corvanta lost"), "line 1: it does not start with"},
        {"a generation with junk", Replaced(text, "generation 12", "generation 12x"),
         "line 2: \"generation 12x\" is not \"generation\" and a whole number."},
        {"a negative generation", Replaced(text, "generation 12", "generation -1"), "line 2:"},
        {"no run", Replaced(text, "run 0123456789abcdef 2026-12-15T10:00:00Z", "run"), "line 3:"},
        {"archives of another word", Replaced(text, "archives saved", "archives maybe"), "line 4:"},
        {"a file before any chromosome", Replaced(text, "chromosome 0 chr 1\n", ""),
         "line 5: \"archive 4016 fedcba9876543210 p.12.chr 1.phased\" is no line of a record here"},
        {"an index out of turn", Replaced(text, "chromosome 1 c2", "chromosome 2 c2"),
         "line 8: chromosome c2 has index 2 where 1 is next."},
        {"a label twice", Replaced(text, "chromosome 1 c2", "chromosome 1 chr 1"), "is listed twice"},
        {"no archive line", Replaced(text, "archive 4016 fedcba9876543210 p.12.chr 1.phased\n", ""),
         "chromosome chr 1 has no archive line, where the archives were saved."},
        {"an archive line where none were saved",
         Replaced(Replaced(text, "generation 12", "generation 0"), "archives saved", "archives not-saved"),
         "chromosome chr 1 has an archive line, where the archives were not saved."},
        // Only generation zero is saved without its archives.
        {"a later generation without archives", Replaced(text, "archives saved", "archives not-saved"),
         "line 4: it says \"archives not-saved\" for generation 12, where only generation 0 can be saved without "
         "its archives."},
        {"no loci line", Replaced(text, "loci 1643 0123456789abcdef p.12.c2.loc\n", ""), "has no loci line."},
        {"two loci lines", Replaced(text, "loci 1643 0123456789abcdef p.12.c2.loc\n",
                                    "loci 1643 0123456789abcdef p.12.c2.loc\nloci 1 0123456789abcdef x\n"),
         "chromosome c2 has two loci lines."},
        {"a short checksum", Replaced(text, "4016 fedcba9876543210", "4016 fedcba987654321"), "line 6:"},
        {"an upper-case checksum", Replaced(text, "4016 fedcba9876543210", "4016 FEDCBA9876543210"), "line 6:"},
        {"a negative size", Replaced(text, "4016 fedcba9876543210", "-4016 fedcba9876543210"), "line 6:"},
        {"a size with junk", Replaced(text, "4016 fedcba9876543210", "4016k fedcba9876543210"), "line 6:"},
        {"no file name", Replaced(text, "fedcba9876543210 p.12.chr 1.phased", "fedcba9876543210"), "line 6:"},
        {"an unknown line", Replaced(text, "end\n", "extra 1 2 3\nend\n"), "\"extra 1 2 3\" is no line of a record."},
        {"cut short", text.substr(0, text.size() - 4), "it ends where a chromosome or \"end\" was expected."},
        {"lines after the end", text + "chromosome 2 c3\n", "lines follow its last line (end)."},
        {"a line too long", Replaced(text, "run 0123", "run " + std::string(9000, 'x')), "line 3: the line is longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = Refusal(c.text);
        EXPECT_EQ(message.rfind("Generation record r.saved cannot be read: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
    EXPECT_EQ(Refusal(text), "");
}

TEST(GenerationRecord, ReadFindsNoneOrTheGenerationAskedFor) {
    TestSupport::ScratchDir dir("record");
    const std::string prefix = dir.File("p");
    GenerationRecord record;
    EXPECT_FALSE(GenerationRecord::Read(prefix, 12, record));
    Sample().Write(prefix);
    EXPECT_EQ(GenerationRecord::FileName(prefix, 12), prefix + ".12.saved");
    ASSERT_TRUE(GenerationRecord::Read(prefix, 12, record));
    EXPECT_EQ(record.chromosomes.size(), 2u);
    // A record copied under another generation's name is not that generation's.
    std::rename((prefix + ".12.saved").c_str(), (prefix + ".13.saved").c_str());
    try {
        GenerationRecord::Read(prefix, 13, record);
        ADD_FAILURE() << "read";
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("it is the record of generation 12, not of generation 13."),
                  std::string::npos);
    }
}

// A record is set aside under a temporary name before the first file of its
// generation is replaced, and put back when that replacement fails, unless
// another run's record stands there by then.
TEST(GenerationRecord, ARecordSetAsideGoesBackUnlessAnotherIsThere) {
    TestSupport::ScratchDir dir("aside");
    const std::string prefix = dir.File("p");
    const std::string name = prefix + ".12.saved";
    EXPECT_EQ(GenerationRecord::SetAside(prefix, 12), "");   // none: nothing to do
    Sample().Write(prefix);
    const std::string saved = TestSupport::ReadFile(name);
    std::string aside = GenerationRecord::SetAside(prefix, 12);
    EXPECT_FALSE(Utility::FileExists(name));
    EXPECT_EQ(aside.rfind(name + ".tmp", 0), 0u) << aside;
    EXPECT_TRUE(GenerationRecord::PutBack(aside, prefix, 12));
    EXPECT_EQ(TestSupport::ReadFile(name), saved);
    EXPECT_EQ(dir.Names().size(), 1u);

    aside = GenerationRecord::SetAside(prefix, 12);
    TestSupport::WriteFile(name, "another run's record");
    EXPECT_TRUE(GenerationRecord::PutBack(aside, prefix, 12));
    EXPECT_EQ(TestSupport::ReadFile(name), "another run's record");
    EXPECT_EQ(dir.Names().size(), 1u);

    // Links another user put under the names it would be set aside as stay
    // as they are: the record takes the next free name.
    TestSupport::ScratchDir outside("outside");
    const std::string victim = outside.Write("victim", "victim\n");
    const std::vector<std::string> taken = TestSupport::NextTemporaryNames(name, 2);
    for (const std::string& link : taken)
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    aside = GenerationRecord::SetAside(prefix, 12);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), aside), 0) << aside;
    EXPECT_EQ(TestSupport::ReadFile(aside), "another run's record");
    for (const std::string& link : taken) {
        struct stat info {};
        EXPECT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        std::remove(link.c_str());
    }
    EXPECT_EQ(TestSupport::ReadFile(victim), "victim\n");
    EXPECT_TRUE(GenerationRecord::PutBack(aside, prefix, 12));

    // A record that cannot be set aside stops the drop before any file is
    // replaced: here its temporary name would be too long.
    const std::string longPrefix = dir.File(std::string(240, 'q'));
    TestSupport::WriteFile(GenerationRecord::FileName(longPrefix, 13), "saved");
    try {
        GenerationRecord::SetAside(longPrefix, 13);
        ADD_FAILURE() << "set aside";
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("The record of generation 13, " + longPrefix +
                                           ".13.saved, cannot be removed (" + std::strerror(ENAMETOOLONG) + ")"),
                  std::string::npos)
            << e.GetErrorMessage();
    }
}

// A drop's replacements: the first of a generation sets its record aside
// and drops it once made; a first one that fails puts the record back and
// stops every later replacement at once, so the generation saved before is
// kept as it was. The message says only what is known without checksums:
// that its record's files are there, of their lengths, and whether the
// record lists every chromosome of the configuration; never that it loads.
// Once another run has replaced a file the drop placed, nothing more is
// replaced, and the message tells whether the other run's record is in
// place.
TEST(GenerationRecord, ADropReplacesFilesOnlyWhileItsOwnAreInPlace) {
    TestSupport::ScratchDir dir("removal");
    const std::string prefix = dir.File("p");
    const std::string record = prefix + ".12.saved";
    const auto temporary = [&](const std::string& file) { dir.Write(file + ".new", "this run's " + file); };
    const auto replace = [&](Simulation::RecordRemoval& removal, const std::string& file) {
        return removal.Replace(12, dir.File(file + ".new"), dir.File(file));
    };
    // The chromosomes of the configuration, those Sample() lists.
    const std::vector<std::string> labels = {"chr 1", "c2"};
    // The files Sample() lists, of the lengths it gives.
    for (const GenerationRecord::Entry& c : Sample().chromosomes)
        for (const FileDigest* file : {&c.archive, &c.loci})
            dir.Write(file->name, std::string(file->size, 'x'));

    // The record goes with the first replacement; the drop's own record,
    // written once its files are in place, stays.
    Sample().Write(prefix);
    {
        Simulation::RecordRemoval removal(prefix, labels);
        temporary("a");
        EXPECT_EQ(replace(removal, "a"), 0);
        EXPECT_FALSE(Utility::FileExists(record));
        Sample().Write(prefix);
        temporary("b");
        EXPECT_EQ(replace(removal, "b"), 0);
        EXPECT_EQ(TestSupport::ReadFile(dir.File("a")), "this run's a");
        EXPECT_EQ(TestSupport::ReadFile(record), Text(Sample()));
    }

    // A first rename that fails (the target is a folder that is not empty)
    // leaves the record as it was, and no later replacement is made, on
    // any worker: the record would be set aside again.
    const std::string saved = TestSupport::ReadFile(record);
    ASSERT_EQ(mkdir(dir.File("c").c_str(), 0700), 0);
    dir.Write("c/inside", "");
    {
        Simulation::RecordRemoval removal(prefix, labels);
        temporary("c");
        EXPECT_NE(replace(removal, "c"), 0);
        temporary("a");
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_THROW(replace(removal, "a"), Utility::Exception::FileNotWritable);
        EXPECT_EQ(TestSupport::ReadFile(record), saved);
        EXPECT_EQ(TestSupport::ReadFile(dir.File("a")), "this run's a");
    }
    // What is kept: the files at their lengths tell nothing of their bytes
    // (one edited at its length is found only by its checksum, as the
    // generation loads), and a record that does not list a chromosome of
    // the configuration is refused by that configuration's load, whatever
    // its files hold. A configuration with fewer chromosomes than the record
    // loads them by their labels.
    const std::string archive = dir.File("p.12.c2.phased");
    const std::string listed = TestSupport::ReadFile(archive);
    const std::string kept = "No file of generation 12 was replaced: generation 12 as saved before is kept, with "
                             "its record " + record + " and every file it lists at the length the record gives";
    struct Kept {
        const char* what;
        std::vector<std::string> labels;   // of the configuration
        std::string archive;               // p.12.c2.phased as the drop finds it
        std::string said;
    };
    const Kept keptCases[] = {
        {"the files as listed", labels, listed, kept + "; its checksums are checked when it is loaded."},
        {"a file edited at its length", labels, std::string(listed.size(), 'y'),
         kept + "; its checksums are checked when it is loaded."},
        {"fewer chromosomes in the configuration", {"chr 1"}, listed,
         kept + "; its checksums are checked when it is loaded."},
        {"a chromosome the record does not list", {"chr 1", "c2", "c3"}, listed,
         kept + ". Its record lists the chromosomes chr 1 and c2, not c3 of this configuration, so this "
                "configuration does not load generation 12: load it with the chromosomes it was saved with (its "
                "checksums are checked then)."},
        {"two chromosomes the record does not list", {"c0", "chr 1", "c4"}, listed,
         kept + ". Its record lists the chromosomes chr 1 and c2, not c0 and c4 of this configuration, so this "
                "configuration does not load generation 12: load it with the chromosomes it was saved with (its "
                "checksums are checked then)."},
    };
    for (const Kept& k : keptCases) {
        SCOPED_TRACE(k.what);
        TestSupport::WriteFile(archive, k.archive);
        Simulation::RecordRemoval removal(prefix, k.labels);
        temporary("c");
        EXPECT_NE(replace(removal, "c"), 0);
        const std::string outcome = removal.Outcome(12);
        EXPECT_EQ(outcome, k.said);
        EXPECT_EQ(outcome.find(" loads"), std::string::npos) << outcome;
        EXPECT_EQ(TestSupport::ReadFile(record), saved);
        EXPECT_EQ(TestSupport::ReadFile(archive), k.archive);
    }
    // A record with only one chromosome is said to list "only" it.
    {
        GenerationRecord one = Sample();
        one.chromosomes.pop_back();
        one.Write(prefix);
        Simulation::RecordRemoval removal(prefix, labels);
        EXPECT_NE(replace(removal, "c"), 0);
        EXPECT_EQ(removal.Outcome(12), kept + ". Its record lists only the chromosome chr 1, not c2 of this "
                                              "configuration, so this configuration does not load generation 12: "
                                              "load it with the chromosomes it was saved with (its checksums are "
                                              "checked then).");
        TestSupport::WriteFile(record, saved);
    }
    // Not loadable, whatever the configuration: a folder in place of a file
    // the record lists, one cut short, one missing.
    struct Unloadable {
        const char* what;
        std::function<void()> make;
        std::string why;
    };
    const Unloadable unloadable[] = {
        {"a folder", [&] { ASSERT_EQ(mkdir(archive.c_str(), 0700), 0); },
         archive + " is a folder, not the file its record lists"},
        {"cut short", [&] { TestSupport::WriteFile(archive, "short"); },
         archive + " holds 5 bytes, where its record lists 4017"},
        {"missing", [] {}, archive + ", which its record lists, is not there"},
    };
    TestSupport::WriteFile(archive, listed);
    for (const Unloadable& u : unloadable) {
        SCOPED_TRACE(u.what);
        std::filesystem::remove(archive);
        u.make();
        Simulation::RecordRemoval removal(prefix, labels);
        EXPECT_NE(replace(removal, "c"), 0);
        EXPECT_EQ(removal.Outcome(12), "No file of generation 12 was replaced, and what was there of it is kept as "
                                       "it was; yet generation 12 as saved before does not load: " + u.why +
                                       ". Run the drop that makes generation 12 again to save it whole, then load "
                                       "it.");
        EXPECT_EQ(TestSupport::ReadFile(record), saved);
    }
    std::filesystem::remove(archive);
    TestSupport::WriteFile(archive, listed);
    std::filesystem::remove(record);
    {
        Simulation::RecordRemoval removal(prefix, labels);
        EXPECT_NE(replace(removal, "c"), 0);
        EXPECT_NE(removal.Outcome(12).find("no whole generation 12 was saved before"), std::string::npos);
    }

    // Another run replaces a file this drop placed: the next replacement is
    // refused and leaves its target alone, and so is every later one. What
    // the message says of the generation depends on what is left of this
    // run's files and whether the other run's record is in place.
    const std::string head = "Another run saved generation 12 of " + prefix + " while this run saved it: " +
                             dir.File("a") + " is no longer the file this run put in place. This run replaces no "
                             "more of its files, writes no record of generation 12 and leaves the other run's files "
                             "and record as they are. ";
    struct Other {
        const char* what;
        bool keptFile;       // this run placed b before the other run replaced a
        bool otherRecord;    // the other run's record is in place
        std::string said;
    };
    const Other cases[] = {
        {"nothing of this run's left, no record", false, false,
         "No file of this run's is left: generation 12 is the other run's, and loads once that run's drop is "
         "complete."},
        {"nothing of this run's left, the other run's record", false, true,
         "No file of this run's is left, and the other run's record, " + record +
             ", is in place: generation 12 is that run's, and loads as it saved it."},
        {"a file of this run's left, no record", true, false,
         dir.File("b") + " is still this run's. Generation 12 may now hold files of both runs: it loads only if the "
                         "other run's drop completes it; otherwise, run the drop that makes generation 12 again to "
                         "save it whole, then load it."},
        {"a file of this run's left, the other run's record", true, true,
         dir.File("b") + " is still this run's. Generation 12 holds files of both runs beside the other run's "
                         "record, " + record + ", which does not list this run's: it does not load until the drop "
                         "is made again. Run the drop that makes generation 12 again to save it whole, then load "
                         "it."},
    };
    for (const Other& c : cases) {
        SCOPED_TRACE(c.what);
        Sample().Write(prefix);
        Simulation::RecordRemoval removal(prefix, labels);
        temporary("a");
        EXPECT_EQ(replace(removal, "a"), 0);
        if (c.keptFile) {
            temporary("b");
            EXPECT_EQ(replace(removal, "b"), 0);
        }
        dir.Write("a.other", "the other run's a");
        ASSERT_EQ(std::rename(dir.File("a.other").c_str(), dir.File("a").c_str()), 0);
        if (c.otherRecord)
            Sample().Write(prefix);
        temporary("d");
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            try {
                replace(removal, "d");
                ADD_FAILURE() << "replaced";
            } catch (const Simulation::OtherRunSaved& e) {
                EXPECT_EQ(e.GetErrorMessage(), head + c.said);
            }
        }
        EXPECT_FALSE(Utility::FileExists(dir.File("d")));
        EXPECT_EQ(removal.Outcome(12), "");
        std::filesystem::remove(record);
    }
}

// Only a file can be a generation's record: a folder (or a FIFO) at its
// name is refused before any file of the generation is replaced, and is
// left where it is, never set aside under a temporary name.
TEST(GenerationRecord, AFolderAtTheRecordsNameIsRefused) {
    TestSupport::ScratchDir dir("recordfolder");
    const std::string prefix = dir.File("p");
    const std::string record = prefix + ".2.saved";
    ASSERT_EQ(mkdir(record.c_str(), 0700), 0);
    dir.Write("p.2.saved/inside", "the user's");
    dir.Write("p.2.c1.phased.new", "this run's");
    dir.Write("p.2.c1.loc.new", "this run's");
    Simulation::RecordRemoval removal(prefix, {"c1"});
    try {
        removal.Replace(2, dir.File("p.2.c1.phased.new"), dir.File("p.2.c1.phased"));
        ADD_FAILURE() << "replaced";
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage(), "The record of generation 2, " + record + ", is a folder, not a record this "
                                       "program wrote, so no file of generation 2 is replaced. Move it elsewhere or "
                                       "rename it, then run again.");
    }
    EXPECT_THROW(removal.Replace(2, dir.File("p.2.c1.loc.new"), dir.File("p.2.c1.loc")), Utility::Exception::General);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.2.c1.loc.new", "p.2.c1.phased.new", "p.2.saved"}));
    EXPECT_EQ(TestSupport::ReadFile(record + "/inside"), "the user's");
    EXPECT_NE(removal.Outcome(2).find("does not load: its record, " + record + ", is a folder."), std::string::npos)
        << removal.Outcome(2);
}

namespace {

// The message a read throws; empty when it reads.
std::string ReadRefusal(const std::function<void()>& read) {
    try {
        Capture(read);
    } catch (const Utility::Exception::Base& e) {
        return e.GetErrorMessage();
    }
    return std::string();
}

} // namespace

// The checksum a pool keeps for its archive is that of the file's bytes,
// whichever way the archive was written; every way of reading the whole
// archive checks it, and refuses a file that differs, even in one bit.
TEST(GenerationRecord, ArchivesAreChecksummedAsTheyAreWrittenAndRead) {
    TestSupport::ScratchDir dir("archivesums");
    const std::size_t window = ChromPool::archiveReadWindow;
    for (unsigned loci : {33u, 64u, 700u}) {
        for (bool crossed : {false, true}) {
            SCOPED_TRACE(std::to_string(loci) + (crossed ? " loci, a crossed child (written as a stream)" : " loci"));
            auto pool = RandomPool(0, "chrA", loci, 300, loci);
            if (crossed) {
                unsigned long switches = 0;
                pool->GetPool().push_back(pool->GetPool()[0].Cross(pool->GetPool()[1], switches));
            }
            const std::string name = dir.File("a.phased");
            pool->WriteBinaryPhased(name.c_str());
            const std::string bytes = TestSupport::ReadFile(name);
            const FileDigest written = pool->GetArchiveDigest();
            EXPECT_EQ(written.name, name);
            EXPECT_EQ(written.size, bytes.size());
            EXPECT_EQ(written.hash, Checksum::Of(bytes.data(), bytes.size()));

            std::string flipped = bytes;
            flipped[flipped.size() - 5] ^= 0x10;
            // A window at a time: the whole file in one, or a few records
            // in each; and with readv.
            for (std::size_t way : {window, std::size_t(5000), std::size_t(0)}) {
                SCOPED_TRACE(way);
                ChromPool::archiveReadWindow = way;
                auto reader = RandomPool(0, "chrA", loci, 0, 1);
                reader->ExpectFiles(written, FileDigest(), FileDigest());
                EXPECT_EQ(ReadRefusal([&] { reader->ReadBinaryPhased(name.c_str(), true, 0); }), "");
                EXPECT_EQ(reader->GetPoolSize(), pool->GetPoolSize());

                TestSupport::WriteFile(name, flipped);
                const std::string message = ReadRefusal([&] { reader->ReadBinaryPhased(name.c_str(), true, 0); });
                EXPECT_EQ(message.rfind("Pool archive, " + name + ", cannot be read: it is not the file saved with "
                                        "generation 0 (its checksum differs from the one saved). ", 0),
                          0u)
                    << message;
                EXPECT_EQ(reader->GetPoolSize(), 0u);
                // Reduced to the model loci, as for sampling.
                std::vector<unsigned> model = {1, 2};
                reader->SetModelLoci(&model);
                EXPECT_NE(ReadRefusal([&] { reader->ReadMinimalBinary(name.c_str(), 0); }), "");
                TestSupport::WriteFile(name, bytes);
                EXPECT_EQ(ReadRefusal([&] { reader->ReadMinimalBinary(name.c_str(), 0); }), "");

                // A whole archive of one chromosome less is refused before
                // it is read.
                const std::size_t record = 4 * Chromosome::BinaryWordCount(loci);
                std::string shorter = bytes.substr(0, bytes.size() - record);
                const std::uint32_t fewer = static_cast<std::uint32_t>(pool->GetPoolSize() - 1);
                for (int b = 0; b < 4; ++b)
                    shorter[8 + b] = static_cast<char>((fewer >> (8 * b)) & 0xFF);
                TestSupport::WriteFile(name, shorter);
                const std::string cut = ReadRefusal([&] { reader->ReadBinaryPhased(name.c_str(), true, 0); });
                EXPECT_NE(cut.find("cannot be read: it is not the file saved with generation 0 (it is " +
                                   std::to_string(shorter.size()) + " bytes long where " +
                                   std::to_string(bytes.size()) + " were saved)"),
                          std::string::npos)
                    << cut;
                TestSupport::WriteFile(name, bytes);
            }
            ChromPool::archiveReadWindow = window;
            // A file the digest does not name is read unchecked.
            auto other = RandomPool(0, "chrA", loci, 0, 1);
            other->ExpectFiles(FileDigest{dir.File("b.phased"), 1, 1, "", {}}, FileDigest(), FileDigest());
            EXPECT_EQ(ReadRefusal([&] { other->ReadBinaryPhased(name.c_str(), true); }), "");
        }
    }
}

// The writers run the hook of a drop (RecordRemoval) only once the file is
// complete, right before it replaces the one under its name: a hook that
// refuses leaves that file as it was, and no temporary file.
TEST(GenerationRecord, WritersReplaceAFileOnlyAfterTheHook) {
    TestSupport::ScratchDir dir("hooks");
    for (bool crossed : {false, true}) {
        SCOPED_TRACE(crossed ? "an archive written as a stream" : "an archive written directly");
        auto pool = RandomPool(0, "chrA", 40, 30, 40);
        if (crossed) {
            unsigned long switches = 0;
            pool->GetPool().push_back(pool->GetPool()[0].Cross(pool->GetPool()[1], switches));
        }
        pool->SetGeneration(3);
        const std::string prefix = dir.File("p");
        const std::string archive = prefix + ".3.chrA.phased", loci = prefix + ".3.chrA.loc";
        TestSupport::WriteFile(archive, "saved before");
        TestSupport::WriteFile(loci, "saved before");
        std::vector<std::string> seen;
        const auto refuse = [&](const std::string&, const std::string&) -> int {
            seen = dir.Names();
            throw Utility::Exception::General("refused");
        };
        EXPECT_EQ(ReadRefusal([&] { pool->WriteBinaryPhased(archive.c_str(), refuse); }), "refused");
        // The complete temporary file was there when the hook ran.
        EXPECT_EQ(seen.size(), 3u);
        EXPECT_EQ(ReadRefusal([&] { pool->SaveLoci(prefix.c_str(), 0.0f, refuse); }), "refused");
        EXPECT_EQ(seen.size(), 3u);
        EXPECT_EQ(TestSupport::ReadFile(archive), "saved before");
        EXPECT_EQ(TestSupport::ReadFile(loci), "saved before");
        EXPECT_EQ(dir.Names().size(), 2u);
        unsigned calls = 0;
        const auto count = [&](const std::string& temporary, const std::string& target) {
            ++calls;
            return Utility::RenameInPlace(temporary, target);
        };
        Capture([&] {
            pool->WriteBinaryPhased(archive.c_str(), count);
            pool->SaveLoci(prefix.c_str(), 0.0f, count);
        });
        EXPECT_EQ(calls, 2u);
        EXPECT_NE(TestSupport::ReadFile(archive), "saved before");
        EXPECT_NE(TestSupport::ReadFile(loci), "saved before");
        std::remove(archive.c_str());
        std::remove(loci.c_str());
    }
}

// The archive is read again, in part, for the haplotypes of each dataset:
// only the very file this run wrote, or read whole and checked, is read so.
// Another file put in its place since, even of the same bytes, is refused.
TEST(GenerationRecord, PartialReadsFindTheArchiveChecked) {
    TestSupport::ScratchDir dir("partial");
    const std::string name = dir.File("a.phased");
    const std::vector<Simulation::Individual*> nobody;
    auto pool = RandomPool(0, "chrA", 70, 40, 70);
    Capture([&] { pool->WriteBinaryPhased(name.c_str()); });
    const std::string bytes = TestSupport::ReadFile(name);
    // Another run puts its file in place: written elsewhere, then renamed.
    const auto replace = [&] {
        TestSupport::WriteFile(name + ".other", bytes);
        ASSERT_EQ(std::rename((name + ".other").c_str(), name.c_str()), 0);
    };
    const std::string refused = "Pool archive, " + name + ", cannot be read for the haplotypes drawn: it is not the "
                                "file this run saved or checked as generation 0's (another file was put in its place "
                                "since: another run saved generation 0 again, or the file was copied over).";
    EXPECT_EQ(ReadRefusal([&] { pool->ReadDrawnChromosomes(name.c_str(), 0, nobody); }), "");
    replace();
    EXPECT_EQ(ReadRefusal([&] { pool->ReadDrawnChromosomes(name.c_str(), 0, nobody) ; }).substr(0, refused.size()),
              refused);

    // A pool that read the file whole and checked it against the record
    // reads that file again, and no other.
    auto reader = RandomPool(0, "chrA", 70, 0, 1);
    reader->ExpectFiles(pool->GetArchiveDigest(), FileDigest(), FileDigest());
    EXPECT_EQ(ReadRefusal([&] { reader->ReadBinaryPhased(name.c_str(), true, 0); }), "");
    EXPECT_EQ(ReadRefusal([&] { reader->ReadDrawnChromosomes(name.c_str(), 0, nobody); }), "");
    replace();
    EXPECT_EQ(ReadRefusal([&] { reader->ReadDrawnChromosomes(name.c_str(), 0, nobody); }).substr(0, refused.size()),
              refused);
    // Read whole and checked again: that file is the one read since.
    EXPECT_EQ(ReadRefusal([&] { reader->ReadBinaryPhased(name.c_str(), true, 0); }), "");
    EXPECT_EQ(ReadRefusal([&] { reader->ReadDrawnChromosomes(name.c_str(), 0, nobody); }), "");

    // An archive the pool knows nothing of is read as it stands.
    auto stranger = RandomPool(0, "chrA", 70, 0, 1);
    EXPECT_EQ(ReadRefusal([&] { stranger->ReadDrawnChromosomes(name.c_str(), 0, nobody); }), "");
}

// The locus file likewise: its checksum is taken as it is written, and a
// file that reads well but is not the one saved is refused after it is read.
TEST(GenerationRecord, LocusFilesAreChecksummedAsTheyAreWrittenAndRead) {
    TestSupport::ScratchDir dir("locussums");
    const std::string prefix = dir.File("p");
    auto pool = RandomPool(0, "chrA", 20, 10, 3);
    pool->SetGeneration(4);
    Capture([&] { pool->SaveLoci(prefix.c_str(), 0.0f); });
    const std::string name = prefix + ".4.chrA.loc";
    const std::string text = TestSupport::ReadFile(name);
    ASSERT_EQ(pool->GetLociDigest().name, name);
    EXPECT_EQ(pool->GetLociDigest().size, text.size());
    EXPECT_EQ(pool->GetLociDigest().hash, Checksum::Of(text.data(), text.size()));

    FileDigest listed = pool->GetLociDigest();
    listed.record = prefix + ".4.saved";
    // The generation's record, as the load read it.
    GenerationRecord record;
    record.generation = 4;
    record.run = GenerationRecord::RunIdentity();
    GenerationRecord::Entry entry;
    entry.label = "chrA";
    entry.archive = FileDigest{"p.4.chrA.phased", 16, 1, "", {}};
    entry.loci = FileDigest{"p.4.chrA.loc", listed.size, listed.hash, "", {}};
    record.chromosomes.push_back(entry);
    record.Write(prefix);
    const auto load = [&] {
        auto reader = RandomPool(0, "chrA", 20, 0, 1);
        reader->SetGeneration(4);
        reader->ExpectFiles(FileDigest(), listed, FileDigest());
        std::map<std::string, Simulation::Locus> labels;
        return ReadRefusal([&] { reader->LoadLoci(prefix.c_str(), labels, true); });
    };
    EXPECT_EQ(load(), "");
    // A blank line more: a valid locus file, but not the one saved.
    TestSupport::WriteFile(name, text + "\n");
    EXPECT_EQ(load(), "Locus file " + name + " cannot be read: it is not the file saved with generation 4 (it is " +
                          std::to_string(text.size() + 1) + " bytes long where " + std::to_string(text.size()) +
                          " were saved, in " + prefix + ".4.saved). It was written by another run or project, copied "
                          "from elsewhere or changed since, and is not mixed with the generation's other files. Run "
                          "the drop that makes generation 4 again to save it whole, then load it.");
    // Another label, the same length.
    TestSupport::WriteFile(name, Replaced(text, "chrA_19 ", "chrA_Z9 "));
    EXPECT_NE(load().find("(its checksum differs from the one saved, in "), std::string::npos);

    // Refused because another run saved the generation again since the
    // load read its record, or is saving it: the message says so, and that
    // running again is enough.
    const std::string changed = TestSupport::ReadFile(name);
    entry.loci = FileDigest{"p.4.chrA.loc", changed.size(), Checksum::Of(changed.data(), changed.size()), "", {}};
    GenerationRecord again = record;
    again.chromosomes[0] = entry;
    again.Write(prefix);
    EXPECT_EQ(load(), "Locus file " + name + " cannot be read: it is not the file saved with generation 4 when this "
                      "run read its record (its checksum differs from the one saved, in " + prefix + ".4.saved). "
                      "Generation 4 was saved again by another run while this run read it: its record now lists "
                      "another file than when this run read it. Nothing of the two saves is mixed. Run again to "
                      "load generation 4 as it is saved now.");
    ASSERT_EQ(std::remove((prefix + ".4.saved").c_str()), 0);
    EXPECT_NE(load().find("(its checksum differs from the one saved, in " + prefix + ".4.saved). Generation 4 is being "
                          "saved again by another run while this run reads it, or such a save failed: its record has "
                          "been removed since this run read it"),
              std::string::npos);
}

namespace {

// Loads generation `generation` of `prefix` into a new manager whose pools
// `define` adds; the message that refuses it, or empty.
std::string LoadRefusal(const std::string& prefix, unsigned generation,
                        const std::function<void(PoolManager&)>& define) {
    PoolManager manager;
    define(manager);
    std::string message;
    testing::internal::CaptureStdout();
    try {
        if (!manager.InitializeLoci(generation, prefix.c_str(), true) ||
            !manager.InitializePools(generation, 0, prefix.c_str(), true, false, false))
            message = "not loaded: " + manager.GetLoadFailure();
    } catch (const Utility::Exception::Base& e) {
        message = e.GetErrorMessage();
    }
    testing::internal::GetCapturedStdout();
    return message;
}

} // namespace

// A generation's record is written once every pool's files are in place, at
// generation zero and after each advance; a manager loads the generation only
// when the record is there, lists its chromosomes and its files are those
// it lists.
TEST_F(Manager, GenerationsLoadOnlyWholeAndAsTheirRecordLists) {
    Simulation::PopulationGrowth::LinearGrowth growth(20.0f, 4.0f, 0.0f);
    PoolManager first;
    BuildGenerationZero(first, 20);
    Capture([&] { EXPECT_TRUE(first.AdvanceGenerations(2, &growth, false)); });
    const std::string recordName = prefix + ".2.saved";
    GenerationRecord record;
    ASSERT_TRUE(GenerationRecord::Read(prefix, 2, record));
    ASSERT_TRUE(GenerationRecord::Read(prefix, 0, record));
    ASSERT_TRUE(GenerationRecord::Read(prefix, 2, record));
    ASSERT_EQ(record.chromosomes.size(), 3u);
    EXPECT_EQ(record.chromosomes[1].label, "chr2");
    EXPECT_EQ(record.chromosomes[1].archive.name, "run.2.chr2.phased");
    EXPECT_EQ(record.chromosomes[1].loci.name, "run.2.chr2.loc");
    EXPECT_EQ(record.run, GenerationRecord::RunIdentity());
    const std::string archive = TestSupport::ReadFile(prefix + ".2.chr2.phased");
    EXPECT_EQ(record.chromosomes[1].archive.hash, Checksum::Of(archive.data(), archive.size()));

    const auto define = [this](PoolManager& m) { Define(m); };
    EXPECT_EQ(LoadRefusal(prefix, 2, define), "");

    // Another build of the same layout, elsewhere.
    TestSupport::ScratchDir otherDir("manager-other");
    const std::string otherPrefix = otherDir.File("run");
    SaveElsewhere(otherPrefix, 11, 2, growth);

    const std::string text = TestSupport::ReadFile(recordName);
    const std::string withoutChr3 = text.substr(0, text.find("chromosome 2 chr3")) + "end\n";
    const std::string recovery = " Run the drop that makes generation 2 again to save it whole, then load it.";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string refusal;
    };
    const Case cases[] = {
        {"the record missing (an interrupted drop)", [&] { std::remove(recordName.c_str()); },
         "Generation 2 of " + prefix + " was not saved whole: its drop was interrupted, its files were left by "
         "another run, or they were saved by an earlier version of Radodorur, which wrote no record. Its record, " +
         recordName + ", which a drop writes once every file of the generation is in "
         "place, is missing, while " + prefix + ".2.chr1.loc is there: the generation's files may be those of "
         "different runs, and they are not loaded." + recovery},
        {"a chromosome the record does not list", [&] { TestSupport::WriteFile(recordName, withoutChr3); },
         "Chromosome chr3 is not part of generation 2 of " + prefix + " as it was saved: its record, " + recordName +
             ", lists the chromosomes chr1 and chr2; " + prefix + ".2.chr3.loc was written by another run. Load the "
             "generation with the chromosomes it was saved with." + recovery},
        {"another run's archive", [&] {
             TestSupport::WriteFile(prefix + ".2.chr2.phased", TestSupport::ReadFile(otherPrefix + ".2.chr2.phased"));
         },
         "Pool archive, " + prefix + ".2.chr2.phased, cannot be read: it is not the file saved with generation 2 "
         "(its checksum differs from the one saved, in " + recordName + ")."},
        {"another run's locus file", [&] {
             TestSupport::WriteFile(prefix + ".2.chr3.loc", TestSupport::ReadFile(otherPrefix + ".2.chr3.loc"));
         },
         "Locus file " + prefix + ".2.chr3.loc cannot be read: it is not the file saved with generation 2 ("},
    };
    const std::vector<std::string> files = {recordName, prefix + ".2.chr2.phased", prefix + ".2.chr3.loc"};
    std::vector<std::string> saved;
    for (const std::string& f : files)
        saved.push_back(TestSupport::ReadFile(f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::string message = LoadRefusal(prefix, 2, define);
        EXPECT_EQ(message.substr(0, c.refusal.size()), c.refusal) << message;
        for (std::size_t i = 0; i < files.size(); ++i)
            TestSupport::WriteFile(files[i], saved[i]);
        EXPECT_EQ(LoadRefusal(prefix, 2, define), "");
    }

    // Nothing of the generation and no record: the first missing file is named.
    EXPECT_EQ(LoadRefusal(prefix, 5, define),
              "not loaded: Locus file " + prefix + ".5.chr1.loc cannot be read: there is no such file.");

    // The record names its files without their folder: a project moved
    // elsewhere loads as before.
    TestSupport::ScratchDir moved("manager-moved");
    for (const std::string& name : scratch.Names())
        TestSupport::WriteFile(moved.File(name), TestSupport::ReadFile(scratch.File(name)));
    EXPECT_EQ(LoadRefusal(moved.File("run"), 2, define), "");
}

// A load reads the record once: when another run saves the generation again
// while the load is under way (after the locus files, before the archives),
// the archives are checked against the record the locus files were, and
// refused. A file that turns up once the record was found missing is
// refused too.
TEST_F(Manager, ALoadChecksEveryFileAgainstOneReadingOfTheRecord) {
    Simulation::PopulationGrowth::LinearGrowth growth(20.0f, 4.0f, 0.0f);
    SaveHere(2, growth);
    TestSupport::ScratchDir otherDir("manager-again");
    const std::string otherPrefix = otherDir.File("run");
    SaveElsewhere(otherPrefix, 11, 2, growth);
    PoolManager loader;
    Define(loader);
    bool loaded = false;
    Capture([&] { loaded = loader.InitializeLoci(2, prefix.c_str(), true); });
    ASSERT_TRUE(loaded);
    // The other run's generation 2, every file and its record, in place.
    for (const std::string& name : otherDir.Names())
        if (name.rfind("run.2.", 0) == 0)
            TestSupport::WriteFile(scratch.File(name), TestSupport::ReadFile(otherDir.File(name)));
    const std::string message = ReadRefusal([&] { loader.InitializePools(2, 0, prefix.c_str(), true, false, false); });
    // The record read again names the new save: running again is enough.
    const std::string refusal = "Pool archive, " + prefix + ".2.chr1.phased, cannot be read: it is not the file "
                                "saved with generation 2 when this run read its record (its checksum differs from "
                                "the one saved, in " + prefix + ".2.saved). Generation 2 was saved again by another "
                                "run while this run read it: its record now lists another file than when this run "
                                "read it. Nothing of the two saves is mixed. Run again to load generation 2 as it is "
                                "saved now.";
    EXPECT_EQ(message, refusal);
    // Loaded afresh, the other run's generation is whole.
    EXPECT_EQ(LoadRefusal(prefix, 2, [this](PoolManager& m) { Define(m); }), "");

    // Nothing of generation 5 when its record is looked for; its locus file
    // turns up before it is read.
    PoolManager late;
    Define(late);
    Capture([&] { loaded = late.InitializeLoci(5, prefix.c_str(), true); });
    ASSERT_FALSE(loaded);
    TestSupport::WriteFile(prefix + ".5.chr1.loc", TestSupport::ReadFile(prefix + ".2.chr1.loc"));
    const std::string turnedUp = ReadRefusal([&] { late.LoadLoci(prefix.c_str(), 5, 0); });
    const std::string notWhole = "Generation 5 of " + prefix + " was not saved whole: ";
    EXPECT_EQ(turnedUp.substr(0, notWhole.size()), notWhole) << turnedUp;
    EXPECT_NE(turnedUp.find("while " + prefix + ".5.chr1.loc is there"), std::string::npos) << turnedUp;
    // Its record turns up too: the generation was being saved meanwhile,
    // and running again is enough.
    TestSupport::WriteFile(prefix + ".5.saved", TestSupport::ReadFile(prefix + ".2.saved"));
    EXPECT_EQ(ReadRefusal([&] { late.LoadLoci(prefix.c_str(), 5, 0); }),
              "Generation 5 of " + prefix + " was being saved by another run while this run read it: its record, " +
                  prefix + ".5.saved, was not there when this run looked for it and is there now, with " + prefix +
                  ".5.chr1.loc. Nothing of the generation was loaded. Run again to load generation 5 as it is "
                  "saved now.");
}

// Generation zero saved without its archives is refused as such, whatever
// archives an earlier run left under its names.
TEST_F(Manager, GenerationZeroWithoutArchivesIsRefusedAsSuch) {
    PoolManager first;
    BuildGenerationZero(first, 10);   // with archives
    PoolManager second;
    Utility::Random::globalGenerator.Seed(5);
    Define(second);
    Capture([&] {
        ASSERT_TRUE(second.InitializeLoci(0, prefix.c_str(), false));
        ASSERT_TRUE(second.InitializePools(0, 10, prefix.c_str(), false, false, false));
    });
    GenerationRecord record;
    ASSERT_TRUE(GenerationRecord::Read(prefix, 0, record));
    EXPECT_FALSE(record.archivesSaved);
    const std::string message = LoadRefusal(prefix, 0, [this](PoolManager& m) { Define(m); });
    EXPECT_EQ(message, "Generation 0 of " + prefix + " was saved without its archives (DUMP_GENERATION_ZERO Off): "
                       "its record, " + prefix + ".0.saved, lists only its locus files, so its haplotypes were not "
                       "kept, and " + prefix + ".0.chr1.phased is another run's. Save generation 0 with "
                       "DUMP_GENERATION_ZERO On (a run without -l), then load it.");
}

namespace {

// Advances `manager` by one generation on `workers` pool workers, which
// `observer` orders (PoolManager::saveObserver); the message that stops the
// drop, or empty.
std::string DropRefusal(PoolManager& manager, Simulation::PopulationGrowth::GrowthRate& growth, unsigned workers,
                        const std::function<void(unsigned, bool)>& observer) {
    PoolManager::simultaneousChrom = workers;
    PoolManager::saveObserver = observer;
    std::string message;
    Capture([&] {
        try {
            manager.AdvanceGenerations(1, &growth, false);
        } catch (const Utility::Exception::General& e) {
            message = e.GetErrorMessage();
        }
    });
    PoolManager::saveObserver = nullptr;
    return message;
}

} // namespace

// A pool worker's save that fails before any file of the generation was
// replaced stops every other worker's replacements: the generation saved
// before stays whole and loads, and the message says what was kept after
// the file and the system's reason. A failure once a file was replaced says that the
// generation must be saved again.
TEST_F(Manager, PoolManagerThreadedAFailedSaveStopsEveryWorker) {
    Simulation::PopulationGrowth::LinearGrowth growth(20.0f, 4.0f, 0.0f);
    SaveHere(1, growth);
    std::map<std::string, std::string> saved;
    for (const std::string& name : scratch.Names())
        if (name.rfind("run.1.", 0) == 0)
            saved[name] = TestSupport::ReadFile(scratch.File(name));
    ASSERT_EQ(saved.size(), 7u);
    const auto files = [&] {
        std::map<std::string, std::string> now;
        for (const std::string& name : scratch.Names())
            if (name.rfind("run.1.", 0) == 0)
                now[name] = TestSupport::ReadFile(scratch.File(name));
        return now;
    };
    const std::string c1 = prefix + ".1.chr1.phased";
    const auto redo = [&](unsigned workers, const std::function<void(unsigned, bool)>& observer) {
        PoolManager again;
        BuildGenerationZero(again, 20, 9);
        return DropRefusal(again, growth, workers, observer);
    };

    // chr1's save fails once chr2's worker is about to save; chr2's worker
    // goes on only once the failure has stopped the drop.
    std::mutex lock;
    std::condition_variable changed;
    bool secondReady = false, stopped = false;
    const std::string message = redo(2, [&](unsigned index, bool failed) {
        std::unique_lock<std::mutex> hold(lock);
        if (failed) {
            stopped = true;
            changed.notify_all();
        } else if (index == 0) {
            changed.wait(hold, [&] { return secondReady; });
            throw Utility::Exception::FileNotWritable(c1, EFBIG);
        } else {
            secondReady = true;
            changed.notify_all();
            changed.wait(hold, [&] { return stopped; });
        }
    });
    EXPECT_EQ(message, "The file, " + c1 + ", couldn't be written to: the file-size limit was reached (" +
                           std::strerror(EFBIG) + "). No file of generation 1 was replaced: generation 1 as saved "
                           "before is kept, with its record " + prefix + ".1.saved and every file it lists at the "
                           "length the record gives; its checksums are checked when it is loaded.");
    EXPECT_EQ(files(), saved);
    EXPECT_EQ(LoadRefusal(prefix, 1, [this](PoolManager& m) { Define(m); }), "");

    // chr2's save fails after chr1's files replaced those saved before.
    const std::string late = redo(1, [&](unsigned index, bool failed) {
        if (index == 1 && !failed)
            throw Utility::Exception::FileNotWritable(prefix + ".1.chr2.phased", ENOSPC);
    });
    EXPECT_NE(late.find("couldn't be written to: the disk is full (" + std::string(std::strerror(ENOSPC)) +
                        "). Files of generation 1 were being replaced and its record, " + prefix +
                        ".1.saved, was removed: generation 1 does not load until it is saved again (a file replaced "
                        "cannot be put back). Run the drop that makes generation 1 again to save it whole, then "
                        "load it."),
              std::string::npos)
        << late;
    EXPECT_FALSE(Utility::FileExists(prefix + ".1.saved"));
    for (const std::string& name : scratch.Names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// A drop ended between setting the record aside and its first replacement
// leaves the record under a temporary name: the refused load names it and
// says what renaming it back does, and renamed back it loads.
TEST_F(Manager, ARecordSetAsideAndLeftIsNamedWhenTheLoadIsRefused) {
    Simulation::PopulationGrowth::LinearGrowth growth(20.0f, 4.0f, 0.0f);
    SaveHere(1, growth);
    const std::string record = prefix + ".1.saved";
    const std::string aside = record + ".tmp4711.3";
    ASSERT_EQ(std::rename(record.c_str(), aside.c_str()), 0);
    const auto define = [this](PoolManager& m) { Define(m); };
    const std::string refusal = LoadRefusal(prefix, 1, define);
    EXPECT_NE(refusal.find("Its record, " + record + ", which a drop writes once every file of the generation is in "
                           "place, is missing"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("A drop of generation 1 set its record aside as " + aside + " before it replaced a file, "
                           "and has not put it back or removed it: once process 4711 has ended, rename it to " + record + " to load "
                           "generation 1 as saved before, which loads if no file of it was replaced since, and is "
                           "refused, naming the file, if one was. Otherwise, run the drop that makes generation 1 "
                           "again to save it whole, then load it."),
              std::string::npos)
        << refusal;
    ASSERT_EQ(std::rename(aside.c_str(), record.c_str()), 0);
    EXPECT_EQ(LoadRefusal(prefix, 1, define), "");
}

// A first rename that fails (a folder in place of chr1's archive) stops
// every worker's replacements at once, however many workers save: the
// record and every file of the generation saved before are left byte for
// byte, no temporary file stays, and the message says what became of it.
TEST_F(Manager, PoolManagerThreadedAFailedFirstRenameStopsEveryWorker) {
    Simulation::PopulationGrowth::LinearGrowth growth(20.0f, 4.0f, 0.0f);
    SaveHere(1, growth);
    const std::string c1 = prefix + ".1.chr1.phased";
    std::filesystem::remove(c1);
    ASSERT_EQ(mkdir(c1.c_str(), 0700), 0);
    scratch.Write("run.1.chr1.phased/inside", "the user's");
    const auto files = [&] {
        std::map<std::string, std::string> now;
        for (const std::string& name : scratch.Names())
            if (name.rfind("run.1.", 0) == 0 && name != "run.1.chr1.phased")
                now[name] = TestSupport::ReadFile(scratch.File(name));
        return now;
    };
    const std::map<std::string, std::string> saved = files();
    ASSERT_EQ(saved.size(), 6u);
    for (unsigned workers : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        // chr1's worker saves first; the others save once its failure is
        // known to every worker.
        std::mutex lock;
        std::condition_variable changed;
        bool failed = false;
        PoolManager again;
        BuildGenerationZero(again, 20, 9);
        const std::string message = DropRefusal(again, growth, workers, [&](unsigned index, bool failing) {
            std::unique_lock<std::mutex> hold(lock);
            if (failing) {
                failed = true;
                changed.notify_all();
            } else if (index != 0) {
                changed.wait(hold, [&] { return failed; });
            }
        });
        EXPECT_EQ(message, "The file, " + c1 + ", couldn't be written to: " + std::strerror(EISDIR) +
                               ". No file of generation 1 was replaced, and what was there of it is kept as it was; "
                               "yet generation 1 as saved before does not load: " + c1 + " is a folder, not the "
                               "file its record lists. Run the drop that makes generation 1 again to save it whole, "
                               "then load it.");
        EXPECT_EQ(files(), saved);
        EXPECT_EQ(TestSupport::ReadFile(c1 + "/inside"), "the user's");
        for (const std::string& name : scratch.Names())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// Before each replacement, before its record and once its record is in
// place, a drop checks that the files it placed are still its own. When
// another run has saved the generation meanwhile, this run replaces nothing
// more and leaves that run's files and record alone: it ends with a message
// that says what is known, and a generation the other run completed loads.
TEST_F(Manager, ADropWhoseFilesAnotherRunReplacedWritesNoRecord) {
    Simulation::PopulationGrowth::LinearGrowth growth(20.0f, 4.0f, 0.0f);
    // Other runs' drops of generation 1, saved elsewhere beforehand.
    std::vector<std::unique_ptr<TestSupport::ScratchDir>> others;
    for (std::uint32_t seed : {11, 12, 15, 17}) {
        others.push_back(std::make_unique<TestSupport::ScratchDir>("manager-meanwhile"));
        SaveElsewhere(others.back()->File("run"), seed, 1, growth);
    }
    // Puts the next of them in place here: the files whose names begin
    // with `only` ("" for all, its record among them).
    std::size_t next = 0;
    const auto putOthers = [&](const std::string& only) {
        const TestSupport::ScratchDir& otherDir = *others.at(next++);
        for (const std::string& name : otherDir.Names()) {
            if (name.rfind("run.1." + only, 0) == 0) {
                ASSERT_EQ(std::rename(otherDir.File(name).c_str(), scratch.File(name).c_str()), 0) << name;
            }
        }
    };
    const auto define = [this](PoolManager& m) { Define(m); };
    const std::string head = "Another run saved generation 1 of " + prefix + " while this run saved it: ";
    const std::string bothRuns = "Generation 1 may now hold files of both runs: it loads only if the other run's "
                                 "drop completes it; otherwise, run the drop that makes generation 1 again to save "
                                 "it whole, then load it.";
    const auto redo = [&](std::uint32_t seed, const std::function<void(unsigned, bool)>& observer) {
        PoolManager again;
        BuildGenerationZero(again, 20, seed);
        return DropRefusal(again, growth, 1, observer);
    };

    // All of this run's files were in place; the other run's replace them
    // all, with its record, before this run writes its record.
    PoolManager mine;
    BuildGenerationZero(mine, 20);
    Capture([&] { ASSERT_TRUE(mine.AdvanceGenerations(1, &growth, false)); });
    putOthers("");
    const std::string othersRecord = TestSupport::ReadFile(prefix + ".1.saved");
    try {
        mine.WriteGenerationRecord(prefix, 1, true);
        ADD_FAILURE() << "recorded";
    } catch (const Simulation::OtherRunSaved& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  head + prefix + ".1.chr1.phased and 5 other files of it are no longer the files this run put in "
                  "place. This run does not write its record of generation 1 and leaves the other run's files and "
                  "record as they are. No file of this run's is left, and the other run's record, " + prefix +
                  ".1.saved, is in place: generation 1 is that run's, and loads as it saved it.");
    }
    EXPECT_EQ(TestSupport::ReadFile(prefix + ".1.saved"), othersRecord);
    EXPECT_EQ(LoadRefusal(prefix, 1, define), "");

    // The other run makes its whole drop after this run's check, right
    // before this run's record would go in place: its record stays.
    std::string message = redo(13, [&](unsigned index, bool failed) {
        if (index == 3 && !failed)
            putOthers("");
    });
    EXPECT_NE(message.find("This run does not write its record of generation 1"), std::string::npos) << message;
    EXPECT_EQ(LoadRefusal(prefix, 1, define), "");

    // Only chr1's files replaced, as the other run's drop goes on: chr3's
    // are not replaced, and no record is written.
    const std::string chr3 = TestSupport::ReadFile(prefix + ".1.chr3.phased");
    message = redo(14, [&](unsigned index, bool failed) {
        if (index == 2 && !failed)
            putOthers("chr1.");
    });
    EXPECT_EQ(message, head + prefix + ".1.chr1.phased and " + prefix + ".1.chr1.loc are no longer the files this "
                       "run put in place. This run replaces no more of its files, writes no record of generation 1 "
                       "and leaves the other run's files and record as they are. " + prefix + ".1.chr2.phased and " +
                       prefix + ".1.chr2.loc are still this run's. " + bothRuns);
    EXPECT_FALSE(Utility::FileExists(prefix + ".1.saved"));
    EXPECT_EQ(TestSupport::ReadFile(prefix + ".1.chr3.phased"), chr3);

    // Once the record is in place, right before the drop is logged.
    PoolManager last;
    BuildGenerationZero(last, 20, 16);
    Capture([&] { ASSERT_TRUE(last.AdvanceGenerations(1, &growth, false)); });
    last.ConfirmRecordedGeneration();
    putOthers("chr2.");
    try {
        last.ConfirmRecordedGeneration();
        ADD_FAILURE() << "confirmed";
    } catch (const Simulation::OtherRunSaved& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  head + prefix + ".1.chr2.phased and " + prefix + ".1.chr2.loc are no longer the files this run "
                  "put in place, though this run's record of generation 1 was put in place. " + prefix +
                  ".1.chr1.phased and 4 other files of it are still this run's. " + bothRuns);
    }
    for (const std::string& name : scratch.Names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}
