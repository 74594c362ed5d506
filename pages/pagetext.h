// Name and link texts of the statistics pages, written the same way by every page writer.
#pragma once
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/textutil.h"

namespace hm {

class Stmt;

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
// A value that is not Null, as FieldText prints it, from the number it reads as.
std::string FieldNumberText(double d);

} // namespace hm
