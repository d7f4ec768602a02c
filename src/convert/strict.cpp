// Strict decoding's diagnosis: the first place where a text departs from
// JSON as RFC 8259 defines it, and what was expected there. A decode proves
// a valid text valid from its tokens (decode.cpp), which costs far less
// than a pass of its own; only a text that fails that proof is read again
// here, from its first byte, to say where it fails and why.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"

namespace {

bool blank(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool digit(int c)
{
  return c >= '0' && c <= '9';
}

bool letter(int c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hex(int c)
{
  return digit(c) || ((c | 32) >= 'a' && (c | 32) <= 'f');
}

// The bytes of an unquoted word, as a message shows it.
bool word_byte(int c)
{
  return letter(c) || digit(c) || c == '_' || c == '.' || c == '+' || c == '-';
}

const int end_of_text = -1;
const size_t longest_shown = 24;

struct reader {
  const char *js;
  size_t len;
  bool cut;    // a NUL follows the len bytes
  bool lines;  // one value a line
  size_t at;

  // The byte at p: -1 past the text, 0 for the NUL that cut it.
  int byte(size_t p) const
  {
    if (p < len)
      return static_cast<unsigned char>(js[p]);
    return p == len && cut ? 0 : end_of_text;
  }
  int here() const { return byte(at); }

  // The unquoted word at p, as a message shows it.
  std::string word(size_t p) const
  {
    std::string w;
    for (; word_byte(byte(p)) && w.size() < longest_shown; ++p)
      w += static_cast<char>(byte(p));
    return word_byte(byte(p)) ? w + "..." : w;
  }

  // How the byte at p reads in a message.
  std::string found(size_t p) const
  {
    int c = byte(p);
    char b[40];
    if (c == end_of_text)
      return "the end of the text";
    if (c == 0)
      return "a NUL character";
    if (c == '"')
      return "a string";
    if (letter(c))
      return "the unquoted word \"" + word(p) + "\"";
    if (c < 32 || c == 127)
      snprintf(b, sizeof b, "the control character 0x%02X", c);
    else if (p == 0 && len >= 3 && !memcmp(js, "\xEF\xBB\xBF", 3))
      snprintf(b, sizeof b, "a byte order mark");
    else if (c >= 128)
      snprintf(b, sizeof b, "the non-ASCII byte 0x%02X", c);
    else
      snprintf(b, sizeof b, "\"%c\"", c);
    return b;
  }
};

// Where the text departs from JSON, and the message's text after the place.
struct fault {
  size_t at;
  std::string what;
};

// Passes blanks; false at a line break that comes inside a value of a
// text of one value a line, where r.at then stands.
bool skip_blanks(reader &r, bool in_value)
{
  for (int c; blank(c = r.here()); ++r.at)
    if (c == '\n' && in_value && r.lines)
      return false;
  return true;
}

// The string whose opening quote is at r.at; r.at moves past its closing
// quote.
bool read_string(reader &r, fault *f)
{
  size_t open = r.at++;
  for (;;) {
    int c = r.here();
    if (c == '"') {
      ++r.at;
      return true;
    }
    if (c == end_of_text) {
      *f = {open, "unterminated string: it has no closing quote."};
      return false;
    }
    if (c < 32) {
      char b[64];
      snprintf(b, sizeof b, "control character 0x%02X in a string: it must be escaped.", c);
      *f = {r.at, b};
      return false;
    }
    if (c != '\\') {
      ++r.at;
      continue;
    }
    int e = r.byte(r.at + 1);
    if (e == 'u') {
      int k = 0;
      while (k < 4 && hex(r.byte(r.at + 2 + k)))
        ++k;
      if (k == 4) {
        r.at += 6;
        continue;
      }
      *f = {r.at, "invalid escape \"\\u" + std::string(r.js + r.at + 2, k) +
                      "\": \"\\u\" takes four hexadecimal digits."};
      return false;
    }
    if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
      r.at += 2;
      continue;
    }
    std::string shown = "\\";
    if (e > 32 && e < 127)
      shown += static_cast<char>(e);
    *f = {r.at, "invalid escape \"" + shown + "\" in a string."};
    return false;
  }
}

// The unquoted word at r.at; r.at moves past it. Of such words only true,
// false and null are values; NaN and Infinity, which some writers give, are
// named as what they are.
bool read_word(reader &r, fault *f)
{
  size_t start = r.at;
  std::string w, bare;
  for (; word_byte(r.here()); ++r.at)
    w += static_cast<char>(r.here());
  if (w == "true" || w == "false" || w == "null")
    return true;
  for (size_t i = w[0] == '-' || w[0] == '+'; i < w.size(); ++i)
    bare += w[i] | 32;
  if (bare == "nan" || bare == "inf" || bare == "infinity")
    *f = {start, "JSON has no NaN or Infinity (\"" + r.word(start) + "\")."};
  else
    *f = {start, "expected a value, found " + r.found(start) + "."};
  return false;
}

// Where the number at s, a minus or a digit first, ends before lim: the
// grammar of JSON's numbers, which the proof of a valid text and the
// diagnosis of a fault share. Null where the text departs from it, with
// the place in *at and why in *why.
const char *number_end(const char *s, const char *lim, const char **at, const char **why)
{
  const char *p = s + (*s == '-');
  auto digits = [&p, lim]() {
    const char *from = p;
    while (p < lim && digit(*p))
      ++p;
    return p > from;
  };
  auto fault = [&](const char *text) -> const char * {
    *at = p;
    *why = text;
    return nullptr;
  };
  if (p == lim || !digit(*p))
    return fault("invalid number: expected a digit after \"-\".");
  if (*p == '0') {
    if (++p < lim && digit(*p))
      return fault("invalid number: a leading zero must stand alone.");
  } else {
    digits();
  }
  if (p < lim && *p == '.') {
    ++p;
    if (!digits())
      return fault("invalid number: expected a digit after the decimal point.");
  }
  if (p < lim && (*p == 'e' || *p == 'E')) {
    ++p;
    p += p < lim && (*p == '+' || *p == '-');
    if (!digits())
      return fault("invalid number: expected a digit in the exponent.");
  }
  return p;
}

// The number at r.at, a minus or a digit first; r.at moves past it.
bool read_number(reader &r, fault *f)
{
  if (r.here() == '-' && letter(r.byte(r.at + 1)))
    return read_word(r, f);
  const char *at = nullptr, *why = nullptr, *e = number_end(r.js + r.at, r.js + r.len, &at, &why);
  if (!e) {
    *f = {static_cast<size_t>(at - r.js), why};
    return false;
  }
  r.at = e - r.js;
  return true;
}

// What the reading expects next.
enum expecting { value, element_or_close, key_or_close, key, colon, comma_or_close };

// The first fault of the text, false where it has none.
bool first_fault(reader &r, fault *f)
{
  std::vector<char> open;  // the brackets of the open arrays and objects
  expecting next = value;
  size_t comma = 0;  // where the last comma stood, when it was the last byte read
  bool after_comma = false;
  for (;;) {
    if (!skip_blanks(r, !open.empty())) {
      *f = {r.at, "line break inside a value: each line holds one whole value."};
      return true;
    }
    int c = r.here();
    size_t at = r.at;
    bool comma_before = after_comma;
    after_comma = false;
    // A value ended here: a string, a number or a word read, or the
    // closing bracket of an array or object where one may come.
    bool done = !open.empty() && c == (open.back() == '[' ? ']' : '}') &&
                (next == element_or_close || next == key_or_close || next == comma_or_close);
    if (done) {
      ++r.at;
      open.pop_back();
      next = value;
    }
    switch (done ? value : next) {
      case element_or_close:
      case value:
        if (done)
          break;
        if (comma_before && c == ']') {
          *f = {comma, "trailing comma before \"]\"."};
          return true;
        }
        if (c == '[' || c == '{') {
          if (open.size() == max_depth) {
            *f = {at, "nesting deeper than " + std::to_string(max_depth) + " levels."};
            return true;
          }
          open.push_back(c);
          ++r.at;
          next = c == '[' ? element_or_close : key_or_close;
          break;
        }
        if (c == '"' || c == '-' || digit(c) || letter(c)) {
          bool read = c == '"' ? read_string(r, f) : letter(c) ? read_word(r, f) : read_number(r, f);
          if (!read)
            return true;
          done = true;
          break;
        }
        if (c == '\'')
          *f = {at, "single quotes do not make a string: JSON takes double quotes."};
        else if ((c == '+' || c == '.') && digit(r.byte(at + 1)))
          *f = {at, "invalid number: a number starts with \"-\" or a digit."};
        else
          *f = {at, "expected a value, found " + r.found(at) + "."};
        return true;
      case key_or_close:
      case key:
        if (c == '"') {
          if (!read_string(r, f))
            return true;
          next = colon;
          break;
        }
        if (comma_before && c == '}')
          *f = {comma, "trailing comma before \"}\"."};
        else if (c == '\'')
          *f = {at, "single quotes do not make a string: JSON takes double quotes."};
        else
          *f = {at, std::string("expected a key in double quotes") + (next == key_or_close ? " or \"}\"" : "") +
                        ", found " + r.found(at) + "."};
        return true;
      case colon:
        if (c != ':') {
          *f = {at, "expected \":\" after an object key, found " + r.found(at) + "."};
          return true;
        }
        ++r.at;
        next = value;
        break;
      case comma_or_close: {
        bool array = open.back() == '[';
        if (c == ',') {
          comma = r.at++;
          after_comma = true;
          next = array ? value : key;
        } else {
          *f = {at, std::string(array ? "expected \",\" or \"]\" after an array element" :
                                        "expected \",\" or \"}\" after an object member") +
                        ", found " + r.found(at) + "."};
          return true;
        }
        break;
      }
    }
    if (!done)
      continue;
    if (!open.empty()) {
      next = comma_or_close;
      continue;
    }
    // A value of the text ended: only blanks may follow it, or in a text
    // of one value a line, a line break and the next value.
    size_t end = r.at;
    skip_blanks(r, false);
    if (r.here() == end_of_text)
      return false;
    if (r.lines && memchr(r.js + end, '\n', r.at - end)) {
      next = value;
      continue;
    }
    *f = {r.at, std::string(r.lines ? "expected the end of the line after the value" :
                                      "expected the end of the text after the value") +
                    ", found " + r.found(r.at) + "."};
    return true;
  }
}

}  // namespace

void strict_fail(const char *js, size_t len, bool cut, bool lines)
{
  reader r{js, len, cut, lines, 0};
  fault f;
  if (!first_fault(r, &f))
    fail("Invalid or incomplete JSON.");
  size_t line = 1, column = 1;
  for (size_t p = 0; p < f.at && p < len; ++p) {
    if (js[p] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  std::string text = "Invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                     " (byte " + std::to_string(f.at + 1) + "): " + f.what;
  fail(text.c_str());
}
