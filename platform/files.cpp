/*
 * Reads regular files whole, judges beforehand whether a path can be written, and replaces or
 * copies files so that a failure leaves no half-written result under the final name. The problem
 * checks return short phrases that callers join to a path, and an empty phrase means no objection.
 * A replace first resolves symlinks, then asks fileWriteProblem, and only then writes a temporary,
 * flushes it and renames it. System errors travel in errno, which is saved before any clean-up
 * call can change it.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A single write may take fewer bytes than offered, so the loop moves on by what was taken: 10
// bytes with 4 accepted leaves 6 for the next turn. On false, errno still holds the cause for the
// caller.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

constexpr const char* kMissingText = "does not exist";

// Always returns false, so a caller can record the reason and leave in one statement; a null error
// just drops the text.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string kindProblem(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  return {};
}

// The error of making a new file in a folder, 0 when one could be made. An
// unnamed file leaves nothing behind; a file system without them gets a
// named file that is removed at once.
int newFileError(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  // These codes mean that unnamed files are not supported here, which says nothing about the
  // folder, so the named probe below decides. Other codes are the folder's real answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
  for (int n = 0; n < 100; ++n) {
    const std::filesystem::path probe =
        folder / (".write-test-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    const int named = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (named >= 0) {
      ::close(named);
      ::unlink(probe.c_str());
      return 0;
    }
    // A taken name only moves the probe to the next number; O_EXCL keeps it from opening, and then
    // unlinking, somebody else's file.
    if (errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& out, bool* cut,
                     std::string* error) {
  out.clear();
  if (cut) *cut = false;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(error, errno == ENOENT ? std::string(kMissingText) : std::strerror(errno));
  struct stat st {};
  // Asking the open descriptor rather than the path ties kind and size to the very file read
  // below, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    return fail(error, std::strerror(saved));
  }
  if (const std::string problem = kindProblem(st); !problem.empty()) {
    ::close(fd);
    return fail(error, problem);
  }
  std::size_t want = static_cast<std::size_t>(st.st_size);
  // With maxBytes 100 and a file of 250 bytes, a null cut gives "is larger than 100 bytes", while
  // a given cut is set and the first 100 bytes are read.
  if (want > maxBytes) {
    if (!cut) {
      ::close(fd);
      return fail(error, "is larger than " + std::to_string(maxBytes) + " bytes");
    }
    *cut = true;
    want = maxBytes;
  }
  out.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, out.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      out.clear();
      return fail(error, std::strerror(saved));
    }
    if (n == 0) break;  // the file shrank while it was read
    got += static_cast<std::size_t>(n);
  }
  // Drops the unfilled tail if the file turned out shorter than its reported size; bytes appended
  // since fstat are not read.
  out.resize(got);
  ::close(fd);
  return true;
}

std::string fileWriteProblem(const std::string& path) {
  struct stat st {};
  // Any stat failure counts as no objection, not just a missing file; the later write reports the
  // actual error.
  if (::stat(path.c_str(), &st) != 0) return {};
  if (const std::string problem = kindProblem(st); !problem.empty()) return problem;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "is read-only";
  return {};
}

std::string folderWriteProblem(const std::string& filePath, std::string* folder) {
  std::filesystem::path at = std::filesystem::path(resolvedFilePath(filePath)).parent_path();
  if (at.empty()) at = ".";
  std::error_code ec;
  // Climbs to the nearest existing entry: for /a/b/c/save.dat with only /a present, it tries
  // /a/b/c, then /a/b, and stops at /a. symlink_status does not follow links, so a dangling link
  // also ends the climb. The last test ends it at the root, which is its own parent.
  while (!std::filesystem::exists(std::filesystem::symlink_status(at, ec)) && at.has_parent_path() &&
         at.parent_path() != at) {
    at = at.parent_path();
  }
  if (folder) *folder = at.string();
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "is read-only";
  // The bits say nothing of a read-only mount or of a folder that belongs
  // to someone else: a file is made there and removed again.
  const int failed = newFileError(at);
  if (failed == EROFS) return "is read-only";
  if (failed == EACCES || failed == EPERM) return std::string("is not writable (") + std::strerror(failed) + ")";
  return {};
}

std::string resolvedFilePath(const std::string& path) {
  std::error_code ec;
  // Only the last component is tested, so a plain file below a linked folder keeps its path as
  // given. A path that cannot be examined also comes back unchanged.
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
  // weakly_canonical follows every link, also to a file not made yet.
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

bool copyFileAside(const std::string& path, const std::string& suffix, std::size_t maxBytes, std::string* kept,
                   std::string* error) {
  std::string bytes;
  std::string why;
  // The whole source is in memory before any copy is created, and the null cut makes an oversized
  // file an error instead of a shortened copy.
  if (!readRegularFile(path, maxBytes, bytes, nullptr, &why)) return fail(error, path + " " + why);
  for (int n = 1; n <= 99; ++n) {
    const std::string name = n == 1 ? path + suffix : path + suffix + "-" + std::to_string(n);
    // O_EXCL: an earlier copy, or anything else of that name, stays as it is.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(error, "cannot create " + name + ": " + std::strerror(errno));
    }
    // The copy counts as made only once it is flushed; a partial one is removed so that its name
    // is free again.
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(name.c_str());
      return fail(error, "cannot write " + name + ": " + std::strerror(saved));
    }
    if (::close(fd) != 0) {
      const int saved = errno;
      ::unlink(name.c_str());
      return fail(error, "cannot write " + name + ": " + std::strerror(saved));
    }
    if (kept) *kept = name;
    return true;
  }
  return fail(error, "no free name for a copy beside " + path);
}

ReplaceResult replaceFileAtomically(const std::string& pathGiven, const void* data, std::size_t size, unsigned mode) {
  // Hides the file-level fail inside this function, because failures here are a step and a code,
  // not text.
  auto fail = [](ReplaceResult::Step step, int code) {
    ReplaceResult result;
    result.failedStep = step;
    result.errorCode = code;
    return result;
  };
  const std::string path = resolvedFilePath(pathGiven);
  if (const std::string problem = fileWriteProblem(path); !problem.empty()) {
    // Turns the phrase back into an error code; the remaining phrase, "is not a regular file",
    // becomes EINVAL.
    return fail(ReplaceResult::Refused,
                problem == "is a folder" ? EISDIR : problem == "is read-only" ? EACCES : EINVAL);
  }
  // The temporary sits beside the resolved target, which keeps the rename in the same folder;
  // rename cannot cross file systems.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(ReplaceResult::CreateTemporary, errno);
  // A temporary left by an earlier run keeps its old bits through O_CREAT.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(ReplaceResult::CreateTemporary, saved);
  }
  // The flush must come before the rename, or a crash could leave the final name on a file whose
  // data never reached the disk.
  if (!writeAll(fd, static_cast<const char*>(data), size) || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(ReplaceResult::WriteTemporary, saved);
  }
  // Some file systems report a write error only at close, so this result is checked before the old
  // file is given up.
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    return fail(ReplaceResult::WriteTemporary, saved);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    return fail(ReplaceResult::Rename, saved);
  }
  // The rename is durable only once the folder entry is on disk too.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = std::filesystem::path(".");
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Flushing the folder is best effort: the new file is already in place, so a failure here still
  // returns Done.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return ReplaceResult{};
}

bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error, unsigned mode) {
  const ReplaceResult result = replaceFileAtomically(path, bytes.data(), bytes.size(), mode);
  if (result.ok()) return true;
  if (error) {
    const std::string tmp = path + ".tmp";
    switch (result.failedStep) {
      // A refusal has its own wording, so the phrase is fetched again and the system's text is not
      // appended.
      case ReplaceResult::Refused: *error = path + " " + fileWriteProblem(resolvedFilePath(path)); return false;
      case ReplaceResult::CreateTemporary: *error = "cannot create " + tmp; break;
      case ReplaceResult::WriteTemporary: *error = "cannot write " + tmp; break;
      default: *error = "cannot replace " + path; break;
    }
    error->append(": ");
    error->append(std::strerror(result.errorCode));
  }
  return false;
}

}  // namespace platform
