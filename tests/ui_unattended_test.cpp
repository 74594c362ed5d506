// The program itself run unattended ("/a") on a host without a display: no window system, the whole job done.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ini.h"
#include "bench/loggen.h"
#include "support/testing.h"

extern char** environ;

namespace hm {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(HM_BINARY_DIR) + "/hollowmere";

// Runs the program with these arguments and HOLLOWMERE_HOME, as cron would: no display, no Qt settings (but those
// in `extraEnv`). Returns the exit status (-1: not started).
int RunProgram(const fs::path& home, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {}, const std::string& program = kProgram) {
    std::vector<std::string> env{"HOLLOWMERE_HOME=" + home.string()};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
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
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program folder with a generated log and the profile "Night" compiling it into home/pages.
void MakeNightProfile(const fs::path& home) {
    fs::create_directories(home / "profiles");
    fs::create_directories(home / "pages");
    loggen::Options o;
    o.targetBytes = 60'000;
    o.players = 20;
    std::string error;
    ASSERT_TRUE(loggen::WriteLog(o, (home / "games_mp.log").string(), nullptr, &error)) << error;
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

// With a display the program hands the run to its window program, with the same arguments and program folder
// (drawn offscreen here, so the test needs no display of its own).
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

} // namespace
} // namespace hm
