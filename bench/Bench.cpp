// Figures for the stopwatch and for what a user might use instead, measured as a person uses them:
// through a pseudo-terminal, with keys typed into it. It prints tables; it is no test and fails on
// no figure.
//
// cronometro_bench [--trials N] [--data FILE] NAME=COMMAND...
//   Each NAME=COMMAND is a row; COMMAND is split at blanks ("tools/run-wine build/windows/cronometro.exe").
//   FILE receives every interval error, one "name<TAB>load<TAB>interval<TAB>error" a line.
#include "PtySession.h"
#include "RunTexts.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto first_key_delay = 100ms;

struct Row {
  std::string name;
  std::vector<std::string> command;
};

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double cpu_milliseconds(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Keeps every core busy until stop_load.
std::vector<pid_t> start_load() {
  std::vector<pid_t> spinners;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  for (long core = 0; core < cores; ++core) {
    const pid_t pid = fork();
    if (pid == 0) {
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

// Waits until the program reads the terminal after its first prompt.
bool first_wait(PtySession& session) {
  return wait_for_output(session, FirstPrompt, patience) && wait_for_key_wait(session, patience);
}

struct IntervalTrial {
  Clock::time_point first_typed;
  Clock::time_point second_typed;
  Clock::duration longest_write{}; // the benchmark's own write of a key, where the scheduler can stall it
  double error_ms = 0;             // reported minus typed
  double first_latency_ms = 0;     // first key typed to the second prompt out
  double second_latency_ms = 0;    // second key typed to the report out
};

// A key, a pause of the given length, a key: the report against the pause as the terminal saw it.
bool measure_interval(const Row& row, std::chrono::microseconds pause, IntervalTrial& trial,
                      const std::string& start_key = "a", const std::string& stop_key = "b") {
  PtySession session = launch(row.command);
  bool ok = first_wait(session);
  // As a person does, and as before the second key: a while after the wait began, when the program
  // has long been asleep in it. Typed at once, the first key would find it still running, and reach
  // it sooner than the second.
  std::this_thread::sleep_for(first_key_delay);
  type(session, start_key);
  const auto first = session.typed_at;
  trial.first_typed = first;
  trial.longest_write = session.typing_took;
  ok = ok && wait_for_output(session, SecondPrompt, patience);
  trial.first_latency_ms = milliseconds_between(first, Clock::now());
  std::this_thread::sleep_until(first + pause);
  ok = ok && wait_for_key_wait(session, patience);
  type(session, stop_key);
  const auto second = session.typed_at;
  trial.second_typed = second;
  trial.longest_write = std::max(trial.longest_write, session.typing_took);
  ok = ok && wait_for_output(session, ReportEnd, patience);
  trial.second_latency_ms = milliseconds_between(second, Clock::now());
  ok = ok && wait_for_key_wait(session, patience);
  type(session, "c");
  ok = ok && wait_for_exit(session, patience);
  trial.error_ms = std::strtod(report_number(session.output_text).c_str(), nullptr) * 1000 -
                   milliseconds_between(first, second);
  close_session(session);
  return ok;
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) {
    sum += value;
  }
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// From the key going into the terminal to the next prompt coming out.
bool measure_key_latency(const Row& row, const std::string& key, double& latency_ms) {
  PtySession session = launch(row.command);
  bool ok = first_wait(session);
  type(session, key);
  const auto typed = session.typed_at;
  ok = ok && wait_for_output(session, SecondPrompt, patience);
  latency_ms = milliseconds_between(typed, Clock::now());
  close_session(session);
  return ok;
}

long peak_memory_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

struct ProcessFigures {
  double first_prompt_ms = 0;
  double cpu_ms = 0;
  long peak_kib = 0;
};

// Start to the first prompt; then a 5 s wait for the first key: the CPU the whole run used, and
// the peak memory at the end of that wait.
bool measure_process(const Row& row, ProcessFigures& figures) {
  const auto start = Clock::now();
  PtySession session = launch(row.command);
  bool ok = wait_for_output(session, FirstPrompt, patience);
  figures.first_prompt_ms = milliseconds_between(start, Clock::now());
  ok = ok && wait_for_key_wait(session, patience);
  std::this_thread::sleep_for(5s);
  figures.peak_kib = peak_memory_kib(session.pid);
  // One key at a time: a program that flushes its input when it changes the mode would lose keys
  // typed ahead.
  ok = ok && press(session, "a") == 1 && press(session, "b") == 1 && press(session, "c") == 1;
  ok = ok && wait_for_exit(session, patience);
  figures.cpu_ms = cpu_milliseconds(session.usage);
  close_session(session);
  return ok;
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

// The trace's events for one key: the byte read for it and the clock reading right after.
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

void print_key_paths(const std::vector<TracedTrial>& traced) {
  std::printf("| key | written to read | read to clock reading | in all |\n|---|---|---|---|\n");
  for (const bool first : {true, false}) {
    std::vector<double> to_read, to_stamp, total;
    for (const TracedTrial& t : traced) {
      const KeyPath& path = first ? t.first : t.second;
      to_read.push_back(path.to_read_ms);
      to_stamp.push_back(path.to_stamp_ms);
      total.push_back(path.total_ms());
    }
    std::printf("| %s | %.3f | %.3f | %.3f |\n", first ? "first" : "second", percentile(to_read, 0.5),
                percentile(to_stamp, 0.5), percentile(total, 0.5));
  }
}

// Trials with timestamps from inside the program (bench/trace/KeyTrace.cpp): where the time goes
// from each key's write to the clock reading that is its moment, the first key against the second,
// and in the trials whose error is largest.
void trace_trials(const Row& row, const std::vector<std::chrono::microseconds>& pauses) {
  const std::string trace = "/tmp/cronometro-keytrace-" + std::to_string(getpid());
  setenv("LD_PRELOAD", KEYTRACE_LIBRARY, 1);
  setenv("KEYTRACE", trace.c_str(), 1);
  std::vector<TracedTrial> traced;
  for (const auto pause : pauses) {
    IntervalTrial trial;
    const bool ok = measure_interval(row, pause, trial);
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

  std::printf("\n%zu traced trials of %s, idle: each key from its write to its moment, medians (ms)\n\n",
              traced.size(), row.name.c_str());
  print_key_paths(traced);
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

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> split;
  for (std::string word; in >> word;) {
    split.push_back(word);
  }
  return split;
}

} // namespace

int main(int argc, char** argv) {
  int trials = 100;
  int wine_trials = -1; // a run under Wine takes seconds: fewer trials there, where asked
  std::string data_path;
  std::vector<Row> rows;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--trials" && i + 1 < argc) {
      trials = std::atoi(argv[++i]);
    } else if (argument == "--wine-trials" && i + 1 < argc) {
      wine_trials = std::atoi(argv[++i]);
    } else if (argument == "--data" && i + 1 < argc) {
      data_path = argv[++i];
    } else if (const auto equals = argument.find('='); equals != std::string::npos) {
      rows.push_back({argument.substr(0, equals), words(argument.substr(equals + 1))});
    }
  }
  if (rows.empty()) {
    rows.push_back({"cronometro", {CRONOMETRO_BINARY}});
  }
  std::ofstream data;
  if (!data_path.empty()) {
    data.open(data_path);
  }

  // Intervals drawn uniformly, so that the fractions of a millisecond they end in are too; the
  // same ones for every program.
  std::mt19937 random(20261220);
  std::uniform_int_distribution<long> interval_us(20000, 300000);
  std::vector<std::chrono::microseconds> pauses;
  for (int trial = 0; trial < trials; ++trial) {
    pauses.emplace_back(interval_us(random));
  }
  std::printf("Intervals drawn uniformly from 20 to 300 ms, the same ones for every program; %ld cores\n\n",
              sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("| program | load | trials | median error (ms) | mean abs (ms) | p99 abs (ms) | worst abs (ms) "
              "| first key "
              "to prompt, median (ms) | second key to report, median (ms) | failed |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const bool loaded : {false, true}) {
    for (const Row& row : rows) {
      std::vector<pid_t> spinners;
      if (loaded) {
        spinners = start_load();
      }
      std::vector<double> errors;
      std::vector<double> magnitudes;
      std::vector<double> first_latencies;
      std::vector<double> second_latencies;
      int failed = 0;
      const bool under_wine = row.command.front().ends_with("run-wine");
      const std::size_t row_trials = under_wine && wine_trials >= 0
                                         ? std::min(pauses.size(), static_cast<std::size_t>(wine_trials))
                                         : pauses.size();
      for (std::size_t trial_number = 0; trial_number < row_trials; ++trial_number) {
        const auto pause = pauses[trial_number];
        IntervalTrial trial;
        if (!measure_interval(row, pause, trial)) {
          ++failed;
          continue;
        }
        errors.push_back(trial.error_ms);
        magnitudes.push_back(std::abs(trial.error_ms));
        first_latencies.push_back(trial.first_latency_ms);
        second_latencies.push_back(trial.second_latency_ms);
        if (data.is_open()) {
          data << row.name << '\t' << (loaded ? "load" : "idle") << '\t' << pause.count() / 1000.0 << '\t'
               << trial.error_ms << '\n';
        }
      }
      std::printf("| %s | %s | %zu | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %d |\n", row.name.c_str(),
                  loaded ? "all cores busy" : "idle", row_trials, percentile(errors, 0.5), mean(magnitudes),
                  percentile(magnitudes, 0.99), percentile(magnitudes, 1.0), percentile(first_latencies, 0.5),
                  percentile(second_latencies, 0.5), failed);
      std::fflush(stdout);
      stop_load(spinners);
    }
  }

  trace_trials(rows.front(), pauses);

  // A lone Esc is known only once the wait for the rest of a sequence is over, but a key counts from
  // its first byte: as start or stop key it must sit on the letters' figures.
  std::printf(
      "\n| program | start / stop key | trials | median error (ms) | mean abs (ms) | p99 abs (ms) | failed "
      "|\n|---|---|---|---|---|---|---|\n");
  const std::pair<const char*, std::pair<std::string, std::string>> KeyPairs[] = {
      {"a / b", {"a", "b"}}, {"Esc / a", {"\x1b", "a"}}, {"a / Esc", {"a", "\x1b"}}};
  for (const Row& row : rows) {
    for (const auto& [name, keys] : KeyPairs) {
      std::vector<double> errors;
      std::vector<double> magnitudes;
      int failed = 0;
      const std::size_t pair_trials = std::min<std::size_t>(pauses.size(), 50);
      for (std::size_t trial_number = 0; trial_number < pair_trials; ++trial_number) {
        IntervalTrial trial;
        if (!measure_interval(row, pauses[trial_number], trial, keys.first, keys.second)) {
          ++failed;
          continue;
        }
        errors.push_back(trial.error_ms);
        magnitudes.push_back(std::abs(trial.error_ms));
      }
      std::printf("| %s | %s | %zu | %.3f | %.3f | %.3f | %d |\n", row.name.c_str(), name, pair_trials,
                  percentile(errors, 0.5), mean(magnitudes), percentile(magnitudes, 0.99), failed);
      std::fflush(stdout);
    }
  }

  std::printf("\n| program | key | median (ms) | p99 (ms) | worst (ms) |\n|---|---|---|---|---|\n");
  const std::pair<const char*, std::string> Keys[] = {
      {"lone Esc", "\x1b"}, {"Up arrow", "\x1b[A"}, {"letter", "a"}};
  for (const Row& row : rows) {
    for (const auto& [name, key] : Keys) {
      std::vector<double> latencies;
      for (int trial = 0; trial < std::min(trials, 30); ++trial) {
        double latency = 0;
        if (measure_key_latency(row, key, latency)) {
          latencies.push_back(latency);
        }
      }
      std::printf("| %s | %s | %.3f | %.3f | %.3f |\n", row.name.c_str(), name, percentile(latencies, 0.5),
                  percentile(latencies, 0.99), percentile(latencies, 1.0));
      std::fflush(stdout);
    }
  }

  std::printf(
      "\n| program | start to first prompt (ms) | CPU for a run with a 5 s wait (ms) | peak memory (KiB) | "
      "file size (bytes) |\n|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    ProcessFigures figures;
    const bool ok = measure_process(row, figures);
    struct stat file {};
    const long long size =
        stat(row.command.back().c_str(), &file) == 0 ? static_cast<long long>(file.st_size) : -1;
    std::printf("| %s | %.3f | %.3f | %ld | %lld |%s\n", row.name.c_str(), figures.first_prompt_ms,
                figures.cpu_ms, figures.peak_kib, size, ok ? "" : " (failed)");
    std::fflush(stdout);
  }
  return 0;
}
