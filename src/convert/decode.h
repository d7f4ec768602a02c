// Where the entry points meet the converter.
#ifndef VARKEL_DECODE_H
#define VARKEL_DECODE_H

#include "../host/values.h"

// Ends the call when a text of jslen bytes is too long to tokenize.
void check_length(size_t jslen);

// Tokenizes the jslen bytes at js (NUL-terminated, rewritten as they are
// converted) and converts the first value into *out.
void decode(char *js, size_t jslen, val *out);

#endif
