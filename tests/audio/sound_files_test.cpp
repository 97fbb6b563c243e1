// Sound files: WAV layouts written out byte by byte, resampling, loudness,
// cutting takes, the WAV writer's bytes, and the --decode-sound tool over
// WAV, FLAC and MP3 files made with sox at test time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/sound_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as WAV stores its numbers; v >> 8 already fits one byte. 0x1234 goes in as 0x34,
// 0x12.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Takes exactly four characters and no terminator, so shorter ids must carry their padding: "fmt "
// ends in a space.
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The 16-byte body of a plain fmt chunk. Bytes per second and bytes per frame are derived from the
// other fields: 2 channels of 16 bits at 44100 Hz give 176400 and 4. The arguments are not
// checked, so the tests can also describe layouts the reader must refuse, such as 0 channels or 12
// bits.
Bytes fmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes b;
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, static_cast<std::uint16_t>(channels * bits / 8));
  put16(b, bits);
  return b;
}

// claimed puts a false size in the header while the body stays as it is. 0xFFFFFFFF means "use the
// real size", so that one value cannot itself be claimed; the largest false size is 0xFFFFFFFE.
Bytes chunk(const char* id, const Bytes& body, std::uint32_t claimed = 0xFFFFFFFFu) {
  Bytes b;
  putId(b, id);
  put32(b, claimed == 0xFFFFFFFFu ? static_cast<std::uint32_t>(body.size()) : claimed);
  b.insert(b.end(), body.begin(), body.end());
  // Chunks start on even offsets. The pad byte follows the real body length and is not counted in
  // the size field: a 5-byte body writes size 5 and takes 6 bytes.
  if (body.size() % 2) b.push_back(0);
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes b;
  putId(b, "RIFF");
  put32(b, 0);  // not used by the reader
  putId(b, "WAVE");
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// The smallest complete file, fmt straight before data, for tests that vary only the layout or the
// samples.
Bytes simpleWav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes& data) {
  return riff({chunk("fmt ", fmtBody(tag, channels, rate, bits)), chunk("data", data)});
}

// Calls the reader on memory, so these tests need no files on disk. f is filled with the source's
// own format when the caller asks for it.
bool decode(const Bytes& b, audio::Sound& s, audio::SourceFormat* f = nullptr) {
  return audio::decodeWav(b.data(), b.size(), s, f);
}

// One sample of each layout at 48000 Hz, so resampling keeps it as it is.
TEST(WavReader, SampleLayouts) {
  // sample holds the bytes of one mono frame as they lie in the file, low byte first; expected is
  // the 16-bit value they must become.
  struct Case {
    const char* what;
    std::uint16_t tag, bits;
    Bytes sample;
    int expected;
  };
  // Copies the float's own bit pattern, which matches the file's byte order on a little-endian
  // machine.
  auto f32 = [](float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // 8-bit samples are unsigned around 128, so 255 becomes (255 - 128) × 256 = 32512. Wider
  // integers keep their top 16 bits: 0xFF0000 in 24 bits is -65536, which gives -256. Floats scale
  // by 32767, are cut towards zero (0.5 gives 16383, not 16384) and clamp outside the range.
  const std::vector<Case> cases = {
      {"8-bit 128", 1, 8, {128}, 0},
      {"8-bit 255", 1, 8, {255}, 32512},
      {"8-bit 0", 1, 8, {0}, -32768},
      {"16-bit", 1, 16, {0x34, 0x12}, 0x1234},
      {"16-bit negative", 1, 16, {0x00, 0x80}, -32768},
      {"24-bit", 1, 24, {0x00, 0x34, 0x12}, 0x1234},
      {"24-bit negative", 1, 24, {0x00, 0x00, 0xFF}, -256},
      {"32-bit integer", 1, 32, {0x00, 0x00, 0x34, 0x12}, 0x1234},
      {"float 1.0", 3, 32, f32(1.0f), 32767},
      {"float -2.0", 3, 32, f32(-2.0f), -32768},
      {"float 0.5", 3, 32, f32(0.5f), 16383},
      {"float not a number", 3, 32, f32(NAN), 0},
  };
  for (const Case& c : cases) {
    audio::Sound s;
    ASSERT_TRUE(decode(simpleWav(c.tag, 1, 48000, c.bits, c.sample), s)) << c.what;
    // The one-byte 8-bit and three-byte 24-bit samples are followed by a pad byte, which must not
    // be read as more sound.
    ASSERT_EQ(s.samples.size(), 1u) << c.what;
    EXPECT_EQ(s.samples[0], c.expected) << c.what;
  }
}

TEST(WavReader, ChannelsAreAveraged) {
  Bytes data;
  // One frame of four channels: (1000 + 3000 - 2000 + 6000) / 4 = 2000. The cast keeps the two's
  // complement bits of the negative value.
  for (int v : {1000, 3000, -2000, 6000}) put16(data, static_cast<std::uint16_t>(v));
  audio::Sound s;
  audio::SourceFormat f;
  ASSERT_TRUE(decode(simpleWav(1, 4, 48000, 16, data), s, &f));
  ASSERT_EQ(s.samples.size(), 1u);
  EXPECT_EQ(s.samples[0], 2000);
  // The format reports the file's four channels, although the sound itself is mono by now.
  EXPECT_EQ(f.channels, 4);
  EXPECT_EQ(f.sampleRate, 48000);
}

TEST(WavReader, ChunkWalk) {
  Bytes one;
  put16(one, 500);
  // The extensible form of fmt: tag 0xFFFE says that the real format stands in the sub-format
  // field behind the usual 16 bytes. The puts below bring the body to 26 bytes, and the resize
  // fills it with zeros to the full 40.
  Bytes ext = fmtBody(0xFFFE, 1, 48000, 24);
  put16(ext, 22);  // extension size
  put16(ext, 24);  // valid bits
  put32(ext, 0);   // channel mask
  put16(ext, 1);   // sub-format: PCM
  ext.resize(40, 0);
  // Two bytes short of the full extensible body. The sub-format number itself is still there, so
  // this case shows that the length is checked as well.
  Bytes short38(ext.begin(), ext.begin() + 38);
  const Bytes s24 = {0x00, 0xF4, 0x01};  // 500 in 24 bits
  const Bytes oddList = {'I', 'N', 'F', 'O', 'x'};
  // One file per rule of the chunk walk; ok says whether the reader must accept it.
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
  };
  // Chunks that are not needed are skipped by their size plus padding, so the 5-byte LIST moves
  // the walk on by 6. The size near 4 GiB would wrap a 32-bit offset and send the walk backwards.
  // The rate cases stand on both sides of the limits, 1000 and 384000 Hz. A stereo 16-bit frame
  // takes 4 bytes, so 2 bytes of data hold no whole frame.
  const std::vector<Case> cases = {
      {"odd chunk padded between fmt and data", riff({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("LIST", oddList), chunk("data", one)}), true},
      {"extensible PCM 24-bit", riff({chunk("fmt ", ext), chunk("data", s24)}), true},
      {"extensible with a 38-byte body", riff({chunk("fmt ", short38), chunk("data", s24)}), false},
      {"data before fmt", riff({chunk("data", one), chunk("fmt ", fmtBody(1, 1, 48000, 16))}), false},
      {"data claims more than the file", riff({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("data", one, 4)}), false},
      {"a chunk size near 4 GiB", riff({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("JUNK", one, 0xFFFFFFF8u)}), false},
      {"later fmt overrides", riff({chunk("fmt ", fmtBody(1, 1, 48000, 8)), chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("data", one)}), true},
      {"12-bit", simpleWav(1, 1, 48000, 12, one), false},
      {"float 64-bit", simpleWav(3, 1, 48000, 64, Bytes(8, 0)), false},
      {"a-law", simpleWav(6, 1, 48000, 8, one), false},
      {"no channels", simpleWav(1, 0, 48000, 16, one), false},
      {"rate 0", simpleWav(1, 1, 0, 16, one), false},
      {"rate 999", simpleWav(1, 1, 999, 16, one), false},
      {"rate 1000", simpleWav(1, 1, 1000, 16, Bytes(200, 0)), true},
      {"rate 384000", simpleWav(1, 1, 384000, 16, Bytes(200, 0)), true},
      {"rate 384001", simpleWav(1, 1, 384001, 16, Bytes(200, 0)), false},
      {"no data chunk", riff({chunk("fmt ", fmtBody(1, 1, 48000, 16))}), false},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
      {"too short", Bytes{'R', 'I', 'F', 'F'}, false},
      {"a partial frame only", simpleWav(1, 2, 48000, 16, Bytes{1, 2}), false},
  };
  for (const Case& c : cases) {
    audio::Sound s;
    // A marker value: the reader may replace it only when it succeeds, which is checked below for
    // each refused file.
    s.samples = {7};
    const bool ok = decode(c.file, s);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!ok) {
      EXPECT_EQ(s.samples, std::vector<std::int16_t>{7}) << c.what << ": a failed read left the sound alone";
    }
  }
}

TEST(WavReader, RefusesMoreThanThirtyMinutes) {
  // 8-bit mono at 1000 Hz: 30 minutes is 1,800,000 bytes. (Decoding all 30
  // minutes would make 86 million samples; one frame over is refused first.)
  audio::Sound s;
  // One byte is one frame here, so 1,800,001 bytes is a single frame over the limit. 128 is
  // silence in 8-bit samples.
  EXPECT_FALSE(decode(simpleWav(1, 1, 1000, 8, Bytes(1800001, 128)), s));
  EXPECT_TRUE(decode(simpleWav(1, 1, 1000, 8, Bytes(60000, 128)), s));
  // 60,000 frames at 1000 Hz last 60 seconds, and each second becomes 48,000 samples.
  EXPECT_EQ(s.samples.size(), 60u * 48000u);
}

TEST(Resampling, LengthsAndValues) {
  audio::Sound s;
  // 44100 stereo frames at 44100 Hz (as means) become 48000 samples.
  ASSERT_TRUE(audio::resampleTo48k(std::vector<float>(44100, 100.0f), 44100, s));
  EXPECT_EQ(s.samples.size(), 48000u);
  ASSERT_TRUE(audio::resampleTo48k({5.0f}, 48000, s));
  EXPECT_EQ(s.samples.size(), 1u);
  // One frame at 96000 Hz is half an output sample, which rounds down to none. A result without
  // samples counts as a failure, as do empty input and rate 0.
  EXPECT_FALSE(audio::resampleTo48k({5.0f}, 96000, s));
  EXPECT_FALSE(audio::resampleTo48k({}, 48000, s));
  EXPECT_FALSE(audio::resampleTo48k({5.0f}, 0, s));
  // 96000 Hz is halved by taking every other sample; 24000 Hz interpolates.
  ASSERT_TRUE(audio::resampleTo48k({0, 10, 20, 30}, 96000, s));
  EXPECT_EQ(s.samples, (std::vector<std::int16_t>{0, 20}));
  ASSERT_TRUE(audio::resampleTo48k({0, 100}, 24000, s));
  // Output positions fall at 0, 0.5, 1 and 1.5 of the input. The last one has no right neighbour
  // to blend with, so the final sample is held.
  EXPECT_EQ(s.samples, (std::vector<std::int16_t>{0, 50, 100, 100}));
  // Clamped and cut towards zero; not-a-number is silence.
  ASSERT_TRUE(audio::resampleTo48k({40000.0f, -40000.0f, -1.7f, NAN}, 48000, s));
  EXPECT_EQ(s.samples, (std::vector<std::int16_t>{32767, -32768, -1, 0}));
}

TEST(Normalise, ScalesTheLoudestSampleToThePeak) {
  audio::Sound s;
  s.samples = {16384, -8192, 0};
  audio::normalise(s, 0.8f);
  // The target peak is 0.8 × 32767 = 26213.6, cut to 26213. The other samples scale by the same
  // factor, and -13106.8 is cut towards zero to -13106.
  EXPECT_EQ(s.samples, (std::vector<std::int16_t>{26213, -13106, 0}));
  audio::Sound silent;
  silent.samples = {0, 0};
  audio::normalise(silent, 0.8f);
  // With a loudest sample of 0 there is no factor to scale by, so silence has to come back
  // unchanged.
  EXPECT_EQ(silent.samples, (std::vector<std::int16_t>{0, 0}));
}

// A sound of silence with noises (full scale) at the given windows of 10 ms.
audio::Sound noises(std::size_t totalMs, const std::vector<std::pair<std::size_t, std::size_t>>& bursts) {
  audio::Sound s;
  // 48 samples make a millisecond at 48000 Hz. Each burst is a start and a length in milliseconds
  // and must end within totalMs, since the loop below writes without a bounds check.
  s.samples.assign(totalMs * 48, 0);
  for (auto [fromMs, lengthMs] : bursts) {
    // The sign flips at each sample, so any stretch of a burst reaches the same level: even
    // indices are -20000, odd ones 20000.
    for (std::size_t i = fromMs * 48; i < (fromMs + lengthMs) * 48; ++i) s.samples[i] = (i % 2) ? 20000 : -20000;
  }
  return s;
}

TEST(SplitTakes, RunsOfLoudWindows) {
  // Silence: one take, the whole sound.
  const audio::Sound silent = noises(500, {});
  // The arguments are the sound, the loudness threshold and the most takes to return.
  auto takes = audio::splitTakes(silent, 0.12f, 12);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0].samples.size(), silent.samples.size());
  // Two 100 ms noises 50 ms apart are one take.
  takes = audio::splitTakes(noises(1000, {{100, 100}, {250, 100}}), 0.12f, 12);
  ASSERT_EQ(takes.size(), 1u);
  // The noises cover 100 to 350 ms with the short gap left in, so the take is 250 ms plus the 20
  // ms lead and the 70 ms tail: 340 ms, or 16320 samples.
  EXPECT_EQ(takes[0].samples.size(), (20 + 250 + 70) * 48u);
  // 300 ms apart: two takes, 20 ms before the first loud window to 70 ms
  // after the end of the last.
  const audio::Sound two = noises(1200, {{100, 100}, {500, 100}});
  takes = audio::splitTakes(two, 0.12f, 12);
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[0].samples.size(), (20 + 100 + 70) * 48u);
  EXPECT_EQ(takes[1].samples.size(), (20 + 100 + 70) * 48u);
  // The take begins at 80 ms, so its sample at 20 ms is the first one of the noise. This pins
  // where the cut falls, not just how long it is.
  EXPECT_EQ(takes[0].samples[20 * 48], two.samples[100 * 48]);
  // A noise shorter than 60 ms is no take; alone it gives the whole sound.
  takes = audio::splitTakes(noises(500, {{100, 50}}), 0.12f, 12);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0].samples.size(), 500 * 48u);
  // Never more than the maximum: the later noises are dropped.
  takes = audio::splitTakes(noises(2000, {{100, 100}, {500, 100}, {900, 100}, {1300, 100}}), 0.12f, 2);
  ASSERT_EQ(takes.size(), 2u);
  // Index 4800 is even, so the first noise starts at -20000.
  EXPECT_EQ(takes[0].samples[20 * 48], 20000 * ((100 * 48) % 2 ? 1 : -1));
  // A quiet run (below 0.2 of the peak) is refused.
  audio::Sound quiet = noises(1200, {{100, 100}, {500, 100}});
  // 20000 / 8 is 2500, or 0.125 of the peak, which is under the 0.2 a run has to reach. Only the
  // first noise is left as a take.
  for (std::size_t i = 500 * 48; i < 600 * 48; ++i) quiet.samples[i] /= 8;
  EXPECT_EQ(audio::splitTakes(quiet, 0.12f, 12).size(), 1u);
  // A sound with no samples gives no takes at all, unlike silence, which gives itself.
  EXPECT_TRUE(audio::splitTakes(audio::Sound{}, 0.12f, 12).empty());
}

// The process id keeps test programs running at the same time out of each other's files, and the
// name does the same for the tests within one. The folder may already exist and still hold files,
// since nothing here empties it.
fs::path scratch(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("orvane_sound_" + std::to_string(::getpid())) / name;
  fs::create_directories(dir);
  return dir;
}

// Binary mode keeps each byte as it is. A file that cannot be opened gives an empty vector, which
// the callers notice by size or comparison.
Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WavWriter, BytesAsLaidOut) {
  const fs::path dir = scratch("writer");
  audio::Sound s;
  s.samples = {1, -2, 32767};
  ASSERT_TRUE(audio::writeWav((dir / "a.wav").string(), s, 48000));
  // The RIFF size is 42: 36 bytes of header after that field plus 6 of samples. 0x80, 0xBB is
  // 48000 and 0x00, 0x77, 0x01 is 96000 bytes per second. -2 is stored as 0xFE, 0xFF.
  const Bytes expected = {'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                          1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0, 2, 0, 16, 0,
                          'd', 'a', 't', 'a', 6, 0, 0, 0, 1, 0, 0xFE, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(readBytes(dir / "a.wav"), expected);
  // The writer fills a .tmp file beside the target and renames it at the end, so none may be left
  // after success.
  EXPECT_FALSE(fs::exists(dir / "a.wav.tmp"));
  ASSERT_TRUE(audio::writeWav((dir / "empty.wav").string(), audio::Sound{}, 22050));
  const Bytes empty = readBytes(dir / "empty.wav");
  // No samples is still a valid file: the 44-byte header alone, with a data size of 0.
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(empty[40], 0);
  EXPECT_EQ(empty[24], 0x22);  // 22050 = 0x5622
  // Round trip through the reader.
  audio::Sound back;
  // The file is at 48000 Hz already, so reading does not resample and the samples must match
  // exactly.
  ASSERT_TRUE(audio::readWav((dir / "a.wav").string(), back));
  EXPECT_EQ(back.samples, s.samples);
}

TEST(WavWriter, AFailedWriteLeavesTheOldFile) {
  const fs::path dir = scratch("writer_fail");
  audio::Sound s;
  s.samples = {1, 2, 3};
  EXPECT_FALSE(audio::writeWav((dir / "missing" / "a.wav").string(), s, 48000));
  // The writer must not create missing folders on the way to its target.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // The target is a folder: the rename fails, the temporary is removed.
  fs::create_directories(dir / "taken.wav");
  EXPECT_FALSE(audio::writeWav((dir / "taken.wav").string(), s, 48000));
  EXPECT_FALSE(fs::exists(dir / "taken.wav.tmp"));
  EXPECT_TRUE(fs::is_directory(dir / "taken.wav"));
}

// --- the tool mode over files made with sox --------------------------------

bool haveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// Gives the command's exit code, or -1 when it did not exit normally. A crash therefore cannot
// pass for one of the codes 0, 2 or 3 the tests expect.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and shell signs in the path literal. The path must not contain a
// single quote itself.
std::string quoted(const fs::path& p) {
  std::string q(1, '\'');
  q += p.string();
  q += '\'';
  return q;
}

// Runs the real program as a user would, with as many paths as the test wants, so wrong argument
// counts can be tried too. Its output is thrown away; only the exit code matters.
int decodeTool(const std::vector<fs::path>& args) {
  std::string command = quoted(fs::path(ORVANE_PROGRAM_DIR) / "orvane") + " --decode-sound";
  for (const auto& a : args) {
    command += ' ';
    command += quoted(a);
  }
  return run(command + " >/dev/null 2>&1");
}

struct Decoded {
  std::uint32_t rate = 0;
  std::vector<std::int16_t> samples;
};

// Reads the tool's output by fixed offsets instead of through the audio reader, so a mistake
// shared by reader and writer would not hide. It relies on the 44-byte header pinned in
// BytesAsLaidOut. A shorter file leaves rate at 0, which no test expects.
Decoded readOutput(const fs::path& p) {
  const Bytes b = readBytes(p);
  Decoded d;
  if (b.size() < 44) return d;
  d.rate = b[24] | (b[25] << 8) | (b[26] << 16) | (b[27] << 24);
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) d.samples.push_back(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)));
  return d;
}

TEST(DecodeSoundTool, FilesMadeWithSox) {
  if (!haveSox()) GTEST_SKIP() << "sox is not installed (tools/setup.sh installs it)";
  const fs::path dir = scratch("tool");
  struct Case {
    const char* name;
    const char* layout;  // sox output options
    // False for MP3, whose encoder pads the sound, so that its length and peak are compared with
    // wider margins.
    bool exactLength;
  };
  const std::vector<Case> cases = {
      {"u8.wav", "-c 2 -b 8 -e unsigned-integer", true},
      {"s16.wav", "-c 2 -b 16 -e signed-integer", true},
      {"s24.wav", "-c 2 -b 24 -e signed-integer", true},  // sox writes it as extensible
      {"s32.wav", "-c 2 -b 32 -e signed-integer", true},
      {"f32.wav", "-c 2 -b 32 -e floating-point", true},
      {"quad.wav", "-c 4 -b 16 -e signed-integer", true},  // extensible, four channels
      {"s16.flac", "-c 2 -b 16", true},
      {"s24.flac", "-c 1 -b 24", true},
      {"joint.mp3", "-c 2", false},
  };
  for (const Case& c : cases) {
    const fs::path in = dir / c.name, out = dir / (std::string(c.name) + ".out.wav");
    // Half a second at 44100 Hz is 22050 frames, which become 24000 samples at 48000 Hz. Volume
    // 0.5 puts the peak near 16384.
    ASSERT_EQ(run("sox -n -r 44100 " + std::string(c.layout) + " " + quoted(in) + " synth 0.5 sine 440 vol 0.5"), 0)
        << c.name;
    ASSERT_EQ(decodeTool({in, out}), 0) << c.name;
    const Decoded d = readOutput(out);
    EXPECT_EQ(d.rate, 48000u) << c.name;
    if (c.exactLength) {
      EXPECT_EQ(d.samples.size(), 24000u) << c.name;
    } else {
      EXPECT_NEAR(static_cast<double>(d.samples.size()), 24000.0, 2500.0) << c.name;
    }
    // Lossy MP3 loses a little of the peak and adds the encoder's delay.
    int peak = 0;
    for (std::int16_t v : d.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_NEAR(peak, 16384, c.exactLength ? 300 : 1200) << c.name;
    // 440 Hz crosses zero 880 times a second (counted over the middle half).
    const std::size_t from = d.samples.size() / 4, to = d.samples.size() * 3 / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) crossings += (d.samples[i - 1] < 0) != (d.samples[i] < 0);
    // The middle half of 24000 samples lasts 0.25 s and holds about 220 crossings, or 880 a
    // second. One crossing more or less moves the figure by 4. The max avoids dividing by zero
    // when the output is empty.
    EXPECT_NEAR(crossings * 48000.0 / std::max<std::size_t>(to - from, 1), 880.0, 10.0) << c.name;
  }
  // The ending picks the reader in any letter case; anything else is WAV.
  fs::copy_file(dir / "joint.mp3", dir / "LOUD.MP3", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "s16.flac", dir / "mixed.Flac", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "s16.wav", dir / "wave.ogg", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "joint.mp3", dir / "mp3.wav", fs::copy_options::overwrite_existing);
  audio::Sound s;
  audio::SourceFormat f;
  EXPECT_TRUE(audio::loadSound((dir / "LOUD.MP3").string(), s, &f));
  // The format reports the rate of the file, not the 48000 Hz of the loaded sound.
  EXPECT_EQ(f.sampleRate, 44100);
  EXPECT_TRUE(audio::loadSound((dir / "mixed.Flac").string(), s, &f));
  EXPECT_EQ(f.channels, 2);
  EXPECT_TRUE(audio::loadSound((dir / "wave.ogg").string(), s));
  // MP3 data under a .wav name goes to the WAV reader, which finds no RIFF header; the content is
  // not used to pick another reader.
  EXPECT_FALSE(audio::loadSound((dir / "mp3.wav").string(), s));
}

TEST(DecodeSoundTool, ExitCodes) {
  const fs::path dir = scratch("codes");
  audio::Sound s;
  s.samples = {100, 200, 300};
  ASSERT_TRUE(audio::writeWav((dir / "ok.wav").string(), s, 48000));
  EXPECT_EQ(decodeTool({dir / "ok.wav", dir / "out.wav"}), 0);
  EXPECT_EQ(readOutput(dir / "out.wav").samples, s.samples);
  // Code 2 covers both a wrong number of paths and input that cannot be read; code 3 means the
  // input was good but the output could not be written.
  EXPECT_EQ(decodeTool({dir / "ok.wav"}), 2);
  EXPECT_EQ(decodeTool({}), 2);
  EXPECT_EQ(decodeTool({dir / "missing.wav", dir / "out2.wav"}), 2);
  // Reading comes before writing, so a failed read must leave no output file behind.
  EXPECT_FALSE(fs::exists(dir / "out2.wav"));
  EXPECT_EQ(decodeTool({dir / "ok.wav", dir / "no_folder" / "out.wav"}), 3);
}

// Damaged and hostile files end in code 2, never a crash or a hang.
TEST(DecodeSoundTool, HostileFilesAreRefused) {
  const fs::path dir = scratch("hostile");
  // The fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 g(7);
  Bytes noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(g());
  auto write = [&](const char* name, const Bytes& b) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the tool opens it.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return dir / name;
  };
  Bytes cut = simpleWav(1, 2, 44100, 16, Bytes(4000, 1));
  // 4044 bytes are cut to 2022, while the data chunk still claims 4000.
  cut.resize(cut.size() / 2);
  Bytes flacLike = {'f', 'L', 'a', 'C'};
  flacLike.insert(flacLike.end(), noise.begin(), noise.end());
  // Empty files and noise go to each of the three readers. The others get past the first check and
  // fail later: a true FLAC mark before noise, a data size of 0xFFFFFFFE over 2 bytes, and a rate
  // far above 384000 Hz.
  const std::vector<fs::path> files = {
      write("empty.wav", {}),          write("empty.mp3", {}),        write("empty.flac", {}),
      write("noise.wav", noise),       write("noise.mp3", noise),     write("noise.flac", noise),
      write("cut.wav", cut),           write("flac_head.flac", flacLike),
      write("huge_chunk.wav", riff({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("data", Bytes{1, 2}, 0xFFFFFFFFu - 1)})),
      write("rate.wav", simpleWav(1, 1, 4000000, 16, Bytes(64, 1))),
  };
  for (const fs::path& f : files) EXPECT_EQ(decodeTool({f, dir / "out.wav"}), 2) << f.filename();
}

// Files over 512 MiB are refused (a sparse file: nothing is written or read).
TEST(SoundFiles, RefusesFilesOverTheSizeLimit) {
  const fs::path dir = scratch("size");
  audio::Sound s;
  s.samples = {1, 2};
  ASSERT_TRUE(audio::writeWav((dir / "big.wav").string(), s, 48000));
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(audio::readWholeFile((dir / "big.wav").string(), bytes));
  // 44 bytes of header and two samples of 2 bytes.
  EXPECT_EQ(bytes.size(), 48u);
  // Growing the file leaves its header valid, so the size alone is the reason to refuse it.
  fs::resize_file(dir / "big.wav", audio::kMaxFileBytes + 1);
  EXPECT_FALSE(audio::readWholeFile((dir / "big.wav").string(), bytes));
  // A refused read leaves the caller's buffer as it was; the same holds for the sound below.
  EXPECT_EQ(bytes.size(), 48u);
  EXPECT_FALSE(audio::loadSound((dir / "big.wav").string(), s));
  EXPECT_EQ(s.samples, (std::vector<std::int16_t>{1, 2}));
  fs::remove(dir / "big.wav");
}

// A FLAC header that claims 2^36 − 1 frames is not believed: the frames
// that are there decode, and nothing is allocated for the claim.
TEST(FlacReader, DecodesBlockByBlockWhateverTheHeaderClaims) {
  if (!haveSox()) GTEST_SKIP() << "sox is not installed (tools/setup.sh installs it)";
  const fs::path dir = scratch("flac_claim");
  ASSERT_EQ(run("sox -n -r 48000 -c 1 -b 16 " + quoted(dir / "a.flac") + " synth 0.25 sine 300 vol 0.5"), 0);
  Bytes b = readBytes(dir / "a.flac");
  // The mark takes 4 bytes, the first block's header 4 and its stream information 34, so the bytes
  // changed below lie inside that block.
  ASSERT_GT(b.size(), 42u);
  ASSERT_EQ(std::memcmp(b.data(), "fLaC", 4), 0);
  // The frame count has 36 bits: the low half of byte 21 and the whole of bytes 22 to 25. The high
  // half of byte 21 belongs to the sample size and has to stay, or the file would describe another
  // layout.
  b[21] |= 0x0F;
  for (int i = 22; i < 26; ++i) b[i] = 0xFF;
  audio::Sound s;
  ASSERT_TRUE(audio::decodeFlac(b.data(), b.size(), s));
  // 0.25 s at 48000 Hz, counted from the frames really decoded.
  EXPECT_EQ(s.samples.size(), 12000u);
  // Unknown length (0) in the header reads as well.
  for (int i = 21; i < 26; ++i) b[i] = i == 21 ? (b[i] & 0xF0) : 0;
  ASSERT_TRUE(audio::decodeFlac(b.data(), b.size(), s));
  EXPECT_EQ(s.samples.size(), 12000u);
}

}  // namespace
