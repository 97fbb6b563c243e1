#pragma once
// The run's log file and the tee of standard output and standard error into
// it. Every line in the file gets "[%9.3f]" seconds since start, and lines
// from standard error the tag " ERROR". The crash handler writes through
// writeLogOnly / logFileDescriptor.
#include <filesystem>
#include <mutex>
#include <string>

namespace platform {

struct AppInfo {
  std::string productName;
  std::string version;
  std::string shortName;
};

// The process-wide log state; the defaults hold until initLogging runs.
struct LogState {
  std::string productName = "App";
  std::string version;
  std::string shortName = "App";
  std::filesystem::path programFolder;
  std::filesystem::path logPath;
};

const LogState& logState();

extern std::mutex logMutex;

// Opens the log, installs the tee and the crash handlers, prunes old logs
// and dumps and writes the header. Runs once per process.
void initLogging(const AppInfo& info);
// Same, with an explicit folder (tests use a temporary one).
void initLoggingIn(const AppInfo& info, const std::filesystem::path& folder);

// Ends logging: the standard streams get their own buffers back, the
// fatal-signal handlers are removed and the log file is closed. Registered
// with atexit by the set-up; the program entry calls it on its way out. Safe
// to call more than once.
void endLogging();

// The build the header names: its type and any sanitizers.
const char* buildTypeText();

// Text from outside the game (arguments, names, chat, paths) made safe for
// one log line: control characters become "\n", "\r", "\t" or "\xNN", so
// such text can never end a line early or forge one.
std::string printableText(const std::string& text);

// Makes a byte stream UTF-8 as it passes: well-formed UTF-8 goes through as
// it is, and every other byte is read as the Latin-1 character it is in the
// game's own texts (the town news's middle dot 0xB7 becomes C2 B7). The
// console and the log file both see the mended bytes.
class Utf8Mender {
public:
  // Appends to out what the byte completes (nothing while a sequence is open).
  void put(unsigned char c, std::string& out);
  // Ends an open sequence: its bytes are read as Latin-1.
  void flush(std::string& out);

private:
  unsigned char pending_[4] = {};
  int have_ = 0, want_ = 0;
};
// The whole text mended at once.
std::string mendedUtf8(const std::string& text);

// Text to the log file alone (no prefix, not on the console).
void writeLogOnly(const std::string& text);
// The log file's descriptor for async-signal-safe writes, -1 when none.
int logFileDescriptor();

std::string localTimeText(const char* format);
std::string osVersionText();
void pruneLogs(const std::filesystem::path& folder, const std::string& extension, std::size_t keep);

// Creates "<stem>.log" in the folder, never truncating an existing file: a
// run started in the same second as another gets "<stem>_2.log", "_3", ...
// Returns the open descriptor (-1 on failure) and the path it opened.
int openNewLogFile(const std::filesystem::path& folder, const std::string& stem,
                   std::filesystem::path* opened);

// Formats the "[%9.3f]%s " prefix; exposed for tests.
std::string linePrefix(double seconds, const char* tag);
double secondsSinceStart();

}  // namespace platform
