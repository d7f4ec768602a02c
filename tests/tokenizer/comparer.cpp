// The comparison of Debian's jsmn with the patched copy on one text, which
// tokenizer_compare and the in-process fuzzing target share.
#include "comparer.h"

#include <algorithm>
#include <cstdio>

namespace {

// jsmn's codes, the same in both headers.
const int nomem = -1;

const char *const schedule_name[schedules] = {
    "one call with room for every token",
    ("stack from 1 entry and tokens from 2, each doubling when it runs out"
     " (patched copy only, against Debian's single call)"),
    "tokens from 2, doubling when they run out",
    "tokens from 2, doubling, the call stopped every 4096 tokens",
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
    std::string d = s == stack_growth ? grow_stack(js, len)
                    : s == counting   ? count_only(js, len)
                                      : lockstep(js, len, Schedule(s));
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

// The patched copy alone, with a stack too small, against Debian's
// single call. The stack is what ran out when it is full and the
// unparsed byte opens a container.
std::string Comparer::grow_stack(const char *js, size_t len)
{
  solo_->init();
  unsigned stack = 1;
  solo_->resize_stack(stack);
  size_t cap = 2;
  solo_->resize(cap);
  int r;
  for (int call = 1;; ++call) {
    r = solo_->parse(js, len, cap);
    if (r != nomem)
      break;
    ParserState st = solo_->state();
    bool opening = st.pos < len && (js[st.pos] == '[' || js[st.pos] == '{');
    if (solo_->depth() == stack && opening) {
      stack *= 2;
      solo_->resize_stack(stack);
    } else if (st.toknext == cap) {
      cap *= 2;
      solo_->resize(cap);
    } else {
      return "call " + str(call) + ": out of room with room left: pos " + str(st.pos) +
             ", toknext " + str(st.toknext) + ", depth " + str(solo_->depth());
    }
  }
  std::string d = outcome_diff(r, solo_->state(), reference_, deb_->state());
  if (d.empty())
    d = tokens_diff(*solo_, *deb_, deb_->state().toknext);
  return d.empty() ? depth_diff(*solo_, deb_->state().toknext) : d;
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
