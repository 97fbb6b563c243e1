#pragma once
// The updater's JSON: a strict reader of one object (release.json) whose own
// members are kept and whose nested values are only checked, and the quoting
// of a text for the update check's one-line report.
#include <cstdint>
#include <map>
#include <string>

namespace update {

enum class JsonKind : std::int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Container = 4 };

struct JsonValue {
  JsonKind kind = JsonKind::Null;
  std::string text;
  double number = 0.0;
  bool boolean = false;
};

// Keys compare bytewise; a repeated key holds its later value.
using JsonObject = std::map<std::string, JsonValue>;

// The cursor of one parse. Every error throws std::runtime_error with the
// text, " at " and the byte position.
class JsonReader {
public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  void parseObject(JsonObject& out);

  [[noreturn]] void fail(const char* what) const;
  char peek();
  void expect(char c);
  void matchWord(const char* word);
  std::uint32_t readHex4();
  std::string readString();
  static void appendUtf8(std::string& text, std::uint32_t codePoint);
  JsonValue readValue(int depth);
  void skipSpace();

private:
  const std::string& text_;
  std::uint64_t pos_ = 0;
};

// True with the members in `out`; false leaves `out` empty and, when error is
// given, sets it to "bad JSON: " and the reader's message. Never throws.
bool parseJsonObject(const std::string& text, JsonObject& out, std::string* error);

// The text as a JSON string literal, quotes included.
std::string jsonQuote(const std::string& text);

}  // namespace update
