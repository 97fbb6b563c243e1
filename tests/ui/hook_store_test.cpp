// The store behind a page's hooks: objects live until the next build, and
// a page built again reuses the memory of the last build.
#include <gtest/gtest.h>

#include "ui/hook_store.h"
#include "ui/menu_item.h"

namespace {

// Checks that a store ends its objects' lives on reset yet hands out the same memory again, and
// that a page recycled between builds shows nothing of the build before. Tracked raises a counter
// when made and lowers it when destroyed, so the count tells how many are alive.
struct Tracked {
  explicit Tracked(int* alive) : alive(alive) { ++*alive; }
  ~Tracked() { --*alive; }
  int* alive;
  char padding[200] = {};
};

TEST(HookStore, ResetEndsEveryLifeAndKeepsTheMemory) {
  ui::HookStore store;
  int alive = 0;
  std::vector<const void*> first;
  for (int i = 0; i < 50; ++i) first.push_back(store.make<Tracked>(&alive));  // several blocks
  struct Big {
    char bytes[10000];
  };
  const Big* big = store.make<Big>();
  EXPECT_EQ(alive, 50);
  EXPECT_NE(big, nullptr);
  store.reset();
  EXPECT_EQ(alive, 0);
  // The same types asked for in the same order must land on the same addresses as before the
  // reset.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(store.make<Tracked>(&alive), first[static_cast<std::size_t>(i)]);
  const double* d = store.make<double>(1.5);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(double), 0u);
  EXPECT_EQ(*d, 1.5);
}

TEST(PageRecycle, ARebuiltPageBehavesLikeANewOne) {
  ui::Page page;
  int value = 0, changes = 0;
  bool on = false;
  // The value outlives each recycle, so pressing the choice flips it from round to round: Y, X, Y.
  for (int round = 0; round < 3; ++round) {
    page.recycle();
    page.heading("A HEADING LONGER THAN FIFTEEN");
    ui::Item* choice = page.choice(1, "A CHOICE WITH A LONG LABEL", {"X", "Y"}, &value, [&] { ++changes; });
    choice->sideText = "SIDE";
    page.toggle(2, "T", &on, {});
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.groups, std::vector<std::string>{"A HEADING LONGER THAN FIFTEEN"});
    EXPECT_EQ(page.items[0].label, "A CHOICE WITH A LONG LABEL");
    EXPECT_EQ(page.items[1].sideText, "");  // nothing left over from the last build's rows
    EXPECT_EQ(page.items[1].group, 0);
    page.items[0].activate();
    EXPECT_EQ(page.items[0].valueFn(false), round % 2 == 0 ? "Y" : "X");
  }
  EXPECT_EQ(changes, 3);
  page.recycle();
  EXPECT_TRUE(page.items.empty());
  EXPECT_TRUE(page.groups.empty());
  // Both positions return to -1, so the next build does not insert into or group under old rows.
  EXPECT_EQ(page.insertAt, -1);
  EXPECT_EQ(page.group, -1);
}

}  // namespace
