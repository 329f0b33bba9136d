// From a key's write to the next prompt, for every POSIX program and four keys.
#include "Bench.h"

#include <cstdio>
#include <map>

namespace {

// From the key going into the terminal to the next prompt coming out.
bool measure_key_latency(const Row& row, const std::string& key, double& latency_ms) {
  PtySession session;
  const bool ok = first_key_typed(row, session, key);
  latency_ms = milliseconds_between(session.typed_at, Clock::now());
  close_session(session);
  return ok;
}

} // namespace

// From a key's write to the next prompt, in rounds over every POSIX program and four keys.
void key_latency_rounds(const std::vector<Row>& rows, int rounds, std::mt19937& random) {
  const std::pair<const char*, std::string> Keys[] = {
      {"lone Esc", "\x1b"}, {"protocol Esc", "\x1b[27u"}, {"Up arrow", "\x1b[A"}, {"letter", "a"}};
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
