/*
 * Reads the text by recursive descent with one byte cursor, pos_, that only moves forward.
 * parseJsonObject makes a JsonReader for one text; parseObject walks the outer object and stores
 * its members, while readValue calls itself for nested values and drops what they yield, so their
 * syntax is checked but nothing of them is kept. A syntax error throws through fail, which ends
 * the parse at once, and parseJsonObject turns that into false and a message. jsonQuote goes the
 * other way, from text to literal, and shares no state with the reader.
 */
#include "update/json.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace update {
namespace {

// Bounds readValue's recursion, so deeply nested input ends in an error and not in an exhausted
// stack. A member of the outer object is read at depth 1, so 64 nested arrays pass when the
// innermost is empty, but a value inside that one is refused.
constexpr int kMaxDepth = 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void JsonReader::fail(const char* what) const {
  throw std::runtime_error(std::string(what) + " at " + std::to_string(pos_));
}

void JsonReader::skipSpace() {
  while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
}

// Leaves pos_ on the byte it returns, so a caller can go on with ++pos_ or matchWord. At the end
// of the text it gives '\0', which starts no token and so fails in the caller.
char JsonReader::peek() {
  skipSpace();
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

void JsonReader::expect(char c) {
  if (peek() != c) {
    const std::string what = std::string("expected '") + c + "'";
    fail(what.c_str());
  }
  ++pos_;
}

void JsonReader::matchWord(const char* word) {
  for (const char* w = word; *w; ++w) {
    if (pos_ >= text_.size() || text_[pos_] != *w) {
      const std::string what = std::string("expected ") + word;
      fail(what.c_str());
    }
    ++pos_;
  }
}

std::uint32_t JsonReader::readHex4() {
  // The subtraction is unsigned but can't wrap, since pos_ never passes the end of the text.
  if (text_.size() - pos_ < 4) fail("short \\u escape");
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hexDigit(static_cast<unsigned char>(text_[pos_]));
    if (d < 0) fail("bad \\u escape");
    value = value * 16 + static_cast<std::uint32_t>(d);
    ++pos_;
  }
  return value;
}

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes 0xE0|0x02,
// 0x80|0x02, 0x80|0x2C, that is E2 82 AC.
void JsonReader::appendUtf8(std::string& text, std::uint32_t cp) {
  if (cp <= 0x7F) {
    text += static_cast<char>(cp);
  } else if (cp <= 0x7FF) {
    text += static_cast<char>(0xC0 | (cp >> 6));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (cp >> 18));
    text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string JsonReader::readString() {
  // Blanks before the opening quote are skipped here; after it the loop reads raw bytes, so blanks
  // inside the string are kept.
  expect('"');
  std::string out;
  for (;;) {
    if (pos_ >= text_.size()) fail("unterminated string");
    const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '"') return out;
    if (c < 0x20) fail("control character in a string");
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (pos_ >= text_.size()) fail("unterminated string");
    const char e = text_[pos_++];
    switch (e) {
      case '"': out += '"'; break;
      case '/': out += '/'; break;
      case '\\': out += '\\'; break;
      case 'b': out += '\x08'; break;
      case 'f': out += '\x0C'; break;
      case 'n': out += '\x0A'; break;
      case 'r': out += '\x0D'; break;
      case 't': out += '\x09'; break;
      case 'u': {
        const std::uint32_t first = readHex4();
        const bool high = first >= 0xD800 && first <= 0xDBFF;
        if (high && text_.size() - pos_ >= 2 && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
          pos_ += 2;
          const std::uint32_t second = readHex4();
          if (second >= 0xDC00 && second <= 0xDFFF) {
            appendUtf8(out, 0x10000 + (first - 0xD800) * 0x400 + (second - 0xDC00));
          } else {
            out += "\xEF\xBF\xBD";
            appendUtf8(out, second);
          }
        } else {
          appendUtf8(out, first);
        }
        break;
      }
      default: fail("bad escape");
    }
  }
}

JsonValue JsonReader::readValue(int depth) {
  if (depth > kMaxDepth) fail("too deep");
  JsonValue v;
  const char c = peek();
  if (c == '"') {
    v.kind = JsonKind::String;
    v.text = readString();
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    v.kind = JsonKind::Number;
    const std::uint64_t start = pos_;
    while (pos_ < text_.size()) {
      const char d = text_[pos_];
      if (!((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E')) break;
      ++pos_;
    }
    const std::string run = text_.substr(start, pos_ - start);
    char* end = nullptr;
    v.number = std::strtod(run.c_str(), &end);
    // The loop above only gathers bytes that can occur in a number, so strtod must use up the
    // whole run: in "1-2" it stops after the 1, and a lone "-" converts nothing; both fail.
    if (end != run.c_str() + run.size()) fail("bad number");
  } else if (c == 't') {
    matchWord("true");
    v.kind = JsonKind::Bool;
    v.boolean = true;
  } else if (c == 'f') {
    matchWord("false");
    v.kind = JsonKind::Bool;
  } else if (c == 'n') {
    matchWord("null");
  } else if (c == '[') {
    ++pos_;
    v.kind = JsonKind::Container;
    if (peek() == ']') {
      ++pos_;
      return v;
    }
    readValue(depth + 1);
    while (peek() == ',') {
      ++pos_;
      readValue(depth + 1);
    }
    expect(']');
  } else if (c == '{') {
    ++pos_;
    v.kind = JsonKind::Container;
    if (peek() == '}') {
      ++pos_;
      return v;
    }
    for (;;) {
      readString();
      expect(':');
      readValue(depth + 1);
      if (peek() != ',') break;
      ++pos_;
    }
    expect('}');
  } else {
    fail("unexpected character");
  }
  return v;
}

void JsonReader::parseObject(JsonObject& out) {
  if (text_.size() >= 3 && static_cast<unsigned char>(text_[0]) == 0xEF &&
      static_cast<unsigned char>(text_[1]) == 0xBB && static_cast<unsigned char>(text_[2]) == 0xBF) {
    pos_ = 3;
  }
  expect('{');
  if (peek() == '}') {
    ++pos_;
  } else {
    for (;;) {
      std::string key = readString();
      expect(':');
      // The right side of the assignment runs first, so a key enters the map only after its value
      // has been read.
      out[std::move(key)] = readValue(1);
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ',') break;
      // Past a comma the loop demands another key, so {"a":1,} fails at the closing brace.
      ++pos_;
    }
    if (peek() != '}') fail("expected '}'");
    ++pos_;
  }
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] != '\0') fail("text after the object");
}

bool parseJsonObject(const std::string& text, JsonObject& out, std::string* error) {
  out.clear();
  try {
    JsonReader reader(text);
    reader.parseObject(out);
    return true;
  } catch (const std::exception& e) {
    // Drops the members stored before the error, so a caller never sees half an object.
    out.clear();
    if (error) *error = std::string("bad JSON: ") + e.what();
    return false;
  }
}

std::string jsonQuote(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace update
