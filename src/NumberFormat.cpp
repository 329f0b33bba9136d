#include "NumberFormat.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int significant_digits = 6;

// A whole number in base 10^9, least significant limb first: exact, however large.
using Limbs = std::vector<std::uint32_t>;
constexpr std::uint32_t limb_base = 1000000000;

void multiply(Limbs& limbs, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto& limb : limbs) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product % limb_base);
    carry = product / limb_base;
  }
  while (carry != 0) {
    limbs.push_back(static_cast<std::uint32_t>(carry % limb_base));
    carry /= limb_base;
  }
}

// Multiplies by base^exponent, in steps as large as a limb product allows.
void multiply_power(Limbs& limbs, std::uint32_t base, std::uint32_t largest_step_power, int step_exponent,
                    int exponent) {
  for (; exponent >= step_exponent; exponent -= step_exponent) {
    multiply(limbs, largest_step_power);
  }
  std::uint32_t rest = 1;
  for (; exponent > 0; --exponent) {
    rest *= base;
  }
  multiply(limbs, rest);
}

// The decimal digits, most significant first.
std::string decimal_digits(const Limbs& limbs) {
  std::string digits = std::to_string(limbs.back());
  for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
    const std::string part = std::to_string(*limb);
    digits += std::string(9 - part.size(), '0') + part;
  }
  return digits;
}

// The value rounded to six significant digits: d.ddddd x 10^exponent.
struct Rounded {
  std::string digits;
  int exponent;
};

// A finite positive double is mantissa x 2^power exactly; with a negative power it is
// mantissa x 5^-power / 10^-power, so its decimal digits can be had without any rounding.
Rounded round_significant(double magnitude) {
  int binary_exponent = 0;
  const double fraction = std::frexp(magnitude, &binary_exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int power = binary_exponent - 53;

  Limbs limbs = {static_cast<std::uint32_t>(mantissa % limb_base),
                 static_cast<std::uint32_t>(mantissa / limb_base % limb_base),
                 static_cast<std::uint32_t>(mantissa / limb_base / limb_base)};
  int fraction_digits = 0;
  if (power >= 0) {
    multiply_power(limbs, 2, 1u << 31, 31, power);
  } else {
    multiply_power(limbs, 5, 1220703125, 13, -power); // 5^13, the largest power below 2^31
    fraction_digits = -power;
  }
  while (limbs.size() > 1 && limbs.back() == 0) {
    limbs.pop_back();
  }
  const std::string all = decimal_digits(limbs);
  int exponent = static_cast<int>(all.size()) - fraction_digits - 1;

  // The digits kept, padded with zeros when there are fewer.
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < significant_digits; ++i) {
    kept = kept * 10 + (i < all.size() ? all[i] - '0' : 0);
  }
  bool round_up = false;
  if (all.size() > significant_digits) {
    const int first_dropped = all[significant_digits] - '0';
    const bool rest_zero = all.find_first_not_of('0', significant_digits + 1) == std::string::npos;
    if (first_dropped > 5 || (first_dropped == 5 && !rest_zero)) {
      round_up = true;
    } else if (first_dropped == 5) {
      round_up = kept % 2 == 1; // exactly halfway: to the even digit
    }
  }
  if (round_up && ++kept == 1000000) {
    kept = 100000;
    ++exponent;
  }
  return {std::to_string(kept), exponent};
}

void drop_trailing_zeros(std::string& fraction) {
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.pop_back();
  }
}

} // namespace

std::string format_general(double value) {
  std::string text = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) {
    return text + "nan";
  }
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    return text + "inf";
  }
  if (magnitude == 0) {
    return text + "0";
  }
  const Rounded rounded = round_significant(magnitude);
  const int exponent = rounded.exponent;
  std::string fraction;
  if (exponent < -4 || exponent >= significant_digits) {
    text += rounded.digits[0];
    fraction = rounded.digits.substr(1);
  } else if (exponent >= 0) {
    text += rounded.digits.substr(0, exponent + 1);
    fraction = rounded.digits.substr(exponent + 1);
  } else {
    text += "0";
    fraction = std::string(-exponent - 1, '0') + rounded.digits;
  }
  drop_trailing_zeros(fraction);
  if (!fraction.empty()) {
    text += '.';
    text += fraction;
  }
  if (exponent < -4 || exponent >= significant_digits) {
    const int shown = exponent < 0 ? -exponent : exponent;
    text += exponent < 0 ? "e-" : "e+";
    if (shown < 10) {
      text += '0';
    }
    text += std::to_string(shown);
  }
  return text;
}
