// The interval rounds: every program once a round, in an order shuffled anew, with one random pause
// for all, idle, with every core busy, and long idle rounds of the few programs the bound is read
// from; their table and the comparisons of two programs round by round.
#include "Bench.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <sched.h>
#include <string_view>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

// Keeps every core busy until stop_load. Each loop is held to a core of its own: left free, two
// loops can share a core for a while and leave another idle, and a program that wakes there meets no
// load at all; which cores that happens on changes from run to run, and so would the busy figures.
std::vector<pid_t> start_load() {
  std::vector<pid_t> spinners;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  for (long core = 0; core < cores; ++core) {
    const pid_t pid = fork();
    if (pid == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(static_cast<int>(core), &one);
      sched_setaffinity(0, sizeof one, &one);
      volatile unsigned long spin = 0;
      for (;;) {
        spin = spin + 1;
      }
    }
    spinners.push_back(pid);
  }
  return spinners;
}

void stop_load(std::vector<pid_t>& spinners) {
  for (const pid_t pid : spinners) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  spinners.clear();
}

// The id of a program's reports rounded to whole milliseconds, in the figures and the comparisons.
constexpr std::string_view rounded_suffix = "-rounded";

// Whether a report says more than whole milliseconds: "0.123456" does, "0.123" does not.
bool finer_than_milliseconds(const std::string& report) {
  const std::size_t point = report.find('.');
  return point != std::string::npos && report.size() - point - 1 > 3;
}

// What the interval rounds measure: a program with a start and a stop key.
struct KeyPair {
  const char* id;
  const char* name;
  const char* start;
  const char* stop;
};

const KeyPair KeyPairs[] = {
    {"ab", "a / b", "a", "b"},
    {"esc-a", "Esc / a", "\x1b", "a"},
    {"a-esc", "a / Esc", "a", "\x1b"},
};

// The programs that run the Esc pairs too: ours, and the reference whose one-byte read the Esc
// must match.
bool runs_esc_pairs(const Row& row) { return row.id == "release" || row.id == "reference"; }

struct Entry {
  std::size_t row;
  std::size_t pair;
};

// Every trial of an interval round, by program, load and key pair: the errors by round, NaN where
// the trial failed or the program did not run in that round.
struct IntervalSeries {
  std::vector<double> errors;
  std::vector<double> rounded;
  std::vector<double> first_latency;
  std::vector<double> second_latency;
  int failed = 0;
  bool finer = false; // a report said more than whole milliseconds
};

using SeriesKey = std::tuple<std::size_t, std::string, std::size_t>; // row, load, key pair

// The rounds in which the programs run: idle and busy, all of them; long, idle too, only the programs
// that the bound and the truncating twins are compared in, for many more rounds.
const char* const Loads[] = {"idle", "busy", "long"};
const char* const LongRoundsPrograms[] = {"release", "reference", "truncating", "reference-truncating"};

const char* load_name(const std::string& load) {
  return load == "busy" ? "all cores busy" : load == "long" ? "idle, long rounds" : "idle";
}

// The interval rounds of one load, for the programs of that load; returns each series by program and
// key pair.
void interval_rounds(const std::vector<Row>& rows, const std::vector<std::size_t>& programs,
                     const std::string& load, int rounds, std::mt19937& random,
                     std::map<SeriesKey, IntervalSeries>& series, std::vector<double>& pauses_ms) {
  const bool loaded = load == "busy";
  std::vector<pid_t> spinners;
  if (loaded) {
    spinners = start_load();
  }
  for (int round = 0; round < rounds; ++round) {
    const auto pause = draw_pause(random);
    pauses_ms.push_back(static_cast<double>(pause.count()) / 1000);
    std::vector<Entry> entries;
    for (const std::size_t r : programs) {
      if (rows[r].under_wine && round % wine_every != 0) {
        continue;
      }
      for (std::size_t p = 0; p < std::size(KeyPairs); ++p) {
        if (p == 0 || (load == "idle" && runs_esc_pairs(rows[r]))) {
          entries.push_back({r, p});
        }
      }
    }
    shuffle(entries, random);
    // Every series has a place for every round, so that rounds line up between programs.
    for (auto& [key, s] : series) {
      if (std::get<1>(key) == load) {
        for (auto* values : {&s.errors, &s.rounded, &s.first_latency, &s.second_latency}) {
          values->resize(static_cast<std::size_t>(round) + 1, NAN);
        }
      }
    }
    for (const Entry& entry : entries) {
      const Row& row = rows[entry.row];
      const KeyPair& keys = KeyPairs[entry.pair];
      IntervalSeries& s = series[{entry.row, load, entry.pair}];
      for (auto* values : {&s.errors, &s.rounded, &s.first_latency, &s.second_latency}) {
        values->resize(static_cast<std::size_t>(round) + 1, NAN);
      }
      IntervalTrial trial;
      if (!measure_interval(row, pause, trial, keys.start, keys.stop)) {
        ++s.failed;
        continue;
      }
      s.errors.back() = trial.error_ms;
      s.rounded.back() = trial.rounded_error_ms;
      s.first_latency.back() = trial.first_latency_ms;
      s.second_latency.back() = trial.second_latency_ms;
      s.finer = s.finer || finer_than_milliseconds(trial.report);
    }
  }
  stop_load(spinners);
}

// The table of every series; the data file gets the letters' errors, for a program that prints more
// than milliseconds rounded as ours are.
void print_interval_table(const std::vector<Row>& rows, std::map<SeriesKey, IntervalSeries>& series,
                          const std::map<std::string, std::vector<double>>& pauses_ms, std::ofstream& data) {
  std::printf(
      "| program | load | keys | trials | median error (ms) | mean abs (ms) | p99 abs (ms) | worst abs "
      "(ms) | first key to prompt, median (ms) | second key to report, median (ms) | failed |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string load : Loads) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t p = 0; p < std::size(KeyPairs); ++p) {
        const auto found = series.find({r, load, p});
        if (found == series.end()) {
          continue;
        }
        IntervalSeries& s = found->second;
        // A program that prints more than milliseconds has a second line: its report rounded as ours is.
        for (const bool rounded : {false, true}) {
          if (rounded && !s.finer) {
            continue;
          }
          const std::vector<double> errors = present(rounded ? s.rounded : s.errors);
          const std::vector<double> sizes = magnitudes(errors);
          const std::string name = rows[r].name + (rounded   ? ", rounded to ms"
                                                   : s.finer ? ", as printed"
                                                             : "");
          std::printf("| %s | %s | %s | %zu | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %d |\n", name.c_str(),
                      load_name(load), KeyPairs[p].name, errors.size(), median(errors), mean(sizes),
                      p99(sizes), percentile(sizes, 1.0), median(present(s.first_latency)),
                      median(present(s.second_latency)), s.failed);
          const std::string key = "interval\t" + rows[r].id + (rounded ? std::string(rounded_suffix) : "") +
                                  "\t" + load + "\t" + KeyPairs[p].id;
          figure(key, errors.size(), median(errors), mean(sizes), p99(sizes), percentile(sizes, 1.0),
                 median(present(s.first_latency)), s.failed);
          if (rounded == s.finer && data.is_open() && p == 0 && load != "long") {
            const std::vector<double>& all = rounded ? s.rounded : s.errors;
            for (std::size_t round = 0; round < all.size(); ++round) {
              if (!std::isnan(all[round])) {
                data << name << '\t' << load << '\t' << pauses_ms.at(load)[round] << '\t' << all[round]
                     << '\n';
              }
            }
          }
        }
      }
    }
  }
  std::fflush(stdout);
}

// A comparison the page makes: program a against program b, each with its key pair, in the rounds of
// the loads named; "-rounded" on an id takes that program's reports rounded to whole milliseconds.
// With every core busy only the release build meets the reference: there the tails are the busy
// loops', and which program a stall of theirs lands on moves from run to run.
struct IntervalComparison {
  const char* a;
  const char* a_keys;
  const char* b;
  const char* b_keys;
  std::vector<std::string> loads;
};

const IntervalComparison IntervalComparisons[] = {
    {"release", "ab", "reference", "ab", {"long", "busy"}},
    {"package", "ab", "release", "ab", {"idle"}},
    {"static", "ab", "release", "ab", {"idle"}},
    {"truncating", "ab", "release", "ab", {"long"}},
    {"reference-truncating", "ab", "reference", "ab", {"long"}},
    {"shell-rounded", "ab", "release", "ab", {"idle"}},
    {"python-rounded", "ab", "release", "ab", {"idle"}},
    {"release", "esc-a", "release", "ab", {"idle"}},
    {"release", "a-esc", "release", "ab", {"idle"}},
    {"release", "esc-a", "reference", "esc-a", {"idle"}},
    {"release", "a-esc", "reference", "a-esc", {"idle"}},
    {"wine-tick", "ab", "wine", "ab", {"idle"}},
};

std::size_t pair_index(const std::string& id) {
  for (std::size_t p = 0; p < std::size(KeyPairs); ++p) {
    if (id == KeyPairs[p].id) {
      return p;
    }
  }
  return 0;
}

// Whether a comparison's id asks for the rounded reports; the id is left as the program's own.
bool take_rounded(std::string& id) {
  if (!id.ends_with(rounded_suffix)) {
    return false;
  }
  id.resize(id.size() - rounded_suffix.size());
  return true;
}

const std::vector<double>* comparison_errors(const std::vector<Row>& rows,
                                             const std::map<SeriesKey, IntervalSeries>& series,
                                             std::string id, const std::string& load,
                                             const std::string& keys) {
  const bool rounded = take_rounded(id);
  const auto found = series.find({row_index(rows, id), load, pair_index(keys)});
  if (found == series.end()) {
    return nullptr;
  }
  return rounded ? &found->second.rounded : &found->second.errors;
}

std::string row_name(const std::vector<Row>& rows, std::string id) {
  const bool rounded = take_rounded(id);
  const std::size_t r = row_index(rows, id);
  return (r == SIZE_MAX ? id : rows[r].name) + (rounded ? ", rounded to ms" : "");
}

void print_interval_comparisons(const std::vector<Row>& rows,
                                const std::map<SeriesKey, IntervalSeries>& series) {
  std::printf(
      "\nRound by round, two programs' errors in the same rounds (the same pauses): the difference "
      "of mean |error| and of p99 |error|, with its 95%% interval over the rounds drawn again; an order "
      "(lower, higher) only where the interval lies wholly beyond %.2f ms of zero in mean, %.2f ms at "
      "p99, and a tie otherwise; no paired p99 of fewer than %zu rounds.\n\n| a | b | load | rounds | mean "
      "abs, a "
      "- b (ms) | p99 abs, a - b (ms) | mean | p99 |\n|---|---|---|---|---|---|---|---|\n",
      mean_margin_ms, p99_margin_ms, p99_least_rounds);
  figure("margin", mean_margin_ms, p99_margin_ms, ratio_margin, wall_margin_ms, p99_least_rounds);
  for (const IntervalComparison& c : IntervalComparisons) {
    for (const std::string& load : c.loads) {
      const auto* a = comparison_errors(rows, series, c.a, load, c.a_keys);
      const auto* b = comparison_errors(rows, series, c.b, load, c.b_keys);
      if (a == nullptr || b == nullptr) {
        continue;
      }
      std::vector<double> kept_a, kept_b;
      both_present(*a, *b, kept_a, kept_b);
      const Paired in_mean = paired(kept_a, kept_b, magnitude_difference(mean));
      const bool p99_too = kept_a.size() >= p99_least_rounds;
      const Paired in_p99 = p99_too ? paired(kept_a, kept_b, magnitude_difference(p99)) : Paired{};
      const std::string mean_verdict = verdict(in_mean, 0, mean_margin_ms);
      const std::string p99_verdict = verdict(in_p99, 0, p99_margin_ms);
      const std::string a_name = row_name(rows, c.a) + " (" + KeyPairs[pair_index(c.a_keys)].name + ")";
      const std::string b_name = row_name(rows, c.b) + " (" + KeyPairs[pair_index(c.b_keys)].name + ")";
      std::printf("| %s | %s | %s | %zu | %s | %s | %s | %s |\n", a_name.c_str(), b_name.c_str(),
                  load_name(load), in_mean.rounds, interval_text(in_mean, "%+.3f [%+.3f, %+.3f]").c_str(),
                  p99_too ? interval_text(in_p99, "%+.3f [%+.3f, %+.3f]").c_str() : "-", mean_verdict.c_str(),
                  p99_too ? p99_verdict.c_str() : "-");
      const std::string key =
          std::string("pair\t") + c.a + ":" + c.a_keys + "\t" + c.b + ":" + c.b_keys + "\t" + load;
      figure(key + "\tmean", in_mean.rounds, in_mean.estimate, in_mean.low, in_mean.high, mean_verdict);
      if (p99_too) {
        figure(key + "\tp99", in_p99.rounds, in_p99.estimate, in_p99.low, in_p99.high, p99_verdict);
      }
    }
  }
  std::fflush(stdout);
}

} // namespace

void interval_measurements(const std::vector<Row>& rows, int rounds, int long_rounds, std::mt19937& random,
                           std::ofstream& data) {
  std::vector<std::size_t> everyone;
  std::vector<std::size_t> long_programs;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    everyone.push_back(r);
    if (std::find(std::begin(LongRoundsPrograms), std::end(LongRoundsPrograms), rows[r].id) !=
        std::end(LongRoundsPrograms)) {
      long_programs.push_back(r);
    }
  }
  std::map<SeriesKey, IntervalSeries> series;
  std::map<std::string, std::vector<double>> pauses_ms;
  const auto started = Clock::now();
  for (const std::string load : Loads) {
    const bool long_load = load == "long";
    interval_rounds(rows, long_load ? long_programs : everyone, load, long_load ? long_rounds : rounds,
                    random, series, pauses_ms[load]);
    std::fprintf(stderr, "%s rounds done after %.0f s\n", load.c_str(),
                 std::chrono::duration<double>(Clock::now() - started).count());
  }
  print_interval_table(rows, series, pauses_ms, data);
  print_interval_comparisons(rows, series);
}
