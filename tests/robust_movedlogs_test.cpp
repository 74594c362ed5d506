// The logs moved aside on their way to deletion, by the program itself (`/a`): only the profile that moved a log,
// with its database, deletes it, and a profile that does not delete logs deletes none; the record's lines act only on
// the program's own moved files (never on a file elsewhere, by "..", or through a link), a log that is a link is
// never deleted in place of the server's file; a moved log the FTP server will not delete never stops the reading
// of the other logs; the record is read a line at a time and lines no entry reaches are dropped; an archive copy
// that fails removes no other copy; and a permanent database another program holds is waited for, never swapped
// for the temporary one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/logacquire.h"
#include "app/movedlogs.h"
#include "base/ini.h"
#include "base/logmove.h"
#include "compile_fixture.h"
#include "robust_fixture.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

// Kill lines of one moment: `killer` kills Bob.
std::string Kills(const std::string& time, int kills, const std::string& killer = "Alice") {
    std::string lines;
    for (int i = 0; i < kills; ++i) lines += KillLine(time, "2222", "Bob", "1111", killer, "kar98k_mp", "head");
    return lines;
}
// A whole map of the game server's log: its "InitGame:" line, its kills, and the lines that close it.
std::string Map(const std::string& time, int kills, const std::string& killer = "Alice") {
    return InitGameLine(time, "mp_toujane") + Kills(time, kills, killer) + "  " + time + " ShutdownGame:\n  " + time +
           " ------------------------------------------------------------\n";
}

// The words that run the program for another profile of the program folder than "Robust" (SpawnUnattended's
// wrapper: the shell drops the words that follow the program's path).
std::vector<std::string> ForProfile(const std::string& profile) {
    return {"/bin/sh", "-c", "exec \"$0\" /a " + profile};
}

// A program folder whose profile "Robust" counts logs/*.log (no pages: quick runs).
struct MovedLogs : ::testing::Test {
    RobustHome h;

    void SetUp() override {
        if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
        h.settings[{"OutputOptions", "NoHTML"}] = "1";
    }
    fs::path Log() { return h.Log("games_mp.log"); }
    fs::path Moved(int number) { return h.dir / "logs" / MovedLogName("games_mp.log", number); }
    RunEnd Run(const std::vector<std::string>& wrapper = {}) {
        return WaitChild(SpawnUnattended(h.Path(), {}, "", wrapper));
    }
    void RunOk(const std::string& why, const std::vector<std::string>& wrapper = {}) {
        const RunEnd end = Run(wrapper);
        EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << h.Console();
    }
    long long Counted(const std::string& player = "Alice", const std::string& database = "") {
        return PlayerCounts(database.empty() ? h.Database() : database)[player].first;
    }
    // The profile `name` of the program folder: Robust's settings with these changed.
    void WriteProfile(const std::string& name, const std::map<std::pair<std::string, std::string>, std::string>& changes) {
        IniFile ini;
        for (const auto& [key, value] : h.settings) ASSERT_TRUE(ini.Set(key.first, key.second, value));
        for (const auto& [key, value] : changes) ASSERT_TRUE(ini.Set(key.first, key.second, value));
        ASSERT_TRUE(ini.Save((h.dir / "profiles" / (name + ".ini")).string(), IniFileMode::OwnerOnly));
    }
    std::vector<std::string> RecordLines() {
        std::vector<std::string> lines;
        for (const std::string& line : SplitListLines(ReadFile(h.dir / kMovedLogsFile)))
            if (!line.empty() && line[0] != '#') lines.push_back(line);
        return lines;
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Two profiles of one program folder on one log: an all-time site that deletes its logs, a monthly one that does
// not. The monthly profile counts what the server wrote into the log the other moved aside, and never deletes it;
// the all-time database gets every kill, and the moved log goes once nobody writes it.
TEST_F(MovedLogs, OnlyTheProfileThatMovedALogDeletesIt) {
    const std::string monthly = (h.dir / "database" / "monthly.mdb").string();
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.Write();
    fs::copy_file(h.Database(), monthly);   // empty, as made
    WriteProfile("Monthly", {{{"LogFile", "DelCheck"}, "0"}, {{"General", "DataPath"}, monthly}});
    {
        const int server = open(Log().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);   // held open
        ASSERT_GE(server, 0);
        const std::string first = InitGameLine("0:00", "mp_toujane") + Kills("0:00", 3);
        ASSERT_EQ(write(server, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        RunOk("the monthly profile", ForProfile("Monthly"));
        RunOk("the all-time profile");
        ASSERT_TRUE(fs::exists(Moved(1))) << h.Console();   // moved aside, kept: the server holds it
        const std::string rest = Kills("0:30", 1) + "  0:40 ShutdownGame:\n";
        ASSERT_EQ(write(server, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        close(server);
    }
    RunOk("the monthly profile, once the server closed the log", ForProfile("Monthly"));
    EXPECT_TRUE(fs::exists(Moved(1))) << h.Console();
    EXPECT_EQ(Counted("Alice", monthly), 4) << h.Console();
    for (int run = 0; run < 3 && fs::exists(Moved(1)); ++run) RunOk("the all-time profile");
    EXPECT_FALSE(fs::exists(Moved(1))) << h.Console();
    EXPECT_EQ(Counted(), 4) << h.Console();
    EXPECT_TRUE(RecordLines().empty());
}

// A line an earlier version wrote names no profile: a profile that does not delete logs counts its moved log and
// leaves line and file as they are; the first profile that deletes logs and reaches it takes it, and deletes it.
TEST_F(MovedLogs, AnOldLineIsTakenByTheProfileThatDeletesLogs) {
    const std::string monthly = (h.dir / "database" / "monthly.mdb").string();
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.Write();
    fs::copy_file(h.Database(), monthly);
    WriteProfile("Monthly", {{{"LogFile", "DelCheck"}, "0"}, {{"General", "DataPath"}, monthly}});
    WriteFile(Moved(1), Map("0:00", 3));
    const std::string line = "local " + Log().string() + " " + Moved(1).string() + " 00 1 2026-12-14T10:00:00";
    WriteFile(h.dir / kMovedLogsFile, line + "\r\n");
    RunOk("the monthly profile", ForProfile("Monthly"));
    EXPECT_EQ(Counted("Alice", monthly), 3) << h.Console();
    EXPECT_TRUE(fs::exists(Moved(1)));
    EXPECT_EQ(RecordLines(), std::vector<std::string>{line});
    for (int run = 0; run < 3 && fs::exists(Moved(1)); ++run) RunOk("the all-time profile");
    EXPECT_FALSE(fs::exists(Moved(1))) << h.Console();
    EXPECT_EQ(Counted(), 3) << h.Console();
    EXPECT_TRUE(RecordLines().empty());
}

// A moved log the FTP server will not delete (an account without the right to): it is kept, said with what the
// admin can do, and the logs the server starts later are read all the same; once the deletion is unticked nothing
// is deleted and the runs end well.
TEST_F(MovedLogs, AMovedLogTheFtpServerWillNotDeleteStopsNoLaterLog) {
    FtpTestServer server{h.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    h.ReadLogsOverFtp(server.port(), FtpTestServer::kUser, FtpTestServer::kPassword);
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.Write();
    server.FailNext("DELE", 1000);
    const fs::path logs = server.root() / "logs";
    WriteFile(logs / "games_mp.log", Map("0:00", 3));
    (void)Run();                                          // moved aside; deleted at once or by a later run
    WriteFile(logs / "games_mp.log", Map("1:00", 4));   // the server's next map
    const RunEnd end = Run();
    EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
    EXPECT_EQ(Counted(), 7) << h.Console();
    EXPECT_NE(h.Warnings().find("could not be deleted on the ftp server (the server answered 451"), std::string::npos)
        << h.Warnings();
    EXPECT_NE(h.Warnings().find("give the ftp account the right to delete files in the log folder, or untick the "
                                "deletion of logs"),
              std::string::npos);

    h.settings[{"LogFile", "DelCheck"}] = "0";
    h.Write();
    const int deletions = server.CountCommands("DELE");
    RunOk("deletion unticked");
    EXPECT_EQ(server.CountCommands("DELE"), deletions);
    EXPECT_EQ(Counted(), 7) << h.Console();
}

// Lines of the record that name a file elsewhere (by its absolute path, through "..", through a link in the log
// folder) are not the program's moved logs: nothing of them is counted, nothing is deleted, and each line is
// dropped with a line of its own.
TEST_F(MovedLogs, HostileLinesOfTheRecordActOnNothing) {
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.Write();
    const fs::path own = h.dir / "private";
    fs::create_directories(own);
    const std::string secret = Map("0:00", 2, "Eve");
    const fs::path files[] = {own / "notes.log", own / MovedLogName("games_mp.log", 1)};
    for (const fs::path& f : files) WriteFile(f, secret);
    fs::create_symlink(files[0], Moved(2));
    const std::string log = (h.dir / "logs" / "games_mp.log").string();
    const std::string named[] = {files[0].string(),
                                 (h.dir / "logs" / ".." / "private" / MovedLogName("games_mp.log", 1)).string(),
                                 Moved(2).string()};
    std::string record;   // lines as an earlier version wrote them, naming no profile
    for (const std::string& moved : named) record += "local " + log + " " + moved + " 00 1 2026-12-14T10:00:00\r\n";
    WriteFile(h.dir / kMovedLogsFile, record);
    WriteFile(Log(), Map("1:00", 3));
    const RunEnd end = Run();
    EXPECT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(Counted("Eve"), 0) << h.Console();
    EXPECT_EQ(Counted(), 3) << h.Console();
    for (const fs::path& f : files) EXPECT_EQ(ReadFile(f), secret) << f;
    EXPECT_TRUE(fs::is_symlink(Moved(2)));
    for (const std::string& moved : named)
        EXPECT_EQ(Count(h.Warnings(), "The record of moved logs names " + moved + " "), 1u) << moved << h.Warnings();
    for (const std::string& line : RecordLines()) EXPECT_EQ(line.find("private"), std::string::npos) << line;
}

// A log that is a link to the game server's own file (symbolic, or a second name of it): the link is never moved
// or deleted in place of that file, said so; what the server writes on into its file is counted by later runs.
TEST_F(MovedLogs, ALogThatIsALinkIsKeptAndCountedOn) {
    h.settings[{"LogFile", "DelCheck"}] = "1";
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
        fs::remove_all(h.dir / "logs");
        fs::create_directories(h.dir / "logs");
        fs::remove(h.Database());
        h.Write();
        const fs::path serverLog = h.dir / "server" / "games_mp.log";
        fs::create_directories(serverLog.parent_path());
        WriteFile(serverLog, Map("0:00", 3));
        if (symbolic) fs::create_symlink(serverLog, Log());
        else fs::create_hard_link(serverLog, Log());
        const RunEnd end = Run();
        EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
        EXPECT_NE(h.Warnings().find(std::string("The log games_mp.log ") +
                                    (symbolic ? "is a symbolic link to " : "has 2 names (hard links)")),
                  std::string::npos)
            << h.Warnings();
        EXPECT_EQ(symbolic, fs::is_symlink(Log()));
        ASSERT_TRUE(AppendFileBytes(serverLog, Map("1:00", 4)));   // the server's next map, in its own file
        (void)Run();
        EXPECT_EQ(Counted(), 7) << h.Console();
        EXPECT_TRUE(fs::exists(serverLog));
        fs::remove(serverLog);
    }
}

// The record read a line at a time: 600,000 lines of another profile do not take the run's memory, and stay; the
// lines of this profile whose folder no entry reaches any more are named once and dropped, their files left.
TEST_F(MovedLogs, ALargeRecordIsReadALineAtATimeAndUnreachedLinesAreDropped) {
    h.Write();
    const fs::path old = h.dir / "oldlogs";
    fs::create_directories(old);
    const fs::path gone = old / MovedLogName("games_mp.log", 1);
    WriteFile(gone, Map("0:00", 2));
    {
        std::ofstream record(h.dir / kMovedLogsFile, std::ios::binary);
        record << "local " << (old / "games_mp.log").string() << " " << gone.string()
               << " 00 1 2026-12-14T10:00:00 =Robust =" << h.Database() << "\r\n";
        for (int i = 0; i < 600000; ++i)
            record << "local /srv/other/games" << i << ".log /srv/other/.games" << i
                   << ".log.hollowmere-moved-1 0123456789abcdef 99 2026-12-14T10:00:00 =Other =/srv/other.mdb\r\n";
    }
    WriteFile(Log(), Map("1:00", 3));
    const pid_t run = SpawnUnattended(h.Path());
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(run, &status, 0, &usage), run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << h.Console();
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB at the most (read whole, the record alone takes 250 MB)";
    EXPECT_EQ(Counted(), 3);
    EXPECT_EQ(Count(h.Console(), "The moved log " + gone.string() + " (moved aside from"), 1u) << h.Console();
    EXPECT_TRUE(fs::exists(gone));
    const std::vector<std::string> lines = RecordLines();
    EXPECT_EQ(lines.size(), 600000u);
    RunOk("a second run");
    EXPECT_EQ(h.Console().find("The moved log " + gone.string()), std::string::npos);
}

// A failed archive copy (the log cannot be opened for it) removes no other log's archive copy of the same second:
// every copy already in the archive folder is there, whole, after the run.
TEST_F(MovedLogs, AFailedArchiveCopyRemovesNoOtherCopy) {
    const char* const strace = "/usr/bin/strace";
    if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    h.settings[{"LogFile", "SaveCheck"}] = "1";
    h.Write();
    WriteFile(Log(), Map("0:00", 3));
    // Which opening of the log is the archive copy's (the last one of a run that does not delete): a first run,
    // traced, tells; then the program folder is as before.
    TempDir saved;
    RestoreFolder(h.dir.path(), saved.path());
    const std::string trace = saved.str() + "-trace.txt";
    RunEnd end = Run({strace, "-f", "-qq", "-o", trace, "-P", Log().string(), "-e", "trace=openat"});
    ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << h.Console();
    std::map<std::string, int> opens;   // per thread: strace counts for each
    std::string last;
    for (const std::string& line : Split(ReadFile(trace), "\n")) {
        if (line.find("openat(") == std::string::npos) continue;
        last = line.substr(0, line.find(' '));
        ++opens[last];
    }
    fs::remove(trace);
    ASSERT_FALSE(last.empty()) << "the trace shows no opening of the log";
    RestoreFolder(saved.path(), h.dir.path());

    const fs::path archive = h.dir / "archive";
    fs::create_directories(archive);
    std::set<std::string> others;
    const auto now = std::chrono::system_clock::now();
    for (int s = -2; s < 300; ++s) {
        const std::string name = ArchiveBaseName(ToLocal(now + std::chrono::seconds(s))) + ".log";
        if (others.insert(name).second) WriteFile(archive / name, "another log's copy\n");
    }
    end = Run({strace, "-f", "-qq", "-o", "/dev/null", "-P", Log().string(), "-e", "trace=openat", "-e",
               "inject=openat:error=EACCES:when=" + std::to_string(opens[last])});
    EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
    EXPECT_NE(h.Console().find(": FAILED Permission denied"), std::string::npos) << h.Console();
    for (const std::string& name : others) EXPECT_EQ(ReadFile(archive / name), "another log's copy\n") << name;
}

// A second connection holds the permanent database locked (exclusively) across the format check, until the job
// says that it waits for it: the job then counts into that database; the profile keeps it.
TEST_F(MovedLogs, ABusyDatabaseIsWaitedForAtTheFormatCheck) {
    h.Write();
    WriteFile(Log(), Map("0:00", 3));
    const std::string profile = ReadFile(h.dir / "profiles" / "Robust.ini");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(h.Database().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const pid_t run = SpawnUnattended(h.Path());
    const bool saidWaiting = WaitForConsole(
        h.Path(), "The database " + h.Database() + " is in use by another program : waiting for it up to 600 s", run);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const RunEnd end = WaitChild(run);
    EXPECT_TRUE(saidWaiting) << h.Console();
    EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
    EXPECT_EQ(h.Console().find("Sorry I was unable to convert"), std::string::npos);
    EXPECT_EQ(Counted(), 3);
    EXPECT_EQ(ReadFile(h.dir / "profiles" / "Robust.ini"), profile);
}

// The admin put the permanent database in WAL mode and left the `sqlite3` shell open on it after an edit: the job
// cannot set its journal mode while the shell has the file, and waits for it as the console says (not 600 s in no
// time); once the shell is closed the job counts into that database.
TEST_F(MovedLogs, AShellKeepingTheDatabaseInWalModeIsWaitedFor) {
    const char* const shell = "/usr/bin/sqlite3";
    if (access(shell, X_OK) != 0) GTEST_SKIP() << "the sqlite3 shell is not installed (Debian package sqlite3)";
    h.Write();
    WriteFile(Log(), Map("0:00", 3));
    ASSERT_EQ(RawDb(h.Database()).Query("PRAGMA journal_mode=WAL"), (std::vector<std::vector<std::string>>{{"wal"}}));
    // Close-on-exec: the run must not hold the shell's input open.
    FILE* open = popen((std::string(shell) + " '" + h.Database() + "' >/dev/null").c_str(), "we");
    ASSERT_NE(open, nullptr);
    std::fputs("CREATE TABLE AdminNote (note TEXT); DROP TABLE AdminNote;\n", open);
    std::fflush(open);
    const std::string walFile = h.Database() + "-wal";
    for (int i = 0; i < 200 && !(fs::exists(walFile) && fs::file_size(walFile) > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(walFile) && fs::file_size(walFile) > 0) << "the shell made no edit";
    const pid_t run = SpawnUnattended(h.Path());
    const std::string waiting = "The database " + h.Database() + " is in use by another program : waiting for it up to 600 s";
    const bool saidWaiting = WaitForConsole(h.Path(), waiting, run);
    if (saidWaiting) std::this_thread::sleep_for(std::chrono::seconds(2));
    pclose(open);   // the shell ends
    const RunEnd end = WaitChild(run);
    EXPECT_TRUE(saidWaiting) << h.Console();
    EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
    EXPECT_EQ(h.Console().find("still holds it locked"), std::string::npos) << h.Console();
    EXPECT_EQ(Counted(), 3) << h.Console();
}

// A permanent database that cannot be opened (the system refuses it) is not swapped for the temporary one: the
// job ends with status 1 and a line that says why; the next job, the database back, counts into it.
TEST_F(MovedLogs, ADatabaseThatCannotBeOpenedEndsTheJobWithoutTheTemporaryOne) {
    const char* const strace = "/usr/bin/strace";
    if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    h.Write();
    WriteFile(Log(), Map("0:00", 3));
    RunEnd end = Run({strace, "-f", "-qq", "-o", "/dev/null", "-P", h.Database(), "-e", "trace=openat", "-e",
                      "inject=openat:error=EACCES"});
    EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
    EXPECT_NE(h.Warnings().find("The database " + h.Database() + " cannot be used now, it cannot be opened or written : "),
              std::string::npos)
        << h.Console();
    EXPECT_EQ(h.Console().find("Sorry I was unable to convert"), std::string::npos) << h.Console();
    RunOk("the database back");
    EXPECT_EQ(Counted(), 3);
}

} // namespace
} // namespace hm::test
