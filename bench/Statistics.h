// Figures of a set of trials, and of two programs side by side: the benchmarks' arithmetic, apart
// from the measuring.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The value at the fraction of the sorted values, to the nearest rank; 0 for no values.
inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

inline double median(const std::vector<double>& values) { return percentile(values, 0.5); }

inline double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) {
    sum += value;
  }
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

inline std::vector<double> magnitudes(std::vector<double> values) {
  for (double& value : values) {
    value = std::abs(value);
  }
  return values;
}

// A figure of two programs measured in the same rounds, and its 95% interval: the rounds drawn again
// with replacement, 2000 times, the figure computed on each draw.
struct Paired {
  double estimate = 0;
  double low = 0;
  double high = 0;
  std::size_t rounds = 0;
};

using PairedFigure = std::function<double(const std::vector<double>&, const std::vector<double>&)>;

inline Paired paired(const std::vector<double>& a, const std::vector<double>& b, const PairedFigure& figure) {
  Paired result;
  result.rounds = a.size();
  if (a.empty()) {
    return result;
  }
  result.estimate = figure(a, b);
  // Seeded: the same rounds give the same interval.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, a.size() - 1);
  std::vector<double> draws;
  std::vector<double> drawn_a(a.size());
  std::vector<double> drawn_b(b.size());
  for (int draw = 0; draw < 2000; ++draw) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::size_t round = pick(random);
      drawn_a[i] = a[round];
      drawn_b[i] = b[round];
    }
    draws.push_back(figure(drawn_a, drawn_b));
  }
  result.low = percentile(draws, 0.025);
  result.high = percentile(draws, 0.975);
  return result;
}

// The difference of a figure of the magnitudes (mean, p99, ...) of two programs' errors.
inline PairedFigure magnitude_difference(double (*of)(const std::vector<double>&)) {
  return [of](const std::vector<double>& a, const std::vector<double>& b) {
    return of(magnitudes(a)) - of(magnitudes(b));
  };
}

inline double p99(const std::vector<double>& values) { return percentile(values, 0.99); }

// The median of the rounds' ratios a / b.
inline double median_ratio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ratios.push_back(a[i] / b[i]);
  }
  return median(ratios);
}

// The median of the rounds' differences a - b.
inline double median_difference(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> differences;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differences.push_back(a[i] - b[i]);
  }
  return median(differences);
}

// "lower", "higher" or "tie" against the value that means no difference. A difference within the
// margin either way is one no reader would act on, and one that a second run finds on the other side
// of zero as often as not: only an interval that lies wholly beyond the margin makes an order.
inline std::string verdict(const Paired& figure, double none, double margin) {
  if (figure.rounds == 0) {
    return "none";
  }
  if (figure.high < none - margin) {
    return "lower";
  }
  if (figure.low > none + margin) {
    return "higher";
  }
  return "tie";
}
