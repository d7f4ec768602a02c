// The converter's reading of numbers against the C library's strtod, as
// reference.cpp states what it must give. Texts: random doubles written in
// every precision and style, random digit strings with random exponents,
// texts a hair's breadth from the points half-way between two doubles, where
// rounding is hardest, and the words. The texts of each round are also read
// as one array, as the tokenizing reads arrays of numbers whole, between
// blanks, line ends and commas, which must give each text's value, or leave
// the array to the tokenizer when one of them has none.
//
//   numbers_compare [COUNT [SEED]]    COUNT rounds (default 200000)
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../src/convert/numbers.h"
#include "reference.h"

namespace {

long compared = 0, differing = 0, runs = 0;

void check(const std::string &t)
{
  ++compared;
  std::string d = number_difference(t);
  if (!d.empty() && ++differing <= 10)
    printf("%s\n", d.c_str());
}

bool grow(number_runs *runs)
{
  size_t room = runs->room ? 2 * runs->room : 1;
  void *p = realloc(runs->values, room * sizeof(double));
  if (!p)
    return false;
  runs->values = static_cast<double *>(p);
  runs->room = room;
  return true;
}

// The texts as one array; the values each gives alone, or no run when one
// gives none. A text that starts with "n" is a null, NaN; when the first
// starts with "t" or "f", all must, and they are booleans, 1 and 0.
void check_run(const std::vector<std::string> &texts, std::mt19937_64 &r)
{
  static const char *const gaps[] = {",", ", ", " ", "\n", ",\n  ", "\r\n", "\t,", ",,"};
  std::string text = "[";
  bool all = true, logical = false;
  std::vector<double> want;
  for (const std::string &t : texts) {
    double d = NAN;
    if (t.empty() || t.find_first_of(" \t\r\n,:]}[{\"") != std::string::npos)
      continue;
    bool boolean = t[0] == 't' || t[0] == 'f';
    if (want.empty())
      logical = boolean;
    if (logical)
      d = t[0] == 't';
    all &= logical ? boolean : t[0] == 'n' || (!boolean && expected(t, &d));
    want.push_back(d);
    text += t + gaps[r() % 8];
  }
  if (want.empty())
    return;
  text += "]";
  number_runs runs{nullptr, 0, 0, grow};
  int count = -1;
  bool got_logical = false;
  long close = read_run(text.c_str(), text.size(), 0, &runs, &count, &got_logical, nullptr);
  ++::runs;
  bool ok = all ? close == static_cast<long>(text.size() - 1) && count == static_cast<int>(want.size()) &&
                      got_logical == logical
                : close == -1;
  for (size_t k = 0; ok && all && k < want.size(); ++k)
    ok = !memcmp(&want[k], &runs.values[k], sizeof(double));
  if (!ok && ++differing <= 10)
    printf("differs (run): \"%s\": %s\n", text.c_str(),
           close < 0 ? "no run" : all ? "other values" : "a run");
  free(runs.values);
}

std::string digits(std::mt19937_64 &r, int n, bool lead)
{
  std::string s;
  for (int i = 0; i < n; ++i)
    s += static_cast<char>('0' + (i == 0 && lead ? 1 + r() % 9 : r() % 10));
  return s;
}

double random_double(std::mt19937_64 &r)
{
  for (;;) {
    uint64_t b = r();
    double d;
    memcpy(&d, &b, 8);
    if (std::isfinite(d))
      return d;
  }
}

}  // namespace

int main(int argc, char **argv)
{
  long rounds = argc > 1 ? atol(argv[1]) : 200000;
  std::mt19937_64 r(argc > 2 ? strtoull(argv[2], nullptr, 10) : 1);
  const char *fixed[] = {"0", "-0", "00", "01", "-01", "0.0", "-0.0", "0e0", "0e-999999", "1", "-1",
                         "1.", "1.e5", ".5", "-.5", "+1", "-", "", "e5", "1e", "1e+", "1e-", "1E5",
                         "1e05", "--1", "1.2.3", "0x10", "1_0", "inf", "nan", "1e400", "1e-400",
                         "4.9e-324", "2.2250738585072014e-308", "2.2250738585072011e-308",
                         "1.7976931348623157e308", "1.7976931348623159e308", "9007199254740993",
                         "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
                         "0.000000000000000000000000001", "1e-27", "1e27", "1e28", "99999999999999999999e7",
                         "2e308", "-2e308", "-1e400", "1e-400", "-1e-400", "2.4703282292062327e-324",
                         "2.4703282292062328e-324", "-4.9e-324", "0.00000000000000000000001e-310",
                         "123456789e-340", "1e99999999999", "-1e-99999999999", "NaN", "-NaN", "+NaN",
                         "nan", "NAN", "NA", "Inf", "-Inf", "+Inf", "inf", "INF", "iNf", "-inf", "+INF",
                         "Infinity", "-Infinity", "+Infinity", "infinity", "INFINITY", "Infi", "Inf0",
                         "NaNa", "--Inf", "-", "+"};
  std::vector<std::string> all;
  for (const char *t : fixed) {
    check(t);
    all.push_back(t);
    check_run({t}, r);
  }
  check_run(all, r);
  check_run({"true", "false", "tomato", "f", "t"}, r);
  check_run({"true", "1"}, r);
  check_run({"1", "true"}, r);
  check_run({"false", "null"}, r);
  // Beyond the doubles with no exponent to tell: hundreds of digits before
  // the point, or of zeros after it.
  for (const char *sign : {"", "-"}) {
    check(sign + std::string(400, '9'));
    check(sign + std::string("1") + std::string(308, '0') + ".5");
    check(sign + std::string("0.") + std::string(400, '0') + "1");
  }
  char buf[128];
  std::vector<std::string> round;
  for (long k = 0; k < rounds; ++k) {
    round.clear();
    // a double in every precision and style
    double d = random_double(r);
    int prec = 1 + r() % 20;
    snprintf(buf, sizeof buf, r() % 2 ? "%.*g" : "%.*e", prec, d);
    check(buf);
    round.push_back(buf);
    // a double of a small exponent, as JSON writers give most numbers
    d = std::ldexp(static_cast<double>(r() >> 11), -static_cast<int>(r() % 120)) * (r() % 2 ? 1 : -1);
    snprintf(buf, sizeof buf, "%.*g", static_cast<int>(1 + r() % 19), d);
    check(buf);
    round.push_back(buf);
    // digits, a point and an exponent at random
    std::string t = r() % 4 ? "" : "-";
    t += r() % 8 ? digits(r, 1 + r() % 22, true) : "0";
    if (r() % 2)
      t += "." + digits(r, 1 + r() % 22, false);
    if (r() % 2)
      t += std::string(r() % 2 ? "e" : "E") + (r() % 3 ? "" : r() % 2 ? "+" : "-") +
           std::to_string(r() % (r() % 4 ? 40 : 400));
    check(t);
    round.push_back(t);
    // a hair from half-way between two doubles: the midpoint, exact as a
    // long double, written out and cut to 17 to 26 significant digits
    d = std::fabs(random_double(r));
    if (r() % 2)
      d = std::ldexp(1.0 + static_cast<double>(r() >> 11) * 0x1p-53, static_cast<int>(r() % 180) - 90);
    long double mid = (static_cast<long double>(d) + std::nextafter(d, INFINITY)) / 2;
    snprintf(buf, sizeof buf, "%.*Le", static_cast<int>(16 + r() % 10), mid);
    check(buf);
    round.push_back(buf);
    if (r() % 16 == 0)
      round.push_back(fixed[r() % (sizeof fixed / sizeof *fixed)]);
    check_run(round, r);
    if (r() % 8 == 0) {
      static const char *const words[] = {"true", "false", "t", "f", "tomato", "fish", "truest"};
      round.clear();
      for (int n = 1 + r() % 20; n > 0; --n)
        round.push_back(r() % 64 ? words[r() % 7] : r() % 2 ? "null" : "1");
      check_run(round, r);
    }
  }
  printf("numbers_compare: %ld texts compared alone and in %ld arrays, %ld differing\n", compared, runs,
         differing);
  return differing != 0;
}
