// What the benchmark's files give each other: the programs measured, one trial of a program through
// a pseudo-terminal, the figures and tables it reports, and each measurement's rounds.
#pragma once

#include "PtySession.h"
#include "RunTexts.h"
#include "Statistics.h"

#include <chrono>
#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr auto first_key_delay = 50ms;
// The differences that make an order, not a tie (see verdict): in mean |error|, half the bound the
// page holds the program to against the reference; at p99, half a millisecond, since a p99 rests on a
// handful of trials and one stall of the machine moves it by more; start-up and CPU by a tenth; the
// wall time of a 5 s wait by 2.5 ms, the spread of start-up and of the sleep's own wake-up.
inline constexpr double mean_margin_ms = 0.02;
inline constexpr double p99_margin_ms = 0.5;
inline constexpr double ratio_margin = 0.1;
inline constexpr double wall_margin_ms = 2.5;
// A p99 of fewer trials is one of the worst few: no figure to compare.
inline constexpr std::size_t p99_least_rounds = 100;
// Under Wine a run takes about a second: its programs join every fourth round only.
inline constexpr int wine_every = 4;

struct Row {
  std::string id;
  std::string name;
  std::vector<std::string> command;
  bool under_wine = false;
};

// The figures and the report (Report.cpp).

// The file that every figure the page quotes goes to, one "key<TAB>value..." a line; none: not open.
extern std::ofstream figures_file;

// One figure for the page: a key and its values.
template <typename... Values> void figure(const std::string& key, Values... values) {
  if (!figures_file.is_open()) {
    return;
  }
  figures_file << key;
  ((figures_file << '\t' << values), ...);
  figures_file << '\n';
}

// The values of the rounds that have one: NaN stands for a failed trial, or a round without it.
std::vector<double> present(const std::vector<double>& values);
// The rounds in which both series have a value, side by side.
void both_present(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& kept_a,
                  std::vector<double>& kept_b);
// A paired figure and its interval, as the format puts the estimate, low and high end.
std::string interval_text(const Paired& p, const char* format);

// One trial of a program through a pseudo-terminal (Trial.cpp).

double milliseconds_between(Clock::time_point from, Clock::time_point to);
// Waits until the program sleeps in a key wait.
bool in_key_wait(const Row& row, PtySession& session);
// Waits until the program reads the terminal after its first prompt.
bool first_wait(const Row& row, PtySession& session);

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

// A fresh run of the program, its first key typed a while after its first wait began, up to the
// second prompt: whether all went well; the key went in at session.typed_at.
bool first_key_typed(const Row& row, PtySession& session, const std::string& key);
// A key, a pause of the given length, a key: the report against the pause as the terminal saw it.
bool measure_interval(const Row& row, std::chrono::microseconds pause, IntervalTrial& trial,
                      const std::string& start_key = "a", const std::string& stop_key = "b");

template <typename Item> void shuffle(std::vector<Item>& items, std::mt19937& random) {
  std::shuffle(items.begin(), items.end(), random);
}

// A shared random pause for a round.
std::chrono::microseconds draw_pause(std::mt19937& random);
// The row of the program with the id; SIZE_MAX for none.
std::size_t row_index(const std::vector<Row>& rows, const std::string& id);

// The measurements, a file each: their rounds, tables and figures.

// Interval rounds idle, busy and long, then their table and the round-by-round comparisons; the
// data file gets every letter pair's error.
void interval_measurements(const std::vector<Row>& rows, int rounds, int long_rounds, std::mt19937& random,
                           std::ofstream& data);
// Trials with timestamps from inside the program.
void trace_trials(const Row& row, int trials, std::mt19937& random);
// From a key's write to the next prompt.
void key_latency_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random);
// Start-up, CPU, wall time and memory.
void process_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random);
// A megabyte of bytes that make no key at a wait.
void flood_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random);
// The keyboard protocol's question, at the start and at the end of a run.
void question_rounds(const Row& row, int rounds, std::mt19937& random);
