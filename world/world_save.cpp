#include "world/world_save.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "platform/files.h"
#include "world/cave_generation.h"
#include "world/cave_hooks.h"

// [SECTION] Messages
// [SECTION] Writing the layout
// [SECTION] Reading the layout
// [SECTION] Files

namespace game {

// [SECTION] Messages

namespace {

const char* const kNotASave = "not a Orvane save";
const char* const kOlderVersion = "save from an older version: it can't be loaded";
const char* const kNewerVersion = "save from a newer version";
const char* const kDamagedCells = "damaged save (cells)";
const char* const kDamagedTown = "damaged save (town)";
const char* const kTruncated = "damaged save (truncated)";
const char* const kNewerCave = "save from a newer version (its cave)";

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

constexpr std::size_t kChangedCellBytes = 6;

// [SECTION] Writing the layout

template <typename List>
void putCount32(net::Writer& w, const List& list) {
  w.putU32(static_cast<std::uint32_t>(list.size()));
}

// Lists every cell that differs from the generated copy, in index order.
// The grid marks the runs of cells written since the copy was taken, so only
// those are compared; an unmarked cell equals its generated value.
void writeChangedCells(net::Writer& w, const CellGrid& grid) {
  const std::size_t countAt = w.size();
  w.putU32(0);
  if (!grid.hasGeneratedCopy()) return;
  const std::uint16_t* live = grid.cells.data();
  const std::uint16_t* base = grid.generated.data();
  std::uint32_t count = 0;
  grid.forEachMarkedRun([&](std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i) {
      if (live[i] == base[i]) continue;
      w.putU32(i);
      w.putU8(cellMaterial(live[i]));
      w.putU8(cellFill(live[i]));
      ++count;
    }
  });
  for (int b = 0; b < 4; ++b) w.bytes[countAt + b] = static_cast<std::uint8_t>(count >> (8 * b));
}

}  // namespace

void serializeWorld(net::Writer& w, const WorldState& world) {
  w.putBytes(kSaveMagic, 4);
  w.putU32(kSaveVersion);
  w.putU64(world.seed);
  w.putU32(world.expedition);
  w.writeString(world.name);
  w.putU32(world.nextId);
  w.putFlag(world.guardianDead);
  writeChangedCells(w, world.grid);

  putCount32(w, world.ropes);
  for (const Rope& rope : world.ropes) rope.write(w);
  putCount32(w, world.supports);
  for (const Support& support : world.supports) support.write(w);
  putCount32(w, world.piles);
  for (const Pile& pile : world.piles) writePile(w, pile);
  world.town.write(w);

  // The explored flags are always one per block, packed eight to a byte.
  const std::size_t flags = world.explored.size();
  w.putU32(static_cast<std::uint32_t>(flags));
  for (std::size_t byte = 0; byte < (flags + 7) / 8; ++byte) {
    std::uint8_t bits = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t i = byte * 8 + b;
      if (i < flags && world.explored[i]) bits |= static_cast<std::uint8_t>(1u << b);
    }
    w.putU8(bits);
  }

  const std::size_t noteCount = std::min<std::size_t>(world.notes.size(), 65535);
  w.putU16(static_cast<std::uint16_t>(noteCount));
  for (std::size_t i = 0; i < noteCount; ++i) w.writeString(world.notes[i]);
  putCount32(w, world.torches);
  for (const Torch& torch : world.torches) torch.write(w);
  putCount32(w, world.treesCut);
  for (std::int32_t e : world.treesCut) w.putI32(e);
  putCount32(w, world.hayCut);
  for (std::int32_t e : world.hayCut) w.putI32(e);

  // Animals for sale belong to their trader, who is not saved.
  const auto kept = static_cast<std::uint32_t>(
      std::count_if(world.creatures.begin(), world.creatures.end(), [](const Creature& c) { return !c.isForSale(); }));
  w.putU32(kept);
  for (const Creature& c : world.creatures)
    if (!c.isForSale()) c.write(w);

  w.putU32(world.day);
  w.putU32(world.lastTraderDay);
  w.putU8(world.caveVersion);
  putCount32(w, world.planks);
  for (const Plank& plank : world.planks) plank.write(w);

  // The list is newest last; when it is over the cap the oldest are dropped.
  const std::size_t total = world.rememberedPlayers.size();
  const std::size_t keep = std::min(total, kMaxRememberedPlayers);
  w.putU16(static_cast<std::uint16_t>(keep));
  for (std::size_t i = total - keep; i < total; ++i) world.rememberedPlayers[i].write(w);
}

// [SECTION] Reading the layout

namespace {

struct ChangedCell {
  std::uint32_t index;
  std::uint16_t value;
};

// Reads a u32 count and that many records while the reader is good. Room is
// reserved only for as many records as the remaining bytes could hold.
template <typename T, typename ReadOne>
void readList(net::Reader& r, std::vector<T>& out, std::size_t minRecordBytes, ReadOne readOne) {
  out.clear();
  const std::uint32_t count = r.readU32();
  out.reserve(r.reserveBound(count, minRecordBytes));
  for (std::uint32_t i = 0; i < count && r.ok; ++i) {
    T item = readOne();
    if (r.ok) out.push_back(std::move(item));
  }
}

// Everything of a world but its grid, read before the grid is touched.
struct ParsedWorld {
  std::string name;
  std::uint64_t seed = 0;
  std::uint32_t expedition = 0;
  std::uint32_t nextId = 0;
  bool guardianDead = false;
  std::vector<ChangedCell> changedCells;
  std::vector<Rope> ropes;
  std::vector<Support> supports;
  std::vector<Pile> piles;
  town::Town town;
  std::vector<std::uint8_t> explored = std::vector<std::uint8_t>(kBlockCount, 0);
  std::vector<std::string> notes;
  std::vector<Torch> torches;
  std::vector<std::int32_t> treesCut;
  std::vector<std::int32_t> hayCut;
  std::vector<Creature> creatures;
  std::uint32_t day = 0;
  std::uint32_t lastTraderDay = 0;
  std::uint8_t caveVersion = 0;
  std::vector<Plank> planks;
  std::vector<RememberedPlayer> rememberedPlayers;
};

// Fields 3 onward up to the cave version check; the message on failure.
const char* readBody(net::Reader& r, std::uint32_t version, ParsedWorld& p) {
  p.seed = r.readU64();
  p.expedition = r.readU32();
  p.name = r.readString();
  p.nextId = r.readU32();
  p.guardianDead = r.readFlag();

  const std::uint32_t cellCount = r.readU32();
  if (cellCount > kCellCount) return kDamagedCells;
  p.changedCells.reserve(r.reserveBound(cellCount, kChangedCellBytes));
  for (std::uint32_t i = 0; i < cellCount && r.ok; ++i) {
    const std::uint32_t index = r.readU32();
    const std::uint8_t material = r.readU8();
    const std::uint8_t fill = r.readU8();
    if (!r.ok) break;
    // A material outside the table would reach the mesher and the rules.
    if (!isKnownMaterial(material)) return kDamagedCells;
    p.changedCells.push_back({index, static_cast<std::uint16_t>(material | (fill << 8))});
  }

  readList(r, p.ropes, Rope::kBytes, [&] { return Rope::read(r); });
  readList(r, p.supports, Support::kBytes, [&] { return Support::read(r); });
  readList(r, p.piles, Pile::kMinBytes, [&] { return readPile(r); });
  if (!p.town.read(r)) return kDamagedTown;

  // ceil(B / 8) in 64 bits: a count near 2^32 must not wrap to a small one.
  const std::uint32_t flagCount = r.readU32();
  const std::uint64_t flagBytes = (static_cast<std::uint64_t>(flagCount) + 7) / 8;
  if (flagBytes > r.remaining()) {
    r.ok = false;
  } else {
    for (std::uint64_t byte = 0; byte < flagBytes; ++byte) {
      const std::uint8_t bits = r.readU8();
      for (std::uint64_t b = 0; b < 8; ++b) {
        const std::uint64_t i = byte * 8 + b;
        if (i < flagCount && i < kBlockCount) p.explored[i] = (bits >> b) & 1;
      }
    }
  }

  const std::uint16_t noteCount = r.readU16();
  p.notes.reserve(r.reserveBound(noteCount, 2));
  for (std::uint16_t i = 0; i < noteCount && r.ok; ++i) {
    std::string note = r.readString();
    if (r.ok) p.notes.push_back(std::move(note));
  }
  readList(r, p.torches, Torch::kBytes, [&] { return Torch::read(r); });
  readList(r, p.treesCut, 4, [&] { return r.readI32(); });
  readList(r, p.hayCut, 4, [&] { return r.readI32(); });
  const bool above9 = version > 9, above11 = version > 11, above12 = version > 12;
  const std::size_t creatureBytes = Creature::kMinBytes + (above11 ? 2 : 0) + (above12 ? 1 : 0);
  readList(r, p.creatures, creatureBytes, [&] { return Creature::read(r, above9, above11, above12); });

  p.day = r.readU32();
  p.lastTraderDay = r.readU32();
  p.caveVersion = r.readU8();
  readList(r, p.planks, Plank::kBytes, [&] { return Plank::read(r); });
  if (version >= 14) {
    const std::uint16_t count = r.readU16();
    p.rememberedPlayers.reserve(r.reserveBound(count, RememberedPlayer::kMinBytes));
    for (std::uint16_t i = 0; i < count && r.ok; ++i) {
      RememberedPlayer player = RememberedPlayer::read(r);
      if (r.ok) p.rememberedPlayers.push_back(std::move(player));
    }
    // Kept to the cap as a save is written, newest (last) kept.
    if (p.rememberedPlayers.size() > kMaxRememberedPlayers)
      p.rememberedPlayers.erase(p.rememberedPlayers.begin(),
                                p.rememberedPlayers.end() - static_cast<std::ptrdiff_t>(kMaxRememberedPlayers));
  }

  if (!r.ok) return kTruncated;
  if (p.caveVersion > kCaveVersion) return kNewerCave;
  if (p.caveVersion < kCaveVersion) return kOlderVersion;
  return nullptr;
}

}  // namespace

bool parseSave(net::Reader& r, WorldState& world, std::string* error, std::uint64_t* cachedCaveKey) {
  char magic[4] = {};
  if (!r.readBytes(magic, 4) || std::memcmp(magic, kSaveMagic, 4) != 0) return fail(error, kNotASave);
  const std::uint32_t version = r.readU32();
  if (!r.ok) return fail(error, kTruncated);
  if (version < kOldestSaveVersion) return fail(error, kOlderVersion);
  if (version > kSaveVersion) return fail(error, kNewerVersion);

  ParsedWorld p;
  if (const char* message = readBody(r, version, p)) return fail(error, message);

  // Every byte is read and checked: only now does the world change.
  world.name = std::move(p.name);
  world.seed = p.seed;
  world.expedition = p.expedition;
  world.nextId = p.nextId;
  world.guardianDead = p.guardianDead;
  world.ropes = std::move(p.ropes);
  world.supports = std::move(p.supports);
  world.piles = std::move(p.piles);
  world.town = std::move(p.town);
  world.explored = std::move(p.explored);
  world.notes = std::move(p.notes);
  world.torches = std::move(p.torches);
  world.treesCut = std::move(p.treesCut);
  world.hayCut = std::move(p.hayCut);
  world.creatures = std::move(p.creatures);
  world.day = p.day;
  world.lastTraderDay = p.lastTraderDay;
  world.caveVersion = p.caveVersion;
  world.planks = std::move(p.planks);
  world.rememberedPlayers = std::move(p.rememberedPlayers);

  CellGrid& grid = world.grid;
  const std::uint64_t key = caveKey(world.seed, world.caveVersion);
  if (cachedCaveKey && *cachedCaveKey == key && grid.hasGeneratedCopy()) {
    // The grid still holds this cave: start again from its generated copy.
    grid.restoreGenerated();
  } else {
    buildCave(grid, world.seed);
    if (cachedCaveKey) *cachedCaveKey = key;
  }
  // The saved differences go straight into the cells: they are the world as
  // it was, not changes to announce.
  for (const ChangedCell& c : p.changedCells) {
    if (c.index >= grid.cells.size()) continue;
    grid.cells[c.index] = c.value;
    grid.markChanged(c.index);
  }
  grid.changedCells.clear();
  if (world.town.liftLevel > 1 && clearShaft(grid)) grid.changedCells.clear();
  return true;
}

// [SECTION] Files

bool loadSave(const std::string& path, WorldState& world, std::string* error) {
  std::string bytes;
  std::string why;
  if (!platform::readRegularFile(path, kMaxSaveBytes, bytes, nullptr, &why)) {
    return fail(error, why == "does not exist" ? "no save at " + path : path + " " + why);
  }
  net::Reader r(bytes.data(), bytes.size());
  return parseSave(r, world, error, nullptr);
}

namespace {

// Why the reader would refuse (or change) the world in a save image the
// writer just made; nullptr when it loads back as it stands. The image is
// whole, so a read that runs out means a value the reader refuses (a number
// that is not finite) rather than bytes that are missing.
const char* const kNotFinite = "a value that is not a finite number";

const char* loadBackProblem(const SaveImage& image) {
  net::Reader r(image.bytes.data(), image.bytes.size());
  char magic[4] = {};
  r.readBytes(magic, 4);
  const std::uint32_t version = r.readU32();
  ParsedWorld p;
  if (const char* message = readBody(r, version, p)) {
    if (message == kDamagedTown) {
      // The town is read after the ropes, supports and piles: a value
      // refused among those shows up as the town failing.
      net::Writer town;
      image.town.write(town);
      net::Reader alone(town.bytes.data(), town.bytes.size());
      town::Town check;
      if (check.read(alone)) return kNotFinite;
    }
    return message == kTruncated ? kNotFinite : message;
  }
  // The reader keeps tiers inside their tables: a town beyond them would
  // come back as another town.
  if (!(p.town == image.town)) return "town values out of range";
  return nullptr;
}

}  // namespace

namespace {

// The town as the writer stores it: a list of texts or sites keeps its
// first 65,535, as a text keeps its first 65,535 bytes, and a site its
// quarter turns' two bits. The world's own notes are cut the same way. The
// load-back check compares against this, so that what the writer cuts is
// not taken for a value the reader refuses.
town::Town townAsWritten(const town::Town& town) {
  constexpr std::size_t kMost = 65535;
  town::Town t = town;
  if (t.sites.size() > kMost) t.sites.resize(kMost);
  for (town::Site& site : t.sites) site.turns &= 3;
  if (t.notes.size() > kMost) t.notes.resize(kMost);
  for (std::string& note : t.notes)
    if (note.size() > kMost) note.resize(kMost);
  return t;
}

}  // namespace

SaveImage makeSaveImage(const WorldState& world) {
  net::Writer w;
  w.bytes.reserve(64 * 1024);
  serializeWorld(w, world);
  return SaveImage{std::move(w.bytes), townAsWritten(world.town)};
}

bool writeSave(const std::string& path, const WorldState& world, std::string* error) {
  std::string message;
  if (writeSaveImage(path, makeSaveImage(world), &message)) return true;
  tellSaveFailure(path, message);
  return fail(error, message);
}

bool writeSaveImage(const std::string& path, const SaveImage& image, std::string* error) {
  // A world the next start would refuse as damaged is not written: the last
  // good save stays as it was. The reader takes no file past its limit.
  if (image.bytes.size() > kMaxSaveBytes) {
    return fail(error, "the world would not load back (" + std::to_string(image.bytes.size()) +
                           " bytes, more than the " + std::to_string(kMaxSaveBytes) + " a save may have)");
  }
  if (const char* problem = loadBackProblem(image)) {
    return fail(error, "the world would not load back (" + std::string(problem) + ")");
  }

  // Never over a folder, a device or a read-only file.
  if (const std::string problem = platform::fileWriteProblem(platform::resolvedFilePath(path)); !problem.empty()) {
    return fail(error, path + " " + problem);
  }
  // A failure here shows up as the temporary file not opening.
  const std::filesystem::path folder = std::filesystem::path(platform::resolvedFilePath(path)).parent_path();
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }

  const platform::ReplaceResult result = platform::replaceFileAtomically(path, image.bytes.data(), image.bytes.size());
  if (result.ok()) return true;
  // Each step with the system's own reason: "cannot write X.tmp: No space
  // left on device" says what to do about it.
  const std::string reason = std::strerror(result.errorCode);
  switch (result.failedStep) {
    case platform::ReplaceResult::CreateTemporary: return fail(error, "cannot write " + path + ".tmp: " + reason);
    case platform::ReplaceResult::WriteTemporary: return fail(error, "cannot write " + path + ".tmp: " + reason);
    case platform::ReplaceResult::Rename: return fail(error, "cannot replace " + path + ": " + reason);
    default: return fail(error, path + ": " + reason);
  }
}

void tellSaveFailure(const std::string& path, const std::string& message) {
  std::cerr << "saving the world to " << path << " failed: " << message << "\n";
}

bool peekSaveHeader(const std::string& path, SaveHeader& header) {
  header = SaveHeader{};
  // Magic, version, seed, expedition and a name of up to 255 bytes; only a
  // regular file is looked into, so a FIFO in the saves folder cannot hang.
  std::string bytes;
  bool cut = false;
  if (!platform::readRegularFile(path, 4 + 4 + 8 + 4 + 2 + 255, bytes, &cut, nullptr)) return false;
  const std::size_t got = bytes.size();
  if (got < 20) return false;
  if (std::memcmp(bytes.data(), kSaveMagic, 4) != 0) return false;
  net::Reader r(bytes.data() + 4, got - 4);
  header.version = r.readU32();
  header.seed = r.readU64();
  header.expedition = r.readU32();
  if (!r.ok || header.version == 0) return false;
  if (header.version > 7) {
    std::string name = r.readString();
    if (r.ok) header.name = std::move(name);
  }
  return true;
}

}  // namespace game
