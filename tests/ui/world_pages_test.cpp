// The world choice pages' rules: rows, names, file keys, the checks of
// CREATE, the focus when the list opens and the guard on DELETE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ui/world_pages.h"

namespace {

game::WorldListEntry world(std::string name, std::string stem, std::uint32_t version = 13, bool readable = true) {
  game::WorldListEntry e;
  e.name = std::move(name);
  e.stem = std::move(stem);
  e.path = "/saves/" + e.stem + ".sav";
  e.version = version;
  e.expedition = 4;
  e.readable = readable;
  e.date = "2026-12-18";
  return e;
}

TEST(WorldPages, RowTextsAndRefusalsByVersion) {
  const struct {
    std::uint32_t version;
    bool readable;
    const char* value;
    const char* refusal;
  } cases[] = {
      {13, true, "EXPEDITION 4   2026-12-18", ""},
      {11, true, "EXPEDITION 4   2026-12-18", ""},
      {14, true, "EXPEDITION 4   2026-12-18", ""},
      {15, true, "NEWER VERSION", "THAT WORLD IS FROM A NEWER VERSION OF THE GAME"},
      {10, true, "OLD VERSION", "THAT WORLD IS FROM AN OLDER VERSION: IT CAN'T BE PLAYED IN THIS ONE"},
      {13, false, "UNREADABLE", "THAT FILE ISN'T AN ORVANE SAVE"},
  };
  for (const auto& c : cases) {
    const game::WorldListEntry e = world("W", "W", c.version, c.readable);
    EXPECT_EQ(ui::worldValueText(e), c.value) << c.version;
    EXPECT_EQ(ui::worldRefusal(e), c.refusal) << c.version;
    EXPECT_EQ(ui::worldPlayable(e), std::string(c.refusal).empty());
  }
}

TEST(WorldPages, FileKeys) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {{"WORLD", "WORLD"}, {"W.ORLD", "WORLD"}, {"...", ""}, {" A  B. ", "A B"}, {"A . B", "A B"}};
  for (const auto& c : cases) EXPECT_EQ(ui::worldFileKey(c.name), c.key) << c.name;
  for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9"}) {
    EXPECT_TRUE(ui::isReservedFileKey(reserved)) << reserved;
  }
  for (const char* free : {"CON1", "CONSOLE", "COM0", "LPT10", "con", "COM"}) {
    EXPECT_FALSE(ui::isReservedFileKey(free)) << free;
  }
}

TEST(WorldPages, NewWorldProposesTheFirstFreeName) {
  EXPECT_EQ(ui::freeWorldName({}), "WORLD");
  EXPECT_EQ(ui::freeWorldName({world("WORLD", "WORLD"), world("WORLD 2", "WORLD 2")}), "WORLD 3");
  // A file WORLD.sav holding another name still takes the key.
  EXPECT_EQ(ui::freeWorldName({world("MINE", "WORLD")}), "WORLD 2");
}

TEST(WorldPages, CreateChecksInOrder) {
  const std::vector<game::WorldListEntry> list{world("WORLD", "WORLD"), world("DEEP", "OTHER")};
  const struct {
    const char* name;
    std::string refusal;
  } cases[] = {
      {"", "TYPE A NAME FOR THE WORLD"},
      {"...", "A NAME NEEDS A LETTER OR A DIGIT"},
      {"CON", "THAT NAME CAN'T BE A FILE'S: CHOOSE ANOTHER"},
      {"LPT9", "THAT NAME CAN'T BE A FILE'S: CHOOSE ANOTHER"},
      {"WORLD", "A WORLD BY THAT NAME EXISTS"},
      {"DEEP", "A WORLD BY THAT NAME EXISTS"},
      {"W.ORLD", "TOO LIKE WORLD: CHOOSE ANOTHER NAME"},
      {"CON1", ""},
      {"CONSOLE", ""},
      {"OTHER WORLD", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::createRefusal(c.name, list), c.refusal) << c.name;
}

TEST(WorldPages, TypingTheName) {
  std::string name;
  EXPECT_FALSE(ui::typeWorldNameChar(name, ' '));  // no leading blank
  EXPECT_TRUE(ui::typeWorldNameChar(name, 'a'));
  EXPECT_EQ(name, "A");
  EXPECT_TRUE(ui::typeWorldNameChar(name, ' '));
  EXPECT_FALSE(ui::typeWorldNameChar(name, ' '));  // no blank after a blank
  for (std::uint32_t c : {'\'', '-', '.', '_', '7'}) EXPECT_TRUE(ui::typeWorldNameChar(name, c));
  for (std::uint32_t c : std::initializer_list<std::uint32_t>{'!', '/', '\\', ':', 0xC9u, 1u}) EXPECT_FALSE(ui::typeWorldNameChar(name, c));
  while (name.size() < 24) ASSERT_TRUE(ui::typeWorldNameChar(name, 'X'));
  EXPECT_FALSE(ui::typeWorldNameChar(name, 'X'));  // the 25th
  EXPECT_EQ(name.size(), 24u);
}

TEST(WorldPages, FocusWhenTheListOpens) {
  std::vector<game::WorldListEntry> list{world("NEWER", "NEWER", 15), world("A", "A"), world("LAST", "LAST"),
                                         world("LAST", "LAST2")};
  EXPECT_EQ(ui::worldFocusRow(list, "LAST"), 503);  // the last (oldest) of equal names
  EXPECT_EQ(ui::worldFocusRow(list, "NEWER"), 501);  // not playable: the first playable one
  EXPECT_EQ(ui::worldFocusRow(list, ""), 501);
  EXPECT_EQ(ui::worldFocusRow({world("X", "X", 10)}, "X"), 7);
  EXPECT_EQ(ui::worldFocusRow({}, "X"), 7);
}

TEST(WorldPages, DeleteQuestion) {
  EXPECT_EQ(ui::deleteQuestion(world("DEEP", "DEEP")), "DEEP (EXPEDITION 4, 2026-12-18) WILL BE GONE FOR GOOD");
  EXPECT_EQ(ui::deleteQuestion(world("JUNK", "JUNK", 0, false)), "JUNK (2026-12-18) WILL BE GONE FOR GOOD");
  EXPECT_EQ(ui::upperAscii("No such file é"), "NO SUCH FILE é");
}

// A name read from a file name or a save reaches the menus and the log with
// its control bytes written out: it can neither ring, start a terminal's
// escape, break a line nor start with the byte that draws a key cap.
TEST(WorldPages, NamesFromOutsideAreShownWithTheirControlBytesWrittenOut) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"DEEP MINE", "DEEP MINE"},
      {"BELL\x07", "BELL\\x07"},
      {"\x1b[31mRED", "\\x1B[31mRED"},
      {"TWO\nLINES", "TWO\\nLINES"},
      {"\x01KEY", "\\x01KEY"},
      {"RUB\x7f", "RUB\\x7F"},
      {"\xc3\x91" "AND\xc3\x9a", "\xc3\x91" "AND\xc3\x9a"},  // letters beyond ASCII stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::shownWorldName(c.name), c.shown);
    EXPECT_EQ(ui::deleteQuestion(world(c.name, "X")), c.shown + " (EXPEDITION 4, 2026-12-18) WILL BE GONE FOR GOOD");
    // A typed name too like a listed one names that one as it is shown.
    EXPECT_EQ(ui::createRefusal("W.ORLD", {world(c.name, "WORLD")}), "TOO LIKE " + c.shown + ": CHOOSE ANOTHER NAME");
  }
}

TEST(WorldPages, DeleteOnlyTouchesSavesInsideTheFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("orvane_world_pages_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "saves" / "sub");
  fs::create_directories(root / "other");
  std::ofstream(root / "saves" / "A.sav") << "x";
  std::ofstream(root / "other" / "B.sav") << "x";
  fs::create_directory_symlink(root / "other", root / "saves" / "link");
  const fs::path saves = root / "saves";
  EXPECT_TRUE(ui::isSaveInFolder(saves / "A.sav", saves));
  EXPECT_TRUE(ui::isSaveInFolder(saves / "GONE.sav", saves));  // already removed: no harm
  EXPECT_FALSE(ui::isSaveInFolder(saves / ".." / "other" / "B.sav", saves));
  EXPECT_FALSE(ui::isSaveInFolder(saves / "link" / "B.sav", saves));
  EXPECT_FALSE(ui::isSaveInFolder(saves / "sub" / "C.sav", saves));
  EXPECT_FALSE(ui::isSaveInFolder(saves / "settings.txt", saves));
  EXPECT_FALSE(ui::isSaveInFolder(root / "other" / "B.sav", saves));
  fs::remove_all(root);
}

}  // namespace
