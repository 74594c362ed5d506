// The page step on several threads: the same files and bytes as one thread, pages of one name written in their
// order, and a page that cannot be written stopping the step as it does on one thread.
#include <gtest/gtest.h>

#include <map>

#include "base/console.h"
#include "base/defaultconfigs.h"
#include "base/language.h"
#include "pages/makestat.h"
#include "pages/pagepool.h"
#include "pages/playerpages.h"
#include "dbtab/createdb.h"
#include "pages_fixture.h"

namespace hm {
namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(folder)) r[e.path().filename()] = test::ReadFile(e.path());
    return r;
}

// Restores the default pool size when a test ends.
struct PoolSize {
    explicit PoolSize(unsigned n) { SetPageThreads(n); }
    ~PoolSize() { SetPageThreads(0); }
};

// What one run of the page step left: its pages, console and warnings lines, and the progress bar.
struct StepOutcome {
    std::map<std::string, std::string> pages;
    std::string console, warnings;
    long barValue = 0, barMax = 0;
    bool built = false;
};

TEST(PagesPool, ManyThreadsWriteTheSameFilesAndBytesAsOne) {
    REQUIRE_SHARED_LOGS("cod2-portal.log");
    test::TestApp t;
    App& app = *t;
    LoadLanguage(app, "English");
    ASSERT_TRUE(test::WriteDefaultLists(app));
    MainForm& f = app.frmMain;
    f.ExtraTables.value = 1;   // the kill journal, for the victims and killers lists
    const std::string filled = app.Folder("database") + "/filled.mdb";
    ASSERT_TRUE(CreateDatabase(app, filled, false));
    {
        Db db(filled);
        ASSERT_GT(test::CountSharedLog(app, db, "cod2-portal.log"), 0);
        ASSERT_GT(db.RowCount("tbJeu"), 10);
    }
    f.HTML_Header.text = "<html><body>";
    f.HTML_Footer.text = "<p>end</p>";
    f.Ranked.text = "1";
    f.MinRoundsToRank.text = "1";
    f.IndexPage.text = "stat_kill";

    auto run = [&](unsigned threads) {
        PoolSize size(threads);
        std::filesystem::remove_all(t.dir / "temp");
        std::filesystem::create_directories(t.dir / "temp");
        std::filesystem::remove(t.dir / "Console.txt");
        std::filesystem::remove(t.dir / "Warnings.txt");
        const std::string copy = app.Folder("database") + "/run.mdb";
        std::filesystem::copy_file(filled, copy, std::filesystem::copy_options::overwrite_existing);
        Db db(copy);
        StepOutcome o;
        o.built = MakeStat(app, db).built;
        o.pages = Files(t.dir / "temp");
        o.console = t.file("Console.txt");
        o.warnings = t.file("Warnings.txt");
        o.barValue = f.ProgBar.value;
        o.barMax = f.ProgBar.max;
        return o;
    };
    const StepOutcome one = run(1);
    ASSERT_TRUE(one.built);
    ASSERT_GT(one.pages.size(), 50u);
    for (unsigned threads : {2u, 8u}) {
        const StepOutcome many = run(threads);
        EXPECT_TRUE(many.built);
        ASSERT_EQ(many.pages.size(), one.pages.size()) << threads;
        for (const auto& [name, bytes] : one.pages) {
            auto it = many.pages.find(name);
            ASSERT_NE(it, many.pages.end()) << name;
            EXPECT_TRUE(it->second == bytes) << name << " differs with " << threads << " threads";
        }
        EXPECT_EQ(many.console, one.console);
        EXPECT_EQ(many.warnings, one.warnings);
        EXPECT_EQ(many.barValue, one.barValue);
        EXPECT_EQ(many.barMax, one.barMax);
    }
}

class PlayerPagesOnThreads : public test::PagesFixture {
protected:
    // Writes the player pages with the given pool size from fresh logs and an empty temp folder; a page name in
    // `blocked` is taken by a folder, so that page cannot be written.
    StepOutcome Write(unsigned threads, const std::string& blocked, std::string& error) {
        PoolSize size(threads);
        std::filesystem::remove_all(t.dir / "temp");
        std::filesystem::create_directories(t.dir / "temp");
        if (!blocked.empty()) std::filesystem::create_directories(t.dir / "temp" / blocked);
        std::filesystem::remove(t.dir / "Console.txt");
        std::filesystem::remove(t.dir / "Warnings.txt");
        app.frmMain.ProgBar.set(1, 0);
        StepOutcome o;
        error.clear();
        try {
            PageRun run = Run();
            o.built = WritePlayerPages(run);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        o.pages = Files(t.dir / "temp");
        o.console = Console();
        o.warnings = Warnings();
        o.barValue = app.frmMain.ProgBar.value;
        o.barMax = app.frmMain.ProgBar.max;
        return o;
    }
};

TEST_F(PlayerPagesOnThreads, PagesOfOneNameAreWrittenInTheirOrder) {
    // Two players whose keys differ only in case share one page name: the later row's page stays, as on one
    // thread. Many players make sure both are in flight together.
    for (int i = 0; i < 40; ++i) AddFull({"Filler" + std::to_string(i), 5, 1, 1, {}}, {{"Kkar98k_mp", 5}}, {});
    AddFull({"Bob", 5, 1, 1, {}}, {{"Kkar98k_mp", 5}}, {});
    AddFull({"bob", 7, 1, 1, {}}, {{"Kkar98k_mp", 7}}, {});
    std::string error;
    const StepOutcome one = Write(1, "", error);
    ASSERT_EQ(error, "");
    ASSERT_NE(one.pages.at("player_bob.html").find("<i>bob </font>"), std::string::npos);
    for (int round = 0; round < 5; ++round) {
        const StepOutcome many = Write(8, "", error);
        ASSERT_EQ(error, "");
        EXPECT_TRUE(many.pages == one.pages);
    }
}

TEST_F(PlayerPagesOnThreads, APageThatCannotBeWrittenStopsTheStepAsOnOneThread) {
    for (int i = 0; i < 30; ++i) AddFull({"Early" + std::to_string(i), 5, 1, 1, {}}, {{"Kkar98k_mp", 5}}, {});
    AddFull({"Blocked", 5, 1, 1, {}}, {{"Kkar98k_mp", 5}}, {});
    AddPlayer({"NoRows", 5, 1, 1, {}});   // after the failure: its warnings line never comes
    for (int i = 0; i < 30; ++i) AddFull({"Late" + std::to_string(i), 5, 1, 1, {}}, {{"Kkar98k_mp", 5}}, {});

    std::string oneError, manyError;
    const StepOutcome one = Write(1, "player_blocked.html", oneError);
    EXPECT_EQ(oneError, "Cannot write page " + app.Folder("temp") + "/player_blocked.html : Is a directory");
    EXPECT_EQ(one.warnings.find("NoRows"), std::string::npos);
    EXPECT_EQ(one.barValue, 30);   // a step for each page written before
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(one.pages.count("player_early" + std::to_string(i) + ".html")) << i;

    const StepOutcome many = Write(8, "player_blocked.html", manyError);
    EXPECT_EQ(manyError, oneError);
    EXPECT_EQ(many.console, one.console);
    EXPECT_EQ(many.warnings, one.warnings);
    EXPECT_EQ(many.barValue, one.barValue);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(many.pages.count("player_early" + std::to_string(i) + ".html")) << i;
    // No page is left half-written under a temporary name.
    for (const auto& [name, bytes] : many.pages) EXPECT_EQ(name.find(".tmp~"), std::string::npos) << name;

    // The same run without the folder in the way writes every page and the warnings line.
    const StepOutcome clear = Write(8, "", manyError);
    EXPECT_EQ(manyError, "");
    EXPECT_TRUE(clear.built);
    EXPECT_NE(clear.warnings.find("WeaponUsedRS.EOF NoRows"), std::string::npos);
    EXPECT_EQ(clear.barValue, 0);   // the step resets the bar when it is done
}

} // namespace
} // namespace hm
