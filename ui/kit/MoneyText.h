// The money and count texts of every dialog, bar and cash sign, and the one saturating conversion that turns the
// resort's double amounts into the signed 32-bit values these texts take.
#pragma once

#include <cstdint>
#include <string>

// "$1,234,567", abbreviated from a million on as "$1.235 Mil." / "$2.000 Bil."; negative amounts are never
// abbreviated and start with "-$".
std::string FormatMoney(int32_t amount, bool abbreviate);
// The same for plain counts: abbreviated from 100,000 on as "0.250 M" / "1.000 B"; negative ones start with "-".
std::string FormatBigNumber(int32_t value, bool abbreviate);
// Truncates towards zero and saturates at the int32 limits; NaN gives 0.
int32_t SaturateToInt32(double value);
