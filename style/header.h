// The page header builder of the style window: "Apply change" turns the preview page into the page header.
#pragma once
#include <string>
#include <vector>

#include "base/controls.h"

namespace hm {

struct App;
class StyleForm;

// A colour value as its "#" colour text: "#" and the red, green and blue digits (upper-case hexadecimal). The
// argument is the colour value written in decimal as a signed 32-bit number (ColourArgument). A value of seven or
// eight hexadecimal digits keeps its first six, so every system colour gives "#000080" (dark blue). Text that is
// not a number counts as 0.
std::string FormatHtmlColour(const std::string& value);
// A colour value as FormatHtmlColour takes it: signed 32-bit decimal (0x8000000F is "-2147483633").
std::string ColourArgument(ColourValue c);

// The font family as it is written into the style rules: unchanged, but for quotes and angle brackets, which are
// written as CSS escapes so that the name can never end the style block or a rule's text.
std::string CssFontFamily(const std::string& font);

// The page header that the preview page, the font box Police and the font styles give: a title line, a style block
// of eleven rules and a body tag, thirteen lines joined by CR LF, none after the last. Every text rule states each
// font style on or off, and the pages' own bold and italic tags follow the text around them. A text colour that is
// a system colour (one the window started with, or taken before any palette click) is written "#000080"; a
// background that is one is written as the colour the window shows for it (button face: "#F0F0F0"), so that such a
// text is never written in the colour of the background under it.
std::string BuildHtmlHeader(const StyleForm& s);
// The same header as its lines: the last two are "</style>" and the body tag.
std::vector<std::string> BuildHtmlHeaderLines(const StyleForm& s);

// The lines of a page header that the program did not write (the admin's banner, logo, own rules): neither blank,
// nor a line of the default header, nor a line standing for one that the editor builds (the title line, a rule of
// the same selector, the body tag).
std::vector<std::string> LinesOfTheirOwn(const std::string& header, const std::vector<std::string>& built);
// The built header with the old header's own lines kept where they stood among the program's lines: before them,
// inside the style block, between the style block's end and the body tag, or after the body tag.
std::string KeepLinesOfTheirOwn(const std::string& header, const std::vector<std::string>& built);

// "Apply change": puts the header built from the preview into HTML_Header, sets BackDropFile from BgPic and hides
// the window. It works for the profile the window was loaded for: with another one loaded, it says so and unloads
// the window, and nothing changes. Where the header holds lines of its own, replacing them is asked first (No, the
// default, keeps them with the new style). A font name or picture name holding a line break is refused with a
// message (it would break the header or the profile's lines) and nothing changes.
void ApplyChanges_Click(App& app);

} // namespace hm
