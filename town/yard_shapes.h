#pragma once
// The solid pieces of the lift yard that are both drawn and walked into:
// the headframe's legs, the Storehouse's walls, its bin shed's posts and
// hoist, and the stone gate. One list, read by the drawing and by the
// colliders, so nothing stops a player that cannot be seen.
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>

namespace town {

struct YardBox {
  glm::vec3 min, max;
  glm::vec3 centre() const { return 0.5f * (min + max); }
  glm::vec3 half() const { return 0.5f * (max - min); }
};

// The headframe's four legs at the shaft's corners, 7.2 m tall.
inline constexpr std::array<YardBox, 4> kHeadframeLegs{{
    {{-2.63f, 0.0f, -2.63f}, {-2.17f, 7.2f, -2.17f}},
    {{2.17f, 0.0f, -2.63f}, {2.63f, 7.2f, -2.17f}},
    {{-2.63f, 0.0f, 2.17f}, {-2.17f, 7.2f, 2.63f}},
    {{2.17f, 0.0f, 2.17f}, {2.63f, 7.2f, 2.63f}},
}};

// The Storehouse's shed on its plot, open toward the lift yard (+z): the
// back wall and the two side walls round the wood rack, bales and bundles.
inline constexpr std::array<YardBox, 3> kStorehouseWalls{{
    {{-11.2f, 0.0f, -5.2f}, {-6.8f, 3.2f, -5.05f}},
    {{-11.2f, 0.0f, -5.2f}, {-11.05f, 3.2f, -0.8f}},
    {{-6.95f, 0.0f, -5.2f}, {-6.8f, 3.2f, -0.8f}},
}};
inline constexpr float kStorehouseWallTop = 3.2f;

// The bin shed beside the lift: its four corner posts round the bins (the
// two by the lift first), and the hoist's post behind them that lifts the
// crate over the bins.
inline constexpr std::array<YardBox, 4> kBinShedPosts{{
    {{-2.75f, 0.0f, -0.59f}, {-2.57f, 3.2f, -0.41f}},
    {{-2.75f, 0.0f, 3.11f}, {-2.57f, 3.2f, 3.29f}},
    {{-5.83f, 0.0f, -0.59f}, {-5.65f, 3.2f, -0.41f}},
    {{-5.83f, 0.0f, 3.11f}, {-5.65f, 3.2f, 3.29f}},
}};
inline constexpr YardBox kHoistPost{{-4.7f, 0.0f, -1.4f}, {-4.5f, 5.5f, -1.2f}};
// The posts by the lift stand against the headframe's collar and legs, which
// stop a player there already: as colliders they would leave slots narrower
// than a player between them, that catch whoever walks past the shaft head.
inline constexpr std::size_t kFirstWalkedBinShedPost = 2;

// The stone gate at the head of the yard: two jambs and the shut leaves
// between them with their bar.
inline constexpr std::array<YardBox, 5> kGate{{
    {{-3.5f, 0.0f, -15.6f}, {-2.5f, 5.0f, -14.4f}},
    {{2.5f, 0.0f, -15.6f}, {3.5f, 5.0f, -14.4f}},
    {{-2.47f, 0.0f, -15.02f}, {-0.03f, 4.8f, -14.78f}},
    {{0.03f, 0.0f, -15.02f}, {2.47f, 4.8f, -14.78f}},
    {{-0.12f, 1.8f, -14.81f}, {0.12f, 3.0f, -14.69f}},
}};

}  // namespace town
