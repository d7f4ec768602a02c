// Shortcuts of the converter: field names remembered from earlier keys,
// arrays of numbers filled straight from the tokens, each structure made
// once, arrays of like objects built as one structure array, native joins;
// numbers.cpp reads the numbers. Each gives exactly the value of the walk
// in convert.cpp, and hands back to it where it cannot prove that.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "convert.h"

namespace {

PER_THREAD known_names *known = nullptr;
// A text shorter than few_names has too few keys for remembering to pay;
// nor do keys that seldom recur, such as those of one large object.
const size_t name_slots = 1024, few_names = 256;

// Bytes that a field name keeps as they are.
struct name_bytes {
  bool word[256];
  constexpr name_bytes() : word()
  {
    for (int c = 0; c < 256; ++c)
      word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
};
constexpr name_bytes name_byte;

}  // namespace

known_names::known_names(size_t text_bytes) : outer(known), text_bytes(text_bytes)
{
  known = this;
}

known_names::~known_names()
{
  known = outer;
}

// The slot of a key made only of ASCII letters, digits and "_" and starting
// with a letter, whose field name is the key itself; null for any other
// key. The slot holds the name if the key appeared before.
const char **known_name(const char *js, const jsmntok_t *key)
{
  const unsigned char *s = reinterpret_cast<const unsigned char *>(js) + key->start;
  size_t n = key->end - key->start;
  if (known->text_bytes < few_names || n == 0 || !name_byte.word[s[0]] || s[0] == '_' ||
      (s[0] >= '0' && s[0] <= '9'))
    return nullptr;
  if (known->keys.skipping())
    return nullptr;
  bool word = true;
  for (size_t i = 1; i < n; ++i)
    word &= name_byte.word[s[i]];
  if (!word)
    return nullptr;
  uint64_t h = hash_bytes(s, n, 0);
  auto &slots = known->slots;
  if (slots.empty()) {
    // One slot for every 16 bytes of text: a key with its quotes, colon
    // and value seldom takes fewer.
    size_t n = 16;
    while (n < name_slots && n * 16 < known->text_bytes)
      n *= 2;
    slots.resize(n);
  }
  std::pair<uint64_t, const char *> &slot = slots[h & (slots.size() - 1)];
  bool met = slot.first == h && slot.second && !memcmp(slot.second, s, n) && !slot.second[n];
  if (!met) {
    slot.first = h;
    slot.second = nullptr;
  }
  known->keys.saw(met);
  return &slot.second;
}

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// An unquoted element's place in a joined double array: NaN for a null, or
// its number; false where the element must be converted on its own.
bool number_at(const char *js, const jsmntok_t *t, double *d)
{
  if (js[t->start] == 'n') {
    *d = nan;
    return true;
  }
  return word_number(js + t->start, js + t->end, d);
}

// The members of an object as they are converted, kept aside so that the
// structure is made once at the end. Names are looked up by hash once an
// object has more than a handful of members; the hash is seeded anew for
// each object and mixes all of its bits into the slot, so that no choice of
// keys makes them collide on purpose.
const int linear_members = 8;

struct members {
  // With `later`, the names go without a table until index_members.
  explicit members(int size, bool later = false);
  int count = 0;                        // members put so far
  scratch<const char *, linear_members> names;  // null for a member that a later one displaced
  scratch<val, linear_members> values;
  // The hash's high half and member index + 1, or 0 for a free slot: a
  // probe reads a name only when the halves agree.
  std::vector<uint64_t, host_memory<uint64_t>> slots;
  uint64_t seed = 0;
};

// The table for an object of more than a handful of members, seeded anew.
void make_slots(members *m)
{
  size_t size = m->names.n, nslots = 16;
  if (size <= linear_members)
    return;
  while (nslots < 2 * size)
    nslots *= 2;
  m->slots.assign(nslots, 0);
  m->seed = mix(std::chrono::steady_clock::now().time_since_epoch().count() ^ reinterpret_cast<uintptr_t>(m));
}

members::members(int size, bool later) : names(size), values(size)
{
  if (!later)
    make_slots(this);
}

// The index of the live member named `name`, or -1; *slot receives where
// that name belongs: the hash slot, and the hash's high half above it.
int find_member(const members *m, const char *name, uint64_t *slot)
{
  if (m->slots.empty()) {
    // Names that differ mostly differ in their first byte.
    for (int i = 0; i < m->count; ++i)
      if (m->names[i] && m->names[i][0] == name[0] && (m->names[i] == name || !strcmp(m->names[i], name)))
        return i;
    return -1;
  }
  uint64_t h = hash_bytes(name, strlen(name), m->seed);
  uint64_t tag = h >> 32 << 32;
  size_t mask = m->slots.size() - 1;
  size_t s = h & mask;
  for (; m->slots[s]; s = (s + 1) & mask) {
    uint64_t e = m->slots[s];
    if ((e >> 32 << 32) == tag && !strcmp(m->names[(e & 0xffffffff) - 1], name))
      break;
  }
  *slot = tag | s;
  return static_cast<int>(m->slots[s] & 0xffffffff) - 1;
}

// Appends a member whose name is known not to be live.
void put_member(members *m, const char *name, uint64_t slot, val v)
{
  m->names[m->count] = name;
  m->values[m->count++] = std::move(v);
  if (!m->slots.empty())
    m->slots[slot & 0xffffffff] = (slot >> 32 << 32) | m->count;
}

// Adds the member `field` and converts its value; returns the value's
// tokens. A live member of that name draws the warning and is displaced,
// its value released before the new one is converted.
int add_member(char *js, jsmntok_t *tok, const char *field, members *m)
{
  uint64_t slot = 0;
  int earlier = find_member(m, field, &slot);
  if (earlier >= 0) {
    duplicate_key();
    m->names[earlier] = nullptr;
    release(m->values[earlier]);
  }
  put_member(m, field, slot, blank());
  return create_struct(js, tok, &m->values[m->count - 1]);
}

// Looks up the names of the members put so far in a table made now, as
// add_member does one by one: a name put before draws the warning and
// displaces the earlier member.
void index_members(members *m)
{
  make_slots(m);
  for (int i = 0; i < m->count; ++i) {
    uint64_t slot = 0;
    int earlier = find_member(m, m->names[i], &slot);
    if (earlier >= 0) {
      duplicate_key();
      m->names[earlier] = nullptr;
      release(m->values[earlier]);
    }
    if (!m->slots.empty())
      m->slots[slot & 0xffffffff] = (slot >> 32 << 32) | (i + 1);
  }
}

// Converts the value at tok where that can draw no warning, notice or
// error: a string, a null, a boolean, a number that the shortcut reads, an
// array read whole while tokenizing; returns its tokens, or 0, converting
// nothing, for any other value.
int quiet_value(char *js, jsmntok_t *tok, val *mx)
{
  switch (static_cast<int>(tok->type)) {
    case JSMN_STRING:
    case number_run:
    case logical_run: return create_struct(js, tok, mx);
    case JSMN_PRIMITIVE: {
      char c = js[tok->start];
      if (c == 'n' || c == 't' || c == 'f')
        return create_struct(js, tok, mx);
      double d;
      if (!word_number(js + tok->start, js + tok->end, &d))
        return 0;
      *mx = new_number(d);
      return 1;
    }
    default: return 0;
  }
}

// Names and converts members i..size-1 of the object at tok, whose first i
// members took j tokens after it; returns the tokens that all of them take.
int add_members(char *js, jsmntok_t *tok, int i, int j, members *m)
{
  for (; i < tok->size; ++i) {
    const char *field = key_name(js, tok + j + 1);
    j += 1 + add_member(js, tok + j + 2, field, m);
  }
  return j;
}

// The 1x1 structure of the live members, in the order they were put.
val finish_members(members *m)
{
  // The names' slots go before the structure holds them all.
  decltype(m->slots)().swap(m->slots);
  int n = 0;
  for (int i = 0; i < m->count; ++i)
    if (m->names[i]) {
      m->names[n] = m->names[i];
      m->values[n++] = std::move(m->values[i]);
    }
  return new_struct(1, n, m->names.data(), m->values.data());
}

// The indices of the names, in the order of the names.
std::vector<int> by_name(const std::vector<const char *> &names)
{
  std::vector<int> order(names.size());
  for (size_t f = 0; f < order.size(); ++f)
    order[f] = f;
  std::sort(order.begin(), order.end(), [&names](int a, int b) { return strcmp(names[a], names[b]) < 0; });
  return order;
}

// Structures joined as "cell2mat" joins columns of them, stacked downwards,
// with element 0's field order, the other elements' values placed by name;
// one column alone is itself.
bool join_structs(val *elems, size_t n, val *mx)
{
  size_t dims[2];
  if (ndims(elems[0]) != 2)
    return false;
  get_dims(elems[0], dims);
  if (dims[1] != 1)
    return false;
  if (n == 1) {
    *mx = std::move(elems[0]);
    return true;
  }
  std::vector<const char *> names = names_of(elems[0], false);
  int nf = names.size();
  size_t rows = dims[0], total = n * rows;
  scratch<val, 4> vals(total * nf), part(rows * nf);
  std::vector<int> order, at(nf);  // element 0's fields by name, once needed; where they stand
  for (size_t i = 0; i < n; ++i) {
    bool same = i == 0 || same_names(elems[i], names);
    if (!same) {
      // The same names in the order of the names pair element 0's fields
      // with the element's.
      if (order.empty())
        order = by_name(names);
      std::vector<int> el_order = by_name(names_of(elems[i], false));
      for (int s = 0; s < nf; ++s)
        at[order[s]] = el_order[s];
    }
    take_fields(elems[i], part.data());
    for (int f = 0; f < nf; ++f) {
      int g = same ? f : at[f];
      for (size_t r = 0; r < rows; ++r)
        vals[f * total + i * rows + r] = std::move(part[g * rows + r]);
    }
  }
  *mx = new_struct(total, nf, names.data(), vals.data());
  for (size_t i = 0; i < n; ++i)
    release(elems[i]);
  return true;
}

// Copies the n elements, as `read` gives them, into out: element i's first
// entry to i * step, and each further entry one step along the element's
// dimension k on by w[k].
template <typename T>
void scatter(const val *elems, size_t n, size_t count, T *out, size_t step, const size_t *w,
             const size_t *e, int de, void (*read)(const val &, T *))
{
  std::unique_ptr<T[]> buf(new T[count]);
  std::vector<size_t> c(de);
  for (size_t i = 0; i < n; ++i) {
    read(elems[i], buf.get());
    std::fill(c.begin(), c.end(), 0);
    size_t at = i * step;
    for (size_t x = 0; x < count; ++x) {
      out[at] = buf[x];
      for (int k = 0; k < de; ++k) {
        at += w[k];
        if (++c[k] < e[k])
          break;
        at -= e[k] * w[k];
        c[k] = 0;
      }
    }
  }
}

// Full doubles, complex or not, or logicals joined as "cell2mat" and then
// "permute" would: scalars, rows and columns give an N x K array whose row n
// is element n; other elements are concatenated along the third dimension
// and the last dimension of the result is brought to the front.
bool join_numbers(val *elems, size_t n, val *mx)
{
  bool complex = false;
  for (size_t i = 0; i < n; ++i) {
    if (is_sparse(elems[i]))
      return false;
    complex |= is_complex(elems[i]);
  }
  if (n == 1 && numel(elems[0]) == 1) {
    // A scalar alone is itself.
    *mx = std::move(elems[0]);
    return true;
  }
  bool logicals = kind_of(elems[0]) == k_logical;
  size_t count = numel(elems[0]);
  int de = ndims(elems[0]);
  std::vector<size_t> e(de);
  get_dims(elems[0], e.data());
  if (n == 1 && de == 2 && e[0] == 1) {
    // A row alone is the row itself.
    *mx = std::move(elems[0]);
    return true;
  }

  // The joined array J has the elements' dimensions, at least three, the
  // third one n times longer; the result's dimension 0 is J's last one
  // (trailing ones dropped), its dimension k is J's dimension k - 1. Rows
  // and columns stack downwards instead: element n is row n.
  std::vector<size_t> rd, w;
  size_t step = 1;
  if (de == 2 && (e[0] == 1 || e[1] == 1)) {
    rd = {n, count};
    w = {n, n};
  } else {
    int dj = de < 3 ? 3 : de;
    std::vector<size_t> jd(dj, 1);
    for (int k = 0; k < de; ++k)
      jd[k] = e[k];
    size_t e3 = jd[2];
    jd[2] *= n;
    int d = dj;
    while (d > 2 && jd[d - 1] == 1)
      --d;
    rd.assign(d, 0);
    rd[0] = jd[d - 1];
    for (int k = 1; k < d; ++k)
      rd[k] = jd[k - 1];
    // w[k]: the step in the result for one step along J's dimension k.
    w.assign(dj, 0);
    size_t stride = 1;
    for (int k = 0; k < d; ++k) {
      w[k == 0 ? d - 1 : k - 1] = stride;
      stride *= rd[k];
    }
    step = e3 * w[2];
  }
  val out = blank();
  if (complex) {
    size_t total = 1;
    for (size_t d : rd)
      total *= d;
    std::vector<double> re(total), im(total);
    scatter(elems, n, count, re.data(), step, w.data(), e.data(), de, read_doubles);
    scatter(elems, n, count, im.data(), step, w.data(), e.data(), de, read_imag);
    out = new_complex(rd.size(), rd.data(), re.data(), im.data());
  } else {
    double *dout = nullptr;
    logical *lout = nullptr;
    out = logicals ? new_logicals(rd.size(), rd.data(), &lout) : new_doubles(rd.size(), rd.data(), &dout);
    if (logicals)
      scatter(elems, n, count, lout, step, w.data(), e.data(), de, read_logicals);
    else
      scatter(elems, n, count, dout, step, w.data(), e.data(), de, read_doubles);
    done_numbers(out);
  }
  *mx = std::move(out);
  for (size_t i = 0; i < n; ++i)
    release(elems[i]);
  return true;
}

}  // namespace

namespace {

// An array of doubles or logicals being filled.
struct filling {
  double *d;
  logical *b;
  void put(size_t at, double v) const
  {
    if (d)
      d[at] = v;
    else
      b[at] = v != 0;
  }
};

// Whether t is a row of k values of the kind wanted: a run read with the
// tokens, or an array of k unquoted elements from `values` on, booleans or
// else numbers and nulls (whose words the filling reads).
bool row_of(const char *js, const jsmntok_t *t, const jsmntok_t *values, size_t k, bool logicals)
{
  if (is_run(t->type))
    return static_cast<size_t>(t->size) == k && (t->type == logical_run) == logicals;
  if (t->type != JSMN_ARRAY || static_cast<size_t>(t->size) != k)
    return false;
  for (size_t c = 0; c < k; ++c) {
    if (values[c].type != JSMN_PRIMITIVE)
      return false;
    char b = js[values[c].start];
    if ((b == 't' || b == 'f') != logicals)
      return false;
  }
  return true;
}

// The tokens of a row of k values.
size_t row_tokens(const jsmntok_t *t, size_t k)
{
  return is_run(t->type) ? 1 : 1 + k;
}

// Puts the k values of the row at t, from `values` on, at entries at,
// at + step, ...; false where a word is no number.
bool put_row(const char *js, const jsmntok_t *t, const jsmntok_t *values, size_t k, const filling &out, size_t at,
             size_t step)
{
  if (is_run(t->type)) {
    const double *v = run_values(t);
    for (size_t c = 0; c < k; ++c)
      out.put(at + step * c, v[c]);
    return true;
  }
  for (size_t c = 0; c < k; ++c) {
    const jsmntok_t *e = values + c;
    double v;
    if (out.b)
      v = js[e->start] == 't';
    else if (!number_at(js, e, &v))
      return false;
    out.put(at + step * c, v);
  }
  return true;
}

// The field-major columns of a structure array of `rows` rows: room for
// all of them, where a row's entries are made only when that row is
// reached, since an array whose elements differ is abandoned early. Only
// the entries made are destroyed, on every path.
struct columns {
  columns(size_t rows, int nf) : rows(rows), nf(nf), p(static_cast<val *>(::operator new(rows * nf * sizeof(val)))) {}
  ~columns()
  {
    for (size_t k = 0; k < made; ++k)
      std::destroy_at(&at(k % nf, k / nf));
    ::operator delete(p);
  }
  columns(const columns &) = delete;
  columns &operator=(const columns &) = delete;
  // Makes the entries of row r, the row after those made so far.
  void reach(size_t r)
  {
    for (int c = 0; c < nf; ++c, ++made)
      new (&at(c, r)) val(blank());
  }
  val &at(int c, size_t r) { return p[c * rows + r]; }

  size_t rows;
  int nf;
  val *p;
  size_t made = 0;  // entries made, row by row
};

}  // namespace

// [x, ...] of numbers and nulls, or of booleans, is the N x 1 array that
// joining its scalars gives; [[x, ...], ...] of N such rows, each of the same
// K >= 1 elements of one kind, the N x K array whose rows they are; and
// [[[x, ...], ...], ...] of N >= 2 blocks of P >= 2 such rows of K >= 2, the
// N x P x K array that joining their N matrices gives; [] is what
// "cell2mat" gives for no cells, a 0 x 1 double. Filled straight from the
// tokens and the runs read with them; returns the tokens used, or 0 for any
// other array.
int fill_numbers(char *js, jsmntok_t *tok, jsmntok_t *first, val *mx)
{
  if (tok->size == 0) {
    size_t dims[] = {0, 1};
    double *d;
    *mx = new_doubles(2, dims, &d);
    done_numbers(*mx);
    return 1;
  }
  // The shape: N values, N rows of K, or N blocks of P rows of K; `row` is
  // the first row, the array itself for N values.
  size_t n = tok->size, p = 0, k = 1;
  const jsmntok_t *row = tok;
  if (!is_run(tok->type) && first->type != JSMN_PRIMITIVE) {
    row = first;
    if (row->type == JSMN_ARRAY && row->size > 0 && row[1].type != JSMN_PRIMITIVE) {
      p = row->size;
      ++row;
    }
    k = row->size;
    if (k == 0 || (p && (n < 2 || p < 2 || k < 2)))
      return 0;
  }
  size_t width = row == tok ? n : k;
  // A row's values follow it, but for the array itself, whose elements
  // start at `first`; a run has none.
  auto values = [&](const jsmntok_t *r) { return r == tok ? first : r + 1; };
  auto next = [&](const jsmntok_t *r) {
    return r == tok ? (is_run(tok->type) ? first : first + n) : r + row_tokens(r, width);
  };
  const jsmntok_t *value = is_run(row->type) ? row : values(row);
  bool logicals = row->type == logical_run ||
                  (value->type == JSMN_PRIMITIVE && (js[value->start] == 't' || js[value->start] == 'f'));
  // The tokens' kinds and first bytes first, so that an array of other
  // elements costs no value: what remains to fail is a word that is not a
  // number.
  const jsmntok_t *t = row;
  size_t blocks = row == tok ? 1 : n, per_block = p ? p : 1;
  for (size_t i = 0; i < blocks; ++i) {
    if (p && i > 0) {
      if (t->type != JSMN_ARRAY || static_cast<size_t>(t->size) != p)
        return 0;
      ++t;
    }
    for (size_t r = 0; r < per_block; ++r) {
      if (!row_of(js, t, values(t), width, logicals))
        return 0;
      t = next(t);
    }
  }
  // Row r of block i goes to (i, r, :) of N x P x K, row i to (i, :) of
  // N x K, and N values to N x 1.
  size_t dims[] = {n, p ? p : row == tok ? 1 : k, k};
  filling out{nullptr, nullptr};
  val v = logicals ? new_logicals(p ? 3 : 2, dims, &out.b) : new_doubles(p ? 3 : 2, dims, &out.d);
  t = row;
  bool ok = true;
  for (size_t i = 0; i < blocks && ok; ++i) {
    t += p && i > 0;
    for (size_t r = 0; r < per_block && ok; ++r) {
      ok = put_row(js, t, values(t), width, out, i + n * r, row == tok ? 1 : n * per_block);
      t = next(t);
    }
  }
  done_numbers(v);
  if (!ok) {
    release(v);
    return 0;
  }
  *mx = std::move(v);
  return t - first + 1;
}

// An object's members are collected and its structure made once. Where
// an object has more than a handful of members, those whose values draw
// no warning, notice or error are converted before their names are looked
// up, since a "Duplicate key." that they draw then comes with nothing
// between: at the first other value, or else after the last, when the
// host has seen no name repeat as it made the field list.
int fast_object(char *js, jsmntok_t *tok, val *mx)
{
  int size = tok->size, i = 0, j = 0;
  members m(size, true);
  if (size > linear_members) {
    const char *field = nullptr;
    int used = 0;
    for (; i < size; ++i, j += 1 + used) {
      // An unquoted key may print a notice as it is decoded.
      field = nullptr;
      if (tok[j + 1].type != JSMN_STRING)
        break;
      field = key_name(js, tok + j + 1);
      used = quiet_value(js, tok + j + 2, &m.values[i]);
      if (!used)
        break;
      m.names[m.count++] = field;
    }
    if (i == size) {
      tokens_done(tok, false);
      if (!new_distinct_struct(size, m.names.data(), m.values.data(), mx)) {
        index_members(&m);
        *mx = finish_members(&m);
      }
      return j + 1;
    }
    index_members(&m);
    if (field) {
      j += 1 + add_member(js, tok + j + 2, field, &m);
      ++i;
    }
  }
  j = add_members(js, tok, i, j, &m);
  tokens_done(tok, false);
  *mx = finish_members(&m);
  return j + 1;
}

// [{...}, {...}, ...] whose objects give the same field names, in any
// order, is the N x 1 structure array that joining them gives: element 0's
// field order, each element's values placed by name. The values are
// converted field by field into columns. At the first element whose names
// differ, or a repeated name, the rows made so far become 1x1 structures in
// elems, each with its own field order, that element is converted as an
// object of its own, and the answer is false: the caller goes on element by
// element from *n, the elements so far having taken *j tokens.
bool object_rows(char *js, jsmntok_t *tok, jsmntok_t *first, val *mx, val *elems, int *n, int *j)
{
  size_t rows = tok->size;
  int nf = first->size;
  members seen(nf);
  columns cols(rows, nf);
  // For a row in another order, the column of each of its members; for
  // every such row, those columns are kept in `orders`, from
  // (order_of[row] - 1) * nf on. Rows in element 0's order have 0 there.
  scratch<int, linear_members> at(nf);
  std::vector<int> orders;
  std::vector<size_t> order_of, filled;  // filled[column]: the row + 1 that last put it
  // The lengths of element 0's names, from element 1 on: a key whose
  // bytes are element 0's name at its place, as most keys of like records
  // are, is that name, since a name's bytes name themselves.
  scratch<size_t, linear_members> lengths(nf);
  size_t i = 0;
  *j = 0;
  for (; i < rows; ++i) {
    interrupt_point();
    jsmntok_t *el = first + *j;
    if (el->type != JSMN_OBJECT || el->size != nf) {
      *j += create_struct(js, el, &elems[i]);
      break;
    }
    if (i == 1)
      for (int f = 0; f < nf; ++f)
        lengths[f] = strlen(seen.names[f]);
    cols.reach(i);
    int k = 0, f = 0;
    bool in_order = true;
    for (; f < nf; ++f) {
      const jsmntok_t *key = el + k + 1;
      size_t n = key->end - key->start;
      const char *field = i > 0 && in_order && n == lengths[f] && !memcmp(js + key->start, seen.names[f], n)
                              ? seen.names[f]
                              : key_name(js, el + k + 1);
      ++k;
      uint64_t slot = 0;
      int to = f;
      bool differs = false;
      if (i == 0) {
        differs = find_member(&seen, field, &slot) >= 0;
      } else if (!in_order || (field != seen.names[f] && strcmp(field, seen.names[f]) != 0)) {
        if (in_order) {
          if (filled.empty()) {
            filled.assign(nf, 0);
            order_of.assign(rows, 0);
          }
          for (int g = 0; g < f; ++g) {
            at[g] = g;
            filled[g] = i + 1;
          }
          in_order = false;
        }
        to = find_member(&seen, field, &slot);
        differs = to < 0 || filled[to] == i + 1;
      }
      if (differs) {
        // Finish this element as an object of its own, from this member on.
        members m(nf);
        for (int g = 0; g < f; ++g) {
          int c = in_order ? g : at[g];
          find_member(&m, seen.names[c], &slot);
          put_member(&m, seen.names[c], slot, std::move(cols.at(c, i)));
        }
        k += add_member(js, el + k + 1, field, &m);
        k = add_members(js, el, f + 1, k, &m);
        elems[i] = finish_members(&m);
        break;
      }
      if (i == 0)
        put_member(&seen, field, slot, blank());
      if (!in_order) {
        at[f] = to;
        filled[to] = i + 1;
      }
      k += create_struct(js, el + k + 1, &cols.at(to, i));
    }
    *j += k + 1;
    if (f < nf)
      break;
    if (!in_order) {
      order_of[i] = orders.size() / nf + 1;
      orders.insert(orders.end(), at.data(), at.data() + nf);
    }
  }
  if (i == rows) {
    tokens_done(tok, false);
    *mx = new_struct(rows, nf, seen.names.data(), cols.p);
    return true;
  }
  scratch<val, linear_members> row(nf);
  std::vector<const char *> names(nf);
  for (size_t r = 0; r < i; ++r) {
    const int *c = !order_of.empty() && order_of[r] ? &orders[(order_of[r] - 1) * nf] : nullptr;
    for (int f = 0; f < nf; ++f) {
      int g = c ? c[f] : f;
      names[f] = seen.names[g];
      row[f] = std::move(cols.at(g, r));
    }
    elems[r] = new_struct(1, nf, names.data(), row.data());
  }
  *n = i + 1;
  return false;
}

// Joins elements that passed the uniformity test as the interpreter would;
// false where it leaves them to "cell2mat": sparse numbers.
bool join_elements(val *elems, size_t n, val *mx)
{
  if (n == 0)
    return false;
  return kind_of(elems[0]) == k_struct ? join_structs(elems, n, mx) : join_numbers(elems, n, mx);
}
