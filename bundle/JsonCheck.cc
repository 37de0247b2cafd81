/*
 * Checks whether text is JSON without building anything. JsonChecker walks the text once with the
 * cursor `at`. The loop in check handles containers and separators, while number, string and
 * utf8Sequence each consume one token from where the loop leaves the cursor. Only the first
 * failure message is kept, so the message matches the position where scanning stopped.
 */
#include "bundle/JsonCheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : text(text) {}

  bool check(std::string* error);

 private:
  // Keeps only the first message and always returns false, so callers can write `return fail(...)`
  // or `ok = fail(...)`.
  bool fail(std::string message) {
    if (problem.empty())
      problem = std::move(message);
    return false;
  }
  // Gives -1 at the end of input, so every character test fails there instead of reading past the
  // text. Bytes come back as 0–255, so UTF-8 lead bytes are never negative.
  int peek() const {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : -1;
  }
  void skipSpace() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
      ++at;
  }
  bool expect(char c, const char* what) {
    skipSpace();
    if (peek() != c)
      return fail(std::string("expected ") + what);
    ++at;
    return true;
  }
  // Also reached for any byte that starts no other value: 'x' is compared with "null" and fails
  // with "expected a value".
  bool literal(std::string_view word) {
    if (text.substr(at, word.size()) != word)
      return fail("expected a value");
    at += word.size();
    return true;
  }
  bool digits() {
    if (peek() < '0' || peek() > '9')
      return fail("expected a digit");
    while (peek() >= '0' && peek() <= '9')
      ++at;
    return true;
  }
  bool number();
  bool string();
  bool utf8Sequence();
  bool key() { return expect('"', "a string as object key") && string() &&
                      expect(':', "':' after an object key"); }

  std::string_view text;
  std::size_t at = 0;
  std::string problem;
};

// Follows the JSON grammar: an optional minus, then a lone 0 or a run of digits, then an optional
// fraction and exponent that each need at least one digit. So "1." and "1e" fail, and "+1" never
// reaches here.
bool JsonChecker::number() {
  if (peek() == '-')
    ++at;
  if (peek() == '0')
    ++at;  // no leading zeros: in "01" the "1" fails as what follows a value
  else if (!digits())
    return false;
  if (peek() == '.') {
    ++at;
    if (!digits())
      return false;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++at;
    if (peek() == '+' || peek() == '-')
      ++at;
    if (!digits())
      return false;
  }
  return true;
}

// Called just past the opening quote.
bool JsonChecker::string() {
  while (true) {
    int c = peek();
    if (c < 0)
      return fail("unterminated string");
    if (c == '"') {
      ++at;
      return true;
    }
    if (c < 0x20)
      return fail("control character in a string");
    if (c >= 0x80) {
      if (!utf8Sequence())
        return false;
      continue;
    }
    ++at;
    if (c != '\\')
      continue;
    c = peek();
    if (c == 'u') {
      ++at;
      for (int i = 0; i < 4; ++i, ++at) {
        int h = peek();
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') ||
              (h >= 'A' && h <= 'F')))
          return fail("\\u must be followed by four hex digits");
      }
    } else if (c >= 0 && std::string_view("\"\\/bfnrt").find(char(c)) !=
                             std::string_view::npos) {
      ++at;
    } else {
      return fail("unknown escape in a string");
    }
  }
}

// JSON text is UTF-8: refuse stray continuation bytes, truncated and
// overlong sequences, encoded surrogates and code points past U+10FFFF.
bool JsonChecker::utf8Sequence() {
  // Length comes from the lead byte: 0xC0–0xDF gives two bytes, 0xE0–0xEF three, and 0xF0–0xF4
  // four. 0x80–0xBF and anything above 0xF4 are refused.
  int lead = peek();
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4)
    return fail("invalid UTF-8");
  // Keeps the payload bits of the lead. For "é" = C3 A9, length 2 masks with 0x1F to give 3, then
  // (3 << 6) | 0x29 = 0xE9. That is at least 0x80, so it passes and the cursor moves 2.
  std::uint32_t code = static_cast<std::uint32_t>(lead) & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // A missing byte reads as 0, which fails the continuation test, so a sequence cut off at the
    // end is refused without reading past the text.
    int c = at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    if ((c & 0xC0) != 0x80)
      return fail("invalid UTF-8");
    code = (code << 6) | static_cast<std::uint32_t>(c & 0x3F);
  }
  static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF))
    return fail("invalid UTF-8");
  at += static_cast<std::size_t>(length);
  return true;
}

// Iterative, with an explicit stack of the open arrays and objects, so that
// deep nesting costs heap, bounded by maxJsonDepth, never call stack.
bool JsonChecker::check(std::string* error) {
  std::vector<char> open;  // the closing bracket each open container awaits
  bool ok = true;
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    ok = fail("a byte order mark is not allowed");
  // The loop alternates between wanting a value and wanting what follows one. An object's key and
  // its ':' are read as each member begins, so the value branch treats arrays and objects alike.
  bool wantValue = true;
  while (ok) {
    skipSpace();
    if (wantValue) {
      int c = peek();
      wantValue = false;
      if (c == '[' || c == '{') {
        // Checked before pushing, so no more than maxJsonDepth containers are ever open.
        if (open.size() == maxJsonDepth) {
          ok = fail("nested deeper than " + std::to_string(maxJsonDepth));
          break;
        }
        ++at;
        open.push_back(c == '[' ? ']' : '}');
        skipSpace();
        if (peek() == open.back()) {
          ++at;
          open.pop_back();
        } else {
          ok = c == '[' || key();
          wantValue = true;
        }
      } else if (c == '"') {
        ++at;
        ok = string();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        ok = number();
      } else {
        ok = literal(c == 't' ? "true" : c == 'f' ? "false" : "null");
      }
    } else if (open.empty()) {
      if (at != text.size())
        ok = fail("unexpected text after the value");
      break;
    } else if (peek() == ',') {
      ++at;
      ok = open.back() == ']' || key();
      wantValue = true;
    } else if (peek() == open.back()) {
      ++at;
      open.pop_back();
    } else {
      ok = fail(open.back() == ']' ? "expected ',' or ']'"
                                   : "expected ',' or '}'");
    }
  }
  if (!ok && error) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i, ++column)
      if (text[i] == '\n')
        line += 1, column = 0;
    *error = "line " + std::to_string(line) + ", column " +
             std::to_string(column) + ": " + problem;
  }
  return ok;
}

}  // namespace

bool isValidJson(std::string_view text, std::string* error) {
  return JsonChecker(text).check(error);
}
