#pragma once
// The menus: a registry of page definitions by id, the stack of open pages,
// the interaction state of the top page (focus, hover, a dragged slider, a key
// row waiting for a key), the seven built-in pages and the settings they edit.
// Everything here is headless: input arrives as a MenuInput, drawing leaves
// through a Painter, and a test drives it all with keys and a cursor.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/menu_item.h"

namespace window { class Window; }

namespace ui {

class Painter;

// Page and row ids of the built-in pages.
enum : int {
  kMainPage = 9000,
  kPausePage = 9001,
  kSettingsPage = 9002,
  kAudioPage = 9003,
  kHostPage = 9004,
  kJoinPage = 9005,
  kDevPage = 9006,
};
enum : int {
  kPlaySoloRow = 9100,
  kHostGameRow = 9101,
  kJoinGameRow = 9102,
  kSettingsRow = 9103,
  kQuitRow = 9104,
  kResumeRow = 9105,
  kMainMenuRow = 9106,
  kAudioRow = 9107,
  kMasterVolumeRow = 9108,
  kBackRow = 9109,
  kYourCodeRow = 9110,
  kPlayRow = 9111,
  kCodeOrAddressRow = 9112,
  kJoinRow = 9113,
  kDisplayNameRow = 9114,
  kMouseSensitivityRow = 9115,
  kDisplayRow = 9116,
  kScreenRow = 9117,
  kDevRow = 9118,
};

struct GameSettings {
  float masterVolume = 1.0f;
  float mouseSensitivity = 1.0f;
  bool fullscreen = true;
  int monitor = 0;
  std::string name;
  std::string lastJoin;
};

// The callables through which the built-in pages reach the game; every call
// site skips an empty one.
struct GameMenuHooks {
  std::function<void()> playSolo;
  std::function<void()> hostPressed;
  std::function<void()> joinPressed;
  std::function<std::string()> hostCode;
  std::function<void()> hostPlay;
  std::function<void()> hostBack;
  std::function<void(const std::string&)> joinSubmit;
  std::function<void()> joinBack;
  std::function<void()> resume;
  std::function<void()> leaveToMain;
  std::function<void()> quit;
  std::function<void(const GameSettings&)> settingsChanged;
  std::function<void(const GameSettings&)> saveSettings;
  std::function<void(int pageId, Page&)> pageExtras;
  std::function<void()> devOpened;
  std::function<void()> devBack;
};

// The line under a page's title.
struct StatusLine {
  std::string text;
  Rgb color{1.0f, 0.55f, 0.1f};
};

// Colours (RGB 0..1) and lengths (design units of a 720-row screen) of the draw.
struct MenuStyle {
  Rgb textColor{0.9f, 0.9f, 0.85f};
  Rgb dimColor{0.4f, 0.4f, 0.38f};
  Rgb accentColor{1.0f, 0.55f, 0.1f};
  Rgb markColor{0.4f, 0.7f, 1.0f};
  Rgb panelColor{0.01f, 0.012f, 0.012f};
  Rgb trackColor{0.06f, 0.065f, 0.065f};
  float textSize = 14;
  float titleSize = 28;
  float bigTitleSize = 42;
  float noteSize = 14;
  float panelWidth = 440;
  float widePanelWidth = 600;
  float padX = 30;
  float barHeight = 3;
  float titleY = 24;
  float statusY = 82;
  float headerHeight = 84;
  float headerHeightStatus = 116;
  float footerHeight = 46;
  float maxRowHeight = 40;
  float minRowHeight = 24;
  float margin = 8;
  float rightMargin = 16;
  float markerOffset = 18;
  float valueX = 300;
  float sliderWidth = 190;
  float sliderHeight = 12;
  float sliderValueGap = 14;
  float rowColumnWidth = 170;
  float rowHitWidth = 150;
  Rgb groupColor{0.03f, 0.033f, 0.033f};
  float groupPad = 12;
  float groupHeadingHeight = 24;
  float groupHeadingSize = 10;
  float groupInset = 10;
  float groupIndent = 12;
  float swatchSize = 14;
  float swatchGap = 4;
  float swatchRing = 2;
};

struct PageDef {
  std::function<std::string()> title;
  std::function<void(Page&)> build;
  bool wide = false;
  bool alignRight = false;
  std::function<bool()> titleScreen;
  std::string note;
  std::function<bool()> onBack;
};

struct StackEntry {
  std::int32_t pageId = -1;
  std::int32_t focusId = -1;  // the focus of the page below when this one was pushed
};

// A clickable rectangle of the last draw, in framebuffer pixels.
struct HitRect {
  float x = 0, y = 0, w = 0, h = 0;
  std::int32_t itemId = -1;
  bool drag = false;
  std::int32_t swatch = -1;
  bool side = false;
  bool contains(float px, float py) const { return x <= px && px <= x + w && y <= py && py <= y + h; }
};

// One frame's menu keys (held now) and the cursor in framebuffer pixels.
struct MenuInput {
  bool up = false, down = false, left = false, right = false, enter = false;
  bool w = false, a = false, s = false, d = false, space = false, backspace = false;
  bool mouseLeft = false;
  float cursorX = -1, cursorY = -1;
};

// Samples the window's keys, left button and cursor (scaled from window to
// framebuffer pixels, so a high-DPI screen doubles it).
MenuInput readMenuInput(const window::Window& window);
// The same scaling on its own.
void cursorToFramebuffer(double x, double y, int windowW, int windowH, int fbW, int fbH, float& outX, float& outY);

// True when one of argv[1..argc-1] is "--dev".
bool hasDevArg(int argc, const char* const* argv);
// Each channel c becomes min(1, c * 1.25 + 0.12).
Rgb lighten(Rgb c);

class GameMenus {
public:
  // --- registry and stack ----------------------------------------------------
  void addPage(int id, PageDef def);
  const PageDef* currentPage() const;
  Page buildPage() const;
  void push(int pageId, int focusId);
  void pop();
  void open(int pageId, int focusId);
  void clear();
  bool back();
  bool isOpen() const { return !stack.empty(); }
  int topPage() const { return stack.empty() ? -1 : stack.back().pageId; }

  // --- input -------------------------------------------------------------------
  void update(const MenuInput& input);
  bool captureKey(int key, int action);
  void onChar(std::uint32_t codePoint);
  // Pasted text: each character of the UTF-8 text goes to onChar in turn, so
  // the focused field's own filter and limit apply as if it were typed.
  void typeText(const std::string& utf8);
  bool isTyping() const;
  void swallowInput();
  void activate(Item& row);
  void adjust(Item& row, int direction);

  // --- drawing -----------------------------------------------------------------
  void draw(Painter& painter, float width, float height, float scale);

  // --- built-in pages ------------------------------------------------------------
  void setup(std::string title, std::string subtitle, GameMenuHooks hooks);
  void openMain();
  void openPause();
  void onEscape();
  void resume();
  void closeAll();
  void commitSettings();
  void settingsChanged();
  void applyDisplay();

  MenuStyle style;
  std::function<std::optional<StatusLine>()> statusLine;
  std::vector<std::pair<int, PageDef>> pages;
  std::vector<StackEntry> stack;
  std::int32_t focusId = -1;
  std::int32_t hoverId = -1;
  bool focusOnSide = false;
  bool hoverOnSide = false;
  std::int32_t dragId = -1;
  std::int32_t captureId = -1;
  std::vector<HitRect> hitRects;
  float lastCursorX = -1, lastCursorY = -1;
  bool prevUp = false, prevDown = false, prevLeft = false, prevRight = false, prevEnter = false,
       prevBackspace = false;
  bool prevMouse = false;
  GameSettings settings;
  GameMenuHooks hooks;
  std::string title = "GAME";
  std::string subtitle;
  std::string pauseTitle = "PAUSED";
  bool devEnabled = false;
  float sensitivityMin = 0.1f, sensitivityMax = 2.0f;
  window::Window* window = nullptr;
  bool atTitle = true;
  bool settingsDirty = false;

private:
  // The top page built into a page the menus keep for reuse, for as long as
  // the lease lives. Leases nest (a hook run from the update may open a page,
  // which builds it again), each on a page of its own.
  class PageLease {
  public:
    explicit PageLease(const GameMenus& menus);
    ~PageLease() { --menus.leased; }
    PageLease(const PageLease&) = delete;
    PageLease& operator=(const PageLease&) = delete;
    Page& operator*() const { return *page; }
    Page* operator->() const { return page; }

  private:
    const GameMenus& menus;
    Page* page;
  };
  mutable std::vector<std::unique_ptr<Page>> reusedPages;
  mutable std::size_t leased = 0;
  std::vector<float> drawRowY;

  void registerBuiltInPage(int id, PageDef def, std::function<void(Page&)> build, int anchorId);
  void buildMainPage(Page& page);
  void buildPausePage(Page& page);
  void buildSettingsPage(Page& page);
  void buildAudioPage(Page& page);
  void buildHostPage(Page& page);
  void buildJoinPage(Page& page);
  void addBackRow(Page& page);
  void joinAction();
};

}  // namespace ui
