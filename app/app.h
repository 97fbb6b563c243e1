#pragma once
// The application object: owns the window, renderer, audio, menus, the
// menus' network session, the updater and the current game, and runs the
// start-up, the frame step and the shut-down.
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <glm/vec3.hpp>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/perf_logs.h"
#include "app/played_world.h"
#include "app/run_state.h"
#include "core/settings.h"
#include "core/tuning.h"
#include "platform/gfx/window.h"
#include "audio/engine.h"
#include "audio/footsteps.h"
#include "audio/game_audio.h"
#include "audio/lift_sounds.h"
#include "game/blow_targets.h"
#include "game/game.h"
#include "game/lift_controls.h"
#include "ui/hud_text.h"
#include "net/session.h"
#include "render/renderer.h"
#include "player/colliders.h"
#include "player/local_movement.h"
#include "player/use_choice.h"
#include "scene/cave_effects.h"
#include "scene/chunk_meshes.h"
#include "scene/dig_feedback.h"
#include "player/dig_swing.h"
#include "scene/lift_drawing.h"
#include "scene/loaded_models.h"
#include "scene/props.h"
#include "scene/snow_terrain.h"
#include "ui/board.h"
#include "ui/game_menus.h"
#include "ui/reach_tests.h"
#include "ui/menu_state.h"
#include "ui/session_binding.h"
#include "update/menu_lines.h"
#include "update/updater.h"
#include "world/world_list.h"

// The free screenshot file in `folder` for a time stamp: "orvane_<stamp>.png",
// else with "_2", "_3", ... before ".png"; empty when the folder can't be read.
std::string screenshotFileName(const std::filesystem::path& folder, const std::string& stamp);

class App {
public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  int run(std::vector<std::string>& args);

  // Frame step and leaving a world.
  void frameStep(const window::Frame& frame);
  void leaveWorld();
  // Drops the world's record (its chunk meshes back to the renderer) for a
  // fresh one: on entering a world and on leaving it.
  void dropPlayedWorld();
  // The developer page's effect switches into the world's dig feedback.
  void applyHitEffectSwitches();
  // Saves the world this game hosts to its file, saying so in the log; true
  // when there was nothing to save. A failure's text goes to `error`.
  bool saveHostedWorld(std::string* error);
  void applyStartOptions();
  void applyCheats();

  // Settings file.
  std::string settingsPath() const;
  void readSettings();
  void writeSettings();
  void toggleFullscreen();

  // Neighbouring subsystems' entry points called by the shell.
  void pumpSession();
  void gameStep(float dt);
  // The lift's keys, held action and prompt (app_lift.cpp).
  bool useLift();
  bool startLiftDown();
  void liftHoldTick(float dt);
  std::string liftPrompt() const;
  bool liftPromptHasUse() const;
  // The crate, the Storehouse and the pieces flying between them, and their
  // drawing with the lift's (app_lift.cpp).
  using FlyingPiece = render::FlyingPiece;
  std::optional<glm::vec3> anchorPosition(int slot, std::int32_t animalId) const;
  glm::mat4 crateTransform() const;
  void cratePiecesTick(float dt);
  void storehouseTick(float dt);
  void liftSoundsTick(float dt);
  void drawLift(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow);
  void drawCrate(std::vector<render::StaticVertex>& lit);
  void drawStorehouse(std::vector<render::StaticVertex>& lit);
  void drawLiftAndStorehouse(const glm::vec3& eye, std::vector<render::StaticVertex>& lit,
                             std::vector<render::StaticVertex>& glow);
  bool inLiftCage() const;
  void renderFrame();
  void fillSkyParameters(render::Scene& scene) const;
  void syncMeshes();
  void loadToolModels();
  void loadPropModels();
  // Models: the tools in hand, the props, the old workings, the collision view.
  void setToolMaterial(int tier);
  bool drawToolModel(int tier, const glm::vec3& hand, const glm::vec3& axis, const glm::vec3& side, float length,
                     std::vector<render::StaticVertex>& lit);
  void drawFirstPersonTool(const glm::mat4& view, std::vector<render::StaticVertex>& lit);
  bool drawProp(int kind, const glm::vec3& position, const glm::mat3& orientation, bool onGround,
                std::vector<render::StaticVertex>* glow, const char* skipGroup, std::vector<render::StaticVertex>& lit);
  void drawOldWorkings(const glm::vec3& eye, std::vector<render::StaticVertex>& lit);
  void slopeBoxes(const game::MineSupport& frame, std::vector<game::TimberSegment>& out) const;
  void buildColliders(std::vector<game::ColliderBox>& boxes, std::vector<game::ColliderCapsule>& capsules) const;
  void drawColliders(std::vector<render::StaticVertex>& glow);
  // The players, their lamps and tools, and the other moving things of the
  // frame (app/app_scene.cpp).
  // One ore piece of a pile, the crate or a heap (its item kind and shape
  // variant) at a position, turned and scaled, drawn at the pebble size.
  void addOreLump(std::vector<render::StaticVertex>& vertices, std::uint8_t kind, std::uint8_t variant,
                  const glm::vec3& position, const game::Quat& orientation, float scale);
  // The lobby, joining and loading lines over the menus' sky.
  void drawMenuOverlays(std::vector<render::UiVertex>& list, float width, float height);
  void buildDynamicScene(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                         std::vector<render::StaticVertex>& guardian, std::vector<render::Light>& lights);
  // The animals and the trader, with the lanterns' flames and lights (app/app_scene.cpp).
  void drawCreatures(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                     std::vector<render::Light>& lights);
  // The snow terrain and the ground map, rebuilt only when the town's layout
  // or the snow share changed (app/app_scene.cpp).
  void updateTerrain();
  // Starts building the terrain of a new layout on the worker pool (none
  // when the one built or on its way fits), once a frame from syncMeshes;
  // updateTerrain takes it when it is done.
  void startTerrain();
  void startTerrain(const town::Town& town);
  bool terrainBuildReady() const;
  // The world's start in one line of the log: from the world asked for to
  // its first frame drawn, with the parts of it (app/app_scene.cpp).
  void reportWorldStart();
  void startAudio();
  void audioTick(float dt);
  // Sound (app/app_audio.cpp): a sound at a world point as the local player
  // hears it, and one take of a list, never the last one again.
  void playAt(const audio::Sound& sound, const glm::vec3& position, float volume, float pitch);
  void playSoundCues(const std::vector<const char*>& cues);
  const audio::Sound& pickTake(const audio::TakeList& list);
  void selectTownBed(int index);
  void creatureCalls(float dt);
  void footstepsTick(float dt);
  // The frame's notices that sound: blows that landed and the lift's bells
  // (the game step calls these once a frame; each takes its queue whole).
  void blowSounds();
  void liftBellSounds();
  // playAt as a callable, for the rules in audio/ that place sounds.
  audio::PlaceFn placeInWorld();
  glm::vec3 eyePosition() const;
  void setupMenus();
  // The short text that names the connection, and the join-code rows of the
  // host and pause pages that show and copy it (app_join_code_rows.cpp).
  std::string hostLine() const;
  void addJoinCodeRows(int pageId, ui::Page& page);
  void updateMenus();
  void startUpdater(const std::string& updateServer);
  void updateFlow();
  bool updateBusy() const;
  // The line under the title menus' page (steps after the pages' own lines).
  std::optional<update::MenuLine> menuStatusLine() const;
  void logMenuStatus();
  // The title page's update row and, after an update, the web page's row.
  void updaterPageExtras(int pageId, ui::Page& page);
  void onKey(int key, int scancode, int action, int mods);
  void requestScreenshot();
  void onChar(unsigned int codePoint);
  // The game keys of the local player (after menus, chat and the board).
  void gameKey(int key);
  void xAction();
  bool keyIsLetter(int key, char letter) const;
  void beginMarkOut(int kind);
  std::string expandKeyNames(const std::string& text) const;
  static std::string cleanDisplayName(const std::string& text);
  static bool typeNameChar(std::string& name, std::uint32_t codePoint);
  std::string playerName() const;

  // Menus: drawing, the colour row and the world the world pages chose.
  // The HUD (ui::HudDrawing, app/app_hud.cpp) and the open board over it.
  void drawHud(std::vector<render::UiVertex>& list);
  void drawMenus(std::vector<render::UiVertex>& list);
  void colorChoice(ui::Page& page);
  void useChosenWorld(const std::string& chosenSavePath, const std::string& worldName);
  void pasteIntoField();
  void pasteText(const std::string& text);
  void onMenuKey(int key, int action, int mods = 0);

  // --- the game step, movement, eye and camera (app/app_player.cpp) --------
  void movePlayer(float dt);
  std::vector<game::RopeEntry> ropeList() const;
  int nearestRope(const glm::vec3& feet, const std::vector<game::RopeEntry>& ropes, float maxDistance) const;
  glm::vec3 lookDirection() const;
  glm::vec3 cameraPosition() const;
  bool runChatCommand(const std::string& line);
  void startBackToTown();
  // The game step's stages, in their order.
  void caveInTimeline(float dt);
  void doorsStep(float dt);
  void boardStep();
  void downAndGettingUp(float dt);
  void backToTownStep(float dt);
  void reachAndSwing(float dt);
  void swingNotices();
  void digNotices();
  void effectRecords(float dt);
  render::EffectFrame effectFrame();
  void packNoteReset();
  void particlesStep(float dt);
  void flyingPiecesStep(float dt);
  void chipsStep(float dt);
  void dustPuffsStep(float dt);
  void hitFlashesStep(float dt);
  // Digging (app/app_dig.cpp): the swing's pose, where a hit is seen from,
  // and the feedback of a blow.
  float swingPose() const;
  // The standing tree or tussock the view aims at within reach; -1 none
  // (and always none below the surface).
  int treeInReach() const;
  int tussockInReach() const;
  glm::vec3 swingOrigin(const game::HitMark& hit) const;
  render::BlowMoment blowMoment(const game::HitMark& hit) const;
  void digHitSounds(const game::HitMark& hit);
  void digHitFeedback(const game::HitMark& hit, const glm::vec3& eye, bool broke);
  void digEventVisuals(const game::HitMark& hit);
  void drawDigEffects(render::Scene& scene);
  void markingOut();
  void liftingTeammate();
  void stockTakeStep(float dt);
  void rebuildPrompt();
  std::optional<game::Plot> plotUnderCrosshair() const;
  int storehouseSpotInReach() const;
  // The use key and the placing keys (app/app_use.cpp).
  void useAction();
  game::UseFacts useFacts() const;
  void dumpUseState() const;
  void placeTorch();
  void placeSupport();
  void placeRope();
  void placePlank();
  std::uint32_t plankInReach() const;
  int playerInFront() const;
  // The animal, trader or strikable player under the crosshair.
  game::AimedBeing aimedBeing() const;
  bool atTipSpot() const;
  game::ItemCounts broughtCounts() const;
  // Ropes, torches, supports, planks and piles into the frame's lists
  // (app/app_placed.cpp).
  void drawPlacedObjects(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                         std::vector<render::Light>& lights);
  // The animals (app/app_use.cpp; the rules are game/animal_prompts.*).
  void releaseLedAnimals();
  std::string corralPrompt(bool acting, bool alternative = true) const;
  std::int32_t animalInFront() const;
  std::string animalStatusText(std::int32_t id, bool act) const;
  bool nearTrough() const;
  void toggleLocalLamp() { game->toggleLocalLamp(); }
  // The first other downed player within 2.5 m whom the local player may revive.
  int nearestPlayerInReach() const;
  int countLed() const { return game ? game->countLed(game->localSlot) : 0; }

  // --- the town in the player's hands (app/app_town.cpp) --------------------
  // What the local player is at or looks at in the town.
  ui::ReachView townReach() const;
  bool nearProjectBoard() const;
  bool nearBenchOf(int building) const;
  bool nearInfirmaryShelf() const;
  int doorInReach() const;
  int siteUnderCrosshair() const;
  bool lookingAtWinch() const;
  bool canGiveAtWinch() const;
  // The project board and the craft menu.
  std::vector<ui::BoardRow> boardRows();
  std::vector<ui::BoardRow> craftRows();
  void openBoard();
  void openCraftBoard();
  void closeBoard();
  void boardKey(int key);
  void boardMouse();
  void drawBoard(std::vector<render::UiVertex>& list);
  // The town's scenery and buildings into the frame's lists.
  void drawTownScenery(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                       std::vector<render::Light>& lights);
  // Console lines for what changed in the town since the last frame.
  void townNotices();

  // The game's own pages, its extras on the kit's pages and the world pages
  // (app/app_pages.cpp).
  void addGamePages();
  void gamePageExtras(int pageId, ui::Page& page);
  void selectable(ui::Item& item, std::string* text, std::function<void()> onClear);
  bool selectionHolds(int itemId) const;
  std::optional<ui::StatusLine> worldPagesStatusLine() const;
  void refreshWorldList();
  void openWorldChoice();
  void buildWorldListPage(ui::Page& page);
  void createWorld();
  void deleteMarkedWorld();
  void openCheatMenu();
  // The developer page's rows (--dev): ambience, sliders, hit effects, cheats
  // and the crew's pickaxe.
  void developerRows(ui::Page& page);

  // --- what lives for the run, destroyed in reverse order -----------------
  tuning::Table* tuning = nullptr;
  window::Window window;
  render::Renderer renderer;
  std::unique_ptr<game::Game> game;
  ui::GameMenus menus;
  ui::SessionBinding sessionBinding;
  ui::MenuState menuState;
  std::unique_ptr<net::Session> session;
  std::unique_ptr<update::Updater> updater;
  app::Settings settings;  // what settings.txt holds that App keeps itself
  app::StartOptions options;
  RunState runState;
  int mode = 0;  // 0 menus, 1 waiting for a world, 2 in a world
  float time = 0.0f;
  render::LoadedModels models;
  render::SnowTerrain terrain;
  PerfLogs perf;
  // The game's sounds, made once by startAudio. Declared before the engine
  // so they outlive every voice that plays from them.
  audio::GameSounds sounds;
  std::unique_ptr<audio::Engine> audio;

  // --- the world being played: made on entering it, dropped on leaving ------
  std::unique_ptr<PlayedWorld> played = std::make_unique<PlayedWorld>();

private:
  void openWindow();
  void startGameFromOptions();
  void setGameColour();
  // A failure the player caused: the status line the menus draw, and a
  // line in the log (the status itself when no other text is given).
  void showFailure(const std::string& status, const std::string& logged = {});
  // False when the world's final save failed (the run then exits 1).
  bool shutdown();
  void syncSettingsToMenus();
  void syncSettingsFromMenus();
};
