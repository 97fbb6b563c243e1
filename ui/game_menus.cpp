// The menus' registry, page stack and navigation: presses of the menu keys
// and clicks of the left button turned into focus moves and row hooks.
#include "ui/game_menus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {
namespace {

constexpr int kGlfwPress = 1;
constexpr int kGlfwEscape = 256;
constexpr int kGlfwUnknownKey = -1;

}  // namespace

bool hasDevArg(int argc, const char* const* argv) {
  // Starts at 1 to skip the program's name. The match is exact, so "--dev=1" does not count.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "--dev") == 0) return true;
  }
  return false;
}

// The added 0.12 lets even black brighten: 0 becomes 0.12, 0.5 becomes 0.745, and 0.8 would give
// 1.12 and is held to 1.
Rgb lighten(Rgb c) {
  auto l = [](float v) { return std::min(1.0f, v * 1.25f + 0.12f); };
  return {l(c.r), l(c.g), l(c.b)};
}

void cursorToFramebuffer(double x, double y, int windowW, int windowH, int fbW, int fbH, float& outX, float& outY) {
  // Scales by framebuffer over window size: in an 800 wide window with a 1600 wide framebuffer, x
  // 100 becomes 200. The floor of 1 avoids dividing by zero when the window has no size.
  outX = static_cast<float>(fbW * x / std::max(windowW, 1));
  outY = static_cast<float>(fbH * y / std::max(windowH, 1));
}

// ---------------------------------------------------------------------------
// Registry and stack
// ---------------------------------------------------------------------------

void GameMenus::addPage(int id, PageDef def) {
  // Registering an id again replaces its page, so an id has at most one entry.
  for (auto& entry : pages) {
    if (entry.first == id) {
      entry.second = std::move(def);
      return;
    }
  }
  pages.emplace_back(id, std::move(def));
}

const PageDef* GameMenus::currentPage() const {
  if (stack.empty()) return nullptr;
  for (const auto& entry : pages) {
    if (entry.first == stack.back().pageId) return &entry.second;
  }
  return nullptr;
}

GameMenus::PageLease::PageLease(const GameMenus& m) : menus(m) {
  // Pages are pooled to avoid building a fresh object each time. The count goes up before build
  // runs, so a lease taken while another is held gets a different page. The pool holds pointers,
  // so growing it does not move a page in use.
  if (menus.leased == menus.reusedPages.size()) menus.reusedPages.push_back(std::make_unique<Page>());
  page = menus.reusedPages[menus.leased++].get();
  page->recycle();
  page->captureId = menus.captureId;
  const PageDef* def = menus.currentPage();
  if (def && def->build) def->build(*page);
}

Page GameMenus::buildPage() const {
  Page page;
  page.captureId = captureId;
  const PageDef* def = currentPage();
  if (def && def->build) def->build(page);
  return page;
}

void GameMenus::push(int pageId, int focus) {
  // The focus of the page being covered is stored with the new entry, and pop gives it back. The
  // entry must go on the stack, and captureId be reset, before the lease below, which builds the
  // top page and copies captureId.
  stack.push_back({pageId, focusId});
  dragId = -1;
  captureId = -1;
  focusOnSide = false;
  focusId = focus;
  if (focus >= 0) return;
  const PageLease page(*this);
  // Without a given focus, the first row that is not a text field is taken, so W, A, S, D and
  // Space navigate at once. A page of text fields alone falls back to its first row, an empty page
  // to -1.
  focusId = page->items.empty() ? -1 : page->items.front().id;
  for (const Item& row : page->items) {
    if (row.kind != kTextRow) {
      focusId = row.id;
      break;
    }
  }
}

void GameMenus::pop() {
  if (stack.empty()) return;
  const StackEntry removed = stack.back();
  stack.pop_back();
  // The bottom entry's stored focus belongs to no page beneath it, so it is not restored.
  if (!stack.empty()) focusId = removed.focusId;
  dragId = -1;
  captureId = -1;
  focusOnSide = false;
}

void GameMenus::open(int pageId, int focus) {
  stack.clear();
  hoverId = -1;
  push(pageId, focus);
}

void GameMenus::clear() {
  stack.clear();
  focusId = hoverId = dragId = captureId = -1;
  focusOnSide = hoverOnSide = false;
  hitRects.clear();
}

bool GameMenus::back() {
  const PageDef* def = currentPage();
  // True from onBack means the page handled the press and stays. Otherwise a page with another
  // below is popped; for a bottom page the result is false and the caller decides.
  if (def && def->onBack && def->onBack()) return true;
  if (stack.size() >= 2) {
    pop();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Row actions
// ---------------------------------------------------------------------------

void GameMenus::activate(Item& row) {
  if (row.kind == kKeyRow) {
    captureId = row.id;
    return;
  }
  if (row.activate) row.activate();
}

void GameMenus::adjust(Item& row, int d) {
  // A row's own adjust wins over the slider's step. The bounds are sorted because std::clamp needs
  // the lower first, so a slider may run from high to low.
  if (row.adjust) {
    row.adjust(d);
  } else if (row.kind == kSliderRow && row.getValue && row.setValue) {
    const float v = row.getValue() + static_cast<float>(d) * row.step;
    row.setValue(std::clamp(v, std::min(row.min, row.max), std::max(row.min, row.max)));
  }
}

// ---------------------------------------------------------------------------
// The frame's update
// ---------------------------------------------------------------------------

void GameMenus::update(const MenuInput& in) {
  if (stack.empty()) return;
  // A key row waits: only the mouse button is followed, and the wait ends
  // once the focus is elsewhere.
  if (captureId >= 0) {
    // The keys' previous states are left alone here; captureKey sets them all to held when the
    // wait ends, so the captured key does not also move the focus.
    if (captureId != focusId) captureId = -1;
    prevMouse = in.mouseLeft;
    return;
  }
  const PageLease lease(*this);
  Page& page = *lease;
  if (page.items.empty()) return;

  const Item* focused = page.find(focusId);
  const bool typing = focused && focused->kind == kTextRow;
  // W, A, S, D and Space are letters while a text field has the focus.
  const bool up = in.up || (in.w && !typing);
  const bool down = in.down || (in.s && !typing);
  const bool left = in.left || (in.a && !typing);
  const bool right = in.right || (in.d && !typing);
  const bool enter = in.enter || (in.space && !typing);
  const bool backKey = in.backspace;
  // A press is a key down now that was up at the last update, so holding one does not repeat. The
  // previous states are stored before any hook runs; otherwise a swallowInput called by a hook
  // would be overwritten.
  const bool upPressed = up && !prevUp, downPressed = down && !prevDown, leftPressed = left && !prevLeft,
             rightPressed = right && !prevRight, enterPressed = enter && !prevEnter,
             backPressed = backKey && !prevBackspace;
  prevUp = up;
  prevDown = down;
  prevLeft = left;
  prevRight = right;
  prevEnter = enter;
  prevBackspace = backKey;

  // Focus move, wrapping at both ends.
  const int n = static_cast<int>(page.items.size());
  // Finds the focused row's index. A focus whose row is gone falls back to row 0, and of rows
  // sharing an id the last is taken.
  int i = 0;
  for (int k = n - 1; k >= 0; --k) {
    if (page.items[static_cast<std::size_t>(k)].id == focusId) {
      i = k;
      break;
    }
  }
  // Adding n before the modulo keeps it from going negative: with 5 rows, up from 0 gives 4, and
  // down from 4 gives 0.
  if (upPressed) i = (i + n - 1) % n;
  if (downPressed) i = (i + 1) % n;
  // The leased page stays as built for the whole update, whatever pages the
  // hooks open or build meanwhile.
  const int rowId = page.items[static_cast<std::size_t>(i)].id;
  if (rowId != focusId || upPressed || downPressed) focusOnSide = false;
  focusId = rowId;
  {
    Item& row = page.items[static_cast<std::size_t>(i)];
    // Right moves to the side button only on plain rows without their own adjust; elsewhere it
    // changes the value.
    const bool canSide = row.hasSide() && row.kind == kPlainRow && !row.adjust;
    if (!row.hasSide()) focusOnSide = false;
    // Remembered so that each later key is dropped once a hook has changed the page, as it was
    // meant for the old one.
    const int top = topPage();
    if (leftPressed) {
      if (focusOnSide) {
        focusOnSide = false;
      } else {
        adjust(row, -1);
      }
    }
    if (rightPressed && topPage() == top) {
      if (canSide) {
        focusOnSide = true;
      } else {
        adjust(row, +1);
      }
    }
    if (enterPressed && topPage() == top) {
      if (focusOnSide) {
        if (row.sideAction) row.sideAction();
      } else {
        activate(row);
      }
    }
    if (backPressed && topPage() == top && row.onBackspace) row.onBackspace();
    if (topPage() != top) {
      // A hook opened, closed or replaced a page: its rectangles are stale.
      hitRects.clear();
      prevMouse = in.mouseLeft;
      return;
    }
  }

  // The mouse, against the rectangles of the last draw.
  const bool click = in.mouseLeft && !prevMouse;
  prevMouse = in.mouseLeft;
  if (!in.mouseLeft) dragId = -1;
  // Hover follows a cursor that moves by more than half a pixel. A resting one does not take the
  // hover back after the keys have moved the focus.
  const bool moved = std::fabs(in.cursorX - lastCursorX) > 0.5f || std::fabs(in.cursorY - lastCursorY) > 0.5f;
  lastCursorX = in.cursorX;
  lastCursorY = in.cursorY;
  if (upPressed || downPressed || moved) {
    hoverId = -1;
    hoverOnSide = false;
  }
  int activateId = -1, swatchId = -1, swatchIndex = -1, sideId = -1;
  // The loop runs through all rectangles, so where two overlap the later one takes the hover and
  // focus. Actions are only noted here and run after the loop, because a hook may clear the
  // rectangles.
  for (const HitRect& r : hitRects) {
    if (!r.contains(in.cursorX, in.cursorY)) continue;
    if (moved) {
      hoverId = r.itemId;
      hoverOnSide = r.side;
    }
    if (!click) continue;
    focusId = r.itemId;
    focusOnSide = r.side;
    if (r.side) {
      sideId = r.itemId;
    } else if (r.drag) {
      dragId = r.itemId;
    } else if (r.swatch >= 0) {
      swatchId = r.itemId;
      // A click on a text or swatch row only gives it the focus.
      swatchIndex = r.swatch;
    } else if (const Item* hit = page.find(r.itemId); hit && hit->kind != kTextRow && hit->kind != kSwatchRow) {
      activateId = r.itemId;
    }
  }
  // Keeps following the cursor until the button is released, even outside the track. For a track
  // at x 200, 400 wide, a cursor at 300 gives 0.25 of the way from min to max; beyond the ends it
  // is clamped.
  if (dragId >= 0) {
    Item* row = page.find(dragId);
    if (row && row->setValue) {
      for (const HitRect& r : hitRects) {
        if (r.itemId != dragId || !r.drag) continue;
        const float t = std::clamp((in.cursorX - r.x) / std::max(r.w, 1.0f), 0.0f, 1.0f);
        row->setValue(row->min + (row->max - row->min) * t);
      }
    }
  }
  // A due action may close the page; each looks its row up on the page built
  // above, which stays as it is until this update returns.
  if (activateId >= 0) {
    if (Item* row = page.find(activateId)) activate(*row);
  }
  if (swatchId >= 0) {
    if (Item* row = page.find(swatchId); row && row->pickSwatch) row->pickSwatch(swatchIndex);
  }
  if (sideId >= 0) {
    if (Item* row = page.find(sideId); row && row->sideAction) row->sideAction();
  }
}

bool GameMenus::captureKey(int key, int action) {
  // True means the key was consumed, which includes releases and unknown keys during the wait;
  // those do not end it. Escape ends it without calling onKey.
  if (captureId < 0) return false;
  if (action == kGlfwPress && key != kGlfwUnknownKey) {
    const int id = captureId;
    // Cleared before the lease, so the page is built as no longer waiting and onKey may start a
    // new wait.
    captureId = -1;
    if (key != kGlfwEscape) {
      const PageLease page(*this);
      if (Item* row = page->find(id); row && row->onKey) row->onKey(key);
    }
    swallowInput();
  }
  return true;
}

void GameMenus::onChar(std::uint32_t c) {
  // While a key row waits, characters are dropped, so the key being bound is not typed as well.
  if (stack.empty() || captureId >= 0) return;
  const PageLease page(*this);
  Item* row = page->find(focusId);
  if (row && row->kind == kTextRow && row->onChar) row->onChar(c);
}

void GameMenus::typeText(const std::string& utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    std::uint32_t c = b;
    std::size_t length = 1;
    if (b >= 0xC0) {
      // A lead byte: the character's length from it; code points beyond
      // Latin-1 are dropped by every field anyway.
      length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      c = 0;
      std::size_t k = 1;
      for (; k < length && pos + k < utf8.size(); ++k) {
        const auto next = static_cast<unsigned char>(utf8[pos + k]);
        if ((next & 0xC0) != 0x80) break;
      }
      // Only a complete two-byte character is decoded: C3 A9 gives (3 << 6) | 0x29 = 0xE9. Longer
      // or broken ones leave c at 0 and are dropped. Taking k as the length resumes at the byte
      // that broke the sequence, so that byte is not lost.
      if (k == length && length == 2) c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[pos + 1]) & 0x3Fu);
      length = k;
    }
    pos += length;
    if (c != 0) onChar(c);
  }
}

bool GameMenus::isTyping() const {
  if (stack.empty()) return false;
  const PageLease page(*this);
  const Item* row = page->find(focusId);
  return row && row->kind == kTextRow;
}

void GameMenus::swallowInput() {
  // Marks everything as held, so each key and the button must be seen released by an update before
  // it can press again.
  prevUp = prevDown = prevLeft = prevRight = prevEnter = prevBackspace = true;
  prevMouse = true;
}

}  // namespace ui
