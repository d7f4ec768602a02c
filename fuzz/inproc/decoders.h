// The interpreter that the in-process fuzzing target embeds, with the three
// modules on its path as a user has them: varkel (the Octave-native
// function), varkel_mex (the MEX module under a name of its own) and
// varkel_reference. Each decode goes through the interpreter's own function
// call, its printed text captured as evalc captures it.
#ifndef FUZZ_DECODERS_H
#define FUZZ_DECODERS_H

#include <string>

#include <octave/oct.h>

// Starts the interpreter with the modules of `folder` (varkel.oct) and of
// `folder`/mex (varkel_mex.mex, varkel_reference.mex) on its path.
void start_interpreter(const std::string &folder);

struct outcome {
  octave_value value;
  std::string printed;  // notices and warnings, as "warning: TEXT\n"
  std::string error;    // without the function's prefix; "" for none
  double seconds = 0;
};

// The options that may follow the text, as bits of a set: each set bit
// adds its name and true.
enum option { unicode = 1, strict = 2, lines = 4 };
const char *const option_names[] = {"Unicode", "Strict", "Lines"};
// The set's names joined by `between`.
std::string names_of(unsigned options, const char *between);

outcome decode_with(const char *fn, const std::string &text, unsigned options = 0);

// The interpreter functions that the modules call ("str2double",
// "cell2mat", "permute") can be shadowed by one that fails: by raising an
// error, or by giving no value.
enum failure { works, raises, gives_nothing };
void set_failing(const std::string &name, failure how);

// "" when a and b are the same value: class, size, complexity and
// sparsity, the bit patterns of doubles (signed zeros, NaN payloads), the
// bytes of logicals and chars, field names in order, and the same down
// every cell and field; else where and how they differ.
std::string value_difference(const octave_value &a, const octave_value &b);
// Ends the process unless value_difference tells apart values that differ
// in each of those respects.
void check_comparison();

// The outcome in one line: "value CLASS DIMS", or the error; the printed
// text escaped after it.
std::string summary(const outcome &o);

#endif
