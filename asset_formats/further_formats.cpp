#include "asset_formats/further_formats.h"

#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "asset_formats/asset_file.h"

namespace assets {
namespace {

// The name before the first zero of a fixed field.
std::string readName(std::istream& in, std::size_t width) {
  std::string raw(width, '\0');
  in.read(raw.data(), static_cast<std::streamsize>(width));
  return raw.substr(0, strnlen(raw.data(), width));
}

glm::vec3 readPoint(std::istream& in) {
  float v[3] = {};
  readVec3(in, v);
  return glm::vec3(v[0], v[1], v[2]);
}

// Fits in what the stream still holds: checked before a list is sized.
bool fits(std::istream& in, std::uint64_t count, std::uint64_t recordBytes) {
  return count <= bytesLeft(in) / recordBytes;
}

// A block of `bytes` bytes that must all be in the stream; checked before
// the buffer is sized.
bool readBlock(std::istream& in, std::uint64_t bytes, std::vector<std::uint8_t>& out) {
  if (!fits(in, bytes, 1)) return false;
  out.resize(bytes);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(bytes));
  return static_cast<std::uint64_t>(in.gcount()) == bytes;
}

template <typename Reader>
bool readFile(const std::string& path, std::string* error, Reader&& read) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "can't open");
  return read(in);
}

}  // namespace

// [SECTION] FAT1 font atlas

bool readFontAtlas(const std::string& path, FontAtlas& out, std::string* error) {
  out = FontAtlas{};
  return readFile(path, error, [&](std::istream& in) { return readFontAtlas(in, out, error); });
}

bool readFontAtlas(std::istream& in, FontAtlas& out, std::string* error) {
  out = FontAtlas{};
  if (!checkMagic(in, "FAT1")) return fail(error, "not a FAT1 file");
  std::uint32_t w = 0, h = 0, mips = 0;
  if (!readU32(in, w) || !readU32(in, h) || !readU32(in, mips)) return fail(error, "truncated header");
  if (w == 0 || w > 16384 || h == 0 || h > 16384 || mips == 0 || mips > 16) return fail(error, "bad size");
  std::vector<std::uint8_t> pixels;
  if (!readBlock(in, mipChainPixels(w, h, mips) * 4, pixels)) return fail(error, "truncated pixels");
  out.width = w;
  out.height = h;
  out.mipCount = mips;
  out.pixels = std::move(pixels);
  return true;
}

// [SECTION] FMS1 to FMS3 solid model sets

bool readSolidModelSet(const std::string& path, SolidModelSet& out, std::string* error) {
  out = SolidModelSet{};
  return readFile(path, error, [&](std::istream& in) { return readSolidModelSet(in, out, error); });
}

bool readSolidModelSet(std::istream& in, SolidModelSet& out, std::string* error) {
  out = SolidModelSet{};
  char magic[4] = {};
  in.read(magic, 4);
  int version = 0;
  if (in.gcount() == 4 && std::memcmp(magic, "FMS", 3) == 0 && magic[3] >= '1' && magic[3] <= '3') version = magic[3] - '0';
  if (version == 0) return fail(error, "not an FMS1/FMS2/FMS3 file");
  out.wideVertices = version >= 2;
  out.hasSolids = version == 3;
  std::uint32_t modelCount = 0;
  if (!readU32(in, modelCount)) return fail(error, "truncated header");
  const std::uint64_t vertexBytes = out.wideVertices ? 44 : 36;
  for (std::uint32_t i = 0; i < modelCount; ++i) {
    SolidModel model;
    model.name = readName(in, 24);
    readI32(in, model.kind);
    readF32(in, model.size);
    std::uint32_t meshCount = 0;
    readU32(in, meshCount);
    for (std::uint32_t m = 0; m < meshCount && in.good(); ++m) {
      std::uint32_t vertices = 0, indices = 0;
      readU32(in, vertices);
      readU32(in, indices);
      // A count the file cannot hold ends the model as cut short.
      if (!in.good() || !fits(in, std::uint64_t{vertices} * vertexBytes + std::uint64_t{indices} * 4, 1)) {
        in.setstate(std::ios::failbit);
        break;
      }
      SolidMesh mesh;
      mesh.vertices.resize(vertices);
      for (SolidVertex& v : mesh.vertices) {
        float f[9] = {};
        for (float& x : f) readF32(in, x);
        v.base = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
        if (out.wideVertices) {
          readF32(in, v.extra[0]);
          readF32(in, v.extra[1]);
        }
      }
      mesh.indices.resize(indices);
      for (std::uint32_t& index : mesh.indices) readU32(in, index);
      model.meshes.push_back(std::move(mesh));
    }
    if (out.hasSolids) {
      std::uint32_t solids = 0;
      readU32(in, solids);
      if (in.good() && solids > 4096) return fail(error, "too many solids in model " + std::to_string(i));
      for (std::uint32_t s = 0; s < solids && in.good(); ++s) {
        Solid solid;
        solid.position = readPoint(in);
        readF32(in, solid.size);
        readI32(in, solid.kind);
        model.solids.push_back(solid);
      }
    } else if (model.size > 0.0f) {
      model.solids.push_back({glm::vec3(0.0f), model.size, model.kind});
    }
    if (!in.good()) return fail(error, "truncated in model " + std::to_string(i));
    out.models.push_back(std::move(model));
  }
  return true;
}

// [SECTION] FXSH effect sheets

bool readEffectSheet(const std::string& path, EffectSheet& out, std::string* error) {
  out = EffectSheet{};
  return readFile(path, error, [&](std::istream& in) { return readEffectSheet(in, out, error); });
}

bool readEffectSheet(std::istream& in, EffectSheet& out, std::string* error) {
  out = EffectSheet{};
  if (!checkMagic(in, "FXSH")) return fail(error, "not an FXSH file");
  std::uint32_t w = 0, h = 0, columns = 0, rows = 0;
  if (!readU32(in, w) || !readU32(in, h) || !readU32(in, columns) || !readU32(in, rows)) {
    return fail(error, "truncated header");
  }
  if (w == 0 || w > 8192 || h == 0 || h > 8192) return fail(error, "bad size");
  std::vector<std::uint8_t> pixels;
  if (!readBlock(in, std::uint64_t{w} * h, pixels)) return fail(error, "truncated pixels");
  out.width = w;
  out.height = h;
  out.columns = columns == 0 ? 1 : columns;
  out.rows = rows == 0 ? 1 : rows;
  out.pixels = std::move(pixels);
  return true;
}

// [SECTION] ZMB1 vertex-animated models

bool readMorphModel(const std::string& path, MorphModel& out, std::string* error) {
  out = MorphModel{};
  return readFile(path, error, [&](std::istream& in) { return readMorphModel(in, out, error); });
}

bool readMorphModel(std::istream& in, MorphModel& out, std::string* error) {
  out = MorphModel{};
  if (!checkMagic(in, "ZMB1")) return fail(error, "not a ZMB1 file");
  std::uint32_t v = 0, i = 0, f = 0, a = 0;
  if (!readU32(in, v) || !readU32(in, i) || !readU32(in, f) || !readU32(in, a)) return fail(error, "truncated header");
  MorphModel model;
  model.frameVertexCount = f;
  if (!fits(in, std::uint64_t{v} * 56 + std::uint64_t{i} * 4, 1)) return fail(error, "truncated");
  model.vertices.resize(v);
  for (MorphVertex& vertex : model.vertices) {
    vertex.position = readPoint(in);
    vertex.normal = readPoint(in);
    vertex.colour = readPoint(in);
    in.read(reinterpret_cast<char*>(vertex.extra4.data()), 4);
    in.read(reinterpret_cast<char*>(vertex.extra16.data()), 16);
  }
  model.indices.resize(i);
  for (std::uint32_t& index : model.indices) readU32(in, index);
  for (std::uint32_t k = 0; k < a && in.good(); ++k) {
    MorphAnimation animation;
    animation.name = readName(in, 16);
    readU32(in, animation.frameCount);
    in.read(reinterpret_cast<char*>(animation.rate.data()), 4);
    std::uint32_t loops = 0;
    readU32(in, loops);
    animation.loops = loops != 0;
    const std::uint64_t points = std::uint64_t{animation.frameCount} * f;
    if (!in.good() || !fits(in, points, 12)) {
      in.setstate(std::ios::failbit);
      break;
    }
    animation.positions.resize(points);
    for (glm::vec3& p : animation.positions) p = readPoint(in);
    model.animations.push_back(std::move(animation));
  }
  if (!in.good()) return fail(error, "truncated");
  out = std::move(model);

  // The optional blocks, each only after the one before it; a missing or
  // cut block ends the file without an error.
  auto tag = [&](const char* want) { return checkMagic(in, want); };
  if (!tag("NAME")) return true;
  std::uint32_t c = 0;
  if (!readU32(in, c)) return true;
  for (std::uint32_t k = 0; k < c; ++k) {
    std::string name = readName(in, 32);
    if (!in.good()) return true;
    out.names.push_back(std::move(name));
  }
  if (!tag("HEAD")) return true;
  for (std::uint32_t k = 0; k < c; ++k) {
    const glm::vec3 p = readPoint(in);
    if (!in.good()) return true;
    out.headPoints.push_back(p);
  }
  if (!tag("REGN")) return true;
  std::vector<std::uint8_t> regions;
  if (!readBlock(in, v, regions)) return true;
  for (std::uint32_t k = 0; k < v; ++k) out.vertices[k].region = regions[k];
  out.hasRegions = true;
  return true;
}

// [SECTION] Images through the image library

namespace {

// The image library's binary PNM reader (P5, P6) trusts its file: its
// header numbers are summed in an int that a long one overflows, a 16-bit
// file (a maximum above 255) goes through the 8-bit converter and is then
// read as twice its size, past the end of the pixels, and a file shorter
// than its pixels leaves them unwritten. The header is read here as the
// library reads it (a digit in the last byte ends a number unread), so such
// files are refused before the library sees them; nullptr for any other file.
const char* binaryPnmProblem(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return nullptr;
  const std::uint64_t channels = bytes[1] == '6' ? 3 : 1;
  std::size_t at = 2;
  const auto atEnd = [&] { return at >= bytes.size(); };
  const auto next = [&]() -> char { return atEnd() ? '\0' : static_cast<char>(bytes[at++]); };
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  char c = next();
  const auto skipSpace = [&] {
    for (;;) {
      while (!atEnd() && isSpace(c)) c = next();
      if (atEnd() || c != '#') break;
      while (!atEnd() && c != '\n' && c != '\r') c = next();
    }
  };
  bool tooLong = false;
  const auto number = [&] {
    std::uint64_t value = 0;
    while (!atEnd() && c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > 0x7FFFFFFF) {
        tooLong = true;
        value = 0x7FFFFFFF;
      }
      c = next();
    }
    return value;
  };
  skipSpace();
  const std::uint64_t width = number();
  skipSpace();
  const std::uint64_t height = number();
  skipSpace();
  const std::uint64_t maximum = number();
  if (tooLong) return "too large";
  if (maximum > 255) return "16-bit PNM images are not read";
  // The pixels start after the byte that ended the maximum.
  if (bytes.size() - at < width * height * channels) return "cut short";
  return nullptr;
}

// The image library's JPEG reader fills a Huffman table's code lengths, 257
// at most, from its counts before it checks them: a table whose counts add
// up past 256 writes past it. The markers are walked as the library walks
// them (entropy-coded bytes, stuffed zeros and restarts skipped), and such a
// table refuses the file; nullptr for any other file.
const char* jpegProblem(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size();
  // The start of image, after as many fill bytes as the file likes.
  if (n < 2 || bytes[0] != 0xFF) return nullptr;
  std::size_t pos = 1;
  while (pos < n && bytes[pos] == 0xFF) ++pos;
  if (pos >= n || bytes[pos] != 0xD8) return nullptr;
  ++pos;
  // The library reads past the end as zeros.
  const auto at = [&](std::size_t i) -> std::uint32_t { return i < n ? bytes[i] : 0; };
  while (pos + 1 < n) {
    if (bytes[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const std::uint32_t marker = bytes[pos + 1];
    if (marker == 0xFF) {  // a fill byte
      ++pos;
      continue;
    }
    pos += 2;
    if (marker == 0xD9) break;
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    const std::size_t length = (at(pos) << 8) | at(pos + 1);
    if (marker == 0xC4) {
      std::size_t table = pos + 2;
      for (long left = static_cast<long>(length) - 2; left > 0;) {
        std::size_t codes = 0;
        for (std::size_t i = 0; i < 16; ++i) codes += at(table + 1 + i);
        if (codes > 256) return "damaged JPEG (a Huffman table of more than 256 codes)";
        table += 17 + codes;
        left -= static_cast<long>(17 + codes);
      }
    }
    pos += length;
  }
  return nullptr;
}

}  // namespace

bool loadImage(const std::string& path, Image& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodeImage(path, bytes, out, error);
}

bool decodeImage(const std::string& name, const std::vector<std::uint8_t>& bytes, Image& out, std::string* error) {
  // An empty vector's data may be null, which the library would offset.
  if (bytes.empty()) return fail(error, name + ": empty file");
  if (const char* problem = binaryPnmProblem(bytes)) return fail(error, name + ": " + problem);
  if (const char* problem = jpegProblem(bytes)) return fail(error, name + ": " + problem);
  const int size = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // A header may claim far more pixels than its bytes could ever fill:
  // refuse what would need more than 1 GiB before anything is decoded.
  if (stbi_info_from_memory(bytes.data(), size, &w, &h, &channels) &&
      (w > 16384 || h > 16384 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > 16384ull * 16384ull)) {
    return fail(error, name + ": too large");
  }
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return fail(error, name + ": " + (reason ? reason : "unreadable image"));
  }
  out.width = w;
  out.height = h;
  out.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace assets
