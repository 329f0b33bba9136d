// What the keyboard protocol's question costs the release build: the same program in four terminals
// side by side in each round, in an order shuffled anew. One that is asked nothing (TERM=dumb), one
// that answers only the device attributes, one that answers as kitty does (the flag pushed and
// popped), and one that answers nothing. From the start to the program asleep in its first wait,
// and from the last key to the exit. Then the system calls of one whole run under strace, where the
// terminal answers the attributes and where it answers as kitty does.
#include "Bench.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct QuestionTerminal {
  const char* id;
  const char* name;
  Answers answers;
  const char* type;
};

const QuestionTerminal QuestionTerminals[] = {
    {"dumb", "asked nothing (TERM=dumb)", Answers::attributes, "TERM=dumb"},
    {"attributes", "the attributes answered", Answers::attributes, "TERM=xterm"},
    {"kitty", "answered as kitty", Answers::kitty, "TERM=xterm-kitty"},
    {"silent", "nothing answered", Answers::nothing, "TERM=xterm"},
};

struct QuestionTrial {
  double start_ms = NAN;
  double end_ms = NAN;
};

QuestionTrial question_trial(const Row& row, const QuestionTerminal& terminal) {
  QuestionTrial trial;
  const auto launched = Clock::now();
  PtySession session = launch(row.command, {.environment = {terminal.type}, .answers = terminal.answers});
  if (first_wait(row, session)) {
    trial.start_ms = milliseconds_between(launched, Clock::now());
    if (press(session, "a") == 1 && press(session, "b") == 1 && wait_for_key_wait(session, patience)) {
      type(session, "c");
      const auto last_key = session.typed_at;
      if (poll_until(
              session, [&] { return has_exited(session); }, patience)) {
        trial.end_ms = milliseconds_between(last_key, Clock::now());
      }
    }
  }
  close_session(session);
  return trial;
}

// A run's system calls from strace's log of one process, a call a line: how many in all, how many
// of them rt_sigaction, and how many a key costs, from the line that read the first key's byte to
// the one that read the second's (the second prompt written, the look and the wait, the read).
struct SystemCalls {
  long total = -1;
  long sigaction = 0;
  long per_key = -1;
};

SystemCalls read_strace_log(const std::string& path) {
  SystemCalls counts;
  std::ifstream file(path);
  long line_number = 0;
  long first_key = -1;
  for (std::string line; std::getline(file, line);) {
    // Signals and the exit are no calls.
    if (line.starts_with("---") || line.starts_with("+++")) {
      continue;
    }
    ++line_number;
    if (line.starts_with("rt_sigaction(")) {
      ++counts.sigaction;
    }
    // strace pads a call out to its result: read(3, "a", 1)    = 1.
    const auto reads_key = [&](const char* key) {
      return line.starts_with("read(") &&
             line.find(std::string(", \"") + key + "\", 1)") != std::string::npos && line.ends_with("= 1");
    };
    if (reads_key("a")) {
      first_key = line_number;
    }
    if (reads_key("b") && first_key > 0) {
      counts.per_key = line_number - first_key;
    }
  }
  counts.total = line_number > 0 ? line_number : -1;
  return counts;
}

// One whole run under strace, its keys typed a while apart as a person types them: the terminal's
// answers come first, as a real terminal's do within its round trip.
SystemCalls system_calls_of_a_run(const Row& row, const QuestionTerminal& terminal) {
  const std::string log = "/tmp/cronometro-syscalls-" + std::to_string(getpid());
  std::vector<std::string> command = {"strace", "-o", log};
  command.insert(command.end(), row.command.begin(), row.command.end());
  PtySession session = launch(command, {.environment = {terminal.type}, .answers = terminal.answers});
  if (wait_for_output(session, FirstPrompt, patience)) {
    for (const char* key : {"a", "b", "c"}) {
      collect_for(session, 300ms);
      type(session, key);
    }
    poll_until(
        session, [&] { return has_exited(session); }, patience);
  }
  close_session(session);
  const SystemCalls found = read_strace_log(log);
  std::remove(log.c_str());
  return found;
}

void count_system_calls(const Row& row) {
  if (std::system("command -v strace > /dev/null") != 0) {
    return;
  }
  std::printf(
      "\nThe system calls of one whole run of %s, under strace\n\n| terminal | system calls | of them "
      "rt_sigaction | a key's, from its read to the next key's |\n|---|---|---|---|\n",
      row.name.c_str());
  for (const QuestionTerminal& terminal : QuestionTerminals) {
    if (terminal.answers == Answers::nothing || std::string(terminal.id) == "dumb") {
      continue;
    }
    const SystemCalls found = system_calls_of_a_run(row, terminal);
    if (found.total < 0) {
      continue;
    }
    std::printf("| %s | %ld | %ld | %ld |\n", terminal.name, found.total, found.sigaction, found.per_key);
    figure(std::string("syscalls answered\t") + terminal.id, found.total, found.sigaction, found.per_key);
  }
  std::fflush(stdout);
}

} // namespace

void question_rounds(const Row& row, int rounds, std::mt19937& random) {
  constexpr std::size_t count = std::size(QuestionTerminals);
  std::vector<std::vector<double>> starts(count);
  std::vector<std::vector<double>> ends(count);
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::size_t> order;
    for (std::size_t t = 0; t < count; ++t) {
      order.push_back(t);
    }
    shuffle(order, random);
    for (const std::size_t t : order) {
      const QuestionTrial trial = question_trial(row, QuestionTerminals[t]);
      starts[t].push_back(trial.start_ms);
      ends[t].push_back(trial.end_ms);
    }
  }
  std::printf(
      "\n%d rounds: the keyboard protocol's question, the release build in four terminals\n\n"
      "| terminal | start to the first wait, median (ms) | against asked nothing (ms) | last key to the "
      "exit, median (ms) | against asked nothing (ms) |\n|---|---|---|---|---|\n",
      rounds);
  for (std::size_t t = 0; t < count; ++t) {
    std::vector<double> start;
    std::vector<double> start_dumb;
    std::vector<double> end;
    std::vector<double> end_dumb;
    both_present(starts[t], starts[0], start, start_dumb);
    both_present(ends[t], ends[0], end, end_dumb);
    const Paired start_cost = paired(start, start_dumb, median_difference);
    const Paired end_cost = paired(end, end_dumb, median_difference);
    std::printf("| %s | %.3f | %s | %.3f | %s |\n", QuestionTerminals[t].name, median(present(starts[t])),
                interval_text(start_cost, "%+.3f [%+.3f, %+.3f]").c_str(), median(present(ends[t])),
                interval_text(end_cost, "%+.3f [%+.3f, %+.3f]").c_str());
    figure(std::string("question\t") + QuestionTerminals[t].id, median(present(starts[t])),
           start_cost.estimate, start_cost.low, start_cost.high, median(present(ends[t])), end_cost.estimate,
           end_cost.low, end_cost.high);
  }
  std::fflush(stdout);
  count_system_calls(row);
}
