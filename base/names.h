// The forms of a player name: raw (with "^n" colour codes), the player key (codes removed, "<", ">" and blanks
// written as character references, cut to MaxNameLen) and the plain form; and the short text of a ratio.
#pragma once
#include <string>

namespace hm {

// The raw name as HTML with font colours.
std::string FormatColouredName(const std::string& name);
// The player key: colour codes removed; when the name holds "<", ">" or a blank, those written as "&#60;",
// "&#62;", "&#32;" and the key cut to maxNameLen without splitting a reference.
std::string EscapePlayerName(const std::string& name, int maxNameLen);
// The text without colour codes.
std::string StripColourCodes(const std::string& text);
// The references written by EscapePlayerName turned back into characters.
std::string UnescapePlayerName(const std::string& text);
// The plain form used for file names and comparisons: references turned back, then colour codes removed.
std::string PlainPlayerName(const std::string& text);
// The text without line feeds and carriage returns.
std::string StripLineBreaks(const std::string& text);
// num / den in at most four characters, or "-", "0", "<0.1", "100".
std::string FormatRatio(long num, long den);
// "1 player", "153 players".
std::string PlayerCount(long long n);

} // namespace hm
