#pragma once
// The world save format: the same bytes are a .sav file and the body of the
// world message a joining player receives.
//
// A save does not hold the 20 million cells: it holds the seed, from which
// cave generation rebuilds the cave exactly, and only the cells that differ
// from that generated cave, then every list of the world. Versions 11 to 14
// are read; 14 is the only one written.
#include <cstdint>
#include <string>
#include <vector>

#include "net/byte_io.h"
#include "world/world_state.h"

namespace game {

inline constexpr std::uint32_t kSaveVersion = 14;
inline constexpr std::uint32_t kOldestSaveVersion = 11;
inline constexpr char kSaveMagic[4] = {'O', 'V', 'N', 'S'};
// A world keeps at most this many players it remembers: the newest.
inline constexpr std::size_t kMaxRememberedPlayers = 1000;

// No save this game writes is larger: every cell of the grid changed (6
// bytes each), every block explored, and 64 MiB for the world's lists, far
// more than any world gathers (a million ropes, piles and animals). A file
// past this is refused before it is read into memory, and the writer
// refuses to make one.
inline constexpr std::size_t kMaxSaveBytes =
    64 + std::size_t{kCellCount} * 6 + (std::size_t{kBlockCount} + 7) / 8 + (std::size_t{64} << 20);

// The start of a save file, read without loading the world.
struct SaveHeader {
  std::uint32_t version = 0;
  std::uint64_t seed = 0;
  std::uint32_t expedition = 0;
  std::string name;
};

// Appends the version-14 layout of the world.
void serializeWorld(net::Writer& w, const WorldState& world);

// Reads a save image into world. It consumes exactly the save's bytes, so a
// message may continue behind them. When cachedCaveKey is given and equals
// the save's cave key, the cave already in the grid is reused instead of
// generated; otherwise the key of the generated cave is stored there.
//
// On false, error holds the reason and world is left as it was: the cells
// are only touched once every byte has been read and checked.
bool parseSave(net::Reader& r, WorldState& world, std::string* error, std::uint64_t* cachedCaveKey);

// Reads a whole save file and parses it (the cave is always generated).
bool loadSave(const std::string& path, WorldState& world, std::string* error);

// Writes the world through "<path>.tmp", flushed to disk and renamed over
// path, so a crash at any moment leaves the old or the new save whole. The
// folder is created when missing. On false, error says why and the failure
// (with the system's reason) is written to the error log.
bool writeSave(const std::string& path, const WorldState& world, std::string* error);

// A save made in memory and not yet written: the file's bytes, and the town
// as they hold it (its lists and texts cut to what the format stores),
// which the check that the file loads back compares.
// Making it is the part of a save that reads the world; writing it touches
// nothing of the world, so it can happen on another thread while play goes
// on (SaveWriter).
struct SaveImage {
  std::vector<std::uint8_t> bytes;
  town::Town town;
};
SaveImage makeSaveImage(const WorldState& world);
// writeSave's file half: the same checks, file and messages, but the failure
// is left to the caller to put in the error log (tellSaveFailure), on its
// own thread, so the log's lines never mix.
bool writeSaveImage(const std::string& path, const SaveImage& image, std::string* error);
// The error log's line for a save that failed.
void tellSaveFailure(const std::string& path, const std::string& message);

// Reads the first bytes of a file for the world list and the version check.
bool peekSaveHeader(const std::string& path, SaveHeader& header);

}  // namespace game
