// The style editor: the colour texts, the page header built from preview states (byte for byte), "Apply change",
// the clicks on the preview page, and the window's life with the main window.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/startup.h"
#include "base/console.h"
#include "settings/defaultheader.h"
#include "settings/profile.h"
#include "style/colours.h"
#include "style/header.h"
#include "style/window.h"
#include "support/testing.h"

namespace hm {
namespace {

// Palette buttons by colour (0x00BBGGRR) as the table of the window places them.
constexpr int kRed = 21;       // 0x0000FF
constexpr int kOrange = 20;    // 0x0080FF
constexpr int kBlue = 44;      // 0xFF0000
constexpr int kBlack = 30;     // 0x000000
constexpr int kLime = 16;      // 0x00FF00

// ---- colour texts ----

TEST(StyleColour, FormatHtmlColourTable) {
    struct Row {
        ColourValue value;
        const char* argument;
        const char* result;
    };
    const Row rows[] = {
        {0x00000000, "0", "#000000"},
        {0x000000FF, "255", "#FF0000"},
        {0x000080FF, "33023", "#FF8000"},
        {0x00FF0000, "16711680", "#0000FF"},
        {0x00123456, "1193046", "#563412"},
        {0x00FFFFFF, "16777215", "#FFFFFF"},
        // Every system colour: eight hexadecimal digits, of which the first six count.
        {0x8000000F, "-2147483633", "#000080"},   // button face
        {0x80000012, "-2147483630", "#000080"},   // button text
        {0x80000008, "-2147483640", "#000080"},   // window text
        {0x80000005, "-2147483643", "#000080"},   // window background
        {0x800000FF, "-2147483393", "#000080"},   // no such system colour
        // Seven hexadecimal digits: the first six count.
        {0x01123456, "17970262", "#452311"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ColourArgument(r.value), r.argument) << std::hex << r.value;
        const std::string argument = r.argument;
        EXPECT_EQ(FormatHtmlColour(argument), r.result) << r.argument;
        EXPECT_EQ(argument, r.argument);
    }
    for (const char* notANumber : {"", "abc", " 12"}) EXPECT_EQ(FormatHtmlColour(notANumber), "#000000");
    // The preview shows a text in the colour the header writes for it.
    for (const ColourValue c : {vbButtonFace, vbButtonText, vbWindowText, 0x800000FFu, 0x00123456u, 0u})
        EXPECT_EQ(FormatHtmlColour(ColourArgument(PageTextColour(c))), FormatHtmlColour(ColourArgument(c))) << c;
}

TEST(StyleColour, EveryPaletteColourGivesItsOwnDigits) {
    for (const auto& row : kStylePalette) {
        for (const PaletteCell& cell : row) {
            char expected[8];
            std::snprintf(expected, sizeof expected, "#%02X%02X%02X", cell.colour & 0xFF, (cell.colour >> 8) & 0xFF,
                          (cell.colour >> 16) & 0xFF);
            EXPECT_EQ(FormatHtmlColour(ColourArgument(cell.colour)), expected) << cell.index;
        }
    }
}

// ---- the header from preview states ----

struct Editor {
    test::TestApp t;
    StyleForm& s;
    Editor() : s(t->Style) {
        LoadStyleWindow(*t);
        ColourStyle_Click(*t);
    }
    void palette(int index) { s.Command14[index].press(); }
    void boxes(int bold, int italic, int underline) {
        s.Bold.setValue(bold);
        s.Italic.setValue(italic);
        s.Underline.setValue(underline);
    }
    Label& body(int n) { return s.BodyLabels[n - 9]; }   // Label9 .. Label28
    std::string apply() {
        s.ApplyChanges.press();
        return t->frmMain.HTML_Header.text;
    }
};

// The header of the window as loaded: the system colours of the texts as "#000080", the page's as the button face
// it shows, declarations with ":", every style on or off.
const std::vector<std::string>& InitialLines() {
    static const std::vector<std::string> lines = {
        "<title>Hollowmere : Call of Duty Statistics</title><style>table{border-collapse: collapse }",
        "a:hover{COLOR:red}",
        "TD.column1 {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FFE0C0;FONT-WEIGHT: bold;FONT-STYLE: normal;"
        "text-Decoration:none;;border:0}",
        "TD.other {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #C0FFC0;FONT-WEIGHT: bold;FONT-STYLE: normal;"
        "text-Decoration:none;;border:0}",
        "H1 {font-family:Font;COLOR: #000080;FONT-WEIGHT: bold;FONT-STYLE: normal;text-Decoration:none;}",
        "H2  {font-family:Font;COLOR: #000080;FONT-WEIGHT: bold;FONT-STYLE: normal;text-Decoration:none;}",
        "H3 {font-family:Font;COLOR: #000080;FONT-WEIGHT: normal;FONT-STYLE: normal;text-Decoration:none;}",
        "TH {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FFC0FF;FONT-WEIGHT: bold;FONT-STYLE: normal;"
        "text-Decoration:none;;border:0}",
        "A{font-family:Font;text-Decoration:none;COLOR: #000080}",
        "a.head{font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FFC0FF;FONT-WEIGHT: bold;FONT-STYLE: normal;"
        "text-Decoration:none;}",
        "B, I{FONT-WEIGHT: inherit;FONT-STYLE: inherit}",
        "</style>",
        "<body bgcolor=#F0F0F0 background='@BACKGROUNDIMAGEPATH@'>",
    };
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string r;
    for (size_t i = 0; i < lines.size(); ++i) r += (i ? "\r\n" : "") + lines[i];
    return r;
}

TEST(StyleHeader, BuiltFromPreviewStates) {
    struct Case {
        const char* name;
        std::function<void(Editor&)> edit;
        std::map<int, std::string> lines;   // line number (from 1) -> expected text; the others as loaded
    };
    const Case cases[] = {
        {"as loaded", [](Editor&) {}, {}},
        {"body cells underlined, neither bold nor italic",
         [](Editor& e) {
             e.palette(kBlack);
             e.boxes(0, 0, 1);
             e.body(27).Click();
         },
         {{4, "TD.other {font-family:Font;COLOR: #000000;BACKGROUND-COLOR: #C0FFC0;FONT-WEIGHT: normal;"
              "FONT-STYLE: normal;text-Decoration:underline;;border:0}"}}},
        {"header cells underlined",
         [](Editor& e) {
             e.palette(kRed);
             e.boxes(1, 0, 1);
             e.s.Label6.Click();
         },
         {{8, "TH {font-family:Font;COLOR: #FF0000;BACKGROUND-COLOR: #FFC0FF;FONT-WEIGHT: bold;FONT-STYLE: normal;"
              "text-Decoration:underline;;border:0}"},
          {10, "a.head{font-family:Font;COLOR: #FF0000;BACKGROUND-COLOR: #FFC0FF;FONT-WEIGHT: bold;FONT-STYLE: normal;"
               "text-Decoration:underline;}"}}},
        {"header cells plain: each style written off",
         [](Editor& e) {
             e.boxes(0, 0, 0);
             e.s.Label3.Click();
         },
         {{8, "TH {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FFC0FF;FONT-WEIGHT: normal;FONT-STYLE: normal;"
              "text-Decoration:none;;border:0}"},
          {10, "a.head{font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FFC0FF;FONT-WEIGHT: normal;"
               "FONT-STYLE: normal;text-Decoration:none;}"}}},
        {"title bold, italic and underlined (a greyed box counts as ticked)",
         [](Editor& e) {
             e.palette(kOrange);
             e.boxes(1, 2, 1);
             e.s.Label1.Click();
         },
         {{5, "H1 {font-family:Font;COLOR: #FF8000;FONT-WEIGHT: bold;FONT-STYLE: Italic;text-Decoration:underline;}"},
          {6, "H2  {font-family:Font;COLOR: #FF8000;FONT-WEIGHT: bold;FONT-STYLE: Italic;text-Decoration:underline;}"}}},
        {"name cells with every style: rule A stays without any",
         [](Editor& e) {
             e.palette(kBlue);
             e.boxes(1, 1, 1);
             e.s.Label33.Click();
         },
         {{3, "TD.column1 {font-family:Font;COLOR: #0000FF;BACKGROUND-COLOR: #FFE0C0;FONT-WEIGHT: bold;"
              "FONT-STYLE: Italic;text-Decoration:underline;;border:0}"},
          {9, "A{font-family:Font;text-Decoration:none;COLOR: #0000FF}"}}},
        {"footer lines italic",
         [](Editor& e) {
             e.palette(kLime);
             e.boxes(0, 1, 0);
             e.s.Label31.Click();
         },
         {{7, "H3 {font-family:Font;COLOR: #00FF00;FONT-WEIGHT: normal;FONT-STYLE: Italic;text-Decoration:none;}"}}},
        {"areas: page, body, header, name column",
         [](Editor& e) {
             e.palette(kBlue);
             e.s.Frame1.Click();
             e.palette(kLime);
             e.s.Frame2.Click();
             e.palette(kRed);
             e.s.Frame3.Click();
             e.palette(kOrange);
             e.s.Frame4.Click();
         },
         {{3, "TD.column1 {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FF8000;FONT-WEIGHT: bold;"
              "FONT-STYLE: normal;text-Decoration:none;;border:0}"},
          {4, "TD.other {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #00FF00;FONT-WEIGHT: bold;"
              "FONT-STYLE: normal;text-Decoration:none;;border:0}"},
          {8, "TH {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FF0000;FONT-WEIGHT: bold;FONT-STYLE: normal;"
              "text-Decoration:none;;border:0}"},
          {10, "a.head{font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #FF0000;FONT-WEIGHT: bold;"
               "FONT-STYLE: normal;text-Decoration:none;}"},
          {13, "<body bgcolor=#0000FF background='@BACKGROUNDIMAGEPATH@'>"}}},
        // Before any palette click the current colour is the system colour button face. A text given it is
        // written "#000080" (it was the page's own grey, "#F0F0F0", and the title vanished into the page); an area
        // given it shows the button face under the texts' "#000080".
        {"an area clicked before any palette click takes the button face",
         [](Editor& e) { e.s.Frame2.Click(); },
         {{4, "TD.other {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #F0F0F0;FONT-WEIGHT: bold;"
              "FONT-STYLE: normal;text-Decoration:none;;border:0}"}}},
        {"the title and the page clicked before any palette click",
         [](Editor& e) {
             e.s.Frame1.Click();
             e.s.Label1.Click();
         },
         {{5, "H1 {font-family:Font;COLOR: #000080;FONT-WEIGHT: normal;FONT-STYLE: normal;text-Decoration:none;}"},
          {6, "H2  {font-family:Font;COLOR: #000080;FONT-WEIGHT: normal;FONT-STYLE: normal;text-Decoration:none;}"}}},
        {"every area and text clicked before any palette click",
         [](Editor& e) {
             for (Frame* area : {&e.s.Frame1, &e.s.Frame2, &e.s.Frame3, &e.s.Frame4}) area->Click();
             e.boxes(1, 0, 0);
             for (Label* l : {&e.s.Label1, &e.s.Label2, &e.s.BodyLabels[0], &e.s.Label30, &e.s.Label32}) l->Click();
         },
         {{3, "TD.column1 {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #F0F0F0;FONT-WEIGHT: bold;"
              "FONT-STYLE: normal;text-Decoration:none;;border:0}"},
          {4, "TD.other {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #F0F0F0;FONT-WEIGHT: bold;"
              "FONT-STYLE: normal;text-Decoration:none;;border:0}"},
          {7, "H3 {font-family:Font;COLOR: #000080;FONT-WEIGHT: bold;FONT-STYLE: normal;text-Decoration:none;}"},
          {8, "TH {font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #F0F0F0;FONT-WEIGHT: bold;FONT-STYLE: normal;"
              "text-Decoration:none;;border:0}"},
          {10, "a.head{font-family:Font;COLOR: #000080;BACKGROUND-COLOR: #F0F0F0;FONT-WEIGHT: bold;"
               "FONT-STYLE: normal;text-Decoration:none;}"}}},
    };
    for (const Case& c : cases) {
        Editor e;
        c.edit(e);
        std::vector<std::string> expected = InitialLines();
        for (const auto& [n, text] : c.lines) expected[n - 1] = text;
        EXPECT_EQ(e.apply(), Join(expected)) << c.name;
    }
}

TEST(StyleHeader, FontFamilyStandsUnquotedInEveryRuleAndCannotEndTheStyleBlock) {
    struct Row {
        std::string font, written;
    };
    const Row rows[] = {
        {"Courier New", "Courier New"},
        {"", ""},
        {"Arial, sans-serif", "Arial, sans-serif"},
        {"</style><script>alert(1)</script>", "\\3C /style\\3E \\3C script\\3E alert(1)\\3C /script\\3E "},
        {"\"Times\" 'x'", "\\22 Times\\22  \\27 x\\27 "},
    };
    for (const Row& r : rows) {
        Editor e;
        e.s.Police.setText(r.font);
        std::vector<std::string> expected = InitialLines();
        for (std::string& line : expected) line = ReplaceAll(line, "font-family:Font", "font-family:" + r.written);
        const std::string header = e.apply();
        EXPECT_EQ(header, Join(expected)) << r.font;
        EXPECT_EQ(header.find("</style>"), header.rfind("</style>")) << r.font;
    }
}

// ---- "Apply change" ----

TEST(StyleApply, ReplacesTheWholeHeaderStoresThePictureAndHides) {
    Editor e;
    e.t->frmMain.HTML_Header.setText(DefaultHeaderText());   // the program's own lines: no question
    e.t->BackDropFile = "Back";
    e.s.BgPic.setText("");
    const std::string header = e.apply();
    EXPECT_EQ(header, Join(InitialLines()));
    EXPECT_EQ(e.t->BackDropFile, "");
    EXPECT_TRUE(e.s.loaded);
    EXPECT_FALSE(e.s.visible);
    EXPECT_TRUE(e.t.host.boxes.empty());

    // Hidden, not unloaded: the next opening shows it as it was left, and a second click writes the same text.
    e.s.BgPic.setText("Wall paper");
    ColourStyle_Click(*e.t);
    EXPECT_TRUE(e.s.visible);
    EXPECT_EQ(e.s.Police.items.size(), 6u);
    EXPECT_EQ(e.apply(), header);
    EXPECT_EQ(e.t->BackDropFile, "Wall paper");
}

// A header holding lines the editor did not make (a banner, a logo, a rule of the admin's own) asks before they
// go, No being the default button: No keeps each of them where it stood among the program's lines, around the new
// style; Yes replaces the whole header. Before, "Apply change" dropped them without a word.
TEST(StyleApply, AHeaderWithLinesOfItsOwnKeepsThemOnEnter) {
    const std::string banner = "<center><img src='clan-logo.png'></center>";
    const std::string meta = "<meta http-equiv='refresh' content='600'>";
    const std::string rule = "img.logo{border:0}";
    const std::string link = "<link rel='icon' href='clan.ico'>";
    auto withArial = [] {
        std::vector<std::string> lines = InitialLines();
        for (std::string& line : lines) line = ReplaceAll(line, "font-family:Font", "font-family:Arial");
        return lines;
    }();
    std::vector<std::string> editorsOwn = InitialLines();   // an earlier header of the editor, with lines added
    editorsOwn.insert(editorsOwn.begin(), meta);
    editorsOwn.insert(editorsOwn.end() - 2, rule);
    editorsOwn.insert(editorsOwn.end() - 1, link);
    editorsOwn.push_back(banner);
    std::vector<std::string> editorsKept = withArial;
    editorsKept.insert(editorsKept.begin(), meta);
    editorsKept.insert(editorsKept.end() - 2, rule);
    editorsKept.insert(editorsKept.end() - 1, link);
    editorsKept.push_back(banner);
    std::vector<std::string> defaultKept = withArial;
    defaultKept.push_back(banner);
    struct Case {
        std::string header, kept;
        size_t own;
        std::string shown;   // a line the question names
    };
    const Case cases[] = {
        {DefaultHeaderText() + banner, Join(defaultKept), 1, banner},
        {Join(editorsOwn), Join(editorsKept), 4, meta},
    };
    for (const Case& c : cases) {
        for (const bool yes : {false, true}) {
            Editor e;
            e.t->frmMain.HTML_Header.setText(c.header);
            e.s.Police.setText("Arial");
            if (yes) e.t.host.answers = {vbYes};
            const std::string header = e.apply();
            ASSERT_EQ(e.t.host.boxes.size(), 1u) << c.header;
            const auto& box = e.t.host.boxes[0];
            EXPECT_EQ(box.buttons, vbYesNo | vbDefaultButton2);
            EXPECT_EQ(box.prompt.rfind("The page header of the profile Default holds " + std::to_string(c.own) +
                                           " line(s) that the style editor did not make :\r\n",
                                       0),
                      0u)
                << box.prompt;
            EXPECT_NE(box.prompt.find("\r\n" + c.shown + "\r\n"), std::string::npos) << box.prompt;
            EXPECT_EQ(header, yes ? Join(withArial) : c.kept) << c.header;
            EXPECT_FALSE(e.s.visible);
        }
    }
}

TEST(StyleApply, RefusesLineBreaksInTheFontOrPictureName) {
    for (auto [font, picture] : {std::pair{"Arial\r\n</style>", "Back"}, std::pair{"Arial", "Back\r\n[General]"},
                                 std::pair{"Arial\n", "Back"}, std::pair{"Arial", "Back\r"}}) {
        Editor e;
        e.t->frmMain.HTML_Header.setText("kept");
        e.t->BackDropFile = "kept";
        e.s.Police.setText(font);
        e.s.BgPic.setText(picture);
        e.s.ApplyChanges.press();
        ASSERT_EQ(e.t.host.boxes.size(), 1u);
        EXPECT_EQ(e.t.host.boxes[0].title, kProgramTitle);
        EXPECT_EQ(e.t->frmMain.HTML_Header.text, "kept");
        EXPECT_EQ(e.t->BackDropFile, "kept");
        EXPECT_TRUE(e.s.visible);
    }
}

// ---- the preview page ----

TEST(StylePreview, AnyMemberOfAGroupStylesTheWholeGroup) {
    Editor a, b;
    for (Editor* e : {&a, &b}) {
        e->palette(kRed);
        e->boxes(0, 1, 1);
    }
    a.body(27).Click();
    b.body(9).Click();
    for (int n = 9; n <= 28; ++n) {
        for (Editor* e : {&a, &b}) {
            Label& l = e->body(n);
            EXPECT_EQ(l.ForeColor, 0x0000FFu) << n;
            EXPECT_FALSE(l.FontBold) << n;
            EXPECT_TRUE(l.FontItalic) << n;
            EXPECT_TRUE(l.FontUnderline) << n;
            EXPECT_EQ(l.BackColor, 0xC0FFC0u) << n;   // backgrounds stay
        }
    }
    // The other groups are untouched.
    EXPECT_TRUE(a.s.Label2.FontBold);
    EXPECT_EQ(a.s.Label2.ForeColor, vbButtonText);
    EXPECT_EQ(a.s.Label32.ForeColor, vbButtonText);
}

TEST(StylePreview, BoxesCountOnlyWhenATextIsClicked) {
    Editor e;
    e.boxes(1, 0, 0);
    EXPECT_FALSE(e.s.Label30.FontBold);                  // ticking changes nothing yet
    e.s.Label30.Click();
    EXPECT_TRUE(e.s.Label30.FontBold);
    EXPECT_TRUE(e.s.Label31.FontBold);
    e.boxes(0, 0, 0);
    EXPECT_TRUE(e.s.Label31.FontBold);                   // a later change to a box leaves styled texts alone
    e.s.Label32.Click();                                 // no box ticked: the bold of the name cells goes
    EXPECT_FALSE(e.s.Label32.FontBold);
    EXPECT_FALSE(e.s.Label33.FontBold);
    EXPECT_EQ(e.s.Label33.ForeColor, vbButtonFace);      // before any palette click: the system colour itself
}

TEST(StylePreview, AreasColourTheirFrameAndTheirOwnTextsOnly) {
    Editor e;
    e.palette(kBlue);
    e.s.Frame2.Click();
    EXPECT_EQ(e.s.Frame2.BackColor, 0xFF0000u);
    for (const Label& l : e.s.BodyLabels) EXPECT_EQ(l.BackColor, 0xFF0000u);
    EXPECT_EQ(e.s.Label2.BackColor, 0xFFC0FFu);
    EXPECT_EQ(e.s.Label32.BackColor, 0xC0E0FFu);
    EXPECT_EQ(e.s.Frame1.BackColor, vbButtonFace);
    EXPECT_TRUE(e.body(9).FontBold);                     // text colours and styles stay
    EXPECT_EQ(e.body(9).ForeColor, vbButtonText);

    e.palette(kBlack);
    e.s.Frame1.Click();
    for (const Label* l : {&e.s.Label1, &e.s.Label30, &e.s.Label31}) EXPECT_EQ(l->BackColor, 0u);
    EXPECT_EQ(e.s.Frame2.BackColor, 0xFF0000u);
    EXPECT_EQ(e.s.Frame3.BackColor, 0xFFC0FFu);
    EXPECT_EQ(e.s.Frame4.BackColor, 0xC0E0FFu);
}

TEST(StylePreview, PaletteClickSetsOnlyTheCurrentColour) {
    Editor e;
    EXPECT_EQ(e.s.Example.BackColor, vbButtonFace);
    e.palette(kBlack);
    EXPECT_EQ(e.s.Example.BackColor, 0u);
    EXPECT_EQ(e.s.Frame1.BackColor, vbButtonFace);       // the preview waits for a click
    e.palette(37);
    e.palette(kLime);
    EXPECT_EQ(e.s.Example.BackColor, 0x00FF00u);         // the last click counts
    for (const auto& row : kStylePalette)
        for (const PaletteCell& cell : row) EXPECT_EQ(e.s.Command14[cell.index].BackColor, cell.colour);
}

// ---- the window's life ----

TEST(StyleWindowLife, LoadedHiddenAtStartUpShownByColourStyleDroppedByCancel) {
    test::TestApp t;
    frmMain_Form_Load(*t, "");
    StyleForm& s = t->Style;
    // Loaded after the profile: the picture box holds the profile's background picture.
    ASSERT_TRUE(s.loaded);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(t->BackDropFile, "Back");
    EXPECT_EQ(s.BgPic.text, "Back");

    t->frmMain.ColourStyle.press();
    EXPECT_TRUE(s.visible);
    s.Command14[kRed].press();
    s.Bold.setValue(1);
    s.Frame1.Click();
    s.Label1.Click();
    s.Police.setText("My own font");
    s.BgPic.setText("Mine");
    t->frmMain.ColourStyle.press();                      // shown already: nothing changes
    EXPECT_EQ(s.Police.text, "My own font");
    EXPECT_EQ(s.Frame1.BackColor, 0x0000FFu);

    // Another profile loaded meanwhile changes neither the picture box nor the preview.
    t->BackDropFile = "Other";
    EXPECT_EQ(s.BgPic.text, "Mine");

    s.Command3.press();                                  // Cancel: unloaded, nothing written
    EXPECT_FALSE(s.loaded);
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(t->BackDropFile, "Other");

    t->frmMain.ColourStyle.press();                      // loaded afresh
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.Police.items,
              (std::vector<std::string>{"Arial", "Verdana", "Courier New", "Helvetica", "Sans-serif", "Tahoma"}));
    EXPECT_EQ(s.Police.text, "Font");
    EXPECT_EQ(s.Police.listIndex, -1);
    EXPECT_EQ(s.BgPic.text, "Other");
    EXPECT_EQ(s.Bold.value, 0);
    EXPECT_EQ(s.Example.BackColor, vbButtonFace);
    EXPECT_EQ(s.Frame1.BackColor, vbButtonFace);
    EXPECT_TRUE(s.Label1.FontBold);
    EXPECT_EQ(s.Label1.ForeColor, vbButtonText);
    s.ApplyChanges.press();
    EXPECT_EQ(t->frmMain.HTML_Header.text, Join(InitialLines()));

    // The title bar's close acts as Cancel.
    t->frmMain.ColourStyle.press();
    Style_Form_QueryUnload(*t);
    EXPECT_FALSE(s.loaded);
}

// The style window works for the profile it was loaded for, and its title names it: a switch to another profile
// unloads it, and an "Apply change" that reaches it all the same writes nothing into the profile loaded now.
// Before, it wrote its choices over the header and background picture of whichever profile was loaded.
TEST(StyleWindowLife, ApplyChangeWritesOnlyIntoTheProfileItWasOpenedFor) {
    test::TestApp t;
    App& app = *t;
    test::WriteFile(t.dir / "profiles/Other.ini", "[General]\r\nDataPath=x\r\n[OutputOptions]\r\nBackDropFile=OtherBack\r\n");
    test::WriteFile(t.dir / "profiles/OtherHTMLHeader.TXT", "<title>Other</title>\r\n");
    frmMain_Form_Load(app, "");
    StyleForm& s = app.Style;
    app.frmMain.ColourStyle.press();
    ASSERT_TRUE(s.visible);
    EXPECT_EQ(s.caption, "Style - profile Default");
    s.Police.setText("Arial");
    s.BgPic.setText("DefaultBack");

    int other = 0;
    for (size_t i = 1; i < app.frmMain.mnuFilesList.size(); ++i)
        if (app.frmMain.mnuFilesList[i]->caption == "Other") other = static_cast<int>(i);
    ASSERT_GT(other, 0);
    app.frmMain.mnuFilesList[other]->Click();
    ASSERT_EQ(app.frmMain.tag, "Other");
    const std::string otherHeader = app.frmMain.HTML_Header.text;
    EXPECT_EQ(otherHeader.rfind("<title>Other</title>", 0), 0u) << otherHeader;
    EXPECT_FALSE(s.loaded);
    EXPECT_FALSE(s.visible);
    EXPECT_NE(t.file("Console.txt").find("The style window of the profile Default is closed : the profile Other is "
                                         "loaded"),
              std::string::npos);

    ApplyChanges_Click(app);   // a click that reaches the window all the same
    EXPECT_EQ(app.frmMain.HTML_Header.text, otherHeader);
    EXPECT_EQ(app.BackDropFile, "OtherBack");
    ASSERT_FALSE(t.host.boxes.empty());
    EXPECT_EQ(t.host.boxes.back().prompt, "The style window was opened for the profile Default and the profile "
                                          "Other is loaded now : its page header stays as it is.");

    // Opened again, it works for the profile loaded now.
    app.frmMain.ColourStyle.press();
    EXPECT_EQ(s.caption, "Style - profile Other");
    EXPECT_EQ(s.BgPic.text, "OtherBack");
    t.host.answers = {vbYes};   // its own title line goes
    s.ApplyChanges.press();
    EXPECT_EQ(app.frmMain.HTML_Header.text, Join(InitialLines()));
}

// A switch of profile says that the style window is closed only where one was open: start-up loads it hidden, and a
// switch without it open unloads it without a word.
TEST(StyleWindowLife, ASwitchWithTheWindowNeverOpenedSaysNothingOfIt) {
    test::TestApp t;
    App& app = *t;
    test::WriteFile(t.dir / "profiles/Other.ini", "[General]\r\nDataPath=x\r\n");
    frmMain_Form_Load(app, "");
    ASSERT_TRUE(app.Style.loaded);
    ASSERT_FALSE(app.Style.visible);
    size_t other = 0;
    for (size_t i = 1; i < app.frmMain.mnuFilesList.size(); ++i)
        if (app.frmMain.mnuFilesList[i]->caption == "Other") other = i;
    ASSERT_GT(other, 0u);
    app.frmMain.mnuFilesList[other]->Click();
    ASSERT_EQ(app.frmMain.tag, "Other");
    EXPECT_FALSE(app.Style.loaded);
    EXPECT_EQ(t.file("Console.txt").find("The style window"), std::string::npos) << t.file("Console.txt");
}

TEST(StyleWindowLife, TheCloseSequenceUnloadsItAfterSavingTheProfile) {
    test::TestApp t;
    frmMain_Form_Load(*t, "");
    t->frmMain.ColourStyle.press();
    t->Style.BgPic.setText("Sky");
    t->Style.ApplyChanges.press();
    ASSERT_TRUE(t->Style.loaded);
    frmMain_Form_Unload(*t);
    EXPECT_FALSE(t->Style.loaded);
    // What "Apply change" stored reached the profile.
    EXPECT_NE(t.file("profiles/Default.ini").find("BackDropFile=Sky"), std::string::npos);
    EXPECT_NE(t.file("profiles/HTMLHeader.TXT").find(Join(InitialLines())), std::string::npos);
}

} // namespace
} // namespace hm
