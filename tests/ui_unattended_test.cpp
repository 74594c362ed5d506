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

// Runs the program with these arguments and HOLLOWMERE_HOME, as cron would: no display, no Qt settings.
// Returns the exit status (-1: not started).
int RunProgram(const fs::path& home, const std::vector<std::string>& args) {
    std::vector<std::string> env{"HOLLOWMERE_HOME=" + home.string()};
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
    std::string program = std::string(HM_BINARY_DIR) + "/hollowmere";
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

TEST(UnattendedRun, CompilesWithoutDisplayOrWindowSystem) {
    if (!fs::exists(std::string(HM_BINARY_DIR) + "/hollowmere")) GTEST_SKIP() << "the program is not built";
    test::TempDir home;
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

    EXPECT_EQ(RunProgram(home.path(), {"/a", "Night"}), 0);
    EXPECT_TRUE(fs::exists(home / "pages" / "index.html"));
    const std::string console = test::ReadFile(home / "Console.txt");
    EXPECT_NE(console.find("Log file data successfully added to database"), std::string::npos) << console;
    EXPECT_NE(console.find("Total Time : "), std::string::npos) << console;
}

} // namespace
} // namespace hm
