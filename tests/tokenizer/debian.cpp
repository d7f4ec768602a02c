// Debian's jsmn, unpatched, as the module is built with it: read from the
// system's include folder (this file is compiled without -I).
#include <stddef.h>

#include <vector>

#include "tokenizers.h"

namespace debian {
#define JSMN_STATIC
#define JSMN_PARENT_LINKS
#include <jsmn.h>
#undef JSMN_STATIC
}  // namespace debian

// The patched copy's parser is larger: a wrong include path shows here.
static_assert(sizeof(debian::jsmn_parser) == 3 * sizeof(int), "Debian's jsmn.h expected");
static_assert(sizeof(debian::jsmntok_t) == sizeof(Token), "token layout");

namespace {

class Debian final : public Tokenizer {
 public:
  void init() override
  {
    debian::jsmn_init(&p_);
    tok_.clear();
  }
  void resize(std::size_t n) override { tok_.resize(n, unwritten()); }
  int parse(const char *js, std::size_t len, unsigned num_tokens) override
  {
    return debian::jsmn_parse(&p_, js, len, tok_.data(), num_tokens);
  }
  int count(const char *js, std::size_t len) override
  {
    return debian::jsmn_parse(&p_, js, len, nullptr, 0);
  }
  ParserState state() const override { return {p_.pos, p_.toknext, p_.toksuper}; }
  Token token(std::size_t i) const override
  {
    const debian::jsmntok_t &t = tok_[i];
    return {t.type, t.start, t.end, t.size, t.parent};
  }

 private:
  static debian::jsmntok_t unwritten()
  {
    return {debian::JSMN_OBJECT, -1, -1, 1111, 0};
  }
  debian::jsmn_parser p_{};
  std::vector<debian::jsmntok_t> tok_;
};

}  // namespace

std::unique_ptr<Tokenizer> make_debian()
{
  return std::make_unique<Debian>();
}
