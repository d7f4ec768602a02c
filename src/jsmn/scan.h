// A structural scan in front of jsmn: it finds the quotes, brackets, colons,
// commas and the first bytes of unquoted words of a text many bytes at a
// time, and writes from their positions the very tokens that jsmn_parse
// would, into the same parser. Where the text is anything but plain JSON,
// and on every fault, it leaves the parser where jsmn's own loop would stand
// at that byte, and jsmn_parse goes on from there; so tokens, return codes
// and the parser's fields (the arrays read whole through read_array and the
// notes of strict parsing among them) are jsmn's on every text.
#ifndef VARKEL_SCAN_H
#define VARKEL_SCAN_H

#include <cstddef>
#include <cstdint>

// jsmn.h, included before this header, as a header or whole.
#ifndef JSMN_H
#error "include jsmn.h first"
#endif

// The positions found ahead of the tokens written, a batch of 64-byte
// blocks at a time.
const size_t scan_blocks = 64;

struct scan_state {
  uint32_t at[scan_blocks * 64];  // positions, in text order
  size_t count = 0, next = 0;     // found in this batch; the next to take
  size_t scanned = 0;             // bytes of the text scanned so far
  // Blocks of the next batch: after the reading of arrays whole has moved
  // the scan on, it starts with one, and doubles its batches up to
  // scan_blocks, so that it does not scan far ahead of a next such array.
  size_t blocks = 1;
  size_t end = 0;                 // where the text ends: its length, or its first NUL
  bool ended = false;             // end is known
  bool odd = false;               // a word of the batch holds a byte that jsmn refuses
  // What the last byte scanned leaves open: a string, an escape, a word.
  uint64_t in_string = 0, escaped = 0, word = 0;
  // The first escape in a string that jsmn refuses, and the first control
  // byte in a string; SIZE_MAX for none yet.
  size_t bad_escape = SIZE_MAX, control = SIZE_MAX;
  // What the walk of the positions keeps between calls: what JSON's grammar
  // takes next (jsmn keeps it itself only when strict), and where the last
  // top-level value starts and ends.
  int expect = JSMN_EXPECT_VALUE;
  size_t root = 0, root_end = 0;
  bool handed = false;  // jsmn's loop has the rest of the text
};

// jsmn_parse, faster: the same arguments, result and parser fields, and
// called again with the same state on JSMN_ERROR_NOMEM as jsmn_parse is.
int scan_parse(scan_state *s, jsmn_parser *parser, const char *js, size_t len, jsmntok_t *tokens,
               unsigned int num_tokens);

// What the split of a large array among threads reads of a chunk of its
// text, js[begin, end), where begin follows no backslash: whether it holds
// an odd number of quotes that no backslash escapes, and by how much its
// brackets change the nesting depth, and how low they take it, counted
// where the chunk starts outside a string and where it starts inside one;
// whether it holds a NUL.
struct chunk_summary {
  bool odd_quotes;
  long out_change, out_lowest, in_change, in_lowest;
  bool nul;
};
chunk_summary scan_chunk(const char *js, size_t begin, size_t end);

// Where, in such a chunk that starts inside a string or not at nesting
// depth `depth`, outside strings, the first two commas at depth `want`
// are, and the first bracket that closes depth `want`; SIZE_MAX for what it
// does not hold. The commas are those before that bracket.
struct chunk_marks {
  size_t comma[2];
  size_t close;
};
chunk_marks scan_marks(const char *js, size_t begin, size_t end, bool in_string, long depth, long want);

// Which way the scan reads the text: "avx2", "sse2" or "portable", the
// fastest the processor has, unless the environment variable VARKEL_SCAN
// names a slower one.
const char *scan_kind();

#endif
