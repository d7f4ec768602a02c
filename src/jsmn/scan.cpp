// The structural scan in front of jsmn (scan.h). Two stages, as parsers
// that read JSON many bytes at a time have it: the first classifies the
// bytes of 64-byte blocks at once (quotes, backslashes, blanks, brackets,
// colons and commas), tells which quotes are escaped and which bytes lie in
// strings, and keeps the positions of what tokenizing turns on: every
// unescaped quote, every bracket, colon and comma outside strings, and the
// first byte of every unquoted word. The second walks those positions and
// writes jsmn's tokens, step for step as jsmn_parse's loop would, keeping
// its open containers, its `toksuper` and its notes of JSON's grammar.
// Anything that is not plain JSON (a missing or doubled separator, a word
// where a key is due, a bad escape, a byte that jsmn refuses) hands the
// parser to jsmn's loop at the byte where both stand.
#define JSMN_HEADER
#include "jsmn.h"
#undef JSMN_HEADER

#include "scan.h"

#include <cstdlib>
#include <cstring>

// The walk's steps inlined, and the scan's loops with all they call: a
// step that stays a call keeps the walk's fields in memory. The eight
// positions written at a time unrolled, without a branch between them.
#if defined(__GNUC__)
#define SCAN_INLINE __attribute__((always_inline))
#define SCAN_FLATTEN __attribute__((flatten))
#define SCAN_UNROLL _Pragma("GCC unroll 8")
#else
#define SCAN_INLINE
#define SCAN_FLATTEN
#define SCAN_UNROLL
#endif

// The ways of the x86-64 processors need GCC's or Clang's choice of the
// instructions by function; any other compiler builds the portable way.
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
#include <immintrin.h>
#define SCAN_X86 1
#endif

namespace {

// What a block's bytes are, one bit per byte, byte 0 the lowest.
struct block_bits {
  uint64_t quote, backslash, blank, op, control, high;  // control: below 0x20; high: from 0x80
};

// The high bit of each byte of w that is c.
inline uint64_t bytes_of(uint64_t w, unsigned char c)
{
  const uint64_t low = 0x7f7f7f7f7f7f7f7fULL;
  uint64_t x = w ^ (0x0101010101010101ULL * c);
  return ~(((x & low) + low) | x | low);
}

// The high bits of the bytes gathered into eight bits, byte 0 the lowest.
inline uint64_t gathered(uint64_t high)
{
  return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

// Eight bytes a step, on any processor.
inline void classify_portable(const char *p, block_bits *b)
{
  *b = block_bits{};
  for (int k = 0; k < 8; ++k) {
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p + 8 * k);
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
      w = w << 8 | u[i];
    int at = 8 * k;
    b->quote |= gathered(bytes_of(w, '"')) << at;
    b->backslash |= gathered(bytes_of(w, '\\')) << at;
    b->blank |= gathered(bytes_of(w, ' ') | bytes_of(w, '\t') | bytes_of(w, '\n') | bytes_of(w, '\r')) << at;
    b->op |= gathered(bytes_of(w, '{') | bytes_of(w, '}') | bytes_of(w, '[') | bytes_of(w, ']') |
                      bytes_of(w, ':') | bytes_of(w, ',')) << at;
    b->control |= gathered(bytes_of(w & 0xe0e0e0e0e0e0e0e0ULL, 0)) << at;
    b->high |= gathered((w & 0x8080808080808080ULL) | bytes_of(w, 0x7f)) << at;
  }
}

#ifdef SCAN_X86
// Sixteen bytes a step, on every x86-64 processor.
inline void classify_sse2(const char *p, block_bits *b)
{
  *b = block_bits{};
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  const __m128i lbrace = _mm_set1_epi8('{'), rbrace = _mm_set1_epi8('}'), lbracket = _mm_set1_epi8('['),
                rbracket = _mm_set1_epi8(']'), colon = _mm_set1_epi8(':'), comma = _mm_set1_epi8(',');
  const __m128i high3 = _mm_set1_epi8(static_cast<char>(0xe0)), zero = _mm_setzero_si128(),
                del = _mm_set1_epi8(0x7f);
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    auto bits = [v](__m128i c) { return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))); };
    int at = 16 * k;
    b->quote |= bits(quote) << at;
    b->backslash |= bits(backslash) << at;
    __m128i bl = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                              _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    b->blank |= static_cast<uint64_t>(_mm_movemask_epi8(bl)) << at;
    __m128i op = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lbrace), _mm_cmpeq_epi8(v, rbrace)),
                              _mm_or_si128(_mm_cmpeq_epi8(v, lbracket), _mm_cmpeq_epi8(v, rbracket)));
    op = _mm_or_si128(op, _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, comma)));
    b->op |= static_cast<uint64_t>(_mm_movemask_epi8(op)) << at;
    b->control |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high3), zero))) << at;
    b->high |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, del)))) << at;
  }
}

// Thirty-two bytes a step, where the processor has AVX2. Brackets, colons,
// commas and blanks are told by the bits that both nibbles of a byte look
// up: each class of byte has bits of its own, set in the entries of its
// low and of its high nibbles alone.
__attribute__((target("avx2"))) inline void classify_avx2(const char *p, block_bits *b)
{
  // Bits 0-3: { and }, [ and ], :, the comma; 4: the space; 5: tab, LF, CR.
  const __m256i low = _mm256_setr_epi8(16, 0, 0, 0, 0, 0, 0, 0, 0, 32, 4 | 32, 1 | 2, 8, 1 | 2 | 32, 0, 0,
                                       16, 0, 0, 0, 0, 0, 0, 0, 0, 32, 4 | 32, 1 | 2, 8, 1 | 2 | 32, 0, 0);
  const __m256i high = _mm256_setr_epi8(32, 0, 8 | 16, 4, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                        32, 0, 8 | 16, 4, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f), op_bits = _mm256_set1_epi8(15),
                blank_bits = _mm256_set1_epi8(48), zero = _mm256_setzero_si256();
  const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'),
                high3 = _mm256_set1_epi8(static_cast<char>(0xe0)), del = _mm256_set1_epi8(0x7f);
  __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  __m256i c0 = _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v0, nibble)),
                                _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v0, 4), nibble)));
  __m256i c1 = _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v1, nibble)),
                                _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble)));
#define bits(m0, m1)                                                         \
  (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m0))) | \
   static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32)
  b->quote = bits(_mm256_cmpeq_epi8(v0, quote), _mm256_cmpeq_epi8(v1, quote));
  b->backslash = bits(_mm256_cmpeq_epi8(v0, backslash), _mm256_cmpeq_epi8(v1, backslash));
  b->op = ~bits(_mm256_cmpeq_epi8(_mm256_and_si256(c0, op_bits), zero),
                _mm256_cmpeq_epi8(_mm256_and_si256(c1, op_bits), zero));
  b->blank = ~bits(_mm256_cmpeq_epi8(_mm256_and_si256(c0, blank_bits), zero),
                   _mm256_cmpeq_epi8(_mm256_and_si256(c1, blank_bits), zero));
  b->control = bits(_mm256_cmpeq_epi8(_mm256_and_si256(v0, high3), zero),
                    _mm256_cmpeq_epi8(_mm256_and_si256(v1, high3), zero));
  b->high = bits(_mm256_or_si256(v0, _mm256_cmpeq_epi8(v0, del)), _mm256_or_si256(v1, _mm256_cmpeq_epi8(v1, del)));
#undef bits
}

// Each bit set to the parity of the bits set up to it, itself included: a
// carry-less multiplication by all ones.
__attribute__((target("pclmul"))) inline uint64_t prefix_parity_clmul(uint64_t x)
{
  return static_cast<uint64_t>(
      _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0)));
}
#endif

typedef void (*scanner)(scan_state *, const char *, size_t);
typedef chunk_summary (*summarizer)(const char *, size_t, size_t);
typedef chunk_marks (*marker)(const char *, size_t, size_t, bool, long, long);
void scan_portable(scan_state *s, const char *js, size_t len);
chunk_summary summary_portable(const char *js, size_t begin, size_t end);
chunk_marks marks_portable(const char *js, size_t begin, size_t end, bool in_string, long depth, long want);
#ifdef SCAN_X86
void scan_avx2(scan_state *s, const char *js, size_t len);
void scan_sse2(scan_state *s, const char *js, size_t len);
chunk_summary summary_avx2(const char *js, size_t begin, size_t end);
chunk_summary summary_sse2(const char *js, size_t begin, size_t end);
chunk_marks marks_avx2(const char *js, size_t begin, size_t end, bool in_string, long depth, long want);
chunk_marks marks_sse2(const char *js, size_t begin, size_t end, bool in_string, long depth, long want);
#endif

struct way {
  const char *name;
  scanner scan;
  summarizer summary;
  marker marks;
};

// The fastest way the processor has, or the slower one that VARKEL_SCAN
// names (for tests of the others).
way chosen_way()
{
  way ways[] = {
#ifdef SCAN_X86
      {"avx2", scan_avx2, summary_avx2, marks_avx2},
      {"sse2", scan_sse2, summary_sse2, marks_sse2},
#endif
      {"portable", scan_portable, summary_portable, marks_portable},
  };
  size_t first = 0;
#ifdef SCAN_X86
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt") || !__builtin_cpu_supports("bmi") ||
      !__builtin_cpu_supports("pclmul"))
    first = 1;
#endif
  const char *asked = std::getenv("VARKEL_SCAN");
  for (size_t i = first; asked && i < sizeof ways / sizeof *ways; ++i)
    if (!std::strcmp(asked, ways[i].name))
      return ways[i];
  return ways[first];
}

const way the_way = chosen_way();

// The place of the lowest bit set, and of the highest; x is not 0.
inline int lowest(uint64_t x)
{
#if defined(__GNUC__)
  return __builtin_ctzll(x);
#else
  int n = 0;
  for (; !(x & 1); x >>= 1)
    ++n;
  return n;
#endif
}

inline int highest(uint64_t x)
{
#if defined(__GNUC__)
  return 63 - __builtin_clzll(x);
#else
  int n = 63;
  for (; !(x >> 63); x <<= 1)
    --n;
  return n;
#endif
}

// Each bit set to the parity of the bits set up to it, itself included.
inline uint64_t prefix_parity(uint64_t x)
{
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The bytes that a backslash escapes, the first taken as escaped where the
// block before ended in an odd run of backslashes (*carry), which is set
// again for the next block.
inline uint64_t escaped_bytes(uint64_t backslash, uint64_t *carry)
{
  const uint64_t even = 0x5555555555555555ULL, odd = ~even;
  uint64_t b = backslash & ~*carry;
  uint64_t starts = b & ~(b << 1);
  // A run's first bit added to it carries one past its last: there, a
  // run of odd length ends on the parity other than its start's.
  uint64_t after_even = (b + (starts & even)) & ~b, after_odd = (b + (starts & odd)) & ~b;
  uint64_t escaped = (after_even & odd) | (after_odd & even) | *carry;
  int run = ~b == 0 ? 64 : b >> 63 ? 63 - highest(~b) : 0;
  *carry = run & 1;
  return escaped;
}

// Escapes in strings that jsmn takes as they are: the letters of the short
// escapes, and \u before four hexadecimal digits; the first other, which
// is jsmn's loop's to refuse, is kept.
void check_escapes(scan_state *s, const char *js, size_t len, size_t base, uint64_t escaped)
{
  for (uint64_t e = escaped; e && s->bad_escape == SIZE_MAX; e &= e - 1) {
    size_t at = base + lowest(e);
    char c = js[at];
    bool ok = c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
    if (c == 'u') {
      ok = at + 4 < len;
      for (int i = 1; ok && i <= 4; ++i) {
        char h = js[at + i];
        ok = (h >= '0' && h <= '9') || ((h | 32) >= 'a' && (h | 32) <= 'f');
      }
    }
    if (!ok)
      s->bad_escape = at - 1;
  }
}

// Scans the next batch of blocks, from s->scanned on, into s->at, each
// block's bytes classified by `classify`, the bits of its positions
// counted by `count`, the bytes in strings told by `parity`. What a block
// leaves open goes to the next in registers.
template <void (*classify)(const char *, block_bits *), int (*count)(uint64_t), uint64_t (*parity)(uint64_t)>
inline void scan_blocks_by(scan_state *s, const char *js, size_t len)
{
  uint64_t in_string = s->in_string, carry = s->escaped, word_carry = s->word;
  size_t base = s->scanned, n = 0;
  uint32_t *out = s->at;
  uint64_t odd = 0;  // bytes of words that jsmn refuses
  block_bits b;
  uint64_t valid;
  // One block of the text from base, its bytes from `valid` on no part of
  // it: its positions to out, what it leaves open to the next.
#define SCAN_BLOCK()                                                                               \
  {                                                                                                \
    uint64_t escaped = carry;                                                                      \
    carry = 0;                                                                                     \
    if (b.backslash) {                                                                             \
      carry = escaped;                                                                             \
      escaped = escaped_bytes(b.backslash & valid, &carry);                                        \
    }                                                                                              \
    uint64_t quotes = b.quote & ~escaped & valid;                                                  \
    uint64_t in = parity(quotes) ^ in_string;                                                      \
    in_string = 0 - (in >> 63);                                                                    \
    if (escaped & in & valid)                                                                      \
      check_escapes(s, js, len, base, escaped & in & valid);                                       \
    if ((b.control & in & valid) && s->control == SIZE_MAX)                                        \
      s->control = base + lowest(b.control & in & valid);                                          \
    uint64_t word = ~(b.blank | b.op | b.quote) & ~in & valid;                                     \
    /* A quote that a backslash escapes outside strings is a byte of a word                     */ \
    /* to jsmn, which the scan did not take for one.                                             */ \
    odd |= (((b.control & ~b.blank) | b.high) & word) | (b.quote & escaped & ~in & valid);        \
    uint64_t found = ((b.op & ~in) | quotes | (word & ~(word << 1 | word_carry))) & valid;        \
    word_carry = word >> 63;                                                                       \
    /* Eight positions at a time, past the end of those found where they                       */ \
    /* are fewer (the room allows it): a block takes one branch but where                      */ \
    /* it has many positions.                                                                   */ \
    int m = count(found);                                                                          \
    uint32_t *o = out + n, b32 = static_cast<uint32_t>(base);                                      \
    for (int i = 0; i < m; i += 8, o += 8)                                                         \
      SCAN_UNROLL for (int j = 0; j < 8; ++j) {                                                    \
        o[j] = b32 + static_cast<uint32_t>(lowest(found | (1ULL << 63)));                          \
        found &= found - 1;                                                                        \
      }                                                                                            \
    n += m;                                                                                        \
  }
  size_t k = 0;
  for (; k < s->blocks && len - base >= 64; ++k, base += 64) {
    classify(js + base, &b);
    valid = ~0ULL;
    // A NUL ends the text, as it ends jsmn's loop.
    for (uint64_t ctl = b.control & ~b.blank; ctl; ctl &= ctl - 1) {
      int i = lowest(ctl);
      if (js[base + i] == '\0') {
        valid = i ? ~0ULL >> (64 - i) : 0;
        s->ended = true;
        s->end = base + i;
        break;
      }
    }
    SCAN_BLOCK()
    if (s->ended)
      break;
  }
  if (!s->ended && k < s->blocks) {
    // The last block, made whole with blanks.
    size_t left = len - base;
    char pad[64];
    std::memset(pad, ' ', sizeof pad);
    std::memcpy(pad, js + base, left);
    classify(pad, &b);
    valid = left ? ~0ULL >> (64 - left) : 0;
    s->ended = true;
    s->end = len;
    for (uint64_t ctl = b.control & ~b.blank & valid; ctl; ctl &= ctl - 1) {
      int i = lowest(ctl);
      if (js[base + i] == '\0') {
        valid = i ? ~0ULL >> (64 - i) : 0;
        s->end = base + i;
        break;
      }
    }
    SCAN_BLOCK()
  }
#undef SCAN_BLOCK
  s->in_string = in_string;
  s->escaped = carry;
  s->word = word_carry;
  s->scanned = s->ended ? s->end : base;
  s->count = n;
  s->next = 0;
  s->odd = odd != 0;
  s->blocks = s->blocks * 2 < scan_blocks ? s->blocks * 2 : scan_blocks;
}

// The blocks of js[begin, end), each classified by `classify`, handed to
// `each` with the bits of the bytes that are the text's (the last block
// made whole with blanks) and the unescaped quotes, the chunk starting
// after no backslash; `each` returns false to stop.
template <void (*classify)(const char *, block_bits *), typename F>
inline void for_blocks(const char *js, size_t begin, size_t end, F each)
{
  uint64_t carry = 0;
  block_bits b;
  auto one = [&](size_t base, uint64_t valid) SCAN_INLINE {
    uint64_t escaped = carry;
    carry = 0;
    if (b.backslash) {
      carry = escaped;
      escaped = escaped_bytes(b.backslash & valid, &carry);
    }
    return each(base, valid, b, b.quote & ~escaped & valid);
  };
  size_t base = begin;
  for (; end - base >= 64; base += 64) {
    classify(js + base, &b);
    if (!one(base, ~0ULL))
      return;
  }
  if (base < end) {
    char pad[64];
    std::memset(pad, ' ', sizeof pad);
    std::memcpy(pad, js + base, end - base);
    classify(pad, &b);
    one(base, ~0ULL >> (64 - (end - base)));
  }
}

// The depth that the bracket c adds: 1, -1 or 0.
inline int bracket(char c)
{
  return c == '[' || c == '{' ? 1 : c == ']' || c == '}' ? -1 : 0;
}

template <void (*classify)(const char *, block_bits *), int (*count)(uint64_t), uint64_t (*parity)(uint64_t)>
inline chunk_summary summary_by(const char *js, size_t begin, size_t end)
{
  chunk_summary c{false, 0, 0, 0, 0, false};
  uint64_t in_string = 0;
  for_blocks<classify>(js, begin, end, [&](size_t base, uint64_t valid, const block_bits &b, uint64_t quotes) SCAN_INLINE {
    uint64_t in = parity(quotes) ^ in_string;
    in_string = 0 - (in >> 63);
    c.odd_quotes ^= count(quotes) & 1;
    for (uint64_t ctl = b.control & ~b.blank & valid; ctl; ctl &= ctl - 1)
      c.nul |= js[base + lowest(ctl)] == '\0';
    for (uint64_t ops = b.op & valid; ops; ops &= ops - 1) {
      int i = lowest(ops);
      int w = bracket(js[base + i]);
      if (!w)
        continue;
      if (in >> i & 1) {
        c.in_change += w;
        c.in_lowest = c.in_change < c.in_lowest ? c.in_change : c.in_lowest;
      } else {
        c.out_change += w;
        c.out_lowest = c.out_change < c.out_lowest ? c.out_change : c.out_lowest;
      }
    }
    return true;
  });
  return c;
}

template <void (*classify)(const char *, block_bits *), uint64_t (*parity)(uint64_t)>
inline chunk_marks marks_by(const char *js, size_t begin, size_t end, bool in_string, long depth, long want)
{
  chunk_marks m{{SIZE_MAX, SIZE_MAX}, SIZE_MAX};
  uint64_t carry = in_string ? ~0ULL : 0;
  int commas = 0;
  for_blocks<classify>(js, begin, end, [&](size_t base, uint64_t valid, const block_bits &b, uint64_t quotes) SCAN_INLINE {
    uint64_t in = parity(quotes) ^ carry;
    carry = 0 - (in >> 63);
    for (uint64_t ops = b.op & ~in & valid; ops; ops &= ops - 1) {
      size_t at = base + lowest(ops);
      char c = js[at];
      if (c == ',') {
        if (depth == want && commas < 2)
          m.comma[commas++] = at;
        continue;
      }
      int w = bracket(c);
      if (w < 0 && depth == want) {
        m.close = at;
        return false;
      }
      depth += w;
    }
    return true;
  });
  return m;
}

inline int count_portable(uint64_t x)
{
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

#ifdef SCAN_X86
__attribute__((target("popcnt"))) inline int count_popcnt(uint64_t x)
{
  return __builtin_popcountll(x);
}

__attribute__((target("avx2,popcnt,bmi,pclmul"), flatten)) void scan_avx2(scan_state *s, const char *js, size_t len)
{
  scan_blocks_by<classify_avx2, count_popcnt, prefix_parity_clmul>(s, js, len);
}

SCAN_FLATTEN void scan_sse2(scan_state *s, const char *js, size_t len)
{
  scan_blocks_by<classify_sse2, count_portable, prefix_parity>(s, js, len);
}

__attribute__((target("avx2,popcnt,bmi,pclmul"), flatten)) chunk_summary summary_avx2(const char *js, size_t begin,
                                                                                    size_t end)
{
  return summary_by<classify_avx2, count_popcnt, prefix_parity_clmul>(js, begin, end);
}

SCAN_FLATTEN chunk_summary summary_sse2(const char *js, size_t begin, size_t end)
{
  return summary_by<classify_sse2, count_portable, prefix_parity>(js, begin, end);
}

__attribute__((target("avx2,popcnt,bmi,pclmul"), flatten)) chunk_marks marks_avx2(const char *js, size_t begin,
                                                                                size_t end, bool in_string,
                                                                                long depth, long want)
{
  return marks_by<classify_avx2, prefix_parity_clmul>(js, begin, end, in_string, depth, want);
}

SCAN_FLATTEN chunk_marks marks_sse2(const char *js, size_t begin, size_t end, bool in_string, long depth, long want)
{
  return marks_by<classify_sse2, prefix_parity>(js, begin, end, in_string, depth, want);
}
#endif

SCAN_FLATTEN void scan_portable(scan_state *s, const char *js, size_t len)
{
  scan_blocks_by<classify_portable, count_portable, prefix_parity>(s, js, len);
}

SCAN_FLATTEN chunk_summary summary_portable(const char *js, size_t begin, size_t end)
{
  return summary_by<classify_portable, count_portable, prefix_parity>(js, begin, end);
}

SCAN_FLATTEN chunk_marks marks_portable(const char *js, size_t begin, size_t end, bool in_string, long depth,
                                        long want)
{
  return marks_by<classify_portable, prefix_parity>(js, begin, end, in_string, depth, want);
}

}  // namespace

const char *scan_kind()
{
  return the_way.name;
}

chunk_summary scan_chunk(const char *js, size_t begin, size_t end)
{
  return the_way.summary(js, begin, end);
}

chunk_marks scan_marks(const char *js, size_t begin, size_t end, bool in_string, long depth, long want)
{
  return the_way.marks(js, begin, end, in_string, depth, want);
}

namespace {

// A byte of an unquoted word, to jsmn: 0 in the word, 1 the byte that ends
// it (a NUL ends the text), 2 what makes it jsmn's loop's to read: a byte
// that jsmn refuses, or a quote or an opening bracket, which the scan
// found for one of its own.
struct word_bytes {
  unsigned char of[256];
  constexpr word_bytes() : of()
  {
    for (int c = 0; c < 256; ++c)
      of[c] = c < 32 || c >= 127 ? 2 : 0;
    const char ends[] = ":\t\r\n ,]}";
    for (const char *e = ends; *e; ++e)
      of[static_cast<unsigned char>(*e)] = 1;
    of[0] = 1;
    of[static_cast<unsigned char>('"')] = of[static_cast<unsigned char>('[')] = of[static_cast<unsigned char>('{')] = 2;
  }
};
constexpr word_bytes word_byte;

inline bool blank(char c)
{
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Whether jsmn's strict notes take the word of n bytes at w: true, false,
// null, or a start as a number's.
bool strict_word(const char *w, size_t n)
{
  switch (*w) {
    case 't': return n == 4 && !std::memcmp(w, "true", 4);
    case 'f': return n == 5 && !std::memcmp(w, "false", 5);
    case 'n': return n == 4 && !std::memcmp(w, "null", 4);
    default: return *w == '-' || (*w >= '0' && *w <= '9');
  }
}

}  // namespace

int scan_parse(scan_state *s, jsmn_parser *parser, const char *js, size_t len, jsmntok_t *tokens,
               unsigned int num_tokens)
{
  if (s->handed || !tokens)
    return jsmn_parse(parser, js, len, tokens, num_tokens);
  // The parser's fields in registers while tokens are written. What JSON's
  // grammar takes next is where the walk below stands; jsmn keeps it
  // itself (`expect`) only when strict.
  const int strict = parser->strict;
  unsigned int toknext = parser->toknext, depth = parser->depth;
  int toksuper = parser->toksuper, expect = strict ? parser->expect : s->expect;
  int *stack = parser->stack;
  const unsigned int stacksize = parser->stacksize;
  size_t root = s->root, root_end = s->root_end;
  const uint32_t *at = s->at + s->next, *stop = s->at + s->count;
  size_t p = s->next < s->count ? *at : s->scanned;
  char c = 0;
  bool in_object = depth > 0 && tokens[stack[depth - 1]].type == JSMN_OBJECT;

  // Back in the parser, which stands at js[p], where the walk expects
  // `expect`; with `handing`, for jsmn's loop to read on from there.
  auto leave = [&](bool handing) SCAN_INLINE {
    s->next = at - s->at;
    s->expect = expect;
    s->root = root;
    s->root_end = root_end;
    parser->pos = static_cast<unsigned int>(p);
    parser->toknext = toknext;
    parser->toksuper = toksuper;
    parser->depth = depth;
    if (strict) {
      // jsmn notes the control bytes of the strings it has read, and
      // takes a line break between values of a text of one value a line
      // as it passes it.
      if (s->control < p)
        parser->fault = 1;
      if (strict == 2 && depth > 0 && std::memchr(js + root, '\n', p - root))
        parser->fault = 1;
      if (strict == 2 && depth == 0 && expect == JSMN_EXPECT_END && std::memchr(js + root_end, '\n', p - root_end))
        expect = JSMN_EXPECT_VALUE;
      parser->expect = expect;
    }
    s->handed = handing;
  };
  auto hand = [&]() SCAN_INLINE {
    leave(true);
    return jsmn_parse(parser, js, len, tokens, num_tokens);
  };
  // The next position, in p and the byte there in c; false at the end of
  // the text.
  auto fetch = [&]() SCAN_INLINE {
    while (at == stop) {
      if (s->ended)
        return false;
      the_way.scan(s, js, len);
      at = s->at;
      stop = s->at + s->count;
    }
    p = *at;
    c = js[p];
    return true;
  };
  // A new token at p of this type, its parent the current one.
  auto token = [&](jsmntype_t type, size_t start) SCAN_INLINE {
    jsmntok_t *t = &tokens[toknext++];
    t->type = type;
    t->start = static_cast<int>(start);
    t->end = -1;
    t->size = 0;
    t->parent = toksuper;
    if (toksuper != -1) {
      tokens[toksuper].size++;
    } else {
      parser->tokroot = toknext - 1;
      root = p;
    }
    return t;
  };
  // The string whose opening quote is at p: the token, and `at` past its
  // closing quote, the next position found; false where the text ends
  // first, or an escape in it is one that jsmn refuses.
  auto string = [&]() SCAN_INLINE {
    size_t q;
    if (at + 1 < stop) {
      q = at[1];
      at += 2;
    } else {
      // It lies beyond this batch, if anywhere.
      bool found = false;
      while (!found && !s->ended) {
        the_way.scan(s, js, len);
        found = s->count > 0;
      }
      at = s->at;
      stop = s->at + s->count;
      if (!found)
        return false;
      q = *at++;
    }
    if (s->bad_escape < q) {
      // The scan is done with this text.
      at = stop = s->at;
      s->count = 0;
      s->ended = true;
      return false;
    }
    token(JSMN_STRING, p + 1)->end = static_cast<int>(q);
    return true;
  };
  // The unquoted word at p: the token, the word ending before the next
  // position found and the blanks before it, where no word of the batch
  // holds a byte that jsmn refuses, else where jsmn ends it; false where
  // the word goes on where jsmn would read on and the scan found a token.
  auto word = [&]() SCAN_INLINE {
    if (word_byte.of[static_cast<unsigned char>(c)] == 2)
      return false;
    size_t e;
    if (at + 1 < stop && !s->odd) {
      e = at[1];
      while (blank(js[e - 1]))
        --e;
      if (e == at[1] && word_byte.of[static_cast<unsigned char>(js[e])] == 2)
        return false;
    } else {
      e = p + 1;
      while (e < len && !word_byte.of[static_cast<unsigned char>(js[e])])
        ++e;
      if (e < len && word_byte.of[static_cast<unsigned char>(js[e])] == 2)
        return false;
    }
    token(JSMN_PRIMITIVE, p)->end = static_cast<int>(e);
    if (strict && !strict_word(js + p, e - p))
      parser->fault = 1;
    ++at;
    return true;
  };
  // The container that opens at p: false where the stack or the tokens
  // are full. An array may be read whole, which ends it at once.
  auto open = [&](bool *whole) SCAN_INLINE {
    if (depth == stacksize || toknext >= num_tokens)
      return false;
    jsmntok_t *t = token(c == '{' ? JSMN_OBJECT : JSMN_ARRAY, p);
    toksuper = toknext - 1;
    stack[depth++] = toksuper;
    in_object = c == '{';
    *whole = false;
    if (c == '[' && parser->read_array) {
      long close = parser->read_array(parser->read_array_data, js, len, static_cast<unsigned int>(p), t);
      if (close >= 0) {
        size_t after = close + 1;
        t->end = static_cast<int>(after);
        toksuper = t->parent;
        --depth;
        in_object = depth > 0 && tokens[stack[depth - 1]].type == JSMN_OBJECT;
        p = close;
        *whole = true;
      }
    }
    return true;
  };
  // The scan goes on at x: past what it found before, or afresh where it
  // has not reached x, which is no byte of a string.
  auto resume = [&](size_t x) SCAN_INLINE {
    // A word of an array read whole may hold a quote, which the scan took
    // for one that opens or closes a string: it scans afresh from x then.
    bool quote = false;
    while (at < stop && *at < x)
      quote |= js[*at++] == '"';
    if (quote || (at == stop && s->scanned < x)) {
      at = stop = s->at;
      s->count = 0;
      s->ended = false;
      s->scanned = x;
      s->in_string = s->escaped = s->word = 0;
      s->blocks = 1;
      if (s->bad_escape >= x)
        s->bad_escape = SIZE_MAX;
      if (s->control >= x)
        s->control = SIZE_MAX;
    }
  };
  // The container open at the top closes at p.
  auto close = [&]() SCAN_INLINE {
    jsmntok_t *t = &tokens[stack[depth - 1]];
    t->end = static_cast<int>(p + 1);
    toksuper = t->parent;
    --depth;
    in_object = depth > 0 && tokens[stack[depth - 1]].type == JSMN_OBJECT;
  };
  // Where an array read whole ends at p inside an array, the elements that
  // follow are most often arrays too, read whole, as the rows of a matrix,
  // or holding such rows, as the blocks of an N-D array; they and their
  // separators and closing brackets are read byte by byte, ahead of the
  // scan, so that the numbers are read once. At the first byte of anything
  // else, the scan goes on from there, and the walk: after a value that
  // ended at p (the result -1), or where a value is due (the state that
  // expects it).
  auto rows = [&]() SCAN_INLINE {
    // The walk's fields in locals of this loop, back in the walk's after it.
    unsigned int d = depth, next = toknext;
    int super = toksuper, due = -1;
    const bool breaks = strict == 2;
    bool fault = false;
    size_t x = p + 1;
    auto skip = [&]() SCAN_INLINE {
      while (x < len && blank(js[x])) {
        fault |= breaks && js[x] == '\n';
        ++x;
      }
    };
    for (;;) {
      // After a value: a comma and the next element, or the closing bracket.
      skip();
      if (x == len)
        break;
      if (js[x] == ']') {
        // The array holding the rows closes; its own container goes on.
        jsmntok_t *t = &tokens[stack[d - 1]];
        t->end = static_cast<int>(x + 1);
        super = t->parent;
        p = x++;
        if (--d == 0 || tokens[stack[d - 1]].type != JSMN_ARRAY)
          break;
        continue;
      }
      if (js[x] != ',')
        break;
      ++x;
      skip();
      due = JSMN_EXPECT_VALUE;
      // An element that is an array: read whole, or open and its first
      // element next.
      while (x < len && js[x] == '[' && d < stacksize && next < num_tokens) {
        jsmntok_t *t = &tokens[next++];
        *t = {JSMN_ARRAY, static_cast<int>(x), -1, 0, super};
        tokens[super].size++;
        long close = parser->read_array(parser->read_array_data, js, len, static_cast<unsigned int>(x), t);
        if (close >= 0) {
          t->end = static_cast<int>(close + 1);
          p = close;
          x = close + 1;
          due = -1;
          break;
        }
        super = next - 1;
        stack[d++] = super;
        ++x;
        skip();
        due = JSMN_EXPECT_ELEMENT;
      }
      if (due >= 0)
        break;
    }
    if (fault && d > 0)
      parser->fault = 1;
    depth = d;
    toknext = next;
    toksuper = super;
    in_object = depth > 0 && tokens[stack[depth - 1]].type == JSMN_OBJECT;
    resume(x);
    return due;
  };

  // Each state reads the next position and goes on by what stands there.
  switch (expect) {
    case JSMN_EXPECT_VALUE:
    case JSMN_EXPECT_ELEMENT: goto value;
    case JSMN_EXPECT_KEY:
    case JSMN_EXPECT_MEMBER: goto key;
    case JSMN_EXPECT_COLON: goto colon;
    case JSMN_EXPECT_NEXT: goto next;
    default: goto end;
  }

value:
  if (!fetch())
    goto text_end;
  switch (c) {
    case '"':
      if (toknext >= num_tokens)
        goto nomem;
      if (!string())
        return hand();
      goto done;
    case '{':
    case '[': {
      bool whole = false;
      if (!open(&whole))
        goto nomem;
      ++at;
      if (whole && !in_object && depth > 0) {
        int due = rows();
        if (due < 0)
          goto done;
        expect = due;
        goto value;
      }
      if (whole) {
        resume(p + 1);
        goto done;
      }
      expect = c == '{' ? JSMN_EXPECT_MEMBER : JSMN_EXPECT_ELEMENT;
      if (c == '{')
        goto key;
      goto value;
    }
    case ']':
      if (expect != JSMN_EXPECT_ELEMENT || in_object)
        return hand();
      close();
      ++at;
      goto done;
    case ',':
    case ':':
    case '}':
      return hand();
    default:
      if (toknext >= num_tokens)
        goto nomem;
      if (!word())
        return hand();
      goto done;
  }

key:
  if (!fetch())
    goto text_end;
  if (c == '}' && expect == JSMN_EXPECT_MEMBER) {
    close();
    ++at;
    goto done;
  }
  if (c != '"')
    return hand();
  if (toknext >= num_tokens)
    goto nomem;
  if (!string())
    return hand();
  expect = JSMN_EXPECT_COLON;

colon:
  if (!fetch())
    goto text_end;
  if (c != ':')
    return hand();
  toksuper = toknext - 1;
  expect = JSMN_EXPECT_VALUE;
  ++at;
  goto value;

  // A value ended, at p.
done:
  if (depth == 0) {
    // A line break inside it is a fault of a text of one value a line.
    size_t end = c == '"' ? tokens[toknext - 1].end + 1 : c == '[' || c == '{' || c == ']' || c == '}' ? p + 1
                                                                                                     : tokens[toknext - 1].end;
    if (strict == 2 && std::memchr(js + root, '\n', end - root))
      parser->fault = 1;
    root_end = end;
    expect = JSMN_EXPECT_END;
    goto end;
  }
  expect = JSMN_EXPECT_NEXT;

next:
  if (!fetch())
    goto text_end;
  if (c == ',') {
    if (tokens[toksuper].type != JSMN_ARRAY && tokens[toksuper].type != JSMN_OBJECT)
      toksuper = tokens[toksuper].parent;
    ++at;
    if (in_object) {
      expect = JSMN_EXPECT_KEY;
      goto key;
    }
    expect = JSMN_EXPECT_VALUE;
    goto value;
  }
  if (c != (in_object ? '}' : ']'))
    return hand();
  close();
  ++at;
  goto done;

  // After a top-level value: another, which jsmn takes like the first
  // (with values a line, after a line break), or the end of the text.
end:
  if (!fetch())
    goto text_end;
  if (strict == 1 || c == ',' || c == ':' || c == ']' || c == '}' ||
      (strict == 2 && !std::memchr(js + root_end, '\n', p - root_end)))
    return hand();
  expect = JSMN_EXPECT_VALUE;
  goto value;

nomem:
  leave(false);
  return JSMN_ERROR_NOMEM;

text_end:
  p = s->end;
  leave(false);
  if (depth > 0)
    return JSMN_ERROR_PART;
  if (strict && ((expect != JSMN_EXPECT_END && !(strict == 2 && expect == JSMN_EXPECT_VALUE)) ||
                 s->control != SIZE_MAX))
    parser->fault = 1;
  return static_cast<int>(toknext);
}
