// The stream of a game server's log: a log that begins inside a map goes on only with the round its stream's order
// puts right before it (the newest log, read to its end just before it in the same job; for the log itself, a
// rotated piece an earlier job read; a log an earlier job moved aside from its name); a round is continued once;
// the same log (grown, copied, moved) goes on as it did the first time; a log without a whole line joins the
// round's unfinished line; a piece in a folder two logs' entries reach belongs to the one its first bytes tell.
#include "app/logstream.h"

#include <gtest/gtest.h>

#include <set>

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
    StreamsRead job;
    LogPlace place{StreamOf("local", "/srv/game/games_mp.log"), false, &job};
    void SetUp() override { t->frmMain.tag = "Robust"; }
    // A log of the stream with its text: the round it goes on with.
    Continuation GoOn(const std::string& name, const std::string& text) {
        WriteFile(t.dir / name, text);
        return RoundToGoOnWith(*t, OpeningOfLog((t.dir / name).string()), (t.dir / name).string(), place);
    }
    // A log read for counting (`live`: under its own name, still written): the round it went on with, noted with
    // the round it ends inside (its lead-in and its text, up to its last round start).
    Continuation Count(const std::string& name, const std::string& text, bool live = false) {
        place.live = live;
        const Continuation went = GoOn(name, text);
        const std::string whole = went.text + text;
        const size_t start = whole.rfind("InitGame:");
        const std::string last = start == std::string::npos ? whole : whole.substr(whole.rfind('\n', start) + 1);
        EXPECT_TRUE(went.fragment ? NoteFragment(*t, place, (t.dir / name).string(), went)
                                  : NoteCountedLog(*t, place, static_cast<long long>(text.size()), went, last))
            << t.file("Console.txt");
        return went;
    }
    void NewJob() { job = {}; }
};

// In one job: a piece read to its end, then the log cut from it; the same log grown goes on with the same round;
// the log after it goes on with its end (an older log read again between them changes nothing), never with a round
// continued before, nor after a log whose place is not known; another stream's log with none.
TEST_F(Stream, ALogGoesOnWithThePieceReadJustBeforeIt) {
    const std::string first = kInit + Kill("0:05", "Alice") + "  0:06 K;2222;1;;Bob;11";
    Count("a.1", first);
    const std::string rest = "11;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n" + Kill("0:07", "Alice");
    const Continuation c = Count("a", rest, true);
    EXPECT_EQ(c.text, first);
    EXPECT_FALSE(c.fixed);

    NewJob();
    const Continuation again = Count("a-grown", rest + Kill("0:08", "Alice"), true);
    EXPECT_EQ(again.text, first);
    EXPECT_TRUE(again.fixed);
    // Counted again (a copy, or a log without a kill line of its own), an older log never takes the newest's place.
    EXPECT_TRUE(Count("a.1-copy", first).fixed);
    EXPECT_EQ(GoOn("b", Kill("0:09", "Carl")).text, first + rest + Kill("0:08", "Alice"));
    // A log whose place is not known read since: no log goes on from the newest.
    NoteUnplacedLog(place);
    EXPECT_EQ(GoOn("b", Kill("0:09", "Carl")).text, "");

    place.stream = StreamOf("local", "/srv/other/games_mp.log");
    EXPECT_EQ(GoOn("d", Kill("0:09", "Carl")).text, "");
}

// Across jobs: no log an earlier job read leads the piece the next job reads first (the rotation may have removed
// unread what came between), a rotated piece read to its end included, though such a piece leads the log itself;
// a log the program moved aside from its name does, once, unless its round ended (a server that held it wrote its
// map to the end into it, and began its next log with the next map).
TEST_F(Stream, AcrossJobsAPieceLeadsOnlyTheLogItselfAndAMovedLogLeadsTheNextLog) {
    Count("live", kInit + Kill("0:05", "Alice"), true);
    NewJob();
    EXPECT_EQ(GoOn("next", Kill("0:09", "Alice")).text, "");
    Count("piece", kInit + Kill("0:05", "Alice") + Kill("0:06", "Alice"));
    NewJob();
    EXPECT_EQ(GoOn("after", Kill("0:07", "Alice")).text, "");
    place.live = true;   // the log itself: every rotation since would have left a piece, read first
    EXPECT_EQ(GoOn("after", Kill("0:07", "Alice")).text, kInit + Kill("0:05", "Alice") + Kill("0:06", "Alice"));

    const std::string moved = kInit + Kill("1:05", "Bob");
    Count("moved", moved, true);
    NoteMovedAside(*t, place, (t.dir / "moved").string());
    NewJob();
    const Continuation c = Count("after-move", Kill("1:07", "Bob"), true);
    EXPECT_EQ(c.text, moved);
    NewJob();
    EXPECT_EQ(GoOn("another", Kill("1:08", "Bob")).text, "");   // the live log's end, not the moved one's again

    Count("held", kInit + Kill("2:05", "Carl"), true);
    NoteMovedAside(*t, place, (t.dir / "held").string());
    NewJob();
    Count("held", kInit + Kill("2:05", "Carl") + "  2:06 ShutdownGame:\n  2:06 ------\n");   // written to its end
    EXPECT_EQ(GoOn("after-held", Kill("2:09", "Carl")).text, "");
}

// Another file known as a log that a file of the same job was known as is another log with the same first bytes
// (a server that wrote the same lines again after a restart); the same file read again by the job is still that log.
TEST_F(Stream, AnotherFileOfTheJobKnownAsTheSameLogIsAnotherLog) {
    const std::string first = kInit + Kill("0:05", "Alice");
    Count("a", first);
    NewJob();
    EXPECT_TRUE(Count("a-grown", first + Kill("0:06", "Alice")).fixed);
    EXPECT_FALSE(GoOn("other", first + Kill("0:09", "Carl")).fixed);
    place.again = true;
    EXPECT_TRUE(GoOn("a-grown", first + Kill("0:06", "Alice") + Kill("0:07", "Alice")).fixed);
}

// A log whose file this program deleted, known again by its first bytes after a newer log the job read, is another
// log (a restarted server wrote the same lines again) and goes on with that newer log; read before any newer log of
// the job (a copy the rotation made before the deletion), it is still the deleted log.
TEST_F(Stream, ADeletedLogKnownAgainAfterANewerLogIsAnotherLog) {
    const std::string cut = "ead\n  0:08 ShutdownGame:\n";   // a kill line's end, then its map's end
    const auto map = [&](const std::string& killer) {
        return kInit + Kill("0:05", killer) + "  0:07 K;2222;1;;Bob;1111;0;;" + killer +
               ";kar98k_mp;135;MOD_RIFLE_BULLET;h";
    };
    Count("x.1", map("Alice"));
    EXPECT_FALSE(Count("x", cut, true).fixed);
    ASSERT_EQ(job.last.size(), 1u);
    NoteDeletedLog(*t, place, job.last.begin()->second);
    WriteNotesLeft(job);   // the job's end: the note is on the disk for the next job

    NewJob();
    const Continuation copy = GoOn("x-copy", cut);
    EXPECT_TRUE(copy.fixed);
    EXPECT_FALSE(copy.another);
    NewJob();
    Count("y.1", map("Carl"));
    const Continuation again = GoOn("y", cut);
    EXPECT_FALSE(again.fixed);
    EXPECT_TRUE(again.another);
    EXPECT_NE(again.text.find("Carl;kar98k_mp;135;MOD_RIFLE_BULLET;h"), std::string::npos) << again.text;
}

// A log that begins with a map's start, placed by the day in its name right after a log the job read that ends inside
// a map at a later time: the server restarted, or the days lie (a clock set back). The log after it in the job goes
// on with no round. Not for a numbered piece, nor after a round that reached its map's end, nor at a later time.
TEST_F(Stream, ADatedPieceThatBeginsAMapBeforeTheLastTimeLeadsNothing) {
    const std::string ended = kInit + Kill("0:09", "Alice") + "  0:10 ShutdownGame:\n";
    const std::string later = "  0:20 InitGame: \\mapname\\mp_carentan\n" + Kill("0:25", "Carl");
    const struct {
        const char* name;
        bool dated;
        std::string before, log;
        bool doubtful;
    } cases[] = {
        {"dated, earlier time", true, kInit + Kill("0:09", "Alice"), kInit + Kill("0:05", "Bob"), true},
        {"numbered", false, kInit + Kill("0:09", "Alice"), kInit + Kill("0:05", "Bob"), false},
        {"after the map's end", true, ended, kInit + Kill("0:05", "Bob"), false},
        {"at a later time", true, kInit + Kill("0:09", "Alice"), later, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(LogStreamsFolder(*t));
        NewJob();
        place.dated = c.dated;
        Count("a-1", c.before);
        EXPECT_EQ(Count("a-2", c.log).orderDoubtful, c.doubtful);
        const Continuation next = GoOn("a", Kill("0:30", "Carl"));
        EXPECT_EQ(next.text.empty(), c.doubtful) << next.text;
    }
}

// The order names the round; what the log holds may still rule it out: a log whose first time stamp is before the
// round's last (the server restarted between them), a log that begins inside a line after a round that ends with a
// whole one, or whose first line the round's unfinished line does not make whole.
TEST_F(Stream, AFitThatFailsRulesTheRoundOut) {
    Count("a", kInit + Kill("5:00", "Alice"));
    EXPECT_EQ(GoOn("early", Kill("4:59", "Alice")).text, "");
    EXPECT_EQ(GoOn("cut", "ead\n" + Kill("5:01", "Alice")).text, "");
    EXPECT_EQ(GoOn("late", Kill("5:00", "Alice")).text, kInit + Kill("5:00", "Alice"));

    NewJob();
    Count("b", kInit + "  6:00 K;2222;1;;Bob;1111;0;;Al");
    EXPECT_EQ(GoOn("wrong", "head\n" + Kill("6:01", "Alice")).text, "");
    EXPECT_EQ(GoOn("right", "ice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n" + Kill("6:01", "Alice")).text,
              kInit + "  6:00 K;2222;1;;Bob;1111;0;;Al");
    // A log that begins with a whole line goes on with the round up to its last whole line.
    EXPECT_EQ(GoOn("whole", Kill("6:02", "Alice")).text, kInit);

    // A round that holds its map's end: only dashes and the next map's start come after it.
    NewJob();
    const std::string ended = kInit + Kill("7:00", "Alice") + "  7:01 ShutdownGame:\r\n  7:01 -------\n  7:0";
    Count("c", ended);
    EXPECT_EQ(GoOn("after-end", Kill("7:02", "Alice")).text, "");
    const Continuation dashes = GoOn("dashes", "1 -----\n  0:00 InitGame: \\mapname\\mp_carentan\n");
    EXPECT_FALSE(dashes.insideRound);
}

// A cut inside a time stamp: the log's first line ("0:05 K;..." after "  1") looks whole by itself, with a stamp
// before the round's last; made whole with the round's unfinished line it is "  10:05 K;...".
TEST_F(Stream, ACutInsideATimeStampIsMadeWhole) {
    const std::string round = kInit + Kill("10:04", "Alice") + "  1";
    Count("a", round);
    EXPECT_EQ(GoOn("b", "0:05 K;2222;1;;Bob;1111;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n" +
                            Kill("10:06", "Alice")).text,
              round);
    EXPECT_EQ(GoOn("c", "0:05 K;2222;1;;Bob\n" + Kill("10:06", "Alice")).text, "");
}

// Pieces without a whole line join the line the round ends inside, also at the stream's start (a cut first line).
TEST_F(Stream, APieceWithoutAWholeLineJoinsTheUnfinishedLine) {
    EXPECT_TRUE(Count("a", "  0:00 Ini").fragment);
    EXPECT_TRUE(Count("b", "tGame: \\map").fragment);
    EXPECT_EQ(Count("c", "name\\mp_toujane\n" + Kill("0:05", "Alice")).text, "  0:00 InitGame: \\map");
    EXPECT_TRUE(Count("d", "  0:06 K;2222;1;;Bob;").fragment);
    EXPECT_EQ(Count("e", "1111;0;;Alice;kar98k_mp;135;MOD_RIFLE_BULLET;head\n").text,
              kInit + Kill("0:05", "Alice") + "  0:06 K;2222;1;;Bob;");
    // Read again, a piece joins nothing twice.
    NewJob();
    EXPECT_TRUE(Count("b-again", "tGame: \\map").fixed);
}

// A log that began inside a map with no round before it was counted from its first "InitGame:": counted again
// (grown, or a copy), it is counted the same way, never behind the round the stream stands in by then.
TEST_F(Stream, ALogCountedWithoutItsStartStaysSo) {
    const std::string lost = Kill("0:05", "Alice") + "  0:06 InitGame: \\mapname\\mp_b\n";
    const Continuation none = Count("lost", lost, true);
    EXPECT_EQ(none.text, "");
    EXPECT_FALSE(none.fixed);
    EXPECT_TRUE(none.insideRound);
    Count("other", kInit + Kill("0:01", "Alice"));
    NewJob();
    const Continuation again = GoOn("lost-grown", lost + Kill("0:07", "Alice"));
    EXPECT_EQ(again.text, "");
    EXPECT_TRUE(again.fixed);
}

// The record's folder holds the record and the rounds its lines name: an older log read again leaves no round of
// its own there; a round a line names that is gone (removed by hand) is written again when its log is read again.
TEST_F(Stream, TheRecordKeepsTheRoundsItNamesAndNoOther) {
    const auto files = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(LogStreamsFolder(*t))) names.insert(e.path().filename().string());
        return names;
    };
    const std::string first = kInit + Kill("0:05", "Alice");
    Count("a", first);
    const std::set<std::string> afterA = files();   // the record and the round a ends inside
    Count("b", Kill("0:06", "Alice"));
    const std::set<std::string> kept = files();
    ASSERT_EQ(kept.size(), afterA.size() + 1);
    NewJob();
    const Continuation again = GoOn("a", first);
    EXPECT_TRUE(NoteCountedLog(*t, place, static_cast<long long>(first.size()), again, "  0:00 InitGame: \\other\n"));
    EXPECT_EQ(files(), kept);

    for (const std::string& name : kept)
        if (!afterA.count(name)) fs::remove(fs::path(LogStreamsFolder(*t)) / name);
    NewJob();
    Count("b", Kill("0:06", "Alice"));
    EXPECT_EQ(files(), kept);
}

// A piece of a log in one folder, read from another (olddir): the log's stream. Where two folders the entries reach
// may hold the log, the one whose stream knows the piece by its first bytes (a copy of a log counted there, plain or
// compressed); none where no stream or both know it.
TEST_F(Stream, APieceBelongsToTheStreamOfTheFolderItWasCutIn) {
    const std::string none = (t.dir / "none").string();
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/a/games_mp.log.1", none, true, {"/srv/a/", "/srv/b/"}), "/srv/a/");
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/old/games_mp.log.1", none, false, {"/srv/", "/srv/old/"}), "/srv/");
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/c/games_mp.log.1", none, false, {}), "/srv/c/");
    EXPECT_NE(StreamOf("local", "/srv/a/games_mp.log"), StreamOf("local", "/srv/b/games_mp.log"));
    EXPECT_EQ(StreamOf("local", "/srv/a/games_mp.log"), StreamOf("local", "/srv/old/games_mp.log.2.gz", "/srv/a/"));

    const std::vector<std::string> two{"/srv/a/", "/srv/b/"};
    const std::string counted = kInit + Kill("0:05", "Alice");
    place.stream = StreamOf("local", "/srv/b/games_mp.log");
    Count("b-live", counted, true);
    WriteFile(t.dir / "new", kInit + Kill("3:00", "Carl"));
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/b/old/games_mp.log.1", (t.dir / "new").string(), false, two), "");
    WriteFile(t.dir / "copy", counted + Kill("0:06", "Alice"));
    WriteGzip(t.dir / "copy.gz", counted + Kill("0:06", "Alice"));
    const auto folderOf = [&](const std::string& path, const char* file) {
        return FolderOfPiece(*t, "local", path, (t.dir / file).string(), false, two);
    };
    EXPECT_EQ(folderOf("/srv/b/old/games_mp.log.2", "copy"), "/srv/b/");
    EXPECT_EQ(folderOf("/srv/b/old/games_mp.log.1", "new"), "");
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/z/games_mp.log.3.gz", (t.dir / "copy.gz").string(), false, two),
              "/srv/b/");
    // Both streams know it (two servers' logs that begin alike): none; nor where the bytes known are few (a dash
    // line and a map's start, as any server's log may begin).
    place.stream = StreamOf("local", "/srv/a/games_mp.log");
    Count("a-live", counted, true);
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/y/games_mp.log.1", (t.dir / "copy").string(), false, two), "");
    const std::string few = "  0:00 ------\n" + kInit;
    place.stream = StreamOf("local", "/srv/b/games_mp.log");
    Count("b-short", few, true);
    WriteFile(t.dir / "alike", few + Kill("0:01", "Dan"));
    EXPECT_EQ(FolderOfPiece(*t, "local", "/srv/x/games_mp.log.1", (t.dir / "alike").string(), false, two), "");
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

} // namespace
} // namespace hm::test
