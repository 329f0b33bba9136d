// A double written as an output stream writes it by default: general notation, 6 significant digits.
#pragma once

#include <string>

// Rounds from the exact binary value, ties to even, as %.6g does in the C locale, without going
// through the C library, so that every platform writes the same digits.
std::string format_general(double value);
