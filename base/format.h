// Number and date texts, written the same way by every page writer and the database tab.
#pragma once
#include <string>
#include <string_view>

namespace hm {

// The nearest whole number, an exact half going to the even neighbour; beyond the range of long long the nearest
// end of it, and 0 for infinities and NaN.
long long RoundHalfEven(double v);

// A number with a fixed count of decimals and at least one digit before the point ("0.00", "###0.00",
// "#####0" patterns): no digit grouping, "." as the decimal point, an exact half of the decimal value rounded
// away from zero (2.675 gives 2.68, as the number reads in decimal).
std::string FormatFixed(double v, int decimals);

// The shortest decimal text of a double, as the program writes a number: up to 15 significant digits, no
// trailing zeros, "." as the decimal point, an exponent ("1E-05", "1E+20") only for very small or large values.
std::string FormatNumber(double v);

// A whole number in plain decimal.
inline std::string FormatWhole(long long v) { return std::to_string(v); }

// The last-update cell of a player: with the time, the general date-and-time text; without, "dd/mm/yy".
// The stored value is the database's "YYYY-MM-DD HH:MM:SS" text; a value that is no date is written as stored.
std::string LastUpdateText(std::string_view stored, bool showTime);

} // namespace hm
