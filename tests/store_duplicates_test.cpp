// The duplicate-name search: the similarity score, the slice index against scoring every pair, the tolerance,
// and the search's questions and merges.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/names.h"
#include "store/duplicates.h"
#include "store/merge.h"
#include "store_fixture.h"

namespace hm {
namespace {

using test::Contains;

TEST(ScoreChaineTest, CountsEqualSlicePairs) {
    struct Case {
        const char *a, *b;
        long long score;
    };
    const Case cases[] = {
        {"Sniper", "Snipe", 2},            // sni, nip, ipe against sni, nip
        {"Sniper", "SNIPER", 3},           // case plays no part
        {"Sniper", "Sniper", 3},
        {"abcd", "abcd", 1},               // four characters: one slice
        {"abc", "abc", 0},                 // three or fewer: none
        {"abc", "abcdef", 0},
        {"", "", 0},
        {"abcde", "zcde", 0},              // "cde" ends on the last character of both: never used
        {"aaaaa", "aaaa", 2},              // "aaa" twice against once
        {"aaaaa", "aaaaa", 4},
        {"Big&#32;Gun", "big gun", 4},     // references read as the characters they stand for
        {"&#60;TAG&#62;Joe", "<tag>joey", 5},
        {"Rock'n'Roll", "rock'n'roller", 8},
        {"\xC9lise", "\xE9lise", 2},       // Windows-1252 letters turned to lower case as well
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreChaine(c.a, c.b), c.score) << c.a << " / " << c.b;
        EXPECT_EQ(ScoreChaine(c.b, c.a), c.score) << c.b << " / " << c.a;
    }
}

TEST(ParseToleranceTest, NumbersRoundHalfToEvenAndOtherTextIsRefused) {
    struct Case {
        const char* answer;
        bool ok;
        long long tolerance;
    };
    const Case cases[] = {
        {"8", true, 8},     {" 12 ", true, 12},  {"", false, 0},         {"8.5", true, 8},   {"9.5", true, 10},
        {"-3", true, -3},   {"7.49", true, 7},   {"1e2", true, 100},    {"abc", false, 0},  {"8;", false, 0},
        {"8 9", false, 0},  {"nan", false, 0},   {"1e300", false, 0},   {"--1", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<long long> tolerance = ParseTolerance(c.answer);
        EXPECT_EQ(tolerance.has_value(), c.ok) << c.answer;
        if (!c.ok) continue;
        EXPECT_EQ(*tolerance, c.tolerance) << c.answer;
    }
}

// Generated names that share clan tags, stems, digits and case changes, some short, some with references.
std::vector<std::string> GeneratedNames(size_t count, unsigned seed) {
    static const char* tags[] = {"", "", "", "[FR]", "=XX=", "{KoS}", "&#60;BB&#62;", "Sgt.&#32;"};
    static const char* stems[] = {"Sniper", "sniper", "Snipe", "Killer", "kill", "Ghost", "Ghosty", "Rock'n'Roll",
                                  "abc", "ab", "aaaaaa", "Big&#32;Gun", "Panzer", "PanzerFaust", "Medic", "Tom"};
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string name = tags[rng() % 8];
        name += stems[rng() % 16];
        if (rng() % 3 == 0) name += std::to_string(rng() % 100);
        if (rng() % 5 == 0) name += stems[rng() % 16];
        out.push_back(name);
    }
    return out;
}

// Names of random letters (upper and lower case) from a small alphabet: few names share a slice.
std::vector<std::string> RandomNames(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        for (size_t n = 2 + rng() % 10; n > 0; --n) name += "abcdefghijklABCDEFGHIJKL"[rng() % 24];
        out.push_back(name);
    }
    return out;
}

// The index offers exactly the pairs, in the same order and with the same scores, that scoring every pair does:
// on names that share much and on names that share little.
TEST(DuplicateNameIndexTest, OffersTheSamePairsAsScoringEveryPair) {
    for (const std::vector<std::string>& names : {GeneratedNames(300, 7), RandomNames(400, 11)}) {
        DuplicateNameIndex index(names);
        for (long long tolerance : {-1LL, 0LL, 1LL, 3LL, 8LL, 20LL}) {
            SCOPED_TRACE(tolerance);
            std::vector<std::string> plain, indexed;
            for (size_t a = 0; a < names.size(); ++a) {
                for (size_t b = a + 1; b < names.size(); ++b) {
                    const long long score = ScoreChaine(names[b], names[a]);
                    if (score > tolerance)
                        plain.push_back(std::to_string(a) + "-" + std::to_string(b) + ":" + std::to_string(score));
                }
                for (const DuplicateMatch& m : index.LaterMatches(a, tolerance))
                    indexed.push_back(std::to_string(a) + "-" + std::to_string(m.other) + ":" +
                                      std::to_string(m.score));
            }
            EXPECT_TRUE(tolerance > 1 || !plain.empty());
            EXPECT_EQ(indexed, plain);
        }
    }
}

class DuplicateSearchTest : public test::StatsDbTest {
protected:
    std::string path;

    DuplicateSearchTest() {
        path = CreateDb();
        app.frmMain.Datapath.setText(path);
        app.frmMain.byname.setValue(true);
    }
    void AddPlayer(const std::string& key, long long kills) {
        Db db(path);
        Transaction unit(db);
        db.Prepare("INSERT INTO tbJeu (attacker, frags, round) VALUES (?1, ?2, 1)").Bind(1, key).Bind(2, kills).Run();
        const long long id = db.LastInsertId();
        db.Prepare("INSERT INTO WeaponUsed (player_id, attacker, frags) VALUES (?1, ?2, ?3)")
            .Bind(1, id).Bind(2, key).Bind(3, kills).Run();
        db.Prepare("INSERT INTO MapPlayed (player_id, attacker) VALUES (?1, ?2)").Bind(1, id).Bind(2, key).Run();
        db.Prepare("INSERT INTO tbattacker (attacker) VALUES (?1)").Bind(1, key).Run();
        unit.Commit();
    }
    std::vector<std::string> Prompts() const {
        std::vector<std::string> out;
        for (auto& b : t.host.boxes) out.push_back(b.prompt);
        return out;
    }
    std::vector<std::string> Players() {
        Db db(path);
        return Texts(db, "SELECT attacker || ':' || frags FROM tbJeu ORDER BY rowid");
    }
};

// With the default tolerance only close names are offered; No to the second question merges B into A, Yes merges
// A into B, through the "Merge" button (its console lines and message), with keys written with references.
TEST_F(DuplicateSearchTest, OffersCloseNamesAndMergesTheAcceptedPairs) {
    AddPlayer("Big&#32;Gun&#32;Sniper", 1);     // 0
    AddPlayer("Tom", 2);                        // 1: too short for any slice
    AddPlayer("[FR]Big&#32;Gun&#32;Sniper", 4); // 2: scores 11 with 0
    AddPlayer("Tom", 8);                        // 3
    AddPlayer("Rock'n'Roller", 16);             // 4
    AddPlayer("ROCK'N'ROLLER!", 32);            // 5: scores 10 with 4
    t.host.inputs = {"8"};
    t.host.answers = {vbYes, vbNo, vbOK, vbYes, vbYes, vbOK};
    app.frmMain.autodetect.Click();

    EXPECT_EQ(t.host.inputPrompts, std::vector<std::string>{"Enter the search tolerance"});
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "Merge '[FR]Big Gun Sniper' with 'Big Gun Sniper' ?",
                             "Is '[FR]Big Gun Sniper' the new player name ? Answer no if it is the old name.",
                             "player stats successfully merged",
                             "Merge 'ROCK'N'ROLLER!' with 'Rock'n'Roller' ?",
                             "Is 'ROCK'N'ROLLER!' the new player name ? Answer no if it is the old name.",
                             "player stats successfully merged"}));
    for (size_t i : {0u, 3u})   // the pair questions: a merge cannot be undone, Enter answers No
        EXPECT_EQ(t.host.boxes[i].buttons, vbYesNoCancel | vbDefaultButton2) << i;
    EXPECT_EQ(Players(), (std::vector<std::string>{"Big&#32;Gun&#32;Sniper:5", "Tom:2", "Tom:8",
                                                   "ROCK'N'ROLLER!:48"}));
    EXPECT_EQ(app.frmMain.Old_Name.text, "Rock'n'Roller");
    EXPECT_EQ(app.frmMain.New_Name.text, "ROCK'N'ROLLER!");
    EXPECT_TRUE(Contains(Console(), "Merging\r\nMerging Done\r\nMerging\r\nMerging Done\r\n"));
    EXPECT_TRUE(app.UiEnabled);
}

// Cancel in the prompt ends the search with nothing offered; tolerance 0 offers every pair sharing a slice; Cancel
// in a question ends the search with the window unlocked; a tolerance that is no number is refused before the
// database is read.
TEST_F(DuplicateSearchTest, CancelAndBadTolerance) {
    AddPlayer("Sniper", 1);
    AddPlayer("Snipe", 2);
    AddPlayer("Ghost", 4);
    AddPlayer("Sniperx", 8);
    t.host.inputs = {""};   // Cancel
    t.host.answers = {vbYes, vbYes};
    app.frmMain.autodetect.Click();
    EXPECT_EQ(t.host.inputPrompts, std::vector<std::string>{"Enter the search tolerance"});
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_TRUE(app.UiEnabled);
    EXPECT_EQ(Players(), (std::vector<std::string>{"Sniper:1", "Snipe:2", "Ghost:4", "Sniperx:8"}));

    t.host.inputs = {"0"};
    t.host.answers = {vbNo, vbCancel};
    app.frmMain.autodetect.Click();
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Merge 'Snipe' with 'Sniper' ?", "Merge 'Sniperx' with 'Sniper' ?"}));
    EXPECT_TRUE(app.UiEnabled);
    EXPECT_EQ(Players(), (std::vector<std::string>{"Sniper:1", "Snipe:2", "Ghost:4", "Sniperx:8"}));

    t.host.boxes.clear();
    t.host.inputs = {"8; DROP TABLE tbJeu"};
    app.frmMain.autodetect.Click();
    EXPECT_EQ(Prompts(), std::vector<std::string>{"The search tolerance must be a number: 8; DROP TABLE tbJeu"});
    EXPECT_TRUE(app.UiEnabled);
    EXPECT_EQ(Players().size(), 4u);
}

} // namespace
} // namespace hm
