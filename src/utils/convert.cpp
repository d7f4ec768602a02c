// Converter: the walk over the tokens that builds the interpreter's value.
//
// Beside the interpreter calls that define each value ("str2double",
// "cell2mat", "permute") stand shortcuts that build the same values
// natively. Each takes over only where it gives exactly what the interpreter
// would, and hands everything else back. varkel_reference is built with them
// off, as the oracle that the tests compare with.
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "convert.h"

namespace {

#ifdef VARKEL_REFERENCE
const bool fast = false;
#else
const bool fast = true;
#endif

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
  if (fast) {
    // Bytes before the first backslash stay where they are.
    const char *bs = static_cast<const char *>(memchr(js + start, '\\', end - start));
    re = wr = bs ? bs - js : end;
  }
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

// Parses a number of the JSON grammar whose value str2double gives as the
// correctly rounded double: a finite one, normal or exactly zero. Anything
// else (overflow, underflow, other spellings) is left to str2double.
bool parse_number(const char *s, const char *e, double *out)
{
  const char *p = s;
  bool nonzero = false;
  if (p < e && *p == '-')
    ++p;
  if (p == e)
    return false;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    nonzero = true;
    while (p < e && *p >= '0' && *p <= '9')
      ++p;
  } else {
    return false;
  }
  if (p < e && *p == '.') {
    const char *digits = ++p;
    for (; p < e && *p >= '0' && *p <= '9'; ++p)
      nonzero |= *p != '0';
    if (p == digits)
      return false;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-'))
      ++p;
    const char *digits = p;
    while (p < e && *p >= '0' && *p <= '9')
      ++p;
    if (p == digits)
      return false;
  }
  if (p != e)
    return false;
  double d;
  std::from_chars_result r = std::from_chars(s, e, d);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(d))
    return false;
  if (d == 0 ? nonzero : std::fabs(d) < DBL_MIN)
    return false;
  *out = d;
  return true;
}

int primitive(char *js, jsmntok_t *tok, mxArray **mx)
{
  switch (js[tok->start]) {
    case 'n': *mx = mxCreateDoubleMatrix(0, 0, mxREAL); return 1;
    case 't': *mx = mxCreateLogicalScalar(1); return 1;
    case 'f': *mx = mxCreateLogicalScalar(0); return 1;
  }
  double d;
  if (fast && parse_number(js + tok->start, js + tok->end, &d)) {
    *mx = mxCreateDoubleScalar(d);
    return 1;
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

// The members of an object as they are converted, kept aside so that the
// structure is made once at the end: adding fields one by one costs the
// interpreter time in proportion to the fields already there. Names are
// looked up by hash once an object has more than a handful of members.
struct members {
  int count;            // members put so far
  const char **names;   // null for a member that a later one displaced
  mxArray **values;
  int *slots;           // hash slots holding member index + 1, or null
  unsigned mask;
};

const int linear_members = 8;

void init_members(members *m, int size)
{
  unsigned nslots = 0;
  if (size > linear_members)
    for (nslots = 16; nslots < 2u * size; nslots *= 2) {}
  char *block = static_cast<char *>(
      mxMalloc((size ? size : 1) * (sizeof(char *) + sizeof(mxArray *)) + nslots * sizeof(int)));
  if (!block)
    mexErrMsgTxt("mxMalloc()");
  m->count = 0;
  m->names = reinterpret_cast<const char **>(block);
  m->values = reinterpret_cast<mxArray **>(block + size * sizeof(char *));
  m->slots = nslots ? reinterpret_cast<int *>(block + size * (sizeof(char *) + sizeof(mxArray *))) : nullptr;
  m->mask = nslots - 1;
  if (m->slots)
    memset(m->slots, 0, nslots * sizeof(int));
}

// The index of the live member named `name`, or -1; *slot receives the hash
// slot where that name belongs.
int find_member(const members *m, const char *name, unsigned *slot)
{
  if (!m->slots) {
    for (int i = 0; i < m->count; ++i)
      if (m->names[i] && !strcmp(m->names[i], name))
        return i;
    return -1;
  }
  unsigned h = 2166136261u;
  for (const char *c = name; *c; ++c)
    h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  for (h &= m->mask; m->slots[h]; h = (h + 1) & m->mask)
    if (!strcmp(m->names[m->slots[h] - 1], name))
      break;
  *slot = h;
  return m->slots[h] ? m->slots[h] - 1 : -1;
}

// Appends a member whose name is known not to be live.
int put_member(members *m, const char *name, unsigned slot, mxArray *value)
{
  int i = m->count++;
  m->names[i] = name;
  m->values[i] = value;
  if (m->slots)
    m->slots[slot] = i + 1;
  return i;
}

// Takes the name `field` for the next member: a live member of that name
// draws the warning and is displaced, and its index is returned (else -1)
// so that the caller destroys its value before converting the new one.
int claim_name(members *m, const char *field, unsigned *slot)
{
  int earlier = find_member(m, field, slot);
  if (earlier >= 0) {
    mexWarnMsgTxt("Duplicate key.");
    m->names[earlier] = nullptr;
  }
  return earlier;
}

// Adds the member `field` and converts its value; returns the value's tokens.
int add_member(char *js, jsmntok_t *tok, const char *field, members *m)
{
  unsigned slot = 0;
  int earlier = claim_name(m, field, &slot);
  if (earlier >= 0)
    mxDestroyArray(m->values[earlier]);
  int i = put_member(m, field, slot, nullptr);
  return create_struct(js, tok, &m->values[i]);
}

// The 1x1 structure of the live members, in the order they were put.
mxArray *finish_members(members *m)
{
  int n = 0;
  for (int i = 0; i < m->count; ++i)
    if (m->names[i]) {
      m->names[n] = m->names[i];
      m->values[n++] = m->values[i];
    }
  mxArray *s = mxCreateStructMatrix(1, 1, n, m->names);
  for (int f = 0; f < n; ++f)
    mxSetFieldByNumber(s, 0, f, m->values[f]);
  mxFree(m->names);
  return s;
}

// Decodes the key token into a field name in place.
char *key_name(char *js, jsmntok_t *key)
{
  char *field = get_string(js, key->start, key->end);
  valid_fieldname(&field);
  return field;
}

// Names and converts members i..size-1 of the object at tok, whose first i
// members took j tokens after it; returns the tokens that all of them take.
int add_members(char *js, jsmntok_t *tok, int i, int j, members *m)
{
  for (; i < tok->size; ++i) {
    char *field = key_name(js, tok + j + 1);
    j += 1 + add_member(js, tok + j + 2, field, m);
  }
  return j;
}

// An unquoted true or false.
bool boolean_at(const char *js, const jsmntok_t *t, mxLogical *b)
{
  if (t->type != JSMN_PRIMITIVE || (js[t->start] != 't' && js[t->start] != 'f'))
    return false;
  *b = js[t->start] == 't';
  return true;
}

// One field's values down the rows of a structure array being built. Plain
// numbers, booleans and non-empty strings wait as they are, so that a long
// column can become one array that the interpreter splits into cells; a
// column that mixes kinds holds converted values.
enum column_kind { unset, number, boolean, text, values };

struct column {
  column_kind kind;
  double *num;        // number and boolean values
  const char **str;   // decoded text, inside js
  mxArray **val;
};

void *column_block(size_t bytes)
{
  void *block = mxMalloc(bytes);
  if (!block)
    mexErrMsgTxt("mxMalloc()");
  return block;
}

// The value of the entry at row, as the converter makes it.
mxArray *column_take(column *c, size_t row)
{
  switch (c->kind) {
    case number: return mxCreateDoubleScalar(c->num[row]);
    case boolean: return mxCreateLogicalScalar(c->num[row] != 0);
    case text: return mxCreateString(c->str[row]);
    default: {
      mxArray *v = c->val[row];
      c->val[row] = nullptr;
      return v;
    }
  }
}

void column_free(column *c)
{
  mxFree(c->kind == values ? static_cast<void *>(c->val)
         : c->kind == text ? static_cast<void *>(c->str) : static_cast<void *>(c->num));
}

// Converts the value at tok into the column's entry at row; returns its tokens.
int column_put(char *js, jsmntok_t *tok, column *c, size_t row, size_t rows)
{
  column_kind kind = values;
  double d = 0;
  const char *str = nullptr;
  mxLogical b;
  if (boolean_at(js, tok, &b)) {
    kind = boolean;
    d = b;
  } else if (tok->type == JSMN_PRIMITIVE && parse_number(js + tok->start, js + tok->end, &d)) {
    kind = number;
  } else if (tok->type == JSMN_STRING && tok->start < tok->end) {
    kind = text;
    str = get_string(js, tok->start, tok->end);
  }
  if (c->kind == unset) {
    c->kind = kind;
    c->num = static_cast<double *>(column_block(rows * sizeof(double)));
    c->str = reinterpret_cast<const char **>(c->num);
    c->val = reinterpret_cast<mxArray **>(c->num);
  } else if (c->kind != values && c->kind != kind) {
    mxArray **val = static_cast<mxArray **>(column_block(rows * sizeof(mxArray *)));
    for (size_t r = 0; r < row; ++r)
      val[r] = column_take(c, r);
    column_free(c);
    c->kind = values;
    c->val = val;
  }
  if (c->kind == number || c->kind == boolean)
    c->num[row] = d;
  else if (c->kind == text)
    c->str[row] = str;
  else if (kind == number)
    c->val[row] = mxCreateDoubleScalar(d);
  else if (kind == boolean)
    c->val[row] = mxCreateLogicalScalar(d != 0);
  else if (kind == text)
    c->val[row] = mxCreateString(str);
  else
    return create_struct(js, tok, &c->val[row]);
  return 1;
}

// Calls the interpreter's own built-in function, which no function on the
// load path can shadow; null when it fails.
mxArray *call_builtin(const char *name, int nin, mxArray **args)
{
  mxArray **in = static_cast<mxArray **>(mxMalloc((nin + 1) * sizeof(mxArray *)));
  if (!in)
    mexErrMsgTxt("mxMalloc()");
  in[0] = mxCreateString(name);
  for (int k = 0; k < nin; ++k)
    in[k + 1] = args[k];
  mxArray *out = nullptr;
  bool failed = call_failed(1, &out, nin + 1, in, "builtin");
  mxDestroyArray(in[0]);
  mxFree(in);
  return failed ? nullptr : out;
}

// A 1 x rows cell array of the column's entries, made by the interpreter
// from one array; null for a column of converted values or a failed call.
mxArray *column_cells(column *c, size_t rows)
{
  if (c->kind == values)
    return nullptr;
  mxArray *args[3];
  int nin = 1;
  const char *name = "num2cell";
  if (c->kind == text) {
    size_t total = 0;
    for (size_t r = 0; r < rows; ++r)
      total += strlen(c->str[r]);
    char *all = static_cast<char *>(column_block(total + 1));
    mxArray *lens = mxCreateDoubleMatrix(1, rows, mxREAL);
    double *len = mxGetPr(lens);
    char *p = all;
    for (size_t r = 0; r < rows; ++r) {
      size_t n = strlen(c->str[r]);
      memcpy(p, c->str[r], n);
      p += n;
      len[r] = n;
    }
    *p = '\0';
    args[0] = mxCreateString(all);
    mxFree(all);
    args[1] = mxCreateDoubleScalar(1);
    args[2] = lens;
    nin = 3;
    name = "mat2cell";
  } else if (c->kind == boolean) {
    args[0] = mxCreateLogicalMatrix(1, rows);
    mxLogical *b = mxGetLogicals(args[0]);
    for (size_t r = 0; r < rows; ++r)
      b[r] = c->num[r] != 0;
  } else {
    args[0] = mxCreateDoubleMatrix(1, rows, mxREAL);
    memcpy(mxGetPr(args[0]), c->num, rows * sizeof(double));
  }
  mxArray *cells = call_builtin(name, nin, args);
  for (int k = 0; k < nin; ++k)
    mxDestroyArray(args[k]);
  return cells;
}

// A 1 x rows cell array of the column's entries: converted values are lent
// to it, and must be taken back with drop_part unless the interpreter has
// made its structure of them. Null when a call fails.
mxArray *column_part(column *c, size_t rows)
{
  if (c->kind != values)
    return column_cells(c, rows);
  mxArray *part = mxCreateCellMatrix(1, rows);
  for (size_t r = 0; r < rows; ++r)
    mxSetCell(part, r, c->val[r]);
  return part;
}

void drop_part(column *c, mxArray *part, size_t rows, bool used)
{
  if (c->kind == values && !used)
    for (size_t r = 0; r < rows; ++r)
      mxSetCell(part, r, nullptr);
  mxDestroyArray(part);
}

// The structure that cell2struct makes of the cell array `stacked` along
// dimension dim, with the n field names; null when it fails or the result
// is not the structure of the given size.
mxArray *struct_by_interpreter(mxArray *stacked, const char **names, int n, int dim, size_t rows)
{
  column keys = {text, nullptr, names, nullptr};
  mxArray *args[] = {stacked, column_cells(&keys, n), mxCreateDoubleScalar(dim)};
  mxArray *out = args[1] ? call_builtin("cell2struct", 3, args) : nullptr;
  if (args[1])
    mxDestroyArray(args[1]);
  mxDestroyArray(args[2]);
  if (out && (!mxIsStruct(out) || mxGetM(out) != rows || mxGetN(out) != 1 ||
              mxGetNumberOfFields(out) != n)) {
    mxDestroyArray(out);
    out = nullptr;
  }
  return out;
}

// Rows from which the interpreter assembles a structure array, and members
// from which it assembles a structure, faster than it takes over one made
// field by field; for members of mixed kinds, which go over as values all
// the same, only from many more.
const size_t interpreter_rows = 64;
const int interpreter_members = 64;
const int interpreter_mixed_members = 4096;

// The rows x 1 structure array of the columns, assembled by the interpreter
// from one cell array per column; null when a call fails.
mxArray *rows_by_interpreter(column *cols, int nf, const char **names, size_t rows)
{
  mxArray **parts = static_cast<mxArray **>(mxMalloc(nf * sizeof(mxArray *)));
  if (!parts)
    mexErrMsgTxt("mxMalloc()");
  mxArray *out = nullptr, *stacked = nullptr;
  int made = 0;
  while (made < nf && (parts[made] = column_part(cols + made, rows)))
    ++made;
  if (made == nf && (stacked = call_builtin("vertcat", nf, parts))) {
    out = struct_by_interpreter(stacked, names, nf, 1, rows);
    mxDestroyArray(stacked);
  }
  for (int f = 0; f < made; ++f)
    drop_part(cols + f, parts[f], rows, out);
  mxFree(parts);
  return out;
}

// An object of many members: the values wait in one column, and the
// interpreter assembles the structure. A repeated name warns and displaces
// the earlier member as it does for any object.
int object_by_interpreter(char *js, jsmntok_t *tok, mxArray **mx)
{
  int size = tok->size;
  members m;
  init_members(&m, size);
  column vals = {unset, nullptr, nullptr, nullptr};
  int j = 0;
  for (int i = 0; i < size; ++i) {
    char *field = key_name(js, tok + j + 1);
    unsigned slot = 0;
    int earlier = claim_name(&m, field, &slot);
    if (earlier >= 0 && vals.kind == values) {
      mxDestroyArray(vals.val[earlier]);
      vals.val[earlier] = nullptr;
    }
    put_member(&m, field, slot, nullptr);
    j += 1 + column_put(js, tok + j + 2, &vals, i, size);
  }
  int n = 0;
  for (int i = 0; i < size; ++i) {
    if (!m.names[i]) {
      if (vals.kind == values && vals.val[i])
        mxDestroyArray(vals.val[i]);
      continue;
    }
    m.names[n] = m.names[i];
    if (vals.kind == values)
      vals.val[n] = vals.val[i];
    else if (vals.kind == text)
      vals.str[n] = vals.str[i];
    else
      vals.num[n] = vals.num[i];
    ++n;
  }
  mxArray *part = nullptr, *out = nullptr;
  if (vals.kind != values || n >= interpreter_mixed_members)
    part = column_part(&vals, n);
  if (part) {
    out = struct_by_interpreter(part, m.names, n, 2, 1);
    drop_part(&vals, part, n, out);
  }
  if (!out) {
    out = mxCreateStructMatrix(1, 1, n, m.names);
    for (int f = 0; f < n; ++f)
      mxSetFieldByNumber(out, 0, f, column_take(&vals, f));
  }
  *mx = out;
  column_free(&vals);
  mxFree(m.names);
  return j + 1;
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
  if (fast && tok->size >= interpreter_members)
    return object_by_interpreter(js, tok, mx);
  if (fast) {
    members m;
    init_members(&m, tok->size);
    j = add_members(js, tok, 0, 0, &m);
    *mx = finish_members(&m);
    return j + 1;
  }
  for (int i = 0; i < tok->size; ++i) {
    field = key_name(js, tok + j + 1);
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

// An unquoted element's place in a joined double array: NaN for a null, or
// its number; false where the element must be converted on its own.
bool number_at(const char *js, const jsmntok_t *t, double *d)
{
  if (t->type != JSMN_PRIMITIVE)
    return false;
  if (js[t->start] == 'n') {
    *d = mxGetNaN();
    return true;
  }
  return parse_number(js + t->start, js + t->end, d);
}

// [x, ...] of numbers and nulls, or of booleans, is the N x 1 array that
// joining its scalars gives; [[x, ...], ...] of such arrays, each of the same
// K >= 1 elements of one kind, the N x K array whose rows they are. Filled
// straight from the tokens; returns the tokens used, or 0 for any other array.
int fill_numbers(char *js, jsmntok_t *tok, mxArray **mx)
{
  int n = tok->size;
  if (n == 0) {
    *mx = mxCreateDoubleMatrix(0, 1, mxREAL);
    return 1;
  }
  bool nested = tok[1].type == JSMN_ARRAY;
  int k = nested ? tok[1].size : 1;
  const jsmntok_t *first = tok + (nested ? 2 : 1);
  if (k == 0 || first->type != JSMN_PRIMITIVE)
    return 0;
  bool logical = js[first->start] == 't' || js[first->start] == 'f';
  mxArray *out = logical ? mxCreateLogicalMatrix(n, k) : mxCreateDoubleMatrix(n, k, mxREAL);
  double *d = logical ? nullptr : mxGetPr(out);
  mxLogical *b = logical ? mxGetLogicals(out) : nullptr;
  const jsmntok_t *t = tok + 1;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    if (nested) {
      ok = t->type == JSMN_ARRAY && t->size == k;
      ++t;
    }
    for (int c = 0; c < k && ok; ++c, ++t) {
      size_t at = i + static_cast<size_t>(n) * c;
      ok = logical ? boolean_at(js, t, b + at) : number_at(js, t, d + at);
    }
  }
  if (!ok) {
    mxDestroyArray(out);
    return 0;
  }
  *mx = out;
  return t - tok;
}

// Takes the value out of a structure's field, leaving the field empty.
mxArray *take_field(mxArray *s, size_t row, int f)
{
  mxArray *v = mxGetFieldByNumber(s, row, f);
  mxSetFieldByNumber(s, row, f, nullptr);
  return v;
}

// [{...}, {...}, ...] whose objects give the same field names in the same
// order is the N x 1 structure array that joining them gives; its values
// are converted column by column. At the first element that differs, or a
// repeated name in element 0, the rows made so far go into the cell array
// *mx as 1x1 structures, with that element converted as an object of its
// own, and the answer is false: the caller goes on element by element from
// *n, whose elements took *j tokens.
bool object_rows(char *js, jsmntok_t *tok, mxArray **mx, int *n, int *j)
{
  size_t rows = tok->size;
  int nf = tok[1].size;
  members seen;
  init_members(&seen, nf);
  const char **names = seen.names;
  column *cols = static_cast<column *>(mxMalloc((nf ? nf : 1) * sizeof(column)));
  if (!cols)
    mexErrMsgTxt("mxMalloc()");
  for (int f = 0; f < nf; ++f)
    cols[f].kind = unset;

  mxArray *odd = nullptr;
  size_t i = 0;
  *j = 0;
  for (; i < rows; ++i) {
    jsmntok_t *el = tok + *j + 1;
    if (el->type != JSMN_OBJECT || el->size != nf) {
      *j += create_struct(js, el, &odd);
      break;
    }
    int k = 0, f = 0;
    for (; f < nf; ++f) {
      char *field = key_name(js, el + k + 1);
      ++k;
      unsigned slot = 0;
      bool differs = i == 0 ? find_member(&seen, field, &slot) >= 0 : strcmp(field, names[f]) != 0;
      if (differs) {
        // Finish this element as an object of its own, from this member on.
        members m;
        init_members(&m, nf);
        for (int g = 0; g < f; ++g) {
          find_member(&m, names[g], &slot);
          put_member(&m, names[g], slot, column_take(cols + g, i));
        }
        k += add_member(js, el + k + 1, field, &m);
        k = add_members(js, el, f + 1, k, &m);
        odd = finish_members(&m);
        break;
      }
      if (i == 0)
        put_member(&seen, field, slot, nullptr);
      k += column_put(js, el + k + 1, cols + f, i, rows);
    }
    *j += k + 1;
    if (f < nf)
      break;
  }

  bool all = i == rows;
  if (all) {
    mxArray *out = nullptr;
    if (rows >= interpreter_rows && nf > 0)
      out = rows_by_interpreter(cols, nf, names, rows);
    if (!out) {
      out = mxCreateStructMatrix(rows, 1, nf, names);
      for (size_t r = 0; r < rows; ++r)
        for (int f = 0; f < nf; ++f)
          mxSetFieldByNumber(out, r, f, column_take(cols + f, r));
    }
    mxDestroyArray(*mx);
    *mx = out;
  } else {
    for (size_t r = 0; r < i; ++r) {
      mxArray *s = mxCreateStructMatrix(1, 1, nf, names);
      for (int f = 0; f < nf; ++f)
        mxSetFieldByNumber(s, 0, f, column_take(cols + f, r));
      mxSetCell(*mx, r, s);
    }
    mxSetCell(*mx, i, odd);
    *n = i + 1;
  }
  for (int f = 0; f < nf; ++f)
    if (cols[f].kind != unset)
      column_free(cols + f);
  mxFree(cols);
  mxFree(seen.names);
  return all;
}

// Structures joined as "cell2mat" joins columns of them: stacked downwards,
// when every element names its fields in element 0's order; null otherwise.
mxArray *join_structs(mxArray *pm, size_t n)
{
  const mxArray *first = mxGetCell(pm, 0);
  int nf = mxGetNumberOfFields(first);
  size_t rows = mxGetM(first);
  if (mxGetNumberOfDimensions(first) != 2 || mxGetN(first) != 1)
    return nullptr;
  for (size_t i = 1; i < n; ++i)
    for (int f = 0; f < nf; ++f)
      if (strcmp(mxGetFieldNameByNumber(mxGetCell(pm, i), f), mxGetFieldNameByNumber(first, f)))
        return nullptr;
  const char **names = nullptr;
  if (nf > 0) {
    names = static_cast<const char **>(mxMalloc(nf * sizeof(char *)));
    if (!names)
      mexErrMsgTxt("mxMalloc()");
  }
  for (int f = 0; f < nf; ++f)
    names[f] = mxGetFieldNameByNumber(first, f);
  mxArray *out = mxCreateStructMatrix(n * rows, 1, nf, names);
  mxFree(names);
  for (size_t i = 0; i < n; ++i)
    for (size_t r = 0; r < rows; ++r)
      for (int f = 0; f < nf; ++f)
        mxSetFieldByNumber(out, i * rows + r, f, take_field(mxGetCell(pm, i), r, f));
  return out;
}

// Real doubles or logicals joined as "cell2mat" and then "permute" would:
// scalars, rows and columns give an N x K array whose row n is element n;
// other elements are concatenated along the third dimension and the last
// dimension of the result is brought to the front.
mxArray *join_numbers(mxArray *pm, size_t n)
{
  const mxArray *first = mxGetCell(pm, 0);
  for (size_t i = 0; i < n; ++i)
    if (mxIsComplex(mxGetCell(pm, i)) || mxIsSparse(mxGetCell(pm, i)))
      return nullptr;
  mxClassID id = mxGetClassID(first);
  size_t size = mxGetElementSize(first);
  size_t count = mxGetNumberOfElements(first);
  mwSize de = mxGetNumberOfDimensions(first);
  const mwSize *e = mxGetDimensions(first);

  if (de == 2 && (e[0] == 1 || e[1] == 1)) {
    mwSize dims[] = {static_cast<mwSize>(n), static_cast<mwSize>(count)};
    mxArray *out = mxCreateNumericArray(2, dims, id, mxREAL);
    char *o = static_cast<char *>(mxGetData(out));
    for (size_t i = 0; i < n; ++i) {
      const char *el = static_cast<const char *>(mxGetData(mxGetCell(pm, i)));
      for (size_t x = 0; x < count; ++x)
        memcpy(o + (i + n * x) * size, el + x * size, size);
    }
    return out;
  }

  // The joined array J has the elements' dimensions, at least three, the
  // third one n times longer; the result's dimension 0 is J's last one
  // (trailing ones dropped), its dimension k is J's dimension k - 1.
  mwSize dj = de < 3 ? 3 : de;
  mwSize *block = static_cast<mwSize *>(mxMalloc(4 * dj * sizeof(mwSize)));
  if (!block)
    mexErrMsgTxt("mxMalloc()");
  mwSize *jd = block, *rd = block + dj, *w = block + 2 * dj, *c = block + 3 * dj;
  for (mwSize k = 0; k < dj; ++k)
    jd[k] = k < de ? e[k] : 1;
  mwSize e3 = jd[2];
  jd[2] *= n;
  mwSize d = dj;
  while (d > 2 && jd[d - 1] == 1)
    --d;
  rd[0] = jd[d - 1];
  for (mwSize k = 1; k < d; ++k)
    rd[k] = jd[k - 1];
  // w[k]: the step in the result for one step along J's dimension k.
  mwSize stride = 1;
  for (mwSize k = 0; k < d; ++k) {
    mwSize along = k == 0 ? d - 1 : k - 1;
    w[along] = stride;
    stride *= rd[k];
  }
  for (mwSize k = d; k < dj; ++k)
    w[k] = 0;
  mxArray *out = mxCreateNumericArray(d, rd, id, mxREAL);
  char *o = static_cast<char *>(mxGetData(out));
  for (size_t i = 0; i < n; ++i) {
    const char *el = static_cast<const char *>(mxGetData(mxGetCell(pm, i)));
    for (mwSize k = 0; k < dj; ++k)
      c[k] = 0;
    size_t at = e3 * i * w[2];
    for (size_t x = 0; x < count; ++x) {
      memcpy(o + at * size, el + x * size, size);
      for (mwSize k = 0; k < de; ++k) {
        at += w[k];
        if (++c[k] < e[k])
          break;
        at -= e[k] * w[k];
        c[k] = 0;
      }
    }
  }
  mxFree(block);
  return out;
}

int array(char *js, jsmntok_t *tok, mxArray **mx)
{
  mxArray *ma = nullptr;
  if (fast) {
    int used = fill_numbers(js, tok, mx);
    if (used)
      return used;
  }
  *mx = mxCreateCellMatrix(tok->size, 1);
  int n = 0, j = 0;
  if (fast && tok->size > 1 && tok[1].type == JSMN_OBJECT && object_rows(js, tok, mx, &n, &j))
    return j + 1;
  for (; n < tok->size; ++n) {
    j += create_struct(js, tok + j + 1, &ma);
    mxSetCell(*mx, n, ma);
  }
  if (!should_convert_to_array(*mx))
    return j + 1;

  if (fast) {
    // Empty arrays never get here: fill_numbers makes them.
    size_t count = mxGetNumberOfElements(*mx);
    mxArray *joined = mxIsStruct(mxGetCell(*mx, 0)) ? join_structs(*mx, count)
                                                    : join_numbers(*mx, count);
    if (joined) {
      mxDestroyArray(*mx);
      *mx = joined;
      return j + 1;
    }
  }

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
