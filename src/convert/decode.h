// Where the entry points meet the converter.
#ifndef VARKEL_DECODE_H
#define VARKEL_DECODE_H

#include "../host/values.h"

// Tokenizes the jslen bytes at js (NUL-terminated, rewritten as they are
// converted) and converts the first value into *out.
void decode(char *js, size_t jslen, val *out);

#endif
