// Figures for the stopwatch, measured as a person uses it: through a pseudo-terminal, with keys
// typed into it. It prints a table; it is no test and fails on no figure.
#include "PtySession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 10s;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double cpu_seconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

struct IntervalErrors {
  std::vector<double> errors_ms; // reported minus injected
};

// One run: a key, a pause of the given length, a key, and the report compared with the pause as the
// terminal saw it.
bool measure_interval(const std::vector<std::string>& command, Milliseconds pause, double& error_ms) {
  PtySession session = launch(command);
  bool ok = wait_for_output(session, "prima", patience) && wait_for_key_wait(session, patience);
  type(session, "a");
  const auto first = session.typed_at;
  ok = ok && wait_for_output(session, "seconda", patience);
  std::this_thread::sleep_until(first + pause);
  ok = ok && wait_for_key_wait(session, patience);
  type(session, "b");
  const auto second = session.typed_at;
  ok = ok && wait_for_output(session, " secondi.", patience);
  type(session, "c");
  ok = ok && wait_for_exit(session, patience);
  error_ms = reported_seconds(session.output_text) * 1000 - milliseconds_between(first, second);
  close_session(session);
  return ok;
}

// From the key going into the terminal to the next prompt coming out.
bool measure_key_latency(const std::vector<std::string>& command, const std::string& key,
                         double& latency_ms) {
  PtySession session = launch(command);
  bool ok = wait_for_output(session, "prima", patience) && wait_for_key_wait(session, patience);
  type(session, key);
  const auto typed = session.typed_at;
  ok = ok && wait_for_output(session, "seconda", patience);
  latency_ms = milliseconds_between(typed, Clock::now());
  type(session, "bc");
  ok = ok && wait_for_exit(session, patience);
  close_session(session);
  return ok;
}

struct ProcessFigures {
  double first_prompt_ms = 0;
  double cpu_ms = 0;
  long peak_kib = 0;
};

// Start-up to the first prompt, then a long wait for the first key: the CPU the whole run used, and
// its peak memory.
bool measure_process(const std::vector<std::string>& command, Milliseconds wait, ProcessFigures& figures) {
  const auto start = Clock::now();
  PtySession session = launch(command);
  bool ok = wait_for_output(session, "prima", patience);
  figures.first_prompt_ms = milliseconds_between(start, Clock::now());
  ok = ok && wait_for_key_wait(session, patience);
  std::this_thread::sleep_for(wait);
  type(session, "abc");
  ok = ok && wait_for_exit(session, patience);
  figures.cpu_ms = cpu_seconds(session.usage) * 1000;
  figures.peak_kib = session.usage.ru_maxrss;
  close_session(session);
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  // cronometro_bench [TRIALS [COMMAND...]]: the built program, or any command, such as wine and an .exe.
  const int trials = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<std::string> command(argv + std::min(argc, 2), argv + argc);
  if (command.empty()) {
    command = {CRONOMETRO_BINARY};
  }
  const std::string program = command.back();

  std::printf("program: %s, %d trials each\n\n", program.c_str(), trials);
  std::printf("%-28s %10s %10s %10s %10s\n", "interval error (ms)", "median", "p99", "worst", "failed");
  for (const Milliseconds pause : {10ms, 100ms, 1000ms}) {
    std::vector<double> errors;
    int failed = 0;
    for (int trial = 0; trial < trials; ++trial) {
      double error = 0;
      if (measure_interval(command, pause, error)) {
        errors.push_back(error);
      } else {
        ++failed;
      }
    }
    std::vector<double> magnitudes;
    for (const double error : errors) {
      magnitudes.push_back(std::abs(error));
    }
    char label[64];
    std::snprintf(label, sizeof label, "  at %lld ms", static_cast<long long>(pause.count()));
    if (errors.empty()) {
      std::printf("%-28s %10s\n", label, "none");
      continue;
    }
    std::printf("%-28s %10.3f %10.3f %10.3f %10d\n", label, percentile(errors, 0.5),
                percentile(magnitudes, 0.99), percentile(magnitudes, 1.0), failed);
  }

  std::printf("\n%-28s %10s %10s %10s\n", "key to next prompt (ms)", "median", "p99", "worst");
  const std::pair<const char*, std::string> Keys[] = {
      {"  lone Esc", "\x1b"}, {"  Up arrow", "\x1b[A"}, {"  letter", "a"}};
  for (const auto& [name, key] : Keys) {
    std::vector<double> latencies;
    for (int trial = 0; trial < trials; ++trial) {
      double latency = 0;
      if (measure_key_latency(command, key, latency)) {
        latencies.push_back(latency);
      }
    }
    if (!latencies.empty()) {
      std::printf("%-28s %10.3f %10.3f %10.3f\n", name, percentile(latencies, 0.5),
                  percentile(latencies, 0.99), percentile(latencies, 1.0));
    }
  }

  ProcessFigures figures;
  if (measure_process(command, 2000ms, figures)) {
    struct stat file {};
    stat(program.c_str(), &file);
    std::printf("\nstart to first prompt: %.3f ms\n", figures.first_prompt_ms);
    std::printf("CPU for a run with a 2 s wait: %.3f ms\n", figures.cpu_ms);
    std::printf("peak memory: %ld KiB\n", figures.peak_kib);
    std::printf("executable: %lld bytes\n", static_cast<long long>(file.st_size));
  }
  return 0;
}
