// The values of the MEX module, made and read with the MEX API alone. The
// host reclaims every array and block still held when a call ends.
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "values.h"

val new_null()
{
  return mxCreateDoubleMatrix(0, 0, mxREAL);
}

val new_bool(bool b)
{
  return mxCreateLogicalScalar(b);
}

val new_number(double d)
{
  return mxCreateDoubleScalar(d);
}

// The MEX API measures the text itself, up to a NUL: a text that holds one
// is copied byte by byte, a character each.
val new_string(const char *s, size_t n)
{
  if (!memchr(s, '\0', n))
    return mxCreateString(s);
  mwSize dims[] = {1, static_cast<mwSize>(n)};
  mxArray *a = mxCreateCharArray(2, dims);
  mxChar *c = mxGetChars(a);
  for (size_t i = 0; i < n; ++i)
    c[i] = static_cast<unsigned char>(s[i]);
  return a;
}

val new_cell(int ndims, const size_t *dims, val *vals)
{
  std::vector<mwSize> hd(dims, dims + ndims);
  mxArray *c = mxCreateCellArray(ndims, hd.data());
  size_t n = mxGetNumberOfElements(c);
  for (size_t i = 0; i < n; ++i)
    mxSetCell(c, i, vals[i]);
  return c;
}

val new_struct(size_t rows, int nf, const char *const *names, val *vals)
{
  mxArray *s = mxCreateStructMatrix(rows, 1, nf, const_cast<const char **>(names));
  for (int f = 0; f < nf; ++f)
    for (size_t r = 0; r < rows; ++r)
      mxSetFieldByNumber(s, r, f, vals[f * rows + r]);
  return s;
}

bool new_distinct_struct(int, const char *const *, val *, val *)
{
  return false;
}

val new_doubles(int ndims, const size_t *dims, double **data)
{
  std::vector<mwSize> hd(dims, dims + ndims);
  mxArray *a = mxCreateNumericArray(ndims, hd.data(), mxDOUBLE_CLASS, mxREAL);
  *data = mxGetPr(a);
  return a;
}

val new_logicals(int ndims, const size_t *dims, logical **data)
{
  std::vector<mwSize> hd(dims, dims + ndims);
  mxArray *a = mxCreateLogicalArray(ndims, hd.data());
  *data = mxGetLogicals(a);
  return a;
}

void done_numbers(val &) {}

namespace {

// What the interpreter functions of one decode were handed and gave back
// structures or cells for. Octave 11 hands the module's own arrays to a
// function without copying their elements, so that what it gives back may
// share them. A numeric, logical or text result is copied into arrays of
// the module's own at once, a copy no larger than what the function made.
// A structure or cell is kept as it came, so that handing it to the next
// function costs nothing, where a copy of it would be converted again at
// every level of nesting: the arrays it was made from then stay until the
// call ends, when the host reclaims them, and the decode's value is copied
// before that (finish_value).
struct lending {
  std::unordered_set<const mxArray *> lent;
};

call_scope *scope = nullptr;

}  // namespace

void release(val &v)
{
  bool lent = scope && scope->state && static_cast<lending *>(scope->state)->lent.count(v);
  if (v && !lent)
    mxDestroyArray(v);
  v = nullptr;
}

kind kind_of(const val &v)
{
  switch (mxGetClassID(v)) {
    case mxDOUBLE_CLASS: return k_double;
    case mxLOGICAL_CLASS: return k_logical;
    case mxSTRUCT_CLASS: return k_struct;
    default: return k_other;
  }
}

bool is_complex(const val &v)
{
  return mxIsComplex(v);
}

bool is_sparse(const val &v)
{
  return mxIsSparse(v);
}

size_t numel(const val &v)
{
  return mxGetNumberOfElements(v);
}

int ndims(const val &v)
{
  return mxGetNumberOfDimensions(v);
}

void get_dims(const val &v, size_t *dims)
{
  const mwSize *d = mxGetDimensions(v);
  for (int k = 0, n = mxGetNumberOfDimensions(v); k < n; ++k)
    dims[k] = d[k];
}

void read_doubles(const val &v, double *out)
{
  memcpy(out, mxGetPr(v), mxGetNumberOfElements(v) * sizeof(double));
}

void read_imag(const val &v, double *out)
{
  size_t n = mxGetNumberOfElements(v);
  const double *im = mxIsComplex(v) ? mxGetPi(v) : nullptr;
  for (size_t i = 0; i < n; ++i)
    out[i] = im ? im[i] : 0;
}

val new_complex(int ndims, const size_t *dims, const double *re, const double *im)
{
  std::vector<mwSize> hd(dims, dims + ndims);
  mxArray *a = mxCreateNumericArray(ndims, hd.data(), mxDOUBLE_CLASS, mxCOMPLEX);
  size_t n = mxGetNumberOfElements(a);
  memcpy(mxGetPr(a), re, n * sizeof(double));
  memcpy(mxGetPi(a), im, n * sizeof(double));
  return a;
}

void read_logicals(const val &v, logical *out)
{
  memcpy(out, mxGetLogicals(v), mxGetNumberOfElements(v) * sizeof(logical));
}

bool text_value(const val &v, std::string *out)
{
  if (!mxIsChar(v) || mxGetNumberOfDimensions(v) > 2 || mxGetM(v) > 1)
    return false;
  const mxChar *c = mxGetChars(v);
  out->assign(mxGetNumberOfElements(v), ' ');
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<char>(c[i]);
  return true;
}

bool flag_value(const val &v, bool *out)
{
  if (mxGetNumberOfElements(v) != 1 || mxIsComplex(v) || mxIsSparse(v) || !(mxIsLogical(v) || mxIsNumeric(v)))
    return false;
  double d = mxGetScalar(v);
  *out = d != 0;
  return d == 0 || d == 1;
}

bool count_value(const val &v, int least, int most, int *out)
{
  if (mxGetNumberOfElements(v) != 1 || mxIsComplex(v) || mxIsSparse(v) || !mxIsNumeric(v))
    return false;
  double d = mxGetScalar(v);
  if (!(d >= least && d <= most) || d != static_cast<int>(d))
    return false;
  *out = static_cast<int>(d);
  return true;
}

int field_count(const val &v)
{
  return mxGetNumberOfFields(v);
}

void field_names(const val &v, const char **names)
{
  for (int f = 0, n = mxGetNumberOfFields(v); f < n; ++f)
    names[f] = mxGetFieldNameByNumber(v, f);
}

void take_fields(val &v, val *vals)
{
  size_t rows = mxGetNumberOfElements(v);
  for (int f = 0, n = mxGetNumberOfFields(v); f < n; ++f)
    for (size_t r = 0; r < rows; ++r) {
      vals[f * rows + r] = mxGetFieldByNumber(v, r, f);
      mxSetFieldByNumber(v, r, f, nullptr);
    }
}

#ifdef VARKEL_REFERENCE
int field_number(const val &s, const char *name)
{
  return mxGetFieldNumber(s, name);
}

val remove_field(val &s, int f)
{
  mxArray *v = mxGetFieldByNumber(s, 0, f);
  mxRemoveField(s, f);
  return v;
}

int add_field(val &s, const char *name)
{
  return mxAddField(s, name);
}

void set_field(val &s, int f, val v)
{
  mxSetFieldByNumber(s, 0, f, v);
}
#endif

namespace {

// A copy of v made of arrays of the module's own, for the classes that the
// interpreter functions called give back; any other class is duplicated.
mxArray *own_copy(const mxArray *v)
{
  mwSize nd = mxGetNumberOfDimensions(v);
  const mwSize *dims = mxGetDimensions(v);
  size_t n = mxGetNumberOfElements(v);
  mxClassID id = mxGetClassID(v);
  if (mxIsSparse(v) || !(mxIsNumeric(v) || mxIsLogical(v) || mxIsChar(v) || mxIsCell(v) || mxIsStruct(v)))
    return mxDuplicateArray(v);
  if (id == mxCELL_CLASS) {
    mxArray *c = mxCreateCellArray(nd, dims);
    for (size_t i = 0; i < n; ++i)
      if (const mxArray *e = mxGetCell(v, i))
        mxSetCell(c, i, own_copy(e));
    return c;
  }
  if (id == mxSTRUCT_CLASS) {
    int nf = mxGetNumberOfFields(v);
    std::vector<const char *> names(nf);
    for (int f = 0; f < nf; ++f)
      names[f] = mxGetFieldNameByNumber(v, f);
    mxArray *s = mxCreateStructArray(nd, dims, nf, names.data());
    for (size_t i = 0; i < n; ++i)
      for (int f = 0; f < nf; ++f)
        if (const mxArray *e = mxGetFieldByNumber(v, i, f))
          mxSetFieldByNumber(s, i, f, own_copy(e));
    return s;
  }
  mxArray *a = id == mxLOGICAL_CLASS ? mxCreateLogicalArray(nd, dims)
               : id == mxCHAR_CLASS  ? mxCreateCharArray(nd, dims)
                                     : mxCreateNumericArray(nd, dims, id, mxIsComplex(v) ? mxCOMPLEX : mxREAL);
  size_t bytes = n * mxGetElementSize(v);
  if (bytes) {
    memcpy(mxGetData(a), mxGetData(v), bytes);
    if (mxIsComplex(v))
      memcpy(mxGetImagData(a), mxGetImagData(v), bytes);
  }
  return a;
}

}  // namespace

bool call_failed(const char *name, int nin, val *in, val *out)
{
  mxArray *result = nullptr;
  mxArray *exception = mexCallMATLABWithTrap(1, &result, nin, in, name);
  if (exception) {
    mxDestroyArray(exception);
    return true;
  }
  if (!result)
    return true;
  if (!mxIsStruct(result) && !mxIsCell(result)) {
    *out = own_copy(result);
    mxDestroyArray(result);
    return false;
  }
  if (!scope->state)
    scope->state = new lending();
  static_cast<lending *>(scope->state)->lent.insert(in, in + nin);
  *out = result;
  return false;
}

void finish_value(val &v)
{
  if (!scope->state)
    return;
  mxArray *copy = own_copy(v);
  release(v);
  v = copy;
}

void print_notice(const char *text)
{
  mexPrintf("%s", text);
}

void warn(const char *text)
{
  mexWarnMsgTxt(text);
}

void fail(const char *text)
{
  mexErrMsgTxt(text);
  // Not reached: the host's error service does not come back.
  std::abort();
}

// The MEX interface has no way to ask whether the user interrupted; the
// host acts on it only inside the interpreter functions called.
void interrupt_point() {}

call_scope::call_scope(size_t text_bytes) : outer(scope), text_bytes(text_bytes), state(nullptr)
{
  scope = this;
}

call_scope::~call_scope()
{
  scope = outer;
  delete static_cast<lending *>(state);
}

void *mem_alloc(size_t bytes)
{
  return mxMalloc(bytes);
}

void *mem_realloc(void *p, size_t bytes)
{
  return mxRealloc(p, bytes);
}

void mem_free(void *p)
{
  mxFree(p);
}
