// The window program's entry point (started by the program for a run with windows): the Qt application, the real
// host, the views over the window models.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/wiring.h"
#include "base/core.h"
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

} // namespace

int main(int argc, char** argv) {
    hm::UseAllocatorPoolPerThread();
    const std::string commandLine = hm::CommandLineText(argc, argv);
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
