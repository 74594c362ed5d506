// "Clean db": players under the kill threshold leave the player tables; the threshold never reaches SQL as text;
// the action cannot run twice at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/configlists.h"
#include "dbtab/createdb.h"
#include "store/cleandb.h"
#include "store/db.h"
#include "store/schema.h"
#include "support/testing.h"

namespace hm {
namespace {

namespace fs = std::filesystem;

// One player's rows for the four player tables: kills fills tbJeu and WeaponUsed frags, and
// mapKills fills the Kmp_a column of MapPlayed.
struct Player {
    std::string key;
    long long kills;
    long long mapKills = 0;   // on the map "mp_a"
};

// Each test gets a fresh app and temporary folder, plus a new database built from config lists
// that name only the map mp_a.
class CleanDbTest : public ::testing::Test {
protected:
    test::TestApp t;
    test::ScriptedHost& host = t.host;
    test::TempDir& dir = t.dir;
    std::string dbPath;

    CleanDbTest() {
        ChooseJetProvider(app());
        // Listing mp_a as the only map gives MapPlayed a single Kmp_a column; the tests check
        // whether the clean keeps or drops it.
        test::WriteFile(ConfigFilePath(app(), kMapsFile), "mp_a\r\n");
        for (const char* file : {kGameTypesFile, kObjectivesFile, kWeaponsFile, kLocationsFile, kAdditionalSkillFile})
            test::WriteFile(ConfigFilePath(app(), file), "");
        dbPath = dir.str() + "/database/stats.mdb";
        EXPECT_TRUE(CreateDatabase(app(), dbPath, false));
        // Turning CleanupUnused on makes the clean also drop unused map columns, which the
        // zero-threshold and map tests expect.
        app().frmMain.CleanupUnused.setValue(1);
        // The log is deleted after setup, so Console() returns only the lines written by the
        // test's own clicks.
        fs::remove(dir / "Console.txt");
    }
    App& app() { return *t; }
    MainForm& form() { return app().frmMain; }

    // All rows go in under one transaction; lowercase comes from SQL lower() of the same bound ?1,
    // so a key with a quote like O'Neil is stored without any escaping.
    void AddPlayers(const std::vector<Player>& players) {
        Db db(dbPath);
        Transaction tx(db);
        for (const Player& p : players) {
            db.Prepare("INSERT INTO tbJeu (attacker, lowercase, frags) VALUES (?1, lower(?1), ?2)")
                .Bind(1, p.key).Bind(2, p.kills).Run();
            db.Prepare("INSERT INTO WeaponUsed (attacker, frags) VALUES (?1, ?2)").Bind(1, p.key).Bind(2, p.kills).Run();
            db.Prepare("INSERT INTO MapPlayed (attacker, Kmp_a) VALUES (?1, ?2)").Bind(1, p.key).Bind(2, p.mapKills).Run();
            db.Prepare("INSERT INTO tbattacker (attacker, lowercase) VALUES (?1, lower(?1))").Bind(1, p.key).Run();
        }
        tx.Commit();
    }
    // The player keys of each player table, sorted.
    std::map<std::string, std::vector<std::string>> Keys() {
        std::map<std::string, std::vector<std::string>> out;
        Db db(dbPath);
        for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed", "tbattacker"}) {
            Stmt s = db.Prepare(std::string("SELECT attacker FROM ") + table);
            while (s.Step()) out[table].push_back(s.Text(0));
            // Sorting lets the tests compare key lists without depending on the order the engine
            // returns rows in.
            std::sort(out[table].begin(), out[table].end());
        }
        return out;
    }
    std::string Console() { return test::ReadFile(dir / "Console.txt"); }
    // The search resumes one character past each hit, so overlapping matches count separately:
    // "aa" occurs twice in "aaa".
    long long Count(const std::string& text, const std::string& what) {
        long long n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
};

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// With threshold 100, low (98), O'Neil (99) and nokills (0) go and edge (100) stays, so the
// comparison is strictly "fewer than".
TEST_F(CleanDbTest, RemovesPlayersStrictlyBelowTheThresholdFromEveryPlayerTable) {
    const std::vector<Player> players = {{"low", 98}, {"O'Neil", 99}, {"edge", 100}, {"high", 101, 7}, {"nokills", 0}};
    struct Case {
        std::string threshold;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"99", {"O'Neil", "edge", "high"}},
        {"100", {"edge", "high"}},
        {"101", {"high"}},
        {" 101 ", {"high"}},   // blanks around the number, as pasted
    };
    // Every case empties the tables and re-adds all five players, because the previous case has
    // already removed some of them.
    for (const Case& c : cases) {
        SCOPED_TRACE("threshold '" + c.threshold + "'");
        {
            Db db(dbPath);
            for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed", "tbattacker"})
                db.Exec(std::string("DELETE FROM ") + table);
        }
        AddPlayers(players);
        fs::remove(dir / "Console.txt");
        form().ClearKill.setText(c.threshold);
        host.boxes.clear();
        // The single queued Yes answers the confirmation question, so the clean goes ahead.
        host.answers = {vbYes};
        form().ClearDb.Click();

        std::vector<std::string> kept = c.kept;
        std::sort(kept.begin(), kept.end());
        for (auto& [table, keys] : Keys()) EXPECT_EQ(keys, kept) << table;
        const std::string console = Console();
        // The found count is the number removed: with threshold "99", 5 players minus 3 kept gives
        // "Found 2 to process" (low and nokills).
        const std::string found = "Found " + std::to_string(players.size() - c.kept.size()) + " to process";
        EXPECT_TRUE(Contains(console, "Cleaning players\r\n" + found + "\r\n")) << console;
        EXPECT_TRUE(Contains(console, "Cleaning players : OK")) << console;
        // The tab shows the figures read again.
        EXPECT_EQ(form().Dbplayers.text, std::to_string(c.kept.size()));
        EXPECT_FALSE(app().CleaningDatabase);
        // The one box was the question, naming how many players go.
        ASSERT_EQ(host.boxes.size(), 1u);
        const std::string removed = std::to_string(players.size() - c.kept.size());
        EXPECT_EQ(host.boxes[0].prompt,
                  "Remove " + removed + " players with fewer than " + Trim(c.threshold) + " kills?");
    }
}

// Removed players cannot come back (their logs are never counted again): the clean asks first, naming how many
// go, with No as the default button; No, and the automatic answer, leave the database file as it was.
TEST_F(CleanDbTest, AsksFirstAndNoLeavesTheDatabaseAsItWas) {
    // Threshold 100 catches a and b (2 players); threshold 2 catches only a, which gives the
    // singular "player" in the prompt.
    AddPlayers({{"a", 1, 3}, {"b", 2}, {"c", 500}});
    // A byte copy of the file lets each refused case prove the database was not written at all.
    const std::string before = test::ReadFile(dbPath);
    struct Case {
        const char* name;
        bool automatic;
        std::string threshold, prompt;
    };
    const Case cases[] = {
        {"No", false, "100", "Remove 2 players with fewer than 100 kills?"},
        {"one player", false, "2", "Remove 1 player with fewer than 2 kills?"},
        {"automatic", true, "100", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.boxes.clear();
        fs::remove(dir / "Console.txt");
        app().AutomaticMode = c.automatic;
        form().ClearKill.setText(c.threshold);
        form().ClearDb.Click();
        // In automatic mode no box appears; the question is only logged, and the clean is
        // cancelled as if No were answered.
        if (c.automatic) {
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_TRUE(Contains(Console(), "Remove 2 players with fewer than 100 kills?")) << Console();
        } else {
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].prompt, c.prompt);
            // vbDefaultButton2 makes No the default button, so pressing Enter does not remove
            // anyone.
            EXPECT_EQ(host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
            EXPECT_EQ(host.boxes[0].title, "Clean database");
        }
        EXPECT_TRUE(Contains(Console(), "Clean db : cancelled, no player removed")) << Console();
        EXPECT_FALSE(Contains(Console(), "Cleaning players")) << Console();
        EXPECT_EQ(test::ReadFile(dbPath), before);
        EXPECT_FALSE(app().CleaningDatabase);
    }
    // Nobody under the threshold: nothing to ask about.
    app().AutomaticMode = false;
    host.boxes.clear();
    // With threshold 1 nobody qualifies, because a has exactly 1 kill; no question is asked and
    // all three keys stay.
    form().ClearKill.setText("1");
    form().ClearDb.Click();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(Contains(Console(), "Found 0 to process")) << Console();
    EXPECT_EQ(Keys()["tbJeu"], (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CleanDbTest, RefusesAThresholdThatIsNoWholeNumber) {
    AddPlayers({{"a", 1}, {"b", 500}});
    // Each text is refused before any delete: SQL fragments, empty text, a negative sign, an
    // exponent, trailing words and a closing bracket with a comment marker.
    for (const std::string pasted : {"0 OR 1=1", "1; DELETE FROM tbJeu", "", "-5", "1e3", "10 kills", "1)--"}) {
        SCOPED_TRACE("'" + pasted + "'");
        host.boxes.clear();
        fs::remove(dir / "Console.txt");
        form().ClearKill.text = pasted;   // pasted text passes no key filter
        form().ClearDb.Click();
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_TRUE(Contains(host.boxes[0].prompt, "whole number")) << host.boxes[0].prompt;
        EXPECT_FALSE(Contains(Console(), "Cleaning players"));
        // Both players survive every case, including the text that would delete everything if it
        // were spliced into SQL.
        EXPECT_EQ(Keys()["tbJeu"], (std::vector<std::string>{"a", "b"}));
    }
}

// Keys go in at selStart: with the caret at 2, '5' turns "10" into "105", and backspace (8)
// removes the character before the caret again.
TEST_F(CleanDbTest, TypedKeysAreFilteredToDigitsAndBackspace) {
    TextBox& box = form().ClearKill;
    box.setText("10");
    box.selStart = 2;
    EXPECT_FALSE(box.typeKey('x'));
    EXPECT_FALSE(box.typeKey(' '));
    EXPECT_FALSE(box.typeKey('-'));
    EXPECT_EQ(box.text, "10");
    EXPECT_TRUE(box.typeKey('5'));
    EXPECT_EQ(box.text, "105");
    EXPECT_TRUE(box.typeKey(8));
    EXPECT_EQ(box.text, "10");
    int key = 'a';
    // The KeyPress handler rejects a letter by setting the key code to 0, which stops the box from
    // inserting it.
    ASSERT_TRUE(box.KeyPress);
    box.KeyPress(key);
    EXPECT_EQ(key, 0);
}

// No one has fewer than 0 kills, yet the cleanup still runs and drops Kmp_a, since no row has
// kills on mp_a.
TEST_F(CleanDbTest, ThresholdZeroDeletesNothingButStillDropsUnusedColumns) {
    AddPlayers({{"a", 0}, {"b", 3}});   // nobody has kills on mp_a
    form().ClearKill.setText("0");
    form().ClearDb.Click();
    EXPECT_EQ(Keys()["tbJeu"], (std::vector<std::string>{"a", "b"}));
    const std::string console = Console();
    EXPECT_TRUE(Contains(console, "Found 0 to process")) << console;
    EXPECT_TRUE(Contains(console, "Dropping unused fields")) << console;
    Db db(dbPath);
    EXPECT_FALSE(db.HasColumn("MapPlayed", "Kmp_a"));
}

TEST_F(CleanDbTest, AMapOnlyRemovedPlayersUsedLosesItsColumns) {
    // casual has its only mp_a kills and is under 100; once casual is removed, regular's 0 leaves
    // the map unused.
    AddPlayers({{"casual", 5, 5}, {"regular", 300, 0}});
    host.answers = {vbYes};
    // ClearKill is not set here, so the threshold is the box's default, 100.
    form().ClearDb.Click();   // default threshold 100
    Db db(dbPath);
    EXPECT_FALSE(db.HasColumn("MapPlayed", "Kmp_a"));
    // The map's tbmap row goes along with its Kmp_a column.
    EXPECT_EQ(db.RowCount("tbmap"), 0);
    EXPECT_EQ(Keys()["MapPlayed"], (std::vector<std::string>{"regular"}));
}

TEST_F(CleanDbTest, OldFormatDatabaseIsReportedAndLeftAlone) {
    AddPlayers({{"a", 1}});
    { Db(dbPath).Exec("DROP TABLE MapPlayed"); }
    form().Dbplayers.setText("unchanged");
    form().ClearDb.Click();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].prompt, "This seems to be an old format database please convert first");
    EXPECT_EQ(host.boxes[0].title, "");
    EXPECT_FALSE(Contains(Console(), "Cleaning players : OK"));
    EXPECT_TRUE(Contains(Console(), "Cleaning players\r\nCleaning players : FAILED\r\n")) << Console();
    // On failure the figures are not read again, so the marker text set above stays.
    EXPECT_EQ(form().Dbplayers.text, "unchanged");   // no refresh of the figures
    Db db(dbPath);
    EXPECT_EQ(db.RowCount("tbJeu"), 1);
    EXPECT_FALSE(app().CleaningDatabase);
}

TEST_F(CleanDbTest, BlankOrMissingDatapath) {
    // A blank path and a path to a file that does not exist give the same single log line and no
    // other output.
    for (const std::string& path : {std::string(), dir.str() + "/database/gone.mdb"}) {
        fs::remove(dir / "Console.txt");
        form().Datapath.setText(path);
        form().ClearDb.Click();
        EXPECT_EQ(Console(), "Blank datapath\r\n");
    }
}

TEST_F(CleanDbTest, AClickWhileCleaningStartsNoSecondRun) {
    AddPlayers({{"a", 1}, {"b", 2}, {"c", 500}});
    bool nestedRan = false;
    // The first yield of the clean lets more clicks in: "Clean db" again, "Compact & Repair" and "Compile".
    host.atNextYield = [&] {
        nestedRan = true;
        EXPECT_TRUE(app().CleaningDatabase);
        form().ClearDb.Click();
        form().CompactDb.Click();
        form().GoButton.Click();
    };
    host.answers = {vbYes};
    form().ClearDb.Click();
    ASSERT_TRUE(nestedRan);
    const std::string console = Console();
    EXPECT_EQ(Count(console, "Cleaning players\r\n"), 1) << console;
    EXPECT_EQ(Count(console, "Cleaning players : OK"), 1) << console;
    // The three nested clicks produce exactly three "please wait" lines; none of them starts a
    // clean, a compact or a compile.
    EXPECT_EQ(Count(console, "please wait"), 3) << console;
    EXPECT_FALSE(Contains(console, "Repairing/Compacting")) << console;
    EXPECT_FALSE(Contains(console, "Checking database")) << console;
    // a (1) and b (2) fall under the default 100 and go; c (500) stays.
    EXPECT_EQ(Keys()["tbJeu"], (std::vector<std::string>{"c"}));
    EXPECT_FALSE(app().CleaningDatabase);

    // Once it has ended, the next click runs again.
    fs::remove(dir / "Console.txt");
    // Only c is left, and 500 is below 1000, so the second run finds 1 and empties tbJeu.
    form().ClearKill.setText("1000");
    host.answers = {vbYes};
    form().ClearDb.Click();
    EXPECT_TRUE(Contains(Console(), "Found 1 to process"));
    EXPECT_TRUE(Keys()["tbJeu"].empty());
}

TEST_F(CleanDbTest, AnEngineErrorIsReportedAndTheMarkCleared) {
    AddPlayers({{"a", 1}});
    { Db(dbPath).Exec("DROP TABLE WeaponUsed"); }   // the last of the deletions fails
    host.answers = {vbYes};
    form().ClearDb.Click();
    const std::string console = Console();
    EXPECT_TRUE(Contains(console, "Error during Clean db : ")) << console;
    // The same error line is also written to Warnings.txt.
    EXPECT_TRUE(Contains(test::ReadFile(dir / "Warnings.txt"), "Error during Clean db : "));
    EXPECT_FALSE(app().CleaningDatabase);
    Db db(dbPath);   // the unit of work was rolled back
    // Each of the three remaining tables still holds a's row, so no deletion that ran before the
    // failure was kept.
    for (const char* table : {"tbJeu", "MapPlayed", "tbattacker"}) EXPECT_EQ(db.RowCount(table), 1) << table;
}

} // namespace
} // namespace hm
