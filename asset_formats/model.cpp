#include "asset_formats/model.h"

namespace assets {

bool writeModel(const std::string& path, const Model&, std::string* error) {
  if (error) *error = "can't write " + path + ": this build has no model writer";
  return false;
}

}  // namespace assets
