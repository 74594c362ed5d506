// Tests of the writing stages of a parsing pass.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "base/defaultconfigs.h"
#include "base/names.h"
#include "base/textutil.h"
#include "logparse/players.h"
#include "logparse/writepass.h"
#include "logparse_db_fixture.h"
#include "store/merge.h"

using namespace hm;
using namespace hm::test;

namespace {

// Kill lines of 13 fields: victim GUID, number, team, name; killer GUID, number, team, name; weapon, damage,
// means of death, hit location.
std::string K(const std::string& time, const std::string& victim, const std::string& killer, const std::string& weapon,
              const std::string& mod, const std::string& location) {
    return time + " K;" + victim + ";" + killer + ";" + weapon + ";100;" + mod + ";" + location + "\r\n";
}
std::string Init(const std::string& type, const std::string& map) {
    return "  0:00 InitGame: \\g_gametype\\" + type + "\\gamename\\Call of Duty\\mapname\\" + map +
           "\\protocol\\1\\sv_hostname\\Fixture\\\r\n";
}

// The players: victim and killer fields "GUID;number;team;name".
const std::string AnnA = "111;1;allies;^1Ann", AnnX = "111;1;allies;Ann", BobX = "222;2;axis;Bob",
                  CidX = "333;3;axis;Cid", AnnDm = "111;1;;Ann", DanDm = "444;4;;Dan", EveDm = "555;5;;Ev'e",
                  FayA = "666;6;axis;Fay";

// Three rounds: team deathmatch on mp_alpha, deathmatch on mp_beta, capture the flag on mp_alpha.
const std::string kLog =
    Init("tdm", "mp_alpha") +
    K("  0:01", BobX, AnnA, "mp40_mp", "MOD_PISTOL_BULLET", "head") +
    K("  0:02", BobX, AnnX, "kar98k_mp", "MOD_HEAD_SHOT", "head") +
    K("  0:03", CidX, AnnX, "frag_grenade_mp", "MOD_GRENADE_SPLASH", "torso_upper") +
    K("  0:04", AnnX, BobX, "mp40_mp", "MOD_MELEE", "club") +
    K("  0:05", CidX, CidX, "frag_grenade_mp", "MOD_GRENADE_SPLASH", "none") +              // suicide
    K("  0:06", CidX, BobX, "mp40_mp", "MOD_PISTOL_BULLET", "torso_upper") +                // team kill
    "  0:07 A;111;1;allies;Ann;bomb_planted\r\n" +
    Init("dm", "mp_beta") +
    K("  1:01", AnnDm, DanDm, "satchelcharge_mp", "MOD_MELEE", "torso_upper") +
    K("  1:02", DanDm, AnnDm, "binoculars_mp", "MOD_MELEE_BINOCULARS", "head") +
    K("  1:03", DanDm, ";-1;world;", "kar98k_mp", "MOD_FALLING", "none") +                  // a fall
    K("  1:04", AnnDm, DanDm, "flamethrower_mp", "MOD_FLAME", "torso_upper") +
    K("  1:05", AnnDm, EveDm, "jeep_mp", "MOD_CRUSH_JEEP", "none") +
    K("  1:06", EveDm, AnnDm, "artillery_mp", "MOD_ARTILLERY_SPLASH", "torso_upper") +
    K("  1:07", EveDm, AnnDm, "panzerschreck_mp", "MOD_PROJECTILE_SPLASH", "head") +
    Init("ctf", "mp_alpha") +
    "  2:01 A;111;1;allies;Ann;kctf\r\n" +                 // on the game type ctf's column: dropped
    K("  2:02", BobX, AnnX, "mp40_mp", "MOD_RIFLE_BULLET", "head") +
    "  2:03 A;222;2;axis;Bob;ctf_take\r\n" +
    K("  2:04", FayA, AnnX, "mp40_mp", "MOD_PISTOL_BULLET", "head");

// The warnings line of the objective kctf of kLog.
const char* const kKctfDropped = "Name of another item's column, unable to add objective kctf\r\n";

using Cells = std::map<std::string, long long>;

// What the log gives each player, by hand. Columns not named are 0.
const std::map<std::string, std::map<std::string, Cells>> kExpected = {
    {"Ann",
     {{"tbJeu",
       {{"frags", 8}, {"death", 4}, {"round", 3}, {"Shot", 4}, {"Grenade", 1}, {"KClubBinoculars", 1},
        {"Artillery", 1}, {"Explosive", 1}, {"MClub", 2}, {"MHandbagged", 1}, {"MRoasted", 1}, {"MRoadKill", 1},
        {"longest", 3}, {"Score", 4}, {"bomb_planted", 1}, {"Khead", 6}, {"Ktorso_upper", 2}, {"Mtorso_upper", 2},
        {"Mall_over", 1}, {"Ktdm", 3}, {"Mtdm", 1}, {"Kdm", 3}, {"Mdm", 3}, {"Kctf", 2}}},
      {"WeaponUsed",
       {{"frags", 8}, {"round", 3}, {"Kmp40_mp", 3}, {"Kkar98k_mp", 1}, {"Kfrag_grenade_mp", 1},
        {"Kbinoculars_mp", 1}, {"Kartillery_mp", 1}, {"Kpanzerschreck_mp", 1}, {"Mmp40_mp", 1},
        {"Msatchelcharge_mp", 1}, {"Mflamethrower_mp", 1}, {"Mjeep_mp", 1}}},
      {"MapPlayed", {{"Kmp_alpha", 5}, {"Mmp_alpha", 1}, {"Kmp_beta", 3}, {"Mmp_beta", 3}}}}},
    {"Bob",
     {{"tbJeu",
       {{"frags", 1}, {"death", 3}, {"round", 2}, {"TeamKills", 1}, {"KClub", 2}, {"longest", 2}, {"Score", -2},
        {"Mhead", 3}, {"Ktdm", 1}, {"Mtdm", 2}, {"Mctf", 1}}},
      {"WeaponUsed", {{"frags", 1}, {"round", 2}, {"Kmp40_mp", 1}, {"Mmp40_mp", 2}, {"Mkar98k_mp", 1}}},
      {"MapPlayed", {{"Kmp_alpha", 1}, {"Mmp_alpha", 3}}}}},
    {"Cid",
     {{"tbJeu",
       {{"death", 3}, {"round", 1}, {"Suicides", 1}, {"GrenadeSuicide", 1}, {"Score", -3}, {"Mtorso_upper", 2},
        {"Mall_over", 1}, {"Mtdm", 3}}},
      {"WeaponUsed", {{"round", 1}, {"Mfrag_grenade_mp", 2}, {"Mmp40_mp", 1}}},
      {"MapPlayed", {{"Mmp_alpha", 3}}}}},
    {"Dan",
     {{"tbJeu",
       {{"frags", 2}, {"death", 2}, {"round", 1}, {"KHandbagged", 1}, {"KRoasted", 1}, {"Suicides", 1},
        {"Falls", 1}, {"MClubBinoculars", 1}, {"longest", 1}, {"Ktorso_upper", 2}, {"Mhead", 1}, {"Mall_over", 1},
        {"Kdm", 2}, {"Mdm", 2}}},
      {"WeaponUsed",
       {{"frags", 2}, {"round", 1}, {"Ksatchelcharge_mp", 1}, {"Kflamethrower_mp", 1}, {"Mbinoculars_mp", 1},
        {"Mkar98k_mp", 1}}},
      {"MapPlayed", {{"Kmp_beta", 2}, {"Mmp_beta", 2}}}}},
    {"Ev'e",
     {{"tbJeu",
       {{"frags", 1}, {"death", 2}, {"round", 1}, {"KRoadKill", 1}, {"longest", 1}, {"Score", -1},
        {"Kall_over", 1}, {"Mtorso_upper", 1}, {"Mhead", 1}, {"Kdm", 1}, {"Mdm", 2}}},
      {"WeaponUsed", {{"frags", 1}, {"round", 1}, {"Kjeep_mp", 1}, {"Martillery_mp", 1}, {"Mpanzerschreck_mp", 1}}},
      {"MapPlayed", {{"Kmp_beta", 1}, {"Mmp_beta", 2}}}}},
};

// The columns that are no counts.
const std::set<std::string> kNotCounts = {"player_id", "kkkkk",  "colorname",     "lowercase", "attacker",
                                          "GUID",      "Skill",  "SkillPerRound", "longest"};

struct WriteTest : DbPassTest {
    using Snapshot = std::vector<std::map<std::string, std::string>>;
    std::map<std::string, Snapshot> PlayerTables() {
        return {{"tbJeu", Table("tbJeu")}, {"WeaponUsed", Table("WeaponUsed")}, {"MapPlayed", Table("MapPlayed")}};
    }
    // The player tables now hold every count of `before` twice, and every other value unchanged.
    void ExpectDoubled(const std::map<std::string, Snapshot>& before) {
        for (const auto& [table, after] : PlayerTables()) {
            const Snapshot& old = before.at(table);
            ASSERT_EQ(after.size(), old.size()) << table;
            for (size_t r = 0; r < after.size(); ++r)
                for (const auto& [column, value] : after[r]) {
                    const std::string& was = old[r].at(column);
                    if (kNotCounts.count(column)) EXPECT_EQ(value, was) << table << "." << column;
                    else EXPECT_EQ(std::stoll(value), 2 * std::stoll(was))
                        << after[r].at("attacker") << " " << table << "." << column;
                }
        }
    }

    // Every count column of every player row, compared with the expected table times `times`.
    void ExpectCounts(int times) {
        for (const auto& [player, tables] : kExpected)
            for (const auto& [table, cells] : tables)
                for (const auto& column : db.Columns(table)) {
                    if (kNotCounts.count(column.name)) continue;
                    auto it = cells.find(column.name);
                    const long long want = it == cells.end() ? 0 : it->second * times;
                    EXPECT_EQ(Count(table, column.name, player), want) << player << " " << table << "." << column.name;
                }
    }
};

} // namespace

TEST_F(WriteTest, EveryCounterOfAFixtureLog) {
    RunLog(kLog);
    ExpectCounts(1);
    for (const auto& [player, tables] : kExpected) {
        const Cells& jeu = tables.at("tbJeu");
        EXPECT_EQ(Count("tbJeu", "longest", player), jeu.count("longest") ? jeu.at("longest") : 0) << player;
    }

    // Name forms, GUIDs, last update.
    EXPECT_EQ(Cell("tbJeu", "colorname", "Ann"), "^1Ann");
    EXPECT_EQ(Cell("WeaponUsed", "colorname", "Ann"), "^1Ann");
    EXPECT_EQ(Cell("tbJeu", "lowercase", "Ev'e"), "ev'e");
    EXPECT_EQ(Cell("tbJeu", "GUID", "Dan"), "444");
    EXPECT_EQ(Cell("tbJeu", "GUID", "Ev'e"), "555");
    EXPECT_EQ(Cell("tbJeu", "kkkkk", "Bob"), "2026-12-14 10:00:00");
    EXPECT_EQ(Cell("WeaponUsed", "kkkkk", "Bob"), "2026-12-14 10:00:00");

    // Fay only died and is new: warned about, and no row anywhere.
    EXPECT_EQ(Rows("tbJeu"), 5);
    EXPECT_EQ(Rows("WeaponUsed"), 5);
    EXPECT_EQ(Rows("MapPlayed"), 5);
    EXPECT_EQ(Rows("tbattacker"), 5);
    EXPECT_EQ(Warnings(t),
              std::string(kKctfDropped) + "Victim that never killed or got objective (excluded) - Fay: GUID - 666\r\n");

    const std::string console = t.file("Console.txt");
    EXPECT_NE(console.find("Adding players to tbjeu\r\nAdding players to tbJeu : OK\r\nWriting stats to database\r\n"
                           "Writing stats to database : OK\r\nLog file data successfully added to database\r\n"),
              std::string::npos);
    EXPECT_TRUE(console.ends_with("Log file data successfully added to database\r\n"));   // NoHTML is ticked
}

TEST_F(WriteTest, ASecondRunOverTheSameLogDoublesEveryCountAndNothingElse) {
    RunLog(kLog);
    const auto before = PlayerTables();
    const auto attacker = Table("tbattacker");
    RunLog(kLog);
    ExpectCounts(2);
    ExpectDoubled(before);
    EXPECT_EQ(Table("tbattacker"), attacker);
}

TEST_F(WriteTest, StreaksRunAcrossRoundsAndAddUpAcrossRuns) {
    std::string log = Init("tdm", "mp_alpha");
    for (int i = 0; i < 4; ++i) log += K("  0:01", BobX, AnnX, "mp40_mp", "MOD_PISTOL_BULLET", "head");
    log += Init("tdm", "mp_beta");
    for (int i = 0; i < 3; ++i) log += K("  1:01", BobX, AnnX, "mp40_mp", "MOD_PISTOL_BULLET", "head");
    log += K("  1:02", AnnX, BobX, "mp40_mp", "MOD_PISTOL_BULLET", "head");   // Ann's 7 end
    log += K("  1:03", BobX, AnnX, "mp40_mp", "MOD_PISTOL_BULLET", "head");   // still running at the end
    RunLog(log);
    EXPECT_EQ(Count("tbJeu", "fivecombo", "Ann"), 1);
    EXPECT_EQ(Count("tbJeu", "longest", "Ann"), 7);
    EXPECT_EQ(Count("tbJeu", "longest", "Bob"), 1);
    RunLog(log);
    EXPECT_EQ(Count("tbJeu", "fivecombo", "Ann"), 2);
    EXPECT_EQ(Count("tbJeu", "longest", "Ann"), 7);

    // longest only grows.
    db.Exec("UPDATE tbJeu SET longest = 50 WHERE attacker = 'Ann'");
    RunLog(log);
    EXPECT_EQ(Count("tbJeu", "longest", "Ann"), 50);
    EXPECT_EQ(Count("tbJeu", "fivecombo", "Ann"), 3);
}

TEST_F(WriteTest, KeysThatDifferOnlyInCaseShareOneSetOfRows) {
    const std::string bobLower = "0;7;axis;bob";
    std::string log = Init("tdm", "mp_alpha") + K("  0:01", AnnX, BobX, "mp40_mp", "MOD_PISTOL_BULLET", "head") +
                      K("  0:02", AnnX, bobLower, "mp40_mp", "MOD_PISTOL_BULLET", "torso_upper") +
                      K("  0:03", BobX, AnnX, "mp40_mp", "MOD_PISTOL_BULLET", "head") +
                      K("  0:04", bobLower, AnnX, "kar98k_mp", "MOD_PISTOL_BULLET", "head");
    RunLog(log);

    // Two records in the pass, one row each in tbattacker, tbJeu, WeaponUsed and MapPlayed.
    ASSERT_EQ(lastPass.NbPlayers, 3);
    EXPECT_EQ(lastPass.ListePlayers[2].Name, "bob");
    EXPECT_EQ(Rows("tbattacker"), 2);
    EXPECT_EQ(Rows("tbJeu"), 2);
    EXPECT_EQ(Cell("tbJeu", "attacker", "Bob"), "Bob");   // the key that came first stays
    EXPECT_EQ(Count("tbJeu", "frags", "Bob"), 2);
    EXPECT_EQ(Count("tbJeu", "death", "Bob"), 2);
    EXPECT_EQ(Count("tbJeu", "round", "Bob"), 2);          // each record played the round
    EXPECT_EQ(Count("tbJeu", "Khead", "Bob"), 1);
    EXPECT_EQ(Count("tbJeu", "Ktorso_upper", "Bob"), 1);
    EXPECT_EQ(Count("tbJeu", "Mhead", "Bob"), 2);
    EXPECT_EQ(Count("WeaponUsed", "Kmp40_mp", "Bob"), 2);
    EXPECT_EQ(Count("WeaponUsed", "Mkar98k_mp", "Bob"), 1);
    EXPECT_EQ(Count("MapPlayed", "Kmp_alpha", "Bob"), 2);
    // The later record's name forms; the GUID that is not zero.
    EXPECT_EQ(Cell("tbJeu", "colorname", "Bob"), "bob");
    EXPECT_EQ(Cell("tbJeu", "lowercase", "Bob"), "bob");
    EXPECT_EQ(Cell("tbJeu", "GUID", "Bob"), "222");
    EXPECT_EQ(Warnings(t), "");
}

// A new player's rows are written once, whole; over rows that exist already, empty, as adding players leaves them,
// the same log must leave the very same rows: the same ids, names, GUIDs, streaks, counts and Score.
TEST_F(WriteTest, NewRowsWrittenWholeEqualEmptyRowsWrittenTo) {
    const std::string log = kLog + Init("tdm", "mp_alpha") +
                            K("  3:01", AnnX, "0;7;axis;bob", "mp40_mp", "MOD_PISTOL_BULLET", "head") +
                            K("  3:02", "0;7;axis;bob", "_;1;allies;ANN", "kar98k_mp", "MOD_PISTOL_BULLET", "head") +
                            K("  3:03", AnnX, "0;8;axis;Zed", "mp40_mp", "MOD_PISTOL_BULLET", "head");
    RunLog(log);
    const auto whole = PlayerTables();
    ASSERT_EQ(whole.at("tbJeu").size(), 6u);

    const std::string other = (t.dir.path() / "database" / "other.mdb").string();
    ASSERT_TRUE(CreateDatabase(*t, other, false));
    db.Open(other);
    std::set<std::string> keys;
    for (const PlayerRecord& p : lastPass.ListePlayers) {
        if (!p.Included || !keys.insert(NoCaseKey(p.Name)).second) continue;
        db.Prepare("INSERT INTO tbJeu (frags, attacker) VALUES (0, ?1)").Bind(1, p.Name).Run();
        const long long id = db.LastInsertId();
        db.Prepare("INSERT INTO WeaponUsed (frags, attacker, player_id) VALUES (0, ?1, ?2)")
            .Bind(1, p.Name)
            .Bind(2, id)
            .Run();
        db.Prepare("INSERT INTO MapPlayed (attacker, player_id) VALUES (?1, ?2)").Bind(1, p.Name).Bind(2, id).Run();
    }
    RunLog(log);
    EXPECT_EQ(PlayerTables(), whole);
}

TEST_F(WriteTest, APlayerWithoutItemCountsLeavesTheNextPlayersCountsWhole) {
    RunLog(Init("tdm", "mp_alpha") + "  0:01 A;111;1;allies;Ann;bomb_planted\r\n" +
           K("  0:02", "777;7;allies;Gil", BobX, "mp40_mp", "MOD_PISTOL_BULLET", "head") +
           K("  0:03", "777;7;allies;Gil", BobX, "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    EXPECT_EQ(Count("tbJeu", "bomb_planted", "Ann"), 1);   // Ann has no map, weapon or location count
    EXPECT_EQ(Count("MapPlayed", "Kmp_alpha", "Bob"), 2);
    EXPECT_EQ(Count("WeaponUsed", "Kmp40_mp", "Bob"), 2);
    EXPECT_EQ(Count("tbJeu", "Khead", "Bob"), 2);
}

TEST_F(WriteTest, GuidRule) {
    const std::string log = Init("tdm", "mp_alpha") + K("  0:01", "_;2;axis;Bob", "0;1;allies;Ann", "mp40_mp",
                                                         "MOD_PISTOL_BULLET", "head") +
                            K("  0:01", "_;1;allies;Ann", "_;2;axis;Bob", "mp40_mp", "MOD_PISTOL_BULLET", "head");
    RunLog(log);
    EXPECT_EQ(Cell("tbJeu", "GUID", "Ann"), "");   // the default: a zero GUID leaves it
    db.Exec("UPDATE tbJeu SET GUID = NULL WHERE attacker = 'Ann'");
    db.Exec("UPDATE tbJeu SET GUID = '999' WHERE attacker = 'Bob'");
    RunLog(log);
    // A null one is filled, even with a GUID that counts as zero: Ann's first GUID "0" gave way to the "_" of
    // her death, as a zero GUID takes the next one met.
    EXPECT_EQ(Cell("tbJeu", "GUID", "Ann"), "_");
    EXPECT_EQ(Cell("tbJeu", "GUID", "Bob"), "999");
    RunLog(Init("tdm", "mp_alpha") +
           K("  0:01", "_;2;axis;Bob", "12'34;1;allies;Ann", "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    EXPECT_EQ(Cell("tbJeu", "GUID", "Ann"), "12'34");   // a GUID that is not zero replaces the stored one
}

TEST_F(WriteTest, NullCountsStayNullAndScoreFollowsEveryRow) {
    RunLog(kLog);
    db.Exec("INSERT INTO tbJeu (attacker, frags, death) VALUES ('Absent', 10, 4)");
    db.Exec("UPDATE tbJeu SET death = NULL, Score = 77 WHERE attacker = 'Bob'");
    db.Exec("UPDATE tbJeu SET Score = 77");
    RunLog(kLog);
    EXPECT_EQ(Cell("tbJeu", "death", "Bob"), "");
    EXPECT_EQ(Cell("tbJeu", "Score", "Bob"), "");
    EXPECT_EQ(Count("tbJeu", "Score", "Absent"), 6);
    EXPECT_EQ(Count("tbJeu", "Score", "Ann"), 8);
}

TEST_F(WriteTest, AMissingRowIsWarnedAboutAndItsPlayerKeepsHisCounts) {
    RunLog(kLog);
    db.Exec("DELETE FROM WeaponUsed WHERE attacker = 'Ann'");
    std::filesystem::remove(t.dir.path() / "Warnings.txt");
    RunLog(kLog);
    EXPECT_EQ(Count("tbJeu", "frags", "Ann"), 8);
    EXPECT_EQ(Count("tbJeu", "frags", "Bob"), 2);
    EXPECT_EQ(Warnings(t),
              std::string(kKctfDropped) + "Victim that never killed or got objective (excluded) - Fay: GUID - 666\r\n"
              "WeaponUsedRS.RecordCount <> enreg.RecordCount 4 5\r\n"
              "enreg.EOF False Ann WeaponUsedRS.EOF True MapPlayedRS.EOF False\r\n");
}

TEST_F(WriteTest, ExtraTablesGetEveryPlayersGuid) {
    t->frmMain.ExtraTables.value = 1;
    RunLog(kLog);
    auto guids = [&](const std::string& sql) {
        std::set<std::string> v;
        Stmt s = db.Prepare(sql);
        while (s.Step()) v.insert(s.Text(0));
        return v;
    };
    EXPECT_EQ(guids("SELECT KillerGUID FROM AllKills WHERE Killer = 'Dan'"), std::set<std::string>{"444"});   // the fall
    EXPECT_EQ(guids("SELECT VictimGUID FROM AllKills WHERE Victim = 'Ann'"), std::set<std::string>{"111"});
    EXPECT_EQ(guids("SELECT GuID FROM GameAction WHERE Player = 'ann'"), std::set<std::string>{"111"});
    EXPECT_EQ(guids("SELECT VictimGUID FROM AllKills WHERE Victim = 'Fay'"), std::set<std::string>{"666"});
}

TEST_F(WriteTest, ExtraTablesStampEarlierRowsAndKeepOthers) {
    t->frmMain.ExtraTables.value = 1;
    // Rows of earlier jobs: one of Ann's under another case, one of a player the logs never name.
    db.Exec("INSERT INTO AllKills (Killer, KillerGUID, Victim, VictimGUID) VALUES ('ANN', 'old', 'Zed', 'zz')");
    db.Exec("INSERT INTO GameAction (Player, GuID) VALUES ('ANN', 'old')");
    RunLog(kLog);
    auto column = [&](const std::string& sql) {
        std::vector<std::string> v;
        Stmt s = db.Prepare(sql);
        while (s.Step()) v.push_back(s.Text(0));
        return v;
    };
    EXPECT_EQ(column("SELECT KillerGUID || '/' || VictimGUID FROM AllKills WHERE UniqueID = 1"),
              std::vector<std::string>{"111/zz"});
    EXPECT_EQ(column("SELECT GuID FROM GameAction WHERE UniqueID = 1"), std::vector<std::string>{"111"});
    const long long kills = db.QueryInt("SELECT COUNT(*) FROM AllKills");
    EXPECT_EQ(kills, 1 + 15);   // one row per kill line of the log, after the earlier one, in log order
    EXPECT_EQ(column("SELECT Killer FROM AllKills WHERE UniqueID = 2"), std::vector<std::string>{"Ann"});

    // A later pass where Ann has a new GUID: every row of hers takes it, the earlier passes' rows included.
    RunLog(Init("tdm", "mp_alpha") + K("  0:01", BobX, "777;1;allies;Ann", "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    EXPECT_EQ(column("SELECT DISTINCT KillerGUID FROM AllKills WHERE Killer = 'ann'"), std::vector<std::string>{"777"});
    EXPECT_EQ(column("SELECT DISTINCT VictimGUID FROM AllKills WHERE Victim = 'Ann'"), std::vector<std::string>{"777"});
    EXPECT_EQ(column("SELECT DISTINCT GuID FROM GameAction WHERE Player = 'Ann'"), std::vector<std::string>{"777"});
    EXPECT_EQ(column("SELECT DISTINCT VictimGUID FROM AllKills WHERE Victim = 'Bob'"), std::vector<std::string>{"222"});
    EXPECT_EQ(column("SELECT VictimGUID FROM AllKills WHERE Victim = 'Zed'"), std::vector<std::string>{"zz"});
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM AllKills"), kills + 1);
}

// The stamps rewrite only what changes: a pass whose players keep their GUIDs leaves the rows of earlier passes as
// they are; a player whose GUID changed has every row of his rewritten, and nobody else has.
TEST_F(WriteTest, StampsRewriteTheEarlierRowsOfPlayersWhoseGuidChangedOnly) {
    t->frmMain.ExtraTables.value = 1;
    RunLog(kLog);
    db.Exec("CREATE TABLE Rewritten (Tbl TEXT, Id INTEGER, Name TEXT)");
    db.Exec("CREATE TRIGGER k AFTER UPDATE OF KillerGUID ON AllKills BEGIN "
            "INSERT INTO Rewritten VALUES ('AllKills', new.rowid, new.Killer); END");
    db.Exec("CREATE TRIGGER v AFTER UPDATE OF VictimGUID ON AllKills BEGIN "
            "INSERT INTO Rewritten VALUES ('AllKills', new.rowid, new.Victim); END");
    db.Exec("CREATE TRIGGER a AFTER UPDATE OF GuID ON GameAction BEGIN "
            "INSERT INTO Rewritten VALUES ('GameAction', new.rowid, new.Player); END");
    auto earlierRewritten = [&](long long kills, long long actions) {
        std::set<std::string> names;
        Stmt s = db.Prepare("SELECT Name FROM Rewritten WHERE (Tbl = 'AllKills' AND Id <= ?1) OR "
                            "(Tbl = 'GameAction' AND Id <= ?2)");
        s.Bind(1, kills).Bind(2, actions);
        while (s.Step()) names.insert(LCase(s.Text(0)));
        db.Exec("DELETE FROM Rewritten");
        return names;
    };
    long long kills = db.QueryInt("SELECT MAX(rowid) FROM AllKills"),
              actions = db.QueryInt("SELECT MAX(rowid) FROM GameAction");
    RunLog(kLog);
    EXPECT_EQ(earlierRewritten(kills, actions), std::set<std::string>{});

    kills = db.QueryInt("SELECT MAX(rowid) FROM AllKills");
    actions = db.QueryInt("SELECT MAX(rowid) FROM GameAction");
    RunLog(Init("tdm", "mp_alpha") + K("  0:01", BobX, "777;1;allies;Ann", "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    EXPECT_EQ(earlierRewritten(kills, actions), std::set<std::string>{"ann"});
    for (const char* sql : {"SELECT DISTINCT KillerGUID FROM AllKills WHERE Killer = 'Ann'",
                            "SELECT DISTINCT VictimGUID FROM AllKills WHERE Victim = 'Ann'",
                            "SELECT DISTINCT GuID FROM GameAction WHERE Player = 'Ann'"}) {
        Stmt s = db.Prepare(sql);
        ASSERT_TRUE(s.Step()) << sql;
        EXPECT_EQ(s.Text(0), "777") << sql;
        EXPECT_FALSE(s.Step()) << sql;
    }
}

// A merge gives a player the journal rows of another, whose GUIDs may differ from his: his next stamp rewrites
// them too, as it rewrites every row of his, even when his own GUID did not change.
TEST_F(WriteTest, AfterAMergeTheNextStampReachesTheRowsTakenOver) {
    t->frmMain.ExtraTables.value = 1;
    const std::string cy = "700;3;axis;Cy";
    RunLog(Init("tdm", "mp_alpha") + K("  0:01", cy, "500;1;allies;Bo", "mp40_mp", "MOD_PISTOL_BULLET", "head") +
           K("  0:02", cy, "600;2;allies;Al", "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    // Bo plays with the GUID 0: his rows carry it, his tbJeu row keeps 500 (as Al's now does).
    RunLog(Init("tdm", "mp_alpha") + K("  0:01", cy, "0;1;allies;Bo", "mp40_mp", "MOD_PISTOL_BULLET", "head") +
           K("  0:02", cy, "500;2;allies;Al", "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    PlayerRecord from, to;
    from.Name = "Bo";
    to.Name = "Al";
    ASSERT_EQ(MergePlayers(*t, from, to, db).result, MergeResult::Merged);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM AllKills WHERE Killer = 'Al' AND KillerGUID = '0'"), 2);
    RunLog(Init("tdm", "mp_alpha") + K("  0:01", cy, "500;2;allies;Al", "mp40_mp", "MOD_PISTOL_BULLET", "head"));
    Stmt s = db.Prepare("SELECT DISTINCT KillerGUID FROM AllKills WHERE Killer = 'Al'");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(0), "500");
    EXPECT_FALSE(s.Step());
}

// A journal that cannot be written stops the pass where its rows are written: the rows of the lines while they
// are read, before the pass's "Found" line; the GUID stamps in "Writing stats to database", before its "OK". The
// pass leaves nothing of itself, the journal's indexes included (an empty journal takes its first rows without
// them).
TEST_F(WriteTest, AJournalThatCannotBeWrittenStopsThePassAtItsStage) {
    t->frmMain.ExtraTables.value = 1;
    auto indexes = [&] {
        return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                           "tbl_name IN ('AllKills', 'GameAction')");
    };
    const long long journalIndexes = indexes();
    const std::string ann777 =
        Init("tdm", "mp_alpha") + K("  0:01", BobX, "777;1;allies;Ann", "mp40_mp", "MOD_PISTOL_BULLET", "head");
    struct Case {
        const char* name;
        const char* trigger;
        std::string log;
        const char* lastLine;
    };
    const Case cases[] = {
        {"rows into an empty journal", "BEFORE INSERT ON GameAction", kLog,
         "Proc log file for action and kills. Ver 1\r\n"},
        {"rows", "BEFORE INSERT ON AllKills", kLog, "Proc log file for action and kills. Ver 1\r\n"},
        {"stamps", "BEFORE UPDATE ON AllKills", ann777, "Writing stats to database\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "rows into an empty journal") RunLog(kLog);
        const auto kills = Table("AllKills"), jeu = Table("tbJeu");
        db.Exec(std::string("CREATE TRIGGER fail ") + c.trigger + " BEGIN SELECT RAISE(ABORT, 'journal full'); END");
        const long n = SplitText(t, c.log, rounds);
        EXPECT_THROW(RunCalc(*t, LineLayout::Fields13, db, rounds, n), DbError);
        db.Exec("DROP TRIGGER fail");
        EXPECT_TRUE(t.file("Console.txt").ends_with(c.lastLine)) << t.file("Console.txt");
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(Table("AllKills"), kills);
        EXPECT_EQ(Table("tbJeu"), jeu);
        EXPECT_EQ(indexes(), journalIndexes);
    }
}

TEST_F(WriteTest, OldPagesOfTempAreDeletedUnlessHtmlIsOff) {
    WriteFile(t.dir.path() / "temp" / "old.html", "x");
    WriteFile(t.dir.path() / "temp" / "keep.css", "x");
    RunLog(kLog);
    EXPECT_TRUE(std::filesystem::exists(t.dir.path() / "temp" / "old.html"));
    t->frmMain.NoHTML.value = 0;
    RunLog(kLog);
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "temp" / "old.html"));
    EXPECT_TRUE(std::filesystem::exists(t.dir.path() / "temp" / "keep.css"));
    EXPECT_TRUE(t.file("Console.txt").ends_with("Log file data successfully added to database\r\n"
                                                "Cleaning old temp data\r\nCleaning old temp data : OK\r\n"));
}

TEST_F(WriteTest, AFailingPassLeavesNothingOfItself) {
    RunLog(kLog);
    const auto jeu = Table("tbJeu"), attacker = Table("tbattacker");
    db.Exec("CREATE TRIGGER fail BEFORE UPDATE ON MapPlayed BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    const std::string more = Init("tdm", "mp_alpha") + K("  0:01", "1;9;axis;Newcomer", AnnX, "mp40_mp",
                                                         "MOD_PISTOL_BULLET", "head") +
                             K("  0:02", AnnX, "1;9;axis;Newcomer", "mp40_mp", "MOD_PISTOL_BULLET", "head");
    const long n = SplitText(t, more, rounds);
    EXPECT_THROW(RunCalc(*t, LineLayout::Fields13, db, rounds, n), DbError);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Table("tbJeu"), jeu);
    EXPECT_EQ(Table("tbattacker"), attacker);
}

struct RealLogTest : WriteTest, ::testing::WithParamInterface<std::pair<const char*, long long>> {};

TEST_P(RealLogTest, TwiceGivesTwiceTheCountsOfOneRun) {
    const auto [name, minFrags] = GetParam();
    REQUIRE_SHARED_LOGS(name);
    WriteDefaultWeapons(*t);
    WriteDefaultLocations(*t);
    WriteDefaultGameTypes(*t);
    WriteDefaultObjectives(*t);
    RunFile(SharedLog(name).string());
    const auto before = PlayerTables();
    ASSERT_GT(before.at("tbJeu").size(), 10u);
    long long frags = 0;
    for (const auto& row : before.at("tbJeu")) frags += std::stoll(row.at("frags"));
    EXPECT_GT(frags, minFrags);
    RunFile(SharedLog(name).string());
    ExpectDoubled(before);
}

// A Call of Duty 2 server logs a player's own death by "MOD_SUICIDE" (a kill of himself): it is his death, never
// his kill. On the portal log "asd" dies only by his own hand and "kung foo man" also kills others.
TEST_F(WriteTest, OnTheCallOfDuty2PortalLogASelfKillIsNeverAKill) {
    REQUIRE_SHARED_LOGS("cod2-portal.log");
    const std::filesystem::path log = SharedLog("cod2-portal.log");
    WriteDefaultWeapons(*t);
    WriteDefaultLocations(*t);
    WriteDefaultGameTypes(*t);
    WriteDefaultObjectives(*t);
    RunFile(log.string());
    // From the kill lines: kills of another player of another team, and deaths.
    std::map<std::string, std::pair<long long, long long>> expected{{"asd", {}}, {"kung foo man", {}}};
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ';');) f.push_back(field);
        if (f.size() != 13 || !f[0].ends_with(" K")) continue;
        const std::string victim = StripColourCodes(f[4]), killer = StripColourCodes(f[8]);
        if (expected.count(killer) && killer != victim && f[3] != f[7]) ++expected[killer].first;
        if (expected.count(victim)) ++expected[victim].second;
    }
    EXPECT_EQ(expected["asd"].first, 0);
    EXPECT_EQ(expected["kung foo man"].first, 30);
    for (const auto& [name, counts] : expected) {
        const std::string key = ReplaceAll(name, " ", "&#32;");
        EXPECT_EQ(Count("tbJeu", "frags", key), counts.first) << name;
        EXPECT_EQ(Count("WeaponUsed", "frags", key), counts.first) << name;
        EXPECT_EQ(Count("tbJeu", "death", key), counts.second) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(SharedLogs, RealLogTest,
                         ::testing::Values(std::pair<const char*, long long>{"cod2-dm-server.log", 5000},
                                           std::pair<const char*, long long>{"cod2-portal.log", 100}));
