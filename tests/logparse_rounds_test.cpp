// Tests of round splitting.
#include <gtest/gtest.h>

#include <stdexcept>

#include "logparse_fixture.h"

using namespace hm;
using namespace hm::test;

namespace {

std::string Round(int i, const std::string& stamp = "  0:00 ") {
    return stamp + "InitGame: \\g_gametype\\dm\\mapname\\mp_r" + std::to_string(i) + "\\protocol\\118\n" + stamp +
           "K;0;1;axis;A;0;2;allies;B;kar98k_mp;100;MOD_HEAD_SHOT;head\n";
}

} // namespace

TEST(RoundSplitting, RoundsRunFromInitGameToTheNextOnesTimeStamp) {
    TestApp t;
    RoundArray rounds;
    const std::string log = "  0:00 ------\n"
                            "  0:00 InitGame: \\mapname\\a\\protocol\\1\n"
                            "  0:05 K;x\n"
                            " 12:34 InitGame: \\mapname\\b\\protocol\\1\r\n"
                            " 12:35 K;y\r\n";
    ASSERT_EQ(SplitText(t, log, rounds), 2);
    ASSERT_EQ(rounds.Count(), 2);
    EXPECT_EQ(rounds[0], "InitGame: \\mapname\\a\\protocol\\1\n  0:05 K;x\n 12:34 ");
    EXPECT_EQ(rounds[1], "InitGame: \\mapname\\b\\protocol\\1\r\n 12:35 K;y\r\n");   // to the last byte, CRs kept
    EXPECT_EQ(rounds[2], "");                                                          // past the last round
    EXPECT_EQ(Warnings(t), "");
}

TEST(RoundSplitting, OnlyAnInitGameWhereTheEventBeginsStartsARound) {
    TestApp t;
    RoundArray rounds;
    const std::string log = "InitGame: \\mapname\\first\\protocol\\1\n"                     // no time stamp
                            "  0:05 say;0;1;Bob;InitGame: \\mapname\\forged\\protocol\\1\n"  // chat
                            "  0:06 J;0;2;InitGame:\n"                                       // a player's name
                            "  0:07 tell InitGame:\n"
                            "99999:59 InitGame: \\mapname\\second\\protocol\\1\n"
                            "\t 1:00\tInitGame: third\n";
    ASSERT_EQ(SplitText(t, log, rounds), 3);
    EXPECT_TRUE(rounds[0].find("forged") != std::string_view::npos);
    EXPECT_TRUE(rounds[0].find("0:07 tell InitGame:\n99999:59 ") != std::string_view::npos);
    EXPECT_EQ(rounds[1].substr(0, 30), "InitGame: \\mapname\\second\\prot");
    EXPECT_EQ(rounds[2], "InitGame: third\n");

    const std::pair<std::string, bool> lines[] = {
        {"  0:00 InitGame: \\x", true}, {"InitGame:", true}, {"123:45 InitGame:", true},
        {"  0:00 say;InitGame:", false}, {"x InitGame:", false}, {"  0:00 InitGame", false},
        {"  0:00 initgame:", false}};
    for (const auto& [line, starts] : lines) EXPECT_EQ(IsRoundStartLine(line), starts) << line;
}

TEST(RoundSplitting, ShortFilesAndFilesWithoutRounds) {
    TestApp t;
    RoundArray rounds;
    ASSERT_EQ(SplitText(t, Round(0) + Round(1), rounds), 2);

    // Below 10 bytes: no rounds, no warning, and the array is left as it was.
    EXPECT_EQ(SplitText(t, "InitGame:", rounds, "nine.log"), 0);
    EXPECT_EQ(rounds.Count(), 2);
    EXPECT_EQ(Warnings(t), "");

    // Ten bytes are searched like any other file.
    EXPECT_EQ(SplitText(t, "InitGame:x", rounds, "ten.log"), 1);
    EXPECT_EQ(rounds[0], "InitGame:x");

    // No round start at all (a chat line does not count): a warning with the path and the length.
    const std::string noRounds = "  0:00 say;0;1;Bob;InitGame: hello\n";
    EXPECT_EQ(SplitText(t, noRounds, rounds, "none.log"), 0);
    EXPECT_EQ(rounds.Count(), 0);
    EXPECT_EQ(Warnings(t), "StartGameOffset 0 not InitGame: when it was expected" +
                               (t.dir.path() / "none.log").string() + " " + std::to_string(noRounds.size()) +
                               "\r\n");
}

TEST(RoundSplitting, AMissingFileIsAnError) {
    TestApp t;
    RoundArray rounds;
    EXPECT_THROW(SplitLogIntoRounds(*t, (t.dir.path() / "missing.log").string(), rounds), std::runtime_error);
}

TEST(RoundSplitting, PieceSizesGrowWithTheFile) {
    const struct {
        unsigned long long length;
        size_t piece;
        long barMax;
    } cases[] = {{1000000, 500000, 2},     {10000000, 500000, 20},  {15000000, 750000, 20},
                 {15000001, 500000, 30},   {25000000, 833333, 30},  {30000000, 857142, 35},
                 {400000, 500000, 1}};
    for (const auto& c : cases) {
        size_t p = RoundPieceSize(c.length);
        EXPECT_EQ(p, c.piece) << c.length;
        EXPECT_EQ(c.length > p ? static_cast<long>(c.length / p) : 1, c.barMax) << c.length;
    }
}

TEST(RoundSplitting, LongFilesAcrossPieces) {
    TestApp t;
    RoundArray rounds;
    // 1,000,000 bytes of chatter before the first round: the first piece holds no round start.
    std::string log;
    const std::string chatter = "  0:01 say;0;1;Bob;InitGame: is a word and K; too\n";
    while (log.size() < 1000000) log += chatter;
    // A round start cut by the end of the second piece (offset 1,000,000).
    log.resize(1000000 - 12, '.');
    log += "\n  0:00 InitGame: \\mapname\\cut\\protocol\\1\n";
    ASSERT_EQ(log.find("InitGame: \\mapname\\cut") < 1000000, true);
    ASSERT_EQ(log.find("InitGame: \\mapname\\cut") + 9 > 1000000, true);
    // A round of 1,200,000 bytes, then 250 short rounds.
    std::string big = "  0:00 InitGame: \\mapname\\big\\protocol\\1\n";
    while (big.size() < 1200000) big += "  0:02 K;0;1;axis;A;0;2;allies;B;kar98k_mp;100;MOD_HEAD_SHOT;head\n";
    log += big;
    for (int i = 0; i < 250; ++i) log += Round(i);

    EXPECT_EQ(SplitText(t, log, rounds), 252);
    EXPECT_TRUE(rounds[0].starts_with("InitGame: \\mapname\\cut"));
    EXPECT_EQ(rounds[1].size(), big.size());   // whole: its "InitGame:" on, and the next time stamp
    EXPECT_TRUE(rounds[1].starts_with("InitGame: \\mapname\\big"));
    EXPECT_TRUE(rounds[251].starts_with("InitGame: \\g_gametype\\dm\\mapname\\mp_r249\\"));
    EXPECT_EQ(Warnings(t), "");
    // The progress bar moved and was reset.
    EXPECT_EQ(t->frmMain.ProgBar.value, 0);
}
