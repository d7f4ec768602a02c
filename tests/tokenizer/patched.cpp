// The project's patched copy of jsmn, with the structural scan in front of
// it, and the module's reader of runs of numbers that the copy's callback is
// given.
#include <stddef.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

#include "../../src/convert/numbers.h"
#include "tokenizers.h"

// Both in a namespace of their own, the headers that they include taken
// already: Debian's header has the same names.
namespace patched {
#define JSMN_STATIC
#define JSMN_PARENT_LINKS
#include "../../src/jsmn/jsmn.h"
#undef JSMN_STATIC
#include "../../src/jsmn/scan.cpp"
}  // namespace patched

static_assert(sizeof(patched::jsmntok_t) == sizeof(Token), "token layout");

namespace {

class Patched final : public PatchedTokenizer {
 public:
  void init() override
  {
    patched::jsmn_init(&p_);
    scan_ = patched::scan_state();
    scanning_ = false;
    tok_.clear();
    stack_.clear();
    std::free(runs_.values);
    runs_ = {nullptr, 0, 0, grow};
  }
  void read_runs(bool on) override
  {
    p_.read_array = on ? read_array : nullptr;
    p_.read_array_data = this;
  }
  void set_strict(int mode) override { p_.strict = mode; }
  int fault() const override { return p_.fault; }
  void set_scan(bool on) override { scanning_ = on; }
  double run_value(std::size_t k) const override { return runs_.values[k]; }
  ~Patched() override { std::free(runs_.values); }
  void resize(std::size_t n) override { tok_.resize(n, unwritten()); }
  void resize_stack(unsigned n) override
  {
    stack_.resize(n, -7);
    p_.stack = stack_.data();
    p_.stacksize = n;
  }
  int parse(const char *js, std::size_t len, unsigned num_tokens) override
  {
    if (scanning_)
      return patched::scan_parse(&scan_, &p_, js, len, tok_.data(), num_tokens);
    return patched::jsmn_parse(&p_, js, len, tok_.data(), num_tokens);
  }
  int count(const char *js, std::size_t len) override
  {
    return patched::jsmn_parse(&p_, js, len, nullptr, 0);
  }
  ParserState state() const override { return {p_.pos, p_.toknext, p_.toksuper}; }
  unsigned depth() const override { return p_.depth; }
  unsigned stacksize() const override { return p_.stacksize; }
  Token token(std::size_t i) const override
  {
    const patched::jsmntok_t &t = tok_[i];
    return {t.type, t.start, t.end, t.size, t.parent};
  }

 private:
  static patched::jsmntok_t unwritten()
  {
    return {patched::JSMN_ARRAY, -1, -1, 2222, 1};
  }
  // As the module's callback: the run's token takes its type, and its
  // start where its values begin.
  static long read_array(void *data, const char *js, size_t len, unsigned open,
                         patched::jsmntok_t *token)
  {
    number_runs *runs = &static_cast<Patched *>(data)->runs_;
    size_t first = runs->count;
    int count;
    bool logical;
    Patched *self = static_cast<Patched *>(data);
    long close = read_run(js, len, open, runs, &count, &logical, nullptr, self->p_.strict != 0);
    // Strict lines are the tokenizer's to judge where they break inside an
    // array, as the module has them.
    if (close >= 0 && self->p_.strict == 2 && std::memchr(js + open, '\n', close - open)) {
      runs->count = first;
      return -1;
    }
    if (close >= 0) {
      token->type = static_cast<patched::jsmntype_t>(logical ? logical_run_type : run_type);
      token->start = static_cast<int>(first);
      token->size = count;
    }
    return close;
  }
  static bool grow(number_runs *runs)
  {
    size_t room = runs->room ? 2 * runs->room : 1;
    void *p = std::realloc(runs->values, room * sizeof(double));
    if (!p)
      return false;
    runs->values = static_cast<double *>(p);
    runs->room = room;
    return true;
  }
  patched::jsmn_parser p_{};
  patched::scan_state scan_;
  bool scanning_ = false;
  std::vector<patched::jsmntok_t> tok_;
  std::vector<int> stack_;
  number_runs runs_{nullptr, 0, 0, grow};
};

}  // namespace

std::unique_ptr<PatchedTokenizer> make_patched()
{
  return std::make_unique<Patched>();
}
