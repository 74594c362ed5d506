// Two program folders on one permanent database: the cleanup of one (the removal of unused columns after a
// Compile, the "Clean db" action) decides from what the database holds once the other's unit of work has been
// committed. The other folder's real unattended run is held (SIGSTOP) inside the unit of work that counts a log,
// the cleanup starts beside it and waits for its lock; the held run goes on the moment the cleanup waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <functional>
#include <map>
#include <string>

#include "app/compile.h"
#include "base/core.h"
#include "base/textutil.h"
#include "robust_fixture.h"
#include "store/cleandb.h"
#include "store/db.h"
#include "store/dropfields.h"
#include "support/continueonwait.h"

namespace hm::test {
namespace {

// One dm round: the database has players, and no count in any other game type, objective or map.
std::string FirstLog() {
    return "  0:00 InitGame: \\g_gametype\\dm\\gamename\\Call of Duty 2\\mapname\\mp_toujane\\protocol\\118"
           "\\sv_hostname\\Shared\n"
           "  0:05 K;1;1;axis;Bob;2;0;allies;Alice;kar98k_mp;100;MOD_RIFLE_BULLET;head\n"
           "  0:09 ShutdownGame:\n";
}

// Every game type, objective and map of the lookup tables with the total of its count columns (an item whose
// columns are gone is missing).
std::map<std::string, long long> ItemTotals(const std::string& path) {
    RawDb db(path);
    EXPECT_TRUE(db.ok()) << db.error();
    std::map<std::string, long long> totals;
    struct Section {
        const char *lookup, *key, *counts;
        bool pair;
    };
    for (const Section& s :
         {Section{"tbtype", "type", "tbJeu", true}, Section{"tbobjectives", "objectives", "tbJeu", false},
          Section{"tbmap", "map", "MapPlayed", true}}) {
        const auto items = db.Query(std::string("SELECT ") + s.key + " FROM " + s.lookup);
        EXPECT_TRUE(items.has_value()) << db.error();
        if (!items) continue;
        for (const auto& item : *items) {
            const std::string& name = item[0];
            const std::string sum = s.pair ? QuoteIdent("M" + name) + " + " + QuoteIdent("K" + name) : QuoteIdent(name);
            const auto total = db.Query("SELECT COALESCE(SUM(" + sum + "), 0) FROM " + s.counts);
            if (total) totals[std::string(s.lookup) + ":" + name] = std::atoll((*total)[0][0].c_str());
        }
    }
    return totals;
}

long long Players(const std::string& path) {
    RawDb db(path);
    const auto rows = db.Query("SELECT COUNT(*) FROM tbJeu");
    EXPECT_TRUE(rows.has_value()) << db.error();
    return rows ? std::atoll((*rows)[0][0].c_str()) : -1;
}

class SharedDatabaseCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UsesProgram())
            GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the other folder's run needs it";
        REQUIRE_SHARED_LOGS("cod2-dm-server.log");
        secondLog_ = ReadFile(SharedLog("cod2-dm-server.log"));
        // What the other folder's two runs give on their own, without any cleanup.
        RobustHome reference;
        Prepare(reference);
        WriteFile(reference.Log("second.log"), secondLog_);
        const RunEnd end = RunUnattended(reference.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << reference.Console();
        counted_ = ItemTotals(reference.Database());
        players_ = Players(reference.Database());
        Prepare(other_);
        RestoreFolder(other_.dir.path(), template_.path());
    }

    // A program folder that has counted the first log, its own cleanup off.
    void Prepare(RobustHome& h) {
        h.settings[{"Database", "CleanupUnused"}] = "0";
        h.settings[{"OutputOptions", "NoHTML"}] = "1";
        h.Write();
        WriteFile(h.Log("first.log"), FirstLog());
        const RunEnd end = RunUnattended(h.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
    }

    // Runs the cleanup of this program folder (over `other_`'s database): when its console shows `line`, the other
    // folder starts counting the second log and is held inside that unit of work; it goes on once the cleanup
    // waits for the lock. Returns this folder's console.
    std::string CleanupBeside(const std::string& line, const std::function<void(App&, const std::string&)>& cleanup) {
        RestoreFolder(template_.path(), other_.dir.path());
        WriteFile(other_.Log("second.log"), secondLog_);
        fs::remove(other_.dir / "Console.txt");
        TestApp here;
        App& app = *here;
        EXPECT_TRUE(WriteDefaultLists(app));
        app.frmMain.CleanupUnused.setValue(1);
        ContinueOnWait wait;
        pid_t held = 0;
        TextBox& console = app.frmMain.Consol;
        const std::function<void()> shown = console.Change;
        console.Change = [&] {
            if (shown) shown();
            if (held != 0 || !(console.text == line || EndsWith(console.text, "\r\n" + line))) return;
            bool inUnit = false;
            held = SpawnHeldAt(other_.Path(), "Proc log file for action and kills. Ver ", inUnit);
            EXPECT_TRUE(inUnit) << other_.Console();
            // The other run holds the write lock, its counts not yet committed.
            RawDb probe(other_.Database(), 0);
            EXPECT_FALSE(probe.Query("BEGIN IMMEDIATE").has_value()) << "the other run was not held inside its unit";
            probe.Query("ROLLBACK");
            wait.Arm(held);
        };
        cleanup(app, other_.Database());
        console.Change = shown;
        EXPECT_NE(held, 0) << "the console never showed " << line;
        if (held == 0) return here.file("Console.txt");
        kill(held, SIGCONT);
        const RunEnd end = WaitChild(held, std::chrono::seconds(300));
        EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << other_.Console();
        EXPECT_TRUE(wait.Waited()) << "the cleanup never waited for the other run";
        return here.file("Console.txt");
    }

    // Every item the other folder counted keeps its columns and its counts; those nobody counted are dropped.
    void ExpectCountedItemsKept() {
        const std::map<std::string, long long> now = ItemTotals(other_.Database());
        size_t counted = 0;
        for (const auto& [item, total] : counted_) {
            if (total <= 0) {
                EXPECT_FALSE(now.count(item)) << item << " is used by nobody and stays";
                continue;
            }
            ++counted;
            const auto it = now.find(item);
            EXPECT_TRUE(it != now.end() && it->second == total)
                << item << " holds " << (it == now.end() ? std::string("no columns") : std::to_string(it->second))
                << ", counted " << total;
        }
        EXPECT_GT(counted, 10u);
    }

    std::string secondLog_;
    std::map<std::string, long long> counted_;
    long long players_ = 0;
    RobustHome other_;
    TempDir template_;
};

TEST_F(SharedDatabaseCleanup, TheRemovalOfUnusedColumnsKeepsWhatTheOtherFolderCounts) {
    CleanupBeside("Dropping unused fields", [](App& app, const std::string& path) {
        Db db(path);
        db.SetBusyTimeout(kSharedDatabaseWaitSeconds * 1000);
        DropUnusedFields(app, db);
    });
    ExpectCountedItemsKept();
}

TEST_F(SharedDatabaseCleanup, CleanDbKeepsWhatTheOtherFolderCountsAndCountsThePlayersItRemoves) {
    {
        SCOPED_TRACE("its removal of unused columns");
        CleanupBeside("Dropping unused fields",
                      [](App& app, const std::string& path) { EXPECT_TRUE(CleanDatabase(app, path, 0).ok); });
        ExpectCountedItemsKept();
    }
    SCOPED_TRACE("the players it removes");
    const std::string console = CleanupBeside("Cleaning players", [](App& app, const std::string& path) {
        EXPECT_TRUE(CleanDatabase(app, path, 1000000).ok);
    });
    EXPECT_NE(console.find("Found " + std::to_string(players_) + " to process"), std::string::npos) << console;
    EXPECT_EQ(Players(other_.Database()), 0);
}

} // namespace
} // namespace hm::test
