// What the keyboard protocol's question costs the release build: the same program in four terminals
// side by side in each round, in an order shuffled anew. One that is asked nothing (TERM=dumb), one
// that answers only the device attributes, one that answers as kitty does (the flag pushed and
// popped), and one that answers nothing. From the start to the program asleep in its first wait,
// and from the last key to the exit.
#include "Bench.h"

#include <cmath>
#include <cstdio>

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
}
