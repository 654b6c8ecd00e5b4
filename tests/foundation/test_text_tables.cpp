/*
 * Checks the line sinks that LineParser feeds and the AsciiLog writer. Each parser test writes a
 * small text into its own scratch folder through TextFile, runs LineParser::Parse with one sink,
 * then compares the count Parse returns with what the sink gathered. The AsciiLog tests capture
 * standard output or read the log file back to see which writes got through.
 */
#include "foundation/BasicLog.h"
#include "foundation/Exception.h"
#include "foundation/LineParser.h"
#include "foundation/TextTables.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One text file in a scratch folder of its own.
class TextFile {
public:
    TextFile(const std::string& name, const std::string& content) : path(scratch.Write(name, content)) {}
    const char* c_str() const { return path.c_str(); }
    // Declared before path so it is built first; path's initializer writes into it.
    TestSupport::ScratchDir scratch{"texttables"};
    std::string path;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path.c_str());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(TextTables, FileToArrayKeepsEveryLine) {
    TextFile file("tt_array.txt", "a b\n\nc\n");
    Utility::FileToArray sink;
    // The newline ending "c" leaves a fourth, empty line, and that line is kept too.
    EXPECT_EQ(Utility::LineParser().Parse(file.c_str(), &sink), 4);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"a b", "", "c", ""}));
}

TEST(TextTables, FileToMapCollectsValuesPerKey) {
    TextFile file("tt_map.txt", "a 1 2\nb\n\na\t3\n");
    Utility::FileToMap sink;
    // Three lines count: "a 1 2", "b" and "a\t3"; the blank line does not. A repeated key appends
    // its values, and keys keeps only the first time a key is seen.
    EXPECT_EQ(Utility::LineParser().Parse(file.c_str(), &sink), 3);
    EXPECT_EQ(sink.keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sink.table["a"], (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_EQ(sink.table.count("b"), 1u);
    EXPECT_TRUE(sink.table["b"].empty());
    EXPECT_EQ(sink.table.size(), 2u);
    // A comment line starts with a line feed once cut.
    EXPECT_FALSE(sink.ParseLine("\n  ", 9));
}

TEST(TextTables, BasicLineCounterSkipsEmptyAndCommentLines) {
    TextFile file("tt_count.txt", "x\n#y\n/z\n\nw\n");
    Utility::BasicLineCounter sink;
    // Only "x" and "w" count: lines starting with '#' or '/', and the empty line, are skipped.
    EXPECT_EQ(Utility::LineParser().Parse(file.c_str(), &sink), 2);
}

class TokenSink : public Utility::ArrayedTextParser {
public:
    // Returning false for a line with no tokens lets the tests tell empty lines apart.
    bool ParseTokens(std::vector<std::string>& tokens, unsigned lineNo) override {
        seen.push_back(tokens);
        lines.push_back(lineNo);
        return !tokens.empty();
    }
    std::vector<std::vector<std::string> > seen;
    std::vector<unsigned> lines;
};

TEST(TextTables, ArrayedTextParserSplitsAtBlanksTabsCommasAndReturns) {
    TokenSink sink;
    // Two commas in a row give no empty token.
    EXPECT_TRUE(sink.ParseLine("a,,b c", 3));
    EXPECT_TRUE(sink.ParseLine("\tx\r,y \r", 4));
    EXPECT_FALSE(sink.ParseLine(" ,\t", 5));
    EXPECT_FALSE(sink.ParseLine("", 6));
    EXPECT_EQ(sink.seen, (std::vector<std::vector<std::string> >{{"a", "b", "c"}, {"x", "y"}, {}}));
    EXPECT_EQ(sink.lines, (std::vector<unsigned>{3, 4, 5}));
}

TEST(TextTables, ExclusionListMarksOnlyIndicesInsideTheBitSet) {
    boost::dynamic_bitset<> bits(4);
    Utility::ExclusionList mark(bits, true);
    const char* lines[] = {"1", "  +4 trailing", "0", "5", "-1", "abc", "99999999999999999999",
                           "-99999999999999999999"};
    for (const char* line : lines)
        EXPECT_TRUE(mark.ParseLine(line, 0)) << line;
    EXPECT_FALSE(mark.ParseLine("", 0));
    // The string is read highest bit first, so bits 0 and 3 are set, from "1" and "+4". So indices
    // start at 1, and text after the number is ignored. Zero, 5, negative, non-numeric and
    // overflowing lines change nothing but are still accepted.
    EXPECT_EQ(bits, boost::dynamic_bitset<>(std::string("1001")));

    Utility::ExclusionList unmark(bits, false);
    EXPECT_TRUE(unmark.ParseLine("4", 0));
    EXPECT_EQ(bits, boost::dynamic_bitset<>(std::string("0001")));

    boost::dynamic_bitset<> none;
    Utility::ExclusionList empty(none);
    // With an empty bitset every index falls outside it, yet the line is still accepted.
    EXPECT_TRUE(empty.ParseLine("1", 0));
    EXPECT_TRUE(none.empty());
}

TEST(AsciiLog, FilenameAndPlainWrite) {
    Utility::AsciiLog console;
    EXPECT_EQ(console.GetFilename(), "Standard Out\n");
    EXPECT_EQ(console.GetStream(), &std::cout);
    testing::internal::CaptureStdout();
    // Without a level the text goes out as is, with its '%' signs unformatted.
    console.Write("100% plain %i\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% plain %i\n");

    TestSupport::ScratchDir scratch("asciilog");
    const std::string path = scratch.File("tt_log.txt");
    {
        Utility::AsciiLog log(path.c_str(), 1);
        EXPECT_EQ(log.GetFilename(), path);
        log.Write("first\n");
        log.Write(1, "n=%i\n", 7);
        log.CloseFile();
        EXPECT_EQ(log.GetStream(), nullptr);
        // Once CloseFile has run the stream is null, and later writes of either form are dropped
        // without error.
        log.Write("dropped\n");
        log.Write(0, "dropped %i\n", 1);
    }
    EXPECT_EQ(ReadAll(path), "first\nn=7\n");

    const std::string missing = scratch.File("no_such_dir/log.txt");
    EXPECT_THROW(Utility::AsciiLog(missing.c_str()), Utility::Exception::FileNotWritable);
}

TEST(AsciiLog, FormattedWrite) {
    Utility::AsciiLog log(2);
    testing::internal::CaptureStdout();
    // %i takes -3 and %d prints 2.5. With no arguments left, the rest is copied as written,
    // including "%%".
    log.Write(2, "i=%i d=%d 100%% %s %x end%", -3, 2.5);
    log.Write(3, "above the level %i\n", 1);
    log.Write(0, "|%i%i|\n", 1, 2);
    *log.GetStream() << std::hex;
    // The stream's hex flag applies, so -1 comes out as ffffffff.
    log.Write(0, "%i\n", -1);
    *log.GetStream() << std::dec;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "i=-3 d=2.5 100%% %s %x end%|12|\nffffffff\n");
}

} // namespace
