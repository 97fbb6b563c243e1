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
#include "core/settings.h"
#include "core/tuning.h"
#include "platform/gfx/window.h"
#include "audio/engine.h"
#include "audio/footsteps.h"
#include "audio/game_audio.h"
#include "audio/lift_sounds.h"
#include "game/game.h"
#include "game/lift_controls.h"
#include "ui/hud_text.h"
#include "net/session.h"
#include "render/renderer.h"
#include "player/colliders.h"
#include "player/local_movement.h"
#include "scene/cave_effects.h"
#include "scene/chunk_meshes.h"
#include "scene/dig_feedback.h"
#include "player/dig_swing.h"
#include "scene/lift_drawing.h"
#include "scene/props.h"
#include "ui/game_menus.h"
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
  void drawSiteProps(std::vector<render::StaticVertex>& lit, const town::Site& site);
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
  // Scene building (app/app_scene.cpp): the surface openings table and the
  // culling test of one chunk against it.
  void buildSurfaceOpenings();
  // The snow terrain and the ground map, rebuilt only when the town's layout
  // or the snow share changed (app/app_scene.cpp).
  void updateTerrain();
  bool chunkVisible(const render::ChunkBox& box, const render::FrustumPlanes& planes, const glm::vec3& eye) const;
  void startAudio();
  void audioTick(float dt);
  // Sound (app/app_audio.cpp): a sound at a world point as the local player
  // hears it, and one take of a list, never the last one again.
  void playAt(const audio::Sound& sound, const glm::vec3& position, float volume, float pitch);
  void playSoundCues(const std::vector<const char*>& cues);
  const audio::Sound& pickTake(const audio::TakeList& list);
  void selectTownBed(int index);
  void startBed(audio::Bed& bed);
  void loadCaveInSounds();
  bool loadCaveTakes(const std::string& kind, audio::TakeList& takes);
  void makeLiftSounds();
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
  void perfTick(double frameSeconds, double now, double updateMs, double stepMs, double drawMs);
  void slowFrameReport();
  void perfSummary(double now);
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
  void drawHud(std::vector<render::UiVertex>& list);
  // The HUD's pieces (app/app_hud.cpp).
  void drawHudOverlays(std::vector<render::UiVertex>& list, float width, float height);
  void drawHudBackdrop(std::vector<render::UiVertex>& list, float x0, float y0, float x1, float y1);
  void drawHudLabel(std::vector<render::UiVertex>& list, float x, float y, const std::string& text,
                    const glm::vec4& colour, float size);
  bool worldToScreen(const glm::vec3& point, glm::vec2& out) const;
  std::string markingCostText(int building) const;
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
  // The game step's stages, in their order; the ones whose subsystem comes
  // later do nothing yet but keep their place.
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
  void dumpUseState() const;
  void placeTorch();
  void placeSupport();
  void placeRope();
  void placePlank();
  std::uint32_t plankInReach() const;
  int playerInFront() const;
  bool atTipSpot() const;
  game::ItemCounts broughtCounts() const;
  // Ropes, torches, supports, planks and piles into the frame's lists
  // (app/app_placed.cpp).
  void drawPlacedObjects(std::vector<render::StaticVertex>& lit, std::vector<render::StaticVertex>& glow,
                         std::vector<render::Light>& lights);
  // What the game keys reach in subsystems that come later; each does
  // nothing yet.
  void openCraftBoard() {}
  void releaseLedAnimals() {}
  void corralPrompt(bool acting) { (void)acting; }
  void toggleLocalLamp() { game->toggleLocalLamp(); }
  void boardKey(int key) { (void)key; }
  // The first other downed player within 2.5 m whom the local player may revive.
  int nearestPlayerInReach() const;
  bool nearBenchOf(int building) const { (void)building; return false; }
  int siteUnderCrosshair() const { return -1; }
  int countLed() const { return 0; }

  // The swing and what it aims at (Part of the game step), and the dig
  // feedback's records.
  game::DigSwing swing;
  glm::vec3 swingPoint{0.0f};
  bool hasTarget = false;
  int targetTree = -1, targetTussock = -1;
  glm::ivec3 targetCell{0};
  float targetWear = 0.0f;
  int aimedPart = 0, aimedId = 0;
  float bossHitCooldown = 0.0f;
  float lastSwingTime[6] = {0, 0, 0, 0, 0, 0};  // App time of each slot's last swing or dig seen
  bool packFullNoted = false;
  render::DigEffects digFx;
  game::LocalMovement mover;
  glm::vec3 walkStart{0.0f};  // where the --walk seconds began
  std::vector<game::ColliderBox> colliderBoxes;
  std::vector<game::ColliderCapsule> colliderCapsules;
  double lastCursorX = 0.0, lastCursorY = 0.0;
  bool clickConsumed = false;
  bool leftWasDown = false, rightWasDown = false;
  float downTime = 0.0f;
  float getUpHold = 0.0f;
  float backToTownTimer = -1.0f;
  glm::vec3 backToTownStart{0.0f};
  float backToTownHealth = 0.0f;
  std::vector<float> doorAngles;
  int markKind = 0, markTurns = 0;
  bool liftHoldActive = false;
  float stockTakeHold = -1.0f;
  bool autoPickup = true;
  std::string prompt;
  double meshSyncMs = 0.0;
  bool thirdPerson = false;
  bool helpShown = false;
  int selectedItem = 1;
  int cancelSite = -1;
  int cancelPlot[2] = {0, 0};
  double cancelTime = 0.0;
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

  // --- view, tool and input state of the local player ---------------------
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float yaw = 0.0f;
  float pitch = 0.0f;
  bool cursorValid = false;
  int placing = 0;
  bool chatOpen = false;
  std::string chatLine;
  bool boardOpen = false;
  bool freeFlight = false;
  bool onGround = false;
  int supportKind = -1;  // 0 or more on a built surface, 1 the lift's cage
  bool crouching = false;
  int heldRope = -1;
  glm::vec3 caveInPoint{0.0f};  // where the developer cave-in comes down
  double caveInElapsed = 0.0;   // how far its sequence had got at the last frame
  // Debris, dust, falling rocks and the shake of tremors and collapses.
  render::CaveEffects caveFx;
  float shakeAmplitude = 0.0f;  // the cave effects' camera shake
  // What the HUD shows of the view and the tools (the game step keeps them).
  glm::ivec3 aimedCell{0};
  int aimedTree = -1, aimedTussock = -1;
  bool hitting = false;
  float hitProgress = 0.0f;
  float giveUpHold = 0.0f;    // seconds Space is held while down
  int markingBuilding = 0;    // the building chosen while marking out
  glm::mat4 frameViewProjection{1.0f};  // the drawn frame's, for name tags
  float hudWidth = 1, hudHeight = 1;

  // --- owned parts, destroyed in reverse order ------------------------------
  tuning::Table* tuning = nullptr;
  window::Window window;
  render::Renderer renderer;
  std::unique_ptr<game::Game> game;
  ui::GameMenus menus;
  ui::SessionBinding sessionBinding;
  std::unique_ptr<net::Session> session;
  std::unique_ptr<update::Updater> updater;
  bool updateStarted = false;  // the flow started the download once
  bool restartTried = false;   // the flow tried the restart; it does nothing more
  std::string lastLoggedMenuLine;
  std::chrono::steady_clock::time_point urlCopiedAt{};  // the epoch: never
  // The game's sounds, made once by startAudio. Declared before the engine
  // so they outlive every voice that plays from them.
  audio::Sound liftBell, liftClunk, winchSqueal, crankClick, softThud;
  audio::Sound knock, guardianThud, clankHigh, clankBright, ting, clankLow, crunch, swish;
  audio::TakeList creakTakes, gritTakes, crackTakes, crashTakes;
  audio::Sound collapseBoom, rumble;
  audio::Sound alpacaHum, guanacoAlarm, alpacaAlarm, guanacoGrunt;
  // The dig hits by what was struck.
  const audio::Sound& rockHitSound = clankHigh;
  const audio::Sound& oreHitSound = clankBright;
  const audio::Sound& glassHitSound = ting;
  const audio::Sound& woodHitSound = clankLow;
  const audio::Sound& hayHitSound = knock;
  std::vector<audio::Bed> beds;  // the town ambience, in the bed list's order
  audio::Bed drone;              // the cave drone
  audio::BedRotation bedRotation;
  float townLevel = 0.3f;
  float caveLevel = 0.6f;
  int rumbleLoop = -1;
  audio::TakePicker takePicker;
  audio::Footsteps footsteps;
  audio::CallMemory callMemory;
  audio::GuardianThud guardianStrike;
  audio::BellStrokes bellStrokes;
  game::LiftHold liftHold;
  audio::LiftSounds liftSounds;
  render::CrateShow crateShow;
  render::StorehouseShow storehouseShow;
  std::vector<FlyingPiece> flyingPieces;
  std::unique_ptr<audio::Engine> audio;

  // --- run state ------------------------------------------------------------
  int mode = 0;  // 0 menus, 1 waiting for a world, 2 in a world
  std::uint64_t hostToken = 0;
  bool worldStartPending = false;
  float lobbySeconds = 0.0f;
  std::string savePath;
  std::string rendezvousAddress = "join.orvane.net:1200";
  std::uint64_t seed = 0;
  std::string statusText;
  std::function<void()> afterWorld;  // what to do once a world is chosen
  std::function<void()> afterName;   // what to do once a display name is typed
  std::map<int, std::string*> selectableTexts;  // the text behind each selectable field
  int crouchChoice = 0;              // the CROUCH row: 0 hold, 1 toggle
  std::vector<game::WorldListEntry> worldList;  // read when the world page opens
  game::WorldListEntry markedWorld;  // the world the delete page asks about
  std::string newWorldName;
  std::string menuMessage;           // the world pages' message
  bool backspaceHeld = false;
  std::chrono::steady_clock::time_point backspaceRepeatAt{};
  int selectAllPage = -1, selectAllItem = -1;
  std::chrono::steady_clock::time_point codeCopiedAt{};  // when the host line was last copied
  bool codeCopied = false;
  app::Settings settings;  // what settings.txt holds that App keeps itself
  bool fullscreenStored = true;
  app::StartOptions options;
  float fieldOfView = 75.0f;
  float kickScale = 1.0f;
  float quakeScale = 1.0f;
  // The developer page's copies of the day length and the crew's pickaxe.
  float devDayMinutes = 0.0f;
  int devPickaxeTier = 0;
  float time = 0.0f;
  int frameCount = 0;
  bool stopSignalSeen = false;

  // --- tool and prop models, loaded once at start-up -------------------------
  assets::Model knifeModel;
  assets::Model pickaxeModel;
  bool knifeLoaded = false;
  bool pickaxeLoaded = false;
  int toolMaterialTier = -2;  // the tier whose material is in slot 0; -2 none yet
  render::PropSet props;
  // The frame's prop batch (textured tool blades and heads) and its ranges.
  std::vector<render::StaticVertex> propVertices;
  std::vector<render::DrawRange> propRanges;
  // The frame's lit and glow lists, kept to reuse their memory.
  std::vector<render::StaticVertex> litVertices;
  std::vector<render::StaticVertex> glowVertices;

  // --- scene building: the chunk meshes and the frame's camera ------------
  render::ChunkMeshes chunkMeshes;
  std::vector<render::ChunkResult> chunkResults;  // the chunk jobs' lists, reused
  std::vector<glm::ivec3> chunkWork;
  std::vector<std::uint8_t> occupancyTexels;
  std::vector<std::int32_t> surfaceOpenings;  // summed-area table, 257 x 257
  bool openingsDirty = false;
  int firstMeshLeft = 0;  // chunks of the world's first full mesh still to do
  double firstMeshMs = 0.0;
  std::chrono::steady_clock::time_point firstMeshStart{};
  glm::mat4 viewMatrix{1.0f};
  glm::mat4 projMatrix{1.0f};
  int visibleChunks = 0;
  double gatherMs = 0.0;
  int terrainSlot = -1;
  std::uint64_t surfaceKey = 0;
  int terrainBuilds = 0;  // how often the terrain was built this run
  render::Scene frameScene;  // kept so its lists keep their memory
  std::vector<render::StaticVertex> guardianVertices;
  std::vector<render::StaticVertex> hazeVertices;
  // The dynamic scene's headlamps and the local player's lit lamp.
  std::vector<render::SpotLight> spotLights;
  glm::vec3 ownLampPosition{0.0f};
  bool ownLamp = false;
  float pebbleSize = 1.0f;  // drawn ore pieces' size, the PEBBLE SIZE setting
  std::vector<render::UiVertex> uiVertices;
  // The HUD's texts of every frame, kept so the next frame writes into the
  // same room and allocates nothing for them (app/app_hud.cpp).
  struct HudTexts {
    std::string where, second, network, pack, prefix;
    std::vector<double> times;
    std::vector<ui::ShownLine> shown;
    std::array<std::string, 14> items;  // by item kind
    std::array<std::string, game::kMaxPlayers> players;
  } hudTexts;

  // The frame-time logs (app/app_perf.cpp): GPU times summed over frames,
  // the one-minute window and the current run of slow frames.
  struct GpuTotals {
    int frames = 0, idleFrames = 0;
    double gpuMs = 0, idleMs = 0;
    double passMs[render::kTimedRegions] = {};
    std::uint32_t width = 0, height = 0;
    void add(const render::FrameStats& stats);
    std::string text() const;
  };
  struct FrameTiming;
  // The parts of a frame both logs sum (ms): the scene gathering, the
  // renderer's waits and work, and what runs outside the draw.
  struct FrameParts {
    double scene = 0, fence = 0, image = 0, record = 0, submit = 0, events = 0, net = 0, menus = 0;
    GpuTotals gpu;
    void add(double sceneMs, const render::FrameStats& stats, const FrameTiming& timing);
  };
  struct PerfWindow : FrameParts {
    int frames = 0;
    double start = -1.0;
    double frameSum = 0, frameMax = 0;
    std::uint64_t mostVertices = 0;
  } perfWindow;
  struct SlowFrames : FrameParts {
    int count = 0;
    double first = 0, last = 0, frameSum = 0, frameMax = 0;
    double game = 0, drops = 0, play = 0, remesh = 0, draw = 0;
    std::uint64_t mostChunkVertices = 0, mostOtherVertices = 0;
    int mostMeshes = 0, mostLamps = 0, mostSpots = 0, mostCreatures = 0, mostPlayers = 0, mostPebbles = 0;
    int pileSteps = 0, remeshed = 0;
    glm::vec3 position{0.0f};
    bool inWorld = false;
  } slowFrames;
  std::string powerText;
  double powerCheckAt = 0.0;
  double perfNow = 0.0;  // the window clock of the latest measured frame

  // The frame's timing record.
  struct FrameTiming {
    double eventMs = 0, netMs = 0, menusMs = 0, remeshMs = 0;
    int remeshed = 0;
    std::chrono::steady_clock::time_point lastFrameEnd{};
    bool haveLastFrameEnd = false;
  } timing;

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
