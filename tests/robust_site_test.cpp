// The live site through kills, failures and hostile output folders, by the program itself (`/a`). A permanent
// database holds a first log and the site published from it; a run that adds a second log is killed at 30 random
// moments, its page step made to fail, its publishing blocked. The live site is always the old complete site or
// the new one (the page set of an uninterrupted run, index.html among them), after the kill and after each plain
// run that follows; the program never removes, moves or follows a file of the output folder it did not write.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>

#include "app/publish.h"
#include "base/ini.h"
#include "compile_fixture.h"
#include "robust_fixture.h"

namespace hm::test {
namespace {

using PageSet = std::set<std::string>;

// The pages of a site: its regular files named "*.html".
PageSet Pages(const fs::path& site) {
    PageSet pages;
    std::error_code ec;
    for (fs::directory_iterator it(site, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EndsWith(name, ".html") && fs::symlink_status(it->path()).type() == fs::file_type::regular)
            pages.insert(name);
    }
    return pages;
}

// The published list of a site: the pages it names, and the staging folder it names (empty when none).
struct Listing {
    PageSet pages;
    std::string staging;
};
Listing Listed(const fs::path& site) {
    Listing l;
    for (const std::string& line : Split(ReadFile(site / kPublishedListName), "\n")) {
        if (StartsWith(line, "page ")) l.pages.insert(line.substr(5));
        if (StartsWith(line, "staging ")) l.staging = line.substr(8);
    }
    return l;
}

// The staging folders left in a site.
std::vector<std::string> StagingFolders(const fs::path& site) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(site))
        if (StartsWith(e.path().filename().string(), kStagingPrefix)) found.push_back(e.path().filename().string());
    return found;
}

// A publishing cut short after its whole set was staged: its list names a staging folder that holds the list of
// its pages (the next run finishes it).
bool SwitchCutShort(const fs::path& site) {
    const std::string staging = Listed(site).staging;
    return !staging.empty() && fs::exists(site / staging / kStagedListName);
}

std::string Names(const PageSet& s) {
    std::string r;
    for (const std::string& n : s) r += (r.empty() ? "" : " ") + n;
    return r;
}

class SiteThroughFailures : public SavedHomeTest<SiteThroughFailures> {
protected:
    static void SetUpTestSuite() {
        if (!HasSharedLogs({"cod2-dm-server.log"})) return;
        const fs::path shared = SharedLog("cod2-dm-server.log");
        const auto [first, second] = TwoPieces(ReadFile(shared), 60000);
        RobustHome& h = MakeHome();
        h.settings[{"LogFile", "DelCheck"}] = "1";
        h.Write();
        // The old site: the first log, compiled and published (and the log deleted) by a run of its own.
        WriteFile(h.Log("first.log"), first);
        RunEnd end = RunUnattended(h.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
        oldPages_ = Pages(h.Site());
        // The run to interrupt: the second log into that database.
        WriteFile(h.Log("second.log"), second);
        fs::remove(h.dir / "Console.txt");
        fs::remove(h.dir / "Warnings.txt");
        SaveHome();
        // The new site: that run, uninterrupted; its console lines are the moments the kills choose from.
        end = RunUnattended(h.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
        for (const std::string& line : Split(h.Console(), "\r\n"))
            if (!line.empty()) runLines_.push_back(line);
        newPages_ = Pages(h.Site());
        ASSERT_TRUE(oldPages_.count("index.html") && newPages_.count("index.html"));
        ASSERT_NE(oldPages_, newPages_) << "the second log should change the page set";
    }

    // What the live site is: "old", "new", "switch cut short" (when allowed), or a description of the fault.
    std::string SiteState(bool cutShortAllowed) {
        const PageSet pages = Pages(Site());
        if (pages == oldPages_) return "old";
        if (pages == newPages_) return "new";
        if (cutShortAllowed && SwitchCutShort(Site())) return "switch cut short";
        PageSet missing, extra;
        for (const std::string& p : newPages_)
            if (!pages.count(p)) missing.insert(p);
        for (const std::string& p : pages)
            if (!newPages_.count(p)) extra.insert(p);
        return std::to_string(pages.size()) + " pages; missing from the new site: " + Names(missing) +
               "; not in it: " + Names(extra);
    }
    // A plain run: it ends well and leaves the new site, listed, with no staging folder.
    void ExpectPlainRunEndsWithTheNewSite() {
        const RunEnd end = RunUnattended(H().Path());
        EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << H().Console();
        EXPECT_EQ(SiteState(false), "new") << H().Console();
        EXPECT_EQ(Listed(Site()).pages, newPages_);
        EXPECT_TRUE(StagingFolders(Site()).empty());
    }

    // Made once for the suite (the old site, and the template every test starts from); removed at the end.
    inline static PageSet oldPages_, newPages_;
    inline static std::vector<std::string> runLines_;
};

TEST_F(SiteThroughFailures, KillsAtRandomMomentsLeaveTheOldSiteOrTheNewOne) {
    std::mt19937 random(20261215);
    std::map<std::string, int> states;
    for (int i = 0; i < 30; ++i) {
        if (i > 0) RestoreHome();
        // Shortly after a line of the run chosen at random (so the kills spread over every step of it), every
        // third one once the publishing has begun.
        const bool publishing = i % 3 == 2;
        const std::string after =
            publishing ? "Moving files"
                       : runLines_[std::uniform_int_distribution<size_t>(0, runLines_.size() - 1)(random)];
        const int delay = std::uniform_int_distribution<int>(0, publishing ? 40 : 20)(random);
        const pid_t pid = SpawnUnattended(H().Path());
        (void)WaitForConsole(H().Path(), after, pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(pid, SIGKILL);
        const RunEnd end = WaitChild(pid);
        std::vector<std::string> lines = Split(H().Console(), "\r\n");
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        const std::string last = lines.empty() ? "(none)" : lines.back();
        const std::string state = SiteState(true);
        SCOPED_TRACE("kill " + std::to_string(i) + " (" + end.Describe() + ", last line \"" + last + "\")");
        ++states[end.exited ? "ended before the kill" : state];
        std::printf("[ killed   ] %2d: %2d ms after \"%s\", last line \"%s\": %s\n", i, delay, after.c_str(),
                    last.c_str(), end.exited ? "ended before" : state.c_str());
        EXPECT_TRUE(state == "old" || state == "new" || state == "switch cut short") << state;
        EXPECT_TRUE(Pages(Site()).count("index.html"));
        for (int run = 0; run < 2; ++run) ExpectPlainRunEndsWithTheNewSite();
    }
    for (const auto& [state, count] : states) std::printf("[ killed   ] %2d kill(s): %s\n", count, state.c_str());
}

// A kill just after the publishing made its staging folder (the run held there by strace, which delays the return
// of every folder creation): the folder was named in the published list before it was made, so the next run knows
// it as its own and removes it; no staging folder is ever left that no run would remove.
TEST_F(SiteThroughFailures, AKillJustAfterTheStagingFolderIsMadeLeavesNoFolderBehind) {
    if (!UsesProgram()) GTEST_SKIP() << "needs the built program";
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing (Debian package strace)";
    const pid_t pid = SpawnUnattended(H().Path(), {}, "",
                                      {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=mkdir,mkdirat", "-e",
                                       "inject=mkdir,mkdirat:delay_exit=4000000"});
    ASSERT_TRUE(WaitForConsole(H().Path(), "Moving files", pid)) << H().Console();
    // Inside the staging folder's creation: the folder is there while the run is held in its mkdir.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         StagingFolders(Site()).empty() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(-pid, SIGKILL);
    (void)WaitChild(pid);
    EXPECT_EQ(SiteState(false), "old");
    ASSERT_EQ(StagingFolders(Site()).size(), 1u) << "the run was not held while its staging folder was made";
    for (int run = 0; run < 2; ++run) ExpectPlainRunEndsWithTheNewSite();
}

// A page step that fails (no player reaches the thresholds) or a page that cannot go live (a folder holds its
// name) leaves the old site, also through the runs that follow without a new log (they make the pages again from
// the database, and fail again); once mended, the next run publishes the new site.
TEST_F(SiteThroughFailures, AFailedPageStepOrABlockedPageLeavesTheOldSiteUntilMended) {
    std::string blocked;
    for (const std::string& page : newPages_)
        if (!oldPages_.count(page)) blocked = page;
    ASSERT_FALSE(blocked.empty());
    struct Case {
        const char* name;
        std::function<void()> fail, mend;
    };
    const std::vector<Case> cases = {
        {"page step fails", [&] { ASSERT_TRUE(IniWriteString(Profile(), "Filters", "Ranked", "99999")); },
         [&] { ASSERT_TRUE(IniWriteString(Profile(), "Filters", "Ranked", "1")); }},
        {"a page cannot go live", [&] { fs::create_directories(Site() / blocked); },
         [&] { fs::remove(Site() / blocked); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreHome();
        c.fail();
        for (int run = 0; run < 2; ++run) {
            const RunEnd end = RunUnattended(H().Path());
            EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << H().Console();
            EXPECT_EQ(SiteState(false), "old") << H().Console();
        }
        EXPECT_FALSE(fs::exists(H().Log("second.log")));   // counted: only the database holds it now
        c.mend();
        ExpectPlainRunEndsWithTheNewSite();
        ExpectPlainRunEndsWithTheNewSite();
        EXPECT_EQ(H().Console().find("Writing Skills"), std::string::npos) << "the site was up to date";
    }
}

// Pages left in temp (by a failed page step, a failed publishing or a kill) never replace the site: a run that
// finds no log and whose site is up to date publishes nothing.
TEST_F(SiteThroughFailures, LeftoverPagesInTempNeverReplaceTheSite) {
    fs::remove(H().Log("second.log"));
    WriteFile(H().dir / "temp" / "server.html", "<html><body>half a server page");
    const RunEnd end = RunUnattended(H().Path());
    EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << H().Console();
    EXPECT_EQ(SiteState(false), "old");
    EXPECT_EQ(H().Console().find("Moving files"), std::string::npos);
}

// The admin's own page in the output folder survives; a ".publishing" link planted there is not followed (its
// target's files stay where they are); the compacted copy of the database left in temp is never published.
TEST_F(SiteThroughFailures, FilesTheProgramDidNotWriteAreLeftAlone) {
    WriteFile(Site() / "mine.html", "the admin's own page");
    const fs::path secret = H().dir / "secret";
    WriteFile(secret / "keys.pem", "private key");
    WriteFile(secret / "sub" / "notes.txt", "notes");
    fs::create_symlink(secret, Site() / ".publishing");
    WriteFile(H().dir / "temp" / "mkr.tmp", "a full copy of the statistics database, GUIDs included");
    const RunEnd end = RunUnattended(H().Path());
    EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << H().Console();
    PageSet expected = newPages_;
    expected.insert("mine.html");
    EXPECT_EQ(Pages(Site()), expected);
    EXPECT_EQ(ReadFile(Site() / "mine.html"), "the admin's own page");
    EXPECT_EQ(ReadFile(secret / "keys.pem"), "private key");
    EXPECT_EQ(ReadFile(secret / "sub" / "notes.txt"), "notes");
    EXPECT_TRUE(fs::is_symlink(Site() / ".publishing"));
    EXPECT_FALSE(fs::exists(Site() / "keys.pem"));
    EXPECT_FALSE(fs::exists(Site() / "mkr.tmp"));
    EXPECT_EQ(Listed(Site()).pages, newPages_);   // the admin's page is not taken for one of the program's
}

// A profile without the output folder's key, run from a folder that holds the admin's page: nothing is published
// there or anywhere, the page is untouched, and the run ends with status 1 and says why.
TEST(SiteOutputFolder, ProfileWithoutTheOutputFolderEndsWithAMessage) {
    RobustHome h;
    h.settings.erase({"OutputFolder", "lbOutToLocalDir"});
    h.Write();
    WriteFile(h.Log("games_mp.log"), TwoRoundLog());
    const fs::path working = h.dir / "www";
    WriteFile(working / "mine.html", "the admin's own page");
    const RunEnd end = WaitChild(SpawnUnattended(h.Path(), {}, working.string()));
    EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
    EXPECT_NE(h.Console().find("Invalid output path\r\n"), std::string::npos) << h.Console();
    EXPECT_NE(h.Warnings().find("No output folder is set"), std::string::npos) << h.Warnings();
    EXPECT_EQ(JobSetup::Files(working), std::vector<std::string>{"mine.html"});
    EXPECT_EQ(ReadFile(working / "mine.html"), "the admin's own page");
    EXPECT_TRUE(JobSetup::Files(h.Site()).empty());
}

// A first Compile into a web root that holds a site of the admin's own: the admin's index.html (and a link of the
// admin's under the name of another page) is kept beside the site, bytes and all, and named on the console and in the
// warnings; the program's index.html takes the name, and only the program's pages are listed. The admin's index
// used to be replaced without a copy.
TEST(SiteOutputFolder, TheAdminsPagesUnderThePagesNamesAreKept) {
    RobustHome h;
    h.Write();
    WriteFile(h.Log("games_mp.log"), TwoRoundLog());
    const fs::path site = h.Site();
    const std::string admins = "<html><body>the admin's own web root</body></html>\n";
    WriteFile(site / "index.html", admins);
    const fs::path target = h.dir / "elsewhere.html";
    WriteFile(target, "the admin's file elsewhere");
    fs::create_symlink(target, site / "server.html");
    const RunEnd end = RunUnattended(h.Path());
    ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
    EXPECT_EQ(ReadFile(site / "index.html.hollowmere-kept-1"), admins);
    EXPECT_NE(ReadFile(site / "index.html"), admins);
    EXPECT_TRUE(Listed(site).pages.count("index.html"));
    const std::string line = "The file index.html in " + h.Site() + "/ was not written by Hollowmere : it is kept as "
                             "index.html.hollowmere-kept-1\r\n";
    EXPECT_NE(h.Console().find(line), std::string::npos) << h.Console();
    EXPECT_NE(h.Warnings().find(line), std::string::npos) << h.Warnings();
    for (const auto& listed : Listed(site).pages) EXPECT_EQ(listed.find(kKeptFileMark), std::string::npos);
    // The link is kept as a link, never followed: its target stays as it was.
    EXPECT_TRUE(fs::is_symlink(site / "server.html.hollowmere-kept-1"));
    EXPECT_TRUE(Listed(site).pages.count("server.html"));
    EXPECT_EQ(fs::symlink_status(site / "server.html").type(), fs::file_type::regular);
    EXPECT_EQ(ReadFile(target), "the admin's file elsewhere");
}

// A publishing cut short whose remaining pages cannot go live at the next run (a folder holds a page's name): that
// run says so and ends with status 1, also when it publishes nothing itself; the folder is left as it is.
TEST(SiteOutputFolder, APublishingThatCannotBeFinishedEndsWithStatus1) {
    RobustHome h;
    h.Write();
    const fs::path site = h.Site();
    const std::string staging = std::string(kStagingPrefix) + "AbC123";
    WriteFile(site / staging / "player.html", "new player page");
    WriteFile(site / staging / kStagedListName, "index.html\nplayer.html\n");
    WriteFile(site / "index.html", "new index");
    WriteFile(site / "player.html" / "notes.txt", "the admin's folder");
    WriteFile(site / kPublishedListName, "staging " + staging + "\npage index.html\n");
    const RunEnd end = RunUnattended(h.Path());
    EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
    const std::string failed = "Finishing the publishing : FAILED, 1 page(s) kept their old version\r\n";
    EXPECT_NE(h.Console().find(failed), std::string::npos) << h.Console();
    EXPECT_NE(h.Warnings().find(failed), std::string::npos) << h.Warnings();
    EXPECT_NE(h.Console().find("0 files found to process"), std::string::npos);
    EXPECT_EQ(ReadFile(site / "player.html" / "notes.txt"), "the admin's folder");
}

} // namespace
} // namespace hm::test
