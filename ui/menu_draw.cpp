// Drawing the top page through the painter: the panel, the header, groups of
// rows under their headings, every row kind, and the clickable rectangles the
// next update tests the mouse against.
#include <algorithm>
#include <cmath>

#include "ui/game_menus.h"
#include "ui/painter.h"

namespace ui {
namespace {

// A run of consecutive inRow items shares one line: an item ends a line when
// it is not inRow, is the last item, or the next one is not inRow.
bool endsLine(const std::vector<Item>& items, std::size_t k) {
  return !items[k].inRow || k + 1 == items.size() || !items[k + 1].inRow;
}

bool startsGroup(const std::vector<Item>& items, std::size_t k) {
  return items[k].group >= 0 && (k == 0 || items[k - 1].group != items[k].group);
}

bool endsGroup(const std::vector<Item>& items, std::size_t k) {
  return items[k].group >= 0 && (k + 1 == items.size() || items[k + 1].group != items[k].group);
}

// A text that would run past `room` is drawn smaller to fit, its words kept
// whole; its middle stays on the row's line.
struct Fitted {
  float size, dy;
};
Fitted fitText(Painter& p, const std::string& text, float size, float room) {
  const float width = p.textWidth(text, size);
  if (width <= room || width <= 0 || room <= 0) return {size, 0.0f};
  const float fitted = size * room / width;
  return {fitted, (size - fitted) / 2};
}

// A text for `room` on at most two lines: whole when it fits, else broken
// at the blank that makes the longer line shortest, both lines drawn smaller
// when that is still too wide. The two lines joined by a blank are the text.
struct TwoLines {
  std::string first, second;
  float size;
};
TwoLines twoLines(Painter& p, const std::string& text, float size, float room) {
  const float whole = p.textWidth(text, size);
  if (whole <= room || whole <= 0 || room <= 0) return {text, {}, size};
  std::size_t best = std::string::npos;
  float longest = whole;
  for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
    const float w = std::max(p.textWidth(text.substr(0, at), size), p.textWidth(text.substr(at + 1), size));
    if (w < longest) {
      longest = w;
      best = at;
    }
  }
  const float fitted = longest > room ? size * room / longest : size;
  if (best == std::string::npos) return {text, {}, fitted};
  return {text.substr(0, best), text.substr(best + 1), fitted};
}

// The second of two lines stands this many sizes below the first.
constexpr float kLineStep = 1.15f;

}  // namespace

float menuScale(float h) { return std::max(static_cast<float>(std::round(h / 720.0f * 0.9f * 2.0f)) * 0.5f, 1.0f); }

void GameMenus::draw(Painter& p, float w, float h, float s) {
  // 1. The page, built afresh.
  hitRects.clear();
  const PageDef* def = currentPage();
  if (!def) return;
  const PageLease lease(*this);
  const Page& page = *lease;
  const std::vector<Item>& items = page.items;
  const MenuStyle& st = style;
  const float ts = st.textSize * s;

  // 2. Status line and header height.
  std::optional<StatusLine> status;
  if (statusLine) status = statusLine();
  const float panelW = (def->wide ? st.widePanelWidth : st.panelWidth) * s;
  // A long line (why a connection ended) wraps inside the panel, between
  // the title and the first row, and its second line makes the header taller
  // so that a first row on two lines of its own stays clear of it.
  TwoLines statusLines{{}, {}, ts};
  if (status && !status->text.empty()) statusLines = twoLines(p, status->text, ts, panelW - 2 * st.padX * s);
  float header = (status ? st.headerHeightStatus : st.headerHeight) * s;
  if (!statusLines.second.empty()) header += kLineStep * statusLines.size;

  // 3-5. Rows, groups and gaps give the row pitch.
  int rows = 0, groups = 0;
  float gaps = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (endsLine(items, k)) ++rows;
    if (startsGroup(items, k)) ++groups;
    gaps += std::max(items[k].gapAbove, 0.0f);
  }
  const float groupSpace = (2 * st.groupPad + st.groupHeadingHeight) * s * static_cast<float>(groups) + gaps * s;
  const float footer = st.footerHeight * s;
  float rowH = (h - 2 * st.margin * s - header - footer - groupSpace) / static_cast<float>(std::max(rows, 1));
  rowH = std::min(std::max(rowH, st.minRowHeight * s), st.maxRowHeight * s);

  // 6. The panel and its accent bar.
  const float panelH = static_cast<float>(rows) * rowH + header + groupSpace + footer;
  const float panelX = def->alignRight ? w - panelW - st.rightMargin * s : (w - panelW) / 2;
  const float panelY = std::max(st.margin * s, (h - panelH) / 2);
  p.fillRect({panelX, panelY, panelW, panelH}, st.panelColor);
  p.fillRect({panelX, panelY, panelW, st.barHeight * s}, st.accentColor * 0.6f);

  // 7. Title, the title screen's note, the status line.
  const std::string title = def->title ? def->title() : std::string();
  const bool titleScreen = def->titleScreen && def->titleScreen();
  float titleSize = (titleScreen ? st.bigTitleSize : st.titleSize) * s;
  const bool hasNote = titleScreen && !def->note.empty();
  const float noteWidth = hasNote ? p.textWidth(def->note, st.noteSize * s) : 0.0f;
  const float room = panelW - 2 * st.padX * s - (hasNote ? noteWidth + 16 * s : 0.0f);
  const float titleWidth = p.textWidth(title, titleSize);
  if (titleWidth > room && titleWidth > 0) titleSize *= room / titleWidth;
  p.drawText(title, panelX + st.padX * s, panelY + st.titleY * s, titleSize, st.textColor);
  if (hasNote) {
    p.drawText(def->note, panelX + panelW - st.padX * s - noteWidth, panelY + st.titleY * s + 4 * s, st.noteSize * s,
               st.dimColor);
  }
  if (status && !status->text.empty()) {
    const TwoLines& lines = statusLines;
    p.drawText(lines.first, panelX + st.padX * s, panelY + st.statusY * s, lines.size, status->color);
    if (!lines.second.empty()) {
      p.drawText(lines.second, panelX + st.padX * s, panelY + st.statusY * s + kLineStep * lines.size, lines.size,
                 status->color);
    }
  }

  // 8. First pass: each row's y, the group headings and backgrounds.
  const float S = std::max(rowH - ts, 0.0f) / 2;
  std::vector<float>& rowY = drawRowY;  // kept between draws for its memory
  rowY.assign(items.size(), 0.0f);
  float y = panelY + header;
  float top = y;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    if (startsGroup(items, k)) {
      y += st.groupPad * s;
      top = y - S;
      const bool known = it.group < static_cast<int>(page.groups.size());
      const std::string heading = known ? page.groups[static_cast<std::size_t>(it.group)] : std::string();
      p.drawText(heading, panelX + st.groupInset * s + 10 * s,
                 top + (st.groupHeadingHeight - st.groupHeadingSize) * s / 2 + S / 2, st.groupHeadingSize * s,
                 st.dimColor * 0.5f + st.accentColor * 0.5f);
      y += st.groupHeadingHeight * s;
    }
    y += std::max(it.gapAbove, 0.0f) * s;
    rowY[k] = y;
    if (endsLine(items, k)) y += rowH;
    if (endsGroup(items, k)) {
      const float gh = y - S - top + 4 * s;
      p.fillRect({panelX + st.groupInset * s, top, panelW - 2 * st.groupInset * s, gh}, st.groupColor);
      p.fillRect({panelX + st.groupInset * s, top, 2 * s, gh}, st.accentColor * 0.45f);
      y += st.groupPad * s;
    }
  }

  // 9-10. Second pass: the rows themselves.
  const bool anyMarked = page.anyMarked();
  const float hitH = 30 * s, hitUp = 8 * s;
  int column = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    const float labelX = panelX + st.padX * s + (it.group >= 0 ? st.groupIndent * s : 0.0f);
    const float ry = rowY[k];
    const float valueX = panelX + (it.valueX > 0 ? it.valueX * s : st.valueX * s);
    const bool side = it.hasSide();
    const bool focused = it.id == focusId && !(side && focusOnSide);
    const bool hovered = it.id == hoverId && !(side && hoverOnSide) && !focused;
    std::string fromFn;
    if (it.labelFn) fromFn = it.labelFn(focused);
    const std::string& label = it.labelFn ? fromFn : it.label;

    // 11. Side-by-side buttons.
    if (it.inRow) {
      const float x = labelX + static_cast<float>(column) * st.rowColumnWidth * s;
      ++column;
      Rgb c = st.textColor;
      if (focused) {
        c = st.accentColor;
      } else if (hovered) {
        c = st.accentColor * 0.6f + st.textColor * 0.4f;
      } else if (it.needsMark && anyMarked) {
        c = st.markColor;
      }
      if (focused) p.drawText(">", x - st.markerOffset * s, ry, ts, st.accentColor);
      p.drawText(label, x, ry, ts, c);
      hitRects.push_back({x, ry - hitUp, st.rowHitWidth * s, hitH, it.id});
      if (endsLine(items, k)) column = 0;
      continue;
    }

    // 12. The label colour of every other row.
    const bool marked = it.isMarked && it.isMarked();
    Rgb labelColor;
    if (marked) {
      labelColor = focused || hovered ? st.markColor * 0.65f + st.textColor * 0.35f : st.markColor;
    } else if (focused) {
      labelColor = st.accentColor;
    } else if (hovered) {
      labelColor = st.accentColor * 0.6f + st.textColor * 0.4f;
    } else {
      labelColor = st.textColor;
    }
    if (focused) p.drawText(">", labelX - st.markerOffset * s, ry, ts, st.accentColor);

    if (it.kind == kSliderRow) {
      // 13. Slider: label, track, fill, value text.
      const float v = it.getValue ? it.getValue() : 0.0f;
      const float t = it.min == it.max ? 0.0f : std::clamp((v - it.min) / (it.max - it.min), 0.0f, 1.0f);
      p.drawText(label, labelX, ry, ts, labelColor);
      const float tw = it.sliderWidth > 0 ? it.sliderWidth * s : st.sliderWidth * s;
      const float th = st.sliderHeight * s;
      p.fillRect({valueX, ry + s, tw, th}, st.trackColor);
      p.fillRectFront({valueX, ry + s, tw * t, th}, focused ? st.accentColor * 0.8f : st.textColor * 0.6f);
      const std::string valueText = it.formatValue ? it.formatValue(v) : formatNumber(v, 2);
      p.drawText(valueText, valueX + tw + st.sliderValueGap * s, ry, ts, labelColor);
      HitRect track{valueX, ry + s - hitUp, tw, th + 16 * s, it.id};
      track.drag = true;
      hitRects.push_back(track);
      hitRects.push_back({labelX, ry - hitUp, valueX - labelX, th + 16 * s, it.id});
      continue;
    }

    if (it.kind == kSwatchRow) {
      // 14. Swatches: one square per colour, a ring round the chosen one.
      p.drawText(label, labelX, ry, ts, labelColor);
      const float sz = st.swatchSize * s, gap = st.swatchGap * s, ring = st.swatchRing * s;
      const float sy = ry + ts / 2 - sz / 2;
      const int chosen = it.selectedSwatch ? it.selectedSwatch() : -1;
      for (std::size_t j = 0; j < it.swatchColors.size(); ++j) {
        const Rgb col = it.swatchColors[j];
        const float sx = valueX + static_cast<float>(j) * (sz + gap);
        if (static_cast<int>(j) == chosen) {
          p.fillRectFront({sx - ring, sy - ring, sz + 2 * ring, sz + 2 * ring}, focused ? st.accentColor : st.textColor);
        }
        p.fillRectFront({sx, sy, sz, sz}, col);
        if (j < it.swatchLabels.size() && !it.swatchLabels[j].empty()) {
          const float luma = 0.2126f * col.r + 0.7152f * col.g + 0.0722f * col.b;
          const Rgb letter = luma > 0.4f ? Rgb{0.05f, 0.05f, 0.05f} : Rgb{0.95f, 0.95f, 0.95f};
          const float lw = p.textWidth(it.swatchLabels[j], ts * 0.8f);
          p.drawText(it.swatchLabels[j], sx + (sz - lw) / 2, sy + (sz - ts * 0.8f) / 2, ts * 0.8f, letter);
        }
        HitRect r{sx - gap / 2, ry - hitUp, sz + gap, hitH, it.id};
        r.swatch = static_cast<int>(j);
        hitRects.push_back(r);
      }
      hitRects.push_back({labelX, ry - hitUp, std::max(valueX - labelX - gap, 0.0f), hitH, it.id});
      continue;
    }

    // 15. Plain rows, text fields and key bindings.
    Rgb c = labelColor;
    if (it.dimmed && !focused && !hovered) {
      c = st.dimColor * 1.6f;
    } else if (it.kind == kTextRow && !focused && !hovered) {
      c = st.textColor * 0.7f;
    }
    if (it.hasLabelColor && !marked) c = focused || hovered ? lighten(it.labelColor) : it.labelColor;
    float right = panelX + panelW - st.padX * s;
    // A row's text may run past the panel, never past the window (nor into
    // its side button): what would leave it is drawn smaller.
    const float textEnd =
        side ? right - p.textWidth(it.sideText, ts) - st.markerOffset * s - 6 * s : w - st.padX * s;
    if (it.valueFn && it.valueInPanel) {
      const std::string value = it.valueFn(focused);
      p.drawText(label, labelX, ry, ts, c);
      const float panelEnd = side ? textEnd : right;
      float x = valueX;
      if (x + p.textWidth(value, ts) > panelEnd) x = std::min(x, labelX + p.textWidth(label, ts) + st.markerOffset * s);
      const TwoLines lines = twoLines(p, value, ts, panelEnd - x);
      if (lines.second.empty()) {
        p.drawText(lines.first, x, ry + (ts - lines.size) / 2, lines.size, c);
      } else {
        // Two lines centred on the row's line.
        const float top = ry + ts / 2 - (kLineStep * lines.size + lines.size) / 2;
        p.drawText(lines.first, x, top, lines.size, c);
        p.drawText(lines.second, x, top + kLineStep * lines.size, lines.size, c);
      }
    } else if (it.valueFn && it.kind == kTextRow) {
      // What the player types stays inside the panel: a long entry is drawn
      // smaller, measured with its caret so that the blink leaves it still.
      const std::string value = it.valueFn(focused);
      const bool caretOff = focused && (value.empty() || value.back() != '_');
      const Fitted f = fitText(p, caretOff ? value + "_" : value, ts, std::min(textEnd, right) - valueX);
      const Fitted l = fitText(p, label, ts, valueX - labelX - st.markerOffset * s);
      p.drawText(label, labelX, ry + l.dy, l.size, c);
      p.drawText(value, valueX, ry + f.dy, f.size, c);
    } else if (it.valueFn) {
      const std::string value = it.valueFn(focused);
      const Fitted f = fitText(p, value, ts, textEnd - valueX);
      // A label as long as its column (a world's name) is drawn smaller
      // rather than into the value.
      const Fitted l = fitText(p, label, ts, valueX - labelX - st.markerOffset * s);
      p.drawText(label, labelX, ry + l.dy, l.size, c);
      p.drawText(value, valueX, ry + f.dy, f.size, c);
    } else {
      const Fitted f = fitText(p, label, ts, textEnd - labelX);
      p.drawText(label, labelX, ry + f.dy, f.size, c);
    }
    if (side) {
      const bool sideFocused = it.id == focusId && focusOnSide;
      const bool sideHovered = it.id == hoverId && hoverOnSide && !sideFocused;
      const float sw = p.textWidth(it.sideText, ts);
      right -= sw;
      Rgb sc;
      if (it.hasSideColor) {
        sc = sideFocused || sideHovered ? lighten(it.sideColor) : it.sideColor;
      } else if (sideFocused) {
        sc = st.accentColor;
      } else if (sideHovered) {
        sc = st.textColor * 0.4f + st.accentColor * 0.6f;
      } else {
        sc = st.dimColor * 1.6f;
      }
      if (sideFocused) p.drawText(">", right - st.markerOffset * s, ry, ts, st.accentColor);
      p.drawText(it.sideText, right, ry, ts, sc);
      HitRect r{right - 6 * s, ry - hitUp, sw + 12 * s, hitH, it.id};
      r.side = true;
      hitRects.push_back(r);
      right -= st.markerOffset * s + 6 * s;
    }
    hitRects.push_back({labelX, ry - hitUp, std::max(right - labelX, 0.0f), hitH, it.id});
  }
}

}  // namespace ui
