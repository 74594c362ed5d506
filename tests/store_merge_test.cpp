// Merging players: one into another (every column of every table), the round rule, the refusals, a merge that
// fails part-way leaving the database as it was, and the merge by GUID.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/console.h"
#include "pages/makestat.h"
#include "dbtab/mergetab.h"
#include "store/merge.h"
#include "store/mergeguid.h"
#include "store_fixture.h"

namespace hm {
namespace {

using test::Contains;

// A player as the tests lay him down: his key and the values of the columns the merge treats apart. Every other
// number column of tbJeu, WeaponUsed and MapPlayed holds base + its position in the table.
struct Player {
    std::string key;
    std::string guid = "";
    std::string lastPlayed = "2024-05-01 10:00:00";
    long long base = 0;
    long long round = 0;
    double skill = 0, perRound = 0;
    long long longest = 0;
};

class MergeTest : public test::StatsDbTest {
protected:
    std::string path;

    MergeTest() {
        WriteLists({"mp_a", "mp_b"}, {"dm"}, {"flag"}, {"mp44;1", "kar98k;2"}, {"head;1"});
        path = CreateDb();
        app.frmMain.Datapath.setText(path);
        app.frmMain.CorrectRoundCount1.setValue(1);
    }

    // The special columns of a table (set by hand, not from base).
    static bool Special(const std::string& column) {
        for (const char* s : {"player_id", "attacker", "colorname", "lowercase", "GUID", "kkkkk", "round", "Skill",
                              "SkillPerRound", "longest"})
            if (IEquals(column, s)) return true;
        return false;
    }

    // Adds a player: one row in tbJeu, WeaponUsed, MapPlayed and tbattacker. Returns his player_id.
    long long Add(Db& db, const Player& p) {
        db.Prepare("INSERT INTO tbJeu (attacker, colorname, lowercase, GUID, kkkkk, round, Skill, SkillPerRound, "
                   "longest) VALUES (?1, '^1' || ?1, lower(?1), ?2, ?3, ?4, ?5, ?6, ?7)")
            .Bind(1, p.key).Bind(2, p.guid).Bind(3, p.lastPlayed).Bind(4, p.round).Bind(5, p.skill)
            .Bind(6, p.perRound).Bind(7, p.longest).Run();
        const long long id = db.LastInsertId();
        db.Prepare("INSERT INTO WeaponUsed (player_id, attacker, colorname, kkkkk, round) VALUES (?1, ?2, ?3, ?4, ?5)")
            .Bind(1, id).Bind(2, p.key).Bind(3, "^1" + p.key).Bind(4, p.lastPlayed).Bind(5, p.round).Run();
        db.Prepare("INSERT INTO MapPlayed (player_id, attacker) VALUES (?1, ?2)").Bind(1, id).Bind(2, p.key).Run();
        db.Prepare("INSERT INTO tbattacker (attacker, lowercase) VALUES (?1, lower(?1))").Bind(1, p.key).Run();
        for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed"}) {
            const auto cols = db.Columns(table);
            for (size_t i = 0; i < cols.size(); ++i) {
                if (Special(cols[i].name) || cols[i].type == adVarWChar) continue;
                db.Prepare("UPDATE " + std::string(table) + " SET " + QuoteIdent(cols[i].name) +
                           " = ?1 WHERE player_id = ?2")
                    .Bind(1, p.base + static_cast<long long>(i)).Bind(2, id).Run();
            }
        }
        return id;
    }
    long long Add(const Player& p) {
        Db db(path);
        Transaction unit(db);
        const long long id = Add(db, p);
        unit.Commit();
        return id;
    }
    void Journal(const std::string& killer, const std::string& victim) {
        Db db(path);
        db.Prepare("INSERT INTO AllKills (Killer, Victim, Weapon) VALUES (?1, ?2, 'mp44')").Bind(1, killer)
            .Bind(2, victim).Run();
    }
    void Action(const std::string& player) {
        Db db(path);
        db.Prepare("INSERT INTO GameAction (Player, Objective) VALUES (?1, 'flag')").Bind(1, player).Run();
    }

    // One row as column -> text: whole numbers as digits, doubles with six decimals, null as "NULL".
    static std::map<std::string, std::string> Row(Db& db, const std::string& sql) {
        std::map<std::string, std::string> out;
        Stmt s = db.Prepare(sql);
        if (!s.Step()) return out;
        for (int i = 0; i < s.ColumnCount(); ++i) {
            std::string v;
            switch (sqlite3_column_type(s.handle(), i)) {
            case SQLITE_INTEGER: v = std::to_string(s.Int(i)); break;
            case SQLITE_FLOAT: v = Fixed(s.Double(i)); break;
            case SQLITE_NULL: v = "NULL"; break;
            default: v = s.Text(i);
            }
            out[s.ColumnName(i)] = v;
        }
        return out;
    }
    static std::string Fixed(double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        return buf;
    }
    // Every row of every table, for "nothing changed".
    std::string Dump() {
        Db db(path);
        std::string out;
        for (const std::string& table : db.Tables()) {
            Stmt s = db.Prepare("SELECT * FROM " + QuoteIdent(table) + " ORDER BY rowid");
            out += table + ":\n";
            while (s.Step()) {
                for (int i = 0; i < s.ColumnCount(); ++i) out += s.Text(i) + "|";
                out += "\n";
            }
        }
        return out;
    }
    std::vector<std::string> Keys(const std::string& table) {
        Db db(path);
        return Texts(db, "SELECT attacker FROM " + table + " ORDER BY rowid");
    }
    std::vector<std::string> Prompts() const {
        std::vector<std::string> out;
        for (auto& b : t.host.boxes) out.push_back(b.prompt);
        return out;
    }
    static PlayerRecord Entry(const std::string& name, int32_t id = 0) {
        PlayerRecord r;
        r.Name = name;
        r.PlayerId = id;
        return r;
    }
    MergeResult Merge(const PlayerRecord& oldEntry, const PlayerRecord& newEntry, bool silent = true) {
        Db db(path);
        return MergePlayerStats(app, oldEntry, newEntry, silent, db);
    }
};

// The merge by the "Merge" button, checked column by column: counts summed, longest and kkkkk the larger, text
// columns and player_id of the new player kept, round and SkillPerRound repaired, old rows gone, journals renamed.
// The typed names hold a quote and blanks; the stored new key is written with references.
TEST_F(MergeTest, MergeButtonAddsEveryColumnOfEveryTable) {
    const Player oldP{"Rock'n'Roll", "456", "2024-05-03 09:30:00", 1000, 5, 50, 10, 12};
    const Player newP{"Big&#32;&#60;Gun&#62;", "123", "2024-05-01 10:00:00", 20, 10, 100, 10, 7};
    const Player other{"Bystander", "789", "2024-04-01 00:00:00", 300, 3, 30, 10, 1};
    const long long oldId = Add(oldP), newId = Add(newP);
    Add(other);
    Journal("Rock'n'Roll", "Bystander");
    Journal("Bystander", "Rock'n'Roll");
    Journal("Rock'n'Roll", "Rock'n'Roll");
    Action("Rock'n'Roll");
    Action("Bystander");
    const std::string bystanderBefore = [&] {
        Db db(path);
        std::string s;
        for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed"})
            for (auto& [k, v] : Row(db, std::string("SELECT * FROM ") + table + " WHERE attacker = 'Bystander'"))
                s += k + "=" + v + ";";
        return s;
    }();

    MainForm& f = app.frmMain;
    f.Old_Name.setText("Rock'n'Roll");
    f.New_Name.setText("Big <Gun>");
    t.host.answers = {vbYes};
    Merge_Click(app);

    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Merge 'Rock'n'Roll' into 'Big <Gun>' ? 'Rock'n'Roll' goes for "
                                                   "good, his counts are added to 'Big <Gun>'.",
                                                   "player stats successfully merged"}));
    EXPECT_TRUE(Contains(Console(), "Merging\r\nMerging Done\r\n"));
    EXPECT_TRUE(app.UiEnabled);

    Db db(path);
    // tbJeu: every count column old.base + new.base + 2 * position.
    const auto jeuCols = db.Columns("tbJeu");
    const auto jeu = Row(db, "SELECT * FROM tbJeu WHERE player_id = " + std::to_string(newId));
    ASSERT_EQ(jeu.size(), jeuCols.size());
    for (size_t i = 0; i < jeuCols.size(); ++i) {
        const std::string& name = jeuCols[i].name;
        if (Special(name)) continue;
        const long long sum = 1020 + 2 * static_cast<long long>(i);
        EXPECT_EQ(jeu.at(name), jeuCols[i].type == adDouble ? Fixed(static_cast<double>(sum)) : std::to_string(sum))
            << name;
    }
    const std::map<std::string, std::string> jeuSpecial = {
        {"player_id", std::to_string(newId)}, {"attacker", "Big&#32;&#60;Gun&#62;"},
        {"colorname", "^1Big&#32;&#60;Gun&#62;"}, {"lowercase", "big&#32;&#60;gun&#62;"}, {"GUID", "123"},
        {"kkkkk", "2024-05-03 09:30:00"}, {"longest", "12"}, {"Skill", Fixed(150)},
        {"round", "15"}, {"SkillPerRound", Fixed(10)}};   // the box is ticked: round is the sum
    for (auto& [name, value] : jeuSpecial) EXPECT_EQ(jeu.at(name), value) << name;

    // WeaponUsed: counts summed, kkkkk the later, round that of tbJeu, text and player_id kept.
    const auto weaponCols = db.Columns("WeaponUsed");
    const auto weapon = Row(db, "SELECT * FROM WeaponUsed WHERE player_id = " + std::to_string(newId));
    ASSERT_EQ(weapon.size(), weaponCols.size());
    for (size_t i = 0; i < weaponCols.size(); ++i) {
        if (Special(weaponCols[i].name)) continue;
        EXPECT_EQ(weapon.at(weaponCols[i].name), std::to_string(1020 + 2 * i)) << weaponCols[i].name;
    }
    EXPECT_EQ(weapon.at("player_id"), std::to_string(newId));
    EXPECT_EQ(weapon.at("attacker"), "Big&#32;&#60;Gun&#62;");
    EXPECT_EQ(weapon.at("colorname"), "^1Big&#32;&#60;Gun&#62;");
    EXPECT_EQ(weapon.at("kkkkk"), "2024-05-03 09:30:00");
    EXPECT_EQ(weapon.at("round"), "15");

    // MapPlayed: every per-map column summed.
    const auto mapCols = db.Columns("MapPlayed");
    const auto map = Row(db, "SELECT * FROM MapPlayed WHERE player_id = " + std::to_string(newId));
    ASSERT_GT(mapCols.size(), 2u);
    for (size_t i = 2; i < mapCols.size(); ++i)
        EXPECT_EQ(map.at(mapCols[i].name), std::to_string(1020 + 2 * i)) << mapCols[i].name;
    EXPECT_EQ(map.at("attacker"), "Big&#32;&#60;Gun&#62;");

    // The old player's rows are gone, the bystander's are as they were, the journals name the new player.
    for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed", "tbattacker"})
        EXPECT_EQ(Keys(table), (std::vector<std::string>{"Big&#32;&#60;Gun&#62;", "Bystander"})) << table;
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM tbJeu WHERE player_id = " + std::to_string(oldId)), 0);
    std::string bystanderAfter;
    for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed"})
        for (auto& [k, v] : Row(db, std::string("SELECT * FROM ") + table + " WHERE attacker = 'Bystander'"))
            bystanderAfter += k + "=" + v + ";";
    EXPECT_EQ(bystanderAfter, bystanderBefore);
    EXPECT_EQ(Texts(db, "SELECT Killer || ' > ' || Victim FROM AllKills ORDER BY rowid"),
              (std::vector<std::string>{"Big&#32;&#60;Gun&#62; > Bystander", "Bystander > Big&#32;&#60;Gun&#62;",
                                        "Big&#32;&#60;Gun&#62; > Big&#32;&#60;Gun&#62;"}));
    EXPECT_EQ(Texts(db, "SELECT Player FROM GameAction ORDER BY rowid"),
              (std::vector<std::string>{"Big&#32;&#60;Gun&#62;", "Bystander"}));
}

// The round rule after the sums: with "Adj round count" ticked the rounds are the sum, cleared they are
// Skill / SkillPerRound rounded half to even, plus 1; never below 1; SkillPerRound is then Skill / round. The
// new weapon row takes the same round, whatever it held.
TEST_F(MergeTest, RoundRuleRepairsRoundsAndSkillPerRound) {
    struct Case {
        const char* what;
        bool ticked;
        long long newRound, oldRound;
        double newSkill, newPerRound, oldSkill, oldPerRound;
        long long round;
        double perRound;
    };
    const Case cases[] = {
        {"worked example, ticked", true, 10, 5, 100, 10, 50, 10, 15, 10},
        {"worked example, cleared: 7.5 goes to 8", false, 10, 5, 100, 10, 50, 10, 9, 150.0 / 9},
        {"cleared: 6.5 goes to 6", false, 3, 2, 80, 10, 50, 10, 7, 130.0 / 7},
        {"cleared: 8.5 goes to 8", false, 3, 2, 120, 10, 50, 10, 9, 170.0 / 9},
        {"cleared, SkillPerRound 0 keeps the sum", false, 4, 3, 0, 0, 0, 0, 7, 0},
        {"ticked, a negative sum becomes 1", true, -3, 1, 5, 1, 5, 1, 1, 10},
        {"cleared, a negative quotient becomes 1", false, 3, 2, -100, 10, 0, 10, 1, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Db db(path);
            Transaction unit(db);
            db.Exec("DELETE FROM tbJeu; DELETE FROM WeaponUsed; DELETE FROM MapPlayed; DELETE FROM tbattacker");
            Add(db, {"old", "", "2024-05-01 10:00:00", 0, c.oldRound, c.oldSkill, c.oldPerRound, 0});
            Add(db, {"new", "", "2024-05-01 10:00:00", 0, c.newRound, c.newSkill, c.newPerRound, 0});
            db.Exec("UPDATE WeaponUsed SET round = 999");
            unit.Commit();
        }
        app.frmMain.CorrectRoundCount1.setValue(c.ticked ? 1 : 0);
        ASSERT_EQ(Merge(Entry("old"), Entry("new")), MergeResult::Merged);
        Db db(path);
        const auto jeu = Row(db, "SELECT round, SkillPerRound FROM tbJeu");
        EXPECT_EQ(jeu.at("round"), std::to_string(c.round));
        EXPECT_EQ(jeu.at("SkillPerRound"), Fixed(c.perRound));
        EXPECT_EQ(Row(db, "SELECT round FROM WeaponUsed").at("round"), std::to_string(c.round));
    }
}

// longest and kkkkk keep the larger value in either direction; the other date column a database may carry is
// summed as day numbers.
TEST_F(MergeTest, LongestAndLastPlayedKeepTheLargerValue) {
    struct Case {
        long long newLongest, oldLongest, longest;
        const char *newDate, *oldDate, *date;
    };
    const Case cases[] = {
        {7, 12, 12, "2024-05-01 10:00:00", "2024-05-03 09:00:00", "2024-05-03 09:00:00"},
        {12, 7, 12, "2024-05-03 09:00:00", "2024-05-01 10:00:00", "2024-05-03 09:00:00"},
        {5, 5, 5, "2024-05-01 10:00:00", "2024-05-01 10:00:00", "2024-05-01 10:00:00"},
    };
    {
        Db db(path);
        db.Exec("ALTER TABLE tbJeu ADD COLUMN Since DATETIME DEFAULT '1962-12-13 00:00:00'");
    }
    for (const Case& c : cases) {
        {
            Db db(path);
            Transaction unit(db);
            db.Exec("DELETE FROM tbJeu; DELETE FROM WeaponUsed; DELETE FROM MapPlayed; DELETE FROM tbattacker");
            Add(db, {"old", "", c.oldDate, 0, 1, 0, 0, c.oldLongest});
            Add(db, {"new", "", c.newDate, 0, 1, 0, 0, c.newLongest});
            db.Exec("UPDATE tbJeu SET Since = '1900-01-01 12:00:00'");   // day 2 and a half
            unit.Commit();
        }
        ASSERT_EQ(Merge(Entry("old"), Entry("new")), MergeResult::Merged);
        Db db(path);
        const auto jeu = Row(db, "SELECT longest, kkkkk, Since FROM tbJeu");
        EXPECT_EQ(jeu.at("longest"), std::to_string(c.longest));
        EXPECT_EQ(jeu.at("kkkkk"), c.date);
        EXPECT_EQ(jeu.at("Since"), "1900-01-04 00:00:00");   // day 5
        EXPECT_EQ(Row(db, "SELECT kkkkk FROM WeaponUsed").at("kkkkk"), c.date);
    }
}

// A request that cannot be carried out changes nothing and says why; it is no database error.
TEST_F(MergeTest, UnknownBlankAndSamePlayerAreRefusedWithAMessage) {
    Add({"Rock'n'Roll", "1", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    Add({"Big&#32;Gun", "2", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    struct Case {
        std::string oldName, newName, message, title;
    };
    const Case cases[] = {
        {"Nobody", "Big Gun", "Old name player : Nobody unknown", ""},
        {"", "Big Gun", "Old name player blank", "Hollowmere"},
        {"Big Gun", "Nobody", "New name player : Nobody unknown", ""},
        {"Big Gun", "", "New name player blank", "Hollowmere"},
        {"Rock'n'Roll", "Rock'n'Roll",
         "Old name player : Rock'n'Roll and new name player : Rock'n'Roll are the same player, nothing merged", ""},
        {"ROCK'N'ROLL", "rock'n'roll",
         "Old name player : ROCK'N'ROLL and new name player : rock'n'roll are the same player, nothing merged", ""},
        {"Big&#32;Gun", "Big Gun",
         "Old name player : Big&#32;Gun and new name player : Big Gun are the same player, nothing merged", ""},
    };
    const std::string before = Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldName + " -> " + c.newName);
        t.host.boxes.clear();
        EXPECT_EQ(Merge(Entry(c.oldName), Entry(c.newName), false), MergeResult::Skipped);
        ASSERT_EQ(t.host.boxes.size(), 1u);
        EXPECT_EQ(t.host.boxes[0].prompt, c.message);
        EXPECT_EQ(t.host.boxes[0].title, c.title);
        EXPECT_EQ(Dump(), before);
    }
}

// The "Merge" button's closing line says whether it merged: "Merging Done" only after a merge; a name that no
// player carries, one player named twice and a database error each end with a line saying nothing was merged.
TEST_F(MergeTest, MergeButtonSaysWhenItMergedNothing) {
    Add({"Keeper", "1", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    Add({"Leaver", "2", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    struct Case {
        std::string oldName, newName, trigger, prompt, end;
        bool asked;   // two players to merge: the question comes first
    };
    const Case cases[] = {
        {"NoSuchGuy", "Keeper", "", "Old name player : NoSuchGuy unknown", "Merging : nothing merged", false},
        {"Keeper", "NoSuchGuy", "", "New name player : NoSuchGuy unknown", "Merging : nothing merged", false},
        {"Keeper", "keeper", "",
         "Old name player : Keeper and new name player : keeper are the same player, nothing merged",
         "Merging : nothing merged", false},
        {"Leaver", "Keeper", "BEFORE DELETE ON tbJeu", "Error merging : DELETE FROM tbjeu refused",
         "Merging : FAILED, nothing merged", true},
        {"Leaver", "Keeper", "", "player stats successfully merged", "Merging Done", true},
    };
    MainForm& f = app.frmMain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldName + " -> " + c.newName);
        ClearLogs();
        t.host.boxes.clear();
        if (!c.trigger.empty())
            Db(path).Exec("CREATE TRIGGER refuse " + c.trigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        f.Old_Name.setText(c.oldName);
        f.New_Name.setText(c.newName);
        t.host.answers = {vbYes};
        Merge_Click(app);
        t.host.answers.clear();
        if (!c.trigger.empty()) Db(path).Exec("DROP TRIGGER refuse");
        std::vector<std::string> prompts{c.prompt};
        if (c.asked)
            prompts.insert(prompts.begin(), "Merge 'Leaver' into 'Keeper' ? 'Leaver' goes for good, his counts are "
                                            "added to 'Keeper'.");
        EXPECT_EQ(Prompts(), prompts);
        EXPECT_EQ(Console(), "Merging\r\n" + c.end + "\r\n");
    }
    EXPECT_EQ(Keys("tbJeu"), std::vector<std::string>{"Keeper"});
}

// A typed "Merge" of two players asks first, naming who goes into whom, No the default button (Enter merged at
// once); No and the automatic answer merge nothing and say so.
TEST_F(MergeTest, MergeButtonAsksFirst) {
    Add({"Keeper", "1", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    Add({"Leaver", "2", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    const std::string before = Dump();
    MainForm& f = app.frmMain;
    f.Old_Name.setText("Leaver");
    f.New_Name.setText("Keeper");
    const std::string question = "Merge 'Leaver' into 'Keeper' ? 'Leaver' goes for good, his counts are added to "
                                 "'Keeper'.";
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "No");
        ClearLogs();
        t.host.boxes.clear();
        app.AutomaticMode = automatic;
        Merge_Click(app);
        app.AutomaticMode = false;
        EXPECT_EQ(Dump(), before);
        EXPECT_TRUE(app.UiEnabled);
        if (automatic) {
            EXPECT_TRUE(t.host.boxes.empty());
            EXPECT_EQ(Console(), question + " 260 Merge player stats\r\nMerging : cancelled, nothing merged\r\n");
        } else {
            ASSERT_EQ(t.host.boxes.size(), 1u);
            EXPECT_EQ(t.host.boxes[0].prompt, question);
            EXPECT_EQ(t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
            EXPECT_EQ(t.host.boxes[0].title, "Merge player stats");
            EXPECT_EQ(Console(), "Merging : cancelled, nothing merged\r\n");
        }
    }
}

// A merge that fails at any of its statements leaves every table as it was (a half-done merge would count the
// player twice); a failed deletion or rename also closes the connection.
TEST_F(MergeTest, AMergeThatFailsPartWayLeavesTheDatabaseAsItWas) {
    Add({"Rock'n'Roll", "1", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    Add({"Big&#32;Gun", "2", "2024-05-02 10:00:00", 50, 4, 40, 10, 5});
    Journal("Rock'n'Roll", "Big&#32;Gun");
    Journal("Big&#32;Gun", "Rock'n'Roll");
    Action("Rock'n'Roll");
    struct Case {
        std::string trigger;   // the statement the trigger makes fail
        std::string message;
        bool closes;
    };
    const Case cases[] = {
        {"BEFORE UPDATE ON MapPlayed", "Error merging (4) refused", false},
        {"BEFORE DELETE ON tbattacker", "Error merging : DELETE FROM tbattacker refused", true},
        {"BEFORE DELETE ON tbJeu", "Error merging : DELETE FROM tbjeu refused", true},
        {"BEFORE DELETE ON WeaponUsed", "Error merging : DELETE FROM WeaponUsedrefused", true},
        {"BEFORE DELETE ON MapPlayed", "Error merging : DELETE FROM MapPlayedrefused", true},
        {"BEFORE UPDATE OF Killer ON AllKills", "Error merging : UPDATE AllKills SET [Killer]= refused", true},
        {"BEFORE UPDATE OF Victim ON AllKills", "Error merging : UPDATE AllKills SET [Victim]= refused", true},
        {"BEFORE UPDATE ON GameAction", "Error merging : UPDATE GameAction SET [Player]= refused", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        {
            Db db(path);
            db.Exec("CREATE TRIGGER refuse " + c.trigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
        const std::string before = Dump();
        t.host.boxes.clear();
        Db db(path);
        EXPECT_EQ(MergePlayerStats(app, Entry("Rock'n'Roll"), Entry("Big Gun"), false, db), MergeResult::Failed);
        EXPECT_EQ(db.IsOpen(), !c.closes);
        db.Close();
        ASSERT_EQ(Prompts(), std::vector<std::string>{c.message});
        EXPECT_EQ(Dump(), before);
        Db(path).Exec("DROP TRIGGER refuse");
    }
    // Without the triggers the same merge goes through.
    EXPECT_EQ(Merge(Entry("Rock'n'Roll"), Entry("Big Gun")), MergeResult::Merged);
    EXPECT_EQ(Keys("tbJeu"), std::vector<std::string>{"Big&#32;Gun"});
}

// Missing rows and tables: a player without a weapon row stops at the weapon table, a database without MapPlayed
// is an old format; nothing is written either way.
TEST_F(MergeTest, MissingWeaponRowOrMapTableStopsWithTheirMessages) {
    Add({"old", "", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    Add({"new", "", "2024-05-01 10:00:00", 50, 4, 40, 10, 5});
    Db(path).Exec("DELETE FROM WeaponUsed WHERE attacker = 'new'");
    std::string before = Dump();
    EXPECT_EQ(Merge(Entry("old"), Entry("new")), MergeResult::Failed);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_TRUE(StartsWith(t.host.boxes[0].prompt, "Error merging (3) No current row in WeaponUsed"));
    EXPECT_EQ(Dump(), before);

    Db(path).Exec("DROP TABLE MapPlayed");
    before = Dump();
    t.host.boxes.clear();
    EXPECT_EQ(Merge(Entry("old"), Entry("new")), MergeResult::Failed);
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Old format database please convert by running though compile"});
    EXPECT_EQ(Dump(), before);
}

// Entries with a number select only their own row: two rows of one key are merged, and the key's tbattacker row
// stays, since the new player keeps it. Several rows answering to an old name are all added before they go.
TEST_F(MergeTest, NumbersTellRowsOfOneKeyApartAndEveryOldRowIsAdded) {
    const long long first = Add({"Twin", "5", "2024-05-01 10:00:00", 10, 2, 20, 10, 3});
    const long long second = Add({"Twin", "5", "2024-05-02 10:00:00", 100, 4, 40, 10, 5});
    Db(path).Exec("DELETE FROM tbattacker WHERE rowid = (SELECT MAX(rowid) FROM tbattacker)");
    EXPECT_EQ(Merge(Entry("Twin", static_cast<int32_t>(first)), Entry("Twin", static_cast<int32_t>(second))),
              MergeResult::Merged);
    {
        Db db(path);
        EXPECT_EQ(Texts(db, "SELECT player_id || ':' || frags || ':' || round FROM tbJeu"),
                  std::vector<std::string>{std::to_string(second) + ":" + std::to_string(110 + 2 * 6) + ":6"});
        EXPECT_EQ(Keys("tbattacker"), std::vector<std::string>{"Twin"});
        EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM WeaponUsed"), 1);
        EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM MapPlayed"), 1);
    }

    // Two rows named "Dup" (a database the log parser did not write): both are added to "Keep" by name.
    Add({"Dup", "", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Dup", "", "2024-05-01 10:00:00", 2, 1, 0, 0, 0});
    Add({"Keep", "", "2024-05-01 10:00:00", 4, 1, 0, 0, 0});
    EXPECT_EQ(Merge(Entry("Dup"), Entry("Keep")), MergeResult::Merged);
    Db db(path);
    EXPECT_EQ(Texts(db, "SELECT attacker || ':' || frags || ':' || round FROM tbJeu WHERE attacker <> 'Twin'"),
              std::vector<std::string>{"Keep:" + std::to_string(7 + 3 * 6) + ":3"});
    EXPECT_EQ(Texts(db, "SELECT attacker || ':' || frags FROM WeaponUsed WHERE attacker <> 'Twin'"),
              std::vector<std::string>{"Keep:" + std::to_string(7 + 3 * 4)});
}

// The silent flag suppresses only the success message; in automatic mode the messages are console lines.
TEST_F(MergeTest, SilentAndAutomaticModes) {
    Add({"a1", "", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"b1", "", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"c1", "", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    EXPECT_EQ(Merge(Entry("a1"), Entry("b1"), true), MergeResult::Merged);
    EXPECT_TRUE(t.host.boxes.empty());
    app.AutomaticMode = true;
    EXPECT_EQ(Merge(Entry("b1"), Entry("c1"), false), MergeResult::Merged);
    EXPECT_EQ(Merge(Entry(""), Entry("c1"), false), MergeResult::Skipped);
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_TRUE(Contains(Console(), "player stats successfully merged 0 \r\n"));
    EXPECT_TRUE(Contains(Console(), "Old name player blank 0 Hollowmere\r\n"));
}

// ---- the merge by GUID ----

class MergeByGuidTest : public MergeTest {
protected:
    std::vector<std::string> ConsoleLines() const { return Split(Console(), "\r\n"); }
    void RunAutomatic() {
        Db db(path);
        MergeByGuid(app, true, db);
    }
};

// Three rows of one GUID updated 1 May, 3 May and 2 May end in the row of 3 May, holding all counts: the oldest
// goes into the next, that one into the last.
TEST_F(MergeByGuidTest, AutomaticModeMergesAChainIntoTheRowUpdatedLast) {
    Add({"May1", "4242", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    const long long may3 = Add({"May3", "4242", "2024-05-03 10:00:00", 10, 2, 0, 0, 0});
    Add({"May2", "4242", "2024-05-02 10:00:00", 100, 4, 0, 0, 0});
    Add({"Alone", "77", "2024-05-02 10:00:00", 1000, 8, 0, 0, 0});
    Journal("May1", "May2");
    t.host.answers = {vbYes};
    btnAutoMerge_Click(app);

    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"Merging", "Building List", "Building List : OK", "Merging",
                                                        "Renaming and merging 'May1' to 'May2' GUID 4242",
                                                        "Renaming and merging 'May2' to 'May3' GUID 4242",
                                                        "Merging : OK", "Merging : Done, 2 players merged", ""}));
    // The question before, and nothing more: the merges are silent.
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Merge 2 players into the players who share their GUID?"});
    Db db(path);
    EXPECT_EQ(Texts(db, "SELECT attacker || ':' || player_id || ':' || frags || ':' || round FROM tbJeu"),
              (std::vector<std::string>{"May3:" + std::to_string(may3) + ":" + std::to_string(111 + 3 * 6) + ":7",
                                        "Alone:4:" + std::to_string(1000 + 6) + ":8"}));
    EXPECT_EQ(Texts(db, "SELECT Killer || '>' || Victim FROM AllKills"), std::vector<std::string>{"May3>May3"});
    EXPECT_EQ(Keys("tbattacker"), (std::vector<std::string>{"May3", "Alone"}));
}

// Merged players cannot be parted again (their logs are never counted again): "Auto Merge GUID" asks first,
// naming how many players go into others, with No as the default button; No, and the automatic answer, leave
// the database and the console file as they were, with a line saying so.
TEST_F(MergeByGuidTest, AutoMergeAsksFirstAndNoMergesNothing) {
    Add({"Alias1", "4242", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Alias2", "4242", "2024-05-02 10:00:00", 1, 1, 0, 0, 0});
    Add({"Alias3", "4242", "2024-05-03 10:00:00", 1, 1, 0, 0, 0});
    Add({"Twin1", "77", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Twin2", "77", "2024-05-02 10:00:00", 1, 1, 0, 0, 0});
    Add({"Loner", "12", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"NoGuid", "0", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"NoGuid2", "0", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    const std::string before = Dump();
    const std::string question = "Merge 3 players into the players who share their GUID?";
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "No");
        app.AutomaticMode = automatic;
        test::WriteFile(app.AppPath + "/Console.txt", "earlier\r\n");
        t.host.boxes.clear();
        btnAutoMerge_Click(app);
        if (automatic) {
            EXPECT_TRUE(t.host.boxes.empty());
            EXPECT_TRUE(Contains(Console(), question)) << Console();
        } else {
            ASSERT_EQ(t.host.boxes.size(), 1u);
            EXPECT_EQ(t.host.boxes[0].prompt, question);
            EXPECT_EQ(t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
            EXPECT_EQ(t.host.boxes[0].title, "Auto Merge GUID");
        }
        EXPECT_TRUE(StartsWith(Console(), "earlier\r\n")) << Console();
        EXPECT_TRUE(Contains(Console(), "Auto Merge GUID : cancelled, no player merged\r\n")) << Console();
        EXPECT_FALSE(Contains(Console(), "Merging")) << Console();
        EXPECT_EQ(Dump(), before);
        EXPECT_TRUE(app.UiEnabled);
    }
    // Yes merges them all, and the result line gives the count.
    app.AutomaticMode = false;
    t.host.answers = {vbYes};
    btnAutoMerge_Click(app);
    EXPECT_TRUE(Contains(Console(), "Merging : Done, 3 players merged\r\n")) << Console();
    EXPECT_EQ(Keys("tbJeu"), (std::vector<std::string>{"Alias3", "Twin2", "Loner", "NoGuid", "NoGuid2"}));
    // Nothing left to merge: no question.
    t.host.boxes.clear();
    btnAutoMerge_Click(app);
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_TRUE(Contains(Console(), "Merging : OK\r\nMerging : Done, no player merged\r\n")) << Console();
}

// Only GUIDs that begin with a number other than 0 pair, and only with the same text; names play no part.
TEST_F(MergeByGuidTest, RowsWithoutAGuidOrWithGuidZeroAreNeverMerged) {
    for (const char* guid : {"", "0", "0", "abc", "abc", "0x12", "0x12", "12ab", "12AB"})
        Add({std::string("P") + guid, guid, "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Same", "", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Same", "", "2024-05-02 10:00:00", 1, 1, 0, 0, 0});
    Db(path).Exec("UPDATE tbJeu SET GUID = NULL WHERE attacker = 'Same' AND kkkkk LIKE '2024-05-02%'");
    const std::string before = Dump();
    RunAutomatic();
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(Contains(Console(), "Renaming"));
    EXPECT_TRUE(Contains(Console(), "Merging : OK"));
}

// Asking mode: No leaves the pair and the later rows are still offered against the first; Yes then Yes keeps the
// first row's name (the other row drops out of the pass); Cancel ends the pass at once.
TEST_F(MergeByGuidTest, AskingModeFollowsTheAnswers) {
    Add({"First", "9", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Second", "9", "2024-05-02 10:00:00", 10, 1, 0, 0, 0});
    Add({"Third", "9", "2024-05-03 10:00:00", 100, 1, 0, 0, 0});
    Add({"Other", "8", "2024-05-03 10:00:00", 100, 1, 0, 0, 0});
    Add({"Other2", "8", "2024-05-04 10:00:00", 100, 1, 0, 0, 0});
    Add({"Fourth", "9", "2024-05-04 10:00:00", 1000, 1, 0, 0, 0});
    // Rows in order: Other, Other2 (GUID 8), First, Second, Third, Fourth (GUID 9).
    t.host.answers = {vbNo, vbNo, vbYes, vbYes, vbCancel};
    app.frmMain.byguid.setValue(true);
    app.frmMain.autodetect.Click();
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "Merge 'Other2' with 'Other' ?", "Merge 'Second' with 'First' ?",
                             "Merge 'Third' with 'First' ?",
                             "Is 'First' the new player name ? Answer no if it is the old name.",
                             "Merge 'Fourth' with 'First' ?"}));
    for (size_t i : {0u, 1u, 2u, 4u})   // a merge cannot be undone: Enter answers No
        EXPECT_EQ(t.host.boxes[i].buttons, vbYesNoCancel | vbDefaultButton2) << i;
    EXPECT_EQ(t.host.boxes[3].buttons, vbYesNo);
    EXPECT_TRUE(Contains(Console(), "Renaming and merging 'Third' to 'First' GUID 9\r\n"));
    EXPECT_FALSE(Contains(Console(), "Merging : OK"));
    EXPECT_TRUE(Contains(Console(), "\r\nAutodetect : 1 player(s) merged\r\n")) << Console();
    EXPECT_TRUE(app.UiEnabled);
    Db db(path);
    EXPECT_EQ(Texts(db, "SELECT attacker || ':' || frags FROM tbJeu ORDER BY rowid"),
              (std::vector<std::string>{"First:" + std::to_string(101 + 2 * 6), "Second:16", "Other:106",
                                        "Other2:106", "Fourth:1006"}));
}

// An empty player table gives the four lines; a database without MapPlayed ends at its first pair with the
// merge's message.
TEST_F(MergeByGuidTest, EmptyTableAndOldFormatDatabase) {
    RunAutomatic();
    EXPECT_EQ(ConsoleLines(),
              (std::vector<std::string>{"Building List", "Building List : OK", "Merging", "Merging : OK", ""}));

    Add({"One", "5", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"Two", "5", "2024-05-02 10:00:00", 1, 1, 0, 0, 0});
    Db(path).Exec("DROP TABLE MapPlayed");
    ClearLogs();
    t.host.answers = {vbYes};
    btnAutoMerge_Click(app);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"Merging", "Building List", "Building List : OK", "Merging",
                                                        "Renaming and merging 'One' to 'Two' GUID 5",
                                                        "Merging : Done, no player merged", ""}));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Merge 1 player into the player who shares his GUID?",
                                                   "Old format database please convert by running though compile"}));
    EXPECT_EQ(Keys("tbJeu"), (std::vector<std::string>{"One", "Two"}));

    Db(path).Exec("ALTER TABLE tbJeu DROP COLUMN GUID");
    t.host.boxes.clear();
    RunAutomatic();
    EXPECT_EQ(Prompts(), std::vector<std::string>{"This seems to be an old format database please convert first"});
}

// The page step merges by GUID on the job's connection when "Auto Merge By Guid" is ticked.
TEST_F(MergeByGuidTest, PageStepMergesOnTheJobsConnection) {
    Add({"Old", "31", "2024-05-01 10:00:00", 1, 1, 0, 0, 0});
    Add({"New", "31", "2024-05-02 10:00:00", 1, 1, 0, 0, 0});
    Db db(path);
    DefaultPageSteps().mergeByGuid(app, db);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(Texts(db, "SELECT attacker FROM tbJeu"), std::vector<std::string>{"New"});
}

} // namespace
} // namespace hm
