// Crash safety: an unattended Compile of a real log into a permanent database, killed (SIGKILL) during a parsing
// pass, the skill step and the page step. After every kill the database passes SQLite's integrity check and holds
// exactly one of the states the job commits one after the other (the state before the interrupted unit or after
// it, never a part of it); the log is still in place, or, once its passes were committed, in the archive; and
// the next run ends well (after a kill inside the parsing passes, with every count exactly as an uninterrupted
// run leaves it: the log is counted once).
//
// The committed states are taken from an uninterrupted run of the same job inside the test, which reads the
// database whenever the job yields or writes a console line and its file has changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "robust_fixture.h"
#include "store/db.h"

namespace hm::test {
namespace {

// The file change counter of an SQLite database (bytes 24 to 27 of its header): it changes with every commit.
uint32_t ChangeCounter(const std::string& path) {
    unsigned char b[28] = {};
    std::ifstream f(path, std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(b), sizeof b)) return 0;
    return (uint32_t{b[24]} << 24) | (uint32_t{b[25]} << 16) | (uint32_t{b[26]} << 8) | b[27];
}

// The job's host for the reference run: at every yield, a read of each newly committed state of the database.
class SnapshotHost : public ChildHost {
public:
    explicit SnapshotHost(std::string db) : db_(std::move(db)) {}
    std::vector<DbState> states;

    void DoEvents() override { Capture(); }
    void Capture() {
        const uint32_t counter = ChangeCounter(db_);
        if (counter == last_) return;
        RawDb raw(db_, 0);   // never waits: a database the job holds locked is read at a later yield
        if (!raw.ok()) return;
        std::optional<DbState> s = raw.State();
        if (!s) return;
        last_ = counter;
        if (states.empty() || !(states.back() == *s)) states.push_back(std::move(*s));
    }

private:
    std::string db_;
    uint32_t last_ = 0xFFFFFFFFu;
};

struct KillPoint {
    const char* step;
    const char* line;   // the console line after which the run is killed
    int delayMs;        // how long after it
};

class CompileKilled : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path first = SharedLog("cod2-portal.log"), second = SharedLog("cod2-dm-server.log");
        if (!MissingSharedLogs({"cod2-portal.log", "cod2-dm-server.log"}).empty()) return;
        home_ = new RobustHome();
        template_ = new TempDir();
        RobustHome& h = *home_;
        h.settings[{"LogFile", "SaveCheck"}] = "1";
        h.settings[{"LogFile", "DelCheck"}] = "1";
        h.Write();
        // What is already stored: the first log, compiled (and archived and deleted) by a run of its own.
        fs::copy_file(first, h.Log("first.log"));
        const RunEnd end = RunUnattended(h.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
        ASSERT_FALSE(fs::exists(h.Log("first.log")));
        // The run to interrupt: the second log into that database.
        fs::copy_file(second, h.Log("second.log"));
        fs::remove(h.dir / "Console.txt");
        fs::remove(h.dir / "Warnings.txt");
        RestoreFolder(h.dir.path(), template_->path());
    }
    static void TearDownTestSuite() {
        delete home_;
        delete template_;
        home_ = nullptr;
        template_ = nullptr;
    }
    void SetUp() override { REQUIRE_SHARED_LOGS("cod2-portal.log", "cod2-dm-server.log"); }

    static RobustHome* home_;
    static TempDir* template_;
};

RobustHome* CompileKilled::home_ = nullptr;
TempDir* CompileKilled::template_ = nullptr;

// Kills at every step of a run; with the kill journal on (journal), the run's passes write its first rows.
void CheckEveryKill(RobustHome& h, const TempDir& stored, bool journal) {
    const std::string logBytes = ReadFile(SharedLog("cod2-dm-server.log"));
    auto restore = [&] {
        RestoreFolder(stored.path(), h.dir.path());
        if (journal) {
            h.settings[{"OutputOptions", "ExtraTables"}] = "1";
            h.Write();
        }
    };
    // The journal's three indexes: a pass into an empty journal makes them again from its rows.
    auto journalIndexes = [&] {
        Db db(h.Database());
        return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                           "tbl_name IN ('AllKills', 'GameAction')");
    };

    // The states an uninterrupted run commits, in order, from the one before the job to the one after it.
    restore();
    std::vector<DbState> states;
    {
        SnapshotHost host(h.Database());
        host.Capture();
        App app(host, h.Path());
        WireHandlers(app);
        app.frmMain.Consol.Change = [&host] { host.Capture(); };
        EXPECT_FALSE(Main(app, "/a Robust"));
        EXPECT_EQ(app.ExitStatus, 0) << h.Console();
        host.Capture();
        states = std::move(host.states);
    }
    ASSERT_GE(states.size(), 3u) << "the job should commit the passes, the skills and the page step's totals";
    EXPECT_EQ(states.front(), ReadState((stored.path() / "database" / "stats.mdb").string()));
    if (journal) {
        EXPECT_GT(states.back().tables.at("AllKills").size(), 1000u);
    }

    // The program run without interruption ends in the same state (so the states above are the program's).
    restore();
    const RunEnd whole = RunUnattended(h.Path());
    ASSERT_TRUE(whole.exited && whole.status == 0) << whole.Describe() << "\n" << h.Console();
    const DbState finalState = ReadState(h.Database());
    ASSERT_EQ(finalState, states.back()) << "differs in " << finalState.DiffersIn(states.back());

    const KillPoint points[] = {
        {"parsing pass (11-field layout)", "Proc log file for action and kills. Ver 2", 30},
        {"parsing pass (13-field layout), writing", "Writing player list into database", 5},
        {"skill step", "Writing Skills", 2},
        {"page step, totals", "Compile stats for Server", 0},
        {"page step, pages", "Generate detailed stats", 5},
    };
    int interruptedPasses = 0;
    for (const KillPoint& p : points) {
        SCOPED_TRACE(p.step);
        // On a machine fast enough to end the job within the delay, the kill is tried again at once.
        RunEnd end;
        for (int delay : {p.delayMs, 0}) {
            restore();
            const pid_t pid = SpawnUnattended(h.Path());
            const bool reached = WaitForConsole(h.Path(), p.line, pid);
            if (reached) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            kill(pid, SIGKILL);
            end = WaitChild(pid);
            ASSERT_TRUE(reached) << "the run never wrote \"" << p.line << "\": " << end.Describe() << "\n"
                                 << h.Console();
            if (!end.exited) break;
        }
        ASSERT_FALSE(end.exited) << "the run ended before the kill";
        const std::string console = h.Console();
        std::vector<std::string> lines = Split(console, "\r\n");
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        const std::string lastLine = lines.empty() ? std::string() : lines.back();

        ASSERT_EQ(IntegrityOf(h.Database()), "ok");
        EXPECT_EQ(journalIndexes(), 3);
        const DbState state = ReadState(h.Database());
        const auto at = std::find(states.begin(), states.end(), state);
        ASSERT_NE(at, states.end()) << "a state the job never commits; closest to the one before it, it differs in "
                                    << state.DiffersIn(states.front()) << "\nconsole ends: " << lastLine;
        const size_t index = static_cast<size_t>(at - states.begin());
        std::printf("[ killed   ] %-40s last line \"%s\": committed state %zu of %zu\n", p.step,
                    lastLine.c_str(), index, states.size() - 1);

        // The log: in place until its passes were committed; afterwards in place or archived, never lost.
        std::vector<std::string> archived;
        for (const auto& e : fs::directory_iterator(h.dir / "archive"))
            if (ReadFile(e.path()) == logBytes) archived.push_back(e.path().filename().string());
        const bool inPlace = ReadFile(h.Log("second.log")) == logBytes;
        if (index == 0) {
            ++interruptedPasses;
            EXPECT_TRUE(inPlace) << "the log of an interrupted pass must stay where it is";
            EXPECT_TRUE(archived.empty()) << "the log of an interrupted pass must not be archived";
        } else {
            EXPECT_TRUE(inPlace || !archived.empty()) << "the log is neither in place nor archived";
        }

        // The next run ends well; after an interrupted pass it counts the log once.
        const RunEnd next = RunUnattended(h.Path());
        EXPECT_TRUE(next.exited && next.status == 0) << next.Describe() << "\n" << h.Console();
        EXPECT_EQ(IntegrityOf(h.Database()), "ok");
        EXPECT_EQ(journalIndexes(), 3);
        if (index == 0) {
            const DbState after = ReadState(h.Database());
            EXPECT_EQ(after, finalState) << "differs in " << after.DiffersIn(finalState);
        }
    }
    EXPECT_GE(interruptedPasses, 1) << "no kill landed inside the parsing passes";
}

TEST_F(CompileKilled, EveryKillLeavesACommittedStateAndTheLog) { CheckEveryKill(*home_, *template_, false); }

TEST_F(CompileKilled, WithTheKillJournalToo) { CheckEveryKill(*home_, *template_, true); }

} // namespace
} // namespace hm::test
