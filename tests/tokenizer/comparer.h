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

// In this order: the stack's schedule compares with Debian's single call.
enum Schedule { ample, stack_growth, doubling, stopped, counting, schedules };

class Comparer {
 public:
  // "" when the tokenizers agree under every schedule, else the schedule
  // and what differs.
  std::string compare(const std::string &text);

 private:
  // Both tokenizers called alike, compared after every call.
  std::string lockstep(const char *js, size_t len, Schedule s);
  // The patched copy alone, with a stack too small, against Debian's
  // single call.
  std::string grow_stack(const char *js, size_t len);
  // Both tokenizers without a token array.
  std::string count_only(const char *js, size_t len);

  std::unique_ptr<Tokenizer> deb_ = make_debian();
  std::unique_ptr<PatchedTokenizer> pat_ = make_patched();
  std::unique_ptr<PatchedTokenizer> solo_ = make_patched();
  int reference_ = 0;  // Debian's return code from its last call
};

// Steps of Debian's walk from the last token up to the container that each
// closing bracket ends, as far as the brackets tell: the open brackets at
// each closing one. Chains of colons lengthen the walk beyond this.
double walk_estimate(const std::string &s);

// The first max bytes of s as a C string literal, with "..." when cut.
std::string escaped(const std::string &s, size_t max);

#endif
