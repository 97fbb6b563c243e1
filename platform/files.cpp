#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace platform {
namespace {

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

}  // namespace

ReplaceResult replaceFileAtomically(const std::string& path, const void* data, std::size_t size) {
  auto fail = [](ReplaceResult::Step step, int code) {
    ReplaceResult result;
    result.failedStep = step;
    result.errorCode = code;
    return result;
  };
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(ReplaceResult::CreateTemporary, errno);
  if (!writeAll(fd, static_cast<const char*>(data), size) || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(ReplaceResult::WriteTemporary, saved);
  }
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
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return ReplaceResult{};
}

bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  const ReplaceResult result = replaceFileAtomically(path, bytes.data(), bytes.size());
  if (result.ok()) return true;
  if (error) {
    const std::string tmp = path + ".tmp";
    switch (result.failedStep) {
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
