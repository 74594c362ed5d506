// The stream of a game server's log: the round a log that begins inside a map goes on with is chosen on evidence
// (the stream's order, the time stamps, the cut line made whole), a round continued once is open to no other log,
// and the same log (grown, copied, moved) goes on with the round it went on with before.
#include "app/logstream.h"

#include <gtest/gtest.h>

#include "support/testing.h"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

const std::string kInit = "  0:00 InitGame: \\mapname\\mp_toujane\n";
std::string Kill(const std::string& time, const std::string& killer) {
    return "  " + time + " K;2222;1;;Bob;1111;0;;" + killer + ";kar98k_mp;135;MOD_RIFLE_BULLET;head\n";
}

TEST(LogStream, TimeStampsAndWholeLines) {
    EXPECT_EQ(TimeStampOf("  12:05 K;x"), 725);
    EXPECT_EQ(TimeStampOf("123:00 say;x"), 7380);
    EXPECT_EQ(TimeStampOf("ead\n"), -1);
    EXPECT_EQ(TimeStampOf("  1:2"), -1);
    EXPECT_TRUE(LineLooksWhole("  1:05 K;2222;1;;Bob;1111;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;head"));
    EXPECT_TRUE(LineLooksWhole("  0:00 InitGame: \\mapname\\mp_toujane"));
    EXPECT_TRUE(LineLooksWhole("  0:00 ------------------------------------------------------------"));
    EXPECT_TRUE(LineLooksWhole("  0:03 say;1111;0;Alice;hi; there"));
    EXPECT_FALSE(LineLooksWhole("  1:05 K;2222;1;;Bob;11;MOD_RIFLE_BULLET;head"));   // two lines' parts
    EXPECT_FALSE(LineLooksWhole("  1:05 K;2222;1;;Bob;1111;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;he  1:06 K;a"));
    EXPECT_FALSE(LineLooksWhole("ead"));
}

struct Stream : ::testing::Test {
    TestApp t;
    LogPlace place{StreamOf("local", "/srv/game/games_mp.log"), false};
    void SetUp() override { t->frmMain.tag = "Robust"; }
    // A log of the stream with its text: the round it goes on with.
    Continuation GoOn(const std::string& name, const std::string& text) {
        WriteFile(t.dir / name, text);
        return RoundToGoOnWith(*t, OpeningOfLog((t.dir / name).string()), (t.dir / name).string(), place);
    }
    void Note(const std::string& name, const Continuation& went, const std::string& lastRound) {
        const std::string path = (t.dir / name).string();
        if (!fs::exists(path)) WriteFile(path, lastRound);   // a log that began with its round
        ASSERT_TRUE(NoteCountedLog(*t, place, path, static_cast<long long>(ReadFile(path).size()), went,
                                   lastRound))
            << t.file("Console.txt");
    }
};

// The stream's order: a log cut from the log counted last goes on with that one's round, down to the cut line; a
// round continued once is open to no other log (two logs that begin with the same bytes), while the same log,
// grown or copied, goes on with its round again.
TEST_F(Stream, ARoundGoesOnOnceAndTheSameLogFindsItAgain) {
    const std::string first = kInit + Kill("0:05", "Alice") + "  0:06 K;2222;1;;Bob;11";
    Note("a", {}, first);
    const std::string rest = "11;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n" + Kill("0:07", "Alice");
    const Continuation c = GoOn("b", rest);
    EXPECT_EQ(c.text, first);
    EXPECT_FALSE(c.fixed);
    Note("b", c, first + rest);

    const Continuation again = GoOn("b-grown", rest + Kill("0:08", "Alice"));
    EXPECT_EQ(again.text, first);
    EXPECT_TRUE(again.fixed);
    // Another log with the same first line, later: the round the stream stands in now, never the one continued.
    const Continuation other = GoOn("c", Kill("0:09", "Carl"));
    EXPECT_EQ(other.text, first + rest);
    EXPECT_FALSE(other.fixed);

    place.stream = StreamOf("local", "/srv/other/server.log");
    EXPECT_EQ(GoOn("d", Kill("0:09", "Carl")).text, "");
}

// The time stamps: a log whose first stamp is before the round's last is no continuation of it; the cut line: a
// log that begins inside a line goes on only with a round whose unfinished line it makes whole.
TEST_F(Stream, TheEvidenceRulesOutARound) {
    Note("a", {}, kInit + Kill("5:00", "Alice"));
    EXPECT_EQ(GoOn("early", Kill("4:59", "Alice")).text, "");
    EXPECT_EQ(GoOn("late", Kill("5:00", "Alice")).text, kInit + Kill("5:00", "Alice"));
    EXPECT_EQ(GoOn("cut", "ead\n" + Kill("5:01", "Alice")).text, "");   // the round ends with a whole line

    Note("b", {}, kInit + "  6:00 K;2222;1;;Bob;1111;0;;Al");
    EXPECT_EQ(GoOn("wrong", "head\n" + Kill("6:01", "Alice")).text, "");
    EXPECT_EQ(GoOn("right", "ice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n" + Kill("6:01", "Alice")).text,
              kInit + "  6:00 K;2222;1;;Bob;1111;0;;Al");
    // A log that begins with a whole line goes on with the round up to its last whole line.
    EXPECT_EQ(GoOn("whole", Kill("6:02", "Alice")).text, kInit);
}

// A cut inside a time stamp: the log's first line ("0:05 K;..." after "  1") looks whole by itself, with a stamp
// before the round's last; made whole with the round's unfinished line it is "  10:05 K;...", and the round, with
// that line's start, leads the log.
TEST_F(Stream, ACutInsideATimeStampIsMadeWhole) {
    const std::string round = kInit + Kill("10:04", "Alice") + "  1";
    Note("a", {}, round);
    EXPECT_EQ(GoOn("b", "0:05 K;2222;1;;Bob;1111;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n" +
                            Kill("10:06", "Alice")).text,
              round);
    // Not made whole (no kill line of two parts): only a log that begins with a whole line of a later stamp fits.
    EXPECT_EQ(GoOn("c", "0:05 K;2222;1;;Bob\n" + Kill("10:06", "Alice")).text, "");
}

// The game server's log waits behind a later entry that may reach its rotated pieces (logrotate's olddir); a piece
// keeps its set's order, and an entry that reaches no piece keeps nobody waiting.
TEST(LogStream, TheLogWaitsForALaterEntryOfItsPieces) {
    const struct {
        std::vector<std::string> later;
        const char* name;
        bool waits;
    } cases[] = {
        {{"games_mp.log*"}, "games_mp.log", true},
        {{"games_mp.log.*"}, "games_mp.log", true},
        {{"*.gz"}, "games_mp.log", true},
        {{"games_mp.log-*"}, "games_mp.log", true},
        {{"games_mp.log"}, "games_mp.log", false},
        {{"*.log"}, "games_mp.log", false},
        {{"other.log*"}, "games_mp.log", false},
        {{}, "games_mp.log", false},
        {{"games_mp.log*"}, "games_mp.log.1", false},
        {{"games_mp.log*"}, "games_mp.log.2.gz", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PiecesMayFollow(c.later, c.name), c.waits) << c.name;
}

// Where the round the stream stands in does not fit and more than one other open round does, none is guessed.
TEST_F(Stream, NoGuessBetweenRounds) {
    Note("a", {}, "  0:00 InitGame: \\mapname\\mp_a\n" + Kill("0:05", "Alice"));
    Note("b", {}, "  0:00 InitGame: \\mapname\\mp_b\n" + Kill("0:06", "Alice"));
    Note("c", {}, "  9:00 InitGame: \\mapname\\mp_c\n" + Kill("9:00", "Alice"));
    EXPECT_EQ(GoOn("next", Kill("1:00", "Alice")).text, "");
    EXPECT_EQ(GoOn("after", Kill("9:30", "Alice")).text, "  9:00 InitGame: \\mapname\\mp_c\n" + Kill("9:00", "Alice"));
}

// A log that began inside a map no open round fits was counted from its first "InitGame:": counted again (grown, or
// a copy), it is counted the same way, never behind a round that fits it by then.
TEST_F(Stream, ALogCountedWithoutItsStartStaysSo) {
    const std::string lost = Kill("0:05", "Alice") + "  0:06 InitGame: \\mapname\\mp_b\n";
    const Continuation none = GoOn("lost", lost);
    EXPECT_EQ(none.text, "");
    EXPECT_FALSE(none.fixed);
    EXPECT_TRUE(none.insideRound);
    Note("lost", none, "  0:06 InitGame: \\mapname\\mp_b\n");
    Note("other", {}, kInit + Kill("0:01", "Alice"));   // a round it would fit
    const Continuation again = GoOn("lost-grown", lost + Kill("0:07", "Alice"));
    EXPECT_EQ(again.text, "");
    EXPECT_TRUE(again.fixed);
}

} // namespace
} // namespace hm::test
