// Where the entry points meet the converter.
#ifndef VARKEL_DECODE_H
#define VARKEL_DECODE_H

#include "../host/values.h"

// What the name/value pairs after the text ask for; a call without them
// decodes as the conversion rules state.
struct options {
  bool unicode = false;  // \u escapes as UTF-8, not the letter X
  bool strict = false;   // JSON alone, a fault said where it is
  bool lines = false;    // every top-level value, as an array's elements
  int threads = 0;       // to convert with, 0 for as many as pay
};

// The most threads that "Threads" may ask for.
const int max_threads = 64;

// Reads the n arguments that follow the text as name/value pairs; ends the
// call where they are no such list.
options read_options(int n, const val *args);

// Ends the call when a text of jslen bytes is too long to tokenize.
void check_length(size_t jslen);

// Tokenizes the text at js, its jslen bytes or those before its first NUL,
// and converts the first value (with `lines`, every value) into *out. The
// converter rewrites the text of strings and keys in place: in js when it
// is `writable` (and then NUL-terminated), or else in a copy, made only
// when a token needs it. `cut`: the caller's text goes on after the jslen
// bytes, from a NUL on, which strict decoding refuses.
void decode(const char *js, size_t jslen, bool cut, bool writable, const options &o, val *out);

#endif
