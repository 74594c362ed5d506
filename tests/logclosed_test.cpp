// What shows that a game server has closed a log where no lease can say it: the lines of a map's end, a new log
// begun under the log's old name, a log unchanged for days.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/logclosed.h"
#include "base/textutil.h"
#include "support/testing.h"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

const std::string kDashes(60, '-');

TEST(ClosingLines, OnlyTheLinesOfAMapsEndCloseALog) {
    const struct Case {
        const char* name;
        std::string tail;
        bool closed;
    } cases[] = {
        {"a map's end", "  1:05 K;1;2\n  1:10 ShutdownGame:\n  1:10 " + kDashes + "\n", true},
        {"two dash lines of the same time", " 30:10 ShutdownGame:\n 30:10 " + kDashes + "\n 30:10 " + kDashes + "\n",
         true},
        {"CR LF line ends", "  1:10 ShutdownGame:\r\n  1:10 " + kDashes + "\r\n", true},
        {"the whole file", "ShutdownGame:\n" + kDashes + "\n", true},
        {"the next map's first dash line", " 30:13 ShutdownGame:\n 30:13 " + kDashes + "\n  0:00 " + kDashes + "\n",
         false},
        {"the next map begun", "  1:10 ShutdownGame:\n  1:10 " + kDashes + "\n  0:00 " + kDashes +
                                   "\n  0:00 InitGame: \\mapname\\oa_dm1\n",
         false},
        {"the dash line unfinished", "  1:10 ShutdownGame:\n  1:10 " + kDashes, false},
        {"no dash line", "  1:10 ShutdownGame:\n", false},
        {"dashes without the shutdown", "  1:10 say;1;0;Alice;bye\n  1:10 " + kDashes + "\n", false},
        {"a chat line that names it", "  1:10 say;1;0;Alice;ShutdownGame:\n  1:10 " + kDashes + "\n", false},
        {"a short dash line", "  1:10 ShutdownGame:\n  1:10 ---\n", false},
        {"a kill line last", "  1:10 ShutdownGame:\n  1:10 " + kDashes + "\n  0:01 K;1;2\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EndsWithClosingLines(c.tail), c.closed) << c.name;
}

// The end of a long log is read from its last whole line within the bytes looked at.
TEST(ClosingLines, TheEndOfALongLogIsRead) {
    TempDir dir;
    const fs::path log = dir.path() / "games.log";
    const std::string end = "  1:10 ShutdownGame:\n  1:10 " + kDashes + "\n";
    WriteFile(log, "  0:00 InitGame: \\mapname\\x\n" + std::string(kClosingTailBytes * 3, 'k') + "\n" + end);
    const std::optional<std::string> tail = TailOfFile(log.string());
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, end);
    EXPECT_TRUE(EndsWithClosingLines(*tail));
    EXPECT_FALSE(TailOfFile((dir.path() / "missing.log").string()));
}

// A moved log without closing lines: a new log under its old name shows it closed (where the file system keeps
// birth times), and so does a log unchanged for kGoneForGoodDays days; time alone does so only then.
TEST(ClosingLines, ANewLogOrDaysUnchangedShowAMovedLogClosed) {
    TempDir dir;
    const fs::path old = dir.path() / "games.log", moved = dir.path() / ".games.log.hollowmere-moved-1";
    const std::string bytes = "  0:00 InitGame: \\mapname\\x\n  0:05 K;1;2\n";
    WriteFile(moved, bytes);
    const LogRecord read{"hash", static_cast<long long>(bytes.size())};
    const auto now = std::chrono::system_clock::now();
    MovedLog m{"local", old.string(), moved.string(), read, IsoDateText(ToLocal(now - std::chrono::hours(24))), {}};
    EXPECT_EQ(WhyClosed(m, moved.string(), read, true, false, now), ClosedBy::Nothing);
    // Over FTP: a log under the old name closes a moved log only while that one stayed as it was since the run before.
    const auto there = [] { return true; };
    const auto none = [] { return false; };
    EXPECT_EQ(WhyClosed(m, moved.string(), read, false, false, now, there), ClosedBy::NewLog);
    EXPECT_EQ(WhyClosed(m, moved.string(), read, false, true, now, there), ClosedBy::Nothing);   // moved by this run
    const LogRecord grown{"grown", read.size + 1};
    EXPECT_EQ(WhyClosed(m, moved.string(), grown, false, false, now, there), ClosedBy::Nothing);
    EXPECT_EQ(WhyClosed(m, moved.string(), read, false, false, now, none), ClosedBy::Nothing);

    const struct Case {
        const char* name;
        int daysAgo;
        bool sameBytes, justMoved;
        ClosedBy why;
    } cases[] = {
        {"unchanged for the days", kGoneForGoodDays, true, false, ClosedBy::GoneForGood},
        {"unchanged for a day less", kGoneForGoodDays - 1, true, false, ClosedBy::Nothing},
        {"changed since", kGoneForGoodDays + 3, false, false, ClosedBy::Nothing},
        {"moved by this job", kGoneForGoodDays + 3, true, true, ClosedBy::Nothing},
    };
    for (const Case& c : cases) {
        m.when = IsoDateText(ToLocal(now - std::chrono::hours(24 * c.daysAgo) - std::chrono::seconds(1)));
        const LogRecord now_read = c.sameBytes ? read : LogRecord{"other", read.size + 10};
        EXPECT_EQ(WhyClosed(m, moved.string(), now_read, true, c.justMoved, now), c.why) << c.name;
    }

    m.when = IsoDateText(ToLocal(now));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteFile(old, "  0:00 " + kDashes + "\n");
    if (!BegunAfterLastChange(old.string(), moved.string())) {
        std::printf("[ skipped  ] this file system keeps no birth times\n");
        return;
    }
    EXPECT_EQ(WhyClosed(m, moved.string(), read, true, false, now), ClosedBy::NewLog);
    EXPECT_EQ(WhyClosed(m, moved.string(), read, false, false, now), ClosedBy::Nothing);   // not over FTP
    ASSERT_TRUE(AppendFileBytes(moved, "  0:06 K;1;2\n"));   // written after the new log began: a second writer
    EXPECT_EQ(WhyClosed(m, moved.string(), read, true, false, now), ClosedBy::Nothing);
}

} // namespace
} // namespace hm::test
