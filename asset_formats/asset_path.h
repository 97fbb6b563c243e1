#pragma once
// Where asset files are found: the source tree's assets/ folder when it
// exists (a developer's build), else the program folder's assets/.
#include <string>

namespace assets {

// The path of an asset file given its name relative to the asset folder.
std::string assetPath(const std::string& relative);
// The user-interface font: the fallback font shipped in assets/fonts.
std::string uiFontPath();
// The asset folder in use (for messages and tests).
std::string assetRoot();

}  // namespace assets
