// The program's entry point: a run without windows is done here, without loading the window system's libraries
// (about 25 ms of every start); a run with windows goes on in the window program beside this one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/startup.h"
#include "base/machinethreads.h"

namespace {

// The window program: the same program with its windows, in the folder of this one.
constexpr const char* kWindowProgram = "hollowmere-windows";

std::filesystem::path WindowProgram(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argv0) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path() / kWindowProgram;
}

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
    const std::filesystem::path windows = WindowProgram(argv0);
    execv(windows.c_str(), argv);
    std::fprintf(stderr, "Cannot start %s: %s\n", windows.c_str(), std::strerror(errno));
    return 1;
}
