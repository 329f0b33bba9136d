// A megabyte of bytes that make no key at a wait: what reading one byte a call costs.
#include "Bench.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Time the process has run on a core so far, in ms: the first field of schedstat, in nanoseconds.
double cpu_so_far_ms(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e6;
}

// A wait fed a megabyte of bytes that make no key, an unknown escape sequence again and again, then a
// letter: from the first byte's write to the second prompt, and the CPU the process used meanwhile.
// The reference reads the same bytes one at a time and drops them.
bool measure_flood(const Row& row, const std::string& flood, double& wall_ms, double& cpu_ms) {
  std::vector<std::string> command = row.command;
  if (row.id == "reference") {
    command.push_back(std::to_string(flood.size()));
  }
  PtySession session = launch(command);
  bool ok = first_wait(row, session);
  const double cpu_before = cpu_so_far_ms(session.program);
  const auto start = Clock::now();
  // The bytes go in as fast as the program takes them.
  ok = ok && type(session, flood + "a");
  ok = ok && wait_for_output(session, SecondPrompt, patience);
  wall_ms = milliseconds_between(start, Clock::now());
  cpu_ms = cpu_so_far_ms(session.program) - cpu_before;
  close_session(session);
  return ok;
}

} // namespace

void flood_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random) {
  const std::string unknown = "\x1b[30~"; // no key in any terminal family
  std::string flood;
  while (flood.size() + unknown.size() <= 1 << 20) {
    flood += unknown;
  }
  std::vector<std::size_t> entries;
  for (const char* id : {"release", "reference"}) {
    if (const std::size_t r = row_index(rows, id); r != SIZE_MAX) {
      entries.push_back(r);
    }
  }
  // Each program's wall and CPU time, a round each; NaN for a failed trial.
  std::map<std::size_t, std::pair<std::vector<double>, std::vector<double>>> figures;
  for (int round = 0; round < rounds; ++round) {
    shuffle(entries, random);
    for (const std::size_t r : entries) {
      double wall = 0, cpu = 0;
      const bool ok = measure_flood(rows[r], flood, wall, cpu);
      figures[r].first.push_back(ok ? wall : NAN);
      figures[r].second.push_back(ok ? cpu : NAN);
    }
  }
  std::printf("\n%d rounds: %zu bytes of `ESC [ 3 0 ~`, which make no key, then a letter, at the first wait: "
              "medians, and in brackets the least and the most\n\n| program | runs | wall (ms) | CPU (ms) |\n"
              "|---|---|---|---|\n",
              rounds, flood.size());
  for (const auto& [r, values] : figures) {
    const std::vector<double> wall = present(values.first);
    const std::vector<double> cpu = present(values.second);
    if (wall.empty()) {
      continue;
    }
    std::printf("| %s | %zu | %.0f [%.0f, %.0f] | %.0f [%.0f, %.0f] |\n", rows[r].name.c_str(), wall.size(),
                median(wall), percentile(wall, 0), percentile(wall, 1), median(cpu), percentile(cpu, 0),
                percentile(cpu, 1));
    figure("flood\t" + rows[r].id, flood.size(), median(wall), median(cpu));
  }
  // The release build against the reference round by round: the median ratio and its 95% interval.
  const std::size_t release = row_index(rows, "release");
  const std::size_t reference = row_index(rows, "reference");
  if (release == SIZE_MAX || reference == SIZE_MAX) {
    std::fflush(stdout);
    return;
  }
  std::printf("\nThe release build against the reference, round by round: the median ratio and its 95%% "
              "interval\n\n| time | rounds | ratio |\n|---|---|---|\n");
  for (const bool wall : {true, false}) {
    std::vector<double> kept_a, kept_b;
    both_present(wall ? figures[release].first : figures[release].second,
                 wall ? figures[reference].first : figures[reference].second, kept_a, kept_b);
    const Paired ratio = paired(kept_a, kept_b, median_ratio);
    std::printf("| %s | %zu | %s |\n", wall ? "wall" : "CPU", ratio.rounds,
                interval_text(ratio, "%.3f [%.3f, %.3f]").c_str());
    figure(std::string("ratio\trelease\treference\tflood ") + (wall ? "wall" : "cpu"), ratio.rounds,
           ratio.estimate, ratio.low, ratio.high, verdict(ratio, 1, ratio_margin));
  }
  std::fflush(stdout);
}
