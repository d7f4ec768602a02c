// The converter's one entry, called by the gateway on the first token.
#ifndef VARKEL_CONVERT_H
#define VARKEL_CONVERT_H

#define JSMN_HEADER
#include <jsmn.h>
#undef JSMN_HEADER

#include "mex.h"

// Converts the token subtree that starts at tok into *mx and returns the
// number of tokens that the subtree occupies (0 for an unknown token kind).
int create_struct(char *js, jsmntok_t *tok, mxArray **mx);

#endif
