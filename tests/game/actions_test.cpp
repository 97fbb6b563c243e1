// The host's entry gate for action requests, chat, cheat flags and auto
// pick-up, and the limits on what a remote player can put in the log.
#include <gtest/gtest.h>

#include "game/action_table.h"
#include "game_fixture.h"

namespace {

using game::ActionCode;
using game_test::HostGame;

net::Writer action(ActionCode code) { return game::actionMessage(code); }

net::Writer chatAction(const std::string& text) {
  net::Writer w = action(ActionCode::Chat);
  w.writeString(text);
  return w;
}

// The value is narrowed to one byte, so 256 would go out as 0. The requests built here stay within
// 0 to 3.
net::Writer byteAction(ActionCode code, int value) {
  net::Writer w = action(code);
  w.putU8(static_cast<std::uint8_t>(value));
  return w;
}

// The loop asks for a request text for codes 1 up to kLastActionCode, so a code added to the enum
// without one fails here and prints its number. The lists after it pin the family of single codes,
// since a slip in a table row would otherwise move a request to another family unnoticed.
TEST(ActionTable, EveryCodeHasARequestAndAFamily) {
  for (int code = 1; code <= game::kLastActionCode; ++code) {
    EXPECT_NE(std::string(game::actionInfo(code).request), "") << code;
  }
  // A byte from the wire can hold a number that belongs to no family, so the lookup has to answer
  // None for it rather than fail, as it does for 200.
  EXPECT_EQ(game::actionInfo(10).family, game::ActionFamily::None);
  EXPECT_EQ(game::actionInfo(15).family, game::ActionFamily::None);
  EXPECT_EQ(game::actionInfo(200).family, game::ActionFamily::None);
  for (int code : {28, 29, 30, 31, 32, 33, 34, 35, 36, 48, 55, 56}) {
    EXPECT_EQ(game::actionInfo(code).family, game::ActionFamily::Creatures) << code;
  }
  for (int code : {16, 49, 50}) EXPECT_EQ(game::actionInfo(code).family, game::ActionFamily::Gate) << code;
}

// Control characters go first, then what is left is judged: two tabs clean to nothing and are
// dropped, four spaces count as blank, yet the spaces around "ore" stay. The length stops at 100
// characters, so 150 arrive as 100. Bytes above 0x7F, such as E9, pass unchanged.
TEST(ActionGate, ChatIsCleanedCutAndDroppedWhenBlank) {
  struct Case {
    std::string sent;
    bool broadcast;
    std::string arrives;
  };
  // The literal with \x01 is split in two because a hex escape takes in as many hex digits as
  // follow it, and the b would become part of the number.
  const std::vector<Case> cases = {
      {std::string(150, 'a'), true, std::string(100, 'a')},
      {"\t\t", false, ""},
      {"    ", false, ""},
      {"", false, ""},
      {"  ore  ", true, "  ore  "},
      {"a\x01" "b\nc", true, "abc"},
      {"caf\xE9", true, "caf\xE9"},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps the expected chat count at 0 or 1, whatever the cases before
    // it sent.
    HostGame host({2});
    host.fromSlot(2, chatAction(c.sent));
    // A fatal check, because chat[0] is read next and an empty list would be indexed past its end.
    ASSERT_EQ(host.game.chat.size(), c.broadcast ? 1u : 0u) << c.sent;
    if (c.broadcast) {
      EXPECT_EQ(host.game.chat[0].text, c.arrives);
      EXPECT_EQ(host.game.chat[0].slot, 2);
      EXPECT_EQ(host.game.chat[0].name, "MINER 2");
      EXPECT_EQ(host.log.count("MINER 2: " + c.arrives), 1);
    }
  }
}

// Slot 0 is the host's own player, so a message that claims to come from there is not taken, and
// nobody has joined in slot 3. The same text from slot 2 gets through at the end, which shows that
// it was the slot and not the message that was turned away.
TEST(ActionGate, SlotsOutsideTheGameOrNotInUseAreIgnored) {
  HostGame host({2});
  for (int slot : {-1, 0, 3, 6, 7}) host.fromSlot(slot, chatAction("hello"));
  EXPECT_TRUE(host.game.chat.empty());
  host.fromSlot(2, chatAction("hello"));
  EXPECT_EQ(host.game.chat.size(), 1u);
}

TEST(ActionGate, DownedAndCarriedPlayersAreLimited) {
  // Each request is sent by MINER 1 standing, down or carried by the host,
  // and judged by what it changes when it gets through: the same request
  // from a standing player is the proof that it would have.
  enum class Who { Up, Down, Carried };
  // The dig names this cell and a point to strike. The player is placed at (0.25, -5, 2) below,
  // about 2.7 m from that point, so a standing player's dig lands and a refused one can be put
  // down to his state.
  const glm::ivec3 wall{0, -7, -1};
  auto dig = [&] {
    net::Writer w = action(ActionCode::Dig);
    w.putCell(wall);
    w.putVec3({0.25f, -3.25f, 0.0f});
    return w;
  };
  using Changed = bool (*)(HostGame&);
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer
  // Changed and sit in the table. One that captured a local would not compile here.
  const Changed struck = [](HostGame& h) { return !h.game.hitMarks.empty(); };
  // Relies on a new HostGame having no piles, as the drop must leave exactly one.
  const Changed dropped = [](HostGame& h) { return h.player(1).pack[1] == 0 && h.game.world.piles.size() == 1; };
  const Changed chatted = [](HostGame& h) { return h.game.chat.size() == 1; };
  const Changed pickupOff = [](HostGame& h) { return h.player(1).autoPickup == 0; };
  const Changed gotUp = [](HostGame& h) { return h.player(1).down == 0; };
  // A carry is stored on both players, and getting down has to clear both ends, or the host would
  // go on carrying somebody who has left.
  const Changed gotDown = [](HostGame& h) { return h.player(1).carriedBy == -1 && h.player(0).carrying == -1; };
  struct Case {
    const char* what;
    Who who;
    net::Writer request;
    Changed changed;
    bool passes;
  };
  // Digging and dropping need a player on his feet. Down, he can still switch auto pick-up and get
  // up but not chat; carried, he can chat and get down.
  const Case cases[] = {
      {"a standing player's dig", Who::Up, dig(), struck, true},
      {"a downed player's dig", Who::Down, dig(), struck, false},
      {"a carried player's dig", Who::Carried, dig(), struck, false},
      {"a standing player's drop", Who::Up, byteAction(ActionCode::DropItem, 1), dropped, true},
      {"a downed player's drop", Who::Down, byteAction(ActionCode::DropItem, 1), dropped, false},
      {"a carried player's drop", Who::Carried, byteAction(ActionCode::DropItem, 1), dropped, false},
      {"a downed player's chat", Who::Down, chatAction("help"), chatted, false},
      {"a carried player's chat", Who::Carried, chatAction("carry on"), chatted, true},
      {"a downed player's auto pick-up", Who::Down, byteAction(ActionCode::AutoPickup, 0), pickupOff, true},
      {"a downed player getting up", Who::Down, action(ActionCode::GetUp), gotUp, true},
      {"a carried player getting down", Who::Carried, action(ActionCode::GetDown), gotDown, true},
  };
  for (const Case& c : cases) {
    HostGame host({1});
    host.game.world.grid.cells[game::CellGrid::cellIndex(wall)] = game::makeCell(game::Material::Rock, 255);
    host.player(1).position = {0.25f, -5.0f, 2.0f};
    // Item 1 is the kind the drop requests name and the one the dropped check looks for.
    host.player(1).pack[1] = 1;
    if (c.who == Who::Down) host.player(1).down = 1;
    if (c.who == Who::Carried) {
      host.player(1).carriedBy = 0;
      host.player(0).carrying = 1;
    }
    // Counted after the setup, so that lines logged while the host started and the player joined
    // don't matter.
    const std::size_t lines = host.log.lines.size();
    host.fromSlot(1, c.request);
    EXPECT_EQ(c.changed(host), c.passes) << c.what;
    if (!c.passes) EXPECT_EQ(host.log.lines.size(), lines) << c.what << " is dropped without a line";
  }
}

// The single byte 3 is the lead byte of an action message, as in bytesOf({3, code}) further down,
// with the code cut off.
TEST(ActionGate, AMessageWithoutACodeChangesNothing) {
  HostGame host({1});
  const auto lines = host.log.lines.size();
  host.fromSlot(1, game_test::bytesOf({3}));
  EXPECT_EQ(host.log.lines.size(), lines);
  EXPECT_TRUE(host.game.chat.empty());
}

// The byte holds flags: 2 turns on lightCheat alone. The 3 sent first is refused as a whole, so
// neither flag is set, and it leaves one line in the log. That line is the one still counted at
// the end, because sending 0 adds no refusal.
TEST(ActionGate, CheatFlagsFromAnotherMachineNeedTheHostsCheats) {
  HostGame host({1});
  host.fromSlot(1, byteAction(ActionCode::CheatFlags, 3));
  EXPECT_EQ(host.player(1).invincible, 0);
  EXPECT_EQ(host.player(1).lightCheat, 0);
  EXPECT_EQ(host.log.count("MINER 1's cheat flags refused"), 1);

  host.game.setCheatsAllowed(true);
  host.fromSlot(1, byteAction(ActionCode::CheatFlags, 2));
  EXPECT_EQ(host.player(1).invincible, 0);
  EXPECT_EQ(host.player(1).lightCheat, 1);

  // Turning flags off is always taken, and a downed player may do it.
  host.game.setCheatsAllowed(false);
  host.player(1).down = 1;
  host.fromSlot(1, byteAction(ActionCode::CheatFlags, 0));
  EXPECT_EQ(host.player(1).lightCheat, 0);
  EXPECT_EQ(host.log.count("refused"), 1);
}

// Cheats are not allowed for others in this game, and the host's own flags are taken all the same,
// with no update in between.
TEST(ActionGate, TheHostsOwnCheatFlagsApplyAtOnce) {
  HostGame host;
  host.game.sendCheatFlags(true, false);
  EXPECT_EQ(host.player(0).invincible, 1);
  EXPECT_EQ(host.player(0).lightCheat, 0);
  host.game.requestAutoPickup(false);
  EXPECT_EQ(host.player(0).autoPickup, 0);
}

TEST(ActionGate, CodesThatAreNoRequestSayNothing) {
  HostGame host({1});
  for (int code : {10, 15, 58, 255}) host.fromSlot(1, game_test::bytesOf({3, code}));
  EXPECT_EQ(host.log.count("refused"), 0);
}

// Twelve lines are sent with no time passing, so 5 get through and 7 are dropped. With the one
// from slot 2 that makes 6 in the chat list.
TEST(ActionGate, ChatIsHeldToFiveLinesASecondPerPlayer) {
  HostGame host({1, 2});
  for (int i = 0; i < 12; ++i) host.fromSlot(1, chatAction("spam " + std::to_string(i)));
  host.fromSlot(2, chatAction("hello"));
  EXPECT_EQ(host.log.count("MINER 1: spam"), 5);
  EXPECT_EQ(host.log.count("MINER 2: hello"), 1) << "another player keeps his own lines";
  // The host passes on (and applies to itself) only what the limit lets by.
  EXPECT_EQ(host.game.chat.size(), 6u) << "a flooding client cannot make the host broadcast without end";
  // 1.1 s carries the count past its one-second window. The summary comes from update itself, so
  // it doesn't wait for another line from the flooding player.
  host.game.update(1.1f);
  EXPECT_EQ(host.log.count("host: dropped 7 chat lines of slot 1 (over 5 a second)"), 1)
      << "a flood that stopped is still counted";
  host.game.update(1.1f);
  host.fromSlot(1, chatAction("later"));
  EXPECT_EQ(host.log.count("host: dropped"), 1) << "and counted once";
  EXPECT_EQ(host.log.count("MINER 1: later"), 1);
  EXPECT_EQ(host.game.chat.size(), 7u);
}

// The refusal lines follow the same pattern as chat: 12 calls give 5 lines and a later summary of
// 7, and the next call after that is logged as the sixth.
TEST(ActionGate, RemoteLogLinesAreLimitedPerPlayer) {
  HostGame host({1, 2});
  for (int i = 0; i < 12; ++i) host.game.logLiftRefusal(1, "bell");
  host.game.logLiftRefusal(2, "bell");
  EXPECT_EQ(host.log.count("MINER 1's bell refused"), 5);
  EXPECT_EQ(host.log.count("MINER 2's bell refused"), 1) << "another player keeps his own lines";
  host.game.update(1.1f);
  EXPECT_EQ(host.log.count("suppressed 7 lines"), 1) << "a flood that stopped is still counted";
  host.game.update(1.1f);
  host.game.logLiftRefusal(1, "bell");
  EXPECT_EQ(host.log.count("suppressed 7 lines"), 1) << "and counted once";
  EXPECT_EQ(host.log.count("MINER 1's bell refused"), 6);
}

// A chat text is made safe for the log: it can't forge a line there.
TEST(ActionGate, ChatInTheLogCannotForgeALine) {
  // The escape byte is removed like other control characters, which leaves "[2J" as plain text.
  // The 7F byte is written out in the log as the four characters \x7F.
  HostGame host({1});
  host.fromSlot(1, chatAction(std::string("hi\x7f") + "\x1b[2J"));
  EXPECT_EQ(host.log.count("MINER 1: hi\\x7F[2J"), 1) << host.log.lines.back();
}

TEST(ActionGate, TheLiftRefusalLineNamesThePlaceAndIsCutAt199) {
  HostGame host({1});
  host.player(1).position = {1.0f, -2.5f, 3.25f};
  host.game.lift.cageY = -13.68f;
  host.game.logLiftRefusal(1, "bell");
  // Coordinates and lift height are written with two decimals, so 1.0 appears as 1.00 and 3.25
  // stays as it is.
  EXPECT_EQ(host.log.lines.back(), "host: MINER 1's bell refused: at (1.00, -2.50, 3.25), the lift at -13.68");
  host.game.logLiftRefusal(1, std::string(300, 'x'));
  EXPECT_EQ(host.log.lines.back().size(), 199u);
}

}  // namespace
