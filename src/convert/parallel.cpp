// Threads of the module's own convert the elements of a large array, a slice
// of them at a time, beside the interpreter's thread, which then joins the
// slices' values into the array's.
//
// The contract:
// - Only the interpreter's thread calls in, and split_convert returns, or
//   throws, only once no other thread reads the decode's text, tokens or
//   runs or holds any of its values.
// - A worker reads the options, tokens and runs of the decode, which no
//   thread writes meanwhile, writes the text of its own slices alone, and
//   converts with a state of its own (call_scope, known_names,
//   duplicates). It never reaches the interpreter: the host keeps its
//   warnings and notices and turns what would reach the interpreter into an
//   exception (part_context), which ends its slice.
// - The value, the warnings and notices and the error are those of one
//   thread: the slices' values are stacked where the elements of all of
//   them join as those of each slice did, else the slices that were joined
//   are converted again element by element; the messages are issued in the
//   slices' order, the first failure in that order is the error, and what
//   needs the interpreter converts the whole array again on its thread.
// - The pool's threads, every signal blocked, live from the first split
//   until the module is unloaded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include "convert.h"
#include "../jsmn/scan.h"

PER_THREAD const split_plan *split_now = nullptr;

namespace {

// One thread converts a text below `least_bytes`; above, a thread for
// every `bytes_per_thread`, up to `most_threads`, pays.
const size_t least_bytes = 8 << 20, bytes_per_thread = 4 << 20;
const int most_threads = 8;
// Slices a thread, so that threads whose slices were quick take more.
const int slices_per_thread = 4;
// A worker's stack: the converter takes up to 450 bytes a level of nesting.
const size_t worker_stack = 16 << 20;

// Read when the module is loaded: the threads to use (1 to max_threads;
// the option "Threads" comes first), and, for the tests, slices of two or
// three elements wherever more than one thread is used, so that every kind
// of boundary between slices is met.
int threads_from_environment()
{
  const char *e = getenv("VARKEL_THREADS");
  if (!e)
    return 0;
  char *end;
  long t = strtol(e, &end, 10);
  return end != e && !*end && t >= 1 && t <= max_threads ? static_cast<int>(t) : 0;
}
const int environment_threads = threads_from_environment();
const bool split_all = getenv("VARKEL_SPLIT_ALL") != nullptr;

int usable_cpus()
{
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return CPU_COUNT(&set);
  return 1;
}

bool is_blank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The copy of the text that the threads converting its parts write, each
// the part of its own slices.
struct split_copy {
  explicit split_copy(size_t n) : text(static_cast<char *>(mem_alloc(n + 1)))
  {
    if (!text)
      throw std::bad_alloc();
  }
  ~split_copy() { mem_free(text); }
  split_copy(const split_copy &) = delete;
  split_copy &operator=(const split_copy &) = delete;
  char *text;
};

// Where a token stands in the text: its start, or for a run, whose start
// counts values, its end. The tokens stand in the order of the text.
int place(const jsmntok_t &t)
{
  return is_run(t.type) ? t.end : t.start;
}

// The token after token i and all that it holds, among the n tokens.
int after(const jsmntok_t *tok, int n, int i)
{
  if (tok[i].type != JSMN_ARRAY && tok[i].type != JSMN_OBJECT && tok[i].type != split_array)
    return i + 1;
  int end = tok[i].end;
  const jsmntok_t *t = std::lower_bound(tok + i + 1, tok + n, end, [](const jsmntok_t &a, int e) { return place(a) < e; });
  return static_cast<int>(t - tok);
}

// The pool: threads that wait for a round's task, run it, and wait again.
struct pool {
  std::mutex lock;
  std::condition_variable wake, rested;
  std::vector<pthread_t> threads;
  std::function<void()> task;
  unsigned round = 0;
  int wanted = 0, busy = 0;
  bool closing = false;

  ~pool()
  {
    {
      std::lock_guard<std::mutex> l(lock);
      closing = true;
    }
    wake.notify_all();
    for (pthread_t t : threads)
      pthread_join(t, nullptr);
  }
} the_pool;

struct start {
  int index;
};

void *serve(void *arg)
{
  int index = static_cast<start *>(arg)->index;
  delete static_cast<start *>(arg);
  pool &p = the_pool;
  unsigned seen = 0;
  std::unique_lock<std::mutex> l(p.lock);
  for (;;) {
    p.wake.wait(l, [&] { return p.closing || (p.round != seen && index < p.wanted); });
    if (p.closing)
      break;
    seen = p.round;
    l.unlock();
    p.task();
    l.lock();
    if (--p.busy == 0)
      p.rested.notify_all();
  }
  l.unlock();
  host_thread_end();
  return nullptr;
}

// Starts `task` on up to `workers` threads of the pool, made as needed;
// returns how many run it.
int run(int workers, std::function<void()> task)
{
  pool &p = the_pool;
  while (static_cast<int>(p.threads.size()) < workers) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, worker_stack);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    start *arg = new start{static_cast<int>(p.threads.size())};
    int failed = pthread_create(&t, &attr, serve, arg);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (failed) {
      delete arg;
      break;
    }
    p.threads.push_back(t);
  }
  workers = std::min(workers, static_cast<int>(p.threads.size()));
  {
    std::lock_guard<std::mutex> l(p.lock);
    p.task = std::move(task);
    p.wanted = p.busy = workers;
    ++p.round;
  }
  p.wake.notify_all();
  return workers;
}

// Whether the round's threads are all done, after waiting up to `wait`.
bool rested(std::chrono::milliseconds wait)
{
  pool &p = the_pool;
  std::unique_lock<std::mutex> l(p.lock);
  return p.rested.wait_for(l, wait, [&] { return p.busy == 0; });
}

// Runs `loop` on up to `threads` threads, the interpreter's among them
// (loop(true) there, loop(false) elsewhere), the interpreter's thread
// waiting for the others seeing to Ctrl-C. Where it throws, `stop` is
// called and the others are waited for before the exception goes on.
template <typename L, typename S>
void on_threads(int threads, L loop, S stop)
{
  int workers = run(threads - 1, [&loop] { loop(false); });
  try {
    loop(true);
    while (workers && !rested(std::chrono::milliseconds(10)))
      octave_quit();
  } catch (...) {
    stop();
    while (workers && !rested(std::chrono::milliseconds(10))) {
    }
    throw;
  }
}

// Runs f(k) for each k below count, in turns on up to `threads` threads.
template <typename F>
void in_turns(int threads, size_t count, F f)
{
  std::atomic<size_t> next{0};
  on_threads(
      threads,
      [&](bool) {
        for (size_t k; (k = next++) < count;)
          f(k);
      },
      [&] { next = count; });
}

struct slice {
  jsmntok_t *first = nullptr, *end = nullptr;  // its elements' tokens, made before the split
  size_t begin = 0, stop = 0;                  // the text they take
  int count = 0;                               // its elements
  val value = blank();
  joined_as how;
  part_context part;
  int duplicates = 0;
  enum { waiting, made, failed, needs_interpreter, not_plain, strict_fault, no_memory, stopped } outcome = waiting;
  std::string error;
  bool again = false;  // to be converted again element by element
};

struct job {
  char *js;              // the text that the converter rewrites
  const char *pristine;  // the text as the caller gave it
  const jsmntok_t *array = nullptr;  // tokens made before the split: the array's,
  int parent = 0;                    // and the parent link of its elements
  const options *o;
  read_runs *runs = nullptr;
  size_t text_bytes;  // for each thread's tables
  std::vector<slice> slices;
  std::atomic<size_t> next{0};
  // Slices from this one on stop: those after the first that failed, or
  // all of them on an interrupt.
  std::atomic<size_t> cut{SIZE_MAX};
  bool apart = false;  // the round that converts element by element
};

void cut_at(job &jb, size_t k)
{
  size_t c = jb.cut.load();
  while (k < c && !jb.cut.compare_exchange_weak(c, k)) {
  }
}

// The slice's elements as a value of their own, the array that the one
// thread would make of them alone: from the tokens made before the split,
// or from the text.
void convert_joined(job &jb, slice &s)
{
  if (!jb.array) {
    s.count = decode_elements(jb.pristine, jb.js, s.begin, s.stop, false, &s.value, &s.how);
    return;
  }
  for (const jsmntok_t *t = s.first; t < s.end; ++t)
    s.count += t->parent == jb.parent;
  jsmntok_t head = *jb.array;
  head.type = JSMN_ARRAY;
  head.size = s.count;
  array_at(jb.js, &head, s.first, &s.value, &s.how);
}

// The slice's elements each converted as the one thread converts the
// elements of an array that it leaves a cell, from the text as it was.
void convert_apart(job &jb, slice &s)
{
  release(s.value);
  if (!jb.array) {
    decode_elements(jb.pristine, jb.js, s.begin, s.stop, true, &s.value, &s.how);
    return;
  }
  if (jb.js != jb.pristine)
    memcpy(jb.js + s.begin, jb.pristine + s.begin, s.stop - s.begin);
  scratch<val, 16> elems(s.count);
  int j = 0;
  for (int i = 0; i < s.count; ++i) {
    interrupt_point();
    j += create_struct(jb.js, s.first + j, &elems[i]);
  }
  size_t dims[] = {static_cast<size_t>(s.count), 1};
  s.value = new_cell(2, dims, elems.data());
}

void convert_slice(job &jb, size_t k, bool interpreter)
{
  slice &s = jb.slices[k];
  s.part.said.clear();
  s.part.cut = &jb.cut;
  s.part.index = k;
  s.part.interpreter = interpreter;
  int outer = duplicates;
  duplicates = 0;
  struct leave {
    int outer;
    ~leave()
    {
      enter_part(nullptr);
      duplicates = outer;
    }
  } leave{outer};
  enter_part(&s.part);
  try {
    if (k >= jb.cut.load())
      throw part_stopped();
    if (jb.apart)
      convert_apart(jb, s);
    else
      convert_joined(jb, s);
    s.outcome = slice::made;
  } catch (const part_stopped &) {
    s.outcome = slice::stopped;
  } catch (const part_needs_interpreter &) {
    s.outcome = slice::needs_interpreter;
  } catch (const not_plain &) {
    s.outcome = slice::not_plain;
  } catch (const part_failed &f) {
    s.outcome = slice::failed;
    s.error = f.text;
  } catch (const not_a_json_number &) {
    s.outcome = slice::strict_fault;
  } catch (const std::bad_alloc &) {
    s.outcome = slice::no_memory;
  } catch (...) {
    // Ctrl-C on the interpreter's thread; elsewhere anything else is the
    // interpreter's to meet again.
    if (interpreter)
      throw;
    s.outcome = slice::needs_interpreter;
  }
  s.duplicates = duplicates;
  if (s.outcome != slice::made) {
    release(s.value);
    if (s.outcome != slice::stopped)
      cut_at(jb, k + 1);
  }
}

// A round of the job: each thread takes slices in turn until none is
// left, with a state of its own for the decode.
void round_of(job &jb, int threads)
{
  jb.next = 0;
  auto loop = [&jb](bool interpreter) {
    const options *outer_options = options_now;
    read_runs *outer_runs = runs_now;
    struct restore {
      const options *o;
      read_runs *r;
      ~restore()
      {
        options_now = o;
        runs_now = r;
      }
    } restore{outer_options, outer_runs};
    options_now = jb.o;
    runs_now = jb.runs;
    call_scope scope(jb.text_bytes);
    known_names names(jb.text_bytes);
    for (size_t k; (k = jb.next++) < jb.slices.size();)
      if (!jb.apart || jb.slices[k].again)
        convert_slice(jb, k, interpreter);
  };
  on_threads(threads, loop, [&jb] { jb.cut = 0; });
}

// Whether the elements of slices a and b are alike as the joining rules
// compare elements.
bool alike_elements(const slice &a, const slice &b)
{
  const joined_as &x = a.how, &y = b.how;
  if (x.k != y.k || x.dims.size() != y.dims.size())
    return false;
  if (!(x.k == k_double && x.small && y.small) && x.dims != y.dims)
    return false;
  if (x.k != k_struct)
    return true;
  std::vector<const char *> p = names_of(a.value, true), q = names_of(b.value, true);
  return std::equal(p.begin(), p.end(), q.begin(), q.end(), [](const char *u, const char *v) { return !strcmp(u, v); });
}

// Issues the slices' warnings and notices in their order, those of slices
// before `last` and of `last` itself.
void issue(const job &jb, size_t last)
{
  for (size_t k = 0; k <= last && k < jb.slices.size(); ++k) {
    for (const part_said &m : jb.slices[k].part.said)
      if (m.notice)
        print_notice(m.text.c_str());
      else
        warn(m.text.c_str());
    duplicates += jb.slices[k].duplicates;
  }
}

// What became of the round: the slices made, one that needs the
// interpreter or text that is not plain JSON (the first of those in
// order), which the one thread converts again; the first failure in order,
// raised after the messages before it.
enum round_end { all_made, with_interpreter, not_plain_text };

round_end outcome(job &jb)
{
  size_t k = 0;
  while (k < jb.slices.size() && jb.slices[k].outcome == slice::made)
    ++k;
  if (k == jb.slices.size())
    return all_made;
  const slice &s = jb.slices[k];
  if (s.outcome == slice::needs_interpreter)
    return with_interpreter;
  if (s.outcome == slice::not_plain)
    return not_plain_text;
  issue(jb, k);
  switch (s.outcome) {
    case slice::failed: fail(s.error.c_str());
    case slice::strict_fault: throw not_a_json_number();
    default: throw std::bad_alloc();
  }
}

// The value of the array from its slices, all made: stacked as they are
// where all were joined alike, or all left apart; else those joined are
// converted again element by element first. False where the one thread
// must convert the array, nothing issued.
bool joined_value(job &jb, int threads, round_end *end, val *mx)
{
  bool apart = true, joined = true;
  for (slice &s : jb.slices) {
    apart &= s.how.by == joined_as::apart;
    joined &= s.how.by != joined_as::apart && alike_elements(jb.slices[0], s);
  }
  // Joined numbers stack along their first dimension, but for elements of
  // more than three.
  if (joined && jb.slices[0].how.k != k_struct && jb.slices[0].how.dims.size() > 3) {
    *end = with_interpreter;
    return false;
  }
  if (!apart && !joined) {
    for (slice &s : jb.slices)
      s.again = s.how.by != joined_as::apart;
    jb.apart = true;
    jb.cut = SIZE_MAX;
    round_of(jb, threads);
    if ((*end = outcome(jb)) != all_made)
      return false;
  }
  issue(jb, jb.slices.size());
  if (jb.array)
    tokens_done(jb.array, true);
  std::vector<val> parts;
  parts.reserve(jb.slices.size());
  for (slice &s : jb.slices)
    parts.push_back(std::move(s.value));
  *mx = stacked(parts.data(), parts.size());
  return true;
}

// The first tokens of the slices' elements, each slice of two elements at
// least: for the tests, two or three elements each; else as many slices
// as `wanted`, of about as many tokens each.
std::vector<int> boundaries(const jsmntok_t *tok, int s, int end, int parent, int wanted)
{
  std::vector<int> firsts;
  if (split_all) {
    int i = s + 1;
    for (int left = tok[s].size; left >= 2;) {
      firsts.push_back(i);
      int take = firsts.size() % 2 ? 2 : 3;
      if (left - take < 2)
        take = left;
      left -= take;
      while (take--)
        i = after(tok, end, i);
    }
    return firsts;
  }
  firsts.push_back(s + 1);
  for (int k = 1; k < wanted; ++k) {
    int i = s + 1 + static_cast<int>(static_cast<long long>(end - s - 1) * k / wanted);
    while (tok[i].parent != parent)
      i = tok[i].parent;
    // Two elements at least: the element after the last first one is
    // not this one.
    if (after(tok, end, firsts.back()) < i)
      firsts.push_back(i);
  }
  while (firsts.size() > 1 && after(tok, end, firsts.back()) >= end)
    firsts.pop_back();
  return firsts;
}

// The separators of the elements of the array that the text's first value
// is, from the chunks' marks: the opening bracket, then commas, so that
// each slice between two, and the last one up to the closing bracket, has
// two elements at least.
std::vector<size_t> separators(size_t open, size_t close, const std::vector<chunk_marks> &marks)
{
  std::vector<size_t> at{open};
  // The first comma after the last separator, which must come before the
  // next one for the slice between them to hold two elements.
  size_t inside = marks[0].comma[0];
  for (size_t k = 1; k < marks.size(); ++k) {
    size_t c = marks[k].comma[0];
    if (c >= close)
      continue;
    if (inside < c) {
      at.push_back(c);
      inside = marks[k].comma[1];
    } else {
      inside = std::min(inside, c);
    }
  }
  if (at.size() > 1 && inside >= close)
    at.pop_back();
  return at;
}

}  // namespace

int threads_for(size_t bytes, const options &o)
{
  if (o.threads)
    return o.threads;
  if (environment_threads)
    return environment_threads;
  if (bytes < least_bytes)
    return 1;
  size_t by_size = bytes / bytes_per_thread;
  return static_cast<int>(std::min<size_t>({static_cast<size_t>(most_threads), static_cast<size_t>(usable_cpus()), by_size}));
}

bool plan_split(jsmntok_t *tok, int n, const options &o, split_plan *plan)
{
  int s = -1;
  if (tok[0].type == JSMN_ARRAY) {
    s = 0;
  } else if (tok[0].type == JSMN_OBJECT) {
    // The array member that holds most of the text, as GeoJSON's features
    // do; among the first members only, where a large object has many.
    const int looked_at = 1024;
    int key = 1, widest = 0;
    for (int m = 0; m < tok[0].size && m < looked_at && key + 1 < n; ++m) {
      int v = key + 1;
      int width = tok[v].end - tok[v].start;
      if (tok[v].type == JSMN_ARRAY && width > widest) {
        s = v;
        widest = width;
      }
      key = after(tok, n, v);
    }
    if (static_cast<size_t>(widest) < plan->used / 2)
      s = -1;
  }
  if (s < 0 || tok[s].size < 4)
    return false;
  bool lines = o.lines && s == 0;
  plan->array = s;
  plan->parent = lines ? -1 : s;
  plan->end = lines ? n : after(tok, n, s);
  plan->text_end = lines ? static_cast<int>(plan->used) : tok[s].end;
  // The lenient tokenizer may give an array elements after its closing
  // bracket (after "]:"), or an element its own: slices are cut by the
  // text, so each of the array's elements must stand inside its text, one
  // after the other.
  int elements = 0;
  for (int i = s + 1; i < plan->end; i = after(tok, n, i), ++elements)
    if (tok[i].parent != plan->parent)
      return false;
  if (elements != tok[s].size)
    return false;
  tok[s].type = split_array;
  return true;
}

int split_convert(char *js, jsmntok_t *tok, val *mx)
{
  const split_plan &plan = *split_now;
  jsmntok_t *all = tok - plan.array;
  tok->type = JSMN_ARRAY;
  std::vector<int> firsts = boundaries(all, plan.array, plan.end, plan.parent, plan.threads * slices_per_thread);
  if (firsts.size() < 2)
    return array_at(js, tok, tok + 1, mx, nullptr);

  job jb;
  jb.js = js;
  jb.pristine = plan.pristine;
  jb.array = tok;
  jb.parent = plan.parent;
  jb.o = options_now;
  jb.runs = runs_now;
  jb.text_bytes = (plan.text_end - tok->start) / plan.threads;
  jb.slices.resize(firsts.size());
  for (size_t k = 0; k < firsts.size(); ++k) {
    slice &s = jb.slices[k];
    s.first = all + firsts[k];
    s.end = all + (k + 1 < firsts.size() ? firsts[k + 1] : plan.end);
    s.begin = place(*s.first);
    s.stop = k + 1 < firsts.size() ? place(all[firsts[k + 1]]) : plan.text_end;
  }
  int threads = std::min<int>(plan.threads, jb.slices.size());
  round_of(jb, threads);
  round_end end = outcome(jb);
  if (end == all_made && joined_value(jb, threads, &end, mx))
    return plan.end - plan.array;
  // The one thread, from the text as it was.
  for (slice &s : jb.slices)
    release(s.value);
  size_t from = place(all[plan.array + 1]);
  if (js != plan.pristine)
    memcpy(js + from, plan.pristine + from, plan.text_end - from);
  return array_at(js, tok, tok + 1, mx, nullptr);
}

int split_text(const char *js, size_t jslen, int threads, val *out)
{
  // An array, and blanks alone around it.
  size_t open = 0, close = jslen;
  while (open < jslen && is_blank(js[open]))
    ++open;
  while (close > open && is_blank(js[close - 1]))
    --close;
  if (open + 1 >= close || js[open] != '[' || js[--close] != ']' || (close - open < least_bytes && !split_all))
    return 0;

  // The chunks, none starting after a backslash, read for the quotes and
  // the depth that they leave; then, each where it starts inside a string
  // or not and at what depth, for the commas between the array's elements.
  // For the tests, chunks of a few bytes, for as many slices as the
  // elements allow.
  size_t count = split_all ? (close - open) / 16 + 1 : std::min<size_t>(threads * slices_per_thread, (close - open) / 64 + 1);
  std::vector<size_t> from(count + 1);
  for (size_t k = 0; k <= count; ++k) {
    size_t at = k == count ? jslen : open + (close - open) * k / count;
    while (k < count && at > open && at < jslen && js[at - 1] == '\\')
      ++at;
    from[k] = std::max(at, k ? from[k - 1] : open);
  }
  std::vector<chunk_summary> summaries(count);
  in_turns(threads, count, [&](size_t k) { summaries[k] = scan_chunk(js, from[k], from[k + 1]); });
  std::vector<char> in_string(count);
  std::vector<long> depth(count);
  bool in = false;
  long d = 0;
  for (size_t k = 0; k < count; ++k) {
    const chunk_summary &c = summaries[k];
    if (c.nul || d + (in ? c.in_lowest : c.out_lowest) < 0)
      return 0;
    in_string[k] = in;
    depth[k] = d;
    d += in ? c.in_change : c.out_change;
    in ^= c.odd_quotes;
  }
  if (in || d != 0)
    return 0;
  std::vector<chunk_marks> marks(count);
  in_turns(threads, count, [&](size_t k) { marks[k] = scan_marks(js, from[k], from[k + 1], in_string[k], depth[k], 1); });
  // The array closes at its last bracket, and nowhere before.
  size_t k = 0;
  while (k < count && marks[k].close == SIZE_MAX)
    ++k;
  if (k == count || marks[k].close != close)
    return 0;
  std::vector<size_t> at = separators(open, close, marks);
  if (at.size() < 2)
    return 0;

  split_copy copy(jslen);
  job jb;
  jb.js = copy.text;
  jb.pristine = js;
  jb.o = options_now;
  jb.text_bytes = (close - open) / threads;
  jb.slices.resize(at.size());
  for (size_t k = 0; k < at.size(); ++k) {
    jb.slices[k].begin = at[k] + 1;
    jb.slices[k].stop = k + 1 < at.size() ? at[k + 1] : close;
  }
  threads = std::min<int>(threads, jb.slices.size());
  round_of(jb, threads);
  // A text that strict decoding refuses is the one thread's to diagnose:
  // it says where the first fault is.
  if (jb.o->strict && std::any_of(jb.slices.begin(), jb.slices.end(), [](const slice &s) {
        return s.outcome == slice::strict_fault || s.outcome == slice::failed;
      }))
    return 0;
  round_end end = outcome(jb);
  if (end == all_made && joined_value(jb, threads, &end, out))
    return 1;
  return end == not_plain_text ? 0 : -1;
}
