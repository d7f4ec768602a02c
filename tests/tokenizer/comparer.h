// Debian's jsmn and the patched copy in src/jsmn run side by side on one
// text, under several schedules of calls: the return codes, every token
// written (also when the result is an error), the parser's pos, toknext and
// toksuper, and the patched parser's depth must agree. The two tokenizers
// are reached through tokenizers.h alone.
#ifndef COMPARER_H
#define COMPARER_H

#include <cstddef>
#include <memory>
#include <string>

#include "tokenizers.h"

// In this order: the schedules of the patched copy alone compare with
// Debian's single call, which the ones before leave; those of the scan are
// the copy's alone with the structural scan in front of it.
enum Schedule {
  ample, doubling, stopped, stack_growth, runs_ample, runs_stopped, strict_json, strict_lines,
  scan_ample, scan_stack_growth, scan_runs_ample, scan_runs_stopped, scan_strict_json, scan_strict_lines,
  counting, schedules
};

class Comparer {
 public:
  // "" when the tokenizers agree under every schedule, else the schedule
  // and what differs. With the module's reader of runs of numbers given to
  // the copy, each run must stand for an array of Debian's whose children
  // are the words of its values, read as the module reads them, and every
  // such array must be a run. With the copy's strict mode on, its notes of
  // faults must leave everything else as it is without them.
  std::string compare(const std::string &text);
  size_t runs = 0;  // read whole in one call, over all texts

 private:
  // Both tokenizers called alike, compared after every call.
  std::string lockstep(const char *js, size_t len, Schedule s);
  // The patched copy alone, with a stack too small, runs read whole, or
  // strict.
  std::string alone(const char *js, size_t len, Schedule s);
  std::string runs_diff(const char *js, size_t len, int r, Schedule s);
  bool number_child(const char *js, unsigned parent, unsigned k, bool logical, double *out) const;
  bool numbers_alone(const char *js, size_t len, unsigned j) const;
  static std::string number(double d);
  // Both tokenizers without a token array.
  std::string count_only(const char *js, size_t len);

  std::unique_ptr<Tokenizer> deb_ = make_debian();
  std::unique_ptr<PatchedTokenizer> pat_ = make_patched();
  std::unique_ptr<PatchedTokenizer> solo_ = make_patched();
  int reference_ = 0;  // Debian's return code from its last call
  // The copy's note of a fault, strict, one value a line or not, where its
  // loop took the text.
  int fault_[3] = {0, 0, 0};
};

// Steps of Debian's walk from the last token up to the container that each
// closing bracket ends, as far as the brackets tell: the open brackets at
// each closing one. Chains of colons lengthen the walk beyond this.
double walk_estimate(const std::string &s);

// The first max bytes of s as a C string literal, with "..." when cut.
std::string escaped(const std::string &s, size_t max);

#endif
