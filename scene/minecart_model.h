#pragma once
// The mine cart, built in memory from boxes for the --export-minecart tool.
#include "asset_formats/model.h"

namespace render {

// Until the mesh primitives exist the model is empty, and the model writer
// refuses it.
assets::Model buildMinecartModel();

}  // namespace render
