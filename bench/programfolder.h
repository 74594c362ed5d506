// A program folder for the program itself: the lists of a new installation, and the program run on it unattended,
// without a display, as cron runs it.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core.h"
#include "base/defaultconfigs.h"

extern char** environ;

namespace hm::bench {

// Writes the six list files with their built-in contents, as a fresh installation has them.
inline void WriteDefaultLists(const App& app) {
    WriteDefaultMaps(app);
    WriteDefaultLocations(app);
    WriteDefaultWeapons(app);
    WriteDefaultGameTypes(app);
    WriteDefaultObjectives(app);
    WriteDefaultAdditionalSkill(app);
}

// Runs "<program> /a <profile>" over the program folder `home` (HOLLOWMERE_HOME), with no display named, and waits
// for it: its exit status (128 + the signal that ended it), or -1 with `error` set when it could not be started.
inline int RunUnattendedProgram(const std::string& program, const std::filesystem::path& home,
                                const std::string& profile, std::string& error) {
    std::vector<std::string> env{"HOLLOWMERE_HOME=" + home.string()};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOLLOWMERE_HOME="})
            if (v.rfind(drop, 0) == 0) v.clear();
        if (!v.empty()) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = program, a1 = "/a", a2 = profile;
    char* argv[] = {path.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    if (const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()); rc != 0) {
        error = program + ": " + std::strerror(rc);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace hm::bench
