// The figures and the tables' arithmetic that every measurement shares.
#include "Bench.h"

#include <cstdio>

// Failed trials arrive as NaN; the filters here drop them before medians and paired differences
// are taken.
std::ofstream figures_file;

std::vector<double> present(const std::vector<double>& values) {
  std::vector<double> kept;
  for (const double value : values) {
    if (!std::isnan(value)) {
      kept.push_back(value);
    }
  }
  return kept;
}

// Keeps a round only if both values exist, so pairs stay aligned: (1, NaN) and (2, 3) append 1 and
// 2.
void both_present(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& kept_a,
                  std::vector<double>& kept_b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!std::isnan(a[i]) && !std::isnan(b[i])) {
      kept_a.push_back(a[i]);
      kept_b.push_back(b[i]);
    }
  }
}

// The format must take exactly three doubles; text beyond 95 characters is cut.
std::string interval_text(const Paired& p, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, p.estimate, p.low, p.high);
  return text;
}
