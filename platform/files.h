#pragma once
// Stands in for the Win32 file calls the game uses to read a file whole and
// to replace a file in one step (write a temporary, flush it to disk, move it
// over the old one). Leaves out: sharing modes and file attributes.
#include <cstddef>
#include <string>

namespace platform {

// Which step of a replace failed, with the operating system's error code,
// for callers that word their own messages (the world save does).
struct ReplaceResult {
  // Refused: the path is a folder, a device or a FIFO, or read-only
  // (errorCode EISDIR, EINVAL or EACCES); nothing was written.
  enum Step { Done = 0, CreateTemporary, WriteTemporary, Rename, Refused };
  Step failedStep = Done;
  int errorCode = 0;
  bool ok() const { return failedStep == Done; }
};

// Reads a regular file whole (a symlink is followed to its file). A folder,
// a FIFO or a device is refused at once, never waited on. A file longer than
// maxBytes is refused too, unless cut is given: then its first maxBytes are
// read and *cut is set. On false, error (when given) says why, in words that
// follow the path: "is a folder", "is larger than N bytes", the system's.
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& out, bool* cut,
                     std::string* error);

// Why a replace could not write path, in the same words; empty when it can
// (nothing there yet, or a regular file with a write permission bit). The
// bits are looked at, not access(), so a root run keeps read-only files too.
std::string fileWriteProblem(const std::string& path);

// Why the folder a file would be written into cannot take it, in the same
// words ("is read-only", "is not a folder", "is not writable (Permission
// denied)"); empty when it can. A folder not made yet is judged by the
// nearest one above it that exists, since that is where it would be made.
// Its permission bits are looked at first (so a root run keeps a read-only
// folder too), then a file is made in it and removed, which finds a
// read-only mount and a folder of another user. Other failures (a full
// disk) are left to the save itself, which may well find room by then.
// folder (when given) is the folder judged.
std::string folderWriteProblem(const std::string& filePath, std::string* folder);

// The file a path names after following every symlink; the path itself
// when it is no symlink. A replace writes there, so a symlinked file stays
// a symlink.
std::string resolvedFilePath(const std::string& path);

// Copies a regular file of at most maxBytes aside under a name of its own:
// "<path><suffix>", else "<path><suffix>-2", "-3", ... up to "-99"; an
// existing file is never overwritten. True with the copy's name in kept;
// false with the reason in error, and no copy left behind.
bool copyFileAside(const std::string& path, const std::string& suffix, std::size_t maxBytes, std::string* kept,
                   std::string* error);

// The same replace over raw bytes (no copy into a string).
ReplaceResult replaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                                    unsigned mode = 0644);

// Writes bytes to "<path>.tmp", fsyncs it, renames it over path and fsyncs
// the folder, so a crash leaves either the old or the new file whole. A
// symlink is written through to its file; a path fileWriteProblem refuses
// is left alone.
// On failure the old file is untouched, the temporary removed, and error
// (when given) says why.
bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error,
                           unsigned mode = 0644);

}  // namespace platform
