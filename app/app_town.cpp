// App: the town in the player's hands: what the player is at or looks at,
// the project board and the craft menu on screen and under the keys and
// the mouse, the town's scenery in the frame, and the console lines of what
// changed in the town. The rules are ui/reach_tests.*, ui/board*.*,
// scene/town_scenery.* and town/; this is the glue.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <iostream>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "scene/dynamic_scene.h"
#include "scene/scene_helpers.h"
#include "scene/town_scenery.h"
#include "town/costs.h"
#include "town/town.h"
#include "ui/board_rows.h"

// [SECTION] Reach
// [SECTION] The boards
// [SECTION] The town in the frame
// [SECTION] Console lines

// --- [SECTION] Reach -----------------------------------------------------------

ui::ReachView App::townReach() const { return {played->view.position(), eyePosition(), lookDirection()}; }

bool App::nearProjectBoard() const { return ui::nearProjectBoard(played->view.position()); }

bool App::nearBenchOf(int building) const {
  return game && ui::nearBenchOf(game->world.town, played->view.position(), building);
}

bool App::nearInfirmaryShelf() const { return game && ui::nearInfirmaryShelf(game->world.town, played->view.position()); }

int App::doorInReach() const { return game ? ui::doorInReach(game->world.town, played->view.position()) : -1; }

int App::siteUnderCrosshair() const { return game ? ui::siteUnderCrosshair(game->world.town, townReach()) : -1; }

bool App::lookingAtWinch() const { return ui::lookingAtWinch(townReach()); }

bool App::canGiveAtWinch() const {
  return game && ui::canGiveAtWinch(game->world.town, *tuning, game->world.guardianDead, game->localPlayer().pack,
                                    townReach());
}

// --- [SECTION] The boards --------------------------------------------------------

namespace {

// The boards' drawing through the renderer into the frame's interface list.
struct RendererCanvas : ui::BoardCanvas {
  render::Renderer& renderer;
  std::vector<render::UiVertex>& list;
  RendererCanvas(render::Renderer& r, std::vector<render::UiVertex>& l) : renderer(r), list(l) {}
  float textWidth(const std::string& text, float size) override { return renderer.textWidth(text, size); }
  void text(float x, float y, const std::string& text, const glm::vec4& colour, float size) override {
    renderer.drawText(list, x, y, text, colour, size);
  }
  void rect(float x, float y, float w, float h, const glm::vec4& colour) override {
    renderer.addRect(list, x, y, w, h, colour);
  }
};

}  // namespace

std::vector<ui::BoardRow> App::boardRows() {
  if (!game) return {};
  if (played->board.board().craftMode()) return craftRows();
  ui::ProjectBoardActions actions;
  actions.give = [this] { game->requestBuild(); };
  actions.choose = [this](int project) { game->requestChooseProject(project); };
  actions.cancel = [this](int site) { game->requestCancelSite(site); };
  actions.markOut = [this](int building) {
    closeBoard();
    beginMarkOut(building);
  };
  actions.close = [this] { closeBoard(); };
  return ui::projectBoardRows(game->world.town, *tuning, game->world.guardianDead, played->board.board(), actions);
}

std::vector<ui::BoardRow> App::craftRows() {
  if (!game) return {};
  const town::Town& town = game->world.town;
  const int slot = std::max(game->localSlot, 0);
  ui::CraftView view;
  view.pack = game->players[static_cast<std::size_t>(slot)].pack;
  view.stock = town.stock;
  view.inMine = played->view.position().y < -2.0f;
  view.atLampMaker = nearBenchOf(static_cast<int>(town::Building::LampMaker));
  view.atCarpenter = nearBenchOf(static_cast<int>(town::Building::CarpentersShed));
  view.atCorral = nearBenchOf(static_cast<int>(town::Building::Corral));
  view.lampTier = town.lampTier;
  view.lenses = town.lenses;
  view.packAnimalNear = view.atLampMaker && game->nearestAnimal(slot) != nullptr;
  ui::CraftActions actions;
  actions.lampProduct = [this](int product) { game->requestLampProduct(product); };
  actions.support = [this] { game->sendBuildSupport(); };
  actions.plank = [this] { game->requestMakePlank(); };
  actions.rope = [this] { game->requestWeaveRope(); };
  actions.poncho = [this] { game->requestWeavePoncho(); };
  return ui::craftRows(*tuning, view, actions);
}

void App::openBoard() {
  ui::Board& board = played->board.board();
  board.rows = [this] { return boardRows(); };
  board.requestClose = [this] { closeBoard(); };
  board.open();
  window.setMouseCaptured(false);
  std::cout << "board: the project board\n";
}

void App::openCraftBoard() {
  openBoard();
  played->board.board().openCraft();
  std::cout << "board: the craft menu\n";
}

void App::closeBoard() {
  played->board.closeBoard();
  // A click on a row that closed the board is used: it marks out nothing.
  if (window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT)) played->view.consumeClick();
  if (!options.noMouse && !menus.isOpen()) window.setMouseCaptured(true);
  played->view.forgetCursor();  // the view does not jump when the cursor is taken again
}

void App::boardKey(int key) { played->board.board().key(key); }

namespace {

// The cursor comes in window coordinates; the boards are drawn and tested
// in framebuffer pixels, which differ on a high-DPI screen.
glm::vec2 cursorInFramebuffer(const window::Window& window) {
  double cx = 0, cy = 0;
  window.cursorPos(cx, cy);
  int ww = 0, wh = 0, fw = 0, fh = 0;
  window.windowSize(ww, wh);
  window.framebufferSize(fw, fh);
  const double sx = ww > 0 ? static_cast<double>(fw) / ww : 1.0, sy = wh > 0 ? static_cast<double>(fh) / wh : 1.0;
  return {static_cast<float>(cx * sx), static_cast<float>(cy * sy)};
}

}  // namespace

void App::boardMouse() {
  const glm::vec2 cursor = cursorInFramebuffer(window);
  played->board.board().mouse(cursor.x, cursor.y, window.isMouseDown(GLFW_MOUSE_BUTTON_LEFT));
}

void App::boardStep() {
  ui::Board& board = played->board.board();
  if (!board.isOpen()) return;
  const game::Player& me = game->localPlayer();
  if (me.down || me.carriedBy >= 0 || (!board.craftMode() && played->view.position().y < -2.0f)) {
    closeBoard();
    return;
  }
  if (!menus.isOpen()) boardMouse();
}

void App::drawBoard(std::vector<render::UiVertex>& list) {
  ui::Board& board = played->board.board();
  if (!board.isOpen() || !game) return;
  int fw = 0, fh = 0;
  window.framebufferSize(fw, fh);
  const glm::vec2 cursor = cursorInFramebuffer(window);
  const float px = cursor.x, py = cursor.y;
  RendererCanvas canvas(renderer, list);
  const float W = static_cast<float>(fw), H = static_cast<float>(fh);
  if (board.craftMode()) {
    ui::CraftView view;
    view.pack = game->localPlayer().pack;
    view.stock = game->world.town.stock;
    view.inMine = played->view.position().y < -2.0f;
    board.drawCraftPage(canvas, W, H, px, py, ui::craftHave(view));
    return;
  }
  const town::Town& town = game->world.town;
  const ui::ProjectBoardText text{ui::stockLine(town), ui::toolsLine(town.pickaxeTier, town.lampTier, town.lenses),
                                  &town.notes};
  board.drawProjectBoard(canvas, W, H, px, py, text);
}

// --- [SECTION] The town in the frame ------------------------------------------------

void App::drawTownScenery(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                          std::vector<render::Light>& lights) {
  const game::Game& g = *game;
  const town::Town& town = g.world.town;
  render::TownSceneryInput in;
  // The cut below the shaft and the hay's reach go by the player's eye, not
  // by a third-person camera behind it.
  in.eye = eyePosition();
  in.time = time;
  in.cageY = g.lift.cageY;
  in.town = &town;
  in.treesCut = &g.world.treesCut;
  in.hayCut = &g.world.hayCut;
  in.expedition = static_cast<std::int32_t>(g.world.expedition);
  in.treeRegrow = tuning->get("tree.regrow_expeditions", 3.0f);
  in.hayRegrow = tuning->get("hay.regrow_expeditions", 2.0f);
  in.props = &models.props;
  in.doorAngles = &played->shows.doorAngles();
  in.parts = &played->frame;
  for (int k = 0; k < town::kBuildingCount; ++k) {
    in.costTotals[static_cast<std::size_t>(k)] =
        static_cast<int>(town::buildingCost(*tuning, static_cast<std::uint8_t>(k)).total());
  }
  // The plots being marked out: this player's where the view meets the
  // ground, the others' as their records carry them.
  if (played->marking.active()) {
    if (const std::optional<game::Plot> plot = plotUnderCrosshair()) {
      const bool allowed = town.checkMarkOut(static_cast<std::uint8_t>(played->marking.kind()), plot->x, plot->z,
                                             nullptr);
      in.outlines[static_cast<std::size_t>(in.outlineCount++)] = {plot->x, plot->z, played->marking.turns(),
                                                                  render::ownOutlineColour(allowed)};
    }
  }
  for (int slot = 0; slot < game::kMaxPlayers; ++slot) {
    const game::Player& p = g.players[static_cast<std::size_t>(slot)];
    if (slot == g.localSlot || !p.inUse || p.targetKind > 6) continue;
    const bool allowed = town.checkMarkOut(p.targetKind, p.targetA, p.targetB, nullptr);
    in.outlines[static_cast<std::size_t>(in.outlineCount++)] = {
        p.targetA, p.targetB, p.targetMode & 3, render::otherOutlineColour(render::playerColor(g, slot), allowed)};
  }
  render::drawTownScenery(in, lit, glow, lights);
}

// --- [SECTION] Console lines ---------------------------------------------------------

void App::townNotices() {
  const town::Town& town = game->world.town;
  ui::TownBoardState& told = played->board;
  // The news lines that arrived since the last frame, oldest first.
  for (std::size_t i = told.newsFrom(town.notes); i < town.notes.size(); ++i) {
    std::cout << "town: " << town.notes[i] << "\n";
  }
  told.countSites(town.sites.size());
  for (std::size_t i = 0; i < town.sites.size(); ++i) {
    const bool open = game->doorOpen(static_cast<int>(i));
    if (!told.doorTurned(i, open)) continue;
    std::cout << "town: the " << town::buildingName(town.sites[i].building) << "'s door " << (open ? "opened" : "closed")
              << "\n";
  }
}

// Marking out: the plot under the crosshair and the start of marking a
// building, its front toward the player.
std::optional<game::Plot> App::plotUnderCrosshair() const {
  return ui::plotUnderCrosshair(townReach(), played->marking.kind());
}

void App::beginMarkOut(int kind) {
  played->marking.begin(kind, lookDirection());
}
