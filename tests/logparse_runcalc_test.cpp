// Tests of the parsing pass.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/configlists.h"
#include "base/defaultconfigs.h"
#include "logparse/runcalc.h"
#include "logparse_fixture.h"
#include "store/db.h"
#include "store/schema.h"

using namespace hm;
using namespace hm::test;

namespace {

// A program with its default list files and a fresh statistics database.
struct PassTest : ::testing::Test {
    TestApp t;
    Db db;
    RoundArray rounds;

    PassTest() {
        EXPECT_TRUE(WriteDefaultLists(*t));
        std::string path = (t.dir.path() / "database" / "temp.mdb").string();
        db.Open(path, Db::OpenMode::Create);
        Transaction schema(db);
        for (const TableDef& table : SchemaTables(t->Crypt)) {
            db.Exec(CreateTableSql(table));
            for (const auto& sql : CreateIndexSql(table)) db.Exec(sql);
        }
        schema.Commit();
        t->frmMain.Datapath.text = path;
        t->lang.Langhostname = "host name";
        t->lang.LangGame = "game";
        t->lang.LangServeremail = "admin email";
    }

    long Split(const std::string& log) { return SplitText(t, log, rounds); }
    void Pass(LineLayout layout, long count) { RunCalc(*t, layout, db, rounds, count); }

    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        Stmt s = db.Prepare(sql);
        while (s.Step()) {
            std::vector<std::string> row;
            for (int i = 0; i < s.ColumnCount(); ++i) row.push_back(s.Text(i));
            rows.push_back(row);
        }
        return rows;
    }
    std::string Config(const std::string& name) { return t.file("config/" + name); }
    std::string Console() { return t.file("Console.txt"); }
};

const std::string kLog =
    "  0:00 InitGame: \\g_gametype\\tdm\\gamename\\Call of Duty 2\\mapname\\mp_New.Map\\protocol\\118\\"
    "sv_hostname\\First\r\n"
    "  0:01 K;VG;1;axis;^1Vic;KG;2;world;;kar98k_mp;100;MOD_FALLING;none\r\n"
    "  0:02 K;VG;1;axis;Vic;KG;2;allies;Kil;mp40_mp;100;MOD_PISTOL_BULLET;left_arm_upper\r\n"
    "  0:03 A;PG;3;allies;^2Pl Ay;New.Obj\r\n"
    "  0:04 A;PG;3;axis;Pl;ctf_take\r\n"
    "  1:00 InitGame: \\g_gametype\\newtype\\gamename\\Call of Duty 2\\mapname\\mp_empty\\protocol\\118\\"
    "sv_hostname\\Last <i>one</i>\\_Email\\a@b.org\\\r\n"
    "  1:01 say;0;1;x;hello\r\n";

} // namespace

TEST_F(PassTest, ExtraTableRowsAsTheLinesAreRead) {
    ASSERT_EQ(Split(kLog), 2);
    LoadConfigs(*t);
    ParsePass pass;
    {
        ExtraTablesWriter writer(db);
        ReadRoundsIntoKillTable(*t, pass, rounds, 2, &writer);
        writer.Write();
    }
    EXPECT_EQ(Rows("SELECT VictimGUID, KillerGUID, VictimTeam, KillerTeam, Victim, Killer, Weapon, Mod, Map, GameType, "
                   "BodyLocation FROM AllKills ORDER BY UniqueID"),
              (std::vector<std::vector<std::string>>{
                  {"VG", "KG", "axis", "axis", "Vic", "Vic", "kar98k_mp", "MOD_FALLING", "mp_new_map", "tdm",
                   "all_over"},
                  {"VG", "KG", "axis", "allies", "Vic", "Kil", "mp40_mp", "MOD_PISTOL_BULLET", "mp_new_map", "tdm",
                   "arm_upper"}}));
    EXPECT_EQ(Rows("SELECT GuID, Team, Player, Objective, Map, GameType FROM GameAction ORDER BY UniqueID"),
              (std::vector<std::vector<std::string>>{
                  {"PG", "allies", "pl&#32;ay", "new.obj", "mp_new_map", "tdm"},
                  {"PG", "axis", "pl", "ctf_take", "mp_new_map", "tdm"}}));
}

TEST_F(PassTest, APassFillsTheListsTheExtraTablesAndTheServerInformation) {
    t->frmMain.ExtraTables.value = 1;
    ASSERT_EQ(Split(kLog), 2);
    Pass(LineLayout::Fields13, 2);

    // One row per kill and per action (the later stages stamp the players' GUIDs on them).
    EXPECT_EQ(Rows("SELECT Victim, Killer, Mod, BodyLocation FROM AllKills ORDER BY UniqueID"),
              (std::vector<std::vector<std::string>>{{"Vic", "Vic", "MOD_FALLING", "all_over"},
                                                     {"Vic", "Kil", "MOD_PISTOL_BULLET", "arm_upper"}}));
    EXPECT_EQ(Rows("SELECT Player, Objective FROM GameAction ORDER BY UniqueID"),
              (std::vector<std::vector<std::string>>{{"pl&#32;ay", "new.obj"}, {"pl", "ctf_take"}}));

    // The lists with what the pass met, CR LF after each line; "ctf_take" never joins the objectives.
    EXPECT_EQ(Config("maps.cfg"), "mp_new_map\r\nmp_empty\r\n");
    EXPECT_TRUE(Config("objectives.cfg").ends_with("re_pickup\r\nnew_obj\r\n"));
    EXPECT_TRUE(Config("gametype.cfg").ends_with("dm\r\nnewtype\r\n"));

    // The server information of the last round, safe for a page.
    EXPECT_EQ(Rows("SELECT name, value FROM ServerInfo ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{
                  {"host name", "Last &lt;i&gt;one&lt;/i&gt;"},
                  {"game", "Call of Duty 2"},
                  {"admin email", "<a  class=other href='mailto:a@b.org'>a@b.org</a>"}}));

    // The per-item columns of the new items were added.
    EXPECT_TRUE(db.HasColumn("MapPlayed", "Kmp_new_map"));
    EXPECT_TRUE(db.HasColumn("tbJeu", "new_obj"));

    const std::string console = Console();
    size_t a = console.find("Proc log file for action and kills. Ver 1\r\n");
    size_t b = console.find("Proc log file, action and kills. Ver 1 Found 4 : OK\r\n");
    size_t c = console.find("Flushing Database\r\nFlushing database : OK\r\n");
    EXPECT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(PassTest, APassWithoutEntriesChangesNothing) {
    t->frmMain.ExtraTables.value = 1;
    ASSERT_EQ(Split(kLog), 2);
    const std::string maps = Config("maps.cfg"), types = Config("gametype.cfg");
    Pass(LineLayout::Fields11, 2);   // no line of 11 or 5 fields
    EXPECT_EQ(Config("maps.cfg"), maps);
    EXPECT_EQ(Config("gametype.cfg"), types);
    EXPECT_EQ(db.RowCount("AllKills"), 0);
    EXPECT_EQ(db.RowCount("ServerInfo"), 0);
    EXPECT_NE(Console().find("Proc log file for action and kills. Ver 2\r\n"), std::string::npos);
    EXPECT_EQ(Console().find("Found"), std::string::npos);

    // No rounds at all.
    Pass(LineLayout::Fields13, 0);
    EXPECT_TRUE(Console().ends_with("No rounds found in file\r\n"));
}

TEST_F(PassTest, ExtraTablesAndCleanupFollowTheirBoxes) {
    t->frmMain.CleanupUnused.value = 1;
    ASSERT_EQ(Split(kLog), 2);
    Pass(LineLayout::Fields13, 2);
    EXPECT_EQ(db.RowCount("AllKills"), 0);
    EXPECT_EQ(db.RowCount("GameAction"), 0);
    EXPECT_EQ(Config("maps.cfg"), "mp_new_map\r\n");   // the map without any line is left out
}

TEST_F(PassTest, AFailingPassLeavesNothingInTheDatabase) {
    t->frmMain.ExtraTables.value = 1;
    db.Exec("DROP TABLE ServerInfo");
    ASSERT_EQ(Split(kLog), 2);
    EXPECT_THROW(Pass(LineLayout::Fields13, 2), DbError);
    EXPECT_EQ(db.RowCount("AllKills"), 0);
    EXPECT_EQ(db.RowCount("GameAction"), 0);
    EXPECT_FALSE(db.HasColumn("MapPlayed", "Kmp_new_map"));
    EXPECT_FALSE(db.InTransaction());
}

// ---- real server logs ----

namespace {

struct Expected {
    long rounds = 0;
    long entries = 0;
    std::set<std::string> weapons, locations;
};

// Counts rounds and usable kill and action lines of a 13-field log line by line, independently of the parser:
// a round starts at a line "<time> InitGame:"; its lines count when its first line names a map (before
// "\protocol\") and a game type; a kill has 13 fields, an action 6 with a team "allies" or "axis".
Expected CountLog(const std::string& path) {
    Expected e;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool usable = false;
    const std::regex start(R"(^\s*\d+:\d+ InitGame:.*)");
    const std::regex usableRound(R"(.*\\mapname\\.*\\protocol\\.*)");
    const std::regex gameType(R"(.*\\g_gametype\\[^\\]+\\.*)");
    const std::regex event(R"(^\s*\d+:\d+ ([KA]);.*)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::regex_match(line, start)) {
            ++e.rounds;
            usable = std::regex_match(line, usableRound) && std::regex_match(line, gameType);
            continue;
        }
        if (!usable || !std::regex_match(line, m, event)) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
        if (line.back() == ';') f.push_back("");
        if (m[1] == "K" && f.size() == KillFieldCount(LineLayout::Fields13)) {
            ++e.entries;
            e.weapons.insert(LCase(f[9]));
            std::string loc = LCase(f[12]);
            for (const char* side : {"left_", "right_"})
                if (loc.starts_with(side)) loc = loc.substr(std::string(side).size());
            e.locations.insert(loc == "none" ? "all_over" : loc);
        } else if (m[1] == "A" && f.size() == ActionFieldCount(LineLayout::Fields13) &&
                   (f[3] == "allies" || f[3] == "axis") && !f[5].empty()) {
            ++e.entries;
        }
    }
    return e;
}

} // namespace

TEST_F(PassTest, RealLogsGiveTheirRoundsAndEntries) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log", "cod2-portal.log");
    for (const char* name : {"cod2-dm-server.log", "cod2-portal.log"}) {
        const std::string path = SharedLog(name).string();
        Expected e = CountLog(path);
        ASSERT_GT(e.entries, 0) << name;
        // Every weapon and location of the log is listed, so every counted line makes an entry.
        std::vector<std::string> weapons(e.weapons.begin(), e.weapons.end());
        std::vector<std::string> locations(e.locations.begin(), e.locations.end());
        WriteFile(t.dir.path() / "config" / "WeaponsAndWeights.cfg", JoinCrLf(weapons));
        WriteFile(t.dir.path() / "config" / "LocationsAndWeights.cfg", JoinCrLf(locations));
        t->frmMain.ExtraTables.value = 1;
        db.Exec("DELETE FROM AllKills; DELETE FROM GameAction");

        long count = SplitLogIntoRounds(*t, path, rounds);
        EXPECT_EQ(count, e.rounds) << name;
        Pass(LineLayout::Fields11, count);
        EXPECT_EQ(db.RowCount("AllKills"), 0) << name;
        Pass(LineLayout::Fields13, count);
        EXPECT_NE(Console().find("Proc log file, action and kills. Ver 1 Found " + std::to_string(e.entries) +
                                 " : OK\r\n"),
                  std::string::npos)
            << name << " expected " << e.entries;
        EXPECT_EQ(db.RowCount("AllKills") + db.RowCount("GameAction"), e.entries) << name;
        EXPECT_EQ(Warnings(t).find("Not Is"), std::string::npos) << name;
        EXPECT_EQ(Rows("SELECT value FROM ServerInfo WHERE name = 'game'"),
                  (std::vector<std::vector<std::string>>{{"Call of Duty 2"}}))
            << name;
    }
}

namespace {

// Every table of the database, rows in row id order, as text.
std::string DumpTables(Db& db) {
    std::string out;
    Stmt tables = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.Step()) {
        const std::string name = tables.Text(0);
        out += "== " + name + "\n";
        Stmt rows = db.Prepare("SELECT * FROM " + QuoteIdent(name) + " ORDER BY rowid");
        while (rows.Step()) {
            for (int i = 0; i < rows.ColumnCount(); ++i)
                out += (rows.IsNull(i) ? std::string("<null>") : rows.Text(i)) + ";";
            out += "\n";
        }
    }
    return out;
}

// The database, warnings and console after both passes over a real log with the kill journal, with the pass's
// tables held in chunks of the given size and count and its lines read on that many threads. Every other weapon
// and hit location is left out of the lists, so that the log's lines also give warnings.
std::string PassesWith(const SpillLimits& limits, unsigned threads) {
    SetSpillLimits(limits);
    SetParseThreads(threads);
    struct Run : PassTest {
        void TestBody() override {}
    } run;
    for (const char* list : {"WeaponsAndWeights.cfg", "LocationsAndWeights.cfg"}) {
        std::istringstream in(run.Config(list));
        std::string kept;
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (n++ % 2 == 0) kept += line + "\n";
        WriteFile(run.t.dir.path() / "config" / list, kept);
    }
    run.t->frmMain.ExtraTables.value = 1;
    EXPECT_GT(CountSharedLog(*run.t, run.db, "cod2-portal.log"), 0);
    SetSpillLimits({});
    SetParseThreads(0);
    return DumpTables(run.db) + "== warnings\n" + Warnings(run.t) + "== console\n" + run.Console();
}

} // namespace

// However a pass holds its tables (spilled into files, a few entries in memory) and on however many threads it
// reads its lines, it writes the same rows, warnings and console lines.
TEST(PassLayouts, SpillingAndThreadsChangeNothing) {
    REQUIRE_SHARED_LOGS("cod2-portal.log");
    const std::string plain = PassesWith({}, 1);
    ASSERT_NE(plain.find("== AllKills\n"), std::string::npos);
    ASSERT_NE(plain.find("Not IsWeapon(CurrentLine(WeaponOffset))"), std::string::npos);
    ASSERT_NE(plain.find("Not IsLocation(CurrentLine(KillLocationOffset))"), std::string::npos);
    EXPECT_EQ(PassesWith({}, 8), plain);
    EXPECT_EQ(PassesWith({64 * sizeof(KillEntry), 2}, 3), plain);
}
