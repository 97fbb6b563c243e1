// What the title menus show of the updater: the update row on the main page
// by state, the page reduced to its progress while busy, the web page row
// after an update, and the line under the title in its order.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "support/child_process.h"
#include "support/http_server.h"
#include "update/http.h"
#include "update/release_fixture.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

class UpdaterMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string archive = "an archive that is never served";
    const update::Release r = release_fixture::signedRelease("1.0.0", archive, "missing.zip", key);
    server.route("/feed/release.json", {.body = release_fixture::releaseJson(r)});
    ui::GameMenuHooks hooks;
    hooks.pageExtras = [this](int id, ui::Page& page) { app.updaterPageExtras(id, page); };
    app.menus.setup("ORVANE", "PROTOTYPE", hooks);
    app.menus.openMain();
  }

  void startUpdater() {
    app.updater = std::make_unique<update::Updater>(server.url("/feed"), "0.9.0", temp.path() / "orvane",
                                                    update::UpdaterOptions{key.publicHex, true});
    app.updater->startCheck();
    waitForState([](int s) { return s != update::Updater::Checking; });
  }
  void waitForState(const std::function<bool(int)>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(app.updater->state) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const ui::Item& item : app.menus.buildPage().items) out.push_back(std::to_string(item.id) + " " + item.label);
    return out;
  }
  std::string status() {
    const std::optional<update::MenuLine> line = app.menuStatusLine();
    return line ? line->text : "(none)";
  }

  test_support::HttpServer server;
  release_fixture::TestKey key;
  test_support::TempFolder temp{"updater_menu"};
  App app;
};

TEST_F(UpdaterMenuTest, NoUpdaterNoRowAndTheTagline) {
  for (const std::string& row : labels()) EXPECT_NE(row.rfind("1 ", 0), 0u) << row;
  EXPECT_EQ(status(), "0.9.0 - AVEC LA BITE ET LE COUTEAU");
  EXPECT_EQ(app.menuStatusLine()->tone, update::LineTone::Tagline);
}

TEST_F(UpdaterMenuTest, OfferFailureAndRetryRows) {
  startUpdater();
  ASSERT_EQ(app.updater->state, update::Updater::Available) << app.updater->error();
  std::vector<std::string> rows = labels();
  auto solo = std::find(rows.begin(), rows.end(), "9100 PLAY SOLO");
  ASSERT_NE(solo, rows.end());
  ASSERT_NE(solo, rows.begin());
  EXPECT_EQ(*(solo - 1), "1 UPDATE TO 1.0.0") << "just before PLAY SOLO";
  EXPECT_EQ(status(), "VERSION 1.0.0 IS OUT");

  // The row starts the update; its archive is missing, so it fails.
  ui::Page page = app.menus.buildPage();
  page.find(1)->activate();
  waitForState([](int s) { return s == update::Updater::Failed; });
  EXPECT_EQ(status(), "UPDATE FAILED: GET " + server.url("/feed/missing.zip") + ": HTTP 404");
  rows = labels();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "1 RETRY THE UPDATE"), rows.end());

  // A menu status text of the App's own comes first; away from the title the
  // updater's line is not shown.
  app.menuState.setStatus("COULD NOT CONNECT");
  EXPECT_EQ(status(), "COULD NOT CONNECT");
  app.menuState.clearStatus();
  app.menus.atTitle = false;
  EXPECT_EQ(status(), "0.9.0 - AVEC LA BITE ET LE COUTEAU");
}

TEST_F(UpdaterMenuTest, WhileBusyThePageIsItsProgress) {
  startUpdater();
  ASSERT_EQ(app.updater->state, update::Updater::Available);
  // As the flow leaves it once it has started a download.
  app.menuState.setUpdateStarted(true);
  app.updater->state = update::Updater::Downloading;
  app.updater->progress = 0.427f;
  EXPECT_TRUE(app.updateBusy());
  EXPECT_EQ(labels(), (std::vector<std::string>{"1 DOWNLOADING 1.0.0: 42%"}));
  EXPECT_EQ(status(), "DOWNLOADING VERSION 1.0.0");
  app.updater->state = update::Updater::Installed;
  EXPECT_EQ(labels(), (std::vector<std::string>{"1 INSTALLING 1.0.0..."}));
  EXPECT_EQ(status(), "VERSION 1.0.0 INSTALLED: RESTARTING");
  // A download the player started from the row is not "busy" for the flow.
  app.menuState.setUpdateStarted(false);
  EXPECT_FALSE(app.updateBusy());
  app.updater->state = update::Updater::UpToDate;
}

// The flow acts by itself only at the title with no session open: an offer
// is downloaded once, an installed update waits for the restart.
TEST_F(UpdaterMenuTest, TheFlowActsOnlyAtTheTitleWithNoSession) {
  startUpdater();
  ASSERT_EQ(app.updater->state, update::Updater::Available) << app.updater->error();
  auto hosting = [] {
    auto session = std::make_unique<net::Session>();
    std::string error;
    EXPECT_TRUE(session->host(0, error)) << error;
    return session;
  };
  struct Case {
    const char* name;
    int mode;
    bool atTitle;
    bool session;
  } waits[] = {
      {"in a world", 2, false, false},
      {"joining a world", 1, true, false},
      {"the pause menu", 0, false, false},
      {"a session open at the title", 0, true, true},
  };
  for (const std::int32_t state : {update::Updater::Available, update::Updater::Installed}) {
    for (const Case& c : waits) {
      app.updater->state = state;
      app.mode = c.mode;
      app.menus.atTitle = c.atTitle;
      app.session = c.session ? hosting() : nullptr;
      app.updateFlow();
      EXPECT_EQ(app.updater->state, state) << c.name;
      EXPECT_FALSE(app.menuState.updateStarted()) << c.name;
      EXPECT_FALSE(app.menuState.restartTried()) << c.name;
    }
  }
  // Back at the title, alone: the offer is taken up, once.
  app.updater->state = update::Updater::Available;
  app.mode = 0;
  app.menus.atTitle = true;
  app.session = std::make_unique<net::Session>();  // closed counts as none
  app.updateFlow();
  EXPECT_TRUE(app.menuState.updateStarted());
  waitForState([](int s) { return s == update::Updater::Failed; });
  app.updater->state = update::Updater::Available;
  app.updateFlow();
  EXPECT_EQ(app.updater->state, update::Updater::Available) << "once per run";
  app.updater->state = update::Updater::UpToDate;
}

TEST_F(UpdaterMenuTest, AfterAnUpdateTheWebPageRowAndPatchLine) {
  app.options.justUpdated = true;
  const ui::Page page = app.menus.buildPage();
  const ui::Item* web = page.find(4);
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->label, "orvane.net/games/orvane");
  EXPECT_EQ(web->valueX, 316);
  EXPECT_EQ(web->valueFn(false), "COPY URL");
  app.menuState.noteUrlCopied(std::chrono::steady_clock::now());
  EXPECT_EQ(web->valueFn(false), "COPIED");
  app.menuState.noteUrlCopied(std::chrono::steady_clock::now() - std::chrono::seconds(3));
  EXPECT_EQ(web->valueFn(false), "COPY URL") << "two seconds after a copy";
  EXPECT_EQ(status(), "UPDATE 0.9.0, PATCH NOTE ON THE WEB PAGE:");
  EXPECT_EQ(app.menuStatusLine()->tone, update::LineTone::Success);
}

}  // namespace
