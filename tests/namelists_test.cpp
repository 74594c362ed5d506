// Tests of the banned and authorised name lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/names.h"
#include "dbtab/createdb.h"
#include "settings/namelists.h"
#include "store/db.h"
#include "store/schema.h"
#include "compile_fixture.h"
#include "support/testing.h"

using namespace hm;
using hm::test::TestApp;
using hm::test::WriteFile;
namespace fs = std::filesystem;

TEST(NameLists, StartupLoadsEveryLineUnchangedAndCreatesNothing) {
    TestApp t;
    WriteFile(t.dir / "config/banned.cfg", " spaced \r\n\r\n[clan]Bob\r\nlast-no-break");
    WriteFile(t.dir / "config/filter.cfg", "unix\nlines\n");  // lone LF line ends (a file edited on Linux)
    LoadNameLists(*t);
    EXPECT_EQ(t->frmMain.ListBan.items, (std::vector<std::string>{" spaced ", "", "[clan]Bob", "last-no-break"}));
    EXPECT_EQ(t->frmMain.ListFilter.items, (std::vector<std::string>{"unix", "lines"}));

    TestApp empty;
    LoadNameLists(*empty);
    EXPECT_EQ(empty->frmMain.ListBan.count(), 0);
    EXPECT_FALSE(fs::exists(empty.dir / "config/banned.cfg"));
    EXPECT_FALSE(fs::exists(empty.dir / "config/filter.cfg"));
}

TEST(NameLists, LineEndsOfEveryKind) {
    EXPECT_EQ(ReadNameListLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ReadNameListLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(ReadNameListLines("").empty());
}

// Both lists behave alike; each case runs on the banned and on the authorised list through the window's buttons.
struct ListUnderTest {
    const char* file;
    ListBox& (*list)(MainForm&);
    TextBox& (*box)(MainForm&);
    Button& (*add)(MainForm&);
    Button& (*remove)(MainForm&);
};

class NameListButtons : public ::testing::TestWithParam<int> {
protected:
    static ListUnderTest Under(int which) {
        if (which == 0)
            return {"config/banned.cfg", [](MainForm& f) -> ListBox& { return f.ListBan; },
                    [](MainForm& f) -> TextBox& { return f.NewBan; }, [](MainForm& f) -> Button& { return f.AddBan; },
                    [](MainForm& f) -> Button& { return f.DelBan; }};
        return {"config/filter.cfg", [](MainForm& f) -> ListBox& { return f.ListFilter; },
                [](MainForm& f) -> TextBox& { return f.NewFilter; }, [](MainForm& f) -> Button& { return f.AddFilter; },
                [](MainForm& f) -> Button& { return f.delFilter; }};
    }
};

TEST_P(NameListButtons, AddRemoveAndRoundTrip) {
    ListUnderTest u = Under(GetParam());
    TestApp t;
    MainForm& f = t->frmMain;

    // An empty box changes nothing: the file is not even written.
    u.add(f).press();
    EXPECT_FALSE(fs::exists(t.dir / u.file));

    // Names go in unchanged, duplicates and blanks included; the box is emptied; the file follows the list.
    for (const char* name : {"Bob", "Bob", "  spaced  ", "^1Red^7Name"}) {
        u.box(f).setText(name);
        u.add(f).press();
        EXPECT_EQ(u.box(f).text, "");
    }
    EXPECT_EQ(u.list(f).items, (std::vector<std::string>{"Bob", "Bob", "  spaced  ", "^1Red^7Name"}));
    EXPECT_EQ(t.file(u.file), "Bob\r\nBob\r\n  spaced  \r\n^1Red^7Name\r\n");

    // Remove takes the selected entry only, once; without a selection it only rewrites the file.
    u.list(f).setListIndex(1);
    u.remove(f).press();
    EXPECT_EQ(u.list(f).items, (std::vector<std::string>{"Bob", "  spaced  ", "^1Red^7Name"}));
    u.remove(f).press();
    EXPECT_EQ(u.list(f).count(), 3);
    WriteFile(t.dir / u.file, "added by hand\r\n");
    u.remove(f).press();
    EXPECT_EQ(t.file(u.file), "Bob\r\n  spaced  \r\n^1Red^7Name\r\n");

    // What was saved loads back as the same list at the next start.
    TestApp next;
    WriteFile(next.dir / u.file, t.file(u.file));
    LoadNameLists(*next);
    EXPECT_EQ(u.list(next->frmMain).items, u.list(f).items);

    // Removing every entry leaves an empty file; a Remove on a missing file creates it.
    for (int i = 0; i < 3; ++i) { u.list(f).setListIndex(0); u.remove(f).press(); }
    EXPECT_EQ(t.file(u.file), "");
    EXPECT_TRUE(fs::exists(t.dir / u.file));
    TestApp fresh;
    u.remove(fresh->frmMain).press();
    EXPECT_TRUE(fs::exists(fresh.dir / u.file));
}

INSTANTIATE_TEST_SUITE_P(BannedAndAuthorised, NameListButtons, ::testing::Values(0, 1));

TEST(NameLists, AWriteFailureIsReported) {
    TestApp t(false);  // no config folder
    fs::create_directories(t.dir.path());
    t->frmMain.NewBan.setText("Bob");
    t->frmMain.AddBan.press();
    EXPECT_EQ(t->frmMain.ListBan.items, std::vector<std::string>{"Bob"});
    EXPECT_NE(t.file("Warnings.txt").find("banned.cfg"), std::string::npos);
}

// A banned name deletes its players for good at the next Compile: when it matches players of the database in use,
// "Add" asks first, naming how many and the first of them (most kills first), No the default. No leaves the list,
// the file, the box and the players as they were. It used to add the name at once.
// The database in use, of eight players with their kills; seven of them carry "an" in their names.
static std::string SeasonOfEightPlayers(App& app) {
    ChooseJetProvider(app);
    EXPECT_TRUE(test::WriteDefaultLists(app));
    const std::string path = app.Folder("database") + "/season.mdb";
    EXPECT_TRUE(CreateDatabase(app, path, false));
    Db db(path);
    const std::pair<const char*, int> players[] = {{"Alan", 5},   {"Dan", 90},  {"Big Ann", 40}, {"Danny", 7},
                                                   {"Hank", 300}, {"Jane", 1},  {"Bob", 500},    {"Nancy", 12}};
    for (const auto& [name, kills] : players) {
        const std::string key = EscapePlayerName(name, app.MaxNameLen);
        db.Prepare("INSERT INTO tbJeu (attacker, lowercase, frags) VALUES (?1, ?2, ?3)")
            .Bind(1, key).Bind(2, LCase(key)).Bind(3, kills).Run();
    }
    app.frmMain.Datapath.setText(path);
    return path;
}

static std::string BanAnQuestion(const std::string& path) {
    return "The banned name \"an\" matches 7 players of the database " + path +
           ": Hank, Dan, Big Ann, Nancy, Danny and 2 more.\r\nThe next Compile deletes these players for good.\r\n"
           "Ban \"an\"?";
}

TEST(NameLists, ABanThatMatchesPlayersAsksFirst) {
    TestApp t;
    App& app = *t;
    MainForm& f = app.frmMain;
    const std::string path = SeasonOfEightPlayers(app);
    const std::string question = BanAnQuestion(path);

    f.NewBan.setText("an");
    f.AddBan.press();   // the default answer: No
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, question);
    EXPECT_EQ(t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
    EXPECT_EQ(t.host.boxes[0].title, "Banned names");
    EXPECT_EQ(f.ListBan.count(), 0);
    EXPECT_FALSE(fs::exists(t.dir / "config/banned.cfg"));
    EXPECT_EQ(f.NewBan.text, "an");
    EXPECT_NE(t.file("Console.txt").find("Banned names : cancelled, \"an\" is not added\r\n"), std::string::npos);
    EXPECT_EQ(Db(path).RowCount("tbJeu"), 8);

    t.host.answers = {vbYes};
    f.AddBan.press();
    EXPECT_EQ(f.ListBan.items, std::vector<std::string>{"an"});
    EXPECT_EQ(t.file("config/banned.cfg"), "an\r\n");
    EXPECT_EQ(f.NewBan.text, "");

    // One player, a name that matches nobody, colour codes alone: said in the singular, or not asked at all.
    t.host.boxes.clear();
    t.host.answers = {vbYes};
    f.NewBan.setText("^1Bo");
    f.AddBan.press();
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "The banned name \"^1Bo\" matches 1 player of the database " + path +
                                          ": Bob.\r\nThe next Compile deletes this player for good.\r\nBan \"^1Bo\"?");
    for (const char* nobody : {"zed", "^1^2"}) {
        f.NewBan.setText(nobody);
        f.AddBan.press();
    }
    EXPECT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(f.ListBan.items, (std::vector<std::string>{"an", "^1Bo", "zed", "^1^2"}));

    // A database that cannot be read to count them: asked all the same.
    test::WriteFile(path, std::string(4096, 'x'));
    f.NewBan.setText("al");
    f.AddBan.press();
    ASSERT_EQ(t.host.boxes.size(), 2u);
    EXPECT_EQ(t.host.boxes[1].prompt.rfind("The banned name \"al\" deletes for good, at the next Compile, every "
                                           "player whose name contains it; the database " + path +
                                               " could not be read to name them (",
                                           0),
              0u)
        << t.host.boxes[1].prompt;
    EXPECT_EQ(f.ListBan.count(), 4);
}

// The count behind the question waits for a database another program holds locked as the window's work does: the
// window goes on (its yields), the wait is said as it begins, and the question comes once the other program lets go.
TEST(NameLists, TheCountOfABanWaitsForABusyDatabaseThroughTheWindow) {
    TestApp t;
    App& app = *t;
    const std::string path = SeasonOfEightPlayers(app);
    int yields = 0;
    test::LockHolder other(path, test::kHeldAtMost);
    t.host.onYield = [&] {
        if (++yields == 10) other.Release();   // the other program lets go while the window goes on
    };
    app.frmMain.NewBan.setText("an");
    app.frmMain.AddBan.press();
    t.host.onYield = nullptr;
    EXPECT_GE(yields, 10);
    EXPECT_NE(t.file("Console.txt").find("The database " + path + " is in use by another program : waiting for it "
                                         "up to 600 s\r\n"),
              std::string::npos);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, BanAnQuestion(path));
    EXPECT_FALSE(app.frmMain.StopWaiting.visible);
}
