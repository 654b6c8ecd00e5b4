/*
 * Tests the Utility file helpers: path splitting, quote stripping, tokenizing, existence checks,
 * filename parsing from streams and line reading with a length limit. Most tests run a table of
 * cases through one helper and compare every output, with SCOPED_TRACE naming the input on
 * failure. Two stream buffers stand in for awkward inputs. FailingBuf goes bad after its text, and
 * EndlessBuf never ends. They check that ParseFilename and ReadLine stop on a stream that fails or
 * runs forever.
 */
#include "foundation/FileHelpers.h"

#include "foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

using namespace Utility;

TEST(FileHelpers, NameSplitting) {
    struct Case {
        std::string path, filename, base, extension;
    };
    // These cases show that ExtractExtension returns the text after the last dot, even across a
    // separator as in "dir.old/file". With no dot it returns the whole path. Filename and base
    // start after the last slash or backslash.
    const Case cases[] = {
        {"dir\\sub/name.tar.gz", "name.tar.gz", "name.tar", "gz"},
        {".hidden", ".hidden", "", "hidden"},
        {"dir/", "", "", "dir/"},
        {"dir\\", "", "", "dir\\"},
        {"README", "README", "README", "README"},
        {"dir.old/file", "file", "file", "old/file"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.filename, ExtractFilename(c.path));
        EXPECT_EQ(c.base, ExtractBaseFilename(c.path));
        EXPECT_EQ(c.extension, ExtractExtension(c.path));
    }
    // seperators holds the backslash and the slash, the two characters the splitting treats as
    // directory separators.
    EXPECT_EQ("\\/", seperators);
}

TEST(FileHelpers, SplitIntoComponents) {
    struct Case {
        std::string path, directory, base, extension;
    };
    // Unlike ExtractExtension, SplitIntoComponents gives an empty extension when there is no dot
    // ("run"). When the last dot lies in a directory name, no directory is split off.
    const Case cases[] = {
        {"/data/run.cfg", "/data/", "run", "cfg"},
        {"run", "", "run", ""},
        {"a.d/file", "", "a", "d/file"},      // the dot is looked for first
        {"c:\\x\\y.tar.gz", "c:\\x\\", "y.tar", "gz"},
        {"dir/", "dir/", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The outputs start as "?" so that a case passes only if each output is overwritten,
        // including with an empty string.
        std::string d = "?", b = "?", e = "?";
        SplitIntoComponents(c.path, d, b, e);
        EXPECT_EQ(c.directory, d);
        EXPECT_EQ(c.base, b);
        EXPECT_EQ(c.extension, e);
    }
    std::string same = "/data/run.cfg", b, e;
    // With the same string as path and directory output, base and extension must still come out of
    // the original path.
    SplitIntoComponents(same, same, b, e);   // output aliasing the input
    EXPECT_EQ("/data/", same);
    EXPECT_EQ("run", b);
    EXPECT_EQ("cfg", e);
}

TEST(FileHelpers, QuotesAndTokens) {
    // StripQuotes removes at most one leading and one trailing quote. Three quotes leave one, a
    // lone quote leaves nothing, and an inner quote as in a"b is kept.
    const std::pair<std::string, std::string> strip[] = {
        {"\"", ""}, {"\"\"", ""}, {"name\"", "name"}, {"\"name", "name"},
        {"\"my file\"", "my file"}, {"a\"b", "a\"b"}, {"", ""}, {"\"\"\"", "\""},
    };
    for (const auto& s : strip)
        EXPECT_EQ(s.second, StripQuotes(s.first)) << s.first;

    // EscapeSpaces quotes every input, spaces or not, so an empty name becomes a pair of quotes.
    EXPECT_EQ("\"my file\"", EscapeSpaces("my file"));
    EXPECT_EQ("\"plain\"", EscapeSpaces("plain"));
    EXPECT_EQ("\"\"", EscapeSpaces(""));

    struct Tok {
        std::string text, delimiters;
        std::vector<std::string> pieces;
    };
    // Empty pieces between adjacent delimiters are dropped, and an empty delimiter set keeps the
    // text whole. The output starts as "stale", so these cases also require TokenizeString to
    // clear it first.
    const Tok toks[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"1 2\t3,4\r", " \t,\r", {"1", "2", "3", "4"}},
        {"abc", ",", {"abc"}},
        {"abc", "", {"abc"}},
        {",,,", ",", {}},
        {"", ",", {}},
    };
    for (const Tok& t : toks) {
        std::vector<std::string> out = {"stale"};
        TokenizeString(t.text, out, t.delimiters);
        EXPECT_EQ(t.pieces, out) << t.text;
    }
}

TEST(FileHelpers, FileExists) {
    TestSupport::ScratchDir scratch("helpers");
    const std::string dir = scratch.Path();
    scratch.Write("empty.txt", "");
    scratch.Write("full.txt", "x\n");

    EXPECT_TRUE(FileExists(dir + "/empty.txt"));
    EXPECT_TRUE(FileExists(dir + "/full.txt"));
    EXPECT_FALSE(FileExists(dir + "/missing.txt"));
    EXPECT_FALSE(FileExists(dir));   // a directory is not a readable file
    EXPECT_FALSE(FileExists(""));
}

namespace {

// Hands out its text, then fails like a device error (the stream goes bad,
// not to its end).
class FailingBuf : public std::streambuf {
public:
    // The whole copy becomes the get area, so reads are served from it and underflow runs only
    // once it is used up.
    explicit FailingBuf(const std::string& text) : text(text) {
        setg(&this->text[0], &this->text[0], &this->text[0] + this->text.size());
    }
protected:
    // Throwing here rather than returning eof makes the istream catch it and set badbit, so the
    // stream goes bad without reaching its end.
    int_type underflow() override { throw std::runtime_error("read error"); }
private:
    std::string text;
};

// Returns the message of the Exception::General that ParseFilename throws, or "(nothing thrown)".
// It also requires exactly one "Exception created" line on stderr.
std::string ThrownText(std::istream& is, const char* context) {
    testing::internal::CaptureStderr();
    std::string text = "(nothing thrown)";
    try {
        ParseFilename(is, context);
    } catch (const Exception::General& e) {
        text = e.GetErrorMessage();
    }
    EXPECT_EQ("Exception created\n", testing::internal::GetCapturedStderr());
    return text;
}

} // namespace

TEST(FileHelpers, ParseFilename) {
    struct Case {
        std::string input, name, rest;   // rest: what the stream still holds
    };
    // A name is one whitespace-delimited word, or a quoted run whose inner blanks collapse to
    // single spaces. Whatever follows the name, leading whitespace included, stays in the stream.
    const Case cases[] = {
        {"\"my file.loc\" 5", "my file.loc", " 5"},
        {"my.loc \"x y\"", "my.loc", " \"x y\""},
        {"  \"my   big\tfile\"\nnext", "my big file", "\nnext"},
        {"\"one.loc\" 5", "one.loc", " 5"},
        {"\" 5", "", " 5"},
        {"\"\" 5", "", " 5"},
        {"\"a\" \"b\"", "a", " \"b\""},
        {"", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream is(c.input);
        EXPECT_EQ(c.name, ParseFilename(is, "Chromosome File"));
        // The parse may leave eof or fail set; clearing them lets the remainder be read back.
        is.clear();
        std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
        EXPECT_EQ(c.rest, rest);
    }

    // A stream already failed yields an empty name and no exception.
    std::istringstream failed("\"a b\"");
    failed.setstate(std::ios::failbit);
    EXPECT_EQ("", ParseFilename(failed, "filename"));
}

TEST(FileHelpers, ParseFilenameUnterminatedQuote) {
    const std::string head = "Unterminated quote was encountered in the configuration ";
    {
        std::istringstream is("\"my file.loc");
        // The message is the fixed head, the context, a newline, then the opening quote and the
        // words read so far joined by single spaces.
        EXPECT_EQ(head + "Chromosome File\n\"my file.loc\n", ThrownText(is, "Chromosome File"));
    }
    {
        std::istringstream is("\"my   file.loc  \n ");   // trailing blanks add nothing
        EXPECT_EQ(head + "filename\n\"my file.loc\n", ThrownText(is, "filename"));
    }
    {
        std::istringstream is("\"alone");
        EXPECT_EQ(head + "Font Filename\n\"alone\n", ThrownText(is, "Font Filename"));
    }
    {
        // A stream that fails without reaching its end must not keep it reading.
        FailingBuf buf("\"my file ");
        std::istream is(&buf);
        // The words read before the device error still appear in the message.
        EXPECT_EQ(head + "filename\n\"my file\n", ThrownText(is, "filename"));
        EXPECT_TRUE(is.bad());
    }
}

namespace {

// One character forever (like /dev/zero), counting what it hands out.
class EndlessBuf : public std::streambuf {
public:
    explicit EndlessBuf(char fill) { std::fill(block, block + sizeof block, fill); }
    // Counts bytes handed out, one 4096-byte block at a time, so the test can bound how far
    // ReadLine reads past its limit.
    std::size_t given = 0;

protected:
    int_type underflow() override {
        // 256 << 20 is 268435456 bytes; past that the buffer reports end of file.
        if (given > (std::size_t(256) << 20))
            return traits_type::eof();   // a reader that never stops fails, not the machine
        given += sizeof block;
        setg(block, block, block + sizeof block);
        return traits_type::to_int_type(block[0]);
    }

private:
    char block[4096];
};

// Pairs a result with its line so a whole sequence of reads compares in one EXPECT_EQ.
struct Read {
    LineRead result;
    std::string line;
    bool operator==(const Read& other) const { return result == other.result && line == other.line; }
};

// Prints the result as a number, the line length and at most 12 characters, so a multi-kilobyte
// line does not flood failure output.
std::ostream& operator<<(std::ostream& os, const Read& r) {
    return os << static_cast<int>(r.result) << ":" << r.line.size() << ":" << r.line.substr(0, 12);
}

std::vector<Read> ReadAll(std::istream& in, std::size_t limit, std::size_t reads) {
    std::vector<Read> got;
    for (std::size_t i = 0; i < reads; ++i) {
        // Starts as Failed and "junk" so each read must set both fields.
        Read r{LineRead::Failed, "junk"};
        r.result = ReadLine(in, r.line, limit);
        got.push_back(r);
    }
    return got;
}

} // namespace

TEST(FileHelpers, ReadLineKeepsToItsLimit) {
    const LineRead L = LineRead::Line, E = LineRead::End, T = LineRead::TooLong, F = LineRead::Failed;
    const std::string a(4095, 'a'), b(4096, 'b'), c(5000, 'c'), d(5001, 'd');
    struct Case {
        std::string input;
        std::size_t limit;
        std::vector<Read> expected;
    };
    // A line of exactly the limit is a Line. A longer one gives TooLong with its first limit
    // characters, and the next read then gives Failed. After End, further reads keep returning
    // End.
    const Case cases[] = {
        {"abc\nde\n\nxyz", 5, {{L, "abc"}, {L, "de"}, {L, ""}, {L, "xyz"}, {E, ""}, {E, ""}}},
        {"abcde\nabcde", 5, {{L, "abcde"}, {L, "abcde"}, {E, ""}}},
        {"abcdef\nok\n", 5, {{T, "abcde"}, {F, ""}}},
        {"", 5, {{E, ""}}},
        {"\n", 0, {{L, ""}, {E, ""}}},
        {"x\n", 0, {{T, ""}, {F, ""}}},
        // Lines longer than the reader's own buffer.
        {a + "\n" + b + "\n" + c + "\n" + c + "\n" + d + "\n", 5000,
         {{L, a}, {L, b}, {L, c}, {L, c}, {T, d.substr(0, 5000)}, {F, ""}}},
        {b, 4096, {{L, b}, {E, ""}}},
        {b + "b", 4096, {{T, b}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        EXPECT_EQ(ReadAll(in, c.limit, c.expected.size()), c.expected) << c.input.substr(0, 20) << " " << c.limit;
    }

    // An endless input costs the limit and a buffer, not more.
    for (char fill : {'\0', 'x'}) {
        EndlessBuf endless(fill);
        std::istream in(&endless);
        std::string line;
        // The limit 1048575 is 2^20 - 1; the endless input must stop there with TooLong.
        EXPECT_EQ(ReadLine(in, line, 1048575), LineRead::TooLong);
        EXPECT_EQ(line.size(), 1048575u);
        // Reading may overrun the limit by at most two 4096-byte blocks.
        EXPECT_LE(endless.given, 1048575u + 2 * 4096u);
        EXPECT_EQ(ReadLine(in, line, 1048575), LineRead::Failed);
    }

    // A device error inside a line: the stream goes bad and the read fails.
    FailingBuf failing("abc\nde");
    std::istream in(&failing);
    std::string line;
    // The first line comes from the get area before underflow is ever reached.
    EXPECT_EQ(ReadLine(in, line, 10), LineRead::Line);
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(ReadLine(in, line, 10), LineRead::Failed);
    EXPECT_TRUE(in.bad());
}
