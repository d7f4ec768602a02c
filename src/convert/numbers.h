// Where the converter meets its reading of unquoted words as numbers, which
// a test compares with the standard library's parser on millions of texts.
#ifndef VARKEL_NUMBERS_H
#define VARKEL_NUMBERS_H

// The value of a word that str2double reads plainly wrong: a number of the
// JSON grammar beyond the range of doubles is the infinity of its sign, as
// rounding gives it, not NaN; and "Infinity", which JSON writers give for
// an infinite value, is infinite too. False for any other word.
bool mended_number(const char *s, const char *e, double *out);

// The value that str2double gives, or that mended_number mends, for a word
// whose value is known without the interpreter: a number of the JSON
// grammar (rounded correctly, below the normal range too), "NaN" or "Inf"
// in any case after an optional sign, "Infinity". False for any other word.
bool parse_number(const char *s, const char *e, double *out);

#endif
