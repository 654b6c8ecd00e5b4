/*
 * Tests LineParser and ConfigurationParser. LineParser reads a file or an open stream line by line
 * into an AsciiParser, blanking comments, optionally keeping the raw commented lines, cutting
 * overlong lines and reporting paths it cannot read. ConfigurationParser splits each taken line
 * into a keyword and value for SetValues; its static GetBoolean and CountColumns are also checked.
 * Each TempDirTest writes its inputs into a fresh scratch folder.
 */
#include "foundation/LineParser.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using Utility::ConfigurationParser;
using Utility::LineParser;

namespace {

// A fresh scratch folder per test.
class TempDirTest : public testing::Test {
protected:
    // Returns whatever scratch.Write returns, which the tests then use as the path to parse.
    std::string Write(const std::string& name, const std::string& content) { return scratch.Write(name, content); }

    // scratch must be declared before dir, because dir is initialised from scratch.Path() and
    // members are constructed in declaration order.
    TestSupport::ScratchDir scratch{"lineparser"};
    const std::string dir = scratch.Path();
};

// Records every line; takes the non-empty ones.
struct RecordingSink : Utility::AsciiParser {
    // Each line's text as received, with the number the parser gave it.
    std::vector<std::pair<std::string, unsigned>> lines;
    // Returning false for an empty line lets the tests check that Parse's result counts only the
    // lines a sink took.
    bool ParseLine(const char* line, unsigned lineNo) override {
        lines.emplace_back(line, lineNo);
        return line[0] != '\0';
    }
};

using LineParserTest = TempDirTest;
using ConfigurationParserTest = TempDirTest;

} // namespace

// Each case gives the text, the comment character (0 for none), whether comments are kept, the
// expected lines and the expected GetComments text.
TEST_F(LineParserTest, LinesNumbersCommentsAndLongLines) {
    const std::string cap(LineParser::maxLineLength, 'x');
    struct Case {
        const char* label;
        std::string content;
        char commentChar;
        bool keepComments;
        // The expected lines, with the first numbered 0.
        std::vector<std::string> lines;   // numbered 0, 1, ...
        // The raw lines that held a comment, each ending with a line feed; empty unless
        // keepComments is set.
        std::string comments;
    };
    // Blanking keeps a line's length. In "SEED 5 # fixed seed" (19 characters), the comment is
    // replaced by a line feed and 11 spaces, giving 7 + 1 + 11 = 19. A line of exactly
    // maxLineLength is whole. Any longer line is cut to that length, its rest up to the line feed
    // is dropped (including a comment past the cut), and reading goes on. A final line feed, like
    // an empty file, yields one extra empty line.
    const Case cases[] = {
        {"final line feed gives an extra empty line", "a\nb\n", 0, false, {"a", "b", ""}, ""},
        {"no final line feed", "a\nb", 0, false, {"a", "b"}, ""},
        {"empty file", "", 0, false, {""}, ""},
        {"blank lines and carriage returns kept", "a\r\n\r\n\nb", 0, false, {"a\r", "\r", "", "b"}, ""},
        {"comment blanked to the line's length", "SEED 5 # fixed seed", '#', false,
         {"SEED 5 \n" + std::string(11, ' ')}, ""},
        {"kept comments are the raw lines", "#top\nA 1\nB 2 #x#y\n", '#', true,
         {"\n   ", "A 1", "B 2 \n   ", ""}, "#top\nB 2 #x#y\n"},
        {"comment character at the end of a line", "A#\n", '#', false, {"A\n", ""}, ""},
        {"no comment character: '#' is text", "A # 1", 0, true, {"A # 1"}, ""},
        {"line of the maximal length", cap + "\nb", 0, false, {cap, "b"}, ""},
        {"overlong line is cut, reading goes on", cap + "yyyy\nb\n", 0, false, {cap, "b", ""}, ""},
        {"overlong line cut before its comment", cap + "#c\nb", '#', true, {cap, "b"}, ""},
        {"overlong last line without line feed", cap + "yy", 0, false, {cap}, ""},
        {"overlong last line with line feed", cap + "yy\n", 0, false, {cap, ""}, ""},
    };
    // Every case is checked twice, once through a file path and once through an open stream, and
    // both must agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("in.txt", c.content);
        LineParser parser(c.commentChar);
        RecordingSink sink;
        const int taken = parser.Parse(path.c_str(), &sink, c.keepComments);

        std::vector<std::pair<std::string, unsigned>> expected;
        int nonEmpty = 0;
        // The expected pairs are numbered in order, and only non-empty lines count, because
        // RecordingSink refuses empty ones.
        for (size_t i = 0; i < c.lines.size(); ++i) {
            expected.emplace_back(c.lines[i], static_cast<unsigned>(i));
            nonEmpty += c.lines[i].empty() ? 0 : 1;
        }
        EXPECT_EQ(expected, sink.lines);
        EXPECT_EQ(nonEmpty, taken);
        EXPECT_EQ(c.comments, parser.GetComments());

        // An open stream over the same text reads alike.
        std::istringstream in(c.content);
        LineParser streamParser(c.commentChar);
        RecordingSink streamSink;
        // The stream overload also takes the path as the name it reads for.
        EXPECT_EQ(nonEmpty, streamParser.Parse(in, path, &streamSink, c.keepComments));
        EXPECT_EQ(expected, streamSink.lines);
        EXPECT_EQ(c.comments, streamParser.GetComments());
    }
}

// One parser collects comments across all its Parse calls, but only from calls with keepComments
// set, so the comment in two.txt is lost.
TEST_F(LineParserTest, KeptCommentsAccumulateOverFiles) {
    LineParser parser('#');
    RecordingSink sink;
    parser.Parse(Write("one.txt", "# one").c_str(), &sink, true);
    parser.Parse(Write("two.txt", "# two").c_str(), &sink, false);
    parser.Parse(Write("three.txt", "x # three").c_str(), &sink, true);
    EXPECT_EQ("# one\nx # three\n", parser.GetComments());
}

// Each unreadable path prints "wasn't opened" to standard output and "Exception created" to
// standard error, then throws FileNotFound before any line reaches the sink. An empty path counts
// as not found, while a folder gets its own message.
TEST_F(LineParserTest, UnreadablePathsReportAndThrowFileNotFound) {
    std::filesystem::create_directory(dir + "/sub");
    // A path that names nothing is not found; a folder is there, and is
    // said to be one.
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/missing.cfg", "The file, " + dir + "/missing.cfg, couldn't be found. "},
        {dir + "/sub", "The file, " + dir + "/sub, cannot be read: it is a folder."},
        {std::string(), "The file, , couldn't be found. "},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        LineParser parser('#');
        RecordingSink sink;
        // Both streams are captured before Parse, because one message comes from the parser and
        // the other is printed to standard error, as the exception is thrown.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Stays "none" if nothing is thrown, so the message check then fails.
        std::string message = "none";
        try {
            parser.Parse(path.c_str(), &sink);
        } catch (const Utility::Exception::FileNotFound& e) {
            message = e.GetErrorMessage();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ("File `" + path + "` wasn't opened\n", out);
        EXPECT_EQ("Exception created\n", err);
        EXPECT_EQ(expected, message);
        EXPECT_TRUE(sink.lines.empty());
    }
}

namespace {

// The three arguments of one SetValues call; operator== and PrintTo let gtest compare vectors of
// calls and print them on failure.
struct Call {
    std::string keyword, value, line;
    bool operator==(const Call& o) const {
        return keyword == o.keyword && value == o.value && line == o.line;
    }
};

void PrintTo(const Call& c, std::ostream* os) {
    *os << "{" << c.keyword << "|" << c.value << "|" << c.line << "}";
}

// Records SetValues calls and refuses every keyword.
struct RecordingConfig : ConfigurationParser {
    std::vector<Call> calls;
    void GenerateReport(std::ostream&) override {}
    // Returning false refuses the keyword, and the result of Parse shows the line is still
    // counted.
    bool SetValues(const char* keyword, const char* value, const char* line) override {
        calls.push_back({keyword, value, line});
        return false;
    }
    bool Validate() override { return true; }
};

} // namespace

// Only lines whose first character is a letter reach SetValues here. Lines starting with spaces, a
// tab, a digit, '-', '[', '_' or a non-ASCII byte are dropped, as is the comment-only line. The
// keyword and value are the first two words, with spaces, tabs or a carriage return between words;
// further words are dropped, NO_FAST_LD gets an empty value, and the line argument is the raw,
// comment-blanked line.
TEST_F(ConfigurationParserTest, KeywordLinesThroughTheLineParser) {
    const std::string path = Write("run.cfg",
                                   "SEED 5 # fixed seed\n"
                                   "  SEED 6\n"
                                   "seed 7\n"
                                   "NO_FAST_LD\n"
                                   "# comment only\n"
                                   "\tTAB 1\n"
                                   "9LIVES 1\n"
                                   "-x 1\n"
                                   "[x] 1\n"
                                   "_x 1\n"
                                   "\xC3\xA9t\xC3\xA9 1\n"
                                   "Key\tvalue  extra words\n"
                                   "zeta 1\r\n");
    RecordingConfig config;
    LineParser parser('#');
    const int taken = parser.Parse(path.c_str(), &config);

    const std::vector<Call> expected = {
        {"SEED", "5", "SEED 5 \n" + std::string(11, ' ')},
        {"seed", "7", "seed 7"},
        {"NO_FAST_LD", "", "NO_FAST_LD"},
        {"Key", "value", "Key\tvalue  extra words"},
        {"zeta", "1", "zeta 1\r"},
    };
    EXPECT_EQ(expected, config.calls);
    EXPECT_EQ(5, taken);   // counted although SetValues refused every one
}

// GetBoolean accepts exactly ON, on, On, YES and Yes; other casings, TRUE, 1, a trailing space, an
// empty string and null are all false.
TEST(ConfigurationParser, GetBooleanAndCountColumns) {
    const std::pair<const char*, bool> booleans[] = {
        {"ON", true},  {"on", true},   {"On", true},   {"YES", true}, {"Yes", true},
        {"oN", false}, {"ON ", false}, {"yes", false}, {"TRUE", false}, {"1", false},
        {"", false},   {"OFF", false}, {nullptr, false},
    };
    for (const auto& b : booleans)
        EXPECT_EQ(b.second, ConfigurationParser::GetBoolean(b.first)) << (b.first ? b.first : "(null)");

    // Words are split on spaces, tabs, carriage returns and line feeds, and runs of these count
    // once. As the cases show, the token xvx is not counted. The static member and the free
    // function on std::string must agree, and null counts 0.
    const std::pair<const char*, unsigned> columns[] = {
        {"", 0},        {"   \t ", 0},   {"xvx", 0},          {"a b\tc", 3},
        {"a xvx b", 2}, {"  a  b  ", 2}, {"a\r\nb\n", 2},     {"ADD_BLOCK 1 2 3 4 5 6 7", 8},
    };
    for (const auto& c : columns) {
        EXPECT_EQ(c.second, ConfigurationParser::CountColumns(c.first)) << "[" << c.first << "]";
        EXPECT_EQ(c.second, Utility::CountColumns(std::string(c.first))) << "[" << c.first << "]";
    }
    EXPECT_EQ(0u, ConfigurationParser::CountColumns(nullptr));
}
