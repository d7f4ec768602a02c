// Entry point of the Octave-native function: argument checks and a writable
// copy of the text, which the converter decodes in place.
#include <cstring>
#include <memory>

#include <octave/oct.h>

#include "../convert/decode.h"
#include "varkel_help.h"

// The function's installer, which Octave looks up by name, is exported.
#pragma GCC visibility push(default)
DEFUN_DLD (varkel, args, , VARKEL_HELP)
{
  if (args.length () == 0)
    fail ("Not enough input arguments.");
  if (args.length () > 1)
    fail ("Too many input arguments.");
  if (! args(0).is_string ())
    fail ("Input must be a string.");

  // The characters in column-major order, up to the first NUL.
  charNDArray text = args(0).char_array_value ();
  size_t n = text.numel ();
  std::unique_ptr<char, void (*) (void *)> js (static_cast<char *> (mem_alloc (n + 1)), mem_free);
  if (! js)
    fail ("mxArrayToString()");
  memcpy (js.get (), text.data (), n);
  js.get ()[n] = '\0';
  size_t jslen = strlen (js.get ());
  if (jslen == 0)
    fail ("Empty JSON.");

  octave_value v;
  decode (js.get (), jslen, &v);
  return ovl (v);
}
#pragma GCC visibility pop
