// Stands in for SetUnhandledExceptionFilter, MiniDumpWriteDump and
// MessageBoxA. Leaves out: minidumps in the Windows format.
#include "platform/crash.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <iostream>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/log.h"

namespace platform {
namespace {

// Turns a fatal signal into a line in the log, a text dump file and, when boxes are allowed, a
// message box, then lets the signal end the process. setCrashReportPlace fills gPlace beforehand,
// and installCrashHandlers prepares what the handler needs and registers it along with a
// std::terminate handler. At crash time onCrashSignal builds its text in fixed buffers and writes
// it straight to file descriptors. std::terminate takes a separate path with a log entry and a box
// but no dump, while fatalError reports ordinary failures and returns to its caller.
std::atomic<bool> gBoxesAllowed{false};
// Set by the first fatal signal and never cleared, so a later one skips the report.
std::atomic<bool> gInCrash{false};
std::atomic<bool> gHandlersInstalled{false};

// What the handler names, copied into plain arrays when logging starts: the
// log's own strings may already be destroyed by exit handlers when a late
// fault arrives, and the handler must never read freed memory.
struct CrashPlace {
  // These defaults hold until setCrashReportPlace runs. An empty programFolder means that no dump
  // file is written.
  char productName[64] = "App";
  char shortName[64] = "App";
  char programFolder[4096] = "";
  char logPath[4096] = "";
};
CrashPlace gPlace;

// Cuts text to size - 1 bytes and always terminates it: a 64-byte array keeps at most 63. The size
// must be at least 1, because the subtraction is unsigned.
void copyInto(char* out, std::size_t size, const std::string& text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}
long gUtcOffsetSeconds = 0;
// Installing and removing both walk this list, so a signal added here is covered by both.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// --- async-signal-safe text building --------------------------------------
struct SafeText {
  // Holds up to 1023 characters and a terminator; what does not fit is dropped. The buffer starts
  // uninitialised, so add something before reading it as a string.
  char buf[1024];
  std::size_t len = 0;
  void add(const char* s) {
    while (*s && len + 1 < sizeof buf) buf[len++] = *s++;
    buf[len] = 0;
  }
  // Collects digits lowest first and then copies them out backwards, padded with zeros to
  // minDigits: the value 11 with 8 digits gives 0000000B.
  void addHex(unsigned long long v, int minDigits) {
    char tmp[17];
    int n = 0;
    do {
      tmp[n++] = "0123456789ABCDEF"[v & 15];
      v >>= 4;
    } while (v && n < 16);
    while (n < minDigits && n < 16) tmp[n++] = '0';
    while (n > 0 && len + 1 < sizeof buf) buf[len++] = tmp[--n];
    buf[len] = 0;
  }
  void addDec(long long v) {
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    // Negating as unsigned keeps the lowest long long value from overflowing.
    unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
      tmp[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (neg) tmp[n++] = '-';
    while (n > 0 && len + 1 < sizeof buf) buf[len++] = tmp[--n];
    buf[len] = 0;
  }
  void addDec2(int v) {
    if (v < 10) add("0");
    addDec(v);
  }
};

// One write may take only part of the data, so this loops over the rest. An interrupted write is
// retried; after another error the remainder is dropped.
void writeAllFd(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The log mutex may be held by the thread that crashed; never wait for it.
void writeLogSafely(const char* text, std::size_t n) {
  const int fd = logFileDescriptor();
  if (fd < 0) return;
  // The line is written whether or not the lock was taken, but only a lock taken here is released.
  const bool locked = logMutex.try_lock();
  writeAllFd(fd, text, n);
  if (locked) logMutex.unlock();
}

// Local time without localtime_r (not async-signal-safe): the UTC offset
// is taken at install time.
void addLocalStamp(SafeText& t) {
  long long s = static_cast<long long>(std::time(nullptr)) + gUtcOffsetSeconds;
  long long days = s / 86400;
  long long rem = s % 86400;
  // Division truncates toward zero, so a time before 1970 needs a borrow: -1 second becomes day
  // -1, second 86399.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01.
  days += 719468;
  // Years are counted from March in 400-year blocks of 146097 days, which puts the leap day last.
  // Day 19782 becomes 739250 after the shift, giving era 5, day 8765 of the block, year 23 of it
  // and day 365 of that year. That is month index 11, so 29 February, and the year moves from 2023
  // to 2024 because January and February belong to the next calendar year.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  if (m <= 2) ++y;
  t.addDec(y);
  t.addDec2(m);
  t.addDec2(d);
  t.add("_");
  t.addDec2(static_cast<int>(rem / 3600));
  t.addDec2(static_cast<int>(rem / 60 % 60));
  t.addDec2(static_cast<int>(rem % 60));
}

void dumpRegisters(int fd, const ucontext_t* uc) {
#if defined(__x86_64__)
  // The order must match the gregs indexes of x86-64 Linux, where R8 is 0 and RIP is 16.
  static const char* const names[] = {"R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15", "RDI",
                                      "RSI", "RBP", "RBX", "RDX", "RAX", "RCX", "RSP", "RIP"};
  for (int i = 0; i < 17; ++i) {
    SafeText t;
    t.add(names[i]);
    t.add(" = 0x");
    t.addHex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[i]), 16);
    t.add("\n");
    writeAllFd(fd, t.buf, t.len);
  }
#else
  (void)uc;
  writeAllFd(fd, "registers: not recorded on this processor\n", 42);
#endif
}

// Reads until the end instead of asking for the size, since files under /proc report a size of
// zero. A file that cannot be opened adds nothing.
void copyFileInto(int fd, const char* path) {
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    writeAllFd(fd, buf, static_cast<std::size_t>(n));
  }
  ::close(in);
}

// On x86-64 this is the instruction that was running, not the memory it touched, so the crash line
// names the module whose code faulted. Elsewhere it falls back to si_addr, and an abort gives
// null, which is reported as an unknown module.
const void* faultAddress(int sig, const siginfo_t* info, const ucontext_t* uc) {
#if defined(__x86_64__)
  if (uc) return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#endif
  (void)uc;
  if (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE) return info->si_addr;
  return nullptr;
}

void onCrashSignal(int sig, siginfo_t* info, void* context) {
  // A second fault while handling the first: give up at once.
  if (gInCrash.exchange(true)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    // The signal is blocked while its own handler runs, so the raised one stays pending and takes
    // its default action once this returns.
    return;
  }
  const auto* uc = static_cast<const ucontext_t*>(context);
  const void* address = faultAddress(sig, info, uc);
  std::uint64_t offset = 0;
  Dl_info dl{};
  const char* module = "unknown module";
  if (address && ::dladdr(address, &dl) && dl.dli_fname && dl.dli_fbase) {
    const char* slash = std::strrchr(dl.dli_fname, '/');
    module = slash ? slash + 1 : dl.dli_fname;
    // Subtracting the load base makes the offset independent of where the module was loaded:
    // 0x555555556139 with base 0x555555554000 gives 0x2139.
    offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
  }
  SafeText line;
  line.add("\nCRASH: exception 0x");
  line.addHex(static_cast<unsigned long long>(sig), 8);
  line.add(" at ");
  line.add(module);
  line.add("+0x");
  line.addHex(offset, 1);
  line.add("\n");
  writeLogSafely(line.buf, line.len);

  const CrashPlace& s = gPlace;
  SafeText dumpPath;
  bool dumpWritten = false;
  if (s.programFolder[0] != 0) {
    dumpPath.add(s.programFolder);
    dumpPath.add("/");
    dumpPath.add(s.shortName);
    dumpPath.add("_");
    addLocalStamp(dumpPath);
    dumpPath.add(".dmp");
    const int fd = ::open(dumpPath.buf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // If the file cannot be created, the log line already written remains the report, and the box
    // names no dump.
    if (fd >= 0) {
      // Skips the leading newline, which only serves to start a fresh line in the log.
      writeAllFd(fd, line.buf + 1, line.len - 1);
      SafeText head;
      head.add("signal ");
      head.addDec(sig);
      head.add(", fault address 0x");
      head.addHex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
      head.add("\n\nregisters:\n");
      writeAllFd(fd, head.buf, head.len);
      if (uc) dumpRegisters(fd, uc);
      // The byte counts here and below are the lengths of the literals and must change with them.
      writeAllFd(fd, "\nbacktrace:\n", 12);
      void* frames[64];
      const int n = ::backtrace(frames, 64);
      ::backtrace_symbols_fd(frames, n, fd);
      writeAllFd(fd, "\nmemory map:\n", 13);
      // The map shows where each module was loaded, so the raw addresses above can be matched to
      // modules later.
      copyFileInto(fd, "/proc/self/maps");
      ::close(fd);
      dumpWritten = true;
      SafeText note;
      note.add("Crash dump written to ");
      note.add(dumpPath.buf);
      note.add("\n");
      writeLogSafely(note.buf, note.len);
    }
  }

  if (gBoxesAllowed.load()) {
    // Everything is on disk by now; the box is the last, least safe step.
    SafeText box;
    box.add(s.productName);
    box.add(" crashed (");
    box.add(line.buf);
    box.add(")\n\nLog: ");
    box.add(s.logPath);
    if (dumpWritten) {
      box.add("\nDump: ");
      box.add(dumpPath.buf);
    }
    SafeText caption;
    caption.add(s.productName);
    caption.add(" - crash");
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.buf, box.buf, nullptr);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void setMessageBoxesAllowed(bool allowed) { gBoxesAllowed = allowed; }
bool messageBoxesAllowed() { return gBoxesAllowed; }

void showErrorBox(const std::string& caption, const std::string& text) {
  if (!gBoxesAllowed) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

// Does the same lookup as the signal handler, which keeps its own copy because returning a
// std::string may allocate. The offset pointer may be null.
std::string moduleOfAddress(const void* address, std::uint64_t* offset) {
  Dl_info dl{};
  if (address && ::dladdr(address, &dl) && dl.dli_fname && dl.dli_fbase) {
    if (offset) {
      *offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
    }
    const char* slash = std::strrchr(dl.dli_fname, '/');
    return slash ? slash + 1 : dl.dli_fname;
  }
  if (offset) *offset = 0;
  return "unknown module";
}

std::string crashLine(unsigned long code, const std::string& module, std::uint64_t offset) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "\nCRASH: exception 0x%08lX at %s+0x%llX\n", code, module.c_str(),
                static_cast<unsigned long long>(offset));
  return buf;
}

std::string fatalErrorBoxText(const std::string& message) {
  std::string text = message;
  const LogState& s = logState();
  if (!s.logPath.empty()) text += "\n\nLog: " + s.logPath.string();
  return text;
}

void fatalError(const std::string& message) {
  std::cerr << "Fatal error: " << message << "\n";
  std::cerr.flush();
  showErrorBox(logState().productName + " - fatal error", fatalErrorBoxText(message));
}

void onTerminate() {
  writeLogOnly(
      "\nCRASH: std::terminate called (an exception that nobody caught, or a broken invariant)\n");
  // Uses the copied names, as the signal handler does, because the log's strings may already be
  // gone.
  const CrashPlace& s = gPlace;
  showErrorBox(std::string(s.productName) + " - crash",
               std::string(s.productName) + " crashed (std::terminate).\n\nLog: " + s.logPath);
  // abort() must not run the fatal-signal handler a second time.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void setCrashReportPlace(const std::string& productName, const std::string& shortName,
                         const std::string& programFolder, const std::string& logPath) {
  copyInto(gPlace.productName, sizeof gPlace.productName, productName);
  copyInto(gPlace.shortName, sizeof gPlace.shortName, shortName);
  copyInto(gPlace.programFolder, sizeof gPlace.programFolder, programFolder);
  copyInto(gPlace.logPath, sizeof gPlace.logPath, logPath);
}

// An overflowed stack has no room left for a handler, so it needs this separate one. sigaltstack
// applies to the calling thread alone: create and destroy the object on the thread it serves. On
// failure the object stays inactive.
ThreadCrashStack::ThreadCrashStack() {
  // A guard page below the stack keeps an overflow of the handler itself
  // from running into other memory.
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
  const std::size_t size = kCrashStackBytes + pageSize;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  ::mprotect(memory, pageSize, PROT_NONE);
  stack_t ss{};
  // Stacks grow downward here, so the guard is the lowest page and the usable part starts just
  // above it. With 4096-byte pages that is memory + 4096.
  ss.ss_sp = static_cast<char*>(memory) + pageSize;
  ss.ss_size = kCrashStackBytes;
  if (::sigaltstack(&ss, &previous_) != 0) {
    ::munmap(memory, size);
    return;
  }
  memory_ = memory;
  size_ = size;
}

ThreadCrashStack::~ThreadCrashStack() {
  if (!memory_) return;
  // The thread goes on without this stack: hand back what it had before.
  ::sigaltstack(&previous_, nullptr);
  ::munmap(memory_, size_);
}

bool ThreadCrashStack::active() const { return memory_ != nullptr; }

// Restores the default actions, not any earlier handlers, and leaves the terminate handler set.
// installCrashHandlers works once per process, so calling it again does not bring the signal
// handlers back.
void removeCrashHandlers() {
  if (!gHandlersInstalled.exchange(false)) return;
  for (int sig : kSignals) ::signal(sig, SIG_DFL);
}

void installCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;

  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  gUtcOffsetSeconds = tm.tm_gmtoff;
  // backtrace() loads its unwinder on first use; do that now, not mid-crash.
  void* warm[2];
  ::backtrace(warm, 2);

  // The main thread's stack for the handler lives as long as the process.
  static ThreadCrashStack mainThreadStack;

  struct sigaction sa {};
  sa.sa_sigaction = onCrashSignal;
  // SA_SIGINFO selects the three-argument handler, and SA_ONSTACK runs it on the thread's
  // alternate stack if there is one.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // Other signals stay unblocked during the handler, so a different fault inside it can reach the
  // gInCrash check.
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  gHandlersInstalled = true;

  std::set_terminate(onTerminate);
}

}  // namespace platform
