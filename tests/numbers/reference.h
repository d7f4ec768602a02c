// What the converter's reading of numbers (src/convert/numbers.h) must give
// for a word, from the C library's strtod.
#ifndef NUMBERS_REFERENCE_H
#define NUMBERS_REFERENCE_H

#include <string>

// The value that parse_number must give for the word t; false for a word
// that it must decline.
bool expected(const std::string &t, double *out);
// The same for mended_number.
bool expected_mended(const std::string &t, double *out);
// "" when parse_number and mended_number give for t what the library gives
// (bit for bit), else a line for each reading that differs.
std::string number_difference(const std::string &t);

#endif
