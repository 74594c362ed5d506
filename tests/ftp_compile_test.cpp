// Unattended Compile jobs in FTP mode against a real FTP server on 127.0.0.1: logs fetched, counted once, deleted
// there when asked and pages uploaded to a second folder; a refused download retried; a log that several listed
// names reach read once; the failures that end the job (downloads refused five times, a server that never
// answers) with the temporary database removed. Against a scripted server: downloads that come short, a download
// that crawls, a password the server echoes.
#include <gtest/gtest.h>

#include "app/compile.h"
#include "app/movedlogs.h"
#include "base/logmove.h"
#include "compile_fixture.h"
#include "remote/ftpsession.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

using Names = std::vector<std::string>;

template <FtpServerKind kKind>
struct FtpCompileOn : JobFixture {
    FtpTestServer server{t.dir.path() / "ftp", kKind};

    FtpCompileOn() {
        fs::create_directories(server.root() / "logs");
        fs::create_directories(server.root() / "www" / "stats");
        MainForm& f = Form();
        t->AutomaticMode = true;
        f.LogToRemote.setValue(true);
        f.LogToLocaL.setValue(false);
        UseFtpServer(f, server);
        f.AllLogFiles.setText("/logs/*.log");
        f.OutStatToRemote.setValue(true);
        f.OutStatToLocal.setValue(false);
        f.Output_Path.setText("/www/stats/");
    }

    void RemoteLog(const std::string& name, const std::string& content) {
        WriteFile(server.root() / "logs" / name, content);
    }
    Names Site() { return Files(server.root() / "www" / "stats"); }
    bool TempDatabaseLeft() { return Exists(t.dir.path() / "database" / "temp.mdb"); }
    // The pages go to the local output folder of the fixture.
    void PublishLocally() {
        Form().OutStatToLocal.setValue(true);
        Form().OutStatToRemote.setValue(false);
        Form().Output_Path.setText(site.string() + "/");
    }
    int Count(const std::string& line) {
        const Names lines = ConsoleLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};
using FtpCompile = FtpCompileOn<FtpServerKind::Real>;
using ScriptedFtpCompile = FtpCompileOn<FtpServerKind::Scripted>;

TEST_F(FtpCompile, LogsFetchedCountedOnceDeletedAndPagesUploaded) {
    REQUIRE_FTP_SERVER(server);
    const std::string db = UsePermanent();
    RemoteLog("games_mp.log", TwoRoundLog());
    // Another log (one whose content, or whose first part, was counted is not counted again).
    RemoteLog("second.log", "  0:00 say;1111;0;Alice;gg\n" + TwoRoundLog());
    RemoteLog("GAMES.LOG", TwoRoundLog());   // not a log name: left alone
    Form().DelCheck.setValue(1);
    Form().SaveCheck.setValue(1);
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt") << t.file("Warnings.txt");
    ExpectUnlocked();
    {
        Db check(db);
        EXPECT_EQ(Frags(check, "Alice"), 6);   // 3 in each of the two logs
    }
    // Over FTP the program cannot see whether the game server still writes a log: each is moved aside, and kept.
    const std::string moved = MovedLogName("games_mp.log", 1), movedSecond = MovedLogName("second.log", 1);
    EXPECT_EQ(Files(server.root() / "logs"), (Names{moved, movedSecond, "GAMES.LOG"}));
    EXPECT_EQ(Files(t.dir.path() / "archive").size(), 3u);   // the two logs and the record of what they hold
    ExpectInOrder({"Downloading log file games_mp.log", "Download log file : OK",
                   "Moved log /logs/games_mp.log to /logs/" + moved + " : OK", "Connected to FTP Server",
                   "Uploading stat files", "Uploading stat files : OK"});
    EXPECT_NE(t.file("Warnings.txt").find("The program cannot see whether the game server still writes the log "
                                          "/logs/games_mp.log (over FTP) : it was moved to /logs/" + moved),
              std::string::npos);
    const Names site = Site();
    EXPECT_NE(std::find(site.begin(), site.end(), "index.html"), site.end());
    EXPECT_NE(std::find(site.begin(), site.end(), "server.html"), site.end());
    EXPECT_EQ(std::find(site.begin(), site.end(), "Workfile.log"), site.end());
    EXPECT_TRUE(TempFiles().empty());   // pages sent, work file gone
    EXPECT_EQ(t.file("Console.txt").find(FtpTestServer::kPassword), std::string::npos);

    // The game server's next map begins each log again under its name (the moved ones stayed as they were): the
    // next run deletes the moved ones, nothing is counted twice, and the new logs are moved aside in turn.
    const std::string next = InitGameLine("2:00", "mp_harbor"), nextSecond = InitGameLine("2:00", "mp_carentan");
    RemoteLog("games_mp.log", next);
    RemoteLog("second.log", nextSecond);
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    ExpectInOrder({"Deleting log /logs/" + moved, "Deleted log : OK"});
    EXPECT_EQ(Files(server.root() / "logs"), (Names{moved, movedSecond, "GAMES.LOG"}));
    EXPECT_EQ(ReadFile(server.root() / "logs" / moved), next);
    EXPECT_EQ(ReadFile(server.root() / "logs" / movedSecond), nextSecond);
    Db check(db);
    EXPECT_EQ(Frags(check, "Alice"), 6);
}

TEST_F(FtpCompile, RefusedDownloadIsTriedAgain) {
    REQUIRE_FTP_SERVER(server);
    RemoteLog("games_mp.log", TwoRoundLog());
    server.FailNext("RETR", 1);
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    ExpectInOrder({"Downloading log file games_mp.log", "Fail to get file, retry : 1", "Download log file : OK"});
    EXPECT_TRUE(Exists(server.root() / "logs" / "games_mp.log"));   // not asked to delete
    EXPECT_FALSE(TempDatabaseLeft());
}

TEST_F(FtpCompile, DownloadRefusedFiveTimesFailsTheJob) {
    REQUIRE_FTP_SERVER(server);
    RemoteLog("games_mp.log", TwoRoundLog());
    server.FailNext("RETR", 5);
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    ExpectInOrder({"Fail to get file, retry : 5", "Failed to get log from ftp server (GetRemoteLog)",
                   "FtpGetFile Extd Err: 451 Injected failure of RETR. 0 "});
    EXPECT_FALSE(ConsoleHas("Uploading stat files"));
    EXPECT_FALSE(TempDatabaseLeft());
    EXPECT_TRUE(Site().empty());
    ExpectUnlocked();
}

TEST_F(FtpCompile, FailedUploadFailsTheJobAndKeepsThePages) {
    REQUIRE_FTP_SERVER(server);
    RemoteLog("games_mp.log", TwoRoundLog());
    Form().Output_Path.setText("/missing/");
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    EXPECT_TRUE(ConsoleHas("Fail to send file, retry : 5"));
    const Names temp = TempFiles();
    EXPECT_NE(std::find(temp.begin(), temp.end(), "index.html"), temp.end());
    EXPECT_FALSE(TempDatabaseLeft());
}

// Only the page set of a page step that succeeded is uploaded: the pages a failed page step left in temp never
// are, and with a temporary database and no archive copy the log stays until its pages are live; with a
// permanent database a site whose upload failed is made again and uploaded by the next run, also without a new
// log.
TEST_F(FtpCompile, OnlyAWholePageSetIsUploadedAndASiteBehindIsMadeAgain) {
    REQUIRE_FTP_SERVER(server);
    Form().DelCheck.setValue(1);
    RemoteLog("games_mp.log", TwoRoundLog());
    Form().Ranked.setText("99999");   // no player is ranked: the page step fails after the server page
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    EXPECT_TRUE(HasLine("Error running makestat"));
    EXPECT_TRUE(HasLine("The pages counted from the log /logs/games_mp.log did not go live, so it is not deleted : "
                        "the next job counts it again"));
    EXPECT_TRUE(Site().empty());
    Form().Ranked.setText("1");
    t->ExitStatus = 0;
    GoButton_Click(*t);   // the log is still there: its pages are made whole and uploaded, then it is moved aside
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    ExpectInOrder({"Uploading stat files : OK", "Moved log /logs/games_mp.log to /logs/" +
                                                    MovedLogName("games_mp.log", 1) + " : OK"});
    EXPECT_NE(std::find(Site().begin(), Site().end(), "index.html"), Site().end());
    // The game server's next map begins the log again under its name: the moved one is deleted, the new one moved
    // aside in turn (then taken away by the admin).
    RemoteLog("games_mp.log", InitGameLine("2:00", "mp_harbor"));
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    EXPECT_TRUE(HasLine("Deleted log : OK"));
    EXPECT_EQ(Files(server.root() / "logs"), Names{MovedLogName("games_mp.log", 1)});
    fs::remove(server.root() / "logs" / MovedLogName("games_mp.log", 1));

    UsePermanent();
    Form().DelCheck.setValue(0);
    RemoteLog("games_mp.log", TwoRoundLog());
    server.FailNext("STOR", 5);
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    EXPECT_TRUE(ConsoleHas("Fail to send file, retry : 5"));
    fs::remove(server.root() / "logs" / "games_mp.log");   // taken away by the server's own log rotation
    t->ExitStatus = 0;
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    ExpectInOrder({"0 files found to process", "The published pages are behind the database, they are made again",
                   "Uploading stat files", "Uploading stat files : OK"});
    const Names site = Site();
    for (const char* page : {"index.html", "server.html", "weights.html"})
        EXPECT_NE(std::find(site.begin(), site.end(), page), site.end()) << page;
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("0 files found to process"));
    EXPECT_FALSE(ConsoleHas("Uploading stat files"));
}

TEST_F(FtpCompile, ServerThatNeverAnswersFailsTheJob) {
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    t->FtpTimeoutSeconds = 1;
    Form().DownloadPort.setText(std::to_string(silent.port()));
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    EXPECT_TRUE(HasLine("Failed to connect to ftp server (Connect)"));
    EXPECT_NE(t.file("Warnings.txt").find("InternetConnect " + std::to_string(kFtpTimeout)), std::string::npos);
    EXPECT_FALSE(TempDatabaseLeft());
    ExpectUnlocked();
}

} // namespace
} // namespace hm::test

namespace hm::test {
namespace {

TEST_F(FtpCompile, LogReachedByManyNamesIsReadOnce) {
    REQUIRE_FTP_SERVER(server);
    const std::string log = TwoRoundLog();
    RemoteLog("x.log", log);
    const std::string file = "-rw-r--r-- 1 u g " + std::to_string(log.size()) + " Jan 01 12:00 ";
    server.SetListing("/logs", {file + "x.log", file + "./x.log", file + "../x.log", file + "/logs/x.log"});
    // The listing's names and the entries after it all reach /logs/x.log.
    Form().AllLogFiles.setText("/logs/*.log;/logs/x.log;logs/x.log;/logs/../logs/x.log");
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    EXPECT_EQ(server.CountCommands("RETR"), 1);
    EXPECT_EQ(Count("Downloading log file x.log"), 1);
    for (const char* entry : {"/logs/x.log", "logs/x.log", "/logs/../logs/x.log"})
        EXPECT_EQ(Count(std::string("The log ") + entry + " was already read by this job, it is not read again"), 1);
    EXPECT_EQ(Count("Proc log file, action and kills. Ver 1 Found 4 : OK"), 1);   // counted once
}

// A server without SIZE that sends half the log and then "226", and one with SIZE that does the same: a failed
// try each time, never counted, never deleted.
TEST_F(ScriptedFtpCompile, ShortDownloadIsAFailedTry) {
    REQUIRE_FTP_SERVER(server);
    PublishLocally();
    Form().DelCheck.setValue(1);
    const struct {
        bool size;
        int shortTries;
        int exitStatus;
        long long frags;   // -1: Alice not counted at all
    } cases[] = {{false, 1, 0, 3}, {true, 1, 0, 3}, {false, 5, 1, -1}, {true, 5, 1, -1}};
    for (const auto& c : cases) {
        const std::string db = UsePermanent("stats" + std::to_string(&c - cases) + ".mdb");
        RemoteLog("games_mp.log", TwoRoundLog());
        server.SetControl("size", c.size ? "true" : "false");
        server.ShortDownloads(c.shortTries);
        GoButton_Click(*t);
        const std::string why = "SIZE " + std::to_string(c.size) + ", short " + std::to_string(c.shortTries);
        EXPECT_EQ(t->ExitStatus, c.exitStatus) << why << t.file("Console.txt");
        EXPECT_TRUE(HasLine("Fail to get file, retry : " + std::to_string(c.shortTries))) << why;
        Db check(db);
        EXPECT_EQ(Frags(check, "Alice"), c.frags) << why;
        EXPECT_EQ(Exists(server.root() / "logs" / "games_mp.log"), c.exitStatus == 1) << why;
        if (c.exitStatus == 1) {
            EXPECT_TRUE(HasLine("Failed to get log from ftp server (GetRemoteLog)")) << why;
            EXPECT_NE(t.file("Warnings.txt").find("FtpGetFile " + std::to_string(kFtpConnectionAborted)),
                      std::string::npos)
                << why;
        }
        EXPECT_FALSE(Exists(t.dir.path() / "temp" / "Workfile.log")) << why;
        ExpectUnlocked();
        // A log counted whole was moved aside for a later run to delete: the next case starts without it.
        fs::remove(server.root() / "logs" / MovedLogName("games_mp.log", 1));
        fs::remove(t.dir.path() / kMovedLogsFile);
    }
}

// The log fetched again before its deletion comes short: it is kept, counted once, and the run says it failed.
// (Without the log switch the log is moved aside by the first run and deleted by the next, which finds it
// unchanged and fetches it again first.)
TEST_F(ScriptedFtpCompile, ALogThatCannotBeFetchedAgainIsKeptAndTheRunFails) {
    REQUIRE_FTP_SERVER(server);
    PublishLocally();
    Form().DelCheck.setValue(1);
    const std::string db = UsePermanent();
    RemoteLog("games_mp.log", TwoRoundLog());
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    const std::string moved = "/logs/" + MovedLogName("games_mp.log", 1);
    ASSERT_TRUE(Exists(server.root() / moved.substr(1)));
    server.SetControl("whole_first", "1");
    server.ShortDownloads(1);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("The log " + moved + " could not be fetched again to check it, so it is not deleted"))
        << t.file("Console.txt");
    EXPECT_EQ(t->ExitStatus, 1);
    EXPECT_TRUE(Exists(server.root() / moved.substr(1)));
    Db check(db);
    EXPECT_EQ(Frags(check, "Alice"), 3);
    ExpectUnlocked();
}

// A server that sends 40 bytes every quarter of a second (a transfer must move 1 KB in 2 s here): the download
// fails like a refused one, the job ends and gives the Compile lock back, so the next job runs.
TEST_F(ScriptedFtpCompile, DownloadThatCrawlsEndsTheJob) {
    REQUIRE_FTP_SERVER(server);
    t->FtpStallSeconds = 2;
    PublishLocally();
    RemoteLog("games_mp.log", TwoRoundLog() + std::string(16 << 10, '\n'));
    server.SetControl("trickle", "{\"RETR\": [40, 0.25]}");
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 1);
    ExpectInOrder({"Fail to get file, retry : 5", "Failed to get log from ftp server (GetRemoteLog)"});
    EXPECT_NE(t.file("Warnings.txt").find("FtpGetFile " + std::to_string(kFtpTimeout)), std::string::npos);
    ExpectUnlocked();

    server.SetControl("trickle", "{}");
    t->ExitStatus = 0;
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    EXPECT_TRUE(HasLine("Download log file : OK"));
}

// A server that echoes the password in its reply to the login: masked on the console and in the warnings, however
// short, and only where it stands as a word.
TEST_F(ScriptedFtpCompile, EchoedPasswordIsMaskedWhateverItsLength) {
    REQUIRE_FTP_SERVER(server);
    server.SetControl("pass_reply", "\"530 Login incorrect for {password}, status 9.\"");
    for (const char* password : {"q7", "a", "Pa55-word"}) {
        Form().logpass.setText(password);
        GoButton_Click(*t);
        EXPECT_EQ(t->ExitStatus, 1) << password;
        EXPECT_TRUE(HasLine("Failed to connect to ftp server (Connect)")) << password;
        EXPECT_TRUE(ConsoleHas("InternetConnect Extd Err: 530 Login incorrect for ********, status 9.")) << password;
        for (const std::string& text : {t.file("Console.txt"), t.file("Warnings.txt")})
            EXPECT_EQ(MaskSecret(text, password), text) << password;   // the password stands nowhere as a word
    }
}

} // namespace
} // namespace hm::test
