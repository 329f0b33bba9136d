// Figures for the stopwatch, for a reference stopwatch that does nothing but time a key, and for what
// a user might use instead, measured as a person uses them: through a pseudo-terminal, with keys
// typed into it. Every measurement runs in rounds: each round runs every program once, in an order
// shuffled anew, with the same random pause, so that a change in the machine's load lands on all of
// them and two programs can be compared round by round. It prints tables; it is no test and fails
// on no figure.
//
// cronometro_bench [--rounds N] [--long-rounds N] [--process-rounds N] [--data FILE] [--figures FILE]
//                  ID:NAME=COMMAND...
//   --long-rounds: the idle rounds of only the release build, the reference and their truncating
//   twins, where the bound and the cost of truncating are read (default: twice --rounds).
//   Each ID:NAME=COMMAND is a program; COMMAND is split at blanks. The IDs that the comparisons know
//   are those of bench/run-benchmarks (release, reference, shell, ...).
//   FILE (--data) receives every interval error, one "name<TAB>load<TAB>interval<TAB>error" a line;
//   FILE (--figures) every figure the page quotes, one "key<TAB>value..." a line.
#include "PtySession.h"
#include "RunTexts.h"
#include "Statistics.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto first_key_delay = 50ms;
// The differences that make an order, not a tie (see verdict): in mean |error|, half the bound the
// page holds the program to against the reference; at p99, half a millisecond, since a p99 rests on a
// handful of trials and one stall of the machine moves it by more; start-up and CPU by a tenth; the
// wall time of a 5 s wait by 2.5 ms, the spread of start-up and of the sleep's own wake-up.
constexpr double mean_margin_ms = 0.02;
constexpr double p99_margin_ms = 0.5;
constexpr double ratio_margin = 0.1;
constexpr double wall_margin_ms = 2.5;
// A p99 of fewer trials is one of the worst few: no figure to compare.
constexpr std::size_t p99_least_rounds = 100;
// Under Wine a run takes about a second: its programs join every fourth round only.
constexpr int wine_every = 4;

struct Row {
  std::string id;
  std::string name;
  std::vector<std::string> command;
  bool under_wine = false;
};

std::ofstream figures_file;

// One figure for the page: a key and its values.
template <typename... Values> void figure(const std::string& key, Values... values) {
  if (!figures_file.is_open()) {
    return;
  }
  figures_file << key;
  ((figures_file << '\t' << values), ...);
  figures_file << '\n';
}

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double cpu_milliseconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Time the process has run on a core so far, in ms: the first field of schedstat, in nanoseconds.
double cpu_so_far_ms(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e6;
}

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

// Waits until the program sleeps in a key wait. Under Wine the program reads through its console
// host, and only the terminal's mode shows that the console waits for keys.
bool in_key_wait(const Row& row, PtySession& session) {
  if (row.under_wine) {
    return wait_for_key_wait(session, patience);
  }
  return poll_until(
      session, [&] { return has_exited(session) || reading_terminal(session.program); }, patience);
}

// Waits until the program reads the terminal after its first prompt.
bool first_wait(const Row& row, PtySession& session) {
  return wait_for_output(session, FirstPrompt, patience) && wait_for_key_wait(session, patience) &&
         in_key_wait(row, session);
}

struct IntervalTrial {
  Clock::time_point first_typed;
  Clock::time_point second_typed;
  Clock::duration longest_write{}; // the benchmark's own write of a key, where the scheduler can stall it
  std::string report;              // the number as printed
  double error_ms = 0;             // reported minus typed
  double rounded_error_ms = 0;     // the report rounded to whole milliseconds, minus typed
  double first_latency_ms = 0;     // first key typed to the second prompt out
  double second_latency_ms = 0;    // second key typed to the report out
};

// A key, a pause of the given length, a key: the report against the pause as the terminal saw it.
bool measure_interval(const Row& row, std::chrono::microseconds pause, IntervalTrial& trial,
                      const std::string& start_key = "a", const std::string& stop_key = "b") {
  PtySession session = launch(row.command);
  bool ok = first_wait(row, session);
  // As a person does, and as before the second key: a while after the wait began, when the program
  // has long been asleep in it.
  std::this_thread::sleep_for(first_key_delay);
  type(session, start_key);
  const auto first = session.typed_at;
  trial.first_typed = first;
  trial.longest_write = session.typing_took;
  ok = ok && wait_for_output(session, SecondPrompt, patience);
  trial.first_latency_ms = milliseconds_between(first, Clock::now());
  ok = ok && in_key_wait(row, session);
  std::this_thread::sleep_until(first + pause);
  type(session, stop_key);
  const auto second = session.typed_at;
  trial.second_typed = second;
  trial.longest_write = std::max(trial.longest_write, session.typing_took);
  ok = ok && wait_for_output(session, ReportEnd, patience);
  trial.second_latency_ms = milliseconds_between(second, Clock::now());
  ok = ok && in_key_wait(row, session);
  type(session, "c");
  ok = ok && wait_for_exit(session, patience);
  trial.report = report_number(session.output_text);
  const double reported_ms = std::strtod(trial.report.c_str(), nullptr) * 1000;
  const double typed_ms = milliseconds_between(first, second);
  trial.error_ms = reported_ms - typed_ms;
  trial.rounded_error_ms = std::round(reported_ms) - typed_ms;
  close_session(session);
  return ok && !trial.report.empty();
}

// The id of a program's reports rounded to whole milliseconds, in the figures and the comparisons.
constexpr std::string_view rounded_suffix = "-rounded";

// Whether a report says more than whole milliseconds: "0.123456" does, "0.123" does not.
bool finer_than_milliseconds(const std::string& report) {
  const std::size_t point = report.find('.');
  return point != std::string::npos && report.size() - point - 1 > 3;
}

// From the key going into the terminal to the next prompt coming out.
bool measure_key_latency(const Row& row, const std::string& key, double& latency_ms) {
  PtySession session = launch(row.command);
  bool ok = first_wait(row, session);
  std::this_thread::sleep_for(first_key_delay);
  type(session, key);
  const auto typed = session.typed_at;
  ok = ok && wait_for_output(session, SecondPrompt, patience);
  latency_ms = milliseconds_between(typed, Clock::now());
  close_session(session);
  return ok;
}

// A field of /proc/PID/status (VmHWM) or /proc/PID/smaps_rollup (Pss), in KiB; -1 where there is none.
long proc_kib(pid_t pid, const std::string& file, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::atol(line.c_str() + field.size() + 1);
    }
  }
  return -1;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> split;
  for (std::string word; in >> word;) {
    split.push_back(word);
  }
  return split;
}

template <typename Item> void shuffle(std::vector<Item>& items, std::mt19937& random) {
  std::shuffle(items.begin(), items.end(), random);
}

// A shared random pause for a round: drawn uniformly, so that the fractions of a millisecond the
// intervals end in are too; from 60 ms, so that a second key never comes while a first Esc still
// waits for the rest of a sequence (50 ms), and every program gets the round's pause.
std::chrono::microseconds draw_pause(std::mt19937& random) {
  std::uniform_int_distribution<long> interval_us(60000, 300000);
  return std::chrono::microseconds(interval_us(random));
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

std::vector<double> present(const std::vector<double>& values) {
  std::vector<double> kept;
  for (const double value : values) {
    if (!std::isnan(value)) {
      kept.push_back(value);
    }
  }
  return kept;
}

// The rounds in which both series have a value, side by side.
void both_present(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& kept_a,
                  std::vector<double>& kept_b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!std::isnan(a[i]) && !std::isnan(b[i])) {
      kept_a.push_back(a[i]);
      kept_b.push_back(b[i]);
    }
  }
}

std::string interval_text(const Paired& p, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, p.estimate, p.low, p.high);
  return text;
}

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

std::size_t row_index(const std::vector<Row>& rows, const std::string& id) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].id == id) {
      return r;
    }
  }
  return SIZE_MAX;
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
      "p99, and a tie otherwise; no p99 of fewer than %zu rounds.\n\n| a | b | load | rounds | mean abs, a "
      "- b (ms) | p99 abs, a - b (ms) | mean | p99 |\n|---|---|---|---|---|---|---|---|\n",
      mean_margin_ms, p99_margin_ms, p99_least_rounds);
  figure("margin", mean_margin_ms, p99_margin_ms, ratio_margin, wall_margin_ms);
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

// The trace's events for one key: its first byte read and the clock reading right after.
bool key_path(const std::vector<std::pair<char, long long>>& events, int key, Clock::time_point typed,
              KeyPath& path) {
  int reads = 0;
  std::size_t i = 0;
  while (i < events.size() && !(events[i].first == 'r' && reads++ == key)) {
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
    if (ok && key_path(events, 0, trial.first_typed, t.first) &&
        key_path(events, 1, trial.second_typed, t.second)) {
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

// From a key's write to the next prompt, in rounds over every POSIX program and three keys.
void key_latency_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random) {
  const std::pair<const char*, std::string> Keys[] = {
      {"lone Esc", "\x1b"}, {"Up arrow", "\x1b[A"}, {"letter", "a"}};
  std::map<std::pair<std::size_t, std::size_t>, std::vector<double>> latencies;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::pair<std::size_t, std::size_t>> entries;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t k = 0; k < std::size(Keys); ++k) {
        if (!rows[r].under_wine) {
          entries.emplace_back(r, k);
        }
      }
    }
    shuffle(entries, random);
    for (const auto& [r, k] : entries) {
      double latency = 0;
      if (measure_key_latency(rows[r], Keys[k].second, latency)) {
        latencies[{r, k}].push_back(latency);
      }
    }
  }
  std::printf(
      "\n%d rounds: from a key's write to the next prompt\n\n| program | key | median (ms) | p99 (ms) | "
      "worst (ms) |\n|---|---|---|---|---|\n",
      rounds);
  for (const auto& [entry, values] : latencies) {
    std::printf("| %s | %s | %.3f | %.3f | %.3f |\n", rows[entry.first].name.c_str(),
                Keys[entry.second].first, median(values), p99(values), percentile(values, 1.0));
    figure("latency\t" + rows[entry.first].id + "\t" + Keys[entry.second].first, median(values), p99(values),
           percentile(values, 1.0));
  }
  std::fflush(stdout);
}

// One process round's figures of a program; NaN where it failed.
struct ProcessTrial {
  double first_prompt_ms = NAN;
  double cpu_ms = NAN;
  double wall_ms = NAN;
  double peak_kib = NAN;
  double proportional_kib = NAN;
};

// Each program started in turn, to its first prompt; then all of them wait for their first key at
// once, each for 5 s from the start of its own wait; then each gets its three keys. So a round of
// ten programs takes about one 5 s wait, not ten.
void process_round(const std::vector<Row>& rows, std::mt19937& random, std::vector<ProcessTrial>& trials) {
  std::vector<std::size_t> order(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    order[r] = r;
  }
  shuffle(order, random);
  trials.assign(rows.size(), {});
  std::vector<PtySession> sessions(rows.size());
  std::vector<Clock::time_point> launched(rows.size());
  std::vector<Clock::time_point> waiting_since(rows.size());
  std::vector<bool> ok(rows.size(), true);
  for (const std::size_t r : order) {
    launched[r] = Clock::now();
    sessions[r] = launch(rows[r].command);
    ok[r] = wait_for_output(sessions[r], FirstPrompt, patience);
    trials[r].first_prompt_ms = milliseconds_between(launched[r], Clock::now());
    ok[r] = ok[r] && wait_for_key_wait(sessions[r], patience) && in_key_wait(rows[r], sessions[r]);
    waiting_since[r] = Clock::now();
  }
  for (const std::size_t r : order) {
    PtySession& session = sessions[r];
    std::this_thread::sleep_until(waiting_since[r] + 5s);
    const double waited_ms = milliseconds_between(waiting_since[r], Clock::now());
    trials[r].peak_kib = static_cast<double>(proc_kib(session.pid, "status", "VmHWM"));
    trials[r].proportional_kib = static_cast<double>(proc_kib(session.pid, "smaps_rollup", "Pss"));
    // One key at a time: a program that flushes its input when it changes the mode would lose keys
    // typed ahead.
    const bool shows = !rows[r].under_wine;
    ok[r] = ok[r] && press(session, "a", shows) == 1 && press(session, "b", shows) == 1 &&
            press(session, "c", shows) == 1;
    ok[r] = ok[r] && wait_for_exit(session, patience);
    // The wall time of a run whose wait was 5 s to the microsecond: a later turn of this program in
    // the round, when the one before took its keys slowly, waited longer.
    trials[r].wall_ms = milliseconds_between(launched[r], Clock::now()) - (waited_ms - 5000);
    trials[r].cpu_ms = cpu_milliseconds(session.usage);
    close_session(session);
    if (!ok[r]) {
      trials[r] = {};
    }
  }
}

// The size of each file the command runs: what the command names, a bare name found on PATH.
std::string what_runs(const Row& row) {
  std::string text;
  for (std::size_t i = 0; i < row.command.size(); ++i) {
    std::string path = row.command[i];
    if (i == 0 && path.find('/') == std::string::npos) {
      path = "/usr/bin/" + path;
    }
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    struct stat file {};
    if (error || stat(real.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
      continue;
    }
    char size[64];
    if (file.st_size >= 1000000) {
      std::snprintf(size, sizeof size, "%.2f MB", static_cast<double>(file.st_size) / 1e6);
    } else {
      std::snprintf(size, sizeof size, "%lld bytes", static_cast<long long>(file.st_size));
    }
    text += (text.empty() ? "" : " + ") + std::string("`") + (path == row.command[i] ? path : real.string()) +
            "` " + size;
  }
  return text;
}

struct ProcessComparison {
  const char* a;
  const char* b;
};

const ProcessComparison ProcessComparisons[] = {
    {"package", "release"}, {"static", "release"}, {"reference", "release"},
    {"shell", "release"},   {"python", "release"}, {"wine-tick", "wine"},
};

void process_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random) {
  std::vector<std::vector<ProcessTrial>> all(rows.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<ProcessTrial> trials;
    process_round(rows, random, trials);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      all[r].push_back(trials[r]);
    }
  }
  const auto column = [&](std::size_t r, double ProcessTrial::*field) {
    std::vector<double> values;
    for (const ProcessTrial& t : all[r]) {
      values.push_back(t.*field);
    }
    return values;
  };
  const auto spread = [](const std::vector<double>& values, const char* format) {
    const std::vector<double> kept = present(values);
    char text[96];
    std::snprintf(text, sizeof text, format, median(kept), percentile(kept, 0.1), percentile(kept, 0.9));
    return std::string(text);
  };
  std::printf(
      "\n%d rounds, each program once a round: medians, and in brackets the 10th and 90th "
      "percentiles\n\n| program | what runs | start to first prompt (ms) | CPU for a run with a 5 s wait "
      "(ms) | wall for that run (ms) | peak memory, VmHWM (KiB) | proportional share, Pss (KiB) | "
      "failed |\n|---|---|---|---|---|---|---|---|\n",
      rounds);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto start = column(r, &ProcessTrial::first_prompt_ms);
    const auto cpu = column(r, &ProcessTrial::cpu_ms);
    const auto wall = column(r, &ProcessTrial::wall_ms);
    const auto peak = column(r, &ProcessTrial::peak_kib);
    const auto share = column(r, &ProcessTrial::proportional_kib);
    const std::size_t failed = wall.size() - present(wall).size();
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %zu |\n", rows[r].name.c_str(),
                what_runs(rows[r]).c_str(), spread(start, "%.2f [%.2f, %.2f]").c_str(),
                spread(cpu, "%.2f [%.2f, %.2f]").c_str(), spread(wall, "%.1f [%.1f, %.1f]").c_str(),
                spread(peak, "%.0f [%.0f, %.0f]").c_str(), spread(share, "%.0f [%.0f, %.0f]").c_str(),
                failed);
    figure("process\t" + rows[r].id, median(present(start)), median(present(cpu)), median(present(wall)),
           median(present(peak)), median(present(share)), failed);
  }
  std::printf(
      "\nRound by round, two programs' figures in the same round: the median ratio a / b of "
      "start-up and CPU, and the median difference a - b of the wall time, each with its 95%% interval "
      "over the rounds drawn again; an order only where the interval lies wholly beyond %.0f%% of a "
      "ratio of one, or %.1f ms of no difference in wall time, and a tie otherwise.\n\n| a | b | "
      "rounds | start to first prompt | CPU | wall | start | CPU | wall "
      "|\n|---|---|---|---|---|---|---|---|---|\n",
      ratio_margin * 100, wall_margin_ms);
  for (const ProcessComparison& c : ProcessComparisons) {
    const std::size_t a = row_index(rows, c.a);
    const std::size_t b = row_index(rows, c.b);
    if (a == SIZE_MAX || b == SIZE_MAX) {
      continue;
    }
    std::string cells[3];
    std::string verdicts[3];
    std::size_t rounds_kept = 0;
    // Start-up and CPU as ratios; the wall time, 5 s and a little, as a difference in ms.
    struct Field {
      const char* name;
      double ProcessTrial::*member;
      bool ratio;
    };
    const Field Fields[] = {{"start", &ProcessTrial::first_prompt_ms, true},
                            {"cpu", &ProcessTrial::cpu_ms, true},
                            {"wall", &ProcessTrial::wall_ms, false}};
    for (std::size_t f = 0; f < std::size(Fields); ++f) {
      std::vector<double> kept_a, kept_b;
      both_present(column(a, Fields[f].member), column(b, Fields[f].member), kept_a, kept_b);
      const Paired figure_ab =
          Fields[f].ratio ? paired(kept_a, kept_b, median_ratio) : paired(kept_a, kept_b, median_difference);
      cells[f] = interval_text(figure_ab, Fields[f].ratio ? "%.3f [%.3f, %.3f]" : "%+.2f [%+.2f, %+.2f] ms");
      verdicts[f] =
          Fields[f].ratio ? verdict(figure_ab, 1, ratio_margin) : verdict(figure_ab, 0, wall_margin_ms);
      rounds_kept = figure_ab.rounds;
      figure(std::string(Fields[f].ratio ? "ratio\t" : "difference\t") + c.a + "\t" + c.b + "\t" +
                 Fields[f].name,
             figure_ab.rounds, figure_ab.estimate, figure_ab.low, figure_ab.high, verdicts[f]);
    }
    std::printf("| %s | %s | %zu | %s | %s | %s | %s | %s | %s |\n", rows[a].name.c_str(),
                rows[b].name.c_str(), rounds_kept, cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
                verdicts[0].c_str(), verdicts[1].c_str(), verdicts[2].c_str());
  }
  std::fflush(stdout);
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
  std::map<std::size_t, std::pair<std::vector<double>, std::vector<double>>> figures;
  for (int round = 0; round < rounds; ++round) {
    shuffle(entries, random);
    for (const std::size_t r : entries) {
      double wall = 0, cpu = 0;
      if (measure_flood(rows[r], flood, wall, cpu)) {
        figures[r].first.push_back(wall);
        figures[r].second.push_back(cpu);
      }
    }
  }
  std::printf("\n%d rounds: %zu bytes of `ESC [ 3 0 ~`, which make no key, then a letter, at the first wait: "
              "medians, and in brackets the least and the most\n\n| program | runs | wall (ms) | CPU (ms) |\n"
              "|---|---|---|---|\n",
              rounds, flood.size());
  for (const auto& [r, values] : figures) {
    const auto& [wall, cpu] = values;
    std::printf("| %s | %zu | %.0f [%.0f, %.0f] | %.0f [%.0f, %.0f] |\n", rows[r].name.c_str(), wall.size(),
                median(wall), percentile(wall, 0), percentile(wall, 1), median(cpu), percentile(cpu, 0),
                percentile(cpu, 1));
    figure("flood\t" + rows[r].id, flood.size(), median(wall), median(cpu));
  }
  std::fflush(stdout);
}

// Keeps every core out of its deeper idle states for the run, as latency benchmarks do: a halted
// core of a virtual machine is woken through its host, which adds up to milliseconds to a key's way
// at random, and such stalls, not the programs, would set the tails. The request holds while the
// file stays open; without the right to open it, the run goes on with what the machine does.
bool hold_cores_awake() {
  const int request = open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
  const std::int32_t no_latency = 0;
  return request >= 0 && write(request, &no_latency, sizeof no_latency) == sizeof no_latency;
}

} // namespace

int main(int argc, char** argv) {
  int rounds = 100;
  int long_rounds = -1;
  int process_rounds_count = 30;
  std::string data_path;
  std::vector<Row> rows;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (argument == "--long-rounds" && i + 1 < argc) {
      long_rounds = std::atoi(argv[++i]);
    } else if (argument == "--process-rounds" && i + 1 < argc) {
      process_rounds_count = std::atoi(argv[++i]);
    } else if (argument == "--data" && i + 1 < argc) {
      data_path = argv[++i];
    } else if (argument == "--figures" && i + 1 < argc) {
      figures_file.open(argv[++i]);
    } else if (const auto equals = argument.find('='); equals != std::string::npos) {
      const std::string label = argument.substr(0, equals);
      const auto colon = label.find(':');
      Row row;
      row.id = label.substr(0, colon);
      row.name = colon == std::string::npos ? row.id : label.substr(colon + 1);
      row.command = words(argument.substr(equals + 1));
      row.under_wine = !row.command.empty() && row.command.front().ends_with("run-wine");
      rows.push_back(row);
    }
  }
  if (rows.empty()) {
    rows.push_back({"release", "cronometro", {CRONOMETRO_BINARY}});
  }
  std::ofstream data;
  if (!data_path.empty()) {
    data.open(data_path);
  }
  std::mt19937 random(20261220);
  const bool awake = hold_cores_awake();
  figure("awake", awake ? "yes" : "no");

  if (long_rounds < 0) {
    long_rounds = 2 * rounds;
  }
  std::vector<std::size_t> everyone;
  std::vector<std::size_t> long_programs;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    everyone.push_back(r);
    if (std::find(std::begin(LongRoundsPrograms), std::end(LongRoundsPrograms), rows[r].id) !=
        std::end(LongRoundsPrograms)) {
      long_programs.push_back(r);
    }
  }
  std::printf("%d rounds idle and %d with every core busy (one busy loop held to each core); the programs "
              "under Wine join every %dth round. Then %d long rounds, idle, of the release build, the "
              "reference and their truncating twins only. Intervals drawn uniformly from 60 to 300 ms, "
              "one a round; %ld cores%s\n\n",
              rounds, rounds, wine_every, long_rounds, sysconf(_SC_NPROCESSORS_ONLN),
              awake ? ", held out of their deeper idle states" : "");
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

  if (const std::size_t r = row_index(rows, "release"); r != SIZE_MAX) {
    trace_trials(rows[r], std::min(rounds, 100), random);
  }
  key_latency_rounds(rows, std::min(rounds, 30), random);
  process_rounds(rows, process_rounds_count, random);
  flood_rounds(rows, 5, random);
  return 0;
}
