#pragma once
// Sound files to the game's form and back: WAV (our own reader), MP3
// (libmpg123) and FLAC (libFLAC) mixed down to mono and resampled to
// 48000 Hz 16-bit; loudness, cutting a row of noises into takes, and the
// plain 16-bit mono WAV writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound.h"

namespace audio {

// What a file held before conversion.
struct SourceFormat {
  int sampleRate = 0;
  int channels = 0;
};

// Files outside these are refused: a damaged or hostile header cannot make
// the game allocate or resample without bound.
inline constexpr std::uint32_t kMinSourceRate = 1000;
inline constexpr std::uint32_t kMaxSourceRate = 384000;
inline constexpr std::uint64_t kMaxSourceSeconds = 30 * 60;
inline constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// By the path's ending, in any letter case: ".mp3", ".flac", else WAV.
// False, printing nothing and leaving `out` as it was, when no sound with
// at least one sample could be made.
bool loadSound(const std::string& path, Sound& out, SourceFormat* format = nullptr);
bool readWav(const std::string& path, Sound& out, SourceFormat* format = nullptr);
bool readMp3(const std::string& path, Sound& out, SourceFormat* format = nullptr);
bool readFlac(const std::string& path, Sound& out, SourceFormat* format = nullptr);

// The same readers over bytes in memory (the file readers read the whole
// file first, at most kMaxFileBytes).
bool decodeWav(const std::uint8_t* data, std::size_t size, Sound& out, SourceFormat* format = nullptr);
bool decodeMp3(const std::uint8_t* data, std::size_t size, Sound& out, SourceFormat* format = nullptr);
bool decodeFlac(const std::uint8_t* data, std::size_t size, Sound& out, SourceFormat* format = nullptr);

// Linear resampling of mono floats on the 16-bit scale (full scale about
// ±32768) to 48000 Hz 16-bit; not-a-number samples become 0. False when the
// input is empty, the rate is 0 or nothing comes out.
bool resampleTo48k(const std::vector<float>& in, std::uint32_t rate, Sound& out);
// Scales the sound so its loudest sample reaches peak × 32767.
void normalise(Sound& sound, float peak);
// The separate noises of a recording (runs of loud 10 ms windows), or the
// whole sound as one take when none qualifies.
TakeList splitTakes(const Sound& sound, float minGapSeconds, std::uint64_t maxTakes);
// A 16-bit mono PCM WAV, written to "<path>.tmp" and renamed over the path,
// so a failed write never leaves a cut-short file under the real name.
bool writeWav(const std::string& path, const Sound& sound, std::uint32_t sampleRate);

// The whole file into `bytes`; false when it can't be read or is larger
// than kMaxFileBytes.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace audio
