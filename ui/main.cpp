// The program's entry point: a run without windows is done here, without loading the window system's libraries
// (about 25 ms of every start); a run with windows goes on in the window program beside this one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "base/core.h"
#include "base/machinethreads.h"

namespace {
// The window program: the same program with its windows, in the folder of this one.
constexpr const char* kWindowProgram = "hollowmere-windows";
} // namespace

int main(int argc, char** argv) {
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    const std::string commandLine = hm::CommandLineText(argc, argv);
    if (hm::RunsWithoutWindows(commandLine, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                               std::getenv("QT_QPA_PLATFORM"))) {
        hm::UseAllocatorPoolPerThread();
        return hm::RunWithoutWindows(argv0, commandLine);
    }
    // The same arguments and environment; argv[0] stays, so the program folder is found as before.
    const std::string windows = hm::JoinPath(hm::ExecutableFolder(argv0), kWindowProgram);
    execv(windows.c_str(), argv);
    std::fprintf(stderr, "Cannot start %s: %s\n", windows.c_str(), std::strerror(errno));
    return 1;
}
