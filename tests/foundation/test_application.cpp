/*
 * Tests Application's command-line walk and its banner. Argv builds a C-style argument vector over
 * strings it owns, with "prog" in slot 0. BareApp opens the protected texts, version fields and
 * stop flag to the tests, and RecordingApp logs each HandleArgument call and answers with a set
 * count of consumed arguments. ParseCmdLine hands each argument its successor and moves on by the
 * count the handler returns. The default handler reports an unknown command and ends the walk.
 */
#include "foundation/Application.h"
#include "foundation/BasicLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

class Argv {
public:
    // pointers are taken only after texts is complete, because texts is never resized afterwards;
    // &t[0] gives the writable char* that argv needs.
    explicit Argv(const std::vector<std::string>& args) : texts(args) {
        texts.insert(texts.begin(), "prog");
        for (auto& t : texts)
            pointers.push_back(&t[0]);
        // The trailing null keeps the argv[argc] == nullptr convention.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

class BareApp : public Utility::Application {
public:
    void PrintHelp() override {}
    void Start() override {}
    void SetTexts(const std::string& n, const std::string& d, const std::string& t) {
        name = n;
        description = d;
        trailer = t;
    }
    void SetVersion(int a, int b, int c) {
        major = a;
        minor = b;
        patch = c;
    }
    void SetStop() { stop = true; }
};

// Records every call and consumes as many arguments as its table says
// (1 for arguments not in the table).
class RecordingApp : public BareApp {
public:
    explicit RecordingApp(std::map<std::string, int> consumed) : consumed(std::move(consumed)) {}
    int HandleArgument(char* argument, char* next) override {
        // The walk never passes a null next; the last argument gets an empty text, which is why
        // the cases expect "".
        EXPECT_NE(next, nullptr);
        calls.emplace_back(argument, next ? next : "<null>");
        auto found = consumed.find(argument);
        // The count includes the argument itself, so arguments not in the table consume just
        // themselves.
        return found == consumed.end() ? 1 : found->second;
    }
    std::map<std::string, int> consumed;
    std::vector<std::pair<std::string, std::string> > calls;
};

// Worked case: "-d" consuming 4 takes "-d", "1", "2" and "3", so the next call is "b" with next
// "". A count of 0 or less still advances by one, and INT_MAX ends the walk without wrapping. An
// empty command line returns false.
TEST(Application, ParseCmdLineWalk) {
    typedef std::vector<std::pair<std::string, std::string> > Calls;
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, int> consumed;
        bool result;
        Calls calls;
    } cases[] = {
        {{}, {}, false, {}},
        {{"a", "b", "c"}, {}, true, {{"a", "b"}, {"b", "c"}, {"c", ""}}},
        {{"-p", "x", "y"}, {{"-p", 2}}, true, {{"-p", "x"}, {"y", ""}}},
        {{"-d", "1", "2", "3", "b"}, {{"-d", 4}}, true, {{"-d", "1"}, {"b", ""}}},
        // A handler that consumes nothing, or a negative count, still moves on.
        {{"zero", "a"}, {{"zero", 0}}, true, {{"zero", "a"}, {"a", ""}}},
        {{"neg", "a"}, {{"neg", -5}}, true, {{"neg", "a"}, {"a", ""}}},
        // More than is left ends the walk.
        {{"big", "a"}, {{"big", INT_MAX}}, true, {{"big", "a"}}},
    };
    for (auto& c : cases) {
        RecordingApp app(c.consumed);
        Argv argv(c.args);
        EXPECT_EQ(app.ParseCmdLine(argv.argc(), argv.argv()), c.result) << c.args.size();
        EXPECT_EQ(app.calls, c.calls) << c.args.size();
    }
}

// The default handler prints the argument and its next and then stops, so the last argument leaves
// a blank before the newline. The walk returns false once it has stopped.
TEST(Application, DefaultHandlerReportsUnknownArgumentAndStops) {
    struct Case {
        std::vector<std::string> args;
        bool result;
        std::string printed;
    } cases[] = {
        {{}, false, ""},
        {{"x"}, false, "Unknown command: x \n"},
        {{"x", "y", "z"}, false, "Unknown command: x y\n"},
    };
    for (auto& c : cases) {
        BareApp app;
        Argv argv(c.args);
        testing::internal::CaptureStdout();
        const bool result = app.ParseCmdLine(argv.argc(), argv.argv());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
    }

    // With stop already set, the walk neither calls the handler nor prints anything.
    BareApp stopped;
    stopped.SetStop();
    Argv argv({"x"});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stopped.ParseCmdLine(argv.argc(), argv.argv()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Application, BannerOnStandardOutput) {
    BareApp app;
    app.SetTexts("N", "D", "T");
    app.SetVersion(1, 0, 5);
    testing::internal::CaptureStdout();
    app.PrintBanner();
    // Layout: "name - description: major.minor.patch ", then the two credit lines, then the
    // trailer and a blank line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("N - D: 1.0.5 \n") + Utility::Application::creditLine1 +
                  Utility::Application::creditLine2 + "T\n\n");

    // Each credit line must be exactly one line and hold no link or mail address.
    for (const std::string credit : {Utility::Application::creditLine1, Utility::Application::creditLine2}) {
        ASSERT_FALSE(credit.empty());
        EXPECT_EQ(credit.back(), '\n');
        EXPECT_EQ(credit.find('\n'), credit.size() - 1);
        EXPECT_EQ(credit.find("http"), std::string::npos);
        EXPECT_EQ(credit.find("www"), std::string::npos);
        EXPECT_EQ(credit.find('@'), std::string::npos);
    }

    BareApp fresh;
    testing::internal::CaptureStdout();
    fresh.PrintBanner();
    // An untouched application has empty texts and version 0.1.0.
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 12), " - : 0.1.0 \n");
}

// Through the log, texts holding % are written as-is rather than read as format strings, and the
// version has no trailing blank. The log's output lands on standard output.
TEST(Application, BannerToLogWritesTextsLiterally) {
    BareApp app;
    app.SetTexts("100%i", "%d %s", "50%");
    app.SetVersion(1, 0, 5);
    Utility::AsciiLog log;
    testing::internal::CaptureStdout();
    app.PrintBanner(&log);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("100%i - %d %s: 1.0.5\n") + Utility::Application::creditLine1 +
                  Utility::Application::creditLine2 + "50%\n\n");
}

} // namespace
