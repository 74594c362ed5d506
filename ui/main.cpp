// The program's entry point: the Qt application, the real host, the windows.
#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/core.h"
#include "ui/qthost.h"

int main(int argc, char** argv) {
    // Without a display (cron, a service) the program runs on Qt's offscreen platform by itself.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);
    hm::QtHost host;
    hm::App app(host, hm::ResolveAppPath(argc > 0 ? argv[0] : nullptr));
    for (const char* f : {"language", "archive", "temp", "database", "config", "profiles"})
        std::filesystem::create_directories(app.Folder(f));
    return 0;
}
