// Figures for the stopwatch, for a reference stopwatch that does nothing but time a key, and for what
// a user might use instead, measured as a person uses them: through a pseudo-terminal, with keys
// typed into it. Every measurement runs in rounds: each round runs every program once, in an order
// shuffled anew, with the same random pause, so that a change in the machine's load lands on all of
// them and two programs can be compared round by round. It prints tables; it is no test and fails
// on no figure.
//
// cronometro_bench [--rounds N] [--long-rounds N] [--process-rounds N] [--flood-rounds N] [--data FILE]
//                  [--figures FILE] ID:NAME=COMMAND...
//   --long-rounds: the idle rounds of only the release build, the reference and their truncating
//   twins, where the bound and the cost of truncating are read (default: twice --rounds).
//   --flood-rounds: the rounds of a megabyte of bytes that make no key (default 10).
//   Each ID:NAME=COMMAND is a program; COMMAND is split at blanks. The IDs that the comparisons know
//   are those of bench/run-benchmarks (release, reference, shell, ...).
//   FILE (--data) receives every interval error, one "name<TAB>load<TAB>interval<TAB>error" a line;
//   FILE (--figures) every figure the page quotes, one "key<TAB>value..." a line.
#include "Bench.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> split;
  for (std::string word; in >> word;) {
    split.push_back(word);
  }
  return split;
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
  int flood_rounds_count = 10;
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
    } else if (argument == "--flood-rounds" && i + 1 < argc) {
      flood_rounds_count = std::atoi(argv[++i]);
    } else if (argument == "--data" && i + 1 < argc) {
      data_path = argv[++i];
    } else if (argument == "--figures" && i + 1 < argc) {
      figures_file.open(argv[++i]);
      // Every digit the page may print: its prose and its tables round the same values the same way.
      figures_file.precision(12);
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
  std::printf("%d rounds idle and %d with every core busy (one busy loop held to each core); the programs "
              "under Wine join every %dth round. Then %d long rounds, idle, of the release build, the "
              "reference and their truncating twins only. Intervals drawn uniformly from 60 to 300 ms, "
              "one a round; %ld cores%s\n\n",
              rounds, rounds, wine_every, long_rounds, sysconf(_SC_NPROCESSORS_ONLN),
              awake ? ", held out of their deeper idle states" : "");
  interval_measurements(rows, rounds, long_rounds, random, data);

  if (const std::size_t r = row_index(rows, "release"); r != SIZE_MAX) {
    trace_trials(rows[r], std::min(rounds, 100), random);
  }
  key_latency_rounds(rows, std::min(rounds, 30), random);
  process_rounds(rows, process_rounds_count, random);
  flood_rounds(rows, flood_rounds_count, random);
  if (const std::size_t r = row_index(rows, "release"); r != SIZE_MAX) {
    question_rounds(rows[r], std::min(rounds, 30), random);
  }
  return 0;
}
