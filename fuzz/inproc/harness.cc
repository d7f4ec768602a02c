// The in-process fuzzing target: libFuzzer calls it with each input, in one
// process that embeds the interpreter (decoders.cc). For every input:
//
// - the patched tokenizer, with the structural scan in front of it and
//   without, must give Debian's jsmn's return code and tokens under every
//   schedule of calls, strict or not (tests/tokenizer/comparer.h);
// - every unquoted word of the text, read by the converter's number reader,
//   must give strtod's value (tests/numbers/reference.h);
// - varkel, varkel_mex and varkel_reference must end in a value or one of
//   the module's own errors, print only the module's own notices, and agree
//   on the value (class, size, bit patterns, field names in order), the
//   printed text and the error, as fuzz/fuzz_driver.m requires;
// - the same again with the text followed by one set of options, chosen
//   from the input's hash among the seven sets of "Unicode", "Strict" and
//   "Lines" (options_of()). Under Strict the lenient grammar's errors are
//   faults said with their place, "Invalid JSON at line L, column C (byte
//   B): MESSAGE", whose byte must lie in the text or just past its end and
//   whose line and column must be that byte's; "Empty JSON." is for the
//   empty text alone. A text that Strict alone takes is JSON, and must
//   decode as it does without options;
// - varkel and varkel_mex must each take less than module_limit (0.5 s)
//   in every decode.
//
// An input is the text itself, or the text, a NUL byte and the name of an
// interpreter function that the modules call ("str2double", "cell2mat" or
// "permute"): that function then raises an error throughout, or gives no
// value when the name ends in "()". The modules read the text up to its
// first NUL, so the name is not part of it. With a failing function the two
// modules are compared with each other only: varkel asks the interpreter
// for less than the reference does. The decodes under options then take
// the text without the name, where Strict would find a fault at the NUL.
//
// A fault is reported on standard error and ends the process with abort(),
// which libFuzzer takes for a crash and saves. The environment:
//
//   VARKEL_FUZZ_ONLY=KIND    only faults of that kind end the process, so
//                            that minimizing keeps to the same fault (KIND:
//                            "tokenizer", "number", "error", "place",
//                            "printed", "differs varkel_mex", "differs
//                            varkel_reference", "differs without options",
//                            "slow")
//   VARKEL_FUZZ_OPTIONS=SET  every input's decodes under options take SET,
//                            names such as "Strict, Lines" (none: no such
//                            decodes), so that minimizing keeps the options
//                            of the fault, which the report names after
//                            "under"
//   VARKEL_FUZZ_SLOW=FOLDER  slow inputs go there, and fuzzing goes on
//                            (see slow())
//   VARKEL_FUZZ_STATS=FOLDER the process keeps its figures in
//                            FOLDER/PID.txt and its slowest input in
//                            FOLDER/PID.slowest
//   VARKEL_FUZZ_REPORT=1     every input's outcomes are printed, those
//                            under options after a line "varkel-fuzz: under
//                            SET" that comes before their decodes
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
// The errors of the lenient grammar, which Strict replaces by a fault with
// its place.
const char *const lenient_errors[] = {"Invalid or incomplete JSON.", "Unknown JSON parsing error.",
                                      "JSON nesting too deep."};
const char *const notices[] = {"warning: Duplicate key.\n", "Unexpected backslash escape.",
                               "Call to cell2mat() failed.\n"};
const char *const interpreter_functions[] = {"str2double", "cell2mat", "permute"};
// jsmn's token types, the same in both headers.
const int jsmn_array = 2, jsmn_primitive = 8;

struct mode {
  std::string function;  // "" when every interpreter function works
  failure how;
  unsigned options = 0;  // the set that decode_with takes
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

// FNV-1a.
uint64_t hash_of(const std::string &input)
{
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : input)
    h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// The set of options of the input's second decode: one of the seven that
// are not empty, unless VARKEL_FUZZ_OPTIONS names one (-1 when not set).
int forced_options = -1;

unsigned options_of(const std::string &input)
{
  return forced_options >= 0 ? forced_options : 1 + hash_of(input) % 7;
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
  std::map<std::string, long> outcomes, option_outcomes;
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
  for (const auto &o : seen.option_outcomes)
    std::fprintf(f, "option_outcome %ld %s\n", o.second, o.first.c_str());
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
  std::fprintf(stderr, "\nvarkel-fuzz: %s%s%s%s%s\n  text (%zu bytes): %s\n  %s\n", kind.c_str(),
               m.function.empty() ? "" : " with a failing ", mode_name(m).c_str(),
               m.options ? " under " : "", names_of(m.options, ", ").c_str(), input.size(),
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
  char name[32];
  std::snprintf(name, sizeof name, "/slow-%016llx", static_cast<unsigned long long>(hash_of(input)));
  if (FILE *f = std::fopen((folder + std::string(name)).c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  std::fprintf(stderr, "\nvarkel-fuzz: slow, saved as %s%s: %s took %.3f s\n", folder, name,
               by.c_str(), seconds);
}

template <size_t N>
bool listed(const std::string &e, const char *const (&list)[N])
{
  for (const char *k : list)
    if (e == k)
      return true;
  return false;
}

// Where the message of a strict decode's fault begins after its place,
// "Invalid JSON at line L, column C (byte B): ", and the place; 0 when e is
// no such fault.
size_t strict_fault(const std::string &e, size_t *line, size_t *column, size_t *byte)
{
  int n = -1;
  if (std::sscanf(e.c_str(), "Invalid JSON at line %zu, column %zu (byte %zu): %n", line, column, byte,
                  &n) != 3 ||
      n < 0)
    return 0;
  // sscanf passes over signs, leading zeros and blanks, which the form has
  // none of.
  char form[128];
  std::snprintf(form, sizeof form, "Invalid JSON at line %zu, column %zu (byte %zu): ", *line, *column, *byte);
  return e.compare(0, n, form) || size_t(n) == e.size() ? 0 : n;
}

// Whether e is an error that a decode of text under the options may end in.
bool known_error(const std::string &e, const std::string &text, unsigned options)
{
  if (!(options & strict))
    return listed(e, known_errors);
  size_t line, column, byte;
  if (strict_fault(e, &line, &column, &byte))
    return true;
  if (e == "Empty JSON.")
    return text.empty();
  return listed(e, known_errors) && !listed(e, lenient_errors);
}

// "" when a strict fault's place is one of text: its byte, from 1, in the
// text or just past its end, on the line after as many LFs as come before
// it, in the column that counts the bytes since the last.
std::string place_difference(const std::string &e, const std::string &text)
{
  size_t line, column, byte;
  if (!strict_fault(e, &line, &column, &byte))
    return "";
  if (byte < 1 || byte > text.size() + 1)
    return "byte " + std::to_string(byte) + " of a text of " + std::to_string(text.size()) + " bytes: " + e;
  size_t l = 1, c = 1;
  for (size_t p = 0; p + 1 < byte; ++p) {
    bool lf = text[p] == '\n';
    l += lf;
    c = lf ? 1 : c + 1;
  }
  if (l == line && c == column)
    return "";
  return "byte " + std::to_string(byte) + " is at line " + std::to_string(l) + ", column " +
         std::to_string(c) + ": " + e;
}

std::string without_notices(std::string printed)
{
  for (const char *n : notices)
    for (size_t at; (at = printed.find(n)) != std::string::npos;)
      printed.erase(at, std::strlen(n));
  return printed;
}

// The outcome as the figures count it. A strict fault goes without its
// place and without what it found or quotes of the text, so that its kinds
// stay few.
std::string outcome_name(const outcome &o)
{
  std::string s = o.error.empty() ? "value" : o.error;
  size_t line, column, byte, message = strict_fault(s, &line, &column, &byte);
  if (message) {
    s = "Invalid JSON: " + s.substr(message);
    size_t found = s.find(", found ");
    if (found != std::string::npos)
      s.replace(found + 8, std::string::npos, "...");
    for (const char *quoting : {"escape \"", "(\"", "0x"})
      if (size_t at = s.find(quoting); at != std::string::npos) {
        size_t open = at + std::strlen(quoting);
        size_t close = quoting[0] == '0' ? open + 2 : s.find('"', open);
        if (close <= s.size())
          s.replace(open, close - open, "..");
      }
  }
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
outcome timed(const char *fn, const std::string &text, unsigned options)
{
  outcome o = decode_with(fn, text, options);
  if (o.seconds > module_limit) {
    outcome again = decode_with(fn, text, options);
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

// The decodes of a text by the three modules, the reference's where
// `reference` says.
struct decodes {
  outcome v, mx, r;
  bool reference;
};

decodes decode_all(const std::string &text, const mode &m, bool reference)
{
  if (!m.function.empty())
    set_failing(m.function, m.how);
  decodes d{timed("varkel", text, m.options), timed("varkel_mex", text, m.options), {}, reference};
  if (reference)
    d.r = decode_with("varkel_reference", text, m.options);
  if (!m.function.empty())
    set_failing(m.function, works);
  return d;
}

// The decodes' share of the figures.
void count(const decodes &d, const std::string &input, const mode &m)
{
  ++(m.options ? seen.option_outcomes : seen.outcomes)[outcome_name(d.v)];
  seen.in_varkel += d.v.seconds;
  seen.in_mex += d.mx.seconds;
  seen.in_reference += d.r.seconds;
  const outcome *slower = d.mx.seconds > d.v.seconds ? &d.mx : &d.v;
  if (slower->seconds > seen.slowest) {
    seen.slowest = slower->seconds;
    seen.slowest_by = std::string(slower == &d.v ? "varkel" : "varkel_mex") +
                      (m.options ? "(" + names_of(m.options, ",") + ")" : "");
    seen.slowest_size = input.size();
    if (!stats_folder.empty())
      keep_slowest(input);
  }
  if (d.reference && d.r.seconds > seen.slowest_reference)
    seen.slowest_reference = d.r.seconds;
}

void report_decodes(const decodes &d, const mode &m)
{
  std::fprintf(stderr, "  varkel            %.6f s  %s\n", d.v.seconds, summary(d.v).c_str());
  std::fprintf(stderr, "  varkel_mex        %.6f s  %s\n", d.mx.seconds, summary(d.mx).c_str());
  if (d.reference)
    std::fprintf(stderr, "  varkel_reference  %.6f s  %s\n", d.r.seconds, summary(d.r).c_str());
  else
    std::fprintf(stderr, "  varkel_reference  left out (%s)\n",
                 m.function.empty() ? "too long in the interpreter" : "a failing function");
}

// The faults of the decodes of text, reported with the input.
void check(const decodes &d, const std::string &text, const std::string &input, const mode &m)
{
  for (const outcome *o : {&d.v, &d.mx}) {
    std::string by = o == &d.v ? "varkel: " : "varkel_mex: ";
    if (!o->error.empty() && !known_error(o->error, text, m.options))
      fault("error", by + summary(*o), input, m);
    std::string p = m.options & strict ? place_difference(o->error, text) : "";
    if (!p.empty())
      fault("place", by + p, input, m);
  }
  std::string rest = without_notices(d.v.printed);
  if (!rest.empty())
    fault("printed", "varkel printed " + escaped(rest, 300), input, m);
  std::string diff = difference(d.v, d.mx);
  if (!diff.empty())
    fault("differs varkel_mex", diff, input, m);
  if (d.reference && !(diff = difference(d.v, d.r)).empty())
    fault("differs varkel_reference", diff, input, m);
  for (const outcome *o : {&d.v, &d.mx})
    if (o->seconds > module_limit)
      slow(std::string(o == &d.v ? "varkel" : "varkel_mex"), o->seconds, input, m);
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
  if (const char *names = std::getenv("VARKEL_FUZZ_OPTIONS")) {
    forced_options = 0;
    for (unsigned k = 0; k < std::size(option_names); ++k)
      if (std::strstr(names, option_names[k]))
        forced_options |= 1 << k;
  }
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

  bool reference = m.function.empty() && reference_cost <= reference_budget;
  if (!m.function.empty())
    ++seen.failing;
  else if (!reference)
    ++seen.no_reference;
  decodes plain = decode_all(input, m, reference);
  count(plain, input, m);
  if (report) {
    std::fprintf(stderr, "varkel-fuzz: %zu bytes%s%s: %s\n", size,
                 m.function.empty() ? "" : ", failing ", mode_name(m).c_str(),
                 escaped(input, 300).c_str());
    report_decodes(plain, m);
  }
  check(plain, input, input, m);

  mode under = m;
  under.options = options_of(input);
  if (under.options) {
    std::string text = m.function.empty() ? input : input.substr(0, input.rfind('\0'));
    if (report)
      std::fprintf(stderr, "varkel-fuzz: under %s\n", names_of(under.options, ", ").c_str());
    decodes o = decode_all(text, under, reference);
    count(o, input, under);
    if (report)
      report_decodes(o, under);
    check(o, text, input, under);
    // What Strict alone takes is JSON, which the lenient grammar reads alike.
    if (under.options == strict && m.function.empty() && o.v.error.empty()) {
      std::string diff = difference(plain.v, o.v);
      if (!diff.empty())
        fault("differs without options", "without / with Strict: " + diff, input, under);
    }
  }
  if (!stats_folder.empty() && seconds_since(last_written) > 2) {
    write_figures();
    last_written = std::chrono::steady_clock::now();
  }
  seen.in_all += seconds_since(start);
  return 0;
}
