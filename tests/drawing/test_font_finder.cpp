#include "drawing/FontFinder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Drawing::FindFont;
using Drawing::FindFontInFolders;
using Drawing::FontPath;

// The font the configuration names by default, as fonts-freefont-ttf installs it.
const char* const kDefaultFont = "FreeMonoBold.ttf";
const char* const kInstalled = "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf";

bool Installed() { return access(kInstalled, R_OK) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs in the folder for the lifetime of the object.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        char buffer[PATH_MAX];
        previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
        entered = chdir(folder.c_str()) == 0;
    }
    ~InFolder() {
        if (chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previous;
    }
    bool entered;

private:
    std::string previous;
};

// A tree of folders for the folder search; removed again by the test.
class FolderTree {
public:
    explicit FolderTree(const TestSupport::ScratchDir& scratch) : root(scratch.Path()) {}
    ~FolderTree() {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            std::remove(it->c_str());
    }
    std::string Folder(const std::string& relative) {
        std::string path = root;
        size_t start = 0;
        while (start <= relative.size()) {
            const size_t end = relative.find('/', start);
            path += "/" + relative.substr(start, end - start);
            if (mkdir(path.c_str(), 0700) == 0)
                made.push_back(path);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return path;
    }
    std::string File(const std::string& folder, const std::string& name) {
        const std::string path = Folder(folder) + "/" + name;
        TestSupport::WriteFile(path, "glyphs");
        made.push_back(path);
        return path;
    }
    void Link(const std::string& target, const std::string& name) {
        const std::string path = root + "/" + name;
        if (symlink(target.c_str(), path.c_str()) == 0)
            made.push_back(path);
    }

private:
    std::string root;
    std::vector<std::string> made;
};

TEST(FontFinder, FolderSearchMatchesWholeFileNamesWithinItsBounds) {
    TestSupport::ScratchDir scratch("fontfolders");
    FolderTree tree(scratch);
    const std::string second = tree.File("b/c/d", "Font.ttf");
    const std::string first = tree.File("a", "Font.ttf");
    const std::string eight = tree.File("1/2/3/4/5/6/7/8", "Eight.ttf");
    tree.File("1/2/3/4/5/6/7/8/9", "Nine.ttf");
    tree.Folder("e/Folder.ttf");
    tree.Link(scratch.Path(), "loop");   // a folder that holds itself
    const std::vector<std::string> folders = {scratch.Path() + "/missing", scratch.Path()};
    struct Case {
        const char* name;
        std::string found;
    } cases[] = {
        {"Font.ttf", first},          // two matches: the path that sorts first
        {"font.ttf", ""},             // names match exactly
        {"Font", ""},
        {"Eight.ttf", eight},         // eight folders down
        {"Nine.ttf", ""},             // nine is too deep
        {"Folder.ttf", ""},           // a folder is no font
        {"a/Font.ttf", ""},           // only bare names are searched for
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFontInFolders(c.name, folders), c.found) << c.name;
    EXPECT_EQ(FindFontInFolders("Font.ttf", {scratch.Path() + "/b"}), second);
}

// The default setting names the font without a folder: it is found among the
// system's fonts unless the working folder has a file of that name.
TEST(FontFinder, BareNameComesFromTheWorkingFolderOrTheSystem) {
    TestSupport::ScratchDir scratch("fontcwd");
    InFolder here(scratch.Path());
    ASSERT_TRUE(here.entered);

    if (Installed()) {
        const std::string system = FindFont(kDefaultFont);
        EXPECT_TRUE(EndsWith(system, std::string("/") + kDefaultFont)) << system;
        EXPECT_EQ(access(system.c_str(), R_OK), 0) << system;
    }
    // A name with a folder is taken as it is, also when the system has a font
    // of that file name.
    EXPECT_EQ(FindFont(scratch.File(kDefaultFont)), "");
    EXPECT_EQ(FindFont("./" + std::string(kDefaultFont)), "");
    EXPECT_EQ(FindFont("corvanta-no-such-font.ttf"), "");
    EXPECT_EQ(FindFont(""), "");

    scratch.Write(kDefaultFont, "a font of one's own");
    EXPECT_EQ(FindFont(kDefaultFont), kDefaultFont);
    EXPECT_EQ(FindFont("./" + std::string(kDefaultFont)), "./" + std::string(kDefaultFont));
    EXPECT_EQ(FindFont(scratch.File(kDefaultFont)), scratch.File(kDefaultFont));
}

// FontPath searches once per name: what it found first is what it gives.
TEST(FontFinder, FontPathRemembersItsFirstAnswer) {
    TestSupport::ScratchDir scratch("fontonce");
    InFolder here(scratch.Path());
    ASSERT_TRUE(here.entered);
    const std::string name = "corvanta-remembered-" + std::to_string(getpid()) + ".ttf";
    EXPECT_EQ(FontPath(name), "");
    scratch.Write(name, "glyphs");
    EXPECT_EQ(FindFont(name), name);
    EXPECT_EQ(FontPath(name), "");
}

} // namespace
