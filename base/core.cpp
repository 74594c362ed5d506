// The program-wide context.
#include "base/core.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>


namespace hm {

// Trailing slashes are stripped so that Folder() can append "/" and a name without doubling the
// slash; "/opt/hm//" becomes "/opt/hm", and a lone "/" is kept.
App::App(Host& h, std::string appPath) : host(h), AppPath(std::move(appPath)) {
    while (AppPath.size() > 1 && AppPath.back() == '/') AppPath.pop_back();
}

std::string ResolveAppPath(const char* argv0) {
    if (const char* home = std::getenv("HOLLOWMERE_HOME"); home && *home) {
        std::error_code ec;
        auto p = std::filesystem::absolute(home, ec);
        return ec ? std::string(home) : p.lexically_normal().string();
    }
    return ExecutableFolder(argv0);
}

std::string ExecutableFolder(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, argv0 made absolute stands in; if that also fails, or
    // argv0 is null, the result is empty.
    if (ec && argv0) exe = std::filesystem::absolute(argv0, ec);
    return exe.parent_path().string();
}

} // namespace hm
