// Stands in for the console control handler and WM_ENDSESSION: the three
// signals that ask a process to end. Leaves out: other signals.
#include "platform/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

std::atomic<int> gStopSignal{0};
std::atomic<std::int64_t> gFirstSignalAt{0};  // monotonic nanoseconds
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the handler may only touch a lock-free atomic");
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// One request often arrives twice: a wrapper such as timeout(1) hands the
// signal to the game and then to its whole process group, and Ctrl-C reaches
// both the wrapper and the game. A second signal counts as the player asking
// again only once this long has passed since the first.
constexpr std::int64_t kRepeatAfterNs = 1'000'000'000;

std::int64_t nowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void onStopSignal(int sig) {
  const std::int64_t now = nowNs();
  int none = 0;
  if (gStopSignal.compare_exchange_strong(none, sig)) {
    gFirstSignalAt.store(now);
    return;
  }
  if (now - gFirstSignalAt.load() < kRepeatAfterNs) return;  // the same request, delivered twice
  // Asked twice: end now, the way the signal ends a process by default.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  ::raise(sig);
}

}  // namespace

void installStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  // Interrupted calls carry on: the main loop polls the flag once a frame.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
}

int stopSignal() { return gStopSignal.load(); }

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: break;
  }
  static thread_local char text[24];
  std::snprintf(text, sizeof text, "signal %d", signal);
  return text;
}

}  // namespace platform
