// Pieces of one log: a rotation's numbered or dated copies, compressed or not, are counted in the order they were
// written; a name that is not a piece of the set does not unorder it.
#include "app/logpieces.h"

#include <gtest/gtest.h>

#include "support/testing.h"

namespace hm::test {
namespace {

std::string Order(const std::vector<std::string>& names) {
    std::string text;
    for (const LogPiece& p : OrderLogPieces(names))
        text += (text.empty() ? "" : " ") + p.name + (p.orderUnknown ? "?" + p.log : "");
    return text;
}

// A set stands where its first name stood: pieces named by a day oldest first, then numbered pieces highest number
// first (compressed ones among them by their number), then the log itself; other names keep their order.
TEST(LogPieces, ARotatedSetIsCountedInTheOrderItWasWritten) {
    const struct {
        std::vector<std::string> names;
        const char* order;
    } cases[] = {
        {{"games_mp.log", "games_mp.log.1", "games_mp.log.2"}, "games_mp.log.2 games_mp.log.1 games_mp.log"},
        {{"a.log", "games_mp.log", "games_mp.log.1", "z.log"}, "a.log games_mp.log.1 games_mp.log z.log"},
        {{"games_mp.log", "games_mp.log.1", "games_mp.log.3"}, "games_mp.log.3 games_mp.log.1 games_mp.log"},
        {{"games_mp.log.1", "games_mp.log.10", "games_mp.log.2"}, "games_mp.log.10 games_mp.log.2 games_mp.log.1"},
        {{"games_mp.log", "games_mp.log.0"}, "games_mp.log.0 games_mp.log"},
        {{"games_mp.log", "games_mp.log.old", "server.log"}, "games_mp.log games_mp.log.old server.log"},
        {{"games_mp.log", "games_mp.log.1", "games_mp.log.2.gz", "games_mp.log.3.gz"},
         "games_mp.log.3.gz games_mp.log.2.gz games_mp.log.1 games_mp.log"},
        {{"games_mp.log", "games_mp.log-20261214.gz", "games_mp.log-20261213.gz"},
         "games_mp.log-20261213.gz games_mp.log-20261214.gz games_mp.log"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Order(c.names), c.order);
}

// Pieces named by their day (logrotate's `dateext`, a time perhaps after it) are counted oldest first; a day
// beside numbered pieces (a day's log kept by hand, or left by an earlier dated rule) is counted first, on its own,
// and the numbered pieces stay in their order; a name whose place cannot be told is counted on its own, said.
TEST(LogPieces, PiecesNamedByTheirDayAndStrayDays) {
    const struct {
        std::vector<std::string> names;
        const char* order;
    } cases[] = {
        {{"games_mp.log", "games_mp.log-20261214", "games_mp.log-20261212", "games_mp.log-20261213"},
         "games_mp.log-20261212 games_mp.log-20261213 games_mp.log-20261214 games_mp.log"},
        {{"g.log-2026121409", "g.log-2026121323", "g.log-2026-12-13_2200", "g.log_20261213"},
         "g.log_20261213 g.log-2026-12-13_2200 g.log-2026121323 g.log-2026121409"},
        {{"mp-2", "mp-2.20261214"}, "mp-2.20261214 mp-2"},
        // A stray day beside numbered pieces.
        {{"games_mp.log", "games_mp.log.1", "games_mp.log.2", "games_mp.log.20261216"},
         "games_mp.log.20261216 games_mp.log.2 games_mp.log.1 games_mp.log"},
        // Places the names do not tell.
        {{"games_mp.log", "games_mp.log-15122026", "games_mp.log.1"},
         "games_mp.log.1 games_mp.log games_mp.log-15122026?games_mp.log"},
        {{"x.log.1", "x.log.01", "x.log"}, "x.log.1 x.log x.log.01?x.log"},
        {{"cod2-server-3", "server-2.log", "20261214.log"}, "cod2-server-3 server-2.log 20261214.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(Order(c.names), c.order);

    TestApp t;
    OrderLogPieces(*t, {"games_mp.log", "games_mp.log-14122026", "games_mp.log.1"});
    const std::string console = t.file("Console.txt");
    EXPECT_NE(console.find("The log games_mp.log-14122026 is a piece of games_mp.log whose place among that log's "
                           "pieces cannot be told from its name"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("The log games_mp.log.1 is"), std::string::npos) << console;
}

TEST(LogPieces, TheLogAPieceWasRotatedFrom) {
    EXPECT_EQ(LogOfPiece("/srv/game/games_mp.log.12"), "/srv/game/games_mp.log");
    EXPECT_EQ(LogOfPiece("games_mp.log.2.gz"), "games_mp.log");
    EXPECT_EQ(LogOfPiece("games_mp.log-20261214.gz"), "games_mp.log");
    EXPECT_EQ(LogOfPiece("/srv/game/games_mp.log"), "");
}

} // namespace
} // namespace hm::test
