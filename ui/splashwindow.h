// The splash window: product name, version and the start-up step, centred, without title bar.
#pragma once
#include <QWidget>

#include "ui/binder.h"

namespace hm {

struct App;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(App& app, QWidget* parent = nullptr);
    ~SplashWindow() override;
    FormBinder& binder() { return binder_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followWindow();
    App& app_;
    FormBinder binder_;
};

} // namespace hm
