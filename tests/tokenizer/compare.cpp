// Tokenizes every text with Debian's jsmn and with the patched copy in
// src/jsmn, under several schedules of calls, and compares the return codes,
// every token written (also when the result is an error) and the parser's
// pos, toknext and toksuper. With the module's reader of runs of numbers
// given to the copy, each run must stand for an array of Debian's whose
// children are the words of its values, read as the module reads them, and
// every such array must be a run.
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

#include "../../src/convert/numbers.h"
#include "tokenizers.h"

namespace {

// jsmn's codes and types, the same in both headers.
const int nomem = -1, array_type = 2, primitive_type = 4;

// In this order: the schedules of the patched copy alone compare with
// Debian's single call.
enum Schedule { ample, doubling, stopped, stack_growth, runs_ample, runs_stopped, schedules };

const char *const schedule_name[schedules] = {
    "one call with room for every token",
    "tokens from 2, doubling when they run out",
    "tokens from 2, doubling, the call stopped every 4096 tokens",
    "stack from 1 entry and tokens from 2, each doubling when it runs out"
    " (patched copy only, against Debian's single call)",
    "arrays of numbers read whole, one call with room for every token"
    " (patched copy only, against Debian's single call)",
    "arrays of numbers read whole, stack from 1 entry and tokens from 2, each doubling,"
    " the call stopped every 4096 tokens (patched copy only, against Debian's single call)",
};

// The gateway's stop.
const unsigned stop_every = 4096;

enum Source { builtin, document, batched, sources };

struct Text {
  std::string name;
  std::string bytes;
  Source source;
};

std::string str(long long v)
{
  return std::to_string(v);
}

std::string field(const char *name, long long patched, long long debian)
{
  return std::string(name) + ": patched " + str(patched) + ", Debian " + str(debian);
}

// What differs between the outcomes of a call, or "".
std::string outcome_diff(int rp, const ParserState &p, int rd, const ParserState &d)
{
  if (rp != rd)
    return field("return code", rp, rd);
  if (p.pos != d.pos)
    return field("pos", p.pos, d.pos);
  if (p.toknext != d.toknext)
    return field("toknext", p.toknext, d.toknext);
  if (p.toksuper != d.toksuper)
    return field("toksuper", p.toksuper, d.toksuper);
  return "";
}

std::string tokens_diff(const Tokenizer &p, const Tokenizer &d, unsigned count)
{
  for (unsigned i = 0; i < count; ++i) {
    Token a = p.token(i), b = d.token(i);
    std::string at = "token " + str(i) + " ";
    if (a.type != b.type)
      return at + field("type", a.type, b.type);
    if (a.start != b.start)
      return at + field("start", a.start, b.start);
    if (a.end != b.end)
      return at + field("end", a.end, b.end);
    if (a.size != b.size)
      return at + field("size", a.size, b.size);
    if (a.parent != b.parent)
      return at + field("parent", a.parent, b.parent);
  }
  return "";
}

// The patched parser's depth must count the open objects and arrays.
std::string depth_diff(const PatchedTokenizer &p, unsigned count)
{
  unsigned open = 0;
  for (unsigned i = 0; i < count; ++i) {
    Token t = p.token(i);
    open += t.start != -1 && t.end == -1;
  }
  return p.depth() == open ? "" : field("depth against open tokens", p.depth(), open);
}

class Comparer {
 public:
  size_t runs = 0;  // read whole in one call, over all texts

  // "" when the tokenizers agree under every schedule, else the schedule
  // and what differs.
  std::string compare(const std::string &text)
  {
    const char *js = text.data();
    size_t len = text.size();
    for (int s = 0; s < schedules; ++s) {
      std::string d = s < stack_growth ? lockstep(js, len, Schedule(s)) : alone(js, len, Schedule(s));
      if (!d.empty())
        return std::string(schedule_name[s]) + ": " + d;
    }
    return "";
  }

 private:
  // Both tokenizers called alike, compared after every call.
  std::string lockstep(const char *js, size_t len, Schedule s)
  {
    deb_->init();
    pat_->init();
    pat_->resize_stack(std::max<size_t>(len, 1));
    // No text has more tokens than bytes.
    size_t cap = s == ample ? std::max<size_t>(len, 1) : 2;
    deb_->resize(cap);
    pat_->resize(cap);
    for (int call = 1;; ++call) {
      size_t room = cap;
      if (s == stopped)
        room = std::min<size_t>(cap, deb_->state().toknext + stop_every);
      int rd = deb_->parse(js, len, room);
      int rp = pat_->parse(js, len, room);
      std::string d = outcome_diff(rp, pat_->state(), rd, deb_->state());
      if (!d.empty())
        return "call " + str(call) + ": " + d;
      reference_ = rd;
      if (rd != nomem || s == ample)
        break;
      if (deb_->state().toknext == cap) {
        cap *= 2;
        deb_->resize(cap);
        pat_->resize(cap);
      }
    }
    unsigned count = deb_->state().toknext;
    std::string d = tokens_diff(*pat_, *deb_, count);
    return d.empty() ? depth_diff(*pat_, count) : d;
  }

  // The patched copy alone against Debian's single call: with a stack too
  // small, and with runs read whole, in one call or in the module's
  // schedule. The stack is what ran out when it is full and the unparsed
  // byte opens a container.
  std::string alone(const char *js, size_t len, Schedule s)
  {
    solo_->init();
    bool runs = s == runs_ample || s == runs_stopped;
    solo_->read_runs(runs);
    unsigned stack = s == runs_ample ? std::max<size_t>(len, 1) : 1;
    solo_->resize_stack(stack);
    size_t cap = s == runs_ample ? std::max<size_t>(len, 1) : 2;
    solo_->resize(cap);
    int r;
    for (int call = 1;; ++call) {
      size_t room = s == runs_stopped ? std::min<size_t>(cap, solo_->state().toknext + stop_every) : cap;
      r = solo_->parse(js, len, room);
      if (r != nomem || s == runs_ample)
        break;
      ParserState st = solo_->state();
      bool opening = st.pos < len && (js[st.pos] == '[' || js[st.pos] == '{');
      if (solo_->depth() == stack && opening) {
        stack *= 2;
        solo_->resize_stack(stack);
      } else if (st.toknext == cap) {
        cap *= 2;
        solo_->resize(cap);
      } else if (st.toknext < room) {
        return "call " + str(call) + ": out of room with room left: pos " + str(st.pos) +
               ", toknext " + str(st.toknext) + ", depth " + str(solo_->depth());
      }
    }
    if (runs)
      return runs_diff(js, len, r, s);
    std::string d = outcome_diff(r, solo_->state(), reference_, deb_->state());
    if (d.empty())
      d = tokens_diff(*solo_, *deb_, deb_->state().toknext);
    return d.empty() ? depth_diff(*solo_, deb_->state().toknext) : d;
  }

  // The patched copy's tokens with runs against Debian's: Debian's tokens
  // with each array that a run stands for left out with its children.
  std::string runs_diff(const char *js, size_t len, int r, Schedule s)
  {
    ParserState ps = solo_->state(), ds = deb_->state();
    if ((r < 0 || reference_ < 0) && r != reference_)
      return field("return code", r, reference_);
    if (ps.pos != ds.pos)
      return field("pos", ps.pos, ds.pos);
    // at[j]: the patched copy's index for Debian's token j, or -1 inside
    // a run.
    std::vector<long> at(ds.toknext, -1);
    unsigned i = 0, j = 0;
    for (; i < ps.toknext && j < ds.toknext; ++i, ++j) {
      Token a = solo_->token(i), b = deb_->token(j);
      at[j] = i;
      std::string where = "token " + str(i) + " (Debian's " + str(j) + ") ";
      long parent = b.parent < 0 ? b.parent : at[b.parent];
      if (a.parent != parent)
        return where + field("parent", a.parent, parent);
      if (a.type == run_type || a.type == logical_run_type) {
        runs += s == runs_ample;
        if (b.type != array_type || a.end != b.end || a.size != b.size)
          return where + "a run of " + str(a.size) + " ending at " + str(a.end) +
                 " where Debian has a token of type " + str(b.type) + " and size " + str(b.size) +
                 " ending at " + str(b.end);
        for (int c = 0; c < b.size; ++c) {
          double want;
          if (!number_child(js, j, j + 1 + c, a.type == logical_run_type, &want))
            return where + "a run where Debian's child " + str(c) + " is not of its kind";
          double got = solo_->run_value(a.start + c);
          if (memcmp(&want, &got, sizeof want))
            return where + "value " + str(c) + ": run " + number(got) + ", words " + number(want);
        }
        j += b.size;
        continue;
      }
      if (a.type != b.type || a.start != b.start || a.end != b.end || a.size != b.size)
        return where + field("type", a.type, b.type) + "; " + field("start", a.start, b.start) + "; " +
               field("end", a.end, b.end) + "; " + field("size", a.size, b.size);
      if (b.type == array_type && b.end != -1 && numbers_alone(js, len, j))
        return where + "an array of numbers left to the tokenizer";
    }
    if (i != ps.toknext || j != ds.toknext)
      return field("tokens", ps.toknext, ds.toknext) + " (Debian's counting each run's children)";
    // A count of tokens returned is the tokens written.
    if (r >= 0 && (r != static_cast<int>(ps.toknext) || reference_ != static_cast<int>(ds.toknext)))
      return field("return code", r, reference_) + " for " + field("tokens", ps.toknext, ds.toknext);
    long toksuper = ds.toksuper < 0 ? ds.toksuper : at[ds.toksuper];
    if (ps.toksuper != toksuper)
      return field("toksuper", ps.toksuper, toksuper);
    return depth_diff(*solo_, ps.toknext);
  }

  // Whether Debian's token k is an unquoted word child of token parent
  // whose value the module reads, NaN for a null, or with `logical` a
  // boolean, 1 or 0: *out receives it.
  bool number_child(const char *js, unsigned parent, unsigned k, bool logical, double *out) const
  {
    Token e = deb_->token(k);
    if (e.type != primitive_type || e.parent != static_cast<int>(parent) || e.size != 0)
      return false;
    if (logical) {
      *out = js[e.start] == 't';
      return js[e.start] == 't' || js[e.start] == 'f';
    }
    if (js[e.start] == 'n') {
      *out = NAN;
      return true;
    }
    return js[e.start] != 't' && js[e.start] != 'f' && parse_number(js + e.start, js + e.end, out);
  }

  // Whether Debian's closed array j holds numbers alone, or booleans alone,
  // with no colon among them, nor after it before the next byte that is no
  // blank, comma or closing bracket or brace: a run, in the module.
  bool numbers_alone(const char *js, size_t len, unsigned j) const
  {
    Token b = deb_->token(j);
    double v;
    if (b.size == 0)
      return false;
    bool logical = js[deb_->token(j + 1).start] == 't' || js[deb_->token(j + 1).start] == 'f';
    for (int c = 0; c < b.size; ++c)
      if (!number_child(js, j, j + 1 + c, logical, &v))
        return false;
    size_t q = b.end;
    while (q < len && std::strchr(" \t\n\r,]}", js[q]) && js[q])
      ++q;
    return !memchr(js + b.start, ':', b.end - b.start) && !(q < len && js[q] == ':');
  }

  static std::string number(double d)
  {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
  }

  std::unique_ptr<Tokenizer> deb_ = make_debian();
  std::unique_ptr<PatchedTokenizer> pat_ = make_patched();
  std::unique_ptr<PatchedTokenizer> solo_ = make_patched();
  int reference_ = 0;  // Debian's return code from its last call
};

// Steps of Debian's walk from the last token up to the container that each
// closing bracket ends, as far as the brackets tell: the open brackets at
// each closing one. Chains of colons lengthen the walk beyond this.
double walk_estimate(const std::string &s)
{
  double steps = 0, open = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size() && s[i] != '\0'; ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      ++open;
    } else if (c == ']' || c == '}') {
      steps += open + 1;
      open = std::max(open - 1, 0.0);
    }
  }
  return steps;
}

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
    Text t{name + " text " + str((*index)++), std::string(n, '\0'), batched};
    if (n && std::fread(&t.bytes[0], 1, n, f) != n) {
      std::fprintf(stderr, "tokenizer_compare: %s: truncated record\n", name.c_str());
      std::exit(2);
    }
    held += n + 64;
    texts->push_back(std::move(t));
  }
  return true;
}

std::string escaped(const std::string &s, size_t max)
{
  std::string e;
  for (size_t i = 0; i < s.size() && i < max; ++i) {
    unsigned char c = s[i];
    char buf[8];
    if (c == '"' || c == '\\') {
      e += '\\';
      e += char(c);
    } else if (c == '\n') {
      e += "\\n";
    } else if (c == '\t') {
      e += "\\t";
    } else if (c == '\r') {
      e += "\\r";
    } else if (c < 32 || c >= 127) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      e += buf;
    } else {
      e += char(c);
    }
  }
  return "\"" + e + "\"" + (s.size() > max ? "..." : "");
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
        tally->first = t.name + " (" + str(t.bytes.size()) + " bytes): " +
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
    texts.push_back({"built-in text " + str(texts.size()), s, builtin});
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
