// A program with small list files of its own and a fresh statistics database, for the tests of the player
// stages: logs are run through both parsing passes as the Compile job runs them, and the player tables read back.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/configlists.h"
#include "base/core.h"
#include "logparse/runcalc.h"
#include "logparse_fixture.h"
#include "dbtab/createdb.h"
#include "store/db.h"

namespace hm::test {

// The list files of the fixtures. "club" is a hit location whose K/M columns are the fixed KClub/MClub: it shares
// its columns with another count.
inline const char* kFixtureWeapons =
    "mp40_mp;1\r\nkar98k_mp;2\r\nfrag_grenade_mp;1\r\nsatchelcharge_mp;1\r\nbinoculars_mp;0\r\n"
    "flamethrower_mp;1\r\njeep_mp;1\r\nartillery_mp;1\r\npanzerschreck_mp;1\r\n";
inline const char* kFixtureLocations = "head;3\r\ntorso_upper;1\r\nall_over;1\r\nclub;1\r\n";
inline const char* kFixtureTypes = "dm\r\ntdm\r\nctf\r\n";
inline const char* kFixtureObjectives = "bomb_planted\r\n";

struct DbPassTest : ::testing::Test {
    TestApp t;
    Db db;
    RoundArray rounds;
    std::string path;

    DbPassTest() {
        Config(kObjectivesFile, kFixtureObjectives);
        Config(kMapsFile, "");
        Config(kWeaponsFile, kFixtureWeapons);
        Config(kLocationsFile, kFixtureLocations);
        Config(kGameTypesFile, kFixtureTypes);
        Config(kAdditionalSkillFile, "");
        t->frmMain.NoHTML.value = 1;
        path = (t.dir.path() / "database" / "stats.mdb").string();
        EXPECT_TRUE(CreateDatabase(*t, path, false));
        db.Open(path);
    }

    PassState lastPass;   // the player list of the last pass RunLog ran

    void Config(const char* name, const std::string& content) { WriteFile(ConfigFilePath(*t, name), content); }

    // Both passes over a log, as the Compile job runs them.
    void RunLog(const std::string& log) {
        const long n = SplitText(t, log, rounds);
        ASSERT_GT(n, 0);
        RunCalc(*t, LineLayout::Fields11, db, rounds, n);
        lastPass = RunCalc(*t, LineLayout::Fields13, db, rounds, n);
    }
    void RunFile(const std::string& file) {
        const long n = SplitLogIntoRounds(*t, file, rounds);
        ASSERT_GT(n, 0);
        for (LineLayout layout : kPassLayouts) RunCalc(*t, layout, db, rounds, n);
    }

    // One value of a player's row ("" for null or no row); the player found by his key, exactly.
    std::string Cell(const std::string& table, const std::string& column, const std::string& attacker) {
        Stmt s = db.Prepare("SELECT " + QuoteIdent(column) + " FROM " + QuoteIdent(table) +
                            " WHERE attacker = ?1 COLLATE BINARY");
        s.Bind(1, attacker);
        return s.Step() ? s.Text(0) : std::string();
    }
    long long Count(const std::string& table, const std::string& column, const std::string& attacker) {
        const std::string v = Cell(table, column, attacker);
        return v.empty() ? 0 : std::stoll(v);
    }

    // Every row of a table, ordered by row id: column name -> value as text ("<null>" for null).
    std::vector<std::map<std::string, std::string>> Table(const std::string& table) {
        std::vector<std::map<std::string, std::string>> rows;
        Stmt s = db.Prepare("SELECT * FROM " + QuoteIdent(table) + " ORDER BY rowid");
        while (s.Step()) {
            std::map<std::string, std::string> row;
            for (int i = 0; i < s.ColumnCount(); ++i) row[s.ColumnName(i)] = s.IsNull(i) ? "<null>" : s.Text(i);
            rows.push_back(row);
        }
        return rows;
    }
    long long Rows(const std::string& table) { return db.RowCount(table); }
};

// A kill table built entry by entry, for the stages that read one. Names are given as player keys; the name as
// read is the key unless given.
struct TableBuilder {
    KillTable t;

    KillEntry& Kill(const std::string& killer, const std::string& victim, int32_t round = 0,
                    const std::string& special = "MOD_PISTOL_BULLET", const std::string& killerGuid = "0",
                    const std::string& victimGuid = "0") {
        KillEntry e;
        e.Killer = t.Intern(killer);
        e.KillerColor = e.Killer;
        e.Victim = t.Intern(victim);
        e.VictimColor = e.Victim;
        e.Weapon = t.Intern("mp40_mp");
        e.Location = t.Intern("head");
        e.Map = t.Intern("mp_alpha");
        e.GameType = t.Intern("tdm");
        e.Special = t.Intern(special);
        e.RoundIndex = round;
        e.KillerGuid = t.Intern(killerGuid);
        e.VictimGuid = t.Intern(victimGuid);
        e.VictimTeam = t.Intern("axis");
        t.entries.push_back(e);
        return t.entries.back();
    }
    KillEntry& Action(const std::string& player, const std::string& objective, int32_t round = 0,
                      const std::string& guid = "0") {
        KillEntry e;
        e.Killer = t.Intern(player);
        e.KillerColor = e.Killer;
        e.Victim = t.Intern("Objective Complete");
        e.Weapon = t.Intern("none");
        e.Location = t.Intern("none");
        e.Map = t.Intern("mp_alpha");
        e.GameType = t.Intern("tdm");
        e.RoundIndex = round;
        e.KillerGuid = t.Intern(guid);
        e.Objective = t.Intern(objective);
        t.entries.push_back(e);
        return t.entries.back();
    }
    // Sets a text field of the last entry.
    void Set(TextId KillEntry::*field, const std::string& text) { t.entries.back().*field = t.Intern(text); }
};

} // namespace hm::test
