// The main window: every control of the main window model as a widget, the menus, and the scheduler timer.
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/core.h"
#include "app/startup.h"
#include "ui/qthost.h"

namespace hm {

namespace {

// Makes a fixed caption label. The bytes of s are read as Latin-1, one character per byte.
// Plain-text format keeps characters such as '<' in the text from being taken as rich-text markup.
QLabel* Text(const char* s, QWidget* parent) {
    auto* l = new QLabel(QString::fromLatin1(s), parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Returns the same pointer it was given, with its type kept. This lets a width be set inside an
// addWidget call on a widget that the binder has just created.
template <class W>
W* Fixed(W* w, int width) {
    w->setFixedWidth(width);
    return w;
}

} // namespace

// Every control widget is made through binder_, so it is bound to its model control when it is
// created. After that, binder_.refreshAll and the follow hooks bring the whole window into line
// with the model before it is first shown.
MainWindow::MainWindow(App& app, QWidget* parent) : QMainWindow(parent), app_(app), binder_(app.frmMain, this) {
    MainForm& f = app_.frmMain;
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(6);

    // Each tab is added with an empty title. The tab control is refreshed only after all seven
    // pages exist, so the model's state for SSMainTab applies to a widget that already has every
    // page.
    tabs_ = binder_.tabs(f.SSMainTab, central);
    tabs_->addTab(buildDatabaseTab(), QString());
    tabs_->addTab(buildLogFileTab(), QString());
    tabs_->addTab(buildGameServerTab(), QString());
    tabs_->addTab(buildOutputFolderTab(), QString());
    tabs_->addTab(buildFiltersTab(), QString());
    tabs_->addTab(buildAwardsTab(), QString());
    tabs_->addTab(buildOutputOptionsTab(), QString());
    binder_.refresh(f.SSMainTab);
    // Stretch factors 3 here and 1 for the job area split any extra height 3:1 between the tabs
    // and the job area.
    v->addWidget(tabs_, 3);

    auto* progress = new QHBoxLayout;
    progress->addWidget(binder_.progress(f.ProgBar, central), 1);
    progress->addWidget(binder_.button(f.StopWaiting, central));   // shown while a wait for a database can be stopped
    v->addLayout(progress);

    // Column 0 holds the labels and column 1 the path boxes, so the three paths line up under each
    // other.
    auto* paths = new QGridLayout;
    paths->setHorizontalSpacing(8);
    paths->addWidget(binder_.label(f.LabDatabase, central), 0, 0);
    paths->addWidget(binder_.textBox(f.Datapath, central), 0, 1);
    paths->addWidget(binder_.label(f.lblLogFiles, central), 1, 0);
    paths->addWidget(binder_.textBox(f.AllLogFiles, central), 1, 1);
    paths->addWidget(binder_.label(f.lblOutputFolder, central), 2, 0);
    paths->addWidget(binder_.textBox(f.Output_Path, central), 2, 1);
    v->addLayout(paths);

    v->addWidget(buildJobArea(), 1);

    // Hidden helper list of the window.
    QListWidget* countFile = binder_.files(f.CountFile, central);
    // The list is still created and bound, so the model has a widget for CountFile. It is never
    // placed in a layout.
    countFile->hide();

    setCentralWidget(central);
    // The menus are built after the central widget is set. This puts the profiles menu in place
    // before any refresh of f.profiles can ask for it to be rebuilt.
    buildMenus();

    // The scheduler timer: ticks while the model's Timer1 is enabled.
    timer_.setParent(this);
    // The objectName matches the control's name, following the binder's rule for every widget it
    // binds.
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(f.Timer1.interval);
    // A tick runs the model's handler only while the model still has the timer enabled and a
    // handler set. This covers a timeout that fires after the model has turned Timer1 off but
    // before a refresh has stopped the QTimer.
    connect(&timer_, &QTimer::timeout, this, [this] {
        Timer& t = app_.frmMain.Timer1;
        if (t.enabled && t.Tick) t.Tick();
    });
    // plain() refreshes only enabled and visible. The interval and the starting and stopping of
    // the timer are handled by followControl through afterRefresh.
    binder_.plain(f.Timer1, &timer_);

    // Both hooks are set before refreshAll, so the first full refresh already passes through
    // followControl for each control it refreshes.
    binder_.afterRefresh = [this](Control& c) { followControl(c); };
    f.onWindowChanged = [this](Form&) { followWindow(); };
    binder_.refreshAll();
    // These run once here so the timer, the title, the visibility and the cursor match the model
    // from the start. Otherwise they would wait for the first change to the model.
    followControl(f.Timer1);
    followWindow();
    resize(1000, 880);
}

// Qt's override cursors form a stack. The window restores only the one it pushed, so the stack
// stays balanced. The callbacks are cleared so the model and the binder stop calling into a window
// that is being destroyed.
MainWindow::~MainWindow() {
    if (busyCursor_) QApplication::restoreOverrideCursor();
    app_.frmMain.onWindowChanged = nullptr;
    binder_.afterRefresh = nullptr;
}

// Qt is never allowed to close the window itself. If frmMain_Form_Unload unloads or hides the
// form, the change reaches followWindow through onWindowChanged, and followWindow hides the
// window.
void MainWindow::closeEvent(QCloseEvent* event) {
    // The model decides: the close sequence hides and unloads the window itself, or keeps it open.
    event->ignore();
    frmMain_Form_Unload(app_);
}

void MainWindow::followWindow() {
    MainForm& f = app_.frmMain;
    QString title = FromText(f.caption);
    // Each property is compared before it is set, so repeated model notifications do not reset a
    // title or visibility that is already correct.
    if (windowTitle() != title) setWindowTitle(title);
    bool show = f.loaded && f.visible;
    if (show != isVisible()) setVisible(show);
    // The hourglass while a handler reads (over the whole program, as a busy pointer is).
    bool busy = f.MousePointer == vbHourglass;
    // busyCursor_ records whether this window has pushed an override cursor. Every
    // setOverrideCursor is then paired with exactly one restoreOverrideCursor, however often
    // MousePointer is reported.
    if (busy != busyCursor_) {
        busyCursor_ = busy;
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    }
}

// Runs after every refresh the binder makes, for any control. Only Timer1 and profiles need extra
// work here. The caption check at the end runs for every control.
void MainWindow::followControl(Control& c) {
    MainForm& f = app_.frmMain;
    if (&c == &f.Timer1) {
        // An interval of zero or less falls back to 15000 ms. For example, an interval of 0 runs
        // the timer every 15 s. Starting only when the timer is inactive matters because
        // QTimer::start on a running timer restarts its countdown, and that would happen on every
        // refresh of Timer1.
        timer_.setInterval(f.Timer1.interval > 0 ? f.Timer1.interval : 15000);
        if (f.Timer1.enabled && !timer_.isActive()) timer_.start();
        if (!f.Timer1.enabled && timer_.isActive()) timer_.stop();
    } else if (&c == &f.profiles && !rebuildPending_) {
        // Rebuilt once control is back in the event loop: the click that asked for it may come from an item
        // that the rebuild deletes.
        rebuildPending_ = true;
        // rebuildPending_ merges many refreshes into one rebuild. For example, three refreshes of
        // profiles inside one handler queue a single rebuild. The flag is cleared before the
        // rebuild runs, so a later change to profiles queues a new one.
        QMetaObject::invokeMethod(this, [this] {
            rebuildPending_ = false;
            rebuildProfileItems();
        }, Qt::QueuedConnection);
    }
    // Code may set the caption directly; keep the title in step.
    QString title = FromText(f.caption);
    if (windowTitle() != title) setWindowTitle(title);
}

void MainWindow::buildMenus() {
    MainForm& f = app_.frmMain;
    // The File menu's own action is bound to f.file, so the model controls the menu title and its
    // state.
    QMenu* file = menuBar()->addMenu(QString());
    binder_.action(f.file, file->menuAction());
    binder_.action(f.exit, file->addAction(QString()));

    // profilesMenu_ is kept so that rebuildProfileItems can later clear the menu and fill it again
    // from the model.
    profilesMenu_ = menuBar()->addMenu(QString());
    binder_.action(f.profiles, profilesMenu_->menuAction());
    rebuildProfileItems();
}

void MainWindow::rebuildProfileItems() {
    MainForm& f = app_.frmMain;
    // Guards against a rebuild before buildMenus has created the menu.
    if (!profilesMenu_) return;
    profilesMenu_->clear();   // the actions are owned by the menu and go with it
    QAction* save = profilesMenu_->addAction(QString());
    binder_.action(f.save, save);
    QAction* saveas = profilesMenu_->addAction(QString());
    binder_.action(f.saveas, saveas);
    // The first entry of mnuFilesList becomes a separator. It is still bound to its MenuItem, so
    // the model can show or hide it. Each later entry becomes a checkable action. For example,
    // four entries give one separator and three checkable profile items. An empty list leaves only
    // Save and Save As.
    for (size_t i = 0; i < f.mnuFilesList.size(); ++i) {
        MenuItem& item = *f.mnuFilesList[i];
        QAction* a = i == 0 ? profilesMenu_->addSeparator() : profilesMenu_->addAction(QString());
        if (i > 0) a->setCheckable(true);
        binder_.action(item, a);
    }
}

QWidget* MainWindow::buildJobArea() {
    MainForm& f = app_.frmMain;
    auto* area = new QWidget(this);
    auto* h = new QHBoxLayout(area);
    h->setContentsMargins(0, 0, 0, 0);

    auto* left = new QVBoxLayout;
    QPushButton* go = binder_.button(f.GoButton, area);
    go->setMinimumSize(110, 48);
    QFont bold = go->font();
    bold.setBold(true);
    go->setFont(bold);
    left->addWidget(go);
    QLabel* time = binder_.label(f.TimeTaken, area);
    time->setAlignment(Qt::AlignCenter);
    left->addWidget(time);
    left->addStretch(1);
    h->addLayout(left);

    QWidget* consol = binder_.textBox(f.Consol, area);
    consol->setMinimumHeight(120);
    // The TypeWriter hint lets Qt choose another fixed-pitch font if DejaVu Sans Mono is not
    // installed. The size is 90% of the console's default point size.
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSizeF(consol->font().pointSizeF() * 0.9);
    consol->setFont(mono);
    h->addWidget(consol, 1);

    QGroupBox* sched = binder_.frame(f.Frame4, area);
    auto* g = new QGridLayout(sched);
    g->setHorizontalSpacing(4);
    // Slots 0, 1 and 4 in the left column; 2, 3 and 5 in the right one.
    const int place[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}};
    for (int i = 0; i < 6; ++i) {
        // The side is multiplied by 5, so the left slots use grid columns 0 to 3 and the right
        // slots start at column 5. Column 4 is left empty as a gap. For example, slot 5 goes to
        // row 2 with its check box in column 5, its hour box in 6, the ':' in 7 and its minute box
        // in 8.
        int row = place[i][0], col = place[i][1] * 5;
        g->addWidget(binder_.checkBox(f.Autocheck[i], sched), row, col);
        g->addWidget(Fixed(binder_.textBox(f.autohour[i], sched), 34), row, col + 1);
        g->addWidget(Text(":", sched), row, col + 2);
        g->addWidget(Fixed(binder_.textBox(f.autominute[i], sched), 34), row, col + 3);
        // The gap column is given a 14 px minimum width. The call repeats for each left-column
        // slot with the same value.
        if (col == 0) g->setColumnMinimumWidth(4, 14);
    }
    // Row 3 is empty, so it absorbs spare height and keeps the three slot rows at the top of the
    // frame.
    g->setRowStretch(3, 1);
    h->addWidget(sched);
    return area;
}

QWidget* MainWindow::buildDatabaseTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);
    QGroupBox* df = binder_.frame(f.DataFrame, page);
    pv->addWidget(df);
    auto* grid = new QGridLayout(df);

    // Left: the mode and the database list.
    auto* modeCol = new QVBoxLayout;
    modeCol->addWidget(binder_.option(f.optUseTempDb, df));
    modeCol->addWidget(binder_.option(f.optUsePermDb, df));
    modeCol->addWidget(binder_.checkBox(f.KeepTemp, df));
    QListWidget* dbList = binder_.files(f.lbDatabaseList, df);
    dbList->setMinimumHeight(90);
    // With stretch 100 against the 1 of the stretch below, the visible list takes almost all of
    // the spare height in the column.
    modeCol->addWidget(dbList, 100);
    modeCol->addStretch(1);   // takes the room of the list while it is hidden (temporary mode)
    // The left column spans grid rows 0 to 2, so the mode options and the list run beside both the
    // upper frames and the bottom row.
    grid->addLayout(modeCol, 0, 0, 3, 1);

    // Middle: the "Mode" frame and the actions.
    auto* mid = new QVBoxLayout;
    QGroupBox* mode = binder_.frame(f.ModeFrame, df);
    auto* mv = new QVBoxLayout(mode);
    mv->addWidget(binder_.checkBox(f.CleanupUnused, mode));
    mv->addWidget(binder_.checkBox(f.AutoMergeByGuid, mode));
    mv->addWidget(binder_.checkBox(f.CorrectRoundCount1, mode));
    mid->addWidget(mode);
    auto* actions = new QGridLayout;
    actions->addWidget(binder_.button(f.ReRun, df), 0, 0);
    actions->addWidget(binder_.button(f.btnAutoMerge, df), 0, 1);
    actions->addWidget(binder_.button(f.CompactDb, df), 1, 0);
    actions->addWidget(binder_.button(f.TotallyDeleteDatabase, df), 1, 1);
    mid->addLayout(actions);
    mid->addStretch(1);
    grid->addLayout(mid, 0, 1);

    // Right: the figures of the chosen database.
    QGroupBox* data = binder_.frame(f.data, df);
    auto* dg = new QGridLayout(data);
    dg->addWidget(Text("Maps :", data), 0, 0);
    dg->addWidget(Fixed(binder_.textBox(f.DbMaps, data), 70), 0, 1);
    dg->addWidget(Text("Weapons :", data), 1, 0);
    dg->addWidget(Fixed(binder_.textBox(f.DbWeapon, data), 70), 1, 1);
    dg->addWidget(Text("Players :", data), 2, 0);
    dg->addWidget(Fixed(binder_.textBox(f.Dbplayers, data), 70), 2, 1);
    dg->addWidget(Text("Size :", data), 3, 0);
    dg->addWidget(Fixed(binder_.textBox(f.dbsize, data), 70), 3, 1);
    dg->addWidget(Text("Mb", data), 3, 2);
    dg->setRowStretch(4, 1);
    grid->addWidget(data, 0, 2);

    // Bottom row: clean, merge, create, extract.
    auto* bottom = new QHBoxLayout;
    QGroupBox* clean = binder_.frame(f.cleanframe, df);
    auto* cg = new QGridLayout(clean);
    cg->addWidget(Text("Remove players under :", clean), 0, 0, 1, 2);
    cg->addWidget(Fixed(binder_.textBox(f.ClearKill, clean), 60), 1, 0);
    cg->addWidget(Text("Kills", clean), 1, 1);
    cg->addWidget(binder_.button(f.ClearDb, clean), 2, 0, 1, 2);
    cg->setRowStretch(3, 1);
    bottom->addWidget(clean);

    QGroupBox* merge = binder_.frame(f.mergeframe, df);
    auto* mg = new QGridLayout(merge);
    mg->addWidget(Text("Old name : ", merge), 0, 0);
    mg->addWidget(binder_.textBox(f.Old_Name, merge), 0, 1);
    mg->addWidget(Text("New name :", merge), 1, 0);
    mg->addWidget(binder_.textBox(f.New_Name, merge), 1, 1);
    mg->addWidget(binder_.button(f.Merge, merge), 2, 0);
    mg->addWidget(binder_.checkBox(f.CorrectRoundCount2, merge), 2, 1);
    mg->addWidget(binder_.button(f.autodetect, merge), 3, 0);
    QGroupBox* method = binder_.frame(f.AutodetectMethod, merge);
    auto* mh = new QHBoxLayout(method);
    mh->addWidget(binder_.option(f.byname, method));
    mh->addWidget(binder_.option(f.byguid, method));
    mg->addWidget(method, 3, 1);
    bottom->addWidget(merge, 1);

    auto* right = new QVBoxLayout;
    QGroupBox* create = binder_.frame(f.newframe, df);
    auto* nh = new QHBoxLayout(create);
    nh->addWidget(binder_.textBox(f.NewBase, create), 1);
    nh->addWidget(binder_.button(f.CreateDB, create));
    right->addWidget(create);
    QGroupBox* extract = binder_.frame(f.ExtractFrame, df);
    auto* eh = new QHBoxLayout(extract);
    eh->addWidget(binder_.checkBox(f.IncludeHeaders, extract));
    eh->addWidget(binder_.button(f.ExportToCSV, extract));
    right->addWidget(extract);
    bottom->addLayout(right);
    // The bottom row sits in grid row 1 across columns 1 and 2, under the middle and right parts.
    // Grid row 2 only takes up stretch.
    grid->addLayout(bottom, 1, 1, 1, 2);
    grid->setRowStretch(2, 1);
    // Spare width is shared 2:3:2 among the left, middle and right columns.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);
    return page;
}

// Both option buttons share g as their parent. A QRadioButton is auto-exclusive among its sibling
// buttons by default, so choosing one clears the other. The stretch keeps the two buttons at the
// left.
QGroupBox* MainWindow::optionFrame(Frame& frame, OptionButton& first, OptionButton& second, QWidget* parent) {
    QGroupBox* g = binder_.frame(frame, parent);
    auto* h = new QHBoxLayout(g);
    h->addWidget(binder_.option(first, g));
    h->addWidget(binder_.option(second, g));
    h->addStretch(1);
    return g;
}

// Lays out one FTP frame. Server and port share one row, and login and password the next. The
// option check boxes and Browse form a third row, followed by the remote path and then the folder
// and file lists. The number of option check boxes is set by the caller.
QGroupBox* MainWindow::ftpFrame(const FtpControls& c, QWidget* parent) {
    QGroupBox* g = binder_.frame(*c.frame, parent);
    auto* grid = new QGridLayout(g);
    grid->addWidget(Text("Server :", g), 0, 0);
    grid->addWidget(binder_.textBox(*c.server, g), 0, 1);
    grid->addWidget(Text("Port :", g), 0, 2);
    grid->addWidget(Fixed(binder_.textBox(*c.port, g), 60), 0, 3);
    grid->addWidget(Text("Login :", g), 1, 0);
    grid->addWidget(binder_.textBox(*c.login, g), 1, 1);
    grid->addWidget(Text("Password :", g), 1, 2);
    grid->addWidget(Fixed(binder_.textBox(*c.password, g), 100), 1, 3);
    auto* opts = new QHBoxLayout;
    for (CheckBox* box : c.options) opts->addWidget(binder_.checkBox(*box, g));
    opts->addStretch(1);
    opts->addWidget(binder_.button(*c.browse, g));
    grid->addLayout(opts, 2, 0, 1, 4);
    // The remote path and the two lists span all four columns. Row 4, the lists, takes the spare
    // height.
    grid->addWidget(binder_.textBox(*c.remotePath, g), 3, 0, 1, 4);
    auto* lists = new QHBoxLayout;
    lists->addWidget(binder_.listBox(*c.folders, g));
    lists->addWidget(binder_.listBox(*c.files, g));
    grid->addLayout(lists, 4, 0, 1, 4);
    grid->setRowStretch(4, 1);
    return g;
}

QWidget* MainWindow::buildLogFileTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);

    pv->addWidget(optionFrame(f.sourceframe, f.LogToLocaL, f.LogToRemote, page));

    auto* row = new QHBoxLayout;
    // The braced values fill FtpControls in the order its members are declared. Swapping two
    // entries of the same type would bind a widget to the wrong control without any compiler
    // error.
    row->addWidget(ftpFrame({&f.remotelog, &f.logserver, &f.DownloadPort, &f.loglogin, &f.logpass,
                             {&f.UseActiveOnLog, &f.CDFirst}, &f.Logconnect, &f.remotelogpath, &f.LogDirList,
                             &f.LogFileList},
                            page),
                   1);

    QGroupBox* local = binder_.frame(f.locallog, page);
    auto* lg = new QGridLayout(local);
    lg->addWidget(binder_.drives(f.lbLocalLogFileDrv, local), 0, 0);
    lg->addWidget(binder_.folders(f.lbLocalLogFileDir, local), 1, 0);
    lg->addWidget(binder_.listBox(f.Loglist, local), 0, 1, 2, 1);
    // The local file list is bound but not placed in the layout, so the model can use it without
    // it being seen.
    binder_.files(f.lbLocalLogFileList, local)->hide();
    lg->setRowStretch(1, 1);
    row->addWidget(local, 1);
    pv->addLayout(row, 1);

    auto* archive = new QHBoxLayout;
    archive->addWidget(binder_.checkBox(f.SaveCheck, page));
    archive->addWidget(binder_.checkBox(f.IncludeProfileNameInArchive, page));
    // The profile folder label takes the spare width of the archive row, which pushes DelCheck to
    // the right edge.
    archive->addWidget(binder_.label(f.ProfileDirDisplay, page), 1);
    archive->addWidget(binder_.checkBox(f.DelCheck, page));
    pv->addLayout(archive);
    return page;
}

QWidget* MainWindow::buildGameServerTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);

    QGroupBox* status = binder_.frame(f.statusframe, page);
    auto* sv = new QVBoxLayout(status);
    QLabel* hint = Text("If your game server still writes the log, choose the top option", status);
    QFont bold = hint->font();
    bold.setBold(true);
    hint->setFont(bold);
    hint->setAlignment(Qt::AlignCenter);
    sv->addWidget(hint);
    // The two buttons are siblings under status, so they exclude each other.
    QRadioButton* running = binder_.option(f.GameServerRunning, status);
    QRadioButton* notRunning = binder_.option(f.GameServerNotRunning, status);
    sv->addWidget(running);
    sv->addWidget(notRunning);
    pv->addWidget(status);

    QGroupBox* online = binder_.frame(f.onlineframe, page);
    auto* og = new QGridLayout(online);
    og->addWidget(Text("Server address :", online), 0, 0);
    og->addWidget(binder_.textBox(f.OnlineAdress, online), 0, 1);
    og->addWidget(Text("Port :", online), 0, 2);
    og->addWidget(Fixed(binder_.textBox(f.OnlinePort, online), 70), 0, 3);
    og->addWidget(Text("Rcon password :", online), 1, 0);
    og->addWidget(binder_.textBox(f.RconPassword, online), 1, 1);
    og->addWidget(Text("Message :", online), 2, 0);
    og->addWidget(binder_.textBox(f.ServerMessage, online), 2, 1, 1, 3);
    og->addWidget(Text("Command :", online), 3, 0);
    og->addWidget(binder_.textBox(f.RconCommand, online), 3, 1);
    og->addWidget(binder_.button(f.SendRconCommand, online), 3, 2, 1, 2);
    og->addWidget(binder_.button(f.CheckServerStatus, online), 4, 1);
    og->setColumnStretch(1, 1);
    pv->addWidget(online);
    pv->addStretch(1);
    return page;
}

QWidget* MainWindow::buildOutputFolderTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);

    pv->addWidget(optionFrame(f.outputframe, f.OutStatToLocal, f.OutStatToRemote, page));

    auto* row = new QHBoxLayout;
    // This tab passes one FTP option check box where the log tab passes two. The local frame has
    // no file list.
    row->addWidget(ftpFrame({&f.FrameRemoteOutput, &f.outputserver, &f.UploadPort, &f.outputlogin, &f.outputpass,
                             {&f.UseActiveOnOutput}, &f.Outconnect, &f.RemoteOutputPath, &f.OutDirList,
                             &f.OutFileList},
                            page),
                   1);

    QGroupBox* local = binder_.frame(f.FrameLocalOutput, page);
    auto* lv = new QVBoxLayout(local);
    lv->addWidget(binder_.drives(f.lbOutToLocalDrv, local));
    lv->addWidget(binder_.folders(f.lbOutToLocalDir, local), 1);
    row->addWidget(local, 1);
    pv->addLayout(row, 1);
    return page;
}

QWidget* MainWindow::buildFiltersTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);
    QGroupBox* filters = binder_.frame(f.FilterFrame, page);
    pv->addWidget(filters);
    auto* h = new QHBoxLayout(filters);

    auto* left = new QGridLayout;
    left->addWidget(Text("Minimum kills to be ranked : ", filters), 0, 0);
    left->addWidget(Fixed(binder_.textBox(f.Ranked, filters), 60), 0, 1);
    left->addWidget(Text("Minimum rounds to be ranked : ", filters), 1, 0);
    left->addWidget(Fixed(binder_.textBox(f.MinRoundsToRank, filters), 60), 1, 1);
    left->addWidget(Text("Remove players not updated since ", filters), 2, 0);
    auto* prune = new QHBoxLayout;
    prune->addWidget(Fixed(binder_.textBox(f.pruning, filters), 60));
    prune->addWidget(Text("days", filters));
    left->addLayout(prune, 2, 1);
    left->setRowStretch(3, 1);
    h->addLayout(left);

    // Builds one name list frame: the list, an entry box, and add and delete buttons. It is used
    // for both the banned and the authorised names. Each frame is parented to filters.
    auto nameList = [this, filters](Frame& frame, ListBox& list, TextBox& box, Button& add, Button& del) {
        QGroupBox* g = binder_.frame(frame, filters);
        auto* v = new QVBoxLayout(g);
        v->addWidget(binder_.listBox(list, g), 1);
        v->addWidget(binder_.textBox(box, g));
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(binder_.button(add, g));
        buttons->addWidget(binder_.button(del, g));
        v->addLayout(buttons);
        return g;
    };
    h->addWidget(nameList(f.BannedFrame, f.ListBan, f.NewBan, f.AddBan, f.DelBan), 1);
    h->addWidget(nameList(f.AuthorisedFrame, f.ListFilter, f.NewFilter, f.AddFilter, f.delFilter), 1);
    return page;
}

QWidget* MainWindow::buildAwardsTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);
    QGroupBox* awards = binder_.frame(f.AwardsFrame, page);
    pv->addWidget(awards);
    auto* g = new QGridLayout(awards);

    auto* left = new QVBoxLayout;
    left->addWidget(Text("Current awards :", awards));
    left->addWidget(binder_.listBox(f.AwardList, awards), 1);
    g->addLayout(left, 0, 0, 2, 1);

    QGroupBox* details = binder_.frame(f.Frame5, awards);
    auto* dg = new QGridLayout(details);
    dg->addWidget(Text("Number of players :", details), 0, 0);
    // The fixed 70 px width plus left alignment keep the combo box from stretching across column 1
    // with the title box.
    dg->addWidget(Fixed(binder_.comboBox(f.AwardNumber, details), 70), 0, 1, Qt::AlignLeft);
    dg->addWidget(Text("Title : ", details), 1, 0);
    dg->addWidget(binder_.textBox(f.AwardTitle, details), 1, 1);
    dg->addWidget(Text("Award description :", details), 2, 0, 1, 2);
    dg->addWidget(binder_.textBox(f.AwardText, details), 3, 0, 1, 2);
    dg->addWidget(Text("Awards criteria :", details), 0, 2);
    // The criteria list spans rows 1 to 3 across columns 2 and 3, beside the title and
    // description.
    dg->addWidget(binder_.listBox(f.ListCriteria, details), 1, 2, 3, 2);
    QLabel* criteria = binder_.label(f.AwardCriteria, details);
    criteria->setWordWrap(true);
    criteria->setMinimumHeight(40);
    // Word wrap with a 40 px minimum height keeps long criteria text readable across columns 0 and
    // 1 of rows 4 and 5.
    dg->addWidget(criteria, 4, 0, 2, 2);
    dg->addWidget(binder_.checkBox(f.AwardShowLessEq0Award, details), 4, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(binder_.button(f.AwardSave, details));
    buttons->addWidget(binder_.button(f.DelAward, details));
    dg->addLayout(buttons, 4, 3, 2, 1);
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(2, 1);
    dg->setRowStretch(3, 1);
    g->addWidget(details, 0, 1);
    g->addWidget(binder_.button(f.DefaultAwards, awards), 1, 1, Qt::AlignRight);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 3);
    return page;
}

QWidget* MainWindow::buildOutputOptionsTab() {
    MainForm& f = app_.frmMain;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);
    QGroupBox* out = binder_.frame(f.OutputOption, page);
    pv->addWidget(out);
    auto* v = new QVBoxLayout(out);

    auto* top = new QHBoxLayout;
    auto* combos = new QGridLayout;
    combos->addWidget(Text("Players sorted by :", out), 0, 0);
    combos->addWidget(binder_.comboBox(f.PlayerStat, out), 0, 1);
    combos->addWidget(Text("Index page : ", out), 1, 0);
    combos->addWidget(binder_.comboBox(f.IndexPage, out), 1, 1);
    combos->addWidget(Text("Language :", out), 2, 0);
    combos->addWidget(binder_.comboBox(f.ListeLanguage, out), 2, 1);
    combos->setRowStretch(3, 1);
    top->addLayout(combos, 2);

    auto* right = new QVBoxLayout;
    auto* info = new QGridLayout;
    info->addWidget(Text("Additionnal server info", out), 0, 0, 1, 2);
    info->addWidget(binder_.textBox(f.infoName1, out), 1, 0);
    info->addWidget(binder_.textBox(f.infoValue1, out), 1, 1);
    info->addWidget(binder_.textBox(f.infoName2, out), 2, 0);
    info->addWidget(binder_.textBox(f.infoValue2, out), 2, 1);
    info->setColumnStretch(1, 2);
    right->addLayout(info);
    QGroupBox* images = binder_.frame(f.ShowImages, out);
    auto* ig = new QGridLayout(images);
    struct Column { CheckBox* check; const char* label; TextBox* ext; };
    // A null check box means that column shows a plain caption instead. Only the last column,
    // "Other", has one.
    const Column cols[] = {{&f.ShowWeapons, nullptr, &f.WeaponImageExt},
                           {&f.ShowAwards, nullptr, &f.AwardImageExt},
                           {&f.ShowMaps, nullptr, &f.MapImageExt},
                           {&f.DisplayPlayerImages, nullptr, &f.PlayerImageExt},
                           {&f.DisplayLocationImages, nullptr, &f.LocationImageExt},
                           {nullptr, "Other", &f.OtherImageExt}};
    // The loop bound 6 matches the six entries of cols. Each column has its caption or check box
    // in row 0 and its extension box in row 1.
    for (int i = 0; i < 6; ++i) {
        if (cols[i].check) ig->addWidget(binder_.checkBox(*cols[i].check, images), 0, i);
        else ig->addWidget(Text(cols[i].label, images), 0, i);
        ig->addWidget(Fixed(binder_.textBox(*cols[i].ext, images), 64), 1, i);
    }
    ig->addWidget(Text("Path", images), 2, 0);
    // The path box spans columns 1 to 5, under all the image columns but the first.
    ig->addWidget(binder_.textBox(f.ImagePath, images), 2, 1, 1, 5);
    right->addWidget(images);
    top->addLayout(right, 3);
    v->addLayout(top);

    auto* mid = new QHBoxLayout;
    auto* buttons = new QGridLayout;
    buttons->addWidget(binder_.button(f.ColourStyle, out), 0, 0);
    buttons->addWidget(binder_.button(f.AddCSS, out), 0, 1);
    buttons->addWidget(Text("HTML Header/Footer", out), 1, 0, 1, 2);
    mid->addLayout(buttons);
    mid->addSpacing(16);
    auto* checks = new QGridLayout;
    checks->addWidget(binder_.checkBox(f.DivideSkill, out), 0, 0);
    checks->addWidget(binder_.checkBox(f.NoHTML, out), 1, 0);
    checks->addWidget(binder_.checkBox(f.NoSubtract, out), 2, 0);
    checks->addWidget(binder_.checkBox(f.ExtraTables, out), 0, 1);
    checks->addWidget(binder_.checkBox(f.JScriptNeeded, out), 1, 1);
    checks->addWidget(binder_.checkBox(f.ShowTime, out), 2, 1);
    mid->addLayout(checks, 1);
    v->addLayout(mid);

    QWidget* header = binder_.textBox(f.HTML_Header, out);
    QWidget* footer = binder_.textBox(f.HTML_Footer, out);
    header->setMinimumHeight(60);
    footer->setMinimumHeight(40);
    // Spare height goes 2:1 to the header and footer boxes.
    v->addWidget(header, 2);
    v->addWidget(footer, 1);
    return page;
}

} // namespace hm
