// The cross-check of the player tables: WeaponUsed and MapPlayed rows brought back in line with tbJeu.
#include <gtest/gtest.h>

#include "store/crosscheck.h"
#include "store_fixture.h"

namespace hm {
namespace {

class CrossCheckTest : public test::StatsDbTest {
protected:
    // Declared before db, so the file exists when db opens it: members are built in declaration
    // order.
    std::string path = CreateDb();
    Db db{path};

    // Returns the new row's autoincrement player_id. The tests pass it to Weapons and Maps
    // unchanged, or offset it to make the ids disagree.
    long long Player(const std::string& key, const std::string& colour, long long frags, long long round) {
        Stmt s = db.Prepare("INSERT INTO tbJeu (attacker, colorname, frags, round) VALUES (?1, ?2, ?3, ?4)");
        s.Bind(1, key).Bind(2, colour).Bind(3, frags).Bind(4, round).Run();
        return db.LastInsertId();
    }
    void Weapons(long long id, const std::string& key, const std::string& colour, long long frags, long long round) {
        Stmt s = db.Prepare(
            "INSERT INTO WeaponUsed (player_id, attacker, colorname, frags, round) VALUES (?1, ?2, ?3, ?4, ?5)");
        s.Bind(1, id).Bind(2, key).Bind(3, colour).Bind(4, frags).Bind(5, round).Run();
    }
    void Maps(long long id, const std::string& key) {
        Stmt s = db.Prepare("INSERT INTO MapPlayed (player_id, attacker) VALUES (?1, ?2)");
        s.Bind(1, id).Bind(2, key).Run();
    }
    // player_id|frags|colorname|round of every WeaponUsed row, in table order.
    std::vector<std::string> WeaponRows() {
        // IFNULL turns NULL into the text null, so an untouched NULL field stays visible. Rowid
        // order keeps the two WeaponUsed rows of one player apart.
        return Texts(db, "SELECT player_id || '|' || IFNULL(frags, 'null') || '|' || IFNULL(colorname, 'null') || '|' "
                         "|| IFNULL(round, 'null') FROM WeaponUsed ORDER BY rowid");
    }
};

TEST_F(CrossCheckTest, AnEmptyPlayerTableOnlyWritesTheTwoConsoleLines) {
    CrossCheckPlayerTables(app, db);
    EXPECT_EQ(Console(), "Cross checking tbJeu and WeaponUsedRS\r\nCross checking tbjeu and WeaponUsedRS : OK\r\n");
    // Even with no rows to walk, the progress bar's maximum is 1.
    EXPECT_EQ(app.frmMain.ProgBar.max, 1);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(CrossCheckTest, RepairsTheRepeatedFieldsAndReportsMissingRows) {
    const long long alice = Player("alice", "^1alice", 10, 3);
    Weapons(alice, "alice", "^1alice", 7, 2);   // frags and round differ
    Maps(alice, "alice");

    const long long bob = Player("bob", "^2Bob", 4, 1);
    Weapons(bob + 100, "bob", "^2bob", 4, 1);   // player_id differs, colorname differs only in case
    Maps(bob + 100, "bob");

    const long long carol = Player("carol", "carol", 1, 1);
    Weapons(carol, "carol", "carol", 1, 1);     // no MapPlayed row

    const long long dave = Player("dave", "dave", 2, 2);   // no WeaponUsed row
    Maps(dave, "dave");

    const long long oneil = Player("o'neil", "o'neil", 5, 5);   // a quote in the key
    Weapons(oneil, "o'neil", "o'neil", 0, 5);
    Maps(oneil, "o'neil");

    const long long eve = Player("eve", "eve", 3, 3);
    Weapons(eve, "eve", "eve", 3, 3);
    db.Exec("UPDATE WeaponUsed SET colorname = NULL, frags = NULL WHERE attacker = 'eve'");
    db.Exec("UPDATE tbJeu SET round = NULL WHERE attacker = 'eve'");
    db.Exec("UPDATE WeaponUsed SET round = 99 WHERE attacker = 'eve'");
    Maps(eve, "eve");

    const long long frank = Player("frank", "frank", 8, 8);
    Weapons(frank, "frank", "frank", 1, 8);   // only the first of two rows is compared
    Weapons(frank, "frank", "frank", 2, 8);
    Maps(frank, "frank");

    // Warnings come player by player in tbJeu order: alice's frags and round, bob's WeaponUsed
    // player_id and colorname (a difference only in case counts), bob's MapPlayed player_id,
    // carol's missing MapPlayed row, dave's missing WeaponUsed row, then the frags of o'neil and
    // of frank. Eve's NULL fields raise nothing.
    CrossCheckPlayerTables(app, db);

    const std::string frags = "tbJeuRS.Fields(CryptKill).Value <> WeaponUsedRS.Fields(CryptKill).Value attacker\r\n";
    const std::string round = "tbJeuRS.Fields(CryptRound).Value <> WeaponUsedRS.Fields(CryptRound).Value attacker\r\n";
    EXPECT_EQ(Warnings(),
              frags + round +
                  "tbJeuRS.Fields(player_id).Value <> WeaponUsedRS.Fields(player_id).Value attacker\r\n"
                  "tbJeuRS.Fields(CryptColorname).Value <> WeaponUsedRS.Fields(CryptColorname).Value attacker\r\n"
                  "tbjeuRS.Fields(player_id).Value <> MapPlayedRS.Fields(player_id).Value attacker\r\n"
                  "MapPlayedRS.RecordCount attackerwill not calculate correctly\r\n"
                  "WeaponUsedRS.RecordCount attackerwill not calculate correctly\r\n" +
                  frags + frags);
    // Each reported field now holds tbJeu's value. Eve's NULLs and her round 99 stay as they were,
    // and frank's second row keeps its frags 2 because only his first row is compared.
    EXPECT_EQ(WeaponRows(), (std::vector<std::string>{
                                std::to_string(alice) + "|10|^1alice|3", std::to_string(bob) + "|4|^2Bob|1",
                                std::to_string(carol) + "|1|carol|1", std::to_string(oneil) + "|5|o'neil|5",
                                std::to_string(eve) + "|null|null|99", std::to_string(frank) + "|8|frank|8",
                                std::to_string(frank) + "|2|frank|8"}));
    EXPECT_EQ(Texts(db, "SELECT player_id FROM MapPlayed WHERE attacker = 'bob'"),
              std::vector<std::string>{std::to_string(bob)});
    EXPECT_EQ(db.RowCount("MapPlayed"), 6);   // the missing rows stay missing
    EXPECT_EQ(db.RowCount("WeaponUsed"), 7);
    EXPECT_EQ(app.frmMain.ProgBar.max, 7);
    EXPECT_EQ(app.frmMain.ProgBar.value, 7);
    EXPECT_TRUE(test::Contains(Console(), "Cross checking tbjeu and WeaponUsedRS : OK"));

    // In step now: a second run repairs and reports nothing but the missing rows.
    ClearLogs();
    // On a second pass the repaired fields are equal, so only carol's and dave's missing rows are
    // reported again.
    CrossCheckPlayerTables(app, db);
    EXPECT_EQ(Warnings(),
              "MapPlayedRS.RecordCount attackerwill not calculate correctly\r\n"
              "WeaponUsedRS.RecordCount attackerwill not calculate correctly\r\n");
}

TEST_F(CrossCheckTest, AFailingRepairKeepsNothingAndReachesTheCaller) {
    const long long a = Player("a", "a", 1, 1);
    Weapons(a, "a", "a", 9, 1);
    // The MapPlayed id is one off, so the cross-check tries to update MapPlayed. The trigger below
    // refuses that update after the WeaponUsed frags of a were already found different.
    Maps(a + 1, "a");
    db.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON MapPlayed BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The DbError reaches the caller with no transaction left open. The frags of a read 9 again,
    // and no OK line is written.
    EXPECT_THROW(CrossCheckPlayerTables(app, db), DbError);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(WeaponRows(), std::vector<std::string>{std::to_string(a) + "|9|a|1"});
    EXPECT_FALSE(test::Contains(Console(), ": OK"));
}

} // namespace
} // namespace hm
