/*
 * Finds the font file for a font setting. FontPath caches FindFont's answer per name behind a
 * mutex. FindFont returns a readable name unchanged; for a bare file name it asks fontconfig for
 * every font with that file name and, failing that, walks the standard font folders within fixed
 * bounds. Both searches gather every match and let FirstReadable choose, so the result does not
 * depend on listing order.
 */
#include "drawing/FontFinder.h"

#include "foundation/FileHelpers.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace Drawing {

namespace {

namespace fs = std::filesystem;

// The depth past which subfolders are not entered, and the number of entries counted across all
// folders of one search.
constexpr int kMaxFolderDepth = 8;
constexpr long kMaxFolderEntries = 200000;

// False for any name holding a separator, such as "fonts/a.ttf", and for "." and "..".
bool IsBareName(const std::string& name) {
    return !name.empty() && name.find_first_of(Utility::seperators) == std::string::npos && name != "." &&
           name != "..";
}

// The first readable path of the candidates in sorted order, or empty.
std::string FirstReadable(std::vector<std::string> candidates) {
    // Sorting makes the choice independent of the order in which fontconfig or the filesystem
    // lists matches.
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& path : candidates)
        if (Utility::FileExists(path))
            return path;
    return std::string();
}

// Every font fontconfig knows whose file is called fileName.
std::string FindWithFontconfig(const std::string& fileName) {
    // A configuration of our own, so that nothing is left behind in
    // fontconfig's process-wide state.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return std::string();
    std::vector<std::string> candidates;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    // An empty pattern matches every font; only the FC_FILE property is requested.
    FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            const std::string path(reinterpret_cast<const char*>(file));
            // Only the last path component is compared, so "/usr/share/fonts/x/FreeMonoBold.ttf"
            // matches "FreeMonoBold.ttf".
            if (Utility::ExtractFilename(path) == fileName)
                candidates.push_back(path);
        }
        FcFontSetDestroy(fonts);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return FirstReadable(std::move(candidates));
}

std::vector<std::string> StandardFontFolders() {
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    // Only absolute values are used; unset, empty or relative variables add no folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        folders.push_back(std::string(data) + "/fonts");
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        folders.push_back(std::string(home) + "/.local/share/fonts");
        folders.push_back(std::string(home) + "/.fonts");
    }
    return folders;
}

} // namespace

std::string FindFontInFolders(const std::string& fileName, const std::vector<std::string>& folders) {
    if (!IsBareName(fileName))
        return std::string();
    std::vector<std::string> candidates;
    long seen = 0;
    for (const std::string& folder : folders) {
        std::error_code error;
        // The error_code form means a missing or unreadable folder sets the error and is skipped
        // rather than throwing.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        const fs::recursive_directory_iterator end;
        // Every step either moves on or stops: an error ends this folder.
        while (!error && it != end && seen < kMaxFolderEntries) {
            ++seen;
            const fs::directory_entry& entry = *it;
            // An entry at depth 8 is still examined, but its own subfolders are not entered.
            if (it.depth() >= kMaxFolderDepth)
                it.disable_recursion_pending();
            std::error_code typeError;
            // A failed type check makes is_directory false, so the entry stays a candidate and
            // FirstReadable judges it.
            if (entry.path().filename() == fileName && !entry.is_directory(typeError))
                candidates.push_back(entry.path().string());
            it.increment(error);
        }
    }
    return FirstReadable(std::move(candidates));
}

std::string FindFont(const std::string& name) {
    if (name.empty())
        return std::string();
    if (Utility::FileExists(name))
        return name;
    if (!IsBareName(name))
        return std::string();
    std::string found = FindWithFontconfig(name);
    if (found.empty())
        found = FindFontInFolders(name, StandardFontFolders());
    return found;
}

std::string FontPath(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = known.find(name);
    if (found != known.end())
        return found->second;
    // An empty result is stored too, so a missing font is never searched for again. The lock stays
    // held during the search, so a second caller waits instead of searching twice.
    return known.emplace(name, FindFont(name)).first->second;
}

} // namespace Drawing
