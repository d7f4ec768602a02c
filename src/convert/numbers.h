// Where the converter meets its number parser, which a test compares with
// the standard library's on millions of texts.
#ifndef VARKEL_NUMBERS_H
#define VARKEL_NUMBERS_H

// Parses a number of the JSON grammar whose value str2double gives as the
// correctly rounded double: a finite one, normal or exactly zero. Anything
// else (overflow, underflow, other spellings) is left to str2double.
bool parse_number(const char *s, const char *e, double *out);

#endif
