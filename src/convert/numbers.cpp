// Numbers of the JSON grammar. Integers of up to 15 digits, as most
// counts, codes and ids are, are exact doubles read digit by digit; every
// other number goes to the standard library's parser, which rounds
// correctly. That parser takes the grammar's forms and a few more, which
// the checks around it rule out: a leading zero before a digit ("01"), a
// point with no digit after it ("5.", "1.e5"); it takes no leading "+" or
// ".", nor a point first ("-.5").
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "numbers.h"

bool parse_number(const char *s, const char *e, double *out)
{
  const char *p = s + (s < e && *s == '-');
  if (p == e || *p < '0' || *p > '9' || (*p == '0' && p + 1 < e && p[1] >= '0' && p[1] <= '9'))
    return false;
  uint64_t m = 0;
  const char *q = p;
  for (; q < e && *q >= '0' && *q <= '9'; ++q)
    m = m * 10 + (*q - '0');
  if (q == e && q - p <= 15) {
    double d = static_cast<double>(m);
    *out = p == s ? d : -d;
    return true;
  }
  if (q < e && *q == '.' && (q + 1 == e || q[1] < '0' || q[1] > '9'))
    return false;
  double d;
  std::from_chars_result r = std::from_chars(s, e, d);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(d) || (d != 0 && std::fabs(d) < DBL_MIN))
    return false;
  *out = d;
  return true;
}
