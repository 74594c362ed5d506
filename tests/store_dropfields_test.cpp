// Removal of unused game-type, objective and map columns, and the table rebuild that removes columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "store/dropfields.h"
#include "store_fixture.h"

namespace hm {
namespace {

namespace fs = std::filesystem;
using test::Contains;

// Exact, case-sensitive linear search, so "kdm" does not count as a match for "Kdm".
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The constructor ticks CleanupUnused, so every test here runs the drop unless it clears the box
// itself, as UntickedChangesNothing does.
class DropFieldsTest : public test::StatsDbTest {
protected:
    DropFieldsTest() { app.frmMain.CleanupUnused.setValue(1); }

    // A player with counts in tbJeu and MapPlayed (column -> value; a column of MapPlayed starts "map:").
    void Player(Db& db, const std::string& key, const std::vector<std::pair<std::string, long long>>& counts) {
        // Every player starts with frags 1 in tbJeu and a MapPlayed row tied to the new tbJeu id.
        // The counts are then set one column at a time, matched by attacker, so two players with
        // one key would both be updated.
        Stmt s = db.Prepare("INSERT INTO tbJeu (attacker, frags) VALUES (?1, 1)");
        s.Bind(1, key).Run();
        // Read before the MapPlayed insert, which would otherwise replace the last insert id.
        const long long id = db.LastInsertId();
        Stmt m = db.Prepare("INSERT INTO MapPlayed (player_id, attacker) VALUES (?1, ?2)");
        m.Bind(1, id).Bind(2, key).Run();
        for (auto& [column, value] : counts) {
            // For example "map:Kmp_a" sets column Kmp_a of MapPlayed, while "Kdm" sets column Kdm
            // of tbJeu.
            const bool map = StartsWith(column, "map:");
            const std::string col = map ? column.substr(4) : column;
            // Column names cannot be bound as parameters, so the name is quoted into the SQL text
            // and only the value is bound.
            Stmt u = db.Prepare("UPDATE " + std::string(map ? "MapPlayed" : "tbJeu") + " SET " + QuoteIdent(col) +
                                " = ?1 WHERE attacker = ?2");
            u.Bind(1, value).Bind(2, key).Run();
        }
    }
    // Three maps, three game types and three objectives, plus weapon and location entries that
    // carry a ";1" suffix. The tests below read these back from the maps, game-type and objective
    // list files.
    void StandardLists() {
        WriteLists({"mp_a", "mp_b", "mp_c"}, {"dm", "tdm", "sd"}, {"bomb", "flag", "hq_cap"},
                   {"kar98k_mp;1", "mp40_mp;1"}, {"head;1", "torso_upper;1"});
    }
};

TEST_F(DropFieldsTest, UntickedChangesNothing) {
    StandardLists();
    const std::string path = CreateDb();
    // With the box cleared, the call must leave the column count, the console, the warnings and
    // the list file as they were.
    app.frmMain.CleanupUnused.setValue(0);
    const std::string before = ListFile(kGameTypesFile);
    Db db(path);
    const int columns = db.ColumnCount("tbJeu");
    DropUnusedFields(app, db);
    EXPECT_EQ(db.ColumnCount("tbJeu"), columns);
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(ListFile(kGameTypesFile), before);
}

TEST_F(DropFieldsTest, DropsUnusedItemsWithTheirLookupRowsAndRebuildsTheLists) {
    StandardLists();
    const std::string path = CreateDb();
    WriteList(kGameTypesFile, {"dm", "tdm", "sd", "ghost"});   // edited since: "ghost" has no tbtype row
    Db db(path);
    // alice keeps dm, bomb and mp_a, and bob keeps tdm and mp_c. No one has a count for sd, flag,
    // hq_cap or mp_b, so those four are dropped.
    Player(db, "alice", {{"Kdm", 3}, {"bomb", 1}, {"map:Kmp_a", 2}});
    Player(db, "bob", {{"Mtdm", 1}, {"map:Mmp_c", 1}});
    // gone gets rows in both tables but loses its tbJeu row below, leaving a MapPlayed row whose
    // counts are all zero.
    Player(db, "gone", {});
    // Taken before the delete: the rebuilt tbJeu must still hand out lastId + 1 next and not reuse
    // the freed number.
    const long long lastId = db.LastInsertId();
    db.Exec("DELETE FROM tbJeu WHERE attacker = 'gone'");
    const int jeuColumns = db.ColumnCount("tbJeu");
    const int weaponColumns = db.ColumnCount("WeaponUsed");

    DropUnusedFields(app, db);

    EXPECT_EQ(Console(), "Dropping unused fields\r\nDropping unused fields : OK\r\n");
    EXPECT_EQ(Warnings(),
              "Dropping type sd due to no kills or deaths\r\n"
              "Dropping objective flag due to no one achieving it\r\n"
              "Dropping objective hq_cap due to no one achieving it\r\n"
              "Dropping map mp_b due to no kills or deaths\r\n");
    // ghost was in the list but has no tbtype row, and the rewritten list leaves it out: each list
    // is written from the rows left in its lookup table.
    EXPECT_EQ(ListFile(kGameTypesFile), "dm\r\ntdm\r\n");
    EXPECT_EQ(ListFile(kObjectivesFile), "bomb\r\n");
    EXPECT_EQ(ListFile(kMapsFile), "mp_a\r\nmp_c\r\n");
    EXPECT_EQ(Texts(db, "SELECT type FROM tbtype ORDER BY rowid"), (std::vector<std::string>{"dm", "tdm"}));
    EXPECT_EQ(Texts(db, "SELECT objectives FROM tbobjectives"), std::vector<std::string>{"bomb"});
    EXPECT_EQ(Texts(db, "SELECT map FROM tbmap ORDER BY rowid"), (std::vector<std::string>{"mp_a", "mp_c"}));
    // One step for each of the three sections: game types, objectives and maps.
    EXPECT_EQ(app.frmMain.ProgBar.value, 3);

    const auto jeu = ColumnNamesOf(db, "tbJeu");
    for (const char* gone : {"Msd", "Ksd", "flag", "hq_cap"}) EXPECT_FALSE(Has(jeu, gone)) << gone;
    for (const char* kept : {"Mdm", "Kdm", "Mtdm", "Ktdm", "bomb", "Mhead", "Khead", "Mtorso_upper", "Ktorso_upper"})
        EXPECT_TRUE(Has(jeu, kept)) << kept;   // nobody was hit anywhere, and the location columns stay
    // Four fewer: Msd, Ksd, flag and hq_cap. The map columns live in MapPlayed, not tbJeu.
    EXPECT_EQ(static_cast<int>(jeu.size()), jeuColumns - 4);
    const auto maps = ColumnNamesOf(db, "MapPlayed");
    EXPECT_FALSE(Has(maps, "Mmp_b"));
    EXPECT_TRUE(Has(maps, "Kmp_a") && Has(maps, "Mmp_c"));
    EXPECT_EQ(db.ColumnCount("WeaponUsed"), weaponColumns);   // weapons nobody used keep their columns and rows
    EXPECT_EQ(db.RowCount("tbWeapon"), 2);
    EXPECT_EQ(db.RowCount("tbLocation"), 2);

    // The rebuilt tables keep their rows, counts, indexes, defaults and numbering.
    EXPECT_EQ(Texts(db, "SELECT attacker || ':' || Kdm || ':' || bomb FROM tbJeu ORDER BY player_id"),
              (std::vector<std::string>{"alice:3:1", "bob:0:0"}));
    // gone's MapPlayed row survives the rebuild even though its tbJeu row was deleted.
    EXPECT_EQ(Texts(db, "SELECT attacker || ':' || Kmp_a || ':' || Mmp_c FROM MapPlayed ORDER BY rowid"),
              (std::vector<std::string>{"alice:2:0", "bob:0:1", "gone:0:0"}));
    for (const char* index : {"tbJeu_attacker", "tbJeu_frags", "MapPlayed_attacker"})
        EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM sqlite_schema WHERE type='index' AND name='" + std::string(index) +
                              "'"),
                  1)
            << index;
    db.Exec("INSERT INTO tbJeu (attacker) VALUES ('new')");
    EXPECT_EQ(db.LastInsertId(), lastId + 1);   // numbers given out once are not given again
    // A row inserted with only attacker shows the column defaults carried into the rebuilt table.
    EXPECT_EQ(Texts(db, "SELECT kkkkk || '|' || colorname || '|' || Kdm || '|' || Skill FROM tbJeu WHERE attacker='new'"),
              std::vector<std::string>{"1962-12-13 00:00:00||0|0.0"});
    EXPECT_TRUE(db.Column("tbJeu", "attacker")->declaredType.find("VARCHAR(90)") != std::string::npos);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM tbJeu WHERE attacker = 'ALICE'"), 1);   // still without regard to case

    // A second run drops nothing and writes the same lists.
    ClearLogs();
    DropUnusedFields(app, db);
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(ListFile(kGameTypesFile), "dm\r\ntdm\r\n");
    EXPECT_EQ(ListFile(kMapsFile), "mp_a\r\nmp_c\r\n");
}

// With no player rows, no warning is written and the column count stays the same. Each list keeps
// its three entries in CRLF lines.
TEST_F(DropFieldsTest, EmptyPlayerTablesKeepEveryItem) {
    StandardLists();
    const std::string path = CreateDb();
    Db db(path);
    const int columns = db.ColumnCount("tbJeu");
    DropUnusedFields(app, db);
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(db.ColumnCount("tbJeu"), columns);
    EXPECT_EQ(ListFile(kGameTypesFile), "dm\r\ntdm\r\nsd\r\n");
    EXPECT_EQ(ListFile(kObjectivesFile), "bomb\r\nflag\r\nhq_cap\r\n");
    EXPECT_EQ(ListFile(kMapsFile), "mp_a\r\nmp_b\r\nmp_c\r\n");
}

TEST_F(DropFieldsTest, ColumnsThatAKeptItemOrALocationUsesStay) {
    // The game type "head" would share its columns with the location "head" (the column update drops it from
    // the list); the objective "mx" is the M column of the game type "x" (an older database may hold its row);
    // the objective "Falls" names a fixed column.
    WriteLists({}, {"head", "x"}, {"bomb"}, {}, {"head;1"});
    const std::string path = CreateDb();
    Db db(path);
    // mx and Falls get lookup rows directly, so they are judged as objectives. Neither has a
    // count, so both rows go while their columns stay.
    db.Exec("INSERT INTO tbobjectives (objectives, frags) VALUES ('mx', 0), ('Falls', 0)");
    Player(db, "alice", {{"Kx", 2}, {"bomb", 1}});

    DropUnusedFields(app, db);

    EXPECT_EQ(Warnings(),
              "Dropping objective mx due to no one achieving it\r\n"
              "Dropping objective Falls due to no one achieving it\r\n");
    const auto jeu = ColumnNamesOf(db, "tbJeu");
    // Mhead and Khead stay for the location head, Mx for the kept type x, and Falls as a fixed
    // column. bomb stays because alice achieved it.
    for (const char* kept : {"Mhead", "Khead", "Mx", "Kx", "Falls", "bomb"}) EXPECT_TRUE(Has(jeu, kept)) << kept;
    // head is missing from the rewritten type list even though its columns stay.
    EXPECT_EQ(ListFile(kGameTypesFile), "x\r\n");
    EXPECT_EQ(ListFile(kObjectivesFile), "bomb\r\n");
    EXPECT_EQ(Console(), "Dropping unused fields\r\nDropping unused fields : OK\r\n");
}

TEST_F(DropFieldsTest, AnItemWithoutColumnsStopsItsSectionAndIsReported) {
    WriteLists({"mp_a", "mp_b", "mp_c"}, {"dm", "sd"}, {}, {}, {});
    const std::string path = CreateDb();
    Db db(path);
    // "other map" has no columns; it stands between mp_a and mp_c in table order.
    db.Exec("DELETE FROM tbmap WHERE map IN ('mp_b', 'mp_c')");
    // tbmap now reads mp_a, other map, mp_c in rowid order. mp_a is dropped, then the lookup of
    // Mother map fails and ends the map section, so mp_c is never judged.
    db.Exec("INSERT INTO tbmap (map, frags) VALUES ('other map', 0), ('mp_c', 0)");
    Player(db, "alice", {{"Kdm", 1}, {"map:Kmp_c", 1}});

    DropUnusedFields(app, db);

    // Error number 1 is followed by the database message naming the missing column.
    EXPECT_EQ(Warnings(),
              "Dropping type sd due to no kills or deaths\r\n"
              "Dropping map mp_a due to no kills or deaths\r\n"
              "Error dropping stuff 1\r\nno such column: Mother map\r\n");
    EXPECT_EQ(Console(), "Dropping unused fields\r\nDropping unused fields : FAILED\r\n");
    EXPECT_FALSE(Contains(Console(), ": OK"));
    // The drops of sd and mp_a, made before the failure, remain in the lists and columns.
    EXPECT_EQ(ListFile(kGameTypesFile), "dm\r\n");
    EXPECT_EQ(ListFile(kMapsFile), "mp_c\r\n");   // the rows that remain, "other map" excepted
    // other map keeps its row: only dropped items lose their lookup rows.
    EXPECT_EQ(Texts(db, "SELECT map FROM tbmap ORDER BY rowid"), (std::vector<std::string>{"other map", "mp_c"}));
    const auto maps = ColumnNamesOf(db, "MapPlayed");
    EXPECT_FALSE(Has(maps, "Kmp_a"));
    EXPECT_TRUE(Has(maps, "Mmp_b"));   // its row was already gone: nothing looks at it
    EXPECT_EQ(app.frmMain.ProgBar.value, 2);   // the map section did not end
}

TEST_F(DropFieldsTest, AFailingDropChangesNothing) {
    StandardLists();
    const std::string path = CreateDb();
    const std::string types = ListFile(kGameTypesFile);
    Db db(path);
    Player(db, "alice", {{"Kdm", 1}});
    // The trigger makes any delete from tbtype abort with the message 'refused'. Only dm has a
    // count, so the run fails on its first type drop.
    db.Exec("CREATE TRIGGER refuse BEFORE DELETE ON tbtype BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const int columns = db.ColumnCount("tbJeu");

    DropUnusedFields(app, db);

    EXPECT_TRUE(StartsWith(Warnings(), "Error dropping stuff "));
    EXPECT_TRUE(EndsWith(Warnings(), "\r\nrefused\r\n"));
    // No warning line is written for the refused type.
    EXPECT_FALSE(Contains(Warnings(), "Dropping type"));
    EXPECT_EQ(Console(), "Dropping unused fields\r\nDropping unused fields : FAILED\r\n");
    // The column count, lookup rows, list file and transaction state all show the failed drop left
    // nothing behind.
    EXPECT_EQ(db.ColumnCount("tbJeu"), columns);
    EXPECT_EQ(db.RowCount("tbtype"), 3);
    EXPECT_EQ(ListFile(kGameTypesFile), types);
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(DropFieldsTest, AListFileThatCannotBeWrittenIsReported) {
    StandardLists();
    const std::string path = CreateDb();
    Db db(path);
    // Removing the file and creating a folder of the same name makes the rewrite of the objectives
    // list fail.
    fs::remove(ConfigFilePath(app, kObjectivesFile));
    fs::create_directory(ConfigFilePath(app, kObjectivesFile));   // a folder where the file should be

    DropUnusedFields(app, db);

    // Error 75 is followed by the file-access message.
    EXPECT_TRUE(Contains(Warnings(), "Error dropping stuff 75\r\nPath/File access error: "));
    EXPECT_EQ(Console(), "Dropping unused fields\r\nDropping unused fields : FAILED\r\n");
    EXPECT_EQ(ListFile(kMapsFile), "mp_a\r\nmp_b\r\nmp_c\r\n");
}

TEST_F(DropFieldsTest, DropTableColumnsRebuildsOnce) {
    const std::string path = CreateDb();
    Db db(path);
    // The doubled quotes make the column name Kbomb's "x". The next two names hold a comma and
    // come from a bracket-quoted identifier.
    db.Exec("ALTER TABLE MapPlayed ADD COLUMN \"Kbomb's \"\"x\"\"\" INTEGER DEFAULT 0");
    db.Exec("ALTER TABLE MapPlayed ADD COLUMN \"Keep, me\" INTEGER DEFAULT 7");
    db.Exec("ALTER TABLE MapPlayed ADD COLUMN [Kbr] INTEGER DEFAULT 0");
    db.Exec("INSERT INTO MapPlayed (player_id, attacker) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    // Deleting a leaves rowids 2 and 3, which the rebuild must keep rather than renumber.
    db.Exec("DELETE FROM MapPlayed WHERE attacker = 'a'");   // row ids 2 and 3 remain

    // Table and column names match without regard to case, and absent names are skipped. The
    // return value counts the columns actually dropped: 2 here.
    EXPECT_EQ(DropTableColumns(db, "mapplayed", {"KBOMB's \"x\"", "kbr", "absent"}), 2);
    EXPECT_EQ(ColumnNamesOf(db, "MapPlayed"), (std::vector<std::string>{"player_id", "attacker", "Keep, me"}));
    // The surviving rows keep their rowids and their Keep, me value of 7.
    EXPECT_EQ(Texts(db, "SELECT rowid || ':' || attacker || ':' || \"Keep, me\" FROM MapPlayed ORDER BY rowid"),
              (std::vector<std::string>{"2:b:7", "3:c:7"}));
    EXPECT_EQ(DropTableColumns(db, "MapPlayed", {"absent"}), 0);
    EXPECT_THROW(DropTableColumns(db, "MapPlayed", {"attacker"}), DbError);   // indexed
    EXPECT_THROW(DropTableColumns(db, "tbJeu", {"player_id"}), DbError);       // the row id
    // The refused calls leave the column in place and leave no hm_rebuild_ working table behind.
    EXPECT_TRUE(db.HasColumn("MapPlayed", "attacker"));
    EXPECT_FALSE(db.HasTable("hm_rebuild_MapPlayed"));
}

} // namespace
} // namespace hm
