#include "foundation/LineParser.h"

#include "foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {
struct CountingSink : Utility::AsciiParser {
    unsigned lines = 0;
    bool ParseLine(const char*, unsigned) override {
        ++lines;
        return true;
    }
};
} // namespace

// A line without end (a file of zeros without a line feed, longer than the
// bound) is refused once its skipped rest passes the bound, instead of being
// skipped for ever.
TEST(LineParserBounds, EndlessLineIsRefused) {
    TestSupport::ScratchDir dir("endless");
    const std::string path = dir.File("zeros.cfg");
    const std::size_t bound = Utility::LineParser::maxLineLength + Utility::LineParser::maxSkippedLength;
    TestSupport::WriteZeros(path, bound + 2);
    Utility::LineParser parser('#');
    CountingSink sink;
    testing::internal::CaptureStderr();
    std::string message;
    try {
        parser.Parse(path.c_str(), &sink);
    } catch (const Utility::Exception::General& e) {
        message = e.GetErrorMessage();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "File `" + path + "`, line 1: the line has no end within " + std::to_string(bound) +
                           " characters. The file is refused.");
    EXPECT_EQ(sink.lines, 0u);
}

// A stream is refused alike, under the name it is read for.
TEST(LineParserBounds, EndlessLineOfAStreamIsRefusedNamingItsFile) {
    const std::size_t bound = Utility::LineParser::maxLineLength + Utility::LineParser::maxSkippedLength;
    std::istringstream in(std::string(bound + 2, '\0'));
    Utility::LineParser parser('#');
    CountingSink sink;
    std::string message;
    try {
        parser.Parse(in, "zeros.tmod", &sink);
    } catch (const Utility::Exception::General& e) {
        message = e.GetErrorMessage();
    }
    EXPECT_EQ(message, "File `zeros.tmod`, line 1: the line has no end within " + std::to_string(bound) +
                           " characters. The file is refused.");
    EXPECT_EQ(sink.lines, 0u);
}
