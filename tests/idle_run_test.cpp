// Scheduled runs over a live site, by the program itself (`/a`) on a permanent database, the log left in place: a
// run that counts nothing new leaves every page and the database as they were, and ends well; whatever pages made
// now would show differently (the log grew, a publishing failed, another program folder sharing the database
// counted a log, another style or language, a page gone) makes them again, after which the site is left alone
// again. The same over FTP against the test FTP server, and Re-run and the temporary database, which always make
// the pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "app/compile.h"
#include "app/publish.h"
#include "app/skillstep.h"
#include "base/ini.h"
#include "compile_fixture.h"
#include "robust_fixture.h"
#include "settings/profile.h"
#include "settings/scramble.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

constexpr const char* kUpToDate = "Nothing new to count, the published pages are up to date";

// A file as a run may leave it: its bytes, when it was last written and which file it is.
struct FileState {
    std::string bytes;
    long long mtimeNs = 0;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};
FileState StateOfFile(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {ReadFile(p), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, st.st_ino};
}
// Every regular file of a folder (the pages and the list of the published pages).
std::map<std::string, FileState> StateOfFolder(const fs::path& folder) {
    std::map<std::string, FileState> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = StateOfFile(e.path());
    return files;
}

std::string Lines(const RunEnd& end, const RobustHome& h) { return end.Describe() + "\n" + h.Console(); }

class IdleRun : public SavedHomeTest<IdleRun> {
protected:
    static void SetUpTestSuite() {
        const fs::path shared = SharedLog("cod2-dm-server.log");
        if (!fs::exists(shared)) return;
        std::tie(first_, second_) = TwoPieces(ReadFile(shared), 60000);
        RobustHome& h = MakeHome();
        h.Write();
        // The live site: the log counted and published by a run of its own; the log stays (DelCheck 0).
        WriteFile(h.Log("games_mp.log"), first_);
        const RunEnd end = RunUnattended(h.Path());
        ASSERT_TRUE(end.exited && end.status == 0) << Lines(end, h);
        SaveHome();
    }

    // A run that makes and publishes the pages; the site is then the new one, and the next run leaves it alone.
    void ExpectPagesMadeAgain(const std::string& line) {
        const auto before = StateOfFolder(Site());
        RunEnd end = RunUnattended(H().Path());
        EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
        if (!line.empty()) {
            EXPECT_NE(H().Console().find(line + "\r\n"), std::string::npos) << H().Console();
        }
        EXPECT_NE(H().Console().find("Moving files : OK"), std::string::npos) << H().Console();
        EXPECT_EQ(H().Console().find(kUpToDate), std::string::npos);
        EXPECT_NE(StateOfFolder(Site())["index.html"], before.at("index.html"));
        ExpectLeftAlone();
    }
    // A run that counts nothing and leaves the site and the database as they were, byte for byte and unwritten.
    void ExpectLeftAlone() {
        const auto site = StateOfFolder(Site());
        const FileState database = StateOfFile(H().Database());
        const RunEnd end = RunUnattended(H().Path());
        EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
        EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
        for (const char* step : {"Writing Skills", "Stat files successfully created", "Moving files"})
            EXPECT_EQ(H().Console().find(step), std::string::npos) << step;
        EXPECT_EQ(StateOfFolder(Site()), site);
        EXPECT_EQ(StateOfFile(H().Database()), database);
    }

    inline static std::string first_, second_;
};

TEST_F(IdleRun, ACountedUnchangedLogLeavesEveryPageAndTheDatabaseAsTheyWere) {
    ASSERT_GT(StateOfFolder(Site()).size(), 20u);
    ExpectLeftAlone();
    EXPECT_NE(H().Console().find("The log games_mp.log was already counted into the database"), std::string::npos);
    ExpectLeftAlone();
}

TEST_F(IdleRun, WhatThePagesWouldShowDifferentlyMakesThemAgain) {
    const auto append = [](const fs::path& file, const std::string& text) { WriteFile(file, ReadFile(file) + text); };
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* line;   // the console's reason, when the run counts nothing itself
        std::string page, shows;   // a page that shows the change, and what it shows
    };
    const std::vector<Case> cases = {
        {"the log grew", [&] { append(H().Log("games_mp.log"), second_); }, "", "", ""},
        {"a publishing failed",
         [&] {
             // The grown log is counted, but a folder holds the name of a page: nothing goes live.
             append(H().Log("games_mp.log"), second_);
             fs::remove(Site() / "weights.html");
             fs::create_directories(Site() / "weights.html");
             const RunEnd end = RunUnattended(H().Path());
             EXPECT_TRUE(end.exited && end.status == 1) << Lines(end, H());
             fs::remove(Site() / "weights.html");
             WriteFile(Site() / "weights.html", "the old page");
         },
         "The published pages are behind the database, they are made again", "", ""},
        {"another program folder counted a log into the database",
         [&] {
             RobustHome other;
             other.settings[{"General", "DataPath"}] = H().Database();
             other.Write();
             WriteFile(other.Log("games_mp.log"), second_);
             const RunEnd end = RunUnattended(other.Path());
             EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, other);
         },
         "The published pages are behind the database, they are made again", "", ""},
        {"another style",
         [&] { append(H().dir / "profiles" / "RobustHTMLHeader.TXT", "<style>h1 { color: #123456 }</style>\r\n"); },
         "The published pages are behind the settings, they are made again", "index.html", "#123456"},
        {"another language",
         [&] {
             const fs::path english = H().dir / "language" / "English.ini";
             const std::string text = ReadFile(english);
             ASSERT_NE(text.find("server^20statistics"), std::string::npos);
             WriteFile(H().dir / "language" / "Other.ini", ReplaceAll(text, "server^20statistics", "les^20serveurs"));
             ASSERT_TRUE(IniWriteString(Profile(), "OutputOptions", "ListeLanguage", "Other"));
         },
         "The published pages are behind the settings, they are made again", "server.html", "les serveurs"},
        {"a page is gone", [&] { fs::remove(Site() / "weights.html"); },
         "The published pages are not all in the output folder, they are made again", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreHome();
        c.change();
        ExpectPagesMadeAgain(c.line);
        EXPECT_NE(ReadFile(Site() / "weights.html"), "the old page");
        if (!c.page.empty()) {
            EXPECT_NE(ReadFile(Site() / c.page).find(c.shows), std::string::npos);
        }
    }
}

// The same over FTP: the idle run sends nothing (not even a connection), a change of the style sends every page.
TEST_F(IdleRun, AnFtpSiteIsLeftAloneUntilThePagesWouldDiffer) {
    FtpTestServer server(H().dir / "ftp");
    REQUIRE_FTP_SERVER(server);
    fs::create_directories(server.root() / "www" / "stats");
    {
        ScriptedHost host;
        App app(host, H().Path());
        ASSERT_TRUE(IniWriteString(Profile(), "OutputFolder", "OutStatToLocal", "False"));
        ASSERT_TRUE(IniWriteString(Profile(), "OutputFolder", "outputserver", "127.0.0.1"));
        ASSERT_TRUE(IniWriteString(Profile(), "OutputFolder", "UploadPort", std::to_string(server.port())));
        ASSERT_TRUE(IniWriteString(Profile(), "OutputFolder", "outputlogin", FtpTestServer::kUser));
        ASSERT_TRUE(IniWriteString(Profile(), "OutputFolder", "outputpass",
                                   ScrambleText(app, FtpTestServer::kPassword, true)));
        ASSERT_TRUE(IniWriteString(Profile(), "OutputFolder", "RemoteOutputPath", "/www/stats/"));
    }
    const auto run = [&](int status) {
        const RunEnd end = RunUnattended(H().Path());
        EXPECT_TRUE(end.exited && end.status == status) << Lines(end, H());
    };
    // The first upload: the site of the local output is no record of the FTP site.
    run(0);
    EXPECT_NE(H().Console().find("The published pages are behind the database, they are made again"),
              std::string::npos);
    const int sent = server.CountCommands("STOR");
    EXPECT_GT(sent, 20);
    const auto uploaded = StateOfFolder(server.root() / "www" / "stats");
    run(0);
    EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
    EXPECT_EQ(server.CountCommands("STOR"), sent);
    EXPECT_EQ(server.CountCommands("USER"), 2);   // one connection, to list the folder once
    EXPECT_EQ(StateOfFolder(server.root() / "www" / "stats"), uploaded);

    // A failed upload leaves the site behind: the next run sends every page again.
    server.FailNext("STOR", 5);
    WriteFile(H().dir / "profiles" / "RobustHTMLHeader.TXT",
              ReadFile(H().dir / "profiles" / "RobustHTMLHeader.TXT") + "<style>h1 { color: #654321 }</style>\r\n");
    run(1);
    run(0);
    EXPECT_NE(H().Console().find("The published pages are behind the database, they are made again"),
              std::string::npos);
    EXPECT_EQ(server.CountCommands("STOR"), 2 * sent + 5);
    EXPECT_NE(ReadFile(server.root() / "www" / "stats" / "index.html").find("#654321"), std::string::npos);
    run(0);
    EXPECT_NE(H().Console().find(kUpToDate), std::string::npos) << H().Console();
    EXPECT_EQ(server.CountCommands("STOR"), 2 * sent + 5);
}

// Re-run always makes and publishes the pages, also over a site that is up to date; the site then records what it
// shows, so that the next run leaves it alone. A temporary database always makes them.
TEST_F(JobFixture, ReRunAndTheTemporaryDatabaseAlwaysMakeThePages) {
    t->AutomaticMode = true;
    Log("games_mp.log", TwoRoundLog());
    GoButton_Click(*t);   // temporary database
    const FileState first = StateOfFile(site / "index.html");
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Moving files : OK"));
    EXPECT_NE(StateOfFile(site / "index.html"), first);

    UsePermanent();
    GoButton_Click(*t);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine(kUpToDate));
    const FileState upToDate = StateOfFile(site / "index.html");
    ReRun_Click(*t);
    EXPECT_TRUE(HasLine("Moving files : OK"));
    EXPECT_NE(StateOfFile(site / "index.html"), upToDate);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine(kUpToDate));
    EXPECT_EQ(t->ExitStatus, 0);
}

// Re-run computes no skill: after the weights changed, its pages still rank by the skills of the last Compile, so
// it does not record the site as made with the new settings. The next Compile runs the skill step with the new
// weights and makes the pages again; after that the site is left alone.
TEST_F(JobFixture, ReRunAfterTheWeightsChangedLeavesTheSkillsToTheNextCompile) {
    t->AutomaticMode = true;
    Log("games_mp.log", TwoRoundLog());
    const std::string path = UsePermanent();
    GoButton_Click(*t);
    const auto skill = [&] {
        Db db;
        db.Open(path);
        Stmt s = db.Prepare("SELECT Skill FROM tbJeu WHERE attacker = 'Alice'");
        return s.Step() ? s.Double(0) : -1.0;
    };
    const double before = skill();
    const fs::path weights = t.dir.path() / "config" / "WeaponsAndWeights.cfg";
    std::string text = ReadFile(weights);
    const size_t at = text.find("kar98k_mp;3");
    ASSERT_NE(at, std::string::npos);
    WriteFile(weights, text.replace(at, 11, "kar98k_mp;9"));
    ReRun_Click(*t);
    EXPECT_TRUE(HasLine("Moving files : OK"));
    EXPECT_EQ(skill(), before);   // Re-run leaves the skills as they were
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("The published pages rank by skills that no Compile computed for this database and these "
                        "settings, they are made again"))
        << t.file("Console.txt");
    EXPECT_NE(skill(), before);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine(kUpToDate));
}

} // namespace
} // namespace hm::test
