// What the parts of the converter share: the token walk of convert.cpp, the
// shortcuts of fast.cpp, and the text-to-value steps of decode.cpp.
#ifndef VARKEL_CONVERT_H
#define VARKEL_CONVERT_H

#define JSMN_HEADER
#include "../jsmn/jsmn.h"
#undef JSMN_HEADER

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "decode.h"
#include "numbers.h"

// The reference build takes every step through the interpreter as the
// conversion rules state them; the others may take shortcuts that give the
// same values.
#ifdef VARKEL_REFERENCE
const bool fast = false;
#else
const bool fast = true;
#endif

// Room for n values made empty (vals blank), in the frame when they are
// few: most arrays and objects have a handful of members, and a block from
// the heap would cost more than converting them.
template <typename T, size_t few>
struct scratch {
  explicit scratch(size_t n) : n(n), p(n <= few ? reinterpret_cast<T *>(local) : static_cast<T *>(::operator new(n * sizeof(T))))
  {
    if constexpr (std::is_same_v<T, val>) {
      for (size_t i = 0; i < n; ++i)
        new (p + i) val(blank());
    } else {
      std::uninitialized_value_construct_n(p, n);
    }
  }
  ~scratch()
  {
    std::destroy_n(p, n);
    if (p != reinterpret_cast<T *>(local))
      ::operator delete(p);
  }
  scratch(const scratch &) = delete;
  scratch &operator=(const scratch &) = delete;
  T *data() { return p; }
  T &operator[](size_t i) { return p[i]; }
  const T &operator[](size_t i) const { return p[i]; }

  size_t n;
  T *p;
  alignas(T) unsigned char local[few * sizeof(T)];
};

// decode.cpp
// Nesting bound. The converter takes 180 (arrays) to 450 (objects) bytes of
// stack per level, and the interpreter's own recursive copy of a value
// about 530: it overflows an 8 MB stack near 15,800 levels of nested cells.
const size_t max_depth = 10000;
// The options of the decode under way; the arrays of numbers read with its
// tokens (which the threads that convert a part of it read too); the
// "Duplicate key." warnings that a strict decode owes.
extern PER_THREAD const options *options_now;
struct read_runs;
extern PER_THREAD read_runs *runs_now;
extern PER_THREAD int duplicates;
// Thrown where a strict decode meets a word that is no number of JSON.
struct not_a_json_number {};
// A word's number as the shortcuts read it (parse_number). Strict decoding
// proves the numbers of its text here, as they are read, and ends the
// conversion at any other word, the text then to be diagnosed.
bool word_number(const char *s, const char *e, double *d);
// Issues the warning "Duplicate key.". Strict decoding, which gives either
// a value or an error, issues them once the value is made.
void duplicate_key();
// The token types of an array whose numbers, or booleans, were read whole
// while tokenizing (numbers.h): its size is the number of its values, its
// start where they begin among all such values, and no child tokens follow
// it. run_values gives its values, 1 and 0 for booleans.
const jsmntype_t number_run = static_cast<jsmntype_t>(JSMN_PRIMITIVE + 1);
const jsmntype_t logical_run = static_cast<jsmntype_t>(JSMN_PRIMITIVE + 2);
inline bool is_run(jsmntype_t type)
{
  return type == number_run || type == logical_run;
}
const double *run_values(const jsmntok_t *run);
// Called once the children of the container at tok are all converted and
// its value is still to be made: for the first value of the text, which
// holds the most memory when it is made, the tokens and the runs' values,
// and with text_too the text, which field names still to be used point
// into, are let go then; nothing reads them after.
void tokens_done(const jsmntok_t *tok, bool text_too);

// convert.cpp
int create_struct(char *js, jsmntok_t *tok, val *mx);
// How array_at made an array's value: its elements left apart in a cell,
// or filled in as numbers, made a structure array of like objects, or
// joined; with element 0's class then, as the joining rules compare
// elements: its kind, dimensions and whether it has at most one element.
struct joined_as {
  enum { apart, filled, rows, joined } by = apart;
  kind k = k_other;
  std::vector<size_t> dims;
  bool small = false;
};
// Converts the array at tok, whose elements' tokens start at `first`
// (tok + 1 in the token array; elsewhere for an array made of some of
// another's elements), noting in *how, where given, how its value was
// made. Returns the tokens of the array with its elements.
int array_at(char *js, jsmntok_t *tok, jsmntok_t *first, val *mx, joined_as *how);
char *get_string(char *js, int start, int end, size_t *n = nullptr);
const char *key_name(char *js, jsmntok_t *key);
int should_convert_to_array(val *elems, size_t n);
std::vector<const char *> names_of(const val &s, bool sorted);
// Whether the structure s has these field names, in this order.
bool same_names(const val &s, const std::vector<const char *> &names);

// strict.cpp
// Ends the call with the first fault of the len bytes at js (followed by a
// NUL where `cut`), said where it is: the line, the column and the byte;
// with `lines`, in a text of one value a line.
[[noreturn]] void strict_fail(const char *js, size_t len, bool cut, bool lines);

// fast.cpp
// The field names that keys gave during one decode, open around it: a key
// written as a field name already takes the name of its last appearance
// instead of being decoded and named again.
struct known_names {
  explicit known_names(size_t text_bytes);
  ~known_names();
  known_names *outer;
  size_t text_bytes;  // which sizes the slots, made at the first key
  std::vector<std::pair<uint64_t, const char *>, host_memory<std::pair<uint64_t, const char *>>> slots;  // by hash of the key
  recurrence keys;  // whether remembering them pays
};
const char **known_name(const char *js, const jsmntok_t *key);
int fill_numbers(char *js, jsmntok_t *tok, jsmntok_t *first, val *mx);
bool object_rows(char *js, jsmntok_t *tok, jsmntok_t *first, val *mx, val *elems, int *n, int *j);
bool join_elements(val *elems, size_t n, val *mx);
int fast_object(char *js, jsmntok_t *tok, val *mx);

#ifdef VARKEL_OCT
// parallel.cpp
// The array whose elements threads convert, a type of its own beside
// jsmn's, and what its conversion takes from the decode: the text as the
// caller gave it (the converter's copy of it is made from it), the bytes
// tokenized and the threads to use; where the array's token is, the
// parent link of its elements, the token after its own and the end of its
// text.
const jsmntype_t split_array = static_cast<jsmntype_t>(JSMN_PRIMITIVE + 3);
struct split_plan {
  const char *pristine;
  size_t used;
  int threads;
  int array, parent, end, text_end;
};
extern PER_THREAD const split_plan *split_now;
// The array's elements from the text, for the threads that convert them:
// the text as the caller gave it, and the split's copy.
// decode.cpp: tokenizes the elements that js[begin, end) holds, after the
// opening bracket or a comma and up to a comma or the closing bracket, in
// the copy `text` of them made then from `pristine`, and converts them as
// array_at converts an array of them alone, or with `apart` each element
// on its own, into a cell; returns their count. Throws not_plain where
// they are not plain JSON, whole elements, with the shapes that the
// converter steps through.
struct not_plain {};
int decode_elements(const char *pristine, char *text, size_t begin, size_t end, bool apart, val *out, joined_as *how);
// Converts the text at js, of jslen bytes, on `threads` threads when its
// first value is an array whose elements are plain JSON, splitting the
// text itself: returns 1 with the value in *out, or, having issued and
// raised nothing, 0 where the split does not pay or does not hold, and -1
// where the one thread must convert the text.
int split_text(const char *js, size_t jslen, int threads, val *out);
// The threads to convert a text of `bytes` bytes with.
int threads_for(size_t bytes, const options &o);
// Marks the array, among the n tokens, whose elements threads convert: the
// first value where it is an array, else the array member of that object
// which holds the most of its text, half at least; false where there is
// none, or it has fewer than four elements.
bool plan_split(jsmntok_t *tok, int n, const options &o, split_plan *plan);
int split_convert(char *js, jsmntok_t *tok, val *mx);
#endif

#endif
