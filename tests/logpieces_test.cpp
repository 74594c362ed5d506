// Pieces of one log: a rotation's numbered copies are counted in the order they were written, each going on where
// the piece before it ended; the round a log that begins inside a round goes on with keeps the line it was cut in
// only for a log that begins inside a line.
#include "app/logpieces.h"

#include <gtest/gtest.h>

#include "support/testing.h"

namespace hm::test {
namespace {

std::string Order(const std::vector<std::string>& names) {
    std::string text;
    for (const LogPiece& p : OrderLogPieces(names))
        text += (text.empty() ? "" : " ") + std::string(p.followsPrevious ? "+" : "") + p.name +
                (p.numbered ? "#" : "") + (p.orderUnknown ? "?" + p.log : "");
    return text;
}

// A set stands where its first name stood, highest number first and the log itself last; a piece follows the one
// before it only when its number is the next one down (a missing piece breaks the chain).
TEST(LogPieces, ARotatedSetIsCountedInTheOrderItWasWritten) {
    const struct {
        std::vector<std::string> names;
        const char* order;
    } cases[] = {
        {{"games_mp.log", "games_mp.log.1", "games_mp.log.2"}, "games_mp.log.2# +games_mp.log.1# +games_mp.log"},
        {{"a.log", "games_mp.log", "games_mp.log.1", "z.log"}, "a.log games_mp.log.1# +games_mp.log z.log"},
        {{"games_mp.log", "games_mp.log.1", "games_mp.log.3"}, "games_mp.log.3# games_mp.log.1# +games_mp.log"},
        {{"games_mp.log", "games_mp.log.2"}, "games_mp.log.2# games_mp.log"},
        {{"games_mp.log.1", "games_mp.log.10", "games_mp.log.2"},
         "games_mp.log.10# games_mp.log.2# +games_mp.log.1#"},
        {{"games_mp.log", "games_mp.log.0"}, "games_mp.log.0# +games_mp.log"},
        {{"games_mp.log", "games_mp.log.old", "server.log"}, "games_mp.log games_mp.log.old server.log"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Order(c.names), c.order);
}

// Pieces named by their day (logrotate's `dateext`, "-" or another separator before the day, a time perhaps after
// it) are counted oldest first, each behind the one before it, and the log itself last; a name whose order cannot
// be read (a day in another form, numbers and days in one set) is counted on its own where it stands, said.
TEST(LogPieces, PiecesNamedByTheirDayAreCountedOldestFirst) {
    const struct {
        std::vector<std::string> names;
        const char* order;
    } cases[] = {
        {{"games_mp.log", "games_mp.log-20261214", "games_mp.log-20261212", "games_mp.log-20261213"},
         "games_mp.log-20261212# +games_mp.log-20261213# +games_mp.log-20261214# +games_mp.log"},
        {{"games_mp.log.20261214", "games_mp.log", "games_mp.log.20261213"},
         "games_mp.log.20261213# +games_mp.log.20261214# +games_mp.log"},
        {{"a.log", "g.log-20270101", "g.log-20261231", "z.log"}, "a.log g.log-20261231# +g.log-20270101# z.log"},
        {{"g.log-2026121409", "g.log-2026121323", "g.log-2026-12-13_2200", "g.log_20261213"},
         "g.log_20261213# +g.log-2026-12-13_2200# +g.log-2026121323# +g.log-2026121409#"},
        {{"g.log-20261214-1765700000", "g.log-20261214-1765650000"},
         "g.log-20261214-1765650000# +g.log-20261214-1765700000#"},
        {{"mp-2", "mp-2.20261214"}, "mp-2.20261214# +mp-2"},
        // Orders the names do not tell.
        {{"games_mp.log", "games_mp.log-15122026", "games_mp.log-14122026"},
         "games_mp.log games_mp.log-15122026#?games_mp.log games_mp.log-14122026#?games_mp.log"},
        {{"games_mp.log", "games_mp.log.1", "games_mp.log-20261214"},
         "games_mp.log games_mp.log.1#?games_mp.log games_mp.log-20261214#?games_mp.log"},
        {{"games_mp.log.20261314", "games_mp.log.20261214", "games_mp.log"},
         "games_mp.log.20261314#?games_mp.log games_mp.log.20261214#?games_mp.log games_mp.log"},
        {{"x.log-2", "x.log.7"}, "x.log-2#?x.log x.log.7#?x.log"},
        // Names of other logs.
        {{"cod2-server-3", "server-2.log", "20261214.log"}, "cod2-server-3 server-2.log 20261214.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(Order(c.names), c.order);

    TestApp t;
    OrderLogPieces(*t, {"games_mp.log", "games_mp.log-14122026", "games_mp.log-20261214"});
    const std::string console = t.file("Console.txt");
    EXPECT_NE(console.find("The log games_mp.log-14122026 is a piece of games_mp.log whose place among that log's "
                              "pieces cannot be told from their names"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("The log games_mp.log-20261214 is a piece"), std::string::npos) << console;
    EXPECT_EQ(console.find("The log games_mp.log is"), std::string::npos) << console;
}

// The round a log goes on with: the piece before it, else its own (by its first line), else its place's (not for a
// numbered piece, nor a moved file). A log that begins inside a line keeps the unfinished line the round ends with;
// one that begins with a whole line does not.
TEST(LogPieces, ALogGoesOnWithThePieceBeforeItDownToTheLineItWasCutIn) {
    TestApp t;
    t->frmMain.tag = "Robust";
    const std::string place = OpenRoundKey("local", "/srv/game/games_mp.log");
    const std::string placeRound = "InitGame: \\mapname\\a\n  0:05 K;x\n  0:06 K;";
    const std::string piece = "InitGame: \\mapname\\b\n  0:0";
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", place, placeRound));
    LogOpening inLine, atLine;
    inLine.insideRound = atLine.insideRound = inLine.insideLine = true;

    const struct {
        const LogOpening* opening;
        const std::string* before;
        bool numbered;
        std::string want;
    } cases[] = {
        {&inLine, nullptr, false, placeRound},
        {&atLine, nullptr, false, "InitGame: \\mapname\\a\n  0:05 K;x\n"},
        {&inLine, &piece, false, piece},
        {&atLine, &piece, true, "InitGame: \\mapname\\b\n"},
        {&inLine, nullptr, true, ""},
    };
    for (const auto& c : cases) {
        LogPlace where{place, ""};
        where.pieceBefore = c.before;
        where.numbered = c.numbered;
        EXPECT_EQ(RoundToGoOnWith(*t, *c.opening, where).text, c.want);
    }
    const std::string empty;
    LogPlace after{place, ""};
    after.pieceBefore = &empty;   // the piece before it was not counted: its place's round
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, after).text, placeRound);
    EXPECT_EQ(RoundToGoOnWith(*t, LogOpening{}, LogPlace{place, ""}).text, "");
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, LogPlace{place, "/srv/game/.moved"}).text, "");
    const std::string crRound = "InitGame: \\mapname\\a\r\n  0:05 K;x\r";
    EXPECT_EQ(RoundToGoOnWith(*t, atLine, LogPlace{"", "", &crRound}).text, crRound + "\n");
}

// A log that a rotation copied and cut holds nothing counted when a run counts the copy before it: it awaits the
// round the copy ended inside, whatever becomes of the copy (moved aside, deleted), so the bytes its server writes
// next go on with that round, also once a later rotation has copied them into the oldest piece of the set. A log
// counted at the place since has a round of its own: no piece goes on with that.
TEST(LogPieces, ALogCutToNothingAwaitsTheRoundOfThePieceBeforeIt) {
    TestApp t;
    t->frmMain.tag = "Robust";
    const std::string dir = "/srv/game/";
    const auto key = [&](const std::string& name) { return OpenRoundKey("local", dir + name); };
    const std::string copyEnd = "InitGame: \\mapname\\b\n  0:0", harbor = "InitGame: \\mapname\\h\n";
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", key("games_mp.log"), harbor));   // a map counted before,
    ASSERT_TRUE(NoteRoundMovedTo(*t, key("games_mp.log"), dir + ".harbor"));      // its log moved aside

    const std::vector<LogPiece> order = OrderLogPieces({"games_mp.log", "games_mp.log.1", "games_mp.log.2",
                                                        "games_mp.log.4"});
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(order[0].oldest);   // games_mp.log.4
    for (size_t i = 1; i < order.size(); ++i) EXPECT_FALSE(order[i].oldest) << order[i].name;
    EXPECT_EQ(LogOfPiece(dir + "games_mp.log.12"), dir + "games_mp.log");
    EXPECT_EQ(LogOfPiece(key("games_mp.log.1")), key("games_mp.log"));
    EXPECT_EQ(LogOfPiece(dir + "games_mp.log"), "");

    LogPlace log{key("games_mp.log"), ""};
    log.pieceBefore = &copyEnd;
    NoteLogWithoutRounds(*t, "games_mp.log", dir + "games_mp.log", false, log);
    EXPECT_EQ(RoundAwaitedAt(*t, key("games_mp.log")), copyEnd);
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", key("games_mp.log"), harbor + "  0:05 K;x\n", dir + ".harbor"));
    EXPECT_EQ(RoundAwaitedAt(*t, key("games_mp.log")), copyEnd);   // the moved log read again
    LogOpening inLine;
    inLine.insideRound = inLine.insideLine = true;
    log.pieceBefore = nullptr;
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, log).text, copyEnd);
    LogPlace oldest{key("games_mp.log.2"), ""}, later = oldest, moved{key("games_mp.log.2"), dir + ".moved"};
    oldest.numbered = later.numbered = moved.numbered = oldest.oldest = moved.oldest = true;
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, oldest).text, copyEnd);
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, later).text, "");   // after a missing piece
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, moved).text, "");

    // Neither a numbered piece nor a moved file awaits anything; a log counted at the place ends the wait.
    for (LogPlace other : {later, moved}) {
        other.pieceBefore = &harbor;
        NoteLogWithoutRounds(*t, "x", dir + "x", false, other);
        EXPECT_EQ(RoundAwaitedAt(*t, other.key), "");
    }
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", key("games_mp.log"), "InitGame: \\mapname\\c\n"));
    EXPECT_EQ(RoundAwaitedAt(*t, key("games_mp.log")), "");
    EXPECT_EQ(RoundToGoOnWith(*t, inLine, oldest).text, "");
}

} // namespace
} // namespace hm::test
