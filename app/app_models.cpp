// App: the tool and prop models, the tool material, and the builders that
// draw from them (the first-person tool, props, the old workings and the
// collision-box view). The rules live in scene/ and player/; this is the
// glue to the App's state.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/app.h"
#include "asset_formats/asset_path.h"
#include "scene/collider_view.h"
#include "scene/minecart_model.h"
#include "scene/old_workings.h"
#include "scene/tool_model.h"
#include "town/trees.h"

// Loads the knife, pickaxe and prop models, keeps the tool material in step with the tier, and
// feeds the models to the scene builders. Loading records a flag for each tool, and drawToolModel
// checks it before drawing. The builders receive callbacks that lead back to drawToolModel and
// drawProp, so they need not know the App. The collider functions gather the world's current state
// into one scene, from which the boxes and capsules are built.
void App::loadToolModels() {
  models.knifeLoaded = render::loadToolModel("models/knife.smc", models.knifeModel, std::cout, std::cerr);
  models.pickaxeLoaded = render::loadToolModel("models/pickaxe.smc", models.pickaxeModel, std::cout, std::cerr);
  loadPropModels();
}

void App::loadPropModels() { render::loadPropModels(models.props, std::cout, std::cerr); }

void App::setToolMaterial(int tier) {
  std::string name;
  // Stops here unless the tier calls for a change, so repeated calls with the same tier do not go
  // to the disk.
  if (!render::toolMaterialChange(models.toolMaterialTier, tier, name)) return;
  const std::string path = assets::assetPath(name);
  std::error_code ec;
  const bool there = std::filesystem::exists(path, ec);
  // A missing file is an ordinary case handled below. Any other error, such as a denied directory,
  // leaves as an exception, so callers must expect one.
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("exists", path, ec);
  if (!there) {
    // Clears slot 0 so that the previous tier's material does not stay on the new tool.
    renderer.clearMaterial(0);
    return;
  }
  std::string error;
  // A file that exists but fails to load is only logged; the game carries on.
  if (!renderer.loadMaterial(0, path, &error)) std::cerr << name << ": " << error << "\n";
}

bool App::drawToolModel(int tier, const glm::vec3& hand, const glm::vec3& axis, const glm::vec3& side, float length,
                        std::vector<render::StaticVertex>& lit) {
  // Tier 0 is the knife and every other value the pickaxe, whose look still depends on the tier
  // passed on.
  const bool pickaxe = tier != 0;
  // False tells the caller that nothing was added because the model is not loaded.
  if (!(pickaxe ? models.pickaxeLoaded : models.knifeLoaded)) return false;
  render::drawToolModel(pickaxe ? models.pickaxeModel : models.knifeModel, tier, hand, axis, side, length, renderer.material.tileSize,
                        {&lit, &played->frame.props(), &played->frame.propRanges()});
  return true;
}

void App::drawFirstPersonTool(const glm::mat4& view, std::vector<render::StaticVertex>& lit) {
  const float swing = swingPose();
  // Without a game the tier falls back to 0, the knife.
  const int tier = game ? game->world.town.pickaxeTier : 0;
  render::addFirstPersonTool(
      view, swing, tier,
      [&](int t, const glm::vec3& h, const glm::vec3& a, const glm::vec3& s, float l) {
        return drawToolModel(t, h, a, s, l, lit);
      },
      lit);
}

bool App::drawProp(int kind, const glm::vec3& position, const glm::mat3& orientation, bool onGround,
                   std::vector<render::StaticVertex>* glow, const char* skipGroup,
                   std::vector<render::StaticVertex>& lit) {
  return render::drawProp(models.props, kind, position, orientation, onGround, glow, skipGroup, lit);
}

void App::drawOldWorkings(const glm::vec3& eye, std::vector<render::StaticVertex>& lit) {
  if (!game) return;
  render::drawOldWorkings(
      game->world.grid, eye,
      [&](const glm::vec3& p, const glm::mat3& turn, const char* skip) {
        // The skip name leaves one group of the cart's model out of this drawing; no glow list is
        // given.
        return drawProp(static_cast<int>(render::PropKind::Minecart), p, turn, false, nullptr, skip, lit);
      },
      lit, &played->frame);
}

void App::slopeBoxes(const game::MineSupport& frame, std::vector<game::TimberSegment>& out) const {
  game::slopeBoxes(frame, out);
}

// Both lists are outputs. With no game they are emptied, so a caller reusing its vectors does not
// keep the last world's colliders.
void App::buildColliders(std::vector<game::ColliderBox>& boxes, std::vector<game::ColliderCapsule>& capsules) const {
  if (!game) {
    boxes.clear();
    capsules.clear();
    return;
  }
  // The collision boxes (kind 1) of the cart prop, when it is loaded.
  std::vector<std::pair<glm::vec3, glm::vec3>> cartParts;
  const int cart = static_cast<int>(render::PropKind::Minecart);
  // An unloaded cart leaves cartParts empty, and the scene still gets a valid pointer to it.
  if (models.props.loaded[cart]) {
    for (const assets::ModelBox& box : models.props.models[cart].boxes) {
      if (box.kind == 1) cartParts.emplace_back(box.centre, box.halfExtents);
    }
  }
  // The scene mostly borrows: it points at locals of this function and at live game data, so it
  // must not outlive the call at the end.
  game::ColliderScene scene;
  scene.grid = &game->world.grid;
  scene.player = played->view.position();
  scene.cageY = game->lift.cageY;
  // A guardian in state 5 does not count as standing, though its position is still filled in.
  scene.guardianStanding = game->guardian && game->guardian->state != 5;
  if (game->guardian) scene.guardianPosition = game->guardian->position;
  scene.cartParts = &cartParts;
  scene.cartTransform = [](const game::MineCart& c) { return render::minecartTransform(c); };
  // The surface trees' trunks, from the town's fixed list. The ore lumps the
  // chunk meshes grew close to the body.
  static const std::vector<game::TreeCollider> treeTrunks = [] {
    // Runs on the first call only and the result is kept for the whole run. Felled trees are
    // therefore not removed here; treesCut goes to the builder separately.
    std::vector<game::TreeCollider> out;
    for (const town::Tree& t : town::trees()) out.push_back({t.position, t.height, t.trunkRadius});
    return out;
  }();
  scene.trees = &treeTrunks;
  std::vector<glm::vec4> rockSpheres;
  // Above -4 the lump search is skipped and the list stays empty. Below it the search is centred
  // 0.9 over the feet: a player at y = -10 searches within 2.5 of y = -9.1.
  if (played->view.position().y < -4.0f) {
    render::nearbyColliderSpheres(played->meshes.chunkMeshes().colliders, played->view.position() + glm::vec3(0.0f, 0.9f, 0.0f), 2.5f, rockSpheres);
  }
  scene.rockSpheres = &rockSpheres;
  scene.treesCut = &game->world.treesCut;
  scene.expedition = static_cast<std::int32_t>(game->world.expedition);
  scene.regrowExpeditions = tuning->get("tree.regrow_expeditions", 3.0f);
  scene.planks = &game->world.planks;
  scene.sites = &game->world.town.sites;
  scene.doors = &game->doors;
  game::buildStaticColliders(scene, boxes, capsules);
}

// Builds the colliders afresh on each call, so the view follows doors, planks and the cage as they
// change.
void App::drawColliders(std::vector<render::StaticVertex>& glow) {
  std::vector<game::ColliderBox> boxes;
  std::vector<game::ColliderCapsule> capsules;
  buildColliders(boxes, capsules);
  render::drawColliders(boxes, capsules, played->view.position(), glow);
}
