// The moving lists kept indexed from frame to frame: a part is indexed again
// exactly when its vertices changed, and whatever is kept, the triangles a
// frame draws are the list's own, as a list indexed whole that frame would
// draw them.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "render/list_cache.h"
#include "render/mesh_index.h"
#include "render/occlusion_map.h"

namespace {

using render::ListCache;
using render::ListSelection;
using render::StaticVertex;

// A box of 12 triangles (36 corners) about `centre`.
std::vector<StaticVertex> box(const glm::vec3& centre, float half, const glm::vec3& colour) {
  std::vector<StaticVertex> v;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      glm::vec3 n(0.0f);
      n[axis] = side;
      glm::vec3 u(0.0f), w(0.0f);
      u[(axis + 1) % 3] = half;
      w[(axis + 2) % 3] = half;
      const glm::vec3 c = centre + half * n;
      const glm::vec3 q[4] = {c - u - w, c + u - w, c + u + w, c - u + w};
      for (int k : {0, 1, 2, 0, 2, 3}) v.push_back({q[k], n, colour});
    }
  }
  return v;
}

// `count` boxes in a row along x from `from`.
std::vector<StaticVertex> boxes(const glm::vec3& from, int count, const glm::vec3& colour) {
  std::vector<StaticVertex> v;
  for (int i = 0; i < count; ++i) {
    const std::vector<StaticVertex> b = box(from + glm::vec3(1.5f * static_cast<float>(i), 0, 0), 0.4f, colour);
    v.insert(v.end(), b.begin(), b.end());
  }
  return v;
}

bool sameBits(const std::vector<StaticVertex>& a, const std::vector<StaticVertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(StaticVertex)) == 0);
}

// The parts' shared vertices end to end, as the renderer lays them out.
std::vector<StaticVertex> allShared(const ListCache& cache) {
  std::vector<StaticVertex> out;
  for (const render::ListPart& p : cache.parts()) out.insert(out.end(), p.mesh.vertices.begin(), p.mesh.vertices.end());
  return out;
}

std::vector<StaticVertex> expand(const std::vector<StaticVertex>& shared, const std::vector<std::uint32_t>& indices) {
  std::vector<StaticVertex> out;
  for (std::uint32_t i : indices) out.push_back(shared.at(i));
  return out;
}

// What a frame with nothing left out draws of the cache.
std::vector<StaticVertex> drawnWhole(const ListCache& cache) {
  ListSelection chosen;
  render::selectListRuns(cache, {}, nullptr, false, glm::vec3(0.0f), 0.1f, false, chosen);
  return expand(allShared(cache), chosen.indices);
}

struct Parts {
  std::vector<StaticVertex> list;
  std::vector<std::uint32_t> starts;
};

// Three sources of 4, 3 and 5 boxes.
Parts threeSources() {
  Parts p;
  const std::vector<StaticVertex> sources[3] = {boxes({0, 0, -5}, 4, {0.5f, 0.4f, 0.3f}),
                                                boxes({0, 2, -5}, 3, {0.2f, 0.6f, 0.2f}),
                                                boxes({0, 4, -5}, 5, {0.3f, 0.3f, 0.7f})};
  for (const auto& s : sources) {
    p.starts.push_back(static_cast<std::uint32_t>(p.list.size()));
    p.list.insert(p.list.end(), s.begin(), s.end());
  }
  return p;
}

TEST(ListCache, APartIsIndexedAgainExactlyWhenItsVerticesChanged) {
  struct Case {
    const char* name;
    Parts next;
    std::size_t indexed;           // parts indexed anew
    std::vector<bool> keptParts;   // per part of the new list: the one kept from before
  };
  const Parts base = threeSources();
  std::vector<Case> cases;
  cases.push_back({"unchanged", base, 0, {true, true, true}});
  {
    Parts p = base;
    p.list[p.starts[1] + 40].color.g += 0.01f;  // one corner of the middle source
    cases.push_back({"one corner's colour in the middle source", p, 1, {true, false, true}});
  }
  {
    Parts p = base;
    p.list[p.starts[2] + 7].position.x += 0.25f;
    // Bits, not values: 0 and -0 differ too.
    Parts zero = base;
    StaticVertex& v = zero.list[zero.starts[2]];
    v.normal.y = v.normal.y == 0.0f ? -0.0f : v.normal.y;
    v.normal.z = v.normal.z == 0.0f ? -0.0f : v.normal.z;
    cases.push_back({"a corner of the last source moved", p, 1, {true, true, false}});
    cases.push_back({"a zero of the last source's normal turned to -0", zero, 1, {true, true, false}});
  }
  {
    // The first source gains a box: the others move along the list unchanged.
    Parts p = base;
    const std::vector<StaticVertex> more = box({9, 0, -5}, 0.4f, {0.5f, 0.4f, 0.3f});
    p.list.insert(p.list.begin() + p.starts[1], more.begin(), more.end());
    p.starts[1] += 36;
    p.starts[2] += 36;
    cases.push_back({"the first source grows, moving the others", p, 1, {false, true, true}});
  }
  {
    // The middle source draws nothing this frame.
    Parts p;
    p.list.assign(base.list.begin(), base.list.begin() + base.starts[1]);
    p.list.insert(p.list.end(), base.list.begin() + base.starts[2], base.list.end());
    p.starts = {0, base.starts[1], base.starts[1]};
    cases.push_back({"the middle source drew nothing", p, 0, {true, true}});
  }
  {
    Parts p = base;
    p.starts[1] += 36;  // the same vertices, cut elsewhere
    cases.push_back({"the same vertices cut elsewhere", p, 2, {false, false, true}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCache cache;
    ASSERT_EQ(cache.update(base.list.data(), base.list.size(), base.starts), 3u);
    std::vector<std::uint64_t> before;
    for (const auto& p : cache.parts()) before.push_back(p.version);
    EXPECT_EQ(cache.update(c.next.list.data(), c.next.list.size(), c.next.starts), c.indexed);
    ASSERT_EQ(cache.parts().size(), c.keptParts.size());
    for (std::size_t i = 0; i < c.keptParts.size(); ++i) {
      bool kept = false;
      for (std::uint64_t v : before) kept = kept || cache.parts()[i].version == v;
      EXPECT_EQ(kept, c.keptParts[i]) << "part " << i;
    }
    EXPECT_TRUE(sameBits(drawnWhole(cache), c.next.list)) << "the frame draws the new list exactly";
  }
}

TEST(ListCache, APartWhoseSourceKeptItsStampIsKeptWithoutItsVerticesCompared) {
  // The middle source copies a drawing it keeps, under stamp 7. A stamp
  // stands for the vertices: kept while it holds, whatever they are (the
  // frame then draws the kept ones), compared when it is new or missing.
  struct Case {
    const char* name;
    std::vector<std::uint64_t> stamps;  // for the second frame
    bool middleChanged;                 // its vertices, in the second frame
    std::size_t indexed;
    bool drawsKept;  // the frame draws the first frame's middle source
  };
  const Case cases[] = {
      {"the same stamp, the same vertices", {0, 7, 0}, false, 0, true},
      {"the same stamp trusted over the vertices", {0, 7, 0}, true, 0, true},
      {"a new stamp, the same vertices", {0, 8, 0}, false, 0, true},
      {"a new stamp, new vertices", {0, 8, 0}, true, 1, false},
      {"the stamp lost, new vertices", {0, 0, 0}, true, 1, false},
      {"no stamps, new vertices", {}, true, 1, false},
      {"stamps that do not fit the starts", {7, 7}, true, 1, false},
  };
  const Parts base = threeSources();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCache cache;
    ASSERT_EQ(cache.update(base.list.data(), base.list.size(), base.starts, {0, 7, 0}), 3u);
    Parts next = base;
    if (c.middleChanged) next.list[next.starts[1] + 5].color.r += 0.25f;
    EXPECT_EQ(cache.update(next.list.data(), next.list.size(), next.starts, c.stamps), c.indexed);
    EXPECT_TRUE(sameBits(drawnWhole(cache), c.drawsKept ? base.list : next.list));
  }
  {
    SCOPED_TRACE("a stamp of a kept part another length");
    ListCache cache;
    cache.update(base.list.data(), base.list.size(), base.starts, {0, 7, 0});
    Parts shorter;
    shorter.list.assign(base.list.begin(), base.list.begin() + base.starts[1] + 36);
    shorter.starts = {0, base.starts[1]};
    EXPECT_EQ(cache.update(shorter.list.data(), shorter.list.size(), shorter.starts, {0, 7}), 1u);
    EXPECT_TRUE(sameBits(drawnWhole(cache), shorter.list));
  }
  {
    // A source that drew nothing leaves its start where the next begins:
    // the part there has the next source's stamp.
    SCOPED_TRACE("a stamp after an empty part");
    ListCache cache;
    cache.update(base.list.data(), base.list.size(), base.starts, {0, 0, 9});
    Parts changed = base;
    changed.list[changed.starts[2] + 5].color.r += 0.25f;
    changed.starts = {0, base.starts[1], base.starts[2], base.starts[2]};
    EXPECT_EQ(cache.update(changed.list.data(), changed.list.size(), changed.starts, {0, 0, 5, 9}), 0u);
    EXPECT_EQ(cache.update(changed.list.data(), changed.list.size(), changed.starts, {0, 0, 9, 5}), 1u);
  }
}

TEST(ListCache, PartStartsThatCannotBeUsedMakeTheListOnePart) {
  const Parts base = threeSources();
  struct Case {
    const char* name;
    std::vector<std::uint32_t> starts;
    std::size_t parts;
  };
  const std::uint32_t n = static_cast<std::uint32_t>(base.list.size());
  const Case cases[] = {
      {"none", {}, 1},
      {"only the start", {0}, 1},
      {"the sources' starts", base.starts, 3},
      {"one inside a triangle", {0, 100, 145}, 1},
      {"running backwards", {0, 216, 108}, 1},
      {"beyond the list", {0, 108, n + 3}, 1},
      {"at the very end", {0, 108, n}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCache cache;
    cache.update(base.list.data(), base.list.size(), c.starts);
    EXPECT_EQ(cache.parts().size(), c.parts);
    EXPECT_TRUE(sameBits(drawnWhole(cache), base.list));
  }
  // A list that ends in a stray corner or two keeps it, drawn as it was.
  std::vector<StaticVertex> ragged = base.list;
  ragged.push_back(ragged.front());
  ListCache cache;
  cache.update(ragged.data(), ragged.size(), base.starts);
  EXPECT_TRUE(sameBits(drawnWhole(cache), ragged));
  // An empty list has nothing to draw.
  cache.update(nullptr, 0, {});
  EXPECT_TRUE(cache.parts().empty());
  EXPECT_TRUE(drawnWhole(cache).empty());
}

// Kept drawings held where their sources keep them, beside the list: the
// frame draws the list with each run in its place, as the list with the runs
// copied into it draws, and a held run that is a part is read only when that
// part is indexed anew. Runs the parts do not fit are drawn in place all the
// same.
TEST(ListCache, HeldRunsDrawAsTheListWithThemCopiedInDraws) {
  const std::vector<StaticVertex> a = boxes({0, 0, -5}, 2, {0.5f, 0.4f, 0.3f}),
                                  b = boxes({0, 2, -5}, 3, {0.2f, 0.6f, 0.2f}),
                                  c = boxes({0, 4, -5}, 2, {0.3f, 0.3f, 0.7f}),
                                  d = boxes({0, 6, -5}, 1, {0.7f, 0.7f, 0.1f});
  const auto n = [](const std::vector<StaticVertex>& v) { return static_cast<std::uint32_t>(v.size()); };
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
    std::vector<render::HeldVertices> held;
    std::vector<std::uint32_t> starts;  // in the list as drawn
    std::vector<std::uint64_t> stamps;
    std::vector<StaticVertex> drawn;  // the list as drawn
    std::size_t parts;
  };
  auto join = [](std::initializer_list<const std::vector<StaticVertex>*> pieces) {
    std::vector<StaticVertex> out;
    for (const auto* p : pieces) out.insert(out.end(), p->begin(), p->end());
    return out;
  };
  const std::vector<StaticVertex> ac = join({&a, &c});
  const Case cases[] = {
      {"one run between two parts", ac, {{n(a), b.data(), n(b)}}, {0, n(a), n(a) + n(b)}, {0, 5, 0},
       join({&a, &b, &c}), 3},
      {"a run first and a run last", ac, {{0, d.data(), n(d)}, {n(ac), b.data(), n(b)}},
       {0, n(d), n(d) + n(a), n(d) + n(ac)}, {5, 0, 0, 6}, join({&d, &a, &c, &b}), 4},
      {"two runs side by side", ac, {{n(a), b.data(), n(b)}, {n(a), d.data(), n(d)}},
       {0, n(a), n(a) + n(b), n(a) + n(b) + n(d)}, {}, join({&a, &b, &d, &c}), 4},
      {"a run holding nothing inside a part", ac, {{36, nullptr, 0}}, {0, n(a)}, {}, ac, 2},
      {"a run the parts cut through", ac, {{n(a), b.data(), n(b)}}, {0, n(a) + 36}, {0, 5}, join({&a, &b, &c}), 2},
      {"no starts", ac, {{n(a), b.data(), n(b)}}, {}, {}, join({&a, &b, &c}), 1},
      {"runs out of order", ac, {{n(a), b.data(), n(b)}, {0, d.data(), n(d)}}, {0}, {}, join({&a, &b, &d, &c}), 1},
      {"a run beyond the list", ac, {{n(ac) + 36, b.data(), n(b)}}, {0, n(a)}, {}, join({&a, &c, &b}), 2},
      {"nothing but a run", {}, {{0, b.data(), n(b)}}, {0}, {5}, b, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<StaticVertex> joined;
    render::joinHeld(k.list.data(), k.list.size(), k.held, joined);
    EXPECT_TRUE(sameBits(joined, k.drawn));
    ListCache cache;
    cache.update(k.list.data(), k.list.size(), k.starts, k.stamps, k.held);
    EXPECT_EQ(cache.parts().size(), k.parts);
    EXPECT_TRUE(sameBits(drawnWhole(cache), k.drawn));
    // Again, with the runs' vertices moved elsewhere: the same frame.
    std::vector<std::vector<StaticVertex>> copies;
    std::vector<render::HeldVertices> moved = k.held;
    for (render::HeldVertices& run : moved) {
      copies.emplace_back(run.vertices, run.vertices + run.count);
      run.vertices = run.count ? copies.back().data() : nullptr;
    }
    EXPECT_EQ(cache.update(k.list.data(), k.list.size(), k.starts, k.stamps, moved), 0u);
    EXPECT_TRUE(sameBits(drawnWhole(cache), k.drawn));
  }
}

TEST(ListCache, AHeldRunIsReadOnlyWhenItsStampIsNew) {
  // The middle part is held under stamp 5. While the stamp holds, the run
  // is not read at all; a new stamp with a new drawing is indexed from the
  // run, and the frame draws it.
  const std::vector<StaticVertex> a = boxes({0, 0, -5}, 2, {0.5f, 0.4f, 0.3f}),
                                  b = boxes({0, 2, -5}, 3, {0.2f, 0.6f, 0.2f}),
                                  c = boxes({0, 4, -5}, 2, {0.3f, 0.3f, 0.7f});
  std::vector<StaticVertex> ac = a, abc = a, newB = b;
  ac.insert(ac.end(), c.begin(), c.end());
  for (StaticVertex& v : newB) v.position.y += 0.5f;
  const auto na = static_cast<std::uint32_t>(a.size()), nb = static_cast<std::uint32_t>(b.size());
  const std::vector<std::uint32_t> starts = {0, na, na + nb};
  ListCache cache;
  ASSERT_EQ(cache.update(ac.data(), ac.size(), starts, {0, 5, 0}, {{na, b.data(), nb}}), 3u);
  // The run's memory overwritten since: a frame that read it would draw no
  // box at all.
  std::vector<StaticVertex> poisoned(b.size());
  for (StaticVertex& v : poisoned) v.position = glm::vec3(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(cache.update(ac.data(), ac.size(), starts, {0, 5, 0}, {{na, poisoned.data(), nb}}), 0u);
  abc.insert(abc.end(), b.begin(), b.end());
  abc.insert(abc.end(), c.begin(), c.end());
  EXPECT_TRUE(sameBits(drawnWhole(cache), abc)) << "the kept drawing, not the run's bytes";
  EXPECT_EQ(cache.update(ac.data(), ac.size(), starts, {0, 6, 0}, {{na, newB.data(), nb}}), 1u);
  std::vector<StaticVertex> anew = a;
  anew.insert(anew.end(), newB.begin(), newB.end());
  anew.insert(anew.end(), c.begin(), c.end());
  EXPECT_TRUE(sameBits(drawnWhole(cache), anew)) << "the new drawing, from the run";
}

// A list indexed whole each frame, as the frame drew it before the lists
// were kept: the runs in view, their shared vertices, and the triangles of
// them worth laying down first.
struct WholeFrame {
  std::vector<StaticVertex> shown, depth;
  int holds = 0;
};
WholeFrame indexedWhole(const std::vector<StaticVertex>& list, const std::array<glm::vec4, 4>& sides,
                        const render::OcclusionMap* rock, const glm::vec3& eye, float share) {
  std::vector<StaticVertex> inView(list.size());
  inView.resize(render::copyTrianglesInView(list.data(), list.size(), sides, inView.data(), rock));
  render::IndexedMesh mesh;
  render::indexTriangleList(inView, mesh);
  std::vector<std::uint32_t> depth;
  render::trianglesWorthLayingDown(mesh, eye, share, depth);
  return {expand(mesh.vertices, mesh.indices), expand(mesh.vertices, depth), render::meshHolds(mesh.vertices)};
}

TEST(ListCache, AFrameDrawsWhatTheListIndexedWholeWouldDraw) {
  // Boxes all round the eye and some behind a wall of rock, cut into parts
  // at whole runs of 32 triangles (8 boxes), with ore among them and some
  // below the ground line: the runs kept, the depth pre-pass's triangles and
  // what the corners can show come out as the list indexed whole gives them.
  const glm::vec3 eye(0.0f, 1.0f, 0.0f);
  const glm::mat4 view = glm::lookAt(eye, glm::vec3(0, 1, -10), glm::vec3(0, 1, 0));
  glm::mat4 proj = glm::perspectiveRH_ZO(glm::radians(75.0f), 16.0f / 9.0f, 0.04f, 900.0f);
  proj[1][1] = -proj[1][1];
  const auto sides = render::viewSides(proj * view);
  render::OcclusionMap rock;
  rock.begin(view, proj);
  rock.addOccluder({-4, -2, -9}, {4, 4, -8});
  ASSERT_EQ(rock.occluders(), 1);

  std::vector<StaticVertex> list;
  for (int i = 0; i < 48; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / 48.0f;
    const float reach = 4.0f + static_cast<float>(i % 5);
    std::vector<StaticVertex> b = box({reach * std::cos(angle), 1.0f - static_cast<float>(i % 3), reach * std::sin(angle)},
                                      0.2f + 0.1f * static_cast<float>(i % 4), {0.4f, 0.4f, 0.4f});
    if (i % 7 == 0) {
      for (auto& v : b) v.normal *= 5.0f;  // an ore vein's corners
    }
    list.insert(list.end(), b.begin(), b.end());
  }
  const std::vector<StaticVertex> hidden = boxes({-3, 0, -14}, 16, {0.6f, 0.3f, 0.2f});
  list.insert(list.end(), hidden.begin(), hidden.end());
  ASSERT_EQ(list.size() % 288, 0u);

  struct Case {
    const char* name;
    const render::OcclusionMap* rock;
    std::vector<std::uint32_t> starts;
  };
  const Case cases[] = {
      {"one part, no rock", nullptr, {}},
      {"one part behind rock", &rock, {}},
      {"parts of whole runs behind rock", &rock, {0, 288, 288 * 3, 288 * 4, 288 * 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCache cache;
    cache.update(list.data(), list.size(), c.starts);
    ListSelection chosen;
    render::selectListRuns(cache, sides, c.rock, true, eye, 0.1f, false, chosen);
    const WholeFrame whole = indexedWhole(list, sides, c.rock, eye, 0.1f);
    const std::vector<StaticVertex> shared = allShared(cache);
    EXPECT_LT(whole.shown.size(), list.size() * 2 / 3) << "much of the list is left out";
    EXPECT_TRUE(sameBits(expand(shared, chosen.indices), whole.shown));
    EXPECT_TRUE(sameBits(expand(shared, chosen.depth), whole.depth));
    EXPECT_FALSE(whole.depth.empty());
    EXPECT_EQ(chosen.holds, whole.holds);
  }
  // Drawn whole in the depth pass, every triangle shown is laid down.
  ListCache cache;
  cache.update(list.data(), list.size(), {});
  ListSelection chosen;
  render::selectListRuns(cache, sides, &rock, true, eye, 0.1f, true, chosen);
  EXPECT_EQ(chosen.depth, chosen.indices);
}

// The triangles a frame draws of a list seen twice (so its shapes are
// found), from `eye`, nothing culled by the view.
std::size_t trianglesDrawn(ListCache& cache, const std::vector<StaticVertex>& list, const glm::vec3& eye) {
  cache.update(list.data(), list.size(), {});
  cache.update(list.data(), list.size(), {});
  ListSelection chosen;
  const std::array<glm::vec4, 4> everywhere = {glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1),
                                               glm::vec4(0, 0, 0, 1)};
  render::selectListRuns(cache, everywhere, nullptr, true, eye, 0.1f, false, chosen, true);
  return chosen.indices.size() / 3;
}

TEST(ListCache, TheFarSideOfAClosedShapeIsLeftOutOnlyWhereItCannotShow) {
  const glm::vec3 grey(0.5f);
  const std::vector<StaticVertex> one = box({0, 0, -5}, 0.4f, grey);
  std::vector<StaticVertex> twoTouching = box({0, 0, -5}, 0.4f, grey);
  for (const auto& v : box({0.8f, 0.8f, -5}, 0.4f, grey)) twoTouching.push_back(v);  // sharing an edge
  std::vector<StaticVertex> open = one;
  open.erase(open.begin() + 6, open.begin() + 9);  // one triangle short
  std::vector<StaticVertex> inwards = one;          // a room's walls: normals inwards
  for (auto& v : inwards) v.normal = -v.normal;
  const std::vector<StaticVertex> card(one.begin(), one.begin() + 6);
  std::vector<StaticVertex> turned = one;  // wound every way: the normals tell the side
  for (std::size_t t = 0; t < turned.size(); t += 6) std::swap(turned[t + 1], turned[t + 2]);
  struct Case {
    const char* name;
    std::vector<StaticVertex> list;
    glm::vec3 eye;
    std::size_t drawn;
  };
  // Seen from the origin straight on, a box shows one face: two triangles.
  const Case cases[] = {
      {"a box seen from outside", one, {0, 0, 0}, 2},
      {"a box seen from outside, from a corner", one, {3, 3, -2}, 6},
      {"a box whose triangles are wound either way", turned, {0, 0, 0}, 2},
      // The second box, up and to the right, shows its left and lower faces too.
      {"two boxes that share an edge", twoTouching, {0, 0, 0}, 8},
      {"a box the eye stands in", one, {0.1f, 0, -5}, 12},
      {"a box the eye stands close to", one, {0, 0, -4.5f}, 12},
      {"a box one triangle short", open, {0, 0, 0}, 11},
      {"a room's walls seen from outside", inwards, {0, 0, 0}, 12},
      {"a card", card, {0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCache cache;
    EXPECT_EQ(trianglesDrawn(cache, c.list, c.eye), c.drawn);
  }
}

TEST(ListCache, APartChangedIsDrawnWholeUntilItsShapesAreFoundAgain) {
  // A box's far side is left out once the box has stayed put a frame. Moved
  // past the eye, the shapes found for it before no longer hold: the frame
  // draws it whole, and the next leaves out its new far side.
  const std::vector<StaticVertex> here = box({0, 0, -5}, 0.4f, glm::vec3(0.5f));
  const std::vector<StaticVertex> behind = box({0, 0, 5}, 0.4f, glm::vec3(0.5f));
  const std::array<glm::vec4, 4> everywhere = {glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1), glm::vec4(0, 0, 0, 1),
                                               glm::vec4(0, 0, 0, 1)};
  auto drawn = [&](ListCache& cache, const std::vector<StaticVertex>& list) {
    cache.update(list.data(), list.size(), {});
    ListSelection chosen;
    render::selectListRuns(cache, everywhere, nullptr, true, glm::vec3(0.0f), 0.1f, false, chosen, true);
    return expand(allShared(cache), chosen.indices);
  };
  ListCache cache;
  EXPECT_EQ(drawn(cache, here).size(), 36u) << "first seen";
  const std::vector<StaticVertex> near = drawn(cache, here);
  ASSERT_EQ(near.size(), 6u) << "seen again";
  for (const StaticVertex& v : near) EXPECT_EQ(v.normal, glm::vec3(0, 0, 1)) << "the face towards the eye";
  EXPECT_TRUE(sameBits(drawn(cache, behind), behind)) << "moved";
  const std::vector<StaticVertex> far = drawn(cache, behind);
  ASSERT_EQ(far.size(), 6u);
  for (const StaticVertex& v : far) EXPECT_EQ(v.normal, glm::vec3(0, 0, -1));
}

}  // namespace
