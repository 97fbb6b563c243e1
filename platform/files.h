#pragma once
// Stands in for the Win32 file calls the game uses to replace a file in one
// step (write a temporary, flush it to disk, move it over the old one).
// Leaves out: sharing modes and file attributes, which Linux has no use for.
#include <cstddef>
#include <string>

namespace platform {

// Which step of a replace failed, with the operating system's error code,
// for callers that word their own messages (the world save does).
struct ReplaceResult {
  enum Step { Done = 0, CreateTemporary, WriteTemporary, Rename };
  Step failedStep = Done;
  int errorCode = 0;
  bool ok() const { return failedStep == Done; }
};

// The same replace over raw bytes (no copy into a string).
ReplaceResult replaceFileAtomically(const std::string& path, const void* data, std::size_t size);

// Writes bytes to "<path>.tmp", fsyncs it, renames it over path and fsyncs
// the folder, so a crash leaves either the old or the new file whole.
// On failure the old file is untouched, the temporary removed, and error
// (when given) says why.
bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace platform
