// Scheduled runs over a live site, by the program itself (`/a`) on a permanent database, the log left in place: a
// run that counts nothing new leaves every page and the database as they were, and ends well; whatever pages made
// now would show differently (the log grew, a publishing failed, another program folder sharing the database
// counted a log, a change by the sqlite3 shell, another style or language, another build of the program, a page
// gone, emptied or edited by hand) makes them again, after which the site is left alone again; pruning off, a new
// day changes nothing. The same over FTP against the test FTP server (a site emptied, or lacking a page, is sent
// again), and Re-run and the temporary database, which always make the pages; after Re-run over a merge the next
// Compile makes the site a Compile makes from that database, and Re-run's weights page is a Compile's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <regex>

#include "app/buildidentity.h"
#include "app/compile.h"
#include "app/publish.h"
#include "app/skillstep.h"
#include "base/ini.h"
#include "store/merge.h"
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

// What a child run sets up before the program starts (an environment variable), as RunUnattended's inChild.
using ChildSetUp = std::function<bool()>;
ChildSetUp WithVariable(const std::string& name, const std::string& value) {
    return [=] {
        setenv(name.c_str(), value.c_str(), 1);
        tzset();
        return true;
    };
}
// Runs on a day of their own: the local time zone 14 hours ahead of UTC, or 12 behind (always two dates apart).
ChildSetUp DayAhead() { return WithVariable("TZ", "AHEAD-14"); }
ChildSetUp DayBehind() { return WithVariable("TZ", "BEHIND+12"); }

// The pages of a folder, the time they were made left out ("15/12/2026, 20:27:46").
std::map<std::string, std::string> PagesOf(const fs::path& folder) {
    static const std::regex made(R"(\d\d/\d\d/\d{4}, \d\d:\d\d:\d\d)");
    std::map<std::string, std::string> pages;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".html") pages[e.path().filename().string()] = std::regex_replace(ReadFile(e.path()), made, "");
    return pages;
}

// Re-run, clicked in the window of the program folder with its profile loaded.
void ReRunIn(const RobustHome& h) {
    ScriptedHost host;
    App app(host, h.Path());
    WireHandlers(app);
    (void)Main(app, "");
    app.frmMain.tag = "Robust";   // as the profiles menu leaves it
    LoadProfile(app, "Robust", false);
    ReRun_Click(app);
}

class IdleRun : public SavedHomeTest<IdleRun> {
protected:
    static void SetUpTestSuite() {
        if (!HasSharedLogs({"cod2-dm-server.log"})) return;
        const fs::path shared = SharedLog("cod2-dm-server.log");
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
    void ExpectPagesMadeAgain(const std::string& line, const ChildSetUp& setUp = {}) {
        const auto before = StateOfFolder(Site());
        RunEnd end = RunUnattended(H().Path(), setUp);
        EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
        if (!line.empty()) {
            EXPECT_NE(H().Console().find(line + "\r\n"), std::string::npos) << H().Console();
        }
        EXPECT_NE(H().Console().find("Moving files : OK"), std::string::npos) << H().Console();
        EXPECT_EQ(H().Console().find(kUpToDate), std::string::npos);
        EXPECT_NE(StateOfFolder(Site())["index.html"], before.at("index.html"));
        ExpectLeftAlone(setUp);
    }
    // A run that counts nothing and leaves the site and the database as they were, byte for byte and unwritten.
    void ExpectLeftAlone(const ChildSetUp& setUp = {}) {
        const auto site = StateOfFolder(Site());
        const FileState database = StateOfFile(H().Database());
        const RunEnd end = RunUnattended(H().Path(), setUp);
        EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
        EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
        for (const char* step : {"Writing Skills", "Stat files successfully created", "Moving files"})
            EXPECT_EQ(H().Console().find(step), std::string::npos) << step;
        EXPECT_EQ(StateOfFolder(Site()), site);
        EXPECT_EQ(StateOfFile(H().Database()), database);
    }

    // The profile publishes to /www/stats/ on the test FTP server.
    void UseFtpSite(const FtpTestServer& server) {
        fs::create_directories(server.root() / "www" / "stats");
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

    // The profile publishes to the server, and a run sends its pages there: the folder they are in.
    fs::path FirstFtpUpload(const FtpTestServer& server) {
        UseFtpSite(server);
        RunWithStatus(0);
        return server.root() / "www" / "stats";
    }
    // A run that ends with this status.
    void RunWithStatus(int status) {
        const RunEnd end = RunUnattended(H().Path());
        EXPECT_TRUE(end.exited && end.status == status) << Lines(end, H());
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
        std::string page, shows;   // a page that shows the change ("*": some page), and what it shows
    };
    const auto shown = [&](const Case& c) {
        if (c.page != "*") return ReadFile(Site() / c.page).find(c.shows) != std::string::npos;
        for (const auto& [name, page] : PagesOf(Site()))
            if (page.find(c.shows) != std::string::npos) return true;
        return false;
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
        {"a page emptied by hand", [&] { fs::resize_file(Site() / "weights.html", 0); },
         "The published pages in the output folder were changed, they are made again", "", ""},
        {"a page edited by hand, its size kept",
         [&] {
             std::string page = ReadFile(Site() / "index.html");
             page[page.find("<")] = '{';
             WriteFile(Site() / "index.html", page);
         },
         "The published pages in the output folder were changed, they are made again", "", ""},
        {"a name changed with the sqlite3 shell",
         [&] {
             // The name shown, in both tables that hold it (the cross-check would mend one alone).
             std::string sql;
             for (const char* table : {"WeaponUsed", "tbJeu"})
                 sql += std::string("UPDATE ") + table + " SET colorname = 'Shelled^7Name' WHERE attacker = "
                        "(SELECT attacker FROM tbJeu ORDER BY frags DESC LIMIT 1);";
             if (fs::exists("/usr/bin/sqlite3")) {
                 ASSERT_EQ(std::system(("/usr/bin/sqlite3 '" + H().Database() + "' \"" + sql + "\"").c_str()), 0);
             } else {
                 RawDb db(H().Database());
                 ASSERT_TRUE(db.Query(sql).has_value()) << db.error();
             }
         },
         "The database was changed by another program, the published pages are made again", "*", "Shelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreHome();
        c.change();
        ExpectPagesMadeAgain(c.line);
        EXPECT_NE(ReadFile(Site() / "weights.html"), "the old page");
        if (!c.page.empty()) {
            EXPECT_TRUE(shown(c)) << c.shows;
        }
    }
}

// The same over FTP: the idle run sends nothing (not even a connection), a change of the style sends every page.
TEST_F(IdleRun, AnFtpSiteIsLeftAloneUntilThePagesWouldDiffer) {
    FtpTestServer server(H().dir / "ftp");
    REQUIRE_FTP_SERVER(server);
    UseFtpSite(server);
    // The first upload: the site of the local output is no record of the FTP site.
    RunWithStatus(0);
    EXPECT_NE(H().Console().find("The published pages are behind the database, they are made again"),
              std::string::npos);
    const int sent = server.CountCommands("STOR");
    EXPECT_GT(sent, 20);
    const auto uploaded = StateOfFolder(server.root() / "www" / "stats");
    RunWithStatus(0);
    EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
    EXPECT_EQ(server.CountCommands("STOR"), sent);
    EXPECT_EQ(server.CountCommands("USER"), 2);   // one connection, to list the folder once
    EXPECT_EQ(StateOfFolder(server.root() / "www" / "stats"), uploaded);

    // A failed upload leaves the site behind: the next run sends every page again.
    server.FailNext("STOR", 5);
    WriteFile(H().dir / "profiles" / "RobustHTMLHeader.TXT",
              ReadFile(H().dir / "profiles" / "RobustHTMLHeader.TXT") + "<style>h1 { color: #654321 }</style>\r\n");
    RunWithStatus(1);
    RunWithStatus(0);
    EXPECT_NE(H().Console().find("The published pages are behind the database, they are made again"),
              std::string::npos);
    EXPECT_EQ(server.CountCommands("STOR"), 2 * sent + 5);
    EXPECT_NE(ReadFile(server.root() / "www" / "stats" / "index.html").find("#654321"), std::string::npos);
    RunWithStatus(0);
    EXPECT_NE(H().Console().find(kUpToDate), std::string::npos) << H().Console();
    EXPECT_EQ(server.CountCommands("STOR"), 2 * sent + 5);
}

// An idle run lists the FTP site's folder once: pages missing there (the site emptied by the hosting provider, a
// page removed) or of another size are sent again, every page of the set.
TEST_F(IdleRun, AnFtpSiteThatLostPagesIsSentAgain) {
    FtpTestServer server(H().dir / "ftp");
    REQUIRE_FTP_SERVER(server);
    const fs::path remote = FirstFtpUpload(server);
    const auto names = [&] {
        std::set<std::string> pages;
        for (const auto& [name, state] : StateOfFolder(remote)) pages.insert(name);
        return pages;
    };
    const std::set<std::string> uploaded = names();
    ASSERT_GT(uploaded.size(), 20u);
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"the site emptied",
         [&] {
             for (const auto& [name, state] : StateOfFolder(remote)) fs::remove(remote / name);
         },
         "The published pages are not all on the FTP site, they are made again"},
        {"index.html removed", [&] { fs::remove(remote / "index.html"); },
         "The published pages are not all on the FTP site, they are made again"},
        {"a page emptied", [&] { fs::resize_file(remote / "weights.html", 0); },
         "The published pages on the FTP site were changed, they are made again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const int sent = server.CountCommands("STOR");
        RunWithStatus(0);
        EXPECT_NE(H().Console().find(std::string(c.line) + "\r\n"), std::string::npos) << H().Console();
        EXPECT_EQ(server.CountCommands("STOR"), sent + static_cast<int>(uploaded.size()));
        EXPECT_EQ(names(), uploaded);
        EXPECT_GT(fs::file_size(remote / "weights.html"), 0u);
        RunWithStatus(0);
        EXPECT_NE(H().Console().find(kUpToDate), std::string::npos) << H().Console();
        EXPECT_EQ(server.CountCommands("STOR"), sent + static_cast<int>(uploaded.size()));
    }

}

// A site folder the server lists in a form the program does not read (Unix lines with ISO dates, EPLF) is checked
// by the server's MLSD listing: idle runs leave it alone, a page missing there is seen and the set sent again.
TEST_F(IdleRun, AnFtpSiteListedInAFormNotReadIsCheckedAnotherWay) {
    FtpTestServer server(H().dir / "ftp");
    REQUIRE_FTP_SERVER(server);
    const fs::path remote = FirstFtpUpload(server);
    const auto uploaded = StateOfFolder(remote);
    ASSERT_GT(uploaded.size(), 20u);
    std::vector<std::string> iso, eplf;
    for (const auto& [name, state] : uploaded) {
        const std::string size = std::to_string(fs::file_size(remote / name));
        iso.push_back("-rw-r--r-- 1 owner group " + size + " 2024-01-15 12:00 " + name);
        eplf.push_back("+i8388621.48594,m825718503,r,s" + size + ",\t" + name);
    }
    const int sent = server.CountCommands("STOR");
    for (const auto* lines : {&iso, &eplf}) {
        server.SetListing("/www/stats", *lines);
        const int mlsd = server.CountCommands("MLSD");
        RunWithStatus(0);
        EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
        EXPECT_EQ(server.CountCommands("STOR"), sent);
        EXPECT_EQ(server.CountCommands("MLSD"), mlsd + 1);
    }
    fs::remove(remote / "index.html");
    RunWithStatus(0);
    EXPECT_NE(H().Console().find("The published pages are not all on the FTP site, they are made again\r\n"),
              std::string::npos) << H().Console();
    EXPECT_EQ(server.CountCommands("STOR"), sent + static_cast<int>(uploaded.size()));
    RunWithStatus(0);
    EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
}

// Each failure of the listing that checks an FTP site is told for what it is. A refusal for now (a 4xx, to LIST or
// to the MLSD a listing in a form not read is asked again with) or a connection dropped: "could not be checked",
// nothing made or sent, status 1, and the next run finds the site whole. A folder the server says is not there
// (550, or 501 to MLSD): a site that lacks its pages, made again and sent. Only a server that does not know MLSD
// (500, 502) leaves the listing unreadable: a line at each run, and the site taken as it was sent.
TEST_F(IdleRun, EachFailureOfTheFtpSiteListingIsToldForWhatItIs) {
    FtpTestServer server(H().dir / "ftp");
    REQUIRE_FTP_SERVER(server);
    const fs::path remote = FirstFtpUpload(server);
    const int pages = static_cast<int>(StateOfFolder(remote).size());
    ASSERT_GT(pages, 20);
    enum class Told { Unchecked, MadeAgain, Unreadable };
    struct Case {
        const char* command;
        const char* reply;   // none: the connection is dropped, unanswered
        Told told;
    };
    const std::vector<Case> cases = {
        {"LIST", "451 Injected failure of LIST.", Told::Unchecked},
        {"LIST", "450 No files found.", Told::Unchecked},
        {"MLSD", "450 No files found.", Told::Unchecked},
        {"MLSD", "421 Too many connections.", Told::Unchecked},
        {"MLSD", nullptr, Told::Unchecked},
        {"MLSD", "550 No such directory.", Told::MadeAgain},
        {"MLSD", "501 No such directory.", Told::MadeAgain},
        {"MLSD", "500 Unknown command.", Told::Unreadable},
        {"MLSD", "502 Command not implemented.", Told::Unreadable},
    };
    const auto expectUpToDate = [&](int sent) {
        EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
        EXPECT_EQ(server.CountCommands("STOR"), sent);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + (c.reply ? c.reply : "dropped"));
        // MLSD is asked where LIST answers in a form not read (EPLF).
        if (std::string(c.command) == "MLSD") server.SetListing("/www/stats", {"+i8388621.48594,m825718503,r,s1,\tx"});
        else server.ClearListing("/www/stats");
        const int times = c.told == Told::Unreadable ? 2 : 1;
        if (c.reply) {
            server.SetControl("fail_reply", "{\"" + std::string(c.command) + "\": \"" + c.reply + "\"}");
            server.FailNext(c.command, times);
        } else {
            server.DropNext(c.command, times);
        }
        const int sent = server.CountCommands("STOR");
        switch (c.told) {
        case Told::Unchecked:
            RunWithStatus(1);
            EXPECT_NE(H().Console().find("The published pages on the FTP site could not be checked, nothing is "
                                         "published\r\n"),
                      std::string::npos) << H().Console();
            EXPECT_NE(H().Warnings().find("The published pages on the FTP site could not be checked"),
                      std::string::npos);
            EXPECT_EQ(H().Console().find("Writing Skills"), std::string::npos);
            EXPECT_EQ(server.CountCommands("STOR"), sent);
            break;
        case Told::MadeAgain:
            RunWithStatus(0);
            EXPECT_NE(H().Console().find("The published pages are not all on the FTP site, they are made again\r\n"),
                      std::string::npos) << H().Console();
            EXPECT_EQ(server.CountCommands("STOR"), sent + pages);
            break;
        case Told::Unreadable:
            for (int i = 0; i < times; ++i) {
                RunWithStatus(0);
                EXPECT_NE(H().Console().find("The listing of the FTP folder /www/stats/ cannot be read, the published "
                                             "pages are taken to be as they were sent\r\n"),
                          std::string::npos) << H().Console();
                expectUpToDate(sent);
            }
            break;
        }
        RunWithStatus(0);
        expectUpToDate(c.told == Told::MadeAgain ? sent + pages : sent);
    }
}

// A page that the listing after an upload left out (a listing cut short) stays in the record of the site as sent:
// the next idle run looks for it and finds it there, and once it is deleted on the server a run notices it and
// sends the pages again.
TEST_F(IdleRun, APageTheListingAfterTheUploadLeftOutIsLookedForAgain) {
    FtpTestServer server(H().dir / "ftp");
    REQUIRE_FTP_SERVER(server);
    const fs::path remote = FirstFtpUpload(server);
    const int pages = static_cast<int>(StateOfFolder(remote).size());
    ASSERT_GT(pages, 20);
    server.LeaveOutOfListings("index.html", 1);
    WriteFile(H().dir / "profiles" / "RobustHTMLHeader.TXT",
              ReadFile(H().dir / "profiles" / "RobustHTMLHeader.TXT") + "<style>h1 { color: #654321 }</style>\r\n");
    RunWithStatus(0);
    EXPECT_NE(H().Console().find("The published pages are behind the settings, they are made again\r\n"),
              std::string::npos) << H().Console();
    const int sent = server.CountCommands("STOR");
    EXPECT_EQ(sent, 2 * pages);
    RunWithStatus(0);
    EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();

    fs::remove(remote / "index.html");
    RunWithStatus(0);
    EXPECT_NE(H().Console().find("The published pages are not all on the FTP site, they are made again\r\n"),
              std::string::npos) << H().Console();
    EXPECT_EQ(server.CountCommands("STOR"), sent + pages);
    EXPECT_TRUE(fs::exists(remote / "index.html"));
    RunWithStatus(0);
    EXPECT_NE(H().Console().find(std::string(kUpToDate) + "\r\n"), std::string::npos) << H().Console();
}

// Two sites on one database, each of its own program folder: once each has made its pages, neither run makes them
// again for the other's skill step and page step (they write derived values only), so both stay idle.
TEST_F(IdleRun, TwoSitesOnOneDatabaseLeaveEachOtherAlone) {
    RobustHome other;
    other.settings[{"General", "DataPath"}] = H().Database();
    other.Write();
    const auto runOther = [&] {
        const RunEnd end = RunUnattended(other.Path());
        EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, other);
    };
    runOther();   // its first site
    EXPECT_NE(other.Console().find("Moving files : OK"), std::string::npos) << other.Console();
    const RunEnd end = RunUnattended(H().Path());
    EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        runOther();
        EXPECT_NE(other.Console().find(kUpToDate), std::string::npos) << other.Console();
        ExpectLeftAlone();
    }
}

// The fingerprint holds the identity of the build: a run of another build makes the pages again, and so does the
// next run of this one; the version label stays as it is.
TEST_F(IdleRun, AnotherBuildOfTheProgramMakesThePagesAgain) {
    ExpectPagesMadeAgain("The published pages are behind the settings, they are made again",
                         WithVariable(kBuildIdentityVariable, "another build"));
    EXPECT_NE(ReadFile(Site() / "index.html").find("V1.0 Build 239"), std::string::npos);
    ExpectPagesMadeAgain("The published pages are behind the settings, they are made again");
}

// The date is part of what the pages show only while players are pruned by age: with pruning off (0, or empty) a
// run on the next day leaves the site alone; with a pruning period it makes the pages again.
TEST_F(IdleRun, ANewDayMakesThePagesAgainOnlyWhilePlayersArePrunedByAge) {
    struct Case {
        const char* pruning;
        bool newDayMakesPages;
    };
    for (const Case& c : {Case{"0", false}, Case{"", false}, Case{"36500", true}}) {
        SCOPED_TRACE(std::string("pruning \"") + c.pruning + "\"");
        RestoreHome();
        ASSERT_TRUE(IniWriteString(Profile(), "Filters", "pruning", c.pruning));
        const RunEnd end = RunUnattended(H().Path(), DayBehind());
        EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
        if (c.newDayMakesPages) ExpectPagesMadeAgain("The published pages are behind the settings, they are made again", DayAhead());
        else ExpectLeftAlone(DayAhead());
    }
}

// After a merge, Re-run's pages rank by the summed skills of the merged rows; the next Compile computes the skills
// and makes the site that a Compile makes from scratch from the merged database.
TEST_F(IdleRun, AfterAMergeAndReRunTheNextCompileMakesTheSiteOfThatDatabase) {
    const fs::path merged = H().dir / "merged.mdb";
    {
        ScriptedHost host;
        App app(host, H().Path());
        Db db(H().Database());
        Stmt top = db.Prepare("SELECT attacker FROM tbJeu ORDER BY frags DESC LIMIT 2");
        std::vector<std::string> players;
        while (top.Step()) players.push_back(top.Text(0));
        top = Stmt();
        ASSERT_EQ(players.size(), 2u);
        PlayerRecord from, to;
        from.Name = players[1];
        to.Name = players[0];
        ASSERT_EQ(MergePlayers(app, from, to, db).result, MergeResult::Merged);
    }
    fs::copy_file(H().Database(), merged);
    ReRunIn(H());
    const auto reRun = PagesOf(Site());
    ExpectPagesMadeAgain(
        "The published pages rank by skills that no Compile computed for this database and these settings, they are "
        "made again");
    const auto compiled = PagesOf(Site());

    // The same database, made into a site from scratch.
    for (const auto& e : fs::directory_iterator(Site())) fs::remove(e.path());
    fs::copy_file(merged, H().Database(), fs::copy_options::overwrite_existing);
    const RunEnd end = RunUnattended(H().Path());
    EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
    const auto scratch = PagesOf(Site());
    ASSERT_EQ(compiled.size(), scratch.size());
    for (const auto& [name, page] : scratch) EXPECT_EQ(compiled.at(name), page) << name;
    EXPECT_NE(reRun, scratch);   // Re-run's pages ranked by the summed skills
}

// Re-run and a Compile that counts nothing make the same weights page from the same database and settings: the
// additional-skill terms naming no column of the player table are in neither.
TEST_F(IdleRun, ReRunMakesTheWeightsPageACompileMakes) {
    fs::remove(Site() / "index.html");
    const RunEnd end = RunUnattended(H().Path());
    EXPECT_TRUE(end.exited && end.status == 0) << Lines(end, H());
    const auto compiled = PagesOf(Site());
    ReRunIn(H());
    EXPECT_EQ(PagesOf(Site()).at("weights.html"), compiled.at("weights.html"));
    ExpectLeftAlone();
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
