// The menus' longest lines measured with the game's own font, as the
// painter sizes them: why a connection ended, shown on the title, and why a
// host has no join code, shown on the host page, stay inside their panels
// at the window sizes players use.
#include <gtest/gtest.h>

#include <filesystem>

#include "asset_formats/font_atlas.h"
#include "render/renderer.h"
#include "support/shipped_font.h"
#include "ui/game_menus.h"
#include "ui/painter.h"
#include "ui/session_binding.h"

namespace {

struct TextRun {
  std::string text;
  float x, y, size;
};

// Widths as the game's menu painter measures them (nominal size over 0.7,
// in pixels of the shipped font); what is drawn is recorded.
struct FontPainter : ui::Painter {
  explicit FontPainter(const render::Renderer& renderer) : renderer(renderer) {}
  float textWidth(const std::string& text, float size) override { return renderer.textWidth(text, size / 0.7f); }
  void drawText(const std::string& text, float x, float y, float size, ui::Rgb) override {
    runs.push_back({text, x, y, size});
  }
  void fillRect(const ui::Rect& rect, ui::Rgb) override {
    if (rects.empty()) panel = rect;
    rects.push_back(rect);
  }
  void fillRectFront(const ui::Rect&, ui::Rgb) override {}
  const render::Renderer& renderer;
  std::vector<TextRun> runs;
  std::vector<ui::Rect> rects;
  ui::Rect panel;
};

struct MenuFont : ::testing::Test {
  render::Renderer renderer;
  ui::GameMenus menus;
  net::Session session;
  ui::SessionBinding binding;
  void SetUp() override {
    ASSERT_TRUE(test_support::loadShippedFont(renderer));
    menus.setup("ORVANE", "PROTOTYPE", {});
    ui::SessionBindingDesc desc;
    desc.port = 0;
    desc.useJoinCode = false;
    binding.attach(menus, session, desc);
  }
  // The runs of `text`'s words, in order, of the last draw.
  static std::vector<TextRun> runsOf(const FontPainter& p, const std::string& text) {
    std::vector<TextRun> out;
    std::string joined;
    for (const TextRun& r : p.runs) {
      const std::string next = joined.empty() ? r.text : joined + " " + r.text;
      if (text.rfind(next, 0) != 0) continue;
      out.push_back(r);
      joined = next;
      if (joined == text) return out;
    }
    return {};
  }
};

const std::pair<float, float> kWindows[] = {{1280, 720}, {1920, 1080}, {1024, 600}};

TEST_F(MenuFont, WhyAConnectionEndedFitsTheTitlesPanel) {
  for (int reason : {0, 3, 7}) {
    net::SessionEvent up;
    up.kind = net::SessionEventKind::Connected;
    binding.onEvent(up);
    net::SessionEvent ended;
    ended.kind = net::SessionEventKind::ConnectionEnded;
    ended.reason = reason;
    binding.onEvent(ended);
    ASSERT_EQ(menus.topPage(), ui::kMainPage);
    const std::string status = binding.statusText;
    for (const auto& [w, h] : kWindows) {
      FontPainter p(renderer);
      menus.draw(p, w, h, ui::menuScale(h));
      const float s = ui::menuScale(h);
      const std::vector<TextRun> runs = runsOf(p, status);
      ASSERT_FALSE(runs.empty()) << status << " at " << w;
      for (const TextRun& r : runs) {
        EXPECT_GE(r.x, p.panel.x) << r.text;
        EXPECT_LE(r.x + p.textWidth(r.text, r.size), p.panel.x + p.panel.w - 30 * s + 1e-3f) << r.text << " at " << w;
        EXPECT_GE(r.size, 10.0f * s) << "still readable: " << status;
      }
    }
  }
}

TEST_F(MenuFont, WhyThereIsNoJoinCodeFitsTheHostPagesPanel) {
  ui::GameMenus hostMenus;
  hostMenus.setup("ORVANE", "PROTOTYPE", {});
  net::SessionConfig config;
  config.joinCodeServer = "127.0.0.1:9";  // resolves; nobody answers
  net::Session hosting(config);
  ui::SessionBinding hostBinding;
  ui::SessionBindingDesc desc;
  desc.port = 0;  // any free port
  desc.useJoinCode = true;
  hostBinding.attach(hostMenus, hosting, desc);
  hostMenus.hooks.hostPressed();
  ASSERT_EQ(hosting.state(), net::SessionState::Hosting) << hostBinding.statusText;
  net::SessionEvent lost;
  lost.kind = net::SessionEventKind::JoinCodeServerLost;
  lost.reason = 6;
  hostBinding.onEvent(lost);
  hostBinding.statusText.clear();  // the status line's own copy is another test's
  hostMenus.openMain();
  hostMenus.push(ui::kHostPage, -1);
  const std::string noCode = hostMenus.hooks.hostCode();
  ASSERT_EQ(noCode.rfind("NO JOIN CODE: ", 0), 0u);
  for (const auto& [w, h] : kWindows) {
    FontPainter p(renderer);
    hostMenus.draw(p, w, h, ui::menuScale(h));
    const float s = ui::menuScale(h);
    const std::vector<TextRun> runs = runsOf(p, noCode);
    ASSERT_FALSE(runs.empty()) << w;
    for (const TextRun& r : runs) {
      EXPECT_GE(r.x, p.panel.x) << r.text;
      EXPECT_LE(r.x + p.textWidth(r.text, r.size), p.panel.x + p.panel.w - 30 * s + 1e-3f) << r.text << " at " << w;
      EXPECT_GE(r.size, 10.0f * s) << "still readable";
    }
  }
  hosting.close();
}

}  // namespace
