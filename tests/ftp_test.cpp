// FTP: the listing parser and remote paths, the port box, and against a real FTP server on 127.0.0.1 the two
// browsers (folders, "..", wildcards, file clicks, a listing of 100,000 entries), the failure report (wrong
// password, missing folder, empty listing), the page upload in text mode with its retries, passive and active
// transfers and a dead server; against a scripted one, transfers that stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "base/logmove.h"
#include "compile_fixture.h"
#include "remote/ftpbrowse.h"
#include "remote/ftpupload.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

using Names = std::vector<std::string>;

// A line of a listing and what its parser makes of it.
struct ListCase {
    std::string line;
    bool parsed;
    std::string name;
    bool folder;
    long long size;
};

void ExpectParsed(bool (*parse)(std::string_view, FtpEntry&), const std::vector<ListCase>& cases) {
    for (const ListCase& c : cases) {
        FtpEntry e;
        ASSERT_EQ(parse(c.line, e), c.parsed) << c.line;
        if (!c.parsed) continue;
        EXPECT_EQ(e.name, c.name) << c.line;
        EXPECT_EQ(e.folder, c.folder) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
    }
}

TEST(FtpListing, UnixAndDosLines) {
    ExpectParsed(ParseListLine, {
        {"-rw-r--r--   1 owner group     1234 Jan 01 12:00 games_mp.log", true, "games_mp.log", false, 1234},
        {"drwxr-xr-x   2 owner group     4096 Dec 31  2023 logs", true, "logs", true, 4096},
        {"-rw-r--r-- 1 owner group 10 Mar  5 09:15 my games mp.log\r", true, "my games mp.log", false, 10},
        {"drwxr-xr-x 1 ftp ftp 0 Jan 01 12:00 2024", true, "2024", true, 0},
        {"lrwxrwxrwx 1 owner group 7 Jan 01 12:00 current.log -> games_mp.log", true, "current.log", false, 7},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 /logs/games_mp.log", true, "games_mp.log", false, 10},
        {"-rw-r--r-- 1 owner 3000000000 Jan 01 12:00 big.log", true, "big.log", false, 3000000000LL},
        {"01-15-24  03:04PM       <DIR>          Server Logs", true, "Server Logs", true, -1},
        {"01-15-2024  15:04                 123 games_mp.log", true, "games_mp.log", false, 123},
        // Names with a path are the file of the folder listed; "." and ".." are never files.
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 ./x.log", true, "x.log", false, 10},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 ../x.log", true, "x.log", false, 10},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 ..", false, "", false, -1},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 x.log/.", false, "", false, -1},
        {"drwxr-xr-x 2 owner group 10 Jan 01 12:00 ..", true, "..", true, 10},
        {"total 12", false, "", false, -1},
        {"", false, "", false, -1},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 evil\x01name.log", false, "", false, -1},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 ..\\..\\secret.log", false, "", false, -1},
        {"-rw-r--r-- 1 owner group 10 Jan 01 12:00 /logs/", false, "", false, -1},
    });
}

TEST(FtpListing, MlsdLines) {
    ExpectParsed(ParseMlsdLine, {
        {"type=file;size=1234;modify=20240115120000;perm=r; games_mp.log", true, "games_mp.log", false, 1234},
        {"Type=File;Size=10;Modify=20240115120000; my games mp.log\r", true, "my games mp.log", false, 10},
        {"modify=20240115120000;type=file; no size.html", true, "no size.html", false, -1},
        {"type=dir;sizd=4096;modify=20240115120000; logs", true, "logs", true, -1},
        {"type=cdir;modify=20240115120000; .", false, "", false, -1},
        {"type=pdir;modify=20240115120000; ..", false, "", false, -1},
        {"type=OS.unix=symlink;size=7; current.log", false, "", false, -1},
        {"type=file;size=10; ../x.log", true, "x.log", false, 10},
        {"type=file;size=10; evil\x01name.log", false, "", false, -1},
        {"type=file;size=10;", false, "", false, -1},
        {"", false, "", false, -1},
    });
}

TEST(FtpListing, RemotePathsStayUnderTheRoot) {
    EXPECT_EQ(ResolveRemotePath("/", "logs"), "/logs");
    EXPECT_EQ(ResolveRemotePath("/logs", "sub/"), "/logs/sub");
    EXPECT_EQ(ResolveRemotePath("/logs/sub", ".."), "/logs");
    EXPECT_EQ(ResolveRemotePath("/logs", "/other/./x.log"), "/other/x.log");
    EXPECT_EQ(ResolveRemotePath("/", "../../.."), "/");
    EXPECT_EQ(ResolveRemotePath("/a", ""), "/a");
}

TEST(FtpListing, PortIsMadeOfTheFirstFiveCharacters) {
    EXPECT_EQ(FtpPortOf("2121"), 2121);
    EXPECT_EQ(FtpPortOf("21210"), 21210);
    EXPECT_EQ(FtpPortOf("212100"), 21210);
    EXPECT_EQ(FtpPortOf(""), 0);
    EXPECT_EQ(FtpPortOf("21x"), 21);
}

// A program folder and an FTP server whose root holds logs/ (a.log, B.LOG, old.log.bak, notes.txt, x.log/,
// sub/c.log) and site/; both sites point at it.
struct FtpBrowse : JobFixture {
    FtpTestServer server{t.dir.path() / "ftp"};

    FtpBrowse() {
        const fs::path root = server.root();
        for (const char* name : {"logs/a.log", "logs/B.LOG", "logs/old.log.bak", "logs/notes.txt", "logs/sub/c.log"})
            WriteFile(root / name, "x");
        fs::create_directories(root / "logs" / "x.log");
        fs::create_directories(root / "site");
        MainForm& f = Form();
        f.LogToRemote.setValue(true);
        f.OutStatToRemote.setValue(true);   // the output browser is usable with the FTP destination
        f.AllLogFiles.setText("");
        f.remotelogpath.setText("");
        UseFtpServer(f, server);
        f.RemoteOutputPath.setText("");
    }

    static Names Items(const ListBox& list) { return list.items; }
    void Click(ListBox& list, const std::string& item) {
        const auto at = std::find(list.items.begin(), list.items.end(), item);
        ASSERT_NE(at, list.items.end()) << item;
        list.listIndex = -1;
        list.setListIndex(static_cast<int>(at - list.items.begin()));
    }
    // The password never shows in the console, the warnings or a box.
    void ExpectNoPassword() {
        EXPECT_EQ(t.file("Console.txt").find(FtpTestServer::kPassword), std::string::npos);
        EXPECT_EQ(t.file("Warnings.txt").find(FtpTestServer::kPassword), std::string::npos);
        for (const auto& box : t.host.boxes) EXPECT_EQ(box.prompt.find(FtpTestServer::kPassword), std::string::npos);
    }
};

TEST_F(FtpBrowse, FoldersParentAndOneLoginForAllClicks) {
    REQUIRE_FTP_SERVER(server);
    MainForm& f = Form();
    f.Logconnect.press();
    EXPECT_EQ(f.Logconnect.caption, "Disconnect");
    EXPECT_EQ(Items(f.LogDirList), (Names{"logs", "site"}));
    EXPECT_EQ(f.remotelogpath.text, "");   // at the root
    EXPECT_TRUE(HasLine("Connected to server"));
    EXPECT_TRUE(t->UiEnabled);

    Click(f.LogDirList, "logs");
    EXPECT_EQ(Items(f.LogDirList), (Names{"..", "sub", "x.log"}));
    EXPECT_EQ(Items(f.LogFileList), (Names{"a.log", "old.log.bak"}));   // ".LOG" and other names are not logs
    EXPECT_EQ(f.remotelogpath.text, "/logs/");

    Click(f.LogDirList, "..");
    EXPECT_EQ(Items(f.LogDirList), (Names{"logs", "site"}));
    EXPECT_EQ(f.remotelogpath.text, "/");
    EXPECT_EQ(server.CountCommands("USER"), 1);   // the control connection served every click

    f.Logconnect.press();
    EXPECT_EQ(f.Logconnect.caption, "Browse for log");
    EXPECT_TRUE(f.LogDirList.items.empty());
    EXPECT_EQ(f.remotelogpath.text, "/");   // the folder box keeps its text
    ExpectNoPassword();
}

TEST_F(FtpBrowse, ClickedLogsAreListedOnceWithTheFolderShown) {
    REQUIRE_FTP_SERVER(server);
    MainForm& f = Form();
    f.remotelogpath.setText("/logs/");
    f.Logconnect.press();
    EXPECT_EQ(Items(f.LogFileList), (Names{"a.log", "old.log.bak"}));
    Click(f.LogFileList, "a.log");
    Click(f.LogFileList, "a.log");
    EXPECT_EQ(f.AllLogFiles.text, "/logs/a.log;");
    Click(f.LogDirList, "sub");
    Click(f.LogFileList, "c.log");
    EXPECT_EQ(f.AllLogFiles.text, "/logs/a.log;/logs/sub/c.log;");

    // Connecting again keeps the list and starts in its folder; closing without a pick leaves the list whole (the
    // next Compile still has its logs).
    f.Logconnect.press();
    f.Logconnect.press();
    EXPECT_EQ(f.Logconnect.caption, "Disconnect");
    EXPECT_EQ(Items(f.LogFileList), (Names{"a.log", "old.log.bak"}));
    f.Logconnect.press();
    EXPECT_EQ(f.AllLogFiles.text, "/logs/a.log;/logs/sub/c.log;");

    // The first log picked after connecting starts the list afresh; later picks are added to it.
    f.Logconnect.press();
    Click(f.LogDirList, "sub");
    Click(f.LogFileList, "c.log");
    EXPECT_EQ(f.AllLogFiles.text, "/logs/sub/c.log;");
    Click(f.LogDirList, "..");
    Click(f.LogFileList, "a.log");
    EXPECT_EQ(f.AllLogFiles.text, "/logs/sub/c.log;/logs/a.log;");

    // A browse that fails (its folder is gone) keeps the list as well; only the folder box is emptied.
    f.Logconnect.press();
    f.remotelogpath.setText("/nowhere/");
    f.Logconnect.press();
    EXPECT_EQ(f.Logconnect.caption, "Browse for log");
    EXPECT_EQ(f.remotelogpath.text, "");
    EXPECT_EQ(f.AllLogFiles.text, "/logs/sub/c.log;/logs/a.log;");
}

TEST_F(FtpBrowse, ListingRulesForDotEntriesAndPaths) {
    REQUIRE_FTP_SERVER(server);
    fs::create_directories(server.root() / "raw");
    fs::create_directories(server.root() / "twice");
    const std::string dir = "drwxr-xr-x 2 u g 4096 Jan 01 12:00 ";
    const std::string file = "-rw-r--r-- 1 u g 10 Jan 01 12:00 ";
    server.SetListing("/raw", {dir + ".", dir + "..", file + "/raw/games.log", "01-15-24  03:04PM  <DIR>  dosdir",
                               "01-15-24  03:04PM  123 dos.log", dir + ".", file + "bad\\name.log"});
    server.SetListing("/twice", {dir + "..", dir + "inner"});
    MainForm& f = Form();
    f.remotelogpath.setText("/raw/");
    f.Logconnect.press();
    EXPECT_EQ(Items(f.LogDirList), (Names{"..", "dosdir", "."}));
    EXPECT_EQ(Items(f.LogFileList), (Names{"games.log", "dos.log"}));

    Click(f.LogDirList, "..");
    Click(f.LogDirList, "twice");
    EXPECT_EQ(Items(f.LogDirList), (Names{"..", "..", "inner"}));
}

TEST_F(FtpBrowse, ListingOf100000EntriesFillsEachListOnce) {
    REQUIRE_FTP_SERVER(server);
    fs::create_directories(server.root() / "many");
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i) {
        const std::string name = "f" + std::to_string(i) + (i % 2 ? ".log" : ".txt");
        lines.push_back((i % 1000 ? "-rw-r--r-- 1 u g 10 Jan 01 12:00 " : "drwxr-xr-x 2 u g 10 Jan 01 12:00 ") + name);
    }
    lines.insert(lines.begin() + 10, "-rw-r--r-- 1 u g 10 Jan 01 12:00 ./f1.log");   // f1.log again
    server.SetListing("/many", lines);
    MainForm& f = Form();
    std::map<const Control*, int> changes;
    f.onChanged = [&](Control& c) { ++changes[&c]; };
    f.remotelogpath.setText("/many/");
    f.Logconnect.press();
    EXPECT_EQ(f.LogDirList.count(), 101);   // ".." and every thousandth entry
    ASSERT_EQ(f.LogFileList.count(), 32767);   // the most one listing holds of each kind
    EXPECT_EQ(f.LogFileList.items.back(), "f65533.log");
    EXPECT_EQ(std::count(f.LogFileList.items.begin(), f.LogFileList.items.end(), "f1.log"), 1);
    // The view lays each list out when it changes: once for the clearing, once for the names, never per name.
    EXPECT_LE(changes[&f.LogFileList], 3);
    EXPECT_LE(changes[&f.LogDirList], 3);
    f.onChanged = nullptr;
}

TEST_F(FtpBrowse, EmptyFolderListsOnlyTheParent) {
    REQUIRE_FTP_SERVER(server);
    fs::create_directories(server.root() / "empty");
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    ASSERT_TRUE(s.ChangeDir("/empty"));
    std::vector<FtpEntry> entries;
    EXPECT_FALSE(s.Find("*.*", entries));
    EXPECT_EQ(s.LastError(), kFtpNoMoreFiles);

    Names folders, files;
    int fileCount = -1, folderCount = -1;
    EXPECT_TRUE(ftpEnumDirectory(*t, "*.*", s, folders, files, fileCount, folderCount));
    EXPECT_EQ(folders, Names{".."});
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(fileCount, 0);
    EXPECT_TRUE(t.host.boxes.empty());
}

TEST_F(FtpBrowse, WrongPasswordIsTheServersAnswer) {
    REQUIRE_FTP_SERVER(server);
    MainForm& f = Form();
    f.logpass.setText("not-the-Pa55");
    f.Logconnect.press();
    EXPECT_EQ(f.Logconnect.caption, "Browse for log");
    EXPECT_NE(t.file("Warnings.txt").find("InternetConnect 12003\r\n"), std::string::npos);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "InternetConnect Extd Err: 530 Authentication failed.");
    EXPECT_FALSE(ConsoleHas("Connected to server"));
    EXPECT_EQ(t.file("Warnings.txt").find("not-the-Pa55"), std::string::npos);
    ExpectNoPassword();
}

TEST_F(FtpBrowse, MissingFolderShowsTheServersReply) {
    REQUIRE_FTP_SERVER(server);
    MainForm& f = Form();
    f.remotelogpath.setText("/nowhere/");
    f.Logconnect.press();
    EXPECT_EQ(f.Logconnect.caption, "Browse for log");
    EXPECT_EQ(f.remotelogpath.text, "");
    EXPECT_NE(t.file("Warnings.txt").find("Change directory 12003\r\n"), std::string::npos);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "Change directory Extd Err: 550 No such file or directory.");

    // A search in a missing folder: the listing's own report.
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    Names folders, files;
    int fileCount = 0, folderCount = 0;
    EXPECT_FALSE(ftpEnumDirectory(*t, "/nowhere/*.log", s, folders, files, fileCount, folderCount));
    EXPECT_EQ(t.host.boxes.back().prompt, "FtpFindFirstFile Extd Err: 550 No such file or directory.");

    // With "CD 1st" the search is tried again from the log folder with its last part.
    f.CDFirst.setValue(1);
    f.remotelogpath.setText("/logs/");
    EXPECT_TRUE(ftpEnumDirectory(*t, "/nowhere/*.log", s, folders, files, fileCount, folderCount));
    EXPECT_EQ(files, Names{"a.log"});
}

TEST_F(FtpBrowse, OutputBrowserSetsTheOutputPath) {
    REQUIRE_FTP_SERVER(server);
    MainForm& f = Form();
    f.RemoteOutputPath.setText("~/");
    f.Outconnect.press();
    EXPECT_EQ(f.Outconnect.caption, "Disconnect");
    EXPECT_EQ(f.RemoteOutputPath.text, "/");
    EXPECT_EQ(f.Output_Path.text, "/");
    Click(f.OutDirList, "site");
    EXPECT_EQ(f.RemoteOutputPath.text, "/site/");
    EXPECT_EQ(f.Output_Path.text, "/site/");
    EXPECT_EQ(Items(f.OutDirList), Names{".."});

    // A Compile job closes both browsers when it starts.
    f.Outconnect.setCaption("Disconnect");
    ToggleOutputBrowse(*t);
    EXPECT_EQ(f.Outconnect.caption, "Browse FTP");
    EXPECT_FALSE(OutputBrowseSession(*t).Connected());
    EXPECT_EQ(f.Output_Path.text, "/site/");
}

TEST_F(FtpBrowse, FolderThatVanishedClosesTheBrowser) {
    REQUIRE_FTP_SERVER(server);
    MainForm& f = Form();
    f.Logconnect.press();
    fs::remove_all(server.root() / "site");
    Click(f.LogDirList, "site");
    EXPECT_EQ(f.Logconnect.caption, "Browse for log");
    EXPECT_TRUE(f.LogDirList.items.empty());
    EXPECT_FALSE(LogBrowseSession(*t).Connected());
    EXPECT_NE(t.file("Warnings.txt").find("Change directory 12003"), std::string::npos);
}

TEST_F(FtpBrowse, TransfersInPassiveAndActiveMode) {
    REQUIRE_FTP_SERVER(server);
    for (bool active : {false, true}) {
        Form().UseActiveOnLog.setValue(active ? 1 : 0);
        FtpSession s;
        ASSERT_TRUE(s.Connect(LogSite(*t))) << active;
        const std::string local = (t.dir.path() / "temp" / "got.log").string();
        ASSERT_TRUE(s.Get("/logs/sub/c.log", local)) << active << " " << s.LastError();
        EXPECT_EQ(ReadFile(local), "x");
    }
    auto has = [&](const std::string& prefix) { return server.CountCommands(prefix) > 0; };
    EXPECT_TRUE(has("EPSV") || has("PASV"));
    EXPECT_TRUE(has("EPRT") || has("PORT"));
    EXPECT_TRUE(has("TYPE I"));   // logs come down unchanged
}

TEST_F(FtpBrowse, DownloadDeleteAndRefusedNames) {
    REQUIRE_FTP_SERVER(server);
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    const std::string local = (t.dir.path() / "temp" / "Workfile.log").string();
    server.FailNext("RETR", 1);
    EXPECT_FALSE(s.Get("/logs/a.log", local));
    EXPECT_EQ(s.LastError(), kFtpServerError);
    EXPECT_FALSE(Exists(local));   // no half file left
    EXPECT_TRUE(s.Get("/logs/a.log", local));
    EXPECT_TRUE(s.Delete("/logs/a.log"));
    EXPECT_FALSE(Exists(server.root() / "logs" / "a.log"));
    EXPECT_FALSE(s.Delete("/logs/a.log"));
    EXPECT_EQ(s.LastError(), kFtpServerError);
    EXPECT_FALSE(s.Get("/logs/a\r\nDELE b.log", local));
    EXPECT_EQ(s.LastError(), kFtpBadAddress);
    EXPECT_FALSE(s.ChangeDir("/logs\nRMD /"));
    EXPECT_EQ(server.CountCommands("RMD"), 0);
    // A name with a blank or a "%" reaches the server as it is.
    WriteFile(server.root() / "logs" / "my 100% log.log", "y");
    EXPECT_TRUE(s.Get("/logs/my 100% log.log", local));
    EXPECT_EQ(ReadFile(local), "y");
}

// A log moved aside on the server before its deletion: SIZE tells a taken name from a free one, RNFR and RNTO move
// it, and no listing of logs shows it again.
TEST_F(FtpBrowse, RenameExistsAndMovedLogsUnlisted) {
    REQUIRE_FTP_SERVER(server);
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    EXPECT_TRUE(s.Exists("/logs/a.log"));
    const std::string moved = "/logs/" + MovedLogName("a.log", 1);
    EXPECT_FALSE(s.Exists(moved));
    EXPECT_EQ(s.LastError(), kFtpNoSuchFile);
    EXPECT_TRUE(s.Rename("/logs/a.log", moved));
    EXPECT_EQ(ReadFile(server.root() / moved.substr(1)), "x");
    EXPECT_FALSE(Exists(server.root() / "logs" / "a.log"));
    EXPECT_TRUE(s.Exists(moved));
    EXPECT_FALSE(s.Rename("/logs/a.log", "/logs/b.log"));   // gone
    EXPECT_EQ(s.LastError(), kFtpServerError);
    EXPECT_FALSE(s.Rename(moved, "/logs/b.log\r\nDELE x"));
    EXPECT_EQ(s.LastError(), kFtpBadAddress);
    EXPECT_EQ(server.CountCommands("DELE"), 0);
    std::vector<std::string> folders;
    std::vector<FtpEntry> files;
    int fileCount = 0, folderCount = 0;
    ASSERT_TRUE(ftpEnumDirectory(*t, "/logs/*", s, folders, files, fileCount, folderCount));
    for (const FtpEntry& e : files) EXPECT_FALSE(IsMovedLogName(e.name)) << e.name;
    EXPECT_EQ(fileCount, 1);   // old.log.bak
}

// A session's downloads and listings follow one another on its one login (how long they take is the benchmark's
// business, not a test's).
TEST_F(FtpBrowse, TransfersOfOneSessionShareItsLogin) {
    REQUIRE_FTP_SERVER(server);
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    const std::string local = (t.dir.path() / "got.log").string();
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(s.Get("/logs/a.log", local));
        std::vector<FtpEntry> entries;
        ASSERT_TRUE(s.Find("/logs/*.log", entries));
    }
    EXPECT_EQ(server.CountCommands("USER"), 1);
    EXPECT_EQ(server.CountCommands("RETR"), 6);
}

// A reply to a listing that is no listing fails, a 450 as well (never an empty folder); a listing in a form not
// read here is asked again as MLSD, and where the server does not know that either the listing fails as
// unreadable.
TEST_F(FtpBrowse, ListingRepliesAndFormsNotRead) {
    REQUIRE_FTP_SERVER(server);
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    std::vector<FtpEntry> entries;
    const auto names = [&] {
        Names r;
        for (const FtpEntry& e : entries) r.push_back(e.name + (e.folder ? "/" : ""));
        std::sort(r.begin(), r.end());
        return r;
    };
    for (const char* reply : {"450 No files found.", "451 Not now.", "550 No such folder."}) {
        server.SetControl("fail_reply", std::string("{\"LIST\": \"") + reply + "\"}");
        server.FailNext("LIST", 1);
        EXPECT_FALSE(s.Find("/logs/*", entries)) << reply;
        EXPECT_EQ(s.LastError(), kFtpServerError) << reply;
        EXPECT_EQ(s.LastReplyCode(), std::stoi(reply)) << reply;
    }
    ASSERT_TRUE(s.Find("/logs/*", entries));   // the connection serves on
    const Names all = {"B.LOG", "a.log", "notes.txt", "old.log.bak", "sub/", "x.log/"};
    EXPECT_EQ(names(), all);

    const std::vector<std::vector<std::string>> forms = {
        {"-rw-r--r-- 1 owner group 1 2024-01-15 12:00 a.log", "drwxr-xr-x 2 owner group 4096 2024-01-15 12:00 sub"},
        {"+i8388621.48594,m825718503,r,s1,\ta.log", "+i8388621.29609,m824255902,/,\tsub"},
    };
    for (const auto& lines : forms) {
        server.SetListing("/logs", lines);
        const int mlsd = server.CountCommands("MLSD");
        ASSERT_TRUE(s.Find("/logs/*", entries)) << lines[0];
        EXPECT_EQ(names(), all) << lines[0];
        EXPECT_EQ(server.CountCommands("MLSD"), mlsd + 1);
        ASSERT_TRUE(s.Find("/logs/*.log", entries)) << lines[0];
        EXPECT_EQ(names(), (Names{"B.LOG", "a.log", "x.log/"})) << lines[0];
    }
    // The MLSD asked after a listing in a form not read leaves it unreadable only where the server does not know
    // the command; any other failure of it is the listing's own.
    for (const char* reply : {"500 Unknown command.", "502 Command not implemented.", "450 No files found.",
                              "550 No such directory.", "501 No such directory."}) {
        server.SetControl("fail_reply", std::string("{\"MLSD\": \"") + reply + "\"}");
        server.FailNext("MLSD", 1);
        const bool unknown = std::stoi(reply) == 500 || std::stoi(reply) == 502;
        EXPECT_FALSE(s.Find("/logs/*", entries)) << reply;
        EXPECT_EQ(s.LastError(), unknown ? kFtpUnreadableListing : kFtpServerError) << reply;
        EXPECT_EQ(s.LastReplyCode(), std::stoi(reply)) << reply;
    }
    server.DropNext("MLSD", 1);
    EXPECT_FALSE(s.Find("/logs/*", entries));
    EXPECT_NE(s.LastError(), kFtpUnreadableListing);
    EXPECT_NE(s.LastError(), kFtpServerError);
    server.SetListing("/logs", {"total 0"});   // an empty folder, not an unreadable one
    EXPECT_FALSE(s.Find("/logs/*", entries));
    EXPECT_EQ(s.LastError(), kFtpNoMoreFiles);
}

// A log folder whose listing cannot be read in any form (a LIST in a form not read, and no MLSD) is said with the
// folder and the listing that failed, without the error's number.
TEST_F(FtpBrowse, AnUnreadableListingNamesItsFolder) {
    REQUIRE_FTP_SERVER(server);
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    server.SetListing("/logs", {"?? a line of no known form"});
    server.SetControl("fail_reply", "{\"MLSD\": \"500 Unknown command.\"}");
    for (const std::string search : {"/logs/*.log", "*.log"}) {
        SCOPED_TRACE(search);
        if (search[0] != '/') ASSERT_TRUE(s.ChangeDir("/logs"));
        server.FailNext("MLSD", 1);
        std::vector<std::string> folders;
        std::vector<FtpEntry> files;
        int fileCount = 0, folderCount = 0;
        t.host.boxes.clear();
        EXPECT_FALSE(ftpEnumDirectory(*t, search, s, folders, files, fileCount, folderCount));
        const std::string line = "The listing of the folder /logs/ on the ftp server failed : the server's answer "
                                 "cannot be read in any form";
        EXPECT_NE(t.file("Warnings.txt").find(line), std::string::npos) << t.file("Warnings.txt");
        ASSERT_EQ(t.host.boxes.size(), 1u);
        EXPECT_EQ(t.host.boxes[0].prompt, line);
    }
    EXPECT_EQ(t.file("Warnings.txt").find(std::to_string(kFtpUnreadableListing)), std::string::npos);
}

// The page upload: a program folder with pages in temp and the output site's folder /site/.
struct FtpUpload : FtpBrowse {
    FtpUpload() {
        Form().Output_Path.setText("/site/");
        WriteFile(t.dir.path() / "temp" / "index.html", "<html>\r\nnew\r\n</html>\r\n");
        WriteFile(t.dir.path() / "temp" / "server.html", "server\r\n");
        WriteFile(t.dir.path() / "temp" / "Workfile.log", "a log");
        WriteFile(server.root() / "site" / "index.html", "old page");
    }
};

TEST_F(FtpUpload, PagesGoUpInTextModeReplacingTheOldOnes) {
    REQUIRE_FTP_SERVER(server);
    ASSERT_TRUE(UploadStatFiles(*t));
    EXPECT_EQ(ReadFile(server.root() / "site" / "index.html"), "<html>\r\nnew\r\n</html>\r\n");
    EXPECT_EQ(ReadFile(server.root() / "site" / "server.html"), "server\r\n");
    EXPECT_FALSE(Exists(server.root() / "site" / "Workfile.log"));
    EXPECT_EQ(TempFiles(), Names{"Workfile.log"});   // only the pages were sent and left temp
    ExpectInOrder({"Connected to FTP Server", "Uploading stat files", "Uploaded file /site/index.html",
                   "Uploading stat files : OK"});
    EXPECT_TRUE(HasLine("Uploaded file /site/server.html"));
    const Names commands = server.Commands();
    const auto stor = std::find(commands.begin(), commands.end(), "STOR /site/index.html");
    ASSERT_NE(stor, commands.end());
    EXPECT_NE(std::find(commands.begin(), stor, "TYPE A"), stor);
    ExpectNoPassword();
}

TEST_F(FtpUpload, OutputPathWithoutSlashAndEmpty) {
    REQUIRE_FTP_SERVER(server);
    Form().Output_Path.setText("site");
    ASSERT_TRUE(UploadStatFiles(*t));
    EXPECT_TRUE(HasLine("Uploaded file site/index.html"));
    EXPECT_EQ(ReadFile(server.root() / "site" / "server.html"), "server\r\n");
    WriteFile(t.dir.path() / "temp" / "top.html", "top\r\n");
    Form().Output_Path.setText("");
    ASSERT_TRUE(UploadStatFiles(*t));
    EXPECT_TRUE(HasLine("Uploaded file /top.html"));
    EXPECT_EQ(ReadFile(server.root() / "top.html"), "top\r\n");
}

TEST_F(FtpUpload, RefusedTwiceThenAccepted) {
    REQUIRE_FTP_SERVER(server);
    server.FailNext("STOR", 2);
    ASSERT_TRUE(UploadStatFiles(*t));
    ExpectInOrder({"Fail to send file, retry : 1", "Fail to send file, retry : 2", "Uploading stat files : OK"});
    EXPECT_TRUE(HasLine("Uploaded file /site/index.html") && HasLine("Uploaded file /site/server.html"));
    EXPECT_FALSE(HasLine("Fail to send file, retry : 3"));
    EXPECT_EQ(ReadFile(server.root() / "site" / "index.html"), "<html>\r\nnew\r\n</html>\r\n");
}

TEST_F(FtpUpload, RefusedFiveTimesEndsTheUploadAndKeepsThePages) {
    REQUIRE_FTP_SERVER(server);
    server.FailNext("STOR", 5);
    EXPECT_FALSE(UploadStatFiles(*t));
    ExpectInOrder({"Fail to send file, retry : 4", "Fail to send file, retry : 5"});
    EXPECT_TRUE(ConsoleHas("Fail to upload file" + (t.dir.path() / "temp").string() + "/"));
    EXPECT_TRUE(ConsoleHas(".html 12003"));
    EXPECT_FALSE(HasLine("Uploading stat files : OK"));
    EXPECT_NE(t.file("Warnings.txt").find("FtpPutFile 12003"), std::string::npos);
    EXPECT_EQ(TempFiles(), (Names{"Workfile.log", "index.html", "server.html"}));
}

TEST_F(FtpUpload, NoConnectionNoConnectedLine) {
    REQUIRE_FTP_SERVER(server);
    Form().outputpass.setText("wrong");
    EXPECT_FALSE(UploadStatFiles(*t));
    EXPECT_TRUE(HasLine("Fail to connect FTP Server 12003"));
    EXPECT_FALSE(HasLine("Connected to FTP Server"));
    EXPECT_EQ(TempFiles(), (Names{"Workfile.log", "index.html", "server.html"}));
}

TEST_F(FtpBrowse, ServerThatNeverAnswersTimesOut) {
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    t->FtpTimeoutSeconds = 1;
    Form().DownloadPort.setText(std::to_string(silent.port()));
    Form().Logconnect.press();
    EXPECT_EQ(Form().Logconnect.caption, "Browse for log");
    EXPECT_NE(t.file("Warnings.txt").find("InternetConnect " + std::to_string(kFtpTimeout)), std::string::npos);
    EXPECT_TRUE(t->UiEnabled);
}

} // namespace
} // namespace hm::test

namespace hm::test {
namespace {

// A scripted server whose transfers crawl: a transfer has to move 1 KB in every 2 s here (a minute in the
// program), and each reply has to come within 3 s.
struct FtpStall : JobFixture {
    FtpTestServer server{t.dir.path() / "ftp", FtpServerKind::Scripted};

    FtpStall() {
        UseFtpServer(Form(), server);
        t->FtpTimeoutSeconds = 3;
        t->FtpStallSeconds = 2;
        WriteFile(server.root() / "big.log", std::string(16 << 10, 'k'));
        for (int i = 0; i < 200; ++i) WriteFile(server.root() / "many" / ("f" + std::to_string(i) + ".log"), "x");
        WriteFile(t.dir.path() / "temp" / "big.html", std::string(24 << 20, 'p'));
    }
};

TEST_F(FtpStall, ListingDownloadUploadAndDeletionThatCrawlFail) {
    REQUIRE_FTP_SERVER(server);
    const std::string work = (t.dir.path() / "temp" / "Workfile.log").string();
    const std::string page = (t.dir.path() / "temp" / "big.html").string();
    const struct {
        const char* command;
        std::function<bool(FtpSession&)> run;
    } cases[] = {
        {"LIST", [](FtpSession& s) { std::vector<FtpEntry> e; return s.Find("/many/*.log", e); }},
        {"RETR", [&](FtpSession& s) { return s.Get("/big.log", work); }},
        {"STOR", [&](FtpSession& s) { return s.Put(page, "/big.html"); }},
        {"DELE", [](FtpSession& s) { return s.Delete("/big.log"); }},
    };
    for (const auto& c : cases) {
        server.SetControl("trickle", std::string("{\"") + c.command + "\": [40, 0.25]}");
        FtpSession s;
        ASSERT_TRUE(s.Connect(LogSite(*t))) << c.command;
        EXPECT_FALSE(c.run(s)) << c.command;
        EXPECT_EQ(s.LastError(), kFtpTimeout) << c.command;
    }
    EXPECT_FALSE(Exists(work));   // no part of a log is left
    EXPECT_TRUE(Exists(server.root() / "big.log"));
}

TEST_F(FtpStall, SlowTransferThatMovesGoesOn) {
    REQUIRE_FTP_SERVER(server);
    WriteFile(server.root() / "slow.log", std::string(8 << 10, 's'));
    server.SetControl("trickle", "{\"RETR\": [2048, 1.0]}");   // 2 KB a second: 4 s in all
    FtpSession s;
    ASSERT_TRUE(s.Connect(LogSite(*t)));
    const std::string work = (t.dir.path() / "temp" / "Workfile.log").string();
    ASSERT_TRUE(s.Get("/slow.log", work)) << s.LastError();
    EXPECT_EQ(ReadFile(work), std::string(8 << 10, 's'));
}

} // namespace
} // namespace hm::test
