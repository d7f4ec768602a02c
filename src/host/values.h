// What the converter asks of the interpreter: creating values, reading
// their class, size and fields, calling an interpreter function with its
// failure trapped, printing a notice, issuing the warning and raising an
// error. mex_values.cpp implements it with the MEX API alone (so that the
// MEX module builds for MATLAB too), oct_values.cc with Octave's own value
// classes. A val is an mxArray pointer or an octave_value: the converter
// moves it into its place, which starts blank(), and either drops it with
// release() or hands it to a new value; it never frees one itself.
#ifndef VARKEL_VALUES_H
#define VARKEL_VALUES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef VARKEL_OCT
#include <octave/oct.h>
typedef octave_value val;
typedef bool logical;
#else
#include "mex.h"
typedef mxArray *val;
typedef mxLogical logical;
#endif

// A val that holds no value yet: a move gives it one, and it may be
// destroyed, and nothing else. Octave's empty value instead counts a
// reference of one object that every default-made value shares, from
// whatever thread makes it.
#ifdef VARKEL_OCT
inline val blank()
{
  return octave_value(static_cast<octave_base_value *>(nullptr));
}
#else
inline val blank()
{
  return nullptr;
}
#endif

// What a decode keeps while it runs belongs to the thread that runs it: the
// Octave-native function may convert parts of a text on threads of their
// own, each with its own state. The initial-exec model reads it as a global
// is read, where the model for loaded modules calls into the loader at
// every use. The MEX module runs on the interpreter's thread alone.
#if defined(VARKEL_OCT) && defined(__GNUC__)
#define PER_THREAD thread_local __attribute__((tls_model("initial-exec")))
#elif defined(VARKEL_OCT)
#define PER_THREAD thread_local
#else
#define PER_THREAD
#endif

// Whether remembering what was looked up pays, for the tables of keys and
// of texts that a decode keeps: of each 512 lookups, at least 32 must have
// met an entry made before, or the next 4096 go without looking.
struct recurrence {
  int looked = 0, met = 0, skip = 0;  // lookups of this sample, and to skip
  // Whether to go without looking this time.
  bool skipping()
  {
    if (!skip)
      return false;
    --skip;
    return true;
  }
  void saw(bool was_met)
  {
    met += was_met;
    if (++looked == 512) {
      skip = met < 32 ? 4096 : 0;
      looked = met = 0;
    }
  }
};

// For the tables that a decode keeps, which pick a slot by the hash and
// compare what they find there. mix spreads every bit of h over all bits of
// the result; hash_bytes takes the n bytes at s eight a step from h, the
// last ones in one word, and the length keeping a chain of names apart
// (["ab", "c"] from ["a", "bc"]).
inline uint64_t mix(uint64_t h)
{
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

inline uint64_t hash_bytes(const void *s, size_t n, uint64_t h)
{
  const unsigned char *b = static_cast<const unsigned char *>(s);
  h ^= n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, b + i, 8);
    h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
  }
  // The last bytes, fewer than eight, in loads of a size known here: a
  // copy of a size known only at run time is a call of the library's.
  size_t t = n - i;
  uint64_t w = 0;
  if (t >= 4) {
    uint32_t lo, hi;
    memcpy(&lo, b + i, 4);
    memcpy(&hi, b + i + t - 4, 4);
    w = lo | uint64_t(hi) << 32;
  } else if (t > 0) {
    w = b[i] | uint64_t(b[i + t / 2]) << 8 | uint64_t(b[i + t - 1]) << 16;
  }
  return mix(h ^ w);
}

// The classes that the joining rules tell apart: the joinable ones, and
// all the others (char arrays and cell arrays among them).
enum kind { k_double, k_logical, k_struct, k_other };

// Values. Strings are n bytes long, NUL-terminated, and may hold NULs
// before the end (from \u0000, with the option "Unicode"); names are field names,
// all distinct; vals are moved into the new value (and left as values of no
// use, to be released or destroyed only), a structure array's field-major:
// all rows of field 0, then of field 1, ...
val new_null();
val new_bool(bool b);
val new_number(double d);
val new_string(const char *s, size_t n);
val new_cell(int ndims, const size_t *dims, val *vals);
val new_struct(size_t rows, int nf, const char *const *names, val *vals);
// The 1x1 structure that new_struct makes of these fields, where the host
// sees the names distinct as it makes the field list; false, with nothing
// made or moved, where a name repeats or the host cannot tell (the MEX
// host never can).
bool new_distinct_struct(int nf, const char *const *names, val *vals, val *out);
// A real double or logical array whose elements the caller writes through
// *data, in column-major order, before it hands the value on with
// done_numbers.
val new_doubles(int ndims, const size_t *dims, double **data);
val new_logicals(int ndims, const size_t *dims, logical **data);
void done_numbers(val &v);
void release(val &v);

// Inspection. Dimension counts leave out trailing dimensions of size 1
// beyond the second; dims receives ndims(v) entries.
kind kind_of(const val &v);
bool is_complex(const val &v);
bool is_sparse(const val &v);
size_t numel(const val &v);
int ndims(const val &v);
void get_dims(const val &v, size_t *dims);
// The elements of a full double or logical array, in linear order: of a
// double array the real parts, and with read_imag the imaginary parts,
// zero where it is real.
void read_doubles(const val &v, double *out);
void read_imag(const val &v, double *out);
void read_logicals(const val &v, logical *out);
// The complex double array of these parts, real as the host makes it when
// no imaginary part is other than zero.
val new_complex(int ndims, const size_t *dims, const double *re, const double *im);
// The arguments after the text: the characters of a char row (false for
// any other value), and the truth of a logical or real numeric scalar that
// is 0 or 1 (false for any other value).
bool text_value(const val &v, std::string *out);
bool flag_value(const val &v, bool *out);
// The whole number of a real numeric scalar from least to most (false for
// any other value).
bool count_value(const val &v, int least, int most, int *out);
// A structure array's field names in field order, valid while v lives.
int field_count(const val &v);
void field_names(const val &v, const char **names);
// Moves every field value out of a structure array, field-major; the
// structure, and with it its field names, is still to be released.
void take_fields(val &v, val *vals);

#ifdef VARKEL_REFERENCE
// The 1x1 structure grown member by member.
int field_number(const val &s, const char *name);
val remove_field(val &s, int f);
int add_field(val &s, const char *name);
void set_field(val &s, int f, val v);
#endif

// Calls the interpreter function `name` with one result, which goes to
// *out; true when the function raised an error, which is then forgotten,
// or gave no result.
bool call_failed(const char *name, int nin, val *in, val *out);
// Makes the decode's value the caller's own, once the decode is done: the
// MEX host copies it where an interpreter function gave back a structure or
// a cell, which may share arrays that the host reclaims when the call ends.
void finish_value(val &v);

void print_notice(const char *text);
void warn(const char *text);
// Ends the call with `text` as the error, prefixed by the function's name.
[[noreturn]] void fail(const char *text);
// Where a long decode may be interrupted by the user.
void interrupt_point();

// Open for the length of one decode of a text of text_bytes bytes: what the
// host keeps meanwhile (the Octave layer shares field lists, short texts
// and the values true, false and null).
struct call_scope {
  explicit call_scope(size_t text_bytes);
  ~call_scope();
  call_scope *outer;
  size_t text_bytes;
  void *state;  // made when the decode first needs it
};

#ifdef VARKEL_OCT
// A thread that converts a part of the text (parallel.cpp), the
// interpreter's own among them, reaches no interpreter service while the
// part is entered: its warnings and notices are kept, in order, for the
// interpreter's thread to issue; fail ends the part with part_failed, a
// call of an interpreter function with part_needs_interpreter, and an
// interrupt point with part_stopped once `cut` is at most the part's
// index (and, on the interpreter's thread, with Ctrl-C's exception).
// Memory comes from the heap alone, without the blocks kept for the next
// decode.
struct part_said {
  bool notice;  // else a warning
  std::string text;
};
struct part_context {
  std::vector<part_said> said;
  const std::atomic<size_t> *cut;
  size_t index;
  bool interpreter;
};
struct part_failed {
  std::string text;
};
struct part_needs_interpreter {};
struct part_stopped {};
// Enters the part for the calling thread; null leaves it.
void enter_part(part_context *part);
// Lets go of what the host keeps for the calling thread, which then ends.
void host_thread_end();
// The parts' values stacked along their first dimension, the parts
// released: column cells; structure arrays of one set of field names, in
// the field order of parts[0]; or full double or logical arrays of one
// class whose other dimensions agree.
val stacked(val *parts, size_t n);
#endif

// Memory for the text, the tokens and the tables of one decode; null when
// exhausted.
void *mem_alloc(size_t bytes);
void *mem_realloc(void *p, size_t bytes);
void mem_free(void *p);

// The same memory for a decode's tables (std::vector<T, host_memory<T>>).
template <typename T>
struct host_memory {
  typedef T value_type;
  host_memory() = default;
  template <typename U>
  host_memory(const host_memory<U> &) {}
  T *allocate(size_t n)
  {
    void *p = mem_alloc(n * sizeof(T));
    if (!p)
      throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t) { mem_free(p); }
  template <typename U>
  bool operator==(const host_memory<U> &) const { return true; }
  template <typename U>
  bool operator!=(const host_memory<U> &) const { return false; }
};

#endif
