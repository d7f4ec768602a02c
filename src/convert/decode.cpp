// From text to value: tokenizing into an array that grows by doubling, the
// bound on nesting, the check that the tokens have the shapes the converter
// steps through, and the conversion of the first value.
#include <climits>
#include <vector>

// The tokenizer's two functions are part of the module's interface. Its
// definitions come first, before the converter's header includes the
// declarations alone.
#pragma GCC visibility push(default)
#include <jsmn.h>
#pragma GCC visibility pop

#include "convert.h"

namespace {

// Nesting bound. The converter takes 180 (arrays) to 450 (objects) bytes of
// stack per level, and the interpreter's own recursive copy of a value
// about 530: it overflows an 8 MB stack near 15,800 levels of nested cells.
const int max_depth = 10000;

// The token array, released however the call ends.
struct tokens {
  jsmntok_t *tok = nullptr;
  ~tokens() { mem_free(tok); }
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

// The nesting depth at the parser's current container: the containers on
// its chain of parents.
int depth_at(const jsmntok_t *tok, int i)
{
  int depth = 0;
  for (; i >= 0 && depth <= max_depth; i = tok[i].parent)
    depth += tok[i].type == JSMN_OBJECT || tok[i].type == JSMN_ARRAY;
  return depth;
}

// Tokenizes the text into t, returning the number of tokens.
int parse(const char *js, size_t jslen, tokens *t)
{
  // Token positions are ints inside the tokenizer.
  if (jslen > INT_MAX)
    fail("JSON text too long.");

  jsmn_parser parser;
  jsmn_init(&parser);
  size_t tokcount = 2;
  t->tok = static_cast<jsmntok_t *>(mem_alloc(tokcount * sizeof(jsmntok_t)));
  if (!t->tok)
    fail("mxMalloc()");

  // The parser resumes where it ran out of room, on top of the tokens kept.
  // It is also stopped every depth_check tokens, to bound the depth early:
  // it finds the container that a closing bracket ends by walking up from
  // the last token, so a run of k closing brackets costs it k*k steps.
  const size_t depth_check = 4096;
  int r;
  for (;;) {
    size_t room = parser.toknext + depth_check;
    r = jsmn_parse(&parser, js, jslen, t->tok, room < tokcount ? room : tokcount);
    if (r != JSMN_ERROR_NOMEM)
      break;
    interrupt_point();
    if (depth_at(t->tok, parser.toksuper) > max_depth)
      fail("JSON nesting too deep.");
    if (parser.toknext == tokcount) {
      tokcount *= 2;
      void *grown = mem_realloc(t->tok, tokcount * sizeof(jsmntok_t));
      if (!grown)
        fail("mxRealloc()");
      t->tok = static_cast<jsmntok_t *>(grown);
    }
  }
  if (r == JSMN_ERROR_INVAL || r == JSMN_ERROR_PART)
    fail("Invalid or incomplete JSON.");
  if (r < 0)
    fail("Unknown JSON parsing error.");
  return r;
}

}  // namespace

void decode(char *js, size_t jslen, val *out)
{
  tokens t;
  int n = parse(js, jslen, &t);
  check_tokens(t.tok, n);
  create_struct(js, t.tok, out);
}
