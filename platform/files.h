#pragma once
// Stands in for the Win32 file calls the game uses to replace a file in one
// step (write a temporary, flush it to disk, move it over the old one).
// Leaves out: sharing modes and file attributes, which Linux has no use for.
#include <string>

namespace platform {

// Writes bytes to "<path>.tmp", fsyncs it, renames it over path and fsyncs
// the folder, so a crash leaves either the old or the new file whole.
// On failure the old file is untouched, the temporary removed, and error
// (when given) says why.
bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace platform
