/*
 * Turns one frame of game state into rectangles and text runs appended to a UI list, reading the
 * game without changing it. The main pass first stores the window size, which the projection of
 * name tags depends on, then places blocks from the top-left corner, the bottom edge and the
 * centre, and hands over to the overlays so that they land later in the list. Boxes go into the
 * list ahead of the text they sit behind. The longer-lived strings and scratch vectors belong to
 * the drawing object and are refilled on each draw, so a reference to them shows the latest frame.
 */
#include "ui/hud_drawing.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/player_colors.h"
#include "core/tuning.h"
#include "game/game.h"
#include "player/items.h"
#include "player/local_view.h"
#include "player/marking_state.h"
#include "player/swing_aim.h"
#include "scene/scene_helpers.h"
#include "town/costs.h"
#include "town/town.h"
#include "ui/hud_state.h"
#include "world/cell_grid.h"

namespace ui {

namespace {

const glm::vec4 kTextWhite(1, 1, 1, 0.92f);
const glm::vec4 kDimGrey(0.8f, 0.8f, 0.8f, 0.75f);
const glm::vec4 kWarm(1, 0.85f, 0.55f, 1);
const glm::vec4 kBackdrop(0, 0, 0, 0.8f);

glm::vec3 slotColour(const game::Player& p, int slot) {
  const app::Colour c = app::playerColour(static_cast<std::int8_t>(p.colour), slot);
  return {c[0], c[1], c[2]};
}

// Takes two corners, not a position and a size, and pads them by 8 px at the sides and 5 px above
// and below. The location block's y 10 to 82.8 becomes a box from 5 to 87.8.
void drawBackdrop(const HudPen& pen, std::vector<render::UiVertex>& list, float x0, float y0, float x1, float y1) {
  pen.addRect(list, x0 - 8, y0 - 5, x1 - x0 + 16, y1 - y0 + 10, kBackdrop);
}

// The box fades with its text: a colour alpha of 0.75 gives a box alpha of 0.8 * 0.75 = 0.6. Its
// height follows the text size, 18 * 1.3 + 4 = 27.4 px at size 18.
void drawLabel(const HudPen& pen, std::vector<render::UiVertex>& list, float x, float y, const std::string& text,
               const glm::vec4& colour, float size) {
  pen.addRect(list, x - 6, y - 3, pen.textWidth(text, size) + 12, size * 1.3f + 4, glm::vec4(0, 0, 0, 0.8f * colour.a));
  pen.drawText(list, x, y, text, colour, size);
}

}  // namespace

// Uses the size stored by the latest draw, which is 1 x 1 until the first one.
bool HudDrawing::worldToScreen(const glm::mat4& viewProjection, const glm::vec3& point, glm::vec2& out) const {
  return render::worldToScreen(viewProjection, point, hudWidth, hudHeight, out);
}

void HudDrawing::draw(const HudInputs& in, const HudPen& pen, std::vector<render::UiVertex>& list, float W,
                      float H) {
  // Stored before any drawing, because the tags below project through worldToScreen, which reads
  // these two members.
  hudWidth = W;
  hudHeight = H;
  const game::Game& g = in.game;
  const int local = g.localSlot;
  const game::Player& me = g.players[static_cast<std::size_t>(local)];
  auto width = [&pen](const std::string& t, float size) { return pen.textWidth(t, size); };

  // 1. Location block.
  HudTexts& texts = frameTexts;
  // A reference bound before the string is filled; it reads the text that locationLine writes on
  // the next line. The same holds for second, which also picks up the network status appended
  // later, so widths must be measured after that append.
  const std::string& where = texts.where;
  locationLine(in.view.position().y, texts.where);
  const std::string& second = texts.second;
  expeditionLine(g.expeditionRunning, g.world.expedition, texts.second);
  g.networkStatus(texts.network);
  texts.second.append("   |   ").append(texts.network);
  const std::string help = "F1 help";
  // Each line is measured at its own size and the widest one sets the backdrop. The text starts at
  // x 16, hence the right corner at m + 16.
  const float m = std::max({width(where, 24), width(second, 18), width(help, 16)});
  drawBackdrop(pen, list, 16, 10, m + 16, 82.8f);
  pen.drawText(list, 16, 10, where, kTextWhite, 24);
  pen.drawText(list, 16, 40, second, kDimGrey, 18);
  pen.drawText(list, 16, 62, help, kDimGrey, 16);

  // 2. The cold.
  if (g.playerInCold(local)) {
    drawLabel(pen, list, 16, 90, "Cold! Wear a poncho", glm::vec4(0.6f, 0.8f, 1.0f, 0.95f), 18);
  } else if (me.pack[game::ItemKind::Poncho] >= 1 && g.isColdAt(in.view.position())) {
    // Reached when the player does not count as cold. The place is tested separately, so a poncho
    // carried somewhere warm shows no message.
    drawLabel(pen, list, 16, 90, "Cold out, but your poncho keeps you warm", glm::vec4(0.75f, 0.85f, 0.95f, 0.8f), 18);
  }

  // 3. Chat entry.
  if (in.state.chatOpen()) {
    // The cursor blinks once a second: at time 3.2 the remainder 0.2 shows the underscore, at 3.7
    // it shows a space.
    const std::string say = "Say: " + in.state.chatLine() + (std::fmod(in.time, 1.0f) < 0.5f ? "_" : " ");
    pen.addRect(list, 10, H - 164, std::max(width(say, 18) + 12, 420.0f), 26, glm::vec4(0, 0, 0, 0.6f));
    pen.drawText(list, 16, H - 160, say, glm::vec4(1), 18);
  }

  // 4. The message log, newest lowest.
  {
    // Scratch shared with the announcements further down, as is texts.shown. Each block clears and
    // refills the times, so one must be finished with both before the other starts.
    std::vector<double>& times = texts.times;
    times.clear();
    for (const game::ChatLine& line : g.chat) times.push_back(line.time);
    float y = H - 190;
    // The times were pushed in chat order, one per line, which is what lets shown.index below be
    // used as an index into g.chat.
    shownLogLines(times, g.clock, in.state.chatOpen(), texts.shown);
    for (const ShownLine& shown : texts.shown) {
      const game::ChatLine& line = g.chat[static_cast<std::size_t>(shown.index)];
      const float a = shown.alpha;
      // A negative slot marks a line that no player said: it gets no name prefix and its text is
      // green instead of white.
      const bool player = line.slot >= 0;
      std::string& prefix = texts.prefix;
      prefix.clear();
      if (player) prefix.append(line.name).append(": ");
      glm::vec3 nameColour(0.6f, 0.9f, 0.6f);
      if (player) {
        // A slot past the six has no record to take a colour byte from: its
        // default colour, the grey, is the player's colour.
        const app::Colour grey = app::slotDefaultColour(line.slot);
        const glm::vec3 colour = line.slot < game::kMaxPlayers
                                     ? slotColour(g.players[static_cast<std::size_t>(line.slot)], line.slot)
                                     : glm::vec3(grey[0], grey[1], grey[2]);
        // Brightened for reading on the dark box and capped per channel: 0.5 becomes 0.7, while
        // 0.9 would be 1.26 and stays at 1.
        nameColour = glm::min(colour * 1.4f, glm::vec3(1.0f));
      }
      // Name and message are separate runs because their colours differ, so the name's width is
      // needed to start the message right after it.
      const float pw = width(prefix, 18);
      pen.addRect(list, 10, y - 3, pw + width(line.text, 18) + 12, 24, glm::vec4(0, 0, 0, 0.4f * a));
      if (!prefix.empty()) pen.drawText(list, 16, y, prefix, glm::vec4(nameColour, a), 18);
      pen.drawText(list, 16 + pw, y, line.text,
                        player ? glm::vec4(1, 1, 1, a) : glm::vec4(0.6f, 0.9f, 0.6f, a), 18);
      y -= 24;
    }
  }

  // 5. Announcements.
  {
    std::vector<double>& times = texts.times;
    times.clear();
    for (const game::Message& message : g.messages) times.push_back(message.time);
    float y = 100;
    shownAnnouncements(times, g.clock, texts.shown);
    for (const ShownLine& shown : texts.shown) {
      const std::string& text = g.messages[static_cast<std::size_t>(shown.index)].text;
      // Centred on the window: in a 1280 px window a text 200 px wide starts at 640 - 100 = 540.
      const float w = width(text, 22), x = W / 2 - w / 2;
      pen.addRect(list, x - 10, y - 4, w + 20, 32, glm::vec4(0, 0, 0, 0.45f * shown.alpha));
      pen.drawText(list, x, y, text, glm::vec4(1, 0.93f, 0.8f, shown.alpha), 22);
      y += 36;
    }
  }

  // 6-8. Crosshair, hit bar and aim label, the use prompt.
  pen.addRect(list, W / 2 - 2, H / 2 - 2, 4, 4, glm::vec4(1, 1, 1, 0.7f));
  // The progress is tested as well, so the bar stays up after the hitting stops for as long as
  // some progress is left.
  if (in.aim.hitting() || in.aim.hitProgress() > 0) {
    pen.addRect(list, W / 2 - 40, H / 2 + 18, 80, 6, glm::vec4(0, 0, 0, 0.5f));
    pen.addRect(list, W / 2 - 40, H / 2 + 18, std::clamp(in.aim.hitProgress(), 0.0f, 1.0f) * 80, 6, kWarm);
    // A tree comes before a tussock and both before the ground; a negative index means that none
    // is aimed at. The material is the low byte of the cell value, so the higher bits are masked
    // off before the cast.
    std::string aim = in.aim.aimedTree() >= 0      ? std::string("tree")
                      : in.aim.aimedTussock() >= 0 ? std::string("tussock")
                                          : std::string(game::materialName(static_cast<game::Material>(
                                                g.world.grid.cellAt(in.aim.aimedCell()) & 0xFF)));
    drawLabel(pen, list, W / 2 - width(aim, 18) / 2, H / 2 + 28, aim, kDimGrey, 18);
  }
  if (!in.state.prompt().empty()) {
    // The prompt stays whole inside the window and clear of the marking
    // panel on the right: moved left, then drawn smaller where it must be.
    const std::string& prompt = in.state.prompt();
    // The marking panel starts at W - 532, so a limit of W - 508 - 44 = W - 552 leaves 20 px
    // between prompt text and panel.
    const float right = in.marking.active() ? W - kMarkingPanelWidth - 44 : W - 16;
    float size = 22;
    float w = width(prompt, size);
    // Shrinks in proportion to the room. With the panel open at W 1280 the room is 728 - 16 = 712
    // px, so a prompt 890 px wide goes from size 22 to 17.6. The w > 0 test avoids a division by
    // zero when a narrow window makes the room negative.
    if (w > right - 16 && w > 0) {
      size *= (right - 16) / w;
      w = width(prompt, size);
    }
    // Centred if possible, else pulled left to end at the limit: with W 1280, right 728 and w 400,
    // the centred 440 becomes 328. The left margin of 16 wins over both.
    const float x = std::max(16.0f, std::min(W / 2 - w / 2, right - w));
    drawLabel(pen, list, x, H / 2 + 60, prompt, kTextWhite, size);
  }

  // 9. Status block.
  const float y0 = H - 120;
  const float maxHealth = in.tuning.get("player.health", 100.0f);
  const float maxFuel = g.lampFuelSeconds();
  float weight = game::packWeight(in.tuning, me.pack);
  // A carried player adds their own pack plus their body: with the default 30, a pack of 8 adds
  // 38. The range test also covers the negative value for carrying nobody, which must not index
  // the players.
  if (me.carrying >= 0 && me.carrying < game::kMaxPlayers) {
    weight += game::packWeight(in.tuning, g.players[static_cast<std::size_t>(me.carrying)].pack) +
              in.tuning.get("carry.person_weight", 30.0f);
  }
  const float s = game::carrySpeedFactor(in.tuning, weight, false);
  const int count = game::storableLoad(me.pack);
  const int capacity = g.packCapacity();
  const std::string& pack = texts.pack;
  packLine(weight, s, count, capacity, texts.pack);
  // The minimum of 390 keeps the bars, which end at x 330, and the start of the lamp time at x 340
  // on the backdrop when the pack line is short. The bottom is the third line's offset plus its
  // height, 18 * 1.3 = 23.4.
  drawBackdrop(pen, list, 16, y0, std::max(width(pack, 18) + 16, 390.0f), y0 + 52 + 23.4f);
  pen.drawText(list, 16, y0, "Health", kDimGrey, 18);
  pen.addRect(list, 110, y0 + 4, 220, 14, glm::vec4(0, 0, 0, 0.5f));
  // The clamp keeps the fill inside its 220 px trough when health exceeds the tuned maximum or
  // drops below zero; 60 of 100 fills 132 px.
  pen.addRect(list, 110, y0 + 4, std::clamp(me.health / maxHealth, 0.0f, 1.0f) * 220, 14,
                   glm::vec4(0.8f, 0.25f, 0.2f, 0.9f));
  // Without a lamp this row is left blank; the pack line below keeps its fixed place.
  if (const int tier = g.lampTier(local); tier > 0) {
    pen.drawText(list, 16, y0 + 26, std::string(tier >= 2 ? "Headlamp" : "Lamp") + (me.lampOn ? "" : " (off)"),
                      kDimGrey, 18);
    pen.addRect(list, 110, y0 + 30, 220, 14, glm::vec4(0, 0, 0, 0.5f));
    // The floor of 1 keeps a zero capacity from dividing by zero. Fuel 90 of 600 gives 0.15, a
    // fill of 33 px, and falls under the default low fraction of 0.2, so the bar turns orange.
    const float f = std::clamp(me.lampFuel / std::max(1.0f, maxFuel), 0.0f, 1.0f);
    const glm::vec4 fill = f < in.tuning.get("lamp.low_fraction", 0.2f) ? glm::vec4(1, 0.4f, 0.1f, 0.9f)
                                                                       : glm::vec4(1, 0.8f, 0.4f, 0.9f);
    pen.addRect(list, 110, y0 + 30, f * 220, 14, fill);
    pen.drawText(list, 340, y0 + 26, lampTimeText(me.lampFuel), kDimGrey, 18);
  }
  // The line turns warm as a warning when the load cuts the speed factor below 0.7 or the pack is
  // full.
  pen.drawText(list, 16, y0 + 52, pack, (s < 0.7f || count >= capacity) ? kWarm : kDimGrey, 18);

  // 10. Item bar.
  float x = 16;
  // The kind indexes texts.items directly. That array has 14 entries with index 0 unused here, so
  // a higher bound needs a larger array.
  for (int kind = 1; kind <= 13; ++kind) {
    const int held = me.pack[kind];
    if (!itemCellShown(kind, held, in.state.selectedItem())) continue;
    std::string& label = texts.items[static_cast<std::size_t>(kind)];
    itemCellLabel(kind, game::itemName(kind), held, label);
    const float w = width(label, 18) + 16;
    pen.addRect(list, x, y0 + 80, w, 28, kind == in.state.selectedItem() ? glm::vec4(0.45f, 0.35f, 0.15f, 0.8f) : kBackdrop);
    pen.addRect(list, x + 4, y0 + 88, 4, 12, glm::vec4(game::itemColor(kind), 1));
    pen.drawText(list, x + 12, y0 + 83, label, kTextWhite, 18);
    // Advances for shown cells alone, so skipped kinds leave no gap. A label 50 px wide makes a
    // cell of 66 and the next starts 72 px on.
    x += w + 6;
  }

  // 11. Players list and name tags.
  float ly = 12;
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = g.players[static_cast<std::size_t>(slot)];
    if (!p.inUse) continue;
    // The local player's height comes from the view, the other players' from their records.
    const float py = slot == local ? in.view.position().y : p.position.y;
    std::string& label = texts.players[static_cast<std::size_t>(slot)];
    playerListLabel(p.name, p.down, p.carriedBy >= 0, p.health, py, label);
    const float w = width(label, 20);
    const glm::vec3 colour = slotColour(p, slot);
    // Aligned to the right: the text ends at W - 16 and the box at W - 8, whatever the name's
    // length.
    pen.addRect(list, W - w - 34, ly - 2, w + 26, 28, kBackdrop);
    pen.addRect(list, W - w - 30, ly + 6, 8, 12, glm::vec4(colour, 1));
    pen.drawText(list, W - w - 16, ly, label, p.down ? glm::vec4(1, 0.45f, 0.35f, 1) : kTextWhite, 20);
    ly += 32;
    glm::vec2 at;
    // The cheap tests run first, and at holds a position only once worldToScreen has returned
    // true. The tag hangs 2.1 above shownPosition, whereas the list row uses position.
    if (slot != local && glm::distance(p.shownPosition, in.view.position()) <= 40.0f &&
        worldToScreen(in.viewProjection, p.shownPosition + glm::vec3(0, 2.1f, 0), at)) {
      drawLabel(pen, list, at.x - width(p.name, 18) / 2, at.y, p.name, glm::vec4(colour * 1.3f, 0.9f), 18);
    }
  }

  // 12. Traders.
  for (const game::Trader& trader : g.traders) {
    const glm::vec3 at3 = trader.position;
    const std::string label = trader.name + " (trader)";
    glm::vec2 at;
    // Same 40-unit limit as the player tags, with the label slightly higher, 2.15 above the
    // trader's position.
    if (glm::distance(at3, in.view.position()) <= 40.0f && worldToScreen(in.viewProjection, at3 + glm::vec3(0, 2.15f, 0), at)) {
      drawLabel(pen, list, at.x - width(label, 18) / 2, at.y, label, glm::vec4(1, 0.85f, 0.6f, 0.9f), 18);
    }
  }

  // 13. Left packs, at any distance.
  for (const game::Pile& pile : g.world.piles) {
    if (!pile.leftPack || pile.label.empty()) continue;
    glm::vec2 at;
    if (!worldToScreen(in.viewProjection, pile.position + glm::vec3(0, 1, 0), at)) continue;
    // The distance is cut to whole metres, not rounded: 12.9 reads as 12 m. It is measured to the
    // pile itself, not to the raised point where the label hangs.
    const std::string label = "[" + pile.label + "'s pack]  " +
                              std::to_string(static_cast<int>(glm::distance(pile.position, in.view.position()))) + " m";
    const float w = width(label, 18), lx = at.x - w / 2;
    // Matches the box drawLabel makes for size 18 and alpha 0.9: height 27.4 and alpha 0.8 * 0.9 =
    // 0.72.
    pen.addRect(list, lx - 6, at.y - 3, w + 12, 27.4f, glm::vec4(0, 0, 0, 0.72f));
    pen.drawText(list, lx, at.y, label, glm::vec4(0.4f, 1, 0.9f, 0.9f), 18);
  }

  drawOverlays(in, pen, list, W, H);
}

void HudDrawing::drawOverlays(const HudInputs& in, const HudPen& pen, std::vector<render::UiVertex>& list, float W,
                              float H) {
  const game::Game& g = in.game;
  const int local = g.localSlot;
  const game::Player& me = g.players[static_cast<std::size_t>(local)];

  // 1. Plot-marking panel.
  if (in.marking.active()) {
    pen.addRect(list, W - 532, H * 0.3f - 10, kMarkingPanelWidth, 278, glm::vec4(0.05f, 0.04f, 0.03f, 0.75f));
    // The panel's lines fit its width (484 px inside it), drawn smaller when not.
    auto fitted = [&](const std::string& text, float size) {
      // Width is taken as proportional to size: a text 605 px wide at size 20 is drawn at 20 * 484
      // / 605 = 16. Text that fits, or has no width, keeps its size.
      const float w = pen.textWidth(text, size);
      return w > kMarkingPanelWidth - 24 && w > 0 ? size * (kMarkingPanelWidth - 24) / w : size;
    };
    const std::string head = "Click a free plot to mark it out (Esc or right-click to cancel)";
    pen.drawText(list, W - 520, H * 0.3f, head, kWarm, fitted(head, 20));
    float y = H * 0.3f + 34;
    for (int row = 1; row <= 5; ++row) {
      // Rows count from 1 because the number is shown and matches the key; the table counts from
      // 0. Its order therefore decides which building each row stands for.
      const int building = kMarkingBuildings[static_cast<std::size_t>(row - 1)];
      const auto kind = static_cast<std::uint8_t>(building);
      const bool built = g.world.town.hasBuilt(kind), marked = g.world.town.hasSite(kind);
      const std::string text = markingRow(row, markingName(row), markingCostText(in.tuning, building), built, marked);
      // The chosen building's row follows the number keys.
      pen.drawText(list, W - 520, y, text, building == in.marking.kind() ? kWarm : kTextWhite,
                        fitted(text, 19));
      y += 28;
    }
    const std::string keys = "1-5: another building.  Plots: 6 m squares round the square.";
    const std::string turn = "{R} / Shift+{R}: turn it (the bright side is the door).";
    // Placed from where the rows ended, H * 0.3 + 34 + 5 * 28 = H * 0.3 + 174, so the two lines
    // move down if rows are added. The panel's height of 278 is fixed and would have to be raised
    // by hand.
    pen.drawText(list, W - 520, y + 8, keys, kDimGrey, fitted(keys, 17));
    pen.drawText(list, W - 520, y + 32, turn, kDimGrey, fitted(turn, 17));
  }

  // 2. Pick-up progress.
  float u = -1;
  // The value starts at -1 for no lift at all. A lift that has just begun has progress 0 and still
  // shows an empty bar.
  if (me.liftTarget >= 0) u = g.carryProgress(local);
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = g.players[static_cast<std::size_t>(slot)];
    // Covers the other direction, someone lifting the local player. If both happen, the bar shows
    // the further advanced one.
    if (slot != local && p.inUse && p.liftTarget == local) u = std::max(u, g.carryProgress(slot));
  }
  if (u >= 0) {
    pen.addRect(list, W / 2 - 100, H / 2 + 34, 200, 7, glm::vec4(0, 0, 0, 0.5f));
    pen.addRect(list, W / 2 - 100, H / 2 + 34, std::clamp(u, 0.0f, 1.0f) * 200, 7, glm::vec4(1, 0.8f, 0.4f, 0.9f));
  }

  // 3. Downed screen.
  auto centred = [&](const std::string& text, float y, float size, const glm::vec4& colour) {
    pen.drawText(list, W / 2 - pen.textWidth(text, size) / 2, y, text, colour, size);
  };
  if (me.down) {
    const bool carried = me.carriedBy >= 0;
    // The band ends at H * 0.62 + 84, just past the give-up bar, which ends at + 81; moving either
    // means checking the other.
    pen.addRect(list, 0, H * 0.62f - 8, W, 92, glm::vec4(0.2f, 0, 0, 0.5f));
    centred(downedTitle(carried), H * 0.62f, 26, glm::vec4(1, 0.8f, 0.7f, 1));
    centred(downedLine(in.view.position().y, carried, in.tuning.get("rescue.seconds", 180.0f), in.view.downTime()),
            H * 0.62f + 46, 20, glm::vec4(1, 0.85f, 0.75f, 0.9f));
    if (in.view.giveUpHold() > 0) {
      // The bar is full at a hold of 2.5; a hold of 1.25 fills 100 of the 200 px.
      pen.addRect(list, W / 2 - 100, H * 0.62f + 76, std::min(in.view.giveUpHold() / 2.5f, 1.0f) * 200, 5,
                       glm::vec4(1, 0.6f, 0.4f, 0.9f));
    }
  }

  // 4. Back-to-town countdown.
  if (in.view.backToTownTimer() >= 0) {
    // A negative timer means that no countdown runs, so 0 already shows the text with an empty
    // bar. With the default 10, a timer of 4 fills 80 of the 200 px.
    const float s = in.tuning.get("back_to_town.seconds", 10.0f);
    centred(backToTownText(in.view.backToTownTimer(), s, in.view.position().y), H * 0.62f, 22, glm::vec4(1, 0.85f, 0.75f, 0.95f));
    pen.addRect(list, W / 2 - 100, H * 0.62f + 32, std::clamp(in.view.backToTownTimer() / s, 0.0f, 1.0f) * 200, 5,
                     glm::vec4(1, 0.6f, 0.4f, 0.9f));
  }

  // 5. Help sheet.
  if (in.state.helpShown()) {
    const auto& lines = helpSheet();
    float widest = 0;
    // Measured at size 19 to give the layout a natural width to work from; the lines are then
    // drawn at the size the layout returns.
    for (const char* line : lines) widest = std::max(widest, pen.textWidth(line, 19));
    // The whole sheet inside the window, scaled down where it would not fit.
    const HelpSheetLayout l = helpSheetLayout(W, H, widest);
    pen.addRect(list, l.panelX, l.panelY, l.panelW, l.panelH, glm::vec4(0, 0, 0, 0.7f));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      pen.drawText(list, l.textX, l.firstLineY + l.lineStep * static_cast<float>(i), lines[i], kTextWhite,
                        l.textSize);
    }
  }

  // 6. Developer lines.
  if (in.view.freeFlight()) drawLabel(pen, list, 16, 118, "FLY (F2)", kWarm, 18);
  if (in.cheatsShown) {
    const std::string cheats = cheatLine(in.cheatInvincible, in.cheatLight);
    // Takes the fly label's place when that is absent, else the next row. Size 18 labels are 27.4
    // px tall, so a step of 28 keeps them from touching.
    if (!cheats.empty()) drawLabel(pen, list, 16, in.view.freeFlight() ? 146.0f : 118.0f, cheats, kWarm, 18);
  }
}

std::string markingCostText(const tuning::Table& tuning, int building) {
  // Checked before the cast to an unsigned byte, which would turn -1 into 255.
  if (building < 0 || building >= town::kBuildingCount) return {};
  return game::countsText(town::buildingCost(tuning, static_cast<std::uint8_t>(building)));
}

}  // namespace ui
