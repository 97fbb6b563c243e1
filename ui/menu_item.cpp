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
  const double t = duration<double>(steady_clock::now().time_since_epoch()).count();
  return std::fmod(t, 1.0) < 0.5;
}

std::string formatNumber(float value, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", precision, static_cast<double>(value));
  return buf;
}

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
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void eraseLastChar(std::string& text) {
  if (text.empty()) return;
  while (!text.empty() && isContinuation(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (!text.empty()) text.pop_back();
}

// ---------------------------------------------------------------------------
// Page structure: insertion, groups, lookup
// ---------------------------------------------------------------------------

Item* Page::add(Item row) {
  if (row.group < 0) row.group = group;
  const int n = static_cast<int>(items.size());
  if (insertAt >= 0 && insertAt < n) {
    const int i = insertAt;
    insertAt = i + 1;
    // A row slipped in between two rows of one group joins it.
    if (row.group < 0 && i > 0 && items[i - 1].group == items[i].group && items[i].group >= 0) {
      row.group = items[i].group;
    }
    items.insert(items.begin() + i, std::move(row));
    return &items[i];
  }
  insertAt = -1;
  items.push_back(std::move(row));
  return &items.back();
}

bool Page::anyMarked() const {
  return std::any_of(items.begin(), items.end(), [](const Item& it) { return it.isMarked && it.isMarked(); });
}

Item* Page::find(int id) {
  for (Item& it : items) {
    if (it.id == id) return &it;
  }
  return nullptr;
}

const Item* Page::find(int id) const { return const_cast<Page*>(this)->find(id); }

int Page::lastIndexOf(int id) const {
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    if (items[i].id == id) return i;
  }
  return -1;
}

void Page::heading(const std::string& text) {
  groups.push_back(text);
  group = static_cast<int>(groups.size()) - 1;
}

void Page::setInsertAfter(int id) {
  const int i = lastIndexOf(id);
  insertAt = i < 0 ? -1 : i + 1;
}

void Page::setInsertBefore(int id) { insertAt = lastIndexOf(id); }

bool Page::remove(int id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != id) continue;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    if (static_cast<int>(i) < insertAt) --insertAt;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Row builders
// ---------------------------------------------------------------------------

namespace {

// Steps a stored index through n entries with wrap-around; onChange follows
// every step, even one that lands where it started (a list of one).
std::function<void(int)> wrappingAdjust(int* value, int n, std::function<void()> onChange) {
  return [value, n, onChange = std::move(onChange)](int d) {
    if (n < 1 || d == 0) return;
    *value = wrapIndex(*value + d, n);
    if (onChange) onChange();
  };
}

// Enter and a click step forward with the builder's own adjust, whatever a
// page later puts in `adjust`.
void activateForward(Item& row) {
  row.activate = [adjust = row.adjust] { adjust(+1); };
}

double roundHalfAway(double v) { return std::round(v); }

}  // namespace

Item* Page::button(int id, const std::string& label, std::function<void()> activate) {
  Item row;
  row.id = id;
  row.label = label;
  row.activate = std::move(activate);
  return add(std::move(row));
}

Item* Page::rowButton(int id, const std::string& label, std::function<void()> activate) {
  Item row;
  row.id = id;
  row.label = label;
  row.activate = std::move(activate);
  row.inRow = true;
  return add(std::move(row));
}

Item* Page::choice(int id, const std::string& label, std::vector<std::string> options, int* value,
                   std::function<void()> onChange) {
  Item row;
  row.id = id;
  row.label = label;
  const int n = static_cast<int>(options.size());
  row.valueFn = [options = std::move(options), value, n](bool) -> std::string {
    return n < 1 ? std::string() : options[static_cast<std::size_t>(wrapIndex(*value, n))];
  };
  row.adjust = wrappingAdjust(value, n, std::move(onChange));
  activateForward(row);
  return add(std::move(row));
}

Item* Page::toggle(int id, const std::string& label, bool* value, std::function<void()> onChange) {
  Item row;
  row.id = id;
  row.label = label;
  row.valueFn = [value](bool) -> std::string { return *value ? "ON" : "OFF"; };
  row.activate = [value, onChange] {
    *value = !*value;
    if (onChange) onChange();
  };
  row.adjust = [value, onChange](int d) {
    const bool want = d > 0;
    if (*value == want) return;
    *value = want;
    if (onChange) onChange();
  };
  return add(std::move(row));
}

Item* Page::fullscreen(int id, bool* value, std::function<void()> onChange) {
  Item* row = toggle(id, "DISPLAY", value, std::move(onChange));
  row->valueFn = [value](bool) -> std::string { return *value ? "FULLSCREEN" : "WINDOWED"; };
  return row;
}

Item* Page::key(int id, const std::string& label, int* key, std::function<std::string(int)> keyName,
                std::function<void()> onChange) {
  Item row;
  row.id = id;
  row.kind = kKeyRow;
  row.label = label;
  // The page is built with the menus' capture id in it, so a row built on a
  // page whose capture names it is the one waiting for a key.
  const bool waiting = captureId == id;
  row.valueFn = [waiting, key, keyName](bool) -> std::string {
    if (waiting) return caretVisible() ? "PRESS A KEY..." : "PRESS A KEY   (ESC: CANCEL)";
    return keyName ? keyName(*key) : std::to_string(*key);
  };
  row.onKey = [key, onChange = std::move(onChange)](int k) {
    *key = k;
    if (onChange) onChange();
  };
  return add(std::move(row));
}

Item* Page::slider(int id, const std::string& label, float* value, float min, float max, float step, int decimals,
                   std::function<void()> onChange) {
  Item row;
  row.id = id;
  row.kind = kSliderRow;
  row.label = label;
  row.min = min;
  row.max = max;
  row.step = step;
  row.getValue = [value] { return *value; };
  row.setValue = [value, min, max, step, decimals, onChange = std::move(onChange)](float v) {
    const float old = *value;
    if (step > 0) {
      const double k = roundHalfAway((static_cast<double>(v) - min) / step);
      v = static_cast<float>(min + k * step);
    }
    const int p = std::clamp(decimals, 0, 6);
    const double scale = std::pow(10.0, p);
    v = static_cast<float>(roundHalfAway(static_cast<double>(v) * scale) / scale);
    v = std::clamp(v, std::min(min, max), std::max(min, max));
    *value = v;
    const bool changed = !(*value == old);  // a NaN counts as a change
    if (changed && onChange) onChange();
  };
  row.formatValue = [decimals](float v) { return formatNumber(v, decimals); };
  return add(std::move(row));
}

Item* Page::mouseSensitivity(int id, float* value, float min, float max, std::function<void()> onChange) {
  return slider(id, "MOUSE SENSITIVITY", value, min, max, 0.05f, 2, std::move(onChange));
}

Item* Page::screen(int id, int* monitor, std::function<void()> onChange, std::function<int()> monitorCount) {
  Item row;
  row.id = id;
  row.label = "SCREEN";
  auto count = [monitorCount = std::move(monitorCount)] { return std::max(monitorCount ? monitorCount() : 1, 1); };
  row.valueFn = [monitor, count](bool) -> std::string {
    const int m = count();
    const int c = std::clamp(*monitor, 0, m - 1);
    return std::to_string(c + 1) + " OF " + std::to_string(m);
  };
  row.adjust = [monitor, count, onChange = std::move(onChange)](int d) {
    if (d == 0) return;
    const int m = count();
    const int before = *monitor;
    *monitor = wrapIndex(std::clamp(*monitor, 0, m - 1) + d, m);
    if (*monitor != before && onChange) onChange();
  };
  activateForward(row);
  return add(std::move(row));
}

Item* Page::swatches(int id, const std::string& label, std::vector<Rgb> colors, int* value,
                     std::function<void()> onChange, std::vector<std::string> labels) {
  Item row;
  row.id = id;
  row.kind = kSwatchRow;
  row.label = label;
  const int n = static_cast<int>(colors.size());
  row.swatchColors = std::move(colors);
  row.swatchLabels = std::move(labels);
  row.selectedSwatch = [value, n] { return n < 1 ? 0 : wrapIndex(*value, n); };
  row.pickSwatch = [value, n, onChange](int j) {
    if (j < 0 || j >= n || j == *value) return;
    *value = j;
    if (onChange) onChange();
  };
  row.adjust = wrappingAdjust(value, n, onChange);
  activateForward(row);
  return add(std::move(row));
}

Item* Page::text(int id, const std::string& label, std::string* value, unsigned maxLength,
                 std::function<bool(std::uint32_t)> filter, std::function<void()> onEnter) {
  Item row;
  row.id = id;
  row.kind = kTextRow;
  row.label = label;
  row.activate = std::move(onEnter);
  row.valueFn = [value](bool focused) { return focused && caretVisible() ? *value + "_" : *value; };
  row.onChar = [value, maxLength, filter = std::move(filter)](std::uint32_t c) {
    // The characters the glyph atlas holds: printable ASCII and Latin-1.
    if (!((c >= 32 && c <= 126) || (c >= 160 && c <= 255))) return;
    if (utf8Chars(*value) >= maxLength) return;
    if (filter && !filter(c)) return;
    appendUtf8(*value, c);
  };
  row.onBackspace = [value] { eraseLastChar(*value); };
  return add(std::move(row));
}

}  // namespace ui
