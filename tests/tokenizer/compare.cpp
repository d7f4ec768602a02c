// Tokenizes every text with Debian's jsmn and with the patched copy in
// src/jsmn, under several schedules of calls, and compares the return codes,
// every token written (also when the result is an error) and the parser's
// pos, toknext and toksuper. With the module's reader of runs of numbers
// given to the copy, each run must stand for an array of Debian's whose
// children are the words of its values, read as the module reads them, and
// every such array must be a run. The copy's strict mode, in both its
// flavours, must leave the tokens, return codes and fields as they are
// without it.
//
//   tokenizer_compare [-j THREADS] [--max-walk STEPS] [-b BATCH]... [PATH]...
//
// BATCH is a file of length-prefixed texts (4 bytes little-endian length,
// then the bytes; "-" reads standard input). PATH is a document, or a folder
// whose files are documents. The built-in adversarial texts always run.
// Texts whose closing brackets would take Debian's tokenizer more than
// STEPS steps of its walk up the parent links (estimated from the brackets)
// are skipped and counted: that walk is quadratic, which is why the copy is
// patched. Prints one summary line; on any difference also the first
// differing text and what differs, and exits 1.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "comparer.h"

namespace {

enum Source { builtin, document, batched, sources };

struct Text {
  std::string name;
  std::string bytes;
  Source source;
};

// --- built-in texts ---------------------------------------------------------

std::string times(const std::string &s, size_t n)
{
  std::string t;
  t.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i)
    t += s;
  return t;
}

// "a:a:...:a" of n primitives, which the tokenizer links each to the next.
std::string colons(size_t n)
{
  return times("a:", n - 1) + "a";
}

std::vector<std::string> adversarial()
{
  using std::string;
  std::vector<string> t = {
      // Nothing, separators, lone and mismatched brackets, trailing values.
      "", " ", ":", ",", "]", "}", "[", "{", ":]", ",]", "[]", "{}", "[]]", "{}}",
      "[}", "{]", "[[]}", "[{]}", "{[}]", "1]", "1:]", "\"s\":]", "\"s\":}", "[1]x",
      "[1] [2]", "1 2 3", "[]{}", "[] ]", "{} }",
      // A closing bracket after a second top-level value of each kind,
      // which the walk checks instead of the first.
      "[]\"s\":]", "[]1:]", "[]{}:]", "{}[]:}", "[] \"s\" : 1]", "[]1:\"s\":]",
      // Keys and values out of place, stray colons and commas.
      "[a:b,c:d]", "{a:b:c,d}", "{\"a\"}", "{\"a\":}", "[1,,2]", "[[],1]:2,3]", "{,}",
      "[]:1,2]", "{\"a\":1:2:3,\"b\"}", "[[1]:[2]:[3]]", "[1:[2]]]", ":[1]", "::a", "a::b]",
      "{\"a\":[]:{}:1}", "[{}:{}]", "[]:{}:[]]", "[,]:]", "[1]:,]",
      // NUL inside and at the end, bytes that are invalid unquoted.
      string("[1\0]", 4), string("\"a\0\"", 4), string("[\0", 2), string("\0[", 2),
      string("a\0", 2), string("[]:\0]", 5), "[\x80]", "\x7f", "[1\x01]", "a\xff:b",
      // Texts that end inside a string, an escape or a \u; bad escapes.
      "[\"abc", "{\"a\":\"b\\", "\"\\u12", "\"\\u", "\"\\", "\"\\x\"", "\"\\u00zz\"",
      "[\"\\u00e9\",\"\\", "{\"a\":[\"",
  };

  // A string's plain bytes pass eight at a time, and then up to the first
  // quote, backslash or NUL: each of them at every place of the first 17,
  // after ASCII and after high bytes, at every distance from the text's end
  // across the last eight bytes.
  for (const string &special : {string("\""), string("\\n"), string("\\u00e9"), string("\\x"), string("\0", 1)})
    for (char plain : {'a', '\xe9'})
      for (size_t at = 0; at < 17; ++at)
        for (size_t tail = 0; tail < 10; ++tail)
          t.push_back("[\"" + string(at, plain) + special + string(tail, 'b') + "\"]");

  // The structural scan reads blocks of 64 bytes, in batches of up to 4 KB:
  // runs of backslashes of every length ending at every place of a block,
  // strings across blocks and batches, and arrays read whole whose words
  // hold quotes and backslashes, which the scan took for its own.
  for (size_t at = 0; at < 130; ++at)
    for (size_t run = 1; run <= 4; ++run)
      t.push_back("[\"" + string(at, 'a') + string(run, '\\') + "\", \"b\"]");
  t.push_back("[\"" + times("ab\\\"cd\\\\", 1000) + "\", 1]");
  t.push_back("[" + times("\"x\\\\\",", 1500) + "1]");
  t.push_back("[" + times("[1, 2], [t\"x, f], [f\\, t], ", 500) + "[\"s\"]]");
  t.push_back("[" + times("[1,2],", 3000) + "\"" + times("y", 5000) + "\"]");

  // Runs of brackets across the 4096-token stops and the doublings of the
  // token array and the stack: balanced, one short, one over, and closed by
  // the other kind.
  for (size_t n : {2, 3, 3000, 4095, 4096, 4097}) {
    string open = times("[", n);
    t.push_back(open + times("]", n));
    t.push_back(open + times("]", n - 1));
    t.push_back(open + times("]", n + 1));
    t.push_back(open + "}" + times("]", n - 1));
    t.push_back(open + times("]", n - 1) + "}");
    t.push_back(times("{\"a\":", n) + "1" + times("}", n));
    t.push_back(times("[{\"k\":", n / 2) + "1" + times("}]", n / 2));
    t.push_back(times("[1,", n) + "1" + times("]", n));
  }
  // One past the module's depth bound.
  t.push_back(times("[", 10001) + times("]", 10001));

  // Chains of colons alone, under deep nesting, and after a closed root
  // container: the walk used to climb the whole chain at every closing
  // bracket.
  for (size_t m : {1, 2, 4097}) {
    string chain = colons(m);
    t.push_back(chain);
    t.push_back(chain + "]");
    t.push_back("\"k\":" + chain + "}");
    t.push_back(times("[", 3000) + chain + times("]", 3000));
    t.push_back(times("[", 3000) + chain + times("]", 2999) + "}");
    t.push_back(times("{", 3000) + chain + times("}", 3001));
    t.push_back("[]:" + chain + times("]", 3000));
    t.push_back("{}:" + chain + times("}", 3000));
    t.push_back("[]:" + chain + "]]}");
    t.push_back("{}:" + chain + "]");
    t.push_back("[[]:" + chain + "]]]");
    t.push_back("[1]:[2]:" + chain + ",3]]");
  }

  // Values a line, as strict lines take them, and line breaks where they
  // take none: inside containers, between two values of a line, across
  // the 4096-token stops.
  for (const string &s : {string("1\n2"), string("\n\n1\n\n"), string("\r\n1\r\n[2]\r\n"), string("1 2\n3"),
                          string("[1,\n2]"), string("{\"a\":\n1}\n{}"), string("{\"a\"\n:1}"), string("[]\n]"),
                          string("\"a\"\n:1"), string("1\n,2"), string("[1]\n[2]:3"), string("\n"), string(" \n ")}) {
    t.push_back(s);
    t.push_back(times(s + "\n", 3000));
  }
  t.push_back(times("[\n", 3000) + times("]", 3000));

  // Closed containers chained by colons, each the parent of the next.
  t.push_back(times("[]:", 3000) + "1" + times("]", 3000));
  t.push_back(times("{}:", 3000) + "{}}}");
  t.push_back("[" + times("[]:", 3000) + "1]]]");
  t.push_back(times("[[]:", 3000) + times("]", 3000));
  t.push_back(times("[[]:", 3000) + times("]", 3001));
  t.push_back(times("[1]:", 5000) + "2,3" + times("]", 2));

  // Random soups of the bytes that steer the tokenizer (blanks of every
  // kind in runs, the bytes of numbers, control bytes around them): many
  // short ones, and some long bracket-heavy ones.
  std::mt19937 r(20240611);
  static const char soup[] = "[]{}:,\"\\a1 \0\x80u\t\n\r -./9\x01\x7f";
  static const char brackets[] = "[[[]]]{{}}:,\"a";
  for (int k = 0; k < 40000; ++k) {
    string s(r() % 31, ' ');
    for (char &c : s)
      c = soup[r() % (sizeof soup - 1)];
    t.push_back(s);
  }
  for (int k = 0; k < 1000; ++k) {
    string s(100 + r() % 2900, ' ');
    for (char &c : s)
      c = r() % 10 < 7 ? brackets[r() % (sizeof brackets - 1)] : soup[r() % (sizeof soup - 1)];
    t.push_back(s);
  }
  // Arrays of numbers of every form, the runs that the module reads whole,
  // with blanks, line ends and stray commas between them, in rows, blocks
  // and members; now and then broken off by a word, a boolean, a string, a
  // container, a colon or the end of the text.
  static const char *const forms[] = {
      "0", "-0", "7", "-42", "0.5", "-0.25", "1e5", "1E-5", "-1e+5", "2.5e-3", "12345678",
      "123456789", "-9876543210", "NaN", "-NaN", "Inf", "-inf", "Infinity", "-Infinity", "null",
      "nul", "n", "nothing", "1e400", "-1e400", "1e-400", "4.9e-324", "2.2250738585072011e-308",
      "1.7976931348623157e308", "1.7976931348623159e308", "9007199254740993",
      "18446744073709551616", "123456789012345678901234567890", "0.1234567890123456789012",
      "99999999999999999999e-20"};
  static const char *const breakers[] = {"00", "01", "-01", "1.", ".5", "+1", "1e", "1e+", "-",
                                          "0x10", "1d2", "true", "false", "\"7\"", "[]", "[1]",
                                          "{}", "abc", "1x", "1/2", "1\\x", "-.5", ":"};
  static const char *const gaps[] = {",", ", ", " , ", " ", "\n", ",\n", "\r\n,", "\t", ",,", ""};
  static const char *const booleans[] = {"true", "false", "t", "f", "tomato", "fish", "null", "1"};
  auto run_text = [&](size_t n) {
    string s = "[" + string(r() % 4 ? "" : gaps[r() % 10]);
    bool logical = r() % 5 == 0;
    for (size_t k = 0; k < n; ++k) {
      char buf[40];
      unsigned u = r() % 100;
      if (logical) {
        s += booleans[r() % (u < 97 ? 6 : 8)];
      } else if (u < 60) {
        // A plain number, as writers give them: integers, a few decimals,
        // or all 17 digits, of every exponent.
        double d = std::ldexp(double(r() % (1u << 30)), int(r() % 80) - 60) * (r() % 2 ? 1 : -1);
        const char *f[] = {"%.0f", "%.3f", "%.17g", "%.15g", "%.20e", "%g"};
        std::snprintf(buf, sizeof buf, f[r() % 6], d);
        s += buf;
      } else if (u < 97) {
        s += forms[r() % (sizeof forms / sizeof *forms)];
      } else {
        s += breakers[r() % (sizeof breakers / sizeof *breakers)];
      }
      if (k + 1 < n)
        s += gaps[r() % 9];
    }
    return s + gaps[r() % 10] + "]";
  };
  for (int k = 0; k < 2000; ++k) {
    size_t n = 1 + r() % (k % 10 ? 20 : 2000);
    string a = run_text(n);
    switch (r() % 8) {
      case 0: a = "[" + a + "," + run_text(n) + "," + run_text(1 + r() % 4) + "]"; break;
      case 1: a = "{\"a\":" + a + ",\"b\":[" + a + "," + a + "]}"; break;
      case 2: a += ":" + run_text(2); break;
      case 3: a = a.substr(0, r() % (a.size() + 1)); break;
      case 4: a = "[[" + a + "," + a + "],[" + a + "," + a + "]]"; break;
      case 5: a = "[" + a + "]" + string(r() % 2 ? " :" : "]"); break;
    }
    t.push_back(a);
  }

  return t;
}

// --- inputs -----------------------------------------------------------------

bool read_file(const std::string &path, std::string *out)
{
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  out->clear();
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The documents at PATH: the file, or the files of the folder by name.
bool add_documents(const std::string &path, std::vector<Text> *texts)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return false;
  std::vector<std::string> files;
  if (S_ISDIR(st.st_mode)) {
    DIR *d = opendir(path.c_str());
    if (!d)
      return false;
    while (dirent *e = readdir(d)) {
      std::string f = path + "/" + e->d_name;
      struct stat fs;
      if (stat(f.c_str(), &fs) == 0 && S_ISREG(fs.st_mode))
        files.push_back(f);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const std::string &f : files) {
    Text t{f, "", document};
    if (!read_file(f, &t.bytes))
      return false;
    texts->push_back(std::move(t));
  }
  return true;
}

// Reads batch records until about `bytes` bytes are held; false at the end.
bool read_batch(FILE *f, const std::string &name, size_t *index, size_t bytes,
                std::vector<Text> *texts)
{
  size_t held = 0;
  while (held < bytes) {
    unsigned char h[4];
    size_t got = std::fread(h, 1, 4, f);
    if (got == 0)
      return false;
    if (got < 4) {
      std::fprintf(stderr, "tokenizer_compare: %s: truncated record\n", name.c_str());
      std::exit(2);
    }
    uint32_t n = h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24;
    Text t{name + " text " + std::to_string((*index)++), std::string(n, '\0'), batched};
    if (n && std::fread(&t.bytes[0], 1, n, f) != n) {
      std::fprintf(stderr, "tokenizer_compare: %s: truncated record\n", name.c_str());
      std::exit(2);
    }
    held += n + 64;
    texts->push_back(std::move(t));
  }
  return true;
}

struct Tally {
  std::mutex m;
  size_t read[sources] = {}, skipped = 0, differing = 0, runs = 0;
  bool have_first = false;
  size_t first_order = 0;
  std::string first;
};

// Compares the texts on `threads` threads; `order` numbers them across calls.
void run(const std::vector<Text> &texts, size_t order, unsigned threads, double max_walk,
         Tally *tally)
{
  std::atomic<size_t> next{0};
  auto work = [&]() {
    Comparer c;
    size_t read[sources] = {}, skipped = 0;
    for (size_t i; (i = next++) < texts.size();) {
      const Text &t = texts[i];
      ++read[t.source];
      if (t.source != builtin && walk_estimate(t.bytes) > max_walk) {
        ++skipped;
        continue;
      }
      std::string d = c.compare(t.bytes);
      if (d.empty())
        continue;
      std::lock_guard<std::mutex> lock(tally->m);
      ++tally->differing;
      if (!tally->have_first || order + i < tally->first_order) {
        tally->have_first = true;
        tally->first_order = order + i;
        tally->first = t.name + " (" + std::to_string(t.bytes.size()) + " bytes): " +
                       escaped(t.bytes, 200) + "\n  " + d;
      }
    }
    std::lock_guard<std::mutex> lock(tally->m);
    tally->runs += c.runs;
    for (int k = 0; k < sources; ++k)
      tally->read[k] += read[k];
    tally->skipped += skipped;
  };
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < threads; ++k)
    pool.emplace_back(work);
  work();
  for (std::thread &th : pool)
    th.join();
}

[[noreturn]] void usage()
{
  std::fprintf(stderr,
               "usage: tokenizer_compare [-j THREADS] [--max-walk STEPS] [-b BATCH]... "
               "[PATH]...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  double max_walk = 1e8;
  std::vector<std::string> batches;
  std::vector<Text> texts;
  for (const std::string &s : adversarial())
    texts.push_back({"built-in text " + std::to_string(texts.size()), s, builtin});
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-j" || a == "--max-walk" || a == "-b") && i + 1 == argc)
      usage();
    if (a == "-j") {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--max-walk") {
      max_walk = std::atof(argv[++i]);
    } else if (a == "-b") {
      batches.push_back(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      usage();
    } else if (!add_documents(a, &texts)) {
      std::fprintf(stderr, "tokenizer_compare: cannot read %s\n", a.c_str());
      return 2;
    }
  }

  Tally tally;
  size_t order = 0;
  run(texts, order, threads, max_walk, &tally);
  order += texts.size();
  for (const std::string &b : batches) {
    FILE *f = b == "-" ? stdin : std::fopen(b.c_str(), "rb");
    if (!f) {
      std::fprintf(stderr, "tokenizer_compare: cannot read %s\n", b.c_str());
      return 2;
    }
    size_t index = 0;
    for (bool more = true; more;) {
      texts.clear();
      more = read_batch(f, b == "-" ? "batch" : b, &index, size_t(256) << 20, &texts);
      run(texts, order, threads, max_walk, &tally);
      order += texts.size();
    }
    if (f != stdin)
      std::fclose(f);
  }

  if (tally.differing)
    std::printf("first difference: %s\n", tally.first.c_str());
  size_t total = tally.read[builtin] + tally.read[document] + tally.read[batched];
  std::printf("tokenizer_compare: %zu of %zu texts compared under %d schedules (%zu built-in, "
              "%zu documents, %zu from batches; %zu skipped, Debian's walk over %.3g steps; "
              "%zu arrays of numbers read whole), %zu differing\n",
              total - tally.skipped, total, int(schedules), tally.read[builtin],
              tally.read[document], tally.read[batched], tally.skipped, max_walk, tally.runs,
              tally.differing);
  return tally.differing ? 1 : 0;
}
