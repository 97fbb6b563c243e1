#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <functional>
#include <thread>

#include "core/worker_pool.h"
#include "platform/crash.h"
#include "platform/log.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using test_support::runInChild;
using test_support::TempFolder;
constexpr auto readFile = &test_support::readTextFile;

fs::path onlyFile(const fs::path& dir, const std::string& ext) {
  fs::path found;
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ext) {
      found = e.path();
      ++n;
    }
  }
  return n == 1 ? found : fs::path();
}

// The store must reach the processor: the undefined-behaviour checker would
// report it (and end the test its own way) before it faults.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void touchNull() {
  volatile int* volatile p = nullptr;  // both volatile: the compiler must keep the store
  *p = 1;
}

TEST(CrashLine, Format) {
  EXPECT_EQ(platform::crashLine(0xC0000005ul, "orvane", 0x1A2Bull), "\nCRASH: exception 0xC0000005 at orvane+0x1A2B\n");
  EXPECT_EQ(platform::crashLine(11, "unknown module", 0), "\nCRASH: exception 0x0000000B at unknown module+0x0\n");
}

TEST(CrashLine, ModuleOfAddress) {
  std::uint64_t offset = 1;
  EXPECT_EQ(platform::moduleOfAddress(nullptr, &offset), "unknown module");
  EXPECT_EQ(offset, 0u);
  const std::string module = platform::moduleOfAddress(reinterpret_cast<const void*>(&touchNull), &offset);
  EXPECT_EQ(module, "test_platform");
  EXPECT_GT(offset, 0u);
}

struct CrashCase {
  const char* name;
  bool holdLogMutex;  // the faulting thread holds the log's lock
};

// A fault writes the CRASH line and a dump and ends the process by its
// signal, without hanging, even when the fault happens inside a log write.
TEST(CrashHandler, FaultWritesCrashLineAndDump) {
  for (const CrashCase c : {CrashCase{"plain", false}, CrashCase{"lock held", true}}) {
    TempFolder dir(std::string("crash_") + (c.holdLogMutex ? "locked" : "plain"));
    const auto r = runInChild([&] {
      platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
      if (c.holdLogMutex) platform::logMutex.lock();
      touchNull();
    });
    ASSERT_TRUE(r.finished) << c.name << ": the crash handler hung";
    EXPECT_TRUE(r.signalled) << c.name;
    EXPECT_EQ(r.signal, SIGSEGV) << c.name;
    const fs::path log = onlyFile(dir.path(), ".log");
    const fs::path dump = onlyFile(dir.path(), ".dmp");
    ASSERT_FALSE(log.empty()) << c.name;
    ASSERT_FALSE(dump.empty()) << c.name;
    const std::string text = readFile(log);
    EXPECT_NE(text.find("\nCRASH: exception 0x0000000B at test_platform+0x"), std::string::npos) << c.name << text;
    EXPECT_NE(text.find("Crash dump written to " + dump.string()), std::string::npos) << c.name;
    EXPECT_EQ(dump.filename().string().rfind("Orvane_", 0), 0u);
    const std::string d = readFile(dump);
    EXPECT_NE(d.find("signal 11"), std::string::npos) << c.name;
    EXPECT_NE(d.find("backtrace:"), std::string::npos) << c.name;
    EXPECT_NE(d.find("memory map:"), std::string::npos) << c.name;
  }
}

volatile int gDepthLimit = 1 << 30;

// Deep enough to overflow any thread's stack; the pad keeps each frame big
// and the addition after the call keeps it from becoming a loop.
[[gnu::noinline]] int overflowStack(volatile int* depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(*depth);
  *depth = *depth + 1;
  if (*depth > gDepthLimit) return pad[0];
  return overflowStack(depth) + pad[0];
}

// A stack overflow on a thread the game starts (a pool worker, the world
// load) still gets its CRASH line and dump: each has a stack of its own
// for the handler.
TEST(CrashHandler, StackOverflowOnAWorkerThreadIsReported) {
  struct ThreadCase {
    const char* name;
    std::function<std::thread(std::function<void()>)> start;
  };
  const ThreadCase cases[] = {
      {"pool worker", [](std::function<void()> body) { return game::startWorkerThread(std::move(body)); }},
      {"own stack", [](std::function<void()> body) {
         return std::thread([body] {
           platform::ThreadCrashStack stack;
           body();
         });
       }},
  };
  for (const ThreadCase& c : cases) {
    TempFolder dir(std::string("crash_overflow_") + (c.name[0] == 'p' ? "pool" : "own"));
    const auto r = runInChild([&] {
      platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
      std::thread t = c.start([] {
        volatile int depth = 0;
        overflowStack(&depth);
      });
      t.join();
    });
    ASSERT_TRUE(r.finished) << c.name;
    EXPECT_EQ(r.signal, SIGSEGV) << c.name;
    const std::string text = readFile(onlyFile(dir.path(), ".log"));
    EXPECT_NE(text.find("\nCRASH: exception 0x0000000B at "), std::string::npos) << c.name << text;
    EXPECT_FALSE(onlyFile(dir.path(), ".dmp").empty()) << c.name;
  }
  platform::ThreadCrashStack stack;
  EXPECT_TRUE(stack.active());
}

// After logging ends (exit handlers, static destruction) a fault finds no
// handler that reads freed state: the process ends by the signal, at once.
TEST(CrashHandler, AfterLoggingEndsAFaultEndsTheProcessPlainly) {
  TempFolder dir("crash_after_end");
  const auto r = runInChild([&] {
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
    platform::endLogging();
    std::cout << "after the end\n";
    std::cout.flush();
    touchNull();
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.signal, SIGSEGV);
  const std::string text = readFile(onlyFile(dir.path(), ".log"));
  EXPECT_EQ(text.find("after the end"), std::string::npos) << "the streams have their own buffers back";
  EXPECT_EQ(text.find("CRASH"), std::string::npos);
}

TEST(CrashHandler, NoDumpNamedWhenNoneWasWritten) {
  TempFolder dir("crash_nodump");
  const auto r = runInChild([&] {
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
    // Writes to the folder now fail: the dump cannot be created.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    touchNull();
  });
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_TRUE(r.finished);
  const std::string text = readFile(onlyFile(dir.path(), ".log"));
  EXPECT_NE(text.find("\nCRASH: exception"), std::string::npos);
  if (::geteuid() != 0) {  // root writes through the read-only folder
    EXPECT_EQ(text.find("Crash dump written to"), std::string::npos);
  }
}

TEST(CrashHandler, TerminateWritesItsLineAndAborts) {
  TempFolder dir("crash_terminate");
  const auto r = runInChild([&] {
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
    std::terminate();
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.signal, SIGABRT);
  const std::string text = readFile(onlyFile(dir.path(), ".log"));
  EXPECT_NE(text.find("\nCRASH: std::terminate called ("), std::string::npos) << text;
  // abort() after the terminate line is not a second crash.
  EXPECT_EQ(text.find("CRASH: exception"), std::string::npos) << text;
}

TEST(FatalError, WritesTheErrorLineAndNamesTheLog) {
  // Before the log set-up there is no log to name.
  EXPECT_EQ(platform::fatalErrorBoxText("boom"), "boom");
  TempFolder dir("fatal");
  const auto r = runInChild([&] {
    platform::initLoggingIn({"Orvane", "0.9.0", "Orvane"}, dir.path());
    platform::fatalError("no Vulkan device");
    const std::string box = platform::fatalErrorBoxText("");
    ::_exit(box.rfind("\n\nLog: ", 0) == 0 ? 0 : 1);
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  const std::string text = readFile(onlyFile(dir.path(), ".log"));
  EXPECT_NE(text.find("] ERROR Fatal error: no Vulkan device\n"), std::string::npos) << text;
}

}  // namespace
