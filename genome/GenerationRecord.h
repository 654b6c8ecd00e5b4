#ifndef CORVANTA_GENOME_GENERATIONRECORD_H
#define CORVANTA_GENOME_GENERATIONRECORD_H

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"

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
// built on, each with its length and checksum. A drop sets the record aside
// right before the first file of the generation is replaced and drops it
// once that replacement is made (RecordRemoval: a drop that fails before
// then leaves the saved generation as it was), and writes its own
// last, once every file is in place; a generation loads only when its files
// are those its record lists. So files of an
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
    // Sets a generation's record aside before its files are replaced: renames
    // it to a temporary name beside it, which it returns (empty when there is
    // no record). A record that cannot be set aside, or anything but a file
    // at its name (a folder), is named and refused, since the files would
    // then be mixed under it.
    static std::string SetAside(const std::string& prefix, unsigned generation);
    // Puts a record set aside back under its name, unless another record is
    // there now (another run's, which stays): then the one set aside goes.
    // False when it could not be put back; it is then kept where it is.
    static bool PutBack(const std::string& aside, const std::string& prefix, unsigned generation);
    // Why generation `generation` of `prefix` would not load as its record
    // lists it: the record is missing, no file, or unreadable, or a file it
    // lists is missing, no regular file or of another length than it gives
    // (no checksum is taken). Empty when none of these is so.
    static std::string WhyNotLoadable(const std::string& prefix, unsigned generation);
    // The records of a generation a drop set aside (SetAside) and left there,
    // "<record>.tmp<process id>.<n>" beside it, in name order.
    static std::vector<std::string> SetAsideRecords(const std::string& prefix, unsigned generation);
    // Puts the record in place under its name (written under a temporary
    // name, then put in place by `replace`, or renamed); returns the file
    // put in place.
    Utility::FileIdentity Write(const std::string& prefix, const Utility::Replace& replace = Utility::Replace()) const;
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

// A file a drop put in place, as it placed it.
struct PlacedFile {
    std::string name;
    Utility::FileIdentity identity;
};

// Where a drop stands when it finds that another run has replaced files it
// placed: about to replace another file, about to put its record in place,
// or with its record in place.
enum class DropStage { Replacing, Recording, Recorded };

// A drop refused because another run saved its generation meanwhile.
class OtherRunSaved : public Utility::Exception::General {
public:
    using General::General;
};

// Refuses (OtherRunSaved), when a file of `placed` is no longer there as this run placed
// it, the drop of generation `generation` of `prefix` at `stage`: another
// run has saved the generation meanwhile. The message names the files replaced and those still
// this run's, says what this run does not do and when the generation loads.
void RequireOwnFiles(const std::vector<PlacedFile>& placed, const std::string& prefix, unsigned generation,
                     DropStage stage);

// Puts the files of the generations a drop saves in place, one at a time
// over all pool workers. Before each replacement, the files the drop placed
// so far must still be its own: once another run has replaced one, nothing
// more is replaced. A generation's record is set aside right before the
// first of its files is replaced, and put back when that rename fails, so
// that until a file is replaced the generation saved before stays as it
// was, record and all. A record that cannot be set aside, a rename that
// fails or a save of any pool that failed (Stop) stops every later
// replacement with that same error, on every worker: the first two at once,
// under the lock of the replacements.
class RecordRemoval {
public:
    // `labels` are the chromosomes of the run's configuration, in pool order:
    // a generation loads only with a configuration whose every chromosome
    // its record lists.
    RecordRemoval(std::string prefix, std::vector<std::string> labels)
        : prefix(std::move(prefix)), labels(std::move(labels)) {}
    RecordRemoval(const RecordRemoval&) = delete;
    RecordRemoval& operator=(const RecordRemoval&) = delete;
    // Puts the complete file `temporary` of `generation` in place of
    // `target` (Utility::Replace).
    int Replace(unsigned generation, const std::string& temporary, const std::string& target);
    // The same, for the writers of `generation`'s files.
    Utility::Replace For(unsigned generation) {
        return [this, generation](const std::string& temporary, const std::string& target) {
            return Replace(generation, temporary, target);
        };
    }
    // A pool's save failed with `error`: no file is replaced from now on.
    // `generation` is the one that pool was saving, or kUnknown when it
    // failed before it knew.
    void Stop(std::exception_ptr error, unsigned generation);
    static constexpr unsigned kUnknown = ~0u;
    // What became of the generations saved before, once a drop failed: "No
    // file of generation 6 was replaced: generation 6 as saved before is
    // kept, ..." with what is known of it without its checksums (its record
    // and the lengths of the files it lists; whether it lists this
    // configuration's chromosomes), or that a generation whose files were
    // being replaced must be saved again. `generation` is the one the drop
    // saves (kUnknown: the one the failed pool was saving, if it knew).
    // Empty when the drop stopped because another run saved the generation:
    // its message says it all.
    std::string Outcome(unsigned generation = kUnknown);

private:
    std::mutex lock;
    std::string prefix;
    std::vector<std::string> labels;
    // The generations of which a file was replaced.
    std::set<unsigned> replaced;
    std::vector<PlacedFile> placed;
    std::exception_ptr failure;
    unsigned failedGeneration = kUnknown;
    bool otherRun = false;   // the failure is another run's save of the generation
    // A record set aside that could not be put back, and where it is kept.
    std::string keptRecord;
    unsigned keptGeneration = kUnknown;
};

} // namespace Simulation

#endif
