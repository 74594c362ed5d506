// The page header builder of the style window.
#include "style/header.h"

#include <charconv>
#include <cstdint>

#include "base/console.h"
#include "base/core.h"
#include "style/colours.h"

namespace hm {

namespace {

constexpr const char* kCrLf = "\r\n";

// The colour text of a text colour.
std::string Html(ColourValue c) { return FormatHtmlColour(ColourArgument(c)); }
// The colour text of a background colour: a system colour as the window shows it. Written as it stands, every
// system colour would give the "#000080" of the texts in front of it.
std::string HtmlBackground(ColourValue c) { return Html(ResolveColour(c)); }

// The style pieces of a text: bold, italic and underline, each written on or off. An "off" is written too, since
// the browser's own defaults would otherwise show through (headings and head cells are bold by default).
std::string StylePieces(const Label& l) {
    std::string r = l.FontBold ? ";FONT-WEIGHT: bold" : ";FONT-WEIGHT: normal";
    r += l.FontItalic ? ";FONT-STYLE: Italic" : ";FONT-STYLE: normal";
    r += l.FontUnderline ? ";text-Decoration:underline;" : ";text-Decoration:none;";
    return r;
}

// The start of a rule: its selector, the font family and the text colour.
std::string RuleStart(const std::string& selector, const std::string& font, const Label& l) {
    return selector + "{font-family:" + font + ";COLOR: " + Html(l.ForeColor);
}

std::string Background(const Label& l) { return ";BACKGROUND-COLOR: " + HtmlBackground(l.BackColor); }

bool HoldsLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

} // namespace

std::string FormatHtmlColour(const std::string& value) {
    long long number = 0;
    const char* end = value.data() + value.size();
    if (std::from_chars(value.data(), end, number).ec != std::errc()) number = 0;
    ColourValue c = static_cast<ColourValue>(static_cast<std::uint64_t>(number));
    static const char* hex = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), hex[c & 15]);
        c >>= 4;
    } while (c != 0);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return "#" + digits.substr(4, 2) + digits.substr(2, 2) + digits.substr(0, 2);
}

std::string ColourArgument(ColourValue c) { return std::to_string(static_cast<std::int32_t>(c)); }

std::string CssFontFamily(const std::string& font) {
    std::string r;
    r.reserve(font.size());
    for (char c : font) {
        switch (c) {
        case '"': r += "\\22 "; break;
        case '\'': r += "\\27 "; break;
        case '<': r += "\\3C "; break;
        case '>': r += "\\3E "; break;
        default: r += c;
        }
    }
    return r;
}

std::string BuildHtmlHeader(const StyleForm& s) {
    const std::string f = CssFontFamily(s.Police.text);
    const Label& title = s.Label1;
    const Label& headerCells = s.Label2;
    const Label& bodyCells = s.BodyLabels[0];   // Label9
    const Label& footer = s.Label30;
    const Label& names = s.Label32;
    const std::string lines[] = {
        "<title>Hollowmere : Call of Duty Statistics</title><style>table{border-collapse: collapse }",
        "a:hover{COLOR:red}",
        RuleStart("TD.column1 ", f, names) + Background(names) + StylePieces(names) + ";border:0}",
        RuleStart("TD.other ", f, bodyCells) + Background(bodyCells) + StylePieces(bodyCells) + ";border:0}",
        RuleStart("H1 ", f, title) + StylePieces(title) + "}",
        RuleStart("H2  ", f, title) + StylePieces(title) + "}",
        RuleStart("H3 ", f, footer) + StylePieces(footer) + "}",
        RuleStart("TH ", f, headerCells) + Background(headerCells) + StylePieces(headerCells) + ";border:0}",
        "A{font-family:" + f + ";text-Decoration:none;COLOR: " + Html(names.ForeColor) + "}",
        RuleStart("a.head", f, headerCells) + Background(headerCells) + StylePieces(headerCells) + "}",
        // The pages put bold and italic tags of their own inside cells, headings and the signature; these follow
        // the styles of the text around them, as on the preview.
        "B, I{FONT-WEIGHT: inherit;FONT-STYLE: inherit}",
        "</style>",
        "<body bgcolor=" + HtmlBackground(s.Frame1.BackColor) + " background='@BACKGROUNDIMAGEPATH@'>",
    };
    std::string header;
    for (const std::string& line : lines) {
        if (!header.empty()) header += kCrLf;
        header += line;
    }
    return header;
}

void ApplyChanges_Click(App& app) {
    StyleForm& s = app.Style;
    if (HoldsLineBreak(s.Police.text) || HoldsLineBreak(s.BgPic.text)) {
        ShowMessage(app, "The font and the background picture name must each be one line of text.", vbOKOnly,
                    kProgramTitle);
        return;
    }
    app.frmMain.HTML_Header.setText(BuildHtmlHeader(s));
    app.BackDropFile = s.BgPic.text;
    s.setVisible(false);
}

} // namespace hm
