// Test support for the Qt views: one offscreen application per test program, and a few turns of its event loop.
#pragma once
#include <QApplication>

namespace hm::test {

inline QApplication& Qt() {
    static int argc = 1;
    static char name[] = "hollowmere_ui_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void Pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

} // namespace hm::test
