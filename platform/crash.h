#pragma once
// Crash handling and fatal errors. Stands in for the unhandled-exception
// filter, MiniDumpWriteDump and MessageBoxA: fatal signals are caught on an
// alternate stack, a "CRASH:" line goes to the log and a small dump of our own
// (signal, registers, backtrace, memory map) is written beside it.
// Leaves out: a Windows minidump; our dump is text a developer reads.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Installs the fatal-signal handlers and the terminate handler. Called by
// the log set-up.
void installCrashHandlers();

// Removes the fatal-signal handlers again (logging has ended); the terminate
// handler stays.
void removeCrashHandlers();

// The names and paths the handler writes, copied where a late fault can
// still read them (the log set-up calls this).
void setCrashReportPlace(const std::string& productName, const std::string& shortName,
                         const std::string& programFolder, const std::string& logPath);

// A fault is handled on a stack of its own, so a thread that overflows its
// stack still gets its CRASH line and dump. Every thread the game starts
// holds one of these for its whole life (the main thread's is made with the
// handlers); it is the thread's alternate signal stack until destroyed.
inline constexpr std::size_t kCrashStackBytes = 64 * 1024;
class ThreadCrashStack {
public:
  ThreadCrashStack();
  ~ThreadCrashStack();
  ThreadCrashStack(const ThreadCrashStack&) = delete;
  ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;
  bool active() const;

private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  stack_t previous_{};
};

// Reports an exception that reached the program entry: "Fatal error: " and
// the message on the error stream, then a message box when allowed.
void fatalError(const std::string& message);

// The text the fatal-error box shows (exposed for tests).
std::string fatalErrorBoxText(const std::string& message);

// Message boxes are shown only when the run is interactive: a display exists
// and the run is not a scripted one (--frames). Tests and CI never see one.
void setMessageBoxesAllowed(bool allowed);
bool messageBoxesAllowed();
// Shows a modal error box (SDL2) when allowed; otherwise does nothing.
void showErrorBox(const std::string& caption, const std::string& text);

// The file name of the module holding a code address and the offset from
// its base; "unknown module" and 0 when it lies in none.
std::string moduleOfAddress(const void* address, std::uint64_t* offset);

// The crash line for a signal at an address (exposed for tests).
std::string crashLine(unsigned long code, const std::string& module, std::uint64_t offset);

[[noreturn]] void onTerminate();

}  // namespace platform
