// The dataset mode: every sample's datasets from the loaded generation.

#include "app/Halvex.h"

#include "datasets/ClassChances.h"
#include "datasets/Sample.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/SafeFile.h"
#include "foundation/Saturating.h"
#include "foundation/UsableMemory.h"
#include "genome/Individual.h"
#include "models/PenFileModel.h"
#include "models/PenetranceModel.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Halvex {

using Simulation::PoolManager;
using Simulation::Sample;
using Simulation::StatusModel::DiseaseLocus;
using Simulation::StatusModel::PenetranceModel;

namespace {

// Writes the binary dataset of the sample's current individuals: the ".bin"
// file, and the ".meta" file beside it for the kinds that use one.
void WriteBinaryFiles(Sample* sample, const std::string& base) {
    const std::vector<std::string> files = Config::DatasetFiles(base, *sample, true);
    Utility::SafeFile data(files.front(), std::ios::out | std::ios::binary);
    if (!data.IsOpen())
        Utility::SafeFile::ReportUnwritable(data.Target());
    std::unique_ptr<Utility::SafeFile> meta;
    if (files.size() > 1) {
        meta.reset(new Utility::SafeFile(files[1]));
        if (!meta->IsOpen())
            Utility::SafeFile::ReportUnwritable(meta->Target());
    }
    // A sample without meta data is handed a stream with nowhere to write.
    std::ostream unopened(nullptr);
    sample->WriteBinaryDataset(meta ? meta->Stream() : unopened, data.Stream());
    data.Commit();
    if (meta)
        meta->Commit();
}

} // namespace

std::string Config::DatasetName(const std::string& project, unsigned generation, unsigned sample, unsigned dataset,
                                Sample& kind) {
    return project + "." + std::to_string(generation) + "." + std::to_string(sample) + "." +
           std::to_string(dataset) + kind.GetDescriptor();
}

std::vector<std::string> Config::DatasetFiles(const std::string& name, Sample& kind, bool binary) {
    if (binary) {
        std::vector<std::string> files = {name + ".bin"};
        if (kind.UsesMeta())
            files.push_back(name + ".meta");
        return files;
    }
    std::vector<std::string> files = {name};
    const std::vector<std::string> details = kind.SnpDetailFiles(name);
    files.insert(files.end(), details.begin(), details.end());
    return files;
}

void Halvex::CheckSampleDemands() {
    PoolManager& pools = cfg.pools;
    // The smallest pool bounds the run: every kept individual holds a pair of
    // its chromosomes (ordered, the same one twice allowed) that no other
    // individual of the run may hold, so a pool of N chromosomes can serve
    // at most N x N individuals over all samples and datasets.
    unsigned smallest = 0;
    std::uint64_t pairs = std::numeric_limits<std::uint64_t>::max();
    // What an individual and a reserved pair take at the least: the object
    // and both haplotypes' bits in every pool; a set entry (the pair and a
    // link) in every pool.
    std::uint64_t perIndividual = sizeof(Simulation::Individual);
    for (unsigned p = 0; p < pools.GetPoolCount(); ++p) {
        const Simulation::ChromPool* pool = pools.GetChromosome(p);
        if (!pool)
            break;
        const std::uint64_t size = pool->GetDrawSize();
        if (Utility::SaturatingMultiply(size, size) < pairs) {
            pairs = Utility::SaturatingMultiply(size, size);
            smallest = p;
        }
        perIndividual += 2 * (sizeof(Simulation::Chromosome) + (pool->GetLocusCount() + 7) / 8);
    }
    const std::uint64_t perPair = (sizeof(std::uint64_t) + sizeof(void*)) * pools.GetPoolCount();
    const std::uint64_t memory = Utility::UsableMemory();

    std::uint64_t reserved = 0;
    for (std::size_t s = 0; s < cfg.samples.size() && cfg.datasetCount > 0; ++s) {
        Sample* sample = cfg.samples[s];
        const Sample::Demand demand = sample->GetDemand();
        const std::uint64_t byRun = Utility::SaturatingMultiply(demand.reserved, cfg.datasetCount);
        reserved = Utility::SaturatingAdd(reserved, byRun);
        std::ostringstream head;
        head << "Sample " << s + 1 << " (" << sample->Details() << "):\n\t" << cfg.DatasetLines(sample) << "\n";
        if (reserved > pairs) {
            const Simulation::ChromPool* pool = pools.GetChromosome(smallest);
            std::ostringstream message;
            message << head.str() << "Its " << cfg.datasetCount << " datasets draw " << demand.reserved
                    << " individuals each from the pools, " << reserved
                    << " with the samples before it, and every one holds a pair of chromosomes of every pool "
                       "that no other individual of the run may hold; but pool "
                    << smallest + 1 << " (" << (pool ? pool->GetLabel() : std::string()) << ") of "
                    << (pool ? pool->GetDrawSize() : 0) << " chromosomes holds only " << pairs
                    << " pairs. Please lower the counts of the DATASET lines or DATASET_COUNT, or draw from larger "
                       "pools.\n";
            Utility::Abort(message.str());
        }
        const std::uint64_t need = Utility::SaturatingAdd(Utility::SaturatingMultiply(demand.held, perIndividual),
                                                          Utility::SaturatingMultiply(reserved, perPair));
        if (need > memory) {
            std::ostringstream message;
            message << head.str() << "Each of its datasets holds " << demand.held << " individuals at once, of at "
                    << "least " << perIndividual << " bytes each, and with the samples before it the run reserves "
                    << reserved << " pairs of chromosomes in the pools, of at least " << perPair
                    << " bytes each: at least " << need << " bytes, more than the " << memory
                    << " bytes of memory this process can use. Please lower the counts of the DATASET lines or "
                       "DATASET_COUNT.\n";
            Utility::Abort(message.str());
        }
    }
}

void Halvex::WriteDatasets() {
    PoolManager& pools = cfg.pools;
    const std::string& project = cfg.general.projectName;

    const unsigned size = pools.GetExpressionCount();
    if (size < minDatasetPool)
        Utility::Abort("Error. Pool size is too small. Please adjust the growth rate so that the pool from which the "
                       "datasets are generated has at least 35,000 individuals. We recommend populations of over "
                       "65K, when possible- and even higher in the event of extremely rare diseases.\n");
    if (size < recommendedDatasetPool)
        std::cout << "Warning!\nThe current population is: " << size
                  << ". We highly recommend large populations to ensure as little redundant genetic information as "
                     "possible. \n"
                  << std::flush;

    CheckSampleDemands();

    if (!cfg.status.model)
        Utility::Abort("There was no model specified. Please set up a disease model in the configuration file\n");
    // A penetrance table (PENTABLE, TALVIK) that gives one status only is
    // refused after the samples have been checked against it: a sample
    // whose quota it cannot fill is refused naming the sample, the class and
    // its chance. (The continuous kind reads a mean table instead.)
    Simulation::StatusModel::PenFileModel* table = nullptr;
    if (!cfg.status.model->IsContinuous())
        table = dynamic_cast<Simulation::StatusModel::PenFileModel*>(cfg.status.model);
    if (table)
        table->DeferStatusCheck();
    PenetranceModel* model = cfg.status.LoadModel(project.c_str(), &pools);

    const unsigned generation = pools.GetGeneration();
    std::cout << "Model use: " << model->Details() << "\n" << std::flush;

    std::vector<DiseaseLocus> loci;
    for (unsigned i = 0; i < model->GetModelSize(); ++i)
        loci.push_back(model->GetLocus(i));

    // Every sample is checked against the model before the first dataset is
    // drawn: its kind, then its quotas against what the model and the pools
    // make possible.
    const Simulation::ClassChances chances = Simulation::ClassChances::Of(pools, *model);
    for (std::size_t s = 0; s < cfg.samples.size(); ++s) {
        Sample* sample = cfg.samples[s];
        if (!sample->Verify(model))
            Utility::Abort("The datasets of sample " + std::to_string(s + 1) + " (" + sample->Details() +
                           ") cannot be drawn under the disease model " + model->Details() + ".\n");
        sample->CheckChances(chances);
    }
    if (table)
        table->CheckBothStatuses();

    for (std::size_t s = 0; s < cfg.samples.size(); ++s) {
        Sample* sample = cfg.samples[s];
        const unsigned sampleNumber = static_cast<unsigned>(s + 1);
        std::cout << "\n\nWriting datasets for sample " << sample->Details() << "\n" << std::flush;
        for (unsigned d = 1; d <= cfg.datasetCount; ++d) {
            std::cout << "*" << std::flush;
            sample->BuildSample(pools, model);
            sample->AppendGenotypeCountsToReport(loci);
            sample->ApplyPhenocopyError(&pools, model);

            unsigned failed = 0;
            bool resolved = false;
            std::string problem;
            try {
                resolved = pools.ResolveGenotypes(project.c_str(), generation, sample, model, &failed);
            } catch (const Utility::Exception::Base& e) {
                problem = e.GetErrorMessage() + "\n";
            }
            if (!resolved) {
                const Simulation::ChromPool* pool = pools.GetChromosome(failed);
                std::ostringstream message;
                message << problem << "\nUnable to complete dataset " << d << " of sample " << sampleNumber << " ("
                        << sample->Details() << "): the archive of generation " << generation << " of pool "
                        << failed + 1 << " (" << (pool ? pool->GetLabel() : std::string()) << "), "
                        << pools.GeneratePhasedFilename(generation, failed, project.c_str(), false)
                        << ", could not be read or does not hold the chromosomes drawn from it. No file of this "
                           "dataset was written.\n";
                Utility::Abort(message.str());
            }
            sample->ApplyErrors(&pools);

            std::vector<unsigned> counts(4 * static_cast<std::size_t>(sample->GetSnpCount()), 0u);
            const std::string base = Config::DatasetName(project, generation, sampleNumber, d, *sample);
            try {
                if (cfg.binaryDatasets) {
                    WriteBinaryFiles(sample, base);
                } else {
                    sample->WriteSnpDetails(base.c_str(), &pools);
                    sample->WriteDataset(base.c_str(), counts.empty() ? nullptr : counts.data());
                }
            } catch (const Utility::Exception::FileNotWritable&) {
                // Reported by the writer; the run goes on but has failed.
                std::cout << "Dataset " << d << " of sample " << sampleNumber << " could not be written.\n"
                          << std::flush;
                exitStatus = 1;
            }
            sample->Purge();
        }
        std::cout << "\n";
        sample->ReportGenotypeCounts(loci, std::cout);
        std::cout << std::flush;
    }
}

} // namespace Halvex
