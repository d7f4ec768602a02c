// Converter: the walk over the tokens that builds the interpreter's value.
#include "convert.h"

namespace {

// Calls an interpreter function and reports whether it raised an error. The
// trapping form comes back on failure instead of unwinding through the walk.
bool call_failed(int nout, mxArray **out, int nin, mxArray **in, const char *name)
{
  mxArray *exception = mexCallMATLABWithTrap(nout, out, nin, in, name);
  if (!exception)
    return false;
  mxDestroyArray(exception);
  return true;
}

// Decodes a token's text in place and NUL-terminates it at js + start. A \u
// escape becomes the single letter X.
char *get_string(char *js, int start, int end)
{
  int re = start, wr = start;
  for (; re < end; ++re, ++wr) {
    char c = js[re];
    if (c != '\\') {
      if (wr != re)
        js[wr] = c;
      continue;
    }
    switch (js[re + 1]) {
      case '"': js[wr] = '"'; ++re; break;
      case '/': js[wr] = '/'; ++re; break;
      case '\\': js[wr] = '\\'; ++re; break;
      case 'b': js[wr] = '\b'; ++re; break;
      case 'f': js[wr] = '\f'; ++re; break;
      case 'n': js[wr] = '\n'; ++re; break;
      case 'r': js[wr] = '\r'; ++re; break;
      case 't': js[wr] = '\t'; ++re; break;
      case 'u': js[wr] = 'X'; re += 5; break;
      default:
        // Only unquoted text can get here; its write slot keeps what it held.
        mexPrintf("Unexpected backslash escape.");
        break;
    }
  }
  js[wr] = '\0';
  js[end] = '\0';
  return js + start;
}

int primitive(char *js, jsmntok_t *tok, mxArray **mx)
{
  switch (js[tok->start]) {
    case 'n': *mx = mxCreateDoubleMatrix(0, 0, mxREAL); return 1;
    case 't': *mx = mxCreateLogicalScalar(1); return 1;
    case 'f': *mx = mxCreateLogicalScalar(0); return 1;
  }
  mxArray *text = mxCreateString(get_string(js, tok->start, tok->end));
  if (call_failed(1, mx, 1, &text, "str2double"))
    mexErrMsgTxt("Conversion from string to double failed.");
  mxDestroyArray(text);
  return 1;
}

int value(char *js, jsmntok_t *tok, mxArray **mx)
{
  *mx = mxCreateString(get_string(js, tok->start, tok->end));
  return 1;
}

// Rewrites a decoded key in place into a field name: letters and digits
// kept, spaces and tabs dropped (upper-casing a lower-case letter after them
// once something is stored), any other byte "_", and an "x" in the byte
// before the key for a name that is empty or starts with "_" or a digit.
void valid_fieldname(char **field)
{
  char *re = *field, *wr = *field;
  bool beg = true;
  for (; *re; ++re) {
    char c = *re;
    if (c == ' ' || c == '\t') {
      char next = re[1];
      if (!next)
        break;
      if (!beg && next >= 'a' && next <= 'z')
        re[1] = next - 32;
      continue;
    }
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    *wr++ = alnum ? c : '_';
    beg = false;
  }
  *wr = '\0';
  char first = **field;
  if (!first || first == '_' || (first >= '0' && first <= '9')) {
    --*field;
    **field = 'x';
  }
}

int object(char *js, jsmntok_t *tok, mxArray **mx)
{
  mxArray *ma = nullptr;
  char *field = nullptr;
  if (tok->size == 0) {
    *mx = mxCreateStructMatrix(1, 1, 0, nullptr);
    return 1;
  }
  int j = 0, k = 0;
  for (int i = 0; i < tok->size; ++i) {
    jsmntok_t *key = tok + j + 1;
    field = get_string(js, key->start, key->end);
    valid_fieldname(&field);
    ++j;
    if (i == 0) {
      const char *names[] = {field};
      *mx = mxCreateStructMatrix(1, 1, 1, names);
    } else {
      int n = mxGetFieldNumber(*mx, field);
      if (n >= 0) {
        mexWarnMsgTxt("Duplicate key.");
        ma = mxGetFieldByNumber(*mx, 0, n);
        mxRemoveField(*mx, n);
        mxDestroyArray(ma);
      }
      k = mxAddField(*mx, field);
      if (k == -1)
        mexErrMsgTxt("mxAddField()");
    }
    j += create_struct(js, tok + j + 1, &ma);
    mxSetFieldByNumber(*mx, 0, k, ma);
  }
  return j + 1;
}

bool is_joinable(mxClassID id)
{
  return id == mxSTRUCT_CLASS || id == mxLOGICAL_CLASS || id == mxDOUBLE_CLASS;
}

// Tests whether the cells may be joined: one joinable class, equal sizes
// (an empty double passes beside a scalar one), and for structures the same
// field names in any order. Empty doubles then become NaN.
int should_convert_to_array(mxArray *pm)
{
  size_t n = mxGetNumberOfElements(pm);
  if (n == 0)
    return 1;
  const mxArray *first = mxGetCell(pm, 0);
  mxClassID id = mxGetClassID(first);
  if (!is_joinable(id))
    return 0;
  mwSize ndim = mxGetNumberOfDimensions(first);
  const mwSize *dims = mxGetDimensions(first);
  bool small_first = mxGetNumberOfElements(first) <= 1;
  for (size_t i = 1; i < n; ++i) {
    const mxArray *el = mxGetCell(pm, i);
    if (mxGetClassID(el) != id || mxGetNumberOfDimensions(el) != ndim)
      return 0;
    const mwSize *d = mxGetDimensions(el);
    bool tolerated = id == mxDOUBLE_CLASS && small_first && mxGetNumberOfElements(el) <= 1;
    for (mwSize k = 0; k < ndim && !tolerated; ++k)
      if (d[k] != dims[k])
        return 0;
    if (id == mxSTRUCT_CLASS) {
      int nf = mxGetNumberOfFields(el);
      if (nf != mxGetNumberOfFields(first))
        return 0;
      for (int f = 0; f < nf; ++f)
        if (mxGetFieldNumber(first, mxGetFieldNameByNumber(el, f)) == -1)
          return 0;
    }
  }
  if (id == mxDOUBLE_CLASS) {
    for (size_t i = 0; i < n; ++i) {
      mxArray *el = mxGetCell(pm, i);
      if (mxGetNumberOfElements(el) == 0) {
        mxDestroyArray(el);
        mxSetCell(pm, i, mxCreateDoubleScalar(mxGetNaN()));
      }
    }
  }
  return 1;
}

// Reshapes the cells so that "cell2mat" stacks elements that are not scalars
// or rows along a further dimension; answers whether "permute" must then
// bring that dimension to the front.
int setup_for_cell2mat(mxArray *pm)
{
  if (mxGetNumberOfElements(pm) == 0)
    return 0;
  const mxArray *first = mxGetCell(pm, 0);
  mxClassID id = mxGetClassID(first);
  if (id != mxLOGICAL_CLASS && id != mxDOUBLE_CLASS)
    return 0;
  if (mxGetNumberOfDimensions(first) == 2) {
    if (mxGetM(first) == 1)
      return 0;
    if (mxGetN(first) == 1) {
      mxSetN(pm, mxGetM(pm));
      mxSetM(pm, 1);
      return 1;
    }
  }
  mwSize d = mxGetNumberOfDimensions(pm);
  const mwSize *olddim = mxGetDimensions(pm);
  mwSize *newdim = static_cast<mwSize *>(mxMalloc((d + 1) * sizeof(mwSize)));
  for (mwSize k = 0; k < d; ++k)
    newdim[k] = 1;
  newdim[d] = olddim[0];
  mxSetDimensions(pm, newdim, d + 1);
  return 1;
}

int array(char *js, jsmntok_t *tok, mxArray **mx)
{
  mxArray *ma = nullptr;
  *mx = mxCreateCellMatrix(tok->size, 1);
  int j = 0;
  for (int n = 0; n < tok->size; ++n) {
    j += create_struct(js, tok + j + 1, &ma);
    mxSetCell(*mx, n, ma);
  }
  if (!should_convert_to_array(*mx))
    return j + 1;

  int perm = setup_for_cell2mat(*mx);
  mxArray *joined;
  if (call_failed(1, &joined, 1, mx, "cell2mat")) {
    mexPrintf("Call to cell2mat() failed.\n");
    return j + 1;
  }
  mxDestroyArray(*mx);
  *mx = joined;
  if (!perm)
    return j + 1;

  mwSize d = mxGetNumberOfDimensions(joined);
  mxArray *order = mxCreateNumericMatrix(1, d, mxDOUBLE_CLASS, mxREAL);
  double *o = mxGetPr(order);
  o[0] = d;
  for (mwSize k = 1; k < d; ++k)
    o[k] = k;
  mxArray *in[] = {joined, order};
  bool failed = call_failed(1, mx, 2, in, "permute");
  mxDestroyArray(order);
  if (failed)
    mexErrMsgTxt("Call to permute() failed.");
  return j + 1;
}

}  // namespace

int create_struct(char *js, jsmntok_t *tok, mxArray **mx)
{
  switch (tok->type) {
    case JSMN_PRIMITIVE: return primitive(js, tok, mx);
    case JSMN_STRING: return value(js, tok, mx);
    case JSMN_OBJECT: return object(js, tok, mx);
    case JSMN_ARRAY: return array(js, tok, mx);
    default: return 0;
  }
}
