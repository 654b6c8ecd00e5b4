#ifndef CORVANTA_DRAWING_FONTFINDER_H
#define CORVANTA_DRAWING_FONTFINDER_H

#include <string>
#include <vector>

namespace Drawing {

// The font setting of every label drawn into the charts and the LD plots
// (the FONT keyword), a name for FontPath. The LD plots know it as
// Simulation::Visualization::ImageParameters::font.
inline std::string labelFont = "FreeMonoBold.ttf";

// The font file that text is drawn with for a font setting (the FONT
// keyword): the name itself when it can be read as a file (a bare name
// relative to the working directory); otherwise, when the name is a bare
// file name without any directory, the system font with exactly that file
// name, found through fontconfig or, failing that, in the standard font
// folders. Empty when there is no such file. A name with a directory is used
// as given and never searched for.
std::string FindFont(const std::string& name);

// FindFont for the name, searched for only the first time the name is asked
// for in the process and remembered after that (found or not). Safe to call
// from several threads.
std::string FontPath(const std::string& name);

// The readable file whose name (without directory) is fileName somewhere
// in the folders or up to eight levels of subfolders below them, looking at
// no more than 200,000 entries in all; symbolic links to folders are not
// followed. When several files match, the one whose path sorts first. Empty
// when none is found.
std::string FindFontInFolders(const std::string& fileName, const std::vector<std::string>& folders);

} // namespace Drawing

#endif
