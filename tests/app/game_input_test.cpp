// The chat line and its slash commands, and the game keys, on an App in a
// solo world with no window (so nothing reaches a clipboard).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/app.h"
#include "core/tuning.h"
#include "tests/support/windowless_app.h"
#include "tests/support/capture.h"

namespace {

// Feeds characters and key presses straight into the App's own handlers and then reads back what
// they changed in the HUD, the view, the game's record and the world. GoogleTest builds a fresh
// App for each test, and SetUp puts it into a solo world, so no chat, selection or pack carries
// over. Slash commands are run either directly or typed between two Enters, which also covers the
// way from the chat line to the host. The tests step no frames themselves, so text that is made
// from the state, such as the prompt, has to be rebuilt before it is read.
struct InWorld : ::testing::Test {
  App app;
  void SetUp() override {
    test_support::enterSoloTestWorld(app);
    // The largest unsigned 64-bit value: a reply that went through a signed or narrower type would
    // print another number.
    app.game->world.seed = 18446744073709551615ull;
  }
  // Keeps the lines with a negative slot, the game's own answers; a player's line carries the slot
  // of its sender, 0 for the host.
  std::vector<std::string> systemLines() const {
    std::vector<std::string> out;
    for (const game::ChatLine& l : app.game->chat) {
      if (l.slot < 0) out.push_back(l.text);
    }
    return out;
  }
  // Sends each byte as one code point, so it suits ASCII text only; a character of several UTF-8
  // bytes must go to onChar as a single code point. The unsigned char keeps high bytes from
  // turning negative.
  void type(const std::string& text) {
    for (unsigned char c : text) app.onChar(c);
  }
  void press(int key) { app.onKey(key, 0, GLFW_PRESS, 0); }
  // The first Enter opens the chat line and the second sends it, so the line must be closed
  // beforehand; otherwise the first Enter would send what was already there.
  void enterLine(const std::string& text) {
    press(GLFW_KEY_ENTER);
    type(text);
    press(GLFW_KEY_ENTER);
  }
};

TEST_F(InWorld, PosAnswersWithStartOptionsAndWhatIsAhead) {
  app.played->view.placeAt({1.234f, -20.5f, 3.0f});
  app.played->view.setLook(0.5f, -0.25f);
  app.game->savePath = "/tmp/my world.sav";
  std::string out;
  {
    test_support::CaptureStream capture(std::cout);
    EXPECT_TRUE(app.runChatCommand("  /POS "));
    out = capture.text();
  }
  // The options are made for a command line: the path is quoted because of its blank, the position
  // has two decimals (1.234 gives 1.23) and the look three. The chat answer below rounds the look
  // to two.
  const std::string options = "--save \"/tmp/my world.sav\" --pos 1.23,-20.50,3.00 --look 0.500,-0.250";
  // An empty world: the ray meets nothing.
  EXPECT_EQ(out, "/pos: " + options + "   looking at nothing within 8 m\n");
  EXPECT_EQ(systemLines(), (std::vector<std::string>{"Pos 1.23, -20.50, 3.00  look 0.50, -0.25",
                                                     "Looking at nothing within 8 m"}));
}

// The client's round has a save path set, so there the option is missing because of isHost alone.
TEST_F(InWorld, PosOnAClientOrWithoutASavePathHasNoSaveOption) {
  for (const bool host : {true, false}) {
    app.game->isHost = host;
    app.game->savePath = host ? "" : "/tmp/w.sav";
    test_support::CaptureStream capture(std::cout);
    app.runChatCommand("/pos");
    EXPECT_EQ(capture.text().find("--save"), std::string::npos);
  }
}

TEST_F(InWorld, PosNamesTheCellItLooksAt) {
  // Rock 1.75 m ahead of the eye (yaw 0 looks along -z).
  for (int y = 0; y < 8; ++y) app.game->world.grid.setCell({0, -40 + y, -6}, game::makeCell(game::Material::Rock, 255));
  // Cells are 0.5 m wide, so cell -6 spans z -3.0 to -2.5 and its near face is 2.5 - 0.75 = 1.75 m
  // away, printed as 1.8. The ray leaves from the eye, not the feet at -20: it meets cell -37,
  // which spans y -18.5 to -18.0.
  app.played->view.placeAt({0.25f, -20.0f, -0.75f});
  test_support::CaptureStream capture(std::cout);
  app.runChatCommand("/pos");
  EXPECT_NE(capture.text().find("looking at rock at cell 0,-37,-6 (1.8 m)"), std::string::npos) << capture.text();
}

TEST_F(InWorld, SeedAndUnknownCommands) {
  struct Case {
    const char* line;
    const char* reply;
  };
  for (const Case c : {Case{"/seed", "Seed 18446744073709551615"}, Case{" /Seed  ", "Seed 18446744073709551615"},
                       Case{"/seed 4", "Unknown command (try /pos, /seed)"},
                       Case{"/fly", "Unknown command (try /pos, /seed)"}}) {
    // systemLines gathers the whole chat, so the answer of the round before has to go first.
    app.game->chat.clear();
    EXPECT_TRUE(app.runChatCommand(c.line));
    EXPECT_EQ(systemLines(), std::vector<std::string>{c.reply}) << c.line;
  }
  // False means the text was no command. An unknown command still returns true, so a mistyped one
  // is answered and not sent as chat; a slash after other words does not count.
  EXPECT_FALSE(app.runChatCommand("   "));
  EXPECT_FALSE(app.runChatCommand("hello /pos"));
}

TEST_F(InWorld, TypedChatReachesTheHostAndCommandsNeverLeave) {
  enterLine("hi there");
  enterLine("/seed");
  enterLine("    ");
  // Three lines give two entries: the chat itself and the answer to /seed. The command's own text
  // and the blank line add nothing.
  ASSERT_EQ(app.game->chat.size(), 2u);
  EXPECT_EQ(app.game->chat[0].text, "hi there");
  EXPECT_EQ(app.game->chat[0].slot, 0);
  EXPECT_EQ(app.game->chat[1].slot, -1);
  EXPECT_FALSE(app.played->hud.chatOpen());
  EXPECT_TRUE(app.played->hud.chatLine().empty());
}

TEST_F(InWorld, TheChatLineKeepsToOneHundredBytesAndBackspacesWholeCharacters) {
  press(GLFW_KEY_ENTER);
  ASSERT_TRUE(app.played->hud.chatOpen());
  app.onChar(0xE9);  // two bytes
  app.onChar(0x263A);  // not typed
  app.onChar(7);       // not typed
  EXPECT_EQ(app.played->hud.chatLine(), "\xC3\xA9");
  // One Backspace takes both bytes of the character, so no broken half of a UTF-8 sequence stays
  // behind.
  press(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(app.played->hud.chatLine(), "");
  press(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(app.played->hud.chatLine(), "");
  type(std::string(120, 'a'));
  // A character is refused once the line holds 99 bytes, whatever its own length. From 98 bytes a
  // two-byte character still fits and fills the line to exactly 100.
  EXPECT_EQ(app.played->hud.chatLine().size(), 99u);
  press(GLFW_KEY_BACKSPACE);
  app.onChar(0xE9);
  EXPECT_EQ(app.played->hud.chatLine().size(), 100u);
  press(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(app.played->hud.chatOpen());
  EXPECT_TRUE(app.played->hud.chatLine().empty());
  EXPECT_TRUE(app.game->chat.empty()) << "Escape discards the line";
}

TEST_F(InWorld, ItemKeysAndTheViewKeys) {
  for (int i = 0; i < 12; ++i) press(GLFW_KEY_Q);
  EXPECT_EQ(app.played->hud.selectedItem(), 13);
  press(GLFW_KEY_TAB);
  EXPECT_EQ(app.played->hud.selectedItem(), 1);
  press(GLFW_KEY_7);
  EXPECT_EQ(app.played->hud.selectedItem(), 7);
  press(GLFW_KEY_F5);
  EXPECT_TRUE(app.played->view.thirdPerson());
  press(GLFW_KEY_F2);
  EXPECT_FALSE(app.played->view.freeFlight()) << "flight needs --dev and cheats";
  // Marking out: digits choose the building, R turns it, Escape ends it.
  press(GLFW_KEY_B);
  ASSERT_EQ(app.played->marking.active(), true);
  // While marking is active the digits go to the building and not to the item bar, which is why
  // item 7 stays selected.
  press(GLFW_KEY_3);
  EXPECT_EQ(app.played->marking.kind(), 3);
  EXPECT_EQ(app.played->hud.selectedItem(), 7);
  const int turns = app.played->marking.turns();
  press(GLFW_KEY_R);
  EXPECT_EQ(app.played->marking.turns(), (turns + 1) % 4);
  press(GLFW_KEY_ESCAPE);
  EXPECT_EQ(app.played->marking.active(), false);
  EXPECT_FALSE(app.menus.isOpen()) << "Escape ended the marking only";
}

TEST_F(InWorld, EscapeReleasesTheMouseAndOpensThePausePage) {
  app.window.setMouseCaptured(true);
  press(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(app.window.isMouseCaptured());
  EXPECT_TRUE(app.menus.isOpen());
}

TEST_F(InWorld, AutoPickUpKeySaysWhatItDid) {
  app.played->view.setAutoPickup(true);
  press(GLFW_KEY_V);
  // Auto pick-up was switched on by hand first, so one press must turn it off whatever the default
  // is. The change has to reach the player's record as well as the view.
  EXPECT_FALSE(app.played->view.autoPickup());
  ASSERT_FALSE(app.game->messages.empty());
  EXPECT_EQ(app.game->messages.back().text, "Auto pick-up off");
  EXPECT_EQ(app.game->localPlayer().autoPickup, 0);
}

TEST_F(InWorld, TheReviveKeyFindsTheFirstDownedTeammateInReach) {
  game::Game& g = *app.game;
  for (int slot : {1, 2}) {
    game::Player& p = g.players[static_cast<std::size_t>(slot)];
    p.inUse = 1;
    p.name = "MINER " + std::to_string(slot);
    p.down = 1;
    p.health = 0.0f;
  }
  // The view and the player's record are set to the same spot, so reach comes out the same
  // whichever of them is measured from.
  app.played->view.placeAt(g.players[0].position = {2.0f, -10.0f, 2.0f});
  g.players[1].shownPosition = g.players[1].position = {5.0f, -10.0f, 2.0f};  // 3 m: out of the key's reach
  g.players[2].shownPosition = g.players[2].position = {2.0f, -10.0f, 4.0f};  // 2 m
  EXPECT_EQ(app.nearestPlayerInReach(), 2);
  press(GLFW_KEY_H);
  // Without a pack the key still finds the teammate but only explains itself; MINER 2 stays down
  // for the next press.
  EXPECT_EQ(g.messages.back().text, "no revive pack: the Infirmary's shelf sells them");
  g.players[0].pack[game::ItemKind::RevivePack] = 1;
  press(GLFW_KEY_H);
  EXPECT_EQ(g.players[2].down, 0);
  EXPECT_EQ(g.messages.back().text, "HOST revived MINER 2");
  // Nobody left in reach: the key does nothing.
  const std::size_t lines = g.messages.size();
  // MINER 1 is still down, but 3 m away, so not even a message is added.
  press(GLFW_KEY_H);
  EXPECT_EQ(g.messages.size(), lines);
}

TEST_F(InWorld, TheReviveKeyAndTheUseKeyAgreeAtTheEdgeOfReach) {
  game::Game& g = *app.game;
  game::Player& other = g.players[1];
  other.inUse = 1;
  other.name = "MINER 1";
  other.down = 1;
  app.played->view.placeAt(g.players[0].position = {0.0f, -10.0f, 0.0f});
  struct Case {
    float shown, raw;  // metres along x: where the teammate is shown, and their record's position
    bool inReach;
  };
  // Reach ends just short of 2.5 m: 2.49 counts and 2.5 does not. The last two cases set the
  // positions apart: shown at 2.6 with the record at 2.0 is out, shown at 2.4 with the record at
  // 3.0 is in, so the shown position decides.
  for (const Case c : {Case{2.49f, 2.49f, true}, Case{2.5f, 2.5f, false}, Case{2.6f, 2.0f, false},
                       Case{2.4f, 3.0f, true}}) {
    other.shownPosition = {c.shown, -10.0f, 0.0f};
    other.position = {c.raw, -10.0f, 0.0f};
    const std::size_t lines = g.messages.size();
    press(GLFW_KEY_H);
    // With no revive pack, a teammate in reach yields one refusal message and nobody in reach
    // yields none. The message count thus tells whether the key found someone, and the teammate
    // stays down for the next case.
    EXPECT_EQ(g.messages.size(), lines + (c.inReach ? 1 : 0)) << c.shown << ": the revive key";
    app.rebuildPrompt();
    EXPECT_EQ(app.played->hud.prompt() == "{E}: carry MINER 1", c.inReach) << c.shown << ": " << app.played->hud.prompt();
    EXPECT_EQ(game::chooseUse(app.useFacts()) == game::UseChoice::Carry, c.inReach) << c.shown << ": the use key";
  }
}

TEST_F(InWorld, ATorchWithNothingToFixItToSaysSo) {
  game::Game& g = *app.game;
  g.localPlayer().pack[game::ItemKind::PitchTorch] = 2;
  app.played->view.placeAt(g.localPlayer().position = {0.25f, -20.0f, -0.75f});  // yaw 0 looks along -z
  press(GLFW_KEY_C);
  ASSERT_FALSE(g.messages.empty());
  EXPECT_EQ(g.messages.back().text, "nothing to fix a torch to: face a wall within reach");
  EXPECT_TRUE(g.world.torches.empty());
  // Rock 1.75 m ahead of the eye takes it, and nothing is said.
  for (int y = 0; y < 8; ++y) g.world.grid.setCell({0, -40 + y, -6}, game::makeCell(game::Material::Rock, 255));
  // Counted after the refusal above, so only a message from the second press would show.
  const std::size_t lines = g.messages.size();
  press(GLFW_KEY_C);
  EXPECT_EQ(g.world.torches.size(), 1u);
  EXPECT_EQ(g.messages.size(), lines);
}

TEST_F(InWorld, TheLampKeyNeedsLampsInTown) {
  game::Player& me = app.game->localPlayer();
  me.lampOn = 1;
  press(GLFW_KEY_F);
  EXPECT_EQ(me.lampOn, 1);
  // The same key is ignored until the town has a lamp tier; from then on each press switches the
  // lamp over.
  app.game->world.town.lampTier = 1;
  press(GLFW_KEY_F);
  EXPECT_EQ(me.lampOn, 0);
  press(GLFW_KEY_F);
  EXPECT_EQ(me.lampOn, 1);
}

}  // namespace

namespace {

// The crate's corner of the cage goes up and down with the cage.
TEST_F(InWorld, TheCratesCornerOfTheCageMovesWithIt) {
  // Heights are judged from the cage at -40: 2.4 m above or below is still in, 2.6 m above is out.
  // The last place, at height 0, would fit a cage at the top and must fail here.
  app.game->lift.cageY = -40.0f;
  const struct {
    glm::vec3 at;
    bool in;
  } places[] = {{{-1.3f, -40.0f, -1.3f}, true},  {{-1.3f, -37.6f, -1.3f}, true}, {{-1.3f, -37.4f, -1.3f}, false},
                {{-1.3f, -42.4f, -1.3f}, true},  {{0.2f, -40.0f, -1.3f}, true},  {{0.35f, -40.0f, -1.3f}, false},
                {{-2.4f, -40.0f, -2.4f}, true},  {{-1.3f, 0.0f, -1.3f}, false}};
  for (const auto& place : places) {
    // Only the view is moved, not the player's record, so the answer follows the view's position.
    app.played->view.placeAt(place.at);
    EXPECT_EQ(app.inLiftCage(), place.in) << place.at.x << " " << place.at.y << " " << place.at.z;
  }
}

}  // namespace
