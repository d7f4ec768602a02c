// Where the converter and the tokenizing meet their reading of unquoted
// words as numbers, which a test compares with the C library's parser on
// millions of texts.
#ifndef VARKEL_NUMBERS_H
#define VARKEL_NUMBERS_H

#include <cstddef>

// The value of a word that str2double reads plainly wrong in some release
// of the interpreter: a number of the JSON grammar beyond the range of
// doubles is the infinity of its sign, as rounding gives it, not NaN; one
// below half the smallest double is the zero of its sign, not an infinity;
// and "Infinity" in any case, which JSON writers give for an infinite
// value, is infinite, not NaN. False for any other word.
bool mended_number(const char *s, const char *e, double *out);

// The value of a number of the JSON grammar, rounded correctly: an
// infinity beyond the largest double, a zero below the smallest. False for
// any other word.
bool json_number(const char *s, const char *e, double *out);

// The value that str2double gives, or that mended_number mends, for a word
// whose value is known without the interpreter: a number of the JSON
// grammar (rounded correctly, below the normal range too), "NaN" or "Inf"
// in any case after an optional sign, "Infinity" in any case. False for any
// other word.
bool parse_number(const char *s, const char *e, double *out);

// The values of the arrays read whole while tokenizing, one after another,
// in room that `grow` enlarges when it is full; false when it cannot.
struct number_runs {
  double *values;
  size_t count, room;
  bool (*grow)(number_runs *runs);
  // Arrays left to the reading of any number after one whose first number
  // was long, as rows of long decimals are.
  int long_rows = 0;
};

// The array whose opening bracket is at js[open], when the tokenizer would
// give it only unquoted elements (at least one) that parse_number reads or
// that start with "n", a null, or else only unquoted elements that start
// with "t" or "f", booleans: their values (NaN for a null, 1 for true, 0
// for false) are appended to *runs, *count receives their number, *logical
// whether they are booleans, and the result is the position of the closing
// bracket. For any other array, one that the text leaves open, one
// after which a colon comes before the next token, or one whose values
// find no room, -1, with the values of *runs as they were and in *count the
// elements read before the array proved no run. The elements are told apart, and ended, as the
// tokenizer tells and ends its unquoted tokens. `len` bytes of js are text.
// `pause`, when given, is called every few thousand elements: it may end
// the reading by throwing. With `strict`, only an array of JSON's grammar
// is a run: its numbers, true, false and null as JSON writes them, one
// comma between elements and none after the last.
long read_run(const char *js, size_t len, size_t open, number_runs *runs, int *count,
              bool *logical, void (*pause)(), bool strict = false);

#endif
