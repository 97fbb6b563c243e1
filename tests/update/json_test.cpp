// The release.json reader: what it keeps, every error text with its
// position, and cases of the public JSON test suite put to this reader.
#include <gtest/gtest.h>

#include "update/json.h"

namespace {

using update::JsonKind;
using update::JsonObject;

// Parses a text that must be refused and returns the error for the caller to compare.
std::string parseError(const std::string& text) {
  JsonObject o;
  // Planted beforehand so that the emptiness check below proves the parser clears old members, and
  // not merely that it added none.
  o["left"] = update::JsonValue();
  std::string error;
  EXPECT_FALSE(update::parseJsonObject(text, o, &error)) << text;
  EXPECT_TRUE(o.empty()) << "a failed parse leaves members behind: " << text;
  return error;
}

// The text is a std::string so that a case can be put together at run time, as the too deep one
// is.
struct ErrorCase {
  const char* name;
  std::string text;
  const char* error;
};

TEST(JsonReader, ErrorTextsAndPositions) {
  // The object itself counts as one level, so 64 arrays inside it make 65, one more than allowed.
  // The brackets fill bytes 6 to 69, and the error is given at 70, just past the one that went too
  // far.
  const std::string deep64 = "{\"a\": " + std::string(64, '[') + "1" + std::string(64, ']') + "}";
  // Positions are byte offsets from 0. A missing token is reported where it was expected: in {"a":
  // tru} the brace at 9 stands where the e should be. A byte or number already read is reported
  // just behind it: the line feed at 8 gives 9, and 1.2.3, taken whole from bytes 6 to 10, gives
  // 11.
  const ErrorCase cases[] = {
      {"empty text", "", "bad JSON: expected '{' at 0"},
      {"top-level array", "  [1]", "bad JSON: expected '{' at 2"},
      {"top-level number", "12", "bad JSON: expected '{' at 0"},
      {"top-level string", "\"x\"", "bad JSON: expected '{' at 0"},
      {"comma before the brace", "{\"a\": 1,}", "bad JSON: expected '\"' at 8"},
      {"comma before a bracket", "{\"a\": [1,]}", "bad JSON: unexpected character at 9"},
      {"no colon", "{\"a\" 1}", "bad JSON: expected ':' at 5"},
      {"no closing brace", "{\"a\": 1", "bad JSON: expected '}' at 7"},
      {"members without comma", "{\"a\": 1 \"b\": 2}", "bad JSON: expected '}' at 8"},
      {"unclosed array", "{\"a\": [1 2]}", "bad JSON: expected ']' at 9"},
      {"misspelt true", "{\"a\": tru}", "bad JSON: expected true at 9"},
      {"cut false", "{\"a\": fals", "bad JSON: expected false at 10"},
      {"nul instead of null", "{\"a\": nul}", "bad JSON: expected null at 9"},
      {"two points", "{\"a\": 1.2.3}", "bad JSON: bad number at 11"},
      {"lone minus", "{\"a\": -}", "bad JSON: bad number at 7"},
      {"leading point", "{\"a\": .5}", "bad JSON: unexpected character at 6"},
      {"value missing at the end", "{\"a\": ", "bad JSON: unexpected character at 6"},
      {"unterminated string", "{\"a\": \"abc", "bad JSON: unterminated string at 10"},
      {"backslash last", "{\"a\": \"ab\\", "bad JSON: unterminated string at 10"},
      {"raw line feed", "{\"a\": \"a\nb\"}", "bad JSON: control character in a string at 9"},
      {"bad escape", "{\"a\": \"\\x\"}", "bad JSON: bad escape at 9"},
      {"short \\u", "{\"a\": \"\\u12", "bad JSON: short \\u escape at 9"},
      {"bad \\u digit", "{\"a\": \"\\u12g4\"}", "bad JSON: bad \\u escape at 11"},
      {"text after", "{} x", "bad JSON: text after the object at 3"},
      {"second object", "{}{}", "bad JSON: text after the object at 2"},
      {"too deep", deep64, "bad JSON: too deep at 70"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(parseError(c.text), c.error) << c.name;
}

TEST(JsonReader, MembersKeptAndNestedDropped) {
  JsonObject o;
  std::string error;
  // One text gathers what the reader lets pass: a byte order mark in front, blanks around the
  // object, the short escapes, an exponent, a leading zero, a repeated name and a line end after
  // the brace.
  ASSERT_TRUE(update::parseJsonObject(
      "\xEF\xBB\xBF { \"s\": \"t\\\"x\\/\\\\\\b\\f\\n\\r\\t\", \"n\": 1e3, \"z\": 01, \"t\": true, \"f\": false,"
      " \"nil\": null, \"c\": {\"in\": [1, {\"x\": []}]}, \"a\": 1, \"a\": 2 }\r\n",
      o, &error))
      << error;
  // Nine members are written, but a comes twice and counts once.
  EXPECT_EQ(o.size(), 8u);
  EXPECT_EQ(o["s"].kind, JsonKind::String);
  EXPECT_EQ(o["s"].text, "t\"x/\\\b\f\n\r\t");
  EXPECT_EQ(o["n"].number, 1000.0);
  EXPECT_EQ(o["z"].number, 1.0);
  EXPECT_TRUE(o["t"].boolean);
  EXPECT_EQ(o["f"].kind, JsonKind::Bool);
  EXPECT_FALSE(o["f"].boolean);
  EXPECT_EQ(o["nil"].kind, JsonKind::Null);
  // A nested object or array is checked and then only its kind is kept, so a caller can tell that
  // the member was there but not what it held.
  EXPECT_EQ(o["c"].kind, JsonKind::Container);
  EXPECT_TRUE(o["c"].text.empty());
  // Of two members with one name the later wins.
  EXPECT_EQ(o["a"].number, 2.0);
}

TEST(JsonReader, EmptyObjectsAndTheEndOfTheText) {
  // The length of 10 is given because the literal has a zero byte after {}; without it the string
  // would end there and the case would test plain {}. The reader stops at that byte and doesn't
  // refuse what follows.
  for (const std::string& text : std::vector<std::string>{"{}", "  {  }  ", "\xEF\xBB\xBF{}", std::string("{}\0garbage", 10)}) {
    JsonObject o;
    // The error text is optional: a null pointer is accepted here and in the refusals below.
    EXPECT_TRUE(update::parseJsonObject(text, o, nullptr)) << text;
    EXPECT_TRUE(o.empty());
  }
  // The mark counts only as a whole: two of its bytes are no mark.
  JsonObject o;
  EXPECT_FALSE(update::parseJsonObject("\xEF\xBB", o, nullptr));
  // Depth 64 is the deepest allowed.
  const std::string deep63 = "{\"a\": " + std::string(63, '[') + "1" + std::string(63, ']') + "}";
  EXPECT_TRUE(update::parseJsonObject(deep63, o, nullptr));
}

TEST(JsonReader, UnicodeEscapes) {
  struct Case {
    const char* escaped;
    std::string bytes;
  } cases[] = {
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
      {"\\ud83dx", "\xED\xA0\xBDx"},
      {"\\ud83d\\u0041", "\xEF\xBF\xBD" "A"},
      {"\\u00e9", "\xC3\xA9"},
      {"\\u20AC", "\xE2\x82\xAC"},
      {"\\u0000", std::string("\0", 1)},
      {"\\ude00", "\xED\xB8\x80"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    JsonObject o;
    std::string error;
    // The escape is spliced in unread, so it reaches the parser as a backslash and letters and not
    // as the character it stands for.
    ASSERT_TRUE(update::parseJsonObject(std::string("{\"k\": \"") + c.escaped + "\"}", o, &error)) << error;
    EXPECT_EQ(o["k"].text, c.bytes) << c.escaped;
  }
}

// Cases of the public JSON parsing test suite (y_: must accept, n_: must
// refuse), each as the value of one member. Where this reader departs from
// the suite on purpose the verdict is its own: it takes leading zeros and
// numbers strtod reads whole ("01", "1.", "-01"), does not check UTF-8, and
// reads a zero byte as the end of the text.
TEST(JsonReader, PublicSuiteCasesAsMemberValues) {
  // The name carries the suite's verdict in its prefix, while accepted holds this reader's. Where
  // an n_ case is marked true, the remark in its name says why.
  struct Case {
    const char* name;
    const char* value;
    bool accepted;
  } cases[] = {
      {"y_array_arraysWithSpaces", "[[]   ]", true},
      {"y_array_empty-string", "[\"\"]", true},
      {"y_array_heterogeneous", "[null, 1, \"1\", {}]", true},
      {"y_number_negative_zero", "-0", true},
      {"y_number_real_capital_e_pos_exp", "1E+2", true},
      {"y_number_real_neg_exp", "1e-2", true},
      {"y_number_very_big_negative_int", "-237462374673276894279832749832423479823246327846", true},
      {"y_object_duplicated_key", "{\"a\":\"b\",\"a\":\"c\"}", true},
      {"y_object_extreme_numbers", "{ \"min\": -1.0e+28, \"max\": 1.0e+28 }", true},
      {"y_string_allowed_escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", true},
      {"y_string_escaped_noncharacter", "\"\\uFFFF\"", true},
      {"y_string_utf8", "\"\xE2\x82\xAC\xF0\x9D\x84\x9E\"", true},
      {"y_structure_whitespace_array", " [] ", true},
      {"n_array_extra_comma", "[\"\",]", false},
      {"n_array_missing_value", "[   , \"\"]", false},
      {"n_array_unclosed", "[\"\"", false},
      {"n_array_colon_instead_of_comma", "[\"\": 1]", false},
      {"n_number_plus_1", "+1", false},
      {"n_number_.-1", ".-1", false},
      {"n_number_1.0e+", "1.0e+", false},
      {"n_number_0.3e", "0.3e", false},
      {"n_number_hex_1_digit", "0x1", false},
      {"n_number_infinity", "Infinity", false},
      {"n_number_NaN", "NaN", false},
      {"n_number_minus_infinity", "-Infinity", false},
      {"n_number_2.e3 (read whole by strtod)", "2.e3", true},
      {"n_number_with_leading_zero (taken)", "012", true},
      {"n_number_real_without_fractional_part (taken)", "1.", true},
      {"n_object_missing_value", "{\"a\":}", false},
      {"n_object_non_string_key", "{1:1}", false},
      {"n_object_single_quote", "{'a':0}", false},
      {"n_object_trailing_comma", "{\"id\":0,}", false},
      {"n_object_unquoted_key", "{a: \"b\"}", false},
      {"n_string_single_quote", "'single quote'", false},
      {"n_string_escape_x", "\"\\x00\"", false},
      {"n_string_incomplete_escaped_character", "\"\\u00A\"", false},
      {"n_string_unescaped_tab", "\"\t\"", false},
      {"n_string_invalid_utf8 (not checked)", "\"\xFF\"", true},
      {"n_structure_open_array_object", "[{\"\":[{\"\":", false},
      {"n_structure_unclosed_object", "{\"asd\":\"asd\"", false},
      {"n_incomplete_true", "[tru]", false},
      {"n_incomplete_null", "[nul]", false},
      {"n_structure_capitalized_True", "[True]", false},
  };
  for (const Case& c : cases) {
    JsonObject o;
    std::string error;
    // The closing brace added here can complete an open value: {"asd":"asd" becomes a whole inner
    // object, and it is then the outer one that lacks its end. The case is still refused.
    const bool ok = update::parseJsonObject(std::string("{\"v\": ") + c.value + "}", o, &error);
    // The error is printed with the name, so a case refused by mistake shows where the reader
    // stopped.
    EXPECT_EQ(ok, c.accepted) << c.name << ": " << error;
  }
}

TEST(JsonQuote, EscapesWhatJsonNeeds) {
  EXPECT_EQ(update::jsonQuote(std::string("a\"b\n", 4)), "\"a\\\"b\\n\"");
  EXPECT_EQ(update::jsonQuote(std::string("\t\r\\/\x01\x0c\x1f\x7f\xC3\xA9", 10)),
            "\"\\t\\r\\\\/\\u0001\\u000c\\u001f\x7f\xC3\xA9\"");
  // The length has to be given, or the string would be empty and the zero byte untested.
  EXPECT_EQ(update::jsonQuote(std::string("\0", 1)), "\"\\u0000\"");
  EXPECT_EQ(update::jsonQuote(""), "\"\"");
  // What the writer makes, the reader takes back unchanged.
  std::string all;
  // The counter is an int, as a char could not reach 256 and end the loop. The bytes from 0x80 on
  // don't form valid UTF-8 in this order and come back only because neither side checks it.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  JsonObject o;
  ASSERT_TRUE(update::parseJsonObject("{\"k\": " + update::jsonQuote(all) + "}", o, nullptr));
  EXPECT_EQ(o["k"].text, all);
}

}  // namespace
