// The values that the converter's reading of numbers must give, from the C
// library's strtod, which rounds correctly: for texts of the JSON number
// grammar, the same double bit for bit, an infinity beyond the largest double
// and a zero below the smallest; for the words NaN and Inf in their
// spellings and Infinity in any case, their values; for every other text, no
// value. The mended reading (both builds) gives a value only for the
// grammar's numbers beyond the doubles or rounding to zero, and for Infinity. numbers_compare and the in-process
// fuzzing target share it.
#include "reference.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../src/convert/numbers.h"

namespace {

bool digit(char c)
{
  return c >= '0' && c <= '9';
}

// The grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool json_number(const std::string &t)
{
  size_t i = 0, n = t.size();
  if (i < n && t[i] == '-')
    ++i;
  if (i == n || !digit(t[i]))
    return false;
  if (t[i] == '0')
    ++i;
  else
    while (i < n && digit(t[i]))
      ++i;
  if (i < n && t[i] == '.') {
    size_t f = ++i;
    while (i < n && digit(t[i]))
      ++i;
    if (i == f)
      return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-'))
      ++i;
    size_t f = i;
    while (i < n && digit(t[i]))
      ++i;
    if (i == f)
      return false;
  }
  return i == n;
}

}  // namespace

bool expected(const std::string &t, double *out)
{
  if (json_number(t)) {
    *out = strtod(t.c_str(), nullptr);
    return true;
  }
  size_t sign = !t.empty() && (t[0] == '-' || t[0] == '+');
  std::string w = t.substr(sign);
  double s = t[0] == '-' ? -1 : 1;
  std::string lower = w;
  for (char &c : lower)
    c = c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (w == "NaN")
    *out = std::copysign(NAN, s);
  else if (lower == "inf" || lower == "infinity")
    *out = s * INFINITY;
  else
    return false;
  return true;
}

// The mended reading: the grammar's numbers beyond the doubles or rounding
// to zero, Infinity.
bool expected_mended(const std::string &t, double *out)
{
  double d;
  if (!expected(t, &d))
    return false;
  if (json_number(t) ? !std::isinf(d) && d != 0 : !std::isinf(d) || t.size() < 8)  // Inf, not Infinity
    return false;
  *out = d;
  return true;
}

namespace {

bool same(bool w, double want, bool g, double got)
{
  uint64_t wb, gb;
  memcpy(&wb, &want, 8);
  memcpy(&gb, &got, 8);
  return w == g && (!w || wb == gb);
}

std::string report(const char *what, const std::string &t, bool w, double want, bool g, double got)
{
  char buf[160];
  snprintf(buf, sizeof buf, "differs (%s): module %s %.17g, library %s %.17g", what,
           g ? "gives" : "declines", got, w ? "gives" : "declines", want);
  return std::string(buf) + ": \"" + t + "\"";
}

}  // namespace

std::string number_difference(const std::string &t)
{
  double want = 0, got = 0;
  bool w = expected(t, &want);
  bool g = parse_number(t.data(), t.data() + t.size(), &got);
  std::string d;
  if (!same(w, want, g, got))
    d = report("fast", t, w, want, g, got);
  w = expected_mended(t, &want);
  g = mended_number(t.data(), t.data() + t.size(), &got);
  if (!same(w, want, g, got))
    d += (d.empty() ? "" : "\n") + report("mended", t, w, want, g, got);
  return d;
}
