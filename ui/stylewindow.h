// The style window: palette, font-style boxes, font and picture boxes, and the preview page with its clickable
// areas and texts, over the style window model.
#pragma once
#include <QWidget>

#include "ui/binder.h"

namespace hm {

struct App;

class StyleWindow : public QWidget {
    Q_OBJECT
public:
    explicit StyleWindow(App& app, QWidget* parent = nullptr);
    ~StyleWindow() override;
    FormBinder& binder() { return binder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildPreview();
    void followWindow();
    void followControl(Control& c);

    App& app_;
    FormBinder binder_;
    bool focusPending_ = false;   // the window was loaded afresh: "Apply change" takes the focus when it shows
};

} // namespace hm
