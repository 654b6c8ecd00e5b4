/*
 * Keeps a text record for each saved generation that lists, per chromosome, its files with their
 * lengths and checksums, and reads such a record back strictly, refusing any deviation. While a
 * drop replaces a generation's files, RecordRemoval works under one mutex. The first replacement
 * of a generation sets its record aside, and every rename is checked against files placed by
 * another run. The first failure is latched so that no worker replaces more. Outcome then explains
 * what state the generations on disk are in after a failed drop.
 */
#include "genome/GenerationRecord.h"

#include "foundation/Checksum.h"
#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/InputFile.h"
#include "foundation/SafeFile.h"
#include "foundation/StrictNumber.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Simulation {

namespace {

// The first line of every record; Parse requires it exactly.
const char* const kTitle = "Corvanta saved generation";
// No line of a record is longer: names are file names.
const std::size_t kLineLimit = 8192;

[[noreturn]] void Refuse(const std::string& source, unsigned line, const std::string& problem) {
    std::ostringstream text;
    text << "Generation record " << source << " cannot be read: ";
    if (line > 0)
        text << "line " << line << ": ";
    text << problem << " It was damaged or is not a record this program wrote; run the drop again to save the "
                       "generation whole.";
    throw Utility::Exception::General(text.str());
}

// "<kind> <size> <checksum> <name>": the name is the rest of the line.
void WriteFile(std::ostream& out, const char* kind, const FileDigest& file) {
    // The name goes last because it may hold blanks; Parse takes everything after the checksum as
    // the name.
    out << kind << ' ' << file.size << ' ' << Utility::Checksum::Hex(file.hash) << ' ' << file.name << '\n';
}

// What stands at `path` when it is no regular file ("a folder", "a FIFO",
// ...; links followed); empty for a regular file or nothing at all.
std::string NotARecordFile(const std::string& path) {
    struct stat info;
    // stat follows links. When it fails, lstat tells a dangling link, which is reported, from
    // nothing at the path, which gives an empty answer so the caller treats the record as absent.
    if (::stat(path.c_str(), &info) != 0) {
        // A link that leads nowhere is no record either.
        struct stat link;
        return ::lstat(path.c_str(), &link) == 0 ? "a link that leads nowhere" : "";
    }
    if (S_ISREG(info.st_mode))
        return std::string();
    if (S_ISDIR(info.st_mode))
        return "a folder";
    // FIFOs, devices and the like are named by SpecialFileKind; anything it cannot name gets the
    // general phrase.
    const std::string kind = Utility::SpecialFileKind(path);
    return kind.empty() ? "no regular file" : kind;
}

// The folder part of a project prefix, its last '/' included ("" for none).
std::string FolderPart(const std::string& prefix) {
    // "runs/p.cfg" gives "runs/", and "p.cfg" gives "". Listed file names are joined to this.
    const std::string::size_type slash = prefix.find_last_of('/');
    return slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
}

// Splits off the first word of `rest` at one blank; false when there is none.
bool NextWord(std::string& rest, std::string& word) {
    // Splits at a single blank. With no blank the whole text is the word and the rest becomes
    // empty; a leading blank gives an empty word and false.
    const std::string::size_type blank = rest.find(' ');
    word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return !word.empty();
}

} // namespace

std::string GenerationRecord::FileName(const std::string& prefix, unsigned generation) {
    // Prefix "p.cfg" and generation 6 give "p.cfg.6.saved".
    return prefix + "." + std::to_string(generation) + ".saved";
}

const std::string& GenerationRecord::RunIdentity() {
    // Worked out once per process, so every record this run writes carries the same identity.
    // random_device may throw; its part is then left at zero, and the clock and the process id
    // still vary the number. A failed gmtime_r leaves the time stamp empty.
    static const std::string identity = [] {
        std::uint64_t number = 0;
        try {
            std::random_device device;
            number = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (...) {
        }
        number ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        number ^= static_cast<std::uint64_t>(::getpid()) << 17;
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        char when[32] = "";
        if (gmtime_r(&now, &utc))
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return Utility::Checksum::Hex(number) + " " + when;
    }();
    return identity;
}

// Moves an existing record out of the way before the first file of a generation is replaced, so
// the generation never stands with a record that does not list its new files. Returns the aside
// name, or empty when there was no record.
std::string GenerationRecord::SetAside(const std::string& prefix, unsigned generation) {
    const std::string name = FileName(prefix, generation);
    // Only a file can be a record: a folder (or a FIFO, a device) at its
    // name is the user's, and is neither set aside nor replaced.
    const std::string kind = NotARecordFile(name);
    // A non-file at the record's name stops the drop before any file is touched.
    if (!kind.empty())
        throw Utility::Exception::General("The record of generation " + std::to_string(generation) + ", " + name +
                                          ", is " + kind + ", not a record this program wrote, so no file of "
                                          "generation " + std::to_string(generation) + " is replaced. Move it "
                                          "elsewhere or rename it, then run again.");
    std::string aside;
    // RenameAside reports an errno value, 0 on success.
    const int failed = Utility::RenameAside(name, aside);
    if (failed == 0)
        return aside;
    if (failed == ENOENT)
        return std::string();
    const std::string reason = std::strerror(failed);
    throw Utility::Exception::General("The record of generation " + std::to_string(generation) + ", " + name +
                                      ", cannot be removed (" + reason + "), so the generation's files are not "
                                      "replaced: it would stand beside files it does not list. Remove it, then "
                                      "run again.");
}

// Restores a record that was set aside when nothing of the generation was replaced; false means
// the aside copy is still where it was.
bool GenerationRecord::PutBack(const std::string& aside, const std::string& prefix, unsigned generation) {
    const std::string name = FileName(prefix, generation);
    // A link never replaces a record another run has put in place meanwhile.
    if (::link(aside.c_str(), name.c_str()) != 0) {
        if (errno != EEXIST) {
            // A file system without links: renamed, unless a record is there.
            if (Utility::FileExists(name) || std::rename(aside.c_str(), name.c_str()) != 0)
                return false;
            return true;
        }
    }
    ::unlink(aside.c_str());
    return true;
}

// Returns empty when the record reads and every archive and loci file it lists is a regular file
// of the listed length; otherwise returns a phrase saying why. Checksums are not verified here.
std::string GenerationRecord::WhyNotLoadable(const std::string& prefix, unsigned generation) {
    const std::string name = FileName(prefix, generation);
    const std::string kind = NotARecordFile(name);
    if (!kind.empty())
        return "its record, " + name + ", is " + kind;
    GenerationRecord record;
    try {
        // A record that exists but fails to parse is reported as unreadable, not rethrown.
        if (!Read(prefix, generation, record))
            return "there is no record " + name;
    } catch (const Utility::Exception::Base&) {
        return "its record, " + name + ", cannot be read";
    }
    if (!record.archivesSaved)
        return "its record, " + name + ", lists no archives (generation 0 saved with DUMP_GENERATION_ZERO Off)";
    const std::string folder = FolderPart(prefix);
    for (const Entry& c : record.chromosomes) {
        // Only archive and loci files are checked; a source line is not looked at.
        for (const FileDigest* file : {&c.archive, &c.loci}) {
            const std::string path = folder + file->name;
            struct stat info;
            if (::stat(path.c_str(), &info) != 0)
                return path + ", which its record lists, is not there";
            if (!S_ISREG(info.st_mode))
                return path + " is " + NotARecordFile(path) + ", not the file its record lists";
            if (static_cast<std::uint64_t>(info.st_size) != file->size)
                return path + " holds " + std::to_string(info.st_size) + " bytes, where its record lists " +
                       std::to_string(file->size);
        }
    }
    return std::string();
}

// Finds leftover aside copies of the record in the prefix's folder. These are the entries that
// TemporaryNameProcess matches to the record's name. They are sorted so that messages list them in
// a fixed order.
std::vector<std::string> GenerationRecord::SetAsideRecords(const std::string& prefix, unsigned generation) {
    const std::string name = FileName(prefix, generation);
    const std::string folder = FolderPart(prefix);
    std::vector<std::string> found;
    // A prefix without a folder lists the current directory; a folder that cannot be opened gives
    // an empty list.
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return found;
    while (const dirent* entry = ::readdir(listing))
        if (Utility::SafeFile::TemporaryNameProcess(name, folder + entry->d_name) != 0)
            found.push_back(folder + entry->d_name);
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

// "p.cfg.6.c1.phased is" and "p.cfg.6.c1.phased and 3 other files of it are".
std::string NamesAre(const std::vector<std::string>& names) {
    // Callers pass only non-empty lists. replaced is checked non-empty before use, and kept holds
    // a name whenever keptFiles is set.
    std::string text;
    if (names.size() <= 2)
        text = names.size() == 1 ? names[0] : names[0] + " and " + names[1];
    else
        text = names[0] + " and " + std::to_string(names.size() - 1) + " other files of it";
    return text + (names.size() == 1 ? " is" : " are");
}

} // namespace

// Compares what now stands at each name this run placed with the identity recorded when it was
// placed. It returns quietly when none differ and otherwise throws OtherRunSaved. The message
// depends on the drop's stage, on whether any of this run's files remain, and on whether another
// run's record is in place.
void RequireOwnFiles(const std::vector<PlacedFile>& placed, const std::string& prefix, unsigned generation,
                     DropStage stage) {
    const std::string recordName = GenerationRecord::FileName(prefix, generation);
    std::vector<std::string> replaced, kept;
    bool keptFiles = false;        // a file of the generation, not the record, is still this run's
    bool ownRecordThere = false;   // this run's record is still in place
    for (const PlacedFile& file : placed) {
        // A file whose identity could not be taken cannot be compared and counts neither way.
        if (!file.identity.Known())
            continue;
        const bool same = file.identity.Same(Utility::FileIdentity::OfPath(file.name));
        (same ? kept : replaced).push_back(file.name);
        // The record is tracked apart from the data files: keptFiles decides whether this run
        // still owns any data, and ownRecordThere decides whether a record at the name is this
        // run's.
        if (file.name == recordName)
            ownRecordThere = same;
        else
            keptFiles = keptFiles || same;
    }
    if (replaced.empty())
        return;
    // A record this run did not put in place is another run's, which puts
    // its record in place only once its whole drop is: that drop is complete.
    const bool otherRecord = !ownRecordThere && Utility::FileExists(recordName);
    const std::string number = std::to_string(generation);
    std::string text = "Another run saved generation " + number + " of " + prefix + " while this run saved it: " +
                       NamesAre(replaced) + " no longer " + (replaced.size() == 1 ? "the file" : "the files") +
                       " this run put in place";
    switch (stage) {
    case DropStage::Replacing:
        text += ". This run replaces no more of its files, writes no record of generation " + number +
                " and leaves the other run's files and record as they are.";
        break;
    case DropStage::Recording:
        text += ". This run does not write its record of generation " + number +
                " and leaves the other run's files and record as they are.";
        break;
    case DropStage::Recorded:
        text += ", though this run's record of generation " + number + " was put in place.";
        break;
    }
    // Every data file was replaced, so the generation is wholly the other run's.
    if (!keptFiles) {
        text += otherRecord ? " No file of this run's is left, and the other run's record, " + recordName +
                                  ", is in place: generation " + number + " is that run's, and loads as it saved it."
                            : " No file of this run's is left: generation " + number +
                                  " is the other run's, and loads once that run's drop is complete.";
        throw OtherRunSaved(text);
    }
    text += " " + NamesAre(kept) + " still this run's.";
    // A mix of both runs' files beside the other run's record can never match that record, hence
    // the recovery advice.
    if (otherRecord)
        text += " Generation " + number + " holds files of both runs beside the other run's record, " + recordName +
                ", which does not list this run's: it does not load until the drop is made again. " +
                GenerationRecord::Recovery(generation);
    else
        text += " Generation " + number + " may now hold files of both runs: it loads only if the other run's drop "
                "completes it; otherwise, " + GenerationRecord::RecoveryClause(generation);
    throw OtherRunSaved(text);
}

// Serialises every replacement of a drop. A failure latched by this or another worker is rethrown
// at once, so nothing more is renamed after it.
int RecordRemoval::Replace(unsigned generation, const std::string& temporary, const std::string& target) {
    std::lock_guard<std::mutex> hold(lock);
    if (failure)
        std::rethrow_exception(failure);
    try {
        // Checked before each rename, so the drop stops as soon as another run has replaced one of
        // this run's files.
        RequireOwnFiles(placed, prefix, generation, DropStage::Replacing);
    } catch (const OtherRunSaved&) {
        failure = std::current_exception();
        failedGeneration = generation;
        otherRun = true;
        throw;
    }
    // Only the first replacement of a generation sets its record aside; later ones find it already
    // gone.
    const bool first = replaced.count(generation) == 0;
    std::string aside;
    if (first) {
        try {
            aside = GenerationRecord::SetAside(prefix, generation);
        } catch (...) {
            failure = std::current_exception();
            failedGeneration = generation;
            throw;
        }
    }
    // A rename keeps the file's inode and modification time.
    const Utility::FileIdentity identity = Utility::FileIdentity::OfPath(temporary);
    const int failed = Utility::RenameInPlace(temporary, target);
    if (failed != 0) {
        // Nothing of the generation was replaced: its record goes back.
        if (!aside.empty() && !GenerationRecord::PutBack(aside, prefix, generation)) {
            keptRecord = aside;
            keptGeneration = generation;
        }
        // No worker replaces a file from now on, before this failure
        // reaches Stop: another's first replacement would set the record
        // aside again.
        failure = std::make_exception_ptr(Utility::Exception::FileNotWritable(target, failed));
        failedGeneration = generation;
        // A rename failure is returned as a code, while the latched exception makes every later
        // Replace throw.
        return failed;
    }
    // Once a file is replaced the old record no longer describes the generation, so its aside copy
    // is removed.
    if (!aside.empty())
        ::unlink(aside.c_str());
    replaced.insert(generation);
    placed.push_back(PlacedFile{target, identity});
    return 0;
}

// Latches only the first failure; any later one is ignored, so Outcome speaks of the generation
// that failed first.
void RecordRemoval::Stop(std::exception_ptr error, unsigned generation) {
    std::lock_guard<std::mutex> hold(lock);
    if (failure)
        return;
    failure = error;
    failedGeneration = generation;
}

// Explains, after a failed drop, what state the saved generations are in. When another run was
// detected nothing is added, because the OtherRunSaved message already said it.
std::string RecordRemoval::Outcome(unsigned generation) {
    std::lock_guard<std::mutex> hold(lock);
    if (otherRun)
        return std::string();
    if (!replaced.empty()) {
        std::string text;
        // Each generation with a replaced file has lost its record, and nothing of it can be
        // restored.
        for (unsigned g : replaced) {
            const std::string number = std::to_string(g);
            text += (text.empty() ? "" : " ") + std::string("Files of generation ") + number +
                    " were being replaced and its record, " + GenerationRecord::FileName(prefix, g) +
                    ", was removed: generation " + number +
                    " does not load until it is saved again (a file replaced cannot be put back). " +
                    GenerationRecord::Recovery(g);
        }
        return text;
    }
    // kUnknown stands for no generation known; the latched failure's generation is used when the
    // caller gives none.
    if (generation == kUnknown)
        generation = failedGeneration;
    if (generation == kUnknown)
        return "No file of a saved generation was replaced: the generations saved before load as they did.";
    const std::string number = std::to_string(generation);
    const std::string record = GenerationRecord::FileName(prefix, generation);
    if (generation == keptGeneration)
        return "No file of generation " + number + " was replaced, but its record, set aside as " + keptRecord +
               ", could not be put back: rename it to " + record + " to load generation " + number +
               " as saved before.";
    // Something at the record's name, even a folder, sends the case through WhyNotLoadable so that
    // its state is described.
    if (Utility::FileExists(record) || !NotARecordFile(record).empty()) {
        // Only lengths are looked at here: a file changed at its length is
        // found by its checksum when the generation is loaded, so this does
        // not say that it loads.
        const std::string why = GenerationRecord::WhyNotLoadable(prefix, generation);
        if (why.empty()) {
            const std::string kept = "No file of generation " + number + " was replaced: generation " + number +
                                     " as saved before is kept, with its record " + record +
                                     " and every file it lists at the length the record gives";
            // A load takes each chromosome of the configuration from the
            // record, by its label: one the record does not list is refused.
            GenerationRecord saved;
            std::vector<std::string> unlisted;
            // A record that will not parse just leaves unlisted empty here; WhyNotLoadable has
            // already read it.
            try {
                if (GenerationRecord::Read(prefix, generation, saved))
                    for (const std::string& label : labels)
                        if (!saved.Find(label))
                            unlisted.push_back(label);
            } catch (const Utility::Exception::Base&) {
            }
            if (unlisted.empty())
                return kept + "; its checksums are checked when it is loaded.";
            std::string missing;
            for (std::size_t i = 0; i < unlisted.size(); ++i)
                missing += (i == 0 ? "" : i + 1 == unlisted.size() ? " and " : ", ") + unlisted[i];
            const std::size_t count = saved.chromosomes.size();
            return kept + ". Its record lists " +
                   (count == 0 ? "" : count == 1 ? "only the chromosome " : "the chromosomes ") + saved.Labels() +
                   ", not " + missing + " of this configuration, so this configuration does not load generation " +
                   number + ": load it with the chromosomes it was saved with (its checksums are checked then).";
        }
        return "No file of generation " + number + " was replaced, and what was there of it is kept as it was; "
               "yet generation " + number + " as saved before does not load: " + why + ". " +
               GenerationRecord::Recovery(generation);
    }
    return "No file of generation " + number + " was replaced; no whole generation " + number +
           " was saved before (there is no record " + record + "), so none is saved now. " +
           GenerationRecord::Recovery(generation);
}

// Writes the layout Parse expects. The archive line is left out when the archives were not saved,
// and the source line is optional.
void GenerationRecord::WriteTo(std::ostream& out) const {
    out << kTitle << '\n'
        << "generation " << generation << '\n'
        << "run " << run << '\n'
        << "archives " << (archivesSaved ? "saved" : "not-saved") << '\n';
    for (const Entry& c : chromosomes) {
        out << "chromosome " << c.index << ' ' << c.label << '\n';
        if (c.archive.Known())
            WriteFile(out, "archive", c.archive);
        WriteFile(out, "loci", c.loci);
        if (c.source.Known())
            WriteFile(out, "source", c.source);
    }
    out << "end\n";
}

Utility::FileIdentity GenerationRecord::Write(const std::string& prefix, const Utility::Replace& replace) const {
    // The record is written only when SafeFile opened; Commit places it according to the replace
    // policy, and the identity of the placed file is returned.
    Utility::SafeFile file(FileName(prefix, generation));
    if (file.IsOpen())
        WriteTo(file.Stream());
    file.Commit(replace);
    return file.Placed();
}

bool GenerationRecord::Read(const std::string& prefix, unsigned generation, GenerationRecord& record) {
    return ReadFile(FileName(prefix, generation), generation, record);
}

// Returns false only when no file exists at the name; any other reason it cannot be opened, a
// parse error or a wrong generation throws.
bool GenerationRecord::ReadFile(const std::string& name, unsigned generation, GenerationRecord& record) {
    Utility::InputFile in(name, "Generation record");
    if (!in.IsOpen()) {
        if (Utility::UnreadableReason(name) == Utility::kNoSuchFile)
            return false;
        Refuse(name, 0, Utility::UnreadableReason(name) + ".");
    }
    // A record that another process shortened or wrote to while it was read
    // is named for that, before whatever its reading found wrong with it.
    in.Watch("Generation record " + name, [&] { record = Parse(in, name); });
    // A record copied or renamed to another generation's name is refused, citing its generation
    // line.
    if (record.generation != generation)
        Refuse(name, 2,
               "it is the record of generation " + std::to_string(record.generation) + ", not of generation " +
                   std::to_string(generation) + ".");
    return true;
}

// Reads four fixed header lines, then chromosome blocks, then "end", and refuses anything after
// that.
GenerationRecord GenerationRecord::Parse(std::istream& in, const std::string& source) {
    GenerationRecord record;
    std::string line;
    unsigned number = 0;
    // The next line, which must be there.
    const auto next = [&](const char* what) {
        ++number;
        switch (Utility::ReadLine(in, line, kLineLimit)) {
        case Utility::LineRead::Line:
            return;
        case Utility::LineRead::TooLong:
            Refuse(source, number, "the line is longer than " + std::to_string(kLineLimit) + " characters.");
        case Utility::LineRead::End:
            Refuse(source, number, std::string("it ends where ") + what + " was expected.");
        case Utility::LineRead::Failed:
            break;
        }
        Refuse(source, number, "the line cannot be read.");
    };

    next("its title");
    if (line != kTitle)
        Refuse(source, number, std::string("it does not start with \"") + kTitle + "\".");
    next("the generation");
    std::string rest = line, word;
    if (!NextWord(rest, word) || word != "generation" || !Utility::ParseUnsigned(rest, record.generation))
        Refuse(source, number, "\"" + line + "\" is not \"generation\" and a whole number.");
    next("the run");
    rest = line;
    if (!NextWord(rest, word) || word != "run" || rest.empty())
        Refuse(source, number, "\"" + line + "\" is not \"run\" and the run's identity.");
    // The run identity is the rest of the line and may hold blanks, as RunIdentity's own identity
    // does.
    record.run = rest;
    next("the archives line");
    if (line == "archives saved")
        record.archivesSaved = true;
    else if (line == "archives not-saved")
        record.archivesSaved = false;
    else
        Refuse(source, number, "\"" + line + "\" is not \"archives saved\" or \"archives not-saved\".");
    // Only generation zero is ever saved without its archives
    // (DUMP_GENERATION_ZERO Off): a drop writes them whatever the settings.
    if (!record.archivesSaved && record.generation != 0)
        Refuse(source, number,
               "it says \"archives not-saved\" for generation " + std::to_string(record.generation) +
                   ", where only generation 0 can be saved without its archives.");

    // Points into record.chromosomes. It is taken again right after each push_back, so
    // reallocation never leaves it dangling.
    Entry* current = nullptr;
    // Completes the chromosome read so far: its files are all there.
    const auto complete = [&]() {
        if (!current)
            return;
        if (record.archivesSaved != current->archive.Known())
            Refuse(source, number,
                   "chromosome " + current->label +
                       (record.archivesSaved ? " has no archive line, where the archives were saved."
                                             : " has an archive line, where the archives were not saved."));
        if (!current->loci.Known())
            Refuse(source, number, "chromosome " + current->label + " has no loci line.");
    };
    for (;;) {
        next("a chromosome or \"end\"");
        rest = line;
        NextWord(rest, word);
        // Compared as a whole line, so "end" followed by more text is not an end and is refused
        // below.
        if (line == "end") {
            complete();
            break;
        }
        if (word == "chromosome") {
            complete();
            std::string index;
            Entry entry;
            if (!NextWord(rest, index) || !Utility::ParseUnsigned(index, entry.index) || rest.empty())
                Refuse(source, number, "\"" + line + "\" is not \"chromosome\", an index and a label.");
            // Indices must run 0, 1, 2 in order: the third chromosome must carry index 2.
            if (entry.index != record.chromosomes.size())
                Refuse(source, number,
                       "chromosome " + rest + " has index " + index + " where " +
                           std::to_string(record.chromosomes.size()) + " is next.");
            entry.label = rest;
            // Labels must be unique, since Find returns the first match.
            if (record.Find(entry.label))
                Refuse(source, number, "chromosome " + entry.label + " is listed twice.");
            record.chromosomes.push_back(entry);
            current = &record.chromosomes.back();
            continue;
        }
        FileDigest* file = nullptr;
        if (current && word == "archive")
            file = &current->archive;
        else if (current && word == "loci")
            file = &current->loci;
        else if (current && word == "source")
            file = &current->source;
        // A file line before any chromosome line, or an unknown word, is refused.
        if (!file)
            Refuse(source, number,
                   "\"" + line + "\" is no line of a record" +
                       (current ? "." : " here: a chromosome line comes first."));
        if (file->Known())
            Refuse(source, number, "chromosome " + current->label + " has two " + word + " lines.");
        std::string size, hash;
        long long bytes = 0;
        if (!NextWord(rest, size) || !Utility::ParseInteger(size, bytes, 0) || !NextWord(rest, hash) ||
            !Utility::Checksum::ParseHex(hash, file->hash) || rest.empty())
            Refuse(source, number,
                   "\"" + line + "\" is not \"" + word + "\", a length, a checksum of 16 hexadecimal digits and a "
                   "file name.");
        // The length was parsed into a signed integer and is stored unsigned.
        file->size = static_cast<std::uint64_t>(bytes);
        file->name = rest;
    }
    // Nothing follows the last line.
    ++number;
    const Utility::LineRead after = Utility::ReadLine(in, line, kLineLimit);
    if (after != Utility::LineRead::End)
        Refuse(source, number, "lines follow its last line (end).");
    return record;
}

// Matches by file name alone, with any folder dropped; source files are never matched.
const FileDigest* GenerationRecord::Listing(const std::string& file) const {
    const std::string name = Utility::ExtractFilename(file);
    for (const Entry& c : chromosomes) {
        if (c.archive.Known() && c.archive.name == name)
            return &c.archive;
        if (c.loci.Known() && c.loci.name == name)
            return &c.loci;
    }
    return nullptr;
}

const GenerationRecord::Entry* GenerationRecord::Find(const std::string& label) const {
    for (const Entry& c : chromosomes)
        if (c.label == label)
            return &c;
    return nullptr;
}

// Generation 0 is rebuilt by a run without -l, and any later generation by repeating its drop.
std::string GenerationRecord::Recovery(unsigned generation) {
    if (generation == 0)
        return "Build generation 0 again (a run without -l) to load it.";
    return "Run the drop that makes generation " + std::to_string(generation) +
           " again to save it whole, then load it.";
}

std::string GenerationRecord::RecoveryClause(unsigned generation) {
    std::string text = Recovery(generation);
    // Lowercases the first letter so the advice can follow a comma; Recovery never returns an
    // empty text.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Three chromosomes a, b, c give "a, b and c"; none gives "no chromosome".
std::string GenerationRecord::Labels() const {
    std::string text;
    for (std::size_t i = 0; i < chromosomes.size(); ++i)
        text += (i == 0 ? "" : i + 1 == chromosomes.size() ? " and " : ", ") + chromosomes[i].label;
    return text.empty() ? "no chromosome" : text;
}

} // namespace Simulation
