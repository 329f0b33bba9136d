// A double written as an output stream writes it by default: general notation, 6 significant digits.
#pragma once

#include <string>

// Rounds from the exact binary value, ties to even, so that every platform writes the same digits
// whatever its C library does.
std::string format_general(double value);
