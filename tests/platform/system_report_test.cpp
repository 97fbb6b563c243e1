// The system report's lines from what the machine gives, without a display
// or a driver: the graphics pieces, the layout's and the locale's names, and
// the order of the whole report.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/system_report.h"

namespace {

TEST(SystemReport, AdapterLinesNameTheDriverInItsVendorsPacking) {
  struct Case {
    std::uint32_t vendor, version;
    std::uint64_t bytes;
    const char* line;
  };
  const Case cases[] = {
      // NVIDIA 535.154.5.0: 10.8.8.6 bits.
      {0x10DE, (535u << 22) | (154u << 14) | (5u << 6), 8ull << 30, "GPU 1: Card, 8.0 GB, driver 535.154.5.0"},
      // Mesa 23.2.1 in Vulkan's 10.10.12 bits.
      {0x1002, (23u << 22) | (2u << 12) | 1u, 3ull << 29, "GPU 1: Card, 1.5 GB, driver 23.2.1"},
      {0x8086, 0, 0, "GPU 1: Card, 0.0 GB, driver 0.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::adapterLine(1, "Card", c.bytes, c.vendor, c.version), c.line);
  EXPECT_EQ(platform::adapterLine(0, "Bad\nName", 0, 0, 0), "GPU 0: Bad\\nName, 0.0 GB, driver 0.0.0")
      << "a driver's name cannot forge a line";
}

// The position is given even at the origin and may be negative, for a display left of the primary
// one. A rate of 0 drops the "at ... Hz" part, and a display that is not primary gets no closing
// word.
TEST(SystemReport, DisplayLines) {
  EXPECT_EQ(platform::displayLine("DP-1", 2560, 1440, 144, 0, 0, true), "Display DP-1: 2560x1440 at 144 Hz, at (0, 0), primary");
  EXPECT_EQ(platform::displayLine("HDMI-1", 1920, 1080, 60, -1920, 180, false),
            "Display HDMI-1: 1920x1080 at 60 Hz, at (-1920, 180)");
  EXPECT_EQ(platform::displayLine(":99.0", 1280, 720, 0, 0, 0, true), "Display :99.0: 1280x720, at (0, 0), primary")
      << "no rate given, none said";
}

TEST(SystemReport, DpiFromTheXResources) {
  // The entry may stand on any line, after a tab or spaces, and 144.4 comes out as 144. A missing
  // entry, a value that is no number and a plain 0 all give 0, so callers have one value for
  // "unknown".
  const std::pair<const char*, int> cases[] = {
      {"Xft.dpi:\t96\n", 96},
      {"Xcursor.size: 24\nXft.dpi:  144.4\nXft.hinting: 1\n", 144},
      {"Xft.antialias: 1\n", 0},
      {"Xft.dpi: lots\n", 0},
      {"Xft.dpi: 0\n", 0},
      {"", 0},
  };
  for (const auto& [text, dpi] : cases) EXPECT_EQ(platform::dpiFromResources(text), dpi) << text;
}

TEST(SystemReport, KeyboardLayoutOfTheActiveGroup) {
  using namespace std::string_literals;
  struct Case {
    std::string names;
    int group;
    const char* layout;
  };
  // The names are fields ended by zero bytes: rules, model, layouts, variants, options. The group
  // picks the same place in the comma lists of layouts and variants: group 1 of "us,de" and
  // ",nodeadkeys" is de with nodeadkeys, while group 0 has an empty variant and stays "us". The s
  // suffix is needed, as a plain literal would end at the first zero.
  const Case cases[] = {
      {"evdev\0pc105\0us\0\0"s, 0, "us"},
      {"evdev\0pc105\0us,de\0,nodeadkeys\0grp:alt_shift_toggle"s, 1, "de(nodeadkeys)"},
      {"evdev\0pc105\0us,de\0,nodeadkeys\0"s, 0, "us"},
      {"evdev\0pc105\0fr\0"s, 0, "fr"},
      {"evdev\0pc105\0us\0"s, 3, ""},  // a group the list does not have
      {"evdev\0pc105"s, 0, ""},        // no layouts at all
      {""s, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::keyboardLayoutFromRuleNames(c.names, c.group), c.layout);
}

TEST(SystemReport, LocaleFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // LC_ALL goes before LC_MESSAGES and that before LANG. An empty value counts as not set, so the
  // second case falls through to fr_FR, and with nothing set the name is "C".
  const std::pair<Env, const char*> cases[] = {
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "en_US.UTF-8"}}, "fr_FR"},
      {{{"LANG", "es_AR.UTF-8"}}, "es_AR.UTF-8"},
      {{}, "C"},
  };
  for (const auto& [env, name] : cases) {
    // The lookup is handed in, so the cases never touch the real environment. It answers null for
    // a missing name, as getenv does, and its pointers stay valid because the map outlives the
    // call.
    EXPECT_EQ(platform::localeName([&](const char* key) -> const char* {
                const auto found = env.find(key);
                return found == env.end() ? nullptr : found->second.c_str();
              }),
              name);
  }
}

// The report's lines in their order, the graphics ones where they belong.
TEST(SystemReport, LinesInOrder) {
  platform::GraphicsReport g;
  g.adapters = {"GPU 0: A, 1.0 GB, driver 1.2.3"};
  g.displays = {"Display DP-1: 1920x1080 at 60 Hz, at (0, 0), primary", "Display DP-2: 800x600, at (1920, 0)"};
  g.dpi = 96;
  g.keyboardLayout = "us";
  std::istringstream text(platform::systemReportText({"--solo", "a b"}, g));
  std::vector<std::string> heads;
  // Only the part before the first colon is kept, since the values for CPU, RAM or power differ
  // from machine to machine.
  for (std::string line; std::getline(text, line);) heads.push_back(line.substr(0, line.find(':')));
  const std::vector<std::string> want = {"CPU", "RAM", "GPU 0", "Display DP-1", "Display DP-2", "DPI",
                                         "Power", "Keyboard layout", "Disk /", "Arguments"};
  std::vector<std::string> got;
  // The disk line names a path that depends on where the test runs, so it is brought to one fixed
  // form before comparing.
  for (const std::string& h : heads) got.push_back(h.rfind("Disk ", 0) == 0 ? "Disk /" : h);
  EXPECT_EQ(got, want);
  const std::string whole = platform::systemReportText({"--solo", "a b"}, g);
  // The newline in front pins each text to the start of a line. Arguments are joined by single
  // spaces without quotes, so "a b" looks like two.
  EXPECT_NE(whole.find("\nDPI: 96\n"), std::string::npos);
  EXPECT_NE(whole.find("\nKeyboard layout: us, locale: "), std::string::npos);
  EXPECT_NE(whole.find("\nArguments: --solo a b\n"), std::string::npos);

  // Without a display: no graphics lines, the layout unknown, no arguments.
  const std::string bare = platform::systemReportText({}, {});
  EXPECT_EQ(bare.find("GPU "), std::string::npos);
  EXPECT_EQ(bare.find("DPI"), std::string::npos);
  EXPECT_NE(bare.find("\nKeyboard layout: unknown, locale: "), std::string::npos);
  EXPECT_NE(bare.find("\nArguments: (none)\n"), std::string::npos);
}

}  // namespace
