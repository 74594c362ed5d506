// Unattended Compile jobs in FTP mode against a real FTP server on 127.0.0.1: logs fetched, counted once, deleted
// there when asked and pages uploaded to a second folder; a refused download retried; the failures that end the
// job (downloads refused five times, a server that never answers) with the temporary database removed.
#include <gtest/gtest.h>

#include "app/compile.h"
#include "compile_fixture.h"
#include "remote/ftpsession.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

using Names = std::vector<std::string>;

struct FtpCompile : JobFixture {
    FtpTestServer server{t.dir.path() / "ftp"};

    FtpCompile() {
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
};

TEST_F(FtpCompile, LogsFetchedCountedOnceDeletedAndPagesUploaded) {
    REQUIRE_FTP_SERVER(server);
    const std::string db = UsePermanent();
    RemoteLog("games_mp.log", TwoRoundLog());
    RemoteLog("second.log", TwoRoundLog() + "  2:00 say;1111;0;Alice;gg\n");   // another log (a log whose content
                                                                              // was counted is not counted again)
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
    EXPECT_EQ(Files(server.root() / "logs"), Names{"GAMES.LOG"});
    EXPECT_EQ(Files(t.dir.path() / "archive").size(), 2u);
    ExpectInOrder({"Downloading log file games_mp.log", "Download log file : OK", "Deleting log /logs/games_mp.log",
                   "Deleted log : OK", "Connected to FTP Server", "Uploading stat files", "Uploading stat files : OK"});
    const Names site = Site();
    EXPECT_NE(std::find(site.begin(), site.end(), "index.html"), site.end());
    EXPECT_NE(std::find(site.begin(), site.end(), "server.html"), site.end());
    EXPECT_EQ(std::find(site.begin(), site.end(), "Workfile.log"), site.end());
    EXPECT_TRUE(TempFiles().empty());   // pages sent, work file gone
    EXPECT_EQ(t.file("Console.txt").find(FtpTestServer::kPassword), std::string::npos);

    // The next run finds no log: nothing is counted twice.
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0);
    EXPECT_TRUE(HasLine("0 files found to process"));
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
