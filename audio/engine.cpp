#include "audio/engine.h"

#include <algorithm>
#include <cstdio>

namespace audio {

void Engine::setMasterVolume(float v) { master_ = std::clamp(v, 0.0f, 1.0f); }

bool loadSound(const std::string&, Sound&, SourceFormat*) { return false; }

namespace {
void putU32(std::FILE* f, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void putU16(std::FILE* f, std::uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
}  // namespace

bool writeWav(const std::string& path, const Sound& sound, int sampleRate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  putU32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  putU32(f, 16);
  putU16(f, 1);
  putU16(f, 1);
  putU32(f, static_cast<std::uint32_t>(sampleRate));
  putU32(f, static_cast<std::uint32_t>(sampleRate) * 2);
  putU16(f, 2);
  putU16(f, 16);
  std::fwrite("data", 1, 4, f);
  putU32(f, dataBytes);
  for (std::int16_t s : sound.samples) putU16(f, static_cast<std::uint16_t>(s));
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

}  // namespace audio
