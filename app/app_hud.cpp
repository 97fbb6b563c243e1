// App: the HUD over the world (location, chat and the message log,
// announcements, the crosshair and dig feedback, the use prompt, the status
// block, the item bar, the players list and name tags) and its situational
// overlays (plot marking, pick-up, downed screen, back to town, the help
// sheet, the developer lines). Window pixels; nothing is kept between frames.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "core/player_colors.h"
#include "scene/scene_helpers.h"
#include "player/items.h"
#include "town/costs.h"
#include "town/town.h"
#include "ui/hud_text.h"
#include "world/cell_grid.h"

namespace {

const glm::vec4 kTextWhite(1, 1, 1, 0.92f);
const glm::vec4 kDimGrey(0.8f, 0.8f, 0.8f, 0.75f);
const glm::vec4 kWarm(1, 0.85f, 0.55f, 1);
// The plot-marking panel stands this wide at the screen's right edge.
constexpr float kMarkingPanelWidth = 508;
const glm::vec4 kBackdrop(0, 0, 0, 0.8f);

glm::vec3 slotColour(const game::Player& p, int slot) {
  const app::Colour c = app::playerColour(static_cast<std::int8_t>(p.colour), slot);
  return {c[0], c[1], c[2]};
}

}  // namespace

void App::drawHudBackdrop(std::vector<render::UiVertex>& list, float x0, float y0, float x1, float y1) {
  renderer.addRect(list, x0 - 8, y0 - 5, x1 - x0 + 16, y1 - y0 + 10, kBackdrop);
}

void App::drawHudLabel(std::vector<render::UiVertex>& list, float x, float y, const std::string& text,
                       const glm::vec4& colour, float size) {
  renderer.addRect(list, x - 6, y - 3, renderer.textWidth(text, size) + 12, size * 1.3f + 4,
                   glm::vec4(0, 0, 0, 0.8f * colour.a));
  renderer.drawText(list, x, y, text, colour, size);
}

bool App::worldToScreen(const glm::vec3& point, glm::vec2& out) const {
  return render::worldToScreen(played->frame.viewProjection(), point, played->hud.hudWidth, played->hud.hudHeight, out);
}

void App::drawHud(std::vector<render::UiVertex>& list) {
  if (mode != 2 || !game || game->localSlot < 0) return;
  int fbw = 0, fbh = 0;
  window.framebufferSize(fbw, fbh);
  const float W = static_cast<float>(fbw), H = static_cast<float>(fbh);
  played->hud.hudWidth = W;
  played->hud.hudHeight = H;
  const game::Game& g = *game;
  const int local = g.localSlot;
  const game::Player& me = g.players[static_cast<std::size_t>(local)];
  auto width = [this](const std::string& t, float size) { return renderer.textWidth(t, size); };

  // 1. Location block.
  ui::HudTexts& texts = played->hud.hudTexts;
  const std::string& where = texts.where;
  ui::locationLine(played->view.position.y, texts.where);
  const std::string& second = texts.second;
  ui::expeditionLine(g.expeditionRunning, g.world.expedition, texts.second);
  g.networkStatus(texts.network);
  texts.second.append("   |   ").append(texts.network);
  const std::string help = "F1 help";
  const float m = std::max({width(where, 24), width(second, 18), width(help, 16)});
  drawHudBackdrop(list, 16, 10, m + 16, 82.8f);
  renderer.drawText(list, 16, 10, where, kTextWhite, 24);
  renderer.drawText(list, 16, 40, second, kDimGrey, 18);
  renderer.drawText(list, 16, 62, help, kDimGrey, 16);

  // 2. The cold.
  if (g.playerInCold(local)) {
    drawHudLabel(list, 16, 90, "Cold! Wear a poncho", glm::vec4(0.6f, 0.8f, 1.0f, 0.95f), 18);
  } else if (me.pack[game::ItemKind::Poncho] >= 1 && g.isColdAt(played->view.position)) {
    drawHudLabel(list, 16, 90, "Cold out, but your poncho keeps you warm", glm::vec4(0.75f, 0.85f, 0.95f, 0.8f), 18);
  }

  // 3. Chat entry.
  if (played->hud.chatOpen) {
    const std::string say = "Say: " + played->hud.chatLine + (std::fmod(time, 1.0f) < 0.5f ? "_" : " ");
    renderer.addRect(list, 10, H - 164, std::max(width(say, 18) + 12, 420.0f), 26, glm::vec4(0, 0, 0, 0.6f));
    renderer.drawText(list, 16, H - 160, say, glm::vec4(1), 18);
  }

  // 4. The message log, newest lowest.
  {
    std::vector<double>& times = texts.times;
    times.clear();
    for (const game::ChatLine& line : g.chat) times.push_back(line.time);
    float y = H - 190;
    ui::shownLogLines(times, g.clock, played->hud.chatOpen, texts.shown);
    for (const ui::ShownLine& shown : texts.shown) {
      const game::ChatLine& line = g.chat[static_cast<std::size_t>(shown.index)];
      const float a = shown.alpha;
      const bool player = line.slot >= 0;
      std::string& prefix = texts.prefix;
      prefix.clear();
      if (player) prefix.append(line.name).append(": ");
      glm::vec3 nameColour(0.6f, 0.9f, 0.6f);
      if (player && line.slot < game::kMaxPlayers) {
        nameColour = glm::min(slotColour(g.players[static_cast<std::size_t>(line.slot)], line.slot) * 1.4f,
                              glm::vec3(1.0f));
      }
      const float pw = width(prefix, 18);
      renderer.addRect(list, 10, y - 3, pw + width(line.text, 18) + 12, 24, glm::vec4(0, 0, 0, 0.4f * a));
      if (!prefix.empty()) renderer.drawText(list, 16, y, prefix, glm::vec4(nameColour, a), 18);
      renderer.drawText(list, 16 + pw, y, line.text,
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
    ui::shownAnnouncements(times, g.clock, texts.shown);
    for (const ui::ShownLine& shown : texts.shown) {
      const std::string& text = g.messages[static_cast<std::size_t>(shown.index)].text;
      const float w = width(text, 22), x = W / 2 - w / 2;
      renderer.addRect(list, x - 10, y - 4, w + 20, 32, glm::vec4(0, 0, 0, 0.45f * shown.alpha));
      renderer.drawText(list, x, y, text, glm::vec4(1, 0.93f, 0.8f, shown.alpha), 22);
      y += 36;
    }
  }

  // 6-8. Crosshair, hit bar and aim label, the use prompt.
  renderer.addRect(list, W / 2 - 2, H / 2 - 2, 4, 4, glm::vec4(1, 1, 1, 0.7f));
  if (played->aim.hitting || played->aim.hitProgress > 0) {
    renderer.addRect(list, W / 2 - 40, H / 2 + 18, 80, 6, glm::vec4(0, 0, 0, 0.5f));
    renderer.addRect(list, W / 2 - 40, H / 2 + 18, std::clamp(played->aim.hitProgress, 0.0f, 1.0f) * 80, 6, kWarm);
    std::string aim = played->aim.aimedTree >= 0      ? std::string("tree")
                      : played->aim.aimedTussock >= 0 ? std::string("tussock")
                                          : std::string(game::materialName(static_cast<game::Material>(
                                                g.world.grid.cellAt(played->aim.aimedCell) & 0xFF)));
    drawHudLabel(list, W / 2 - width(aim, 18) / 2, H / 2 + 28, aim, kDimGrey, 18);
  }
  if (!played->hud.prompt.empty()) {
    // The prompt stays whole inside the window and clear of the marking
    // panel on the right: moved left, then drawn smaller where it must be.
    const std::string& prompt = played->hud.prompt;
    const float right = played->marking.placing == 1 ? W - kMarkingPanelWidth - 44 : W - 16;
    float size = 22;
    float w = width(prompt, size);
    if (w > right - 16 && w > 0) {
      size *= (right - 16) / w;
      w = width(prompt, size);
    }
    const float x = std::max(16.0f, std::min(W / 2 - w / 2, right - w));
    drawHudLabel(list, x, H / 2 + 60, prompt, kTextWhite, size);
  }

  // 9. Status block.
  const float y0 = H - 120;
  const float maxHealth = tuning->get("player.health", 100.0f);
  const float maxFuel = g.lampFuelSeconds();
  float weight = game::packWeight(*tuning, me.pack);
  if (me.carrying >= 0 && me.carrying < game::kMaxPlayers) {
    weight += game::packWeight(*tuning, g.players[static_cast<std::size_t>(me.carrying)].pack) +
              tuning->get("carry.person_weight", 30.0f);
  }
  const float s = game::carrySpeedFactor(*tuning, weight, false);
  const int count = game::storableLoad(me.pack);
  const int capacity = g.packCapacity();
  const std::string& pack = texts.pack;
  ui::packLine(weight, s, count, capacity, texts.pack);
  drawHudBackdrop(list, 16, y0, std::max(width(pack, 18) + 16, 390.0f), y0 + 52 + 23.4f);
  renderer.drawText(list, 16, y0, "Health", kDimGrey, 18);
  renderer.addRect(list, 110, y0 + 4, 220, 14, glm::vec4(0, 0, 0, 0.5f));
  renderer.addRect(list, 110, y0 + 4, std::clamp(me.health / maxHealth, 0.0f, 1.0f) * 220, 14,
                   glm::vec4(0.8f, 0.25f, 0.2f, 0.9f));
  if (const int tier = g.lampTier(local); tier > 0) {
    renderer.drawText(list, 16, y0 + 26, std::string(tier >= 2 ? "Headlamp" : "Lamp") + (me.lampOn ? "" : " (off)"),
                      kDimGrey, 18);
    renderer.addRect(list, 110, y0 + 30, 220, 14, glm::vec4(0, 0, 0, 0.5f));
    const float f = std::clamp(me.lampFuel / std::max(1.0f, maxFuel), 0.0f, 1.0f);
    const glm::vec4 fill = f < tuning->get("lamp.low_fraction", 0.2f) ? glm::vec4(1, 0.4f, 0.1f, 0.9f)
                                                                       : glm::vec4(1, 0.8f, 0.4f, 0.9f);
    renderer.addRect(list, 110, y0 + 30, f * 220, 14, fill);
    renderer.drawText(list, 340, y0 + 26, ui::lampTimeText(me.lampFuel), kDimGrey, 18);
  }
  renderer.drawText(list, 16, y0 + 52, pack, (s < 0.7f || count >= capacity) ? kWarm : kDimGrey, 18);

  // 10. Item bar.
  float x = 16;
  for (int kind = 1; kind <= 13; ++kind) {
    const int held = me.pack[kind];
    if (!ui::itemCellShown(kind, held, played->hud.selectedItem)) continue;
    std::string& label = texts.items[static_cast<std::size_t>(kind)];
    ui::itemCellLabel(kind, game::itemName(kind), held, label);
    const float w = width(label, 18) + 16;
    renderer.addRect(list, x, y0 + 80, w, 28, kind == played->hud.selectedItem ? glm::vec4(0.45f, 0.35f, 0.15f, 0.8f) : kBackdrop);
    renderer.addRect(list, x + 4, y0 + 88, 4, 12, glm::vec4(game::itemColor(kind), 1));
    renderer.drawText(list, x + 12, y0 + 83, label, kTextWhite, 18);
    x += w + 6;
  }

  // 11. Players list and name tags.
  float ly = 12;
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = g.players[static_cast<std::size_t>(slot)];
    if (!p.inUse) continue;
    const float py = slot == local ? played->view.position.y : p.position.y;
    std::string& label = texts.players[static_cast<std::size_t>(slot)];
    ui::playerListLabel(p.name, p.down, p.carriedBy >= 0, p.health, py, label);
    const float w = width(label, 20);
    const glm::vec3 colour = slotColour(p, slot);
    renderer.addRect(list, W - w - 34, ly - 2, w + 26, 28, kBackdrop);
    renderer.addRect(list, W - w - 30, ly + 6, 8, 12, glm::vec4(colour, 1));
    renderer.drawText(list, W - w - 16, ly, label, p.down ? glm::vec4(1, 0.45f, 0.35f, 1) : kTextWhite, 20);
    ly += 32;
    glm::vec2 at;
    if (slot != local && glm::distance(p.shownPosition, played->view.position) <= 40.0f &&
        worldToScreen(p.shownPosition + glm::vec3(0, 2.1f, 0), at)) {
      drawHudLabel(list, at.x - width(p.name, 18) / 2, at.y, p.name, glm::vec4(colour * 1.3f, 0.9f), 18);
    }
  }

  // 12. Traders.
  for (const game::Trader& trader : g.traders) {
    const glm::vec3 at3 = trader.position;
    const std::string label = trader.name + " (trader)";
    glm::vec2 at;
    if (glm::distance(at3, played->view.position) <= 40.0f && worldToScreen(at3 + glm::vec3(0, 2.15f, 0), at)) {
      drawHudLabel(list, at.x - width(label, 18) / 2, at.y, label, glm::vec4(1, 0.85f, 0.6f, 0.9f), 18);
    }
  }

  // 13. Left packs, at any distance.
  for (const game::Pile& pile : g.world.piles) {
    if (!pile.leftPack || pile.label.empty()) continue;
    glm::vec2 at;
    if (!worldToScreen(pile.position + glm::vec3(0, 1, 0), at)) continue;
    const std::string label = "[" + pile.label + "'s pack]  " +
                              std::to_string(static_cast<int>(glm::distance(pile.position, played->view.position))) + " m";
    const float w = width(label, 18), lx = at.x - w / 2;
    renderer.addRect(list, lx - 6, at.y - 3, w + 12, 27.4f, glm::vec4(0, 0, 0, 0.72f));
    renderer.drawText(list, lx, at.y, label, glm::vec4(0.4f, 1, 0.9f, 0.9f), 18);
  }

  drawHudOverlays(list, W, H);
}

void App::drawHudOverlays(std::vector<render::UiVertex>& list, float W, float H) {
  const game::Game& g = *game;
  const int local = g.localSlot;
  const game::Player& me = g.players[static_cast<std::size_t>(local)];

  // 1. Plot-marking panel.
  if (played->marking.placing == 1) {
    renderer.addRect(list, W - 532, H * 0.3f - 10, kMarkingPanelWidth, 278, glm::vec4(0.05f, 0.04f, 0.03f, 0.75f));
    // The panel's lines fit its width (484 px inside it), drawn smaller when not.
    auto fitted = [&](const std::string& text, float size) {
      const float w = renderer.textWidth(text, size);
      return w > kMarkingPanelWidth - 24 && w > 0 ? size * (kMarkingPanelWidth - 24) / w : size;
    };
    const std::string head = "Click a free plot to mark it out (Esc or right-click to cancel)";
    renderer.drawText(list, W - 520, H * 0.3f, head, kWarm, fitted(head, 20));
    float y = H * 0.3f + 34;
    for (int row = 1; row <= 5; ++row) {
      const int building = ui::kMarkingBuildings[static_cast<std::size_t>(row - 1)];
      const auto kind = static_cast<std::uint8_t>(building);
      const bool built = g.world.town.hasBuilt(kind), marked = g.world.town.hasSite(kind);
      const std::string text = ui::markingRow(row, ui::markingName(row), markingCostText(building), built, marked);
      // The chosen building's row follows the number keys.
      renderer.drawText(list, W - 520, y, text, building == played->marking.markKind ? kWarm : kTextWhite,
                        fitted(text, 19));
      y += 28;
    }
    const std::string keys = "1-5: another building.  Plots: 6 m squares round the square.";
    const std::string turn = "{R} / Shift+{R}: turn it (the bright side is the door).";
    renderer.drawText(list, W - 520, y + 8, keys, kDimGrey, fitted(keys, 17));
    renderer.drawText(list, W - 520, y + 32, turn, kDimGrey, fitted(turn, 17));
  }

  // 2. Pick-up progress.
  float u = -1;
  if (me.liftTarget >= 0) u = g.carryProgress(local);
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = g.players[static_cast<std::size_t>(slot)];
    if (slot != local && p.inUse && p.liftTarget == local) u = std::max(u, g.carryProgress(slot));
  }
  if (u >= 0) {
    renderer.addRect(list, W / 2 - 100, H / 2 + 34, 200, 7, glm::vec4(0, 0, 0, 0.5f));
    renderer.addRect(list, W / 2 - 100, H / 2 + 34, std::clamp(u, 0.0f, 1.0f) * 200, 7, glm::vec4(1, 0.8f, 0.4f, 0.9f));
  }

  // 3. Downed screen.
  auto centred = [&](const std::string& text, float y, float size, const glm::vec4& colour) {
    renderer.drawText(list, W / 2 - renderer.textWidth(text, size) / 2, y, text, colour, size);
  };
  if (me.down) {
    const bool carried = me.carriedBy >= 0;
    renderer.addRect(list, 0, H * 0.62f - 8, W, 92, glm::vec4(0.2f, 0, 0, 0.5f));
    centred(ui::downedTitle(carried), H * 0.62f, 26, glm::vec4(1, 0.8f, 0.7f, 1));
    centred(ui::downedLine(played->view.position.y, carried, tuning->get("rescue.seconds", 180.0f), played->view.downTime),
            H * 0.62f + 46, 20, glm::vec4(1, 0.85f, 0.75f, 0.9f));
    if (played->view.giveUpHold > 0) {
      renderer.addRect(list, W / 2 - 100, H * 0.62f + 76, std::min(played->view.giveUpHold / 2.5f, 1.0f) * 200, 5,
                       glm::vec4(1, 0.6f, 0.4f, 0.9f));
    }
  }

  // 4. Back-to-town countdown.
  if (played->view.backToTownTimer >= 0) {
    const float s = tuning->get("back_to_town.seconds", 10.0f);
    centred(ui::backToTownText(played->view.backToTownTimer, s, played->view.position.y), H * 0.62f, 22, glm::vec4(1, 0.85f, 0.75f, 0.95f));
    renderer.addRect(list, W / 2 - 100, H * 0.62f + 32, std::clamp(played->view.backToTownTimer / s, 0.0f, 1.0f) * 200, 5,
                     glm::vec4(1, 0.6f, 0.4f, 0.9f));
  }

  // 5. Help sheet.
  if (played->hud.helpShown) {
    const auto& lines = ui::helpSheet();
    float widest = 0;
    for (const char* line : lines) widest = std::max(widest, renderer.textWidth(line, 19));
    // The whole sheet inside the window, scaled down where it would not fit.
    const ui::HelpSheetLayout l = ui::helpSheetLayout(W, H, widest);
    renderer.addRect(list, l.panelX, l.panelY, l.panelW, l.panelH, glm::vec4(0, 0, 0, 0.7f));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      renderer.drawText(list, l.textX, l.firstLineY + l.lineStep * static_cast<float>(i), lines[i], kTextWhite,
                        l.textSize);
    }
  }

  // 6. Developer lines.
  if (played->view.freeFlight) drawHudLabel(list, 16, 118, "FLY (F2)", kWarm, 18);
  if (menus.devEnabled && settings.cheats) {
    const std::string cheats = ui::cheatLine(settings.cheatInvincible, settings.cheatLight);
    if (!cheats.empty()) drawHudLabel(list, 16, played->view.freeFlight ? 146.0f : 118.0f, cheats, kWarm, 18);
  }

  // 7. The open board, over everything.
  drawBoard(list);
}

std::string App::markingCostText(int building) const {
  if (building < 0 || building >= town::kBuildingCount) return {};
  return game::countsText(town::buildingCost(*tuning, static_cast<std::uint8_t>(building)));
}
