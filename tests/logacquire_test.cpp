// Log acquisition: the entries of the log file list, the local file search, archive names that never collide,
// the deletion with and without its archive and the log switch.
#include "app/logacquire.h"
#include "compile_fixture.h"
#include "remote/servercommands.h"
#include "store/db.h"

namespace hm::test {
namespace {

struct LogAcquire : JobFixture {
    // The temporary database, made as the job makes it.
    Db TempDatabase() {
        EXPECT_TRUE(CreateDatabase(*t, TempDatabasePath(*t), true));
        return Db(TempDatabasePath(*t));
    }
};

TEST(LogEntriesTest, CutAtSemicolonsWithoutTheTextAfterTheLast) {
    struct Case {
        std::string list;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"a.log;b.log", {"a.log", "b.log"}},
        {"a.log", {"a.log"}},
        {"a.log;", {"a.log"}},
        {"/logs/*.log;/other/x?.log;", {"/logs/*.log", "/other/x?.log"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LogEntries(c.list), c.entries) << c.list;
}

TEST(LogEntriesTest, ArchiveNameFromDateAndTime) {
    EXPECT_EQ(ArchiveBaseName(DateTime{2006, 3, 21, 14, 5, 9}), "21-03-2006_14-05-09");
}

TEST_F(LogAcquire, LocalSearchMatchesFilesOnlyWithoutRegardToCase) {
    for (const char* name : {"b.log", "A.LOG", "c.txt", ".hidden.log"}) Log(name, "x");
    fs::create_directories(logs / "folder.log");
    const LocalLogFiles found = FindLocalLogFiles(LogPath("*.log"));
    EXPECT_EQ(found.folder, logs.string() + "/");
    EXPECT_EQ(found.names, (std::vector<std::string>{"A.LOG", "b.log"}));
    EXPECT_EQ(FindLocalLogFiles(LogPath("B.LOG")).names, std::vector<std::string>{"b.log"});
    EXPECT_TRUE(FindLocalLogFiles(LogPath("")).names.empty());
    // An entry whose folder is not there tells it from one that matches nothing in a folder that is there.
    const LocalLogFiles gone = FindLocalLogFiles(LogPath("missing/*.log"));
    EXPECT_TRUE(gone.names.empty());
    EXPECT_TRUE(gone.missing);
    EXPECT_TRUE(gone.error.empty());
    EXPECT_FALSE(FindLocalLogFiles(LogPath("*.none")).missing);
    EXPECT_FALSE(FindLocalLogFiles(LogPath("")).missing);
}

TEST_F(LogAcquire, RemoteFolderOfAnEntry) {
    Form().remotelogpath.setText("/server/main/");
    EXPECT_EQ(RemoteLogFolder(*t, "/logs/games_mp.log"), "/logs/");
    EXPECT_EQ(RemoteLogFolder(*t, "games_mp.log"), "/server/main/");
}

TEST_F(LogAcquire, ArchiveNamesNeverCollide) {
    Log("a.log", "first");
    Log("b.log", "second");
    Log("c.log", "third");
    for (const char* name : {"a.log", "b.log", "c.log"}) EXPECT_TRUE(ArchiveLog(*t, name, LogPath(name)));
    const fs::path archive = t.dir.path() / "archive";
    EXPECT_EQ(ReadFile(archive / "14-12-2026_10-00-00.log"), "first");
    EXPECT_EQ(ReadFile(archive / "14-12-2026_10-00-00_2.log"), "second");
    EXPECT_EQ(ReadFile(archive / "14-12-2026_10-00-00_3.log"), "third");
    ExpectInOrder({"Archiving log a.log", "Archiving log 14-12-2026_10-00-00.log : OK", "Archiving log b.log",
                   "Archiving log 14-12-2026_10-00-00_2.log : OK"});
}

TEST_F(LogAcquire, ArchiveUnderTheProfileFolder) {
    Log("a.log", "first");
    Form().IncludeProfileNameInArchive.setValue(1);
    Form().tag = "My/Server";   // a profile name never leaves the archive folder
    EXPECT_TRUE(ArchiveLog(*t, "a.log", LogPath("a.log")));
    const std::string stem = SafeFileStem("My/Server");
    EXPECT_EQ(ReadFile(t.dir.path() / "archive" / stem / "14-12-2026_10-00-00.log"), "first");
    EXPECT_TRUE(HasLine("Archiving log " + stem + "/14-12-2026_10-00-00.log : OK"));
}

TEST_F(LogAcquire, FailedArchiveIsReportedAndLeavesNoFile) {
    EXPECT_FALSE(ArchiveLog(*t, "gone.log", LogPath("gone.log")));
    EXPECT_TRUE(Files(t.dir.path() / "archive").empty());
    EXPECT_NE(t.file("Warnings.txt").find("Archiving log 14-12-2026_10-00-00.log : FAILED"), std::string::npos);
}

TEST_F(LogAcquire, LogWhoseArchiveFailedIsNotDeleted) {
    Log("games_mp.log", TwoRoundLog());
    Form().SaveCheck.setValue(1);
    Form().DelCheck.setValue(1);
    // The archive folder cannot take files.
    fs::remove_all(t.dir.path() / "archive");
    WriteFile(t.dir.path() / "archive", "not a folder");
    Db db = TempDatabase();
    const LogFilesResult found = ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text));
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.found, 1);
    EXPECT_EQ(ReadFile(logs / "games_mp.log"), TwoRoundLog());
    EXPECT_TRUE(ConsoleHas("The log games_mp.log was not archived, so it is not deleted"));
    EXPECT_FALSE(ConsoleHas("Deleting log"));
}

// Before a log is deleted its archive copy is written to the disk; a copy that cannot be keeps the log. Without a
// copy (archiving off) nothing stands in the way.
TEST_F(LogAcquire, ArchiveCopyIsOnTheDiskBeforeTheLogGoes) {
    Log("a.log", "first");
    std::string copy;
    ASSERT_TRUE(ArchiveLog(*t, "a.log", LogPath("a.log"), &copy));
    EXPECT_EQ(ReadFile(copy), "first");
    EXPECT_TRUE(KeepArchiveCopy(*t, "a.log", copy));
    EXPECT_TRUE(KeepArchiveCopy(*t, "a.log", ""));
    fs::remove(copy);
    EXPECT_FALSE(KeepArchiveCopy(*t, "a.log", copy));
    EXPECT_TRUE(ConsoleHas("The archive copy " + copy + " could not be written to the disk (No such file or "
                           "directory), so the log a.log is not deleted"));

    // A whole job that archives and deletes: the log goes, its copy stays.
    Log("games_mp.log", TwoRoundLog());
    Form().SaveCheck.setValue(1);
    Form().DelCheck.setValue(1);
    Db db = TempDatabase();
    EXPECT_TRUE(ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text)).ok);
    EXPECT_FALSE(fs::exists(logs / "games_mp.log"));
    EXPECT_TRUE(ConsoleHas("Deleted log : OK"));
    EXPECT_EQ(Files(t.dir.path() / "archive"),
              (std::vector<std::string>{"14-12-2026_10-00-00.log", kArchiveIndexFile}));
}

TEST_F(LogAcquire, DeletionWithTheSwitchOptionAndNoAnsweringServer) {
    Log("games_mp.log", TwoRoundLog());
    Form().DelCheck.setValue(1);
    Form().GameServerRunning.setValue(true);
    Form().Loglist.addItem("other.log");
    Form().Loglist.addItem("games_mp.log");
    Db db = TempDatabase();
    const LogFilesResult found = ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text));
    EXPECT_TRUE(found.ok);
    // A temporary database without archive copies: the job deletes the log once the pages are live.
    EXPECT_FALSE(ConsoleHas("Connecting to server"));
    DeleteLogsOncePublished(*t, found.afterPublishing, true);
    // The server does not answer, and nobody has the log open: it is deleted without a switch.
    ExpectInOrder({"Connecting to server", "Game Server is offline", "Deleting log games_mp.log", "Deleted log : OK"});
    EXPECT_FALSE(ConsoleHas("Switching log"));
    EXPECT_FALSE(Exists(logs / "games_mp.log"));
    EXPECT_EQ(Form().Loglist.items, std::vector<std::string>{"other.log"});
}

TEST_F(LogAcquire, LogNameThatCouldAlterTheConsoleCommandIsNotSent) {
    EXPECT_FALSE(SwitchLogBack(*t, "bad;name"));
    EXPECT_TRUE(ConsoleHas("The log name cannot be sent to the game server: bad;name"));
    EXPECT_FALSE(ConsoleHas("Connecting to server"));
}

TEST_F(LogAcquire, ParsedCountsOfAFileAreKeptTogether) {
    Log("games_mp.log", TwoRoundLog());
    Db db = TempDatabase();
    const LogFilesResult found = ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text));
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.found, 1);
    EXPECT_EQ(Frags(db, "Alice"), 3) << t.file("Console.txt") << t.file("Warnings.txt");
    EXPECT_FALSE(db.InTransaction());
}

// A log whose place in its stream cannot be noted (the record's folder cannot be made) is counted but not committed,
// said; once it can be, the next job counts it, once.
TEST_F(LogAcquire, ALogWhoseStreamCannotBeNotedIsNotCommitted) {
    Log("games_mp.log", TwoRoundLog());
    WriteFile(t.dir.path() / "logstreams", "not a folder");
    Db db = TempDatabase();
    (void)ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text));
    EXPECT_TRUE(ConsoleHas("Unable to write where the log's stream stands")) << t.file("Console.txt");
    EXPECT_EQ(Frags(db, "Alice"), -1);   // no row of hers
    EXPECT_FALSE(db.InTransaction());
    fs::remove(t.dir.path() / "logstreams");
    ASSERT_TRUE(ProcessLogFiles(*t, db, LogEntries(Form().AllLogFiles.text)).ok);
    EXPECT_EQ(Frags(db, "Alice"), 3) << t.file("Console.txt");
}

} // namespace
} // namespace hm::test
