// The two tokenizers that tokenizer_compare runs side by side: Debian's jsmn
// and the project's patched copy, each compiled in a translation unit of its
// own (their parser structures differ), behind one interface.
#ifndef TOKENIZERS_H
#define TOKENIZERS_H

#include <cstddef>
#include <memory>

// A token with its parent link, as both headers write it.
struct Token {
  int type, start, end, size, parent;
};

// The parser fields that both headers have.
struct ParserState {
  unsigned pos, toknext;
  int toksuper;
};

// A parser with the token array it writes into. Token slots that the parser
// has not written hold a pattern of the tokenizer's own, different for each,
// so that reading one would show as a difference.
class Tokenizer {
 public:
  virtual ~Tokenizer() = default;
  // jsmn_init; the token array (and the stack) is then empty.
  virtual void init() = 0;
  // Makes the token array n records long, keeping those before n, as the
  // module's realloc does.
  virtual void resize(std::size_t n) = 0;
  // jsmn_parse with room for num_tokens tokens (no more than the array).
  virtual int parse(const char *js, std::size_t len, unsigned num_tokens) = 0;
  // jsmn_parse without a token array, which only counts the tokens.
  virtual int count(const char *js, std::size_t len) = 0;
  virtual ParserState state() const = 0;
  virtual Token token(std::size_t i) const = 0;
};

// The patched copy also takes its stack of open containers from the caller,
// and may read arrays of numbers or of booleans whole, as the module does:
// such an array becomes one token of type `run_type` or `logical_run_type`,
// whose size is the number of its values and whose start is where they
// begin among run_value's.
class PatchedTokenizer : public Tokenizer {
 public:
  // Makes the stack n entries long, keeping its contents, and hands it to
  // the parser; call after init.
  virtual void resize_stack(unsigned n) = 0;
  virtual unsigned depth() const = 0;
  virtual unsigned stacksize() const = 0;
  // Whether arrays are offered to the module's reader of runs; call after
  // init. The values' room starts at one value, so that it grows often.
  virtual void read_runs(bool on) = 0;
  // The parser's `strict` (1: JSON, 2: one value a line), which notes
  // faults in fields of its own and must change nothing else; call after
  // init.
  virtual void set_strict(int mode) = 0;
  // The parser's note of a fault.
  virtual int fault() const = 0;
  // Whether the module's structural scan writes the tokens, jsmn's loop
  // where it hands the text back; call after init.
  virtual void set_scan(bool on) = 0;
  virtual double run_value(std::size_t k) const = 0;
};

const int run_type = 5, logical_run_type = 6;

std::unique_ptr<Tokenizer> make_debian();
std::unique_ptr<PatchedTokenizer> make_patched();

#endif
