// What a log is recognized by (its print), and how a log stands to the logs counted before: the same, grown, the
// first part of one, one changed after its first kill line, or a new log that begins with the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/textutil.h"
#include "logparse/logprint.h"
#include "store/countedlogs.h"
#include "store/db.h"
#include "support/testing.h"

namespace hm::test {
namespace {

std::string Kill(int round, int k, const std::string& killer = "Alice") {
    return "  " + std::to_string(round) + ":" + std::to_string(10 + k) + " K;2222;1;;Bob;1111;0;;" + killer +
           ";kar98k_mp;135;MOD_HEAD_SHOT;head\n";
}

// A log of `rounds` rounds of 30 kills each (about 2,400 bytes a round), with lines that only look like events:
// a chat line that holds "K;" after the time stamp's place, and a line of ten bytes.
std::string Log(int rounds, const std::string& killer = "Alice") {
    std::string log = "  0:00 ------------------------------------------------------------\n";
    for (int r = 0; r < rounds; ++r) {
        log += "  " + std::to_string(r) + ":00 InitGame: \\g_gametype\\dm\\mapname\\mp_toujane\\sv_hostname\\Here\n";
        log += "  " + std::to_string(r) + ":01 J;1111;0;" + killer + "\n  0:01 xyz\n";
        log += "  " + std::to_string(r) + ":02 say;1111;0;" + killer + ";K; is no kill here\n";
        for (int k = 0; k < 30; ++k) log += Kill(r, k, killer);
        log += "  " + std::to_string(r) + ":59 ShutdownGame:\n";
    }
    return log;
}

LogRecord RecordOf(std::string_view bytes) {
    LogRecorder recorder;
    recorder.Add(bytes.data(), bytes.size());
    return recorder.Record();
}

// The print of the bytes, given to the printer in pieces of `piece` bytes.
LogPrint PrintOf(std::string_view bytes, size_t piece = std::numeric_limits<size_t>::max(),
                 std::vector<long long> recordAt = {}, LogPrinter::MarksFound marksFound = nullptr) {
    LogPrinter printer(std::move(recordAt), std::move(marksFound));
    for (size_t at = 0; at < bytes.size(); at += std::min(piece, bytes.size() - at))
        printer.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    return printer.Finish();
}

void ExpectSamePrint(const LogPrint& got, const LogPrint& want) {
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.lead, want.lead);
    EXPECT_EQ(got.firstEvent, want.firstEvent);
    EXPECT_EQ(got.points, want.points);
    EXPECT_EQ(got.prefixes, want.prefixes);
}

TEST(LogPrint, TheSameHoweverTheBytesAreCut) {
    const std::string log = Log(40);
    ASSERT_GT(log.size(), 5 * static_cast<size_t>(kLogPointStep));
    const size_t lead = log.find("  0:10 K;"), firstEvent = log.find('\n', lead) + 1;
    // Sizes asked for before the read, at the lead and at the end of the first kill line: inside the first kill
    // line's head, at points, past the end.
    const std::vector<long long> before = {0, 5, static_cast<long long>(lead) + 4, kLogPointStep, 40'000, 10'000'000};
    auto atMarks = [&](const LogPrint& soFar) {
        EXPECT_EQ(soFar.lead, RecordOf(std::string_view(log).substr(0, lead)));
        if (soFar.firstEvent) {
            EXPECT_EQ(*soFar.firstEvent, RecordOf(std::string_view(log).substr(0, firstEvent)));
            return std::vector<long long>{static_cast<long long>(firstEvent), static_cast<long long>(firstEvent) + 1,
                                          70'000};
        }
        return std::vector<long long>{3, static_cast<long long>(lead), static_cast<long long>(lead) + 2,
                                      2 * kLogPointStep + 1, 60'000, static_cast<long long>(log.size())};
    };
    const LogPrint whole = PrintOf(log, log.size(), before, atMarks);
    EXPECT_EQ(whole.record, RecordOf(log));
    ASSERT_EQ(whole.points.size(), log.size() / kLogPointStep);
    for (size_t i = 0; i < whole.points.size(); ++i) {
        LogRecorder part;
        part.Add(log.data(), (i + 1) * kLogPointStep);
        EXPECT_EQ(whole.points[i], part.Point()) << i;
    }
    std::vector<LogRecord> asked;
    for (long long size : {5LL, static_cast<long long>(lead), static_cast<long long>(lead) + 2,
                           static_cast<long long>(lead) + 4, static_cast<long long>(firstEvent),
                           static_cast<long long>(firstEvent) + 1, kLogPointStep, 2 * kLogPointStep + 1, 40'000LL,
                           60'000LL, 70'000LL, static_cast<long long>(log.size())})
        asked.push_back(RecordOf(std::string_view(log).substr(0, static_cast<size_t>(size))));
    EXPECT_EQ(whole.prefixes, asked);
    for (size_t piece : {1, 2, 3, 7, 10, 11, 12, 13, 4096, 16384, 16385}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ExpectSamePrint(PrintOf(log, piece, before, atMarks), whole);
    }
}

TEST(LogPrint, ItsLeadEndsWhereItsFirstKillOrObjectiveLineBegins) {
    const std::string init = "  0:00 InitGame: \\g_gametype\\dm\\mapname\\mp_toujane\n";
    const std::string kill = "  0:05 K;2222;1;;Bob;1111;0;;Alice;kar98k_mp;135;MOD_HEAD_SHOT;head\n";
    const std::string action = "  0:05 A;1111;0;axis;Alice;bomb_plant\n";
    const std::string chat = "  0:03 say;1111;0;Alice;K;A; in a chat line\n";
    struct Case {
        const char* name;
        std::string text;
        std::optional<size_t> lead, firstEvent;   // sizes
    };
    const std::string before = init + "  0:01 J;1111;0;Alice\n" + chat + "  0:04 xyz\n";
    const std::vector<Case> cases = {
        {"a kill line", before + kill + kill, before.size(), before.size() + kill.size()},
        {"an objective line", before + action + kill, before.size(), before.size() + action.size()},
        {"CR LF line ends", ReplaceAll(init + kill, "\n", "\r\n"), init.size() + 1, init.size() + kill.size() + 2},
        {"the log ends inside the line, past its \"K;\"", before + kill.substr(0, 10), before.size(), std::nullopt},
        {"the log ends before its \"K;\"", before + kill.substr(0, 8), std::nullopt, std::nullopt},
        {"a short last line", before + "  0:05 K;", before.size(), std::nullopt},
        {"no kill or objective line", before + "  0:05 ShutdownGame:\n", std::nullopt, std::nullopt},
        {"a kill line first", kill + init, 0, kill.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t piece : {1, 5, 100000}) {
            const LogPrint p = PrintOf(c.text, piece);
            const std::string_view text = c.text;
            EXPECT_EQ(p.lead, c.lead ? std::optional(RecordOf(text.substr(0, *c.lead))) : std::nullopt);
            EXPECT_EQ(p.firstEvent,
                      c.firstEvent ? std::optional(RecordOf(text.substr(0, *c.firstEvent))) : std::nullopt);
        }
    }
}

// ---- a log against a counted one ----

// The counted log of the bytes, as RecordCountedLog keeps it.
MarkedLog Counted(std::string_view bytes) {
    const LogPrint p = PrintOf(bytes);
    return MarkedLog{7, CountedLog{p.record, LeftOutPlayers{}}, "games_mp.log", *p.lead, p.firstEvent, p.points};
}

// How the bytes stand to the counted log: read as the job reads them, the counted log's end asked for.
CountedMatch Match(std::string_view bytes, const MarkedLog& counted) {
    const LogPrint p = PrintOf(bytes, 65536, {},
                               [&](const LogPrint&) { return std::vector<long long>{counted.counted.record.size}; });
    if (!p.lead || *p.lead != counted.lead) return CountedMatch{};   // another lead: never a candidate
    return MatchCountedLog(p, counted);
}

std::string ChangedAt(std::string text, size_t at, char to = '#') {
    text[at] = to;
    return text;
}

TEST(CountedMatch, ALogAgainstACountedOne) {
    const std::string log = Log(40);
    const MarkedLog counted = Counted(log);
    const size_t lead = counted.lead.size, firstEvent = counted.firstEvent->size;
    const size_t step = kLogPointStep, last = log.size() - 1;
    const size_t middle = log.size() / 2, lateKill = log.rfind(" K;") + 10;
    const std::string carl = Log(40, "Carl");
    struct Case {
        std::string name;
        std::string text;
        CountedAs as;
        std::optional<size_t> changed = std::nullopt;   // the byte changed (from 0)
    };
    const std::vector<Case> cases = {
        {"the same bytes", log, CountedAs::Same},
        {"grown", log + Kill(99, 1), CountedAs::Grown},
        {"grown by one byte", log + " ", CountedAs::Grown},
        {"cut inside the first kill line", log.substr(0, lead + 12), CountedAs::Part},
        {"cut after the first kill line", log.substr(0, firstEvent), CountedAs::Part},
        {"cut before the first point", log.substr(0, step - 100), CountedAs::Part},
        {"cut at a point", log.substr(0, 2 * step), CountedAs::Part},
        {"cut inside a line past points", log.substr(0, middle), CountedAs::Part},
        {"all but the last byte", log.substr(0, last), CountedAs::Part},
        {"changed after the first kill line", ChangedAt(log, firstEvent + 3), CountedAs::Changed, firstEvent + 3},
        {"changed in the middle", ChangedAt(log, middle), CountedAs::Changed, middle},
        {"changed at the byte before a point", ChangedAt(log, 3 * step - 1), CountedAs::Changed, 3 * step - 1},
        {"changed at a point's first byte", ChangedAt(log, 3 * step), CountedAs::Changed, 3 * step},
        {"changed in the last kill line", ChangedAt(log, lateKill), CountedAs::Changed, lateKill},
        {"changed in its last byte", ChangedAt(log, last, ' '), CountedAs::Changed, last},
        {"changed, then grown", ChangedAt(log, middle) + Kill(99, 1), CountedAs::Changed, middle},
        {"changed, cut past the next point", ChangedAt(log, middle).substr(0, middle + 2 * step), CountedAs::Changed,
         middle},
        {"a name in the middle made longer",
         log.substr(0, log.find("Alice", middle)) + "Alicia" + log.substr(log.find("Alice", middle) + 5),
         CountedAs::Changed, log.find("Alice", middle) + 4},
        // Within the first kill line, or before the first point past it, only the end can tell.
        {"changed in the first kill line", ChangedAt(log, lead + 20), CountedAs::New},
        {"changed in the first kill line, then cut", ChangedAt(log, lead + 20).substr(0, firstEvent + 5),
         CountedAs::New},
        {"another first kill line", log.substr(0, lead) + Kill(0, 0, "Carl") + log.substr(firstEvent), CountedAs::New},
        {"another log of the same lead", log.substr(0, lead) + carl.substr(carl.find("  0:10 K;")), CountedAs::New},
        {"changed, cut before the next point", ChangedAt(log, 2 * step + 10).substr(0, 3 * step - 1),
         CountedAs::Part},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CountedMatch m = Match(c.text, counted);
        EXPECT_EQ(static_cast<int>(m.as), static_cast<int>(c.as));
        if (c.as == CountedAs::Same || c.as == CountedAs::Grown || c.as == CountedAs::Part) {
            ASSERT_TRUE(m.before);
            EXPECT_EQ(m.before->record, counted.counted.record);
        }
        if (c.as == CountedAs::Same || c.as == CountedAs::Grown) {
            EXPECT_EQ(m.marked, counted.id);
        }
        if (c.changed) {
            // Counted from 1; the bytes before `from` matched.
            EXPECT_LE(m.from, static_cast<long long>(*c.changed) + 1);
            EXPECT_GE(m.to, static_cast<long long>(*c.changed) + 1);
            EXPECT_GT(m.from, static_cast<long long>(firstEvent));
            EXPECT_LE(m.to - m.from, kLogPointStep);
        }
    }
}

// A log counted while the server was writing its first kill line: the line is not known whole, so a log that
// differs from it there is another log, and one that begins with it grew from it.
TEST(CountedMatch, ALogAgainstOneCountedInsideItsFirstKillLine) {
    const std::string log = Log(3);
    const size_t lead = log.find("  0:10 K;");
    const MarkedLog counted = Counted(log.substr(0, lead + 12));
    ASSERT_FALSE(counted.firstEvent);
    EXPECT_EQ(static_cast<int>(Match(log, counted).as), static_cast<int>(CountedAs::Grown));
    EXPECT_EQ(static_cast<int>(Match(log.substr(0, lead + 10), counted).as), static_cast<int>(CountedAs::Part));
    EXPECT_EQ(static_cast<int>(Match(ChangedAt(log, lead + 11), counted).as), static_cast<int>(CountedAs::New));
}

// ---- the records in the database ----

class CountedRecords : public ::testing::Test {
protected:
    void SetUp() override { db_.Open((dir_ / "counted.mdb").string(), Db::OpenMode::Create); }

    // A table as the program wrote it before records were marked: hash, size, name, time, players left out.
    void OlderTable(const std::vector<LogRecord>& records) {
        db_.Exec("CREATE TABLE CountedLogs (LogHash VARCHAR(32) COLLATE NOCASE NOT NULL, LogSize INTEGER NOT NULL, "
                 "LogName VARCHAR(255) COLLATE NOCASE, Counted DATETIME DEFAULT '1962-12-13 00:00:00', "
                 "LeftOut LONGTEXT COLLATE NOCASE, PRIMARY KEY (LogHash, LogSize))");
        Stmt st = db_.Prepare("INSERT INTO CountedLogs (LogHash, LogSize, LogName, LeftOut) VALUES (?1, ?2, ?3, ?4)");
        for (const LogRecord& r : records) {
            st.Reset();
            st.Bind(1, r.hash).Bind(2, r.size).Bind(3, "old.log").Bind(4, "1Carl");
            st.Run();
        }
    }

    // The print of the bytes as the job takes it: the unmarked records' sizes asked for, the marked ones of its
    // lead (and first kill line) looked up.
    LogPrint Read(std::string_view bytes, std::vector<MarkedLog>& marked) {
        return PrintOf(bytes, 100000, SizesOfUnmarkedRecords(db_), [&](const LogPrint& soFar) {
            std::vector<long long> ends;
            for (MarkedLog& m : CountedLogsLedBy(db_, *soFar.lead, soFar.firstEvent)) {
                ends.push_back(m.counted.record.size);
                marked.push_back(std::move(m));
            }
            return ends;
        });
    }
    CountedMatch Find(std::string_view bytes, LogPrint* print = nullptr) {
        std::vector<MarkedLog> marked;
        const LogPrint p = Read(bytes, marked);
        if (print) *print = p;
        return FindCountedLog(db_, p, marked);
    }
    long long Rows() { return db_.QueryInt("SELECT COUNT(*) FROM CountedLogs"); }

    TempDir dir_;
    Db db_;
    DateTime when_{2026, 12, 14, 10, 0, 0};
};

// Records written before they were marked keep their logs from being counted again, and go once a grown log's
// marked record speaks for them.
TEST_F(CountedRecords, UnmarkedRecordsStillStopARecountAndAreFoldedIntoTheGrownLogs) {
    const std::string log = Log(40);
    const std::string_view v(log);
    const size_t a = 30'000, b = 70'000;
    OlderTable({RecordOf(v.substr(0, a)), RecordOf(v.substr(0, b)), RecordOf("another log")});
    EnsureCountedLogsTable(db_);
    EnsureCountedLogsTable(db_);   // once is enough: nothing changes the second time
    EXPECT_EQ(SizesOfUnmarkedRecords(db_), (std::vector<long long>{11, static_cast<long long>(a),
                                                                   static_cast<long long>(b)}));
    CountedMatch m = Find(v.substr(0, b));
    EXPECT_EQ(static_cast<int>(m.as), static_cast<int>(CountedAs::Same));
    EXPECT_EQ(m.before->leftOut, (LeftOutPlayers{{1, {"Carl"}}}));
    LogPrint print;
    m = Find(v.substr(0, b + 5000), &print);
    ASSERT_EQ(static_cast<int>(m.as), static_cast<int>(CountedAs::Grown));
    EXPECT_EQ(m.before->record.size, static_cast<long long>(b));
    EXPECT_EQ(m.marked, 0);
    // Counted: one marked record in place of the two unmarked ones of its first bytes.
    RecordCountedLog(db_, print, "games_mp.log", when_, {}, m.marked);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(SizesOfUnmarkedRecords(db_), std::vector<long long>{11});
    // Grown again: the marked record is replaced, never added to.
    m = Find(log, &print);
    ASSERT_EQ(static_cast<int>(m.as), static_cast<int>(CountedAs::Grown));
    EXPECT_EQ(m.before->record.size, static_cast<long long>(b + 5000));
    EXPECT_NE(m.marked, 0);
    RecordCountedLog(db_, print, "games_mp.log", when_, {{2, {"Dave"}}}, m.marked);
    EXPECT_EQ(Rows(), 2);
    m = Find(v.substr(0, a));   // what an unmarked record named: a part of the counted log now
    EXPECT_EQ(static_cast<int>(m.as), static_cast<int>(CountedAs::Part));
    m = Find(log);
    EXPECT_EQ(static_cast<int>(m.as), static_cast<int>(CountedAs::Same));
    EXPECT_EQ(m.before->leftOut, (LeftOutPlayers{{2, {"Dave"}}}));
    m = Find(ChangedAt(log, b));
    EXPECT_EQ(static_cast<int>(m.as), static_cast<int>(CountedAs::Changed));
    EXPECT_EQ(m.name, "games_mp.log");
    // A log without a kill line counted nothing: it is not noted.
    const std::string quiet = "  0:00 InitGame: \\mapname\\mp_toujane\n  0:10 ShutdownGame:\n";
    RecordCountedLog(db_, PrintOf(quiet), "quiet.log", when_);
    EXPECT_EQ(Rows(), 2);
}

// Logs that begin alike (the pieces of a log deleted after each run begin where the server was, often with a kill
// line: all of the same, empty lead) are looked up by their first kill line too: a log reads only the records of
// its own beginning, however many there are.
TEST_F(CountedRecords, LogsOfOneLeadAreLookedUpByTheirFirstKillLine) {
    EnsureCountedLogsTable(db_);
    std::vector<std::string> pieces;
    for (int i = 0; i < 50; ++i) {
        pieces.push_back(Kill(i, 0) + "  " + std::to_string(i) + ":30 InitGame: \\mapname\\mp_toujane\n" +
                         Kill(i, 1) + Kill(i, 2));
        RecordCountedLog(db_, PrintOf(pieces.back()), "games_mp.log", when_);
    }
    EXPECT_EQ(Rows(), 50);
    std::vector<MarkedLog> marked;
    const std::string& piece = pieces[17];
    const size_t firstLine = piece.find('\n') + 1;
    struct Case {
        const char* what;
        std::string text;
        CountedAs as;
        size_t read;   // the marked records it reads
    };
    const std::vector<Case> cases = {
        {"the same", piece, CountedAs::Same, 1},
        {"grown", piece + Kill(17, 3), CountedAs::Grown, 1},
        {"its first part", piece.substr(0, firstLine + 20), CountedAs::Part, 1},
        {"cut inside its first line", piece.substr(0, 20), CountedAs::Part, 0},
        {"changed after its first line", ChangedAt(piece, firstLine + 20), CountedAs::Changed, 1},
        {"another piece", Kill(77, 0) + Kill(77, 1), CountedAs::New, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        marked.clear();
        const LogPrint p = Read(c.text, marked);
        EXPECT_EQ(marked.size(), c.read);
        EXPECT_EQ(static_cast<int>(FindCountedLog(db_, p, marked).as), static_cast<int>(c.as));
    }
}

} // namespace
} // namespace hm::test
