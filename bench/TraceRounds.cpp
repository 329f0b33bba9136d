// Trials with timestamps from inside the program (bench/trace/KeyTrace.cpp): where a key's time goes.
#include "Bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// One key's way through the program, from the trace: typed, its byte read, the clock read for that
// byte, which is the key's moment.
struct KeyPath {
  double to_read_ms = 0;
  double to_stamp_ms = 0;
  double total_ms() const { return to_read_ms + to_stamp_ms; }
};

double since(Clock::time_point from, long long nanoseconds) {
  const auto from_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(from.time_since_epoch()).count();
  return static_cast<double>(nanoseconds - from_ns) / 1e6;
}

// The trace's events for one key: its first byte read, the first read since its write began, and the
// clock reading right after. The terminal's answers to the program's question are read before the
// first key: counted by the reads, they would stand for keys.
bool key_path(const std::vector<std::pair<char, long long>>& events, Clock::time_point typed,
              Clock::duration longest_write, KeyPath& path) {
  const long long write_began =
      std::chrono::duration_cast<std::chrono::nanoseconds>((typed - longest_write).time_since_epoch())
          .count();
  std::size_t i = 0;
  while (i < events.size() && !(events[i].first == 'r' && events[i].second >= write_began)) {
    ++i;
  }
  if (i == events.size()) {
    return false;
  }
  const long long read_at = events[i].second;
  while (i < events.size() && events[i].first != 't') {
    ++i;
  }
  if (i == events.size()) {
    return false;
  }
  path.to_read_ms = since(typed, read_at);
  path.to_stamp_ms = static_cast<double>(events[i].second - read_at) / 1e6;
  return true;
}

struct TracedTrial {
  double error_ms = 0;
  double longest_write_ms = 0;
  KeyPath first;
  KeyPath second;
};

} // namespace

// Trials with timestamps from inside the program (bench/trace/KeyTrace.cpp): where the time goes
// from each key's write to the clock reading that is its moment, the first key against the second,
// and in the trials whose error is largest.
void trace_trials(const Row& row, int trials, std::mt19937& random) {
  const std::string trace = "/tmp/cronometro-keytrace-" + std::to_string(getpid());
  setenv("LD_PRELOAD", KEYTRACE_LIBRARY, 1);
  setenv("KEYTRACE", trace.c_str(), 1);
  std::vector<TracedTrial> traced;
  for (int trial_number = 0; trial_number < trials; ++trial_number) {
    IntervalTrial trial;
    const bool ok = measure_interval(row, draw_pause(random), trial);
    std::ifstream file(trace);
    std::vector<std::pair<char, long long>> events;
    char what = 0;
    long long nanoseconds = 0;
    while (file >> what >> nanoseconds) {
      events.emplace_back(what, nanoseconds);
    }
    TracedTrial t;
    t.error_ms = trial.error_ms;
    t.longest_write_ms = std::chrono::duration<double, std::milli>(trial.longest_write).count();
    if (ok && key_path(events, trial.first_typed, trial.longest_write, t.first) &&
        key_path(events, trial.second_typed, trial.longest_write, t.second)) {
      traced.push_back(t);
    }
  }
  unsetenv("LD_PRELOAD");
  unsetenv("KEYTRACE");
  std::remove(trace.c_str());

  std::printf("\n%zu traced trials of %s, idle: each key from its write to its moment, medians (ms)\n\n"
              "| key | written to read | read to clock reading | in all |\n|---|---|---|---|\n",
              traced.size(), row.name.c_str());
  for (const bool first : {true, false}) {
    std::vector<double> to_read, to_stamp, total;
    for (const TracedTrial& t : traced) {
      const KeyPath& path = first ? t.first : t.second;
      to_read.push_back(path.to_read_ms);
      to_stamp.push_back(path.to_stamp_ms);
      total.push_back(path.total_ms());
    }
    std::printf("| %s | %.3f | %.3f | %.3f |\n", first ? "first" : "second", median(to_read),
                median(to_stamp), median(total));
    figure(std::string("trace\t") + (first ? "first" : "second"), median(to_read), median(to_stamp),
           median(total));
  }
  std::sort(traced.begin(), traced.end(), [](const TracedTrial& a, const TracedTrial& b) {
    return std::abs(a.error_ms) > std::abs(b.error_ms);
  });
  std::printf("\nThe five largest errors, each key taken apart (ms: written to read + read to clock "
              "reading), and the longest that the benchmark's own write of a key took\n\n| "
              "error | first key | second key | longest write |\n|---|---|---|---|\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(5, traced.size()); ++i) {
    const TracedTrial& t = traced[i];
    std::printf("| %.3f | %.3f + %.3f | %.3f + %.3f | %.3f |\n", t.error_ms, t.first.to_read_ms,
                t.first.to_stamp_ms, t.second.to_read_ms, t.second.to_stamp_ms, t.longest_write_ms);
  }
  std::fflush(stdout);
}
