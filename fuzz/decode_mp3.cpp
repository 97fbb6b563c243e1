// The MP3 reader over arbitrary bytes: it must refuse or decode, never
// crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>

#include "audio/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  audio::Sound sound;
  audio::SourceFormat format;
  audio::decodeMp3(data, size, sound, &format);
  return 0;
}
