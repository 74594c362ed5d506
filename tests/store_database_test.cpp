// The statistics database: fixed schema and creation, per-item count columns, format check and upgrades.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/configlists.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "store/itemcolumns.h"
#include "store/schema.h"
#include "store/upgrade.h"
#include "store_fixture.h"
#include "support/beforestatement.h"
#include "support/testing.h"

namespace hm {
namespace {

namespace fs = std::filesystem;

// Each test works in its own folder through the fixture's app. CreateFresh builds a database there
// with CreateDatabase's last argument false and expects it to succeed.
class StoreTest : public test::StatsDbTest {
protected:
    std::string CreateFresh(const std::string& name = "stats.mdb") {
        const std::string path = DbPath(name);
        EXPECT_TRUE(CreateDatabase(app, path, false));
        return path;
    }
    static std::vector<std::string> Names(Db& db, const std::string& table) { return ColumnNamesOf(db, table); }
    static std::vector<std::string> Keys(Db& db, const std::string& sql) { return Texts(db, sql); }
    // Adds integer columns until the table has `count` of them.
    static void FillTo(Db& db, const std::string& table, int count) {
        // The ALTERs share one transaction. The loop starts at the table's present column count,
        // so a table already at or past count is left alone.
        Transaction tx(db);
        for (int i = db.ColumnCount(table); i < count; ++i)
            db.Exec("ALTER TABLE " + QuoteIdent(table) + " ADD COLUMN " + QuoteIdent("fill" + std::to_string(i)) +
                    " INTEGER DEFAULT 0");
        tx.Commit();
    }
};

// True when needle occurs anywhere in hay.
bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// ---- schema ----

// The tables as the database must list them: "name type[size][!][+]": L Long, F Double, D Date, T Text(n), M Memo,
// ! required, + autoincrement.
const std::vector<std::pair<std::string, std::string>> kExpectedTables = {
    {"ServerInfo", "name T250, value M"},
    {"tbmap", "map T90!, frags F"},
    {"tbobjectives", "objectives T90!, frags F"},
    {"tbWeapon", "weapon T90!, frags F, Weight F"},
    {"tbLocation", "location T90!, frags F, Weight F"},
    {"tbattacker", "attacker T90!, lowercase T90"},
    {"tbtype", "type T90!, frags F"},
    {"tbJeu",
     "player_id L!+, kkkkk D, colorname T90, lowercase T90, attacker T90, OtherSuicide L, frags L, death L, "
     "fivecombo L, Skill F, SkillPerRound F, round L, longest L, Suicides L, KClub L, MClub L, KHandbagged L, "
     "MHandbagged L, Artillery L, KRoadKill L, MRoadKill L, Explosive L, Falls L, KRoasted L, MRoasted L, Grenade L, "
     "Shot L, TeamKills L, Drowned L, OtherWeapon L, GrenadeSuicide L, ArtillerySuicide L, KClubBinoculars L, "
     "MClubBinoculars L, GUID T90, Sacrifice L, Score L"},
    {"WeaponUsed", "player_id L, kkkkk D, attacker T90, colorname T90, frags L, round L"},
    {"MapPlayed", "player_id L, attacker T90"},
    {"AllKills",
     "UniqueID L!+, VictimGUID T90, KillerGUID T90, VictimTeam T90, KillerTeam T90, Victim T90, Killer T90, "
     "Weapon T90, Mod T90, Map T90, GameType T90, BodyLocation T90"},
    {"GameAction", "UniqueID L!+, GuID T90, Team T90, Player T90, Objective T90, Map T90, GameType T90"},
};

// Builds the compact text that kExpectedTables uses. A type outside the five shows as ? followed
// by its number, so an unexpected type is named in the failure.
std::string Describe(const ColumnInfo& c) {
    std::string s = c.name + " ";
    switch (c.type) {
    case adInteger: s += "L"; break;
    case adDouble: s += "F"; break;
    case adDate: s += "D"; break;
    case adVarWChar: s += "T" + std::to_string(c.definedSize); break;
    case adLongVarWChar: s += "M"; break;
    default: s += "?" + std::to_string(c.type);
    }
    if (!c.nullable) s += "!";
    if (c.autoIncrement) s += "+";
    return s;
}

// The table list must be the schema's order with CountedLogs and ChangeStamp after it. Every
// column must carry a default, because a missing one reads as none and matches no expected value.
TEST_F(StoreTest, ANewDatabaseHasTheTwelveTablesColumnsDefaultsAndIndexes) {
    const std::string path = CreateFresh();
    Db db(path);
    std::vector<std::string> tables;
    for (auto& [name, cols] : kExpectedTables) tables.push_back(name);
    // and those of later versions, which the format check adds to an older database
    tables.insert(tables.end(), {"CountedLogs", "ChangeStamp"});
    EXPECT_EQ(db.Tables(), tables);

    for (auto& [name, expected] : kExpectedTables) {
        std::string got;
        for (auto& c : db.Columns(name)) {
            got += (got.empty() ? "" : ", ") + Describe(c);
            // Numeric columns default to 0, the date column to 1962-12-13 at midnight, and text
            // and memo columns to an empty string.
            const std::string want = c.type == adInteger || c.type == adDouble ? "0"
                                     : c.type == adDate                      ? "'1962-12-13 00:00:00'"
                                                                             : "''";
            EXPECT_EQ(c.defaultValue.value_or("none"), want) << name << "." << c.name;
        }
        EXPECT_EQ(got, expected) << name;
    }
    // tbJeu has 37 fixed columns; later tests slice from index 37 to see only the columns that
    // item lists added.
    EXPECT_EQ(db.ColumnCount("tbJeu"), 37);

    const std::vector<std::tuple<std::string, std::string, std::string>> indexes = {
        {"tbJeu", "tbJeu_attacker", "attacker"},      {"tbJeu", "tbJeu_frags", "frags"},
        {"WeaponUsed", "WeaponUsed_attacker", "attacker"}, {"WeaponUsed", "WeaponUsed_frags", "frags"},
        {"MapPlayed", "MapPlayed_attacker", "attacker"},   {"AllKills", "AllKills_Victim", "Victim"},
        {"AllKills", "AllKills_Killer", "Killer"},         {"GameAction", "GameAction_Player", "Player"}};
    // The total over all tables must equal the eight listed, so an index that is not listed also
    // fails the test.
    size_t total = 0;
    for (auto& [name, cols] : kExpectedTables) total += db.Indexes(name).size();
    EXPECT_EQ(total, indexes.size());
    for (auto& [table, index, column] : indexes) {
        bool found = false;
        for (auto& ix : db.Indexes(table))
            if (ix.name == index) {
                found = true;
                EXPECT_EQ(ix.columns, std::vector<std::string>{column});
                EXPECT_FALSE(ix.unique);
            }
        EXPECT_TRUE(found) << index;
    }
}

// Table and column names are written in three different cases and must all resolve. A row inserted
// with only defaults has no NULL in any text or number column.
TEST_F(StoreTest, RowsTakeTheDefaultsAndNamesMatchWithoutRegardToCase) {
    Db db(CreateFresh());
    db.Exec("INSERT INTO tbJeu DEFAULT VALUES");
    db.Exec("INSERT INTO TBJEU DEFAULT VALUES");
    Stmt s = db.Prepare("SELECT * FROM TbJeu ORDER BY player_id");
    ASSERT_TRUE(s.Step());
    // player_id is autoincrement: the second default row gets first + 1.
    const long long first = s.Int(s.ColumnIndex("player_id"));
    EXPECT_GT(first, 0);
    DateTime d;
    ASSERT_TRUE(s.Date(s.ColumnIndex("kkkkk"), d));
    // The date default reads back in day/month/year short form.
    EXPECT_EQ(ShortDateText(d), "13/12/1962");
    for (const char* text : {"colorname", "lowercase", "attacker", "GUID"}) {
        EXPECT_FALSE(s.IsNull(s.ColumnIndex(text))) << text;
        EXPECT_EQ(s.Text(s.ColumnIndex(text)), "") << text;
    }
    for (const char* num : {"frags", "death", "Skill", "SkillPerRound", "Score", "Sacrifice", "MClubBinoculars"}) {
        EXPECT_FALSE(s.IsNull(s.ColumnIndex(num))) << num;
        EXPECT_EQ(s.Double(s.ColumnIndex(num)), 0.0) << num;
    }
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Int(0), first + 1);

    db.Prepare("INSERT INTO tbmap (map) VALUES (?1)").Bind(1, "mp_Harbor").Run();
    EXPECT_EQ(db.QueryInt("SELECT Frags FROM tbMap WHERE MAP = 'MP_HARBOR'"), 0);
    // F columns hold their default 0 as a real, not as an integer.
    EXPECT_EQ(db.QueryInt("SELECT typeof(frags) = 'real' FROM tbmap"), 1);
    EXPECT_THROW(db.Exec("INSERT INTO tbmap (map) VALUES (NULL)"), DbError);   // map is required
    db.Exec("INSERT INTO gameaction (Player) VALUES ('Bob')");
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM GameAction WHERE player = 'bob'"), 1);
}

TEST_F(StoreTest, ANewDatabaseReadsCleanlyInTheSqliteTool) {
    // Skipped where the sqlite3 command-line tool is not on the path.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 tool";
    const std::string path = CreateFresh();
    {
        Db db(path);
        // Bytes outside ASCII are bound here; the tool must print them as the longer byte
        // sequences in the expectation below, so the stored text is not the raw bytes.
        db.Prepare("INSERT INTO tbJeu (attacker, colorname) VALUES (?1, ?2)").Bind(1, "zo\xEB").Bind(2, "^1Zo\xEB\x80").Run();
    }
    const std::string cmd = "sqlite3 -readonly '" + path +
                            "' \".tables\" \"SELECT attacker, colorname, kkkkk, frags FROM tbJeu\" "
                            "\"PRAGMA user_version\" \"PRAGMA integrity_check\" 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    for (const char* table : {"AllKills", "GameAction", "MapPlayed", "ServerInfo", "WeaponUsed", "tbJeu",
                              "tbLocation", "tbWeapon", "tbattacker", "tbmap", "tbobjectives", "tbtype"})
        EXPECT_TRUE(Contains(out, table)) << table;
    // The row also shows the date and frags defaults, as written by the program and read by an
    // outside tool.
    EXPECT_TRUE(Contains(out, "zo\xC3\xAB|^1Zo\xC3\xAB\xE2\x82\xAC|1962-12-13 00:00:00|0")) << out;
    // The last two commands print user_version and the integrity check, each on its own line.
    EXPECT_TRUE(Contains(out, "\n4\nok")) << out;   // JetVersion 4, and a sound file
}

// ChooseJetProvider runs before each creation so that the new JetVersion takes effect. Version 4
// gives user_version 4, and every other version tried gives 5.
TEST_F(StoreTest, TheEngineTypeFollowsJetVersion) {
    for (int version : {4, 5, 3, 0}) {
        app.JetVersion = version;
        ChooseJetProvider(app);
        Db db(CreateFresh("v" + std::to_string(version) + ".mdb"));
        EXPECT_EQ(db.QueryInt("PRAGMA user_version"), version == 4 ? 4 : 5) << version;
    }
}

TEST(StoreProvider, ProviderTextAndConnectionString) {
    EXPECT_EQ(JetProviderFor(4), "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=4;");
    // Every version other than 4 gets the type-5 text, 7 included below.
    for (int v : {5, 3, 0}) EXPECT_EQ(JetProviderFor(v), "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=5;");
    // The provider text already ends with a semicolon and ConnectionString adds its own, hence the
    // double semicolon.
    EXPECT_EQ(ConnectionString(JetProviderFor(4), "C:\\s\\x.mdb"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=4;;Data Source=C:\\s\\x.mdb");
    EXPECT_EQ(EngineTypeOf(JetProviderFor(4)), 4);
    EXPECT_EQ(EngineTypeOf(JetProviderFor(7)), 5);
}

TEST(StoreColumnNames, TheThirtySixConstants) {
    // CryptMap is changed first so the test can see SetColumnNames overwrite every field, not
    // leave one as it was.
    ColumnNames c;
    c.CryptMap = "changed";
    SetColumnNames(c);
    const std::vector<std::string> values = {
        c.CryptMap, c.CryptType, c.CryptKill, c.CryptNone, c.CryptGuid, c.CryptShot, c.CryptRound, c.CryptDeath,
        c.CryptRoadKill, c.CryptSkill, c.CryptWeapon, c.CryptClub, c.CryptLongest, c.CryptFalls, c.CryptGrenade,
        c.CryptDrowned, c.CryptAttacker, c.CryptLocation, c.CryptRoasted, c.CryptPlayerId, c.CryptTeamKills,
        c.CryptSuicides, c.CryptColorname, c.CryptFiveCombo, c.CryptExplosive, c.CryptArtillery, c.CryptLowercase,
        c.CryptObjectives, c.CryptOtherWeapon, c.CryptHandbagged, c.CryptLastPlayed, c.CryptOtherSuicide,
        c.CryptSkillPerRound, c.CryptGrenadeSuicide, c.CryptClubBinoculars, c.CryptArtillerySuicide};
    const std::vector<std::string> expected = {
        "map", "type", "frags", "none", "GUID", "Shot", "round", "death", "RoadKill", "Skill", "weapon", "Club",
        "longest", "Falls", "Grenade", "Drowned", "attacker", "location", "Roasted", "player_id", "TeamKills",
        "Suicides", "colorname", "fivecombo", "Explosive", "Artillery", "lowercase", "objectives", "OtherWeapon",
        "Handbagged", "kkkkk", "OtherSuicide", "SkillPerRound", "GrenadeSuicide", "ClubBinoculars",
        "ArtillerySuicide"};
    EXPECT_EQ(values, expected);
    // The struct holds exactly 36 strings, so a field added without its name in this list fails
    // here.
    EXPECT_EQ(sizeof(ColumnNames), 36 * sizeof(std::string));
}

// ---- creation ----

TEST_F(StoreTest, TemporaryDatabaseIsRebuiltWithoutAQuestion) {
    // With the temporary database chosen and CreateDatabase's last argument true, an existing file
    // is replaced without a question.
    app.frmMain.optUseTempDb.setValue(true);
    const std::string temp = DbPath("temp.mdb");
    // The first call has no file to delete.
    ASSERT_TRUE(CreateDatabase(app, temp, true));   // no old one: nothing to delete
    {
        Db db(temp);
        db.Exec("INSERT INTO tbJeu (attacker) VALUES ('old')");
    }
    ClearLogs();
    ASSERT_TRUE(CreateDatabase(app, temp, true));
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(app.frmMain.Datapath.text, temp);
    const std::string console = Console();
    EXPECT_FALSE(Contains(console, "Database cleared"));
    // rfind at position 0 checks that the console begins with the created line, with no cleared
    // line before it.
    EXPECT_EQ(console.rfind("Database " + temp + " created\r\n", 0), 0u) << console;
    EXPECT_TRUE(Contains(console, "Updating Database Fields\r\n"));
    EXPECT_TRUE(Contains(console, "Updating Database Fields : OK\r\n"));
    Db db(temp);
    EXPECT_EQ(db.RowCount("tbJeu"), 0);
    EXPECT_FALSE(app.ExitRequested);
}

// Three cases: a permanent database with No is kept, a temporary one is rebuilt even on No, and a
// permanent one with Yes is rebuilt. Datapath points at another file first, so each case shows
// whether it moved to path.
TEST_F(StoreTest, AnExistingFileIsOverwrittenOnlyWhenTheAnswerAllows) {
    const std::string path = CreateFresh();
    {
        Db db(path);
        db.Exec("INSERT INTO tbJeu (attacker) VALUES ('keep')");
    }
    const std::string before = test::ReadFile(path);
    const std::string other = DbPath("other.mdb");

    struct Case {
        bool permanent;
        int answer;
        bool rebuilt;
    } cases[] = {{true, vbNo, false}, {false, vbNo, true}, {true, vbYes, true}};
    for (auto& c : cases) {
        if (c.permanent) app.frmMain.optUsePermDb.setValue(true);
        else app.frmMain.optUseTempDb.setValue(true);
        app.frmMain.Datapath.setText(other);
        ClearLogs();
        t.host.boxes.clear();
        t.host.answers = {c.answer};
        EXPECT_TRUE(CreateDatabase(app, path, false));
        ASSERT_EQ(t.host.boxes.size(), 1u);
        EXPECT_EQ(t.host.boxes[0].prompt, "Database already exists, overwrite it ?");
        // The second button, No, is the default.
        EXPECT_EQ(t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);   // Enter keeps the database
        if (!c.rebuilt) {
            EXPECT_EQ(test::ReadFile(path), before);
            EXPECT_EQ(app.frmMain.Datapath.text, other);
            EXPECT_EQ(Console(), "Database " + path + " kept, nothing created\r\n");   // the action's result line
        } else {
            EXPECT_TRUE(Contains(Console(), "Database cleared\r\nDatabase " + path + " created\r\n"));
            EXPECT_EQ(app.frmMain.Datapath.text, path);
            EXPECT_EQ(Db(path).RowCount("tbJeu"), 0);
        }
        ClearLogs();
    }
}

// Two stages of failure: a missing folder fails at stage 2 with 0 tables, and missing list files
// fail the per-item update at stage 31 with 13 tables. Both cases show a single OK-only box and
// ask the program to quit with a nonzero status.
TEST(StoreCreate, AFailedCreationReportsItsStageAndEndsTheProgram) {
    struct Case {
        std::string where;   // the file, under the program folder
        bool withLists;      // without list files the per-item update fails
        int stage;
        int tables;
    } cases[] = {{"no/such/folder/x.mdb", true, 2, 0}, {"database/x.mdb", false, 31, 13}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.stage);
        test::TestApp t;
        App& a = *t;
        ChooseJetProvider(a);
        if (c.withLists)
            for (const char* f : {kMapsFile, kGameTypesFile, kObjectivesFile, kWeaponsFile, kLocationsFile,
                                  kAdditionalSkillFile})
                test::WriteFile(ConfigFilePath(a, f), "");
        // The path is under the program folder so the second case can reach the list update.
        const std::string path = t.dir.str() + "/" + c.where;
        EXPECT_FALSE(CreateDatabase(a, path, false));
        const std::string console = t.file("Console.txt");
        EXPECT_TRUE(Contains(console, "Err.Description = ")) << console;
        EXPECT_TRUE(Contains(console, "\r\nErr.Number = ")) << console;
        EXPECT_TRUE(Contains(console, "Stage = " + std::to_string(c.stage) + " " + std::to_string(c.tables) + "\r\n"))
            << console;
        ASSERT_EQ(t.host.boxes.size(), 1u);
        const std::string& box = t.host.boxes[0].prompt;
        EXPECT_EQ(box.rfind("Error creating a database\r\nErr.Description - ", 0), 0u) << box;
        EXPECT_TRUE(Contains(box, "\r\nErr.Number - "));
        EXPECT_TRUE(EndsWith(box, "\r\nStage - " + std::to_string(c.stage))) << box;
        EXPECT_EQ(t.host.boxes[0].buttons, vbOKOnly);
        EXPECT_TRUE(t.host.quitRequested);
        EXPECT_NE(t.host.quitStatus, 0);
        EXPECT_NE(a.ExitStatus, 0);
        EXPECT_TRUE(a.ExitRequested);
        if (c.stage == 31) {
            // The file that failed at stage 31 is not removed; it keeps the 14 tables it got.
            Db db(path);   // the half-built file stays, with its tables
            EXPECT_EQ(db.Tables().size(), 14u);
        }
    }
}

TEST_F(StoreTest, AFileThatCannotBeDeletedFailsAtStageOne) {
    const std::string path = DbPath("folder.mdb");
    // A non-empty folder under the database's name cannot be deleted like a file.
    test::WriteFile(fs::path(path) / "inside.txt", "x");   // a non-empty folder of that name
    app.frmMain.optUseTempDb.setValue(true);
    t.host.answers = {vbYes};
    EXPECT_FALSE(CreateDatabase(app, path, false));
    // The overwrite question comes first, then the error box with stage 1.
    ASSERT_EQ(t.host.boxes.size(), 2u);
    EXPECT_TRUE(EndsWith(t.host.boxes[1].prompt, "\r\nStage - 1"));
    EXPECT_TRUE(Contains(Console(), "Stage = 1 0\r\n"));
}

// In automatic mode the failure shows no box but still writes its error line and requests a
// nonzero exit.
TEST_F(StoreTest, InAutomaticModeAFailedCreationWaitsForNobody) {
    app.AutomaticMode = true;
    EXPECT_FALSE(CreateDatabase(app, t.dir.str() + "/missing/x.mdb", false));
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_TRUE(Contains(Console(), "Error creating a database"));
    EXPECT_TRUE(t.host.quitRequested);
    EXPECT_NE(app.ExitStatus, 0);
}

// ---- per-item count columns ----

TEST_F(StoreTest, ItemsGetTheirLookupRowsAndColumnsOnce) {
    const std::string path = CreateFresh();
    // The lists are, in order: maps, game types, objectives, weapons with their weights, and
    // locations with their weights. Names are stored lower-cased, as mp_harbor and mp44 show
    // below.
    WriteLists({"mp_Harbor", "mp_dawn"}, {"dm", "tdm"}, {"bomb", "flag"}, {"MP44;2", "kar98k;1.5"},
               {"head;3", "torso_upper;1"});
    Db db(path);
    ClearLogs();
    UpdateDatabaseFields(app, db);

    EXPECT_EQ(Keys(db, "SELECT type FROM tbtype ORDER BY rowid"), (std::vector<std::string>{"dm", "tdm"}));
    // Lookup frags start at 0.0 and the weight is copied from the list.
    EXPECT_EQ(Keys(db, "SELECT location || ':' || frags || ':' || Weight FROM tbLocation ORDER BY rowid"),
              (std::vector<std::string>{"head:0.0:3.0", "torso_upper:0.0:1.0"}));
    EXPECT_EQ(Keys(db, "SELECT objectives FROM tbobjectives ORDER BY rowid"), (std::vector<std::string>{"bomb", "flag"}));
    EXPECT_EQ(Keys(db, "SELECT weapon || ':' || Weight FROM tbWeapon ORDER BY rowid"),
              (std::vector<std::string>{"mp44:2.0", "kar98k:1.5"}));
    EXPECT_EQ(Keys(db, "SELECT map FROM tbmap ORDER BY rowid"), (std::vector<std::string>{"mp_harbor", "mp_dawn"}));

    auto jeu = Names(db, "tbJeu");
    // After the 37 fixed columns, each game type and location adds an M and a K column, M first.
    // Each objective adds one column under its own name.
    EXPECT_EQ(std::vector<std::string>(jeu.begin() + 37, jeu.end()),
              (std::vector<std::string>{"Mdm", "Kdm", "Mtdm", "Ktdm", "Mhead", "Khead", "Mtorso_upper",
                                        "Ktorso_upper", "bomb", "flag"}));
    auto weapons = Names(db, "WeaponUsed");
    // Weapons add their pairs after WeaponUsed's 6 fixed columns, and maps add theirs after
    // MapPlayed's 2.
    EXPECT_EQ(std::vector<std::string>(weapons.begin() + 6, weapons.end()),
              (std::vector<std::string>{"Mmp44", "Kmp44", "Mkar98k", "Kkar98k"}));
    auto maps = Names(db, "MapPlayed");
    EXPECT_EQ(std::vector<std::string>(maps.begin() + 2, maps.end()),
              (std::vector<std::string>{"Mmp_harbor", "Kmp_harbor", "Mmp_dawn", "Kmp_dawn"}));
    auto added = db.Column("MapPlayed", "Kmp_dawn");
    EXPECT_EQ(added->type, adInteger);
    EXPECT_TRUE(added->nullable);
    EXPECT_EQ(added->defaultValue.value_or(""), "0");
    EXPECT_EQ(Warnings(), "");
    const std::string console = Console();
    EXPECT_TRUE(Contains(console, "Updating Database Fields\r\n"));
    EXPECT_TRUE(EndsWith(console, "Updating Database Fields : OK\r\n"));

    // Again, over unchanged lists, with a changed weight: nothing is added or brought up to date.
    WriteLists({"mp_Harbor", "mp_dawn"}, {"dm", "tdm"}, {"bomb", "flag"}, {"MP44;9", "kar98k;1.5"},
               {"head;3", "torso_upper;1"});
    // With the weight of MP44 changed from 2 to 9, the second pass leaves the existing tbWeapon
    // row at 2.0.
    UpdateDatabaseFields(app, db);
    // The counts are unchanged from the first pass: 37 + 10, 6 + 4 and 2 + 4.
    EXPECT_EQ(db.ColumnCount("tbJeu"), 47);
    EXPECT_EQ(db.ColumnCount("WeaponUsed"), 10);
    EXPECT_EQ(db.ColumnCount("MapPlayed"), 6);
    // Two rows each in tbWeapon, tbmap and tbtype: none added the second time.
    EXPECT_EQ(db.RowCount("tbWeapon") + db.RowCount("tbmap") + db.RowCount("tbtype"), 6);
    EXPECT_EQ(Keys(db, "SELECT Weight FROM tbWeapon WHERE weapon = 'mp44'"), std::vector<std::string>{"2.0"});
    EXPECT_EQ(Warnings(), "");
}

// Columns added to empty tables at the end of the file are made with their tables at once; that must leave the
// schema one ALTER per column leaves (the way taken when one of those tables holds a row, when a statement of the
// connection is running, or when an autoincrement counter would be lost): the same definitions, in the same order,
// with the same indexes.
TEST_F(StoreTest, ColumnsAddedAtOnceGiveTheSchemaOfOneAlterEach) {
    // A name holding both quote characters checks that the quoting survives both ways of adding
    // columns.
    const std::vector<std::pair<std::string, std::vector<std::string>>> columns = {
        {"tbJeu", {"Mnew", "Knew", "o\"bj'ective"}}, {"MapPlayed", {"Mmp_x", "Kmp_x"}}};
    // Lists the type, name and SQL text of every schema object that is not internal, in creation
    // (rowid) order.
    auto schema = [](Db& db) {
        return Texts(db, "SELECT type || ' ' || name || ' ' || sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite!_%' "
                         "ESCAPE '!' ORDER BY rowid");
    };
    // On a fresh database all added columns go in at once, and its schema is the one every other
    // case must match.
    Db fresh(CreateFresh("fresh.mdb"));
    AddItemColumns(fresh, columns);
    const auto want = schema(fresh);
    auto jeu = Names(fresh, "tbJeu");
    EXPECT_EQ(std::vector<std::string>(jeu.begin() + 37, jeu.end()),
              (std::vector<std::string>{"Mnew", "Knew", "o\"bj'ective"}));
    EXPECT_EQ(fresh.Column("tbJeu", "Knew")->defaultValue.value_or(""), "0");
    EXPECT_EQ(fresh.Tables(), (std::vector<std::string>{"ServerInfo", "tbmap", "tbobjectives", "tbWeapon", "tbLocation",
                                                        "tbattacker", "tbtype", "tbJeu", "WeaponUsed", "MapPlayed",
                                                        "AllKills", "GameAction", "CountedLogs", "ChangeStamp"}));

    struct Case {
        const char* name;
        const char* before;   // SQL run before the columns are added
        const char* after;    // and after
    };
    // Each case sets up its state before the columns are added and removes any extra object after,
    // so only the way the columns were added can differ.
    const Case cases[] = {
        {"a row in the last table", "INSERT INTO GameAction (Player) VALUES ('ann')", ""},
        {"an autoincrement counter", "INSERT INTO tbJeu (attacker) VALUES ('ann'); DELETE FROM tbJeu", ""},
        {"an index made later on an earlier table", "CREATE INDEX late ON tbmap (map)", "DROP INDEX late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db db(CreateFresh(std::string(c.name) + ".mdb"));
        db.Exec(c.before);
        AddItemColumns(db, columns);
        if (*c.after) db.Exec(c.after);
        EXPECT_EQ(schema(db), want);
    }
    // The counter goes on; the row is kept.
    Db counted(DbPath("an autoincrement counter.mdb"));
    // The autoincrement counter went on past the deleted row 1, so the next row gets 2.
    counted.Exec("INSERT INTO tbJeu (attacker) VALUES ('bob')");
    EXPECT_EQ(counted.QueryInt("SELECT player_id FROM tbJeu"), 2);
    EXPECT_EQ(Db(DbPath("a row in the last table.mdb")).RowCount("GameAction"), 1);

    // A statement still running on the connection.
    Db busy(CreateFresh("busy.mdb"));
    Stmt running = busy.Prepare("SELECT name FROM sqlite_schema");
    ASSERT_TRUE(running.Step());
    AddItemColumns(busy, columns);
    EXPECT_EQ(schema(busy), want);
    // The statement that was stepping before the columns were added can still step afterwards.
    EXPECT_TRUE(running.Step());
}

TEST_F(StoreTest, ExistingPlayersReadZeroInAddedColumns) {
    const std::string path = CreateFresh();
    {
        Db db(path);
        for (int i = 0; i < 3; ++i) {
            db.Prepare("INSERT INTO tbJeu (attacker) VALUES (?1)").Bind(1, "p" + std::to_string(i)).Run();
            db.Prepare("INSERT INTO MapPlayed (attacker) VALUES (?1)").Bind(1, "p" + std::to_string(i)).Run();
        }
    }
    WriteLists({"mp_a"}, {"dm"}, {"bomb"}, {}, {});
    Db db(path);
    UpdateDatabaseFields(app, db);
    // Rows that existed before the columns were added read 0, not NULL, so Kdm + 1 sums to 3 over
    // three players.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM tbJeu WHERE Kdm = 0 AND Mdm = 0 AND bomb = 0"), 3);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM MapPlayed WHERE Kmp_a = 0 AND Mmp_a = 0"), 3);
    db.Exec("UPDATE tbJeu SET Kdm = Kdm + 1");
    EXPECT_EQ(db.QueryInt("SELECT SUM(Kdm) FROM tbJeu"), 3);
}

// A section's column searches see the columns the sections before it added: game types, hit locations and
// objectives share tbJeu.
TEST_F(StoreTest, BlankEntriesCountTheColumnsEarlierSectionsAdded) {
    const std::string path = CreateFresh();
    // The warning's two numbers are the entry's index in its list and the last column index of
    // tbJeu. dm makes 39 columns (index 38), head makes 41 (index 40), and bomb makes 42 (index
    // 41).
    WriteLists({}, {"dm"}, {"bomb", "\n"}, {}, {"head;1", ";2"});
    Db db(path);
    ClearLogs();
    UpdateDatabaseFields(app, db);
    EXPECT_EQ(Warnings(), "Blank Listelocation(x).Name 1 40\r\nBlank ListeObjectives(x) 1 41\r\n");
    EXPECT_EQ(db.ColumnCount("tbJeu"), 42);
}

TEST_F(StoreTest, BlankEntriesWriteWhereTheLastColumnSearchStopped) {
    const std::string path = CreateFresh();
    // A line holding only a line feed is a blank entry, as is a weapon or location line without a name.
    WriteLists({"\n"}, {"\n", "dm"}, {"\n"}, {";2"}, {";2", ";3"});
    Db db(path);
    ClearLogs();
    UpdateDatabaseFields(app, db);
    // No search has run when the first type entry is blank, so it reports 0 0. dm then takes tbJeu
    // to 39 columns, and every later blank reports index 38, weapons and maps included.
    EXPECT_EQ(Warnings(),
              "Blank ListeType(x) 0 0\r\n"
              "Blank Listelocation(x).Name 0 38\r\n"
              "Blank Listelocation(x).Name 1 38\r\n"
              "Blank ListeObjectives(x) 0 38\r\n"
              "Blank ListeWeapon(x).Name 0 38\r\n"
              "Blank Listemap(x) 0 38\r\n");
    EXPECT_TRUE(EndsWith(Console(), "Updating Database Fields : OK\r\n"));
    EXPECT_EQ(db.ColumnCount("tbJeu"), 39);
}

// The limit on MapPlayed at 249, 250 and 251 columns, with two new maps.
TEST_F(StoreTest, ColumnLimitOnMapPlayed) {
    // A new item is added while its table has fewer than 250 columns: at 249 both of the map's
    // columns go in, which takes the table past 250. The first refusal ends the section, so later
    // maps get no warning and leave the list, and maps.cfg is written again with what was kept.
    for (int start : {249, 250, 251}) {
        SCOPED_TRACE(start);
        WriteLists({}, {}, {}, {}, {});
        const std::string path = CreateFresh("limit" + std::to_string(start) + ".mdb");
        {
            Db db(path);
            FillTo(db, "MapPlayed", start);
        }
        WriteLists({"mp_one", "\n", "mp_two", "mp_three"}, {}, {}, {}, {});
        ClearLogs();
        Db db(path);
        UpdateDatabaseFields(app, db);
        if (start == 249) {
            EXPECT_EQ(db.ColumnCount("MapPlayed"), 251);   // the first map gets both its columns
            EXPECT_TRUE(db.HasColumn("MapPlayed", "Kmp_one"));
            EXPECT_EQ(Keys(db, "SELECT map FROM tbmap"), std::vector<std::string>{"mp_one"});
            // The blank entry at index 1 reports index 250 of the 251 columns.
            EXPECT_EQ(Warnings(), "Blank Listemap(x) 1 250\r\nToo many fields, unable to add map mp_two\r\n");
            EXPECT_EQ(app.lists.NbMap(), 2);
            EXPECT_EQ(t.file("config/maps.cfg"), "mp_one\r\n");
        } else {
            EXPECT_EQ(db.ColumnCount("MapPlayed"), start);
            EXPECT_EQ(db.RowCount("tbmap"), 0);
            EXPECT_EQ(Warnings(), "Too many fields, unable to add map mp_one\r\n");
            EXPECT_EQ(app.lists.NbMap(), 0);
            EXPECT_EQ(t.file("config/maps.cfg"), "");
        }
        EXPECT_TRUE(EndsWith(Console(), "Updating Database Fields : OK\r\n"));
    }
}

TEST_F(StoreTest, ColumnLimitOnThePlayerTable) {
    const std::string path = CreateFresh();
    {
        Db db(path);
        // With kept already a column, the objective kept needs nothing new and stays in its list.
        db.Exec("ALTER TABLE tbJeu ADD COLUMN kept INTEGER DEFAULT 0");
        FillTo(db, "tbJeu", 250);
    }
    WriteLists({}, {"\n", "ctf", "dm"}, {"kept", "fresh", "later"}, {}, {"head;1", "club;1"});
    const std::string weapons = t.file("config/WeaponsAndWeights.cfg");
    const std::string locations = t.file("config/LocationsAndWeights.cfg");
    Db db(path);
    ClearLogs();
    UpdateDatabaseFields(app, db);
    // The blank type comes before ctf is refused. Each refusal ends its section, so dm, club and
    // later are dropped. Only gametype.cfg and objectives.cfg are written again, while the
    // location and weapon files stay as they were.
    EXPECT_EQ(Warnings(),
              "Blank ListeType(x) 0 0\r\n"
              "Too many fields, unable to add game type ctf\r\n\r\n"
              "Too many fields, unable to add location head\r\n\r\n"
              "Too many fields, unable to add objective fresh\r\n\r\n");
    EXPECT_EQ(db.ColumnCount("tbJeu"), 250);
    EXPECT_EQ(app.lists.NbType(), 1);
    EXPECT_EQ(t.file("config/gametype.cfg"), "\r\n");   // the blank entry stays, as an empty line
    EXPECT_EQ(app.lists.Nblocation(), 0);
    EXPECT_EQ(t.file("config/LocationsAndWeights.cfg"), locations);
    EXPECT_EQ(app.lists.NbObjectives(), 1);
    EXPECT_EQ(app.lists.ListeObjectives[0], "kept");
    EXPECT_EQ(t.file("config/objectives.cfg"), "kept\r\n");
    EXPECT_EQ(t.file("config/WeaponsAndWeights.cfg"), weapons);
    // No lookup row is written for any of the three sections, not even for kept.
    EXPECT_EQ(db.RowCount("tbtype") + db.RowCount("tbLocation") + db.RowCount("tbobjectives"), 0);
}

TEST_F(StoreTest, ColumnLimitOnWeaponUsedLetsTheItemAt249Through) {
    const std::string path = CreateFresh();
    {
        Db db(path);
        FillTo(db, "WeaponUsed", 249);
    }
    WriteLists({}, {}, {}, {"mp44;2", "kar98k;1"}, {});
    const std::string weapons = t.file("config/WeaponsAndWeights.cfg");
    Db db(path);
    UpdateDatabaseFields(app, db);
    // mp44 is added at 249 and takes the table to 251. kar98k is then refused and leaves the list,
    // while the weapons file keeps both lines.
    EXPECT_EQ(db.ColumnCount("WeaponUsed"), 251);
    EXPECT_EQ(Warnings(), "Too many fields, unable to add weapon kar98k\r\n");
    EXPECT_EQ(app.lists.NbWeapon(), 1);
    EXPECT_EQ(app.lists.ListeWeapon[0].Name, "mp44");
    EXPECT_EQ(Keys(db, "SELECT weapon FROM tbWeapon"), std::vector<std::string>{"mp44"});
    EXPECT_EQ(t.file("config/WeaponsAndWeights.cfg"), weapons);
}

TEST_F(StoreTest, AnOtherMapRowStopsEveryMapAddition) {
    const std::string path = CreateFresh();
    {
        Db db(path);
        // Map additions stop on a tbmap row of this name.
        db.Exec("INSERT INTO tbmap (map, frags) VALUES ('Other Map', 0)");
    }
    WriteLists({"mp_a", "mp_b"}, {}, {}, {}, {});
    Db db(path);
    // Both maps are passed over without a warning, leaving MapPlayed at its two fixed columns.
    UpdateDatabaseFields(app, db);
    EXPECT_EQ(db.RowCount("tbmap"), 1);
    EXPECT_EQ(db.ColumnCount("MapPlayed"), 2);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(StoreTest, NamesWithQuotesAndNamesOfFixedColumns) {
    const std::string path = CreateFresh();
    // The refused items are those whose new columns would reuse a fixed column's name, ignoring
    // case. Game type club would make MClub and KClub, location and weapon kkkk would make Kkkkk,
    // and objectives frags and kkkkk match as they stand.
    WriteLists({"mp_x"}, {"club", "dm"}, {"frags", "bomb's", "kkkkk"}, {"kkkk;1", "mp44;1"},
               {"club;2", "kkkk;1", "head;1"});
    Db db(path);
    UpdateDatabaseFields(app, db);
    EXPECT_EQ(Warnings(),
              "Name of a fixed column, unable to add game type club\r\n"
              "Name of a fixed column, unable to add location kkkk\r\n"
              "Name of a fixed column, unable to add objective frags\r\n"
              "Name of a fixed column, unable to add objective kkkkk\r\n"
              "Name of a fixed column, unable to add weapon kkkk\r\n");
    // The dropped items leave their lists; the location club shares the fixed KClub and MClub.
    EXPECT_EQ(app.lists.NbType(), 1);
    EXPECT_EQ(app.lists.ListeType[0], "dm");
    EXPECT_EQ(app.lists.Nblocation(), 2);
    EXPECT_EQ(app.lists.Listelocation[0].Name, "club");
    EXPECT_EQ(app.lists.Listelocation[1].Name, "head");
    EXPECT_EQ(app.lists.NbObjectives(), 1);
    EXPECT_EQ(app.lists.NbWeapon(), 1);
    EXPECT_FALSE(IsGameType(app.lists, "club"));
    EXPECT_EQ(Keys(db, "SELECT type FROM tbtype"), std::vector<std::string>{"dm"});
    EXPECT_EQ(Keys(db, "SELECT location FROM tbLocation ORDER BY rowid"), (std::vector<std::string>{"club", "head"}));
    EXPECT_EQ(Keys(db, "SELECT objectives FROM tbobjectives"), std::vector<std::string>{"bomb's"});
    auto jeu = Names(db, "tbJeu");
    EXPECT_EQ(std::vector<std::string>(jeu.begin() + 37, jeu.end()),
              (std::vector<std::string>{"Mdm", "Kdm", "Mhead", "Khead", "bomb's"}));
    // WeaponUsed gains only mp44's pair: 6 + 2.
    EXPECT_EQ(Names(db, "WeaponUsed").size(), 8u);
    // The list files keep their entries: a log may name the item again.
    EXPECT_TRUE(Contains(t.file("config/gametype.cfg"), "club"));
}

TEST_F(StoreTest, AFailedUpdateKeepsNothingOfItself) {
    const std::string path = CreateFresh();
    {
        Db db(path);
        // A lookup that can be read but not written to: the map section fails at its first row.
        db.Exec("DROP TABLE tbmap");
        // The view can be read but not written, so the first insert of the map section fails.
        db.Exec("CREATE VIEW tbmap AS SELECT '' AS map, 0 AS frags WHERE 0");
    }
    WriteLists({"mp_a"}, {"dm"}, {"bomb"}, {"mp44;1"}, {"head;1"});
    Db db(path);
    // Types, locations, objectives and weapons were handled before maps, yet none of their columns
    // or rows remain. The whole update is undone and the error reaches the caller.
    EXPECT_THROW(UpdateDatabaseFields(app, db), DbError);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.ColumnCount("tbJeu"), 37);
    EXPECT_EQ(db.ColumnCount("WeaponUsed"), 6);
    EXPECT_EQ(db.RowCount("tbtype") + db.RowCount("tbWeapon") + db.RowCount("tbobjectives"), 0);
}

// ---- format check and upgrades ----

TEST_F(StoreTest, NameWidthFollowsTheAttackerColumnOfWeaponUsed) {
    struct Case {
        const char* declared;
        int expected;
    } cases[] = {{"VARCHAR(9)", 90}, {"VARCHAR(10)", 10}, {"VARCHAR(50)", 50}, {"VARCHAR(90)", 90},
                 {"VARCHAR(91)", 90}, {"VARCHAR(255)", 90}, {"INTEGER", 90}};
    for (auto& c : cases) {
        const std::string path = DbPath(std::string("w") + std::to_string(c.expected) + c.declared + ".mdb");
        {
            // A database with only WeaponUsed and MapPlayed passes the check.
            Db db(path, Db::OpenMode::Create);
            db.Exec(std::string("CREATE TABLE WeaponUsed (player_id INTEGER, attacker ") + c.declared + ")");
            db.Exec("CREATE TABLE MapPlayed (player_id INTEGER, attacker VARCHAR(90))");
        }
        // MaxNameLen starts at 1 so the test can see the check overwrite it.
        app.MaxNameLen = 1;
        EXPECT_TRUE(CheckDatabaseFormat(app, path)) << c.declared;
        EXPECT_EQ(app.MaxNameLen, c.expected) << c.declared;
        // A database written before the record of counted logs gets it when it is checked.
        EXPECT_TRUE(Db(path).HasTable("CountedLogs")) << c.declared;
    }
    for (long long size : {9LL, 10LL, 50LL, 90LL, 91LL}) EXPECT_EQ(NameLenFromSize(size), size >= 10 && size <= 90 ? size : 90);
    EXPECT_EQ(Console(), "");
}

TEST_F(StoreTest, TheFormatCheckRefusesWhatIsNoStatisticsDatabase) {
    const std::string missing = DbPath("missing.mdb");
    const std::string text = DbPath("text.mdb");
    test::WriteFile(text, "not a database, only text ......................................................");
    const std::string empty = DbPath("empty.mdb");
    { Db db(empty, Db::OpenMode::Create); db.Exec("CREATE TABLE other (a INTEGER)"); }
    // A missing file, a text file, a database without the statistics tables and an empty path are
    // each refused.
    for (const std::string& path : {missing, text, empty, std::string()}) {
        app.MaxNameLen = 12;
        EXPECT_FALSE(CheckDatabaseFormat(app, path)) << path;
        // MaxNameLen is reset to 90 even when the check refuses.
        EXPECT_EQ(app.MaxNameLen, 90);
    }
    // The check does not create a missing file.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(Console(), "");
    // A current database passes without a conversion.
    const std::string path = CreateFresh();
    ClearLogs();
    EXPECT_TRUE(CheckDatabaseFormat(app, path));
    EXPECT_EQ(Console(), "");
}

// A database another connection holds locked is busy, not unfit: the check says so, after the wait it was given,
// and a database that is not a statistics one stays unfit however long it is waited for.
TEST_F(StoreTest, TheSharedFormatCheckTellsABusyDatabaseFromAnUnfitOne) {
    const std::string path = CreateFresh();
    const std::string text = DbPath("text.mdb");
    test::WriteFile(text, "not a database, only text ......................................................");
    ClearLogs();
    {
        Db other(path);
        // The exclusive transaction keeps the checking connection out until COMMIT.
        other.Exec("BEGIN EXCLUSIVE");
        const FormatCheck busy = CheckSharedDatabaseFormat(app, path, 1);
        EXPECT_EQ(busy.format, DatabaseFormat::Unavailable);
        EXPECT_NE(busy.why.find("another program still holds it locked after 1 s"), std::string::npos) << busy.why;
        // The plain check gives false while the database is locked.
        EXPECT_FALSE(CheckDatabaseFormat(app, path));
        other.Exec("COMMIT");
    }
    EXPECT_EQ(CheckSharedDatabaseFormat(app, path, 1).format, DatabaseFormat::Ok);
    // A text file is unfit even when the check is given 600 s.
    EXPECT_EQ(CheckSharedDatabaseFormat(app, text, 600).format, DatabaseFormat::Unfit);
}

// Another program that locks the database between the check's first look and its look for MapPlayed, for longer
// than a connection waits, makes the database busy, not one of the older layout: it is waited for and found as it
// is, never converted (the conversion would fail on the table that is there, and the profile lose its database).
TEST_F(StoreTest, ALockMetAtTheLookForMapPlayedIsWaitedFor) {
    const std::string path = CreateFresh();
    ClearLogs();
    Db other(path);
    std::thread release;
    // The hook runs as the check is about to run a statement containing that text, the look for
    // MapPlayed. It takes the exclusive lock there.
    const test::BeforeStatement lock("\"MapPlayed\" LIMIT 0", [] { return true; }, [&] {
        other.Exec("BEGIN EXCLUSIVE");
        release = std::thread([&other] {
            // The lock is held 500 ms longer than a connection's own busy wait, so only the
            // check's own wait can get past it.
            std::this_thread::sleep_for(std::chrono::milliseconds(Db::kOpenBusyMilliseconds + 500));
            other.Exec("COMMIT");
        });
    });
    const FormatCheck check = CheckSharedDatabaseFormat(app, path, 600);
    // Joined before the results are read, so the commit has happened and the thread is done.
    release.join();
    EXPECT_TRUE(lock.Done());
    EXPECT_EQ(check.format, DatabaseFormat::Ok) << check.why << Console() << Warnings();
    EXPECT_EQ(Console().find("Converting old database"), std::string::npos) << Console();
    EXPECT_NE(Console().find("is in use by another program : waiting for it up to 600 s"), std::string::npos)
        << Console();
}

// A database of the older layout: the per-map columns in tbJeu, no MapPlayed.
struct OldPlayer {
    std::string name;
    // The kill counts alternate with the death counts: two entries per map.
    std::vector<int> counts;   // K and M of each map, in map order
};
// Creates every schema table except MapPlayed and adds a tbmap row for each entry of maps. A K and
// an M column go on tbJeu only for mapColumns, so the two lists can disagree on purpose.
void BuildOldLayout(const ColumnNames& c, const std::string& path, const std::vector<std::string>& maps,
                    const std::vector<std::string>& mapColumns, const std::vector<OldPlayer>& players) {
    Db db(path, Db::OpenMode::Create);
    for (auto& t : SchemaTables(c))
        if (t.name != "MapPlayed") db.Exec(CreateTableSql(t));
    for (auto& m : maps) db.Prepare("INSERT INTO tbmap (map) VALUES (?1)").Bind(1, m).Run();
    for (auto& m : mapColumns) {
        db.Exec("ALTER TABLE tbJeu ADD COLUMN " + QuoteIdent(KillColumn(m)) + " INTEGER DEFAULT 0");
        db.Exec("ALTER TABLE tbJeu ADD COLUMN " + QuoteIdent(DeathColumn(m)) + " INTEGER DEFAULT 0");
    }
    for (auto& p : players) {
        std::string cols = "attacker, frags", params = "?1, ?2";
        for (size_t i = 0; i < mapColumns.size(); ++i) {
            cols += ", " + QuoteIdent(KillColumn(mapColumns[i])) + ", " + QuoteIdent(DeathColumn(mapColumns[i]));
            // Map i takes parameters 3 + 2i and 4 + 2i: the second map uses ?5 and ?6.
            params += ", ?" + std::to_string(3 + 2 * i) + ", ?" + std::to_string(4 + 2 * i);
        }
        Stmt s = db.Prepare("INSERT INTO tbJeu (" + cols + ") VALUES (" + params + ")");
        // Every player gets frags 7, so the sum is 21 with three players.
        s.Bind(1, p.name).Bind(2, 7);
        for (size_t i = 0; i < p.counts.size(); ++i) s.Bind(static_cast<int>(3 + i), p.counts[i]);
        s.Run();
    }
}

TEST_F(StoreTest, AnOldDatabaseIsConvertedOnce) {
    const std::string path = DbPath();
    BuildOldLayout(app.Crypt, path, {"mp_a", "mp_b"}, {"mp_a", "mp_b"},
                   {{"alice", {1, 2, 3, 4}}, {"bob", {5, 6, 7, 8}}, {"zo\xEB", {0, 0, 9, 0}}});
    app.frmMain.Datapath.setText(path);
    EXPECT_TRUE(CheckDatabaseFormat(app, path));
    // The console shows the nested start and OK lines of the conversion and of its two steps.
    EXPECT_EQ(Console(),
              "Converting old database\r\nCopying map data\r\nCopying map data : OK\r\nDropping old map data\r\n"
              "Dropping old map data : OK\r\nConverting old database : OK\r\n");
    Db db(path);
    EXPECT_EQ(Names(db, "MapPlayed"),
              (std::vector<std::string>{"player_id", "attacker", "Kmp_a", "Mmp_a", "Kmp_b", "Mmp_b"}));
    EXPECT_EQ(db.Column("MapPlayed", "attacker")->definedSize, 90);
    EXPECT_EQ(db.Column("MapPlayed", "Kmp_a")->defaultValue.value_or(""), "0");
    ASSERT_EQ(db.Indexes("MapPlayed").size(), 1u);
    // Each MapPlayed row has the player_id and name of the tbJeu row with the same rowid.
    EXPECT_EQ(Keys(db, "SELECT m.player_id = j.player_id AND m.attacker = j.attacker FROM MapPlayed m, tbJeu j "
                       "WHERE m.rowid = j.rowid"),
              (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(Keys(db, "SELECT attacker || ':' || Kmp_a || Mmp_a || Kmp_b || Mmp_b FROM MapPlayed ORDER BY rowid"),
              (std::vector<std::string>{"alice:1234", "bob:5678", "zo\xEB:0090"}));
    // tbJeu loses its map columns and is back to its 37 fixed columns, with its rows kept.
    EXPECT_EQ(db.ColumnCount("tbJeu"), 37);
    EXPECT_EQ(db.QueryInt("SELECT SUM(frags) FROM tbJeu"), 21);
    db.Close();
    ClearLogs();
    // The second check finds MapPlayed and prints nothing, so the conversion is not run again.
    EXPECT_TRUE(CheckDatabaseFormat(app, path));
    EXPECT_EQ(Console(), "");
}

TEST_F(StoreTest, OldDatabasesWithoutMapsOrWithoutPlayers) {
    const std::string noMaps = DbPath("nomaps.mdb");
    // With no maps, MapPlayed still gets a row for each player, with only the two fixed columns.
    BuildOldLayout(app.Crypt, noMaps, {}, {}, {{"a", {}}, {"b", {}}});
    EXPECT_TRUE(CheckDatabaseFormat(app, noMaps));
    {
        Db db(noMaps);
        EXPECT_EQ(Names(db, "MapPlayed"), (std::vector<std::string>{"player_id", "attacker"}));
        EXPECT_EQ(db.RowCount("MapPlayed"), 2);
        EXPECT_EQ(db.ColumnCount("tbJeu"), 37);
    }
    const std::string noPlayers = DbPath("noplayers.mdb");
    // With no players, MapPlayed gets the map's columns but no rows, and tbJeu still loses Kmp_a.
    BuildOldLayout(app.Crypt, noPlayers, {"mp_a"}, {"mp_a"}, {});
    EXPECT_TRUE(CheckDatabaseFormat(app, noPlayers));
    Db db(noPlayers);
    EXPECT_EQ(Names(db, "MapPlayed"), (std::vector<std::string>{"player_id", "attacker", "Kmp_a", "Mmp_a"}));
    EXPECT_EQ(db.RowCount("MapPlayed"), 0);
    EXPECT_FALSE(db.HasColumn("tbJeu", "Kmp_a"));
}

TEST_F(StoreTest, AConversionThatFailsLeavesTheFileAsItWas) {
    const std::string path = DbPath();
    // tbmap names a map whose columns tbJeu lacks: the copy fails after MapPlayed was built.
    BuildOldLayout(app.Crypt, path, {"mp_a", "mp_ghost"}, {"mp_a"}, {{"alice", {1, 2}}});
    const std::string before = test::ReadFile(path);
    EXPECT_FALSE(CheckDatabaseFormat(app, path));
    // The file is identical byte for byte after the failure: neither MapPlayed nor the dropped
    // columns remain.
    EXPECT_EQ(test::ReadFile(path), before);
    EXPECT_TRUE(Contains(Console(), "Converting old database\r\n"));
    EXPECT_TRUE(Contains(Console(), "Converting old database : FAILED\r\n"));
    // The warning names the column the copy could not find.
    EXPECT_TRUE(Contains(Warnings(), "Kmp_ghost"));
    Db db(path);
    EXPECT_FALSE(db.HasTable("MapPlayed"));
    EXPECT_TRUE(db.HasColumn("tbJeu", "Kmp_a"));
}

TEST_F(StoreTest, AddTbJeuFieldAddsAMissingColumnOnly) {
    const std::string fresh = CreateFresh();
    ClearLogs();
    // Columns already present are found without regard to case, as score shows: the call gives
    // true and writes nothing.
    EXPECT_TRUE(AddTbJeuField(app, fresh, "Sacrifice"));
    EXPECT_TRUE(AddTbJeuField(app, fresh, "score"));   // names without regard to case
    EXPECT_EQ(Console(), "");

    const std::string old = DbPath("old.mdb");
    {
        Db db(old, Db::OpenMode::Create);
        TableDef jeu = FindTableDef(app.Crypt, "tbJeu");
        // Cutting the definition at 35 columns leaves out Sacrifice and Score.
        jeu.columns.resize(35);   // before Sacrifice and Score
        db.Exec(CreateTableSql(jeu));
        for (int i = 0; i < 3; ++i) db.Exec("INSERT INTO tbJeu (attacker) VALUES ('p')");
    }
    EXPECT_TRUE(AddTbJeuField(app, old, "Sacrifice"));
    EXPECT_EQ(Console(), "Adding Sacrifice to tbJeu\r\nAdding Sacrifice to tbJeu : OK\r\n");
    Db db(old);
    // The three rows that existed before get 0 in the added column, which goes last.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM tbJeu WHERE Sacrifice = 0"), 3);
    EXPECT_EQ(Names(db, "tbJeu").back(), "Sacrifice");
    db.Close();

    // A database that refuses the change: tbJeu is a view here.
    const std::string refusing = DbPath("view.mdb");
    {
        Db v(refusing, Db::OpenMode::Create);
        v.Exec("CREATE TABLE base (attacker VARCHAR(90))");
        v.Exec("CREATE VIEW tbJeu AS SELECT * FROM base");
    }
    ClearLogs();
    // The ALTER fails on the view, the console shows FAILED, and the call gives false.
    EXPECT_FALSE(AddTbJeuField(app, refusing, "Score"));
    EXPECT_EQ(Console(), "Adding Score to tbJeu\r\nAdding Score to tbJeu : FAILED\r\n");

    ClearLogs();
    // A missing file gives false and is not created, with nothing written to the console.
    EXPECT_FALSE(AddTbJeuField(app, DbPath("missing.mdb"), "Score"));
    EXPECT_FALSE(fs::exists(DbPath("missing.mdb")));
    EXPECT_EQ(Console(), "");
}

} // namespace
} // namespace hm
