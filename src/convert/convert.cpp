// Converter: the walk over the tokens that builds the interpreter's value,
// with the interpreter calls that define each value ("str2double",
// "cell2mat", "permute"). The shortcuts of fast.cpp take over where they
// give the same values, and hand everything else back to this walk.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "convert.h"

namespace {

// By the byte after a backslash, what the escape stands for (a \u escape
// becomes the single letter X) and how many bytes it takes, 0 for a byte
// that starts no escape.
struct escape_table {
  char to[256];
  unsigned char bytes[256];
};

constexpr escape_table make_escapes()
{
  escape_table t{};
  const char from[] = "\"/\\bfnrtu", to[] = "\"/\\\b\f\n\r\tX";
  for (int i = 0; from[i]; ++i) {
    unsigned char c = from[i];
    t.to[c] = to[i];
    t.bytes[c] = c == 'u' ? 6 : 2;
  }
  return t;
}

constexpr escape_table escapes = make_escapes();

// The value of the four hexadecimal digits at p, -1 where they are not.
long hex4(const char *p)
{
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p[i];
    int d = c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1;
    if (d < 0)
      return -1;
    v = v * 16 + d;
  }
  return v;
}

// The character of the \u escape at js[*re], and of the low surrogate's
// escape after it where it is a high one, as UTF-8 at js + *wr; false,
// writing nothing, where the escape has no four hexadecimal digits before
// end. A surrogate without its other half is U+FFFD. The escapes take six
// bytes each and the character at most four, so the writing never
// overtakes the reading.
bool unicode_escape(char *js, int *re, int *wr, int end)
{
  long c = end - *re >= 6 ? hex4(js + *re + 2) : -1;
  if (c < 0)
    return false;
  *re += 6;
  if (c >= 0xD800 && c <= 0xDBFF && end - *re >= 6 && js[*re] == '\\' && js[*re + 1] == 'u') {
    long low = hex4(js + *re + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      *re += 6;
    }
  }
  if (c >= 0xD800 && c <= 0xDFFF)
    c = 0xFFFD;
  unsigned char *w = reinterpret_cast<unsigned char *>(js + *wr);
  int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = n - 1; i > 0; --i, c >>= 6)
    w[i] = 0x80 | (c & 0x3F);
  w[0] = lead[n] | c;
  *wr += n;
  return true;
}

// How many bytes from re on come before the next backslash or end.
inline int plain_bytes(const char *js, int re, int end)
{
  const char *bs = static_cast<const char *>(memchr(js + re, '\\', end - re));
  return (bs ? bs - js : end) - re;
}

// The same bytes, moved down to wr, below re, as they are found: the lines
// between the escapes of a long text are too short for a call of memchr
// and one of memmove each. A block stored at wr overwrites none of the
// bytes not yet loaded.
inline int move_plain(char *js, int re, int wr, int end)
{
  int from = re;
#ifdef __SSE2__
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; end - re >= 16; re += 16, wr += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(js + re));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)));
    if (found) {
      int k = __builtin_ctz(found);
      for (int i = 0; i < k; ++i)
        js[wr + i] = js[re + i];
      return re + k - from;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(js + wr), v);
  }
#endif
  int k = plain_bytes(js, re, end);
  memmove(js + wr, js + re, k);
  return re + k - from;
}

}  // namespace

// Decodes a token's text in place and NUL-terminates it at js + start, its
// length going to *n where n is given.
char *get_string(char *js, int start, int end, size_t *n)
{
  int re = start, wr = start;
  while (re < end) {
    // The bytes up to the next backslash move as one block (none before
    // the first), and the escapes' letters come in no order that a branch
    // would foresee: the table gives each one's meaning and length.
    int plain = wr == re ? plain_bytes(js, re, end) : move_plain(js, re, wr, end);
    re += plain;
    wr += plain;
    if (re == end)
      break;
    unsigned char next = js[re + 1];
    if (next == 'u' && options_now->unicode && unicode_escape(js, &re, &wr, end))
      continue;
    int bytes = escapes.bytes[next];
    if (!bytes) {
      // Only unquoted text can get here; its write slot keeps what it held.
      print_notice("Unexpected backslash escape.");
      ++re;
      ++wr;
      continue;
    }
    js[wr++] = escapes.to[next];
    re += bytes;
  }
  js[wr] = '\0';
  js[end] = '\0';
  if (n)
    *n = wr - start;
  return js + start;
}

namespace {

int primitive(char *js, jsmntok_t *tok, val *mx)
{
  switch (js[tok->start]) {
    case 'n': *mx = new_null(); return 1;
    case 't': *mx = new_bool(true); return 1;
    case 'f': *mx = new_bool(false); return 1;
  }
  // The shortcut reads every number and word whose value str2double would
  // give; both builds mend the words that str2double reads plainly wrong.
  const char *s = js + tok->start, *e = js + tok->end;
  double d;
  // The reference proves a strict text's numbers too, then reads them as
  // the rules do.
  if (!fast && options_now->strict)
    word_number(s, e, &d);
  if (fast ? word_number(s, e, &d) : mended_number(s, e, &d)) {
    *mx = new_number(d);
    return 1;
  }
  size_t n;
  s = get_string(js, tok->start, tok->end, &n);
  val text = new_string(s, n);
  if (call_failed("str2double", 1, &text, mx))
    fail("Conversion from string to double failed.");
  release(text);
  return 1;
}

int value(char *js, jsmntok_t *tok, val *mx)
{
  size_t n;
  const char *s = get_string(js, tok->start, tok->end, &n);
  *mx = new_string(s, n);
  return 1;
}

// Rewrites a decoded key of n bytes in place into a field name: letters
// and digits kept, spaces and tabs dropped (upper-casing a lower-case letter
// after them once something is stored), any other byte "_" (a NUL that a
// \u escape gave among them), and an "x" in the byte before the key for a
// name that is empty or starts with "_" or a digit.
void valid_fieldname(char **field, size_t n)
{
  char *re = *field, *wr = *field, *stop = *field + n;
  bool beg = true;
  for (; re < stop; ++re) {
    char c = *re;
    if (c == ' ' || c == '\t') {
      if (re + 1 == stop)
        break;
      char next = re[1];
      if (!beg && next >= 'a' && next <= 'z')
        re[1] = next - 32;
      continue;
    }
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    *wr++ = alnum ? c : '_';
    beg = false;
  }
  *wr = '\0';
  char first = **field;
  if (!first || first == '_' || (first >= '0' && first <= '9')) {
    --*field;
    **field = 'x';
  }
}

int object(char *js, jsmntok_t *tok, val *mx)
{
  interrupt_point();
  if (tok->size == 0) {
    *mx = new_struct(1, 0, nullptr, nullptr);
    return 1;
  }
#ifdef VARKEL_REFERENCE
  // The structure grows by one field per member; a repeated name moves its
  // field to the end, its earlier value destroyed before the new one exists.
  int j = 0, k = 0;
  for (int i = 0; i < tok->size; ++i) {
    const char *field = key_name(js, tok + j + 1);
    ++j;
    if (i == 0) {
      val none = nullptr;
      *mx = new_struct(1, 1, &field, &none);
    } else {
      int n = field_number(*mx, field);
      if (n >= 0) {
        duplicate_key();
        val earlier = remove_field(*mx, n);
        release(earlier);
      }
      k = add_field(*mx, field);
      if (k == -1)
        fail("mxAddField()");
    }
    val ma = nullptr;
    j += create_struct(js, tok + j + 1, &ma);
    set_field(*mx, k, ma);
  }
  return j + 1;
#else
  return fast_object(js, tok, mx);
#endif
}

bool is_joinable(kind k)
{
  return k == k_struct || k == k_logical || k == k_double;
}

// The cell array that "cell2mat" joins: N x 1 for scalars, rows and
// structures; 1 x N, so that the elements go side by side, for columns;
// 1 x 1 x N, so that they are stacked along a further dimension, for
// anything else. The answer is whether "permute" must then bring the
// elements' dimension to the front.
int setup_for_cell2mat(const val *elems, size_t n, int *nd, size_t *dims)
{
  *nd = 2;
  dims[0] = n;
  dims[1] = 1;
  if (n == 0)
    return 0;
  kind k = kind_of(elems[0]);
  if (k != k_logical && k != k_double)
    return 0;
  if (ndims(elems[0]) == 2) {
    size_t d[2];
    get_dims(elems[0], d);
    if (d[0] == 1)
      return 0;
    if (d[1] == 1) {
      dims[0] = 1;
      dims[1] = n;
      return 1;
    }
  }
  *nd = 3;
  dims[0] = dims[1] = 1;
  dims[2] = n;
  return 1;
}

// The kinds of value that an element's token shows it becomes, as bits: a
// string text, true and false a logical, null a double, an object a
// structure, a run of values read whole logicals or doubles. Other words
// show none, as str2double may give them any class, and neither does an
// array, whose kind depends on its elements.
const unsigned shows_text = 1, shows_logical = 2, shows_double = 4, shows_struct = 8;

unsigned kind_shown(const char *js, const jsmntok_t *t)
{
  switch (static_cast<int>(t->type)) {
    case JSMN_STRING: return shows_text;
    case JSMN_PRIMITIVE: {
      char c = js[t->start];
      return c == 't' || c == 'f' ? shows_logical : c == 'n' ? shows_double : 0;
    }
    case JSMN_OBJECT: return shows_struct;
    case logical_run: return shows_logical;
    case number_run: return shows_double;
    default: return 0;
  }
}

// Whether elements of the kinds shown are left a cell array, being of more
// than one kind or text, which no join takes.
bool shown_apart(unsigned shown)
{
  return (shown & shows_text) || (shown & (shown - 1));
}

// What array_at notes of how it made an array's value, with element 0's
// class where the elements were joined: an array filled with N values, N
// rows or N blocks holds N scalars, columns or matrices.
void note_filled(const val &v, joined_as *how)
{
  how->by = joined_as::filled;
  how->k = kind_of(v);
  int d = ndims(v);
  std::vector<size_t> dims(d);
  get_dims(v, dims.data());
  how->dims.assign(dims.begin() + 1, dims.end());
  if (d == 2)
    how->dims.push_back(1);
  how->small = dims[0] == numel(v);
}

void note_joined(const val &first, joined_as *how)
{
  how->by = joined_as::joined;
  how->k = kind_of(first);
  how->dims.resize(ndims(first));
  get_dims(first, how->dims.data());
  how->small = numel(first) <= 1;
}

}  // namespace

int array_at(char *js, jsmntok_t *tok, jsmntok_t *first, val *mx, joined_as *how)
{
  interrupt_point();
  if (fast) {
    int used = fill_numbers(js, tok, first, mx);
    if (used) {
      if (how)
        note_filled(*mx, how);
      return used;
    }
  }
  size_t count = tok->size;
  scratch<val, 16> elems(count);
  int n = 0, j = 0;
  if (fast && count > 1 && first->type == JSMN_OBJECT &&
      object_rows(js, tok, first, mx, elems.data(), &n, &j)) {
    if (how) {
      how->by = joined_as::rows;
      how->k = k_struct;
      how->dims = {1, 1};
    }
    return j + 1;
  }
  // Of the elements that object_rows made, element 0 is an object's.
  unsigned shown = n ? shows_struct : 0;
  for (; n < tok->size; ++n) {
    interrupt_point();
    if (fast)
      shown |= kind_shown(js, first + j);
    j += create_struct(js, first + j, &elems[n]);
  }
  tokens_done(tok, true);

  if ((fast && shown_apart(shown)) || !should_convert_to_array(elems.data(), count)) {
    size_t dims[] = {count, 1};
    *mx = new_cell(2, dims, elems.data());
    return j + 1;
  }
  if (how && count > 0)
    note_joined(elems[0], how);
  if (fast && join_elements(elems.data(), count, mx))
    return j + 1;

  int nd;
  size_t dims[3];
  int perm = setup_for_cell2mat(elems.data(), count, &nd, dims);
  val cells = new_cell(nd, dims, elems.data());
  val joined = blank();
  if (call_failed("cell2mat", 1, &cells, &joined)) {
    print_notice("Call to cell2mat() failed.\n");
    *mx = std::move(cells);
    return j + 1;
  }
  release(cells);
  if (!perm) {
    *mx = std::move(joined);
    return j + 1;
  }

  // The elements' dimension, last in the joined value, goes to the front.
  int d = ndims(joined);
  size_t od[] = {1, static_cast<size_t>(d)};
  double *o;
  val order = new_doubles(2, od, &o);
  o[0] = d;
  for (int k = 1; k < d; ++k)
    o[k] = k;
  done_numbers(order);
  val in[] = {joined, order};
  bool failed = call_failed("permute", 2, in, mx);
  release(order);
  release(joined);
  if (failed)
    fail("Call to permute() failed.");
  return j + 1;
}

// Decodes the key token into a field name in place.
const char *key_name(char *js, jsmntok_t *key)
{
  const char **known = fast ? known_name(js, key) : nullptr;
  if (known && *known)
    return *known;
  size_t n;
  char *field = get_string(js, key->start, key->end, &n);
  valid_fieldname(&field, n);
  if (known)
    *known = field;
  return field;
}

namespace {

// Whether elements 1 to n - 1 are like element 0, of the joinable kind k:
// the same dimensions (an empty double passes beside a scalar one), and
// for structures the same field names in any order.
bool alike(const val *elems, size_t n, kind k)
{
  const val &first = elems[0];
  int nd = ndims(first);
  scratch<size_t, 4> dims(nd), d(nd);
  get_dims(first, dims.data());
  bool small_first = numel(first) <= 1;
  std::vector<const char *> names, sorted;
  if (k == k_struct)
    names = names_of(first, false);
  for (size_t i = 1; i < n; ++i) {
    const val &el = elems[i];
    if (kind_of(el) != k || ndims(el) != nd)
      return false;
    if (!(k == k_double && small_first && numel(el) <= 1)) {
      get_dims(el, d.data());
      if (!std::equal(d.data(), d.data() + nd, dims.data()))
        return false;
    }
    if (k == k_struct) {
      if (field_count(el) != static_cast<int>(names.size()))
        return false;
      // Names are distinct within a structure, so the same names in another
      // order are the same sorted names.
      if (!same_names(el, names)) {
        if (sorted.empty())
          sorted = names_of(first, true);
        std::vector<const char *> el_sorted = names_of(el, true);
        if (!std::equal(el_sorted.begin(), el_sorted.end(), sorted.begin(),
                        [](const char *a, const char *b) { return a == b || !strcmp(a, b); }))
          return false;
      }
    }
  }
  return true;
}

}  // namespace

// The field names of a structure, or a copy sorted for comparison.
std::vector<const char *> names_of(const val &s, bool sorted)
{
  std::vector<const char *> names(field_count(s));
  field_names(s, names.data());
  if (sorted)
    std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  return names;
}

bool same_names(const val &s, const std::vector<const char *> &names)
{
  size_t nf = field_count(s);
  if (nf != names.size())
    return false;
  scratch<const char *, 16> own(nf);
  field_names(s, own.data());
  for (size_t f = 0; f < nf; ++f)
    if (own[f] != names[f] && strcmp(own[f], names[f]))
      return false;
  return true;
}

// Tests whether the elements may be joined: one joinable class and like
// elements. Empty doubles then become NaN.
int should_convert_to_array(val *elems, size_t n)
{
  if (n == 0)
    return 1;
  kind k = kind_of(elems[0]);
  if (!is_joinable(k) || (n > 1 && !alike(elems, n, k)))
    return 0;
  if (k == k_double)
    for (size_t i = 0; i < n; ++i)
      if (numel(elems[i]) == 0) {
        release(elems[i]);
        elems[i] = new_number(NAN);
      }
  return 1;
}

int create_struct(char *js, jsmntok_t *tok, val *mx)
{
  // The shortcuts' runs of numbers are a type of their own beside jsmn's.
  switch (static_cast<int>(tok->type)) {
    case JSMN_PRIMITIVE: return primitive(js, tok, mx);
    case JSMN_STRING: return value(js, tok, mx);
    case JSMN_OBJECT: return object(js, tok, mx);
    case JSMN_ARRAY: return array_at(js, tok, tok + 1, mx, nullptr);
    case number_run:
    case logical_run: return fill_numbers(js, tok, tok + 1, mx);
#ifdef VARKEL_OCT
    case split_array: return split_convert(js, tok, mx);
#endif
    default: return 0;
  }
}
