/*
 * Reads WAV, MP3 and FLAC into the game's mono 16-bit 48000 Hz sounds, and offers tools to level,
 * split and write them. loadSound picks a reader by file extension; the file is read whole into
 * memory, and its decoder averages the channels into floats on the 16-bit scale. finishDecode then
 * resamples those and replaces the caller's sound only when everything worked. normalise,
 * splitTakes and writeWav work on finished sounds and don't depend on how they were loaded.
 */
#include "audio/sound_files.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace audio {

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint16_t u16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32At(const std::uint8_t* p) {
  // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
  // not fit in an int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Only the text is lowered, so the suffix must be given in lower case.
bool endsWithNoCase(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes above 127 can be.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[text.size() - n + i])));
    if (c != suffix[i]) return false;
  }
  return true;
}

bool rateAllowed(std::uint64_t rate) { return rate >= kMinSourceRate && rate <= kMaxSourceRate; }
// Multiplying the limit by the rate avoids a division, so a partial second over the limit isn't
// rounded away.
bool lengthAllowed(std::uint64_t frames, std::uint64_t rate) { return frames <= kMaxSourceSeconds * rate; }

// The readers decode into `mono` and finish here, so a failure anywhere
// leaves the caller's sound untouched.
bool finishDecode(const std::vector<float>& mono, std::uint32_t rate, int channels, Sound& out,
                  SourceFormat* format) {
  Sound made;
  if (!resampleTo48k(mono, rate, made)) return false;
  out = std::move(made);
  // format may be null. It reports the source's rate and channel count, not those of the converted
  // sound.
  if (format) *format = {static_cast<int>(rate), channels};
  return true;
}

using DecodeFn = bool (*)(const std::uint8_t*, std::size_t, Sound&, SourceFormat*);

bool readWith(DecodeFn decode, const std::string& path, Sound& out, SourceFormat* format) {
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(path, bytes)) return false;
  return decode(bytes.data(), bytes.size(), out, format);
}

}  // namespace

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  // Refused by its size before a byte is read; the count while reading
  // catches a file that grows meanwhile.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size means nothing when ec is set, so the error is tested first; fopen then decides
  // whether the file can be read.
  if (!ec && size > kMaxFileBytes) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<std::uint8_t> data;
  std::uint8_t piece[65536];
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, f);
    if (got > 0) {
      if (data.size() + got > kMaxFileBytes) {
        ok = false;
        break;
      }
      data.insert(data.end(), piece, piece + got);
    }
    // A short read is either the end or an error, and ferror tells which. A file of exactly 65536
    // bytes needs a second read that returns 0.
    if (got < sizeof piece) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  // The caller's bytes change only on success. An empty file succeeds here with no bytes, and the
  // decoders refuse it.
  if (ok) bytes = std::move(data);
  return ok;
}

bool loadSound(const std::string& path, Sound& out, SourceFormat* format) {
  if (endsWithNoCase(path, ".mp3")) return readMp3(path, out, format);
  if (endsWithNoCase(path, ".flac")) return readFlac(path, out, format);
  // Any other extension, or none, is tried as WAV, whose header check then refuses what isn't.
  return readWav(path, out, format);
}

bool readWav(const std::string& path, Sound& out, SourceFormat* format) {
  return readWith(&decodeWav, path, out, format);
}
bool readMp3(const std::string& path, Sound& out, SourceFormat* format) {
  return readWith(&decodeMp3, path, out, format);
}
bool readFlac(const std::string& path, Sound& out, SourceFormat* format) {
  return readWith(&decodeFlac, path, out, format);
}

// ---------------------------------------------------------------------------
// WAV
// ---------------------------------------------------------------------------

bool decodeWav(const std::uint8_t* data, std::size_t size, Sound& out, SourceFormat* format) {
  // Walks the chunks after the 12-byte header until it meets the data chunk. The size field in
  // bytes 4 to 7 isn't consulted; each chunk is checked against the real buffer size instead.
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
  bool haveFmt = false;
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  // 64 bits wide, so adding a 32-bit chunk size can't wrap past the bounds checks.
  std::uint64_t pos = 12;
  for (;;) {
    // Also the way out when no data chunk turns up. Padding can carry pos one past the end, so
    // that is tested before the subtraction.
    if (pos > size || size - pos < 8) return false;
    const std::uint8_t* head = data + pos;
    const std::uint64_t chunkSize = u32At(head + 4);
    const std::uint64_t body = pos + 8;
    if (body + chunkSize > size) return false;
    const std::uint8_t* b = data + body;
    if (std::memcmp(head, "fmt ", 4) == 0 && chunkSize >= 16) {
      tag = u16At(b);
      channels = u16At(b + 2);
      rate = u32At(b + 4);
      bits = u16At(b + 14);
      // Tag 0xFFFE marks the extensible layout, where the real format tag is the first two bytes
      // of the sub-format at offset 24.
      if (tag == 0xFFFE && chunkSize >= 40) tag = u16At(b + 24);
      haveFmt = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      // The samples can't be interpreted without the format, so a data chunk that comes first is
      // refused.
      if (!haveFmt) return false;
      const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool ieee = tag == 3 && bits == 32;
      if (!(pcm || ieee) || channels < 1 || !rateAllowed(rate)) return false;
      const std::uint64_t bytesPer = bits / 8;
      const std::uint64_t frameBytes = bytesPer * channels;
      // A partial frame at the end is dropped: 10 bytes of 4-byte frames give 2 frames. The checks
      // above keep frameBytes from being zero.
      const std::uint64_t frames = chunkSize / frameBytes;
      if (!lengthAllowed(frames, rate)) return false;
      std::vector<float> mono(frames);
      for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint8_t* p = b + i * frameBytes;
        float sum = 0.0f;
        for (std::uint16_t c = 0; c < channels; ++c, p += bytesPer) {
          float v = 0.0f;
          if (ieee) {
            float f;
            std::memcpy(&f, p, 4);
            // Not-a-number becomes silence here so that it can't spoil the other channels' sum.
            // Values beyond ±1 pass through and are clamped in resampleTo48k.
            v = std::isnan(f) ? 0.0f : f * 32767.0f;
          } else if (bits == 8) {
            // 8-bit WAV is unsigned with silence at 128, so 0 becomes -32768 and 255 becomes
            // 32512.
            v = static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
          } else if (bits == 16) {
            v = static_cast<float>(static_cast<std::int16_t>(u16At(p)));
          } else if (bits == 24) {
            std::int32_t s = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
            // Extends the sign of 24 bits: 0xFFFFFF is 16777215, less 16777216 gives -1. Dividing
            // by 256 then keeps the low byte as a fraction.
            if (s & 0x800000) s -= 0x1000000;
            v = static_cast<float>(s) / 256.0f;
          } else {
            v = static_cast<float>(static_cast<std::int32_t>(u32At(p))) * (1.0f / 65536.0f);
          }
          sum += v;
        }
        // Averaging rather than adding keeps full-scale stereo within the 16-bit range.
        mono[i] = sum / static_cast<float>(channels);
      }
      return finishDecode(mono, rate, channels, out, format);
    }
    // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by 6.
    pos = body + chunkSize + (chunkSize & 1);
  }
}

// ---------------------------------------------------------------------------
// MP3 through libmpg123, fed from memory
// ---------------------------------------------------------------------------

namespace {

// A cursor over bytes it doesn't own, shared by the MP3 and FLAC callbacks. They keep pos at or
// below size, so size - pos can't wrap.
struct MemoryReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// Returning 0 once the bytes run out is how libmpg123 learns of the end.
mpg123_ssize_t memRead(void* handle, void* buffer, size_t bytes) {
  auto* r = static_cast<MemoryReader*>(handle);
  const std::size_t n = std::min(bytes, r->size - r->pos);
  std::memcpy(buffer, r->data + r->pos, n);
  r->pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t memSeek(void* handle, off_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(handle);
  long long base = 0;
  if (whence == SEEK_CUR) base = static_cast<long long>(r->pos);
  if (whence == SEEK_END) base = static_cast<long long>(r->size);
  const long long to = base + static_cast<long long>(offset);
  // Seeking exactly to the end is allowed. A target outside the data fails and leaves pos where it
  // was.
  if (to < 0 || to > static_cast<long long>(r->size)) return -1;
  r->pos = static_cast<std::size_t>(to);
  return static_cast<off_t>(to);
}

// Owns the decoder handle, so each early return in decodeMp3 closes and frees it.
struct Mpg123Handle {
  mpg123_handle* h = nullptr;
  ~Mpg123Handle() {
    if (h) {
      mpg123_close(h);
      mpg123_delete(h);
    }
  }
};

}  // namespace

bool decodeMp3(const std::uint8_t* data, std::size_t size, Sound& out, SourceFormat* format) {
  static std::once_flag once;
  // The library's set-up is process-wide, so it runs once even if several threads decode at the
  // same time.
  std::call_once(once, [] { mpg123_init(); });
  if (!data || size == 0) return false;
  Mpg123Handle mh;
  int err = MPG123_OK;
  mh.h = mpg123_new(nullptr, &err);
  if (!mh.h) return false;
  // The library prints its complaints about damaged frames unless told not to.
  mpg123_param(mh.h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Clears the accepted formats, then allows float output at each rate the library supports. The
  // read loop relies on this, as it treats the buffer as floats; the change to 48000 Hz is left to
  // finishDecode.
  mpg123_format_none(mh.h);
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i) {
    mpg123_format(mh.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  MemoryReader reader{data, size, 0};
  if (mpg123_replace_reader_handle(mh.h, &memRead, &memSeek, nullptr) != MPG123_OK) return false;
  if (mpg123_open_handle(mh.h, &reader) != MPG123_OK) return false;

  std::vector<float> mono;
  long rate = 0;
  int channels = 0, encoding = 0;
  std::uint32_t firstRate = 0;
  int firstChannels = 0;
  std::vector<float> buffer(8192);
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(mh.h, buffer.data(), buffer.size() * sizeof(float), &done);
    // This result comes before the first samples and needs another read. The first format sets the
    // rate and channels reported to the caller, while channels is refreshed each time because the
    // averaging below needs the current count.
    if (r == MPG123_NEW_FORMAT) {
      mpg123_getformat(mh.h, &rate, &channels, &encoding);
      if (firstRate == 0) {
        // A negative rate is raised to 0 before the unsigned cast, so the range check refuses it.
        if (!rateAllowed(static_cast<std::uint64_t>(std::max(rate, 0L)))) return false;
        firstRate = static_cast<std::uint32_t>(rate);
        firstChannels = channels;
      }
      continue;
    }
    if (channels > 0 && done > 0) {
      const std::size_t frames = done / (sizeof(float) * static_cast<std::size_t>(channels));
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += buffer[f * channels + c];
        mono.push_back(sum / static_cast<float>(channels) * 32767.0f);
      }
      // Checked after every read, so an overlong stream stops early instead of filling memory.
      if (!lengthAllowed(mono.size(), firstRate)) return false;
    }
    // Tested after the samples are stored, so those delivered along with the end or an error are
    // kept. A damaged file thus yields what was decoded before the damage.
    if (r != MPG123_OK) break;  // the end, or a stream it cannot go on with
  }
  if (mono.empty() || firstRate == 0 || firstChannels == 0) return false;
  return finishDecode(mono, firstRate, firstChannels, out, format);
}

// ---------------------------------------------------------------------------
// FLAC through libFLAC, one block at a time
// ---------------------------------------------------------------------------

namespace {

// What libFLAC's callbacks share through their client pointer. refused records that flacWrite
// turned the stream down, so decodeFlac drops samples already gathered.
struct FlacClient {
  MemoryReader in;
  std::vector<float> mono;
  std::uint32_t rate = 0;
  int channels = 0;
  bool refused = false;
};

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
  auto* c = static_cast<FlacClient*>(client);
  if (c->in.pos >= c->in.size) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  // *bytes holds the buffer's capacity on entry and the count delivered on return.
  const std::size_t n = std::min(*bytes, c->in.size - c->in.pos);
  std::memcpy(buffer, c->in.data + c->in.pos, n);
  c->in.pos += n;
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flacSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
  auto* c = static_cast<FlacClient*>(client);
  if (offset > c->in.size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  c->in.pos = static_cast<std::size_t>(offset);
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus flacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
  *offset = static_cast<FlacClient*>(client)->in.pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
  *length = static_cast<FlacClient*>(client)->in.size;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacEof(const FLAC__StreamDecoder*, void* client) {
  auto* c = static_cast<FlacClient*>(client);
  return c->in.pos >= c->in.size;
}

// Receives one decoded block with a separate array per channel, and appends its average to mono.
// The first frame sets the rate and channel count for the whole sound, as the metadata is ignored.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* client) {
  auto* c = static_cast<FlacClient*>(client);
  const unsigned channels = frame->header.channels;
  const unsigned bits = frame->header.bits_per_sample;
  if (c->rate == 0) {
    if (!rateAllowed(frame->header.sample_rate) || channels == 0) {
      c->refused = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    c->rate = frame->header.sample_rate;
    c->channels = static_cast<int>(channels);
  }
  if (bits == 0 || bits > 32 || channels == 0) {
    c->refused = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // A sample left-justified in 32 bits, then scaled by 2^-16.
  const float scale = std::ldexp(1.0f, 16 - static_cast<int>(bits));
  const unsigned n = frame->header.blocksize;
  for (unsigned i = 0; i < n; ++i) {
    float sum = 0.0f;
    // 16-bit samples have a scale of 1 and pass unchanged; 24-bit ones have 1/256, so 8388607
    // becomes just under 32768.
    for (unsigned ch = 0; ch < channels; ++ch) sum += static_cast<float>(buffer[ch][i]) * scale;
    c->mono.push_back(sum / static_cast<float>(channels));
  }
  // Checked once per block, so mono outgrows the limit by less than one block.
  if (!lengthAllowed(c->mono.size(), c->rate)) {
    c->refused = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
// libFLAC requires an error callback. Ignoring the error lets decoding go on to later frames.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

}  // namespace

bool decodeFlac(const std::uint8_t* data, std::size_t size, Sound& out, SourceFormat* format) {
  if (!data || size == 0) return false;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) return false;
  FlacClient client;
  client.in = {data, size, 0};
  bool ok = FLAC__stream_decoder_init_stream(decoder, &flacRead, &flacSeek, &flacTell, &flacLength, &flacEof,
                                              &flacWrite, &flacMetadata, &flacError,
                                              &client) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
  // The result isn't tested here; what the client gathered, and its refused flag, decide below.
  if (ok) FLAC__stream_decoder_process_until_end_of_stream(decoder);
  // Finish and delete also run after a failed start, so the decoder is freed on every path past
  // its creation.
  FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  if (!ok || client.refused || client.mono.empty()) return false;
  return finishDecode(client.mono, client.rate, client.channels, out, format);
}

// ---------------------------------------------------------------------------
// Resampling, loudness, takes, writing
// ---------------------------------------------------------------------------

bool resampleTo48k(const std::vector<float>& in, std::uint32_t rate, Sound& out) {
  if (in.empty() || rate == 0) return false;
  // Linear interpolation: each output sample reads the input at i · step. At 24000 Hz the step is
  // 0.5, so output 3 reads position 1.5, halfway between inputs 1 and 2. Multiplying instead of
  // adding up steps keeps rounding errors from building.
  const double step = static_cast<double>(rate) / 48000.0;
  // floor(length / step), in whole numbers so 44100 frames at 44100 Hz give 48000.
  const std::uint64_t n = static_cast<std::uint64_t>(in.size()) * 48000u / rate;
  std::vector<std::int16_t> samples(n);
  const std::size_t last = in.size() - 1;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) * step;
    const std::size_t i0 = std::min(static_cast<std::size_t>(p), last);
    // Past the final input sample both neighbours are that sample, so the end is held rather than
    // read out of bounds.
    const std::size_t i1 = std::min(i0 + 1, last);
    const float frac = static_cast<float>(p - static_cast<double>(i0));
    float a = in[i0], b = in[i1];
    if (std::isnan(a)) a = 0.0f;
    if (std::isnan(b)) b = 0.0f;
    float v = a + (b - a) * frac;
    if (std::isnan(v)) v = 0.0f;  // inf - inf
    // The clamp must precede the cast, since converting an out-of-range float to an integer is
    // undefined.
    samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
  // A very short input can round down to nothing: one frame at 96000 Hz gives 0 samples.
  if (samples.empty()) return false;
  out.samples = std::move(samples);
  return true;
}

// Scales the sound so its loudest sample reaches peak, a fraction of full scale. With peak 0.5 and
// a loudest sample of 8000 the factor is about 2.05.
void normalise(Sound& sound, float peak) {
  if (sound.samples.empty()) return;
  // Starting at 1 avoids a division by zero for a silent sound.
  int m = 1;
  for (std::int16_t s : sound.samples) m = std::max(m, std::abs(static_cast<int>(s)));
  const float factor = peak * 32767.0f / static_cast<float>(m);
  for (std::int16_t& s : sound.samples) {
    s = static_cast<std::int16_t>(std::clamp(static_cast<float>(s) * factor, -32768.0f, 32767.0f));
  }
}

// Cuts a recording into its separate noises. It takes the peak of each 480-sample window, 10 ms at
// 48000 Hz, joins loud windows into runs until a long enough quiet gap, and offers each run as a
// take.
TakeList splitTakes(const Sound& sound, float minGapSeconds, std::uint64_t maxTakes) {
  TakeList takes;
  const auto& s = sound.samples;
  if (s.empty()) return takes;
  constexpr std::size_t kWindow = 480;
  const std::size_t windows = (s.size() + kWindow - 1) / kWindow;
  std::vector<int> envelope(windows, 0);
  // Starting at 1 keeps the threshold above zero, so pure silence has no loud windows.
  int overall = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int a = std::abs(static_cast<int>(s[i]));
    envelope[i / kWindow] = std::max(envelope[i / kWindow], a);
    overall = std::max(overall, a);
  }
  const float loudAt = 0.1f * static_cast<float>(overall);
  // There are 100 windows a second, so 0.25 s is 25 windows. The minimum of 2 stops a single quiet
  // window from splitting a noise.
  const long long gap = std::max(2LL, static_cast<long long>(minGapSeconds * 100.0f));

  auto offer = [&](std::size_t a, std::size_t b) {
    // Runs shorter than 6 windows (60 ms), and below those peaking under a fifth of the loudest
    // sample, are taken for stray noise and skipped.
    if (b - a + 1 < 6) return;
    if (takes.size() >= maxTakes) return;
    int runPeak = 0;
    for (std::size_t w = a; w <= b; ++w) runPeak = std::max(runPeak, envelope[w]);
    if (static_cast<float>(runPeak) < 0.2f * static_cast<float>(overall)) return;
    // Keeps 2 windows before the run and 7 after it, for the attack and the fading tail. A run
    // over windows 10 to 20 gives samples 3840 to 13440, 0.2 s.
    const std::size_t from = a >= 2 ? (a - 2) * kWindow : 0;
    const std::size_t to = std::min((b + 8) * kWindow, s.size());
    Sound take;
    take.samples.assign(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to));
    takes.push_back(std::move(take));
  };

  bool open = false;
  std::size_t first = 0, lastLoud = 0;
  for (std::size_t w = 0; w < windows; ++w) {
    if (static_cast<float>(envelope[w]) >= loudAt) {
      if (!open) {
        open = true;
        first = w;
      }
      lastLoud = w;
    } else if (open && static_cast<long long>(w - lastLoud) >= gap) {
      open = false;
      offer(first, lastLoud);
    }
  }
  // A noise still sounding at the end has no closing gap, so it is offered here.
  if (open) offer(first, lastLoud);
  // The caller gets at least one take from a non-empty sound, even when no run qualified or
  // maxTakes is 0.
  if (takes.empty()) takes.push_back(sound);
  return takes;
}

namespace {
// Writes the low byte first, as WAV needs, whatever the host's byte order.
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

bool writeWav(const std::string& path, const Sound& sound, std::uint32_t sampleRate) {
  const std::uint64_t dataBytes64 = static_cast<std::uint64_t>(sound.samples.size()) * 2;
  if (dataBytes64 + 36 > 0xFFFFFFFFull) return false;  // the RIFF sizes would wrap
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(dataBytes64);
  // Written under a temporary name and renamed at the end, so a failure part way leaves an
  // existing file at path as it was.
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  std::fwrite("RIFF", 1, 4, f);
  // 36 is what follows this field before the samples: 4 for WAVE, 24 for the format chunk and 8
  // for the data chunk's header.
  putU32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  putU32(f, 16);
  // PCM and one channel, followed by the rate, bytes a second (96000 at 48000 Hz), bytes a frame
  // and bits a sample. decodeWav reads this layout back.
  putU16(f, 1);
  putU16(f, 1);
  putU32(f, sampleRate);
  putU32(f, sampleRate * 2);
  putU16(f, 2);
  putU16(f, 16);
  std::fwrite("data", 1, 4, f);
  putU32(f, dataBytes);
  std::vector<unsigned char> bytes(dataBytes);
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(sound.samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(v);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // ferror also covers the header writes, whose results aren't checked one by one.
  const bool ok = wrote && !std::ferror(f);
  // Closing flushes the buffered bytes and can itself fail, as on a full disk. It has its own
  // statement so the file is closed even after a failed write.
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!ok || !closed) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace audio
