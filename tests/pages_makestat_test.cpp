// The page step on a database filled from a real server log: the files it writes, and no text of the log
// reaching a page unescaped.
#include <gtest/gtest.h>

#include <set>

#include "base/defaultconfigs.h"
#include "base/language.h"
#include "pages/makestat.h"
#include "pages/objectives.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "support/testing.h"

namespace hm {
namespace {

TEST(PagesMakeStat, RealLogWritesTheExpectedPagesWithEscapedNames) {
    // The log must yield counted lines and more than ten tbJeu rows, so the page step has players,
    // weapons and maps to write about.
    REQUIRE_SHARED_LOGS("cod2-portal.log");
    test::TestApp t;
    App& app = *t;
    LoadLanguage(app, "English");
    ASSERT_TRUE(test::WriteDefaultLists(app));
    const std::string path = app.Folder("database") + "/stats.mdb";
    ASSERT_TRUE(CreateDatabase(app, path, false));
    Db db(path);
    ASSERT_GT(test::CountSharedLog(app, db, "cod2-portal.log"), 0);
    ASSERT_GT(db.RowCount("tbJeu"), 10);

    MainForm& f = app.frmMain;
    f.HTML_Header.text = "<html><body>";
    f.HTML_Footer.text = "<p>end</p>";
    // Thresholds of 1 keep the ranked set large, so more of the log's names reach the player and
    // list pages that the escaping check below reads.
    f.Ranked.text = "1";
    f.MinRoundsToRank.text = "1";
    f.IndexPage.text = "stat_kill";
    const PageStepResult built = MakeStat(app, db);
    ASSERT_TRUE(built.built);
    EXPECT_FALSE(built.empty);

    std::set<std::string> files;
    // Only file names are kept, so they compare directly with the expected names.
    for (const auto& e : std::filesystem::directory_iterator(t.dir / "temp")) files.insert(e.path().filename());
    std::set<std::string> expected = {"stat_kill.html",    "stat_death.html",   "stat_ratio.html",
                                      "stat_score.html",   "stat_5xstreak.html", "stat_longest.html",
                                      "stat_round.html",   "stat_skill.html",   "stat_date.html",
                                      "weights.html",      "index.html"};
    // Each objective with at least one frag gets its own page, named by ObjectivePageName, so the
    // expected set depends on what the log contains.
    Stmt objectives(db, "SELECT objectives FROM tbobjectives WHERE frags > 0");
    while (objectives.Step()) expected.insert(ObjectivePageName(objectives.Text(0)));
    for (const std::string& name : expected) EXPECT_TRUE(files.count(name)) << name;
    // Every other page is one of the per-item, per-player, server or award pages.
    for (const std::string& name : files) {
        if (expected.count(name)) continue;
        bool known = false;
        // rfind(prefix, 0) == 0 is a starts-with test: it only looks for the prefix at position 0.
        for (const char* prefix : {"loc_", "map_", "wp_", "typ_", "player_", "server", "award", "top"})
            known = known || name.rfind(prefix, 0) == 0;
        EXPECT_TRUE(known) << name;
        // The size check keeps a bare ".html" from passing as a page name.
        EXPECT_TRUE(name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) << name;
    }

    // Names with "<" from the log appear only escaped.
    std::vector<std::string> pages;
    for (const std::string& name : files) pages.push_back(t.file("temp/" + name));
    Stmt names(db, "SELECT colorname FROM tbJeu WHERE colorname LIKE '%<%'");
    int checked = 0;
    while (names.Step()) {
        const std::string raw = names.Text(0);
        // The piece runs from the first '<' for up to four characters; for "Cy <3>" it is "<3>".
        // An escaped name turns the bracket into an entity, so the raw piece must appear on no
        // page.
        const std::string piece = raw.substr(raw.find('<'), 4);
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].find(piece), std::string::npos) << raw;
        ++checked;
    }
    // At least one name must contain '<', or the loop above checks nothing.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace hm
