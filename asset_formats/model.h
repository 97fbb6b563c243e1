#pragma once
// Model files. Until the model format is built nothing can be written.
#include <string>

namespace assets {

struct Model {};

bool writeModel(const std::string& path, const Model& model, std::string* error);

}  // namespace assets
