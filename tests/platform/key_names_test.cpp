// Key placeholders in prompts: "{E}" becomes the name of the key at E's place.
#include <gtest/gtest.h>

#include "platform/gfx/key_names.h"

namespace {

TEST(KeyNames, PlaceholdersBecomeKeyNames) {
  // A layout where the key at E's place types a Latin-1 letter, as a French
  // keyboard's A sits at Q's place.
  const auto layout = [](int key) { return key == 'Q' ? std::string("A") : std::string(1, static_cast<char>(key)); };
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"{E}: open the door", "E: open the door"},
      {"{Q} and {Q}", "A and A"},
      {"{e} {EE} {1} {", "{e} {EE} {1} {"},  // not placeholders: copied unchanged
      {"no braces", "no braces"},
      {"end {Z", "end {Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(window::expandKeyNames(c.text, layout), c.shown) << c.text;
}

TEST(KeyNames, WithoutAWindowSystemTheLetterStands) {
  EXPECT_EQ(window::keyName('E'), "E");
  EXPECT_EQ(window::keyName('['), "?");
  EXPECT_EQ(window::expandKeyNames("{W}"), "W");
}

}  // namespace
