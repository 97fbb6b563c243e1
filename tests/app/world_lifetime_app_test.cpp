// What the shell holds of a world lives as long as the world: an App with no
// window plays one (walks, digs, chats, rides the lift, shakes the camera,
// places a rope), leaves it and enters another, and everything its view, HUD
// and scene hold for the second world is what an App that never played
// holds when it enters that world.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/tuning.h"
#include "player/items.h"
#include "render/list_cache.h"
#include "tests/support/windowless_app.h"
#include "town/lift.h"

namespace {

constexpr float kDt = 0.05f;
const glm::vec3 kStand{0.25f, -5.5f, 1.2f};  // on the floor, the rock face 1.2 m ahead

// A solo world on the empty test cave with a floor and a rock face ahead of
// the stand, entered the way a started world is: the start options applied
// once the local player is seated.
void enterTestWorld(App& app) {
  test_support::enterSoloTestWorld(app);
  game::CellGrid& grid = app.game->world.grid;
  auto set = [&](int x, int y, int z) {
    grid.cells[game::CellGrid::cellIndex({x, y, z})] = game::makeCell(game::Material::Rock, 255);
  };
  for (int x = -8; x <= 8; ++x) {
    for (int z = 0; z <= 4; ++z) set(x, -12, z);            // the floor, 2.5 m deep
    for (int y = -14; y <= -1; ++y)
      for (int z = -8; z <= -1; ++z) set(x, y, z);          // the face
  }
  // There is no device to load the tool's material into: as loaded.
  app.models.toolMaterialTier = app.game->world.town.pickaxeTier;
  app.options.noMouse = true;
  // A world starts with the menus closed, as the start hooks leave them.
  app.menus.closeAll();
  app.game->pendingTeleport = kStand;
  app.applyStartOptions();
  // Without a device there is no occupancy volume to fill: the meshes start
  // as the first full mesh leaves them, every chunk to be meshed.
  app.played->meshes.chunkMeshes().meshesReady = true;
  grid.takeChangedCells();
  grid.markAllChunksDirty();
}

void frames(App& app, int n) {
  for (int i = 0; i < n; ++i) {
    app.time += kDt;
    ++app.runState.frameCount;
    app.game->update(kDt);
    app.gameStep(kDt);
    app.renderFrame();
  }
}

void press(App& app, int key) { app.onKey(key, 0, GLFW_PRESS, 0); }
void type(App& app, const std::string& text) {
  for (unsigned char c : text) app.onChar(c);
}

template <typename T>
std::string bytesOf(const std::vector<T>& list) {
  std::string out(list.size() * sizeof(T), '\0');
  if (!list.empty()) std::memcpy(out.data(), list.data(), out.size());
  return out;
}

// Everything the App holds for the world it plays, written out: the view,
// the swing, the placing, the HUD, the shows, the meshes and the frame. The
// renderer's slot numbers are left out (the renderer lives for the run and
// hands them out in its own order); how many there are is not.
std::string worldRecord(const App& app) {
  const PlayedWorld& w = *app.played;
  std::ostringstream o;
  auto v3 = [&](const char* name, const glm::vec3& v) { o << name << ' ' << v.x << ' ' << v.y << ' ' << v.z << '\n'; };
  const game::LocalView& view = w.view;
  v3("position", view.position());
  v3("velocity", view.velocity());
  v3("walkStart", view.walkStart());
  v3("eye", app.eyePosition());
  v3("camera", app.cameraPosition());
  o << "look " << view.yaw() << ' ' << view.pitch() << " ground " << view.onGround() << ' ' << view.supportKind()
    << " crouch " << view.crouching() << " rope " << view.heldRope() << " fly " << view.freeFlight() << " third "
    << view.thirdPerson() << " pickup " << view.autoPickup() << '\n';
  const game::LocalMovement& mover = view.movement();
  v3("body", mover.body.position);
  v3("bodyVelocity", mover.body.velocity);
  o << "mover " << mover.walkTimer << ' ' << mover.crouchAmount << ' ' << mover.crouched << ' ' << mover.lastCageHeight
    << ' ' << mover.body.ropeIndex << ' ' << mover.body.grounded << '\n';
  o << "colliders " << view.colliderBoxes().size() << ' ' << view.colliderCapsules().size() << '\n';
  // A fresh press is one whose button was up at the last step.
  o << "mouse " << view.cursorHeld() << ' ' << view.clickConsumed() << ' ' << !view.freshLeft(true) << ' '
    << !view.freshRight(true) << '\n';
  o << "holds " << view.downTime() << ' ' << view.getUpHold() << ' ' << view.giveUpHold() << ' '
    << view.backToTownTimer() << ' ' << view.stockTakeHold() << ' ' << view.liftingTeammate() << '\n';

  const game::SwingAim& aim = w.aim;
  o << "swing " << aim.swing().timer << ' ' << aim.swing().hitStop << ' ' << app.swingPose() << " target "
    << aim.hasTarget() << ' ' << aim.targetCell().x << ',' << aim.targetCell().y << ',' << aim.targetCell().z << ' '
    << aim.targetWear() << ' ' << aim.targetTree() << ' ' << aim.targetTussock() << " aimed " << aim.aimedCell().x
    << ',' << aim.aimedCell().y << ',' << aim.aimedCell().z << ' ' << aim.aimedTree() << ' ' << aim.aimedTussock()
    << " hit " << aim.hitting() << ' ' << aim.hitProgress() << " full " << aim.packFullSaid() << '\n';
  o << "swung";
  for (int slot = 0; slot < game::SwingAim::kSlots; ++slot) o << ' ' << aim.lastSwingTime(slot);
  o << '\n';
  o << "marking " << w.marking.active() << ' ' << w.marking.kind() << ' ' << w.marking.turns() << ' '
    << w.marking.cancelSite() << ' ' << w.marking.cancelPlotX() << ' ' << w.marking.cancelPlotZ() << ' '
    << w.marking.cancelTime() << '\n';

  const ui::HudState& hud = w.hud;
  const ui::Board& board = w.board.board();
  o << "chat " << hud.chatOpen() << " [" << hud.chatLine() << "] board " << board.isOpen() << ' ' << board.craftMode()
    << ' ' << board.selection() << ' ' << board.cancelArmed() << ' ' << w.board.clickHeldAfterBoard() << " news "
    << w.board.newsPrimed() << " [" << w.board.lastNews() << "] " << w.board.doorsSeen() << " help " << hud.helpShown()
    << " item " << hud.selectedItem() << " prompt [" << hud.prompt() << "]\n";
  const ui::HudTexts& texts = hud.drawing().texts();
  o << "hud [" << texts.where << "] [" << texts.second << "] [" << texts.network << "] [" << texts.pack << "] ["
    << texts.prefix << "] " << texts.shown.size() << '\n';

  const render::WorldShows& shows = w.shows;
  o << "dig " << shows.dig().particles.size() << ' ' << shows.dig().dustPuffs.size() << ' '
    << shows.dig().hitFlashes.size() << ' ' << shows.dig().sparks.size() << ' ' << shows.dig().struckBlocks.size()
    << " kick " << shows.dig().kickStart << ' ' << shows.dig().kickAngle << ' ' << shows.dig().kickPush << '\n';
  o << "cave " << shows.cave().fallingRocks.size() << ' ' << shows.cave().shakeImpulses.size() << ' '
    << shows.cave().currentShake << ' ' << shows.shake() << ' ' << shows.caveInReached() << '\n';
  o << "lift " << static_cast<int>(shows.liftHold().action) << ' ' << shows.liftHold().pressTime << " crate "
    << shows.crateShow().shown.size() << " store " << shows.storehouseShow().pending.size() << " flying "
    << shows.flyingPieces().size() << " doors " << shows.doorAngles().size() << '\n';

  const render::ChunkMeshes& cm = w.meshes.chunkMeshes();
  o << "meshes " << cm.meshesReady << ' ' << cm.slots.size() << ' ' << cm.boxes.size() << ' ' << cm.colliders.size()
    << ' ' << cm.takenLumps.size() << ' ' << cm.pendingChunks.size() << '\n';

  const render::FrameGatherer& f = w.frame;
  o << "frame " << f.visibleChunks() << ' ' << f.scene().visibleSlots.size() << ' ' << f.scene().lights.size() << ' '
    << f.spotLights().size() << ' ' << f.ownLamp() << ' ' << f.scene().aboveGround << ' ' << f.scene().fogDensity
    << '\n';
  v3("sceneEye", f.scene().eye);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) o << f.viewMatrix()[c][r] << ' ' << f.projMatrix()[c][r] << ' ';
  o << '\n';
  o << "lists " << f.lit().size() << ' ' << f.litHeldCount() << ' ' << f.glow().size() << ' ' << f.props().size() << ' ' << f.haze().size()
    << ' ' << f.ui().size() << '\n';
  return o.str();
}

// The frame's drawn lists byte for byte.
std::string frameBytes(const App& app) {
  const render::FrameGatherer& f = app.played->frame;
  std::vector<render::StaticVertex> lit;
  render::joinHeld(f.lit().data(), f.lit().size(), f.litHeld(), lit);
  return bytesOf(lit) + bytesOf(f.glow()) + bytesOf(f.props()) + bytesOf(f.haze()) + bytesOf(f.ui()) +
         bytesOf(f.spotLights());
}

TEST(WorldLifetime, TheSecondWorldStartsAsAFreshStartDoes) {
  App app;
  enterTestWorld(app);
  frames(app, 6);  // the first full mesh, the player settled on the floor
  const std::string settled = worldRecord(app);

  // Walks toward the face, then digs it.
  app.played->view.setWalkSeconds(0.3f);
  frames(app, 10);
  EXPECT_LT(app.played->view.position().z, kStand.z - 0.1f) << "walked";
  app.options.autoDig = true;
  frames(app, 12);
  app.options.autoDig = false;
  EXPECT_FALSE(app.played->shows.dig().sparks.empty()) << "dug";
  EXPECT_GT(app.played->aim.hitProgress(), 0.0f);

  // The game keys: the third-person view, the help, an item.
  press(app, GLFW_KEY_F5);
  press(app, GLFW_KEY_F1);
  press(app, GLFW_KEY_5);
  EXPECT_TRUE(app.played->view.thirdPerson());
  EXPECT_EQ(app.played->hud.selectedItem(), 5);
  // The craft menu, opened and closed with I.
  press(app, GLFW_KEY_I);
  EXPECT_TRUE(app.played->board.board().craftMode());
  press(app, GLFW_KEY_I);
  EXPECT_FALSE(app.played->board.board().isOpen());
  EXPECT_TRUE(app.played->board.clickHeldAfterBoard());

  // A rope down the floor's edge behind the stand.
  game::Player& me = app.game->localPlayer();
  me.pack[game::ItemKind::Rope] = 2;
  app.game->pendingTeleport = glm::vec3(0.25f, -5.5f, 1.8f);
  frames(app, 1);
  app.played->view.setLook(3.14159265f, app.played->view.pitch());  // facing +z, over the edge
  press(app, GLFW_KEY_R);
  frames(app, 2);
  EXPECT_FALSE(app.game->world.ropes.empty()) << "placed a rope";

  // Rides the lift: in the shaft with the lift built, the hand line lets
  // the cage down.
  app.game->world.town.liftLevel = 1;
  app.game->pendingTeleport = glm::vec3(town::kCrateX, app.game->lift.cageY, town::kCrateZ);
  frames(app, 1);
  EXPECT_TRUE(app.startLiftDown()) << "in the shaft";
  EXPECT_TRUE(app.played->shows.liftHold().holding());
  frames(app, 4);

  // The cave shakes.
  app.game->debugCaveIn(app.played->view.position() + glm::vec3(0.0f, 2.0f, -2.0f), 0.6f);
  frames(app, 4);
  EXPECT_GT(app.played->shows.shake(), 0.0f) << "the camera shakes";

  // A line said, and one half typed when the world is left.
  press(app, GLFW_KEY_ENTER);
  type(app, "hello");
  press(app, GLFW_KEY_ENTER);
  press(app, GLFW_KEY_ENTER);
  type(app, "half");
  EXPECT_TRUE(app.played->hud.chatOpen());
  EXPECT_NE(worldRecord(app), settled);

  app.leaveWorld();
  EXPECT_EQ(app.mode, 0);

  // The second world, beside an App that never played, at the same clock.
  App fresh;
  fresh.time = app.time;
  fresh.runState.frameCount = app.runState.frameCount;
  enterTestWorld(app);
  enterTestWorld(fresh);
  EXPECT_EQ(worldRecord(app), worldRecord(fresh)) << "on entering";
  for (int i = 0; i < 6; ++i) {
    // Each frame's lists read before the other App's frame: a held drawing
    // is the frame's until the next frame is gathered.
    frames(app, 1);
    const std::string drawn = frameBytes(app);
    frames(fresh, 1);
    ASSERT_EQ(worldRecord(app), worldRecord(fresh)) << "frame " << i;
    ASSERT_EQ(drawn, frameBytes(fresh)) << "frame " << i;
  }
}

}  // namespace
