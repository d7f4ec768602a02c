// Unquoted words that the module reads as numbers itself. Integers of up to
// 15 digits, as most counts, codes and ids are, are exact doubles read
// digit by digit; every other number of the JSON grammar goes to the
// standard library's parser, which rounds correctly. That parser takes the
// grammar's forms and a few more, which the checks around it rule out: a
// leading zero before a digit ("01"), a point with no digit after it ("5.",
// "1.e5"); it takes no leading "+" or ".", nor a point first ("-.5").
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numbers.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

bool digit(char c)
{
  return c >= '0' && c <= '9';
}

// Where a number of the grammar lies: a double, or beyond the doubles on
// either side.
enum range { not_number, in_range, too_large, too_small };

// The power of ten of a number's leading digit, give or take one: enough to
// tell a number too large for a double from one too small. p is past the
// sign.
long magnitude(const char *p, const char *e)
{
  const char *q = p;
  while (q < e && digit(*q))
    ++q;
  long m = q - p - 1;
  if (*p == '0') {
    m = -1;
    if (q < e && *q == '.')
      for (++q; q < e && *q == '0'; ++q)
        --m;
  }
  while (q < e && *q != 'e' && *q != 'E')
    ++q;
  if (q < e) {
    bool below = ++q < e && *q == '-';
    q += q < e && (*q == '+' || *q == '-');
    long x = 0;
    for (; q < e && digit(*q); ++q)
      x = x < 100000000 ? x * 10 + (*q - '0') : x;
    m += below ? -x : x;
  }
  return m;
}

range json_number(const char *s, const char *e, double *out)
{
  const char *p = s + (s < e && *s == '-');
  if (p == e || !digit(*p) || (*p == '0' && p + 1 < e && digit(p[1])))
    return not_number;
  uint64_t m = 0;
  const char *q = p;
  for (; q < e && digit(*q); ++q)
    m = m * 10 + (*q - '0');
  if (q == e && q - p <= 15) {
    double d = static_cast<double>(m);
    *out = p == s ? d : -d;
    return in_range;
  }
  if (q < e && *q == '.' && (q + 1 == e || !digit(q[1])))
    return not_number;
  std::from_chars_result r = std::from_chars(s, e, *out);
  if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
    return not_number;
  if (r.ec == std::errc())
    return in_range;
  return magnitude(p, e) >= 0 ? too_large : too_small;
}

bool is(const char *s, const char *e, const char *word)
{
  size_t n = strlen(word);
  return static_cast<size_t>(e - s) == n && !memcmp(s, word, n);
}

// "Infinity", as writers of JSON give an infinite value, with a sign or not.
bool infinity(const char *s, const char *e, double *out)
{
  const char *p = s + (s < e && (*s == '-' || *s == '+'));
  if (!is(p, e, "Infinity"))
    return false;
  *out = *s == '-' ? -inf : inf;
  return true;
}

}  // namespace

bool mended_number(const char *s, const char *e, double *out)
{
  if (infinity(s, e, out))
    return true;
  double d;
  if (json_number(s, e, &d) != too_large)
    return false;
  *out = *s == '-' ? -inf : inf;
  return true;
}

bool parse_number(const char *s, const char *e, double *out)
{
  switch (json_number(s, e, out)) {
    case in_range: return true;
    case too_large: *out = *s == '-' ? -inf : inf; return true;
    case too_small: *out = *s == '-' ? -0.0 : 0.0; return true;
    case not_number: break;
  }
  if (infinity(s, e, out))
    return true;
  // The words that str2double reads as NaN or as an infinity: "NaN" and
  // "Inf" in any case of its letters, either after a sign.
  const char *p = s + (s < e && (*s == '-' || *s == '+'));
  if (is(p, e, "NaN")) {
    *out = std::copysign(std::numeric_limits<double>::quiet_NaN(), *s == '-' ? -1.0 : 1.0);
    return true;
  }
  if (e - p == 3 && (p[0] | 32) == 'i' && (p[1] | 32) == 'n' && (p[2] | 32) == 'f') {
    *out = *s == '-' ? -inf : inf;
    return true;
  }
  return false;
}
