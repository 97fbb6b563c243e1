/*
 * Feeds lists of command-line words to the option parser and checks the values it stores or the
 * error it throws. Each parse starts from fresh StartOptions, so a field that no word touched
 * shows its default. Good input is checked field by field, while bad numbers must throw BadOption
 * with exactly the text in the tables, so rewording a message means changing its row here. Unknown
 * words and some malformed values are passed over without an error, and those cases have tests of
 * their own.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/numbers.h"
#include "app/options.h"

namespace {

// The words start with the first option, with no program name before them. If the parser throws,
// the half-filled options are lost with this call, so a test that wants to look at them calls the
// parser directly.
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
  // The tool word is second here, so neither it nor its two file names disturb the solo start.
  const auto o = parse({"--solo", "--decode-sound", "a.wav", "b.wav"});
  EXPECT_EQ(o.startMode, "solo");
}

TEST(StartOptions, LobbyHasAFloor) {
  // A given lobby time stays above zero: 0 and -4 both come out as 0.01, while 5 is kept.
  EXPECT_EQ(parse({"--lobby", "0"}).lobbySeconds, 0.01f);
  EXPECT_EQ(parse({"--lobby", "-4"}).lobbySeconds, 0.01f);
  EXPECT_EQ(parse({"--lobby", "5"}).lobbySeconds, 5.0f);
}

TEST(StartOptions, ParsedShapes) {
  // The options share one call, so this also shows that each takes just its own value and leaves
  // the next option alone.
  const auto o = parse({"--pos", "1.5,-20,3", "--look", "0.5,x", "--goto-ore", "iron", "--seed", "18446744073709551615",
                        "--rendezvous", "", "--cave-in", "--frames", " 12abc"});
  EXPECT_TRUE(o.startPositionGiven);
  EXPECT_EQ(o.startPosition.x, 1.5f);
  EXPECT_EQ(o.startPosition.y, -20.0f);
  EXPECT_EQ(o.startPosition.z, 3.0f);
  EXPECT_EQ(o.startYaw, 0.5f);
  EXPECT_EQ(o.startPitch, -0.1f);  // not read: keeps its default
  EXPECT_EQ(o.gotoOre, 5);
  // The largest unsigned 64-bit number, 2^64 - 1, which a signed parse could not hold.
  EXPECT_EQ(o.seed, 18446744073709551615ull);
  EXPECT_EQ(o.rendezvousOverride, "");
  // With no value of its own, --cave-in stores 0.0 and does not swallow the --frames behind it.
  // The default is -1.0, so 0.0 still differs from an option that was not given.
  EXPECT_EQ(o.caveInStart, 0.0);
  EXPECT_EQ(o.frameLimit, 12);  // leading blanks skipped, trailing text ignored
}

TEST(StartOptions, ShortPositionAndUnknownOreAreIgnored) {
  // A position needs all three parts, so "1,2" sets nothing, whereas --look above kept the one
  // part it could read. Option names are case-sensitive: "--Solo" is just another unknown word.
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
  // A bad number fails in one of three ways, each with its own wording: nothing follows the
  // option, the text is no number, or the number does not fit. 99999999999 is too big for a 32-bit
  // int, and 1e99 for a float, though a double would hold it.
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
      // Not fatal, so the remaining rows are still tried. An exception of another type is not
      // caught here and fails the test.
      ADD_FAILURE() << c.args.back() << " did not throw";
    } catch (const app::BadOption& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A NaN or an infinity never gets into a stored value: every numeric option
// refuses it by name, the float ones as not finite, the whole-number ones as
// not a number at all.
TEST(StartOptions, NonFiniteValuesOfEveryNumericOptionAreRefused) {
  // Each row needs an option and a value, since the checks below read args[1].
  const BadNumberCase cases[] = {
      {{"--lobby", "nan"}, "option --lobby wants a finite number, not \"nan\""},
      {{"--lobby", "inf"}, "option --lobby wants a finite number, not \"inf\""},
      {{"--walk", "-INFINITY"}, "option --walk wants a finite number, not \"-INFINITY\""},
      {{"--walk", " nan(1)"}, "option --walk wants a finite number, not \" nan(1)\""},
      {{"--hour", "inf"}, "option --hour wants a finite number, not \"inf\""},
      {{"--hour", "-nan"}, "option --hour wants a finite number, not \"-nan\""},
      {{"--look", "nan,0"}, "option --look wants two finite numbers joined by a comma, not \"nan,0\""},
      {{"--look", "0.5,-inf"}, "option --look wants two finite numbers joined by a comma, not \"0.5,-inf\""},
      {{"--look", "inf"}, "option --look wants two finite numbers joined by a comma, not \"inf\""},
      // Past the float range %f gives an infinity.
      {{"--look", "1e39,0"}, "option --look wants two finite numbers joined by a comma, not \"1e39,0\""},
      {{"--pos", "1,nan,3"}, "option --pos wants three finite numbers joined by commas, not \"1,nan,3\""},
      {{"--pos", "inf,0,0"}, "option --pos wants three finite numbers joined by commas, not \"inf,0,0\""},
      {{"--pos", "0,0,1e40"}, "option --pos wants three finite numbers joined by commas, not \"0,0,1e40\""},
      {{"--frames", "inf"}, "option --frames wants a whole number, not \"inf\""},
      {{"--monitor", "nan"}, "option --monitor wants a whole number, not \"nan\""},
      {{"--lamp", "inf"}, "option --lamp wants a whole number, not \"inf\""},
      {{"--pickaxe", "nan"}, "option --pickaxe wants a whole number, not \"nan\""},
      {{"--seed", "inf"}, "option --seed wants a whole number from 0 to 18446744073709551615, not \"inf\""},
  };
  for (const auto& c : cases) {
    // Declared outside the try so that it can be examined after the throw.
    app::StartOptions o;
    try {
      app::parseStartOptions(c.args, o);
      ADD_FAILURE() << c.args[0] << " " << c.args[1] << " did not throw";
    } catch (const app::BadOption& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A refused pair must leave nothing behind: "0.5,-inf" has a good first half, yet the yaw has
    // to stay 0 and not become 0.5.
    EXPECT_EQ(o.startYaw, 0.0f) << c.args[1];
    EXPECT_EQ(o.startPitch, -0.1f) << c.args[1];
    EXPECT_FALSE(o.startPositionGiven) << c.args[1];
  }
  // Finite values at the edges of the float range are still taken.
  const auto o = parse({"--look", "-3.4e38,3.4e38", "--pos", "-1e30,0,1e30", "--hour", "-0"});
  EXPECT_EQ(o.startYaw, -3.4e38f);
  EXPECT_EQ(o.startPitch, 3.4e38f);
  EXPECT_TRUE(o.startPositionGiven);
  EXPECT_EQ(o.startPosition.x, -1e30f);
  EXPECT_EQ(o.hourOverride, 0.0f);
}

}  // namespace
