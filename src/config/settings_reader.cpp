// A strict JSON reader for settings.json. The general JSON libraries drop duplicate keys
// silently and do not say where a type error is; this file is small enough to read by hand.
#include <string>

#include "config/settings.h"

namespace notes_desktop_lib::config {
namespace {

constexpr int max_depth = 128;  // a deeply nested corrupt file must not exhaust the stack

// A recursive-descent parser over one cursor, pos_. A method that succeeds leaves pos_ just past
// what it read, so the next can go on from there; a failure carries its position in the message
// and is passed straight up without backtracking. Only the address is kept, everything else is
// checked and dropped. The text is viewed, not copied, and must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<std::optional<std::string>, std::string> settings() {
    std::optional<std::string> address;
    skip_blanks();
    if (at_end()) return fail("EOF while parsing a value");
    Result<void, std::string> body = Ok{};
    if (peek() == '{') body = object(address);
    else if (peek() == '[') body = array(address);
    else return type_error("struct Settings");
    if (!body) return Err(body.error());
    skip_blanks();
    // Only blanks may follow the top-level value, so `{} {}` is refused as a whole although its
    // first object is valid.
    if (!at_end()) return fail("trailing characters");
    return address;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Callers must rule out at_end() first; there is no bounds check here.
  char peek() const { return text_[pos_]; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // "{message} at line L column C"; the column counts the offending character itself.
  Err<std::string> fail(std::string_view message) const { return fail_at(message, pos_); }
  Err<std::string> fail_at(std::string_view message, std::size_t at) const {
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    // At the end of the text there is no offending character to count, so nothing is added: "{"
    // alone fails at column 1.
    std::size_t column = at - line_start + (at < text_.size() ? 1 : 0);
    return Err(std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(column));
  }

  // "invalid type: integer `5`, expected a string", naming the value found at pos_.
  Err<std::string> type_error(std::string_view expected) {
    // Reading a string or number below moves pos_, but the message must point to where the value
    // begins.
    std::size_t start = pos_;
    std::string found;
    char c = peek();
    if (c == '"') {
      std::string s;
      // A string that is itself malformed reports its own syntax error instead of the type error.
      if (auto r = string(s); !r) return Err(r.error());
      found = "string \"" + s + "\"";
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t begin = pos_;
      if (auto r = number(); !r) return Err(r.error());
      std::string_view n = text_.substr(begin, pos_ - begin);
      // A fraction or exponent makes the number floating, so `1e3` is named as floating point and
      // `5` as an integer.
      bool floating = n.find_first_of(".eE") != std::string_view::npos;
      found = std::string(floating ? "floating point `" : "integer `") + std::string(n) + "`";
    } else if (c == 't' || c == 'f') {
      found = c == 't' ? "boolean `true`" : "boolean `false`";
    } else if (c == 'n') {
      found = "null";
    } else if (c == '{') {
      found = "map";
    } else if (c == '[') {
      found = "sequence";
    } else {
      return fail("expected value");
    }
    return fail_at("invalid type: " + found + ", expected " + std::string(expected), start);
  }

  // The address slot: a string, or null for none.
  Result<void, std::string> address_value(std::optional<std::string>& address) {
    skip_blanks();
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == 'n') {
      // An initial n commits to null; any other word fails inside literal().
      if (auto r = literal("null"); !r) return r;
      address.reset();
      return Ok{};
    }
    if (peek() != '"') return type_error("a string");
    std::string s;
    if (auto r = string(s); !r) return r;
    address = std::move(s);
    return Ok{};
  }

  Result<void, std::string> object(std::optional<std::string>& address) {
    ++pos_;  // '{'
    // Kept apart from `address`, since a null leaves that empty:
    // `{"apiBaseUrl":null,"apiBaseUrl":"x"}` must still count as a duplicate.
    bool seen = false;
    skip_blanks();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return Ok{};
    }
    for (;;) {
      skip_blanks();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      std::string key;
      if (auto r = string(key); !r) return r;
      if (key == "apiBaseUrl" && seen) return fail("duplicate field `apiBaseUrl`");
      skip_blanks();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++pos_;
      if (key == "apiBaseUrl") {
        seen = true;
        if (auto r = address_value(address); !r) return r;
      } else if (auto r = value(1); !r) {
        // Unknown keys are ignored, but their values must still be valid JSON or the whole file is
        // refused.
        return r;
      }
      skip_blanks();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == '}') {
        ++pos_;
        return Ok{};
      }
      if (peek() != ',') return fail("expected `,` or `}`");
      ++pos_;
      skip_blanks();
      // Without this check the loop would report `{"a":1,}` as a bad key. If the text ends after
      // the comma, the top of the loop reports that.
      if (!at_end() && peek() == '}') return fail("trailing comma");
    }
  }

  // At most one element: the address or null; an empty array is no address.
  Result<void, std::string> array(std::optional<std::string>& address) {
    ++pos_;  // '['
    skip_blanks();
    if (at_end()) return fail("EOF while parsing a list");
    if (peek() == ']') {
      ++pos_;
      return Ok{};
    }
    if (auto r = address_value(address); !r) return r;
    skip_blanks();
    if (at_end()) return fail("EOF while parsing a list");
    if (peek() == ']') {
      ++pos_;
      return Ok{};
    }
    if (peek() != ',') return fail("expected `,` or `]`");
    ++pos_;
    skip_blanks();
    if (!at_end() && peek() == ']') return fail("trailing comma");
    // Whatever follows the comma is refused unread: in `["a","b"]` the error points to the second
    // element.
    return fail("trailing characters");
  }

  // Any JSON value, checked and skipped.
  Result<void, std::string> value(int depth) {
    skip_blanks();
    if (at_end()) return fail("EOF while parsing a value");
    char c = peek();
    if (c == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c != '{' && c != '[') return fail("expected value");
    // The members of the top-level object start at depth 1, so containers are accepted at depths 1
    // to 127 and refused at 128. Together with the outermost object that allows 128 levels. Only
    // containers are limited; a plain value at depth 128 passes.
    if (depth >= max_depth) return fail("recursion limit exceeded");
    const bool is_object = c == '{';
    const char close = is_object ? '}' : ']';
    const char* eof_text = is_object ? "EOF while parsing an object" : "EOF while parsing a list";
    ++pos_;
    skip_blanks();
    if (!at_end() && peek() == close) {
      ++pos_;
      return Ok{};
    }
    // One loop serves both objects and arrays: an object merely reads a key and a colon before
    // each value.
    for (;;) {
      skip_blanks();
      if (at_end()) return fail(eof_text);
      if (is_object) {
        if (peek() != '"') return fail("key must be a string");
        std::string key;
        if (auto r = string(key); !r) return r;
        skip_blanks();
        if (at_end()) return fail(eof_text);
        if (peek() != ':') return fail("expected `:`");
        ++pos_;
      }
      if (auto r = value(depth + 1); !r) return r;
      skip_blanks();
      if (at_end()) return fail(eof_text);
      if (peek() == close) {
        ++pos_;
        return Ok{};
      }
      if (peek() != ',') return fail(is_object ? "expected `,` or `}`" : "expected `,` or `]`");
      ++pos_;
      skip_blanks();
      if (!at_end() && peek() == close) return fail("trailing comma");
    }
  }

  // Stops at the first character that differs, so the error points there. What follows the word is
  // left to the caller: in `nullx` the x is refused as a missing comma or closing bracket.
  Result<void, std::string> literal(std::string_view word) {
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != expected) return fail("expected ident");
      ++pos_;
    }
    return Ok{};
  }

  // Checks the form only and never converts, so a huge value such as 1e999 cannot overflow. Needs
  // pos_ on a minus sign or a digit.
  Result<void, std::string> number() {
    auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (peek() == '-') ++pos_;
    if (!digit()) return at_end() ? fail("EOF while parsing a value") : fail("invalid number");
    // A leading zero stands alone: for `01` the number ends after the 0 and the caller refuses the
    // 1.
    if (peek() == '0') ++pos_;
    else while (digit()) ++pos_;
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (!digit()) return at_end() ? fail("EOF while parsing a value") : fail("invalid number");
      while (digit()) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digit()) return at_end() ? fail("EOF while parsing a value") : fail("invalid number");
      while (digit()) ++pos_;
    }
    return Ok{};
  }

  // Writes one code point in one to four bytes. U+00FC takes the second branch: 0xC0 | 3 = C3,
  // then 0x80 | 0x3C = BC. The caller has already excluded surrogates, and a joined pair cannot
  // exceed 0x10FFFF.
  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  Result<char32_t, std::string> hex4() {
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      char c = peek();
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return fail("invalid escape");
      v = v * 16 + static_cast<char32_t>(d);
      ++pos_;
    }
    return v;
  }

  // Decodes into `out` by appending, so callers pass an empty string. The caller must have seen
  // the opening quote, which is skipped unchecked.
  Result<void, std::string> string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string");
      auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return Ok{};
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++pos_;
        if (at_end()) return fail("EOF while parsing a string");
        char e = peek();
        ++pos_;
        switch (e) {
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case '/': out.push_back('/'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u': {
            auto first = hex4();
            if (!first) return Err(first.error());
            char32_t cp = *first;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              // substr shortens at the end of the text instead of throwing, so a cut-off escape
              // simply compares unequal.
              if (text_.substr(pos_, 2) != "\\u") return fail("unexpected end of hex escape");
              pos_ += 2;
              auto second = hex4();
              if (!second) return Err(second.error());
              if (*second < 0xDC00 || *second > 0xDFFF) return fail("lone leading surrogate in hex escape");
              // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
            }
            append_utf8(out, cp);
            break;
          }
          default:
            return fail("invalid escape");
        }
        continue;
      }
      // Raw bytes must be UTF-8.
      std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
      // A length of 0 marks a byte that cannot start a sequence, such as a stray continuation
      // byte. The second test keeps the loop below inside the text.
      if (len == 0 || pos_ + len > text_.size()) return fail("invalid unicode code point");
      // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four. For ASCII the result is not used.
      char32_t cp = c & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(text_[pos_ + k]);
        if ((cc & 0xC0) != 0x80) return fail("invalid unicode code point");
        cp = (cp << 6) | (cc & 0x3F);
      }
      // The smallest code point that needs each length, indexed by length. E0 80 AF decodes to
      // 0x2F, below 0x800, so this overlong form of "/" is refused.
      static constexpr char32_t min_of_len[] = {0, 0, 0x80, 0x800, 0x10000};
      if (len > 1 && (cp < min_of_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
        return fail("invalid unicode code point");
      }
      // The checked bytes are copied as they stand; `cp` served only the range test.
      out.append(text_.substr(pos_, len));
      pos_ += len;
    }
  }

  std::string_view text_;
  // A byte offset that moves only forward and never beyond text_.size().
  std::size_t pos_ = 0;
};

}  // namespace

Result<std::optional<std::string>, std::string> read_settings_text(std::string_view text) {
  return Reader(text).settings();
}

}  // namespace notes_desktop_lib::config
