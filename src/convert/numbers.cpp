// Unquoted words that the module reads as numbers itself, in one pass over
// their digits where they have up to 19: their value is then exact after
// one rounding, or rounded correctly by fast_float from the digits and the
// power of ten. Longer numbers of the JSON grammar are read by fast_float
// in full; it takes a few more forms than the grammar, which the scan
// before it rules out: a leading zero before a digit ("01"), a point with
// no digit after it ("5.", "1.e5"), a leading "+" or ".", a point first
// ("-.5").
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "../fast_float/fast_float.h"
#include "numbers.h"

// The reading of each number is made part of the loop over a run, which
// calls it once per element.
#if defined(__GNUC__)
#define IN_LOOP inline __attribute__((always_inline))
#else
#define IN_LOOP inline
#endif

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

const double exact_tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool digit(char c)
{
  return c >= '0' && c <= '9';
}

const uint64_t tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The lane of the first byte that is no digit, from the high bits of
// `other` that mark such bytes.
IN_LOOP int first_other(uint64_t other)
{
#if defined(__GNUC__)
  return __builtin_ctzll(other) / 8;
#else
  int n = 0;
  for (; !(other & 0x80); other >>= 8)
    ++n;
  return n;
#endif
}

// The number of digits that lead the eight bytes of v, up to eight. Each
// byte's value as a digit; the high bit of a lane is set in `other` where
// the byte is no digit. A borrow or carry crosses only into the lanes above
// the first such byte, which are not used.
IN_LOOP int leading_digits(uint64_t v)
{
  uint64_t d = v - 0x3030303030303030ULL;
  uint64_t other = (d | (d + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  return other ? first_other(other) : 8;
}

// The value of the n digits, fewer than eight, that lead v: they are moved
// to the end of eight, after zeros.
IN_LOOP uint64_t digits_value(uint64_t v, int n)
{
  return fast_float::parse_eight_digits_unrolled(v << 8 * (8 - n) | 0x3030303030303030ULL >> 8 * n);
}

// Whether the digits that lead p are a short part of a number: one to seven
// of them, the first a zero only alone, in their number *n.
IN_LOOP bool short_part(const char *p, uint64_t v, int *n)
{
  *n = leading_digits(v);
  return *n > 0 && *n < 8 && (*n == 1 || *p != '0');
}

// An integer of one to seven digits at s, with a comma or a closing bracket
// right after it, as most arrays of integers hold them: where it ends, with
// its value in *out; null for anything else. Reads eight bytes after an
// optional sign, which lim must leave.
IN_LOOP const char *short_integer(const char *s, double *out)
{
  const char *p = s + (*s == '-');
  uint64_t v;
  memcpy(&v, p, 8);
  int n;
  if (!short_part(p, v, &n) || (p[n] != ',' && p[n] != ']'))
    return nullptr;
  double x = digits_value(v, n);
  *out = p == s ? x : -x;
  return p + n;
}

// The short integer right after the byte at `at`, a comma or an opening
// bracket, as short_integer reads it, with a comma or a closing bracket
// right after it: where that byte is, with the value in *out; null for
// anything else. Its sign, digits and the byte after them come from the
// bytes loaded at its start, so that the place of the next depends on one
// load, not on three. Reads ten bytes from at, which end must leave.
IN_LOOP const char *integer_after(const char *at, double *out)
{
  uint64_t plain, after_sign;
  memcpy(&plain, at + 1, 8);
  memcpy(&after_sign, at + 2, 8);
  bool negative = (plain & 0xff) == '-';
  uint64_t v = negative ? after_sign : plain;
  int digits = leading_digits(v);
  if (digits == 0 || digits == 8 || (digits > 1 && (v & 0xff) == '0'))
    return nullptr;
  unsigned char next = static_cast<unsigned char>(v >> 8 * digits);
  if (next != ',' && next != ']')
    return nullptr;
  double x = digits_value(v, digits);
  *out = negative ? -x : x;
  return at + 1 + negative + digits;
}

// The short integers that follow the one ending at e, each right after a
// comma, into out, for at most `room`: how many, and in *e where the last
// ends.
IN_LOOP size_t short_integers(const char **e, const char *end, double *out, size_t room)
{
  size_t n = 0;
  for (const char *next; n < room && **e == ',' && end - *e >= 10 && (digit((*e)[1]) || (*e)[1] == '-') &&
                         (next = integer_after(*e, out + n));
       ++n)
    *e = next;
  return n;
}

#ifdef __SSE2__
// The bytes of p[0, 64) that are commas, digits, zeros and minus signs,
// one bit each, byte 0 the lowest.
struct integer_bytes {
  uint64_t comma, digit, zero, minus;
};

IN_LOOP integer_bytes integer_classes(const char *p)
{
  integer_bytes b{0, 0, 0, 0};
  const __m128i comma = _mm_set1_epi8(','), minus = _mm_set1_epi8('-'), zero = _mm_set1_epi8('0'),
                nine = _mm_set1_epi8(9);
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    __m128i d = _mm_sub_epi8(v, zero);
    auto bits = [k](__m128i m) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << 16 * k;
    };
    b.comma |= bits(_mm_cmpeq_epi8(v, comma));
    b.minus |= bits(_mm_cmpeq_epi8(v, minus));
    b.zero |= bits(_mm_cmpeq_epi8(v, zero));
    b.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d));
  }
  return b;
}

// The short integers that follow the comma at *e, as short_integers reads
// them, 64 bytes at a time: the commas of a block tell where each one
// starts and ends, so that they are read side by side, not each after the
// one before. A block's integers are read up to its first byte that is no
// digit, comma or minus sign and its first integer that short_integer
// would not read; *e moves to the comma after the last one read.
IN_LOOP size_t integer_blocks(const char **e, const char *end, double *out, size_t room)
{
  const char *at = *e;
  size_t n = 0;
  while (end - at > 72 && room - n >= 64) {
    const char *base = at + 1;
    integer_bytes b = integer_classes(base);
    uint64_t starts = b.comma << 1 | 1, signed_starts = (starts & b.minus) << 1;
    uint64_t digit_starts = (starts & b.digit) | signed_starts;
    // Another byte, a sign within a number or alone, an empty element, a
    // leading zero.
    uint64_t bad = ~(b.comma | b.digit | b.minus) | (b.minus & ~starts) | (starts & b.comma) |
                   (signed_starts & ~b.digit) | (digit_starts & b.zero & b.digit >> 1);
    uint64_t ends = b.comma & (bad ? (1ULL << __builtin_ctzll(bad)) - 1 : ~0ULL);
    int from = 0;  // where the integer starts in the block
    for (; ends; ends &= ends - 1) {
      int comma = __builtin_ctzll(ends);
      int negative = static_cast<int>(b.minus >> from & 1), digits = comma - from - negative;
      if (digits > 7)
        break;
      uint64_t v;
      memcpy(&v, base + from + negative, 8);
      double x = digits_value(v, digits);
      out[n++] = negative ? -x : x;
      from = comma + 1;
    }
    if (from == 0)
      break;
    at = base + from - 1;
    if (ends)
      break;
  }
  *e = at;
  return n;
}
#endif

// A number of one to seven digits, a point and one to seven digits at s,
// with a comma or a closing bracket right after it, as arrays of measures
// hold them: where it ends, with its value in *out, exact after one
// rounding; null for anything else. Reads sixteen bytes after an optional
// sign, which lim must leave.
IN_LOOP const char *short_decimal(const char *s, double *out)
{
  const char *p = s + (*s == '-');
  uint64_t v, w;
  memcpy(&v, p, 8);
  int n, f;
  if (!short_part(p, v, &n) || p[n] != '.')
    return nullptr;
  const char *fraction = p + n + 1;
  memcpy(&w, fraction, 8);
  f = leading_digits(w);
  if (f == 0 || f == 8 || (fraction[f] != ',' && fraction[f] != ']'))
    return nullptr;
  double x = static_cast<double>(digits_value(v, n) * tens[f] + digits_value(w, f)) / exact_tens[f];
  *out = p == s ? x : -x;
  return fraction + f;
}

// The short number right after the byte at `at`, a comma or an opening
// bracket, as short_integer or short_decimal reads it: where the comma or
// the closing bracket after it is, with the value in *out; null for
// anything else. The digits before a point are read once, for either.
// Reads twenty bytes from at, which end must leave.
IN_LOOP const char *number_after(const char *at, double *out)
{
  uint64_t plain, after_sign;
  memcpy(&plain, at + 1, 8);
  memcpy(&after_sign, at + 2, 8);
  bool negative = (plain & 0xff) == '-';
  uint64_t v = negative ? after_sign : plain;
  int digits = leading_digits(v);
  if (digits == 0 || digits == 8 || (digits > 1 && (v & 0xff) == '0'))
    return nullptr;
  unsigned char next = static_cast<unsigned char>(v >> 8 * digits);
  double x;
  const char *e = at + 1 + negative + digits;
  if (next == '.') {
    uint64_t w;
    memcpy(&w, e + 1, 8);
    int f = leading_digits(w);
    next = static_cast<unsigned char>(w >> 8 * (f & 7));
    if (f == 0 || f == 8)
      return nullptr;
    x = static_cast<double>(digits_value(v, digits) * tens[f] + digits_value(w, f)) / exact_tens[f];
    e += 1 + f;
  } else {
    x = digits_value(v, digits);
  }
  if (next != ',' && next != ']')
    return nullptr;
  *out = negative ? -x : x;
  return e;
}

// Appends the digits at p, before lim, to m; returns where they end. Eight
// bytes a step where eight remain: their digits are found and added up
// together, without a branch for each.
IN_LOOP const char *add_digits(const char *p, const char *lim, uint64_t *m)
{
  while (lim - p >= 8) {
    uint64_t v;
    memcpy(&v, p, 8);
    int n = leading_digits(v);
    if (n == 0)
      return p;
    *m = *m * tens[n] + (n < 8 ? digits_value(v, n) : fast_float::parse_eight_digits_unrolled(v));
    p += n;
    if (n < 8)
      return p;
  }
  for (; p < lim && digit(*p); ++p)
    *m = *m * 10 + (*p - '0');
  return p;
}

// The number of the grammar at s, before lim, as far as it goes: where it
// ends, or null where s holds no such number; with its value in *out, and
// *whole false when it has more than 19 digits and is still to be read in
// full. One rounding gives the value of an integer of up to 19 digits, and
// of up to 2^53 in digits with the point moved by up to 22 places; any
// other number of up to 19 digits is rounded by fast_float from its digits
// and its power of ten.
IN_LOOP const char *scan_number(const char *s, const char *lim, double *out, bool *whole)
{
  const char *p = s;
  bool negative = p < lim && *p == '-';
  p += negative;
  if (p == lim || !digit(*p))
    return nullptr;
  uint64_t m = 0;
  const char *first = p;
  if (*p == '0') {
    if (++p < lim && digit(*p))
      return nullptr;
  } else {
    p = add_digits(p, lim, &m);
  }
  long digits = p - first, scale = 0;
  if (p == lim || (*p != '.' && *p != 'e' && *p != 'E')) {
    // An integer, as most numbers are.
    *whole = digits <= 19;
    double d = static_cast<double>(m);
    *out = negative ? -d : d;
    return p;
  }
  if (*p == '.') {
    const char *fraction = ++p;
    p = add_digits(p, lim, &m);
    if (p == fraction)
      return nullptr;
    digits += p - fraction;
    scale = fraction - p;
  }
  if (p < lim && (*p == 'e' || *p == 'E')) {
    bool below = ++p < lim && *p == '-';
    p += p < lim && (*p == '+' || *p == '-');
    const char *exponent = p;
    long x = 0;
    for (; p < lim && digit(*p); ++p)
      x = x < 100000 ? x * 10 + (*p - '0') : x;
    if (p == exponent)
      return nullptr;
    scale += below ? -x : x;
  }
  // Up to 19 digits, m has not wrapped.
  *whole = digits <= 19;
  if (!*whole)
    return p;
  if (scale == 0 || (m <= uint64_t(1) << 53 && scale >= -22 && scale <= 22)) {
    double d = static_cast<double>(m);
    if (scale != 0)
      d = scale < 0 ? d / exact_tens[-scale] : d * exact_tens[scale];
    *out = negative ? -d : d;
    return p;
  }
  // A power of two below zero: the rare digits that the rounding from the
  // power of ten cannot settle, which the full reading settles.
  fast_float::adjusted_mantissa am = fast_float::compute_float<fast_float::binary_format<double>>(scale, m);
  if (am.power2 < 0)
    *whole = false;
  else
    fast_float::to_float(negative, am, *out);
  return p;
}

bool is(const char *s, const char *e, const char *word)
{
  size_t n = strlen(word);
  return static_cast<size_t>(e - s) == n && !memcmp(s, word, n);
}

// "Infinity" in any case of its letters, as writers of JSON give an
// infinite value, with a sign or not.
bool infinity(const char *s, const char *e, double *out)
{
  const char *p = s + (s < e && (*s == '-' || *s == '+'));
  if (e - p != 8)
    return false;
  for (int i = 0; i < 8; ++i)
    if ((p[i] | 32) != "infinity"[i])
      return false;
  *out = *s == '-' ? -inf : inf;
  return true;
}

// What a byte is to the reading of a run: what ends an unquoted word (and
// may follow an element); what starts a number, a null or a boolean; what
// starts what the tokenizer reads itself, and is part of a word anywhere
// else; and what is in no word.
enum byte_kind : unsigned char { word, blank, comma, closing, ending, start, null, boolean, reserved, other };

struct byte_kinds {
  byte_kind of[256];
  constexpr void set(const char *bytes, byte_kind k)
  {
    for (; *bytes; ++bytes)
      of[static_cast<unsigned char>(*bytes)] = k;
  }
  constexpr byte_kinds() : of()
  {
    for (int c = 0; c < 256; ++c)
      of[c] = c < 32 || c >= 127 ? other : word;
    set(" \t\n\r", blank);
    set(",", comma);
    set("]", closing);
    // A colon or a closing brace ends a word but is the tokenizer's to
    // judge; so is the text's end.
    set(":}", ending);
    of[0] = ending;
    // Containers and strings are the tokenizer's to read.
    set("[{\"", reserved);
    set("tf", boolean);
    set("-0123456789", start);
    set("n", null);
  }
};
constexpr byte_kinds kinds;

IN_LOOP byte_kind kind_at(const char *p)
{
  return kinds.of[static_cast<unsigned char>(*p)];
}

// Where the run of spaces from p on ends: the indentation of a line,
// passed eight bytes a step where the text has them.
IN_LOOP const char *past_spaces(const char *p, const char *end)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    uint64_t other = w ^ 0x2020202020202020ULL;
    if (other)
      return p + __builtin_ctzll(other) / 8;
  }
#endif
  while (p < end && *p == ' ')
    ++p;
  return p;
}

// The kind of the first byte from *p on that is no blank or comma, which
// the tokenizer passes between elements, or in strict reading that is no
// blank, after which one comma may come, and blanks again; *p moves to it.
// At the end of the text, `ending`. Strict reading gives `other` where the
// comma is more than one, or before the first element, or after the last.
IN_LOOP byte_kind after_blanks(const char **p, const char *end, bool strict = false, bool first = false)
{
  bool commas = false;
  for (; *p < end; ++*p) {
    byte_kind k = kind_at(*p);
    if (k == blank) {
      *p = past_spaces(*p + 1, end) - 1;
      continue;
    }
    if (k == comma && strict && (commas || first))
      return other;
    commas |= k == comma;
    if (k != blank && k != comma)
      return strict && commas != (!first && k != closing) ? other : k;
  }
  return ending;
}

// Where the line that starts after the comma at e goes on after its
// indentation, as indented arrays put each element on a line of its own;
// null for anything else, and at the end of the text.
IN_LOOP const char *indented(const char *e, const char *end)
{
  if (end - e < 2 || e[1] != '\n')
    return nullptr;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
  // Fewer than eight spaces, as most writers indent, in one step.
  if (end - e >= 10) {
    uint64_t w;
    memcpy(&w, e + 2, 8);
    uint64_t other = w ^ 0x2020202020202020ULL;
    if (other)
      return e + 2 + __builtin_ctzll(other) / 8;
  }
#endif
  const char *q = past_spaces(e + 2, end);
  return q < end ? q : nullptr;
}

// Where the unquoted word at p ends: at a byte that ends it, at a byte that
// is in no word, or at the end of the text.
const char *word_end(const char *p, const char *end)
{
  for (; p < end; ++p) {
    byte_kind k = kind_at(p);
    if (k != word && k != start && k != null && k != boolean && k != reserved)
      break;
  }
  return p;
}

// Where the boolean word at p ends, p[0] being "t" or "f": "true" and
// "false" followed by a comma, a closing bracket or a blank, as writers give
// them, are told apart without a branch on which of the two they are,
// which random booleans would mispredict; any other word is read byte by
// byte. *exact: whether the word is "true" or "false" as JSON writes them.
IN_LOOP const char *boolean_end(const char *p, const char *end, bool *exact)
{
  *exact = true;
  if (end - p >= 8) {
    uint64_t v;
    memcpy(&v, p, 8);
    // The words as the bytes of a little-endian load give them.
    const uint64_t true_word = 0x65757274, false_word = 0x65736c6166;
    uint64_t is_false = (v & 0xffffffffff) == false_word;
    if ((v & 0xffffffff) == true_word || is_false) {
      const char *e = p + 4 + is_false;
      byte_kind k = kind_at(e);
      if (k == comma || k == closing || k == blank)
        return e;
    }
  }
  const char *e = word_end(p, end);
  *exact = is(p, e, "true") || is(p, e, "false");
  return e;
}

// Whether a colon comes before the next token after the closing bracket
// at p: it would make the tokenizer hang that token from the last one
// written, the array's last element, which a run does not write.
IN_LOOP bool colon_after(const char *p, const char *end)
{
  const char *q = p + 1;
  while (q < end && (kind_at(q) == blank || kind_at(q) == comma || *q == ']' || *q == '}'))
    q = *q == ' ' ? past_spaces(q, end) : q + 1;
  return q < end && *q == ':';
}

// A row of up to 16 short numbers, integers or decimals, right after the
// opening bracket at open, "[1,-2.5,3]", as matrices, N-D arrays and
// coordinates hold them, read as read_elements reads it but in one pass:
// its values are appended to *runs, their number goes to *count, and the
// result is the position of its closing bracket. For any other array, -1,
// with nothing appended: *read short numbers stand after runs->count, the
// comma after the last at *from, for read_elements to go on from there;
// *shorts is false where the first element is a number and neither.
IN_LOOP long short_row(const char *js, const char *open, const char *end, number_runs *runs, int *count,
                       bool *shorts, const char **from, size_t *read)
{
  const size_t most = 16;
  if (end - open < 20 || runs->room - runs->count < most || !(digit(open[1]) || open[1] == '-'))
    return -1;
  double *out = runs->values + runs->count;
  const char *at = open, *next;
  size_t n = 0;
  for (; n < most && end - at >= 20 && (next = number_after(at, out + n)); ++n) {
    at = next;
    if (*at == ']') {
      if (colon_after(at, end))
        return -1;
      *count = static_cast<int>(n + 1);
      runs->count += n + 1;
      return at - js;
    }
  }
  *shorts = n > 0 || end - at < 20;
  if (n > 0) {
    *from = at;
    *read = n;
  }
  return -1;
}

// The loop of read_run over the elements from p on, the first of kind k,
// for a run of booleans or of numbers: each has a loop of its own.
template <bool booleans>
long read_elements(const char *js, const char *p, const char *end, byte_kind k, number_runs *runs,
                   int *count, void (*pause)(), bool strict, bool shorts, size_t n)
{
  size_t before = runs->count;
  // Short integers are tried first, then short decimals, each until a
  // number proves otherwise.
  bool integers = shorts, decimals = shorts;
  for (;;) {
    if (k == closing && n > 0) {
      if (colon_after(p, end))
        break;
      *count = n;
      runs->count = before + n;
      return p - js;
    }
    if (before + n == runs->room && !runs->grow(runs))
      break;
    double *d = runs->values + before + n;
    const char *e;
    if constexpr (booleans) {
      // A word that starts with "t" is true, with "f" false.
      if (k != boolean)
        break;
      bool exact;
      e = boolean_end(p, end, &exact);
      *d = *p == 't';
      if (strict && !exact)
        break;
    } else {
      bool whole;
      if (integers && k == start && end - p > 8 && (e = short_integer(p, d))) {
        // Read already, and the short integers right after it: those of a
        // long array a block at a time.
        size_t room = runs->room - before - n - 1, more = short_integers(&e, end, d + 1, room < 8 ? room : 8);
#ifdef __SSE2__
        if (more == 8) {
          more += integer_blocks(&e, end, d + 1 + more, room - more);
          more += short_integers(&e, end, d + 1 + more, room - more);
        }
#endif
        if (pause && ((n + more) >> 16) != (n >> 16))
          pause();
        n += more;
      } else if (decimals && k == start && end - p > 17 && (e = short_decimal(p, d))) {
        integers = false;
      } else if (k == start && (e = scan_number(p, end, d, &whole))) {
        integers = decimals = false;
        if (!whole)
          fast_float::from_chars(p, e, *d);
      } else if (k == start || k == null || k == word) {
        e = word_end(p, end);
        if (k == null && (!strict || is(p, e, "null")))
          *d = not_a_number;
        else if (strict || !parse_number(p, e, d))
          break;
      } else {
        // Containers and strings are the tokenizer's to read; so are a
        // colon, a closing brace, a closing bracket of no element, and a
        // boolean among numbers.
        break;
      }
    }
    if ((++n & 0xffff) == 0 && pause)
      pause();
    // What follows an element must end its word and be no colon or
    // closing brace, which are the tokenizer's to judge.
    k = e < end ? kind_at(e) : ending;
    const byte_kind first = booleans ? boolean : start;
    const char *q;
    if (k == comma && end - e > 1 && kind_at(e + 1) == first) {
      // The next element right after a comma, as in most arrays.
      p = e + 1;
      k = first;
    } else if (k == comma && (q = indented(e, end)) && kind_at(q) == first) {
      // Or at the start of the next line, indented.
      p = q;
      k = first;
    } else if (k == blank || k == comma) {
      p = e;
      k = after_blanks(&p, end, strict);
    } else if (k == closing) {
      p = e;
    } else {
      break;
    }
  }
  *count = n;
  return -1;
}

}  // namespace

bool json_number(const char *s, const char *e, double *out)
{
  bool whole = false;
  if (scan_number(s, e, out, &whole) != e)
    return false;
  if (!whole)
    fast_float::from_chars(s, e, *out);
  return true;
}

bool mended_number(const char *s, const char *e, double *out)
{
  if (infinity(s, e, out))
    return true;
  double d;
  if (!json_number(s, e, &d) || !(std::isinf(d) || d == 0))
    return false;
  *out = d;
  return true;
}

bool parse_number(const char *s, const char *e, double *out)
{
  if (json_number(s, e, out) || infinity(s, e, out))
    return true;
  // The words that str2double reads as NaN or as an infinity: "NaN" and
  // "Inf" in any case of its letters, either after a sign.
  const char *p = s + (s < e && (*s == '-' || *s == '+'));
  if (is(p, e, "NaN")) {
    *out = std::copysign(not_a_number, *s == '-' ? -1.0 : 1.0);
    return true;
  }
  if (e - p == 3 && (p[0] | 32) == 'i' && (p[1] | 32) == 'n' && (p[2] | 32) == 'f') {
    *out = *s == '-' ? -inf : inf;
    return true;
  }
  return false;
}

long read_run(const char *js, size_t len, size_t open, number_runs *runs, int *count,
              bool *logical, void (*pause)(), bool strict)
{
  const char *p = js + open + 1, *end = js + len;
  bool shorts = true;
  size_t read = 0;
  if (runs->long_rows > 0) {
    --runs->long_rows;
  } else {
    long row = short_row(js, js + open, end, runs, count, &shorts, &p, &read);
    if (row >= 0) {
      *logical = false;
      return row;
    }
    runs->long_rows = shorts ? 0 : 64;
  }
  byte_kind k = after_blanks(&p, end, strict, read == 0);
  // The first element tells a run of booleans from one of numbers.
  *logical = read == 0 && k == boolean;
  return *logical ? read_elements<true>(js, p, end, k, runs, count, pause, strict, shorts, read)
                  : read_elements<false>(js, p, end, k, runs, count, pause, strict, shorts, read);
}
