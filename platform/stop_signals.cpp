// Stands in for the console control handler and WM_ENDSESSION: the three
// signals that ask a process to end. Leaves out: other signals.
#include "platform/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace platform {
namespace {

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onStopSignal(int sig) {
  int none = 0;
  if (gStopSignal.compare_exchange_strong(none, sig)) return;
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
