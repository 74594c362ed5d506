// The forms of a player name.
#include "base/names.h"

#include <charconv>
#include <cmath>

#include "base/textutil.h"

namespace hm {

namespace {

// Applies (find, replace) pairs in order, each to the result of the one before.
template <size_t N>
std::string ReplaceInOrder(std::string s, const std::pair<const char*, const char*> (&steps)[N]) {
    for (const auto& [find, with] : steps) s = ReplaceAll(s, find, with);
    return s;
}

} // namespace

std::string FormatColouredName(const std::string& name) {
    static const std::pair<const char*, const char*> steps[] = {
        {"<", "&#60;"}, {">", "&#62;"}, {" ", "&#32;"},
        {"^^00", "^0"}, {"^^11", "^1"}, {"^^22", "^2"}, {"^^33", "^3"}, {"^^44", "^4"},
        {"^^55", "^5"}, {"^^66", "^6"}, {"^^77", "^7"}, {"^^88", "^8"}, {"^^99", "^9"},
        {"^^0", "</font><FONT color=black>"},
        {"^8", "</font><FONT color=green>"},
        {"^9", "</font><FONT color=#999999>"},
        {"^0", "</font>"},
        {"^1", "</font><FONT color=red>"},
        {"^2", "</font><FONT color=#00FF00>"},
        {"^3", "</font><FONT color=#FFFF00>"},
        {"^4", "</font><FONT color=blue>"},
        {"^5", "</font><FONT color=#00FFFF>"},
        {"^6", "</font><FONT color=magenta>"},
        {"^7", "</FONT>"},
    };
    return ReplaceInOrder(name, steps);
}

std::string StripColourCodes(const std::string& text) {
    static const std::pair<const char*, const char*> steps[] = {
        {"^^0", ""}, {"^8", ""}, {"^9", ""}, {"^0", ""}, {"^1", ""}, {"^2", ""},
        {"^3", ""}, {"^4", ""}, {"^5", ""}, {"^6", ""}, {"^7", ""},
    };
    return ReplaceInOrder(text, steps);
}

std::string EscapePlayerName(const std::string& name, int maxNameLen) {
    std::string s = StripColourCodes(name);
    if (name.find_first_of("<> ") == std::string::npos) return s;   // no cut for a name without them
    const size_t limit = maxNameLen > 0 ? static_cast<size_t>(maxNameLen) : 0;
    std::string key;
    key.reserve(limit);
    for (char c : s) {
        const char* ref = c == ' ' ? "&#32;" : c == '<' ? "&#60;" : c == '>' ? "&#62;" : nullptr;
        size_t pieceLen = ref ? 5 : 1;
        if (key.size() + pieceLen > limit) break;   // never past the width, never half a reference
        if (ref) key += ref;
        else key += c;
    }
    return key;
}

std::string UnescapePlayerName(const std::string& text) {
    static const std::pair<const char*, const char*> steps[] = {{"&#60;", "<"}, {"&#62;", ">"}, {"&#32;", " "}};
    return ReplaceInOrder(text, steps);
}

std::string PlainPlayerName(const std::string& text) { return StripColourCodes(UnescapePlayerName(text)); }

std::string PlayerCount(long long n) { return std::to_string(n) + (n == 1 ? " player" : " players"); }

std::string StripLineBreaks(const std::string& text) { return ReplaceAll(ReplaceAll(text, "\n", ""), "\r", ""); }

std::string FormatRatio(long num, long den) {
    const float v = den != 0 ? static_cast<float>(static_cast<double>(num) / static_cast<double>(den)) : -1.0f;

    // The single-precision text: seven significant digits, trailing zeros dropped. Ratios of ten million and
    // more are written with all their digits (not with an exponent), so that the cut below keeps leading digits
    // as it does for every other large ratio.
    // (to_chars writes what printf's "%.0f" and "%.7g" write; below 0.1, where "%.7G" would differ by its capital
    // exponent letter, the text is replaced anyway.)
    char buf[64];
    const double d = static_cast<double>(v);
    const std::to_chars_result end = std::fabs(v) >= 1e7f
                                         ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0)
                                         : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 7);
    std::string s(buf, end.ptr);

    if (StartsWith(s, ".")) s = "0" + s;
    if (EndsWith(s, ".")) s += "0";
    if (s.size() == 1) s += ".00";
    else if (s.size() == 2) s += ".0";
    else if (s.size() == 3) s = s.find('.') != std::string::npos ? s + "0" : "0" + s;
    s = s.substr(0, 4);

    if (v < 0.1f) s = "<0.1";
    if (v == 0.0f) s = "0";
    if (v == -1.0f) s = "-";
    if (s == "0100") s = "100";
    return s;
}

} // namespace hm
