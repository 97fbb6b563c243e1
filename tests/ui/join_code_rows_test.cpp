// What the join-code rows of the host and join pages read, with the menus'
// binding on a real session and our join-code server on 127.0.0.1: the code
// once it comes, the host line, and every failure as its status text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "net/join_code.h"
#include "support/capture.h"
#include "support/join_code_server_fixture.h"
#include "ui/game_menus.h"
#include "ui/join_code_rows.h"
#include "ui/painter.h"
#include "ui/session_binding.h"

namespace {

using namespace std::chrono_literals;

// Presses the menus' host and join hooks against a real session and a local join-code server, and
// reads back the rows and the status line. The binding turns session events into that text, so a
// test that waits for an answer goes through pumpUntil, which runs the server, polls the session
// and passes the events on. The later tests need no session: HostLineRowsFixture feeds the rows
// from its own members and checks what they show, copy and draw.
struct RowsFixture : ::testing::Test {
  explicit RowsFixture(bool useJoinCode = true) {
    session = std::make_unique<net::Session>(server.sessionConfig());
    ui::SessionBindingDesc desc;
    desc.port = 0;  // any free port: tests run side by side
    desc.useJoinCode = useJoinCode;
    binding.attach(menus, *session, desc);
  }
  // Polls the session into the binding, as the application's pump does.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      server.service();
      std::vector<net::SessionEvent> events;
      session->poll(events);
      binding.onEvents(events);
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    // With a limit of zero the loop body may never run; the answer is then the condition as it
    // stands.
    return done();
  }
  // Members are destroyed in reverse order: the binding goes before the session and menus it is
  // attached to, then the server, and the captured stream last.
  test_support::CaptureStream out{std::cout};
  test_support::JoinCodeServerFixture server;
  ui::GameMenus menus;
  std::unique_ptr<net::Session> session;
  ui::SessionBinding binding;
};

TEST_F(RowsFixture, TheHostPageShowsTheCodeOnceItComes) {
  EXPECT_EQ(menus.hooks.hostCode(), "NOT HOSTING");
  EXPECT_EQ(ui::hostLineText(session.get(), true, 27031, 0, ""), "");
  menus.hooks.hostPressed();
  // No pump is needed before this check: the press changes the state within the call, while the
  // code has to wait for the server.
  ASSERT_EQ(session->state(), net::SessionState::Hosting);
  // Empty until the server answers: the page shows its waiting text.
  EXPECT_EQ(menus.hooks.hostCode(), "");
  EXPECT_EQ(ui::hostLineText(session.get(), true, 27031, 0, ""), "");
  ASSERT_TRUE(pumpUntil([&] { return !menus.hooks.hostCode().empty(); }));
  const std::string code = menus.hooks.hostCode();
  EXPECT_TRUE(net::isJoinCode(code)) << code;
  EXPECT_EQ(ui::hostLineText(session.get(), true, 27031, 0, ""), code);
  // With false the line names the port passed in, 27031, although the session itself was told to
  // take any free one.
  EXPECT_EQ(ui::hostLineText(session.get(), false, 27031, 0, ""), "PORT 27031");
  // Back on the host page withdraws the code.
  menus.hooks.hostBack();
  // The server learns of the withdrawal when it is serviced, so its count is waited for, not read
  // at once.
  ASSERT_TRUE(pumpUntil([&] { return server.server.activeHosts() == 0; }));
  EXPECT_EQ(menus.hooks.hostCode(), "NOT HOSTING");
}

TEST_F(RowsFixture, AJoinByCodeShowsWhereItIsAndWhyItFailed) {
  menus.openMain();
  menus.push(9005, 9112);
  // Typed in lower case with a dash; the status line below shows it as ZZZ.
  menus.hooks.joinSubmit("zz-z");
  ASSERT_EQ(session->state(), net::SessionState::Connecting);
  ASSERT_TRUE(binding.statusLine().has_value());
  // Searching backwards from position 0 can match only there, so this tests the start of the line
  // and leaves the rest open.
  EXPECT_EQ(binding.statusLine()->text.rfind("CONNECTING TO ZZZ", 0), 0u) << binding.statusLine()->text;
  ASSERT_TRUE(pumpUntil([&] { return session->state() == net::SessionState::Closed; }));
  EXPECT_EQ(binding.statusText, "COULD NOT JOIN: NO GAME WITH THAT CODE");
  EXPECT_EQ(menus.topPage(), 9005) << "the join page stays for another try";
  EXPECT_EQ(ui::hostLineText(session.get(), true, 27031, 2, "ZZZ"), "");

  // A server that is not there fails at once, in the session's own words.
  net::SessionConfig nowhere = server.sessionConfig();
  nowhere.joinCodeServer = "127.0.0.1:0";
  net::Session unresolved(nowhere);
  ui::GameMenus otherMenus;
  ui::SessionBinding other;
  other.attach(otherMenus, unresolved, ui::SessionBindingDesc{});
  otherMenus.hooks.joinSubmit("ABC");
  // Read with no polling in between: joinSubmit itself has to set the text.
  EXPECT_EQ(other.statusText, "COULD NOT JOIN: JOIN-CODE SERVER '127.0.0.1:0' NOT FOUND");
}

TEST_F(RowsFixture, EveryJoinCodeFailureHasItsStatusText) {
  struct Case {
    net::SessionEventKind kind;
    int reason;
    const char* status;
  };
  // Reason 6 stands here twice: with the same reason, the event's kind alone changes the opening
  // from COULD NOT JOIN to NO JOIN CODE.
  const Case cases[] = {
      {net::SessionEventKind::ConnectionEnded, 5, "COULD NOT JOIN: NO GAME WITH THAT CODE"},
      {net::SessionEventKind::ConnectionEnded, 2, "COULD NOT JOIN: DIFFERENT GAME VERSION"},
      {net::SessionEventKind::ConnectionEnded, 6, "COULD NOT JOIN: THE JOIN-CODE SERVER DIDN'T ANSWER"},
      {net::SessionEventKind::ConnectionEnded, 7,
       "COULD NOT JOIN: COULD NOT REACH THE HOST, DIRECTLY OR THROUGH THE RELAY"},
      {net::SessionEventKind::ConnectionEnded, 8, "COULD NOT JOIN: TOO MANY TRIES, WAIT A MINUTE"},
      {net::SessionEventKind::JoinCodeServerLost, 6, "NO JOIN CODE: THE JOIN-CODE SERVER DIDN'T ANSWER"},
  };
  for (const Case& c : cases) {
    net::SessionEvent e;
    e.kind = c.kind;
    e.reason = c.reason;
    e.neverConnected = true;
    // Events go straight to the binding and nothing is hosted or joined in this test, so the text
    // comes from the event's fields.
    binding.onEvent(e);
    EXPECT_EQ(binding.statusText, c.status);
    ASSERT_TRUE(binding.statusLine().has_value());
    EXPECT_EQ(binding.statusLine()->text, c.status);
  }
}

struct PortRowsFixture : RowsFixture {
  PortRowsFixture() : RowsFixture(false) {}
};

TEST_F(PortRowsFixture, WithoutJoinCodesTheHostPageShowsThePort) {
  menus.hooks.hostPressed();
  ASSERT_EQ(session->state(), net::SessionState::Hosting);
  // The port was left open, so the expected text is taken from the session rather than written
  // out.
  EXPECT_EQ(menus.hooks.hostCode(), ui::upperCase(session->targetText()));
  EXPECT_EQ(menus.hooks.hostCode().rfind("PORT ", 0), 0u);
}

}  // namespace

// ---------------------------------------------------------------------------
// The rows the game adds to the host and pause pages
// ---------------------------------------------------------------------------
namespace {

// Plays the game's part behind the menus. The hooks capture this and read the members when a page
// is built or a row is pressed, so a test changes code, hosting or copied and sees it on the next
// build without another setup.
struct HostLineRowsFixture : ::testing::Test {
  HostLineRowsFixture() {
    ui::GameMenuHooks hooks;
    hooks.hostCode = [this] { return code; };
    hooks.pageExtras = [this](int pageId, ui::Page& page) {
      ui::HostLineRowState state;
      state.hostLine = code;
      state.hosting = hosting;
      state.copied = copied;
      state.copy = [this] { copies.push_back(code); };
      ui::addHostLineRows(pageId, page, state);
    };
    menus.setup("ORVANE", "PROTOTYPE", hooks);
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& it : menus.buildPage().items) out.push_back(it.id);
    return out;
  }
  // Gives "(no row)" both when the id is missing and when the row has no value function. The page
  // is held in a local because the row pointer leads into it.
  std::string value(int id) const {
    ui::Page page = menus.buildPage();
    const ui::Item* row = page.find(id);
    return row && row->valueFn ? row->valueFn(false) : std::string("(no row)");
  }
  // ASSERT_NE ends only this helper when the row is missing; the test itself goes on. A row
  // without an action is passed over, so clicking it copies nothing.
  void click(int id) {
    ui::Page page = menus.buildPage();
    ui::Item* row = page.find(id);
    ASSERT_NE(row, nullptr);
    if (row->activate) row->activate();
  }
  ui::GameMenus menus;
  std::string code;
  bool hosting = true, copied = false;
  std::vector<std::string> copies;
};

TEST_F(HostLineRowsFixture, YourCodeOffersACopyOnceThereIsACode) {
  menus.openMain();
  menus.push(ui::kHostPage, -1);
  // No code yet: the waiting text alone, and a click copies nothing.
  EXPECT_EQ(value(ui::kYourCodeRow), "GETTING A CODE...");
  click(ui::kYourCodeRow);
  EXPECT_TRUE(copies.empty());
  code = "K7P";
  EXPECT_EQ(value(ui::kYourCodeRow), "K7P     COPY");
  click(ui::kYourCodeRow);
  EXPECT_EQ(copies, std::vector<std::string>{"K7P"});
  copied = true;  // within two seconds of the copy
  EXPECT_EQ(value(ui::kYourCodeRow), "K7P     COPIED");
  EXPECT_EQ(ids(), (std::vector<int>{ui::kYourCodeRow, 9111, 9109})) << "no row added to the host page";
}

TEST_F(HostLineRowsFixture, ThePausePageNamesTheConnectionWhenThereIsOne) {
  menus.openPause();
  const std::vector<int> without = ids();
  EXPECT_EQ(std::count(without.begin(), without.end(), ui::kJoinCodeRow), 0) << "no host line: no row";

  struct Case {
    bool hosting;
    const char* label;
  };
  for (const Case c : {Case{true, "JOIN CODE"}, Case{false, "JOINED"}}) {
    hosting = c.hosting;
    // The joined address must come out as given, with its lower case and dash.
    code = c.hosting ? "K7P" : "ab-c";
    const std::vector<int> rows = ids();
    const auto at = std::find(rows.begin(), rows.end(), ui::kJoinCodeRow);
    ASSERT_NE(at, rows.end());
    EXPECT_EQ(*(at + 1), ui::kResumeRow) << "just before RESUME";
    ui::Page page = menus.buildPage();
    EXPECT_EQ(page.find(ui::kJoinCodeRow)->label, c.label);
    EXPECT_EQ(value(ui::kJoinCodeRow), code + "     COPY");
    click(ui::kJoinCodeRow);
    EXPECT_EQ(copies.back(), code);
  }
}

// Widths as a renderer without a font measures them: half the size a byte.
struct WidthPainter : ui::Painter {
  float textWidth(const std::string& t, float size) override { return static_cast<float>(t.size()) * size * 0.5f; }
  void drawText(const std::string& t, float x, float y, float size, ui::Rgb) override {
    texts.push_back({t, x, y, size});
  }
  // Keeps the first background fill, which is the panel; later fills, such as the bar, are
  // ignored.
  void fillRect(const ui::Rect& r, ui::Rgb) override {
    if (!panel) panel = r;
  }
  void fillRectFront(const ui::Rect&, ui::Rgb) override {}
  struct Text {
    std::string text;
    float x, y, size;
  };
  std::vector<Text> texts;
  std::optional<ui::Rect> panel;
};

// The address a client joined and its COPY stay inside the pause page's
// panel, however long the address, at every menu scale.
TEST_F(HostLineRowsFixture, ThePausePagesConnectionRowStaysInsideThePanel) {
  hosting = false;
  // The long address has 36 bytes; with five spaces and COPY that is 45, or 315 wide at size 14.
  for (const char* address : {"127.0.0.1", "[2001:db8:85a3::8a2e:370:7334]:27031"}) {
    code = address;
    for (const float h : {720.0f, 1080.0f}) {
      SCOPED_TRACE(std::string(address) + " at " + std::to_string(static_cast<int>(h)));
      menus.openPause();
      WidthPainter painter;
      menus.draw(painter, 1280, h, ui::menuScale(h));
      ASSERT_TRUE(painter.panel);
      // The inner edge lies 30 inside the panel's right side, times the scale: 30 at height 720
      // and 45 at 1080, where the scale is 1.5.
      const float inner = painter.panel->x + painter.panel->w - 30 * ui::menuScale(h);
      std::string shown;
      for (const WidthPainter::Text& t : painter.texts) {
        if (t.text.find("COPY") == std::string::npos && t.text.find(address) == std::string::npos) continue;
        shown += t.text;
        EXPECT_LE(t.x + painter.textWidth(t.text, t.size), inner + 1e-3f) << t.text;
      }
      // Without this the loop would pass even when no text of the row was drawn.
      EXPECT_NE(shown.find("COPY"), std::string::npos) << "the row is drawn";
    }
  }
}

}  // namespace
