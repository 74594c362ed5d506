// Tests of the player list and streaks.
#include <gtest/gtest.h>

#include "store/playerrecord.h"
#include "logparse/players.h"
#include "logparse_db_fixture.h"

using namespace hm;
using namespace hm::test;

namespace {

// One row of the player list as a test expects it, compared field by field in list order by
// ExpectList.
struct Expected {
    std::string name, color, guid;
    bool included;
};

// The count is asserted before any indexing, so a short list stops the test instead of reading
// past its records.
void ExpectList(const PassState& s, const std::vector<Expected>& want) {
    ASSERT_EQ(s.NbPlayers, static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(s.ListePlayers[i].Name, want[i].name);
        EXPECT_EQ(s.ListePlayers[i].ColorName, want[i].color);
        EXPECT_EQ(s.ListePlayers[i].Guid, want[i].guid);
        EXPECT_EQ(s.ListePlayers[i].Included, want[i].included);
    }
}

// Per-player streak results: five is FiveCombo, longest is Longest, streak is Streak.
struct StreakResult {
    int32_t five, longest, streak;
};

} // namespace

// The cases show that text reading as no number, or as the number 0, counts as a zero GUID, while
// "123abc", "0.5" and "-3" do not.
TEST(PlayerKeys, GuidZeroAndNoCaseForms) {
    for (const char* zero : {"0", "_", "", "abc123", " 0", "0.0"}) EXPECT_TRUE(GuidIsZero(zero)) << zero;
    for (const char* nonZero : {"1", "123abc", "0.5", "-3", "2519362"}) EXPECT_FALSE(GuidIsZero(nonZero)) << nonZero;
    // Only A-Z fold, as the database's text comparison does.
    EXPECT_EQ(NoCaseKey("BoB^1&#32;\xC9"), "bob^1&#32;\xC9");
}

// Records follow the order of first appearance, and a player seen only as a victim, like Gus, is
// not Included. A GUID that is zero-like text ("_" for Cid) or empty (Fay) is kept as it stands
// when no later entry brings a nonzero one. The colour name comes from the entry that set it.
TEST(PlayerList, RecordsInOrderOfFirstAppearance) {
    TestApp t;
    TableBuilder b;
    b.Kill("Ann", "Bob", 0, "MOD_PISTOL_BULLET", "0", "22");     // killer before victim
    b.Set(&KillEntry::KillerColor, "^1Ann");
    b.Kill("Cid", "Cid", 0, "MOD_FALLING", "_", "33");           // a new player's first entry is his own death
    b.Action("Dan", "bomb_planted", 0, "44");                    // an action brings its player, no victim
    b.Kill("Eve", "_", 0);                                       // a victim "_" is nobody
    b.Kill("Ann", "Eve", 1, "MOD_PISTOL_BULLET", "11", "55");    // Ann's GUID was 0: she takes 11
    b.Kill("Bob", "Ann", 1, "MOD_PISTOL_BULLET", "99", "12");    // Bob's 22 and Ann's 11 stay
    b.Kill("Fay", "Gus", 1, "MOD_PISTOL_BULLET", "", "");
    b.Set(&KillEntry::VictimColor, "^2Gus");

    PassState s;
    PlayerIndex index;
    CreatePlayerList(*t, b.t, s, index);
    ExpectList(s, {{"Ann", "^1Ann", "11", true},
                   {"Bob", "Bob", "22", true},
                   {"Cid", "Cid", "_", true},
                   {"Dan", "Dan", "44", true},
                   {"Eve", "Eve", "55", true},
                   {"Fay", "Fay", "", true},
                   {"Gus", "^2Gus", "", false}});
    // The index maps a table name to its list position, so Gus, the seventh record, is 6. Names
    // the list never takes give -1.
    EXPECT_EQ(index.Find(b.t.Find("Gus")), 6);
    EXPECT_EQ(index.Find(b.t.Find("_")), -1);
    EXPECT_EQ(index.Find(b.t.Find("Objective Complete")), -1);
    EXPECT_NE(t.file("Console.txt").find("Creating player list\r\nCreating player list : OK\r\n"),
              std::string::npos);

    // An empty table leaves one empty record and a count of 0.
    KillTable empty;
    // The same state and index are reused here, and the count drops from 7 to 0, so a new list
    // replaces the old one rather than adding to it.
    CreatePlayerList(*t, empty, s, index);
    EXPECT_EQ(s.NbPlayers, 0);
    ASSERT_EQ(s.ListePlayers.size(), 1u);
    EXPECT_EQ(s.ListePlayers[0].Name, "");
}

// "Bob" and "bob" are two records, and Ann, who only dies, sits between them by first appearance.
// The GUIDs are the builder's default "0".
TEST(PlayerList, KeysThatDifferInCaseAreTwoRecordsInThePass) {
    TestApp t;
    TableBuilder b;
    b.Kill("Bob", "Ann");
    b.Kill("bob", "Ann");
    PassState s;
    PlayerIndex index;
    CreatePlayerList(*t, b.t, s, index);
    ExpectList(s, {{"Bob", "Bob", "0", true}, {"Ann", "Ann", "0", false}, {"bob", "bob", "0", true}});
}

// Traced: Ann's 12 kills span rounds 0 to 2 without resetting, and Bob's kill ends them, so
// Longest is 12 and FiveCombo is 12/5 = 2. Ivy's 7 kills are still running, so FiveCombo and
// Longest stay 0 while Streak is 7. Five-kill groups are therefore counted only when a streak
// ends.
TEST(Streaks, FiveKillGroupsAndLongestOfFinishedStreaks) {
    TestApp t;
    TableBuilder b;
    for (int i = 0; i < 12; ++i) b.Kill("Ann", "Bob", i / 4);  // 12 in a row over three rounds
    b.Kill("Bob", "Ann", 3);                                   // ends Ann's streak: 2 groups, longest 12
    for (int i = 0; i < 4; ++i) b.Kill("Cid", "Dan", 3);
    b.Kill("Cid", "Cid", 3, "MOD_FALLING");                    // his own death ends his streak, adds nothing
    b.Kill("Eve", "Fay", 3);
    b.Kill("Eve", "Eve", 3);
    b.Kill("Gus", "Hal", 3);
    b.Set(&KillEntry::VictimTeam, "axis");
    b.t.entries.back().WasTeamKill = true;                     // a team kill extends the streak
    b.Kill("Gus", "_", 3);                                     // a victim "_" ends nobody's streak
    b.Action("Gus", "bomb_planted", 3);                        // actions are no kills
    for (int i = 0; i < 7; ++i) b.Kill("Ivy", "Bob", 4);       // still running at the end: not counted

    PassState s;
    PlayerIndex index;
    CreatePlayerList(*t, b.t, s, index);
    GenerateStreakStats(*t, b.t, s, index);
    // Bob's single kill ends when Ivy kills him, so his Longest is 1. Gus's team kill and his kill
    // of "_" leave his Streak at 2.
    const std::map<std::string, StreakResult> want = {
        {"Ann", {2, 12, 0}}, {"Bob", {0, 1, 0}}, {"Cid", {0, 4, 0}}, {"Dan", {0, 0, 0}}, {"Eve", {0, 1, 0}},
        {"Fay", {0, 0, 0}},  {"Gus", {0, 0, 2}}, {"Hal", {0, 0, 0}}, {"Ivy", {0, 0, 7}}};
    ASSERT_EQ(s.NbPlayers, static_cast<int32_t>(want.size()));
    for (int i = 0; i < s.NbPlayers; ++i) {
        const PlayerRecord& p = s.ListePlayers[static_cast<size_t>(i)];
        SCOPED_TRACE(p.Name);
        const StreakResult& w = want.at(p.Name);
        EXPECT_EQ(p.FiveCombo, w.five);
        EXPECT_EQ(p.Longest, w.longest);
        EXPECT_EQ(p.Streak, w.streak);
    }
    EXPECT_EQ(Warnings(t), "");
}

// Ann is taken as a victim, so the count is 1, and the killer has no list position.
TEST(Streaks, AKillerMissingFromTheListIsWarnedAbout) {
    TestApp t;
    TableBuilder b;
    b.Kill("Objective Complete", "Ann");   // a "player" the list never takes
    PassState s;
    PlayerIndex index;
    CreatePlayerList(*t, b.t, s, index);
    GenerateStreakStats(*t, b.t, s, index);
    // The warning holds the count and both names, and ends with CR LF.
    EXPECT_EQ(Warnings(t), "If indexattacker >= NbPlayers 1Objective Complete Ann\r\n");
}

// ---- writing the list into the database ----

struct PlayerListDbTest : DbPassTest {
    PassState s;
    PlayerIndex index;
    // Builds the list, then writes it, in this order because the write reads the PassState that
    // CreatePlayerList fills.
    void Write(TableBuilder& b) {
        CreatePlayerList(*t, b.t, s, index);
        WritePlayerListIntoDatabase(*t, db, s);
    }
    // Lists the tbattacker rows as "name|lowercase" in rowid order, which is insertion order.
    std::vector<std::string> Attackers() {
        std::vector<std::string> names;
        Stmt q = db.Prepare("SELECT attacker || '|' || lowercase FROM tbattacker ORDER BY rowid");
        while (q.Step()) names.push_back(q.Text(0));
        return names;
    }
};

// SQL quotes are doubled, so O'Neil and It's are stored with one apostrophe. Known, NullGuid,
// ZeroGuid and It's only die but are found in tbJeu, so they are Included. A stored GUID wins
// unless it is NULL or "0", in which case the log's GUID is used.
TEST_F(PlayerListDbTest, KillersJoinTbattackerOnceAndVictimsAreLookedUpInTbJeu) {
    db.Exec("INSERT INTO tbattacker (attacker, lowercase) VALUES ('O''Neil', 'o''neil')");
    db.Exec("INSERT INTO tbJeu (attacker, GUID) VALUES ('Known', '777'), ('NullGuid', NULL), ('ZeroGuid', '0'), "
            "('It''s', '888')");
    TableBuilder b;
    b.Kill("Ann", "Known", 0, "MOD_PISTOL_BULLET", "1", "5");   // Known only dies: his stored GUID wins
    b.Kill("O'Neil", "NullGuid", 0, "MOD_PISTOL_BULLET", "2", "6");
    b.Kill("Ann", "ZeroGuid", 0, "MOD_PISTOL_BULLET", "1", "7");
    b.Kill("Ann", "It's", 0);
    b.Kill("Ann", "Stranger", 0, "MOD_PISTOL_BULLET", "1", "4242");
    b.Set(&KillEntry::VictimColor, "^3Str&#32;anger");
    b.Kill("ANN", "Ann", 0);                                     // "ANN" matches the tbattacker row of "Ann"
    Write(b);

    // O'Neil's existing row is not added again, and Ann's row is added once. ANN matches it
    // through the lowercase key.
    EXPECT_EQ(Attackers(), (std::vector<std::string>{"O'Neil|o'neil", "Ann|ann"}));
    ExpectList(s, {{"Ann", "Ann", "1", true},
                   {"Known", "Known", "777", true},
                   {"O'Neil", "O'Neil", "2", true},
                   {"NullGuid", "NullGuid", "6", true},
                   {"ZeroGuid", "ZeroGuid", "7", true},
                   {"It's", "It's", "888", true},
                   {"Stranger", "^3Str&#32;anger", "4242", false},
                   {"ANN", "ANN", "0", true}});
    EXPECT_EQ(Cell("tbJeu", "GUID", "NullGuid"), "0");   // a null GUID becomes 0
    // Stranger is not in tbJeu, so he is excluded, and the warning shows his colour name with
    // "&#32;" as a space.
    EXPECT_EQ(Warnings(t), "Victim that never killed or got objective (excluded) - ^3Str anger: GUID - 4242\r\n");
    const std::string console = t.file("Console.txt");
    EXPECT_NE(console.find("Writing player list into database\r\nWriting player list into database : OK\r\n"),
              std::string::npos);
}

// The victim "bob" matches the stored "Bob" without regard to case, so he is Included and takes
// GUID 222.
TEST_F(PlayerListDbTest, AVictimWhoseKeyDiffersInCaseFromAStoredPlayerIsIncluded) {
    db.Exec("INSERT INTO tbJeu (attacker, GUID) VALUES ('Bob', '222')");
    TableBuilder b;
    b.Kill("Ann", "bob");
    Write(b);
    ExpectList(s, {{"Ann", "Ann", "0", true}, {"bob", "bob", "222", true}});
}

// The victim bob matches Bob, a killer of the same pass, without regard to case. He keeps his own
// log GUID 2 and draws no warning.
TEST_F(PlayerListDbTest, AVictimWhoseKeyDiffersInCaseFromAKillerOfThePassIsIncluded) {
    TableBuilder b;
    b.Kill("Ann", "bob", 0, "MOD_PISTOL_BULLET", "1", "2");   // bob only dies; Bob kills in the same pass
    b.Kill("Bob", "Ann", 0, "MOD_PISTOL_BULLET", "3", "1");
    Write(b);
    ExpectList(s, {{"Ann", "Ann", "1", true}, {"bob", "bob", "2", true}, {"Bob", "Bob", "3", true}});
    EXPECT_EQ(Warnings(t), "");
}
