// The database tab's two modes and its database list: control states, counts, size and the actions offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/compile.h"
#include "app/scheduler.h"
#include "app/skillstep.h"
#include "app/wiring.h"
#include "dbtab/dbmode.h"
#include "dbtab/handlers.h"
#include "compile_fixture.h"
#include "store_fixture.h"

namespace hm {
namespace {

namespace fs = std::filesystem;
using test::Contains;

class DbModeTest : public test::StatsDbTest {
protected:
    MainForm& f = app.frmMain;

    DbModeTest() { WireDbTabHandlers(app); }

    // Every control these handlers touch, visible and enabled, as a window that was in the other mode.
    void EverythingOn() {
        for (Control* c : f.controls()) {
            c->setVisible(true);
            c->setEnabled(true);
        }
    }
    // Points the list at the database folder and selects a file without running its handler.
    void Select(const std::string& name) {
        f.lbDatabaseList.setPath(DbFolder());
        auto& items = f.lbDatabaseList.items;
        auto it = std::find(items.begin(), items.end(), name);
        ASSERT_NE(it, items.end()) << name;
        f.lbDatabaseList.listIndex = static_cast<int>(it - items.begin());
    }
    void ChooseTemporary() {
        f.optUseTempDb.value = false;
        f.optUseTempDb.setValue(true);
    }
    void ChoosePermanent() {
        f.optUsePermDb.value = false;
        f.optUsePermDb.setValue(true);
    }
    std::vector<std::string> Figures() const { return {f.DbMaps.text, f.DbWeapon.text, f.Dbplayers.text, f.dbsize.text}; }
    std::vector<Control*> Actions() {
        return {&f.ClearDb,  &f.ColourStyle, &f.Merge,     &f.btnAutoMerge, &f.ReRun,
                &f.ExportToCSV, &f.autodetect, &f.IncludeHeaders, &f.GoButton, &f.CompactDb,
                &f.TotallyDeleteDatabase};
    }
    // A click on a file of the list, as the user makes it.
    void Click(const std::string& name) {
        auto& items = f.lbDatabaseList.items;
        auto it = std::find(items.begin(), items.end(), name);
        ASSERT_NE(it, items.end()) << name;
        f.lbDatabaseList.setListIndex(static_cast<int>(it - items.begin()));
    }
    void ExpectActions(bool enabled) {
        for (Control* c : Actions()) EXPECT_EQ(c->enabled, enabled) << c->name;
    }
    // A database with players, maps, weapons and (optionally) kills.
    std::string FilledDb(const std::string& name, int players, bool withKills) {
        WriteLists({"mp_a", "mp_b"}, {"dm"}, {}, {"kar98k_mp;1", "mp40_mp;1", "colt_mp;1"}, {"head;1"});
        const std::string path = CreateDb(name);
        Db db(path);
        for (int i = 0; i < players; ++i) {
            Stmt s = db.Prepare("INSERT INTO tbJeu (attacker) VALUES (?1)");
            s.Bind(1, "p" + std::to_string(i)).Run();
        }
        if (withKills) db.Exec("INSERT INTO AllKills (Killer, Victim) VALUES ('p0', 'p1')");
        return path;
    }
};

const std::vector<std::string> kPermanentOnly = {
    "CreateDB", "ClearDb",  "ReRun",    "Merge",   "btnAutoMerge", "cleanframe",     "data",
    "mergeframe", "newframe", "ExtractFrame", "Datapath", "LabDatabase", "Old_Name", "New_Name",
    "NewBase",  "ClearKill", "lbDatabaseList", "DbMaps", "Dbplayers", "dbsize", "DbWeapon",
    "CompactDb", "TotallyDeleteDatabase"};

TEST_F(DbModeTest, TemporaryModeHidesThePermanentDatabaseAndPointsAtTempMdb) {
    const std::string stats = FilledDb("stats.mdb", 2, false);
    f.Datapath.setText(stats);
    EverythingOn();
    f.KeepTemp.setVisible(false);
    ChooseTemporary();

    for (const std::string& name : kPermanentOnly) EXPECT_FALSE(f.find(name)->visible) << name;
    EXPECT_FALSE(f.ExportToCSV.enabled);
    EXPECT_TRUE(f.IncludeHeaders.visible);
    EXPECT_FALSE(f.IncludeHeaders.enabled);
    EXPECT_TRUE(f.KeepTemp.visible);
    EXPECT_TRUE(f.GoButton.enabled);
    EXPECT_TRUE(f.ExtraTables.enabled);
    EXPECT_EQ(f.Datapath.text, t.dir.str() + "/database/temp.mdb");
    EXPECT_EQ(TempDatabasePath(app), f.Datapath.text);
    EXPECT_EQ(Console(), "");   // no database is touched
}

TEST_F(DbModeTest, PermanentModeShowsTheChosenDatabaseWithItsFigures) {
    const std::string stats = FilledDb("stats.mdb", 3, true);
    FilledDb("other.mdb", 1, false);
    for (const std::string& name : kPermanentOnly) f.find(name)->setVisible(false);
    for (Control* c : Actions()) c->setEnabled(false);
    ChooseTemporary();
    Select("stats.mdb");

    // The frame reads "Reading..." under the hourglass while the database is read, and is put back after.
    std::vector<std::string> captions{f.data.caption};
    std::vector<int> pointers;
    f.onChanged = [&](Control& c) {
        if (&c == &f.data && f.data.caption != captions.back()) captions.push_back(f.data.caption);
    };
    f.onWindowChanged = [&](Form& w) { pointers.push_back(w.MousePointer); };
    ChoosePermanent();

    for (const std::string& name : kPermanentOnly) EXPECT_TRUE(f.find(name)->visible) << name;
    EXPECT_TRUE(f.ExportToCSV.visible);
    EXPECT_TRUE(f.IncludeHeaders.visible);
    EXPECT_FALSE(f.KeepTemp.visible);
    EXPECT_EQ(f.Datapath.text, stats);
    EXPECT_EQ(Figures(), (std::vector<std::string>{"2", "3", "3", DatabaseSizeText(fs::file_size(stats))}));
    ExpectActions(true);
    EXPECT_TRUE(f.ExtraTables.enabled);
    EXPECT_EQ(captions, (std::vector<std::string>{"Database", "Reading...", "Database"}));
    EXPECT_EQ(pointers, (std::vector<int>{vbHourglass, vbDefault}));
    EXPECT_EQ(f.data.caption, "Database");
    EXPECT_TRUE(t.host.boxes.empty());

    // Back to temporary mode and again to permanent: the selected entry is the database again.
    ChooseTemporary();
    EXPECT_EQ(f.Datapath.text, TempDatabasePath(app));
    ChoosePermanent();
    EXPECT_EQ(f.Datapath.text, stats);
    EXPECT_EQ(f.Dbplayers.text, "3");

    // The same with a database of another folder than the temporary database's.
    const std::string far = t.dir.str() + "/far/far.mdb";
    fs::create_directories(t.dir / "far");
    fs::copy_file(stats, far);
    f.Datapath.setText(far);   // a profile's database
    ShowProfileDatabase(app);
    ASSERT_EQ(f.lbDatabaseList.fileName(), "far.mdb");
    ChooseTemporary();
    ChoosePermanent();
    EXPECT_EQ(f.Datapath.text, far);
    EXPECT_EQ(f.lbDatabaseList.fileName(), "far.mdb");
    EXPECT_EQ(f.Dbplayers.text, "3");
    f.Datapath.setText(stats);
    ShowProfileDatabase(app);

    // A click on another file of the list chooses it.
    auto& items = f.lbDatabaseList.items;
    f.lbDatabaseList.setListIndex(static_cast<int>(std::find(items.begin(), items.end(), "other.mdb") - items.begin()));
    EXPECT_EQ(f.Datapath.text, DbPath("other.mdb"));
    EXPECT_EQ(f.Dbplayers.text, "1");
}

TEST_F(DbModeTest, PermanentModeWithoutSelectionOffersCompileOnlyForAnExistingDatabase) {
    f.lbDatabaseList.setPath(DbFolder());
    f.Datapath.setText(DbPath("missing.mdb"));
    EverythingOn();
    ChoosePermanent();
    EXPECT_FALSE(f.GoButton.enabled);
    EXPECT_FALSE(f.btnAutoMerge.enabled);
    EXPECT_EQ(f.Datapath.text, DbPath("missing.mdb"));   // the profile's path stays, for a disk that comes back
    // No database is found: nothing is chosen, so no figure and no action that needs a database.
    EXPECT_EQ(Figures(), (std::vector<std::string>{"", "", "", ""}));
    ExpectActions(false);

    // The kept temporary database is still named: the list handler reads it and offers Compile again, and the list
    // shows it selected, as the database in use.
    const std::string temp = FilledDb("temp.mdb", 0, false);
    f.Datapath.setText(temp);
    ChooseTemporary();
    ChoosePermanent();
    EXPECT_EQ(f.lbDatabaseList.fileName(), "temp.mdb");
    EXPECT_TRUE(f.GoButton.enabled);
    EXPECT_TRUE(f.btnAutoMerge.enabled);
    EXPECT_EQ(f.Dbplayers.text, "0");
}

TEST_F(DbModeTest, ExtraTablesFollowTheDatabase) {
    struct Case {
        const char* name;
        int players;
        bool kills;
        const char* change;   // SQL run on the database first
        bool expected;
    };
    const Case cases[] = {
        {"empty.mdb", 0, false, "", true},                                   // no player yet
        {"killed.mdb", 2, true, "", true},                                   // kills are collected already
        {"nokills.mdb", 2, false, "", false},                                // players, but no kill collected
        // 12 catalog tables
        {"few.mdb", 0, false, "DROP TABLE GameAction; DROP TABLE CountedLogs; DROP TABLE ChangeStamp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = FilledDb(c.name, c.players, c.kills);
        if (*c.change) Db(path).Exec(c.change);
        f.ExtraTables.setEnabled(!c.expected);
        Select(c.name);
        lbDatabaseList_Click(app);
        EXPECT_EQ(f.ExtraTables.enabled, c.expected);
        ExpectActions(true);
    }
}

TEST_F(DbModeTest, AFileThatIsNoDatabaseEmptiesTheFiguresWithoutAMessage) {
    FilledDb("stats.mdb", 1, false);
    test::WriteFile(DbPath("broken.mdb"), std::string(4096, 'x'));
    // 13 catalog tables but no AllKills: the read fails as well.
    const std::string odd = FilledDb("odd.mdb", 1, false);
    Db(odd).Exec("DROP TABLE AllKills; CREATE TABLE extra1 (a INTEGER); CREATE TABLE extra2 (a INTEGER)");

    for (const char* name : {"broken.mdb", "odd.mdb"}) {
        SCOPED_TRACE(name);
        Select("stats.mdb");
        lbDatabaseList_Click(app);
        ASSERT_EQ(f.Dbplayers.text, "1");
        Select(name);
        lbDatabaseList_Click(app);
        EXPECT_EQ(f.Datapath.text, DbPath(name));
        EXPECT_EQ(Figures(), (std::vector<std::string>{"", "", "", ""}));
        ExpectActions(false);
        EXPECT_EQ(f.data.caption, "Database");
        EXPECT_EQ(f.MousePointer, vbDefault);
    }
    EXPECT_TRUE(t.host.boxes.empty());
}

// A Datapath without a folder (emptied by a deletion, or typed as a bare name): a click chooses the file clicked,
// in the folder the list shows.
TEST_F(DbModeTest, ADatapathWithoutFolderTakesTheFolderOfTheList) {
    FilledDb("stats.mdb", 4, false);
    for (const char* typed : {"stats.mdb", ""}) {
        SCOPED_TRACE(typed);
        Select("stats.mdb");
        f.Datapath.setText(typed);
        lbDatabaseList_Click(app);
        EXPECT_EQ(f.Datapath.text, DbPath("stats.mdb"));
        EXPECT_EQ(f.Dbplayers.text, "4");
        ExpectActions(true);
        EXPECT_EQ(f.lbDatabaseList.path, DbFolder());
        EXPECT_EQ(f.lbDatabaseList.fileName(), "stats.mdb");
    }
}

// With two permanent databases, deleting the chosen one leaves nothing chosen: no figures, and neither Compile
// nor any action that needs a database is offered, also once the window is unlocked again (a Compile started
// anyway, by the scheduler, ends with its closing line). A click on the other database then chooses it at once.
TEST_F(DbModeTest, AfterADeletionNothingIsOfferedUntilTheOtherDatabaseIsClicked) {
    const std::string first = FilledDb("first.mdb", 2, false);
    const std::string second = FilledDb("second.mdb", 5, false);
    f.Datapath.setText(first);
    Select("first.mdb");
    ChoosePermanent();
    ASSERT_EQ(f.Dbplayers.text, "2");
    ExpectActions(true);

    t.host.answers = {vbYes};
    f.TotallyDeleteDatabase.Click();
    ASSERT_FALSE(fs::exists(first));
    EXPECT_TRUE(app.UiEnabled);
    EXPECT_EQ(f.Datapath.text, "");
    EXPECT_EQ(f.lbDatabaseList.items, std::vector<std::string>{"second.mdb"});
    EXPECT_EQ(Figures(), (std::vector<std::string>{"", "", "", ""}));
    ExpectActions(false);

    // The line comes first, then the box (the console does not stop at "Checking database" while it is open);
    // both say where to choose or create a database.
    ClearLogs();
    t.host.boxes.clear();
    std::string consoleAtBox;
    t.host.onBox = [&](const test::ScriptedHost::Box&) { consoleAtBox = Console(); };
    GoButton_Click(app);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt,
              "Empty database name\r\nCreate a database (\"Create new\") or choose one in the list on the Database "
              "tab, or choose \"Use a temporary database\" there.");
    const std::string line = "Checking database : FAILED, no database chosen : create one (\"Create new\") or choose "
                             "one in the list on the Database tab, or choose \"Use a temporary database\" there";
    EXPECT_TRUE(Contains(consoleAtBox, "Checking database\r\n" + line + "\r\n")) << consoleAtBox;
    EXPECT_TRUE(Contains(test::ReadFile(t.dir / "Warnings.txt"), line));
    EXPECT_TRUE(app.UiEnabled);
    ExpectActions(false);

    Click("second.mdb");
    EXPECT_EQ(f.Datapath.text, second);
    EXPECT_EQ(Figures(), (std::vector<std::string>{"2", "3", "5", DatabaseSizeText(fs::file_size(second))}));
    ExpectActions(true);
}

// The "Database :" box shows only a database that may be in use: in permanent mode not the temporary database
// of a job that is gone, and not a database removed under an action of the tab (a failed "Compact & Repair" of a
// file deleted outside the program). A database the profile names but cannot be found stays named.
TEST_F(DbModeTest, TheDatabaseBoxShowsOnlyTheDatabaseInUse) {
    FilledDb("stats.mdb", 1, false);
    f.lbDatabaseList.setPath(DbFolder());
    ChooseTemporary();
    ASSERT_EQ(f.Datapath.text, TempDatabasePath(app));
    ASSERT_FALSE(fs::exists(TempDatabasePath(app)));
    ChoosePermanent();
    EXPECT_EQ(f.Datapath.text, "");
    ExpectActions(false);

    const std::string gone = FilledDb("gone.mdb", 2, false);
    Click("gone.mdb");
    ASSERT_EQ(f.Datapath.text, gone);
    fs::remove(gone);
    f.CompactDb.Click();   // enabled still: the file went behind the program's back
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_TRUE(Contains(Console(), "Repairing/Compacting database : FAILED")) << Console();
    EXPECT_EQ(f.Datapath.text, "");
    EXPECT_EQ(Figures(), (std::vector<std::string>{"", "", "", ""}));
    ExpectActions(false);
}

// A file of the list removed outside the program since the list was read: a click on it says so, the list is read
// again and the database in use stays chosen, with its figures and actions. When the database in use is the one
// gone, the line says that none is in use.
TEST_F(DbModeTest, AListedFileThatIsGoneIsSaidSoAndTheDatabaseInUseIsKept) {
    const std::string stats = FilledDb("stats.mdb", 3, false);
    const std::string old = FilledDb("old.mdb", 1, false);
    f.Datapath.setText(stats);
    Select("stats.mdb");
    ChoosePermanent();
    ASSERT_EQ(f.Dbplayers.text, "3");
    fs::remove(old);
    ClearLogs();
    Click("old.mdb");
    const std::string line = "The database " + old + " is not there any more (removed or moved outside the program) : "
                             "the list is read again, the database in use stays " + stats;
    EXPECT_EQ(Console(), line + "\r\n");
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "The database " + old + " is not there any more.\r\nIt was removed or moved "
                                      "outside the program; the list is read again and the database in use stays " +
                                          stats + ".");
    EXPECT_EQ(f.Datapath.text, stats);
    EXPECT_EQ(f.lbDatabaseList.items, std::vector<std::string>{"stats.mdb"});
    EXPECT_EQ(f.lbDatabaseList.fileName(), "stats.mdb");
    EXPECT_EQ(Figures(), (std::vector<std::string>{"2", "3", "3", DatabaseSizeText(fs::file_size(stats))}));
    ExpectActions(true);

    // The database in use itself removed, then clicked again: nothing can be in use, and the path stays named.
    fs::remove(stats);
    ClearLogs();
    lbDatabaseList_Click(app);
    EXPECT_TRUE(Contains(Console(), "the list is read again, no database is in use : choose one in the list or "
                                    "create one (\"Create new\")\r\n"))
        << Console();
    EXPECT_EQ(f.Datapath.text, stats);
    EXPECT_TRUE(f.lbDatabaseList.items.empty());
    EXPECT_EQ(Figures(), (std::vector<std::string>{"", "", "", ""}));
    ExpectActions(false);
}

// The list's selection is the database in use: after a click on a file gone (the list read again), after the
// list is read again by the tab's refresh, and after every action, whatever was selected before and whatever the
// question was answered. Before, another file could stand selected while a question ("Definitely delete ?") was
// about the database in use.
TEST_F(DbModeTest, TheListSelectsTheDatabaseInUseAfterAReadAndAfterEveryAction) {
    const std::string clan = FilledDb("clan.mdb", 3, false);
    const std::string gone = FilledDb("gone.mdb", 1, false);
    FilledDb("season.mdb", 2, false);
    f.Datapath.setText(clan);
    Select("clan.mdb");
    ChoosePermanent();
    fs::remove(gone);
    Click("gone.mdb");
    EXPECT_EQ(f.lbDatabaseList.items, (std::vector<std::string>{"clan.mdb", "season.mdb"}));
    EXPECT_EQ(f.lbDatabaseList.fileName(), "clan.mdb");

    f.lbDatabaseList.refresh();
    EXPECT_EQ(f.lbDatabaseList.fileName(), "");
    RefreshDatabaseTab(app);
    EXPECT_EQ(f.lbDatabaseList.fileName(), "clan.mdb");

    const std::pair<const char*, Button*> actions[] = {
        {"Compact & Repair", &f.CompactDb}, {"Export To CSV", &f.ExportToCSV}, {"Clean db, answered No", &f.ClearDb},
        {"Merge", &f.Merge},                {"Delete Database, answered No", &f.TotallyDeleteDatabase}};
    for (const auto& [what, button] : actions) {
        SCOPED_TRACE(what);
        f.lbDatabaseList.listIndex = 1;   // season.mdb, without the list's handler
        t.host.answers.clear();
        button->Click();
        EXPECT_EQ(f.Datapath.text, clan);
        EXPECT_EQ(f.lbDatabaseList.fileName(), "clan.mdb");
    }
    EXPECT_TRUE(fs::exists(clan));
}

// "Create new" makes the new database the chosen one, selected in the list with its figures; "Compact & Repair"
// shows the figures of the file it wrote.
TEST_F(DbModeTest, TheFiguresFollowCreateAndCompact) {
    const std::string stats = FilledDb("stats.mdb", 3, false);
    f.Datapath.setText(stats);
    Select("stats.mdb");
    ChoosePermanent();
    ASSERT_EQ(f.Dbplayers.text, "3");

    f.NewBase.setText("season2");
    f.CreateDB.Click();
    const std::string season2 = DbPath("season2.mdb");
    EXPECT_EQ(f.Datapath.text, season2);
    EXPECT_EQ(f.lbDatabaseList.fileName(), "season2.mdb");
    EXPECT_EQ(Figures(), (std::vector<std::string>{"2", "3", "0", DatabaseSizeText(fs::file_size(season2))}));
    ExpectActions(true);
    EXPECT_TRUE(app.UiEnabled);

    {
        Db db(season2);
        Transaction unit(db);
        Stmt add = db.Prepare("INSERT INTO tbJeu (attacker) VALUES (?1)");
        for (int i = 0; i < 161; ++i) add.Reset(), add.Bind(1, "p" + std::to_string(i)).Run();
        unit.Commit();
    }
    f.CompactDb.Click();
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(Figures(), (std::vector<std::string>{"2", "3", "161", DatabaseSizeText(fs::file_size(season2))}));
    ExpectActions(true);
}

TEST_F(DbModeTest, AClickPointsTheListAtTheFolderOfDatapath) {
    FilledDb("stats.mdb", 1, false);
    const std::string elsewhere = t.dir.str() + "/archive/";
    Db(elsewhere + "far.mdb", Db::OpenMode::Create).Exec("CREATE TABLE x (a INTEGER)");
    Select("stats.mdb");
    f.Datapath.setText(elsewhere + "far.mdb");
    lbDatabaseList_Click(app);
    EXPECT_EQ(f.lbDatabaseList.path, elsewhere);
    EXPECT_EQ(f.lbDatabaseList.items, std::vector<std::string>{"far.mdb"});
    EXPECT_EQ(f.Datapath.text, elsewhere);   // the list shows no selection in its new folder
}

// A click on a database that another program holds locked: the window is locked while the read waits (no handler
// that uses a database and no scheduled job can run during its yields), the wait is said, and the figures come
// once the other program lets go. One that stays locked (the admin stopped the wait) is still the database chosen:
// its actions stay offered, with the figures it showed, or none for a database whose figures were not shown.
TEST_F(DbModeTest, AClickOnALockedDatabaseWaitsWithTheWindowLocked) {
    const std::string stats = FilledDb("stats.mdb", 3, false);
    const std::string other = FilledDb("other.mdb", 1, false);
    Select("other.mdb");
    ChoosePermanent();
    EnableControls(app, true);
    ASSERT_EQ(f.Dbplayers.text, "1");
    f.Autocheck[0].setValue(1);   // a slot of this very minute
    f.autohour[0].setText("10");
    f.autominute[0].setText("00");
    {
        test::LockHolder holder(stats, test::kHeldAtMost);
        int yields = 0;
        bool lockedThroughout = true;
        t.host.onYield = [&] {
            if (app.UiEnabled || f.Timer1.enabled || f.GoButton.enabled || f.DataFrame.enabled || !f.StopWaiting.visible)
                lockedThroughout = false;
            Timer1_Timer(app);   // a tick that came in
            if (++yields == 20) holder.Release();
        };
        Click("stats.mdb");
        t.host.onYield = nullptr;
        EXPECT_GE(yields, 20);
        EXPECT_TRUE(lockedThroughout);
    }
    EXPECT_TRUE(Contains(t.file("Console.txt"), "The database " + stats +
                                                    " is in use by another program : waiting for it up to 600 s"));
    EXPECT_FALSE(Contains(t.file("Console.txt"), "Processing with"));
    EXPECT_EQ(f.Datapath.text, stats);
    EXPECT_EQ(f.Dbplayers.text, "3");
    ExpectActions(true);
    EXPECT_TRUE(app.UiEnabled);
    EXPECT_TRUE(f.Timer1.enabled);
    EXPECT_TRUE(f.DataFrame.enabled);
    EXPECT_FALSE(f.StopWaiting.visible);

    // Stopped: the same database keeps its figures, another one shows none; both stay chosen, with their actions.
    const std::vector<std::string> shown = Figures();
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same database" : "another database");
        test::LockHolder holder(same ? stats : other, test::kHeldAtMost);
        t.host.onYield = [&] {
            if (f.StopWaiting.visible) f.StopWaiting.press();
        };
        if (same) RefreshDatabaseTab(app);
        else Click("other.mdb");
        t.host.onYield = nullptr;
        EXPECT_EQ(f.Datapath.text, same ? stats : other);
        EXPECT_EQ(Figures(), same ? shown : std::vector<std::string>(4, ""));
        ExpectActions(true);
        EXPECT_TRUE(app.UiEnabled);
        EXPECT_EQ(f.lbDatabaseList.fileName(), same ? "stats.mdb" : "other.mdb");
    }
}

// "Clean db" and "Export To CSV" on a database another program holds locked, the wait stopped by the admin: the
// action ends with a line that says so in words, without the error's number.
TEST_F(DbModeTest, AStoppedWaitEndsADatabaseActionInWords) {
    const std::string stats = FilledDb("stats.mdb", 3, false);
    Select("stats.mdb");
    ChoosePermanent();
    EnableControls(app, true);
    f.ClearKill.setText("1");
    const std::vector<std::pair<std::string, Button*>> actions = {{"Clean db", &f.ClearDb},
                                                                  {"Export To CSV", &f.ExportToCSV}};
    for (const auto& [what, button] : actions) {
        SCOPED_TRACE(what);
        const size_t before = t.file("Console.txt").size();
        {
            test::LockHolder holder(stats, test::kHeldAtMost);
            t.host.onYield = [&] {
                if (f.StopWaiting.visible) f.StopWaiting.press();
            };
            button->Click();
            t.host.onYield = nullptr;
        }
        const std::string console = t.file("Console.txt").substr(before);
        EXPECT_TRUE(Contains(console, "Error during " + what + " : waiting for the database was stopped\r\n"))
            << console;
        EXPECT_FALSE(Contains(console, std::to_string(kWaitStoppedNumber))) << console;
        EXPECT_EQ(Db(stats).RowCount("tbJeu"), 3);
    }
}

// A Compile into the chosen permanent database, and a Re-run over it, end by showing the figures the job left.
TEST(DbTabJobs, TheFiguresFollowCompileAndReRun) {
    test::JobSetup j;
    MainForm& f = j.Form();
    const std::string path = j.UsePermanent();
    f.lbDatabaseList.setPath(fs::path(path).parent_path().string() + "/");
    lbDatabaseList_Click(*j.t);
    ASSERT_EQ(f.Dbplayers.text, "0");

    j.Log("games_mp.log", test::TwoRoundLog());
    GoButton_Click(*j.t);
    ASSERT_TRUE(j.HasLine("Total Time : 00:00")) << j.t.file("Console.txt");
    EXPECT_EQ(f.Dbplayers.text, "2");
    EXPECT_EQ(f.DbMaps.text, std::to_string(Db(path).RowCount("tbMap")));
    EXPECT_EQ(f.dbsize.text, DatabaseSizeText(fs::file_size(path)));
    EXPECT_TRUE(f.GoButton.enabled);

    Db(path).Exec("INSERT INTO tbJeu (attacker, kkkkk) VALUES ('Late', '2026-12-14 09:00:00')");
    ReRun_Click(*j.t);
    EXPECT_EQ(f.Dbplayers.text, "3");
    EXPECT_TRUE(f.GoButton.enabled);
}

TEST(DatabaseSizeText, TwoDecimalsWithoutALeadingZero) {
    const std::pair<std::uintmax_t, const char*> cases[] = {
        {3145728, "3.00"}, {524288, ".50"}, {0, ".00"}, {1572864, "1.50"}, {5243, ".01"},
        {5242, ".00"},     {1048576ull * 123 + 524288, "123.50"}};
    for (auto& [bytes, text] : cases) EXPECT_EQ(DatabaseSizeText(bytes), text) << bytes;
}

} // namespace
} // namespace hm
