#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>

#include "support/capture.h"
#include "support/loopback_net.h"
#include "ui/game_menus.h"
#include "ui/session_binding.h"

namespace {

// The binding's clock: seconds that never go back.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct BindingFixture : ::testing::Test {
  BindingFixture() {
    menus.hooks.leaveToMain = [this] { ++leaves; };
    ui::SessionBindingDesc desc;
    desc.port = 27031;
    desc.useJoinCode = false;
    desc.onJoined = [this] { ++joins; };
    desc.onEnded = [this](net::Reason r) { ended.push_back(static_cast<int>(r)); };
    desc.onStatus = [this](const std::string& text, bool failure) {
      statuses.push_back(text);
      failures.push_back(failure);
    };
    binding.attach(menus, session, desc);
  }
  static net::SessionEvent event(net::SessionEventKind kind, int reason = 0) {
    net::SessionEvent e;
    e.kind = kind;
    e.reason = reason;
    return e;
  }
  ui::GameMenus menus;
  net::Session session;
  ui::SessionBinding binding;
  int joins = 0, leaves = 0;
  std::vector<int> ended;
  std::vector<std::string> statuses;
  std::vector<bool> failures;
};

TEST_F(BindingFixture, AJoinThatComesUpClosesTheMenus) {
  menus.openMain();
  binding.onEvent(event(net::SessionEventKind::Connected));
  EXPECT_FALSE(menus.isOpen());
  EXPECT_EQ(joins, 1);
  EXPECT_TRUE(binding.joined);
}

struct EndCase {
  int reason;
  const char* status;
  int topPage;
  bool failure;  // as the shell is told: logged as an error
};

TEST_F(BindingFixture, AConnectionThatEndsSaysWhy) {
  const EndCase cases[] = {
      {1, "COULD NOT JOIN: SERVER FULL", 9005, true},
      {2, "COULD NOT JOIN: DIFFERENT GAME VERSION", 9005, true},
      {0, "DISCONNECTED: CONNECTION LOST OR TIMED OUT", 9000, true},
      {3, "DISCONNECTED: HOST CLOSED THE GAME", 9000, false},
      {4, "DISCONNECTED: LEFT", 9000, true},
      {9, "DISCONNECTED: CONNECTION LOST OR TIMED OUT", 9000, true},
  };
  for (const auto& c : cases) {
    ended.clear();
    failures.clear();
    binding.onEvent(event(net::SessionEventKind::Connected));
    binding.onEvent(event(net::SessionEventKind::ConnectionEnded, c.reason));
    EXPECT_EQ(binding.statusText, c.status);
    EXPECT_NEAR(binding.statusUntil - steadySeconds(), 6.0, 0.5) << "shown for six seconds";
    EXPECT_EQ(failures, std::vector<bool>{c.failure}) << c.status;
    EXPECT_EQ(menus.topPage(), c.topPage) << c.reason;
    if (c.topPage == ui::kJoinPage) EXPECT_EQ(menus.focusId, ui::kJoinRow) << "on JOIN, for another try";
    EXPECT_EQ(ended, std::vector<int>{c.reason});
    EXPECT_FALSE(binding.joined);
    ASSERT_TRUE(binding.statusLine().has_value());
    EXPECT_EQ(binding.statusLine()->text, c.status);
  }
}

TEST_F(BindingFixture, AJoinThatNeverCameUpLeavesTheMenusWhereTheyAre) {
  const struct {
    int reason;
    const char* status;
  } cases[] = {
      {0, "COULD NOT JOIN: CONNECTION LOST OR TIMED OUT"},
      // A host that closes while the join is on its way: the join failed.
      {3, "COULD NOT JOIN: HOST CLOSED THE GAME"},
  };
  for (const auto& c : cases) {
    failures.clear();
    menus.openMain();
    menus.push(9005, -1);
    binding.onEvent(event(net::SessionEventKind::ConnectionEnded, c.reason));
    EXPECT_EQ(binding.statusText, c.status);
    EXPECT_EQ(menus.topPage(), 9005);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(failures, std::vector<bool>{true}) << c.status;
  }
}

TEST_F(BindingFixture, HooksActOnTheSession) {
  EXPECT_EQ(menus.hooks.hostCode(), "NOT HOSTING");
  menus.hooks.joinSubmit("");  // nothing to join: the session's own error
  EXPECT_EQ(binding.statusText.rfind("COULD NOT JOIN: ", 0), 0u) << binding.statusText;
  menus.hooks.hostPlay();  // not hosting: nothing happens
  menus.hooks.leaveToMain();
  EXPECT_EQ(leaves, 1);
}

// A host whose join-code server gives no code says so on its page for as
// long as it has none, not "GETTING A CODE..." for good.
TEST(SessionBinding, TheHostPageSaysWhyThereIsNoJoinCode) {
  ui::GameMenus menus;
  menus.setup("ORVANE", "PROTOTYPE", {});
  net::SessionConfig config;
  config.joinCodeServer = "127.0.0.1:9";  // resolves; nobody answers
  net::Session session(config);
  ui::SessionBinding binding;
  ui::SessionBindingDesc desc;
  desc.port = 0;  // any free port
  desc.useJoinCode = true;
  binding.attach(menus, session, desc);
  menus.hooks.hostPressed();
  ASSERT_EQ(session.state(), net::SessionState::Hosting) << binding.statusText;
  EXPECT_EQ(menus.hooks.hostCode(), "") << "waiting for the code: the page's own waiting text";
  net::SessionEvent lost;
  lost.kind = net::SessionEventKind::JoinCodeServerLost;
  lost.reason = 6;
  binding.onEvent(lost);
  EXPECT_EQ(menus.hooks.hostCode(), "NO JOIN CODE: THE JOIN-CODE SERVER DIDN'T ANSWER");
  menus.openMain();
  menus.push(ui::kHostPage, -1);
  const ui::Page page = menus.buildPage();
  const ui::Item* code = page.find(ui::kYourCodeRow);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->valueFn(false), "NO JOIN CODE: THE JOIN-CODE SERVER DIDN'T ANSWER");
  // A code that comes later puts the page back to the session's code.
  net::SessionEvent assigned;
  assigned.kind = net::SessionEventKind::JoinCode;
  binding.onEvent(assigned);
  EXPECT_EQ(menus.hooks.hostCode(), "");
  binding.onEvent(lost);
  menus.hooks.hostPressed();  // hosting again starts without the old problem
  EXPECT_EQ(menus.hooks.hostCode(), "");
  session.close();
}

// Every failure the status line shows also reaches the shell (which logs
// it) in its own letters, so nothing fails unseen when no menu is drawn.
TEST_F(BindingFixture, EveryStatusReachesTheShell) {
  menus.hooks.joinSubmit("no address:here");
  binding.onEvent(event(net::SessionEventKind::ConnectionEnded, 1));
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], "COULD NOT JOIN: bad address 'no address:here'");
  EXPECT_EQ(binding.statusText, "COULD NOT JOIN: SERVER FULL");
  EXPECT_EQ(statuses[1], "COULD NOT JOIN: server full");
  EXPECT_EQ(failures, (std::vector<bool>{true, true}));
}

// The join page's back button gives up a join on its way, and leaves alone
// one that has come up.
TEST(SessionBinding, TheJoinPagesBackCancelsOnlyAJoinInProgress) {
  test_support::CaptureStream out(std::cout);
  test_support::LoopbackNet net;
  net::Session session(test_support::loopbackConfig());
  ui::GameMenus menus;
  ui::SessionBinding binding;
  ui::SessionBindingDesc desc;
  desc.port = net.port();
  binding.attach(menus, session, desc);
  std::vector<net::SessionEvent> events;
  net.addPump([&] { session.poll(events); });

  menus.hooks.joinSubmit("127.0.0.1");
  ASSERT_EQ(session.state(), net::SessionState::Connecting) << binding.statusText;
  menus.hooks.joinBack();
  EXPECT_EQ(session.state(), net::SessionState::Closed);

  menus.hooks.joinSubmit("127.0.0.1");
  ASSERT_TRUE(net.pumpUntil([&] { return session.state() == net::SessionState::Connected; }));
  menus.hooks.joinBack();
  EXPECT_EQ(session.state(), net::SessionState::Connected);
  session.close();
}

// While a join is on its way the line names it, its dots blinking: on for
// the first half of every second, off for the second.
TEST(SessionBinding, TheConnectingLineBlinksItsDots) {
  net::SessionConfig config;
  config.joinCodeServer = "127.0.0.1:9";  // resolves; nobody answers, and nothing polls
  net::Session session(config);
  ui::GameMenus menus;
  ui::SessionBinding binding;
  binding.attach(menus, session, ui::SessionBindingDesc{});
  menus.hooks.joinSubmit("k7p");
  ASSERT_EQ(session.state(), net::SessionState::Connecting) << binding.statusText;
  bool withDots = false, without = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!(withDots && without) && std::chrono::steady_clock::now() < end) {
    const double before = steadySeconds();
    const std::optional<ui::StatusLine> line = binding.statusLine();
    const double after = steadySeconds();
    ASSERT_TRUE(line.has_value());
    const double half = before - std::floor(before), halfAfter = after - std::floor(after);
    if ((half < 0.5) != (halfAfter < 0.5) || std::floor(before) != std::floor(after)) continue;
    EXPECT_EQ(line->text, half < 0.5 ? "CONNECTING TO K7P ..." : "CONNECTING TO K7P");
    (half < 0.5 ? withDots : without) = true;
  }
  EXPECT_TRUE(withDots && without);
  session.close();
}

// An error stands for its seconds, then the line the menus had before the
// binding comes back.
TEST(SessionBinding, AnOldErrorGivesWayToTheMenusOwnLine) {
  net::Session session;
  ui::GameMenus menus;
  menus.statusLine = [] { return std::optional<ui::StatusLine>(ui::StatusLine{"UPDATE READY"}); };
  ui::SessionBinding binding;
  ui::SessionBindingDesc desc;
  desc.statusSeconds = 0.0f;
  binding.attach(menus, session, desc);
  binding.setStatus("could not join: left");
  EXPECT_EQ(binding.statusText, "COULD NOT JOIN: LEFT");
  ASSERT_TRUE(menus.statusLine().has_value());
  EXPECT_EQ(menus.statusLine()->text, "UPDATE READY");
  binding.desc.statusSeconds = 60.0f;
  binding.setStatus("could not join: left");
  ASSERT_TRUE(menus.statusLine().has_value());
  EXPECT_EQ(menus.statusLine()->text, "COULD NOT JOIN: LEFT");
  const ui::StatusLine line = *menus.statusLine();
  EXPECT_EQ(line.color.r, 1.0f);
  EXPECT_EQ(line.color.g, 0.55f);
  EXPECT_EQ(line.color.b, 0.1f);
}

}  // namespace
