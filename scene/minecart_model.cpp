#include "scene/minecart_model.h"

namespace render {

assets::Model buildMinecartModel() { return assets::Model{}; }

}  // namespace render
