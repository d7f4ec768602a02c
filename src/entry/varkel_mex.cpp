// Entry point of the MEX module: argument checks and the text's extraction.
#include <cstring>

#include "../convert/decode.h"

namespace {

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
  if (nrhs > 1)
    mexErrMsgTxt("Too many input arguments.");
  // One text is a row, or a column as fread gives it; several rows of
  // several characters, or pages, would be lines read down their columns.
  if (!mxIsChar(prhs[0]) || mxGetNumberOfDimensions(prhs[0]) > 2 ||
      (mxGetM(prhs[0]) > 1 && mxGetN(prhs[0]) > 1))
    mexErrMsgTxt("Input must be a string.");

  size_t jslen;
  char *js = get_data(prhs[0], &jslen);
  // The host reclaims what mxMalloc gave when an error ends the call, but not
  // the extracted text: release it on the way out of an error too.
  try {
    decode(js, jslen, true, &plhs[0]);
  } catch (...) {
    mxFree(js);
    throw;
  }
  mxFree(js);
}
