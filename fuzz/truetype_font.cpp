// Arbitrary bytes as the interface font (a TrueType or OpenType file): baked,
// or refused with a message before the baker reads past them or follows a
// composite glyph round for ever. The bytes reach the reader as a file, as
// the font does, through a file in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "asset_formats/font_atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzz_font", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  assets::GlyphAtlas atlas;
  std::string error;
  // The game's own bake: 224 glyphs from the blank, though into a smaller
  // atlas so a run gets through more inputs.
  const bool ok = assets::loadFontAtlas(path, 12.0f, 128, atlas, &error, 32, 224);
  if (!ok && error.empty()) __builtin_trap();
  if (ok && (atlas.glyphs.size() != 224 || atlas.pixels.size() != 128u * 128u)) __builtin_trap();
  return 0;
}
