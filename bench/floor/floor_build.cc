// The floor of a decode: the cheapest way the interpreter's public value
// API builds a given value from data already in C++ memory.
//
//   n = floor_build ('prepare', v)   flattens V into a tape kept here,
//                                    untimed; N is the number of values
//   v = floor_build ()               builds the value again from the tape
//   same = floor_build ('same', w)   whether W flattens to the same tape:
//                                    the same kinds of value (classes,
//                                    quotes, scalars apart from arrays),
//                                    sizes, field names in order, bits of
//                                    every double, bytes
//   n = floor_build ('text', t)      keeps the text T, room for its tokens
//                                    and where its numbers are, untimed; N
//                                    is the number of tokens
//   n = floor_build ('tokens')       tokenizes the text again with jsmn's
//                                    loop into that room, passing over
//                                    the arrays of numbers that the
//                                    module reads whole
//   n = floor_build ('scanned')      the same with the structural scan in
//                                    front of jsmn, as the module tokenizes
//   n = floor_build ('numbers')      reads every number of the text again,
//                                    as the module reads them: those
//                                    arrays whole, the others one by one;
//                                    N is their number
//
// The last three time what a decode of the module's design cannot be cheaper
// than besides building its value, each part alone, on memory already
// written once: its tokenizing (by jsmn's loop alone, and with the scan in
// front of it as the module has it) and its reading of numbers.
//
// The tape holds plain C++ data only (kinds, sizes, doubles, bytes, field
// names), so that a build shares nothing with the value it was made from.
// Each way kept below was timed against the others in one process, the
// ways taking turns, on values of a few and of thousands of elements.
#include <cstring>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/ov-bool-mat.h>
#include <octave/ov-re-mat.h>
#include <octave/ov-struct.h>

#include "jsmn.h"
#include "numbers.h"
#include "scan.h"

namespace {

enum kind : unsigned char { k_null, k_scalar, k_bool, k_doubles, k_logicals, k_text, k_cell, k_struct, k_structs };

struct tape {
  std::vector<kind> kinds;                   // one a value, in the order of the build
  std::vector<octave_idx_type> sizes;        // dimensions, preceded by their count; field list numbers
  std::vector<double> doubles;
  std::vector<char> bytes;                   // texts and logicals; a text's quote first
  std::vector<std::vector<std::string>> lists;  // the distinct field lists, names in field order
};

tape recorded;

// The text kept by 'text': its tokens, the arrays of numbers that the
// module reads whole while tokenizing, and the other numbers.
struct run {
  size_t open;
  long close;
  int count;
};

struct kept_text {
  std::string js;
  std::vector<jsmntok_t> tokens;
  std::vector<int> open;
  std::vector<run> runs;                     // in the order of the text
  size_t next_run = 0;                       // the tokenizer's place in them
  std::vector<std::pair<int, int>> numbers;  // start and end of each other one
  number_runs values{nullptr, 0, 0, no_more};
  std::vector<double> room;  // for as many numbers as the text can hold
  scan_state scan;           // too large for the stack of every call

  static bool no_more(number_runs *) { return false; }
};

kept_text kept;

// The tokenizer's offer of an array: one read whole is passed over to its
// closing bracket, as a decode's reading leaves it.
long pass_run(void *data, const char *, size_t, unsigned int open, jsmntok_t *token)
{
  kept_text *k = static_cast<kept_text *>(data);
  if (k->next_run == k->runs.size() || k->runs[k->next_run].open != open)
    return -1;
  const run &r = k->runs[k->next_run++];
  token->size = r.count;
  return r.close;
}

int tokenize(kept_text &k, bool runs, bool scanned = false)
{
  jsmn_parser p;
  jsmn_init(&p);
  p.stack = k.open.data();
  p.stacksize = k.open.size();
  if (runs) {
    k.next_run = 0;
    p.read_array = pass_run;
    p.read_array_data = &k;
  }
  if (!scanned)
    return jsmn_parse(&p, k.js.data(), k.js.size(), k.tokens.data(), k.tokens.size());
  // A fresh state as a decode's own starts, its positions left unset; the
  // room holds every token, so one call reads the whole text.
  new (&k.scan) scan_state;
  return scan_parse(&k.scan, &p, k.js.data(), k.js.size(), k.tokens.data(), k.tokens.size());
}

// Reads every number of the text, the arrays of numbers whole.
double read_numbers(kept_text &k)
{
  const char *js = k.js.data();
  double d, n = 0;
  k.values.count = 0;
  for (const run &r : k.runs) {
    int count;
    bool logical;
    read_run(js, k.js.size(), r.open, &k.values, &count, &logical, nullptr);
    n += count;
  }
  for (const auto &at : k.numbers)
    n += parse_number(js + at.first, js + at.second, &d);
  return n;
}

// Room for every token and for the nesting, found by growing both until
// the tokenizer stops asking for more; then the arrays that the module
// reads whole, and the numbers outside them.
int keep_text(const std::string &js)
{
  kept.js = js;
  kept.runs.clear();
  kept.numbers.clear();
  size_t room = 1024;
  int n;
  for (;;) {
    kept.tokens.resize(room);
    kept.open.resize(room);
    n = tokenize(kept, false);
    if (n != JSMN_ERROR_NOMEM)
      break;
    room *= 2;
  }
  if (n < 0)
    error("floor_build: the tokenizer refuses the text (%d)", n);
  kept.room.resize(js.size() / 2 + 1);
  kept.values.values = kept.room.data();
  kept.values.room = kept.room.size();
  long inside = -1;  // the closing bracket of the run last found
  for (int i = 0; i < n; ++i) {
    const jsmntok_t &t = kept.tokens[i];
    if (t.start < inside)
      continue;
    char c = js[t.start];
    run r{static_cast<size_t>(t.start), 0, 0};
    bool logical;
    kept.values.count = 0;
    if (t.type == JSMN_ARRAY &&
        (r.close = read_run(js.data(), js.size(), r.open, &kept.values, &r.count, &logical, nullptr)) >= 0) {
      kept.runs.push_back(r);
      inside = r.close;
    } else if (t.type == JSMN_PRIMITIVE && c != 'n' && c != 't' && c != 'f') {
      kept.numbers.emplace_back(t.start, t.end);
    }
  }
  return tokenize(kept, true);
}

// Where a build is in the tape.
struct reader {
  explicit reader(const tape &t) : t(t), fields(t.lists.size()), made(t.lists.size()) {}
  const tape &t;
  size_t kind = 0, size = 0, number = 0, byte = 0;
  // Structures with the same names share one field list, made at the first
  // of them: a list is a tree of strings, which costs as much as the rest
  // of a structure of 4 fields, and two to six times that from 30 fields.
  std::vector<octave_fields> fields;
  std::vector<bool> made;
  // The dimensions of the last 2-D array: an array copies the dimensions
  // it is made with, and setting those of one kept here saves making a
  // dim_vector of its own each time, a quarter of a small array's cost.
  dim_vector dims;
};

void put_dims(tape &t, const dim_vector &dv)
{
  t.sizes.push_back(dv.ndims());
  for (int k = 0; k < dv.ndims(); ++k)
    t.sizes.push_back(dv(k));
}

void put_list(tape &t, std::map<std::string, size_t> &known, const string_vector &names)
{
  std::string key;
  for (octave_idx_type f = 0; f < names.numel(); ++f)
    key += names(f) + '\0';
  auto p = known.emplace(key, t.lists.size());
  if (p.second) {
    t.lists.emplace_back();
    for (octave_idx_type f = 0; f < names.numel(); ++f)
      t.lists.back().push_back(names(f));
  }
  t.sizes.push_back(p.first->second);
}

void put(tape &t, std::map<std::string, size_t> &known, const octave_value &v)
{
  if (v.iscomplex() || v.issparse())
    error("floor_build: no floor for a %s value", v.type_name().c_str());
  if (v.is_double_type() && v.is_real_scalar()) {
    t.kinds.push_back(k_scalar);
    t.doubles.push_back(v.double_value());
  } else if (v.is_double_type() && v.ndims() == 2 && v.rows() == 0 && v.columns() == 0) {
    t.kinds.push_back(k_null);
  } else if (v.is_double_type()) {
    t.kinds.push_back(k_doubles);
    NDArray a = v.array_value();
    put_dims(t, a.dims());
    t.doubles.insert(t.doubles.end(), a.data(), a.data() + a.numel());
  } else if (v.is_bool_scalar()) {
    t.kinds.push_back(k_bool);
    t.bytes.push_back(v.bool_value());
  } else if (v.islogical()) {
    t.kinds.push_back(k_logicals);
    boolNDArray a = v.bool_array_value();
    put_dims(t, a.dims());
    t.bytes.insert(t.bytes.end(), a.data(), a.data() + a.numel());
  } else if (v.is_string()) {
    t.kinds.push_back(k_text);
    charNDArray a = v.char_array_value();
    put_dims(t, a.dims());
    t.bytes.push_back(v.is_sq_string() ? '\'' : '"');
    t.bytes.insert(t.bytes.end(), a.data(), a.data() + a.numel());
  } else if (v.iscell()) {
    t.kinds.push_back(k_cell);
    Cell c = v.cell_value();
    put_dims(t, c.dims());
    for (octave_idx_type i = 0; i < c.numel(); ++i)
      put(t, known, c(i));
  } else if (v.type_id() == octave_scalar_struct::static_type_id()) {
    t.kinds.push_back(k_struct);
    octave_scalar_map m = v.scalar_map_value();
    put_list(t, known, m.fieldnames());
    for (octave_idx_type f = 0; f < m.nfields(); ++f)
      put(t, known, m.contents(f));
  } else if (v.isstruct()) {
    // By field, as the build fills the structure array.
    t.kinds.push_back(k_structs);
    octave_map m = v.map_value();
    put_dims(t, m.dims());
    put_list(t, known, m.fieldnames());
    for (octave_idx_type f = 0; f < m.nfields(); ++f)
      for (octave_idx_type i = 0; i < m.numel(); ++i)
        put(t, known, m.contents(f)(i));
  } else {
    error("floor_build: no floor for a %s value", v.type_name().c_str());
  }
}

// Valid until the next call.
const dim_vector &get_dims(reader &r)
{
  octave_idx_type nd = r.t.sizes[r.size++];
  if (r.dims.ndims() != nd)
    r.dims = dim_vector::alloc(nd);
  for (octave_idx_type k = 0; k < nd; ++k)
    r.dims(k) = r.t.sizes[r.size++];
  return r.dims;
}

const octave_fields &get_fields(reader &r)
{
  size_t id = r.t.sizes[r.size++];
  if (!r.made[id]) {
    const std::vector<std::string> &names = r.t.lists[id];
    std::vector<const char *> list;
    for (const std::string &name : names)
      list.push_back(name.c_str());
    list.push_back(nullptr);
    r.fields[id] = octave_fields(list.data());
    r.made[id] = true;
  }
  return r.fields[id];
}

// From 4 kB of elements the storage is left unset before the copy, where
// the array's own constructor would zero it first (a tenth faster for a
// thousand doubles); below that, making the pointer's block apart costs
// more than the zeroing saves.
const size_t unset_bytes = 4096;

// Unset storage from the allocator with which the array releases it, a
// memory resource's where the library uses them.
template <typename T, typename Alloc>
T *unset_room(const Array<T, Alloc> *, size_t n)
{
  Alloc alloc;
  return std::allocator_traits<Alloc>::allocate(alloc, n);
}

template <typename A>
A filled(const dim_vector &dv, const typename A::element_type *from)
{
  size_t n = dv.safe_numel();
  typedef typename A::element_type T;
  A a = n * sizeof(T) >= unset_bytes ? A(Array<T>(unset_room(static_cast<const Array<T> *>(nullptr), n), dv)) : A(dv);
  std::memcpy(a.fortran_vec(), from, n * sizeof(T));
  return a;
}

const octave_idx_type long_structs = 64;

octave_value build(reader &r)
{
  switch (r.t.kinds[r.kind++]) {
    case k_null:
      // The 0x0 array wrapped directly: octave_value (Matrix ()) costs as
      // much or, through its narrowing check, up to a third more.
      return octave_value(new octave_matrix());
    case k_scalar:
      // octave_value (double) and new octave_scalar cost the same.
      return r.t.doubles[r.number++];
    case k_bool:
      return r.t.bytes[r.byte++] != 0;
    case k_doubles: {
      NDArray a = filled<NDArray>(get_dims(r), &r.t.doubles[r.number]);
      r.number += a.numel();
      // Wrapped directly: the array has the class and size it came with,
      // which the narrowing check of octave_value (NDArray) would only
      // confirm.
      return octave_value(new octave_matrix(a));
    }
    case k_logicals: {
      boolNDArray a = filled<boolNDArray>(get_dims(r), reinterpret_cast<const bool *>(&r.t.bytes[r.byte]));
      r.byte += a.numel();
      // Through octave_value (boolNDArray): the logical array's own value
      // class is not among the library's exports in every release (not in
      // Octave 11), so wrapping it directly would not load there.
      return octave_value(a);
    }
    case k_text: {
      // A char array filled by memcpy: octave_value (const char *) and
      // octave_value (std::string) go through a string_vector and a
      // charMatrix, one and a half to two times the time of a short text
      // and fifteen times that of one of 10,000 bytes.
      const dim_vector &dv = get_dims(r);
      char quote = r.t.bytes[r.byte++];
      charNDArray a = filled<charNDArray>(dv, &r.t.bytes[r.byte]);
      r.byte += a.numel();
      return octave_value(a, quote);
    }
    case k_cell: {
      // The elements start as the value of nothing, which is shared and
      // costs no allocation, where Cell (dv) makes an empty matrix first;
      // each is then moved into place.
      Cell c(get_dims(r), octave_value());
      octave_value *p = c.fortran_vec();
      for (octave_idx_type i = 0, n = c.numel(); i < n; ++i)
        p[i] = build(r);
      return c;
    }
    case k_struct: {
      // On the shared field list: setfield, or a list of names per
      // structure, looks every name up in a tree of its own.
      octave_scalar_map m(get_fields(r));
      for (octave_idx_type f = 0, nf = m.nfields(); f < nf; ++f)
        m.contents(f) = build(r);
      return m;
    }
    case k_structs: {
      // One column of values a field, each made as a cell above and set
      // whole: filling the columns that octave_map (dv, fields) starts
      // with copies each first, since they share one array, and inserting
      // the elements as scalar maps costs twice as much. Those columns
      // are one array of empty matrices, which a long structure array
      // saves by starting without columns and taking its dimensions from
      // resize, a no-op on columns of its size (a sixth less in all from
      // 1000 elements); one of 10 elements pays more for the resize than
      // for the fill.
      dim_vector dv = get_dims(r);
      const octave_fields &fields = get_fields(r);
      bool is_long = dv.safe_numel() >= long_structs;
      octave_map m = is_long ? octave_map(fields) : octave_map(dv, fields);
      for (octave_idx_type f = 0, nf = m.nfields(); f < nf; ++f) {
        Cell c(dv, octave_value());
        octave_value *p = c.fortran_vec();
        for (octave_idx_type i = 0, n = c.numel(); i < n; ++i)
          p[i] = build(r);
        m.contents(f) = c;
      }
      if (is_long)
        m.resize(dv);
      return m;
    }
  }
  error("floor_build: the tape is damaged");
}

}  // namespace

DEFUN_DLD(floor_build, args, ,
          "-*- texinfo -*-\n"
          "@deftypefn  {} {@var{n} =} floor_build ('prepare', @var{v})\n"
          "@deftypefnx {} {@var{v} =} floor_build ()\n"
          "@deftypefnx {} {@var{same} =} floor_build ('same', @var{w})\n"
          "@deftypefnx {} {@var{n} =} floor_build ('text', @var{t})\n"
          "@deftypefnx {} {@var{n} =} floor_build ('tokens')\n"
          "@deftypefnx {} {@var{n} =} floor_build ('scanned')\n"
          "@deftypefnx {} {@var{n} =} floor_build ('numbers')\n"
          "Flattens @var{v} into plain data kept in the module (@var{n}: its number of\n"
          "values), builds the value again from that data, or tells whether @var{w}\n"
          "flattens to the same data. Keeps the text @var{t}, tokenizes it again (with\n"
          "jsmn's loop, or with the structural scan in front of it), or\n"
          "reads its numbers again (@var{n}: the tokens, the numbers).\n"
          "@end deftypefn")
{
  std::string mode = args.length() >= 1 && args(0).is_string() ? args(0).string_value() : "";
  if (mode == "text" && args.length() == 2)
    return octave_value(static_cast<double>(keep_text(args(1).string_value())));
  if (mode == "tokens" && args.length() == 1)
    return octave_value(static_cast<double>(tokenize(kept, true)));
  if (mode == "scanned" && args.length() == 1)
    return octave_value(static_cast<double>(tokenize(kept, true, true)));
  if (mode == "numbers" && args.length() == 1)
    return octave_value(read_numbers(kept));
  if ((mode == "prepare" || mode == "same") && args.length() == 2) {
    tape t;
    std::map<std::string, size_t> known;
    put(t, known, args(1));
    if (mode == "same")
      return octave_value(t.kinds == recorded.kinds && t.sizes == recorded.sizes && t.bytes == recorded.bytes &&
                          t.lists == recorded.lists && t.doubles.size() == recorded.doubles.size() &&
                          !std::memcmp(t.doubles.data(), recorded.doubles.data(), t.doubles.size() * sizeof(double)));
    recorded = std::move(t);
    return octave_value(static_cast<double>(recorded.kinds.size()));
  }
  if (args.length() != 0)
    print_usage();
  if (recorded.kinds.empty())
    error("floor_build: nothing prepared");
  reader r(recorded);
  return build(r);
}
