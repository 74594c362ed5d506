// A log moved aside before its deletion: the moved names no entry reaches, the move that never replaces a file, who
// writes a file as the system says (also while other processes open it for writing again and again), and the
// record of the moved logs with any byte in their paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/movedlogs.h"
#include "app/startup.h"
#include "base/logmove.h"
#include "base/textutil.h"
#include "support/testing.h"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

TEST(MovedLogNames, HiddenOfTheProgramsOwnAndReachedByNoLogEntry) {
    EXPECT_EQ(MovedLogName("games_mp.log", 1), ".games_mp.log.hollowmere-moved-1");
    EXPECT_EQ(MovedLogName("games_mp.log", 12), ".games_mp.log.hollowmere-moved-12");
    for (const char* pattern : {"*.log", "*.LOG", "games_mp.log", "games*"})
        EXPECT_FALSE(WildcardMatch(pattern, MovedLogName("games_mp.log", 1))) << pattern;
    const std::string longName = std::string(300, 'x') + ".log";
    EXPECT_LE(MovedLogName(longName, 1000).size(), 255u);   // a file name the system takes
    EXPECT_TRUE(IsMovedLogName(MovedLogName(longName, 1000)));
    for (const char* name : {".games_mp.log.hollowmere-moved-1", ".a.hollowmere-moved-7"})
        EXPECT_TRUE(IsMovedLogName(name)) << name;
    for (const char* name : {"games_mp.log", ".games_mp.log", "games_mp.log.hollowmere-moved-1",
                             ".games_mp.log.hollowmere-moved-", ".games_mp.log.hollowmere-moved-1x",
                             ".hollowmere-moved-1"})
        EXPECT_FALSE(IsMovedLogName(name)) << name;
}

TEST(MoveWithoutReplacing, ATakenNameStaysAsItWas) {
    const TempDir dir;
    WriteFile(dir / "a.log", "the log");
    WriteFile(dir / "b", "another file");
    std::error_code ec;
    EXPECT_FALSE(MoveWithoutReplacing((dir / "a.log").string(), (dir / "b").string(), ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(ReadFile(dir / "a.log"), "the log");
    EXPECT_EQ(ReadFile(dir / "b"), "another file");
    EXPECT_TRUE(MoveWithoutReplacing((dir / "a.log").string(), (dir / "c").string(), ec)) << ec.message();
    EXPECT_EQ(ReadFile(dir / "c"), "the log");
    EXPECT_FALSE(fs::exists(dir / "a.log"));
    EXPECT_FALSE(MoveWithoutReplacing((dir / "a.log").string(), (dir / "d").string(), ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

// Another process that holds the file open for writing, as a game server holds its log; it ends when told.
class Writer {
public:
    explicit Writer(const fs::path& file) {
        int ready[2], stop[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(stop), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(stop[1]);
            const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
            char c = fd >= 0 ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(stop[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(stop[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        close(ready[0]);
        stop_ = stop[1];
    }
    ~Writer() { Stop(); }
    void Stop() {
        if (pid_ <= 0) return;
        close(stop_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
};

TEST(WritersOf, WhatTheSystemSays) {
    const TempDir dir;
    const fs::path log = dir / "games_mp.log";
    WriteFile(log, "a round");
    EXPECT_EQ(WritersOf(log.string()), FileWriters::Nobody);
    {
        Writer server(log);
        EXPECT_EQ(WritersOf(log.string()), FileWriters::Someone);
        const int reader = open(log.c_str(), O_RDONLY);   // a reader alone is nobody who writes
        server.Stop();
        EXPECT_EQ(WritersOf(log.string()), FileWriters::Nobody);
        close(reader);
    }
    EXPECT_EQ(WritersOf((dir / "none.log").string()), FileWriters::CannotTell);
    EXPECT_EQ(WritersOf(dir.str()), FileWriters::CannotTell);   // a folder takes no lease
}

// A writer that opens the file while the program looks breaks the look's lease: the program hears of it by a
// signal that can never end it. Thousands of looks while another process opens the file for writing again and
// again: the test process lives on, and every answer is one of the three.
TEST(WritersOf, AWriterThatOpensTheFileMeanwhileNeverEndsTheProgram) {
    const TempDir dir;
    const fs::path log = dir / "games_mp.log";
    WriteFile(log, "a round");
    const pid_t opener = fork();
    if (opener == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);   // the test process may die of it: the opener goes with it
        for (;;) {
            const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0) close(fd);
        }
    }
    int nobody = 0;
    for (int i = 0; i < 20000; ++i) nobody += WritersOf(log.string()) == FileWriters::Nobody;
    kill(opener, SIGKILL);
    waitpid(opener, nullptr, 0);
    EXPECT_GT(nobody, 0);
}

TEST(MovedLogsRecord, PathsOfAnyBytesComeBackAsTheyWere) {
    ScriptedHost host;
    const TempDir dir;
    App app(host, dir.str());
    EXPECT_TRUE(ReadMovedLogs(app).empty());
    const std::string odd = "/srv/my logs/100% \"real\"\tgame\r\n\xE9t\xE9";
    const MovedLog first{kLocalLogSite, odd + "/games_mp.log", odd + "/" + MovedLogName("games_mp.log", 1),
                         LogRecord{"0123456789abcdef0123456789abcdef", 1234}, "2026-12-14 10:00:00", std::nullopt};
    MovedLog second = first;
    second.site = "ftp hollow@127.0.0.1:2121";
    second.moved = "/logs/" + MovedLogName("games_mp.log", 2);
    ASSERT_TRUE(NoteMovedLog(app, first));
    ASSERT_TRUE(NoteMovedLog(app, second));
    std::vector<MovedLog> read = ReadMovedLogs(app);
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const MovedLog& want = i == 0 ? first : second;
        EXPECT_EQ(read[i].site, want.site);
        EXPECT_EQ(read[i].log, want.log);
        EXPECT_EQ(read[i].moved, want.moved);
        EXPECT_EQ(read[i].seen, want.seen);
        EXPECT_EQ(read[i].when, want.when);
    }
    // A line is replaced by the same moved file's, and dropped on its own.
    second.seen.size = 5678;
    ASSERT_TRUE(NoteMovedLog(app, second));
    ASSERT_TRUE(ForgetMovedLog(app, first.site, first.moved));
    read = ReadMovedLogs(app);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].seen.size, 5678);
}

// A line names the profile and database that moved its log; a line written before lines named them reads as one
// without an owner, and stays as it was when other lines change.
TEST(MovedLogsRecord, OwnersAndLinesWithoutOne) {
    ScriptedHost host;
    const TempDir dir;
    App app(host, dir.str());
    app.frmMain.tag = "";
    app.frmMain.Datapath.setText("/srv/db/../db/stats.mdb");
    const std::string old = "local /srv/logs/a.log /srv/logs/.a.log.hollowmere-moved-1 00ff 12 2026-12-14T10:00:00";
    WriteFile(dir / kMovedLogsFile, "# header\r\n" + old + "\r\n");
    const MovedLog mine{kLocalLogSite, "/srv/logs/b.log", "/srv/logs/" + MovedLogName("b.log", 1),
                        LogRecord{"00ff", 34}, "2026-12-14 10:00:00", OwnerOf(app)};
    ASSERT_TRUE(NoteMovedLog(app, mine));
    const std::vector<MovedLog> read = ReadMovedLogs(app);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0].owner.has_value());
    ASSERT_TRUE(read[1].owner.has_value());
    EXPECT_EQ(*read[1].owner, (MovedLogOwner{"", "/srv/db/stats.mdb"}));
    EXPECT_NE(ReadFile(dir / kMovedLogsFile).find("\r\n" + old + "\r\n"), std::string::npos);
    ASSERT_TRUE(DropMovedLogs(app, [](const MovedLog& m) { return !m.owner; }));
    ASSERT_EQ(ReadMovedLogs(app).size(), 1u);
    // A record whose lines end in LF alone (edited by hand) reads the same.
    WriteFile(dir / kMovedLogsFile, "# header\n" + old + "\n" + old + "\n");
    EXPECT_EQ(ReadMovedLogs(app).size(), 2u);
}

// Only a moved file of the program's own making is acted on: in its log's folder, under a moved name of that log,
// both paths absolute and plain.
TEST(MovedLogsRecord, LinesThatNameNoMovedLogOfTheProgram) {
    const struct {
        const char* log;
        std::string moved;
        bool sound;
    } cases[] = {{"/srv/logs/a.log", "/srv/logs/" + MovedLogName("a.log", 3), true},
                 {"/srv/logs/a.log", "/home/admin/" + MovedLogName("a.log", 3), false},
                 {"/srv/logs/a.log", "/srv/logs/../../home/admin/" + MovedLogName("a.log", 3), false},
                 {"/srv/logs/../logs/a.log", "/srv/logs/" + MovedLogName("a.log", 3), false},
                 {"/srv/logs/a.log", "/srv/logs/" + MovedLogName("b.log", 3), false},
                 {"/srv/logs/a.log", "/srv/logs/secret.txt", false},
                 {"/srv/logs/a.log", "/srv/logs/" + MovedLogName("a.log", 3) + "x", false},
                 {"logs/a.log", "logs/" + MovedLogName("a.log", 3), false}};
    for (const auto& c : cases) {
        const MovedLog m{kLocalLogSite, c.log, c.moved, LogRecord{"00", 1}, "2026-12-14 10:00:00", std::nullopt};
        EXPECT_EQ(UnsoundMovedLog(m).empty(), c.sound) << c.log << " " << c.moved;
    }
}

TEST(MovedLogsRecord, EntriesThatReachALogsOldPlace) {
    const struct {
        const char* folder;
        const char* pattern;
        bool reaches;
    } cases[] = {{"/srv/logs/", "*.log", true},        {"/srv/logs", "GAMES_MP.LOG", true},
                 {"/srv/./logs/", "games?mp.log", true}, {"/srv/other/../logs/", "*", true},
                 {"/srv/logs/", "*.txt", false},        {"/srv/", "*.log", false},
                 {"/srv/logs/sub/", "*.log", false},    {"/srv/logs/", "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(EntryReaches(c.folder, c.pattern, "/srv/logs/games_mp.log"), c.reaches) << c.folder << c.pattern;
}

} // namespace
} // namespace hm::test
