// From text to value: tokenizing into an array that grows by doubling, the
// bound on nesting, the check that the tokens have the shapes the converter
// steps through (in strict decoding, that the text between them is what
// JSON puts there), and the conversion of the first value, or of every
// value as an array's elements.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

// The tokenizer's two functions are part of the module's interface. Its
// definitions come first, before the converter's header includes the
// declarations alone.
#pragma GCC visibility push(default)
#include "../jsmn/jsmn.h"
#pragma GCC visibility pop

#include "../jsmn/scan.h"
#include "convert.h"

PER_THREAD const options *options_now = nullptr;

namespace {

// The token array and the tokenizer's stack of open objects and arrays,
// released however the call ends. The stack starts in the frame, and so do
// the tokens of a short text with the shortcuts: a decode per record of a
// file then allocates nothing for them.
const size_t first_tokens = fast ? 64 : 2, first_open = 16;

struct tokens {
  jsmntok_t *tok = nullptr;
  int *open = nullptr;
  size_t count = first_tokens, open_count = first_open;  // room in each
  jsmntok_t local_tok[fast ? first_tokens : 1];
  int local_open[first_open];
  ~tokens()
  {
    if (tok != local_tok)
      mem_free(tok);
    if (open != local_open)
      mem_free(open);
  }
};

// The text that the converter rewrites, copied from what the caller holds;
// in the frame when short, as a call per record of a file gives it.
struct text_copy {
  char local[1024];
  char *heap = nullptr;
  ~text_copy() { mem_free(heap); }
  char *of(const char *js, size_t used)
  {
    char *copy = local;
    if (used >= sizeof local) {
      copy = heap = static_cast<char *>(mem_alloc(used + 1));
      if (!copy)
        fail("mxArrayToString()");
    }
    memcpy(copy, js, used);
    copy[used] = '\0';
    return copy;
  }
};

struct frame {
  int tok;   // container token
  int left;  // children not yet checked
};

// The walk's containers, the first few in the frame.
struct frames {
  frame local[64];
  std::vector<frame> heap;
  frame *base = local;
  size_t count = 0, room = 64;

  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  frame &back() { return base[count - 1]; }
  void pop_back() { --count; }
  void push_back(frame f)
  {
    if (count == room) {
      if (base == local)
        heap.assign(local, local + count);
      heap.resize(room *= 2);
      base = heap.data();
    }
    base[count++] = f;
  }
};

// The lenient tokenizer accepts texts whose tokens lack the shapes that the
// converter steps through by counts alone: a key without a value, a value
// without a key, a value holding children after a stray colon. Walk the first
// value's tokens (with `lines`, those of every value, which follow the
// array token 0 that is made to hold them) exactly as the converter will,
// and require every token it would read to be written, to be of the
// expected kind and to hang from the expected parent. The walk also bounds
// the nesting depth. `len` bytes of js were tokenized.
void check_tokens(const char *js, size_t len, jsmntok_t *tok, int n, const options &o)
{
  auto bad = [&](const char *text) {
    if (o.strict)
      strict_fail(js, len, false, o.lines);
    fail(text);
  };
  int first = o.lines;
  if (n == first)
    bad("Empty JSON.");
  frames stack;

  int pos = first, parent = -1, roots = 0;
  for (;;) {
    // tok[pos] must be a value whose parent is `parent`.
    if (pos >= n || tok[pos].parent != parent)
      bad("Invalid or incomplete JSON.");
    if (tok[pos].type == JSMN_OBJECT || tok[pos].type == JSMN_ARRAY) {
      if (stack.size() == max_depth)
        bad("JSON nesting too deep.");
      stack.push_back({pos, tok[pos].size});
    } else if (!is_run(tok[pos].type) && tok[pos].size != 0) {
      bad("Invalid or incomplete JSON.");
    }
    ++pos;

    // Find the container of the next value and, for an object, its key.
    for (;;) {
      if (stack.empty()) {
        ++roots;
        if (!o.lines || pos == n) {
          if (o.lines)
            tok[0].size = roots;
          return;
        }
        parent = -1;
        break;
      }
      frame &f = stack.back();
      if (f.left == 0) {
        stack.pop_back();
        continue;
      }
      --f.left;
      if (tok[f.tok].type == JSMN_ARRAY) {
        parent = f.tok;
        break;
      }
      if (pos >= n || tok[pos].parent != f.tok || tok[pos].size != 1 ||
          (tok[pos].type != JSMN_STRING && tok[pos].type != JSMN_PRIMITIVE))
        bad("Invalid or incomplete JSON.");
      parent = pos++;
      break;
    }
  }
}

// Grows a block of `count` records of `size` bytes to twice as many, or to
// `limit`, leaving the frame's block `local` for the host's; false when the
// host has no room.
bool enlarge(void **block, size_t *count, size_t size, size_t limit, const void *local)
{
  size_t grown = *count * 2 < limit ? *count * 2 : limit;
  bool in_frame = local && *block == local;
  void *p = in_frame ? mem_alloc(grown * size) : mem_realloc(*block, grown * size);
  if (!p)
    return false;
  if (in_frame)
    memcpy(p, local, *count * size);
  *block = p;
  *count = grown;
  return true;
}

}  // namespace

// The values of the arrays of numbers read whole while tokenizing; open
// around a decode, whose converter asks for them by token.
PER_THREAD read_runs *runs_now = nullptr;

struct read_runs {
  read_runs(tokens *t, text_copy *copy, size_t jslen) : outer(runs_now), t(t), copy(copy), jslen(jslen)
  {
    runs_now = this;
  }
  ~read_runs()
  {
    runs_now = outer;
    mem_free(runs.values);
  }
  read_runs *outer;
  tokens *t;        // whose array the converter may let go before the end,
  text_copy *copy;  // and the copy of the text
  size_t jslen;
  number_runs runs{nullptr, 0, 0, grow_runs};
  // An array of numbers that ends in something else, a row of mixed
  // values, costs the reading of its numbers twice: after a few such
  // arrays in a row, the next ones are left to the tokenizer for a while.
  int mixed = 0, unread = 0;

  // Room at first for as many values as the text can hold, one a byte and
  // a comma, so that the block is seldom regrown (and copied) while the
  // values fill it; but for no more than fit in 4 MB, a block that the host
  // takes from memory that earlier decodes touched, where a larger one
  // would be mapped afresh and fault in its pages at every decode, and
  // would reserve room that a large text of other values never uses. For
  // 1024 values at least, and for twice as many each time it is full.
  static bool grow_runs(number_runs *runs)
  {
    if (!runs->values) {
      const size_t least = 1024, most = (4 << 20) / sizeof(double);
      size_t first = runs_now->jslen / 2 + 1;
      first = first < least ? least : first > most ? most : first;
      runs->values = static_cast<double *>(mem_alloc(first * sizeof(double)));
      runs->room = runs->values ? first : 0;
      return runs->values;
    }
    void *values = runs->values;
    if (!enlarge(&values, &runs->room, sizeof(double), SIZE_MAX / sizeof(double), nullptr))
      return false;
    runs->values = static_cast<double *>(values);
    return true;
  }
};

namespace {

// The parser's offer of the array at js[open], which becomes a run when it
// holds numbers alone: its start is then where its values begin.
long read_numbers(void *data, const char *js, size_t len, unsigned int open, jsmntok_t *token)
{
  read_runs *r = static_cast<read_runs *>(data);
  if (r->unread) {
    --r->unread;
    return -1;
  }
  number_runs *runs = &r->runs;
  size_t first = runs->count;
  int read;
  bool logical;
  long close = read_run(js, len, open, runs, &read, &logical, interrupt_point, options_now->strict);
  if (close < 0) {
    if (read > 0 && ++r->mixed == 64) {
      r->mixed = 0;
      r->unread = 4096;
    }
    return -1;
  }
  // Strict lines are the tokenizer's to judge where they break inside an
  // array.
  if (options_now->strict && options_now->lines && memchr(js + open, '\n', close - open)) {
    runs->count = first;
    return -1;
  }
  r->mixed = 0;
  token->size = read;
  token->type = logical ? logical_run : number_run;
  token->start = static_cast<int>(first);
  return close;
}

// Runs the parser, set up on t, over the len bytes at js: it stops where
// it runs out of tokens or of room for open objects and arrays, and resumes
// on top of what it has written. It is also stopped every few thousand
// tokens, so that a long text can be interrupted. The structural scan
// writes its tokens where `scanning`. `failed` ends the call where the text
// nests too deeply. Returns jsmn's result.
template <typename F>
int run_parser(jsmn_parser *parser, scan_state *scan, bool scanning, const char *js, size_t len, tokens *t, F failed)
{
  const size_t step = 4096;
  for (;;) {
    size_t room = parser->toknext + step;
    unsigned int tokens_room = room < t->count ? room : t->count;
    int r = scanning ? scan_parse(scan, parser, js, len, t->tok, tokens_room)
                     : jsmn_parse(parser, js, len, t->tok, tokens_room);
    if (r != JSMN_ERROR_NOMEM)
      return r;
    interrupt_point();
    char c = js[parser->pos];
    if (parser->depth == parser->stacksize && (c == '[' || c == '{')) {
      if (parser->stacksize == max_depth)
        failed("JSON nesting too deep.");
      void *open = t->open;
      if (!enlarge(&open, &t->open_count, sizeof(int), max_depth, t->local_open))
        fail("mxRealloc()");
      parser->stack = t->open = static_cast<int *>(open);
      parser->stacksize = t->open_count;
    } else if (parser->toknext == t->count) {
      void *tok = t->tok;
      if (!enlarge(&tok, &t->count, sizeof(jsmntok_t), SIZE_MAX / sizeof(jsmntok_t), t->local_tok))
        fail("mxRealloc()");
      t->tok = static_cast<jsmntok_t *>(tok);
    }
  }
}

// A parser that writes into t, from its first tokens, and reads arrays of
// numbers whole into *runs with the shortcuts.
void start_parser(jsmn_parser *parser, tokens *t, read_runs *runs)
{
  jsmn_init(parser);
  if (fast) {
    parser->read_array = read_numbers;
    parser->read_array_data = runs;
  }
  t->tok = fast ? t->local_tok : static_cast<jsmntok_t *>(mem_alloc(t->count * sizeof(jsmntok_t)));
  t->open = t->local_open;
  if (!t->tok)
    fail("mxMalloc()");
  parser->stack = t->open;
  parser->stacksize = t->open_count;
}

// Tokenizes the text into t, returning the number of tokens and, in *used,
// the bytes tokenized: the text up to its end or its first NUL. The
// shortcuts read arrays of numbers whole into *runs. With `lines`, the
// tokens follow an array token of the parser's own, to which every value's
// token will be a child; the parser sees only the text.
int parse(const char *js, size_t jslen, tokens *t, read_runs *runs, size_t *used, const options &o)
{
  check_length(jslen);
  jsmn_parser parser;
  start_parser(&parser, t, runs);
  parser.strict = o.strict ? 1 + o.lines : 0;
  if (o.lines) {
    // Closed already, and the last token without a parent, as the array of
    // a text that a closing bracket would close finds it.
    t->tok[0] = {JSMN_ARRAY, 0, 0, 0, -1};
    parser.toknext = 1;
    parser.tokroot = 0;
  }
  auto failed = [&](const char *text) {
    if (o.strict)
      strict_fail(js, jslen, false, o.lines);
    fail(text);
  };

  // The structural scan writes the tokens, but for a short text, as a call
  // per record of a log gives, which jsmn's loop reads as fast as the scan
  // is set up.
  scan_state scan;
  int r = run_parser(&parser, &scan, jslen >= 128, js, jslen, t, failed);
  if (r == JSMN_ERROR_INVAL || r == JSMN_ERROR_PART)
    failed("Invalid or incomplete JSON.");
  if (r < 0)
    failed("Unknown JSON parsing error.");
  if (parser.fault)
    strict_fail(js, jslen, false, o.lines);
  *used = parser.pos;
  return r;
}

// Whether converting the tokens rewrites the text: strings and unquoted
// words do (keys among them); numbers read whole while tokenizing and
// containers do not.
bool rewrites(const jsmntok_t *tok, int n)
{
  for (int i = 0; i < n; ++i)
    if (tok[i].type == JSMN_STRING || tok[i].type == JSMN_PRIMITIVE)
      return true;
  return false;
}

}  // namespace

// What a strict decode defers: a word that is no number of JSON's ends the
// conversion, and the warnings wait for the value.
PER_THREAD int duplicates = 0;

bool word_number(const char *s, const char *e, double *d)
{
  if (!options_now->strict)
    return parse_number(s, e, d);
  if (!json_number(s, e, d))
    throw not_a_json_number();
  return true;
}

void duplicate_key()
{
  if (options_now->strict)
    ++duplicates;
  else
    warn("Duplicate key.");
}

// Token positions are ints inside the tokenizer.
void check_length(size_t jslen)
{
  if (jslen > INT_MAX)
    fail("JSON text too long.");
}

const double *run_values(const jsmntok_t *run)
{
  return runs_now->runs.values + run->start;
}

void tokens_done(const jsmntok_t *tok, bool text_too)
{
  read_runs *r = runs_now;
  if (!fast || tok != r->t->tok)
    return;
  if (text_too) {
    mem_free(r->copy->heap);
    r->copy->heap = nullptr;
  }
  if (r->t->tok != r->t->local_tok)
    mem_free(r->t->tok);
  r->t->tok = r->t->local_tok;
  mem_free(r->runs.values);
  r->runs.values = nullptr;
}

#ifdef VARKEL_OCT
int decode_elements(const char *pristine, char *text, size_t begin, size_t end, bool apart, val *out, joined_as *how)
{
  memcpy(text + begin, pristine + begin, end + 1 - begin);
  tokens t;
  text_copy none;
  read_runs runs(&t, &none, end - begin);
  jsmn_parser parser;
  start_parser(&parser, &t, &runs);
  // Elements that are numbers alone, or booleans, are read whole, as the
  // one thread reads their array, with the separator after them taken for
  // its closing bracket.
  size_t first = begin;
  while (first < end && (text[first] == ' ' || text[first] == '\n' || text[first] == '\r' || text[first] == '\t'))
    ++first;
  char c = text[first];
  if (!apart && ((c >= '0' && c <= '9') || c == '-' || c == 't' || c == 'f' || c == 'n')) {
    text[end] = ']';
    int count;
    bool logical;
    long close = read_run(text, end + 1, begin - 1, &runs.runs, &count, &logical, interrupt_point, options_now->strict);
    text[end] = pristine[end];
    if (close == static_cast<long>(end)) {
      t.tok[0] = {logical ? logical_run : number_run, 0, static_cast<int>(end) + 1, count, -1};
      array_at(text, t.tok, t.tok + 1, out, how);
      return count;
    }
  }
  // Inside the array, after an opening bracket or a comma.
  t.tok[0] = {JSMN_ARRAY, static_cast<int>(begin) - 1, -1, 0, -1};
  t.open[0] = 0;
  parser.toknext = 1;
  parser.toksuper = 0;
  parser.depth = 1;
  parser.tokroot = 0;
  parser.pos = static_cast<unsigned int>(begin);
  parser.strict = options_now->strict;
  parser.expect = JSMN_EXPECT_VALUE;
  scan_state scan;
  scan.scanned = begin;
  scan.expect = JSMN_EXPECT_VALUE;
  int r;
  try {
    r = run_parser(&parser, &scan, true, text, end, &t, fail);
    // Plain JSON, each element whole.
    if (r != JSMN_ERROR_PART || scan.handed || parser.fault || parser.depth != 1 || scan.expect != JSMN_EXPECT_NEXT)
      throw not_plain();
    r = parser.toknext;
    check_tokens(text, end, t.tok, r, *options_now);
  } catch (const part_failed &) {
    throw not_plain();
  }
  int count = t.tok[0].size;
  if (!apart) {
    array_at(text, t.tok, t.tok + 1, out, how);
    return count;
  }
  scratch<val, 16> elems(count);
  for (int i = 0, j = 1; i < count; ++i) {
    interrupt_point();
    j += create_struct(text, t.tok + j, &elems[i]);
  }
  size_t dims[] = {static_cast<size_t>(count), 1};
  *out = new_cell(2, dims, elems.data());
  return count;
}
#endif

namespace {

// The warnings that a strict decode defers until its value is whole.
void warn_duplicates()
{
  for (; duplicates > 0; --duplicates)
    warn("Duplicate key.");
}

// Tokenizes the text, and converts its tokens on `threads` threads where
// it holds a large array (the Octave-native function's alone); the value
// is finished within the call's scope, which the MEX host's needs.
void convert_text(const char *js, size_t jslen, bool writable, const options &o, [[maybe_unused]] int threads,
                  val *out)
{
  call_scope scope(jslen);
  known_names names(jslen);
  tokens t;
  text_copy copy;
  read_runs runs(&t, &copy, jslen);
  size_t used;
  int n = parse(js, jslen, &t, &runs, &used, o);
  check_tokens(js, used, t.tok, n, o);
  // A strict decode keeps the text as it was, to diagnose it from.
  char *text = (writable && !o.strict) || !rewrites(t.tok, n) ? const_cast<char *>(js) : copy.of(js, used);
#ifdef VARKEL_OCT
  // A split array converts again from the text as it was where its
  // threads' values do not join; a text that the caller lets the
  // converter rewrite is not kept as it was.
  split_plan plan{text == js && writable ? nullptr : js, used, threads, 0, 0, 0, 0};
  split_now = plan.threads > 1 && plan.pristine && plan_split(t.tok, n, o, &plan) ? &plan : nullptr;
#endif
  try {
    create_struct(text, t.tok, out);
  } catch (const not_a_json_number &) {
    strict_fail(js, used, false, o.lines);
  }
  warn_duplicates();
  finish_value(*out);
}

}  // namespace

void decode(const char *js, size_t jslen, bool cut, bool writable, const options &o, val *out)
{
  if (o.strict) {
    // JSON has no NUL, in a string or outside.
    const char *nul = static_cast<const char *>(memchr(js, '\0', jslen));
    if (nul || cut)
      strict_fail(js, nul ? nul - js : jslen, true, o.lines);
  }
  const options *outer = options_now;
  int outer_duplicates = duplicates;
  options_now = &o;
  duplicates = 0;
  struct restore {
    const options *outer;
    int outer_duplicates;
#ifdef VARKEL_OCT
    const split_plan *outer_plan = split_now;
#endif
    ~restore()
    {
      options_now = outer;
      duplicates = outer_duplicates;
#ifdef VARKEL_OCT
      split_now = outer_plan;
#endif
    }
  } restore{outer, outer_duplicates};
#ifdef VARKEL_OCT
  // A large array's text is split among threads, which tokenize and
  // convert its elements; short of that, its tokens are.
  int threads = threads_for(jslen, o);
  int split = threads > 1 && !o.lines ? split_text(js, jslen, threads, out) : 0;
  if (split > 0)
    warn_duplicates();
  else
    convert_text(js, jslen, writable, o, split < 0 ? 1 : threads, out);
#else
  convert_text(js, jslen, writable, o, 1, out);
#endif
}
