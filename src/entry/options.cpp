// The name/value pairs that may follow the text, read alike by both entry
// points: names in any case, each value true or false (a logical or a
// number, 0 or 1) but the count of threads, a whole number; a name given
// twice takes its last value.
#include <string>

#include "../convert/decode.h"

namespace {

struct option {
  const char *name;
  bool options::*flag;  // null for "Threads"
};

const option known[] = {
    {"Unicode", &options::unicode},
    {"Strict", &options::strict},
    {"Lines", &options::lines},
    {"Threads", nullptr},
};

bool same_name(const std::string &given, const char *name)
{
  size_t i = 0;
  for (; name[i]; ++i)
    if (i == given.size() || (given[i] | 32) != (name[i] | 32))
      return false;
  return i == given.size();
}

// A name as the user gave it, cut short where it would swamp the message.
std::string shown(const std::string &name)
{
  std::string s;
  for (char c : name.substr(0, 40))
    s += c >= 32 && c < 127 ? c : '?';
  return name.size() > 40 ? s + "..." : s;
}

[[noreturn]] void bad_list(const std::string &text)
{
  fail(text.c_str());
}

}  // namespace

options read_options(int n, const val *args)
{
  options o;
  for (int i = 0; i < n; i += 2) {
    std::string name;
    if (!text_value(args[i], &name))
      bad_list("Option name expected in argument " + std::to_string(i + 2) +
               ": options come as pairs such as \"Strict\", true.");
    const option *opt = nullptr;
    for (const option &k : known)
      if (same_name(name, k.name))
        opt = &k;
    if (!opt)
      bad_list("Unknown option \"" + shown(name) +
               "\"; the options are \"Unicode\", \"Strict\", \"Lines\" and \"Threads\".");
    if (i + 1 == n)
      bad_list(std::string("Option \"") + opt->name + "\" has no value: options come as pairs such as \"" +
               opt->name + (opt->flag ? "\", true." : "\", 4."));
    if (!opt->flag) {
      if (!count_value(args[i + 1], 1, max_threads, &o.threads))
        bad_list("Option \"Threads\" must be a whole number from 1 to " + std::to_string(max_threads) + ".");
    } else if (!flag_value(args[i + 1], &(o.*opt->flag))) {
      bad_list(std::string("Option \"") + opt->name + "\" must be true or false.");
    }
  }
  return o;
}
