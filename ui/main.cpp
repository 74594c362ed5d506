// The program's entry point: the Qt application, the real host, the views over the window models.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <thread>

#include "app/wiring.h"
#include "base/core.h"
#include "base/host.h"
#include "base/machinethreads.h"
#include "app/startup.h"
#include "ui/mainwindow.h"
#include "ui/qthost.h"
#include "ui/splashwindow.h"
#include "ui/stylewindow.h"

namespace {

QtMessageHandler gDefaultHandler = nullptr;

// On the offscreen platform Qt says what it cannot do with windows nobody sees; a run from cron stays quiet.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("This plugin does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (gDefaultHandler) gDefaultHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The host of an unattended run without a display: no window system at all. Boxes take the automatic answers
// (ShowMessage writes them to the console), yields have nothing to pump, waits are real.
class UnattendedHost final : public hm::HeadlessHost {
public:
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

// One unattended Compile without any widget: nobody can see them, and drawing them costs a third of the run.
int RunWithoutWindows(const char* argv0, const std::string& commandLine) {
    UnattendedHost host;
    hm::App app(host, hm::ResolveAppPath(argv0));
    hm::WireHandlers(app);
    hm::Main(app, commandLine);
    return host.quitRequested ? host.quitStatus : app.ExitStatus;
}

} // namespace

int main(int argc, char** argv) {
    // An allocator pool for the job's thread and each reading or page thread: threads sharing a pool wait for
    // each other at every allocation (with two pools both passes over a 50 MB log took 0.13 s against 0.10 s), and
    // more pools than threads only keep freed memory apart.
    mallopt(M_ARENA_MAX, static_cast<int>(hm::MachineThreads()) + 1);
    const std::string commandLine = hm::CommandLineText(argc, argv);
    if (hm::RunsWithoutWindows(commandLine, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                               std::getenv("QT_QPA_PLATFORM")))
        return RunWithoutWindows(argc > 0 ? argv[0] : nullptr, commandLine);
    // Without a display (cron, a service) the program runs on Qt's offscreen platform by itself.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        gDefaultHandler = qInstallMessageHandler(QuietOffscreen);
    }
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);   // the program ends when its main window is unloaded

    hm::QtHost host;
    hm::App app(host, hm::ResolveAppPath(argc > 0 ? argv[0] : nullptr));
    hm::WireHandlers(app);
    host.setApp(&app);
    hm::SplashWindow splash(app);
    hm::MainWindow window(app);
    hm::StyleWindow style(app);

    bool waiting = hm::Main(app, commandLine);
    if (!waiting || host.quitRequested()) return host.quitRequested() ? host.quitStatus() : app.ExitStatus;
    return QApplication::exec();
}
