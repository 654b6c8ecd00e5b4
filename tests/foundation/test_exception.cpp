/*
 * Tests the Exception family. Each construction writes exactly one "Exception created" line to
 * standard error, while copies, assignment, throw and rethrow add none. GetErrorMessage is reached
 * through Base and builds file texts around the filename as given. FileNotWritable adds a reason
 * from an errno value, and 0 adds none.
 */
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <memory>
#include <string>

using namespace Utility::Exception;

namespace {

// Searching again from pos + 1 counts every occurrence, including ones that follow each other
// directly.
size_t CountCreated(const std::string& err) {
    size_t n = 0;
    for (size_t pos = err.find("Exception created\n"); pos != std::string::npos;
         pos = err.find("Exception created\n", pos + 1))
        ++n;
    return n;
}

} // namespace

TEST(ExceptionFamily, TextsAndOneCreatedLinePerConstruction) {
    struct Case {
        const char* label;
        std::function<Base*()> make;
        std::string text;
    };
    const std::string incompatible =
        ", is incompatible with the current application. Please verify that you have selected the correct file.";
    const Case cases[] = {
        {"Base", [] { return new Base(); }, ""},
        {"General()", [] { return new General(); }, ""},
        {"General(empty)", [] { return new General(""); }, ""},
        {"General(text)", [] { return new General("bad block\n"); }, "bad block\n"},
        {"FileNotFound", [] { return new FileNotFound("pool.loc"); }, "The file, pool.loc, couldn't be found. "},
        {"FileNotFound(empty)", [] { return new FileNotFound(""); }, "The file, , couldn't be found. "},
        {"FileNotWritable", [] { return new FileNotWritable("out/a b.pen"); },
         "The file, out/a b.pen, couldn't be written to. "},
        {"FileNotWritable(no reason)", [] { return new FileNotWritable("a.loc", 0); },
         "The file, a.loc, couldn't be written to. "},
        {"FileNotWritable(full disk)", [] { return new FileNotWritable("a.loc", ENOSPC); },
         "The file, a.loc, couldn't be written to: the disk is full (" + std::string(std::strerror(ENOSPC)) + "). "},
        {"FileNotWritable(permission)", [] { return new FileNotWritable("a.loc", EACCES); },
         "The file, a.loc, couldn't be written to: permission was denied (" + std::string(std::strerror(EACCES)) +
             "). "},
        {"BadFileVersion", [] { return new BadFileVersion("run.log"); }, "The file, run.log" + incompatible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStderr();
        // Constructing inside the capture means the captured text is this object's line alone.
        std::unique_ptr<Base> e(c.make());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ("Exception created\n", err);
        // The call goes through a Base pointer, so it checks the override and not Base's empty
        // text.
        EXPECT_EQ(c.text, e->GetErrorMessage());   // through the base, virtually
    }
}

TEST(ExceptionFamily, FileIOKeepsNameAsGivenAndMessageEmpty) {
    testing::internal::CaptureStderr();
    FileIO io("dir/x.loc");
    FileNotFound nf("dir/x.loc");
    // Drops the two construction lines, which this test does not check.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("dir/x.loc", io.GetFilename());
    EXPECT_EQ("", io.GetErrorMessage());
    EXPECT_EQ("dir/x.loc", nf.GetFilename());
}

TEST(ExceptionFamily, CopiesPrintNothing) {
    testing::internal::CaptureStderr();
    FileNotFound original("pool.loc");
    EXPECT_EQ(1u, CountCreated(testing::internal::GetCapturedStderr()));

    testing::internal::CaptureStderr();
    // Copy construction adds no line; the single line counted comes from constructing assigned.
    FileNotFound copy(original);
    General assigned("x");   // one construction
    assigned = copy;         // assignment of a slice: no line
    EXPECT_EQ(1u, CountCreated(testing::internal::GetCapturedStderr()));
    EXPECT_EQ("The file, pool.loc, couldn't be found. ", copy.GetErrorMessage());
    EXPECT_EQ("pool.loc", copy.GetFilename());
}

TEST(ExceptionFamily, ThrowAndRethrowPrintOnce) {
    testing::internal::CaptureStderr();
    try {
        try {
            throw FileNotFound("pool.loc");
        } catch (const Base&) {
            throw;
        }
    } catch (const Base& e) {
        // The caught object is still a FileNotFound after the rethrow, so the cast succeeds, and
        // copying it prints nothing.
        FileNotFound kept(dynamic_cast<const FileNotFound&>(e));
        EXPECT_EQ("The file, pool.loc, couldn't be found. ", kept.GetErrorMessage());
    }
    // The throw and the rethrow add no lines, so only the one construction is counted.
    EXPECT_EQ(1u, CountCreated(testing::internal::GetCapturedStderr()));
}
