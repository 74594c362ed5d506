// Start-up and shut-down: the command line, the first start in an empty folder, the steps of the load step, the
// close sequence (idle, unattended, during a job), File > Exit, the switches a and b, and the profiles menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "base/console.h"
#include "base/configlists.h"
#include "base/ini.h"
#include "app/startup.h"
#include "dbtab/createdb.h"
#include "dbtab/dbmode.h"
#include "settings/logsource.h"
#include "settings/profile.h"
#include "settings/profilesmenu.h"
#include "store/db.h"
#include "store/schema.h"
#include "support/testing.h"
#include "compile_fixture.h"

namespace fs = std::filesystem;

namespace hm {
namespace {

// A scripted host whose next yield runs an action: the user acting while a job yields to the message loop.
class YieldingHost : public test::ScriptedHost {
public:
    std::function<void()> onNextYield;
    void DoEvents() override {
        ScriptedHost::DoEvents();
        if (onNextYield) {
            auto action = std::move(onNextYield);
            onNextYield = nullptr;
            action();
        }
    }
};

struct Program {
    test::TempDir dir;
    YieldingHost host;
    std::unique_ptr<App> app;
    std::vector<std::string> splashTexts;   // every text the splash window showed, in order
    explicit Program(bool makeFolders = false) {
        if (makeFolders)
            for (const std::string& f : DataFolders()) fs::create_directories(dir.path() / f);
        app = std::make_unique<App>(host, dir.str());
        WireHandlers(*app);
        app->frmSplash.onChanged = [this](Control& c) {
            if (&c == &app->frmSplash.StartupInfo) splashTexts.push_back(app->frmSplash.StartupInfo.caption);
        };
    }
    App& operator*() { return *app; }
    App* operator->() { return app.get(); }
    bool exists(const std::string& rel) const { return fs::exists(dir.path() / rel); }
    std::string file(const std::string& rel) const { return test::ReadFile(dir.path() / rel); }
    bool shown(const std::string& text) const {
        return std::find(splashTexts.begin(), splashTexts.end(), text) != splashTexts.end();
    }
    // A profile file of that name holding only its database path: an unattended run needs its profile.
    void profile(const std::string& name) const {
        test::WriteFile(dir.path() / "profiles" / (name + ".ini"),
                        "[General]\r\nDataPath=" + (dir.path() / "database" / "temp.mdb").string() + "\r\n");
    }
};

// ---- command line ----

TEST(StartupCommandLine, Switches) {
    struct Case {
        const char* line;
        const char* profile;
        bool automatic, hide;
    };
    const Case cases[] = {
        {"", "Default", false, false},
        {"/a Weekly", "Weekly", true, false},
        {"/aWeekly", "eekly", true, false},            // the name starts at the third character
        {"/a", "Default", true, false},
        {"/a   ", "Default", true, false},
        {"/A  Weekly  ", "Weekly", true, false},
        {"/a One /a Two", "Two", true, false},         // the last "a" names the profile
        {"/a One /a", "Default", true, false},         // ... even when it names none
        {"/b", "Default", false, true},
        {"/B", "Default", false, true},
        {"/a Weekly /b", "Weekly", true, true},
        {"/b /a Weekly", "Weekly", true, true},
        {"/a Weekly/b", "Weekly", true, true},
        {"/a /b", "Default", true, true},
        {"stats.exe /a Weekly", "Weekly", true, false}, // text before the first "/" is no switch
        {"a Weekly", "Default", false, false},
        {"//a Weekly", "Weekly", true, false},          // an empty piece is ignored
        {"/x /c Weekly", "Default", false, false},
        {"/a My Profile", "My Profile", true, false},
    };
    for (const Case& c : cases) {
        CommandLineSwitches sw = ReadCommandLine(c.line);
        EXPECT_EQ(sw.profileName, c.profile) << c.line;
        EXPECT_EQ(sw.automatic, c.automatic) << c.line;
        EXPECT_EQ(sw.hide, c.hide) << c.line;
    }
    char p0[] = "hollowmere", p1[] = "/a", p2[] = "My Profile", p3[] = "/b";
    char* argv[] = {p0, p1, p2, p3, nullptr};
    EXPECT_EQ(CommandLineText(4, argv), "/a My Profile /b");
    EXPECT_EQ(CommandLineText(1, argv), "");
}

TEST(StartupCommandLine, WindowsOnlyWhereSomeoneCanSeeThem) {
    struct Case {
        const char *line, *display, *wayland, *platform;
        bool withoutWindows;
    };
    const Case cases[] = {
        {"/a Weekly", nullptr, nullptr, nullptr, true},            // cron, a service
        {"/a Weekly", "", "", "", true},                           // empty variables name no display
        {"/a Weekly", nullptr, nullptr, "offscreen", true},
        {"/a Weekly", nullptr, nullptr, "minimal", true},
        {"/a Weekly", ":0", nullptr, nullptr, false},              // an unattended run someone may watch
        {"/a Weekly", nullptr, "wayland-0", nullptr, false},
        {"/a Weekly", nullptr, nullptr, "vnc", false},             // a platform that draws somewhere
        {"", nullptr, nullptr, nullptr, false},                    // the window program, even offscreen
        {"/b", nullptr, nullptr, nullptr, false},                  // resident with the scheduler
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunsWithoutWindows(c.line, c.display, c.wayland, c.platform), c.withoutWindows)
            << c.line << " " << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.platform ? c.platform : "-");
}

// ---- first start ----

TEST(StartupLoad, FirstStartInAnEmptyFolderUnattended) {
    Program p;
    int jobs = 0;
    p->frmMain.GoButton.Click = [&] {
        ++jobs;
        EXPECT_TRUE(p->AutomaticMode);
        EXPECT_TRUE(p->UiEnabled);
    };
    p.profile("Default");
    const std::string profile = p.file("profiles/Default.ini");
    EXPECT_FALSE(Main(*p, "/a Default"));
    EXPECT_EQ(jobs, 1);

    for (const std::string& f : DataFolders()) EXPECT_TRUE(fs::is_directory(p.dir.path() / f)) << f;
    for (const char* f : {"maps.cfg", "LocationsAndWeights.cfg", "WeaponsAndWeights.cfg", "gametype.cfg",
                          "objectives.cfg", "AllAwards.cfg", "AdditionalSkill.cfg"})
        EXPECT_TRUE(p.exists(std::string("config/") + f)) << f;
    EXPECT_TRUE(p.exists("language/English.ini"));
    EXPECT_TRUE(p.exists("profiles/HTMLHeader.TXT"));
    EXPECT_EQ(p.file("profiles/Default.ini"), profile);   // an unattended run saves nothing
    EXPECT_FALSE(p.exists("profiles/Default.bak"));

    // The program ended, every window unloaded, with the job's status.
    EXPECT_TRUE(p.host.quitRequested);
    EXPECT_EQ(p.host.quitStatus, 0);
    EXPECT_FALSE(p->frmMain.loaded);
    EXPECT_FALSE(p->frmSplash.loaded);
    EXPECT_FALSE(p->Style.loaded);
    EXPECT_TRUE(p.host.boxes.empty());

    // Every step named on the splash window, in order (it opens showing "Starting").
    std::vector<std::string> steps{"Adding awards", "Loading configs.", "loading old language files",
                                   "saving language files", "Getting language stuff"};
    auto at = p.splashTexts.begin();
    for (const std::string& s : steps) {
        at = std::find(at, p.splashTexts.end(), s);
        EXPECT_NE(at, p.splashTexts.end()) << s << " in " << ::testing::PrintToString(p.splashTexts);
        if (at == p.splashTexts.end()) break;
    }
    EXPECT_TRUE(p.shown("Loading configs.........."));   // one dot per step, four from the profile load
    EXPECT_FALSE(p.shown("Saving to ini"));
}

TEST(StartupLoad, ControlsAfterTheLoadStep) {
    Program p(true);
    frmMain_Form_Load(*p, "");
    MainForm& f = p->frmMain;
    EXPECT_EQ(f.tag, "Default");
    EXPECT_FALSE(p->AutomaticMode);
    EXPECT_EQ(f.caption, "Hollowmere V 1.0 Build 239  Profile: Default.ini");
    ASSERT_EQ(f.AwardNumber.items.size(), 75u);
    EXPECT_EQ(f.AwardNumber.items.front(), "1");
    EXPECT_EQ(f.AwardNumber.items.back(), "75");
    EXPECT_EQ(f.AwardNumber.text, "5");
    EXPECT_EQ(p->Crypt.CryptSkillPerRound, "SkillPerRound");
    EXPECT_EQ(p->JetProvider, "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=4;");
    EXPECT_EQ(f.ListeLanguage.items, std::vector<std::string>{"English"});
    EXPECT_EQ(f.SSMainTab.tab, 0);
    // Unlocked, with the scheduler running; the splash window gone; the style window loaded and hidden.
    EXPECT_TRUE(p->UiEnabled);
    EXPECT_TRUE(f.Timer1.enabled);
    EXPECT_TRUE(f.GoButton.enabled);
    EXPECT_FALSE(p->frmSplash.loaded);
    EXPECT_TRUE(p->Style.loaded);
    EXPECT_FALSE(p->Style.visible);
    EXPECT_EQ(p->Style.Police.items.size(), 6u);
    EXPECT_EQ(p->Style.Police.text, "Font");
    EXPECT_EQ(p->Style.BgPic.text, p->BackDropFile);
    // Local log source and local output: the browse buttons are off.
    EXPECT_FALSE(f.Logconnect.enabled);
    EXPECT_FALSE(f.Outconnect.enabled);
}

TEST(StartupLoad, ExitAlreadyRequestedEndsAtOnce) {
    Program p(true);
    p->ExitRequested = true;
    frmMain_Form_Load(*p, "");
    EXPECT_TRUE(p.host.quitRequested);
    EXPECT_FALSE(p->frmMain.loaded);
    EXPECT_FALSE(p.exists("language/English.ini"));
}

TEST(StartupLoad, LegacyListFilesMovedAside) {
    Program p(true);
    test::WriteFile(p.dir / "config/weapon.cfg", "old weapons\r\n");
    test::WriteFile(p.dir / "config/weapon.bak", "older backup\r\n");
    MoveLegacyListFiles(*p);
    EXPECT_FALSE(p.exists("config/weapon.cfg"));
    EXPECT_EQ(p.file("config/weapon.bak"), "old weapons\r\n");
    EXPECT_FALSE(p.exists("config/location.bak"));

    test::WriteFile(p.dir / "config/location.cfg", "old locations\r\n");
    MoveLegacyListFiles(*p);
    EXPECT_FALSE(p.exists("config/location.cfg"));
    EXPECT_EQ(p.file("config/location.bak"), "old locations\r\n");
}

TEST(StartupLoad, NameListsReadWithADotPerLine) {
    Program p(true);
    test::WriteFile(p.dir / "config/banned.cfg", "cheater\r\n^1lamer\r\n");
    test::WriteFile(p.dir / "config/filter.cfg", "friend\r\n");
    frmMain_Form_Load(*p, "");
    EXPECT_EQ(p->frmMain.ListBan.items, (std::vector<std::string>{"cheater", "^1lamer"}));
    EXPECT_EQ(p->frmMain.ListFilter.items, (std::vector<std::string>{"friend"}));
    EXPECT_TRUE(p.shown("Loading configs...."));   // three lines, then one more dot
}

TEST(StartupLoad, DefaultFilesThatExistAreNotTouched) {
    Program p(true);
    test::WriteFile(p.dir / "config/maps.cfg", "mp_mine\r\n");
    test::WriteFile(p.dir / "language/French.INI", "[General]\r\n");
    frmMain_Form_Load(*p, "");
    EXPECT_EQ(p.file("config/maps.cfg"), "mp_mine\r\n");
    EXPECT_TRUE(p.exists("config/gametype.cfg"));
    // A language file is there already: no English file is made; the file is listed by its name as it stands.
    EXPECT_FALSE(p.exists("language/English.ini"));
    EXPECT_FALSE(p.shown("saving language files"));
    EXPECT_EQ(p->frmMain.ListeLanguage.items, std::vector<std::string>{"French.INI"});
}

// The ticks show which logs of the folder shown the list names, as the Compile job finds an entry's files, and
// setting them changes nothing of the list.
TEST(StartupLoad, TickingTheLogList) {
    Program p(true);
    MainForm& f = p->frmMain;
    const fs::path logs = p.dir / "logs";
    test::WriteFile(logs / "games_mp.log", "x");
    test::WriteFile(logs / "other.log", "x");
    f.lbLocalLogFileDir.path = logs.string();
    const std::string d = logs.string() + "/";
    struct Case {
        std::string allLogFiles;
        bool remote;
        std::vector<bool> ticks;   // games_mp.log, other.log
    };
    const Case cases[] = {
        {d + "games_mp.log;", false, {true, false}},
        {d + "games_mp.log", false, {true, false}},                  // the last entry needs no final ";"
        {"/elsewhere/games_mp.log;", false, {false, false}},         // a log of that name in another folder
        {"/a/x.log;" + d + "other.log;/b/y.log", false, {false, true}},
        {d + "Games_MP.log;", false, {true, false}},                 // names match without regard to case
        {d + "*.log;", false, {true, true}},                         // a wildcard names every log it matches
        {d + "g*;/c/z.log", false, {true, false}},
        {logs.string() + "/../logs/other.log;", false, {false, true}},
        {"games_mp.log;", false, {false, false}},                    // no folder: nothing in the folder shown
        {d + "games_mp.log;", true, {false, false}},                 // a remote list ticks nothing locally
        {"", false, {false, false}},
    };
    for (const Case& c : cases) {
        f.Loglist.clear();
        for (const char* item : {"games_mp.log", "other.log"}) f.Loglist.addItem(item);
        f.AllLogFiles.text = c.allLogFiles;
        f.LogToRemote.value = c.remote;
        f.LogToLocaL.value = !c.remote;
        ShowLogListTicks(*p);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(f.Loglist.isChecked(i), c.ticks[i]) << c.allLogFiles << " item " << i;
        EXPECT_EQ(f.AllLogFiles.text, c.allLogFiles);
    }
}

TEST(StartupLoad, DatabaseListFolder) {
    EXPECT_EQ(DatabaseListFolder("/opt/hm", ""), "/opt/hm/database");
    EXPECT_EQ(DatabaseListFolder("/opt/hm", "/d/stats/cod.mdb"), "/d/stats/");
    EXPECT_EQ(DatabaseListFolder("/opt/hm", "/d/stats/cod.MDB"), "/d/stats/cod.MDB");   // ".mdb" in exact case
    EXPECT_EQ(DatabaseListFolder("/opt/hm", "cod.mdb"), "cod.mdb");
    EXPECT_EQ(DatabaseListFolder("/opt/hm", "/d/stats"), "/d/stats");
}

TEST(StartupLoad, DriveOfAFolder) {
    std::vector<std::string> drives{"/", "/mnt/data", "/mnt/data2"};
    EXPECT_EQ(DriveOf(drives, "/home/x"), "/");
    EXPECT_EQ(DriveOf(drives, "/mnt/data/logs"), "/mnt/data");
    EXPECT_EQ(DriveOf(drives, "/mnt/data2"), "/mnt/data2");
    EXPECT_EQ(DriveOf(drives, "/mnt/database"), "/");
    EXPECT_EQ(DriveOf(drives, ""), "/");
}

TEST(StartupLoad, OutputPathGetsItsSeparator) {
    Program p(true);
    test::WriteFile(p.dir / "profiles/Default.ini",
                    "[General]\r\nDataPath=\r\n[OutputFolder]\r\nOutStatToLocal=True\r\nlbOutToLocalDir=" +
                        (p.dir / "out").string() + "\r\n");
    frmMain_Form_Load(*p, "");
    EXPECT_TRUE(EndsWith(p->frmMain.Output_Path.text, "/")) << p->frmMain.Output_Path.text;
}

TEST(StartupLoad, RemoteOutputCopiesTheRemoteFolder) {
    Program p(true);
    test::WriteFile(p.dir / "profiles/Default.ini",
                    "[General]\r\nDataPath=\r\n[OutputFolder]\r\nOutStatToLocal=False\r\nRemoteOutputPath=/www\r\n");
    frmMain_Form_Load(*p, "");
    MainForm& f = p->frmMain;
    ASSERT_TRUE(f.OutStatToRemote.value);
    EXPECT_EQ(f.Output_Path.text, f.RemoteOutputPath.text + (EndsWith(f.RemoteOutputPath.text, "/") ? "" : "/"));
    EXPECT_TRUE(f.Outconnect.enabled);
}

// ---- the switch b ----

TEST(StartupResident, SwitchBHidesAndSavesAtOnce) {
    Program p(true);
    EXPECT_TRUE(Main(*p, "/b"));   // waits for events: the scheduler runs
    EXPECT_TRUE(p->frmMain.loaded);
    EXPECT_FALSE(p->frmMain.visible);
    EXPECT_TRUE(p->ResidentMode);
    EXPECT_TRUE(p->frmMain.Timer1.enabled);
    EXPECT_TRUE(p->UiEnabled);
    EXPECT_FALSE(p->frmSplash.loaded);
    EXPECT_FALSE(p->Style.loaded);
    EXPECT_TRUE(p.exists("profiles/Default.ini"));
    EXPECT_TRUE(p.exists("language/English.ini"));
    EXPECT_TRUE(p.shown("Saving to ini"));
    EXPECT_FALSE(p.host.quitRequested);
}

// An unattended run of a profile that does not exist (a misspelt name): no job runs, the run says which file it
// looked for and ends with status 1, and nothing is written for that name. The program's own folders and files
// are made as on any first start.
TEST(StartupUnattended, AProfileThatDoesNotExistIsNamedAndNothingRuns) {
    for (const char* name : {"NoSuch", "Default"}) {
        SCOPED_TRACE(name);
        Program p;
        p.profile("Nightly");
        int jobs = 0;
        p->frmMain.GoButton.Click = [&] { ++jobs; };
        EXPECT_FALSE(Main(*p, std::string("/a ") + name));
        EXPECT_EQ(jobs, 0);
        EXPECT_TRUE(p.host.quitRequested);
        EXPECT_EQ(p.host.quitStatus, 1);
        const std::string line = "The profile " + std::string(name) + " does not exist : " +
                                 (p.dir.path() / "profiles" / (std::string(name) + ".ini")).string() +
                                 " is not there, so nothing is compiled";
        EXPECT_NE(p.file("Console.txt").find(line + "\r\n"), std::string::npos) << p.file("Console.txt");
        EXPECT_NE(p.file("Warnings.txt").find(line + "\r\n"), std::string::npos);
        std::vector<std::string> profiles;
        for (const auto& e : fs::directory_iterator(p.dir / "profiles")) profiles.push_back(e.path().filename().string());
        EXPECT_EQ(profiles, std::vector<std::string>{"Nightly.ini"});
        EXPECT_TRUE(p.exists("config/maps.cfg"));
        EXPECT_TRUE(p.host.boxes.empty());
    }
}

// Permanent mode with no database chosen (a profile saved after "Delete Database"): the start-up's unlock leaves
// Compile disabled, and so does every later unlock, until a database is chosen.
TEST(StartupLoad, PermanentModeWithoutADatabaseKeepsCompileDisabled) {
    Program p(true);
    test::WriteFile(p.dir / "profiles" / "Default.ini", "[General]\r\nDataPath=\r\n[Database]\r\noptUseTempDb=0\r\n");
    frmMain_Form_Load(*p, "");
    MainForm& f = p->frmMain;
    ASSERT_TRUE(f.optUsePermDb.value);
    EXPECT_TRUE(p->UiEnabled);
    EXPECT_FALSE(f.GoButton.enabled);
    EnableControls(*p, false);   // as a browse, a console command or a merge locks and unlocks
    EnableControls(*p, true);
    EXPECT_FALSE(f.GoButton.enabled);
    test::WriteFile(p.dir / "database" / "stats.mdb", "x");
    f.Datapath.setText((p.dir / "database" / "stats.mdb").string());
    EnableControls(*p, true);
    EXPECT_TRUE(f.GoButton.enabled);
    f.optUseTempDb.setValue(true);   // the temporary mode makes its own database
    EXPECT_TRUE(f.GoButton.enabled);
}

TEST(StartupResident, UnattendedAndHiddenSavesNothing) {
    Program p(true);
    p.profile("Weekly");
    const std::string profile = p.file("profiles/Weekly.ini");
    int jobs = 0;
    p->frmMain.GoButton.Click = [&] { ++jobs; };
    EXPECT_FALSE(Main(*p, "/a Weekly /b"));
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(p->frmMain.tag, "Weekly");
    EXPECT_EQ(p.file("profiles/Weekly.ini"), profile);
    EXPECT_FALSE(p.exists("profiles/Weekly.bak"));
    EXPECT_FALSE(p.exists("profiles/Default.ini"));
    EXPECT_FALSE(p.shown("Saving to ini"));
    EXPECT_TRUE(p.host.quitRequested);
}

// ---- unattended runs: exit status ----

TEST(StartupUnattended, ExitStatusFollowsTheJob) {
    {
        Program p(true);
        p.profile("Default");
        p->frmMain.GoButton.Click = [&] { p->ExitStatus = 2; };
        EXPECT_FALSE(Main(*p, "/a Default"));
        EXPECT_EQ(p.host.quitStatus, 2);
    }
    {
        // An error that no step checks for: a console and a warnings line, a non-zero status, no crash.
        Program p(true);
        p.profile("Default");
        p->frmMain.GoButton.Click = [] { throw std::runtime_error("disk full"); };
        EXPECT_FALSE(Main(*p, "/a Default"));
        EXPECT_NE(p.host.quitStatus, 0);
        EXPECT_NE(p.file("Console.txt").find("Error during the Compile job : disk full"), std::string::npos);
        EXPECT_NE(p.file("Warnings.txt").find("disk full"), std::string::npos);
        EXPECT_FALSE(p->frmMain.loaded);
    }
}

TEST(StartupUnattended, NoBoxWaitsDuringALockedClose) {
    // In automatic mode the close question goes to the console and takes the answer No.
    Program p(true);
    frmMain_Form_Load(*p, "/a Default");
    EnableControls(*p, false);
    EXPECT_EQ(frmMain_Form_Unload(*p), 1);
    EXPECT_TRUE(p.host.boxes.empty());
    EXPECT_NE(p->frmMain.Consol.text.find("Exiting now will probably cause a crash"), std::string::npos);
}

// ---- the close sequence ----

TEST(StartupClose, IdleSavesLanguageAndProfile) {
    Program p(true);
    frmMain_Form_Load(*p, "");
    p->frmMain.setVisible(true);
    fs::remove(p.dir / "language/English.ini");
    EXPECT_EQ(frmMain_Form_Unload(*p), 0);
    EXPECT_TRUE(p.exists("profiles/Default.ini"));
    EXPECT_TRUE(p.exists("language/English.ini"));
    EXPECT_EQ(p->HeaderFile, (p.dir / "profiles/HTMLHeader.TXT").string());
    EXPECT_TRUE(p.shown("Saving to ini"));
    EXPECT_FALSE(p->frmMain.loaded);
    EXPECT_FALSE(p->frmMain.visible);
    EXPECT_FALSE(p->frmSplash.loaded);
    EXPECT_FALSE(p->Style.loaded);
    EXPECT_TRUE(p.host.quitRequested);
    EXPECT_EQ(p.host.quitStatus, 0);
    EXPECT_TRUE(p.host.boxes.empty());
}

TEST(StartupClose, EmptyTagSavesOnlyTheDefaultProfile) {
    Program p(true);
    frmMain_Form_Load(*p, "");
    fs::remove(p.dir / "language/English.ini");
    p->HeaderFile = "/kept";
    p->frmMain.tag = "";
    frmMain_Form_Unload(*p);
    EXPECT_TRUE(p.exists("profiles/Default.ini"));
    EXPECT_FALSE(p.exists("language/English.ini"));
    EXPECT_EQ(p->HeaderFile, "/kept");
}

TEST(StartupClose, NamedProfileHeaderFile) {
    Program p(true);
    frmMain_Form_Load(*p, "/b /a Weekly");
    // Automatic: nothing was saved by the switch b; a close now (as File > Exit) saves nothing either.
    p->AutomaticMode = false;
    frmMain_Form_Unload(*p);
    EXPECT_EQ(p->HeaderFile, (p.dir / "profiles/WeeklyHTMLHeader.TXT").string());
    EXPECT_TRUE(p.exists("profiles/Weekly.ini"));
}

TEST(StartupClose, DuringAJobAsksAndNoKeepsItRunningThenYesEnds) {
    Program p(true);
    frmMain_Form_Load(*p, "");
    p->frmMain.setVisible(true);
    bool jobEnded = false;
    int cancel = -1;
    // A job that locks the window and yields; the user closes the window during the yield.
    p->frmMain.GoButton.Click = [&] {
        EnableControls(*p, false);
        p.host.DoEvents();
        jobEnded = true;
        EnableControls(*p, true);
    };
    p.host.answers = {vbNo};
    p.host.onNextYield = [&] { cancel = frmMain_Form_Unload(*p); };
    p->frmMain.GoButton.press();
    ASSERT_EQ(p.host.boxes.size(), 1u);
    EXPECT_EQ(p.host.boxes[0].prompt, "Exiting now will probably cause a crash\r\nDo you wish to quit?");
    EXPECT_EQ(p.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);   // Enter answers No: the job goes on
    EXPECT_EQ(p.host.boxes[0].title, "Hollowmere");
    EXPECT_EQ(cancel, 1);
    EXPECT_TRUE(jobEnded);                      // No: the job went on
    EXPECT_TRUE(p->frmMain.loaded);
    EXPECT_TRUE(p->frmMain.visible);
    EXPECT_TRUE(p->ExitRequested);
    EXPECT_FALSE(p.host.quitRequested);
    EXPECT_FALSE(p.exists("profiles/Default.ini"));

    jobEnded = false;
    p.host.answers = {vbYes};
    p.host.onNextYield = [&] { cancel = frmMain_Form_Unload(*p); };
    p->frmMain.GoButton.press();
    EXPECT_EQ(p.host.boxes.size(), 2u);
    EXPECT_TRUE(p.host.quitRequested);          // Yes: the program ends at once, with a failure status
    EXPECT_NE(p.host.quitStatus, 0);
    EXPECT_FALSE(p.exists("profiles/Default.ini"));   // nothing saved
    EXPECT_FALSE(p.shown("Saving to ini"));
}

TEST(StartupClose, FileExitUnloadsTheStyleWindowEvenWhenTheCloseIsCalledOff) {
    Program p(true);
    frmMain_Form_Load(*p, "");
    ASSERT_TRUE(p->Style.loaded);
    EnableControls(*p, false);
    p.host.answers = {vbNo};
    p->frmMain.exit.Click();
    EXPECT_TRUE(p->frmMain.loaded);
    EXPECT_FALSE(p->Style.loaded);
    EXPECT_FALSE(p.host.quitRequested);

    EnableControls(*p, true);
    p->frmMain.exit.Click();
    EXPECT_FALSE(p->frmMain.loaded);
    EXPECT_TRUE(p.host.quitRequested);
}

TEST(StartupSplash, KeyOrClickUnloads) {
    Program p(true);
    ShowSplash(*p);
    EXPECT_TRUE(p->frmSplash.loaded && p->frmSplash.visible);
    EXPECT_EQ(p->frmSplash.StartupInfo.caption, "Starting");
    EXPECT_EQ(p->frmSplash.lblVersion.caption, "Version 1.0.239");
    p->frmSplash.Frame1.Click();
    EXPECT_FALSE(p->frmSplash.loaded);
    ShowSplash(*p);
    frmSplash_Form_KeyPress(*p);
    EXPECT_FALSE(p->frmSplash.visible);
}

// ---- the profiles menu ----

std::vector<std::string> MenuCaptions(const App& app) {
    std::vector<std::string> r;
    for (const auto& item : app.frmMain.mnuFilesList) r.push_back(item->caption);
    return r;
}

TEST(ProfilesMenu, ListsIniFilesInNameOrderAndTicksTheCurrentOne) {
    test::TestApp t;
    App& app = *t;
    for (const char* f : {"Weekly.ini", "Default.ini", "Default.bak", "HTMLHeader.TXT", "Upper.INI", "daily.ini"})
        test::WriteFile(t.dir / "profiles" / f, "[General]\r\nDataPath=x\r\n");
    app.frmMain.tag = "Weekly";
    RefreshProfilesMenu(app);
    EXPECT_EQ(MenuCaptions(app), (std::vector<std::string>{"-", "daily", "Default", "Weekly"}));
    EXPECT_FALSE(app.frmMain.mnuFilesList[1]->checked);
    EXPECT_TRUE(app.frmMain.mnuFilesList[3]->checked);
    EXPECT_TRUE(app.frmMain.mnuFilesList[0]->visible);
    // Rebuilding gives the same items, once each.
    RefreshProfilesMenu(app);
    EXPECT_EQ(MenuCaptions(app).size(), 4u);
}

TEST(ProfilesMenu, FirstStartShowsOnlyTheSeparatorAndSaveAddsNoItem) {
    test::TestApp t;
    App& app = *t;
    app.frmMain.tag = "Default";
    RefreshProfilesMenu(app);
    EXPECT_EQ(MenuCaptions(app), std::vector<std::string>{"-"});
    app.frmMain.save.Click();
    EXPECT_TRUE(fs::exists(t.dir / "profiles/Default.ini"));
    EXPECT_EQ(MenuCaptions(app), std::vector<std::string>{"-"});
    // A blank name saves nothing.
    app.frmMain.tag = "   ";
    app.frmMain.save.Click();
    EXPECT_FALSE(fs::exists(t.dir / "profiles/   .ini"));
}

TEST(ProfilesMenu, PickingLoadsTheProfileAndMovesTheTick) {
    test::TestApp t;
    App& app = *t;
    test::WriteFile(t.dir / "profiles/Default.ini", "[General]\r\nDataPath=x\r\n[Filters]\r\npruning=5\r\n");
    test::WriteFile(t.dir / "profiles/Weekly.ini", "[General]\r\nDataPath=x\r\n[Filters]\r\npruning=7\r\n");
    app.frmMain.tag = "Default";
    RefreshProfilesMenu(app);
    app.frmMain.mnuFilesList[2]->Click();
    EXPECT_EQ(app.frmMain.tag, "Weekly");
    EXPECT_EQ(app.frmMain.pruning.text, "7");
    EXPECT_FALSE(app.frmMain.mnuFilesList[1]->checked);
    EXPECT_TRUE(app.frmMain.mnuFilesList[2]->checked);
    EXPECT_EQ(app.frmMain.caption, "Hollowmere V 1.0 Build 239  Profile: Weekly.ini");
}

TEST(ProfilesMenu, SaveAs) {
    test::TestApp t;
    App& app = *t;
    app.frmMain.tag = "Default";
    LoadProfile(app, "Default", false);
    app.frmMain.HTML_Header.setText("<head>mine</head>");
    struct Case {
        const char* answer;
        bool saved;
    };
    const Case cases[] = {{"", false}, {"   ", false}, {"../evil", false}, {"a/b", false}, {"a\\b", false},
                          {"..", false}, {"Weekly", true}};
    for (const Case& c : cases) {
        t.host.inputs = {c.answer};
        app.frmMain.saveas.Click();
        EXPECT_EQ(t.host.inputPrompts.back(), "Profile name");
        EXPECT_EQ(app.frmMain.tag, c.saved ? "Weekly" : "Default") << c.answer;
    }
    // Refused names are told, blank ones refused in silence; nothing left the profiles folder.
    EXPECT_EQ(t.host.boxes.size(), 4u);
    EXPECT_FALSE(fs::exists(t.dir / "evil.ini"));
    EXPECT_TRUE(fs::exists(t.dir / "profiles/Weekly.ini"));
    EXPECT_EQ(test::ReadFile(t.dir / "profiles/WeeklyHTMLHeader.TXT").rfind("<head>mine</head>", 0), 0u);
    EXPECT_EQ(app.frmMain.caption, "Hollowmere V 1.0 Build 239  Profile: Weekly.ini");
    EXPECT_EQ(MenuCaptions(app), (std::vector<std::string>{"-", "Weekly"}));
    EXPECT_TRUE(app.frmMain.mnuFilesList[1]->checked);

    // Saving as an existing name overwrites it once the question is answered Yes; the menu holds it once.
    t.host.inputs = {"Weekly"};
    t.host.answers = {vbYes};
    app.frmMain.saveas.Click();
    EXPECT_EQ(t.host.boxes.back().prompt, "The profile Weekly exists. Replace it ?");
    EXPECT_EQ(MenuCaptions(app), (std::vector<std::string>{"-", "Weekly"}));
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = test::ReadFile(entry.path());
    return files;
}

// "Save as ..." with the name of a profile that exists asks first, No being the default button and an unattended
// run's answer: No keeps every file of both profiles byte for byte, the window stays on its profile, and the
// console says so. Before, the other profile's settings, database, paths and header became those of the window,
// and its one-time backup held only "Dummy".
TEST(ProfilesMenu, SaveAsOverAnExistingProfileAsksAndNoKeepsBothProfiles) {
    struct Case {
        const char* typed;
        bool automatic;
    };
    for (const Case c : {Case{"Weekly", false}, Case{"weekly", false}, Case{"Weekly", true}}) {
        test::TestApp t;
        App& app = *t;
        MainForm& f = app.frmMain;
        test::WriteFile(t.dir / "profiles/Default.ini", "[General]\r\nDataPath=mine.mdb\r\n[Filters]\r\npruning=5\r\n");
        test::WriteFile(t.dir / "profiles/HTMLHeader.TXT", "<head>mine</head>\r\n");
        test::WriteFile(t.dir / "profiles/Weekly.ini", "[General]\r\nDataPath=weekly.mdb\r\n[Filters]\r\npruning=7\r\n");
        test::WriteFile(t.dir / "profiles/Weekly.bak", "Dummy\r\n");
        test::WriteFile(t.dir / "profiles/WeeklyHTMLHeader.TXT", "<img src='weekly-banner.png'>\r\n");
        test::WriteFile(t.dir / "profiles/WeeklyHTMLFooter.TXT", "weekly footer\r\n");
        f.tag = "Default";
        LoadProfile(app, "Default", false);
        const auto before = FolderBytes(t.dir / "profiles");
        app.AutomaticMode = c.automatic;
        t.host.inputs = {c.typed};
        f.saveas.Click();   // Enter: No
        ASSERT_EQ(t.host.boxes.size(), c.automatic ? 0u : 1u) << c.typed;
        if (!c.automatic) {
            EXPECT_EQ(t.host.boxes[0].prompt, std::string("The profile ") + c.typed + " exists. Replace it ?");
            EXPECT_EQ(t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
        }
        EXPECT_EQ(FolderBytes(t.dir / "profiles"), before) << c.typed;
        EXPECT_EQ(f.tag, "Default") << c.typed;
        EXPECT_EQ(f.pruning.text, "5") << c.typed;
        const std::string console = t.file("Console.txt");
        EXPECT_NE(console.find(std::string("Profile ") + c.typed + " not saved : the profile " + c.typed +
                               " exists and stays as it was"),
                  std::string::npos)
            << console;
    }
}

// ---- a switch of profile ----

// A profile file: the database mode and path, and what else the test sets ("[Section]\r\nkey=value\r\n" ...).
void WriteProfile(const Program& p, const std::string& name, bool permanent, const std::string& datapath,
                  const std::string& more = "") {
    test::WriteFile(p.dir / "profiles" / (name + ".ini"), "[General]\r\nDataPath=" + datapath +
                                                              "\r\n[Database]\r\noptUseTempDb=" +
                                                              (permanent ? "0" : "-1") + "\r\n" + more);
}

// A statistics database with that many players.
void MakeDatabase(App& app, const std::string& path, int players) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(CreateDatabase(app, path, false));
    Db db(path);
    for (int i = 0; i < players; ++i)
        db.Prepare("INSERT INTO tbJeu (attacker) VALUES (?1)").Bind(1, "p" + std::to_string(i)).Run();
}

// What the database tab shows, and Compile: which controls are shown and usable, and of those shown the list
// (folder, files, selection), the "Database :" box and the figures. The program folder is written "<home>", so
// that the tabs of two program folders compare.
std::vector<std::string> DatabaseTab(const Program& p) {
    const MainForm& f = p.app->frmMain;
    const auto home = [&p](const std::string& text) { return ReplaceAll(text, p.dir.str(), "<home>"); };
    std::vector<std::string> tab = {std::string("mode ") + (f.optUsePermDb.value ? "permanent" : "temporary")};
    if (f.lbDatabaseList.shown())
        tab.push_back("list " + home(f.lbDatabaseList.path) + " : " + JoinCrLf(f.lbDatabaseList.items) + " [" +
                      f.lbDatabaseList.fileName() + "]");
    if (f.Datapath.shown()) tab.push_back("box " + home(f.Datapath.text));
    if (f.data.shown())
        tab.push_back("figures " + f.DbMaps.text + "/" + f.DbWeapon.text + "/" + f.Dbplayers.text + "/" +
                      f.dbsize.text);
    const Control* controls[] = {&f.lbDatabaseList, &f.Datapath,  &f.LabDatabase, &f.data,      &f.DbMaps,
                                 &f.Dbplayers,      &f.CreateDB,  &f.ClearDb,     &f.ReRun,     &f.Merge,
                                 &f.btnAutoMerge,   &f.autodetect, &f.ExportToCSV, &f.IncludeHeaders,
                                 &f.CompactDb,      &f.TotallyDeleteDatabase,     &f.KeepTemp,  &f.ExtraTables,
                                 &f.GoButton};
    for (const Control* c : controls)
        tab.push_back(c->name + (!c->shown() ? " hidden" : c->usable() ? " usable" : " not usable"));
    return tab;
}

// After each switch of profile the database tab shows the database that profile uses, exactly as a start of the
// program with that profile shows it: the list's selection, the box, the figures and the actions. Profiles in
// permanent mode on two databases of one folder, on a database of another folder and on a database that is
// gone, and one in temporary mode, picked in turn.
TEST(ProfileSwitch, TheDatabaseTabIsWhatAStartWithTheProfileShows) {
    Program p(true);
    ChooseJetProvider(*p);
    ASSERT_TRUE(test::WriteDefaultLists(*p));
    const std::string home = p.dir.str();
    MakeDatabase(*p, home + "/database/clan.mdb", 3);
    MakeDatabase(*p, home + "/database/season.mdb", 5);
    MakeDatabase(*p, home + "/far/far.mdb", 1);
    WriteProfile(p, "Default", true, home + "/database/clan.mdb");
    WriteProfile(p, "Season", true, home + "/database/season.mdb");
    WriteProfile(p, "Temp", false, home + "/database/temp.mdb");
    WriteProfile(p, "Far", true, home + "/far/far.mdb");
    WriteProfile(p, "Gone", true, home + "/database/gone.mdb");
    frmMain_Form_Load(*p, "");
    MainForm& f = p->frmMain;

    // A start with a profile: the profile's file as the Default profile of a program folder of its own.
    const auto started = [&](const std::string& name) {
        Program fresh(true);
        fs::copy_file(p.dir / "profiles" / (name + ".ini"), fresh.dir / "profiles/Default.ini");
        frmMain_Form_Load(*fresh, "");
        std::vector<std::string> tab = DatabaseTab(fresh);
        for (std::string& line : tab) line = ReplaceAll(line, home, "<home>");
        return tab;
    };
    const auto pick = [&](const std::string& name) {
        for (size_t i = 1; i < f.mnuFilesList.size(); ++i)
            if (f.mnuFilesList[i]->caption == name) return f.mnuFilesList[i]->Click();
        ADD_FAILURE() << name << " is not in the menu";
    };
    struct Step {
        const char* profile;
        const char* selected;   // the list's selection
        const char* players;    // in permanent mode: the figure shown
    };
    const Step steps[] = {{"Season", "season.mdb", "5"}, {"Temp", "", ""},       {"Far", "far.mdb", "1"},
                          {"Gone", "", ""},               {"Season", "season.mdb", "5"}, {"Default", "clan.mdb", "3"},
                          {"Temp", "", ""},               {"Default", "clan.mdb", "3"}};
    EXPECT_EQ(f.lbDatabaseList.fileName(), "clan.mdb");
    EXPECT_EQ(DatabaseTab(p), started("Default"));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.profile);
        pick(step.profile);
        EXPECT_EQ(f.lbDatabaseList.fileName(), step.selected);
        if (f.optUsePermDb.value) {
            EXPECT_EQ(f.Dbplayers.text, step.players);
        }
        EXPECT_EQ(DatabaseTab(p), started(step.profile));
    }
    EXPECT_TRUE(p.host.boxes.empty());
}

// A switch of profile never drops the edits made to the profile left: it is saved first, as closing the window
// saves it, and the console says where; picked again, it shows the edits. "Save" says where it saved. A pick of
// the current profile loads it again from its file, and says that it undoes the changes not saved. A profile
// that cannot be saved is not left, and the edits stay in the window.
TEST(ProfileSwitch, TheProfileLeftIsSavedFirst) {
    Program p(true);
    const std::string home = p.dir.str();
    fs::create_directories(p.dir / "www");
    WriteProfile(p, "Default", false, home + "/database/temp.mdb");
    WriteProfile(p, "Weekly", false, home + "/database/temp.mdb", "[Filters]\r\npruning=7\r\n");
    frmMain_Form_Load(*p, "");
    MainForm& f = p->frmMain;
    const auto console = [&p] { return p.file("Console.txt"); };
    const auto said = [&console](const std::string& line) { return console().find(line + "\r\n") != std::string::npos; };
    const std::string defaultIni = (p.dir / "profiles/Default.ini").string();
    const std::string weeklyIni = (p.dir / "profiles/Weekly.ini").string();
    ASSERT_EQ(f.mnuFilesList.size(), 3u);   // the separator, Default, Weekly

    // Edits to Default: the log list, the output folder, a filter.
    const std::string logs = home + "/logs/games_mp.log;";
    f.AllLogFiles.setText(logs);
    f.Output_Path.setText(home + "/www/");
    f.pruning.setText("30");
    f.mnuFilesList[2]->Click();
    EXPECT_EQ(f.tag, "Weekly");
    EXPECT_EQ(f.pruning.text, "7");
    EXPECT_TRUE(said("Profile Default saved in " + defaultIni)) << console();
    IniFile saved;
    ASSERT_TRUE(saved.Load(defaultIni));
    EXPECT_EQ(saved.Get("LogFile", "AllLogFiles", "", 800), logs);
    EXPECT_EQ(saved.Get("Filters", "pruning", "", 800), "30");

    // Back to Default: the edits are there; Weekly, left unchanged, was saved as it was.
    f.mnuFilesList[1]->Click();
    EXPECT_EQ(f.AllLogFiles.text, logs);
    EXPECT_EQ(f.Output_Path.text, home + "/www/");
    EXPECT_EQ(f.pruning.text, "30");
    EXPECT_TRUE(said("Profile Weekly saved in " + weeklyIni)) << console();

    // "Save" says that it saved, and where.
    f.pruning.setText("31");
    f.save.Click();
    EXPECT_TRUE(said("Profile Default saved in " + defaultIni)) << console();
    ASSERT_TRUE(saved.Load(defaultIni));
    EXPECT_EQ(saved.Get("Filters", "pruning", "", 800), "31");

    // The current profile picked again with a change not saved: asked first, as the load would undo it. No (the
    // default button, and the automatic answer) keeps the change; Yes loads the file and says so.
    f.pruning.setText("99");
    const size_t asked = p.host.boxes.size();
    p.host.answers = {vbNo};
    f.mnuFilesList[1]->Click();
    EXPECT_EQ(f.pruning.text, "99");
    ASSERT_EQ(p.host.boxes.size(), asked + 1);
    EXPECT_EQ(p.host.boxes.back().prompt, "The profile Default has changes that are not saved.\r\nUndo them and load "
                                          "Default again from " + defaultIni + " ?");
    EXPECT_EQ(p.host.boxes.back().buttons, vbYesNo | vbDefaultButton2);
    EXPECT_EQ(p.host.boxes.back().title, "Profiles");
    EXPECT_TRUE(said("Profile Default not loaded again : the changes not saved stay in the window")) << console();
    p->AutomaticMode = true;
    f.mnuFilesList[1]->Click();
    p->AutomaticMode = false;
    EXPECT_EQ(f.pruning.text, "99");
    EXPECT_EQ(p.host.boxes.size(), asked + 1);
    EXPECT_TRUE(said("The profile Default has changes that are not saved.\r\nUndo them and load Default again from " +
                     defaultIni + " ? 260 Profiles"))
        << console();
    p.host.answers = {vbYes};
    f.mnuFilesList[1]->Click();
    EXPECT_EQ(f.pruning.text, "31");
    EXPECT_TRUE(said("Profile Default loaded again from " + defaultIni + " : the changes not saved are undone"))
        << console();
    // Without a change: loaded again at once, no question.
    f.mnuFilesList[1]->Click();
    EXPECT_EQ(p.host.boxes.size(), asked + 2);
    EXPECT_TRUE(said("Profile Default loaded again from " + defaultIni)) << console();

    // Default cannot be written (its file is a folder): Weekly is not loaded, the edit stays.
    fs::remove(defaultIni);
    fs::create_directories(defaultIni);
    f.pruning.setText("45");
    f.mnuFilesList[2]->Click();
    EXPECT_EQ(f.tag, "Default");
    EXPECT_EQ(f.pruning.text, "45");
    EXPECT_TRUE(f.mnuFilesList[1]->checked);
    EXPECT_FALSE(f.mnuFilesList[2]->checked);
    const std::string refused =
        "The profile Default could not be saved, so the profile Weekly is not loaded : the changes stay in the window";
    EXPECT_TRUE(said(refused)) << console();
    ASSERT_FALSE(p.host.boxes.empty());
    EXPECT_EQ(p.host.boxes.back().prompt, refused + ".");

    // "Save as ..." under a name whose file cannot be written: no switch to the defaults of a profile that is
    // not there; the settings and the header and footer files stay those of the current profile.
    const std::string header = p->HeaderFile, footer = p->FooterFile;
    fs::create_directories(p.dir / "profiles/Broken.ini");
    test::WriteFile(p.dir / "profiles/Broken.bak", "Dummy\r\n");
    p.host.inputs = {"Broken"};
    f.saveas.Click();
    EXPECT_EQ(f.tag, "Default");
    EXPECT_EQ(f.pruning.text, "45");
    EXPECT_EQ(p->HeaderFile, header);
    EXPECT_EQ(p->FooterFile, footer);
    EXPECT_FALSE(said("Profile Broken saved in " + (p.dir / "profiles/Broken.ini").string())) << console();
}

// The Profiles menu is part of the window's lock: a profile picked, saved or saved as during a Compile changes
// nothing of the job, which publishes into its own output folder, and the other profile's site keeps its bytes.
// Nothing run during the job offers Compile again, and the path boxes take no typing. Before, a pick made the job
// publish one server's statistics on the other's site, and Compile became enabled in the middle of the job.
TEST(ProfileSwitch, APickDuringAJobChangesNothingOfIt) {
    test::JobSetup job;
    App& app = *job.t;
    MainForm& f = app.frmMain;
    job.Log("games_mp.log", test::TwoRoundLog());
    const fs::path otherSite = job.t.dir / "other-site";
    const std::string otherPage = "<html>the other server's 131 players</html>\r\n";
    test::WriteFile(otherSite / "index.html", otherPage);
    test::WriteFile(job.t.dir / "profiles/Other.ini",
                    "[General]\r\nDataPath=" + TempDatabasePath(app) + "\r\n[LogFile]\r\nAllLogFiles=" +
                        (job.t.dir / "other-logs/x.log").string() + ";\r\n[OutputFolder]\r\nOutStatToLocal=True\r\n"
                        "lbOutToLocalDir=" + otherSite.string() + "/\r\n");
    RefreshProfilesMenu(app);
    const auto item = [&f](const std::string& name) -> MenuItem& {
        for (size_t i = 1; i < f.mnuFilesList.size(); ++i)
            if (f.mnuFilesList[i]->caption == name) return *f.mnuFilesList[i];
        throw std::runtime_error(name + " is not in the menu");
    };

    // At a yield of the job once its database is there: the menu greyed, a pick, "Save" and "Save as ..." that
    // reach the model all the same, the mode handler a profile load runs, a key typed into the output folder.
    bool acted = false, menuUsable = true, compileOffered = true, typed = true;
    std::function<void()> during = [&] {
        if (!fs::exists(TempDatabasePath(app))) {
            job.t.host.atNextYield = during;
            return;
        }
        acted = true;
        menuUsable = item("Other").usable() || f.save.usable() || f.saveas.usable();
        item("Other").Click();
        f.save.Click();
        job.t.host.inputs = {"Third"};
        f.saveas.Click();
        optUseTempDb_Click(app);
        compileOffered = f.GoButton.enabled;
        typed = f.Output_Path.typeKey('x');
    };
    job.t.host.atNextYield = during;
    f.GoButton.press();

    EXPECT_TRUE(acted);
    EXPECT_FALSE(menuUsable);
    EXPECT_FALSE(compileOffered);
    EXPECT_FALSE(typed);
    EXPECT_EQ(f.tag, "Test");
    EXPECT_EQ(f.Output_Path.text, job.site.string() + "/");
    EXPECT_TRUE(job.HasLine("Processing finished."));
    EXPECT_TRUE(fs::exists(job.site / "index.html"));
    EXPECT_EQ(test::JobSetup::Files(otherSite), std::vector<std::string>{"index.html"});
    EXPECT_EQ(test::ReadFile(otherSite / "index.html"), otherPage);
    for (const char* what : {"Profile Other", "Save", "Save as ..."})
        EXPECT_TRUE(job.HasLine(std::string(what) + " : not while a job runs, the profile Test stays in use")) << what;
    EXPECT_FALSE(fs::exists(job.t.dir / "profiles/Third.ini"));
    EXPECT_TRUE(job.t.host.inputPrompts.empty());
    job.ExpectUnlocked();

    // Once the job has ended the menu works again.
    EXPECT_TRUE(item("Other").usable());
    item("Other").Click();
    EXPECT_EQ(f.tag, "Other");
    EXPECT_EQ(f.Output_Path.text, otherSite.string() + "/");
}

TEST(ProfilesMenu, PlainProfileNames) {
    for (const char* ok : {"Default", "My Profile", "clan[x]", "a.b"}) EXPECT_TRUE(IsPlainProfileName(ok)) << ok;
    for (const char* bad : {"", "  ", "..", "a/b", "a\\b", "../x", "x\r\ny"}) EXPECT_FALSE(IsPlainProfileName(bad)) << bad;
}

} // namespace
} // namespace hm
