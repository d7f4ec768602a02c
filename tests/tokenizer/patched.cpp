// The project's patched copy of jsmn.
#include <stddef.h>

#include <vector>

#include "tokenizers.h"

namespace patched {
#define JSMN_STATIC
#define JSMN_PARENT_LINKS
#include "../../src/jsmn/jsmn.h"
#undef JSMN_STATIC
}  // namespace patched

static_assert(sizeof(patched::jsmntok_t) == sizeof(Token), "token layout");

namespace {

class Patched final : public PatchedTokenizer {
 public:
  void init() override
  {
    patched::jsmn_init(&p_);
    tok_.clear();
    stack_.clear();
  }
  void resize(std::size_t n) override { tok_.resize(n, unwritten()); }
  void resize_stack(unsigned n) override
  {
    stack_.resize(n, -7);
    p_.stack = stack_.data();
    p_.stacksize = n;
  }
  int parse(const char *js, std::size_t len, unsigned num_tokens) override
  {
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
  patched::jsmn_parser p_{};
  std::vector<patched::jsmntok_t> tok_;
  std::vector<int> stack_;
};

}  // namespace

std::unique_ptr<PatchedTokenizer> make_patched()
{
  return std::make_unique<Patched>();
}
