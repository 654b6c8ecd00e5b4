// The overview LD after a drop: every pool's LD step on a queue of worker
// threads, the pools' tables in the run's summary report and the locus
// report page.

#include "genome/PoolManager.h"

#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"
#include "foundation/StyleSheet.h"
#include "ld/HtmlText.h"
#include "ld/LdFileNames.h"
#include "ld/LocusSelection.h"

#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

namespace Simulation {

// Shared by the workers of one ProduceOverviewLD call. Each pool has a slot
// of its own for its table and its locus-report entries, which only the
// worker that took the pool fills; the slots are read after the join.
struct PoolManager::LdWork {
    bool closePools;
    unsigned generation;
    std::vector<std::string> tables;
    std::vector<std::unique_ptr<Visualization::LocusReport> > reports;
    // The first failure of any worker; guarded by chromPoolLock.
    std::exception_ptr failure;
};

Visualization::LocusReport& PoolManager::GetLocusReport() {
    if (!locusReport)
        locusReport = std::make_shared<Visualization::LocusReport>();
    return *locusReport;
}

void PoolManager::SetLocusSelectors(std::vector<Visualization::LocusSelection>& selections) {
    for (const Visualization::LocusSelection& selection : selections)
        GetLocusReport().AddSelection(selection);
}

unsigned PoolManager::WorkerCount() const {
    unsigned workers = simultaneousChrom == 0 ? 1 : simultaneousChrom;
    if (workers > pools.size())
        workers = static_cast<unsigned>(pools.size());
    return workers == 0 ? 1 : workers;
}

void PoolManager::LdWorker(LdWork& work) {
    ServePools(work.failure, [&](ChromPool* pool, unsigned index) {
        const std::string base = Visualization::LdStem(prefix, work.generation, pool->GetLabel());
        // A pool closed to its model loci (between drops, or after it
        // served datasets) holds no chromosomes for LD: it is read from
        // its archive and closed again after its LD step.
        const bool reload = work.closePools || pool->IsClosed();
        if (reload)
            pool->LoadArchive(GeneratePhasedFilename(work.generation, index, prefix.c_str(), false).c_str());
        std::ostringstream table;
        pool->WriteLdData(base.c_str(), table, *work.reports[index], 0.0001f);
        if (reload) {
            {
                std::lock_guard<std::mutex> hold(summaryLock);
                std::cout << pool->GetLabel() << " LD completed.\n" << std::flush;
            }
            pool->ClosePool(true);
        }
        work.tables[index] = table.str();
        return true;
    });
}

std::string PoolManager::ProduceOverviewLD(const char* projectPrefix, bool, bool closePools, std::ostream& summary,
                                           const char* growthChart) {
    const std::string project = projectPrefix ? projectPrefix : "";
    const std::string name = Visualization::LocusReportPageName(project, generation, ChromPool::fastLD);
    Visualization::LocusReport& report = GetLocusReport();
    report.Reset();
    // Every page of the pass links the style sheet.
    Utility::EnsureStyleSheet(project, ChromPool::cssFilename);

    summary << "<P><CENTER><A HREF='" << Visualization::UrlText(Utility::ExtractFilename(name))
            << "'>Locus Selection Report</A>\n"
            << "<P><CENTER><A HREF=\""
            << Visualization::UrlText(Utility::ExtractFilename(growthChart ? growthChart : "")) << "\">Growth Chart</A>\n";

    // The locus report page goes in place only once it is complete.
    Utility::SafeFile pageOut(name);
    if (!pageOut.IsOpen())
        pageOut.Commit();   // names the page and throws
    std::ostream& page = pageOut.Stream();
    page << "<HTML><HEADER><TITLE>Locus Report: Generation " << generation << (ChromPool::fastLD ? "(Sampled)" : "")
         << "</TITLE></HEADER>\n";
    if (ChromPool::fastLD)
        page << "<P><I>** This report is based on a sample drawn from a large population. Any Allele frequencies "
                "presented within the HTML document itself reflect the frequencies of the sample, not the entire "
                "population. In order to find out the frequency of alleles over the entire pool, please see the "
                "locus report at the top of the main report page.</I>\n<P>";

    LdWork work;
    work.closePools = closePools;
    work.generation = generation;
    work.tables.resize(pools.size());
    for (std::size_t i = 0; i < pools.size(); ++i)
        work.reports.emplace_back(new Visualization::LocusReport(report));   // the selections, no results
    nextPool = 0;
    const unsigned workers = WorkerCount();
    RunWorkers(workers, "LD", [this, &work] { LdWorker(work); });
    for (ChromPool* pool : pools) {
        const std::vector<std::string> failed = pool->TakeFailedLdOutputs();
        failedLdOutputs.insert(failedLdOutputs.end(), failed.begin(), failed.end());
    }
    if (work.failure)
        std::rethrow_exception(work.failure);

    // Every worker has ended: the tables and the entries go in pool order,
    // as one worker would have made them.
    for (std::size_t i = 0; i < pools.size(); ++i) {
        summary << work.tables[i];
        report.TakeResults(*work.reports[i]);
    }
    report.WriteHtmlReport(page);
    page << "</DIV>\n</BODY></HTML>\n";
    pageOut.Commit();
    return name;
}

} // namespace Simulation
