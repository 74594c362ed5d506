// "Compact & Repair" of a database that other programs use at the same time: an admin's sqlite3 shell in the middle
// of a change, and another program folder's unattended run counting a log into it. Whatever the moment, their work
// ends up in the one compacted database, and the run deletes its log only once its counts are in it. "Create new"
// over such a database replaces its content in the same way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/core.h"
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

// Rows whose deletion leaves free pages behind, for the compaction to remove.
void AddDeletedRows(const std::string& path) {
    Db db(path);
    Transaction tx(db);
    Stmt add = db.Prepare("INSERT INTO tbJeu (attacker, colorname) VALUES (?1, ?2)");
    for (int i = 0; i < 2000; ++i) {
        add.Reset();
        add.Bind(1, "gone" + std::to_string(i)).Bind(2, std::string(200, 'x')).Run();
    }
    db.Exec("DELETE FROM tbJeu WHERE attacker LIKE 'gone%'");
    tx.Commit();
}

// Clicks the button while the admin's shell holds a writer's transaction that adds the player "Shell"; the shell
// commits once the window says that the action waits for it. True when it did.
bool ClickedWhileTheShellChanges(JobSetup& j, const std::string& path, Button& button) {
    bool committed = false;
    LockHolder shell(path, 120s, "INSERT INTO tbJeu (attacker) VALUES ('Shell');");
    j.t.host.onYield = [&] {
        if (committed || !j.HasLine(WaitingLine(path))) return;
        committed = true;
        shell.Release();
    };
    button.Click();
    j.t.host.onYield = nullptr;
    return committed;
}

// The admin's shell holds a writer's transaction with a new player in it when "Compact & Repair" is clicked: the
// compaction waits for it, the shell commits while it waits, and the player is in the compacted database.
TEST(CompactBesideOtherPrograms, AChangeTheShellCommitsDuringTheCompactionIsKept) {
    JobSetup j;
    const std::string path = j.UsePermanent();
    AddDeletedRows(path);
    const auto sizeBefore = fs::file_size(path);
    EXPECT_TRUE(ClickedWhileTheShellChanges(j, path, j.Form().CompactDb))
        << "the compaction did not wait for the shell\n" << j.t.file("Console.txt");
    EXPECT_TRUE(j.t.host.boxes.empty());
    EXPECT_EQ(j.ConsoleLines().back(), "Cleaning up : OK") << j.t.file("Console.txt");
    RawDb db(path);
    const auto rows = db.Query("SELECT COUNT(*) FROM tbJeu WHERE attacker = 'Shell'");
    ASSERT_TRUE(rows.has_value()) << db.error();
    EXPECT_EQ((*rows)[0][0], "1") << "the shell's committed row is lost";
    EXPECT_EQ(db.IntegrityCheck(), "ok");
    EXPECT_LT(fs::file_size(path), sizeBefore);
}

// "Create new" over the database the shell holds in the middle of a change: the new database waits for the shell,
// then its content goes into the same file (never a new file beside the shell's journal), whole.
TEST(CompactBesideOtherPrograms, CreateNewOverADatabaseTheShellHoldsWaitsAndKeepsTheFile) {
    JobSetup j;
    const std::string path = j.UsePermanent();
    AddDeletedRows(path);
    { Db(path).Exec("INSERT INTO tbJeu (attacker) VALUES ('Before')"); }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    j.t.host.answers = {vbYes};   // overwrite it
    j.Form().NewBase.setText("stats.mdb");
    EXPECT_TRUE(ClickedWhileTheShellChanges(j, path, j.Form().CreateDB))
        << "the creation did not wait for the shell\n" << j.t.file("Console.txt");
    ASSERT_EQ(j.t.host.boxes.size(), 1u);   // the question only
    EXPECT_FALSE(j.t.host.quitRequested);
    j.ExpectInOrder({"Database cleared", "Database " + path + " created"});
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the database is another file";
    EXPECT_FALSE(fs::exists(path + "-journal"));
    RawDb db(path);
    EXPECT_EQ(db.IntegrityCheck(), "ok");
    const auto rows = db.Query("SELECT COUNT(*) FROM tbJeu");
    ASSERT_TRUE(rows.has_value()) << db.error();
    EXPECT_EQ((*rows)[0][0], "0");   // a new database
    EXPECT_TRUE(db.Query("SELECT COUNT(*) FROM MapPlayed").has_value()) << db.error();
}

// ---- another program folder's unattended run ----

// A small log: three rounds of deathmatch, each with a few hundred kills among twenty players.
std::string SmallLog() {
    std::string log;
    for (int round = 0; round < 3; ++round) {
        const std::string minute = std::to_string(round * 10);
        log += InitGameLine(minute + ":00", round == 1 ? "mp_carentan" : "mp_toujane");
        for (int k = 0; k < 400; ++k) {
            const int killer = (k * 7 + round) % 20, victim = (k * 11 + 3) % 20;
            if (killer == victim) continue;
            log += KillLine(minute + ":" + std::to_string(10 + k % 50), std::to_string(1000 + victim),
                            "Player" + std::to_string(victim), std::to_string(1000 + killer),
                            "Player" + std::to_string(killer), k % 3 ? "kar98k_mp" : "mp44_mp", k % 2 ? "head" : "torso_upper");
        }
        log += MapEndLines(minute + ":59");
    }
    return log;
}

// Lines of the run's console at which it is held: inside its unit of work that counts the log, and after.
const std::vector<std::string> kRunSteps = {"Checking database",
                                            "Proc log file for action and kills. Ver 2",
                                            "Proc log file for action and kills. Ver 1",
                                            "Flushing Database",
                                            "Writing player list into database",
                                            "Writing stats to database",
                                            "Log file data successfully added to database",
                                            "Deleting log games_mp.log",
                                            "Writing Skills",
                                            "Dropping unused fields"};

class CompactBesideARun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UsesProgram())
            GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the other folder's run needs it";
        other_.settings[{"LogFile", "DelCheck"}] = "1";
        other_.settings[{"OutputOptions", "NoHTML"}] = "1";
        other_.Write();
        AddDeletedRows(other_.Database());
        RestoreFolder(other_.dir.path(), template_.path());
        // What the run leaves on its own.
        WriteFile(other_.Log("games_mp.log"), SmallLog());
        const RunEnd end = RunUnattended(other_.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << other_.Console();
        ASSERT_FALSE(fs::exists(other_.Log("games_mp.log"))) << other_.Console();
        counted_ = ReadState(other_.Database());
        kills_ = PlayerCounts(other_.Database());
        ASSERT_EQ(counted_.tables["CountedLogs"].size(), 2u);   // its columns and the log's record
        ASSERT_GT(counted_.tables["tbJeu"].size(), 20u);
    }

    // "Compact & Repair" of this program folder on the other folder's database, and that folder's run of the log
    // beside it: `beside` runs as this folder's console shows `line`, and returns the run's id with whether it
    // holds it (SIGSTOP); a held run goes on when the compaction waits, or after it. Returns this folder's console.
    std::string CompactBeside(const std::string& line, const std::function<pid_t(bool&)>& beside) {
        RestoreFolder(template_.path(), other_.dir.path());
        WriteFile(other_.Log("games_mp.log"), SmallLog());
        TestApp here;
        App& app = *here;
        ContinueOnWait wait;
        pid_t run = 0;
        bool held = false;
        TextBox& console = app.frmMain.Consol;
        const std::function<void()> shown = console.Change;
        console.Change = [&] {
            if (shown) shown();
            if (run != 0 || !(console.text == line || EndsWith(console.text, "\r\n" + line))) return;
            run = beside(held);
            if (held) wait.Arm(run);
            // A log already deleted has its kills and its record in the database.
            if (held && !fs::exists(other_.Log("games_mp.log"))) {
                EXPECT_EQ(PlayerCounts(other_.Database()), kills_) << "the log is deleted before its kills are in";
                EXPECT_EQ(ReadState(other_.Database()).tables["CountedLogs"], counted_.tables["CountedLogs"])
                    << "the log is deleted before its record is in";
            }
        };
        app.frmMain.Datapath.setText(other_.Database());
        app.frmMain.CompactDb.Click();
        console.Change = shown;
        EXPECT_NE(run, 0) << "the console never showed " << line;
        if (run != 0) {
            kill(run, SIGCONT);
            const RunEnd end = WaitChild(run, std::chrono::seconds(300));
            EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << other_.Console();
        }
        held_ = held;
        waited_ = wait.Waited();
        EXPECT_TRUE(here.host.boxes.empty()) << here.host.boxes[0].prompt;
        return here.file("Console.txt");
    }

    // Every kill of the log and its record are in the database, which is whole, and the log is deleted.
    void ExpectTheLogCounted() {
        EXPECT_FALSE(fs::exists(other_.Log("games_mp.log"))) << other_.Console();
        const std::string diff = Differences(ReadState(other_.Database()).tables, counted_.tables);
        EXPECT_TRUE(diff.empty()) << "the database lacks what the run counted:\n" << diff << other_.Console();
        EXPECT_EQ(IntegrityOf(other_.Database()), "ok");
    }

    RobustHome other_;
    TempDir template_;
    DbState counted_;
    bool held_ = false, waited_ = false;   // of the last CompactBeside: the run was held, the compaction waited
    std::map<std::string, std::pair<long long, long long>> kills_;   // each player's frags and deaths
};

// The compaction holds the database first: the run waits for it, then counts into the compacted database.
TEST_F(CompactBesideARun, ARunThatStartsDuringTheCompactionWaitsForIt) {
    const std::string console = CompactBeside("Repairing/Compacting database : OK", [&](bool& held) {
        const pid_t run = SpawnUnattended(other_.Path());
        const std::string waits = "The database " + other_.Database() + " is in use by another program : waiting";
        EXPECT_TRUE(WaitForConsole(other_.Path(), waits, run, std::chrono::seconds(120)))
            << "the run did not wait for the compaction\n" << other_.Console();
        held = false;
        return run;
    });
    EXPECT_NE(console.find("Cleaning up : OK"), std::string::npos) << console;
    ExpectTheLogCounted();
}

// The run is held at each of its steps when the compaction begins: inside the unit of work that counts the log,
// and later ones; the compaction waits for whatever it holds, and nothing the run counts is lost.
TEST_F(CompactBesideARun, ACompactionThatBeginsAtAnyStepOfTheRunKeepsEverythingItCounts) {
    for (const std::string& step : kRunSteps) {
        SCOPED_TRACE(step);
        const std::string console = CompactBeside("Repairing/Compacting database " + other_.Database(), [&](bool& held) {
            return SpawnHeldAt(other_.Path(), step, held);
        });
        std::printf("[ held at  ] %s: %s\n", step.c_str(),
                    !held_ ? "the run ended first" : waited_ ? "the compaction waited for the run" : "no wait");
        EXPECT_NE(console.find("Cleaning up : OK"), std::string::npos) << console;
        ExpectTheLogCounted();
    }
}

} // namespace
} // namespace hm::test
