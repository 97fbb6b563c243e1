#include "update/updater.h"

#include <cstdio>

namespace update {

int selfTest(const std::string& feed, const std::string& outputPath, const std::string& version) {
  (void)feed;
  std::FILE* f = std::fopen(outputPath.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f,
               "{\"current\": \"%s\", \"offered\": \"\", \"result\": \"error\", "
               "\"detail\": \"this build has no updater\"}\n",
               version.c_str());
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace update
