// The host's answers to the town's requests: where the player must stand,
// the texts of each refusal, what moves and what every peer is told.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "player/items.h"
#include "town/workshops.h"

namespace {

using game::ActionCode;
using game::ItemKind;
using town::Building;

// Sites keep their building as a plain byte, so the tests convert before they compare or send one.
constexpr std::uint8_t code(Building b) { return static_cast<std::uint8_t>(b); }

// A host whose town has prices, its fixed sites (0 Storehouse, 1 Whim
// House) and the host's player at the project board.
struct TownHost : game_test::HostGame {
  // The game keeps a pointer to this table, so the table has to live as long as the host is used,
  // and a copied host would still point at the first one's prices.
  tuning::Table prices;
  // The price text is appended to the health line, so each price needs its own line break. The 100
  // set here is the full health that the treatment test counts from.
  explicit TownHost(std::vector<int> remote = {}, const std::string& priceText = "") : HostGame(std::move(remote)) {
    EXPECT_TRUE(prices.parse("player.health = 100\n" + priceText, nullptr));
    game.tuning = &prices;
    standAt({-3.0f, 0.0f, -9.0f});
  }
  void standAt(const glm::vec3& at, int slot = 0) { player(slot).position = at; }
  town::Town& town() { return game.world.town; }
  // Adds a site straight into the record; returns its index.
  int site(Building b, int x, int z, bool finished, int turns = 0) {
    // The site is appended without a marking-out request, so a test can place one from any
    // position. On a new host the first one added gets index 2, after the two fixed sites.
    town().addSite(code(b), x, z, turns);
    town().sites.back().finished = finished;
    return static_cast<int>(town().sites.size()) - 1;
  }
  // Slot 0 is the host's own player, whose requests go in through submitAction; any other slot's
  // arrive as bytes from a peer. Tests that loop over slots check both ways in with the same
  // request.
  void ask(const net::Writer& w, int slot = 0) {
    if (slot == 0) {
      game.submitAction(w);
    } else {
      fromSlot(slot, w);
    }
  }
  void ask(ActionCode c, int slot = 0) { ask(game::actionMessage(c), slot); }
  // The value is narrowed to 16 bits as it is sent, so 40000 reaches the host as -25536, while -2
  // arrives unchanged.
  void askI16(ActionCode c, int value, int slot = 0) {
    net::Writer w = game::actionMessage(c);
    w.putI16(static_cast<std::int16_t>(value));
    ask(w, slot);
  }
  // The fields must be written in just this order and width, 1, 4, 4 and 1 bytes: the host reads
  // them back by position.
  void markOut(Building b, std::int32_t x, std::int32_t z, int turns, int slot = 0) {
    net::Writer w = game::actionMessage(ActionCode::MarkOutSite);
    w.putU8(code(b));
    w.putI32(x);
    w.putI32(z);
    w.putU8(static_cast<std::uint8_t>(turns));
    ask(w, slot);
  }
  // Returns an empty text when there is no message yet. These are the messages shown on the host,
  // so a refusal sent to a remote player is not found here.
  std::string lastMessage() const { return game.messages.empty() ? "" : game.messages.back().text; }
  // The town's notes are the news about what was done; refusals are looked for in the messages
  // instead.
  std::string lastNews() const { return game.world.town.notes.empty() ? "" : game.world.town.notes.back(); }
};

// Turns a point in a site's own frame into a place in the world, so that the site's plot and turns
// are taken into account. The bench is the default; the revive-pack shelf is passed as another
// point.
glm::vec3 benchOf(const town::Town& t, int site, const glm::vec3& local = town::kBenchPoint) {
  return town::Site::toWorld(t.sites[static_cast<std::size_t>(site)], local);
}

// [SECTION] Marking out, choosing, giving

TEST(TownActions, NewWorldsHaveTheirFixedSites) {
  // The order matters to the tests below, which use 0 and 1 for these sites and expect the first
  // site added to be 2.
  TownHost host;
  ASSERT_EQ(host.town().sites.size(), 2u);
  EXPECT_EQ(host.town().sites[0].building, code(Building::Storehouse));
  EXPECT_EQ(host.town().sites[1].building, code(Building::WhimHouse));
  EXPECT_EQ(host.town().currentProject, town::kNoProject);
}

TEST(TownActions, MarkingOutFromAnywhere) {
  TownHost host({1});
  host.standAt({10.0f, 0.0f, 30.0f}, 1);  // far from the plot
  host.markOut(Building::Forge, 3, 3, 2, 1);
  ASSERT_EQ(host.town().sites.size(), 3u);
  EXPECT_EQ(host.town().sites[2].turns, 2);
  // No project was set before, so the new site becomes the project at once.
  EXPECT_EQ(host.town().currentProject, 2);
  EXPECT_EQ(host.lastNews(), "MINER 1 marked out a Forge");

  host.standAt({0.0f, -14.0f, 0.0f}, 1);  // down in the cave
  host.markOut(Building::Corral, 4, 4, 5, 1);
  ASSERT_EQ(host.town().sites.size(), 4u);
  EXPECT_EQ(host.town().sites[3].turns, 1) << "the turns are taken modulo four";
  EXPECT_EQ(host.lastNews(), "MINER 1 marked out a Corral");

  // Refusals answer with the rule's text; a plot past what the save holds
  // is off the grid.
  struct Case {
    Building b;
    std::int32_t x, z;
    const char* reason;
  };
  for (const Case& c : {Case{Building::Forge, 5, 5, "that building is already marked out"},
                        Case{Building::LampMaker, 0, -1, "can't build there"},
                        Case{Building::LampMaker, 40000, 2, "can't build there"},
                        Case{Building::LampMaker, -2, -1, "that plot is the Storehouse's"}}) {
    // These are sent by the host's own player, because lastMessage reads only what the host was
    // told.
    host.markOut(c.b, c.x, c.z, 0);
    EXPECT_EQ(host.lastMessage(), c.reason) << c.x;
  }
  EXPECT_EQ(host.town().sites.size(), 4u);
}

// Choosing, giving from the stock and cancelling are the board's rows and
// X while marking out: the host takes them wherever the player stands, a
// remote player as much as the host's own.
TEST(TownActions, TheBoardsRequestsHaveNoPlace) {
  const glm::vec3 places[] = {
      {-3.0f, 0.0f, -9.0f},    // at the board
      {-3.0f, 0.0f, -13.0f},   // 4 m from it
      {25.0f, 0.0f, 30.0f},    // across the town
      {-3.0f, -14.0f, -9.0f},  // down in the cave under it
  };
  for (int slot : {0, 1}) {
    for (const glm::vec3& at : places) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " at " << at.x << ", " << at.y << ", " << at.z);
      TownHost host({1}, "cost.forge.coal = 4\n");
      host.standAt(at, slot);
      const int forge = host.site(Building::Forge, 3, 3, false);
      const int corral = host.site(Building::Corral, 4, 4, false);
      // Cleared after the sites are in, so that the project found below can only come from the
      // request.
      host.town().currentProject = town::kNoProject;

      host.askI16(ActionCode::ChooseProject, forge, slot);
      EXPECT_EQ(host.town().currentProject, forge);
      // Index 1 is the Whim House, which cannot be chosen before the winch is repaired; the
      // refusal leaves the Forge as the project.
      host.askI16(ActionCode::ChooseProject, 1, slot);
      // A remote player's refusal does not show up in the host's messages, so its text is checked
      // for slot 0 alone; the unchanged project is checked for both.
      if (slot == 0) {
        EXPECT_EQ(host.lastMessage(), "Repair the winch first") << "the rule still answers";
      }
      EXPECT_EQ(host.town().currentProject, forge);

      // The price is 4 coal: the stock pays its 2, then the pack pays the other 2 of its 5 and
      // keeps 3.
      host.town().stock[ItemKind::Coal] = 2;
      host.player(slot).pack[ItemKind::Coal] = 5;
      host.ask(ActionCode::Build, slot);
      EXPECT_EQ(host.lastNews(), host.player(slot).name + " gave 4 coal to the Forge. Forge is finished!");
      EXPECT_EQ(host.town().stock[ItemKind::Coal], 0) << "the stock first";
      EXPECT_EQ(host.player(slot).pack[ItemKind::Coal], 3);
      EXPECT_TRUE(host.town().sites[static_cast<std::size_t>(forge)].finished);

      // The Corral comes after the Forge in the list, so removing it leaves the Forge's index as
      // it was.
      host.askI16(ActionCode::CancelSite, corral, slot);
      EXPECT_EQ(host.town().sites.size(), 3u);
      EXPECT_EQ(host.lastNews(), host.player(slot).name + " cancelled the Corral site");
    }
  }
}

TEST(TownActions, GivingFromThePackAtTheProjectItself) {
  TownHost host({1}, "cost.lift1.wood = 3\ncost.corral.hay = 2\ncost.forge.coal = 9\n");
  // A rope hanging in the shaft, there to be removed when the winch is repaired at the end.
  game::Rope shaftRope;
  shaftRope.id = 7;
  shaftRope.top = {0.0f, 0.15f, 1.55f};
  shaftRope.length = 14.03f;
  host.game.world.ropes.push_back(shaftRope);
  const int forge = host.site(Building::Forge, 3, 3, false);
  const int corral = host.site(Building::Corral, 4, 4, false);
  // The Forge is the project while the gift below goes to the Corral, which shows that a gift
  // names its own target.
  host.town().currentProject = forge;
  host.player(1).pack[ItemKind::Wood] = 5;
  host.player(1).pack[ItemKind::Hay] = 5;

  // The lift project from 4 m off the winch's point is ignored.
  host.standAt({0.0f, 0.0f, 1.0f}, 1);
  // -2 in place of a site index stands for the lift project, the repair of the winch.
  host.askI16(ActionCode::GiveFromPack, -2, 1);
  EXPECT_EQ(host.player(1).pack[ItemKind::Wood], 5);
  host.standAt({0.0f, -14.0f, -3.5f}, 1);
  host.askI16(ActionCode::GiveFromPack, -2, 1);
  EXPECT_EQ(host.player(1).pack[ItemKind::Wood], 5) << "under the winch, in the cave";
  // A site is given to from anywhere, the pack alone paying: here from
  // down in the cave, far from its plot.
  host.town().stock[ItemKind::Hay] = 10;
  host.town().stock[ItemKind::Coal] = 10;
  host.player(1).pack[ItemKind::Coal] = 1;
  host.standAt({20.0f, -30.0f, 20.0f}, 1);
  host.askI16(ActionCode::GiveFromPack, corral, 1);
  EXPECT_EQ(host.lastNews(), "MINER 1 gave 2 hay to the Corral. Corral is finished!");
  EXPECT_EQ(host.town().stock[ItemKind::Hay], 10);
  // Finishing a site that is not the project leaves the project alone.
  EXPECT_EQ(host.town().currentProject, forge);
  // The Forge costs 9 coal and the pack has 1, so a part payment is taken and the news does not
  // call it finished.
  host.askI16(ActionCode::GiveFromPack, forge, 1);
  EXPECT_EQ(host.lastNews(), "MINER 1 gave 1 coal to the Forge");
  EXPECT_EQ(host.town().stock[ItemKind::Coal], 10);
  // Out of range, finished, or not a project: ignored.
  const auto notes = host.town().notes.size();
  for (int index : {corral, 99, -1, -3}) host.askI16(ActionCode::GiveFromPack, index, 1);
  EXPECT_EQ(host.town().notes.size(), notes);

  // The winch's repair: the lift runs, the rope in the shaft goes.
  host.standAt({0.0f, 0.0f, -1.0f}, 1);
  host.askI16(ActionCode::GiveFromPack, -2, 1);
  EXPECT_EQ(host.lastNews(),
            "MINER 1 gave 3 wood to the winch's repair. The winch is repaired: the lift runs to station 1!");
  EXPECT_EQ(host.town().liftLevel, 1);
  EXPECT_TRUE(host.game.world.ropes.empty());
  EXPECT_EQ(host.player(1).pack[ItemKind::Wood], 2);
  // The project moves away from the Forge although that is still unfinished: index 0 comes before
  // index 2.
  EXPECT_EQ(host.town().currentProject, 0) << "the first unfinished site, the Storehouse";
}

// [SECTION] Cancelling

TEST(TownActions, CancellingLaysDeliveriesOnThePlotWithoutAStorehouse) {
  TownHost host;
  const int forge = host.site(Building::Forge, 3, 3, false);
  // Written straight into the site, so no gift is needed and the coal to be returned is known
  // exactly.
  host.town().sites[static_cast<std::size_t>(forge)].delivered[ItemKind::Coal] = 12;
  host.askI16(ActionCode::CancelSite, forge);
  EXPECT_EQ(host.town().sites.size(), 2u);
  ASSERT_EQ(host.game.world.piles.size(), 3u);
  // A pile holds up to 5, so 12 coal become 5, 5 and 2.
  const int sizes[] = {5, 5, 2};
  // The plot 3, 3 lies around 21 m on both axes. The piles start 1.05 m to the negative side and
  // stand 0.7 m apart in x: 19.95, 20.65 and 21.35, all in one row at z 19.95.
  const float xs[] = {21.0f - 1.05f, 21.0f - 0.35f, 21.0f + 0.35f};
  for (int i = 0; i < 3; ++i) {
    const game::Pile& pile = host.game.world.piles[static_cast<std::size_t>(i)];
    EXPECT_EQ(pile.contents[ItemKind::Coal], sizes[i]);
    EXPECT_NEAR(pile.position.x, xs[i], 1e-4f);
    EXPECT_NEAR(pile.position.z, 21.0f - 1.05f, 1e-4f);
  }
  EXPECT_EQ(host.lastNews(), "HOST cancelled the Forge site (12 coal given back on the plot)");
}

TEST(TownActions, CancellingGivesBackToTheStockAndNeverPastTheLimit) {
  TownHost host;
  host.town().sites[0].finished = true;  // the Storehouse
  const int corral = host.site(Building::Corral, 4, 4, false);
  host.town().sites[static_cast<std::size_t>(corral)].delivered[ItemKind::Wood] = 7;
  host.town().sites[static_cast<std::size_t>(corral)].delivered[ItemKind::Hay] = 3;
  // Room for 2 more wood, so 2 of the 7 go to the stock and 5 onto the plot, while the 3 hay fit
  // whole. The news names both places, and the hay only with the stock.
  host.town().stock[ItemKind::Wood] = 59998;
  host.askI16(ActionCode::CancelSite, corral);
  EXPECT_EQ(host.town().stock[ItemKind::Wood], 60000);
  EXPECT_EQ(host.town().stock[ItemKind::Hay], 3);
  ASSERT_EQ(host.game.world.piles.size(), 1u) << "what the stock cannot hold lies on the plot";
  EXPECT_EQ(host.game.world.piles[0].contents[ItemKind::Wood], 5);
  EXPECT_EQ(host.lastNews(), "HOST cancelled the Corral site (2 wood, 3 hay given back to the stock, 5 wood on the plot)");

  // Nothing was delivered to this site, so its news has no bracket at all.
  const int empty = host.site(Building::Forge, 3, 3, false);
  host.askI16(ActionCode::CancelSite, empty);
  EXPECT_EQ(host.lastNews(), "HOST cancelled the Forge site");
}

TEST(TownActions, CancelRefusals) {
  TownHost host;
  const int built = host.site(Building::Forge, 3, 3, true);
  host.askI16(ActionCode::CancelSite, built);
  EXPECT_EQ(host.lastMessage(), "Already built");
  // Index 1 is a fixed site, which can't be cancelled even though it is unfinished; index 0 gets
  // the same answer below.
  host.askI16(ActionCode::CancelSite, 1);
  EXPECT_EQ(host.lastMessage(), "Its place is by the lift");
  // Far from the board the refusals are the same.
  host.standAt({20.0f, -14.0f, 20.0f});
  host.askI16(ActionCode::CancelSite, built);
  EXPECT_EQ(host.lastMessage(), "Already built");
  host.askI16(ActionCode::CancelSite, 0);
  EXPECT_EQ(host.lastMessage(), "Its place is by the lift");
  // An index that names no site is dropped without a word.
  const auto messages = host.game.messages.size();
  // With three sites, 3 is the first index past the end. -2 names the lift project elsewhere but
  // is no site, and 40000 turns negative on its way through 16 bits.
  for (int index : {-1, -2, 3, 40000}) host.askI16(ActionCode::CancelSite, index);
  EXPECT_EQ(host.game.messages.size(), messages);
  EXPECT_EQ(host.town().sites.size(), 3u);
}

// [SECTION] Doors

TEST(TownActions, DoorsOfFinishedWorkshopsWithinReach) {
  TownHost host;
  const int unfinished = host.site(Building::Forge, 3, 3, false);
  const int infirmary = host.site(Building::Infirmary, 4, 3, true);
  const int corral = host.site(Building::Corral, 5, 3, true);
  const int lampMaker = host.site(Building::LampMaker, 3, 5, true);
  // The site's index is sent as one byte, so 200 is still a value that can be asked for.
  auto door = [&](int index) {
    net::Writer w = game::actionMessage(ActionCode::Door);
    w.putU8(static_cast<std::uint8_t>(index));
    host.ask(w);
  };
  // An unfinished Forge, a finished Corral, the unfinished Storehouse and an index with no site:
  // no door opens for any of them.
  for (int index : {unfinished, corral, 0, 200}) {
    const auto& sites = host.town().sites;
    // The player stands at the very door, so distance can't be the reason for a refusal. The check
    // keeps 200 from being used to index the sites.
    if (index < static_cast<int>(sites.size())) host.standAt(town::Site::doorPoint(sites[static_cast<std::size_t>(index)]));
    door(index);
    EXPECT_FALSE(host.game.doorOpen(index)) << index;
  }
  host.standAt(town::Site::doorPoint(host.town().sites[static_cast<std::size_t>(infirmary)]) + glm::vec3(3.6f, 0, 0));
  door(infirmary);
  EXPECT_FALSE(host.game.doorOpen(infirmary)) << "3.6 m off";
  // 3.4 m is served and 3.6 m was not, so the reach lies between them; a change to the reach has
  // to move both numbers.
  host.standAt(town::Site::doorPoint(host.town().sites[static_cast<std::size_t>(infirmary)]) + glm::vec3(3.4f, 0, 0));
  door(infirmary);
  EXPECT_TRUE(host.game.doorOpen(infirmary));
  host.standAt(town::Site::doorPoint(host.town().sites[static_cast<std::size_t>(lampMaker)]));
  door(lampMaker);
  EXPECT_TRUE(host.game.doorOpen(lampMaker));

  // A cancelled site takes its door flag with it.
  host.standAt({-3.0f, 0.0f, -9.0f});
  // Removing index 2 moves every later site down by one, and the door flags have to move with
  // them. The Infirmary's open door was at 3, the Corral's new index, so flags left in place would
  // show the Corral as open.
  host.askI16(ActionCode::CancelSite, unfinished);
  EXPECT_TRUE(host.game.doorOpen(infirmary - 1));
  EXPECT_FALSE(host.game.doorOpen(corral - 1));
  EXPECT_TRUE(host.game.doorOpen(lampMaker - 1));
  host.standAt(town::Site::doorPoint(host.town().sites[static_cast<std::size_t>(lampMaker - 1)]));
  // The request toggles, so the same one that opened the door now closes it, under the site's new
  // index.
  door(lampMaker - 1);
  EXPECT_FALSE(host.game.doorOpen(lampMaker - 1)) << "twice is closed again";
}

// [SECTION] Workshops

TEST(TownActions, TheForgeChecksHeightAsWellAsDistance) {
  TownHost host({}, "cost.pickaxe1.iron = 3\ncost.pickaxe2.iron = 50\n");
  // The site is turned once, so the bench has to be found through the site's frame and not by a
  // fixed offset from the plot.
  const int forge = host.site(Building::Forge, 3, 3, true, 1);
  const glm::vec3 bench = benchOf(host.town(), forge);
  host.player(0).pack[ItemKind::Iron] = 3;
  // Straight below the bench, so a test of the distance in x and z alone would let this through.
  host.standAt(bench + glm::vec3(0.0f, -10.0f, 0.0f));
  host.ask(ActionCode::ForgePickaxe);
  EXPECT_EQ(host.town().pickaxeTier, 0) << "below the bench, in the cave";
  host.standAt(bench + glm::vec3(3.2f, 0.0f, 0.0f));
  host.ask(ActionCode::ForgePickaxe);
  EXPECT_EQ(host.town().pickaxeTier, 0);
  // 2 m along both axes is about 2.83 m, still in reach, where 3.2 m along one axis was not.
  host.standAt(bench + glm::vec3(2.0f, 0.0f, 2.0f));
  host.ask(ActionCode::ForgePickaxe);
  EXPECT_EQ(host.town().pickaxeTier, 1);
  EXPECT_EQ(host.lastNews(), "HOST forged old iron pickaxes");
  EXPECT_EQ(host.lastMessage(), "HOST forged old iron pickaxes") << "announced to everyone";
  // The 3 iron are spent, so the next tier is refused with its full price and the tier stays.
  host.ask(ActionCode::ForgePickaxe);
  EXPECT_EQ(host.lastMessage(), "Steel pickaxes: needs 50 iron");
}

// A peer's reported position lags, so the host gives a peer's player 0.6 m
// more at every place in town than its own player, and no more.
TEST(TownActions, APeersPlayerGetsTheLatePositionsSlackInTown) {
  struct Case {
    const char* what;
    ActionCode request;
    Building building;  // the finished site whose point it is worked from
    glm::vec3 local;    // that point in the site's frame
    glm::vec3 past;     // just past the place's reach for the host's own player
  };
  const Case cases[] = {
      {"the Forge's bench", ActionCode::ForgePickaxe, Building::Forge, town::kBenchPoint, {3.3f, 0.0f, 0.0f}},
      {"the Infirmary's cot", ActionCode::Treatment, Building::Infirmary, town::kBenchPoint, {3.3f, 0.0f, 0.0f}},
      {"the revive-pack shelf", ActionCode::MakeRevivePack, Building::Infirmary, town::kRevivePackSpot,
       {0.0f, 0.0f, 3.3f}},
      {"the Carpenter's bench", ActionCode::BuildSupport, Building::CarpentersShed, town::kBenchPoint,
       {3.3f, 0.0f, 0.0f}},
      {"the Carpenter's bench from below", ActionCode::MakePlank, Building::CarpentersShed, town::kBenchPoint,
       {0.0f, -3.3f, 0.0f}},
      {"the Lamp-maker's bench", ActionCode::PitchTorches, Building::LampMaker, town::kBenchPoint, {3.3f, 0.0f, 0.0f}},
      {"a door", ActionCode::Door, Building::LampMaker, town::kDoorPoint, {3.8f, 0.0f, 0.0f}},
      {"the winch", ActionCode::GiveFromPack, Building::Forge, {0.0f, 0.0f, -3.5f}, {0.0f, 0.0f, 3.8f}},
  };
  struct Who {
    const char* what;
    int slot;
    float along;  // how much of `past` the player stands off
    bool served;
  };
  // The same spot is refused to the host and served to the peer. At 1.2 times the offset the peer
  // is refused too: 3.3 m becomes 3.96 m, and the 3.8 m of the door and the winch becomes 4.56 m.
  const Who who[] = {{"the host's own, just past", 0, 1.0f, false},
                     {"a peer's, as far", 1, 1.0f, true},
                     {"a peer's, past the slack", 1, 1.2f, false}};
  for (const Case& c : cases) {
    for (const Who& w : who) {
      SCOPED_TRACE(testing::Message() << c.what << ": " << w.what);
      TownHost host({1}, "cost.lift1.wood = 3\n");
      const int site = host.site(c.building, 3, 3, true);
      // The winch belongs to no site, so its row gives a point in the world, used as it stands;
      // the Forge named there is only the site that gets added.
      const glm::vec3 point =
          c.request == ActionCode::GiveFromPack ? c.local : benchOf(host.town(), site, c.local);
      game::Player& p = host.player(w.slot);
      // Half health gives the treatment something to heal, and the items below cover the other
      // prices, so distance alone decides each outcome.
      p.health = 50.0f;
      host.town().stock[ItemKind::Coal] = 5;  // the treatment's price
      p.pack[ItemKind::Coal] = 5;
      p.pack[ItemKind::Iron] = 5;
      p.pack[ItemKind::Wood] = 5;
      host.standAt(point + w.along * c.past, w.slot);
      net::Writer request = game::actionMessage(c.request);
      // The door and the winch requests carry a payload and need it in full, or they would be
      // dropped for being short and not for distance.
      if (c.request == ActionCode::Door) request.putU8(static_cast<std::uint8_t>(site));
      if (c.request == ActionCode::GiveFromPack) request.putI16(static_cast<std::int16_t>(town::kLiftProject));
      // Everything a served request can change here, written out as bytes: the town, the pack, the
      // door and the health. One comparison then fits all the rows, whichever part the request
      // touches. It reads through references, so a second call gives the state after the request.
      auto state = [&] {
        net::Writer s;
        host.town().write(s);
        s.writeItemCounts(p.pack);
        s.putFlag(host.game.doorOpen(site));
        s.putF32(p.health);
        return s.bytes;
      };
      const auto before = state();
      host.ask(request, w.slot);
      EXPECT_EQ(state() != before, w.served);
    }
  }
}

TEST(TownActions, InfirmaryTreatmentAndRevivePacks) {
  TownHost host;
  const int infirmary = host.site(Building::Infirmary, 3, 3, true);
  host.standAt(benchOf(host.town(), infirmary));
  host.town().stock[ItemKind::Coal] = 3;
  // 0.4 short of full health is too little to treat, and no coal is taken; 0.6 short is treated at
  // the full price of 2, which brings the stock from 3 to 1.
  host.player(0).health = 99.6f;
  host.ask(ActionCode::Treatment);
  EXPECT_EQ(host.town().stock[ItemKind::Coal], 3) << "within half a point of full health";
  host.player(0).health = 99.4f;
  host.ask(ActionCode::Treatment);
  EXPECT_EQ(host.town().stock[ItemKind::Coal], 1);
  EXPECT_EQ(host.player(0).health, 100.0f);
  EXPECT_EQ(host.lastNews(), "HOST was treated at the Infirmary (2 coal)");
  // Now the wound is large enough but the stock holds only 1 coal, so the price is what refuses
  // it.
  host.player(0).health = 50.0f;
  host.ask(ActionCode::Treatment);
  EXPECT_EQ(host.lastMessage(), "Infirmary: needs 2 coal in stock");

  host.town().stock = {};
  host.player(0).pack[ItemKind::Coal] = 2;
  host.standAt(benchOf(host.town(), infirmary) + glm::vec3(0.0f, 0.0f, -2.0f));
  // Being out of reach gives no message, unlike a price that can't be paid, so the count of
  // messages tells the two apart.
  const auto messages = host.game.messages.size();
  host.ask(ActionCode::MakeRevivePack);
  EXPECT_EQ(host.game.messages.size(), messages) << "4 m from the revive-pack spot: ignored";
  host.standAt(benchOf(host.town(), infirmary, town::kRevivePackSpot));
  host.ask(ActionCode::MakeRevivePack);
  EXPECT_EQ(host.lastMessage(), "Revive pack: needs 3 coal, 1 iron");
  EXPECT_EQ(host.player(0).pack[ItemKind::Coal], 2);
  // The pack pays first here, the reverse of building a site: 3 coal are its own 2 and 1 from the
  // stock, which keeps 3. The iron comes from the stock alone.
  host.town().stock[ItemKind::Coal] = 4;
  host.town().stock[ItemKind::Iron] = 1;
  host.ask(ActionCode::MakeRevivePack);
  EXPECT_EQ(host.player(0).pack[ItemKind::RevivePack], 1);
  EXPECT_EQ(host.player(0).pack[ItemKind::Coal], 0);
  EXPECT_EQ(host.town().stock[ItemKind::Coal], 3);
  EXPECT_EQ(host.town().stock[ItemKind::Iron], 0);
}

TEST(TownActions, TheCarpentersShedAndTheCountLimit) {
  TownHost host({}, "support.wood = 2\nplank.wood = 1\nplank.made = 2\n");
  const int shed = host.site(Building::CarpentersShed, 3, 3, true);
  host.standAt(benchOf(host.town(), shed));
  host.ask(ActionCode::BuildSupport);
  EXPECT_EQ(host.lastMessage(), "Support: needs 2 wood");
  // 2 wood are needed: 1 from the pack and 1 from the stock. The 1 left in the stock pays for the
  // first planks, so the second request finds none.
  host.player(0).pack[ItemKind::Wood] = 1;
  host.town().stock[ItemKind::Wood] = 2;
  host.ask(ActionCode::BuildSupport);
  EXPECT_EQ(host.player(0).pack[ItemKind::Support], 1);
  EXPECT_EQ(host.player(0).pack[ItemKind::Wood], 0);
  EXPECT_EQ(host.town().stock[ItemKind::Wood], 1);
  host.ask(ActionCode::MakePlank);
  EXPECT_EQ(host.player(0).pack[ItemKind::Plank], 2);
  host.ask(ActionCode::MakePlank);
  EXPECT_EQ(host.lastMessage(), "Planks: needs 1 wood");

  // A pack that cannot hold the planks pays nothing for them.
  host.town().stock[ItemKind::Wood] = 5;
  // 59999 and the 2 planks made would pass 60000. The whole request is refused, although one plank
  // would fit, and this is settled before any wood is taken.
  host.player(0).pack[ItemKind::Plank] = 59999;
  host.ask(ActionCode::MakePlank);
  EXPECT_EQ(host.player(0).pack[ItemKind::Plank], 59999);
  EXPECT_EQ(host.town().stock[ItemKind::Wood], 5);
  EXPECT_EQ(host.lastMessage(), "Plank: the pack can hold no more");
}

TEST(TownActions, TheLampMakersProducts) {
  // Small prices set here keep the sums below easy to follow and independent of the game's
  // defaults.
  TownHost host({1}, "hay_torch.hay = 2\ntorch.coal = 1\ncost.lamps.iron = 2\ncost.headlamps.glass = 1\n"
                     "cost.lantern.iron = 1\n");
  const int lampMaker = host.site(Building::LampMaker, 3, 3, true);
  auto recipe = [&](town::Recipe r, int slot = 0) {
    net::Writer w = game::actionMessage(ActionCode::LampProduct);
    w.putU8(static_cast<std::uint8_t>(r));
    host.ask(w, slot);
  };
  // Hay torches by hand anywhere; in the cave from the pack alone.
  host.standAt({30.0f, -20.0f, 30.0f});
  host.town().stock[ItemKind::Hay] = 10;
  host.player(0).pack[ItemKind::Hay] = 1;
  recipe(town::Recipe::HayTorches);
  EXPECT_EQ(host.lastMessage(), "Hay torches: needs 2 hay");
  EXPECT_EQ(host.town().stock[ItemKind::Hay], 10);
  host.standAt({30.0f, 0.0f, 30.0f});
  recipe(town::Recipe::HayTorches);
  EXPECT_EQ(host.player(0).pack[ItemKind::HayTorch], 2);
  EXPECT_EQ(host.town().stock[ItemKind::Hay], 9) << "on the surface the stock makes up the rest";

  // The bench's products need the bench.
  host.town().stock[ItemKind::Coal] = 5;
  // The coal is there but the player is still out at 30, 30, so only the distance to the bench
  // stops this.
  host.ask(ActionCode::PitchTorches);
  EXPECT_EQ(host.player(0).pack[ItemKind::PitchTorch], 0);
  host.standAt(benchOf(host.town(), lampMaker));
  host.ask(ActionCode::PitchTorches);
  EXPECT_EQ(host.player(0).pack[ItemKind::PitchTorch], 3);
  recipe(town::Recipe::PitchTorches);
  EXPECT_EQ(host.player(0).pack[ItemKind::PitchTorch], 6) << "23 and 47 with recipe 1 are the same";

  recipe(town::Recipe::Headlamps);
  EXPECT_EQ(host.lastMessage(), "Make the lamps first");
  host.town().stock[ItemKind::Iron] = 3;
  // The remote player stands far from the bench and has almost no fuel, which shows that the
  // refill reaches the whole crew.
  host.player(1).lampFuel = 1.0f;
  recipe(town::Recipe::Lamps);
  EXPECT_EQ(host.town().lampTier, 1);
  EXPECT_EQ(host.lastNews(), "HOST made the crew's lamps ({F})");
  EXPECT_EQ(host.player(1).lampFuel, host.game.lampFuelSeconds()) << "every lamp is refilled";
  // The lamps cost 2 of the 3 iron, so the 1 left would not pay for them again; the answer shows
  // that having the lamps is checked before the price.
  recipe(town::Recipe::Lamps);
  EXPECT_EQ(host.lastMessage(), "The crew already has its lamps");
  recipe(town::Recipe::Headlamps);
  EXPECT_EQ(host.lastMessage(), "Headlamps: needs 1 ancient glass");
  host.town().stock[ItemKind::AncientGlass] = 1;
  recipe(town::Recipe::Headlamps);
  EXPECT_EQ(host.town().lampTier, 2);
  recipe(town::Recipe::Headlamps);
  EXPECT_EQ(host.lastMessage(), "The crew already has its headlamps");
  // Asking for the lower tier again after the headlamps must not bring the crew back to tier 1.
  recipe(town::Recipe::Lamps);
  EXPECT_EQ(host.lastMessage(), "The crew already has its lamps");

  // The lantern goes on the nearest tame pack animal without one.
  recipe(town::Recipe::Lantern);
  EXPECT_EQ(host.lastMessage(), "Lantern: bring a pack animal near");
  const glm::vec3 here = host.player(0).position;
  // Animals are set out along x from the player at the bench, so the offset is also the distance.
  auto animal = [&](int id, std::uint8_t state, float off, int leader = -1) {
    game::Creature c;
    c.id = id;
    c.species = 1;
    c.state = state;
    c.leader = static_cast<std::int8_t>(leader);
    c.position = here + glm::vec3(off, 0, 0);
    host.game.world.creatures.push_back(c);
  };
  // The wild animal and the one for sale are the closest at 1 m, but neither is tame, so both are
  // passed over. The led one at 9 m counts as -91 and beats the roaming one at 2 m.
  animal(1, static_cast<std::uint8_t>(game::CreatureState::Wild), 1.0f);
  animal(2, static_cast<std::uint8_t>(game::CreatureState::ForSale), 1.0f);
  animal(3, static_cast<std::uint8_t>(game::CreatureState::Roaming), 2.0f);
  animal(4, static_cast<std::uint8_t>(game::CreatureState::Led), 9.0f, 0);
  animal(5, static_cast<std::uint8_t>(game::CreatureState::Penned), 16.0f);
  EXPECT_EQ(host.game.nearestAnimal(0)->id, 4) << "a led animal counts 100 m nearer";
  EXPECT_EQ(host.game.nearestAnimal(1), nullptr) << "slot 1 stands far off";
  EXPECT_EQ(host.game.nearestAnimal(7), nullptr);
  host.town().stock[ItemKind::Iron] = 1;
  recipe(town::Recipe::Lantern);
  EXPECT_TRUE(host.game.world.creatures[3].lantern);
  EXPECT_EQ(host.lastMessage(), "HOST fitted the guanaco with a lantern");
  // The led animal now has its lantern and drops out of the choice, which leaves the roaming one.
  EXPECT_EQ(host.game.nearestAnimal(0)->id, 3);

  // A remote player's request past 47's recipes changes nothing.
  host.standAt(benchOf(host.town(), lampMaker), 1);
  const game::ItemCounts pack = host.player(1).pack;
  // The player stands at the bench, so the unknown recipe is the reason nothing is made; the whole
  // pack is compared, not one kind.
  recipe(static_cast<town::Recipe>(6), 1);
  EXPECT_EQ(host.player(1).pack, pack);
}

}  // namespace

namespace {

TEST(TownActions, LensesByEitherRequestAndRevivePacksWithoutIron) {
  TownHost host({}, "cost.lens.glass = 2\nrevive_pack.coal = 1\nrevive_pack.iron = -3\n");
  const int lampMaker = host.site(Building::LampMaker, 3, 3, true);
  const int infirmary = host.site(Building::Infirmary, 5, 3, true);
  host.standAt(benchOf(host.town(), lampMaker));
  host.ask(ActionCode::Lenses);
  EXPECT_EQ(host.lastMessage(), "Lenses: needs 2 ancient glass");
  host.town().stock[ItemKind::AncientGlass] = 2;
  host.ask(ActionCode::Lenses);
  EXPECT_TRUE(host.town().lenses);
  EXPECT_EQ(host.lastNews(), "HOST ground lenses: lamps reach further");
  net::Writer again = game::actionMessage(ActionCode::LampProduct);
  again.putU8(static_cast<std::uint8_t>(town::Recipe::Lenses));
  // The glass is used up by now, yet the answer is not about the price: having the lenses is
  // checked first.
  host.ask(again);
  EXPECT_EQ(host.lastMessage(), "the crew's lamps already have their lenses") << "47 with recipe 5 is 42";

  host.standAt(benchOf(host.town(), infirmary, town::kRevivePackSpot));
  // The single coal is the whole price of 1, and the iron setting of -3 must neither block the
  // pack nor hand out iron.
  host.player(0).pack[ItemKind::Coal] = 1;
  host.ask(ActionCode::MakeRevivePack);
  EXPECT_EQ(host.player(0).pack[ItemKind::RevivePack], 1) << "a negative iron price needs no iron";
  EXPECT_EQ(host.player(0).pack[ItemKind::Coal], 0);
}

}  // namespace

namespace {

// Each payload-carrying town request cut short changes nothing; sent whole
// it does, so the cuts are what is refused.
TEST(TownActions, RequestsCutShortChangeNothing) {
  // The payload is given byte by byte, so numbers wider than a byte appear with their low byte
  // first: 4, 0, 0, 0 is 4, and 0xFE, 0xFF is -2, the lift project.
  auto whole = [](ActionCode c, std::initializer_list<int> bytes) {
    net::Writer w = game::actionMessage(c);
    for (int b : bytes) w.putU8(static_cast<std::uint8_t>(b));
    return w;
  };
  const net::Writer requests[] = {
      whole(ActionCode::MarkOutSite, {code(Building::Corral), 4, 0, 0, 0, 4, 0, 0, 0, 1}),
      whole(ActionCode::ChooseProject, {0xFE, 0xFF}),
      whole(ActionCode::CancelSite, {2, 0}),
      whole(ActionCode::GiveFromPack, {2, 0}),
      whole(ActionCode::LampProduct, {0}),
  };
  // Piles are counted as well because a cancelled site without a Storehouse puts its deliveries on
  // the ground.
  auto state = [](TownHost& host) {
    net::Writer w;
    host.town().write(w);
    w.writeItemCounts(host.player(1).pack);
    w.putU32(static_cast<std::uint32_t>(host.game.world.piles.size()));
    return w.bytes;
  };
  for (const net::Writer& request : requests) {
    TownHost host({1}, "cost.forge.coal = 5\n");
    host.site(Building::Forge, -2, -2, false);  // 6 m from the board
    // With no project set, choosing one is sure to show in the town's bytes.
    host.town().currentProject = town::kNoProject;
    // Site 2 starts with 2 of its 5 coal, so cancelling it has something to give back, and the
    // player's 1 coal can still be given.
    host.town().sites[2].delivered[ItemKind::Coal] = 2;
    host.player(1).pack[ItemKind::Coal] = 1;
    host.player(1).pack[ItemKind::Hay] = 1;
    host.standAt({-3.0f, 0.0f, -9.0f}, 1);
    const auto before = state(host);
    // The first two bytes are kept, since they say what the request is, and the payload is cut at
    // every length short of the whole. Marking out has 12 bytes, so it is tried at 2 to 11.
    for (std::size_t size = 2; size < request.bytes.size(); ++size) {
      net::Writer cutShort;
      cutShort.bytes.assign(request.bytes.begin(), request.bytes.begin() + static_cast<std::ptrdiff_t>(size));
      host.fromSlot(1, cutShort);
      // Stops at the first difference, because the later cuts are compared with the same starting
      // state and would fail along with it.
      ASSERT_EQ(state(host), before) << "code " << int(request.bytes[1]) << " cut to " << size;
    }
    // Sent to the same host after all the cuts, so it also shows that they left nothing behind
    // that would block a proper request.
    host.fromSlot(1, request);
    EXPECT_NE(state(host), before) << "code " << int(request.bytes[1]) << " whole";
  }
}

}  // namespace
