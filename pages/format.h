// Number, date and name texts of the statistics pages, written the same way by every page writer.
#pragma once
#include <string>
#include <string_view>

#include "app/textutil.h"

namespace hm {

class Stmt;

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

// A player's raw name (with colour codes) as page HTML: "&", double quotes and apostrophes written as
// entities, then the font colours and the "<", ">" and blank references of FormatColouredName. A name made of
// ordinary characters comes out exactly as FormatColouredName writes it.
std::string PlayerNameHtml(const std::string& rawName);

// A display text that may come from a log (item names, server settings) as page HTML.
inline std::string PageText(std::string_view s) { return HtmlEscape(s); }

// The link target of a page file name inside an attribute: HTML-escaped, with "#" and blanks percent-encoded so
// that the browser asks for the file as it is named.
std::string PageHref(std::string_view fileName);

// The file name of a per-item page: prefix + the item's safe file stem + ".html" ("obj_" + objective, "map_kill_" +
// map ...). Ordinary item names stay as they are; other bytes are written "+" and two hex digits.
std::string ItemPageName(std::string_view prefix, std::string_view item);

// A column value as a page prints it: whole numbers in plain decimal, other numbers as FormatNumber, Null empty.
std::string FieldText(const Stmt& st, int col);

} // namespace hm
