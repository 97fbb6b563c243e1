/*
 * Turns the town and its sites into a flat run of bytes and back. The fields carry no tags, so
 * write and read must keep the same order and widths, and a change to one needs the same change in
 * the other. Both reads share the reader's ok flag: a bad site clears it, which stops the loops in
 * Town::read and fails the whole record.
 */
#include "town/town.h"

#include "net/byte_io.h"

namespace town {

// [SECTION] Site

void Site::write(net::Writer& w) const {
  w.putU8(building);
  // Plots lie in -8..7, so two bytes each are plenty.
  w.putI16(static_cast<std::int16_t>(plotX));
  w.putI16(static_cast<std::int16_t>(plotZ));
  w.putU8(turns & 3);
  w.putFlag(finished);
  w.writeItemCounts(delivered);
}

bool Site::read(net::Reader& r) {
  building = r.readU8();
  plotX = r.readI16();
  plotZ = r.readI16();
  turns = r.readU8() & 3;
  finished = r.readFlag();
  delivered = r.readItemCounts();
  if (r.ok && building >= kBuildingCount) r.ok = false;
  return r.ok;
}

// [SECTION] Town

void Town::write(net::Writer& w) const {
  w.writeItemCounts(stock);
  // The count is capped at what its two bytes hold, and the loop uses the capped value, so count
  // and records agree.
  const std::size_t siteCount = sites.size() < 65535 ? sites.size() : 65535;
  w.putU16(static_cast<std::uint16_t>(siteCount));
  for (std::size_t i = 0; i < siteCount; ++i) sites[i].write(w);
  w.putU8(static_cast<std::uint8_t>(liftLevel));
  w.putI16(static_cast<std::int16_t>(currentProject));
  w.putFlag(heartInTown);
  w.writeItemCounts(liftDelivered);
  const std::size_t noteCount = notes.size() < 65535 ? notes.size() : 65535;
  w.putU16(static_cast<std::uint16_t>(noteCount));
  for (std::size_t i = 0; i < noteCount; ++i) w.writeString(notes[i]);
  w.putU8(static_cast<std::uint8_t>(pickaxeTier));
  w.writeItemCounts(crate);
  w.putFlag(lenses);
  w.putU8(static_cast<std::uint8_t>(lampTier));
}

bool Town::read(net::Reader& r) {
  *this = Town{};
  stock = r.readItemCounts();
  const std::uint16_t siteCount = r.readU16();
  // One site's stored size, 35 bytes, the last 28 being the delivered counts; it must follow
  // Site::write.
  constexpr std::size_t kSiteBytes = 1 + 2 + 2 + 1 + 1 + 28;
  sites.reserve(r.reserveBound(siteCount, kSiteBytes));
  for (std::uint16_t i = 0; i < siteCount && r.ok; ++i) {
    Site site;
    if (site.read(r)) sites.push_back(site);
  }
  liftLevel = r.readU8();
  currentProject = r.readI16();
  heartInTown = r.readFlag();
  liftDelivered = r.readItemCounts();
  const std::uint16_t noteCount = r.readU16();
  notes.reserve(r.reserveBound(noteCount, 2));
  for (std::uint16_t i = 0; i < noteCount && r.ok; ++i) {
    std::string note = r.readString();
    if (r.ok) notes.push_back(std::move(note));
  }
  const std::uint8_t pickaxe = r.readU8();
  // Too high a tier is lowered instead of failing the record: a stored 5 becomes 3.
  pickaxeTier = pickaxe > kMaxPickaxeTier ? kMaxPickaxeTier : pickaxe;
  crate = r.readItemCounts();
  lenses = r.readFlag();
  const std::uint8_t lamp = r.readU8();
  lampTier = lamp > kMaxLampTier ? kMaxLampTier : lamp;

  // Values the town's tables are indexed by must name something real.
  if (r.ok) {
    // Tested after the sites are read, since an index is judged against the finished list.
    const bool projectOk = currentProject == kLiftProject || currentProject == kNoProject ||
                           (currentProject >= 0 && currentProject < static_cast<int>(sites.size()));
    if (liftLevel > kMaxLiftLevel || !projectOk) r.ok = false;
  }
  return r.ok;
}

}  // namespace town
