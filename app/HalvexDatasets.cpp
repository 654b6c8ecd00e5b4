// The dataset mode: every sample's datasets from the loaded generation.

#include "app/Halvex.h"

#include "datasets/Sample.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/SafeFile.h"
#include "models/PenetranceModel.h"

#include <iostream>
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
    Utility::SafeFile data(base + ".bin", std::ios::out | std::ios::binary);
    if (!data.IsOpen())
        Utility::SafeFile::ReportUnwritable(data.Target());
    std::unique_ptr<Utility::SafeFile> meta;
    if (sample->UsesMeta()) {
        meta.reset(new Utility::SafeFile(base + ".meta"));
        if (!meta->IsOpen())
            Utility::SafeFile::ReportUnwritable(meta->Target());
    }
    // A sample without meta data is handed a stream that was never opened.
    std::ofstream unopened;
    sample->WriteBinaryDataset(meta ? meta->Stream() : unopened, data.Stream());
    data.Commit();
    if (meta)
        meta->Commit();
}

} // namespace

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

    if (!cfg.status.model)
        Utility::Abort("There was no model specified. Please set up a disease model in the configuration file\n");
    PenetranceModel* model = cfg.status.LoadModel(project.c_str(), &pools);

    const unsigned generation = pools.GetGeneration();
    const std::string prefix = project + "." + std::to_string(generation);
    std::cout << "Model use: " << model->Details() << "\n" << std::flush;

    std::vector<DiseaseLocus> loci;
    for (unsigned i = 0; i < model->GetModelSize(); ++i)
        loci.push_back(model->GetLocus(i));

    for (std::size_t s = 0; s < cfg.samples.size(); ++s) {
        Sample* sample = cfg.samples[s];
        const unsigned sampleNumber = static_cast<unsigned>(s + 1);
        if (!sample->Verify(model))
            Utility::Abort("The datasets of sample " + std::to_string(sampleNumber) + " (" + sample->Details() +
                           ") cannot be drawn under the disease model " + model->Details() + ".\n");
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
            const std::string base =
                prefix + "." + std::to_string(sampleNumber) + "." + std::to_string(d) + sample->GetDescriptor();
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
