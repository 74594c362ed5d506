// The program itself, run as cron or a user would start it: unattended ("/a") on a host without a display (no
// window system, the whole job done; every entry of the log file list read in its order), a "/b" start that
// leaves the profile's list as it was, a run that gives up waiting for another job on its folder, a program folder
// that cannot be written, a full disk, and the warnings of a set-up left at its defaults.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/ini.h"
#include "bench/loggen.h"
#include "support/testing.h"

extern char** environ;

namespace hm {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(HM_BINARY_DIR) + "/hollowmere";

// How one run of the program is started: its arguments, environment beyond the test's own (without a display or
// Qt settings, as cron would), the program, where its standard error goes, and what the child does first (mounts;
// false gives up with status 97).
struct Start {
    std::vector<std::string> args;
    std::vector<std::string> extraEnv;
    std::string program = kProgram;
    fs::path errors;
    std::function<bool()> inChild;
};

// Starts the program over a program folder (HOLLOWMERE_HOME); returns its process id (-1: not started).
pid_t StartProgram(const fs::path& home, const Start& s) {
    std::vector<std::string> env{"HOLLOWMERE_HOME=" + home.string()};
    env.insert(env.end(), s.extraEnv.begin(), s.extraEnv.end());
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool keep = true;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_", "HOLLOWMERE_HOME="})
            if (v.rfind(drop, 0) == 0) keep = false;
        if (keep) env.push_back(v);
    }
    std::vector<char*> envp, argv;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{s.program};
    all.insert(all.end(), s.args.begin(), s.args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (s.inChild && !s.inChild()) _exit(97);
    if (!s.errors.empty()) {
        if (FILE* f = std::freopen(s.errors.c_str(), "w", stderr)) (void)f;
    }
    execve(s.program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// Waits for the run to end; after `limit` it is ended (a program that should have stopped by itself): its
// status, or 128 + the signal that ended it.
int WaitProgram(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
    if (pid < 0) return -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(const fs::path& home, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {}, const std::string& program = kProgram) {
    return WaitProgram(StartProgram(home, {args, extraEnv, program, {}, {}}));
}

// Whether the child may make mounts of its own (root with CAP_SYS_ADMIN): a mount namespace of its own, where
// the mounts it makes vanish with it.
bool OwnMountNamespace() {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool ChildCan(const std::function<bool()>& action) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(action() ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A small disk (64 KiB) over a folder, seen by the child only.
bool MountSmallDisk(const fs::path& folder) {
    return mount("hm-full", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// The folder seen read-only by the child only.
bool MountReadOnly(const fs::path& folder) {
    return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void WriteGeneratedLog(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    loggen::Options o;
    o.targetBytes = bytes;
    o.players = 20;
    std::string error;
    ASSERT_TRUE(loggen::WriteLog(o, path.string(), nullptr, &error)) << error;
}

// The lines of a console that begin with a text, each without it.
std::vector<std::string> LinesAfter(const std::string& console, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : SplitListLines(console))
        if (StartsWith(line, start)) found.push_back(line.substr(start.size()));
    return found;
}

// A program folder with a generated log and the profile "Night" compiling it into home/pages.
void MakeNightProfile(const fs::path& home) {
    fs::create_directories(home / "profiles");
    fs::create_directories(home / "pages");
    WriteGeneratedLog(home / "games_mp.log", 60'000);
    IniFile profile;
    profile.Set("General", "DataPath", (home / "database" / "temp.mdb").string());
    profile.Set("Database", "optUseTempDb", "True");
    profile.Set("LogFile", "AllLogFiles", (home / "games_mp.log").string() + ";");
    profile.Set("OutputFolder", "OutStatToLocal", "True");
    profile.Set("OutputFolder", "lbOutToLocalDir", (home / "pages").string() + "/");
    ASSERT_TRUE(profile.Save((home / "profiles" / "Night.ini").string()));
}

void ExpectCompiled(const fs::path& home) {
    EXPECT_TRUE(fs::exists(home / "pages" / "index.html"));
    const std::string console = test::ReadFile(home / "Console.txt");
    EXPECT_NE(console.find("Log file data successfully added to database"), std::string::npos) << console;
    EXPECT_NE(console.find("Total Time : "), std::string::npos) << console;
}

TEST(UnattendedRun, CompilesWithoutDisplayOrWindowSystem) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
    ExpectCompiled(home.path());
}

// A fresh set-up left at its defaults (cleanup of unused columns ticked, the built-in additional-skill weights)
// warns at its second run of nothing the admin cannot mend: the objectives that no log had lost their columns at
// the first run, and their skill terms, which count 0 either way, say nothing. A term of a name no log can bring
// (a typo) still warns, at every run.
TEST(UnattendedRun, ADefaultSetUpWarnsOnlyOfWhatTheAdminCanMend) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    ASSERT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
    ASSERT_NE(test::ReadFile(home / "Warnings.txt").find("Dropping objective "), std::string::npos)
        << "the first run drops the columns of the objectives no log had";
    ASSERT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
    ExpectCompiled(home.path());
    const std::string second = test::ReadFile(home / "Warnings.txt");
    EXPECT_EQ(second.find("Missing skill field"), std::string::npos) << second;

    test::WriteFile(home / "config" / "AdditionalSkill.cfg",
                    test::ReadFile(home / "config" / "AdditionalSkill.cfg") + "bas_atacked; 2\r\n");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
        const std::string warnings = test::ReadFile(home / "Warnings.txt");
        EXPECT_EQ(LinesAfter(warnings, "Missing skill field "), std::vector<std::string>{"bas_atacked"}) << warnings;
    }
}

// A misspelt profile: the run says that it does not exist (its path) and ends with status 1, writing nothing for
// that name; nothing is compiled. It used to end with "Invalid log file" and leave NoSuchHTMLHeader.TXT and
// NoSuchHTMLFooter.TXT behind.
TEST(UnattendedRun, AProfileThatDoesNotExistIsNamedAndNothingIsWrittenForIt) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    for (const std::vector<std::string>& extraEnv :
         {std::vector<std::string>{}, std::vector<std::string>{"DISPLAY=:97", "QT_QPA_PLATFORM=offscreen"}}) {
        SCOPED_TRACE(extraEnv.size());
        EXPECT_EQ(RunProgram(home.path(), {"/a", "NoSuch"}, extraEnv), 1);
        const std::string console = test::ReadFile(home / "Console.txt");
        EXPECT_NE(console.find("The profile NoSuch does not exist : " + (home / "profiles" / "NoSuch.ini").string() +
                               " is not there, so nothing is compiled\r\n"),
                  std::string::npos)
            << console;
        EXPECT_EQ(console.find("Invalid log file"), std::string::npos) << console;
        std::vector<std::string> profiles;
        for (const auto& e : fs::directory_iterator(home / "profiles")) profiles.push_back(e.path().filename().string());
        EXPECT_EQ(profiles, std::vector<std::string>{"Night.ini"});
        EXPECT_FALSE(fs::exists(home / "pages" / "index.html"));
        EXPECT_TRUE(fs::exists(home / "games_mp.log"));
    }
    // The profile itself still runs.
    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
    ExpectCompiled(home.path());
}

// With a display the program hands the run to its window program, with the same arguments and program folder
// (drawn offscreen here, so the test needs no display of its own).
// A run that finds another job at work on its program folder (a process that holds Compile.lock) waits 60 s for it,
// then ends with status 1. Why goes into Warnings.txt too, which the crontab line mails, added after the lines of
// the job still at work there: they stay. It used to go to Console.txt only.
TEST(UnattendedRun, ARunThatGivesUpWaitingForAnotherJobSaysWhyInTheWarnings) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    const int other = open((home.path() / "Compile.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string running = "Prog Version of the running job\r\nIts warning\r\n";
    test::WriteFile(home.path() / "Warnings.txt", running);
    EXPECT_EQ(WaitProgram(StartProgram(home.path(), {{"/a", "Night"}, {}, kProgram, {}, {}}), std::chrono::seconds(400)),
              1);
    close(other);
    const std::string gaveUp =
        "Compile not started after waiting 60 s : another Compile job is running on this program folder\r\n";
    EXPECT_EQ(test::ReadFile(home.path() / "Warnings.txt"), running + gaveUp);
    const std::string console = test::ReadFile(home.path() / "Console.txt");
    EXPECT_NE(console.find(gaveUp), std::string::npos) << console;
    EXPECT_FALSE(fs::exists(home.path() / "pages" / "index.html"));
    // Once the other job has let go, the run does its job.
    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
    ExpectCompiled(home.path());
}

TEST(UnattendedRun, WithDisplayTheWindowProgramRunsTheJob) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}, {"DISPLAY=:97", "QT_QPA_PLATFORM=offscreen"}), 0);
    ExpectCompiled(home.path());
}

TEST(UnattendedRun, MissingWindowProgramIsAFailureNotACrash) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    const fs::path alone = home / "alone";
    fs::create_directories(alone);
    fs::copy_file(kProgram, alone / "hollowmere");
    const std::string program = (alone / "hollowmere").string();
    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}, {"DISPLAY=:97"}, program), 1);
    // Without a display it still does the whole job by itself.
    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}, {}, program), 0);
    ExpectCompiled(home.path());
}

// A log file list of four entries in three folders, a wildcard among them and no ";" after the last: the run
// reads every log, in the list's order; a "/b" start (which saves the profile at once) leaves the list as it was.
TEST(UnattendedRun, EveryEntryOfTheLogListIsReadInItsOrder) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    const fs::path a = home / "a", b = home / "b", c = home / "c";
    for (const fs::path& log : {a / "dm.log", a / "portal.log", b / "sergy.log", c / "x.log"})
        WriteGeneratedLog(log, 20'000);
    fs::create_directories(home / "profiles");
    fs::create_directories(home / "pages");
    const std::string list = (a / "dm.log").string() + ";" + (c / "*.log").string() + ";" +
                             (b / "sergy.log").string() + ";" + (a / "portal.log").string();
    IniFile profile;
    profile.Set("General", "DataPath", (home / "database" / "temp.mdb").string());
    profile.Set("LogFile", "AllLogFiles", list);
    profile.Set("LogFile", "SaveCheck", "0");
    profile.Set("OutputFolder", "lbOutToLocalDir", (home / "pages").string() + "/");
    const fs::path ini = home / "profiles" / "Default.ini";
    ASSERT_TRUE(profile.Save(ini.string()));

    EXPECT_EQ(RunProgram(home.path(), {"/a", "Default"}), 0);
    const std::string console = test::ReadFile(home / "Console.txt");
    EXPECT_EQ(LinesAfter(console, "Loading log file into memory and splitting "),
              (std::vector<std::string>{"dm.log", ": OK", "x.log", ": OK", "sergy.log", ": OK", "portal.log", ": OK"}))
        << console;
    EXPECT_EQ(LinesAfter(console, "Log file data successfully added to database").size(), 4u);
    EXPECT_EQ(IniReadString(ini.string(), "LogFile", "AllLogFiles", "", kProfileBuffer), list);

    // "/b": start-up, then the profile saved at once (its first save keeps the old file as the .bak).
    const pid_t resident = StartProgram(home.path(), {{"/b"}, {}, kProgram, {}, {}});
    ASSERT_GT(resident, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(fs::exists(home / "profiles" / "Default.bak") && fs::exists(ini)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(resident, SIGKILL);
    WaitProgram(resident);
    ASSERT_TRUE(fs::exists(home / "profiles" / "Default.bak"));
    EXPECT_EQ(IniReadString(ini.string(), "LogFile", "AllLogFiles", "", kProfileBuffer), list);
    EXPECT_EQ(IniReadString(ini.string(), "OutputOptions", "ListeLanguage", "", kProfileBuffer), "English");
}

// A program folder that cannot be written: an unattended run and a window start both say so on standard error
// and end with status 1 (before, the one ended silently and the other stayed on with nothing written).
TEST(UnattendedRun, AProgramFolderThatCannotBeWrittenIsNamedOnStandardError) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home, outside;
    MakeNightProfile(home.path());
    const bool root = geteuid() == 0;
    if (root && !ChildCan([&] { return OwnMountNamespace() && MountReadOnly(home.path()); }))
        GTEST_SKIP() << "no mount namespace here to make the folder read-only (needs CAP_SYS_ADMIN)";
    if (!root) fs::permissions(home.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const std::string why = root ? "Read-only file system" : "Permission denied";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/a", "Night"}, std::vector<std::string>{}}) {
        const fs::path errors = outside / "stderr.txt";
        Start start{args, {}, kProgram, errors, {}};
        if (root) start.inChild = [&] { return OwnMountNamespace() && MountReadOnly(home.path()); };
        EXPECT_EQ(WaitProgram(StartProgram(home.path(), start)), 1) << args.size();
        EXPECT_NE(test::ReadFile(errors).find("Cannot write into the program folder " + home.str() + " : " + why),
                  std::string::npos)
            << test::ReadFile(errors);
    }
    if (!root) fs::permissions(home.path(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_FALSE(fs::exists(home / "Console.txt"));
}

// A full disk under the archive and temp folders: the archive copy and the pages say what happened, the run fails
// with status 1, and the log is kept (it was not archived, so it is not deleted).
TEST(UnattendedRun, AFullDiskSaysSoAndKeepsTheLog) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
    MakeNightProfile(home.path());
    WriteGeneratedLog(home / "games_mp.log", 200'000);
    ASSERT_TRUE(IniWriteString((home / "profiles" / "Night.ini").string(), "LogFile", "SaveCheck", "1"));
    ASSERT_TRUE(IniWriteString((home / "profiles" / "Night.ini").string(), "LogFile", "DelCheck", "1"));
    for (const char* folder : {"archive", "temp"}) fs::create_directories(home / folder);
    auto smallDisks = [&] {
        return OwnMountNamespace() && MountSmallDisk(home / "archive") && MountSmallDisk(home / "temp");
    };
    if (!ChildCan(smallDisks)) GTEST_SKIP() << "no mount namespace here for a small disk (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(WaitProgram(StartProgram(home.path(), {{"/a", "Night"}, {}, kProgram, {}, smallDisks})), 1);
    const std::string console = test::ReadFile(home / "Console.txt");
    const std::vector<std::string> archived = LinesAfter(console, "Archiving log ");
    ASSERT_EQ(archived.size(), 2u) << console;
    EXPECT_TRUE(EndsWith(archived[1], ".log : FAILED No space left on device")) << archived[1];
    EXPECT_NE(console.find("The log games_mp.log was not archived, so it is not deleted"), std::string::npos);
    EXPECT_NE(console.find("Error during the Compile job : Cannot write page " + home.str() + "/temp/"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find(" : No space left on device\r\n"), std::string::npos);
    EXPECT_EQ(console.find("Input/output error"), std::string::npos);
    EXPECT_TRUE(fs::exists(home / "games_mp.log"));
}

} // namespace
} // namespace hm
