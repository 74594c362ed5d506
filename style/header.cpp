// The page header builder of the style window.
#include "style/header.h"

#include <charconv>
#include <cstdint>

#include "base/console.h"
#include "base/core.h"
#include "settings/defaultheader.h"
#include "settings/profile.h"
#include "style/colours.h"
#include "style/window.h"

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

constexpr const char* kBodyBackground = "background='@BACKGROUNDIMAGEPATH@'>";

// Lines joined by CR LF, none after the last.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += kCrLf;
        text += line;
    }
    return text;
}

// What a header line stands for: the body tag, the selector of a style rule (the text up to its "{"), or else the
// whole line.
std::string LineKey(const std::string& line) {
    if (StartsWith(line, "<body bgcolor=") && EndsWith(line, kBodyBackground)) return "<body bgcolor=";
    const size_t brace = line.find('{');
    return brace == std::string::npos ? line : line.substr(0, brace + 1);
}

// Whether a header line is one the program writes: blank, a line of the default header, or a line that stands
// for one of the lines the editor builds (the same rule, the title line, the body tag).
bool MadeByTheProgram(const std::string& line, const std::vector<std::string>& built) {
    if (Trim(line).empty()) return true;
    for (const std::string& standard : Split(DefaultHeaderText(), kCrLf))
        if (line == standard) return true;
    const std::string key = LineKey(line);
    for (const std::string& b : built)
        if (LineKey(b) == key) return true;
    return false;
}

// The page header holds lines the editor did not make (a banner, a logo): replacing them too is asked first, No
// (the default button, and the automatic answer) keeps them beside the new style.
bool ReplaceOwnLinesConfirmed(App& app, const std::string& profile, const std::vector<std::string>& own) {
    constexpr size_t kShown = 3, kWidth = 80;
    std::string shown;
    for (size_t i = 0; i < own.size() && i < kShown; ++i)
        shown += "\r\n" + (own[i].size() > kWidth ? own[i].substr(0, kWidth) + "..." : own[i]);
    if (own.size() > kShown) shown += "\r\n...";
    const std::string prompt = "The page header of the profile " + profile + " holds " +
                               std::to_string(own.size()) + " line(s) that the style editor did not make :" + shown +
                               "\r\nReplace them too ? (No keeps them with the new style)";
    return ShowMessage(app, prompt, vbYesNo | vbDefaultButton2, kProgramTitle) == vbYes;
}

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

std::vector<std::string> BuildHtmlHeaderLines(const StyleForm& s) {
    const std::string f = CssFontFamily(s.Police.text);
    const Label& title = s.Label1;
    const Label& headerCells = s.Label2;
    const Label& bodyCells = s.BodyLabels[0];   // Label9
    const Label& footer = s.Label30;
    const Label& names = s.Label32;
    return {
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
        "<body bgcolor=" + HtmlBackground(s.Frame1.BackColor) + " " + kBodyBackground,
    };
}

std::string BuildHtmlHeader(const StyleForm& s) { return JoinLines(BuildHtmlHeaderLines(s)); }

std::vector<std::string> LinesOfTheirOwn(const std::string& header, const std::vector<std::string>& built) {
    std::vector<std::string> own;
    for (const std::string& line : Split(header, kCrLf))
        if (!MadeByTheProgram(line, built)) own.push_back(line);
    return own;
}

std::string KeepLinesOfTheirOwn(const std::string& header, const std::vector<std::string>& built) {
    // Where the header's own lines stood among the program's: before all of them, inside the style block (before
    // its end), after the style block's end but before the last of the program's lines, or after all of them.
    std::vector<std::string> before, inStyle, beforeBody, after;
    std::vector<std::string>* place = &before;
    bool styleEnded = false;
    std::vector<std::string> pending;   // own lines since the program's last line
    for (const std::string& line : Split(header, kCrLf)) {
        if (!MadeByTheProgram(line, built)) {
            pending.push_back(line);
            continue;
        }
        if (Trim(line).empty()) continue;
        place->insert(place->end(), pending.begin(), pending.end());
        pending.clear();
        if (LCase(line).find("</style") != std::string::npos) styleEnded = true;
        place = styleEnded ? &beforeBody : &inStyle;
    }
    after = std::move(pending);
    if (place == &before) std::swap(before, after);   // no line of the program's: its own lines stay first
    std::vector<std::string> lines = std::move(before);
    lines.insert(lines.end(), built.begin(), built.end() - 2);
    lines.insert(lines.end(), inStyle.begin(), inStyle.end());
    lines.push_back(built[built.size() - 2]);   // "</style>"
    lines.insert(lines.end(), beforeBody.begin(), beforeBody.end());
    lines.push_back(built.back());              // the body tag
    lines.insert(lines.end(), after.begin(), after.end());
    return JoinLines(lines);
}

void ApplyChanges_Click(App& app) {
    StyleForm& s = app.Style;
    if (HoldsLineBreak(s.Police.text) || HoldsLineBreak(s.BgPic.text)) {
        ShowMessage(app, "The font and the background picture name must each be one line of text.", vbOKOnly,
                    kProgramTitle);
        return;
    }
    const std::string profile = ProfileNameInUse(app);
    if (s.tag != profile) {
        // Opened for another profile: its choices are not written over the page header of the one loaded now.
        const std::string why = "The style window was opened for the profile " + s.tag + " and the profile " +
                                profile + " is loaded now : its page header stays as it is";
        WriteConsole(app, why);
        ShowMessage(app, why + ".", vbOKOnly, kProgramTitle);
        UnloadStyleWindow(app);
        return;
    }
    const std::vector<std::string> built = BuildHtmlHeaderLines(s);
    TextBox& header = app.frmMain.HTML_Header;
    std::string text = JoinLines(built);
    const std::vector<std::string> own = LinesOfTheirOwn(header.text, built);
    if (!own.empty() && !ReplaceOwnLinesConfirmed(app, profile, own)) {
        text = KeepLinesOfTheirOwn(header.text, built);
        WriteConsole(app, "The page header of the profile " + profile + " takes the new style and keeps its " +
                              std::to_string(own.size()) + " line(s) of its own");
    }
    header.setText(text);
    app.BackDropFile = s.BgPic.text;
    s.setVisible(false);
}

} // namespace hm
