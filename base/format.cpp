// Number and date texts: half-to-even rounding, fixed decimals, the shortest number text, last-update dates.
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/textutil.h"

namespace hm {

long long RoundHalfEven(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);   // the default rounding mode: halves to even
    // A value beyond the whole numbers (a number field reading "5e25") gives the nearest one there is.
    if (r >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(r);
}

namespace {

// Adds one to a string of decimal digits.
void IncrementDigits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::string FormatFixed(double v, int decimals) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
    if (decimals < 0) decimals = 0;
    // The decimal value as the number reads: 15 significant digits (what printf's "%.14e" writes).
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14).ptr = '\0';
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
    // value = digits * 10^(exp - 14); scaled by 10^decimals:
    int shift = exp - 14 + decimals;
    std::string whole;   // the scaled value rounded to a whole number, as digits
    if (shift >= 0) {
        whole = digits + std::string(static_cast<size_t>(shift), '0');
    } else {
        long keep = static_cast<long>(digits.size()) + shift;
        if (keep < 0) {
            whole = "0";
        } else {
            whole = keep == 0 ? "0" : digits.substr(0, static_cast<size_t>(keep));
            if (digits[static_cast<size_t>(keep)] >= '5') IncrementDigits(whole);
        }
    }
    size_t first = whole.find_first_not_of('0');
    bool zero = first == std::string::npos;
    whole = zero ? "" : whole.substr(first);
    if (whole.size() < static_cast<size_t>(decimals) + 1)
        whole.insert(0, static_cast<size_t>(decimals) + 1 - whole.size(), '0');
    std::string r;
    if (v < 0 && !zero) r = "-";
    r += whole.substr(0, whole.size() - static_cast<size_t>(decimals));
    if (decimals > 0) {
        r += '.';
        r += whole.substr(whole.size() - static_cast<size_t>(decimals));
    }
    return r;
}

std::string FormatNumber(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
    if (v == 0) return "0";
    char buf[64];
    std::string r(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr);   // as "%.15g" writes
    size_t e = r.find('e');
    if (e != std::string::npos) r[e] = 'E';
    return r;
}

std::string LastUpdateText(std::string_view stored, bool showTime) {
    DateTime d;
    if (!ParseIsoDate(stored, d)) return std::string(stored);
    if (showTime) return GeneralDateText(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.day % 100, d.month % 100, d.year % 100);
    return buf;
}

} // namespace hm
