#pragma once
// The gathering of one frame's scene: the camera, the cave's light, the
// dynamic scene (the players with their lamps and tools, then everything
// else that moves or is placed, in its order), the dust, the chunk slots the
// view can see and the HUD's list. It keeps the scene record and every list
// it points at from frame to frame, so their memory is reused and a
// warmed-up frame allocates nothing. One lives for one world.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <chrono>
#include <cstdint>
#include <vector>

#include "render/scene.h"
#include "render/static_vertex.h"

namespace game {
class CellGrid;
class Game;
class SwingAim;
}  // namespace game

namespace tuning {
class Table;
}

namespace render {

class WorldMeshes;
class WorldShows;
struct DustPuff;

// What the shell still draws into the dynamic scene's lists, called by
// FrameGatherer::buildDynamic in the scene's order.
class DynamicSources {
public:
  virtual ~DynamicSources() = default;
  // The tool in the local player's hand in first person.
  virtual void firstPersonTool(const glm::mat4& view, std::vector<StaticVertex>& lit) = 0;
  // A figure's tool as its model; false when the model is not loaded.
  virtual bool toolModel(int tier, const glm::vec3& hand, const glm::vec3& axis, const glm::vec3& side, float length,
                         std::vector<StaticVertex>& lit) = 0;
  virtual void creatures(std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow,
                         std::vector<Light>& lights) = 0;
  virtual void digEffects(Scene& scene) = 0;
  virtual void placedObjects(std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow,
                             std::vector<Light>& lights) = 0;
  virtual void liftAndStorehouse(std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow) = 0;
  virtual void townScenery(std::vector<StaticVertex>& lit, std::vector<StaticVertex>& glow,
                           std::vector<Light>& lights) = 0;
  virtual void oldWorkings(std::vector<StaticVertex>& lit) = 0;
};

// The local player as the view has them, and what the dynamic scene reads.
struct DynamicInputs {
  const game::Game& game;
  const tuning::Table& tuning;
  float time = 0.0f;
  glm::vec3 position{0.0f};  // the local player's body
  float yaw = 0.0f, pitch = 0.0f;
  bool crouching = false, thirdPerson = false;
  glm::vec3 eye{0.0f}, look{0.0f, 0.0f, -1.0f};
  const game::SwingAim& aim;
  WorldShows& shows;
};

// The world camera's inputs: the eye and its look, and the blow's kick and
// the cave's shaking that move the view (not the eye the scene is lit from).
struct CameraInputs {
  glm::vec3 eye{0.0f}, forward{0.0f, 0.0f, -1.0f};
  float aspect = 1.0f, fieldOfView = 70.0f;  // degrees
  float time = 0.0f;
  float kickStart = 0.0f, kickAngle = 0.0f, kickPush = 0.0f, kickScale = 1.0f;
  float currentShake = 0.0f, quakeScale = 1.0f;
};

class FrameGatherer {
public:
  // A new frame at `time`: the scene record emptied (its lists keep their
  // memory), the UI list cleared and handed to the scene, the clock started.
  Scene& begin(float time);
  // The menus' fixed view of the sky.
  void menuView(float aspect);
  // The world's camera, kicked and shaken.
  void worldView(const CameraInputs& in);
  // The cave's light and fog from the eye's depth.
  void caveLight(const tuning::Table& tuning);
  // Empties the dynamic scene's lists and the lamps it found.
  void beginDynamic();
  // The dynamic scene into the given lists: the players slot by slot (their
  // lamps' lights, then their figure or, for the local player, the tool in
  // hand), the cave-in rocks, the dig effects, the placed objects, the lift
  // and Storehouse, the town, the animals, the old workings, the guardian
  // and last the dig target's outline. The headlamps go to the
  // frame's spot lights.
  void buildDynamic(const DynamicInputs& in, DynamicSources& sources, std::vector<StaticVertex>& lit,
                    std::vector<StaticVertex>& glow, std::vector<StaticVertex>& guardian,
                    std::vector<Light>& lights);
  // Marks the lists' present ends as the start of a new part of each
  // (Scene::litParts); the sources call it between pieces of their own
  // drawing that change apart, such as the town's buildings. A source that
  // copies a drawing it keeps gives the lit part it begins that drawing's
  // stamp (Scene::litStamps, newPartStamp).
  void markParts(std::size_t litSize, std::size_t glowSize, std::uint64_t litStamp = 0);
  // The same for the lit list alone, for a source that draws nothing that
  // glows (the glow list's parts stay as they are).
  void markLitPart(std::size_t litSize, std::uint64_t litStamp = 0);
  // A drawing a source keeps, as the lit part at the list's present end
  // under the drawing's stamp, without copying it into the list: the scene
  // hands it on where it is (Scene::litHeld), and a new part begins after
  // it. The drawing must stay as it is until the frame is drawn. Sizes
  // given to the marks are those of the list itself, without held drawings.
  void holdLitPart(std::size_t litSize, const std::vector<StaticVertex>& drawing, std::uint64_t litStamp);
  // The dynamic lists and lamps handed to the scene, the dust drawn, and
  // the headlamp's and glass's settings.
  void finishDynamic(const tuning::Table& tuning, const std::vector<DustPuff>& dust, float time);
  // The chunk slots the view can see, and the view-projection the HUD's
  // name tags use. With `rockMap` (for a device that draws on the CPU, which
  // shades whatever it is given) the seen chunks' rock is laid out on the
  // screen too, so the frame can leave out what it hides; a graphics card
  // draws that faster than the rock is laid out, so it goes without.
  void cullChunks(WorldMeshes& meshes, const game::CellGrid& grid, bool rockMap);
  // Lays the rock out whatever cullChunks is told, as for a device that
  // draws on the CPU (off unless a benchmark measures such frames).
  bool rockMapAlways = false;
  // The gathering's time, measured from begin().
  void finish();

  Scene& scene() { return frameScene; }
  const Scene& scene() const { return frameScene; }
  std::vector<StaticVertex>& lit() { return litVertices; }
  std::vector<StaticVertex>& glow() { return glowVertices; }
  std::vector<StaticVertex>& guardian() { return guardianVertices; }
  // The prop batch (textured tool blades and heads) and its ranges.
  std::vector<StaticVertex>& props() { return propVertices; }
  std::vector<DrawRange>& propRanges() { return propDrawRanges; }
  std::vector<UiVertex>& ui() { return uiVertices; }
  const std::vector<StaticVertex>& lit() const { return litVertices; }
  const std::vector<StaticVertex>& glow() const { return glowVertices; }
  const std::vector<StaticVertex>& props() const { return propVertices; }
  const std::vector<StaticVertex>& haze() const { return hazeVertices; }
  const std::vector<UiVertex>& ui() const { return uiVertices; }
  // Where the parts of the lit and glow lists begin (markParts).
  const std::vector<std::uint32_t>& litParts() const { return litStarts; }
  const std::vector<std::uint32_t>& glowParts() const { return glowStarts; }
  const std::vector<std::uint64_t>& litPartStamps() const { return litStamps; }
  // The kept drawings held in the lit list's places (holdLitPart); litParts
  // count them in.
  const std::vector<HeldVertices>& litHeld() const { return held; }
  // The vertices of the held drawings.
  std::size_t litHeldCount() const { return heldCount; }
  const std::vector<SpotLight>& spotLights() const { return spots; }
  bool ownLamp() const { return ownLampLit; }
  const glm::vec3& ownLampPosition() const { return ownLampAt; }
  const glm::mat4& viewMatrix() const { return view; }
  const glm::mat4& projMatrix() const { return proj; }
  const glm::mat4& viewProjection() const { return frameViewProjection; }  // the drawn frame's, for name tags
  int visibleChunks() const { return chunksSeen; }
  double gatherMs() const { return gatherTime; }

private:
  Scene frameScene;
  std::vector<StaticVertex> litVertices;
  std::vector<StaticVertex> glowVertices;
  std::vector<StaticVertex> propVertices;
  std::vector<DrawRange> propDrawRanges;
  std::vector<StaticVertex> guardianVertices;
  std::vector<StaticVertex> hazeVertices;
  std::vector<std::uint32_t> litStarts, glowStarts;  // markParts
  std::vector<std::uint64_t> litStamps;             // one for each of litStarts
  std::vector<HeldVertices> held;                    // holdLitPart
  std::size_t heldCount = 0;                         // their vertices
  // The dynamic scene's headlamps and the local player's lit lamp.
  std::vector<SpotLight> spots;
  glm::vec3 ownLampAt{0.0f};
  bool ownLampLit = false;
  std::vector<UiVertex> uiVertices;
  glm::mat4 view{1.0f};
  glm::mat4 proj{1.0f};
  glm::mat4 frameViewProjection{1.0f};
  int chunksSeen = 0;
  double gatherTime = 0.0;
  std::chrono::steady_clock::time_point start{};
};

}  // namespace render
