#include <gtest/gtest.h>

#include <stdexcept>

#include "core/numbers.h"
#include "app/options.h"

namespace {

app::StartOptions parse(const std::vector<std::string>& args) {
  app::StartOptions o;
  app::parseStartOptions(args, o);
  return o;
}

TEST(StartOptions, DefaultsWithNoArguments) {
  const auto o = parse({});
  EXPECT_EQ(o.frameLimit, -1);
  EXPECT_EQ(o.startMode, "");
  EXPECT_EQ(o.rendezvousOverride, "-");
  EXPECT_EQ(o.monitorOverride, -1);
  EXPECT_EQ(o.hourOverride, -1.0f);
  EXPECT_EQ(o.caveInStart, -1.0);
  EXPECT_EQ(o.startYaw, 0.0f);
  EXPECT_EQ(o.startPitch, -0.1f);
}

TEST(StartOptions, ValuesAreNeverOptions) {
  // "--name --solo": the name is "--solo" and no solo game starts.
  const auto o = parse({"--name", "--solo"});
  EXPECT_EQ(o.displayName, "--solo");
  EXPECT_EQ(o.startMode, "");
}

TEST(StartOptions, LastStartModeWins) {
  EXPECT_EQ(parse({"--solo", "--join", "1.2.3.4", "--host"}).startMode, "host");
  const auto j = parse({"--host", "--join", "K7Q"});
  EXPECT_EQ(j.startMode, "join");
  EXPECT_EQ(j.joinTarget, "K7Q");
}

TEST(StartOptions, ToolWordsAfterTheFirstAreIgnored) {
  const auto o = parse({"--solo", "--decode-sound", "a.wav", "b.wav"});
  EXPECT_EQ(o.startMode, "solo");
}

TEST(StartOptions, LobbyHasAFloor) {
  EXPECT_EQ(parse({"--lobby", "0"}).lobbySeconds, 0.01f);
  EXPECT_EQ(parse({"--lobby", "-4"}).lobbySeconds, 0.01f);
  EXPECT_EQ(parse({"--lobby", "5"}).lobbySeconds, 5.0f);
}

TEST(StartOptions, ParsedShapes) {
  const auto o = parse({"--pos", "1.5,-20,3", "--look", "0.5,x", "--goto-ore", "iron", "--seed", "18446744073709551615",
                        "--rendezvous", "", "--cave-in", "--frames", " 12abc"});
  EXPECT_TRUE(o.startPositionGiven);
  EXPECT_EQ(o.startPosition.x, 1.5f);
  EXPECT_EQ(o.startPosition.y, -20.0f);
  EXPECT_EQ(o.startPosition.z, 3.0f);
  EXPECT_EQ(o.startYaw, 0.5f);
  EXPECT_EQ(o.startPitch, -0.1f);  // not read: keeps its default
  EXPECT_EQ(o.gotoOre, 5);
  EXPECT_EQ(o.seed, 18446744073709551615ull);
  EXPECT_EQ(o.rendezvousOverride, "");
  EXPECT_EQ(o.caveInStart, 0.0);
  EXPECT_EQ(o.frameLimit, 12);  // leading blanks skipped, trailing text ignored
}

TEST(StartOptions, ShortPositionAndUnknownOreAreIgnored) {
  const auto o = parse({"--pos", "1,2", "--goto-ore", "gold", "--unknown", "--Solo"});
  EXPECT_FALSE(o.startPositionGiven);
  EXPECT_EQ(o.gotoOre, 0);
  EXPECT_EQ(o.startMode, "");
}

struct BadNumberCase {
  std::vector<std::string> args;
  const char* message;
};

TEST(StartOptions, BadNumbersNameTheOptionAndWhatItWants) {
  const BadNumberCase cases[] = {
      {{"--frames"}, "option --frames wants a whole number after it"},
      {{"--frames", "ten"}, "option --frames wants a whole number, not \"ten\""},
      {{"--frames", "99999999999"}, "option --frames wants a whole number: \"99999999999\" is out of range"},
      {{"--lamp", "x"}, "option --lamp wants a whole number, not \"x\""},
      {{"--solo", "--pickaxe"}, "option --pickaxe wants a whole number after it"},
      {{"--monitor", " "}, "option --monitor wants a whole number, not \" \""},
      {{"--seed", "abc"}, "option --seed wants a whole number from 0 to 18446744073709551615, not \"abc\""},
      {{"--seed", "99999999999999999999999"},
       "option --seed wants a whole number from 0 to 18446744073709551615: \"99999999999999999999999\" is out of "
       "range"},
      {{"--hour", ""}, "option --hour wants a number, not \"\""},
      {{"--walk", "fast"}, "option --walk wants a number, not \"fast\""},
      {{"--lobby", "1e99"}, "option --lobby wants a number: \"1e99\" is out of range"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.args);
      ADD_FAILURE() << c.args.back() << " did not throw";
    } catch (const app::BadOption& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
