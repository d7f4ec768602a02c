// The values of the Octave-native function, built directly as Octave's own
// values: a structure array from one Cell per field, a structure from its
// field list, numbers filled in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <octave/oct.h>
#include <octave/interpreter.h>
#include <octave/oct-map.h>
#include <octave/ov-struct.h>
#include <octave/ov-re-mat.h>
#include <octave/parse.h>
#include <octave/pt-eval.h>
#include <octave/unwind-prot.h>

#include "values.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// A field list that structures with the same names share: building one
// costs a tree of strings, comparing the names costs a pass over them.
struct shared_fields {
  uint64_t hash;
  std::vector<const char *> names;  // the list's own strings, in field order
  std::vector<const char *> asked;  // the names it was last asked for with
  std::optional<octave_fields> fields;
};

// A short text that recurs (codes, flags, names) is one value, shared.
const size_t short_text = 24;

struct shared_text {
  uint64_t hash;
  size_t n;
  char bytes[short_text];
  std::optional<octave_value> text;
};

// A table of entries by hash, `ways` to a slot, the most recently used
// first: when a slot is full, a new hash takes the place of its least
// recently used entry, so that a few hashes sharing a slot keep theirs. Its
// slots come at the first use, one for every `per_slot` bytes of the text,
// up to `most`, `ways` to a group; an entry is made when its place is
// first taken. What a decode sets up and tears down thus grows with its
// text and with what it shares.
template <typename entry, size_t ways>
struct cache {
  std::vector<uint32_t, host_memory<uint32_t>> slots;  // entry index + 1, or 0 for a free place
  std::vector<entry, host_memory<entry>> entries;

  // The entry of hash h; *fresh tells whether it must be (re)made.
  entry &at(uint64_t h, size_t text_bytes, size_t per_slot, size_t most, bool *fresh)
  {
    if (slots.empty()) {
      size_t n = 16;
      while (n < most && n * per_slot < text_bytes)
        n *= 2;
      slots.assign(n, 0);
    }
    uint32_t *group = &slots[(h & (slots.size() / ways - 1)) * ways];
    size_t w = 0;
    while (w < ways && group[w] && entries[group[w] - 1].hash != h)
      ++w;
    *fresh = w == ways || !group[w];
    if (w == ways)
      --w;  // the least recently used entry is remade
    else if (!group[w]) {
      entries.emplace_back();
      group[w] = entries.size();
    }
    std::rotate(group, group + w, group + w + 1);
    return entries[group[0] - 1];
  }
};

// The elements from which a double array is made unset.
const size_t large_array = 4096;

// Objects of many members are seldom alike, and their lists are made
// afresh; so are the values of a short text, where little can recur.
const size_t list_slots = 1024, text_slots = 2048;
const int shared_names = 256;
const size_t sharing_text = 256;

// What one decode shares among its values, made when the decode first
// needs it, each part at its first use. (Made empty, Octave's values and
// field lists would each count a reference of an object that all threads
// share.)
struct decode_state {
  std::optional<octave_value> yes, no, null, empty;  // empty: the 0x1 double of []
  std::optional<dim_vector> dims;     // the dimensions of the last 2-D value
  cache<shared_fields, 4> lists;  // a few key sets that share a slot keep their lists
  // The lists last returned, most recent first (entry indices + 1, 0 for
  // none): the names that remembered keys give are the very ones again.
  uint32_t recent[4] = {};
  cache<shared_text, 1> texts;
  recurrence recurring;               // whether sharing texts pays
};

// The innermost decode's scope. An interpreter function that the decode
// calls may decode too, in a scope of its own.
PER_THREAD call_scope *scope = nullptr;

decode_state &shared()
{
  if (!scope->state)
    scope->state = new decode_state();
  return *static_cast<decode_state *>(scope->state);
}

bool short_decode()
{
  return scope->text_bytes < sharing_text;
}

dim_vector dims_of(int ndims, const size_t *dims)
{
  dim_vector dv = dim_vector::alloc(ndims < 2 ? 2 : ndims);
  dv(1) = 1;
  for (int k = 0; k < ndims; ++k)
    dv(k) = dims[k];
  return dv;
}

// The names are distinct: each goes into the list's tree in one descent,
// where adding them one by one would look each up first.
octave_fields new_fields(int nf, const char *const *names)
{
  const char *few[16];
  std::vector<const char *> many;
  const char **list = few;
  if (nf >= 16) {
    many.resize(nf + 1);
    list = many.data();
  }
  std::copy(names, names + nf, list);
  list[nf] = nullptr;
  return octave_fields(list);
}

// The field list of the names; *distinct is false, and the shared lists
// stay as they are, where a name repeats, which a list of fewer fields than
// names shows.
octave_fields fields_of(int nf, const char *const *names, bool *distinct)
{
  if (nf > shared_names || short_decode()) {
    octave_fields fields = new_fields(nf, names);
    *distinct = fields.nfields() == nf;
    return fields;
  }
  // The lists last returned, for these very names, need no hash.
  decode_state &d = shared();
  for (uint32_t &r : d.recent) {
    if (!r)
      break;
    shared_fields &list = d.lists.entries[r - 1];
    if (list.asked.size() == static_cast<size_t>(nf) && std::equal(names, names + nf, list.asked.begin())) {
      std::swap(r, d.recent[0]);
      *distinct = true;
      return *list.fields;
    }
  }
  // The names are compared after the hash, unless they are the very ones
  // that the list was last asked for with, as remembered keys give them.
  uint64_t h = nf;
  for (int f = 0; f < nf; ++f)
    h = hash_bytes(names[f], strlen(names[f]), h);
  bool fresh;
  shared_fields &list = d.lists.at(h, scope->text_bytes, 32, list_slots, &fresh);
  bool same = !fresh && list.names.size() == static_cast<size_t>(nf);
  bool asked = same && std::equal(names, names + nf, list.asked.begin());
  for (int f = 0; f < nf && same && !asked; ++f)
    same = !strcmp(list.names[f], names[f]);
  if (!same) {
    octave_fields fields = new_fields(nf, names);
    *distinct = fields.nfields() == nf;
    if (!*distinct)
      return fields;
    list.hash = h;
    list.fields = fields;
    list.names.resize(nf);
    for (auto p = list.fields->begin(); p != list.fields->end(); ++p)
      list.names[p->second] = p->first.c_str();
  }
  if (!asked)
    list.asked.assign(names, names + nf);
  uint32_t r = static_cast<uint32_t>(&list - d.lists.entries.data()) + 1;
  std::move_backward(d.recent, d.recent + 3, d.recent + 4);
  d.recent[0] = r;
  *distinct = true;
  return *list.fields;
}

// Octave makes a map with every field's value, or column, empty, for the
// caller to replace: a reference of Octave's one empty value counted and
// dropped for each. The maps here start with no fields and take theirs by
// moves instead, their storage reached by name: an explicit instantiation
// may name a private member, and `opened` hands out the member pointer
// that it is instantiated with.
template <typename Tag, typename Tag::type member>
struct opened {
  friend typename Tag::type reach(Tag) { return member; }
};

template <typename Member>
struct member_tag {
  typedef Member type;
};
struct scalar_map_of : member_tag<octave_scalar_map octave_scalar_struct::*> {};
struct scalar_keys : member_tag<octave_fields octave_scalar_map::*> {};
struct scalar_vals : member_tag<std::vector<octave_value> octave_scalar_map::*> {};
struct map_of : member_tag<octave_map octave_struct::*> {};
struct map_keys : member_tag<octave_fields octave_map::*> {};
struct map_vals : member_tag<std::vector<Cell> octave_map::*> {};
struct map_dims : member_tag<dim_vector octave_map::*> {};

scalar_map_of::type reach(scalar_map_of);
scalar_keys::type reach(scalar_keys);
scalar_vals::type reach(scalar_vals);
map_of::type reach(map_of);
map_keys::type reach(map_keys);
map_vals::type reach(map_vals);
map_dims::type reach(map_dims);

template struct opened<scalar_map_of, &octave_scalar_struct::m_map>;
template struct opened<scalar_keys, &octave_scalar_map::m_keys>;
template struct opened<scalar_vals, &octave_scalar_map::m_vals>;
template struct opened<map_of, &octave_struct::m_map>;
template struct opened<map_keys, &octave_map::m_keys>;
template struct opened<map_vals, &octave_map::m_vals>;
template struct opened<map_dims, &octave_map::m_dimensions>;


// The empty field list that this thread's maps start from, made at its
// first use and kept until the thread, or the module, ends.
PER_THREAD octave_fields *no_fields = nullptr;

const octave_fields &none()
{
  static const char *const nothing[] = {nullptr};
  if (!no_fields)
    no_fields = new octave_fields(nothing);
  return *no_fields;
}

struct interpreter_fields {
  ~interpreter_fields() { delete no_fields; }
} interpreter_fields;

// The storage of the value v, which is the only one to hold it. New
// structures are made by the interpreter's own constructors: it need not
// export their classes' tables.
template <typename rep_type, typename member>
auto &held(val &v, member m)
{
  return static_cast<rep_type *>(const_cast<octave_base_value *>(v.internal_rep()))->*m;
}

// The structure of one row whose field list is made.
val scalar_struct(const octave_fields &fields, int nf, val *vals)
{
  octave_value s{octave_scalar_map(none())};
  octave_scalar_map &m = held<octave_scalar_struct>(s, reach(scalar_map_of()));
  m.*reach(scalar_keys()) = fields;
  std::vector<octave_value> &v = m.*reach(scalar_vals());
  v.reserve(nf);
  for (int f = 0; f < nf; ++f)
    v.push_back(std::move(vals[f]));
  return s;
}

// An array of r x c elements, made by make from its dimensions. Making
// them costs an allocation, which a long decode saves by changing those of
// the last one.
template <typename F>
auto with_dims(size_t r, size_t c, F make)
{
  if (short_decode())
    return make(dim_vector(r, c));
  std::optional<dim_vector> &dv = shared().dims;
  if (!dv)
    dv.emplace(r, c);
  (*dv)(0) = r;
  (*dv)(1) = c;
  return make(*dv);
}

template <typename A>
A array_of(size_t r, size_t c)
{
  return with_dims(r, c, [](const dim_vector &dv) { return A(dv); });
}

// Room for n elements, unset, from the allocator with which an Array<T>
// releases them: a memory resource's where the library uses them, which
// need not be plain operator new's.
template <typename T, typename A>
T *room_for(const Array<T, A> *, octave_idx_type n)
{
  A alloc;
  return std::allocator_traits<A>::allocate(alloc, n);
}

template <typename T>
T *unset(octave_idx_type n)
{
  return room_for(static_cast<const Array<T> *>(nullptr), n);
}

// The values of an array of dimensions dv, moved from vals into storage of
// its own: Cell (dv, x) would first make every element a copy of x, each
// copy counting a reference.
Array<octave_value> moved_in(const dim_vector &dv, val *vals)
{
  octave_idx_type n = dv.numel();
  octave_value *p = unset<octave_value>(n);
  for (octave_idx_type i = 0; i < n; ++i)
    new (p + i) octave_value(std::move(vals[i]));
  return Array<octave_value>(p, dv);
}

octave_value text_of(const char *s, size_t n)
{
  // The MEX host makes an empty text 0x0.
  charNDArray ch = array_of<charNDArray>(n ? 1 : 0, n);
  memcpy(ch.fortran_vec(), s, n);
  return octave_value(ch, '\'');
}

}  // namespace

call_scope::call_scope(size_t text_bytes) : outer(scope), text_bytes(text_bytes), state(nullptr)
{
  scope = this;
}

call_scope::~call_scope()
{
  scope = outer;
  delete static_cast<decode_state *>(state);
}

val new_null()
{
  std::optional<octave_value> &v = shared().null;
  if (!v)
    v.emplace(Matrix(0, 0));
  return *v;
}

val new_bool(bool b)
{
  decode_state &d = shared();
  std::optional<octave_value> &v = b ? d.yes : d.no;
  if (!v)
    v.emplace(b);
  return *v;
}

val new_number(double d)
{
  return d;
}

val new_string(const char *s, size_t n)
{
  if (n > short_text || short_decode())
    return text_of(s, n);
  decode_state &d = shared();
  if (d.recurring.skipping())
    return text_of(s, n);
  uint64_t h = hash_bytes(s, n, 0);
  bool fresh;
  shared_text &t = d.texts.at(h, scope->text_bytes, 8, text_slots, &fresh);
  bool met = !fresh && t.n == n && !memcmp(t.bytes, s, n);
  d.recurring.saw(met);
  if (!met) {
    // A text is kept as a value from its second meeting on: the value of
    // one met once would cost a reference taken now and one dropped, in
    // memory long cold, when another text takes its place.
    t.hash = h;
    t.n = n;
    memcpy(t.bytes, s, n);
    t.text.reset();
    return text_of(s, n);
  }
  if (!t.text)
    t.text.emplace(text_of(s, n));
  return *t.text;
}

val new_cell(int ndims, const size_t *dims, val *vals)
{
  if (ndims == 2)
    return Cell(with_dims(dims[0], dims[1], [vals](const dim_vector &dv) { return moved_in(dv, vals); }));
  return Cell(moved_in(dims_of(ndims, dims), vals));
}

val new_struct(size_t rows, int nf, const char *const *names, val *vals)
{
  bool distinct;
  octave_fields fields = fields_of(nf, names, &distinct);
  if (rows == 1)
    return scalar_struct(fields, nf, vals);
  octave_value s{octave_map(none())};
  octave_map &m = held<octave_struct>(s, reach(map_of()));
  m.*reach(map_keys()) = fields;
  std::vector<Cell> &columns = m.*reach(map_vals());
  columns.reserve(nf);
  dim_vector dv(rows, 1);
  for (int f = 0; f < nf; ++f)
    columns.push_back(Cell(moved_in(dv, vals + f * rows)));
  m.*reach(map_dims()) = dv;
  return s;
}

bool new_distinct_struct(int nf, const char *const *names, val *vals, val *out)
{
  bool distinct;
  octave_fields fields = fields_of(nf, names, &distinct);
  if (!distinct)
    return false;
  *out = scalar_struct(fields, nf, vals);
  return true;
}

// The array is wrapped unnarrowed, so that the data pointer stays the
// value's own until done_numbers lets Octave narrow it (a 1x1 array to a
// scalar) as it does every value the MEX host hands over.
val new_doubles(int ndims, const size_t *dims, double **data)
{
  if (ndims == 2 && dims[0] == 0 && dims[1] == 1) {
    *data = nullptr;
    std::optional<octave_value> &v = shared().empty;
    if (!v)
      v.emplace(Matrix(0, 1));
    return *v;
  }
  // A large array is left unset for the caller to fill, where the array
  // itself would first set each element to zero.
  size_t n = 1;
  for (int k = 0; k < ndims; ++k)
    n *= dims[k];
  NDArray a = n >= large_array ? NDArray(Array<double>(unset<double>(n), dims_of(ndims, dims)))
              : ndims == 2     ? array_of<NDArray>(dims[0], dims[1])
                               : NDArray(dims_of(ndims, dims));
  *data = a.fortran_vec();
  return octave_value(new octave_matrix(a));
}

// Octave exports no way to wrap a logical array unnarrowed, as the double
// array is wrapped above: its value class is not part of the library's
// interface in every release. Its value, made at once, keeps the caller's
// elements but where it holds one, which Octave would narrow to a scalar
// of its own: that one waits here, the value blank, until done_numbers
// makes it; no decode step comes between the two.
namespace {
PER_THREAD logical lone_logical;
}

val new_logicals(int ndims, const size_t *dims, logical **data)
{
  size_t n = 1;
  for (int k = 0; k < ndims; ++k)
    n *= dims[k];
  if (n == 1) {
    *data = &lone_logical;
    return blank();
  }
  boolNDArray a = ndims == 2 ? array_of<boolNDArray>(dims[0], dims[1]) : boolNDArray(dims_of(ndims, dims));
  *data = a.fortran_vec();
  return octave_value(a);
}

void done_numbers(val &v)
{
  if (!v.internal_rep()) {
    v = octave_value(lone_logical);
    return;
  }
  v.maybe_mutate();
}

void release(val &v)
{
  v = blank();
}

kind kind_of(const val &v)
{
  switch (v.builtin_type()) {
    case btyp_double:
    case btyp_complex: return k_double;
    case btyp_bool: return k_logical;
    case btyp_struct: return k_struct;
    default: return k_other;
  }
}

bool is_complex(const val &v)
{
  return v.iscomplex();
}

bool is_sparse(const val &v)
{
  return v.issparse();
}

size_t numel(const val &v)
{
  return v.numel();
}

int ndims(const val &v)
{
  return v.ndims();
}

void get_dims(const val &v, size_t *dims)
{
  // Asking for the dimensions makes a copy of them; a single element, which
  // Octave keeps 1x1, needs none.
  if (v.numel() == 1) {
    dims[0] = dims[1] = 1;
    return;
  }
  dim_vector dv = v.dims();
  for (int k = 0; k < dv.ndims(); ++k)
    dims[k] = dv(k);
}

void read_doubles(const val &v, double *out)
{
  // A scalar, as most joined elements are, is read without an array copy.
  if (v.is_real_scalar()) {
    *out = v.double_value();
    return;
  }
  if (v.iscomplex()) {
    ComplexNDArray a = v.complex_array_value();
    for (octave_idx_type i = 0, n = a.numel(); i < n; ++i)
      out[i] = a(i).real();
    return;
  }
  NDArray a = v.array_value();
  memcpy(out, a.data(), a.numel() * sizeof(double));
}

void read_imag(const val &v, double *out)
{
  if (!v.iscomplex()) {
    std::fill_n(out, v.numel(), 0.0);
    return;
  }
  ComplexNDArray a = v.complex_array_value();
  for (octave_idx_type i = 0, n = a.numel(); i < n; ++i)
    out[i] = a(i).imag();
}

val new_complex(int ndims, const size_t *dims, const double *re, const double *im)
{
  ComplexNDArray a(dims_of(ndims, dims));
  Complex *p = a.fortran_vec();
  for (octave_idx_type i = 0, n = a.numel(); i < n; ++i)
    p[i] = Complex(re[i], im[i]);
  return octave_value(a);
}

void read_logicals(const val &v, logical *out)
{
  boolNDArray a = v.bool_array_value();
  memcpy(out, a.data(), a.numel() * sizeof(logical));
}

bool text_value(const val &v, std::string *out)
{
  if (!v.is_string() || v.ndims() > 2 || v.rows() > 1)
    return false;
  *out = v.string_value();
  return true;
}

bool flag_value(const val &v, bool *out)
{
  if (v.numel() != 1 || v.iscomplex() || v.issparse() || !(v.islogical() || v.isnumeric()))
    return false;
  double d = v.double_value();
  *out = d != 0;
  return d == 0 || d == 1;
}

bool count_value(const val &v, int least, int most, int *out)
{
  if (v.numel() != 1 || v.iscomplex() || v.issparse() || !v.isnumeric())
    return false;
  double d = v.double_value();
  if (!(d >= least && d <= most) || d != static_cast<int>(d))
    return false;
  *out = static_cast<int>(d);
  return true;
}

int field_count(const val &v)
{
  return v.nfields();
}

// The names live in the field list that the value shares with every copy
// of its map.
namespace {

// The map of a structure value, read where the value keeps it: the value
// itself gives only copies, each costing an allocation. Null for a value
// of another type.
template <typename value_type, typename map_type>
struct map_in : value_type {
  static const map_type *of(const octave_value &v)
  {
    if (v.type_id() != value_type::static_type_id())
      return nullptr;
    return &(static_cast<const value_type *>(v.internal_rep())->*(&map_in::m_map));
  }
};

template <typename map_type>
void names_in(const map_type &m, const char **names)
{
  for (auto p = m.begin(); p != m.end(); ++p)
    names[p->second] = p->first.c_str();
}

}  // namespace

void field_names(const val &v, const char **names)
{
  if (const octave_scalar_map *m = map_in<octave_scalar_struct, octave_scalar_map>::of(v))
    names_in(*m, names);
  else if (const octave_map *m = map_in<octave_struct, octave_map>::of(v))
    names_in(*m, names);
  else
    names_in(v.map_value(), names);
}

void take_fields(val &v, val *vals)
{
  octave_map m = v.map_value();
  size_t rows = m.numel();
  for (octave_idx_type f = 0; f < m.nfields(); ++f) {
    const Cell &c = m.contents(f);
    for (size_t r = 0; r < rows; ++r)
      vals[f * rows + r] = octave_value(c(r));
  }
}

namespace {

// The n values of a column cell, moved to `to`.
void move_column(Cell &c, octave_value *to)
{
  octave_value *from = c.fortran_vec();
  for (octave_idx_type i = 0, n = c.numel(); i < n; ++i)
    new (to + i) octave_value(std::move(from[i]));
}

// A column cell of `rows` values, those of the column cells that `column`
// gives for each part in turn.
template <typename F>
Cell stacked_column(val *parts, size_t n, octave_idx_type rows, F column)
{
  octave_value *to = unset<octave_value>(rows);
  for (size_t k = 0; k < n; ++k) {
    Cell &c = column(parts[k]);
    move_column(c, to);
    to += c.numel();
  }
  return Cell(Array<octave_value>(to - rows, dim_vector(rows, 1)));
}

template <typename A>
val stacked_numbers(val *parts, size_t n, A (*read)(const val &))
{
  typedef typename A::element_type T;
  dim_vector dv = parts[0].dims();
  octave_idx_type rows = 0;
  for (size_t k = 0; k < n; ++k)
    rows += parts[k].rows();
  octave_idx_type columns = dv.numel() / dv(0);
  dv(0) = rows;
  A a(Array<T>(unset<T>(dv.numel()), dv));
  T *to = a.fortran_vec();
  for (size_t k = 0; k < n; ++k) {
    A from = read(parts[k]);
    octave_idx_type r = from.rows();
    for (octave_idx_type c = 0; c < columns; ++c)
      std::copy_n(from.data() + c * r, r, to + c * rows);
    to += r;
  }
  for (size_t k = 0; k < n; ++k)
    release(parts[k]);
  return octave_value(a);
}

}  // namespace

val stacked(val *parts, size_t n)
{
  octave_idx_type rows = 0;
  for (size_t k = 0; k < n; ++k)
    rows += parts[k].numel();
  if (parts[0].iscell()) {
    Cell c = stacked_column(parts, n, rows, [](val &v) -> Cell & {
      return static_cast<octave_base_matrix<Cell> *>(const_cast<octave_base_value *>(v.internal_rep()))->matrix_ref();
    });
    for (size_t k = 0; k < n; ++k)
      release(parts[k]);
    return c;
  }
  if (parts[0].isstruct()) {
    // Field by field in part 0's order, each part's column found by name.
    const octave_fields &fields = held<octave_struct>(parts[0], reach(map_of())).*reach(map_keys());
    string_vector names = fields.fieldnames();
    octave_value s{octave_map(none())};
    octave_map &m = held<octave_struct>(s, reach(map_of()));
    m.*reach(map_keys()) = fields;
    std::vector<Cell> &cells = m.*reach(map_vals());
    cells.reserve(names.numel());
    for (octave_idx_type f = 0; f < names.numel(); ++f)
      cells.push_back(stacked_column(parts, n, rows, [&](val &v) -> Cell & {
        octave_map &part = held<octave_struct>(v, reach(map_of()));
        return (part.*reach(map_vals()))[(part.*reach(map_keys())).getfield(names(f))];
      }));
    m.*reach(map_dims()) = dim_vector(rows, 1);
    for (size_t k = 0; k < n; ++k)
      release(parts[k]);
    return s;
  }
  if (parts[0].islogical())
    return stacked_numbers<boolNDArray>(parts, n, [](const val &v) { return v.bool_array_value(); });
  return stacked_numbers<NDArray>(parts, n, [](const val &v) { return v.array_value(); });
}

// The part that the calling thread converts, if any.
namespace {
PER_THREAD part_context *part = nullptr;
}

void enter_part(part_context *p)
{
  part = p;
}

void host_thread_end()
{
  delete no_fields;
  no_fields = nullptr;
}

// As the MEX host calls interpreter functions: outside the caller's
// assignment, and with an error coming back as a failure, after which the
// interpreter is ready for the next command. An interrupt is no error and
// ends the decode.
bool call_failed(const char *name, int nin, val *in, val *out)
{
  if (part)
    throw part_needs_interpreter();
  octave_value_list args(nin);
  for (int i = 0; i < nin; ++i)
    args(i) = in[i];
  octave::interpreter &interp = *octave::interpreter::the_interpreter();
  try {
    octave::tree_evaluator &tw = interp.get_evaluator();
    octave::unwind_action restore(
        [&tw](const std::list<octave::octave_lvalue> *lvalues) { tw.set_lvalue_list(lvalues); },
        tw.lvalue_list());
    tw.set_lvalue_list(nullptr);
    octave_value_list r = octave::feval(name, args, 1);
    *out = r.length() > 0 ? r(0) : octave_value();
  } catch (const octave::execution_exception &) {
    interp.recover_from_exception();
    *out = octave_value();
    return true;
  }
  return !out->is_defined();
}

// Octave's values share by reference count: the value is the caller's already.
void finish_value(val &) {}

void print_notice(const char *text)
{
  if (part)
    part->said.push_back({true, text});
  else
    octave_stdout << text;
}

void warn(const char *text)
{
  if (part)
    part->said.push_back({false, text});
  else
    warning("%s", text);
}

void fail(const char *text)
{
  if (part)
    throw part_failed{text};
  error("varkel: %s", text);
}

void interrupt_point()
{
  if (part) {
    if (part->cut->load(std::memory_order_relaxed) <= part->index)
      throw part_stopped();
    if (!part->interpreter)
      return;
  }
  octave_quit();
}

// Memory for the text, the tokens, the numbers read with them and the
// tables of a decode. The heap merges every small block that the previous
// result left free at the first request of a kilobyte or more, at a cost
// that depends on what the session decoded before: on Linux a block of a
// kilobyte up to `kept_room` has pages of its own instead, and stays mapped
// when freed, up to `kept_most` of such blocks, for the next decode's,
// whose pages are then there already (fresh ones would cost a fault each).
// Larger blocks come from the heap, whose freed blocks the next decode
// finds warm and whose memory the values reuse once the tokens are let go.
// (Pages of their own for the largest, huge ones, would save the faults of
// fresh pages but made a large decode's time move by half and more from run
// to run.)
namespace {

struct block {
  size_t bytes;  // with this header
  size_t room;   // bytes mapped, 0 for a block on the heap
  alignas(std::max_align_t) char data[1];  // the caller's part
};

const size_t header = offsetof(block, data);

block *block_of(void *p)
{
  return reinterpret_cast<block *>(static_cast<char *>(p) - header);
}

#ifdef __linux__
const size_t own_pages = 1024, kept_room = 256 << 10, kept_most = 2 << 20;

// The kept blocks, given back when the module is unloaded.
struct kept_blocks {
  block *at[12] = {};
  size_t room = 0;  // theirs together
  ~kept_blocks()
  {
    for (block *b : at)
      if (b)
        munmap(b, b->room);
  }
} kept;

// Whether a block of total bytes has pages of its own.
bool mapped(size_t total)
{
  return total >= own_pages && total <= kept_room;
}

size_t pages_for(size_t total)
{
  return (total + 4095) & ~size_t(4095);
}

// A block of pages of its own with room for total bytes: the smallest kept
// block that has it, else a fresh one; null when the system has no room.
block *map(size_t total)
{
  block **best = nullptr;
  for (block *&k : kept.at)
    if (k && k->room >= total && (!best || k->room < (*best)->room))
      best = &k;
  if (best) {
    block *b = *best;
    *best = nullptr;
    kept.room -= b->room;
    return b;
  }
  size_t room = pages_for(total);
  void *q = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (q == MAP_FAILED)
    return nullptr;
  block *b = static_cast<block *>(q);
  b->room = room;
  return b;
}

// A freed block is kept where there is a free place and room left, else in
// the place of the smallest kept one if that is smaller, which goes back to
// the system instead.
void unmap(block *b)
{
  block **least = nullptr;
  for (block *&k : kept.at)
    if (!k || !least || (*least && k->room < (*least)->room))
      least = &k;
  size_t out = *least ? (*least)->room : 0;
  if (out < b->room && kept.room - out + b->room <= kept_most) {
    kept.room += b->room - out;
    std::swap(*least, b);
    if (!b)
      return;
  }
  munmap(b, b->room);
}
#endif

}  // namespace

void *mem_alloc(size_t bytes)
{
  size_t total = header + bytes;
  block *b;
#ifdef __linux__
  if (!part && mapped(total))
    b = map(total);
  else
#endif
  {
    b = static_cast<block *>(std::malloc(total));
    if (b)
      b->room = 0;
  }
  if (!b)
    return nullptr;
  b->bytes = total;
  return b->data;
}

void mem_free(void *p)
{
  if (!p)
    return;
  block *b = block_of(p);
#ifdef __linux__
  if (b->room) {
    unmap(b);
    return;
  }
#endif
  std::free(b);
}

void *mem_realloc(void *p, size_t bytes)
{
  block *b = block_of(p);
  size_t total = header + bytes;
#ifdef __linux__
  if (b->room >= total) {
    b->bytes = total;
    return b->data;
  }
  if (b->room || (!part && mapped(total))) {
    void *q = mem_alloc(bytes);
    if (!q)
      return nullptr;
    memcpy(q, p, std::min(b->bytes - header, bytes));
    mem_free(p);
    return q;
  }
#endif
  b = static_cast<block *>(std::realloc(b, total));
  if (!b)
    return nullptr;
  b->bytes = total;
  return b->data;
}
