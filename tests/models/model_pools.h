/*
 * Gives each model test a fresh scratch directory and a PoolManager read from two locus files
 * written into it. SetUp writes the files, adds them as the first and second chromosome in that
 * order, and initializes the loci with their output captured. TearDown frees the pools before the
 * directory. Derived fixtures build models over pools and write their own tables into the same
 * directory with Write.
 */
#ifndef CORVANTA_TESTS_MODELS_MODEL_POOLS_H
#define CORVANTA_TESTS_MODELS_MODEL_POOLS_H

#include "genome/PoolManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace TestModels {

using TestSupport::Capture;
using TestSupport::StdoutToStderr;

// A temporary directory and two pools read from locus files written there:
//   pool 0 (chr1): rs1 0.7/0.3, rs2 0.6/0.4, rs3 0.705/0.295, rs4 0.72/0.28
//   pool 1 (chr2): rs10 0.8/0.2
class ModelPools : public testing::Test {
protected:
    void SetUp() override {
        scratch.reset(new TestSupport::ScratchDir("modelpools"));
        // An empty path would put the locus files outside any scratch directory, so SetUp stops
        // here.
        ASSERT_FALSE(scratch->Path().empty());
        dir = scratch->Path();
        const std::string head = "Locus Log\n4 Loci\nheader\n";
        const std::string chr1 = Write("chr1.loc", head +
                                                       "rs1 0.7 0.3 0.01 100 a\n"
                                                       "rs2 0.6 0.4 0.01 200 b\n"
                                                       "rs3 0.705 0.295 0.01 300 c\n"
                                                       "rs4 0.72 0.28 0.01 400 d\n");
        const std::string chr2 = Write("chr2.loc", head + "rs10 0.8 0.2 0.01 100 e\n");
        pools.reset(new Simulation::PoolManager());
        pools->AddChromosome(chr1.c_str(), "chr1");
        pools->AddChromosome(chr2.c_str(), "chr2");
        Capture([&] { ASSERT_TRUE(pools->InitializeLoci(0, (dir + "/run").c_str(), false)); });
    }

    void TearDown() override {
        // The pools are released before the scratch directory they were read from.
        pools.reset();
        scratch.reset();
    }

    // Writes the text to a file in the directory and returns its path.
    std::string Write(const std::string& name, const std::string& text) { return scratch->Write(name, text); }

    std::unique_ptr<TestSupport::ScratchDir> scratch;

    std::string dir;
    std::unique_ptr<Simulation::PoolManager> pools;
};

} // namespace TestModels

#endif
