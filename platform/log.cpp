// Stands in for the Windows log set-up: the tee, the header and pruning.
// Leaves out: the ANSI code page conversions (paths are UTF-8 here).
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <streambuf>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "platform/crash.h"
#include "platform/program_folder.h"

namespace platform {

std::mutex logMutex;

namespace {

const auto kStartTime = std::chrono::steady_clock::now();

LogState& state() {
  static LogState s;
  return s;
}

// The log is written with plain descriptor calls so that the crash handler
// can use the same file without the C++ stream machinery.
int gLogFd = -1;
// The streams' own buffers while the tees stand in front of them.
std::streambuf* gConsoleOut = nullptr;
std::streambuf* gConsoleErr = nullptr;

void writeFd(const char* data, std::size_t size) {
  while (size > 0 && gLogFd >= 0) {
    const ssize_t n = ::write(gLogFd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

class TeeBuf : public std::basic_streambuf<char> {
public:
  TeeBuf(std::streambuf* console, const char* tag) : console_(console), tag_(tag) {}
  ~TeeBuf() override = default;

protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    std::lock_guard<std::mutex> lock(logMutex);
    mended_.clear();
    mender_.put(static_cast<unsigned char>(c), mended_);
    if (console_) {
      console_->sputn(mended_.data(), static_cast<std::streamsize>(mended_.size()));
      // Whole lines reach a redirected console at once, so a script or a
      // second program reading the output sees each line as it happens.
      if (c == '\n') console_->pubsync();
    }
    if (gLogFd >= 0) {
      for (const char ch : mended_) {
        if (atLineStart_) {
          const std::string prefix = linePrefix(secondsSinceStart(), tag_);
          writeFd(prefix.data(), prefix.size());
        }
        writeFd(&ch, 1);
        atLineStart_ = ch == '\n';
      }
    }
    return c;
  }

  int sync() override {
    if (console_) console_->pubsync();
    return 0;
  }

private:
  std::streambuf* console_;
  const char* tag_;
  bool atLineStart_ = true;
  Utf8Mender mender_;
  std::string mended_;
};

}  // namespace

int openNewLogFile(const std::filesystem::path& folder, const std::string& stem,
                   std::filesystem::path* opened) {
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? stem + ".log" : stem + "_" + std::to_string(n) + ".log";
    const std::filesystem::path p = folder / name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0644);
    if (fd >= 0) {
      *opened = p;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

const LogState& logState() { return state(); }

double secondsSinceStart() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - kStartTime)
                      .count();
  return static_cast<double>(ns) / 1e9;
}

std::string linePrefix(double seconds, const char* tag) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%9.3f]%s ", seconds, tag);
  return buf;
}

std::string localTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string osVersionText() {
  utsname u{};
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

void pruneLogs(const std::filesystem::path& folder, const std::string& extension, std::size_t keep) {
  const std::string prefix = state().shortName + "_";
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    const std::string name = p.filename().string();
    if (p.extension().string() == extension && name.compare(0, prefix.size(), prefix) == 0) {
      found.push_back(p);
    }
  }
  std::sort(found.begin(), found.end());
  while (found.size() > keep) {
    std::error_code removeError;
    std::filesystem::remove(found.front(), removeError);
    found.erase(found.begin());
  }
}

namespace {

void putLatin1(unsigned char c, std::string& out) {
  out.push_back(static_cast<char>(0xC0 | (c >> 6)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

}  // namespace

void Utf8Mender::flush(std::string& out) {
  for (int i = 0; i < have_; ++i) putLatin1(pending_[i], out);
  have_ = want_ = 0;
}

void Utf8Mender::put(unsigned char c, std::string& out) {
  if (have_ > 0) {
    // The second byte's range depends on the first (no overlong forms, no
    // surrogates, nothing past U+10FFFF); later ones are any continuation.
    unsigned char low = 0x80, high = 0xBF;
    if (have_ == 1) {
      if (pending_[0] == 0xE0) low = 0xA0;
      if (pending_[0] == 0xED) high = 0x9F;
      if (pending_[0] == 0xF0) low = 0x90;
      if (pending_[0] == 0xF4) high = 0x8F;
    }
    if (c >= low && c <= high) {
      pending_[have_++] = c;
      if (have_ == want_) {
        out.append(reinterpret_cast<const char*>(pending_), static_cast<std::size_t>(have_));
        have_ = want_ = 0;
      }
      return;
    }
    flush(out);
  }
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c >= 0xC2 && c <= 0xF4) {
    pending_[0] = c;
    have_ = 1;
    want_ = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  } else {
    putLatin1(c, out);
  }
}

std::string mendedUtf8(const std::string& text) {
  Utf8Mender mender;
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) mender.put(static_cast<unsigned char>(ch), out);
  mender.flush(out);
  return out;
}

void writeLogOnly(const std::string& text) {
  std::lock_guard<std::mutex> lock(logMutex);
  writeFd(text.data(), text.size());
}

int logFileDescriptor() { return gLogFd; }

std::string printableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7f) {
      out.push_back(ch);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

const char* buildTypeText() { return ORVANE_BUILD_TEXT; }

void endLogging() {
  if (!gConsoleOut && !gConsoleErr) return;
  std::cout.flush();
  std::cerr.flush();
  // The fatal-signal handlers go first: from here on a crash (or the leak
  // checker's abort at exit) ends the process the system's way.
  removeCrashHandlers();
  if (gConsoleOut) std::cout.rdbuf(gConsoleOut);
  if (gConsoleErr) std::cerr.rdbuf(gConsoleErr);
  gConsoleOut = gConsoleErr = nullptr;
  std::lock_guard<std::mutex> lock(logMutex);
  if (gLogFd >= 0) ::close(gLogFd);
  gLogFd = -1;
}

void initLoggingIn(const AppInfo& info, const std::filesystem::path& folder) {
  static bool done = false;
  if (done) return;
  done = true;

  LogState& s = state();
  s.productName = info.productName;
  s.version = info.version;
  s.shortName = info.shortName;
  s.programFolder = folder;

  std::filesystem::path opened;
  const std::string stem = s.shortName + "_" + localTimeText("%Y%m%d_%H%M%S");
  gLogFd = folder.empty() ? -1 : openNewLogFile(folder, stem, &opened);
  s.logPath = gLogFd >= 0 ? opened : std::filesystem::path();

  // The tees stand in front of the streams' own buffers until logging ends;
  // endLogging gives the streams their buffers back before these go away, so
  // the flush of the standard streams at exit never reaches a destroyed tee.
  static TeeBuf outTee(std::cout.rdbuf(), "");
  static TeeBuf errTee(std::cerr.rdbuf(), " ERROR");
  gConsoleOut = std::cout.rdbuf(&outTee);
  gConsoleErr = std::cerr.rdbuf(&errTee);
  std::atexit(endLogging);

  setCrashReportPlace(s.productName, s.shortName, s.programFolder.string(), s.logPath.string());
  installCrashHandlers();

  pruneLogs(folder, ".log", 10);
  pruneLogs(folder, ".dmp", 3);

  if (!s.version.empty()) std::cout << s.productName << " " << s.version << "\n";
  std::cout << s.productName << " started " << localTimeText("%Y-%m-%d %H:%M:%S") << "\n";
  std::cout << "Executable: " << exePath().string() << "\n";
  std::cout << "OS: " << osVersionText() << "\n";
  std::cout << "Build: " << buildTypeText() << "\n";
  std::cout.flush();
}

void initLogging(const AppInfo& info) { initLoggingIn(info, exeDir()); }

}  // namespace platform
