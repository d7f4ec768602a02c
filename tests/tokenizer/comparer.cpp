// The comparison of Debian's jsmn with the patched copy on one text, which
// tokenizer_compare and the in-process fuzzing target share.
#include "comparer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../../src/convert/numbers.h"

namespace {

// jsmn's codes and types, the same in both headers.
const int nomem = -1, array_type = 2, primitive_type = 4;

const char *const schedule_name[schedules] = {
    "one call with room for every token",
    "tokens from 2, doubling when they run out",
    "tokens from 2, doubling, the call stopped every 4096 tokens",
    ("stack from 1 entry and tokens from 2, each doubling when it runs out"
     " (patched copy only, against Debian's single call)"),
    ("arrays of numbers read whole, one call with room for every token"
     " (patched copy only, against Debian's single call)"),
    ("arrays of numbers read whole, stack from 1 entry and tokens from 2, each doubling,"
     " the call stopped every 4096 tokens (patched copy only, against Debian's single call)"),
    ("strict (JSON), stack from 1 entry and tokens from 2, each doubling, the call stopped"
     " every 4096 tokens (patched copy only, against Debian's single call)"),
    ("strict (one value a line), stack from 1 entry and tokens from 2, each doubling, the call"
     " stopped every 4096 tokens (patched copy only, against Debian's single call)"),
    "the scan, one call with room for every token (against Debian's single call)",
    "the scan, stack from 1 entry and tokens from 2, each doubling (against Debian's single call)",
    "the scan, arrays of numbers read whole, one call with room for every token (against Debian's single call)",
    ("the scan, arrays of numbers read whole, stack from 1 entry and tokens from 2, each doubling,"
     " the call stopped every 4096 tokens (against Debian's single call)"),
    "the scan, strict JSON, in the module's schedule of calls (against Debian's and the copy's loop)",
    "the scan, strict, one value a line, in the module's schedule of calls (against Debian's and the copy's loop)",
    "no token array, the tokens only counted",
};

// The gateway's stop.
const unsigned stop_every = 4096;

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

}  // namespace

std::string Comparer::compare(const std::string &text)
{
  const char *js = text.data();
  size_t len = text.size();
  for (int s = 0; s < schedules; ++s) {
    std::string d = s == counting       ? count_only(js, len)
                    : s < stack_growth ? lockstep(js, len, Schedule(s))
                                       : alone(js, len, Schedule(s));
    if (!d.empty())
      return std::string(schedule_name[s]) + ": " + d;
  }
  return "";
}

// Both tokenizers called alike, compared after every call.
std::string Comparer::lockstep(const char *js, size_t len, Schedule s)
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
// small, with runs read whole, in one call or in the module's schedule,
// and strict in the module's schedule, where a call that runs out of room
// resumes with the strict mode's state as it left it. The stack is what
// ran out when it is full and the unparsed byte opens a container.
std::string Comparer::alone(const char *js, size_t len, Schedule s)
{
  // The scan's schedules are those of the copy's loop with the scan in front.
  bool scanning = s >= scan_ample;
  Schedule base = !scanning ? s
                  : s == scan_ample ? ample
                  : static_cast<Schedule>(s - scan_stack_growth + stack_growth);
  solo_->init();
  solo_->set_scan(scanning);
  // Strict, as the module is, with runs read strictly.
  bool runs = base == runs_ample || base == runs_stopped || base == strict_json || base == strict_lines;
  solo_->read_runs(runs);
  int strict = base == strict_json ? 1 : base == strict_lines ? 2 : 0;
  solo_->set_strict(strict);
  bool whole = base == runs_ample || base == ample;
  unsigned stack = whole ? std::max<size_t>(len, 1) : 1;
  solo_->resize_stack(stack);
  size_t cap = whole ? std::max<size_t>(len, 1) : 2;
  solo_->resize(cap);
  bool stopping = base == runs_stopped || base == strict_json || base == strict_lines;
  int r;
  for (int call = 1;; ++call) {
    size_t room = stopping ? std::min<size_t>(cap, solo_->state().toknext + stop_every) : cap;
    r = solo_->parse(js, len, room);
    if (r != nomem || whole)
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
  // The scan notes a fault where the copy's loop does, on every text that
  // the loop takes.
  if (!scanning)
    fault_[strict] = solo_->fault();
  else if (r >= 0 && solo_->fault() != fault_[strict])
    return field("fault", solo_->fault(), fault_[strict]);
  if (runs)
    return runs_diff(js, len, r, base);
  std::string d = outcome_diff(r, solo_->state(), reference_, deb_->state());
  if (d.empty())
    d = tokens_diff(*solo_, *deb_, deb_->state().toknext);
  return d.empty() ? depth_diff(*solo_, deb_->state().toknext) : d;
}

// The patched copy's tokens with runs against Debian's: Debian's tokens
// with each array that a run stands for left out with its children.
std::string Comparer::runs_diff(const char *js, size_t len, int r, Schedule s)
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
    // Strict runs take only arrays of JSON's grammar, which the words of
    // Debian's tokens do not tell.
    bool strict = s == strict_json || s == strict_lines;
    if (b.type == array_type && b.end != -1 && !strict && numbers_alone(js, len, j))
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
bool Comparer::number_child(const char *js, unsigned parent, unsigned k, bool logical, double *out) const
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
bool Comparer::numbers_alone(const char *js, size_t len, unsigned j) const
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

std::string Comparer::number(double d)
{
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// jsmn's mode of counting: the module never uses it, but it is the
// documented use of jsmn_parse, which the module exports.
std::string Comparer::count_only(const char *js, size_t len)
{
  deb_->init();
  pat_->init();
  int rd = deb_->count(js, len);
  int rp = pat_->count(js, len);
  return outcome_diff(rp, pat_->state(), rd, deb_->state());
}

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
