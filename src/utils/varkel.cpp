// Gateway: argument checks, text extraction, tokenizing, and the hand-over of
// the first token to the converter.
#include <climits>
#include <cstring>

// The tokenizer's two functions are part of the module's interface. Its
// definitions come first, before the converter's header includes the
// declarations alone.
#pragma GCC visibility push(default)
#include <jsmn.h>
#pragma GCC visibility pop

#include "convert.h"

namespace {

// Nesting bound. The converter takes 180 (arrays) to 450 (objects) bytes of
// stack per level, and the interpreter's own recursive copy of the returned
// value about 530: it overflows an 8 MB stack near 15,800 levels of nested
// cells.
const int max_depth = 10000;

char *get_data(const mxArray *mx, size_t *jslen)
{
  char *js = mxArrayToString(mx);
  if (!js)
    mexErrMsgTxt("mxArrayToString()");
  *jslen = strlen(js);
  if (*jslen == 0) {
    mxFree(js);
    mexErrMsgTxt("Empty JSON.");
  }
  return js;
}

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
    mexErrMsgTxt("Empty JSON.");
  int cap = n < max_depth ? n : max_depth;
  frame *stack = static_cast<frame *>(mxMalloc(cap * sizeof(frame)));
  if (!stack)
    mexErrMsgTxt("mxMalloc()");

  int depth = 0, pos = 0, parent = -1;
  for (;;) {
    // tok[pos] must be a value whose parent is `parent`.
    if (pos >= n || tok[pos].parent != parent)
      mexErrMsgTxt("Invalid or incomplete JSON.");
    if (tok[pos].type == JSMN_OBJECT || tok[pos].type == JSMN_ARRAY) {
      if (depth == max_depth)
        mexErrMsgTxt("JSON nesting too deep.");
      stack[depth++] = {pos, tok[pos].size};
    } else if (tok[pos].size != 0) {
      mexErrMsgTxt("Invalid or incomplete JSON.");
    }
    ++pos;

    // Find the container of the next value and, for an object, its key.
    for (;;) {
      if (depth == 0) {
        mxFree(stack);
        return;
      }
      frame &f = stack[depth - 1];
      if (f.left == 0) {
        --depth;
        continue;
      }
      --f.left;
      if (tok[f.tok].type == JSMN_ARRAY) {
        parent = f.tok;
        break;
      }
      if (pos >= n || tok[pos].parent != f.tok || tok[pos].size != 1 ||
          (tok[pos].type != JSMN_STRING && tok[pos].type != JSMN_PRIMITIVE))
        mexErrMsgTxt("Invalid or incomplete JSON.");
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

jsmntok_t *parse(const char *js, size_t jslen)
{
  // Token positions are ints inside the tokenizer.
  if (jslen > INT_MAX)
    mexErrMsgTxt("JSON text too long.");

  jsmn_parser parser;
  jsmn_init(&parser);
  size_t tokcount = 2;
  jsmntok_t *tok = static_cast<jsmntok_t *>(mxMalloc(tokcount * sizeof(jsmntok_t)));
  if (!tok)
    mexErrMsgTxt("mxMalloc()");

  // The parser resumes where it ran out of room, on top of the tokens kept.
  // It is also stopped every depth_check tokens, to bound the depth early:
  // it finds the container that a closing bracket ends by walking up from
  // the last token, so a run of k closing brackets costs it k*k steps.
  const size_t depth_check = 4096;
  int r;
  for (;;) {
    size_t room = parser.toknext + depth_check;
    r = jsmn_parse(&parser, js, jslen, tok, room < tokcount ? room : tokcount);
    if (r != JSMN_ERROR_NOMEM)
      break;
    if (depth_at(tok, parser.toksuper) > max_depth)
      mexErrMsgTxt("JSON nesting too deep.");
    if (parser.toknext == tokcount) {
      tokcount *= 2;
      tok = static_cast<jsmntok_t *>(mxRealloc(tok, tokcount * sizeof(jsmntok_t)));
      if (!tok)
        mexErrMsgTxt("mxRealloc()");
    }
  }
  if (r == JSMN_ERROR_INVAL || r == JSMN_ERROR_PART)
    mexErrMsgTxt("Invalid or incomplete JSON.");
  if (r < 0)
    mexErrMsgTxt("Unknown JSON parsing error.");

  check_tokens(tok, r);
  return tok;
}

}  // namespace

__attribute__((visibility("default")))
void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
  if (nrhs == 0)
    mexErrMsgTxt("Not enough input arguments.");
  if (nrhs > 1)
    mexErrMsgTxt("Too many input arguments.");
  if (!mxIsChar(prhs[0]))
    mexErrMsgTxt("Input must be a string.");

  size_t jslen;
  char *js = get_data(prhs[0], &jslen);
  jsmntok_t *tok = nullptr;
  // The host reclaims what mxMalloc gave when an error ends the call, but not
  // the extracted text: release it on the way out of an error too.
  try {
    tok = parse(js, jslen);
    create_struct(js, tok, &plhs[0]);
  } catch (...) {
    mxFree(js);
    throw;
  }
  mxFree(js);
  mxFree(tok);
}
