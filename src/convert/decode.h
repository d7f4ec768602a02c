// Where the entry points meet the converter.
#ifndef VARKEL_DECODE_H
#define VARKEL_DECODE_H

#include "../host/values.h"

// Ends the call when a text of jslen bytes is too long to tokenize.
void check_length(size_t jslen);

// Tokenizes the text at js, its jslen bytes or those before its first NUL,
// and converts the first value into *out. The converter rewrites the text
// of strings and keys in place: in js when it is `writable` (and then
// NUL-terminated), or else in a copy, made only when a token needs it.
void decode(const char *js, size_t jslen, bool writable, val *out);

#endif
