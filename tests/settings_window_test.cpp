// The main window's settings handlers: key filters, tab change, picture path, "Add CSS", language choice, the
// game-server and archive options, the log source and output destination with their guards, the awards editor.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/compile.h"
#include "app/startup.h"
#include "base/console.h"
#include "base/language.h"
#include "pages/awarddefs.h"
#include "settings/awardseditor.h"
#include "settings/defaultheader.h"
#include "settings/logsource.h"
#include "settings/mainsettings.h"
#include "settings/profile.h"
#include "style/header.h"
#include "support/testing.h"

using namespace hm;
using hm::test::ReadFile;
using hm::test::TestApp;
using hm::test::WriteFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& content) { return SplitListLines(content); }

} // namespace

// ---------------------------------------------------------------- small handlers

TEST(SettingsKeys, DigitFilterPassesDigitsAndBackspaceOnly) {
    for (int key = 0; key < 256; ++key) {
        int k = key;
        DigitKeyFilter(k);
        EXPECT_EQ(k, (key == 8 || (key >= '0' && key <= '9')) ? key : 0) << key;
    }
    TestApp t;
    MainForm& f = t->frmMain;
    int key = 'a';
    ASSERT_TRUE(f.ReRun.KeyPress);
    f.ReRun.KeyPress(key);
    EXPECT_EQ(key, 0);
    // Ranked: letters, "-" and "." type nothing; a fifth digit is refused; backspace deletes; loaded text stays.
    f.Ranked.setText("12");
    f.Ranked.selStart = 2;
    for (int k : {'x', '-', '.', ' '}) EXPECT_FALSE(f.Ranked.typeKey(k));
    EXPECT_TRUE(f.Ranked.typeKey('3'));
    EXPECT_TRUE(f.Ranked.typeKey('4'));
    EXPECT_FALSE(f.Ranked.typeKey('5'));
    EXPECT_EQ(f.Ranked.text, "1234");
    EXPECT_TRUE(f.Ranked.typeKey(8));
    EXPECT_EQ(f.Ranked.text, "123");
    f.Ranked.setText("99999x");
    EXPECT_EQ(f.Ranked.text, "99999x");
}

TEST(SettingsTabs, EnteringATabSetsItsFramesByTheOptions) {
    TestApp t;
    MainForm& f = t->frmMain;
    EnableControls(*t, true);
    f.OutStatToRemote.value = true, f.OutStatToLocal.value = false;
    f.SSMainTab.setTab(3);
    EXPECT_TRUE(f.FrameRemoteOutput.enabled);
    EXPECT_FALSE(f.FrameLocalOutput.enabled);
    f.LogToLocaL.value = true, f.LogToRemote.value = false;
    f.SSMainTab.setTab(1);
    EXPECT_TRUE(f.locallog.enabled);
    EXPECT_FALSE(f.remotelog.enabled);
    f.GameServerRunning.value = true;
    f.SSMainTab.setTab(2);
    EXPECT_TRUE(f.onlineframe.visible);
    f.GameServerRunning.value = false;
    f.SSMainTab.setTab(5);
    f.SSMainTab.setTab(2);
    EXPECT_FALSE(f.onlineframe.visible);

    f.SSMainTab.captions[4] = "Odd";
    f.SSMainTab.setTab(4);
    EXPECT_NE(t.file("Warnings.txt").find("SSMainTab_Click Case Else Odd"), std::string::npos);
}

// The log and output frames follow the source and destination chosen, also after a lock (a job, an FTP browse)
// ends, and stay locked while it lasts whatever tab is shown. Before, entering the "Log File" or "Output Folder"
// tab during a job made its local lists usable, and unlocking enabled the frames of both sources.
TEST(SettingsTabs, TheLogAndOutputFramesStayLockedDuringAJobAndThenFollowTheOptions) {
    TestApp t;
    MainForm& f = t->frmMain;
    struct Case {
        bool remoteLogs, remoteOutput;
    };
    for (const Case c : {Case{false, false}, Case{true, true}, Case{false, true}, Case{true, false}}) {
        (c.remoteLogs ? f.LogToRemote : f.LogToLocaL).setValue(true);
        (c.remoteOutput ? f.OutStatToRemote : f.OutStatToLocal).setValue(true);
        const std::string what = std::string(c.remoteLogs ? "FTP" : "local") + " logs, " +
                                 (c.remoteOutput ? "FTP" : "local") + " output";
        EnableControls(*t, false);
        for (int tab : {1, 3, 0, 3, 1}) {
            f.SSMainTab.setTab(tab);
            for (const Frame* frame : {&f.locallog, &f.remotelog, &f.FrameLocalOutput, &f.FrameRemoteOutput})
                EXPECT_FALSE(frame->enabled) << frame->name << " on tab " << tab << ", " << what;
            for (const Control* list : {static_cast<const Control*>(&f.Loglist), static_cast<const Control*>(
                                            &f.lbLocalLogFileDir), static_cast<const Control*>(&f.lbOutToLocalDir)})
                EXPECT_FALSE(list->usable()) << list->name << " on tab " << tab << ", " << what;
        }
        EnableControls(*t, true);
        EXPECT_EQ(f.locallog.enabled, !c.remoteLogs) << what;
        EXPECT_EQ(f.remotelog.enabled, c.remoteLogs) << what;
        EXPECT_EQ(f.FrameLocalOutput.enabled, !c.remoteOutput) << what;
        EXPECT_EQ(f.FrameRemoteOutput.enabled, c.remoteOutput) << what;
    }
}

TEST(SettingsImages, PicturePathGetsSlashes) {
    TestApp t;
    TextBox& box = t->frmMain.ImagePath;
    const std::pair<const char*, const char*> cases[] = {
        {"pics\\game", "pics/game/"}, {"pics/", "pics/"}, {"", ""}, {"a\\b\\", "a/b/"}, {"/", "/"}};
    for (const auto& [typed, want] : cases) {
        box.setText(typed);
        box.Validate();
        EXPECT_EQ(box.text, want) << typed;
    }
}

// A header whose style block becomes the link has the pages' style reference: a footer without a style block (the
// default footer is an empty line) brings no question. It did for every such header, the default and the style
// editor's included, and a Yes replaced the header.
TEST(SettingsCss, AHeaderGivenTheLinkAsksNothingForTheFooter) {
    TestApp editor;   // a header made by the style editor
    StyleForm& style = editor->Style;
    style.RestoreInitialState();
    style.Police.setText("Verdana");
    const std::string editors = BuildHtmlHeader(style);
    for (const std::string& header : {std::string("custom <STYLE>body{}</style> after"), DefaultHeaderText(), editors}) {
        SCOPED_TRACE(header.substr(0, 40));
        TestApp t;
        MainForm& f = t->frmMain;
        t->HeaderFile = t.dir.str() + "/profiles/HTMLHeader.TXT";
        f.HTML_Header.setText(header);
        f.HTML_Footer.setText(DefaultFooterText());
        f.AddCSS.press();
        EXPECT_TRUE(t.host.boxes.empty());
        EXPECT_EQ(f.AddCSS.caption, "Revert CSS");
        std::string linked;
        ASSERT_TRUE(ReplaceStyleBlock(header, linked));
        EXPECT_EQ(f.HTML_Header.text, linked);
        EXPECT_EQ(f.HTML_Footer.text, DefaultFooterText());
        EXPECT_FALSE(fs::exists(t->HeaderFile));   // nothing written
        f.AddCSS.press();                           // Revert: both saved texts back
        EXPECT_EQ(f.HTML_Header.text, header);
        EXPECT_EQ(f.HTML_Footer.text, DefaultFooterText());
        EXPECT_EQ(f.AddCSS.caption, "Add CSS");

        // A header that already holds the link (saved after an earlier "Add CSS"): nothing to ask, nothing changes.
        f.HTML_Header.setText(linked);
        f.AddCSS.press();
        EXPECT_TRUE(t.host.boxes.empty());
        EXPECT_EQ(f.HTML_Header.text, linked);
        EXPECT_EQ(f.AddCSS.caption, "Add CSS");
    }
}

// A header with neither a style block nor the link: the question is asked, with No as the default button; No
// changes nothing.
TEST(SettingsCss, AHeaderWithoutStyleAsksAndNoIsTheDefault) {
    TestApp t;
    MainForm& f = t->frmMain;
    t->HeaderFile = t.dir.str() + "/profiles/HTMLHeader.TXT";
    f.HTML_Header.setText("custom, no style block");
    f.HTML_Footer.setText(DefaultFooterText());
    f.AddCSS.press();
    ASSERT_EQ(t.host.boxes.size(), 2u);   // the header's and the footer's
    for (const auto& box : t.host.boxes) {
        EXPECT_EQ(box.prompt, kStyleNotFoundQuestion);
        EXPECT_EQ(box.buttons, vbYesNo | vbDefaultButton2);
    }
    EXPECT_EQ(f.HTML_Header.text, "custom, no style block");
    EXPECT_EQ(f.AddCSS.caption, "Add CSS");
    EXPECT_FALSE(fs::exists(t->HeaderFile));
}

// The link names a style sheet the program never writes: the click that puts it in says which file the pages now
// need and where; a revert, or a click that put no link in, says nothing.
TEST(SettingsCss, TheLinkSaysWhichFileThePagesNowNeed) {
    const std::string line = "The pages now link the style sheet HollowmreStyle.css, which Hollowmere does not "
                             "write : put that file into the output folder";
    auto count = [&](TestApp& t) {
        const std::string console = t.file("Console.txt");
        size_t n = 0;
        for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1)) ++n;
        return n;
    };
    TestApp t;
    MainForm& f = t->frmMain;
    f.Output_Path.setText("/srv/www/stats/");
    f.HTML_Header.setText(DefaultHeaderText());
    f.HTML_Footer.setText(DefaultFooterText());
    f.AddCSS.press();
    ASSERT_EQ(f.AddCSS.caption, "Revert CSS");
    EXPECT_NE(t.file("Console.txt").find(line + " /srv/www/stats/, beside the pages\r\n"), std::string::npos)
        << t.file("Console.txt");
    f.AddCSS.press();   // revert
    EXPECT_EQ(count(t), 1u);
    f.HTML_Header.setText("custom, no style block");
    f.AddCSS.press();   // No to both questions: no link
    EXPECT_EQ(f.AddCSS.caption, "Add CSS");
    EXPECT_EQ(count(t), 1u);
    EXPECT_EQ(StyleSheetNeededLine(""), line + ", beside the pages");
}

TEST(SettingsCss, EachCustomHeaderTheDefaultReplacesIsKept) {
    TestApp t;
    MainForm& f = t->frmMain;
    t->HeaderFile = t.dir.str() + "/profiles/TestHTMLHeader.TXT";
    WriteFile(t->HeaderFile, "first, no style block\r\n");
    const std::string backup1 = t->HeaderFile + ".bak1", backup2 = t->HeaderFile + ".bak2";
    struct Step {
        const char* header;   // the box before the click
        const char* kept1;    // what the backups hold afterwards ("" none)
        const char* kept2;
    };
    // Two questions each, the header's and the footer's, both answered Yes: the second replaces the default the
    // first put in, and keeps nothing more.
    const Step steps[] = {
        {"first, no style block", "first, no style block\r\n", ""},
        {"second, no style block", "first, no style block\r\n", "second, no style block\r\n"},
    };
    for (const Step& step : steps) {
        f.HTML_Header.setText(step.header);
        f.HTML_Footer.setText(DefaultFooterText());
        t.host.boxes.clear();
        t.host.answers = {vbYes, vbYes};
        f.AddCSS.press();
        EXPECT_EQ(t.host.boxes.size(), 2u);
        EXPECT_EQ(f.HTML_Header.text, DefaultHeaderText());
        EXPECT_EQ(ReadFile(t->HeaderFile), DefaultHeaderText() + "\r\n");
        EXPECT_EQ(ReadFile(backup1), step.kept1);
        EXPECT_EQ(ReadFile(backup2), step.kept2);
        EXPECT_FALSE(fs::exists(t->HeaderFile + ".bak3"));
    }
    EXPECT_NE(t.file("Console.txt").find("The replaced text is kept in " + backup2), std::string::npos);

    // A backup that cannot be written keeps the header as it is, and the caption.
    t->HeaderFile = t.dir.str() + "/no such folder/HTMLHeader.TXT";
    f.HTML_Header.setText("third, no style block");
    t.host.answers = {vbYes, vbYes};
    f.AddCSS.press();
    EXPECT_EQ(f.HTML_Header.text, "third, no style block");
    EXPECT_EQ(f.AddCSS.caption, "Add CSS");
    EXPECT_NE(t.file("Warnings.txt").find("Could not write " + t->HeaderFile + ".bak"), std::string::npos);
}

TEST(SettingsCss, BlocksInBothAreReplacedWithoutAQuestion) {
    TestApp t;
    MainForm& f = t->frmMain;
    f.HTML_Header.setText("a<style>x</style>b");
    f.HTML_Footer.setText("<Style>y</STYLE>");
    f.AddCSS.press();
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(f.AddCSS.caption, "Revert CSS");
    EXPECT_EQ(f.HTML_Footer.text, std::string("\r\n") + kStyleSheetLink + "\r\n");
    f.HTML_Header.setText("edited");
    f.AddCSS.press();
    EXPECT_EQ(f.HTML_Header.text, "a<style>x</style>b");
    EXPECT_EQ(f.HTML_Footer.text, "<Style>y</STYLE>");

    std::string out;
    ASSERT_TRUE(ReplaceStyleBlock("1</style>2<style>3", out));   // the text between occurs twice
    EXPECT_EQ(out, std::string("1</style>2\r\n") + kStyleSheetLink + "\r\n2<style>3");
    EXPECT_FALSE(ReplaceStyleBlock("<style> only", out));
}

TEST(SettingsLanguage, ChoosingLoadsTypingDoesNotAndTheCloseSavesOnlyWhatWasLoaded) {
    TestApp t;
    MainForm& f = t->frmMain;
    WriteFile(t.dir / "language/French.ini", "[General]\r\nLangkillstatistics=statistiques^20des^20frags\r\n");
    f.ListeLanguage.addItem("English");
    f.ListeLanguage.addItem("French");
    LoadLanguage(*t, "English");
    f.ListeLanguage.setText("French");   // typed: nothing loads
    EXPECT_EQ(t->lang.Langkillstatistics, "kill statistics");
    f.ListeLanguage.choose(1);           // chosen from the list: loads at once
    EXPECT_EQ(t->lang.Langkillstatistics, "statistiques des frags");
    f.ListeLanguage.choose(0);
    EXPECT_EQ(t->lang.Langkillstatistics, "kill statistics");

    // Typed again and the window closed: French.ini keeps its own text; the English file gets the English one.
    f.ListeLanguage.setText("French");
    t->frmMain.tag = "Default";
    frmMain_Form_Unload(*t);
    EXPECT_NE(t.file("language/French.ini").find("statistiques^20des^20frags"), std::string::npos);
    EXPECT_EQ(t.file("language/French.ini").find("kill^20statistics"), std::string::npos);
    EXPECT_NE(t.file("language/English.ini").find("kill^20statistics"), std::string::npos);
}

TEST(SettingsOptions, GameServerFrameAndArchiveBoxFollowTheirOptionsAlsoAfterALoad) {
    TestApp t;
    MainForm& f = t->frmMain;
    f.GameServerRunning.setValue(true);
    EXPECT_TRUE(f.onlineframe.visible);
    f.GameServerNotRunning.setValue(true);
    EXPECT_FALSE(f.onlineframe.visible);

    f.tag = "Weekly";
    f.IncludeProfileNameInArchive.setValue(1);
    EXPECT_EQ(f.ProfileDirDisplay.caption, t->AppPath + "/Weekly");
    f.SaveCheck.setValue(0);
    EXPECT_FALSE(f.IncludeProfileNameInArchive.enabled);
    EXPECT_EQ(f.IncludeProfileNameInArchive.value, 1);   // the tick stays
    EXPECT_EQ(f.ProfileDirDisplay.caption, "");
    f.SaveCheck.setValue(1);
    EXPECT_TRUE(f.IncludeProfileNameInArchive.enabled);
    EXPECT_EQ(f.ProfileDirDisplay.caption, t->AppPath + "/Weekly");

    // A load that leaves the options as they are still leaves the frame and the box as the profile says.
    f.onlineframe.setVisible(true);
    f.IncludeProfileNameInArchive.setEnabled(false);
    WriteFile(t.dir / "profiles/P.ini", "[General]\r\nDataPath=x\r\n[GameServer]\r\nGameServerRunning=False\r\n");
    LoadProfile(*t, "P", false);
    EXPECT_FALSE(f.onlineframe.visible);
    EXPECT_TRUE(f.IncludeProfileNameInArchive.enabled);
    WriteFile(t.dir / "profiles/Q.ini", "[General]\r\nDataPath=x\r\n[GameServer]\r\nGameServerRunning=true\r\n"
                                        "[LogFile]\r\nSaveCheck=0\r\n");
    LoadProfile(*t, "Q", false);
    EXPECT_TRUE(f.onlineframe.visible);
    EXPECT_FALSE(f.IncludeProfileNameInArchive.enabled);
}

// ---------------------------------------------------------------- log source and output destination

namespace {

struct LogFolders {
    TestApp t;
    fs::path logs = t.dir / "logs", other = t.dir / "other";
    MainForm& f = t->frmMain;
    LogFolders() {
        for (const char* n : {"a.log", "b.log", "c.log", "notes.txt"}) WriteFile(logs / n, "x");
        WriteFile(other / "d.log", "x");
        f.LogToLocaL.value = true, f.LogToRemote.value = false;
    }
    void tick(int i, bool on = true) { f.Loglist.setChecked(i, on); }
};

} // namespace

// The log file list is kept whole: browsing leaves it as it is, and a tick or an untick changes only the entries
// of the folder shown, each other entry (other folders, wildcards, a last entry without ";") staying in its place.
TEST(SettingsLogSource, TicksEditOnlyTheEntriesOfTheFolderShown) {
    LogFolders x;
    MainForm& f = x.f;
    const std::string d = x.logs.string() + "/", o = x.other.string() + "/";
    const std::string list = o + "d.log;" + d + "b.log;/srv/x/*.log;" + d + "c.log";
    f.AllLogFiles.setText(list);   // the folder list goes to the first entry's folder
    EXPECT_EQ(f.lbLocalLogFileDir.path, x.other.string());
    EXPECT_EQ(f.Loglist.checked, std::vector<bool>{true});

    f.lbLocalLogFileDir.setPath(x.logs.string());
    EXPECT_EQ(f.AllLogFiles.text, list);
    EXPECT_EQ(f.Loglist.items, (std::vector<std::string>{"a.log", "b.log", "c.log"}));
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(f.AllLogFiles.tag, "");
    EXPECT_EQ(f.lbLocalLogFileDir.tag, "");

    x.tick(0);   // added at the end
    EXPECT_EQ(f.AllLogFiles.text, o + "d.log;" + d + "b.log;/srv/x/*.log;" + d + "c.log;" + d + "a.log;");
    EXPECT_EQ(f.AllLogFiles.selStart, f.AllLogFiles.text.size());   // the caret at the end
    EXPECT_EQ(f.lbLocalLogFileDir.path, x.logs.string());            // the folder list did not move: ticks stay
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, true, true}));
    x.tick(1, false);   // only its own entry goes
    EXPECT_EQ(f.AllLogFiles.text, o + "d.log;/srv/x/*.log;" + d + "c.log;" + d + "a.log;");
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, false, true}));

    // A log that a wildcard entry names stays in the list, and so stays ticked, when it is unticked.
    const std::string wild = d + "*.l?g;" + o + "d.log;";
    f.AllLogFiles.setText(wild);
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, true, true}));
    x.tick(1, false);
    EXPECT_EQ(f.AllLogFiles.text, wild);
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, true, true}));

    // Typing a list whose first entry lies in another folder moves the folder list there, the text as typed.
    f.AllLogFiles.setText(o + "d.log;" + d + "a.log;");
    EXPECT_EQ(f.lbLocalLogFileDir.path, x.other.string());
    EXPECT_EQ(f.Loglist.items, std::vector<std::string>{"d.log"});
    EXPECT_EQ(f.AllLogFiles.text, o + "d.log;" + d + "a.log;");
    // A first entry without a folder, or naming a missing folder, leaves the list where it is.
    f.AllLogFiles.setText("d.log;");
    f.AllLogFiles.setText("/no/such/folder/x.log;");
    EXPECT_EQ(f.lbLocalLogFileDir.path, x.other.string());
    EXPECT_EQ(f.AllLogFiles.tag, "");
}

// The log list reads its folder again when its tab is shown and after each job: a log made meanwhile shows (with
// the tick its entry gives it), one removed goes. The folder lists never show the publishing's staging folders.
// Before, a new log showed only once the user had left the folder and come back.
TEST(SettingsLogSource, ListsFollowTheirFoldersWhenShownAndAfterEachJob) {
    LogFolders x;
    MainForm& f = x.f;
    const std::string d = x.logs.string() + "/";
    f.lbLocalLogFileDir.setPath(x.logs.string());
    f.AllLogFiles.setText(d + "b.log;" + d + "new.log;");
    f.Loglist.setListIndex(2);   // c.log selected
    ASSERT_EQ(f.Loglist.items, (std::vector<std::string>{"a.log", "b.log", "c.log"}));
    f.SSMainTab.setTab(0);

    WriteFile(x.logs / "new.log", "written by the game server");
    fs::remove(x.logs / "a.log");
    f.SSMainTab.setTab(1);   // "Log File"
    EXPECT_EQ(f.Loglist.items, (std::vector<std::string>{"b.log", "c.log", "new.log"}));
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(f.Loglist.listIndex, 1);   // still c.log
    EXPECT_EQ(f.AllLogFiles.text, d + "b.log;" + d + "new.log;");

    // After a job (here one that ends at its checks: no log list) the list is read again too.
    WriteFile(x.logs / "late.log", "x");
    f.AllLogFiles.setText("");
    GoButton_Click(*x.t);
    EXPECT_EQ(f.Loglist.items, (std::vector<std::string>{"b.log", "c.log", "late.log", "new.log"}));

    // Staging folders of a publishing are never listed, in the output folder list nor in the log folder list.
    for (const char* folder : {".publishing-Ab12Cd", "pages", ".hidden"}) fs::create_directories(x.logs / folder);
    f.lbOutToLocalDir.setPath(x.logs.string());
    for (const DirList* list : {&f.lbOutToLocalDir, &f.lbLocalLogFileDir})
        EXPECT_EQ(list->entries(), (std::vector<std::string>{"..", ".hidden", "pages"})) << list->name;
}

TEST(SettingsLogSource, DoubleClickTicksAllOrNone) {
    LogFolders x;
    MainForm& f = x.f;
    const std::string d = x.logs.string() + "/", o = x.other.string() + "/";
    f.AllLogFiles.setText(o + "d.log;");
    f.lbLocalLogFileDir.setPath(x.logs.string());
    x.tick(2);
    f.Loglist.DblClick();   // first item unticked: tick all
    EXPECT_EQ(f.AllLogFiles.text, o + "d.log;" + d + "c.log;" + d + "a.log;" + d + "b.log;");
    f.Loglist.DblClick();   // first item ticked: untick all, and only this folder's logs leave the list
    EXPECT_EQ(f.AllLogFiles.text, o + "d.log;");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.Loglist.isChecked(i));
}

// The list separates its entries by ";": a log whose name holds one cannot be named in it, so its tick goes,
// with a console line, and the list stays as it was.
TEST(SettingsLogSource, ALogWhoseNameHoldsASemicolonIsNotAdded) {
    LogFolders x;
    MainForm& f = x.f;
    WriteFile(x.logs / "x;y.log", "x");
    const std::string list = x.logs.string() + "/a.log;";
    f.lbLocalLogFileDir.setPath(x.logs.string());
    f.AllLogFiles.setText(list);
    ASSERT_EQ(f.Loglist.items.back(), "x;y.log");
    x.tick(3);
    EXPECT_EQ(f.AllLogFiles.text, list);
    EXPECT_FALSE(f.Loglist.isChecked(3));
    EXPECT_NE(x.t.file("Console.txt").find("The log x;y.log cannot be added to the log list"), std::string::npos);
}

TEST(SettingsLogSource, RootFolderEntriesHaveNoDoubleSlash) {
    TestApp t;
    MainForm& f = t->frmMain;
    f.lbLocalLogFileDir.path = "/";
    f.Loglist.addItem("games_mp.log");
    f.Loglist.setChecked(0, true);
    EXPECT_EQ(f.AllLogFiles.text, "/games_mp.log;");
}

TEST(SettingsLogSource, RemoteSourceFollowsTheFirstEntrysFolder) {
    LogFolders x;
    MainForm& f = x.f;
    f.lbLocalLogFileDir.setPath(x.logs.string());
    x.tick(0);
    x.tick(1);
    f.remotelogpath.setText("/keep/");
    f.LogToRemote.setValue(true);   // empties the list and unticks the local logs
    EXPECT_EQ(f.AllLogFiles.text, "");
    EXPECT_FALSE(f.Loglist.isChecked(0) || f.Loglist.isChecked(1));
    EXPECT_TRUE(f.Logconnect.enabled);
    EXPECT_TRUE(f.remotelog.enabled);
    EXPECT_FALSE(f.locallog.enabled);

    const std::pair<const char*, const char*> cases[] = {
        {"/logs/games_mp.log", "/logs/"}, {"/a/b/x.log;/c/y.log;", "/a/b/"}, {"  /t/z.log  ", "/t/"},
        {"bare.log", "/t/"},   // no "/": unchanged
        {"", ""},              // emptied: emptied
    };
    for (const auto& [typed, want] : cases) {
        f.AllLogFiles.setText(typed);
        EXPECT_EQ(f.remotelogpath.text, want) << typed;
    }
    EXPECT_EQ(f.lbLocalLogFileDir.path, x.logs.string());

    // Back to the local source: the local list is back with its ticks, the browser closed.
    const std::string d = x.logs.string() + "/";
    f.AllLogFiles.setText("/r/games_mp.log;");
    f.Logconnect.setCaption("Disconnect");
    f.LogDirList.addItem("..");
    f.LogToLocaL.setValue(true);
    EXPECT_EQ(f.AllLogFiles.text, d + "a.log;" + d + "b.log;");
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(f.Logconnect.caption, "Browse for log");
    EXPECT_FALSE(f.Logconnect.enabled);
    EXPECT_EQ(f.LogDirList.count(), 0);
    EXPECT_TRUE(f.locallog.enabled);
    EXPECT_FALSE(f.remotelog.enabled);
    // And FTP again: its list is back too.
    f.LogToRemote.setValue(true);
    EXPECT_EQ(f.AllLogFiles.text, "/r/games_mp.log;");
    EXPECT_EQ(f.remotelogpath.text, "/r/");
}

// Choosing "Log file is on a remote FTP server" and then "Log file is on local hard drive" again keeps the local
// log list the profile had, ticks and all: it emptied it, and the scheduled run that followed read nothing. A
// profile loaded meanwhile brings its own list, never the kept one of the profile before.
TEST(SettingsLogSource, FtpAndBackKeepsTheLocalLogList) {
    LogFolders x;
    MainForm& f = x.f;
    const std::string d = x.logs.string() + "/", o = x.other.string() + "/";
    const std::string list = d + "b.log;" + o + "d.log;" + d + "*.log;";
    f.AllLogFiles.setText(list);
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, true, true}));
    f.LogToRemote.setValue(true);
    EXPECT_EQ(f.AllLogFiles.text, "");
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{false, false, false}));
    f.LogToLocaL.setValue(true);
    EXPECT_EQ(f.AllLogFiles.text, list);
    EXPECT_EQ(f.lbLocalLogFileDir.path, x.logs.string());
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, true, true}));

    // A profile with the FTP source loaded while the local one is chosen: its own list, and back to the local
    // source nothing of the list before comes back.
    WriteFile(x.t.dir / "profiles/Ftp.ini",
              "[General]\r\nDataPath=x\r\n[LogFile]\r\nLogToLocaL=0\r\nAllLogFiles=/srv/games_mp.log;\r\n");
    x.t->frmMain.tag = "Ftp";
    LoadProfile(*x.t, "Ftp", false);
    EXPECT_TRUE(f.LogToRemote.value);
    EXPECT_EQ(f.AllLogFiles.text, "/srv/games_mp.log;");
    f.LogToLocaL.setValue(true);
    EXPECT_EQ(f.AllLogFiles.text, "");
    f.LogToRemote.setValue(true);
    EXPECT_EQ(f.AllLogFiles.text, "/srv/games_mp.log;");
}

TEST(SettingsOutput, OptionsRebuildTheOutputPath) {
    TestApp t;
    MainForm& f = t->frmMain;
    fs::create_directories(t.dir / "www");
    f.lbOutToLocalDir.setPath((t.dir / "www").string());
    EXPECT_EQ(f.Output_Path.text, (t.dir / "www").string() + "/");

    f.RemoteOutputPath.setText("");
    f.OutStatToRemote.setValue(true);
    EXPECT_EQ(f.Output_Path.text, "/");
    EXPECT_EQ(f.RemoteOutputPath.text, "/");   // mirrors Output_Path in FTP mode
    EXPECT_EQ(f.Outconnect.caption, "Browse FTP");
    EXPECT_TRUE(f.Outconnect.enabled);
    EXPECT_TRUE(f.FrameRemoteOutput.enabled);
    EXPECT_FALSE(f.FrameLocalOutput.enabled);
    f.Output_Path.setText("/site/stats/");
    EXPECT_EQ(f.RemoteOutputPath.text, "/site/stats/");
    f.Output_Path.Validate();                  // FTP mode: the local lists stay
    EXPECT_EQ(f.lbOutToLocalDir.path, (t.dir / "www").string());

    f.OutStatToLocal.setValue(true);
    EXPECT_EQ(f.Output_Path.text, (t.dir / "www").string() + "/");
    EXPECT_EQ(f.RemoteOutputPath.text, "/site/stats/");   // local mode: no mirror
    EXPECT_FALSE(f.Outconnect.enabled);
    EXPECT_TRUE(f.FrameLocalOutput.enabled);
    EXPECT_FALSE(f.FrameRemoteOutput.enabled);

    // A typed folder that exists moves the lists there (the drive list to its drive); one that does not stays.
    fs::create_directories(t.dir / "pub");
    f.Output_Path.setText((t.dir / "pub").string());
    f.Output_Path.Validate();
    EXPECT_EQ(f.lbOutToLocalDir.path, (t.dir / "pub").string());
    EXPECT_EQ(f.Output_Path.text, (t.dir / "pub").string() + "/");
    EXPECT_EQ(f.lbOutToLocalDrv.drive, DriveOf(f.lbOutToLocalDrv.drives(), (t.dir / "pub").string()));
    f.Output_Path.setText("/no/such/place");
    f.Output_Path.Validate();
    EXPECT_EQ(f.Output_Path.text, "/no/such/place");
    EXPECT_EQ(f.lbOutToLocalDir.path, (t.dir / "pub").string());

    // The guard of the profile load: the folder list moves, the text stays.
    f.Output_Path.setTag(kLoadingBadPathTag);
    f.lbOutToLocalDir.setPath((t.dir / "www").string());
    EXPECT_EQ(f.Output_Path.text, "/no/such/place");
}

// A profile that publishes by FTP leaves the output folder list without a folder: choosing local output then
// shows the current folder to browse from, and the output folder stays empty (the job refuses it) until a folder
// is chosen, rather than becoming "/" or that folder.
TEST(SettingsOutput, LocalOutputAfterAnFtpProfileOffersFoldersToChooseFrom) {
    TestApp t;
    MainForm& f = t->frmMain;
    WriteFile(t.dir / "profiles/Ftp.ini",
              "[General]\r\nDataPath=x\r\n[OutputFolder]\r\nOutStatToLocal=0\r\nRemoteOutputPath=/htdocs/\r\n");
    f.tag = "Ftp";
    LoadProfile(*t, "Ftp", false);
    EXPECT_EQ(f.Output_Path.text, "/htdocs/");

    f.OutStatToLocal.setValue(true);
    EXPECT_EQ(f.Output_Path.text, "");
    EXPECT_EQ(f.lbOutToLocalDir.path, CurrentFolder());
    EXPECT_FALSE(f.lbOutToLocalDir.entries().empty());
    EXPECT_EQ(f.lbOutToLocalDrv.drive, DriveOf(f.lbOutToLocalDrv.drives(), CurrentFolder()));
    EXPECT_EQ(f.RemoteOutputPath.text, "/htdocs/");
    EXPECT_EQ(f.Output_Path.tag, "");

    // Choosing a folder in the list makes it the output folder.
    fs::create_directories(t.dir / "www");
    f.lbOutToLocalDir.setPath((t.dir / "www").string());
    EXPECT_EQ(f.Output_Path.text, (t.dir / "www").string() + "/");
}

TEST(SettingsOutput, ChoosingAnotherDriveMovesTheFolderListOnlyOffThatDrive) {
    TestApp t;
    MainForm& f = t->frmMain;
    f.lbLocalLogFileDir.setPath(t.dir.str());
    f.lbLocalLogFileDrv.setDrive(DriveOf(f.lbLocalLogFileDrv.drives(), t.dir.str()));
    EXPECT_EQ(f.lbLocalLogFileDir.path, t.dir.str());
    f.lbLocalLogFileDrv.setDrive((t.dir / "missing-drive").string());   // not there: the list stays
    EXPECT_EQ(f.lbLocalLogFileDir.path, t.dir.str());
}

TEST(SettingsProfile, LoadingAProfileKeepsItsLogListAndOutputFolder) {
    TestApp t;
    MainForm& f = t->frmMain;
    fs::path logs = t.dir / "logs";
    WriteFile(logs / "games_mp.log", "x");
    WriteFile(logs / "old.log", "x");
    fs::create_directories(t.dir / "www");
    const std::string list = logs.string() + "/games_mp.log;";
    WriteFile(t.dir / "profiles/Local.ini", "[General]\r\nDataPath=x\r\n[LogFile]\r\nLogToLocaL=-1\r\nAllLogFiles=" +
                                                list + "\r\n[OutputFolder]\r\nOutStatToLocal=-1\r\nlbOutToLocalDir=" +
                                                (t.dir / "www").string() + "\r\n");
    WriteFile(t.dir / "profiles/Remote.ini",
              "[General]\r\nDataPath=x\r\n[LogFile]\r\nLogToLocaL=0\r\nremotelogpath=/r/\r\nAllLogFiles=/r/games_mp.log;"
              "\r\n[OutputFolder]\r\nOutStatToLocal=0\r\nRemoteOutputPath=/site\r\n");
    f.tag = "Local";
    LoadProfile(*t, "Local", false);
    EXPECT_EQ(f.AllLogFiles.text, list);
    EXPECT_EQ(f.lbLocalLogFileDir.path, logs.string());
    EXPECT_EQ(f.Loglist.items, (std::vector<std::string>{"games_mp.log", "old.log"}));
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, false}));   // the profile's log shows ticked
    EXPECT_EQ(f.Output_Path.text, (t.dir / "www").string() + "/");

    f.tag = "Remote";
    LoadProfile(*t, "Remote", false);
    EXPECT_EQ(f.AllLogFiles.text, "/r/games_mp.log;");
    EXPECT_EQ(f.remotelogpath.text, "/r/");
    EXPECT_EQ(f.Output_Path.text, "/site/");
    EXPECT_EQ(f.RemoteOutputPath.text, "/site/");
    EXPECT_TRUE(f.Logconnect.enabled);
    EXPECT_TRUE(f.Outconnect.enabled);

    f.tag = "Local";
    LoadProfile(*t, "Local", false);
    EXPECT_EQ(f.AllLogFiles.text, list);
    EXPECT_EQ(f.Loglist.checked, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.Output_Path.text, (t.dir / "www").string() + "/");
    EXPECT_FALSE(f.Logconnect.enabled);
    EXPECT_FALSE(f.Outconnect.enabled);
}

TEST(SettingsStartup, StartUpTicksTheProfilesLogsAndFillsTheAwardsTab) {
    TestApp t;
    MainForm& f = t->frmMain;
    fs::path logs = t.dir / "logs";
    for (const char* n : {"a.log", "b.log", "c.log"}) WriteFile(logs / n, "x");
    const std::string d = logs.string() + "/";
    WriteFile(t.dir / "profiles/Default.ini",
              "[General]\r\nDataPath=x\r\n[LogFile]\r\nAllLogFiles=" + d + "c.log;" + d + "a.log;\r\n");
    frmMain_Form_Load(*t, "");
    EXPECT_EQ(f.AllLogFiles.text, d + "c.log;" + d + "a.log;");
    EXPECT_TRUE(f.Loglist.isChecked(0));
    EXPECT_FALSE(f.Loglist.isChecked(1));
    EXPECT_TRUE(f.Loglist.isChecked(2));
    EXPECT_EQ(f.AwardList.count(), 1 + static_cast<int>(DefaultAwardLines().size()));
    EXPECT_EQ(f.PlayerStat.items, PlayerStatChoices());
    EXPECT_EQ(f.IndexPage.items, IndexPageChoices());
    EXPECT_EQ(f.IndexPage.text, "Server");   // the profile's default, not changed by the choices
}

// ---------------------------------------------------------------- awards editor

namespace {

struct Awards {
    TestApp t;
    MainForm& f = t->frmMain;
    explicit Awards(const std::string& awardFile = "") {
        WriteFile(t.dir / "config/WeaponsAndWeights.cfg",
                  "none;0\r\n: Riflemen (bolt action)\r\nkar98k_mp;1\r\nshotgun_mp;1\r\n");
        WriteFile(t.dir / "config/maps.cfg", "mp_carentan\r\n\r\n");
        WriteFile(t.dir / "config/LocationsAndWeights.cfg", "head;2\r\n\r\nexplosion;1\r\n");
        WriteFile(t.dir / "config/gametype.cfg", "dm\r\n");
        WriteFile(t.dir / "config/objectives.cfg", "bomb_plant\r\nctf_take\r\nbomb_defuse\r\n");
        if (awardFile.empty()) WriteDefaultAwards(*t);
        else WriteFile(t.dir / "config/AllAwards.cfg", awardFile);
        LoadAwards(*t);
    }
    std::string file() { return t.file("config/AllAwards.cfg"); }
    int item(const std::string& text) {
        for (int i = 0; i < f.ListCriteria.count(); ++i)
            if (f.ListCriteria.items[i] == text) return i;
        return -1;
    }
    void select(const std::string& entry) {
        for (int i = 0; i < f.AwardList.count(); ++i)
            if (f.AwardList.items[i] == entry) return f.AwardList.setListIndex(i);
        FAIL() << entry;
    }
};

} // namespace

TEST(AwardsEditor, LoadBuildsTheCriteriaTheListAndThePageChoices) {
    Awards a;
    MainForm& f = a.f;
    std::vector<std::string> tail(f.ListCriteria.items.begin() + 23, f.ListCriteria.items.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Weapon Type : Riflemen (bolt action)", "weapon : kar98k_mp",
                                              "weapon : shotgun_mp", "map : mp_carentan", "location : head",
                                              "location : explosion", "gametype : dm", "objective : bomb_plant",
                                              "objective : bomb_defuse"}));
    EXPECT_EQ(f.ListCriteria.items[0], "Skill");
    EXPECT_EQ(f.ListCriteria.items[2], "KRoasted");
    EXPECT_EQ(f.ListCriteria.items[22], "Drowned");
    EXPECT_NE(a.t.file("Warnings.txt").find("explosion to all_over LoadAwards"), std::string::npos);
    EXPECT_EQ(f.AwardList.items[0], kAddAwardEntry);
    EXPECT_EQ(f.AwardList.count(), 27);
    for (int i = 0; i < 3; ++i) LoadAwards(*a.t);
    EXPECT_EQ(f.PlayerStat.items.size(), 8u);
    EXPECT_EQ(f.IndexPage.items.size(), 10u);
    EXPECT_EQ(f.PlayerStat.text, "score");

    EXPECT_EQ(CriteriaTerm("weapon : kar98k_mp"), "[Kkar98k_mp]");
    EXPECT_EQ(CriteriaTerm("objective : bomb_plant"), "[bomb_plant]");
    EXPECT_EQ(CriteriaTerm("Suicides"), "[Suicides]");
}

TEST(AwardsEditor, TicksBuildTheCriteriaInListOrder) {
    Awards a;
    MainForm& f = a.f;
    f.ListCriteria.setChecked(a.item("objective : bomb_plant"), true);
    f.ListCriteria.setChecked(a.item("map : mp_carentan"), true);
    EXPECT_EQ(f.AwardCriteria.caption, "[Kmp_carentan] + [bomb_plant]");
    f.ListCriteria.setChecked(a.item("Weapon Type : Riflemen (bolt action)"), true);
    EXPECT_FALSE(f.ListCriteria.isChecked(a.item("Weapon Type : Riflemen (bolt action)")));
    EXPECT_EQ(f.AwardCriteria.caption, "[Kmp_carentan] + [bomb_plant]");
    f.ListCriteria.setChecked(a.item("objective : bomb_plant"), false);
    f.ListCriteria.setChecked(a.item("map : mp_carentan"), false);
    EXPECT_EQ(f.AwardCriteria.caption, "");
}

TEST(AwardsEditor, ChoosingAnAwardShowsIt) {
    Awards a;
    MainForm& f = a.f;
    EXPECT_FALSE(f.DelAward.enabled);
    a.select("Psycho");
    EXPECT_TRUE(f.DelAward.enabled);
    EXPECT_EQ(f.AwardTitle.text, "Psycho");
    EXPECT_EQ(f.AwardNumber.text, "5");
    EXPECT_EQ(f.AwardText.text, "Top player beating someone to death");
    EXPECT_EQ(f.AwardCriteria.caption, "[KClub]");   // matches no item: kept as read
    a.select("Bomb expert");
    EXPECT_EQ(f.AwardCriteria.caption, "[bomb_plant] + [bomb_defuse]");
    EXPECT_TRUE(f.ListCriteria.isChecked(a.item("objective : bomb_plant")));
    a.select(kAddAwardEntry);
    EXPECT_FALSE(f.DelAward.enabled);
    EXPECT_EQ(f.AwardTitle.text, "");
    EXPECT_EQ(f.AwardCriteria.caption, "");
}

TEST(AwardsEditor, SaveReplacesInPlaceDropsCommentsAndAppendsNewTitles) {
    Awards a("// my awards\r\nOld;3;four fields;[frags]\r\n\r\nNoob;5;Top;[Kshotgun_mp];0\r\nLast;1;x;[death]\r\n");
    MainForm& f = a.f;
    a.select("Noob");
    f.AwardNumber.setText("10");
    f.AwardSave.press();
    EXPECT_EQ(Lines(a.file()), (std::vector<std::string>{"Old;3;four fields;[frags];0", "Noob;10;Top;[Kshotgun_mp];0",
                                                         "Last;1;x;[death]"}));
    EXPECT_EQ(f.AwardTitle.text, "");   // refreshed

    // A new title for a loaded award: the old line goes, the new one comes last.
    a.select("Old");
    f.AwardTitle.setText("Brand new");
    f.AwardText.setText("two\r\nlines");
    f.AwardShowLessEq0Award.setValue(1);
    f.AwardSave.press();
    EXPECT_EQ(Lines(a.file()), (std::vector<std::string>{"Noob;10;Top;[Kshotgun_mp];0", "Last;1;x;[death];0",
                                                         "Brand new;3;two<br>lines;[frags];1"}));

    // A title matching another line in lower case with blanks overwrites that line, whatever is selected.
    a.select("Last");
    f.AwardTitle.setText(" noob ");
    f.AwardSave.press();
    EXPECT_EQ(Lines(a.file())[0], " noob ;1;x;[death];0");
    EXPECT_EQ(Lines(a.file()).size(), 3u);

    // "....Add Award...." and an empty title: written back unchanged, nothing added.
    const std::string before = a.file();
    a.select(kAddAwardEntry);
    f.AwardSave.press();
    EXPECT_EQ(a.file(), before);
}

TEST(AwardsEditor, SaveRefusesASeparatorOrALineBreak) {
    Awards a;
    MainForm& f = a.f;
    const std::string before = a.file();
    for (auto [title, number, text] : {std::tuple{"A;B", "5", "x"}, std::tuple{"A", "5;", "x"},
                                       std::tuple{"A", "5", "x;y"}, std::tuple{"A\rB", "5", "x"},
                                       std::tuple{"A", "5", "x\ny"}}) {
        f.AwardTitle.setText(title);
        f.AwardNumber.setText(number);
        f.AwardText.setText(text);
        f.AwardSave.press();
        EXPECT_EQ(a.file(), before) << title << number << text;
    }
    EXPECT_EQ(a.t.host.boxes.size(), 5u);
    EXPECT_EQ(a.t.host.boxes[0].prompt, kAwardFieldRefused);
}

TEST(AwardsEditor, RemoveCountsCommentLinesAsEntries) {
    Awards a("First;5;a;[frags];0\r\n//x;y\r\n\r\nThird;5;c;[death];0\r\nFourth;5;d;[round];0\r\n");
    MainForm& f = a.f;
    EXPECT_EQ(f.AwardList.items, (std::vector<std::string>{kAddAwardEntry, "First", "//x", "Third", "Fourth"}));
    a.select("Third");
    a.t.host.answers = {vbYes};
    f.DelAward.press();
    EXPECT_EQ(Lines(a.file()), (std::vector<std::string>{"First;5;a;[frags];0", "//x;y", "Fourth;5;d;[round];0"}));
    EXPECT_FALSE(f.DelAward.enabled);
    EXPECT_EQ(f.AwardTitle.text, "");
    EXPECT_EQ(f.AwardList.count(), 4);
}

TEST(AwardsEditor, AFileWithLinuxOrOldMacLineEndsIsReadLineByLine) {
    for (const char* end : {"\n", "\r"}) {
        std::string content;
        for (const std::string& line : DefaultAwardLines()) content += line + end;
        Awards a(content);
        MainForm& f = a.f;
        EXPECT_EQ(f.AwardList.count(), 27) << testing::PrintToString(end);
        a.select("Psycho");
        EXPECT_EQ(f.AwardText.text, "Top player beating someone to death");
        EXPECT_EQ(f.AwardCriteria.caption, "[KClub]");
        // "Remove" takes that award out and writes the others back, each line ended by CR LF.
        a.t.host.answers = {vbYes};
        f.DelAward.press();
        std::vector<std::string> kept = DefaultAwardLines();
        kept.erase(kept.begin() + 11);
        EXPECT_EQ(a.file(), JoinCrLf(kept));
        EXPECT_EQ(f.AwardList.count(), 26);
    }
}

// "Remove" asks first, naming the award, No the default button (it removed the award at once, without a line); No
// and the automatic answer change nothing and say so; Yes says what went.
TEST(AwardsEditor, RemoveAsksFirst) {
    const std::string mine = "Mine;5;a;[frags];0\r\nOurs;3;b;[death];1\r\n";
    Awards a(mine);
    MainForm& f = a.f;
    const std::string path = AwardsFilePath(*a.t);
    a.select("Ours");
    f.DelAward.press();
    ASSERT_EQ(a.t.host.boxes.size(), 1u);
    EXPECT_EQ(a.t.host.boxes[0].prompt, "Remove the award \"Ours\" for good?");
    EXPECT_EQ(a.t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
    EXPECT_EQ(a.t.host.boxes[0].title, "Remove award");
    EXPECT_EQ(a.file(), mine);
    EXPECT_EQ(f.AwardList.count(), 3);
    EXPECT_EQ(f.AwardList.listIndex, 2);   // the editor keeps what it shows
    EXPECT_EQ(f.AwardTitle.text, "Ours");
    EXPECT_TRUE(f.DelAward.enabled);
    EXPECT_NE(a.t.file("Console.txt").find("Remove award : cancelled, the award \"Ours\" is kept\r\n"),
              std::string::npos);

    a.t->AutomaticMode = true;
    f.DelAward.press();
    EXPECT_EQ(a.file(), mine);
    EXPECT_NE(a.t.file("Console.txt").find("Remove the award \"Ours\" for good? 260 Remove award\r\n"),
              std::string::npos);
    a.t->AutomaticMode = false;

    a.t.host.answers = {vbYes};
    f.DelAward.press();
    EXPECT_EQ(a.file(), "Mine;5;a;[frags];0\r\n");
    EXPECT_EQ(f.AwardList.count(), 2);
    EXPECT_NE(a.t.file("Console.txt").find("Remove award : the award \"Ours\" is removed from " + path + "\r\n"),
              std::string::npos);
}

// "Restore defaults" asks first with No as the default button (Enter removed the admin's own awards); No, and the
// automatic answer, keep the file; Yes says how many awards the file held and that the defaults replace them.
TEST(AwardsEditor, RestoreDefaultsAsksFirst) {
    const std::string mine = "Mine;5;a;[frags];0\r\n// a note\r\nOurs;3;b;[death];1\r\n";
    Awards a(mine);
    const std::string path = AwardsFilePath(*a.t);
    a.t.host.answers.push_back(vbNo);
    a.f.DefaultAwards.press();
    EXPECT_EQ(a.file(), mine);
    EXPECT_NE(a.t.file("Console.txt").find("Restore defaults awards : cancelled, the awards are kept\r\n"),
              std::string::npos);

    a.t->AutomaticMode = true;
    a.f.DefaultAwards.press();
    EXPECT_EQ(a.file(), mine);
    EXPECT_NE(a.t.file("Console.txt").find("All your current awards will be lost. Are you sure ? 260 Restore "
                                           "defaults awards\r\n"),
              std::string::npos);
    a.t->AutomaticMode = false;

    a.t.host.answers.push_back(vbYes);
    a.f.DefaultAwards.press();
    EXPECT_EQ(a.file(), JoinCrLf(DefaultAwardLines()));
    EXPECT_EQ(a.f.AwardList.count(), 27);
    EXPECT_NE(a.t.file("Console.txt").find("Restore defaults awards : the 2 awards of " + path +
                                           " are replaced by the 26 default awards\r\n"),
              std::string::npos)
        << a.t.file("Console.txt");
    ASSERT_EQ(a.t.host.boxes.size(), 2u);
    for (const auto& box : a.t.host.boxes) {
        EXPECT_EQ(box.prompt, "All your current awards will be lost. Are you sure ?");
        EXPECT_EQ(box.buttons, vbYesNo | vbDefaultButton2);
        EXPECT_EQ(box.title, "Restore defaults awards");
    }
}
