// The process figures: start-up, CPU and wall time of a run with a 5 s wait, and its memory, over
// rounds in which every program runs at once.
#include "Bench.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

double cpu_milliseconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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

} // namespace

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
