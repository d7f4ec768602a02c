// Entry point of the Octave-native function: argument checks, and the text
// handed over where the argument holds it.
#include <climits>
#include <cstring>

#include <octave/oct.h>
#include <octave/ov-str-mat.h>

#include "../convert/decode.h"
#include "varkel_help.h"

// The function's installer, which Octave looks up by name, is exported.
#pragma GCC visibility push(default)
DEFUN_DLD(varkel, args, , VARKEL_HELP)
{
  int nargs = args.length();
  if (nargs == 0)
    fail("Not enough input arguments.");
  if (!args(0).is_string())
    fail("Input must be a string.");

  // The characters, read in place where the value is a char array, as
  // every string is. The tokenizer stops at the first NUL; a text too long
  // for it counts up to there.
  const octave_value &arg = args(0);
  int type = arg.type_id();
  bool chars = type == octave_char_matrix_str::static_type_id() ||
               type == octave_char_matrix_sq_str::static_type_id();
  charNDArray text;
  if (!chars)
    text = arg.char_array_value();
  const charNDArray &held =
      chars ? static_cast<const octave_char_matrix_str *>(arg.internal_rep())->matrix_ref() : text;
  // One text is a row, or a column as fread gives it; several rows of
  // several characters, or pages, would be lines read down their columns.
  if (held.ndims() > 2 || (held.rows() > 1 && held.cols() > 1))
    fail("Input must be a string.");
  options o;
  if (nargs > 1) {
    Array<octave_value> rest = args.array_value();
    o = read_options(nargs - 1, rest.data() + 1);
  }
  const char *data = held.data();
  size_t jslen = held.numel();
  bool cut = false;
  if (jslen > INT_MAX) {
    const char *nul = static_cast<const char *>(memchr(data, '\0', jslen));
    cut = nul;
    jslen = nul ? nul - data : jslen;
  }
  if (jslen == 0)
    fail("Empty JSON.");
  check_length(jslen);

  octave_value v;
  decode(data, jslen, cut, false, o, &v);
  return ovl(v);
}
#pragma GCC visibility pop

/*
A few checks of each kind of value, the duplicate-key warning, an error and
the options: the package's own tests, which `test varkel` runs once it is
installed.

%!assert (varkel ('{"a": 1, "b": [1, 2], "c": "caf\u00e9"}'), struct ('a', 1, 'b', [1; 2], 'c', 'cafX'))
%!assert (varkel ('[[1, 2], [3, 4]]'), [1 2; 3 4])
%!assert (varkel ('[true, false, true]'), [true; false; true])
%!assert (varkel ('[1, null, 3]'), [1; NaN; 3])
%!assert (varkel ('[{"n": 1}, {"n": 2}]'), struct ('n', {1; 2}))
%!assert (varkel ('["x", 1, null]'), {'x'; 1; []})
%!assert (varkel ('{"first name": "Ada", "2nd": true}'), struct ('firstName', 'Ada', 'x2nd', true))
%!warning <Duplicate key.> assert (varkel ('{"a": 1, "a": 2}'), struct ('a', 2));
%!error <varkel: Invalid or incomplete JSON.> varkel ('[1, 2')
%!assert (varkel ('["caf\u00e9", "\ud83d\ude00"]', 'Unicode', true), {'café'; char([240 159 152 128])})
%!assert (varkel (sprintf ('{"n": 1}\n\n{"n": 2}\n'), 'Lines', true, 'Strict', true), struct ('n', {1; 2}))
%!error <varkel: Invalid JSON at line 2, column 8 \(byte 10\): trailing comma before "}"> varkel (sprintf ('[\n{"a": 1,}]'), 'Strict', true)
%!error <varkel: Unknown option "Foo"> varkel ('1', 'Foo', true)
*/
