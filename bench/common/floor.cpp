// The floor beside varkel's times: simdjson's DOM parse of the same text,
// one parser reused from run to run as a fast program would, so that only
// the first run allocates. The DOM parse converts every number (to a double,
// or to a 64-bit integer when it has no fraction or exponent) and copies
// every string, which is the least that turning the text into values takes.
//
//   bench_floor FILE [SECONDS]     (FILE "-" is standard input)
//
// parses the text again and again for about SECONDS (default 0.5; at least
// 3 and at most 1001 runs) and prints the median and the minimum time of a
// parse in milliseconds and the number of runs.
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FILE [SECONDS]\n", argv[0]);
    return 2;
  }
  const double seconds = argc == 3 ? std::atof(argv[2]) : 0.5;
  simdjson::padded_string text;
  if (std::string(argv[1]) == "-") {
    std::string in{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    text = simdjson::padded_string(in);
  } else if (auto error = simdjson::padded_string::load(argv[1]).get(text)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], simdjson::error_message(error));
    return 1;
  }
  simdjson::dom::parser parser;
  std::vector<double> ms;
  double total = 0;
  while (ms.size() < 3 || (total < seconds && ms.size() < 1001)) {
    const auto start = std::chrono::steady_clock::now();
    simdjson::dom::element doc;
    const auto error = parser.parse(text).get(doc);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[1], simdjson::error_message(error));
      return 1;
    }
    ms.push_back(took.count() * 1000);
    total += took.count();
  }
  std::vector<double> sorted = ms;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  std::printf("%.6f %.6f %zu\n", sorted[sorted.size() / 2], *std::min_element(ms.begin(), ms.end()),
              ms.size());
  return 0;
}
