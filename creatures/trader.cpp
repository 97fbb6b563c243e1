#include "creatures/trader.h"

#include <algorithm>

namespace game {
namespace {

constexpr std::size_t kRoutePointBytes = 12;
constexpr std::size_t kOfferBytes = 4 + 2 * kItemKindCount;

std::uint8_t clampState(std::uint8_t state) { return std::min(state, kTraderGone); }

}  // namespace

void Trader::write(net::Writer& writer) const {
  writer.putI32(id);
  writer.putU8(static_cast<std::uint8_t>(reserved));
  writer.putU8(state);
  writer.putI16(static_cast<std::int16_t>(routeIndex));
  writer.writeString(name);
  writer.putF32(leaveHour);
  writer.putF32(walkSpeed);
  const std::size_t points = std::min<std::size_t>(route.size(), 255);
  writer.putU8(static_cast<std::uint8_t>(points));
  for (std::size_t i = 0; i < points; ++i) writer.putVec3(route[i]);
  const std::size_t offerCount = std::min<std::size_t>(offers.size(), 255);
  writer.putU8(static_cast<std::uint8_t>(offerCount));
  for (std::size_t i = 0; i < offerCount; ++i) {
    writer.putI32(offers[i].creatureId);
    writer.writeItemCounts(offers[i].price);
  }
  writer.putVec3(position);
  writer.putF32(yaw);
  writer.putU8(injury);
}

Trader Trader::read(net::Reader& reader) {
  Trader t;
  t.id = reader.readI32();
  reader.readU8();  // reserved, always 0
  t.state = clampState(reader.readU8());
  t.routeIndex = reader.readI16();
  t.name = reader.readString();
  t.leaveHour = reader.readFiniteF32();
  t.walkSpeed = reader.readFiniteF32();
  const int points = reader.readU8();
  t.route.reserve(reader.reserveBound(points, kRoutePointBytes));
  for (int i = 0; i < points && reader.ok; ++i) t.route.push_back(reader.readFiniteVec3());
  const int offerCount = reader.readU8();
  t.offers.reserve(reader.reserveBound(offerCount, kOfferBytes));
  for (int i = 0; i < offerCount && reader.ok; ++i) {
    TraderOffer offer;
    offer.creatureId = reader.readI32();
    offer.price = reader.readItemCounts();
    t.offers.push_back(offer);
  }
  t.position = reader.readFiniteVec3();
  t.yaw = reader.readFiniteF32();
  t.injury = reader.readU8();
  t.shownPosition = t.position;
  t.shownYaw = t.yaw;
  return t;
}

void Trader::writeMotion(net::Writer& writer) const {
  writer.putI32(id);
  writer.putVec3(position);
  writer.putF32(yaw);
  writer.putF32(gait);
  writer.putU8(state);
}

TraderMotion readTraderMotion(net::Reader& reader) {
  TraderMotion m;
  m.id = reader.readI32();
  m.position = reader.readFiniteVec3();
  m.yaw = reader.readFiniteF32();
  m.gait = reader.readFiniteF32();
  m.state = clampState(reader.readU8());
  return m;
}

}  // namespace game
