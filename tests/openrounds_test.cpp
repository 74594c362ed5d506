// The record of the rounds that counted logs ended inside: per profile, a log's own round before its place's, the
// newest kept, as read (with the unfinished line a round ends with).
#include "app/openrounds.h"

#include <gtest/gtest.h>

#include "support/testing.h"

namespace hm::test {
namespace {

LogRecord FirstLine(const std::string& line) {
    LogRecorder recorder;
    recorder.Add(line.data(), line.size());
    return recorder.Record();
}

const std::string kPlace = OpenRoundKey("local", "/srv/game/games_mp.log");
const std::string kRound = "InitGame: \\mapname\\mp_toujane\n  0:05 K;x\n";

// A log's own round is found by its first line wherever it lies now (moved aside, copied); a log without one goes
// on with the round its place ended inside; each profile has its record.
TEST(OpenRounds, ALogGoesOnWithItsOwnRoundElseWithItsPlaces) {
    TestApp t;
    t->frmMain.tag = "All time";
    const LogRecord moved = FirstLine("  0:06 K;y\n"), fresh = FirstLine("  0:09 K;z\n");
    ASSERT_TRUE(NoteOpenRounds(*t, &moved, kRound, kPlace, kRound + "  0:06 K;y\n"));

    const ContinuedRound own = RoundContinuedBy(*t, moved, "");
    EXPECT_EQ(own.text, kRound);
    EXPECT_TRUE(own.fixed);
    const ContinuedRound next = RoundContinuedBy(*t, fresh, kPlace);
    EXPECT_EQ(next.text, kRound + "  0:06 K;y\n");
    EXPECT_FALSE(next.fixed);
    EXPECT_EQ(RoundContinuedBy(*t, fresh, "").text, "");   // a moved file goes on with its own round only
    EXPECT_EQ(RoundContinuedBy(*t, fresh, OpenRoundKey("local", "/srv/other/games_mp.log")).text, "");

    t->frmMain.tag = "Monthly";
    EXPECT_EQ(RoundContinuedBy(*t, moved, kPlace).text, "");
    EXPECT_EQ(RoundContinuedBy(*t, fresh, kPlace).text, "");
}

// A round is kept as it was read, an unfinished last line too; the place keeps the latest round, and the oldest logs' rounds go once there are
// more than 256, their files with them.
TEST(OpenRounds, ThePlaceKeepsItsLatestRoundAndTheOldestLogsGo) {
    TestApp t;
    t->frmMain.tag = "Robust";
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, "InitGame: \\mapname\\a\n  0:05 K;x"));
    EXPECT_EQ(RoundContinuedBy(*t, FirstLine("x"), kPlace).text, "InitGame: \\mapname\\a\n  0:05 K;x");
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, kRound));
    EXPECT_EQ(RoundContinuedBy(*t, FirstLine("x"), kPlace).text, kRound);

    for (int i = 0; i < 300; ++i) {
        const LogRecord first = FirstLine(std::to_string(i));
        ASSERT_TRUE(NoteOpenRounds(*t, &first, kRound + std::to_string(i) + "\n", "", ""));
    }
    EXPECT_EQ(RoundContinuedBy(*t, FirstLine("43"), "").text, "");
    EXPECT_EQ(RoundContinuedBy(*t, FirstLine("44"), "").text, kRound + "44\n");
    EXPECT_EQ(RoundContinuedBy(*t, FirstLine("299"), "").text, kRound + "299\n");
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(OpenRoundsFolder(*t))) files += e.is_regular_file();
    EXPECT_LE(files, 256u + 1u + 1u);   // the logs' rounds, the place's, the index
}

// Beyond the newest 16 logs, the oldest rounds go while the rounds take more than 64 MB.
TEST(OpenRounds, TheLogsRoundsStayWithinTheirSpace) {
    TestApp t;
    t->frmMain.tag = "Robust";
    const std::string kills(4 << 20, 'k');   // a long map: 4 MB before each log began
    for (int i = 0; i < 17; ++i) {
        const LogRecord first = FirstLine(std::to_string(i));
        ASSERT_TRUE(NoteOpenRounds(*t, &first, kRound + kills + std::to_string(i) + "\n", "", ""));
    }
    EXPECT_EQ(RoundContinuedBy(*t, FirstLine("0"), "").text, "");
    EXPECT_FALSE(RoundContinuedBy(*t, FirstLine("1"), "").text.empty());
    EXPECT_FALSE(RoundContinuedBy(*t, FirstLine("16"), "").text.empty());
}

// The log at a place moved aside is still the place's latest log: what is counted of the moved file ends the
// place's round, until a log is counted at the place again; a moved file older than that leaves the round alone.
TEST(OpenRounds, AMovedLogEndsItsPlacesRoundWhileItIsTheLatest) {
    TestApp t;
    t->frmMain.tag = "Robust";
    const auto placeRound = [&] { return RoundContinuedBy(*t, FirstLine("new"), kPlace).text; };
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, kRound));
    ASSERT_TRUE(NoteRoundMovedTo(*t, kPlace, "/srv/game/.moved-1"));
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, kRound + "  0:06 K;y\n", "/srv/game/.moved-1"));
    EXPECT_EQ(placeRound(), kRound + "  0:06 K;y\n");

    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, "InitGame: \\mapname\\b\n"));   // the next log, at the place
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, kRound + "  0:07 K;w\n", "/srv/game/.moved-1"));
    EXPECT_EQ(placeRound(), "InitGame: \\mapname\\b\n");
    ASSERT_TRUE(NoteRoundMovedTo(*t, kPlace, "/srv/game/.moved-2"));
    ASSERT_TRUE(NoteOpenRounds(*t, nullptr, "", kPlace, kRound + "  0:08 K;v\n", "/srv/game/.moved-1"));
    EXPECT_EQ(placeRound(), "InitGame: \\mapname\\b\n");
}

} // namespace
} // namespace hm::test
