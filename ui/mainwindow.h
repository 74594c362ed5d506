// The main window: every control of the main window model as a widget, the menus, and the scheduler timer.
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <vector>

#include "ui/binder.h"

class QGroupBox;
class QMenu;
class QTabWidget;

namespace hm {

struct App;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(App& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    FormBinder& binder() { return binder_; }
    QTabWidget* tabs() const { return tabs_; }
    QTimer& timer() { return timer_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildDatabaseTab();
    QWidget* buildLogFileTab();
    QWidget* buildGameServerTab();
    QWidget* buildOutputFolderTab();
    QWidget* buildFiltersTab();
    QWidget* buildAwardsTab();
    QWidget* buildOutputOptionsTab();
    QWidget* buildJobArea();
    // A remote (FTP) frame: server, port, login, password, options, browse button, remote folder, two lists.
    struct FtpControls {
        Frame* frame;
        TextBox *server, *port, *login, *password;
        std::vector<CheckBox*> options;
        Button* browse;
        TextBox* remotePath;
        ListBox *folders, *files;
    };
    QGroupBox* ftpFrame(const FtpControls& c, QWidget* parent);
    // A frame holding a pair of option buttons side by side.
    QGroupBox* optionFrame(Frame& frame, OptionButton& first, OptionButton& second, QWidget* parent);
    void buildMenus();
    void rebuildProfileItems();
    void followWindow();
    void followControl(Control& c);

    App& app_;
    FormBinder binder_;
    QTabWidget* tabs_ = nullptr;
    QMenu* profilesMenu_ = nullptr;
    bool rebuildPending_ = false;
    bool busyCursor_ = false;
    QTimer timer_;
};

} // namespace hm
