// SIGINT, SIGTERM and SIGHUP ask the game to close; a second one while it
// closes ends the process at once, by that signal, unless it is the first
// one delivered twice (timeout(1) signals the game and then its group).
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "platform/stop_signals.h"
#include "support/child_process.h"

namespace {

TEST(StopSignals, TheFirstIsNotedTheSecondEndsTheProcess) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // Exit codes from the child: 10 the first signal was not noted, 11 a
    // second one did not end it, 12 the repeat at once changed what was noted
    // (it never returns if the repeat ended the process: then r.signal is sig).
    const auto r = test_support::runInChild([sig] {
      platform::installStopSignals();
      if (platform::stopSignal() != 0) ::_exit(9);
      ::raise(sig);
      if (platform::stopSignal() != sig) ::_exit(10);
      ::raise(sig);  // the same request again at once: still closing in order
      if (platform::stopSignal() != sig) ::_exit(12);
      ::usleep(1'100'000);
      ::raise(sig == SIGINT ? SIGTERM : SIGINT);  // any of the three, the second time
      ::_exit(11);
    });
    ASSERT_TRUE(r.finished) << platform::stopSignalName(sig);
    EXPECT_TRUE(r.signalled) << platform::stopSignalName(sig) << " exit " << r.exitCode;
    EXPECT_EQ(r.signal, sig == SIGINT ? SIGTERM : SIGINT) << platform::stopSignalName(sig);
  }
  EXPECT_STREQ(platform::stopSignalName(SIGHUP), "SIGHUP");
  EXPECT_STREQ(platform::stopSignalName(SIGUSR1), ("signal " + std::to_string(SIGUSR1)).c_str());
}

}  // namespace
