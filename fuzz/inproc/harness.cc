// The in-process fuzzing target: libFuzzer calls it with each input, in one
// process that embeds the interpreter (decoders.cc). For every input:
//
// - the patched tokenizer must give Debian's jsmn's return code and tokens
//   under every schedule of calls (tests/tokenizer/comparer.h);
// - every unquoted word of the text, read by the converter's number reader,
//   must give strtod's value (tests/numbers/reference.h);
// - varkel, varkel_mex and varkel_reference must end in a value or one of
//   the module's own errors, print only the module's own notices, and agree
//   on the value (class, size, bit patterns, field names in order), the
//   printed text and the error, as fuzz/fuzz_driver.m requires;
// - varkel and varkel_mex must each take less than module_limit (0.5 s).
//
// An input is the text itself, or the text, a NUL byte and the name of an
// interpreter function that the modules call ("str2double", "cell2mat" or
// "permute"): that function then raises an error throughout, or gives no
// value when the name ends in "()". The modules read the text up to its
// first NUL, so the name is not part of it. With a failing function the two
// modules are compared with each other only: varkel asks the interpreter
// for less than the reference does.
//
// A fault is reported on standard error and ends the process with abort(),
// which libFuzzer takes for a crash and saves. The environment:
//
//   VARKEL_FUZZ_ONLY=KIND    only faults of that kind end the process, so
//                            that minimizing keeps to the same fault (KIND:
//                            "tokenizer", "number", "error", "printed",
//                            "differs varkel_mex", "differs
//                            varkel_reference", "slow")
//   VARKEL_FUZZ_SLOW=FOLDER  slow inputs go there, and fuzzing goes on
//                            (see slow())
//   VARKEL_FUZZ_STATS=FOLDER the process keeps its figures in
//                            FOLDER/PID.txt and its slowest input in
//                            FOLDER/PID.slowest
//   VARKEL_FUZZ_REPORT=1     every input's outcomes are printed
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "decoders.h"
#include "../../tests/numbers/reference.h"
#include "../../tests/tokenizer/comparer.h"
#include "../../tests/tokenizer/tokenizers.h"

namespace {

// A decode by either module that takes longer than this is a fault: the
// cost of a text must grow in proportion to it, and the longest texts take
// 0.1 s at most in the plain build. The sanitizers and the counters of
// coverage make the modules 5 to 10 times slower: the deepest texts at the
// nesting bound take up to 0.15 s here. A text of quadratic cost in the
// 16 KB that the engine makes takes seconds.
const double module_limit = 0.5;
// The reference takes each number and each join through the interpreter:
// about 30 us for a str2double, 500 us for a cell2mat with its permute.
// Where these would take longer than this, it is left out, and the two
// modules are compared with each other only: about one input in twenty,
// those of more than 1,600 numbers or 100 arrays, which would take most of
// the campaign's time.
const double reference_budget = 0.05;
// Debian's tokenizer walks up the parent links at each closing bracket,
// quadratic in the nesting: past this many steps (about a millisecond) its
// comparison is left out, as tokenizer_compare leaves it out.
const double max_walk = 1e6;

const char *const known_errors[] = {
    "Not enough input arguments.", "Too many input arguments.", "Input must be a string.",
    "mxArrayToString()", "Empty JSON.", "mxMalloc()", "mxRealloc()",
    "Invalid or incomplete JSON.", "Unknown JSON parsing error.", "JSON text too long.",
    "JSON nesting too deep.", "Conversion from string to double failed.", "mxAddField()",
    "Call to permute() failed."};
const char *const notices[] = {"warning: Duplicate key.\n", "Unexpected backslash escape.",
                               "Call to cell2mat() failed.\n"};
const char *const interpreter_functions[] = {"str2double", "cell2mat", "permute"};
// jsmn's token types, the same in both headers.
const int jsmn_array = 2, jsmn_primitive = 8;

struct mode {
  std::string function;  // "" when every interpreter function works
  failure how;
};

mode mode_of(const std::string &input)
{
  size_t nul = input.rfind('\0');
  if (nul == std::string::npos)
    return {"", works};
  std::string tail = input.substr(nul + 1);
  failure how = raises;
  if (tail.size() > 2 && !tail.compare(tail.size() - 2, 2, "()")) {
    tail.resize(tail.size() - 2);
    how = gives_nothing;
  }
  for (const char *f : interpreter_functions)
    if (tail == f)
      return {tail, how};
  return {"", works};
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string mode_name(const mode &m)
{
  return m.function + (m.how == gives_nothing ? "()" : "");
}

// What a process has seen, kept in VARKEL_FUZZ_STATS.
struct figures {
  long inputs = 0, failing = 0, no_reference = 0, no_debian = 0;
  // seconds in the tokenizer comparison, in each decoder, and in all
  double in_tokenizers = 0, in_varkel = 0, in_mex = 0, in_reference = 0, in_all = 0;
  double slowest = 0;  // by either module
  std::string slowest_by;
  size_t slowest_size = 0;
  double slowest_reference = 0;
  std::map<std::string, long> outcomes;
};

figures seen;
std::string stats_folder;
bool report = false;
auto last_written = std::chrono::steady_clock::now();

void write_figures()
{
  std::string path = stats_folder + "/" + std::to_string(getpid()) + ".txt";
  FILE *f = std::fopen((path + ".new").c_str(), "w");
  if (!f)
    return;
  std::fprintf(f, "inputs %ld\nfailing %ld\nno_reference %ld\nno_debian %ld\n", seen.inputs,
               seen.failing, seen.no_reference, seen.no_debian);
  std::fprintf(f, "seconds %.3f %.3f %.3f %.3f %.3f\n", seen.in_tokenizers, seen.in_varkel,
               seen.in_mex, seen.in_reference, seen.in_all);
  std::fprintf(f, "slowest %.6f %s %zu\nslowest_reference %.6f\n", seen.slowest,
               seen.slowest_by.c_str(), seen.slowest_size, seen.slowest_reference);
  for (const auto &o : seen.outcomes)
    std::fprintf(f, "outcome %ld %s\n", o.second, o.first.c_str());
  std::fclose(f);
  std::rename((path + ".new").c_str(), path.c_str());
}

void keep_slowest(const std::string &input)
{
  std::string path = stats_folder + "/" + std::to_string(getpid()) + ".slowest";
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
}

// The fault's report; the process ends unless VARKEL_FUZZ_ONLY names
// another kind.
void fault(const std::string &kind, const std::string &detail, const std::string &input,
           const mode &m)
{
  std::fprintf(stderr, "\nvarkel-fuzz: %s%s%s\n  text (%zu bytes): %s\n  %s\n", kind.c_str(),
               m.function.empty() ? "" : " with a failing ", mode_name(m).c_str(), input.size(),
               escaped(input, 300).c_str(), detail.c_str());
  const char *only = std::getenv("VARKEL_FUZZ_ONLY");
  if (only && *only && kind != only)
    return;
  if (!stats_folder.empty())
    write_figures();
  std::abort();
}

// A slow input ends the process as a fault does, unless VARKEL_FUZZ_SLOW
// names a folder: the input then goes there as slow-HASH when it is the
// slowest of this process so far, and fuzzing goes on. A campaign keeps
// its processes fuzzing so; replaying and minimizing end at the input.
void slow(const std::string &by, double seconds, const std::string &input, const mode &m)
{
  const char *folder = std::getenv("VARKEL_FUZZ_SLOW");
  if (!folder || !*folder) {
    fault("slow", by + " took " + std::to_string(seconds) + " s", input, m);
    return;
  }
  static double saved = 0;
  if (seconds <= saved)
    return;
  saved = seconds;
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : input)
    h = (h ^ c) * 0x100000001b3ULL;
  char name[32];
  std::snprintf(name, sizeof name, "/slow-%016llx", static_cast<unsigned long long>(h));
  if (FILE *f = std::fopen((folder + std::string(name)).c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  std::fprintf(stderr, "\nvarkel-fuzz: slow, saved as %s%s: %s took %.3f s\n", folder, name,
               by.c_str(), seconds);
}

bool known_error(const std::string &e)
{
  for (const char *k : known_errors)
    if (e == k)
      return true;
  return false;
}

std::string without_notices(std::string printed)
{
  for (const char *n : notices)
    for (size_t at; (at = printed.find(n)) != std::string::npos;)
      printed.erase(at, std::strlen(n));
  return printed;
}

std::string outcome_name(const outcome &o)
{
  std::string s = o.error.empty() ? "value" : o.error;
  for (const char *n : notices)
    if (o.printed.find(n) != std::string::npos) {
      std::string note = n;
      while (!note.empty() && note.back() == '\n')
        note.pop_back();
      s += " + " + note;
    }
  return s;
}

// "" when the outcomes agree, else what differs.
std::string difference(const outcome &a, const outcome &b)
{
  if (a.error != b.error)
    return "errors: " + summary(a) + " / " + summary(b);
  if (a.printed != b.printed)
    return "printed: " + summary(a) + " / " + summary(b);
  if (!a.error.empty())
    return "";
  std::string d = value_difference(a.value, b.value);
  return d.empty() ? "" : d + "; " + summary(a) + " / " + summary(b);
}

// A decode by a module, timed again when it was slow, so that a pause of
// the machine is not taken for a slow text: the faster of two.
outcome timed(const char *fn, const std::string &input)
{
  outcome o = decode_with(fn, input);
  if (o.seconds > module_limit) {
    outcome again = decode_with(fn, input);
    if (again.seconds < o.seconds)
      o.seconds = again.seconds;
  }
  return o;
}

struct tokens {
  unsigned count;
  std::unique_ptr<Tokenizer> t;
};

// The patched tokenizer's tokens of the whole input, with room for all.
tokens tokenize(const std::string &input)
{
  std::unique_ptr<PatchedTokenizer> p = make_patched();
  size_t room = input.size() + 1;
  p->init();
  p->resize(room);
  p->resize_stack(room);
  p->parse(input.data(), input.size(), room);
  unsigned count = p->state().toknext;
  return {count, std::move(p)};
}

// Every unquoted word against strtod, and the time that the reference
// would take at most in the interpreter's functions: a str2double for each
// word that may be a number, a cell2mat and a permute for each array.
std::string check_numbers(const std::string &input, const tokens &t, double *reference_cost)
{
  *reference_cost = 0;
  for (unsigned i = 0; i < t.count; ++i) {
    Token k = t.t->token(i);
    if (k.type == jsmn_array)
      *reference_cost += 500e-6;
    if (k.type != jsmn_primitive)
      continue;
    std::string word = input.substr(k.start, k.end - k.start);
    if (word[0] != 'n' && word[0] != 't' && word[0] != 'f')
      *reference_cost += 30e-6;
    std::string d = number_difference(word);
    if (!d.empty())
      return d;
  }
  return "";
}

std::string program_folder()
{
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return ".";
  std::string p(buf, n);
  return p.substr(0, p.rfind('/'));
}

// The nesting bound was measured for the plain build in an 8 MB stack; the
// sanitizers' red zones make every frame several times larger. The main
// thread's stack is sized when the program starts: start again with a
// larger one.
void ensure_stack(char **argv)
{
  const rlim_t want = rlim_t(512) << 20;
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= want)
    return;
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < want) {
    std::fprintf(stderr, "varkel-fuzz: the stack may not grow to 512 MB (ulimit -Hs), which the "
                         "deepest texts need under the sanitizers\n");
    return;
  }
  rl.rlim_cur = want;
  if (!setrlimit(RLIMIT_STACK, &rl))
    execv("/proc/self/exe", argv);
}

}  // namespace

// The interpreter allocates so often that recording a stack for every
// allocation makes a run three times slower; ASAN_OPTIONS, which a replay
// sets for a full report, comes after these.
extern "C" const char *__asan_default_options()
{
  return "malloc_context_size=0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
  ensure_stack(*argv);
  if (const char *s = std::getenv("VARKEL_FUZZ_STATS")) {
    stats_folder = s;
    std::atexit(write_figures);
  }
  report = std::getenv("VARKEL_FUZZ_REPORT") != nullptr;
  start_interpreter(program_folder());
  check_comparison();
  // The modules are loaded, and the interpreter's own functions read, with
  // the first decode: here, before libFuzzer counts the code that it
  // reaches, every shortcut and every failing function among them.
  const std::string warm = "[1, [2, 3], [[1, 2], [3, 4]], {\"a\": 1i, \"a\": [1, \"x\"]}, 1\\x]";
  for (const char *f : interpreter_functions)
    for (failure how : {works, raises, gives_nothing}) {
      set_failing(f, how);
      for (const char *fn : {"varkel", "varkel_mex", "varkel_reference"})
        decode_with(fn, warm);
      set_failing(f, works);
    }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  auto start = std::chrono::steady_clock::now();
  std::string input(reinterpret_cast<const char *>(data), size);
  mode m = mode_of(input);
  ++seen.inputs;

  if (walk_estimate(input) <= max_walk) {
    static Comparer c;
    std::string d = c.compare(input);
    if (!d.empty())
      fault("tokenizer", d, input, m);
  } else {
    ++seen.no_debian;
  }
  seen.in_tokenizers += seconds_since(start);
  tokens t = tokenize(input);
  double reference_cost;
  std::string d = check_numbers(input, t, &reference_cost);
  if (!d.empty())
    fault("number", d, input, m);

  if (!m.function.empty()) {
    ++seen.failing;
    set_failing(m.function, m.how);
  }
  outcome v = timed("varkel", input);
  outcome mx = timed("varkel_mex", input);
  bool reference = m.function.empty() && reference_cost <= reference_budget;
  outcome r;
  if (reference)
    r = decode_with("varkel_reference", input);
  else if (m.function.empty())
    ++seen.no_reference;
  if (!m.function.empty())
    set_failing(m.function, works);

  ++seen.outcomes[outcome_name(v)];
  seen.in_varkel += v.seconds;
  seen.in_mex += mx.seconds;
  seen.in_reference += r.seconds;
  const outcome *slower = mx.seconds > v.seconds ? &mx : &v;
  if (slower->seconds > seen.slowest) {
    seen.slowest = slower->seconds;
    seen.slowest_by = slower == &v ? "varkel" : "varkel_mex";
    seen.slowest_size = size;
    if (!stats_folder.empty())
      keep_slowest(input);
  }
  if (reference && r.seconds > seen.slowest_reference)
    seen.slowest_reference = r.seconds;
  if (!stats_folder.empty() && seconds_since(last_written) > 2) {
    write_figures();
    last_written = std::chrono::steady_clock::now();
  }

  if (report) {
    std::fprintf(stderr, "varkel-fuzz: %zu bytes%s%s: %s\n", size,
                 m.function.empty() ? "" : ", failing ", mode_name(m).c_str(),
                 escaped(input, 300).c_str());
    std::fprintf(stderr, "  varkel            %.6f s  %s\n", v.seconds, summary(v).c_str());
    std::fprintf(stderr, "  varkel_mex        %.6f s  %s\n", mx.seconds, summary(mx).c_str());
    if (reference)
      std::fprintf(stderr, "  varkel_reference  %.6f s  %s\n", r.seconds, summary(r).c_str());
    else
      std::fprintf(stderr, "  varkel_reference  left out (%s)\n",
                   m.function.empty() ? "too long in the interpreter" : "a failing function");
  }
  if (!v.error.empty() && !known_error(v.error))
    fault("error", "varkel: " + summary(v), input, m);
  if (!mx.error.empty() && !known_error(mx.error))
    fault("error", "varkel_mex: " + summary(mx), input, m);
  std::string rest = without_notices(v.printed);
  if (!rest.empty())
    fault("printed", "varkel printed " + escaped(rest, 300), input, m);
  d = difference(v, mx);
  if (!d.empty())
    fault("differs varkel_mex", d, input, m);
  if (reference && !(d = difference(v, r)).empty())
    fault("differs varkel_reference", d, input, m);
  for (const outcome *o : {&v, &mx})
    if (o->seconds > module_limit)
      slow(std::string(o == &v ? "varkel" : "varkel_mex"), o->seconds, input, m);
  seen.in_all += seconds_since(start);
  return 0;
}
