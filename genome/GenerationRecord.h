#ifndef CORVANTA_GENOME_GENERATIONRECORD_H
#define CORVANTA_GENOME_GENERATIONRECORD_H

#include "foundation/FileHelpers.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Simulation {

// What a file held when it was written or last checked: its length and the
// checksum of its bytes (Utility::Checksum).
struct FileDigest {
    std::string name;   // the file as it is opened; empty when nothing is known
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    std::string record;   // the generation record that lists it; empty before it is written
    // The file as this run wrote it or last read it whole and checked it:
    // a later read of the same name must find that file, not one another
    // run has put in its place since.
    Utility::FileIdentity identity;
    bool Known() const { return !name.empty(); }
};

// The record of a saved generation, "<prefix>.<generation>.saved": the run
// that saved it and, for every chromosome in pool order, its archive, its
// locus file and, at generation zero, the locus file of the user's it was
// built on, each with its length and checksum. A drop removes the record
// right before the first file of the generation is replaced (RecordRemoval:
// a drop that fails before then leaves the saved generation as it was,
// loadable) and writes it last, once every file is in place; a generation
// loads only when its files are those its record lists. So files of an
// interrupted drop, of another run or of another project writing the same
// names are refused, never mixed.
class GenerationRecord {
public:
    struct Entry {
        unsigned index = 0;
        std::string label;
        FileDigest archive;   // named without its folder; not Known when archives were not saved
        FileDigest loci;      // named without its folder
        FileDigest source;    // named as the configuration names it; generation zero only
    };

    unsigned generation = 0;
    std::string run;              // this run's identity and the time it was saved
    bool archivesSaved = true;    // false: generation zero saved with DUMP_GENERATION_ZERO Off
    std::vector<Entry> chromosomes;

    // "<prefix>.<generation>.saved".
    static std::string FileName(const std::string& prefix, unsigned generation);
    // The identity of this process's run: a random number drawn once, then
    // the time of the first call.
    static const std::string& RunIdentity();
    // Removes a generation's record before its files are replaced; a record
    // that cannot be removed (other than one that is not there) is named and
    // refused, since the files would then be mixed under it.
    static void Remove(const std::string& prefix, unsigned generation);
    // Puts the record in place under its name (written under a temporary
    // name, then renamed).
    void Write(const std::string& prefix) const;
    void WriteTo(std::ostream& out) const;
    // Reads the record of a generation; false when there is none. A damaged
    // record, or one of another generation, is refused naming the file and
    // the line (Utility::Exception::General).
    static bool Read(const std::string& prefix, unsigned generation, GenerationRecord& record);
    // The same, for the record file `name`.
    static bool ReadFile(const std::string& name, unsigned generation, GenerationRecord& record);
    // Reads a record from a stream; `source` names it in messages.
    static GenerationRecord Parse(std::istream& in, const std::string& source);

    const Entry* Find(const std::string& label) const;
    // The archive or locus file of a chromosome that the record lists under
    // the last part of `file`; null when it lists none.
    const FileDigest* Listing(const std::string& file) const;
    // "c1, c2 and c3".
    std::string Labels() const;
    // What to do about a generation that cannot be loaded: save it again.
    static std::string Recovery(unsigned generation);
    // The same as a clause inside a sentence: its first letter lower case.
    static std::string RecoveryClause(unsigned generation);
};

// Removes the records of the generations a drop saves, each once, right
// before the first of its files is replaced, from whichever pool worker gets
// there first. Until then the generation saved before stays whole with its
// record. A record that cannot be removed, or a save of any pool that
// failed (Stop), stops every later replacement with that same error, on
// every worker: a drop that fails before its first replacement leaves the
// generation saved before loadable, whatever the number of workers.
class RecordRemoval {
public:
    explicit RecordRemoval(std::string prefix) : prefix(std::move(prefix)) {}
    RecordRemoval(const RecordRemoval&) = delete;
    RecordRemoval& operator=(const RecordRemoval&) = delete;
    // Call before a file of `generation` replaces the one under its name.
    void BeforeReplace(unsigned generation);
    // A hook for the writers of `generation`'s files (SafeFile::Commit and
    // the archive writer call it right before their rename).
    std::function<void()> For(unsigned generation) {
        return [this, generation] { BeforeReplace(generation); };
    }
    // A pool's save failed with `error`: no file is replaced from now on.
    // `generation` is the one that pool was saving, or kUnknown when it
    // failed before it knew.
    void Stop(std::exception_ptr error, unsigned generation);
    static constexpr unsigned kUnknown = ~0u;
    // What became of the generations saved before, once a drop failed: "No
    // file of generation 6 was replaced: generation 6 as saved before still
    // loads." or that a generation whose files were being replaced must be
    // saved again. `generation` is the one the drop saves (kUnknown: the one
    // the failed pool was saving, if it knew).
    std::string Outcome(unsigned generation = kUnknown);

private:
    std::mutex lock;
    std::string prefix;
    std::set<unsigned> removed;
    std::exception_ptr failure;
    unsigned failedGeneration = kUnknown;
};

} // namespace Simulation

#endif
