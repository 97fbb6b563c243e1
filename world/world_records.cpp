/*
 * Turns the records into bytes and back, field by field. A reader takes the fields in exactly the
 * order its writer put them, with nothing in the bytes to tell one field from another, so a change
 * on one side needs the same change on the other. The record's kBytes or kMinBytes must follow
 * too, since the save reader bounds its reserve by them.
 */
#include "world/world_records.h"

#include "net/byte_io.h"

namespace game {

void Rope::write(net::Writer& w) const {
  w.putU32(id);
  w.putVec3(top);
  w.putF32(length);
}

Rope Rope::read(net::Reader& r) {
  Rope rope;
  rope.id = r.readU32();
  rope.top = r.readFiniteVec3();
  rope.length = r.readFiniteF32();
  return rope;
}

void Support::write(net::Writer& w) const {
  w.putU32(id);
  w.putVec3(position);
}

Support Support::read(net::Reader& r) {
  Support support;
  support.id = r.readU32();
  support.position = r.readFiniteVec3();
  return support;
}

void Plank::write(net::Writer& w) const {
  w.putU32(id);
  w.putVec3(centre);
  // Only bit 0 is kept, here and in read, so a 2 would come back as 0.
  w.putU8(alongZ & 1);
}

Plank Plank::read(net::Reader& r) {
  Plank plank;
  plank.id = r.readU32();
  plank.centre = r.readFiniteVec3();
  plank.alongZ = r.readU8() & 1;
  return plank;
}

void Torch::write(net::Writer& w) const {
  w.putU32(id);
  w.putVec3(point);
  w.putVec3(normal);
  w.putF32(burnLeft);
  w.putFlag(hay);
}

Torch Torch::read(net::Reader& r) {
  Torch torch;
  torch.id = r.readU32();
  torch.point = r.readFiniteVec3();
  torch.normal = r.readFiniteVec3();
  // kBurntOut is hugely negative but still finite, so a burnt-out torch passes this check.
  torch.burnLeft = r.readFiniteF32();
  torch.hay = r.readFlag();
  return torch;
}

void RememberedPlayer::write(net::Writer& w) const {
  w.writeString(name);
  w.putVec3(position);
  w.putF32(yaw);
  w.putF32(health);
  w.putF32(lampFuel);
  w.writeItemCounts(pack);
}

RememberedPlayer RememberedPlayer::read(net::Reader& r) {
  RememberedPlayer player;
  player.name = r.readString();
  // A position that is not finite is tolerated here: the player's return
  // gives back everything else and starts them in town.
  player.position = r.readVec3();
  player.yaw = r.readFiniteF32();
  player.health = r.readFiniteF32();
  player.lampFuel = r.readFiniteF32();
  player.pack = r.readItemCounts();
  return player;
}

void writePile(net::Writer& w, const Pile& pile) {
  w.putU32(pile.id);
  w.putVec3(pile.position);
  // leftPack goes before contents, unlike their order in the struct; readPile matches this.
  w.putU8(pile.leftPack);
  w.writeItemCounts(pile.contents);
  w.writeString(pile.label);
}

Pile readPile(net::Reader& r) {
  Pile pile;
  pile.id = r.readU32();
  pile.position = r.readFiniteVec3();
  pile.leftPack = r.readFlag() ? 1 : 0;
  pile.contents = r.readItemCounts();
  pile.label = r.readString();
  return pile;
}

}  // namespace game
