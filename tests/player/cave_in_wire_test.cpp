// What a peer receives of a cave-in, byte for byte, over a real session: a
// tremor's event 32, and a collapse's event 32 with its slabs before the
// events 1 that take its roof out of the grid.
#include <gtest/gtest.h>

#include <cstring>

#include "cave_in_fixture.h"
#include "support/loopback_net.h"

namespace {

using cavein_test::RockHost;

// Little-endian bytes written out by hand from the event tables.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& i32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return i32(static_cast<std::int32_t>(u));
  }
  Bytes& vec(const glm::vec3& v) { return f32(v.x).f32(v.y).f32(v.z); }
};

struct WireHost {
  test_support::LoopbackNet net;
  RockHost host;
  WireHost() {
    host.game.session = &net.host();
    host.game.appPumpsSession = true;
    EXPECT_GE(net.connectClient(), 1);
  }
  std::vector<std::vector<std::uint8_t>> received(std::size_t atLeast) {
    net.pumpUntil([&] { return net.clientSide(0).messages().size() >= atLeast; });
    net.pumpFor(std::chrono::milliseconds(50));
    return net.clientSide(0).messages();
  }
};

TEST(CaveInWire, ATremorIsOneEvent32WithNoSlabs) {
  WireHost w;
  const glm::vec3 at(30.25f, -29.75f, 30.25f);
  w.host.game.debugCaveIn(at, 0.5f);
  const auto got = w.received(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Bytes().u8(11).u8(32).u8(0).vec(at).f32(0.5f).f32(1.6f + 2.6f * 0.5f).u8(0).b);
}

TEST(CaveInWire, ACollapseSendsItsSlabsBeforeTheCellsItTakesOut) {
  WireHost w;
  const glm::ivec3 blow(60, -60, 60);
  w.host.dig(blow + glm::ivec3(-5, 0, -3), blow + glm::ivec3(4, 5, 2));
  ASSERT_EQ(w.host.game.checkCaveIn(blow), game::CaveInCheck::Collapse);
  const auto& rocks = w.host.game.landingRocks;
  const std::vector<glm::ivec3> removed = w.host.grid().takeChangedCells();
  const auto got = w.received(1 + removed.size());
  ASSERT_EQ(got.size(), 1 + removed.size());

  // Event 32, collapse form: the blow's centre, strength 1, the wind-up and
  // 33 bytes a slab.
  const std::vector<std::uint8_t>& collapse = got[0];
  const Bytes head = Bytes().u8(11).u8(32).u8(1).vec(game::cellCentre(blow)).f32(1.0f).f32(3.0f).u8(static_cast<int>(rocks.size()));
  ASSERT_EQ(collapse.size(), head.b.size() + 33 * rocks.size());
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), collapse.begin()));
  // Each slab: centre, half extents, landing height, material, delay; the
  // host's own landing record agrees with it.
  for (std::size_t i = 0; i < rocks.size(); ++i) {
    const std::uint8_t* s = collapse.data() + head.b.size() + 33 * i;
    float f[7];
    std::memcpy(f, s, 28);
    EXPECT_FLOAT_EQ(f[0], rocks[i].x);
    EXPECT_FLOAT_EQ(f[2], rocks[i].z);
    EXPECT_FLOAT_EQ(std::max(f[3], f[5]), rocks[i].radius);
    EXPECT_FLOAT_EQ(f[6], rocks[i].landY);
    EXPECT_EQ(s[28], 2) << "rock";
    float delay;
    std::memcpy(&delay, s + 29, 4);
    EXPECT_GE(delay, 0.0f);
    EXPECT_LT(delay, 0.35f + 1.5f);
  }
  // Then one event 1 per fallen cell, in the order the slabs took them.
  for (std::size_t i = 0; i < removed.size(); ++i) {
    EXPECT_EQ(got[1 + i], Bytes().u8(11).u8(1).i32(removed[i].x).i32(removed[i].y).i32(removed[i].z).u8(0).u8(0).b);
  }
}

TEST(CaveInWire, TwoHostsDiggingAlikeSendTheSameBytes) {
  auto run = [](WireHost& w) {
    const glm::ivec3 blow(60, -60, 60);
    w.host.dig(blow + glm::ivec3(-5, 0, -3), blow + glm::ivec3(4, 5, 2));
    w.host.game.checkCaveIn(blow);
    w.host.game.clock = 30.0;
    w.host.game.caveInTick();
    return w.received(60);
  };
  WireHost one, two;
  const auto a = run(one);
  const auto b = run(two);
  EXPECT_GT(a.size(), 60u);
  EXPECT_EQ(a, b);
}

}  // namespace
