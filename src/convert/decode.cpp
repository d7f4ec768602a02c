// From text to value: tokenizing into an array that grows by doubling, the
// bound on nesting, the check that the tokens have the shapes the converter
// steps through, and the conversion of the first value.
#include <climits>
#include <cstdint>
#include <vector>

// The tokenizer's two functions are part of the module's interface. Its
// definitions come first, before the converter's header includes the
// declarations alone.
#pragma GCC visibility push(default)
#include "../jsmn/jsmn.h"
#pragma GCC visibility pop

#include "convert.h"

namespace {

// Nesting bound. The converter takes 180 (arrays) to 450 (objects) bytes of
// stack per level, and the interpreter's own recursive copy of a value
// about 530: it overflows an 8 MB stack near 15,800 levels of nested cells.
const int max_depth = 10000;

// The token array and the tokenizer's stack of open objects and arrays,
// released however the call ends.
struct tokens {
  jsmntok_t *tok = nullptr;
  int *open = nullptr;
  ~tokens()
  {
    mem_free(tok);
    mem_free(open);
  }
};

struct frame {
  int tok;   // container token
  int left;  // children not yet checked
};

// The lenient tokenizer accepts texts whose tokens lack the shapes that the
// converter steps through by counts alone: a key without a value, a value
// without a key, a value holding children after a stray colon. Walk the first
// value's tokens exactly as the converter will, and require every token it
// would read to be written, to be of the expected kind and to hang from the
// expected parent. The walk also bounds the nesting depth.
void check_tokens(const jsmntok_t *tok, int n)
{
  if (n == 0)
    fail("Empty JSON.");
  std::vector<frame> stack;
  stack.reserve(n < max_depth ? n : max_depth);

  int pos = 0, parent = -1;
  for (;;) {
    // tok[pos] must be a value whose parent is `parent`.
    if (pos >= n || tok[pos].parent != parent)
      fail("Invalid or incomplete JSON.");
    if (tok[pos].type == JSMN_OBJECT || tok[pos].type == JSMN_ARRAY) {
      if (stack.size() == max_depth)
        fail("JSON nesting too deep.");
      stack.push_back({pos, tok[pos].size});
    } else if (tok[pos].size != 0) {
      fail("Invalid or incomplete JSON.");
    }
    ++pos;

    // Find the container of the next value and, for an object, its key.
    for (;;) {
      if (stack.empty())
        return;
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
        fail("Invalid or incomplete JSON.");
      parent = pos++;
      break;
    }
  }
}

// Grows a block of `count` records of `size` bytes to twice as many, or to
// `limit`; false when the host has no room.
bool enlarge(void **block, size_t *count, size_t size, size_t limit)
{
  size_t grown = *count * 2 < limit ? *count * 2 : limit;
  void *p = mem_realloc(*block, grown * size);
  if (!p)
    return false;
  *block = p;
  *count = grown;
  return true;
}

// Tokenizes the text into t, returning the number of tokens.
int parse(const char *js, size_t jslen, tokens *t)
{
  check_length(jslen);
  jsmn_parser parser;
  jsmn_init(&parser);
  size_t tokcount = 2, depth_room = 16;
  t->tok = static_cast<jsmntok_t *>(mem_alloc(tokcount * sizeof(jsmntok_t)));
  t->open = static_cast<int *>(mem_alloc(depth_room * sizeof(int)));
  if (!t->tok || !t->open)
    fail("mxMalloc()");
  parser.stack = t->open;
  parser.stacksize = depth_room;

  // The parser stops where it runs out of tokens or of room for open
  // objects and arrays, and resumes on top of what it has written. It is
  // also stopped every few thousand tokens, so that a long text can be
  // interrupted.
  const size_t step = 4096;
  int r;
  for (;;) {
    size_t room = parser.toknext + step;
    r = jsmn_parse(&parser, js, jslen, t->tok, room < tokcount ? room : tokcount);
    if (r != JSMN_ERROR_NOMEM)
      break;
    interrupt_point();
    char c = js[parser.pos];
    if (parser.depth == parser.stacksize && (c == '[' || c == '{')) {
      if (parser.stacksize == max_depth)
        fail("JSON nesting too deep.");
      void *open = t->open;
      if (!enlarge(&open, &depth_room, sizeof(int), max_depth))
        fail("mxRealloc()");
      parser.stack = t->open = static_cast<int *>(open);
      parser.stacksize = depth_room;
    } else if (parser.toknext == tokcount) {
      void *tok = t->tok;
      if (!enlarge(&tok, &tokcount, sizeof(jsmntok_t), SIZE_MAX / sizeof(jsmntok_t)))
        fail("mxRealloc()");
      t->tok = static_cast<jsmntok_t *>(tok);
    }
  }
  if (r == JSMN_ERROR_INVAL || r == JSMN_ERROR_PART)
    fail("Invalid or incomplete JSON.");
  if (r < 0)
    fail("Unknown JSON parsing error.");
  return r;
}

}  // namespace

// Token positions are ints inside the tokenizer.
void check_length(size_t jslen)
{
  if (jslen > INT_MAX)
    fail("JSON text too long.");
}

void decode(char *js, size_t jslen, val *out)
{
  call_scope scope;
  known_names names;
  tokens t;
  int n = parse(js, jslen, &t);
  check_tokens(t.tok, n);
  create_struct(js, t.tok, out);
}
