// The page frame and its helpers: number and date texts, player page file names, picture cells, the fall-back
// script, header, footer and signature, and one whole page (the weights page) byte for byte.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/language.h"
#include "base/names.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagewriter.h"
#include "pages/weights.h"
#include "support/testing.h"

namespace hm {
namespace {

using test::TestApp;

// The rounding follows the decimal digits: 2.675 and 0.1 + 0.2 do not match these decimal values
// exactly as doubles, yet give 2.68 and 0.30. 99.995 carries into 100.00, -0.001 loses its sign at
// 0.00, and 1e20 is written out in full.
TEST(PagesFormat, FixedDecimalsRoundHalvesAwayFromZeroOnTheDecimalValue) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {2.675, 2, "2.68"},   {0.125, 2, "0.13"},      {-0.125, 2, "-0.13"}, {1234.5, 2, "1234.50"},
        {0, 2, "0.00"},       {-0.001, 2, "0.00"},     {99.995, 2, "100.00"}, {0.1 + 0.2, 2, "0.30"},
        {0.5, 0, "1"},        {2.5, 0, "3"},           {-2.5, 0, "-3"},       {7, 2, "7.00"},
        {1e20, 2, "100000000000000000000.00"},          {0.004999, 2, "0.00"}, {0.005, 2, "0.01"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.v, c.decimals), c.text) << c.v;
}

// Exact halves go to the even neighbour (0.5 to 0, 2.5 to 2, -2.5 to -2); other values go to the
// nearest integer.
TEST(PagesFormat, HalfEvenShortestNumberAndDates) {
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.6), 3);

    // At most 15 significant digits (1/3, and 1.23456789012346E+17). Very small or large values
    // use an E form with a signed exponent of at least two digits.
    EXPECT_EQ(FormatNumber(1.5), "1.5");
    EXPECT_EQ(FormatNumber(-5), "-5");
    EXPECT_EQ(FormatNumber(0.1), "0.1");
    EXPECT_EQ(FormatNumber(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FormatNumber(1e-5), "1E-05");
    EXPECT_EQ(FormatNumber(0), "0");
    EXPECT_EQ(FormatNumber(1e20), "1E+20");
    EXPECT_EQ(FormatNumber(-2.5e-7), "-2.5E-07");
    EXPECT_EQ(FormatNumber(123456789012345678.0), "1.23456789012346E+17");

    // Without the time: day/month/two-digit year. With the time: a four-digit year and the time.
    // Text that does not parse comes back unchanged.
    EXPECT_EQ(LastUpdateText("2026-12-03 15:04:05", false), "03/12/26");
    EXPECT_EQ(LastUpdateText("2026-12-03 15:04:05", true), "03/12/2026 15:04:05");
    EXPECT_EQ(LastUpdateText("not a date", false), "not a date");
}

TEST(PagesFormat, PlayerNamesAreEscapedAndOrdinaryNamesStayAsColouredNames) {
    // A name without markup characters gives exactly the coloured-name HTML.
    EXPECT_EQ(PlayerNameHtml("^1Red ^7Guy"), FormatColouredName("^1Red ^7Guy"));
    // < > and ' become numeric references, while " and & become &quot; and &amp;.
    EXPECT_EQ(PlayerNameHtml("<b>\"x\"</b>&'"), "&#60;b&#62;&quot;x&quot;&#60;/b&#62;&amp;&#39;");
    // Only # and space are percent-encoded here.
    EXPECT_EQ(PageHref("obj_a#b c.html"), "obj_a%23b%20c.html");
    EXPECT_EQ(ItemPageName("obj_", "bomb_planted"), "obj_bomb_planted.html");
    // The dot and slash of "../x" become +2E and +2F, so an item name cannot point outside the
    // page folder.
    EXPECT_EQ(ItemPageName("obj_", "../x"), "obj_+2E.+2Fx.html");
}

// Traced from the cases: names are lower-cased, the "^1" colour code is dropped while "^-" stays,
// and &#NN; references turn back into their characters before escaping ("&#32;&#60;" gives
// "+20+3c"). Other unsafe or non-ASCII bytes become + and two lower-case hex digits; the 0x05 byte
// comes out as "+ 5". The true flag leaves off "player_" and ".html", and every result must pass
// IsPlainFileName.
TEST(PagesFrame, PlayerFileNames) {
    struct Case {
        std::string key;
        const char* file;
        const char* bare;
    } cases[] = {
        {"Bob&#32;&#60;3", "player_bob+20+3c3.html", "bob+20+3c3"},
        {"^1[CLAN]Joe_(2)", "player_[clan]joe_(2).html", "[clan]joe_(2)"},
        {"", "player_.html", ""},
        {std::string("a\x05", 2), "player_a+ 5.html", "a+ 5"},
        {"../../x", "player_..+2f..+2fx.html", "..+2f..+2fx"},
        {"a\\b:c+d", "player_a+5cb+3ac+2bd.html", "a+5cb+3ac+2bd"},
        {"Ren\xC9", "player_ren+c9.html", "ren+c9"},
        {"!={}^-.", "player_!={}^-..html", "!={}^-."},
        {EscapePlayerName("<b>\"x\"</b>&'", 90), "player_+3cb+3e+22x+22+3c+2fb+3e+26+27.html",
         "+3cb+3e+22x+22+3c+2fb+3e+26+27"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildPlayerFileName(c.key, false), c.file) << c.key;
        EXPECT_EQ(BuildPlayerFileName(c.key, true), c.bare) << c.key;
        EXPECT_TRUE(IsPlainFileName(BuildPlayerFileName(c.key, false)));
    }
}

TEST(PagesFrame, PagesStayInTheTempFolder) {
    TestApp t;
    // ".." inside an escaped name is accepted, because the result has no path separator.
    PageWriter ok(BuildPlayerFileName("../../x", false));
    ok.Line("a");
    ok.Add("b");
    ok.Save(*t);
    // Line ends its text with CRLF and Add does not, so the saved file is "a\r\nb".
    EXPECT_EQ(t.file("temp/player_..+2f..+2fx.html"), "a\r\nb");
    // Names with a separator, "..", or an empty name throw on Save. The check of x.html below
    // confirms nothing was written one level up.
    for (const char* bad : {"../x.html", "..", "a/b.html", "", "a\\b"}) {
        PageWriter page(bad);
        EXPECT_THROW(page.Save(*t), std::runtime_error) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "x.html"));
}

TEST(PagesFrame, HeaderAndFooterFillInTheBackgroundPicture) {
    TestApp t;
    MainForm& f = t->frmMain;
    f.HTML_Header.text = "<body background=\"@BACKGROUNDIMAGEPATH@\">\r\n@BACKGROUNDIMAGEPATH@";
    f.HTML_Footer.text = "<p>@BACKGROUNDIMAGEPATH@</p>";
    f.ImagePath.text = "img/";
    f.OtherImageExt.text = "jpg";
    t->BackDropFile = "Back";
    // Every occurrence is replaced with ImagePath + "Other/" + BackDropFile + "." + OtherImageExt.
    EXPECT_EQ(BuildPageHeader(ReadPageOptions(*t)), "<body background=\"img/Other/Back.jpg\">\r\nimg/Other/Back.jpg");
    EXPECT_EQ(BuildPageFooter(ReadPageOptions(*t)), "<p>img/Other/Back.jpg</p>");
    f.ImagePath.text = "";
    EXPECT_EQ(BuildPageFooter(ReadPageOptions(*t)), "<p>Other/Back.jpg</p>");
    f.HTML_Header.text = "<html>@backgroundimagepath@";
    // The placeholder match is case-sensitive, so the lower-case form stays as written.
    EXPECT_EQ(BuildPageHeader(ReadPageOptions(*t)), "<html>@backgroundimagepath@");
    // Building the footer leaves the form's own text untouched.
    EXPECT_EQ(f.HTML_Footer.text, "<p>@BACKGROUNDIMAGEPATH@</p>");
}

TEST(PagesFrame, ImageCells) {
    TestApp t;
    MainForm& f = t->frmMain;
    f.ImagePath.text = "img/";
    f.JScriptNeeded.value = 1;
    // With the flag false the cell is empty, whatever its tag.
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "jpg", false, "img", "x", "Players", "y"), "");
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "jpg", false, "th", "", "", ""), "");
    // With the flag set but no extension, a th tag gives an empty th cell.
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "", true, "th", "", "", ""), "<th></th>");
    // The picture name is trimmed and lower-cased while the extension keeps its case. The link is
    // trimmed and gets ".html". With JScriptNeeded the image starts hidden until ShowImage runs on
    // load.
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "JPG", true, "img", " Bob_SM ", "Players", " Player_Bob "),
              "<td align=center><a href='Player_Bob.html'><img style=\"Display:none\" onLoad=\"ShowImage(this)\" "
              "border=0 src=\"img/Players/bob_sm.JPG\" onError=\"ErrorImg(this,'img/Players/','bob_sm', "
              "'JPG');\"></a></td>");
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "png", true, "img", "3", "Medals", ""),
              "<td align=center><img style=\"Display:none\" onLoad=\"ShowImage(this)\" border=0 "
              "src=\"img/Medals/3.png\" onError=\"ErrorImg(this,'img/Medals/','3', 'png');\"></td>");
    f.JScriptNeeded.value = 0;
    // ImagePath without a trailing slash gets one, giving "img/Maps/".
    f.ImagePath.text = "img";
    // The link names the item page exactly as it is written (capitals and escapes kept); the picture is lower case.
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "jpg", true, "img", "Map_SM", "Maps", "map_kill_MP+2Bx"),
              "<td align=center><a href='map_kill_MP+2Bx.html'><img border=0 src=\"img/Maps/map_sm.jpg\" "
              "onError=\"ErrorImg(this,'img/Maps/','map_sm', 'jpg');\"></a></td>");
    // A name from a log cannot end the script's string: the browser reads &#39; as a quote before the script runs.
    const std::string hostile =
        BuildImageCell(ReadPageOptions(*t), "jpg", true, "img", "x');alert(1);('\"&<b>", "Maps", "");
    // Inside the script's string, quote, double quote, & < and > become \xNN escapes.
    EXPECT_NE(hostile.find("ErrorImg(this,'img/Maps/','x\\x27);alert(1);(\\x27\\x22\\x26\\x3Cb\\x3E', 'jpg');"),
              std::string::npos)
        << hostile;
    // In the src attribute the same characters become HTML references.
    EXPECT_NE(hostile.find("src=\"img/Maps/x&#39;);alert(1);(&#39;&quot;&amp;&lt;b&gt;.jpg\""), std::string::npos)
        << hostile;
    f.ImagePath.text = "";
    EXPECT_EQ(BuildImageCell(ReadPageOptions(*t), "gif", true, "img", "w", "Weapons", ""),
              "<td align=center><img border=0 src=\"/w.gif\" onError=\"ErrorImg(this,'/','w', 'gif');\"></td>");
}

// Pieces of the expected script. ErrorImg first tries the "_sm" picture, then image_not_found, and
// IMBROKEN ends the tries. A name that already ends in "_sm" goes straight to image_not_found.
const char* const kScriptHead = "<script><!--\r\nvar TRIED_EVERYTHING = 998;\r\nvar IMBROKEN = 999;\r\nvar ImageNotFound;\r\n";
const char* const kShowImage = "function ShowImage(obj)\r\n{\r\n  obj.style.display = '';\r\n  return(0);\r\n}\r\n";
const char* const kScriptBody =
    "function ErrorImg(obj, folder, image, ext)\r\n{\r\n  switch(obj.NextTry)\r\n  {\r\n    case IMBROKEN:\r\n"
    "      break;\r\n    case TRIED_EVERYTHING:\r\n      obj.NextTry = IMBROKEN;\r\n"
    "      obj.src = folder + 'image_not_found.' + ext;\r\n      break;\r\n    default:\r\n"
    "      if (image.substr(image.length - 3,3) == '_sm')\r\n      {\r\n        obj.NextTry = IMBROKEN;\r\n"
    "        obj.src = folder + 'image_not_found.' + ext;\r\n      }\r\n      else\r\n      {\r\n"
    "        obj.NextTry = TRIED_EVERYTHING;\r\n        obj.src = folder + image + '_sm.' + ext;\r\n      }\r\n"
    "      break;\r\n  }\r\n  return(0);\r\n}\r\n// -->\r\n</script>\r\n";

// ShowImage is emitted only when image cells start hidden, which is what the JScriptNeeded option
// produces.
TEST(PagesFrame, ImageScriptCarriesShowImageOnlyWithTheScriptOption) {
    TestApp t;
    t->frmMain.JScriptNeeded.value = 0;
    EXPECT_EQ(BuildImageScript(ReadPageOptions(*t)), std::string(kScriptHead) + kScriptBody);
    t->frmMain.JScriptNeeded.value = 1;
    EXPECT_EQ(BuildImageScript(ReadPageOptions(*t)), std::string(kScriptHead) + kShowImage + kScriptBody);
}

// A program folder with the settings every page test uses.
void SetUpFrame(App& app) {
    LoadLanguage(app, "English");
    MainForm& f = app.frmMain;
    f.HTML_Header.text = "<html><body background='@BACKGROUNDIMAGEPATH@'>";
    f.HTML_Footer.text = "<p>foot</p>";
    f.ImagePath.text = "img/";
    f.OtherImageExt.text = "jpg";
    f.JScriptNeeded.value = 0;
    app.BackDropFile = "Back";
    // VersionLabel and the two support texts are the values kSignature shows.
    app.VersionLabel = "1.0 Build 239  Profile: Default.ini";
    app.lang.LangSupportPeople = "the team";
    app.lang.LangSupportWebSite = "https://team.example.org/";
    app.NavigationBar = "<nav>";
}

// The program's link text is "  V" plus VersionLabel; the second line names the support people and
// links their website.
const char* const kSignature =
    "</table><h3><br>Stat generated by <b><i><a href=\"https://hollowmere.example.org/\" target=\"_blank\">"
    "Hollowmere  V1.0 Build 239  Profile: Default.ini</a> -  14/12/2026, 10:00:00\r\n"
    "<h3><br>Version supported by the team <b><i><a href=\"https://team.example.org/\" target=_blank>"
    "- Visit website here</a></body>";

TEST(PagesFrame, Signature) {
    TestApp t;
    SetUpFrame(*t);
    EXPECT_EQ(BuildPageSignature(*t), kSignature);
}

TEST(PagesWeights, WholePageByteForByte) {
    TestApp t;
    SetUpFrame(*t);
    test::WriteFile(t.dir / "language/English.ini",
                    "[Weapon]\r\nkar98k_mp=Kar98k_rifle_mp\r\n[Skill]\r\nClub=Melee_kills\r\n"
                    "multiplied by=times\r\n");
    ConfigLists& lists = t->lists;
    // The weapon rows come out in name order (kar98k, mosin, none), not in the order added.
    for (auto [n, w] : {std::pair{"none", 0.0}, {"kar98k_mp", 1.5}, {"mosin_nagant_mp", 2.0}})
        lists.ListeWeapon.Add(NameWeight{n, w});
    // The "none" location is not listed, while the "none" weapon is.
    for (auto [n, w] : {std::pair{"none", 0.0}, {"left_arm", 0.5}}) lists.Listelocation.Add(NameWeight{n, w});
    // Traced from the expected rows. A K and an M skill of the same name share one row, with the K
    // weight as kill bias and the M weight as death bias. An M skill alone shows its weight in the
    // kill column with N/A for death, as does a skill with no prefix. The empty name is not
    // listed. Underscores and the "_mp" suffix leave the shown names.
    for (auto [n, w] : {std::pair{"KClub", 5.0}, {"TeamKills", -10.0}, {"MClub", -5.0}, {"MRoasted", -3.0},
                        {"", 7.0}, {"Suicides", 0.0}})
        lists.ListeAdditionalSkill.Add(NameWeight{n, w});

    // Written to temp/weights.html in the frame of SetUpFrame: header with the background filled
    // in, bar, script without ShowImage, then footer and signature.
    WriteWeightsPage(*t, ReadPageOptions(*t));
    const std::string row = "<tr><td width=50% align=center class=other><b>";
    const std::string mid = "</td><td width=25% align=center class=other>";
    const std::string expected =
        "<html><body background='img/Other/Back.jpg'><nav>" + std::string(kScriptHead) + kScriptBody + "\r\n" +
        "<h1>skill modifiers</h1>\r\n"
        "<br><table width=40%><tr><th width=50% align=center class=head ><b>Item</th><th width=25% align=center "
        "class=head><b>Kill Bias</th><TH width=25% align=center><a class=head <b>Death Bias</a></th>\r\n" +
        row + "Kar98k rifle" + mid + " +1.5" + mid + "-1.5</td></tr>\r\n" +   //
        row + "mosin nagant" + mid + " +2" + mid + "-2</td></tr>\r\n" +       //
        row + "none" + mid + " +0" + mid + "-0</td></tr>\r\n" +               //
        row + "left arm" + mid + " +0.5" + mid + "-0.5</td></tr>\r\n" +       //
        row + "Melee kills times " + mid + " +5" + mid + "-5</td></tr>\r\n" + //
        row + "TeamKills times " + mid + " -10" + mid + "N/A</td></tr>\r\n" + //
        row + "Death : Roasted times " + mid + " -3" + mid + "N/A</td></tr>\r\n" +
        row + "Suicides times " + mid + " 0" + mid + "N/A</td></tr>\r\n" +
        "<p>foot</p>\r\n" + kSignature + "\r\n";
    EXPECT_EQ(t.file("temp/weights.html"), expected);

    // With NoSubtract, a weapon's death bias becomes N/A, while the Melee row keeps the weight of
    // its M skill.
    t->frmMain.NoSubtract.value = 1;
    WriteWeightsPage(*t, ReadPageOptions(*t));
    const std::string page = t.file("temp/weights.html");
    EXPECT_NE(page.find(row + "Kar98k rifle" + mid + " +1.5" + mid + "N/A</td></tr>\r\n"), std::string::npos);
    EXPECT_NE(page.find(row + "Melee kills times " + mid + " +5" + mid + "-5</td></tr>\r\n"), std::string::npos);
}

} // namespace
} // namespace hm
