// One trial of a program through a pseudo-terminal: the waits every measurement shares, and an
// interval between two keys.
#include "Bench.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Under Wine the program reads through its console host, and only the terminal's mode shows that the
// console waits for keys.
bool in_key_wait(const Row& row, PtySession& session) {
  if (row.under_wine) {
    return wait_for_key_wait(session, patience);
  }
  return poll_until(
      session, [&] { return has_exited(session) || reading_terminal(session.program); }, patience);
}

bool first_wait(const Row& row, PtySession& session) {
  return wait_for_output(session, FirstPrompt, patience) && wait_for_key_wait(session, patience) &&
         in_key_wait(row, session);
}

bool first_key_typed(const Row& row, PtySession& session, const std::string& key) {
  session = launch(row.command);
  const bool ok = first_wait(row, session);
  // As a person does, and as before the second key: a while after the wait began, when the program
  // has long been asleep in it.
  std::this_thread::sleep_for(first_key_delay);
  type(session, key);
  return ok && wait_for_output(session, SecondPrompt, patience);
}

bool measure_interval(const Row& row, std::chrono::microseconds pause, IntervalTrial& trial,
                      const std::string& start_key, const std::string& stop_key) {
  PtySession session;
  bool ok = first_key_typed(row, session, start_key);
  const auto first = session.typed_at;
  trial.first_typed = first;
  trial.longest_write = session.typing_took;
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

// A shared random pause for a round: drawn uniformly, so that the fractions of a millisecond the
// intervals end in are too; from 60 ms, so that a second key never comes while a first Esc still
// waits for the rest of a sequence (50 ms), and every program gets the round's pause.
std::chrono::microseconds draw_pause(std::mt19937& random) {
  std::uniform_int_distribution<long> interval_us(60000, 300000);
  return std::chrono::microseconds(interval_us(random));
}

std::size_t row_index(const std::vector<Row>& rows, const std::string& id) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].id == id) {
      return r;
    }
  }
  return SIZE_MAX;
}
