#pragma once
// Menu rows and pages. A page is never kept: the menus build the top page
// afresh from its builder for every use and drop it afterwards, so a row holds
// no state of its own, only hooks that read and change state behind the
// pointers its builder was given. Rows are known by their integer ids.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/hook_store.h"

namespace ui {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

enum ItemKind : std::int32_t {
  kPlainRow = 0,
  kSliderRow = 1,
  kTextRow = 2,
  kKeyRow = 3,
  kSwatchRow = 4,
};

struct Item {
  std::int32_t id = 0;
  std::int32_t kind = kPlainRow;
  std::string label;
  std::function<std::string(bool focused)> labelFn;
  std::function<std::string(bool focused)> valueFn;
  std::function<void()> activate;
  std::function<void(int direction)> adjust;
  std::function<bool()> isMarked;
  bool dimmed = false;
  bool inRow = false;
  bool needsMark = false;
  std::int32_t group = -1;
  float valueX = 0;
  std::function<float()> getValue;
  std::function<void(float)> setValue;
  float min = 0;
  float max = 1;
  float step = 0.05f;
  std::function<std::string(float)> formatValue;
  float sliderWidth = 0;
  std::function<void(std::uint32_t)> onChar;
  std::function<void()> onBackspace;
  std::function<void(int key)> onKey;
  std::vector<Rgb> swatchColors;
  std::vector<std::string> swatchLabels;
  std::function<int()> selectedSwatch;
  std::function<void(int index)> pickSwatch;
  Rgb labelColor;
  bool hasLabelColor = false;
  float gapAbove = 0;
  std::string sideText;
  std::function<void()> sideAction;
  Rgb sideColor;
  bool hasSideColor = false;
  // A value too long for its column stays inside the panel: it moves left
  // up to the label, goes onto two lines and, where it must, is drawn
  // smaller; its words are kept.
  bool valueInPanel = false;

  bool hasSide() const { return !sideText.empty() && sideAction && !inRow; }
};

struct Page {
  std::vector<std::string> groups;
  std::vector<Item> items;
  std::int32_t captureId = -1;
  std::int32_t insertAt = -1;
  std::int32_t group = -1;

  Item* add(Item row);
  bool anyMarked() const;
  Item* button(int id, std::string_view label, std::function<void()> activate);
  Item* choice(int id, std::string_view label, std::vector<std::string> options, int* value,
               std::function<void()> onChange);
  void endGroup() { group = -1; }
  Item* find(int id);
  const Item* find(int id) const;
  Item* fullscreen(int id, bool* value, std::function<void()> onChange);
  void heading(std::string_view text);
  void setInsertAfter(int id);
  void setInsertBefore(int id);
  Item* key(int id, std::string_view label, int* key, std::function<std::string(int)> keyName,
            std::function<void()> onChange);
  Item* mouseSensitivity(int id, float* value, float min, float max, std::function<void()> onChange);
  bool remove(int id);
  Item* rowButton(int id, std::string_view label, std::function<void()> activate);
  // `monitorCount` asks the platform how many monitors there are (at least 1
  // is used); unset, one monitor is assumed.
  Item* screen(int id, int* monitor, std::function<void()> onChange, std::function<int()> monitorCount = {});
  Item* slider(int id, std::string_view label, float* value, float min, float max, float step, int decimals,
               std::function<void()> onChange);
  Item* swatches(int id, std::string_view label, std::vector<Rgb> colors, int* value,
                 std::function<void()> onChange, std::vector<std::string> labels = {});
  Item* text(int id, std::string_view label, std::string* value, unsigned maxLength,
             std::function<bool(std::uint32_t)> filter, std::function<void()> onEnter);
  Item* toggle(int id, std::string_view label, bool* value, std::function<void()> onChange);

  // Empties the page for its next build, keeping the memory of its rows,
  // headings and hook state, so building the same page again allocates
  // nothing once its rows have been built a few times.
  void recycle();
  // A new row in its default state, on the memory of a recycled one.
  Item freshRow();
  // Where the builders keep the state behind their hooks; it lives as long as
  // the page (and its copies).
  HookStore& hookStore();

private:
  int lastIndexOf(int id) const;
  std::vector<Item> spareItems;
  std::vector<std::string> spareGroups;
  std::shared_ptr<HookStore> store;
};

// True during the first half of every second of the steady clock: the caret
// of a text field and the waiting text of a key row blink with it.
bool caretVisible();
// The value as a double written with "%.*f".
std::string formatNumber(float value, int precision);
// v wrapped into 0 .. n-1, negative v too.
int wrapIndex(int v, int n);
// Characters of a UTF-8 text: bytes that are not continuation bytes.
std::size_t utf8Chars(const std::string& text);
// Appends a Latin-1 code point (below 256) in UTF-8.
void appendUtf8(std::string& text, std::uint32_t codePoint);
// Removes the last UTF-8 character: trailing continuation bytes and one more.
void eraseLastChar(std::string& text);

}  // namespace ui
