// What shows that a game server has closed a log where no lease can say it: its next log under the log's old name
// (a file there that holds bytes written since the moved log last changed; for a rotated piece, also under the log
// it was rotated from), a log opened under the switched name after a command of the log switch, a log unchanged
// for days; never what the log ends with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "app/logclosed.h"
#include "base/textutil.h"
#include "support/testing.h"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

NameLook File(long long size, long long changed, const std::string& identity = "") {
    NameLook look;
    look.known = look.there = true;
    look.size = size;
    look.changed = changed;
    look.identity = identity;
    return look;
}
NameLook Nothing() {
    NameLook look;
    look.known = true;
    return look;
}
NameLook Unknown() { return NameLook{}; }

TEST(NextLog, OnlyAnotherFileWithBytesWrittenSinceTheMovedLogChangedShowsIt) {
    const NameLook moved = File(5000, 100, "1:7");
    const struct Case {
        const char* name;
        NameLook oldName;
        bool shown;
    } cases[] = {
        {"the next map's log, written since", File(120, 150, "1:8"), true},
        {"written in the same moment", File(120, 100, "1:8"), true},
        {"an empty file (touch, a rotation's create)", File(0, 150, "1:8"), false},
        {"written before the moved log last changed", File(120, 90, "1:8"), false},
        {"the moved log itself", File(5000, 100, "1:7"), false},
        {"no time known (a server without MDTM)", File(120, -1), true},
        {"nothing under the name", Nothing(), false},
        {"the name could not be looked at", Unknown(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(NextLogShown(c.oldName, moved), c.shown) << c.name;
}

TEST(NextLog, ALogOpenedAfterTheSwitchIsOneThatWasNotThereOrGrew) {
    const struct Case {
        const char* name;
        NameLook before, now;
        bool opened;
    } cases[] = {
        {"made after the command (empty: the server writes through a buffer)", Nothing(), File(0, 5, "1:2"), true},
        {"another file", File(10, 1, "1:2"), File(0, 5, "1:3"), true},
        {"grew", File(10, 1), File(30, 5), true},
        {"as it was (a temporary log left by an earlier switch)", File(10, 1, "1:2"), File(10, 1, "1:2"), false},
        {"still nothing", Nothing(), Nothing(), false},
        {"not looked at before", Unknown(), File(0, 5), false},
        {"not to be looked at now", Nothing(), Unknown(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenedSince(c.before, c.now), c.opened) << c.name;
}

// A look at a local name: a plain file with its size, time and identity; nothing; a link is no log.
TEST(NextLog, LocalNamesAreLookedAt) {
    TempDir dir;
    const fs::path log = dir.path() / "games.log", link = dir.path() / "link.log";
    WriteFile(log, "  0:00 K;1;2\n");
    NameLook look = LookAtLocalName(log.string());
    EXPECT_TRUE(look.known && look.there);
    EXPECT_EQ(look.size, 13);
    EXPECT_GT(look.changed, 0);
    EXPECT_FALSE(look.identity.empty());
    look = LookAtLocalName((dir.path() / "missing.log").string());
    EXPECT_TRUE(look.known);
    EXPECT_FALSE(look.there);
    fs::create_symlink(log, link);
    EXPECT_FALSE(LookAtLocalName(link.string()).there);
}

// The evidence as a job weighs it: locally the next log; over FTP the next log once the moved log also stayed as
// it was since the run before (not in the job that moved it); days unchanged; never the log's own last lines.
TEST(NextLog, WhyAMovedLogIsTakenForClosed) {
    const LogRecord read{"hash", 5000};
    const auto now = std::chrono::system_clock::now();
    MovedLog m{"local", "/logs/games.log", "/logs/.games.log.hollowmere-moved-1", read,
               IsoDateText(ToLocal(now - std::chrono::hours(24))), {}};
    const NameLook moved = File(5000, 100, "1:7"), next = File(120, 150, "1:8"), empty = File(0, 150, "1:8");
    const LogRecord grown{"grown", read.size + 1};
    const struct Case {
        const char* name;
        bool local, justMoved;
        LogRecord now;
        NameLook oldName;
        ClosedBy why;
    } cases[] = {
        {"local: the next log", true, true, read, next, ClosedBy::NextLog},
        {"local: an empty file", true, false, read, empty, ClosedBy::Nothing},
        {"local: nothing under the old name", true, false, read, Nothing(), ClosedBy::Nothing},
        {"FTP: the next log, the moved one as it was", false, false, read, next, ClosedBy::NextLog},
        {"FTP: the next log, moved by this job", false, true, read, next, ClosedBy::Nothing},
        {"FTP: the next log, the moved one grew", false, false, grown, next, ClosedBy::Nothing},
        {"FTP: an empty file", false, false, read, empty, ClosedBy::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhyClosed(m, c.now, c.local, c.justMoved, now, c.oldName, moved), c.why) << c.name;

    const struct Days {
        const char* name;
        int daysAgo;
        bool sameBytes, justMoved;
        ClosedBy why;
    } days[] = {
        {"unchanged for the days", kGoneForGoodDays, true, false, ClosedBy::GoneForGood},
        {"unchanged for a day less", kGoneForGoodDays - 1, true, false, ClosedBy::Nothing},
        {"changed since", kGoneForGoodDays + 3, false, false, ClosedBy::Nothing},
        {"moved by this job", kGoneForGoodDays + 3, true, true, ClosedBy::Nothing},
    };
    for (const Days& c : days) {
        m.when = IsoDateText(ToLocal(now - std::chrono::hours(24 * c.daysAgo) - std::chrono::seconds(1)));
        const LogRecord nowRead = c.sameBytes ? read : LogRecord{"other", read.size + 10};
        EXPECT_EQ(WhyClosed(m, nowRead, true, c.justMoved, now, Nothing(), moved), c.why) << c.name;
    }
}

// Where the next log is looked for: under the moved log's old name and, for a numbered piece of a rotated log, under
// the log it was rotated from (the server never opens a piece by name; a copy is never written); the first that
// shows it is taken, and the moved log is looked at after them.
TEST(NextLog, ARotatedPieceIsShownClosedByTheLogItWasRotatedFrom) {
    const NameLook moved = File(4096, 100, "1:7"), next = File(120, 150, "1:8");
    const struct Case {
        const char* name;
        std::string log;
        std::map<std::string, NameLook> there;
        std::string shownAt;
        bool shown;
        std::vector<std::string> looked;
    } cases[] = {
        {"a piece, its log written since", "/logs/games_mp.log.1",
         {{"/logs/games_mp.log", next}}, "/logs/games_mp.log", true,
         {"/logs/games_mp.log.1", "/logs/games_mp.log", "/logs/.moved"}},
        {"a piece, its log empty (cut, nothing written since)", "/logs/games_mp.log.1",
         {{"/logs/games_mp.log", File(0, 150, "1:8")}}, "/logs/games_mp.log.1", false, {}},
        {"a piece, the next rotation's piece under its name", "/logs/games_mp.log.2",
         {{"/logs/games_mp.log.2", next}, {"/logs/games_mp.log", next}}, "/logs/games_mp.log.2", true, {}},
        {"a log, another one beside it", "/logs/games_mp.log",
         {{"/logs/games_mp", next}}, "/logs/games_mp.log", false, {"/logs/games_mp.log", "/logs/.moved"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> looked;
        const auto lookAt = [&](const std::string& path) {
            looked.push_back(path);
            if (path == "/logs/.moved") return moved;
            const auto it = c.there.find(path);
            return it == c.there.end() ? Nothing() : it->second;
        };
        const MovedLog m{"local", c.log, "/logs/.moved", LogRecord{"hash", 4096}, "", {}};
        const NextLogLooks looks = LookForNextLog(m, lookAt);
        EXPECT_EQ(looks.name, c.shownAt) << c.name;
        EXPECT_EQ(NextLogShown(looks.next, looks.moved), c.shown) << c.name;
        EXPECT_EQ(looks.moved.size, 4096) << c.name;
        if (!c.looked.empty()) {
            EXPECT_EQ(looked, c.looked) << c.name;
        }
    }
    EXPECT_EQ(ClosedLine(ClosedBy::NextLog, "games_mp.log.1", "games_mp.log"),
              "Nobody writes the rotated piece games_mp.log.1 any more (the game server's log games_mp.log holds lines "
              "written since it last changed)");
}

} // namespace
} // namespace hm::test
