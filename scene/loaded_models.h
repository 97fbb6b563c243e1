#pragma once
// The tool and prop models, loaded once at start-up, and which tier's tool
// material the renderer holds.
#include "asset_formats/model.h"
#include "scene/props.h"

namespace render {

struct LoadedModels {
  assets::Model knifeModel;
  assets::Model pickaxeModel;
  bool knifeLoaded = false;
  bool pickaxeLoaded = false;
  int toolMaterialTier = -2;  // the tier whose material is in slot 0; -2 none yet
  PropSet props;
};

}  // namespace render
