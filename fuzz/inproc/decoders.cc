// The embedded interpreter and the three decoders in it.
#include "decoders.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include <octave/version.h>
#include <octave/interpreter.h>
#include <octave/oct-map.h>
#include <octave/ov-builtin.h>
#include <octave/parse.h>
#include <octave/symtab.h>

#include "../../tests/tokenizer/comparer.h"

namespace {

// Null until start_interpreter has run. decode_with recovers through it after an error and
// set_failing reaches the symbol table through it, so both need the interpreter started first.
octave::interpreter *interp = nullptr;

octave_value_list raise_error(const octave_value_list &, int)
{
  error("shadowed");
}

octave_value_list no_value(const octave_value_list &, int)
{
  return octave_value_list();
}

void call(const char *fn, const octave_value_list &args)
{
  octave::feval(fn, args, 0);
}

}  // namespace

void start_interpreter(const std::string &folder)
{
  // Never deleted: the process ends without the interpreter's shutdown,
  // as it would end at a crash.
  interp = new octave::interpreter();
  interp->initialize_history(false);
  interp->read_site_files(false);
  // The interpreter's interface for the same two steps has changed names.
#if OCTAVE_MAJOR_VERSION >= 10
  interp->read_user_files(false);
#else
  interp->read_init_files(false);
#endif
  interp->initialize();
#if OCTAVE_MAJOR_VERSION >= 9
  bool started = interp->is_initialized();
#else
  bool started = interp->initialized();
#endif
  if (!started) {
    std::fprintf(stderr, "varkel-fuzz: the interpreter did not start\n");
    std::exit(1);
  }
  // addpath puts a folder at the front of the path, so `folder`, added last, is searched before
  // its mex folder.
  call("addpath", ovl(folder + "/mex"));
  call("addpath", ovl(folder));
  // Warnings as the driver captures them: "warning: TEXT\n" alone.
  call("warning", ovl("off", "backtrace"));
  const std::pair<const char *, std::string> modules[] = {
      {"varkel", folder + "/varkel.oct"},
      {"varkel_mex", folder + "/mex/varkel_mex.mex"},
      {"varkel_reference", folder + "/mex/varkel_reference.mex"}};
  // A module of the same name elsewhere on the path would be tested unnoticed, so each name must
  // resolve to exactly this file. The match is by string: `folder` has to be spelled as `which`
  // reports it.
  for (const auto &m : modules) {
    std::string found = octave::feval("which", ovl(m.first), 1)(0).string_value();
    if (found != m.second) {
      std::fprintf(stderr, "varkel-fuzz: %s is \"%s\", not %s\n", m.first, found.c_str(),
                   m.second.c_str());
      std::exit(1);
    }
  }
}

std::string names_of(unsigned options, const char *between)
{
  std::string s;
  // Bit k stands for option_names[k]. With options 5 (bits 0 and 2) and ", " between, the result
  // is "Unicode, Lines"; an empty set gives "".
  for (unsigned k = 0; k < std::size(option_names); ++k)
    if (options >> k & 1)
      s += (s.empty() ? "" : between) + std::string(option_names[k]);
  return s;
}

outcome decode_with(const char *fn, const std::string &text, unsigned options)
{
  octave_value_list args = ovl(text);
  // Options 6, for example, makes the call fn (text, "Strict", true, "Lines", true).
  for (unsigned k = 0; k < std::size(option_names); ++k)
    if (options >> k & 1) {
      args.append(octave_value(option_names[k]));
      args.append(octave_value(true));
    }
  outcome o;
  // Text still pending from before the call goes to the real streams, not into this decode's
  // capture.
  octave_stdout.flush();
  std::cerr.flush();
  std::stringbuf buf;
  // Both streams write into one buffer, so notices and warnings stay in the order in which they
  // were printed.
  std::streambuf *out = octave_stdout.rdbuf(&buf), *err = std::cerr.rdbuf(&buf);
  auto start = std::chrono::steady_clock::now();
  try {
    octave_value_list r = octave::feval(fn, args, 1);
    // A call that returns nothing leaves o.value undefined with no error set; value_difference
    // accepts undefined values.
    if (r.length() > 0)
      o.value = r(0);
  } catch (const octave::execution_exception &e) {
    o.error = e.message();
    // The process goes on to further decodes, so the interpreter's state has to be reset after an
    // error that did not reach its own prompt.
    interp->recover_from_exception();
  } catch (const std::exception &e) {
    // Not one of the interpreter's errors, which the module's own are.
    o.error = std::string("C++ exception: ") + e.what();
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What the stream still holds must reach buf before the old buffers return, and they must return
  // before buf, a local, is destroyed.
  octave_stdout.flush();
  octave_stdout.rdbuf(out);
  std::cerr.rdbuf(err);
  o.printed = buf.str();
  std::string prefix = std::string(fn) + ": ";
  // Without the prefix, errors of differently named modules compare equal: "varkel: Empty JSON."
  // becomes "Empty JSON.". An interpreter error lacking the prefix is marked instead, so it cannot
  // pass for a module's own. The 15 is the length of "C++ exception: ".
  if (!o.error.compare(0, prefix.size(), prefix))
    o.error.erase(0, prefix.size());
  else if (!o.error.empty() && o.error.compare(0, 15, "C++ exception: "))
    o.error = "(not the module's) " + o.error;
  return o;
}

void set_failing(const std::string &name, failure how)
{
  octave::symbol_table &symtab = interp->get_symbol_table();
  octave_value fn;
  // For `works` fn stays undefined, and installing that undoes an earlier shadowing of the same
  // name.
  if (how != works)
    fn = octave_value(new octave_builtin(how == raises ? raise_error : no_value, name));
  // A command-line function comes before the built-in and the path's
  // functions of its name; an undefined one is passed over.
  symtab.install_cmdline_function(name, fn);
}

namespace {

// A step of the walk down two values: where it is, as an index into the
// steps, the element or field, and the parent step.
struct step {
  // -1 for the root, which is step 0.
  int parent;
  octave_idx_type index;  // element, from 0
  std::string field;      // "" in a cell array
};

// Climbs from the step to the root, putting each part in front of those below it. The second cell
// of field a in a scalar structure comes out as "value(1).a{2}".
std::string path_of(const std::vector<step> &steps, int at)
{
  std::string p;
  for (; at > 0; at = steps[at].parent) {
    const step &s = steps[at];
    std::string here = s.field.empty() ? "{" + std::to_string(s.index + 1) + "}"
                                       : "(" + std::to_string(s.index + 1) + ")." + s.field;
    p = here + p;
  }
  return p.empty() ? "the value" : "value" + p;
}

// Bytes, because == would take 0.0 and -0.0 for equal and a NaN for different from itself. Only
// a's element count is used, so the caller must have found the sizes equal.
template <typename A>
bool same_bytes(const A &a, const A &b)
{
  return !std::memcmp(a.data(), b.data(), a.numel() * sizeof(*a.data()));
}

}  // namespace

std::string value_difference(const octave_value &a, const octave_value &b)
{
  // Nesting goes to the depth bound: the walk keeps its own stack.
  std::vector<step> steps{{-1, 0, ""}};
  std::vector<std::pair<octave_value, octave_value>> values{{a, b}};
  std::vector<int> todo{0};
  while (!todo.empty()) {
    int at = todo.back();
    todo.pop_back();
    // Copies, not references: the emplace_back calls below may move the vector's storage.
    octave_value x = values[at].first, y = values[at].second;
    auto where = [&]() { return path_of(steps, at); };
    if (x.is_defined() != y.is_defined())
      return where() + ": defined in one only";
    if (!x.is_defined())
      continue;
    if (x.class_name() != y.class_name())
      return where() + ": class " + x.class_name() + " / " + y.class_name();
    if (x.dims() != y.dims())
      return where() + ": size " + x.dims().str() + " / " + y.dims().str();
    if (x.iscomplex() != y.iscomplex() || x.issparse() != y.issparse())
      return where() + ": complexity or sparsity";
    bool same = true;
    if (x.iscell()) {
      Cell cx = x.cell_value(), cy = y.cell_value();
      // Pushed last to first, so that the first element is popped first and the difference
      // reported is the earliest in order.
      for (octave_idx_type i = cx.numel() - 1; i >= 0; --i) {
        steps.push_back({at, i, ""});
        values.emplace_back(cx(i), cy(i));
        todo.push_back(steps.size() - 1);
      }
    } else if (x.isstruct()) {
      // map_value turns a scalar structure into a 1x1 map, so both kinds of structure take this
      // one path.
      octave_map mx = x.map_value(), my = y.map_value();
      string_vector fx = mx.fieldnames(), fy = my.fieldnames();
      if (fx.numel() != fy.numel())
        return where() + ": " + std::to_string(fx.numel()) + " / " + std::to_string(fy.numel()) +
               " fields";
      for (octave_idx_type f = 0; f < fx.numel(); ++f)
        if (fx(f) != fy(f))
          return where() + ": field " + std::to_string(f + 1) + " named " + fx(f) + " / " + fy(f);
      for (octave_idx_type i = mx.numel() - 1; i >= 0; --i)
        for (octave_idx_type f = fx.numel() - 1; f >= 0; --f) {
          steps.push_back({at, i, fx(f)});
          values.emplace_back(mx.contents(f)(i), my.contents(f)(i));
          todo.push_back(steps.size() - 1);
        }
    } else if (x.is_double_type() && x.iscomplex()) {
      // Comes before the real case because a complex double is a double type too, and its
      // imaginary part has to be compared.
      same = same_bytes(x.complex_array_value(), y.complex_array_value());
    } else if (x.is_double_type()) {
      same = same_bytes(x.array_value(), y.array_value());
    } else if (x.islogical()) {
      same = same_bytes(x.bool_array_value(), y.bool_array_value());
    } else if (x.is_string()) {
      same = same_bytes(x.char_array_value(), y.char_array_value());
    } else {
      // Ends the walk even when the two values are equal, since there is no comparison for other
      // classes.
      return where() + ": of class " + x.class_name() + ", which no module makes";
    }
    if (!same)
      return where() + ": contents";
  }
  return "";
}

void check_comparison()
{
  double nan = octave::numeric_limits<double>::NaN();
  octave_scalar_map ab, ba;
  ab.assign("a", 1.0);
  ab.assign("b", 2.0);
  ba.assign("b", 2.0);
  ba.assign("a", 1.0);
  Cell nested(dim_vector(2, 1));
  nested(0) = ab;
  nested(1) = Cell(dim_vector(1, 1), octave_value(-nan));
  // The copy shares its elements until the assignment below, which leaves `nested` as it was. The
  // pair then differs only at value{2}{1}, by the NaN's sign.
  Cell other = nested;
  other(1) = Cell(dim_vector(1, 1), octave_value(nan));
  // Pairs that differ in one respect each: the sign of zero, the NaN's
  // sign, NA beside NaN, the shape of an empty array, the class, a byte,
  // the order of fields, deep down, an imaginary part.
  const std::pair<octave_value, octave_value> differing[] = {
      {0.0, -0.0}, {nan, -nan}, {nan, octave::numeric_limits<double>::NA()},
      {Matrix(0, 1), Matrix(1, 0)}, {true, 1.0}, {"ab", "ac"}, {ab, ba}, {nested, other},
      {Complex(1, 1), Complex(1, -1)}};
  // Comparing `nested` with itself catches the opposite failure, a comparison that finds
  // differences everywhere.
  for (const auto &p : differing)
    if (value_difference(p.first, p.second).empty() || !value_difference(nested, nested).empty()) {
      std::fprintf(stderr, "varkel-fuzz: the comparison of values misses a difference\n");
      std::exit(1);
    }
}

std::string summary(const outcome &o)
{
  std::string s = o.error.empty() ? "value " + o.value.class_name() + " " + o.value.dims().str()
                                  : "error \"" + o.error + "\"";
  if (!o.printed.empty())
    s += ", printed " + escaped(o.printed, 200);
  return s;
}
