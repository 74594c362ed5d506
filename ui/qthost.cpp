// The real window system behind the Host interface.
#include "ui/qthost.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/console.h"
#include "base/core.h"

namespace hm {

QString FromText(const std::string& s) {
    // Single-byte text carries no state from one call to the next: one decoder serves (finding it is the costly part).
    thread_local QStringDecoder dec("windows-1252");
    if (!dec.isValid()) return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    return dec(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
}

std::string ToText(const QString& s) {
    thread_local QStringEncoder enc("windows-1252");
    if (!enc.isValid()) return s.toLatin1().toStdString();
    QByteArray b = enc(s);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

int InputBoxWidth(const QFontMetrics& metrics, const QString& title, const QString& prompt) {
    // The title bar also holds the window's icon and buttons: room for them beside the whole title.
    constexpr int kTitleBarExtra = 160;
    return std::max({360, metrics.horizontalAdvance(title) + kTitleBarExtra, metrics.horizontalAdvance(prompt) + 40});
}

int QtHost::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    if (app_ && app_->AutomaticMode) {
        int answer = ShowMessage(*app_, prompt, buttons, title);   // a console line in automatic mode
        return ButtonSet(buttons) == vbOKOnly ? vbOK : answer;
    }
    QString t = title.empty() ? QStringLiteral("Hollowmere") : FromText(title);
    QString p = FromText(prompt);
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    QMessageBox::StandardButton second = QMessageBox::NoButton;
    if (ButtonSet(buttons) == vbYesNo) {
        set = QMessageBox::Yes | QMessageBox::No;
        second = QMessageBox::No;
    } else if (ButtonSet(buttons) == vbYesNoCancel) {
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        second = QMessageBox::No;
    }
    const QMessageBox::StandardButton preferred = (buttons & vbDefaultButton2) ? second : QMessageBox::NoButton;
    ++pumpDepth_;
    QMessageBox::StandardButton answer;
    {
        BoxOpen open(*this);
        answer = QMessageBox::information(nullptr, t, p, set, preferred);
    }
    --pumpDepth_;
    switch (answer) {
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    case QMessageBox::Cancel: return vbCancel;
    default: return vbOK;
    }
}

std::string QtHost::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    if (app_ && app_->AutomaticMode) return std::string();
    QInputDialog box;
    box.setObjectName(QStringLiteral("InputBox"));
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(FromText(title));
    box.setLabelText(FromText(prompt));
    box.setTextValue(FromText(defaultText));
    // The dialog's layout sets its size from its contents: the text box is made wide enough for the title.
    if (auto* edit = box.findChild<QLineEdit*>())
        edit->setMinimumWidth(InputBoxWidth(box.fontMetrics(), FromText(title), FromText(prompt)));
    ++pumpDepth_;
    bool ok = false;
    {
        BoxOpen open(*this);
        ok = box.exec() == QDialog::Accepted;
    }
    --pumpDepth_;
    return ok ? ToText(box.textValue()) : std::string();
}

void QtHost::DoEvents() {
    // Throttled: long loops call this per step; a real pump every ~30 ms keeps the window alive and the loop fast.
    auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < std::chrono::milliseconds(30)) return;
    lastPump_ = now;
    ++pumpDepth_;
    QApplication::processEvents();
    --pumpDepth_;
}

void QtHost::Sleep(int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); }

void QtHost::Quit(int status) {
    quitRequested_ = true;
    quitStatus_ = status;
    if (pumpDepth_ > 0) {
        // Asked from an event handled inside a yield: the operation that yielded must not go on.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    QCoreApplication::exit(status);
}

} // namespace hm
