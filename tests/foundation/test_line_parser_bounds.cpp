#include "foundation/LineParser.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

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

// A line without end (here /dev/zero, which never gives a line feed) is
// refused once its skipped rest passes the bound, instead of being skipped
// for ever.
TEST(LineParserBounds, EndlessLineIsRefused) {
    Utility::LineParser parser('#');
    CountingSink sink;
    testing::internal::CaptureStderr();
    std::string message;
    try {
        parser.Parse("/dev/zero", &sink);
    } catch (const Utility::Exception::General& e) {
        message = e.GetErrorMessage();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "File `/dev/zero`, line 1: the line has no end within " +
                           std::to_string(Utility::LineParser::maxLineLength + Utility::LineParser::maxSkippedLength) +
                           " characters. The file is refused.");
    EXPECT_EQ(sink.lines, 0u);
}
