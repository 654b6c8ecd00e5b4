// The pools' settings report, which includes the settings of their LD step.

#include "genome/ChromPool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Simulation::ChromPool;

TEST(PoolSettingsReport, PoolAndLdSettings) {
    std::ostringstream report;
    report.setf(std::ios::right, std::ios::adjustfield);
    ChromPool::GenerateReport(report, 50);
    std::string text = report.str();
    EXPECT_NE(text.find(std::string(44, ' ') + "Font: FreeMonoBold.ttf\n"), std::string::npos) << text;
    // The 21 spaces plus the 29 characters of "Close Pools When not in Use: " fill the width of
    // 50, as 44 spaces plus "Font: " do above, so every label ends at column 50; 53 characters
    // take in the value and its newline.
    EXPECT_EQ(text.substr(0, 50 + 3), std::string(21, ' ') + "Close Pools When not in Use: No\n");
    EXPECT_NE(text.find("Max Distance for Pairwise LD: 500000\n"), std::string::npos);
}
