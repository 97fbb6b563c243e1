/*
 * Builds menu pages out of rows whose behaviour lives in hooks. A builder takes a blank row from
 * freshRow, puts the state its hooks share into the page's hook store, and hands the row to add,
 * which decides its position and group. The hooks read and write the caller's variables through
 * raw pointers, so those variables must outlive the page. recycle empties a page for its next
 * build and keeps the buffers. The text helpers at the top work on UTF-8 and serve the text row's
 * typing, counting and erasing.
 */
#include "ui/menu_item.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace ui {

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

bool caretVisible() {
  using namespace std::chrono;
  // The steady clock never jumps when the system time is set, so the blink stays even; the phase
  // comes from the clock alone, so all blinking texts change together.
  const double t = duration<double>(steady_clock::now().time_since_epoch()).count();
  return std::fmod(t, 1.0) < 0.5;
}

// The largest float has 39 digits before the point, so the buffer has ample room at ordinary
// precisions; snprintf cuts off anything longer.
std::string formatNumber(float value, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", precision, static_cast<double>(value));
  return buf;
}

// The remainder of a negative v is negative in C++, hence the added n: for v = -1 and n = 5, -1 +
// 5 = 4, and 4 % 5 = 4. An empty range gives 0 rather than a division by zero.
int wrapIndex(int v, int n) { return n <= 0 ? 0 : ((v % n) + n) % n; }

namespace {
bool isContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }
}  // namespace

std::size_t utf8Chars(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char b : text) {
    if (!isContinuation(b)) ++n;
  }
  return n;
}

void appendUtf8(std::string& text, std::uint32_t c) {
  if (c < 128) {
    text.push_back(static_cast<char>(c));
  } else {
    // Two-byte form: 233 (0xE9) gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void eraseLastChar(std::string& text) {
  if (text.empty()) return;
  while (!text.empty() && isContinuation(static_cast<unsigned char>(text.back()))) text.pop_back();
  // The loop above may already have emptied a text made of nothing but continuation bytes, so this
  // checks again before removing the lead byte or ASCII character.
  if (!text.empty()) text.pop_back();
}

// ---------------------------------------------------------------------------
// Page structure: insertion, groups, lookup
// ---------------------------------------------------------------------------

Item* Page::add(Item row) {
  // A group set on the row itself wins over the page's current heading. The returned pointer goes
  // into the items vector, so it holds only until rows are next added or removed.
  if (row.group < 0) row.group = group;
  const int n = static_cast<int>(items.size());
  if (insertAt >= 0 && insertAt < n) {
    const int i = insertAt;
    // The position moves on with each insertion, so rows added in sequence keep their order:
    // inserting X and Y after A in A B gives A X Y B.
    insertAt = i + 1;
    // A row slipped in between two rows of one group joins it.
    if (row.group < 0 && i > 0 && items[i - 1].group == items[i].group && items[i].group >= 0) {
      row.group = items[i].group;
    }
    items.insert(items.begin() + i, std::move(row));
    return &items[i];
  }
  // With no position, or one at or past the end, the row is appended and insertion mode ends.
  insertAt = -1;
  items.push_back(std::move(row));
  return &items.back();
}

bool Page::anyMarked() const {
  // The hook is tested first because calling an empty std::function throws.
  return std::any_of(items.begin(), items.end(), [](const Item& it) { return it.isMarked && it.isMarked(); });
}

Item* Page::find(int id) {
  for (Item& it : items) {
    if (it.id == id) return &it;
  }
  return nullptr;
}

const Item* Page::find(int id) const { return const_cast<Page*>(this)->find(id); }

// Searching from the back means that, where rows share an id, insertion is placed relative to the
// last of them, whereas find and remove take the first.
int Page::lastIndexOf(int id) const {
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    if (items[i].id == id) return i;
  }
  return -1;
}

// Starts a group that later rows join until endGroup or the next heading. A spare string is reused
// for its capacity.
void Page::heading(std::string_view text) {
  std::string heading;
  if (!spareGroups.empty()) {
    heading = std::move(spareGroups.back());
    spareGroups.pop_back();
  }
  heading.assign(text.data(), text.size());
  groups.push_back(std::move(heading));
  group = static_cast<int>(groups.size()) - 1;
}

void Page::setInsertAfter(int id) {
  const int i = lastIndexOf(id);
  // An unknown id leaves -1, so the following rows are appended.
  insertAt = i < 0 ? -1 : i + 1;
}

void Page::setInsertBefore(int id) { insertAt = lastIndexOf(id); }

bool Page::remove(int id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != id) continue;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    // Rows behind the removed one move up by one, so a later insertion point follows them: with
    // insertAt 3, removing row 1 makes it 2.
    if (static_cast<int>(i) < insertAt) --insertAt;
    return true;
  }
  return false;
}

// Created on first use. Copies of the page share the store through the shared_ptr, which keeps the
// state their hooks point at alive.
HookStore& Page::hookStore() {
  if (!store) store = std::make_shared<HookStore>();
  return *store;
}

void Page::recycle() {
  // Rows go to the spare list last first, so the next build takes each row's
  // memory back in the order it was built.
  for (auto it = items.rbegin(); it != items.rend(); ++it) spareItems.push_back(std::move(*it));
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) spareGroups.push_back(std::move(*it));
  items.clear();
  groups.clear();
  if (store) store->reset();
  captureId = -1;
  insertAt = -1;
  group = -1;
}

// Only the buffers of label, side text and swatch colours are carried over, each cleared of its
// old content. Every other field keeps its default, and the old row's hooks are destroyed with it,
// so none can reach a new row.
Item Page::freshRow() {
  Item row;
  if (spareItems.empty()) return row;
  Item& old = spareItems.back();
  row.label = std::move(old.label);
  row.label.clear();
  row.sideText = std::move(old.sideText);
  row.sideText.clear();
  row.swatchColors = std::move(old.swatchColors);
  row.swatchColors.clear();
  spareItems.pop_back();
  return row;
}

// ---------------------------------------------------------------------------
// Row builders
// ---------------------------------------------------------------------------

namespace {

// The state a row's hooks share, kept in the page's hook store so each hook
// captures one pointer.
struct IndexState {
  int* value;
  int n;
  std::function<void()> onChange;
  // Steps the stored index through n entries with wrap-around; onChange
  // follows every step, even one that lands where it started (a list of one).
  void step(int d) const {
    // An empty list has no entry to land on, so it neither writes nor notifies.
    if (n < 1 || d == 0) return;
    *value = wrapIndex(*value + d, n);
    if (onChange) onChange();
  }
};

struct ChoiceState {
  std::vector<std::string> options;
  IndexState index;
};

struct ToggleState {
  bool* value;
  std::function<void()> onChange;
};

struct KeyState {
  // Fixed when the row is built; a change of the page's captureId shows only after a rebuild.
  bool waiting;
  int* key;
  std::function<std::string(int)> keyName;
  std::function<void()> onChange;
};

struct SliderState {
  float* value;
  float min, max, step;
  int decimals;
  std::function<void()> onChange;
};

struct ScreenState {
  int* monitor;
  std::function<int()> monitorCount;
  std::function<void()> onChange;
  // Asked anew on each use, so a monitor plugged in or removed while the page is up is taken into
  // account.
  int count() const { return std::max(monitorCount ? monitorCount() : 1, 1); }
  void step(int d) const {
    if (d == 0) return;
    const int m = count();
    // The stored index may be stale, so it is clamped before stepping: index 5 with 2 monitors
    // becomes 1, and +1 wraps to 0. Comparing with the raw old value means a lone monitor at index
    // 0 brings no onChange.
    const int before = *monitor;
    *monitor = wrapIndex(std::clamp(*monitor, 0, m - 1) + d, m);
    if (*monitor != before && onChange) onChange();
  }
};

struct TextState {
  std::string* value;
  unsigned maxLength;
  std::function<bool(std::uint32_t)> filter;
};

// Ties go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return std::round(v); }

// Enter and a click step forward with the builder's own adjust, whatever a
// page later puts in `adjust`.
template <typename State>
void stepHooks(Item& row, const State* state) {
  // The state is captured by pointer, so it has to live in the hook store and not on the builder's
  // stack.
  row.adjust = [state](int d) { state->step(d); };
  row.activate = [state] { state->step(+1); };
}

Item labelled(Page& page, int id, int kind, std::string_view label) {
  Item row = page.freshRow();
  row.id = id;
  row.kind = kind;
  row.label.assign(label.data(), label.size());
  return row;
}

}  // namespace

Item* Page::button(int id, std::string_view label, std::function<void()> activate) {
  Item row = labelled(*this, id, kPlainRow, label);
  row.activate = std::move(activate);
  return add(std::move(row));
}

Item* Page::rowButton(int id, std::string_view label, std::function<void()> activate) {
  Item* row = button(id, label, std::move(activate));
  row->inRow = true;
  return row;
}

Item* Page::choice(int id, std::string_view label, std::vector<std::string> options, int* value,
                   std::function<void()> onChange) {
  Item row = labelled(*this, id, kPlainRow, label);
  // Counted before the options are moved into the state, since the moved-from vector no longer has
  // them.
  const int n = static_cast<int>(options.size());
  const ChoiceState* state = hookStore().make<ChoiceState>(
      ChoiceState{std::move(options), IndexState{value, n, std::move(onChange)}});
  row.valueFn = [state](bool) -> std::string {
    const int n = state->index.n;
    // A stored index out of range still shows an entry: 4 with three options shows option 1. The
    // variable itself is not corrected until a step.
    return n < 1 ? std::string() : state->options[static_cast<std::size_t>(wrapIndex(*state->index.value, n))];
  };
  stepHooks(row, &state->index);
  return add(std::move(row));
}

Item* Page::toggle(int id, std::string_view label, bool* value, std::function<void()> onChange) {
  Item row = labelled(*this, id, kPlainRow, label);
  const ToggleState* state = hookStore().make<ToggleState>(ToggleState{value, std::move(onChange)});
  row.valueFn = [value](bool) -> std::string { return *value ? "ON" : "OFF"; };
  row.activate = [state] {
    *state->value = !*state->value;
    if (state->onChange) state->onChange();
  };
  row.adjust = [state](int d) {
    // The direction picks the state instead of flipping it: positive is on, anything else off.
    // Asking for the current state does nothing, so onChange is not repeated.
    const bool want = d > 0;
    if (*state->value == want) return;
    *state->value = want;
    if (state->onChange) state->onChange();
  };
  return add(std::move(row));
}

Item* Page::fullscreen(int id, bool* value, std::function<void()> onChange) {
  Item* row = toggle(id, "DISPLAY", value, std::move(onChange));
  // Only the shown text is replaced; the switching hooks are still the ones toggle set.
  row->valueFn = [value](bool) -> std::string { return *value ? "FULLSCREEN" : "WINDOWED"; };
  return row;
}

Item* Page::key(int id, std::string_view label, int* key, std::function<std::string(int)> keyName,
                std::function<void()> onChange) {
  Item row = labelled(*this, id, kKeyRow, label);
  // The page is built with the menus' capture id in it, so a row built on a
  // page whose capture names it is the one waiting for a key.
  const KeyState* state = hookStore().make<KeyState>(KeyState{captureId == id, key, std::move(keyName), std::move(onChange)});
  row.valueFn = [state](bool) -> std::string {
    // The two prompts alternate with the caret's half seconds.
    if (state->waiting) return caretVisible() ? "PRESS A KEY..." : "PRESS A KEY   (ESC: CANCEL)";
    // Without a naming function the key's number is shown.
    return state->keyName ? state->keyName(*state->key) : std::to_string(*state->key);
  };
  row.onKey = [state](int k) {
    *state->key = k;
    if (state->onChange) state->onChange();
  };
  return add(std::move(row));
}

Item* Page::slider(int id, std::string_view label, float* value, float min, float max, float step, int decimals,
                   std::function<void()> onChange) {
  Item row = labelled(*this, id, kSliderRow, label);
  row.min = min;
  row.max = max;
  row.step = step;
  const SliderState* state =
      hookStore().make<SliderState>(SliderState{value, min, max, step, decimals, std::move(onChange)});
  row.getValue = [value] { return *value; };
  row.setValue = [state](float v) {
    const SliderState& s = *state;
    const float old = *s.value;
    if (s.step > 0) {
      // Snaps to the nearest step counted from min: with min 0 and step 0.05, 0.62 is 12.4 steps,
      // so 12, giving 0.6. A step of zero or less leaves the value unsnapped.
      const double k = roundHalfAway((static_cast<double>(v) - s.min) / s.step);
      v = static_cast<float>(s.min + k * s.step);
    }
    // Rounding to the shown decimals removes the float error left by the multiplication; the bound
    // keeps the scale at or below a million.
    const int p = std::clamp(s.decimals, 0, 6);
    const double scale = std::pow(10.0, p);
    v = static_cast<float>(roundHalfAway(static_cast<double>(v) * scale) / scale);
    // Clamping comes last because snapping can pass the limit: on 0 to 1 with step 0.6, 1 snaps to
    // 1.2 and returns to 1. Sorting the limits meets std::clamp's requirement that the lower come
    // first.
    v = std::clamp(v, std::min(s.min, s.max), std::max(s.min, s.max));
    *s.value = v;
    const bool changed = !(*s.value == old);  // a NaN counts as a change
    if (changed && s.onChange) s.onChange();
  };
  row.formatValue = [decimals](float v) { return formatNumber(v, decimals); };
  return add(std::move(row));
}

Item* Page::mouseSensitivity(int id, float* value, float min, float max, std::function<void()> onChange) {
  return slider(id, "MOUSE SENSITIVITY", value, min, max, 0.05f, 2, std::move(onChange));
}

Item* Page::screen(int id, int* monitor, std::function<void()> onChange, std::function<int()> monitorCount) {
  Item row = labelled(*this, id, kPlainRow, "SCREEN");
  const ScreenState* state =
      hookStore().make<ScreenState>(ScreenState{monitor, std::move(monitorCount), std::move(onChange)});
  row.valueFn = [state](bool) -> std::string {
    const int m = state->count();
    // Shown counting from one, and clamped for display only: index 5 with 2 monitors reads "2 OF
    // 2".
    const int c = std::clamp(*state->monitor, 0, m - 1);
    return std::to_string(c + 1) + " OF " + std::to_string(m);
  };
  stepHooks(row, state);
  return add(std::move(row));
}

Item* Page::swatches(int id, std::string_view label, std::vector<Rgb> colors, int* value,
                     std::function<void()> onChange, std::vector<std::string> labels) {
  Item row = labelled(*this, id, kSwatchRow, label);
  const int n = static_cast<int>(colors.size());
  // Copied, not moved, so that the colours land in the recycled row's buffer.
  row.swatchColors.assign(colors.begin(), colors.end());
  row.swatchLabels = std::move(labels);
  const IndexState* state = hookStore().make<IndexState>(IndexState{value, n, std::move(onChange)});
  row.selectedSwatch = [value, n] { return n < 1 ? 0 : wrapIndex(*value, n); };
  row.pickSwatch = [state](int j) {
    // Unlike a step, picking the current swatch is no change and brings no onChange.
    if (j < 0 || j >= state->n || j == *state->value) return;
    *state->value = j;
    if (state->onChange) state->onChange();
  };
  stepHooks(row, state);
  return add(std::move(row));
}

Item* Page::text(int id, std::string_view label, std::string* value, unsigned maxLength,
                 std::function<bool(std::uint32_t)> filter, std::function<void()> onEnter) {
  Item row = labelled(*this, id, kTextRow, label);
  row.activate = std::move(onEnter);
  // The caret is added to the shown text only, never to the stored string.
  row.valueFn = [value](bool focused) { return focused && caretVisible() ? *value + "_" : *value; };
  const TextState* state = hookStore().make<TextState>(TextState{value, maxLength, std::move(filter)});
  row.onChar = [state](std::uint32_t c) {
    // The characters the glyph atlas holds: printable ASCII and Latin-1.
    if (!((c >= 32 && c <= 126) || (c >= 160 && c <= 255))) return;
    // The limit counts characters, not bytes, so an accented letter of two bytes uses one place.
    if (utf8Chars(*state->value) >= state->maxLength) return;
    // The filter sees only characters that passed the checks above; an unset one accepts them all.
    if (state->filter && !state->filter(c)) return;
    appendUtf8(*state->value, c);
  };
  row.onBackspace = [value] { eraseLastChar(*value); };
  return add(std::move(row));
}

}  // namespace ui
