// Entry point of the MEX module: argument checks and the text's extraction.
#include <cstring>
#include <vector>

#include "../convert/decode.h"

namespace {

// The text and its length before the first NUL; *cut tells whether the
// char array goes on after it. Only strict decoding reads a text that
// starts with a NUL: it finds the fault there.
char *get_data(const mxArray *mx, bool strict, size_t *jslen, bool *cut)
{
  char *js = mxArrayToString(mx);
  if (!js)
    mexErrMsgTxt("mxArrayToString()");
  *jslen = strlen(js);
  *cut = *jslen < mxGetNumberOfElements(mx);
  if (*jslen == 0 && !(strict && *cut)) {
    mxFree(js);
    mexErrMsgTxt("Empty JSON.");
  }
  return js;
}

}  // namespace

// The entry point is exported beside the tokenizer's two functions, where
// the build hides everything else.
#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
  if (nrhs == 0)
    mexErrMsgTxt("Not enough input arguments.");
  // One text is a row, or a column as fread gives it; several rows of
  // several characters, or pages, would be lines read down their columns.
  if (!mxIsChar(prhs[0]) || mxGetNumberOfDimensions(prhs[0]) > 2 ||
      (mxGetM(prhs[0]) > 1 && mxGetN(prhs[0]) > 1))
    mexErrMsgTxt("Input must be a string.");
  std::vector<mxArray *> rest(nrhs - 1);
  for (int i = 1; i < nrhs; ++i)
    rest[i - 1] = const_cast<mxArray *>(prhs[i]);
  options o = read_options(nrhs - 1, rest.data());

  size_t jslen;
  bool cut;
  char *js = get_data(prhs[0], o.strict, &jslen, &cut);
  // The host reclaims what mxMalloc gave when an error ends the call, but not
  // the extracted text: release it on the way out of an error too.
  try {
    decode(js, jslen, cut, true, o, &plhs[0]);
  } catch (...) {
    mxFree(js);
    throw;
  }
  mxFree(js);
}
