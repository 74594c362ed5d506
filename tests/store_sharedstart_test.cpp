// Program folders that share one permanent database and meet there at their start: runs that wait together for an
// admin's sqlite3 shell that left the database in WAL mode, two runs on a database of the older layout, and
// "Create new" over the database while another folder's run counts into it. Each run goes on in that database with
// status 0, and every kill it reads is counted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "compile_fixture.h"
#include "robust_fixture.h"
#include "store/db.h"
#include "support/continueonwait.h"

namespace hm::test {
namespace {

using namespace std::chrono_literals;

std::string WaitingLine(const std::string& path) {
    return "The database " + path + " is in use by another program : waiting for it up to 600 s";
}

// A whole map of the game server's log in which `killer` kills Bob `kills` times.
std::string Map(const std::string& time, int kills, const std::string& killer) {
    std::string log = InitGameLine(time, "mp_toujane");
    for (int i = 0; i < kills; ++i) log += KillLine(time, "2222", "Bob", "1111", killer, "kar98k_mp", "head");
    return log + MapEndLines(time);
}

// Two program folders whose profiles count their own logs/*.log into the first one's database (no pages).
class SharedStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
        for (RobustHome* h : {&first_, &second_}) {
            h->settings[{"OutputOptions", "NoHTML"}] = "1";
            h->settings[{"General", "DataPath"}] = first_.Database();
        }
    }
    // Writes both profiles (and the database, when there is none); each folder gets a log of its own killer.
    void WriteFolders() {
        first_.Write();
        second_.Write();
        WriteFile(first_.Log("games_mp.log"), Map("0:00", 3, "Alice"));
        WriteFile(second_.Log("games_mp.log"), Map("0:00", 4, "Carol"));
    }
    // The run ended by itself with status 0.
    static void ExpectOk(const RunEnd& end, const RobustHome& h, const char* which) {
        EXPECT_TRUE(end.exited && end.status == 0)
            << "the " << which << " folder's run: " << end.Describe() << "\n--- its console:\n" << h.Console()
            << "--- its warnings:\n" << h.Warnings();
    }
    // Every kill of both logs is in the database, once.
    void ExpectBothLogsCounted() {
        auto counts = PlayerCounts(first_.Database());
        EXPECT_EQ(counts["Alice"].first, 3) << first_.Console();
        EXPECT_EQ(counts["Carol"].first, 4) << second_.Console();
        EXPECT_EQ(IntegrityOf(first_.Database()), "ok");
    }

    RobustHome first_, second_;
};

// ---- an admin's shell that left the database in WAL mode ----

// The admin's sqlite3 shell puts the database in WAL mode, makes an edit and stays open; the two folders' runs
// start and both wait for it. Once the shell is closed, each run sets its journal mode and counts its log: neither
// keeps the file in WAL mode for the other while it waits.
TEST_F(SharedStart, TwoRunsWaitingForAShellInWalModeBothGoOnOnceItIsClosed) {
    const char* const shell = "/usr/bin/sqlite3";
    if (access(shell, X_OK) != 0) GTEST_SKIP() << "the sqlite3 shell is not installed (Debian package sqlite3)";
    WriteFolders();
    const std::string path = first_.Database();
    ASSERT_EQ(RawDb(path).Query("PRAGMA journal_mode=WAL"), (std::vector<std::vector<std::string>>{{"wal"}}));
    // Close-on-exec: the runs must not hold the shell's input open.
    FILE* open = popen((std::string(shell) + " '" + path + "' >/dev/null").c_str(), "we");
    ASSERT_NE(open, nullptr);
    std::fputs("CREATE TABLE AdminNote (note TEXT); DROP TABLE AdminNote;\n", open);
    std::fflush(open);
    const std::string walFile = path + "-wal";
    for (int i = 0; i < 2400 && !(fs::exists(walFile) && fs::file_size(walFile) > 0); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(walFile) && fs::file_size(walFile) > 0) << "the shell made no edit";

    const pid_t runs[] = {SpawnUnattended(first_.Path()), SpawnUnattended(second_.Path())};
    const bool firstWaits = WaitForConsole(first_.Path(), WaitingLine(path), runs[0]);
    const bool secondWaits = WaitForConsole(second_.Path(), WaitingLine(path), runs[1]);
    pclose(open);   // the shell ends
    const RunEnd ends[] = {WaitChild(runs[0]), WaitChild(runs[1])};
    EXPECT_TRUE(firstWaits) << first_.Console();
    EXPECT_TRUE(secondWaits) << second_.Console();
    ExpectOk(ends[0], first_, "first");
    ExpectOk(ends[1], second_, "second");
    ExpectBothLogsCounted();
    EXPECT_EQ(RawDb(path).Query("PRAGMA journal_mode"), (std::vector<std::vector<std::string>>{{"delete"}}));
}

// ---- a database of the older layout ----

// Turns a new database back into the older layout: the per-map columns in tbJeu (Dave's 5 kills on mp_toujane
// among them), no MapPlayed, and none of the tables of later versions.
void MakeOlderLayout(const std::string& path) {
    Db db(path);
    Transaction tx(db);
    if (!db.HasColumn("MapPlayed", KillColumn("mp_toujane"))) {
        db.Exec("INSERT INTO tbmap (map) VALUES ('mp_toujane')");
        for (const std::string& column : {KillColumn("mp_toujane"), DeathColumn("mp_toujane")})
            db.Exec("ALTER TABLE MapPlayed ADD COLUMN " + QuoteIdent(column) + " INTEGER DEFAULT 0");
    }
    for (const ColumnInfo& c : db.Columns("MapPlayed"))
        if (c.name != "player_id" && c.name != "attacker")
            db.Exec("ALTER TABLE tbJeu ADD COLUMN " + QuoteIdent(c.name) + " INTEGER DEFAULT 0");
    db.Exec("INSERT INTO tbJeu (attacker, frags, " + QuoteIdent(KillColumn("mp_toujane")) + ") VALUES ('Dave', 5, 5)");
    db.Exec("DROP TABLE MapPlayed");
    db.Exec("DROP TABLE IF EXISTS CountedLogs");
    db.Exec("DROP TABLE IF EXISTS ChangeStamp");
    tx.Commit();
}

// The two folders' runs start together on a database of the older layout: the first is held in the middle of the
// conversion, the second meets it there and waits for it, then goes on with the converted database. The conversion
// is made once, both runs end with status 0, and every kill is counted (those of before the conversion too).
TEST_F(SharedStart, TwoRunsOnADatabaseOfTheOlderLayoutConvertItOnce) {
    first_.Write();   // the database as the profile's lists make it, then taken back to the older layout
    MakeOlderLayout(first_.Database());
    WriteFolders();
    const std::string path = first_.Database();
    bool held = false;
    const pid_t converting = SpawnHeldAt(first_.Path(), "Copying map data", held);
    ASSERT_TRUE(held) << first_.Console();
    const pid_t second = SpawnUnattended(second_.Path());
    const bool secondWaits = WaitForConsole(second_.Path(), WaitingLine(path), second);
    kill(converting, SIGCONT);
    const RunEnd ends[] = {WaitChild(converting), WaitChild(second)};
    EXPECT_TRUE(secondWaits) << second_.Console();
    ExpectOk(ends[0], first_, "first");
    ExpectOk(ends[1], second_, "second");
    EXPECT_NE(first_.Console().find("Converting old database : OK"), std::string::npos) << first_.Console();
    ExpectBothLogsCounted();
    const KillsOnMaps kills = KillsByMap(path);
    EXPECT_EQ(kills, (KillsOnMaps{{"Alice", {{"mp_toujane", 3}}}, {"Carol", {{"mp_toujane", 4}}},
                                  {"Dave", {{"mp_toujane", 5}}}}));
}

// ---- "Create new" while another folder's run counts into the database ----

// The log the run reads second (after games_mp.log).
constexpr const char* kSecondLog = "later_mp.log";

// The words of SpawnUnattended's wrapper that stop the run (SIGSTOP, from strace) as it first looks at the file:
// the run reads nothing of it, nor of the database for it, before it is let go on.
std::vector<std::string> StoppedAtFirstLookAt(const fs::path& file) {
    const std::string calls = "stat,lstat,newfstatat,statx,open,openat";
    return {kStrace, "-f", "-qq", "-o", "/dev/null", "-P", file.string(), "-e", "trace=" + calls,
            "-e", "inject=" + calls + ":signal=STOP:when=1"};
}

// Waits for the run started under a wrapper (its process group `group`), letting it go on wherever it is stopped.
RunEnd LetGoOnToItsEnd(pid_t group) {
    RunEnd end;
    const auto until = std::chrono::steady_clock::now() + 120s;
    int status = 0;
    while (waitpid(group, &status, WNOHANG) != group) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-group, SIGKILL);
            waitpid(group, &status, 0);
            end.hung = true;
            return end;
        }
        kill(-group, SIGCONT);
        std::this_thread::sleep_for(10ms);
    }
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// "Create new" in the window of a program folder, over its database, which the second folder's run counts into: the
// run has counted its first log and is stopped before it reads its second (it goes on at once should the creation
// wait for it). The run's second log is counted into the new database, and its run ends with status 0.
TEST_F(SharedStart, ALogCountedAfterCreateNewGoesIntoTheNewDatabase) {
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    JobSetup j;
    const std::string path = j.UsePermanent();
    second_.settings[{"General", "DataPath"}] = path;
    second_.Write();
    WriteFile(second_.Log("games_mp.log"), Map("0:00", 3, "Alice"));
    WriteFile(second_.Log(kSecondLog), Map("0:00", 4, "Carol"));

    const pid_t run = SpawnUnattended(second_.Path(), {}, "", StoppedAtFirstLookAt(second_.Log(kSecondLog)));
    ASSERT_TRUE(WaitForConsole(second_.Path(), "Log file data successfully added to database", run))
        << second_.Console();
    ContinueOnWait wait;
    wait.Arm(-run);
    j.t.host.answers = {vbYes};   // overwrite it
    j.Form().NewBase.setText("stats.mdb");
    j.Form().CreateDB.Click();
    const RunEnd end = LetGoOnToItsEnd(run);
    ExpectOk(end, second_, "second");
    j.ExpectInOrder({"Database cleared", "Database " + path + " created"});
    auto counts = PlayerCounts(path);
    EXPECT_EQ(counts["Carol"].first, 4) << second_.Console();
    EXPECT_EQ(counts.count("Alice"), 0u) << "the new database holds what the old one counted";
    EXPECT_EQ(IntegrityOf(path), "ok");
}

} // namespace
} // namespace hm::test
