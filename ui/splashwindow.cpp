// The splash window: product name, version and the start-up step, centred, without title bar.
#include "ui/splashwindow.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "base/core.h"
#include "app/startup.h"

namespace hm {

// The widgets are built from the frmSplash model through the binder. The constructor then hooks
// the model's window notice to followWindow, and refreshAll plus one direct followWindow bring the
// texts and the visibility in line with the model's current state.
SplashWindow::SplashWindow(App& app, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), app_(app), binder_(app.frmSplash, this) {
    SplashForm& f = app_.frmSplash;
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(460, 240);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    QGroupBox* frame = binder_.frame(f.Frame1, this);
    outer->addWidget(frame);

    auto* v = new QVBoxLayout(frame);
    QLabel* product = binder_.label(f.lblProductName, frame);
    QFont big = product->font();
    // The product name is drawn at 2.4 times the base size, so a 9-point base font gives 21.6
    // points.
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);
    // The two stretches put the product name and version in the middle and push the start-up step
    // to the bottom of the frame.
    v->addStretch(1);
    v->addWidget(product);
    QLabel* version = binder_.label(f.lblVersion, frame);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(version);
    v->addStretch(1);
    QLabel* info = binder_.label(f.StartupInfo, frame);
    info->setAlignment(Qt::AlignCenter);
    v->addWidget(info);

    f.onWindowChanged = [this](Form&) { followWindow(); };
    binder_.refreshAll();
    followWindow();
}

// The hook is cleared so the model never calls into a destroyed window.
SplashWindow::~SplashWindow() { app_.frmSplash.onWindowChanged = nullptr; }

void SplashWindow::keyPressEvent(QKeyEvent* event) {
    // Every key goes to the model's key handler instead of the default widget handling.
    event->accept();
    frmSplash_Form_KeyPress(app_);
}

void SplashWindow::followWindow() {
    SplashForm& f = app_.frmSplash;
    bool show = f.loaded && f.visible;
    // Nothing happens unless the wanted state differs from the current one, so repeated notices
    // don't move the window.
    if (show == isVisible()) return;
    if (show) {
        // The window's centre is placed on the centre of the primary screen; with no primary
        // screen it shows where it is.
        if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
        QWidget::show();
    } else {
        hide();
    }
}

} // namespace hm
