#include "app/Halvex.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(SummaryReport, HeadNamesTheRunWithEscapedTexts) {
    TestSupport::ScratchDir scratch("summary");
    std::string name;
    std::string text;
    TestSupport::Capture([&] {
        Halvex::Halvex application;
        application.cfg.general.projectName = scratch.File("p<1>");
        application.cfg.configFile = "a&b.cfg";
        std::ofstream stream;
        name = application.OpenSummaryReport(stream);
        stream.close();
        text = TestSupport::ReadFile(name);
    });
    EXPECT_EQ(name, scratch.File("p<1>") + ".Index-sampled-0.ld.html");
    EXPECT_EQ(text.substr(0, 50), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" ");
    EXPECT_NE(text.find("<TITLE> Corvanta Summary Report - " + scratch.Path() + "/p&lt;1&gt; Generation 0</TITLE>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<TR><TD>a&amp;b.cfg</TD>"), std::string::npos);
    EXPECT_NE(text.find("href='halvex.css'"), std::string::npos);
    EXPECT_NE(text.find("<TD>100000</TD></TR>\n\t</TABLE>\n\t<TABLE><CAPTION>Chromosomes</CAPTION>\n"),
              std::string::npos)
        << text;
}
