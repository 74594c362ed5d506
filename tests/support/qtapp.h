// Test support for the Qt views: one offscreen application per test program, a few turns of its event loop, and a
// click on a list row.
#pragma once
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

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

// A mouse click on a row of a list, as the user makes it.
inline void ClickRow(QListWidget* list, int row) {
    const QPointF at = list->visualItemRect(list->item(row)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &click);
    }
    Pump();
}

} // namespace hm::test
