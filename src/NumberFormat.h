// A double written as an output stream writes it by default: general notation, 6 significant digits.
#pragma once

#include <string>

// Rounds from the exact binary value, ties to even, as %.6g does in the C locale, so that every
// platform writes the same digits: std::to_chars where the standard library has it, which the
// Windows runtime's printf needs, and the C library's %.6g elsewhere.
std::string format_general(double value);
