/*
 * Keeps the list of chromosome pools of a simulation. It adds pools under labels that must name
 * distinct output files, sets up their loci and generation zero or loads a saved generation, and
 * saves generations. Loading runs in order: InitializeLoci reads the generation record through
 * ExpectSavedGeneration and tells each pool which files to expect, then InitializePools reuses
 * that reading to check the archives. Saving writes each pool's archive and locus file through a
 * RecordRemoval replace step, and WriteGenerationRecord then puts the record in place last,
 * listing every file. Saturating byte estimates limit the loci of laid-out pools and explain when
 * generation zero cannot fit.
 */
#include "genome/PoolManager.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"
#include "foundation/Saturating.h"
#include "genome/DiseaseModel.h"
#include "genome/GenerationRecord.h"
#include "genome/Individual.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <utility>
#include <unistd.h>

namespace Simulation {

bool PoolManager::generateOverviewLD = true;
unsigned PoolManager::threadsPerChrom = 1;
unsigned PoolManager::simultaneousChrom = 1;
// chromPoolLock is static, so every manager shares it; it guards nextPool in GetNextPool so that
// concurrent callers each get a distinct pool.
std::mutex PoolManager::chromPoolLock;
std::mutex PoolManager::summaryLock;

// Starts with no pools, not ready, and no expectation about a saved generation.
PoolManager::PoolManager()
    : generation(0), ready(false), nextPool(0), expectation(Expectation::None), expectedGeneration(0) {}

// The list owns every pool, including those given to AddPool, and each one is deleted here.
PoolManager::~PoolManager() {
    for (ChromPool* pool : pools)
        delete pool;
}

// ------------------------------------------------------------- pool list

void PoolManager::ValidateLabel(const std::string& label) {
    // PoolFileName puts the label into every file name, between the generation and the extension,
    // so a label that could leave the prefix's folder or corrupt a name is refused. The checks run
    // in order and keep only one reason: an empty label is reported as empty, and a label holding
    // both a separator and ".." is reported for the separator.
    std::string problem;
    if (label.empty())
        problem = "it is empty";
    else if (label.find('/') != std::string::npos || label.find('\\') != std::string::npos)
        problem = "it holds a path separator";
    else if (label.find("..") != std::string::npos)
        problem = "it holds \"..\"";
    else
        for (char ch : label)
            if (static_cast<unsigned char>(ch) < 32 || ch == 127)
                problem = "it holds a control character";
    // Throws instead of returning, so Append never stores a refused label.
    if (!problem.empty())
        throw Utility::Exception::General("The chromosome label \"" + label +
                                          "\" cannot name output files: " + problem + ".");
}

// Checks against every pool already in the list. For example, the dataset archive of "x" at
// generation 3 with prefix "run" is run.3.x.dataset.phased, which is also the plain archive of a
// pool labelled "x.dataset".
void PoolManager::RefuseClashingLabel(const std::string& label) const {
    for (const ChromPool* other : pools) {
        const std::string& used = other->GetLabel();
        if (used == label)
            throw Utility::Exception::General("The chromosome label \"" + label +
                                              "\" is already used by another chromosome: both would write the same "
                                              "archive and locus files. Give each chromosome its own label.");
        // The dataset copies of a pool's files insert ".dataset" after its
        // label: "x.dataset" would write where the dataset copies of "x" go.
        if (used + ".dataset" == label || label + ".dataset" == used)
            throw Utility::Exception::General("The chromosome labels \"" + used + "\" and \"" + label +
                                              "\" lead to the same file names (the dataset files of one are the "
                                              "files of the other). Give the chromosomes other labels.");
    }
}

ChromPool* PoolManager::Append(ChromPool* pool, const char* label) {
    // The pool is owned before validation, so a label refused by either check throws and deletes
    // it. The caller must not use its pointer after a throw.
    std::unique_ptr<ChromPool> owned(pool);
    const std::string text = label ? label : "";
    ValidateLabel(text);
    RefuseClashingLabel(text);
    owned->SetLabel(text);
    // From here the list owns the pool. The returned pointer is the one the caller passed.
    pools.push_back(owned.release());
    return pool;
}

ChromPool* PoolManager::AddChromosome(unsigned blockCount, ChromPool::BlockDefinition& defaultBlock,
                                      const char* label) {
    // The new pool's index is the current count, which is its position once appended.
    // DefineDefaultBlock runs only on a pool whose label was accepted.
    ChromPool* pool = Append(new ChromPool(GetPoolCount(), blockCount), label);
    pool->DefineDefaultBlock(defaultBlock);
    return pool;
}

ChromPool* PoolManager::AddChromosome(const char* locusFile, const char* label) {
    return Append(new ChromPool(GetPoolCount(), locusFile), label);
}

ChromPool* PoolManager::SeedChromosome(const char* seedFile, const char* locusFile, const char* label,
                                       const char* format, unsigned headerColumns) {
    return Append(new ChromPool(GetPoolCount(), seedFile, locusFile, format, headerColumns), label);
}

// Unlike Append, this skips the label checks, so a pool added here can clash with another pool's
// file names.
void PoolManager::AddPool(ChromPool* pool) { pools.push_back(pool); }

// Each call hands out the next pool index under the shared lock and returns nullptr once every
// pool has been taken. nextPool is not rewound here.
ChromPool* PoolManager::GetNextPool(unsigned& index) {
    std::lock_guard<std::mutex> hold(chromPoolLock);
    if (nextPool >= pools.size())
        return nullptr;
    index = nextPool++;
    return pools[index];
}

// Pools draw in list order. The loop stops at the first null entry, so any pools after it draw
// nothing.
void PoolManager::DrawIndividual(Individual& individual) {
    for (ChromPool* pool : pools) {
        if (!pool)
            break;
        pool->DrawIndividual(&individual);
    }
}

// The true flag is passed for every pool. Like the draw, this stops at the first null entry.
void PoolManager::ApplyPresentGenotypes(Individual& individual) {
    for (ChromPool* pool : pools) {
        if (!pool)
            break;
        pool->ApplyPresentGenotypes(&individual, true);
    }
}

// Same order and null stop as DrawIndividual.
void PoolManager::ReserveIndividual(Individual& individual) {
    for (ChromPool* pool : pools) {
        if (!pool)
            break;
        pool->ReserveIndividual(&individual);
    }
}

// An index out of range is ignored. Later pools shift down by one, and their file names, which
// depend on the index through PoolName, then follow their new positions.
void PoolManager::DeleteChromosome(unsigned index) {
    if (index >= pools.size())
        return;
    delete pools[index];
    pools.erase(pools.begin() + index);
}

// --------------------------------------------------------- initialisation

bool PoolManager::InitializeLoci(unsigned startGeneration, const char* outputPrefix, bool load,
                                 unsigned initialSize, std::uint64_t memory) {
    // The label map and the last load failure are cleared. Every pool is then marked as waiting
    // for its loci at the start generation.
    labelMap.clear();
    loadFailure.clear();
    for (ChromPool* pool : pools) {
        pool->SetGeneration(startGeneration);
        pool->SetLociPending(true);
    }
    prefix = outputPrefix ? outputPrefix : "";
    // Loading reads the record first, so LoadLoci can check each locus file against it. The first
    // unreadable locus file stops the load, leaving ready false and loadFailure holding the
    // reason.
    if (load || startGeneration != 0) {
        ExpectSavedGeneration(startGeneration);
        for (unsigned i = 0; i < pools.size(); ++i)
            if (!LoadLoci(prefix.c_str(), startGeneration, i)) {
                ready = false;
                return false;
            }
        generation = startGeneration;
        ready = true;
        return true;
    }
    // running carries the locus numbering from one pool to the next: each InitLoci returns the
    // number the following pool starts at.
    unsigned running = 0;
    // Generation zero's least bytes in the pools set up so far.
    std::uint64_t setUp = 0;
    for (ChromPool* pool : pools) {
        ChromPool::LayoutMemory layout;
        // Only laid-out pools, which have no locus file, get a limit. Their budget leaves room for
        // the pools already set up: with a usable budget of 1000 bytes and earlier pools at 600 at
        // least, this pool's loci are capped so that 600 plus its own least bytes stay within
        // 1000.
        if (pool->GetLocusFile().empty())
            layout = LayoutMemoryFor(setUp, initialSize, memory);
        running = pool->InitLoci(running, labelMap, layout);
        // Saturating addition caps the total at the largest 64-bit value instead of wrapping, so a
        // huge total still reads as too large.
        setUp = Utility::SaturatingAdd(setUp, LeastGenerationZeroBytes(*pool, initialSize));
        std::cout << "." << std::flush;
    }
    // Forced frequencies are applied only after every pool has its loci. A chromosome index out of
    // range, or a force the pool rejects, is printed and skipped without stopping initialisation.
    for (const ForcedAF& f : forcedAF) {
        if (f.chromosome < pools.size() &&
            pools[f.chromosome]->ForceAlleleFrequency(f.locus, f.freq1, f.freq2, labelMap))
            continue;
        std::cout << "\nAn error was encountered trying to force allele frequencies: " << f.chromosome << " "
                  << f.locus << " " << f.freq1 << " " << f.freq2 << "\n"
                  << std::flush;
    }
    ready = true;
    return true;
}

// A null model changes nothing. Otherwise each pool's model loci are replaced by the loci the
// model gives for that pool's index.
void PoolManager::InsertModel(StatusModel::DiseaseModel* model) {
    if (!model)
        return;
    std::vector<unsigned> list;
    for (unsigned i = 0; i < pools.size(); ++i) {
        model->GetDiseaseLoci(static_cast<int>(i), list);
        pools[i]->ResetModelLoci();
        pools[i]->SetModelLoci(&list);
    }
}

// A fresh run builds generation zero. A load reuses the expectation set by InitializeLoci when
// both the generation and the prefix match, and otherwise reads the record again. The expectation
// is cleared after success or failure, so a later load reads the record afresh.
bool PoolManager::InitializePools(unsigned startGeneration, unsigned initialSize, const char* outputPrefix,
                                  bool load, bool writeArchives, bool closePools) {
    prefix = outputPrefix ? outputPrefix : "";
    loadFailure.clear();
    if (!load && startGeneration == 0) {
        CreateInitialPopulation(initialSize, writeArchives, closePools);
        ready = true;
        return true;
    }
    // The record was read when the loci were: the archives are checked
    // against that same reading, whatever happened to the record since.
    if (expectation == Expectation::None || expectedGeneration != startGeneration || expectedPrefix != prefix)
        ExpectSavedGeneration(startGeneration);
    for (unsigned i = 0; i < pools.size(); ++i)
        if (!LoadPoolContents(prefix.c_str(), startGeneration, i, closePools)) {
            ready = false;
            expectation = Expectation::None;
            return false;
        }
    expectation = Expectation::None;
    generation = startGeneration;
    ready = true;
    return true;
}

// Only a missing or unreadable locus file becomes a false return with its reason in loadFailure.
// Any other exception from the pool passes to the caller.
bool PoolManager::LoadLoci(const char* outputPrefix, unsigned loadGeneration, unsigned index) {
    if (index >= pools.size())
        return false;
    try {
        pools[index]->LoadLoci(outputPrefix, labelMap, false);
    } catch (const Utility::Exception::FileNotFound& e) {
        std::cout << e.GetErrorMessage() << "\n" << std::flush;
        loadFailure = "Locus file " + e.GetFilename() + " cannot be read: " + Utility::UnreadableReason(e.GetFilename()) + ".";
        return false;
    }
    // A file of the generation turned up after its record was found
    // missing: no record lists it. (At generation zero a pool built on a
    // locus file of the user's reads that file, which is not the
    // generation's.)
    if (expectation == Expectation::WithoutRecord && expectedGeneration == loadGeneration &&
        !(loadGeneration == 0 && !pools[index]->GetLocusFile().empty()))
        throw Utility::Exception::General(
            NotSavedWhole(loadGeneration, PoolFileName(loadGeneration, index, outputPrefix, false, "", ".loc")));
    // The generation is set after each pool, not only after the last one.
    generation = loadGeneration;
    return true;
}

// Stops at the first failing pool. Earlier pools keep the loci they loaded.
bool PoolManager::LoadLoci(const char* outputPrefix, unsigned loadGeneration) {
    for (unsigned i = 0; i < pools.size(); ++i)
        if (!LoadLoci(outputPrefix, loadGeneration, i))
            return false;
    generation = loadGeneration;
    return true;
}

bool PoolManager::LoadPoolContents(const char* outputPrefix, unsigned loadGeneration, unsigned index,
                                   bool closePools) {
    if (index >= pools.size())
        return false;
    // For example, prefix "run", generation 5 and label "chr1" give run.5.chr1.phased.
    const std::string name = GeneratePhasedFilename(loadGeneration, index, outputPrefix, false);
    try {
        pools[index]->ReadBinaryPhased(name.c_str(), true, loadGeneration);
    } catch (const Utility::Exception::FileNotFound& e) {
        std::cout << "Exception: " << e.GetErrorMessage() << "\n" << std::flush;
        loadFailure = "Pool archive, " + e.GetFilename() + ", cannot be read: " + Utility::UnreadableReason(e.GetFilename()) + ".";
        return false;
    }
    // As with locus files, an archive that reads successfully while the record was missing means
    // the generation was not saved whole, and it is refused.
    if (expectation == Expectation::WithoutRecord && expectedGeneration == loadGeneration)
        throw Utility::Exception::General(NotSavedWhole(loadGeneration, name));
    // A saved generation always holds chromosomes: no mode can work on an
    // empty one.
    if (pools[index]->GetPoolSize() == 0)
        throw Utility::Exception::BadFileVersion(name, "Pool archive, " + name + ", cannot be read: it holds no chromosomes.");
    // Generation zero of a pool built on a locus file takes its loci from
    // that file, whose frequencies are the file's and not the generation's
    // (a seeded pool's are the counts over its seed haplotypes). They are
    // counted over the archive's chromosomes, as the run counted them for
    // generation zero's locus file, so that the models see the loaded
    // generation's frequencies at generation zero as at any other.
    if (loadGeneration == 0 && !pools[index]->GetLocusFile().empty())
        pools[index]->CalculateAlleleFrequencies(0);
    // The pool is closed only after its frequencies are counted.
    if (closePools)
        pools[index]->ClosePool(true);
    return true;
}

bool PoolManager::LoadPoolContents(const char* outputPrefix, unsigned loadGeneration, bool closePools) {
    for (unsigned i = 0; i < pools.size(); ++i)
        if (!LoadPoolContents(outputPrefix, loadGeneration, i, closePools))
            return false;
    generation = loadGeneration;
    return true;
}

void PoolManager::CreateInitialPopulation(unsigned initialSize, bool writeArchives, bool closePools) {
    // A seed file without a haplotype is refused before any pool writes its
    // generation zero, so that a refused run leaves none behind.
    for (const ChromPool* pool : pools)
        pool->RequireSeedHaplotype();
    // An earlier generation zero's record goes right before the first of
    // its files is replaced; the new one follows the last file.
    RecordRemoval removal(prefix, PoolNames());
    const Utility::Replace replacing = removal.For(generation);
    // Archives are written when asked for, and also whenever pools are to be closed.
    const bool archives = writeArchives || closePools;
    try {
        for (unsigned i = 0; i < pools.size(); ++i) {
            // Each pool builds its chromosomes before writing. The locus file is written even when
            // the archive is not.
            pools[i]->BuildPool(initialSize);
            if (archives)
                pools[i]->WriteBinaryPhased(GeneratePhasedFilename(generation, i, prefix.c_str(), false).c_str(),
                                            replacing);
            pools[i]->SaveLoci(prefix.c_str(), 0.0f, replacing);
        }
    } catch (Utility::Exception::General& e) {
        // The exception gains a note on what became of the earlier record and then propagates. No
        // new record is written.
        e.Append(removal.Outcome(generation));
        throw;
    }
    // The record is written only after every pool's files are in place, and it says whether
    // archives were saved.
    WriteGenerationRecord(prefix, generation, archives, &removal);
    ready = true;
}

// Lists files in pool order: each pool's archive (when saved) and then its locus file, with the
// identity each digest recorded.
std::vector<PlacedFile> PoolManager::PlacedFiles(bool archivesSaved) const {
    std::vector<PlacedFile> files;
    for (const ChromPool* pool : pools) {
        if (archivesSaved)
            files.push_back(PlacedFile{pool->GetArchiveDigest().name, pool->GetArchiveDigest().identity});
        files.push_back(PlacedFile{pool->GetLociDigest().name, pool->GetLociDigest().identity});
    }
    return files;
}

// Each pool becomes one entry, holding its label and the digests of its locus file and, when
// saved, its archive.
void PoolManager::WriteGenerationRecord(const std::string& filePrefix, unsigned saved, bool archivesSaved,
                                        RecordRemoval* removal) {
    GenerationRecord record;
    record.generation = saved;
    record.run = GenerationRecord::RunIdentity();
    record.archivesSaved = archivesSaved;
    for (unsigned i = 0; i < pools.size(); ++i) {
        const ChromPool& pool = *pools[i];
        GenerationRecord::Entry entry;
        entry.index = i;
        entry.label = pool.GetLabel();
        entry.loci = pool.GetLociDigest();
        if (archivesSaved)
            entry.archive = pool.GetArchiveDigest();
        // If any pool is at another generation, or its digests name files other than this
        // prefix's, the method returns without writing a record or confirming anything.
        if (pool.GetGeneration() != saved ||
            entry.loci.name != PoolFileName(saved, i, filePrefix.c_str(), false, "", ".loc") ||
            (archivesSaved && entry.archive.name != GeneratePhasedFilename(saved, i, filePrefix.c_str(), false)))
            return;
        // The record lies beside the files it lists: it names them without
        // their folder, so that a project folder can be moved or copied.
        entry.loci.name = Utility::ExtractFilename(entry.loci.name);
        entry.archive.name = Utility::ExtractFilename(entry.archive.name);
        // Only generation zero of a pool built on a locus file records that source file's digest.
        // ExpectSavedGeneration later requires it.
        if (saved == 0 && !pool.GetLocusFile().empty())
            entry.source = pool.GetSourceDigest();
        record.chromosomes.push_back(entry);
    }
    std::vector<PlacedFile> files = PlacedFiles(archivesSaved);
    // The files must still be this run's before the record is written.
    RequireOwnFiles(files, filePrefix, saved, DropStage::Recording);
    // A record there now is another run's, put in place since this drop set
    // the one saved before aside: this run's replaces it only while every
    // file is still this run's. A link puts the record in place only where
    // none is.
    const Utility::Replace place = [&](const std::string& temporary, const std::string& target) {
        if (saveObserver)
            saveObserver(GetPoolCount(), false);
        // link fails with EEXIST when a record is already there. In that case ownership is checked
        // again before renaming over it. A link that fails for any other reason falls through to
        // the rename.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return 0;
        }
        if (errno == EEXIST)
            RequireOwnFiles(files, filePrefix, saved, DropStage::Recording);
        return Utility::RenameInPlace(temporary, target);
    };
    const std::string name = GenerationRecord::FileName(filePrefix, saved);
    try {
        files.push_back(PlacedFile{name, record.Write(filePrefix, place)});
    } catch (const OtherRunSaved&) {
        // OtherRunSaved passes unchanged. Other failures gain the removal outcome when a removal
        // was given; Dump and CreateInitialPopulation always give one.
        throw;
    } catch (Utility::Exception::General& e) {
        if (removal)
            e.Append(removal->Outcome(saved));
        throw;
    }
    // Remembers what was recorded so that ConfirmRecordedGeneration can check the same files again
    // later. Each pool also notes the record's name.
    recordedPrefix = filePrefix;
    recordedGeneration = saved;
    recordedFiles = files;
    for (ChromPool* pool : pools)
        pool->SetDigestRecord(name);
    // Checks once more, now that the record is in place, that every listed file is still this
    // run's.
    ConfirmRecordedGeneration();
}

void PoolManager::ConfirmRecordedGeneration() const {
    RequireOwnFiles(recordedFiles, recordedPrefix, recordedGeneration, DropStage::Recorded);
}

// Builds the refusal text for a generation whose file exists while its record was missing. If the
// record exists now, another run finished saving during the read. Otherwise the text explains the
// missing record and, where a record was set aside, how to restore it.
std::string PoolManager::NotSavedWhole(unsigned saved, const std::string& found) const {
    const std::string record = GenerationRecord::FileName(prefix, saved);
    // The record can have been put in place since it was looked for: a drop
    // of another run was saving the generation while this run read it.
    if (Utility::FileExists(record))
        return "Generation " + std::to_string(saved) + " of " + prefix +
               " was being saved by another run while this run read it: its record, " + record +
               ", was not there when this run looked for it and is there now, with " + found +
               ". Nothing of the generation was loaded. Run again to load generation " + std::to_string(saved) +
               " as it is saved now.";
    std::string text = "Generation " + std::to_string(saved) + " of " + prefix +
                       " was not saved whole: its drop was interrupted, its files were left by another run, or they "
                       "were saved by an earlier version of Radodorur, which wrote no record. Its record, " +
                       record + ", which a drop writes once every file of the generation is in place, is missing, "
                       "while " + found + " is there: the generation's files may be those of different runs, and "
                       "they are not loaded. ";
    // A drop ended between setting the record aside and its first
    // replacement left the record of the generation saved before.
    const std::vector<std::string> aside = GenerationRecord::SetAsideRecords(prefix, saved);
    // With no set-aside record, only the general recovery advice is added.
    if (aside.empty())
        return text + GenerationRecord::Recovery(saved);
    // The last set-aside name is the one offered for renaming. The process number comes from that
    // temporary name, so the user can wait for that process to end.
    const std::string& last = aside.back();
    const std::string process = std::to_string(Utility::SafeFile::TemporaryNameProcess(record, last));
    text += "A drop of generation " + std::to_string(saved) + " set its record aside as " + last +
            (aside.size() > 1 ? " (and " + std::to_string(aside.size() - 1) + " more as " + record + ".tmp*)" : "") +
            " before it replaced a file, and has not put it back or removed it: once process " + process +
            " has ended, rename it to " + record + " to load generation " + std::to_string(saved) +
            " as saved before, which loads if no file of it was replaced since, and is refused, naming the file, if "
            "one was. Otherwise, " + GenerationRecord::RecoveryClause(saved);
    return text;
}

// Resets the expectation first, so a throw below leaves none behind.
void PoolManager::ExpectSavedGeneration(unsigned saved) {
    expectation = Expectation::None;
    const std::string name = GenerationRecord::FileName(prefix, saved);
    // The files of the generation that are there, for the messages.
    const auto present = [&](unsigned i, const char* extension) {
        const std::string file = PoolFileName(saved, i, prefix.c_str(), false, "", extension);
        return Utility::FileExists(file) ? file : std::string();
    };
    const std::string generationText = "Generation " + std::to_string(saved) + " of " + prefix;
    GenerationRecord record;
    if (!GenerationRecord::Read(prefix, saved, record)) {
        std::string found;
        // Takes the first pool, in order, whose locus file exists, and otherwise whose archive
        // exists. This file is named in the messages.
        for (unsigned i = 0; i < pools.size() && found.empty(); ++i) {
            found = present(i, ".loc");
            if (found.empty())
                found = present(i, ".phased");
        }
        if (found.empty()) {
            // Not a saved generation: the readers name the first file
            // missing, and refuse one that turns up after all.
            expectation = Expectation::WithoutRecord;
            expectedGeneration = saved;
            expectedPrefix = prefix;
            return;
        }
        // Files exist but there is no record, so the generation is refused and nothing is loaded.
        throw Utility::Exception::General(NotSavedWhole(saved, found));
    }
    // A record that lists no archives cannot be loaded. Any archive found is named as another
    // run's.
    if (!record.archivesSaved) {
        std::string found;
        for (unsigned i = 0; i < pools.size() && found.empty(); ++i)
            found = present(i, ".phased");
        throw Utility::Exception::General(
            generationText + " was saved without its archives (DUMP_GENERATION_ZERO Off): its record, " + name +
            ", lists only its locus files, so its haplotypes were not kept" +
            (found.empty() ? std::string() : ", and " + found + " is another run's") + ". Save generation " +
            std::to_string(saved) + " with DUMP_GENERATION_ZERO On (a run without -l), then load it.");
    }
    // Each pool is looked up in the record by label, not by index. The expected file names are
    // rebuilt from the current prefix and index, while the digests come from the record.
    for (unsigned i = 0; i < pools.size(); ++i) {
        ChromPool& pool = *pools[i];
        const GenerationRecord::Entry* entry = record.Find(pool.GetLabel());
        if (!entry) {
            std::string found = present(i, ".loc");
            if (found.empty())
                found = present(i, ".phased");
            throw Utility::Exception::General(
                "Chromosome " + pool.GetLabel() + " is not part of generation " + std::to_string(saved) + " of " +
                    prefix + " as it was saved: its record, " + name + ", lists " +
                    (record.chromosomes.size() == 1 ? "only the chromosome " : "the chromosomes ") + record.Labels() +
                    (found.empty() ? std::string() : "; " + found + " was written by another run") +
                    ". Load the generation with the chromosomes it was saved with. " +
                    GenerationRecord::Recovery(saved));
        }
        FileDigest archive = entry->archive;
        archive.name = GeneratePhasedFilename(saved, i, prefix.c_str(), false);
        archive.record = name;
        FileDigest loci = entry->loci;
        loci.name = PoolFileName(saved, i, prefix.c_str(), false, "", ".loc");
        loci.record = name;
        FileDigest source;
        // Generation zero of a pool built on a locus file must have been saved from a locus file
        // as well. Its recorded digest is checked against the pool's current locus file.
        if (saved == 0 && !pool.GetLocusFile().empty()) {
            if (!entry->source.Known())
                throw Utility::Exception::General(
                    "Chromosome " + pool.GetLabel() + " is built on the locus file " + pool.GetLocusFile() +
                    ", but generation 0 of " + prefix + " was not (its record, " + name +
                    ", names no locus file of it): its haplotypes do not follow that file's loci. " +
                    GenerationRecord::Recovery(saved));
            source = entry->source;
            source.name = pool.GetLocusFile();
            source.record = name;
        }
        pool.ExpectFiles(archive, loci, source);
    }
    // Only when every pool has its expected files does the expectation become Record.
    expectation = Expectation::Record;
    expectedGeneration = saved;
    expectedPrefix = prefix;
}

// A lower bound on a pool's bytes: one Locus per locus, one label-map entry per own label, and per
// chromosome its object plus one 32-bit word for every 32 loci. For example, 100 loci give 4
// words, so 10 chromosomes add 10 × (sizeof(Chromosome) + 16).
std::uint64_t PoolManager::LeastPoolBytes(std::uint64_t loci, std::uint64_t chromosomes, bool ownLabels) {
    using Utility::SaturatingAdd;
    using Utility::SaturatingMultiply;
    // Laid-out labels name the pool and a running locus number, so they
    // repeat only once that number wraps round; a locus file's labels may
    // be those of another pool.
    const std::uint64_t labelled = ownLabels ? std::min<std::uint64_t>(loci, std::uint64_t(1) << 32) : 0;
    // Rounds up to whole 32-bit words: 64 loci take 2 words and 65 take 3.
    const std::uint64_t words = loci / 32 + (loci % 32 != 0 ? 1 : 0);
    const std::uint64_t perChromosome =
        SaturatingAdd(sizeof(Chromosome), SaturatingMultiply(words, sizeof(std::uint32_t)));
    // Every product and sum saturates, so a count too large for 64 bits gives the largest value
    // instead of wrapping to a small one.
    return SaturatingAdd(SaturatingAdd(SaturatingMultiply(loci, sizeof(Locus)),
                                       SaturatingMultiply(labelled, sizeof(std::pair<const std::string, Locus>))),
                         SaturatingMultiply(chromosomes, perChromosome));
}

std::uint64_t PoolManager::LeastGenerationZeroBytes(const ChromPool& pool, unsigned initialSize) {
    // A seeded pool holds its seed file's haplotypes, whatever the size.
    const std::uint64_t chromosomes = pool.GetSeedFile().empty() ? initialSize : 0;
    // Only pools without a locus file count label-map entries for their loci.
    return LeastPoolBytes(pool.LeastLocusCount(), chromosomes, pool.GetLocusFile().empty());
}

// Finds the first locus count whose least bytes, added to otherBytes, exceed the usable memory.
ChromPool::LayoutMemory PoolManager::LayoutMemoryFor(std::uint64_t otherBytes, std::uint64_t chromosomes,
                                                     std::uint64_t usable) {
    ChromPool::LayoutMemory layout;
    layout.usable = usable;
    layout.otherBytes = otherBytes;
    layout.chromosomes = chromosomes;
    // fits never turns true again once false, because LeastPoolBytes grows with the loci. This
    // lets the binary search below stop at the boundary.
    const auto fits = [&](std::uint64_t loci) {
        return Utility::SaturatingAdd(otherBytes, LeastPoolBytes(loci, chromosomes, true)) <= usable;
    };
    // The bytes grow with the loci: search for the first count that does
    // not fit, once per pool, so that the layout compares a count a block.
    if (fits(UINT64_MAX))
        return layout;   // no limit
    // low ends at the first count that does not fit. For example, if 0 to 999 loci fit and 1000 do
    // not, lociLimit is 1000. If even 0 loci do not fit, it is 0.
    std::uint64_t low = 0, high = UINT64_MAX;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (fits(middle))
            low = middle + 1;
        else
            high = middle;
    }
    layout.lociLimit = low;
    return layout;
}

// Returns an empty string when generation zero's least bytes fit the memory. Otherwise it explains
// the overrun through the pool with the largest least bytes; on a tie the earlier pool is chosen,
// because the comparison is strict.
std::string PoolManager::GenerationZeroShortfall(unsigned initialSize, std::uint64_t memory) const {
    std::uint64_t total = 0;
    std::size_t largest = 0;
    std::uint64_t largestBytes = 0;
    for (std::size_t i = 0; i < pools.size(); ++i) {
        const std::uint64_t bytes = LeastGenerationZeroBytes(*pools[i], initialSize);
        total = Utility::SaturatingAdd(total, bytes);
        if (bytes > largestBytes) {
            largest = i;
            largestBytes = bytes;
        }
    }
    if (total <= memory)
        return std::string();

    const ChromPool& pool = *pools[largest];
    const bool laidOut = pool.GetLocusFile().empty();
    std::ostringstream text;
    text << "Generation zero cannot fit in memory: its " << pools.size()
         << (pools.size() == 1 ? " chromosome pool takes" : " chromosome pools take") << " at least " << total
         << " bytes, more than the " << memory << " bytes of memory this process can use. Chromosome "
         << pool.GetLabel() << " alone takes at least " << largestBytes << " bytes: ";
    // A laid-out pool whose loci are not made yet is explained by its block count times its least
    // loci per block.
    if (laidOut && pool.GetLocusCount() == 0 && pool.GetLayoutBlockCount() != 0)
        text << pool.GetLayoutBlockCount() << (pool.GetLayoutBlockCount() == 1 ? " block" : " blocks")
             << " (ADD_CHROMOSOME block_count) of at least "
             << pool.LeastLociPerBlock()
             << " loci each (the least min_loci_count of its DEFAULT_BLOCK and ADD_BLOCK kinds), so at least ";
    if (!laidOut && pool.GetLocusCount() == 0)
        text << "the loci of locus file " << pool.GetLocusFile() << " (not read yet)";
    else
        text << pool.LeastLocusCount() << " loci";
    if (!laidOut && pool.GetLocusCount() != 0)
        text << " (locus file " << pool.GetLocusFile() << ")";
    text << " of at least " << LeastPoolBytes(1, 0, laidOut) << " bytes each, and ";
    if (pool.GetSeedFile().empty())
        text << initialSize << " chromosomes (GROWTH_RATE initial_size)";
    else
        text << "the chromosomes of its seed file";
    text << " of at least " << sizeof(Chromosome) << " bytes and 4 bytes for every 32 loci each. Please lower "
         << (laidOut ? "the ADD_CHROMOSOME block count, the min_loci_count of DEFAULT_BLOCK or ADD_BLOCK,"
                     : "the number of loci in the locus file")
         << " or GROWTH_RATE initial_size.";
    return text.str();
}

// Does the same preparation as the start of InitializeLoci without loading anything. The label map
// is cleared because the pools' loci will be read again.
void PoolManager::SetPoolGeneration(unsigned newGeneration) {
    labelMap.clear();
    for (ChromPool* pool : pools) {
        pool->SetGeneration(newGeneration);
        pool->SetLociPending(true);
    }
}

// ----------------------------------------------- loci, frequencies, queries

bool PoolManager::ForceAlleleFrequency(unsigned chromosome, unsigned locus, float freq1, float freq2) {
    // Only queued here, so it never fails. The force is applied, or reported as failing, by the
    // fresh path of InitializeLoci.
    forcedAF.push_back(ForcedAF{chromosome, locus, freq1, freq2});
    return true;
}

// Picks freq1 in the range by scaling the random fraction r. For example, min 0.2, max 0.4 and r
// 0.5 give 0.3, so freq2 is 0.7. min equal to max gives exactly min, and min above max is refused
// without queuing anything.
bool PoolManager::ForceAlleleFreqRange(unsigned chromosome, unsigned locus, float min, float max) {
    if (min > max)
        return false;
    double r = Utility::Random::globalGenerator.drand();
    float difference = max - min;
    float f = static_cast<float>(static_cast<double>(min) + static_cast<double>(difference) * r);
    forcedAF.push_back(ForcedAF{chromosome, locus, f, 1.0f - f});
    return true;
}

// A null or empty label is refused at once. The map is filled when loci are set up or loaded.
bool PoolManager::GetLocusReference(const char* label, Locus& locus) {
    if (!label || !*label)
        return false;
    std::map<std::string, Locus>::const_iterator at = labelMap.find(label);
    if (at != labelMap.end()) {
        locus = at->second;
        return true;
    }
    // On a miss, every label in the map is printed with its chromosome.
    std::cout << " Can't find " << label << " in our map (" << labelMap.size() << "). Here is what we have\n";
    for (const auto& entry : labelMap)
        std::cout << "Locus " << entry.first << " : " << entry.second.GetChromID() << ":" << entry.second.GetLabel()
                  << "\n";
    std::cout << std::flush;
    return false;
}

// A chromosome index past the list gives false and leaves both frequencies unchanged.
bool PoolManager::GetAlleleFrequency(unsigned chromosome, unsigned locus, float& freq1, float& freq2) const {
    if (chromosome >= pools.size())
        return false;
    return pools[chromosome]->GetAlleleFrequencies(locus, freq1, freq2);
}

void PoolManager::CalculateAlleleFrequencies() {
    for (ChromPool* pool : pools)
        pool->CalculateAlleleFrequencies(0);
}

// Only the first pool's draw size counts. With no pools it is 0.
unsigned PoolManager::GetExpressionCount() const {
    if (pools.empty())
        return 0;
    return static_cast<unsigned>(pools.front()->GetDrawSize());
}

// -------------------------------------------------- reports and maintenance

std::ostream& PoolManager::GenerateReport(std::ostream& os, unsigned width) {
    // A stream width applies only to the next item written, so it is set again before each line.
    const int w = static_cast<int>(width);
    os.width(w);
    os << "Chromosome Pool Count: " << pools.size() << std::endl;
    os.width(w);
    os << "Chromosome Intialization Method:";
    if (ChromPool::UseAdamEve)
        os << "2 Founder Chromosomes\n";
    else if (ChromPool::UseEden)
        os << "2 Founders Crossed to Produce Initial Population\n";
    else
        os << "Randomized\n";
    for (ChromPool* pool : pools) {
        os.width(w);
        os << pool->GetLabel() << "\n";
        os.width(w + 5);
        os << "Loci Count: " << pool->GetLocusCount() << "\n";
        if (pool->GetDrawSize() > 0) {
            os.width(w + 5);
            os << "Expression Count: " << pool->GetDrawSize() << "\n";
        }
    }
    return os;
}

// Closes every pool with the false flag and always returns true.
bool PoolManager::Close() {
    for (ChromPool* pool : pools)
        pool->ClosePool(false);
    return true;
}

// Saves the current generation with the same removal and record steps as generation zero, but
// archives are always written.
bool PoolManager::Dump(const char* outputPrefix) {
    std::cout << "Dumping the gene pool!\n" << std::flush;
    const std::string dumpPrefix = outputPrefix ? outputPrefix : "";
    RecordRemoval removal(dumpPrefix, PoolNames());
    const Utility::Replace replacing = removal.For(generation);
    try {
        for (unsigned i = 0; i < pools.size(); ++i) {
            pools[i]->WriteBinaryPhased(GeneratePhasedFilename(generation, i, outputPrefix, false).c_str(),
                                        replacing);
            // Frequencies are recounted before each locus file is written, so the file holds the
            // pool's current counts.
            pools[i]->CalculateAlleleFrequencies(0);
            pools[i]->SaveLoci(outputPrefix, 0.0f, replacing);
        }
    } catch (Utility::Exception::General& e) {
        e.Append(removal.Outcome(generation));
        throw;
    }
    // Marks the archives as saved, so this generation can be loaded later.
    WriteGenerationRecord(dumpPrefix, generation, true, &removal);
    return true;
}

bool PoolManager::VerifyHaploview() {
    std::cout << "Haploview verification is under construction\n" << std::flush;
    return true;
}

// ------------------------------------------------------------ file names

std::string PoolManager::PoolName(unsigned index) const {
    // An index out of range gives an empty label, which leaves two dots together in the file name.
    return index < pools.size() ? pools[index]->GetLabel() : std::string();
}

std::vector<std::string> PoolManager::PoolNames() const {
    std::vector<std::string> names;
    for (const ChromPool* pool : pools)
        names.push_back(pool->GetLabel());
    return names;
}

// Builds prefix.generation.label, then ".dataset" if asked, then the number text and the
// extension. For example, "run", 2, "chr1", dataset, ".3" and ".phased" give
// run.2.chr1.dataset.3.phased. A null prefix makes the name start with the dot.
std::string PoolManager::PoolFileName(unsigned fileGeneration, unsigned index, const char* filePrefix, bool dataset,
                                      const std::string& number, const char* extension) const {
    std::ostringstream name;
    name << (filePrefix ? filePrefix : "") << "." << fileGeneration << "." << PoolName(index)
         << (dataset ? ".dataset" : "") << number << extension;
    return name.str();
}

std::string PoolManager::GenerateLocusFilename(unsigned fileGeneration, unsigned index, const char* filePrefix) const {
    return PoolFileName(fileGeneration, index, filePrefix, false, "", ".loc");
}

std::string PoolManager::GeneratePhasedFilename(unsigned fileGeneration, unsigned index, const char* filePrefix,
                                                bool dataset) const {
    return PoolFileName(fileGeneration, index, filePrefix, dataset, "", ".phased");
}

std::string PoolManager::GeneratePhasedFilename(unsigned fileGeneration, unsigned index, const char* filePrefix,
                                                int number, bool dataset) const {
    return PoolFileName(fileGeneration, index, filePrefix, dataset, "." + std::to_string(number), ".phased");
}

std::string PoolManager::GenerateMarkerInfoFilename(unsigned fileGeneration, unsigned index, const char* filePrefix,
                                                    bool dataset) const {
    return PoolFileName(fileGeneration, index, filePrefix, dataset, "", ".info");
}

std::string PoolManager::GenerateMarkerInfoFilename(unsigned fileGeneration, unsigned index, const char* filePrefix,
                                                    unsigned number, bool dataset) const {
    return PoolFileName(fileGeneration, index, filePrefix, dataset, "." + std::to_string(number), ".info");
}

// Writes each pool's archive for the current generation with the default replace step and returns
// the last name written, or an empty string when there are no pools.
std::string PoolManager::WritePhasedOverview(const char* filePrefix, bool dataset) {
    std::string last;
    for (unsigned i = 0; i < pools.size(); ++i) {
        last = GeneratePhasedFilename(generation, i, filePrefix, dataset);
        pools[i]->WriteBinaryPhased(last.c_str());
    }
    return last;
}

// --------------------------------------------------------------- sampling

bool PoolManager::PrepForSampling(const char* filePrefix, unsigned sampleGeneration,
                                  StatusModel::DiseaseModel* model) {
    // Without a model, each pool's model loci are cleared. The list is reset in that branch only;
    // with a model, filling it is left to GetDiseaseLoci.
    std::vector<unsigned> list;
    for (unsigned i = 0; i < pools.size(); ++i) {
        if (model)
            model->GetDiseaseLoci(static_cast<int>(i), list);
        else
            list.clear();
        const std::string name = GeneratePhasedFilename(sampleGeneration, i, filePrefix, false);
        pools[i]->ResetModelLoci();
        pools[i]->SetModelLoci(&list);
        // Reads each pool's archive of the sampled generation as a minimal binary. Failures are
        // not caught here, and the method always returns true.
        pools[i]->ReadMinimalBinary(name.c_str(), sampleGeneration);
    }
    return true;
}

} // namespace Simulation
