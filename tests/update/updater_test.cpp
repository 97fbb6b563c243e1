// The updater's state machine on its own threads against a loopback feed:
// check, offer, download, install, cancel, retry and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/http_server.h"
#include "update/http.h"
#include "update/install.h"
#include "update/menu_lines.h"
#include "update/release_fixture.h"
#include "update/updater.h"
#include "update/zip_fixture.h"

// Answers and limits are written with designated initializers that leave
// the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;
using update::Updater;

// Polls every 5 ms, because the updater changes its state on threads of its own. done() is asked
// again after each sleep, before the clock is looked at, so a condition that comes true during the
// last sleep still counts. A false result lets the caller fail with an assertion instead of
// hanging.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// gtest builds a new fixture object for each test, so server, key and folder aren't shared between
// tests. The program folder starts as an installed copy with two files, which lets a test tell the
// old bytes from the new ones.
class UpdaterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // httpConfig() hands out settings that outlive the test, so they are copied here and put back
    // in TearDown. Without that, the short timeouts would leak into later tests of the same
    // process.
    saved = update::httpConfig();
    update::httpConfig().timeouts = {1000, 1000, 1000, 2000};
    zip_fixture::writeFile(program() / "orvane", "old program");
    zip_fixture::writeFile(program() / "manifest.txt", "orvane\n");
  }
  void TearDown() override { update::httpConfig() = saved; }

  fs::path program() const { return temp.path() / "program"; }

  // Publishes `version` with a real update archive; returns the archive.
  std::string publish(const std::string& version, const std::string& programText = "new program") {
    // The new manifest lists itself too and so differs from the one SetUp wrote. An install
    // therefore has two files to replace, and a rollback can be checked on both.
    const std::string zip = zip_fixture::build({zip_fixture::stored("orvane", programText),
                                                zip_fixture::stored("manifest.txt", "orvane\nmanifest.txt\n")});
    const update::Release r = release_fixture::signedRelease(version, zip, "files/update.zip", key);
    // A test may call route() again for the same path to swap the answer midway, as the damaged
    // and stalled downloads do.
    server.route("/feed/release.json", {.body = release_fixture::releaseJson(r)});
    server.route("/feed/files/update.zip", {.body = zip});
    return zip;
  }

  // The running version is 0.9.0 here, so a feed with 0.9.0 has nothing new and 0.9.1 is an offer.
  std::unique_ptr<Updater> make(bool installAllowed = true) {
    auto u = std::make_unique<Updater>(server.url("/feed"), "0.9.0", program() / "orvane",
                                       update::UpdaterOptions{key.publicHex, installAllowed});
    return u;
  }
  // Returns the updater even when an expectation fails. EXPECT is used because gtest's ASSERT
  // macros only work in functions that return void.
  std::unique_ptr<Updater> checked(std::int32_t expected) {
    auto u = make();
    u->startCheck();
    // Waits for the check to end, not for the expected state, so a wrong outcome is reported at
    // once with its error text instead of after 20 seconds.
    EXPECT_TRUE(waitFor([&] { return u->state != Updater::Checking; }));
    EXPECT_EQ(u->state, expected) << u->error();
    return u;
  }

  update::HttpConfig saved;
  test_support::HttpServer server;
  release_fixture::TestKey key;
  test_support::TempFolder temp{"updater_test"};
};

TEST_F(UpdaterTest, TheCheckDecidesBetweenUpToDateAndAvailable) {
  publish("0.9.0");
  auto same = checked(Updater::UpToDate);
  EXPECT_EQ(same->release().version, "0.9.0");
  // The state is read straight after the call, without a wait: from UpToDate, startUpdate() must
  // leave it alone.
  same->startUpdate();
  EXPECT_EQ(same->state, Updater::UpToDate) << "no update from state 3";

  publish("0.9.1");
  auto newer = checked(Updater::Available);
  EXPECT_EQ(newer->release().version, "0.9.1");
  EXPECT_TRUE(newer->error().empty());
}

TEST_F(UpdaterTest, AFailedCheckKeepsItsText) {
  // Nothing is published in this test, so the request for release.json gets a 404.
  auto u = checked(Updater::CheckFailed);
  EXPECT_EQ(u->error(), "GET " + server.url("/feed/release.json") + ": HTTP 404");
  // A failed check has no release to install, so startUpdate() must not move the state; a new
  // update can only follow an offer or a failed update.
  u->startUpdate();
  EXPECT_EQ(u->state, Updater::CheckFailed);
}

TEST_F(UpdaterTest, AnOfferedUpdateIsDownloadedVerifiedAndInstalled) {
  publish("1.0.0");
  auto u = checked(Updater::Available);
  u->startUpdate();
  // Waits for either end state, so a failed install shows its error right away instead of using up
  // the limit.
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Installed || u->state == Updater::Failed; }));
  ASSERT_EQ(u->state, Updater::Installed) << u->error();
  EXPECT_FLOAT_EQ(u->progress, 1.0f);
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane"), "new program");
  // The replaced file stays beside the new one under an added suffix. A later start clears such
  // backups, as StartUpFinishesACutOffInstallAndClearsBackups shows.
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane.update-old"), "old program");
  EXPECT_FALSE(fs::exists(program() / ".update/update.zip"));
  u->startCheck();
  EXPECT_EQ(u->state, Updater::Installed) << "state 7 ends the updater's work";
}

TEST_F(UpdaterTest, ADamagedDownloadFailsAndARetryInstalls) {
  const std::string zip = publish("1.0.0");
  auto u = checked(Updater::Available);
  // Only the archive's answer changes; release.json still gives the real size. The text is 15
  // bytes long, which is the number in the error below.
  server.route("/feed/files/update.zip", {.body = "not the archive"});
  u->startUpdate();
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Failed; }));
  EXPECT_EQ(u->error(), "the download was damaged (size 15 bytes, release.json says " + std::to_string(zip.size()) + ")");
  EXPECT_FALSE(fs::exists(program() / ".update/update.zip"));
  // The refusal has to come before any program file is touched.
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane"), "old program");
  EXPECT_EQ(update::updaterRow(u->state, u->release().version, 0)->label, "RETRY THE UPDATE");

  publish("1.0.0");
  // The same updater goes on from Failed without a new check, using the release it already holds.
  u->startUpdate();
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Installed || u->state == Updater::Failed; }));
  EXPECT_EQ(u->state, Updater::Installed) << u->error();
}

TEST_F(UpdaterTest, AnUnsignedReleaseIsRefused) {
  const std::string zip = publish("1.0.0");
  update::Release r = release_fixture::signedRelease("1.0.0", zip, "files/update.zip", key);
  // Size and archive stay right, so the signature is the only thing left to refuse. The check
  // still offers this release: the signature counts when the update is started, not when the offer
  // is made.
  r.signature = std::string(128, '0');
  server.route("/feed/release.json", {.body = release_fixture::releaseJson(r)});
  auto u = checked(Updater::Available);
  u->startUpdate();
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Failed; }));
  EXPECT_EQ(u->error(), "the download was damaged (release.json's signature doesn't match the update key)");
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane"), "old program");
}

TEST_F(UpdaterTest, CancellingTheDownloadGoesBackToAvailable) {
  const std::string zip = publish("1.0.0");
  // The answer stops partway, which keeps the download open until the test cancels it.
  server.route("/feed/files/update.zip", {.body = zip, .stallAfter = 10});
  auto u = checked(Updater::Available);
  u->startUpdate();
  // No wait here: startUpdate() has to set Downloading before it returns, whatever its thread has
  // done by then.
  EXPECT_EQ(u->state, Updater::Downloading);
  // Some bytes must have arrived first, so that the cancel meets a transfer under way and there
  // can be a partial file to remove.
  ASSERT_TRUE(waitFor([&] { return u->progress > 0.0f; }));
  u->cancel();
  ASSERT_TRUE(waitFor([&] { return u->state != Updater::Downloading; }));
  EXPECT_EQ(u->state, Updater::Available);
  // A cancel isn't a failure, so it leaves no error text, and the offer stands as before.
  EXPECT_TRUE(u->error().empty());
  EXPECT_FALSE(fs::exists(program() / ".update/update.zip"));
  // Asked again, it downloads from the start and installs.
  server.route("/feed/files/update.zip", {.body = zip});
  u->startUpdate();
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Installed || u->state == Updater::Failed; }));
  EXPECT_EQ(u->state, Updater::Installed) << u->error();
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane"), "new program");
}

TEST_F(UpdaterTest, ACopyWithoutManifestDownloadsButNeverInstalls) {
  publish("1.0.0");
  // checked() would allow installing, so the updater is made by hand. The manifest from SetUp is
  // still on disk; it is the option passed here that forbids the install.
  auto u = make(false);
  u->startCheck();
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Available; }));
  u->startUpdate();
  ASSERT_TRUE(waitFor([&] { return u->state == Updater::Failed || u->state == Updater::Installed; }));
  EXPECT_EQ(u->state, Updater::Failed);
  EXPECT_EQ(u->error(),
            "the update was downloaded and verified, but this copy has no manifest.txt and installs nothing");
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane"), "old program");
  EXPECT_FALSE(fs::exists(program() / ".update/update.zip"));
}

TEST_F(UpdaterTest, ClosingTheGameDoesNotWaitForAStalledCheck) {
  // The receive timeout is raised to 30 seconds, well over the 10 allowed below. A destructor that
  // merely sat out the timeout would fail the test.
  update::httpConfig().timeouts.receiveMs = 30000;
  server.route("/feed/release.json", {.stallBeforeAnswer = true});
  auto u = make();
  u->startCheck();
  // Gives the check's thread time to send its request and get stuck in the wait for an answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  // Destroying the updater is what is timed: it has to break off the request.
  u.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(UpdaterTest, StartUpFinishesACutOffInstallAndClearsBackups) {
  zip_fixture::writeFile(program() / "orvane.update-old", "older");
  // cleanup.txt holds the paths of the backups still to delete, one to a line.
  zip_fixture::writeFile(program() / ".update/cleanup.txt", (program() / "orvane.update-old").generic_string() + "\n");
  auto u = make();
  // Clearing the leftovers of a finished install isn't a rollback, so there is nothing to report.
  EXPECT_TRUE(u->recoveryReport().empty());
  ASSERT_TRUE(waitFor([&] { return !fs::exists(program() / ".update"); }));
  // Checked without a wait once .update is gone, so the backup must be deleted before that folder.
  // In the other order a kill in between would lose the list and leave the backup behind.
  EXPECT_FALSE(fs::exists(program() / "orvane.update-old"));
}

TEST_F(UpdaterTest, AnExceptionInTheUpdateFailsTheUpdaterNotTheGame) {
  publish("1.0.0");
  // The hook throws in the middle of the install, on the updater's thread. An exception that left
  // a std::thread's function would end the whole process, so it has to become a Failed state with
  // the exception's text.
  const update::InstallHooks hooks{[](const fs::path&, const fs::path&) -> bool {
    throw std::runtime_error("the disk went away");
  }};
  // Only a pointer to the hooks is passed. They are declared first and so destroyed after the
  // updater that uses them.
  Updater u(server.url("/feed"), "0.9.0", program() / "orvane", update::UpdaterOptions{key.publicHex, true, &hooks});
  u.startCheck();
  ASSERT_TRUE(waitFor([&] { return u.state == Updater::Available; }));
  u.startUpdate();
  ASSERT_TRUE(waitFor([&] { return u.state == Updater::Failed || u.state == Updater::Installed; }));
  EXPECT_EQ(u.state, Updater::Failed);
  EXPECT_EQ(u.error(), "the updater stopped: the disk went away");
}

TEST_F(UpdaterTest, StartUpRollsBackAnInstallThatWasKilled) {
  const std::string zip = publish("1.0.0");
  // Puts the archive where a download would have left it. No check is started in this test; only
  // the archive that publish() returned matters.
  zip_fixture::writeFile(program() / ".update/update.zip", zip);
  const fs::path dir = program();
  // Killed after the first old file went aside and before its new one came in.
  const test_support::ChildResult child = test_support::runInChild([&] {
    update::InstallHooks hooks{[](const fs::path&, const fs::path&) {
      static int n = 0;
      // The first call returns true and lets its step go on; the second kills the process before
      // its step is done.
      if (++n == 2) ::kill(::getpid(), SIGKILL);
      return true;
    }};
    std::string error;
    update::install(dir / ".update/update.zip", dir, "orvane", error, &hooks);
  });
  ASSERT_TRUE(child.signalled);
  // Makes sure the kill landed mid-install: with both files in place there would be nothing to
  // roll back and the checks below would prove little.
  ASSERT_FALSE(fs::exists(program() / "orvane") && fs::exists(program() / "manifest.txt"))
      << "the kill left a file missing";
  auto u = make();
  // Read right after construction, so the rollback must be complete before the constructor
  // returns.
  EXPECT_EQ(u->recoveryReport(), "update: rolled back an install that was cut off");
  EXPECT_EQ(zip_fixture::readFile(program() / "orvane"), "old program");
  EXPECT_EQ(zip_fixture::readFile(program() / "manifest.txt"), "orvane\n");
}

TEST(UpdaterMenuLines, RowsAndStatusLinesByState) {
  EXPECT_EQ(update::updaterRow(4, "1.0", 0)->label, "UPDATE TO 1.0");
  EXPECT_TRUE(update::updaterRow(4, "1.0", 0)->startsUpdate);
  // The percentage is cut, not rounded: 0.427 gives 42.7 and shows as 42%. So 100% doesn't appear
  // before the download is complete.
  EXPECT_EQ(update::updaterRow(5, "1.0", 0.427f)->label, "DOWNLOADING 1.0: 42%");
  EXPECT_FALSE(update::updaterRow(5, "1.0", 0.427f)->startsUpdate);
  EXPECT_EQ(update::updaterRow(5, "1.0", 1.0f)->label, "DOWNLOADING 1.0: 100%");
  EXPECT_EQ(update::updaterRow(6, "1.0", 1)->label, "INSTALLING 1.0...");
  EXPECT_EQ(update::updaterRow(7, "1.0", 1)->label, "INSTALLING 1.0...");
  // The row is optional; the states before an offer have none.
  for (int s : {0, 1, 2, 3}) EXPECT_FALSE(update::updaterRow(s, "1.0", 0)) << s;

  struct Case {
    int state;
    const char* text;
    update::LineTone tone;
  } cases[] = {
      {4, "VERSION 1.0 IS OUT", update::LineTone::Notice},
      {5, "DOWNLOADING VERSION 1.0", update::LineTone::Notice},
      {6, "INSTALLING VERSION 1.0", update::LineTone::Notice},
      {7, "VERSION 1.0 INSTALLED: RESTARTING", update::LineTone::Success},
      {8, "UPDATE FAILED: it broke", update::LineTone::Problem},
  };
  // Each case passes the same error text, but only state 8 may show it; the other lines must leave
  // it out.
  for (const Case& c : cases) {
    const auto line = update::updaterStatusLine(c.state, "1.0", "it broke");
    ASSERT_TRUE(line) << c.state;
    EXPECT_EQ(line->text, c.text);
    EXPECT_EQ(line->tone, c.tone);
  }
  for (int s : {0, 1, 2, 3}) EXPECT_FALSE(update::updaterStatusLine(s, "1.0", "")) << s;
  EXPECT_EQ(update::patchNoteLine("0.9.0"), "UPDATE 0.9.0, PATCH NOTE ON THE WEB PAGE:");
  const update::LineColor notice = update::lineColor(update::LineTone::Notice);
  EXPECT_EQ(notice.r, 1.0f);
  EXPECT_EQ(notice.g, 0.8f);
  EXPECT_EQ(notice.b, 0.35f);
}

}  // namespace
