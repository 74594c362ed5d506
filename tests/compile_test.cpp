// The Compile job end to end: a program folder of its own, fixture logs, the console lines, the database and the
// published folder; the failure checks of the road; the publishing's safety; the unattended run of the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <sys/wait.h>

#include "app/wiring.h"
#include "app/compile.h"
#include "app/publish.h"
#include "app/startup.h"
#include "app/joblock.h"
#include "app/logacquire.h"
#include "compile_fixture.h"
#include "pages/frame.h"
#include "base/ini.h"

namespace hm::test {
namespace {

ino_t InodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}
dev_t DeviceOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

using CompileJob = JobFixture;

TEST_F(CompileJob, TemporaryModeRunsTheWholeRoadAndPublishes) {
    Log("games_mp.log", TwoRoundLog());
    WriteFile(site / "old_page.html", "old");
    WriteFile(site / "style.css", "keep me");
    Form().Output_Path.setText(site.string());   // no trailing "/": the job adds it to the setting
    Form().OutDirList.addItem("/remote");
    Form().LogFileList.addItem("games_mp.log");

    GoButton_Click(*t);

    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_FALSE(lines.empty());
    // The first line went into the old console file, which the job then deleted.
    EXPECT_EQ(lines.front(), "Checking database");
    EXPECT_NE(Form().Consol.text.find("Processing with " + t->VersionLabel), std::string::npos);
    ExpectInOrder({"Checking database", "Checking database : OK", "Checking .cfg files", "Checking .cfg files : OK",
                   "Loading log file into memory and splitting games_mp.log",
                   "Loading log file into memory and splitting : OK", "Writing Skills", "Writing Skills : OK",
                   "Stat files successfully created", "Flushing database", "Flushing database : OK",
                   "Clearing output folder", "Clearing output folder : OK", "Getting file list",
                   "Getting file list : OK", "Moving files", "Moving files : OK", "Processing finished."});
    EXPECT_EQ(lines.back(), "Total Time : 00:00");

    const std::vector<std::string> warnings = Split(t.file("Warnings.txt"), "\r\n");
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Prog Version " + t->VersionLabel + " At 14/12/2026 10:00:00");
    EXPECT_EQ(warnings[1], "Supported by " + t->lang.LangSupportPeople);

    EXPECT_EQ(Form().Output_Path.text, site.string() + "/");
    const std::vector<std::string> published = Files(site);
    for (const char* page : {"index.html", "server.html", "weights.html", "stat_kill.html", "style.css"})
        EXPECT_NE(std::find(published.begin(), published.end(), page), published.end()) << page;
    EXPECT_EQ(ReadFile(site / "old_page.html"), "old");   // not published by the program: never removed
    EXPECT_EQ(ReadFile(site / "style.css"), "keep me");
    EXPECT_EQ(ReadFile(site / "index.html"), ReadFile(site / "server.html"));   // the chosen index page
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(Exists(TempDatabasePath(*t)));   // KeepTemp not ticked
    EXPECT_EQ(t->ExitStatus, 0);
    ExpectUnlocked();
    // The FTP browse sessions were closed: idle captions, empty lists.
    EXPECT_EQ(Form().Outconnect.caption, "Browse FTP");
    EXPECT_EQ(Form().Logconnect.caption, "Browse for log");
    EXPECT_EQ(Form().OutDirList.count(), 0);
    EXPECT_EQ(Form().LogFileList.count(), 0);
}

TEST_F(CompileJob, TemporaryDatabaseIsKeptOnlyWhenAskedAndRecreatedForEachJob) {
    Log("games_mp.log", TwoRoundLog());
    Form().KeepTemp.setValue(1);
    for (int job = 0; job < 2; ++job) {
        GoButton_Click(*t);
        ASSERT_TRUE(Exists(TempDatabasePath(*t)));
        Db db(TempDatabasePath(*t));
        EXPECT_EQ(Frags(db, "Alice"), 3) << "job " << job;   // never added to an earlier job's counts
        EXPECT_EQ(Frags(db, "Bob"), 1);
        Stmt s = db.Prepare("SELECT Skill, SkillPerRound, round FROM tbJeu WHERE attacker = 'Alice'");
        ASSERT_TRUE(s.Step());
        EXPECT_GT(s.Double(0), 0.0);
        EXPECT_DOUBLE_EQ(s.Double(1), s.Double(0) / static_cast<double>(s.Int(2)));
    }
    // A greyed box (value 2) counts as not ticked.
    Form().KeepTemp.setValue(2);
    GoButton_Click(*t);
    EXPECT_FALSE(Exists(TempDatabasePath(*t)));
}

TEST_F(CompileJob, ALogThatSeveralEntriesReachIsReadOnce) {
    Log("games_mp.log", TwoRoundLog());
    fs::create_symlink(logs / "games_mp.log", logs / "link.log");
    // A wildcard, the name itself, another spelling of its path and a link all reach one log.
    Form().AllLogFiles.setText((logs / "*.log").string() + ";" + LogPath("games_mp.log") + ";" +
                               (logs / "." / "games_mp.log").string() + ";" + LogPath("link.log"));
    Form().KeepTemp.setValue(1);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("The log " + LogPath("games_mp.log") + " was already read by this job, it is not read again"));
    EXPECT_TRUE(HasLine("The log " + LogPath("link.log") + " was already read by this job, it is not read again"));
    Db db(TempDatabasePath(*t));
    EXPECT_EQ(Frags(db, "Alice"), 3);
    EXPECT_EQ(Frags(db, "Bob"), 1);
    EXPECT_EQ(t->ExitStatus, 0);
}

TEST_F(CompileJob, PermanentModeAddsEveryLogToTheDatabaseOnce) {
    Log("games_mp.log", TwoRoundLog());
    const std::string path = UsePermanent();
    GoButton_Click(*t);
    GoButton_Click(*t);   // the same log again: not counted again
    EXPECT_TRUE(HasLine("The log games_mp.log was already counted into the database, it is not counted again"));
    Log("games_mp.log", TwoRoundLog() + TwoRoundLog());   // grown since: only what was added counts
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Processing finished."));
    EXPECT_EQ(t->ExitStatus, 0);
    ASSERT_TRUE(Exists(path));
    Db db(path);
    EXPECT_EQ(Frags(db, "Alice"), 6);
    EXPECT_EQ(Frags(db, "Bob"), 2);
    EXPECT_EQ(db.RowCount("CountedLogs"), 1);   // the grown log's record replaced the one of its first part
    EXPECT_TRUE(db.HasColumn("tbJeu", "Sacrifice"));
    EXPECT_TRUE(db.HasColumn("tbJeu", "Score"));
    EXPECT_TRUE(Exists(site / "index.html"));
    ExpectUnlocked();
}

// The page step's deletions are said on the console: each player a banned name deletes by name, and how many the
// pruning period deleted (they went without a word).
TEST_F(CompileJob, TheConsoleSaysWhichPlayersTheBanListAndHowManyThePruningDeleted) {
    Log("games_mp.log", TwoRoundLog());
    const std::string path = UsePermanent();
    {
        Db db(path);
        for (const auto& [name, last] : {std::pair{"Ghost", "2026-12-01 20:00:00"}, {"Spectre", "2026-11-02 08:00:00"},
                                         {"Recent", "2026-12-10 08:00:00"}, {"Bobby", "2026-12-13 08:00:00"}})
            db.Prepare("INSERT INTO tbJeu (attacker, lowercase, kkkkk, frags) VALUES (?1, ?2, ?3, 3)")
                .Bind(1, name).Bind(2, LCase(name)).Bind(3, last).Run();
    }
    Form().ListBan.items = {"bob"};
    Form().pruning.setText("5");   // the clock stands at 14/12/2026
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Processing finished."));
    EXPECT_TRUE(HasLine("Dropping player : Bobby"));
    ExpectInOrder({"Dropping player : Bob", "Pruning (5 days) : 2 players deleted"});
    std::vector<std::string> left;
    {
        Db db(path);
        for (Stmt s(db, "SELECT attacker FROM tbJeu ORDER BY attacker"); s.Step();) left.push_back(s.Text(0));
    }
    EXPECT_EQ(left, (std::vector<std::string>{"Alice", "Recent"}));

    // Nobody that old: said too.
    Form().pruning.setText("30");
    Log("games_mp.log", TwoRoundLog() + TwoRoundLog());
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Pruning (30 days) : no player deleted")) << t.file("Console.txt");
}

TEST_F(CompileJob, ArchivesAndDeletesLogsAsAsked) {
    Log("a.log", TwoRoundLog());
    Log("b.log", "  0:00 say;2222;1;Bob;hello\n" + TwoRoundLog());
    Form().SaveCheck.setValue(1);
    Form().DelCheck.setValue(1);
    Form().Loglist.addItem("a.log");
    Form().Loglist.addItem("b.log");
    GoButton_Click(*t);
    // Both logs archived within the same second: the second archive gets a name of its own.
    EXPECT_EQ(Files(t.dir.path() / "archive"),
              (std::vector<std::string>{"14-12-2026_10-00-00.log", "14-12-2026_10-00-00_2.log",
                                        kArchiveIndexFile}));
    EXPECT_EQ(ReadFile(t.dir.path() / "archive" / "14-12-2026_10-00-00.log"), TwoRoundLog());
    EXPECT_TRUE(Files(logs).empty());
    EXPECT_EQ(Form().Loglist.count(), 0);
    ExpectInOrder({"Archiving log a.log", "Archiving log 14-12-2026_10-00-00.log : OK", "Deleting log a.log",
                   "Deleted log : OK", "Archiving log b.log", "Archiving log 14-12-2026_10-00-00_2.log : OK"});
}

// Each check of the road: its exact report, then the job ends with nothing half-done: no skill step, no page,
// the published folder untouched, the window unlocked, a non-zero status for the unattended run.
TEST_F(CompileJob, EveryFailureCheckEndsTheJobWithItsLine) {
    struct Case {
        const char* name;
        std::function<void(JobSetup&)> setUp;
        const char* line;   // a console line, exactly
    };
    const std::vector<Case> cases = {
        {"empty database name",
         [](JobSetup& j) {
             j.UsePermanent();
             j.Form().Datapath.setText("");
         },
         "Checking database : FAILED, no database chosen : create one (\"Create new\") or choose one in the list "
         "on the Database tab, or choose \"Use a temporary database\" there"},
        {"empty log list", [](JobSetup& j) { j.Form().AllLogFiles.setText(""); }, "Invalid log file"},
        {"empty output path", [](JobSetup& j) { j.Form().Output_Path.setText(""); }, "Invalid output path"},
        {"output path is the program folder",
         [](JobSetup& j) { j.Form().Output_Path.setText(j.t->AppPath + "/"); }, "Invalid output path"},
        {"output path is the file system root", [](JobSetup& j) { j.Form().Output_Path.setText("/"); },
         "Invalid output path"},
        {"Sacrifice cannot be added",
         [](JobSetup& j) {
             const std::string path = j.UsePermanent();
             Db db(path);
             // A player table that reads but takes no new column.
             db.Exec("DROP TABLE tbJeu");
             db.Exec("CREATE VIEW tbJeu AS SELECT 1 AS x");
         },
         "Sorry failure updating tbJeu.Sacrifice 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSetup j;
        j.t->AutomaticMode = true;
        j.Log("games_mp.log", TwoRoundLog());
        WriteFile(j.site / "old.html", "published earlier");
        c.setUp(j);
        GoButton_Click(*j.t);
        EXPECT_TRUE(j.HasLine(c.line)) << j.t.file("Console.txt");
        EXPECT_FALSE(j.ConsoleHas("Loading log file")) << j.t.file("Console.txt");
        EXPECT_FALSE(j.ConsoleHas("Writing Skills"));
        EXPECT_FALSE(j.ConsoleHas("Total Time"));
        EXPECT_TRUE(j.TempFiles().empty());
        EXPECT_EQ(Files(j.site), std::vector<std::string>{"old.html"});
        EXPECT_TRUE(j.Exists(j.logs / "games_mp.log"));
        EXPECT_NE(j.t->ExitStatus, 0);
        if (std::string(c.name) == "empty database name") j.ExpectUnlockedWithoutDatabase();
        else j.ExpectUnlocked();
    }
}

// What is missing, and where to set it: no output folder, no FTP server for the logs or for the pages. The line
// (console and warnings) says it; the person who clicked Compile or a browse button gets it in a box as well, an
// unattended run only the line. Nothing is read, deleted or published. An FTP site without its server used to
// show "Error connecting Err.LastDllError : 12005", a missing output folder only "Invalid output path", no log
// only "Invalid log file", and a folder of the program chosen as the output gave its reason in the warnings only.
TEST_F(CompileJob, WhatIsMissingIsSaidWithWhereToSetIt) {
    const std::string noFolder = "No output folder is set, nothing is published : choose one in \"Output on local hard "
                                 "drive\" on the Output Folder tab";
    const std::string noLogServer = "No FTP server is set for the logs : type its address into \"Server :\" in "
                                    "\"Remote log file\" on the Log File tab";
    const std::string noPageServer = "No FTP server is set for the pages : type its address into \"Server :\" in "
                                     "\"Remote output\" on the Output Folder tab";
    const std::string noLog = "No log file is chosen, nothing is read : tick one in the list of \"Local log file "
                              "path\" on the Log File tab, or pick one from \"Remote log file\" there";
    struct Case {
        const char* name;
        std::function<void(JobSetup&)> setUp;
        std::string line;   // "@" stands for the program folder
    };
    const std::vector<Case> cases = {
        {"no output folder", [](JobSetup& j) { j.Form().Output_Path.setText(""); }, noFolder},
        {"no log chosen", [](JobSetup& j) { j.Form().AllLogFiles.setText(""); }, noLog},
        {"the program folder as output", [](JobSetup& j) { j.Form().Output_Path.setText(j.t->AppPath + "/"); },
         "The output folder @/ cannot take the pages, nothing is published : it is the program folder; choose "
         "another in \"Output on local hard drive\" on the Output Folder tab"},
        {"the program's temp folder as output",
         [](JobSetup& j) { j.Form().Output_Path.setText(j.t->AppPath + "/temp/site"); },
         "The output folder @/temp/site cannot take the pages, nothing is published : it is in the program's temp "
         "folder; choose another in \"Output on local hard drive\" on the Output Folder tab"},
        {"no log server",
         [](JobSetup& j) {
             j.Form().LogToRemote.setValue(true);
             j.Form().logserver.setText(" ");
             j.Form().AllLogFiles.setText("/logs/games_mp.log;");
         },
         noLogServer},
        {"no page server",
         [](JobSetup& j) {
             j.Form().OutStatToRemote.setValue(true);
             j.Form().outputserver.setText("");
         },
         noPageServer},
    };
    for (const bool automatic : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (automatic ? ", unattended" : ", clicked"));
            JobSetup j;
            j.t->AutomaticMode = automatic;
            j.Log("games_mp.log", TwoRoundLog());
            j.Form().DelCheck.setValue(1);
            c.setUp(j);
            const std::string line = ReplaceAll(c.line, "@", j.t->AppPath);
            GoButton_Click(*j.t);
            EXPECT_TRUE(j.HasLine(line)) << j.t.file("Console.txt");
            EXPECT_NE(j.t.file("Warnings.txt").find(line + "\r\n"), std::string::npos);
            EXPECT_FALSE(j.ConsoleHas("Error connecting")) << j.t.file("Console.txt");
            EXPECT_FALSE(j.ConsoleHas("Loading log file"));
            EXPECT_TRUE(j.Exists(j.logs / "games_mp.log"));
            EXPECT_TRUE(Files(j.site).empty());
            if (automatic) {
                EXPECT_TRUE(j.t.host.boxes.empty());
                EXPECT_NE(j.t->ExitStatus, 0);
            } else {
                ASSERT_EQ(j.t.host.boxes.size(), 1u);
                EXPECT_NE(j.t.host.boxes[0].prompt.find(line == noFolder ? "Output Folder tab" : line),
                          std::string::npos)
                    << j.t.host.boxes[0].prompt;
            }
        }
    }
    // The browse buttons: the box and the line, no connection tried, the button idle again.
    for (const bool logs : {true, false}) {
        JobSetup j;
        MainForm& f = j.Form();
        (logs ? f.LogToRemote : f.OutStatToRemote).setValue(true);
        Button& browse = logs ? f.Logconnect : f.Outconnect;
        const std::string idle = browse.caption;
        browse.Click();
        ASSERT_EQ(j.t.host.boxes.size(), 1u);
        EXPECT_EQ(j.t.host.boxes[0].prompt, logs ? noLogServer : noPageServer);
        EXPECT_TRUE(j.HasLine(logs ? noLogServer : noPageServer));
        EXPECT_EQ(browse.caption, idle);
        EXPECT_TRUE(j.t->UiEnabled);
    }
}

// The job that gives up says why on the console and in Warnings.txt, after the running job's lines, and leaves that
// job's temporary database alone (it used to delete it once this window had run a job of its own).
TEST_F(CompileJob, ASecondJobOnTheSameProgramFolderWaitsThenFails) {
    t->AutomaticMode = true;
    Log("games_mp.log", TwoRoundLog());
    GoButton_Click(*t);
    ASSERT_EQ(t->ExitStatus, 0);
    // Another process's job holds the folder's lock (a lock of another open file, as another process has), its
    // temporary database and its warnings.
    const int other = open(JobLockPath(*t).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    WriteFile(TempDatabasePath(*t), "the running job's database");
    WriteFile(t.dir.path() / "Warnings.txt", "the running job's warning\r\n");
    const std::vector<std::string> published = Files(site);
    const size_t consoleBefore = t.file("Console.txt").size();
    const int sleptBefore = t.host.sleptMs;
    GoButton_Click(*t);
    const std::string added = t.file("Console.txt").substr(consoleBefore);
    const std::string gaveUp =
        "Compile not started after waiting 60 s : another Compile job is running on this program folder\r\n";
    EXPECT_NE(added.find(gaveUp), std::string::npos) << added;
    EXPECT_EQ(added.find("Checking database"), std::string::npos) << added;
    EXPECT_EQ(t.file("Warnings.txt"), "the running job's warning\r\n" + gaveUp);
    EXPECT_EQ(ReadFile(TempDatabasePath(*t)), "the running job's database");
    EXPECT_GE(t.host.sleptMs - sleptBefore, 60000);   // a bounded wait
    EXPECT_EQ(Files(site), published);
    EXPECT_EQ(t->ExitStatus, 1);
    ExpectUnlocked();
    // Once the other job ends, a job runs.
    close(other);
    t->ExitStatus = 0;
    GoButton_Click(*t);
    EXPECT_TRUE(ConsoleHas("Processing finished."));
    EXPECT_EQ(t->ExitStatus, 0);
}

// A permanent database that is gone (removed, or on a disk that is not there) is no database chosen: the job ends
// with the line that says where to choose one, and stays in permanent mode. It used to fail the format check and
// switch to the temporary database, so that later jobs counted logs (and deleted them) into a database thrown away
// after each run.
TEST_F(CompileJob, MissingPermanentDatabaseEndsTheJobInPermanentMode) {
    t->AutomaticMode = true;
    Log("games_mp.log", TwoRoundLog());
    const std::string missing = (t.dir.path() / "database" / "gone.mdb").string();
    Form().optUsePermDb.setValue(true);
    Form().Datapath.setText(missing);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Checking database : FAILED, no database chosen : create one (\"Create new\") or choose one "
                        "in the list on the Database tab, or choose \"Use a temporary database\" there"))
        << t.file("Console.txt");
    EXPECT_FALSE(ConsoleHas("Sorry I was unable to convert"));
    EXPECT_FALSE(Exists(missing));
    EXPECT_FALSE(Form().optUseTempDb.value);
    EXPECT_TRUE(Form().optUsePermDb.value);
    EXPECT_TRUE(Files(site).empty());
    EXPECT_TRUE(Exists(logs / "games_mp.log"));
    EXPECT_NE(t->ExitStatus, 0);
    ExpectUnlockedWithoutDatabase();
}

// Another program holds the permanent database locked across the format check (another program folder counting a
// large log) and lets go once the job said that it waits: the job waits for it and counts into it, and the window
// stays in permanent mode, so that the profile is never saved switched to the temporary database.
TEST_F(CompileJob, ABusyPermanentDatabaseIsWaitedForAndKept) {
    Log("games_mp.log", TwoRoundLog());
    const std::string path = UsePermanent();
    LockHolder other(path, kHeldAtMost);
    bool released = false;
    t.host.onYield = [&] {
        if (released || !ConsoleHas("is in use by another program")) return;
        released = true;
        other.Release();
    };
    GoButton_Click(*t);
    t.host.onYield = nullptr;
    EXPECT_TRUE(released);
    EXPECT_TRUE(HasLine("The database " + path + " is in use by another program : waiting for it up to 600 s"))
        << t.file("Console.txt");
    EXPECT_FALSE(ConsoleHas("Sorry I was unable to convert"));
    EXPECT_TRUE(Form().optUsePermDb.value);
    EXPECT_FALSE(Form().optUseTempDb.value);
    EXPECT_EQ(Form().Datapath.text, path);
    EXPECT_EQ(t->ExitStatus, 0);
    Db db(path);
    EXPECT_EQ(Frags(db, "Alice"), 3);
    ExpectUnlocked();
}

// Closing the window while a job waits for a database another program holds, and answering Yes to the close
// question: the program ends at once, and the console says that the wait stopped; nothing of the job was written.
TEST_F(CompileJob, ClosingTheWindowDuringAWaitForTheDatabaseStopsIt) {
    Log("games_mp.log", TwoRoundLog());
    const std::string path = UsePermanent();
    const std::string before = ReadFile(path);
    LockHolder other(path, kHeldAtMost);
    bool asked = false;
    t.host.onYield = [&] {
        if (asked || !ConsoleHas("is in use by another program")) return;
        asked = true;
        t.host.answers = {vbYes};
        EXPECT_EQ(frmMain_Form_Unload(*t), 0);
    };
    GoButton_Click(*t);
    EXPECT_TRUE(LockHolder::Locked(path)) << "the job ended only once the other program let go";
    other.Release();
    EXPECT_TRUE(asked);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "Exiting now will probably cause a crash\r\nDo you wish to quit?");
    EXPECT_TRUE(t.host.quitRequested);
    EXPECT_TRUE(HasLine("Stopped waiting for the database " + path +
                        " : the Compile job ends, what waited for it is not done"))
        << t.file("Console.txt");
    EXPECT_TRUE(ReadFile(path) == before) << "the database changed";
    EXPECT_TRUE(Exists(logs / "games_mp.log"));
}

TEST_F(CompileJob, NoFilesFoundSkipsSkillsPagesAndPublishing) {
    WriteFile(site / "old.html", "published earlier");
    Form().AllLogFiles.setText(LogPath("none*.log") + ";" + LogPath("other.log"));
    t->AutomaticMode = true;
    GoButton_Click(*t);
    ExpectInOrder({"Checking .cfg files : OK", "0 files found to process", "Flushing database",
                   "Flushing database : OK"});
    EXPECT_EQ(ConsoleLines().back(), "Total Time : 00:00");
    EXPECT_FALSE(ConsoleHas("Writing Skills"));
    EXPECT_FALSE(ConsoleHas("Clearing output folder"));
    EXPECT_EQ(Files(site), std::vector<std::string>{"old.html"});
    EXPECT_FALSE(Exists(TempDatabasePath(*t)));
    EXPECT_EQ(t->ExitStatus, 0);   // nothing to do is no failure
    ExpectUnlocked();
}

TEST_F(CompileJob, RoundlessFileIsCountedButNeitherArchivedNorDeleted) {
    Log("empty.log", RoundlessLog());
    Form().SaveCheck.setValue(1);
    Form().DelCheck.setValue(1);
    Form().KeepTemp.setValue(1);
    GoButton_Click(*t);
    ExpectInOrder({"Loading log file into memory and splitting empty.log", "No rounds found in file",
                   "Writing Skills", "Writing Skills : OK", "0 players found in database", "Processing finished."});
    // The index page of an empty database: the page header and the language's text, nothing more.
    EXPECT_EQ(ReadFile(site / "index.html"),
              BuildPageHeader(ReadPageOptions(*t)) + "\r\n" + t->lang.LangEmptyIndex + "\r\n");
    EXPECT_FALSE(ConsoleHas("Archiving log"));
    EXPECT_EQ(ReadFile(logs / "empty.log"), RoundlessLog());
    EXPECT_TRUE(Files(t.dir.path() / "archive").empty());
    Db db(TempDatabasePath(*t));
    EXPECT_EQ(db.RowCount("tbJeu"), 0);
    EXPECT_EQ(t->ExitStatus, 0);
    ExpectUnlocked();
}

TEST_F(CompileJob, NoHtmlComputesSkillsButPublishesNothing) {
    Log("games_mp.log", TwoRoundLog());
    WriteFile(site / "old.html", "published earlier");
    Form().NoHTML.setValue(1);
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Writing Skills : OK"));
    EXPECT_FALSE(ConsoleHas("Clearing output folder"));
    EXPECT_EQ(Files(site), std::vector<std::string>{"old.html"});
}

TEST_F(CompileJob, UncheckedErrorIsReportedAndLeavesTheLogInPlace) {
    t->AutomaticMode = true;
    Log("games_mp.log", TwoRoundLog());
    Form().SaveCheck.setValue(1);
    Form().DelCheck.setValue(1);
    // The database refuses new players: the parsing pass fails after reading the log.
    const std::string path = UsePermanent();
    {
        Db db(path);
        db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tbJeu BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    }
    GoButton_Click(*t);
    EXPECT_TRUE(ConsoleHas("Error during the Compile job : ")) << t.file("Console.txt");
    EXPECT_NE(t.file("Warnings.txt").find("Error during the Compile job : "), std::string::npos);
    EXPECT_FALSE(ConsoleHas("Total Time"));
    EXPECT_EQ(ReadFile(logs / "games_mp.log"), TwoRoundLog());
    EXPECT_TRUE(Files(t.dir.path() / "archive").empty());
    EXPECT_NE(t->ExitStatus, 0);
    ExpectUnlocked();
    EXPECT_NE(t.file("Console.txt").find("disk says no"), std::string::npos);
    Db db(path);   // nothing of the log was kept
    EXPECT_EQ(db.RowCount("tbJeu"), 0);
    EXPECT_EQ(db.RowCount("tbattacker"), 0);
    EXPECT_EQ(db.RowCount("ServerInfo"), 0);
}

TEST_F(CompileJob, CompileButtonRunsTheJob) {
    Log("games_mp.log", TwoRoundLog());
    Form().GoButton.press();
    EXPECT_TRUE(Exists(site / "index.html"));
    ExpectUnlocked();
}

TEST_F(CompileJob, UnattendedStartRunsTheJobAndEnds) {
    Log("games_mp.log", TwoRoundLog());
    SaveProfile(*t, "Test");
    ScriptedHost host;
    App app(host, t->AppPath);
    WireHandlers(app);
    EXPECT_FALSE(Main(app, "/a Test"));
    EXPECT_TRUE(Exists(site / "index.html")) << t.file("Console.txt");
    EXPECT_EQ(app.ExitStatus, 0);
    EXPECT_TRUE(host.quitRequested);
    EXPECT_EQ(host.quitStatus, 0);
}

// The job starts the console and warnings logs afresh; what start-up wrote into them is written again, so an
// unattended run's files still say it: here that the profile has no DataPath, and that a legacy list file could
// not be moved aside.
TEST_F(CompileJob, StartUpLinesOutliveTheJobsFreshLogs) {
    Log("games_mp.log", TwoRoundLog());
    SaveProfile(*t, "Test");
    const fs::path profile = t.dir.path() / "profiles" / "Test.ini";
    std::string kept;
    for (const std::string& line : SplitListLines(ReadFile(profile)))
        if (!StartsWith(line, "DataPath=")) kept += line + "\r\n";
    WriteFile(profile, kept);
    WriteFile(t.dir.path() / "config" / "weapon.cfg", "old weapons\r\n");
    fs::create_directories(t.dir.path() / "config" / "weapon.bak");   // the old file cannot be copied there
    ScriptedHost host;
    App app(host, t->AppPath);
    WireHandlers(app);
    EXPECT_FALSE(Main(app, "/a Test"));
    EXPECT_EQ(app.ExitStatus, 0) << t.file("Console.txt");

    const std::string moved = "Unable to copy " + (t.dir.path() / "config" / "weapon.cfg").string() + " to " +
                              (t.dir.path() / "config" / "weapon.bak").string() + " : Is a directory";
    const std::string console = t.file("Console.txt");
    EXPECT_TRUE(StartsWith(console, moved + "\r\n" + kBadProfileMessage + " 0 Profile\r\nChecking database\r\n"))
        << console;
    EXPECT_TRUE(EndsWith(console, "\r\nTotal Time : 00:00\r\n"));
    const std::vector<std::string> warnings = SplitListLines(t.file("Warnings.txt"));
    ASSERT_GE(warnings.size(), 3u);
    EXPECT_TRUE(StartsWith(warnings[0], "Prog Version "));
    EXPECT_EQ(warnings[2], moved);
    // Written once: the next job starts both files with its own lines only.
    GoButton_Click(app);
    EXPECT_EQ(SplitListLines(t.file("Console.txt")).front(), "Checking database");
    EXPECT_EQ(t.file("Warnings.txt").find("Unable to copy"), std::string::npos);
}

// ---- publishing ----

TEST_F(CompileJob, OutputFolderSafety) {
    const std::string app = t->AppPath;
    struct Case {
        std::string folder;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"", false},
        {"/", false},
        {app, false},
        {app + "/", false},
        {app + "/temp", false},
        {app + "/temp/sub/", false},
        {app + "/database/", false},
        {app + "/profiles", false},
        {app + "/config/../temp", false},
        {app + "/pages/", true},
        {site.string() + "/", true},
        {app + "/temporary/", true},
        {"", false},
        {"site/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeOutputFolder(*t, c.folder), c.safe) << c.folder;
}

// The staging folders the publishing left in the output folder.
std::vector<std::string> StagingFolders(const fs::path& site) {
    std::vector<std::string> found;
    for (const std::string& name : JobSetup::Files(site))
        if (StartsWith(name, kStagingPrefix)) found.push_back(name);
    return found;
}

// The pages the published list of an output folder names.
std::vector<std::string> ListedPages(const fs::path& site) {
    std::vector<std::string> pages;
    for (const std::string& line : Split(ReadFile(site / kPublishedListName), "\n"))
        if (StartsWith(line, "page ")) pages.push_back(line.substr(5));
    std::sort(pages.begin(), pages.end());
    return pages;
}

TEST_F(CompileJob, PageWhoseLiveNameIsAFolderStopsThePublishingBeforeAnyPageGoesLive) {
    WriteFile(t.dir.path() / "temp" / "a.html", "old A");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    WriteFile(t.dir.path() / "temp" / "a.html", "A");
    WriteFile(t.dir.path() / "temp" / "b.html", "B");
    fs::create_directories(site / "b.html");   // the page cannot replace a folder
    EXPECT_FALSE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(site / "a.html"), "old A");   // the site as it was: no page of the new set went live
    EXPECT_TRUE(fs::is_directory(site / "b.html"));
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_TRUE(ConsoleHas("Unable to copy b.html to " + site.string() + "/ : Is a directory"));
    EXPECT_NE(t.file("Warnings.txt").find("Moving files : FAILED, 2 file(s) left in"), std::string::npos);
    EXPECT_NE(ConsoleLines().back(), "Processing finished.");
    EXPECT_TRUE(StagingFolders(site).empty());
    EXPECT_EQ(ListedPages(site), std::vector<std::string>{"a.html"});
}

// Only pages the program published there, as its list says, are removed: a site published before the list
// existed, the admin's own pages and other files all stay; a listed page that became a link or a folder is left.
TEST_F(CompileJob, StalePagesGoOnlyWhenThePublishedListNamesThem) {
    WriteFile(site / "legacy.html", "published before the list existed");
    WriteFile(site / "mine.html", "the admin's own page");
    WriteFile(site / "notes.txt", "kept");
    const fs::path temp = t.dir.path() / "temp";
    WriteFile(temp / "a.html", "A");
    WriteFile(temp / "gone.html", "a page the next set lacks");
    WriteFile(temp / "linked.html", "L");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(ListedPages(site), (std::vector<std::string>{"a.html", "gone.html", "linked.html"}));

    // A listed page the admin turned into a link to a file of his own.
    const fs::path secret = t.dir.path() / "secret.html";
    WriteFile(secret, "not a page of the site");
    fs::remove(site / "linked.html");
    fs::create_symlink(secret, site / "linked.html");
    WriteFile(temp / "a.html", "A2");
    WriteFile(temp / "b.html", "B");
    WriteFile(temp / "c.html.tmp~", "half a page left by a killed run");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(site / "a.html"), "A2");
    EXPECT_EQ(ReadFile(site / "b.html"), "B");
    EXPECT_FALSE(Exists(site / "gone.html"));
    EXPECT_TRUE(fs::is_symlink(site / "linked.html"));
    EXPECT_EQ(ReadFile(secret), "not a page of the site");
    EXPECT_EQ(ReadFile(site / "legacy.html"), "published before the list existed");
    EXPECT_EQ(ReadFile(site / "mine.html"), "the admin's own page");
    EXPECT_EQ(ReadFile(site / "notes.txt"), "kept");
    EXPECT_FALSE(Exists(site / "c.html.tmp~"));
    EXPECT_EQ(ListedPages(site), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_TRUE(StagingFolders(site).empty());
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"c.html.tmp~"});
}

// A file under a page's name that the published list does not name (the admin's own, or a page of a version that
// kept no list) is kept beside the site under the first free "<page>.hollowmere-kept-<n>", never over an earlier
// one, and named on the console and in the warnings; once the page is listed, the next publishing replaces it and
// keeps nothing more. Where no name is free, the page does not go live and the admin's file stays.
TEST_F(CompileJob, AFileThePublishedListDoesNotNameIsKeptBeforeAPageTakesItsName) {
    const fs::path temp = t.dir.path() / "temp";
    WriteFile(site / "index.html", "the admin's index");
    WriteFile(site / "index.html.hollowmere-kept-1", "kept by an earlier publishing");
    WriteFile(temp / "index.html", "I1");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(site / "index.html"), "I1");
    EXPECT_EQ(ReadFile(site / "index.html.hollowmere-kept-1"), "kept by an earlier publishing");
    EXPECT_EQ(ReadFile(site / "index.html.hollowmere-kept-2"), "the admin's index");
    const std::string kept = "The file index.html in " + site.string() + "/ was not written by Hollowmere : it is "
                             "kept as index.html.hollowmere-kept-2";
    EXPECT_TRUE(HasLine(kept)) << t.file("Console.txt");
    EXPECT_NE(t.file("Warnings.txt").find(kept + "\r\n"), std::string::npos);
    EXPECT_EQ(ListedPages(site), std::vector<std::string>{"index.html"});

    WriteFile(temp / "index.html", "I2");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(site / "index.html"), "I2");
    EXPECT_FALSE(Exists(site / "index.html.hollowmere-kept-3"));

    // Every name taken: the admin's file stays, the page goes back to temp, the publishing fails.
    WriteFile(site / "mine.html", "the admin's own page");
    for (int n = 1; n <= 1000; ++n) WriteFile(site / ("mine.html.hollowmere-kept-" + std::to_string(n)), "x");
    WriteFile(temp / "index.html", "I3");
    WriteFile(temp / "mine.html", "M");
    EXPECT_FALSE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(site / "mine.html"), "the admin's own page");
    EXPECT_EQ(ReadFile(site / "index.html"), "I3");
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"mine.html"});
    EXPECT_TRUE(HasLine("Unable to keep the file mine.html in " + site.string() + "/, which Hollowmere did not "
                        "write : no free name, so the page mine.html is not published"));
    EXPECT_EQ(ListedPages(site), std::vector<std::string>{"index.html"});
}

// Only the pages go out: the compacted copy of the database, the work file of a download, a spill file, a folder
// or a link in temp never reach the site, and stay where they are.
TEST_F(CompileJob, OnlyThePagesOfTempArePublished) {
    const fs::path temp = t.dir.path() / "temp";
    const fs::path outside = t.dir.path() / "outside.html";
    WriteFile(outside, "a file elsewhere");
    WriteFile(temp / "index.html", "I");
    WriteFile(temp / "mkr.tmp", "a full copy of the database");
    WriteFile(temp / "Workfile.log", "a downloaded log");
    WriteFile(temp / "folder.html" / "inner.html", "inside a folder");
    fs::create_symlink(outside, temp / "link.html");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(Files(site), (std::vector<std::string>{kPublishedListName, "index.html"}));
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"Workfile.log", "folder.html", "link.html", "mkr.tmp"}));
    EXPECT_EQ(ReadFile(outside), "a file elsewhere");
}

TEST_F(CompileJob, OutputFolderThatIsAFileKeepsEveryPageInTemp) {
    fs::remove_all(site);
    WriteFile(site, "a file where the folder should be");
    WriteFile(t.dir.path() / "temp" / "a.html", "A");
    WriteFile(t.dir.path() / "temp" / "b.html", "B");
    EXPECT_FALSE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(site), "a file where the folder should be");
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_NE(t.file("Warnings.txt").find("Moving files : FAILED, 2 file(s) left in"), std::string::npos);
}

// Pages a failed page step, a failed publishing or a kill left in temp are never published on their own: a run
// without logs publishes nothing (with a temporary database there is nothing to make pages from), and a run with
// logs publishes only the pages its own page step made.
TEST_F(CompileJob, LeftoverPagesInTempAreNeverPublished) {
    WriteFile(t.dir.path() / "temp" / "index.html", "left by a failed page step");
    WriteFile(t.dir.path() / "temp" / "player_carol.html", "a player of an older run");
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("0 files found to process"));
    EXPECT_FALSE(ConsoleHas("Clearing output folder"));
    EXPECT_TRUE(Files(site).empty());

    Log("games_mp.log", TwoRoundLog());
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Processing finished."));
    EXPECT_FALSE(Exists(site / "player_carol.html"));
    EXPECT_NE(ReadFile(site / "index.html"), "left by a failed page step");
}

// A permanent database whose last page step failed (or was cut short, or whose publishing did not end) has its
// pages made again by the next run, also when that run finds no log; once published, a run without logs leaves the
// site alone again.
TEST_F(CompileJob, SiteBehindItsDatabaseIsMadeAgainByARunWithoutLogs) {
    UsePermanent();
    Form().DelCheck.setValue(1);
    struct Case {
        const char* name;
        std::function<void()> fail, mend;
    };
    const std::vector<Case> cases = {
        {"page step fails", [&] { Form().Ranked.setText("99999"); }, [&] { Form().Ranked.setText("1"); }},
        {"a page cannot go live", [&] { fs::create_directories(site / "weights.html"); },
         [&] { fs::remove(site / "weights.html"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site);
        fs::create_directories(site);
        // A new log each time: it differs from the one before before its first kill.
        Log("games_mp.log", "  0:00 say;1111;0;Alice;" + std::string(c.name) + "\n" + TwoRoundLog());
        c.fail();
        GoButton_Click(*t);
        EXPECT_FALSE(Exists(site / "index.html"));
        EXPECT_FALSE(Exists(logs / "games_mp.log"));   // counted and deleted: the database holds it alone
        c.mend();
        GoButton_Click(*t);
        ExpectInOrder({"0 files found to process", "The published pages are behind the database, they are made again",
                       "Writing Skills", "Stat files successfully created", "Moving files : OK",
                       "Processing finished."});
        EXPECT_TRUE(Exists(site / "index.html"));
        EXPECT_TRUE(Exists(site / "weights.html"));
        GoButton_Click(*t);
        EXPECT_TRUE(HasLine("0 files found to process"));
        EXPECT_FALSE(ConsoleHas("Writing Skills"));
        EXPECT_FALSE(ConsoleHas("Clearing output folder"));
    }
}

TEST_F(CompileJob, PublishingMovesPagesOnOneFileSystemAndCopiesAcrossTwo) {
    // On the output's own file system a page is renamed, never written a second time.
    WriteFile(t.dir.path() / "temp" / "a.html", "A");
    const ino_t written = InodeOf(t.dir.path() / "temp" / "a.html");
    ASSERT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(InodeOf(site / "a.html"), written);

    // Across file systems (temp here, the output in shared memory) each page is copied and temp emptied after.
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm) || DeviceOf(shm) == DeviceOf(t.dir.path())) GTEST_SKIP() << "no second file system";
    std::string pattern = (shm / "hm-site-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path other = pattern;
    t->frmMain.Output_Path.setText(other.string() + "/");
    WriteFile(t.dir.path() / "temp" / "b.html", "B");
    EXPECT_TRUE(PublishToOutputFolder(*t));
    EXPECT_EQ(ReadFile(other / "b.html"), "B");
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(StagingFolders(other).empty());
    fs::remove_all(other);
}

// Temp holding only pages is staged as a whole and made anew; a folder in it keeps temp in place, the pages then
// go one by one, and the folder stays where it was.
TEST_F(CompileJob, TempIsStagedWholeOnlyWhenItHoldsNothingButPages) {
    const fs::path temp = t.dir.path() / "temp";
    for (bool withFolder : {false, true}) {
        WriteFile(temp / "a.html", "A");
        WriteFile(temp / "b.html", "B");
        if (withFolder) WriteFile(temp / "kept" / "notes.txt", "not a page");
        ASSERT_TRUE(PublishToOutputFolder(*t)) << withFolder;
        EXPECT_EQ(ReadFile(site / "a.html"), "A");
        EXPECT_EQ(ReadFile(site / "b.html"), "B");
        EXPECT_TRUE(fs::is_directory(temp));
        EXPECT_EQ(TempFiles(), withFolder ? std::vector<std::string>{"kept"} : std::vector<std::string>{});
        EXPECT_EQ(withFolder, Exists(temp / "kept" / "notes.txt"));
        EXPECT_FALSE(Exists(site / "kept"));
        EXPECT_TRUE(StagingFolders(site).empty());
    }
}

// A publishing cut short: once its staging folder holds the list of its whole set, the next run (even one that
// publishes nothing) puts the rest of the set live and removes the stale pages; a staging folder cut short while
// it was filled is removed and the site stays as it was.
TEST_F(CompileJob, PublishingCutShortIsFinishedOnlyFromAWholeStagedSet) {
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "staged whole" : "cut short while staging");
        fs::remove_all(site);
        fs::create_directories(site);
        WriteFile(site / "index.html", "old index");
        WriteFile(site / "stale.html", "old page");
        const fs::path stage = site / (std::string(kStagingPrefix) + "AbC123");
        WriteFile(stage / "player.html", "new player page");   // index.html went live before the cut
        if (whole) WriteFile(stage / kStagedListName, "index.html\nplayer.html\n");
        WriteFile(site / kPublishedListName,
                  "staging " + stage.filename().string() + "\npage index.html\npage stale.html\n");
        WriteFile(site / "index.html", whole ? "new index" : "old index");
        WriteFile(t.dir.path() / "temp" / "player.html", "left in temp");
        GoButton_Click(*t);
        EXPECT_TRUE(HasLine("0 files found to process"));
        EXPECT_FALSE(Exists(stage));
        EXPECT_EQ(whole, HasLine("Finishing the publishing cut short in " + site.string() + "/"));
        if (whole) {
            EXPECT_EQ(Files(site), (std::vector<std::string>{kPublishedListName, "index.html", "player.html"}));
            EXPECT_EQ(ReadFile(site / "player.html"), "new player page");
            EXPECT_EQ(ListedPages(site), (std::vector<std::string>{"index.html", "player.html"}));
        } else {
            EXPECT_EQ(Files(site), (std::vector<std::string>{kPublishedListName, "index.html", "stale.html"}));
            EXPECT_EQ(ListedPages(site), (std::vector<std::string>{"index.html", "stale.html"}));
        }
        EXPECT_EQ(ReadFile(site / kPublishedListName).find("staging"), std::string::npos);
    }
}

// An entry of the staging folder's name that the program did not make (a link to the admin's keys, a file) is
// neither followed nor used nor removed: each publishing makes a folder of its own.
TEST_F(CompileJob, PlantedStagingEntriesAreLeftAlone) {
    const fs::path secret = t.dir.path() / "secret";
    WriteFile(secret / "keys.pem", "private key");
    WriteFile(secret / "sub" / "index.html", "not a page of the site");
    fs::create_symlink(secret, site / ".publishing");
    const std::string linked = std::string(kStagingPrefix) + "Linked";
    fs::create_symlink(secret, site / linked);
    // A list naming the link as a staging folder, as a forged list could.
    WriteFile(site / kPublishedListName, "staging " + linked + "\n");
    WriteFile(site / (std::string(kStagingPrefix) + "File"), "a file");
    Log("games_mp.log", TwoRoundLog());
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("Processing finished.")) << t.file("Console.txt");
    EXPECT_EQ(ReadFile(secret / "keys.pem"), "private key");
    EXPECT_EQ(ReadFile(secret / "sub" / "index.html"), "not a page of the site");
    EXPECT_TRUE(fs::is_symlink(site / ".publishing"));
    EXPECT_TRUE(fs::is_symlink(site / linked));
    EXPECT_EQ(ReadFile(site / (std::string(kStagingPrefix) + "File")), "a file");
    EXPECT_FALSE(Exists(site / "keys.pem"));
    EXPECT_TRUE(Exists(site / "index.html"));
    EXPECT_EQ(StagingFolders(site), (std::vector<std::string>{std::string(kStagingPrefix) + "File", linked}));
}

TEST_F(CompileJob, FailedPublishingFailsTheUnattendedJob) {
    t->AutomaticMode = true;
    Log("games_mp.log", TwoRoundLog());
    fs::create_directories(site / "weights.html");
    GoButton_Click(*t);
    EXPECT_NE(t->ExitStatus, 0);
    EXPECT_TRUE(Exists(t.dir.path() / "temp" / "weights.html"));
    EXPECT_FALSE(Exists(site / "index.html"));
    EXPECT_EQ(ConsoleLines().back(), "Total Time : 00:00");
    ExpectUnlocked();
}

// ---- the program, unattended ----

TEST(CompileProgram, UnattendedRunOnARealLogPublishesIndex) {
    const fs::path binary = fs::path(HM_BINARY_DIR) / "hollowmere";
    if (!fs::exists(binary)) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off)";
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const fs::path shared = SharedLog("cod2-dm-server.log");
    TempDir home;
    fs::create_directories(home / "logs");
    fs::create_directories(home / "pages");
    fs::create_directories(home / "profiles");
    fs::copy_file(shared, home / "logs" / "games_mp.log");
    const std::string profile = (home / "profiles" / "Real.ini").string();
    ASSERT_TRUE(IniWriteString(profile, "General", "DataPath", (home / "database" / "temp.mdb").string()));
    ASSERT_TRUE(IniWriteString(profile, "Database", "optUseTempDb", "-1"));
    ASSERT_TRUE(IniWriteString(profile, "LogFile", "LogToLocaL", "-1"));
    ASSERT_TRUE(IniWriteString(profile, "LogFile", "AllLogFiles", (home / "logs" / "games_mp.log").string()));
    ASSERT_TRUE(IniWriteString(profile, "LogFile", "SaveCheck", "0"));
    ASSERT_TRUE(IniWriteString(profile, "OutputFolder", "OutStatToLocal", "-1"));
    ASSERT_TRUE(IniWriteString(profile, "OutputFolder", "lbOutToLocalDir", (home / "pages").string() + "/"));
    const std::string command = "cd '" + home.str() + "' && HOLLOWMERE_HOME='" + home.str() +
                                "' QT_QPA_PLATFORM=offscreen '" + binary.string() + "' /a Real >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(home / "Console.txt");
    EXPECT_TRUE(fs::exists(home / "pages" / "index.html")) << ReadFile(home / "Console.txt");
    EXPECT_TRUE(fs::exists(home / "logs" / "games_mp.log"));   // DelCheck is off by default
}

} // namespace
} // namespace hm::test
