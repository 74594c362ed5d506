// The Qt views over the window models: every control has its widget, in its tab; the binding works both ways;
// the scheduler timer follows Timer1; the profiles menu follows the model; screenshots of every tab.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "base/configlists.h"
#include "base/console.h"
#include "app/startup.h"
#include "dbtab/createdb.h"
#include "settings/profilesmenu.h"
#include "store/db.h"
#include "store/schema.h"
#include "support/ftpserver.h"
#include "support/qtapp.h"
#include "support/testing.h"
#include "ui/mainwindow.h"
#include "ui/qthost.h"
#include "ui/splashwindow.h"

namespace hm {
namespace {

using test::ClickRow;
using test::Pump;
using test::Qt;

// The tab each top-level frame or control of a tab page lives on.
const std::map<std::string, int>& TabOfRoot() {
    static const std::map<std::string, int> m{
        {"DataFrame", 0},
        {"sourceframe", 1}, {"remotelog", 1}, {"locallog", 1}, {"SaveCheck", 1}, {"IncludeProfileNameInArchive", 1},
        {"ProfileDirDisplay", 1}, {"DelCheck", 1},
        {"statusframe", 2}, {"onlineframe", 2},
        {"outputframe", 3}, {"FrameRemoteOutput", 3}, {"FrameLocalOutput", 3},
        {"FilterFrame", 4},
        {"AwardsFrame", 5},
        {"OutputOption", 6}};
    return m;
}

const Control& Root(const Control& c) {
    const Control* r = &c;
    while (r->container) r = r->container;
    return *r;
}

struct Fixture {
    test::TestApp t;
    std::unique_ptr<MainWindow> window;
    Fixture() {
        Qt();
        window = std::make_unique<MainWindow>(*t);
    }
    App& app() { return *t; }
    // Empty list files and the provider, so that databases can be made; the folder they go into.
    std::string DatabaseFolder() {
        ChooseJetProvider(app());
        for (const char* file :
             {kMapsFile, kGameTypesFile, kObjectivesFile, kWeaponsFile, kLocationsFile, kAdditionalSkillFile})
            test::WriteFile(ConfigFilePath(app(), file), "");
        return t.dir.str() + "/database/";
    }
    template <class W> W* w(const std::string& name) {
        return window->findChild<W*>(QString::fromStdString(name));
    }
    QMenu* ProfilesMenu() {
        for (QAction* a : window->menuBar()->actions())
            if (a->objectName() == "profiles") return a->menu();
        return nullptr;
    }
};

TEST(UiMainWindow, EveryControlHasItsWidgetInItsTab) {
    Fixture fx;
    App& app = fx.app();
    frmMain_Form_Load(app, "");
    app.frmMain.setVisible(true);
    Pump();

    QTabWidget* tabs = fx.window->tabs();
    ASSERT_EQ(tabs->objectName(), "SSMainTab");
    ASSERT_EQ(tabs->count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tabs->tabText(i).toStdString(), app.frmMain.SSMainTab.captions[i]);

    std::set<int> tabsWithControls;
    for (const Control* c : app.frmMain.controls()) {
        QObject* o = fx.window->findChild<QObject*>(QString::fromStdString(c->name));
        ASSERT_NE(o, nullptr) << "no widget for " << c->name;
        auto it = TabOfRoot().find(Root(*c).name);
        if (it == TabOfRoot().end()) {
            // Below the tabs (or a menu, or the timer): never on a tab page.
            if (auto* w = qobject_cast<QWidget*>(o)) {
                EXPECT_FALSE(tabs->isAncestorOf(w) && w != tabs) << c->name << " sits on a tab page";
            }
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        ASSERT_NE(w, nullptr) << c->name;
        EXPECT_TRUE(tabs->widget(it->second)->isAncestorOf(w)) << c->name << " is not on tab " << it->second;
        tabsWithControls.insert(it->second);
    }
    EXPECT_EQ(tabsWithControls.size(), 7u);

    // Screenshots of every tab, for a look by eye; each must be a real picture of the window.
    for (int i = 0; i < 7; ++i) {
        app.frmMain.SSMainTab.setTab(i);
        Pump();
        EXPECT_EQ(tabs->currentIndex(), i);
        QPixmap shot = fx.window->grab();
        EXPECT_GT(shot.width(), 600);
        EXPECT_GT(shot.height(), 500);
        QString file = QStringLiteral(HM_BINARY_DIR "/ui_mainwindow_tab%1.png").arg(i);
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
    // The database tab in permanent mode shows its maintenance frames.
    app.frmMain.SSMainTab.setTab(0);
    app.frmMain.optUsePermDb.setValue(true);
    Pump();
    EXPECT_TRUE(fx.window->grab().save(QStringLiteral(HM_BINARY_DIR "/ui_mainwindow_tab0_permanent.png")));
}

TEST(UiMainWindow, ModelChangesReachTheWidgets) {
    Fixture fx;
    MainForm& f = fx.app().frmMain;

    f.Output_Path.setText("/srv/www/stats/");
    EXPECT_EQ(fx.w<QLineEdit>("Output_Path")->text(), "/srv/www/stats/");
    f.logpass.setText("secret");
    EXPECT_EQ(fx.w<QLineEdit>("logpass")->echoMode(), QLineEdit::Password);
    f.HTML_Header.setText("<html>\r\n<body>");
    EXPECT_EQ(fx.w<QPlainTextEdit>("HTML_Header")->toPlainText(), "<html>\n<body>");
    f.NoHTML.setValue(1);
    EXPECT_TRUE(fx.w<QCheckBox>("NoHTML")->isChecked());
    f.LogToRemote.setValue(true);
    EXPECT_TRUE(fx.w<QRadioButton>("LogToRemote")->isChecked());
    EXPECT_FALSE(fx.w<QRadioButton>("LogToLocaL")->isChecked());
    f.Loglist.addItem("games_mp.log");
    f.Loglist.setChecked(0, true);
    QListWidget* loglist = fx.w<QListWidget>("Loglist");
    ASSERT_EQ(loglist->count(), 1);
    EXPECT_EQ(loglist->item(0)->checkState(), Qt::Checked);
    f.GoButton.setCaption("Compile");
    f.data.setCaption("Reading...");
    EXPECT_EQ(fx.w<QGroupBox>("data")->title(), "Reading...");
    // A name from a log in the console box keeps its Windows-1252 letters.
    WriteConsole(fx.app(), "Jos\xe9");
    WriteConsole(fx.app(), "Line two");
    EXPECT_EQ(fx.w<QPlainTextEdit>("Consol")->toPlainText(), QString::fromUtf8("José\nLine two"));

    // The window lock: a disabled frame takes its children out of use.
    EnableControls(fx.app(), false);
    EXPECT_FALSE(fx.w<QGroupBox>("DataFrame")->isEnabled());
    EXPECT_FALSE(fx.w<QRadioButton>("optUseTempDb")->isEnabled());
    EXPECT_FALSE(fx.w<QPushButton>("GoButton")->isEnabled());
    // A job runs on the profile and paths it started with: the Profiles menu and the path boxes are locked too.
    ASSERT_NE(fx.ProfilesMenu(), nullptr);
    EXPECT_FALSE(fx.ProfilesMenu()->menuAction()->isEnabled());
    for (const char* path : {"Datapath", "AllLogFiles", "Output_Path"})
        EXPECT_FALSE(fx.w<QLineEdit>(path)->isEnabled()) << path;
    EnableControls(fx.app(), true);
    EXPECT_TRUE(fx.w<QRadioButton>("optUseTempDb")->isEnabled());
    EXPECT_TRUE(fx.ProfilesMenu()->menuAction()->isEnabled());
    for (const char* path : {"Datapath", "AllLogFiles", "Output_Path"})
        EXPECT_TRUE(fx.w<QLineEdit>(path)->isEnabled()) << path;
}

TEST(UiMainWindow, UserEditsReachTheModelAndItsHandlers) {
    Fixture fx;
    MainForm& f = fx.app().frmMain;
    int clicks = 0, changes = 0;
    f.GoButton.Click = [&] { ++clicks; };
    fx.w<QPushButton>("GoButton")->click();
    EXPECT_EQ(clicks, 1);

    f.NoHTML.Click = [&] { ++changes; };
    fx.w<QCheckBox>("NoHTML")->click();
    EXPECT_EQ(f.NoHTML.value, 1);
    EXPECT_EQ(changes, 1);

    fx.w<QRadioButton>("OutStatToRemote")->click();
    EXPECT_TRUE(f.OutStatToRemote.value);
    EXPECT_FALSE(f.OutStatToLocal.value);
    EXPECT_FALSE(fx.w<QRadioButton>("OutStatToLocal")->isChecked());

    // Typed keys go through the model's key filter and typing limit: the port box takes digits only, 5 at most.
    // (Its frame is usable with the FTP log source.)
    fx.w<QRadioButton>("LogToRemote")->click();
    QLineEdit* port = fx.w<QLineEdit>("DownloadPort");
    port->setFocus();
    port->selectAll();
    for (const char* k : {"2", "x", "1", "2", "3", "4", "5", "6"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(k));
        QCoreApplication::sendEvent(port, &press);
    }
    EXPECT_EQ(f.DownloadPort.text, "21234");
    EXPECT_EQ(port->text(), "21234");
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QCoreApplication::sendEvent(port, &back);
    EXPECT_EQ(f.DownloadPort.text, "2123");

    // A key handler of the model sees every typed key.
    std::string seen;
    f.logserver.KeyPress = [&](int& key) { seen += static_cast<char>(key); };
    QLineEdit* server = fx.w<QLineEdit>("logserver");
    server->setCursorPosition(server->text().size());
    QKeyEvent dot(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("9"));
    QCoreApplication::sendEvent(server, &dot);
    EXPECT_EQ(seen, "9");
    EXPECT_EQ(f.logserver.text, "0.0.0.09");

    // Multi-line boxes give CR LF to the model.
    fx.w<QPlainTextEdit>("HTML_Footer")->setPlainText("a\nb");
    EXPECT_EQ(f.HTML_Footer.text, "a\r\nb");

    // Ticking a list item and picking a combo entry (the log list lists the folder that its folder list shows, and
    // is usable with the local log source).
    fx.w<QRadioButton>("LogToLocaL")->click();
    f.lbLocalLogFileDir.path = fx.t.dir.str();
    f.Loglist.addItem("a.log");
    f.Loglist.addItem("b.log");
    int itemChecks = 0;
    f.Loglist.ItemCheck = [&](int) { ++itemChecks; };
    fx.w<QListWidget>("Loglist")->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(f.Loglist.isChecked(1));
    EXPECT_EQ(itemChecks, 1);
    int picks = 0;
    f.IndexPage.Click = [&] { ++picks; };
    QComboBox* index = fx.w<QComboBox>("IndexPage");
    index->setCurrentIndex(2);
    emit index->activated(2);
    EXPECT_EQ(f.IndexPage.text, "stat_kill");
    EXPECT_EQ(picks, 1);

    // A tab chosen by the user is the model's tab.
    int tabClicks = 0;
    f.SSMainTab.Click = [&](int) { ++tabClicks; };
    fx.window->tabs()->setCurrentIndex(3);
    EXPECT_EQ(f.SSMainTab.tab, 3);
    EXPECT_EQ(tabClicks, 1);
}

// The log browser in the window: a press connects, a click on a folder row moves there, a click on a log adds it;
// a browse that picks nothing leaves the list as it was.
TEST(UiMainWindow, FtpLogBrowserFollowsClicks) {
    Fixture fx;
    test::FtpTestServer server(fx.t.dir.path() / "ftp");
    REQUIRE_FTP_SERVER(server);
    test::WriteFile(server.root() / "logs" / "games_mp.log", "x");
    MainForm& f = fx.app().frmMain;
    f.LogToRemote.setValue(true);
    test::UseFtpServer(f, server);
    fx.w<QPushButton>("Logconnect")->click();
    Pump();
    QListWidget* folders = fx.w<QListWidget>("LogDirList");
    ASSERT_EQ(folders->count(), 1);
    EXPECT_EQ(folders->item(0)->text(), "logs");
    EXPECT_EQ(fx.w<QPushButton>("Logconnect")->text(), "Disconnect");

    folders->setCurrentRow(0);
    Pump();
    EXPECT_EQ(f.remotelogpath.text, "/logs/");
    ASSERT_EQ(folders->count(), 1);
    EXPECT_EQ(folders->item(0)->text(), "..");
    QListWidget* files = fx.w<QListWidget>("LogFileList");
    ASSERT_EQ(files->count(), 1);
    files->setCurrentRow(0);
    Pump();
    EXPECT_EQ(f.AllLogFiles.text, "/logs/games_mp.log;");

    folders->setCurrentRow(0);   // ".."
    Pump();
    EXPECT_EQ(f.remotelogpath.text, "/");
    EXPECT_EQ(folders->item(0)->text(), "logs");
    EXPECT_EQ(files->count(), 0);

    // "Disconnect", "Browse for log" and "Disconnect" again without a pick: the chosen log stays chosen.
    QPushButton* browse = fx.w<QPushButton>("Logconnect");
    for (const char* caption : {"Browse for log", "Disconnect", "Browse for log"}) {
        browse->click();
        Pump();
        EXPECT_EQ(browse->text().toStdString(), caption);
    }
    EXPECT_EQ(f.AllLogFiles.text, "/logs/games_mp.log;");
}

// A remote folder of 100,000 entries: the lists are laid out once, not once per name (which took most of an hour).
TEST(UiMainWindow, FtpLogBrowserShowsAHugeFolder) {
    Fixture fx;
    test::FtpTestServer server(fx.t.dir.path() / "ftp");
    REQUIRE_FTP_SERVER(server);
    std::filesystem::create_directories(server.root() / "many");
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i) lines.push_back("-rw-r--r-- 1 u g 10 Jan 01 12:00 f" + std::to_string(i) + ".log");
    server.SetListing("/many", lines);
    MainForm& f = fx.app().frmMain;
    f.LogToRemote.setValue(true);
    test::UseFtpServer(f, server);
    f.remotelogpath.setText("/many/");
    fx.w<QPushButton>("Logconnect")->click();
    Pump();
    QListWidget* files = fx.w<QListWidget>("LogFileList");
    ASSERT_EQ(files->count(), 32767);   // the most one listing holds
    EXPECT_EQ(files->item(32766)->text(), "f32766.log");
}

TEST(UiMainWindow, SchedulerTimerFollowsTimer1) {
    Fixture fx;
    MainForm& f = fx.app().frmMain;
    QTimer* timer = fx.window->findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 15000);
    f.Timer1.setEnabled(false);
    EXPECT_FALSE(timer->isActive());
    f.Timer1.setEnabled(true);
    EXPECT_TRUE(timer->isActive());
    EnableControls(fx.app(), false);   // a job locks the window: no tick arrives
    EXPECT_FALSE(timer->isActive());
    int ticks = 0;
    f.Timer1.Tick = [&] { ++ticks; };
    EnableControls(fx.app(), true);
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(ticks, 1);
}

TEST(UiMainWindow, ProfilesMenuFollowsTheModel) {
    Fixture fx;
    App& app = fx.app();
    test::WriteFile(fx.t.dir / "profiles/Default.ini", "[General]\r\nDataPath=x\r\n");
    test::WriteFile(fx.t.dir / "profiles/Weekly.ini", "[General]\r\nDataPath=x\r\n");
    app.frmMain.tag = "Weekly";
    RefreshProfilesMenu(app);
    Pump();
    QMenu* menu = fx.ProfilesMenu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* a : menu->actions()) names << a->objectName();
    EXPECT_EQ(names, (QStringList{"save", "saveas", "mnuFilesList(0)", "mnuFilesList(1)", "mnuFilesList(2)"}));
    QAction* weekly = menu->actions()[4];
    EXPECT_EQ(weekly->text(), "Weekly");
    EXPECT_TRUE(weekly->isChecked());
    EXPECT_FALSE(menu->actions()[3]->isChecked());
    EXPECT_TRUE(menu->actions()[2]->isSeparator());

    // Picking the other profile through its menu item.
    menu->actions()[3]->trigger();
    Pump();
    EXPECT_EQ(app.frmMain.tag, "Default");
    EXPECT_TRUE(menu->actions()[3]->isChecked());
    EXPECT_FALSE(menu->actions()[4]->isChecked());
}

TEST(UiMainWindow, WindowFollowsItsModel) {
    Fixture fx;
    App& app = fx.app();
    app.frmMain.setCaption("Hollowmere V 1.0 Build 239  Profile: Default.ini");
    EXPECT_EQ(fx.window->windowTitle(), "Hollowmere V 1.0 Build 239  Profile: Default.ini");
    app.frmMain.setLoaded(true);
    app.frmMain.setVisible(true);
    EXPECT_TRUE(fx.window->isVisible());
    app.frmMain.setMousePointer(vbHourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    app.frmMain.setMousePointer(vbDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A close from the title bar runs the close sequence: idle, the window goes and the program ends.
    fx.window->close();
    EXPECT_FALSE(fx.window->isVisible());
    EXPECT_FALSE(app.frmMain.loaded);
    EXPECT_TRUE(fx.t.host.quitRequested);
}

// The database tab with two permanent databases: after "Delete Database" nothing is chosen and no action that
// needs a database can be pressed; a click on the other database then shows it beside "Database :", with its
// figures, and every action is usable again.
TEST(UiMainWindow, DatabaseTabAfterADeletion) {
    Fixture fx;
    App& app = fx.app();
    MainForm& f = app.frmMain;
    const std::string folder = fx.DatabaseFolder();
    ASSERT_TRUE(CreateDatabase(app, folder + "first.mdb", false));
    ASSERT_TRUE(CreateDatabase(app, folder + "second.mdb", false));
    f.lbDatabaseList.setPath(folder);
    f.setVisible(true);
    f.SSMainTab.setTab(0);
    fx.w<QRadioButton>("optUsePermDb")->click();
    Pump();

    QListWidget* list = fx.w<QListWidget>("lbDatabaseList");
    QLineEdit* datapath = fx.w<QLineEdit>("Datapath");
    const auto expectActions = [&](bool usable) {
        for (const char* name : {"GoButton", "CompactDb", "TotallyDeleteDatabase", "ExportToCSV", "ClearDb", "ReRun",
                                 "Merge", "btnAutoMerge", "autodetect"})
            EXPECT_EQ(fx.w<QPushButton>(name)->isEnabled(), usable) << name;
    };
    ASSERT_EQ(list->count(), 2);
    ClickRow(list, 0);
    EXPECT_EQ(datapath->text().toStdString(), folder + "first.mdb");
    expectActions(true);

    fx.t.host.answers = {vbYes};
    fx.w<QPushButton>("TotallyDeleteDatabase")->click();
    Pump();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(datapath->text(), "");
    EXPECT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "");
    expectActions(false);

    ClickRow(list, 0);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(datapath->text().toStdString(), folder + "second.mdb");
    EXPECT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "0");
    expectActions(true);
}

// In the window: a profile picked in the Profiles menu shows its database on the database tab (the list's
// selection, the box, the figures); a file of the list removed outside the program, then clicked, is said so and
// the database in use stays selected and named.
TEST(UiMainWindow, DatabaseTabFollowsTheProfileAndKeepsTheDatabaseInUse) {
    Fixture fx;
    App& app = fx.app();
    MainForm& f = app.frmMain;
    const std::string folder = fx.DatabaseFolder();
    ASSERT_TRUE(CreateDatabase(app, folder + "clan.mdb", false));
    ASSERT_TRUE(CreateDatabase(app, folder + "season.mdb", false));
    Db(folder + "season.mdb").Exec("INSERT INTO tbJeu (attacker) VALUES ('a'), ('b')");
    for (const auto& [name, file] : {std::pair{"Default", "clan.mdb"}, std::pair{"Season", "season.mdb"}})
        test::WriteFile(fx.t.dir / "profiles" / (std::string(name) + ".ini"),
                        "[General]\r\nDataPath=" + folder + file + "\r\n[Database]\r\noptUseTempDb=0\r\n");
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    f.SSMainTab.setTab(0);
    Pump();
    QListWidget* list = fx.w<QListWidget>("lbDatabaseList");
    QLineEdit* datapath = fx.w<QLineEdit>("Datapath");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(datapath->text().toStdString(), folder + "clan.mdb");

    QMenu* menu = fx.ProfilesMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions()[4]->trigger();   // Season
    Pump();
    EXPECT_EQ(f.tag, "Season");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(datapath->text().toStdString(), folder + "season.mdb");
    EXPECT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "2");
    EXPECT_TRUE(fx.w<QPushButton>("GoButton")->isEnabled());

    std::filesystem::remove(folder + "clan.mdb");
    ClickRow(list, 0);
    ASSERT_EQ(fx.t.host.boxes.size(), 1u);
    EXPECT_EQ(fx.t.host.boxes[0].prompt.rfind("The database " + folder + "clan.mdb is not there any more.", 0), 0u);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->text(), "season.mdb");
    EXPECT_EQ(datapath->text().toStdString(), folder + "season.mdb");
    EXPECT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "2");
    EXPECT_TRUE(fx.w<QPushButton>("CompactDb")->isEnabled());
}

// In the window: a click on a file gone from the middle of the list. The click goes on to select the row under the
// pointer, which after the list is read again holds the next file (temp.mdb): the list must highlight the database
// in use, and only it. "Delete Database" then asks about that database, with No as the button Enter presses.
TEST(UiMainWindow, AfterAFileGoneTheListHighlightsTheDatabaseInUse) {
    Fixture fx;
    App& app = fx.app();
    MainForm& f = app.frmMain;
    const std::string folder = fx.DatabaseFolder();
    for (const char* name : {"clan.mdb", "season.mdb", "temp.mdb"})
        ASSERT_TRUE(CreateDatabase(app, folder + name, false));
    test::WriteFile(fx.t.dir / "profiles" / "Default.ini",
                    "[General]\r\nDataPath=" + folder + "clan.mdb\r\n[Database]\r\noptUseTempDb=0\r\n");
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    f.SSMainTab.setTab(0);
    Pump();
    QListWidget* list = fx.w<QListWidget>("lbDatabaseList");
    ASSERT_EQ(list->count(), 3);
    const auto highlighted = [list] {
        QStringList names;
        for (QListWidgetItem* item : list->selectedItems()) names << item->text();
        return names;
    };
    EXPECT_EQ(highlighted(), QStringList{"clan.mdb"});

    std::filesystem::remove(folder + "season.mdb");
    ClickRow(list, 1);
    ASSERT_EQ(fx.t.host.boxes.size(), 1u);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(highlighted(), QStringList{"clan.mdb"});
    EXPECT_EQ(f.lbDatabaseList.fileName(), "clan.mdb");
    EXPECT_EQ(fx.w<QLineEdit>("Datapath")->text().toStdString(), folder + "clan.mdb");

    fx.w<QPushButton>("TotallyDeleteDatabase")->click();
    Pump();
    ASSERT_EQ(fx.t.host.boxes.size(), 2u);
    EXPECT_EQ(fx.t.host.boxes[1].prompt, "Definitely delete ?\r\n" + folder + "clan.mdb");
    EXPECT_EQ(fx.t.host.boxes[1].buttons, vbYesNo | vbDefaultButton2);
    EXPECT_TRUE(std::filesystem::exists(folder + "clan.mdb"));
    EXPECT_EQ(highlighted(), QStringList{"clan.mdb"});
}

// In the window: the profile in use picked again in the Profiles menu loads its file at once while nothing was
// changed (the window shown after a start holds no change of its own), and asks first, with No as the button
// Enter presses, once a setting was typed in; No keeps what was typed. The log source switched to FTP and back
// with the two option buttons keeps the local log list.
TEST(UiMainWindow, APickOfTheProfileInUseAsksOnlyAfterAnEdit) {
    Fixture fx;
    App& app = fx.app();
    MainForm& f = app.frmMain;
    const std::string logs = fx.t.dir.str() + "/logs/";
    test::WriteFile(logs + "games_mp.log", "x");
    test::WriteFile(fx.t.dir / "profiles" / "Default.ini",
                    "[General]\r\nDataPath=\r\n[LogFile]\r\nAllLogFiles=" + logs + "games_mp.log;\r\n"
                    "[Filters]\r\npruning=5\r\n");
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    Pump();
    QMenu* menu = fx.ProfilesMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);   // Save, Save as ..., the separator, Default
    menu->actions()[3]->trigger();
    Pump();
    EXPECT_TRUE(fx.t.host.boxes.empty());

    QLineEdit* pruning = fx.w<QLineEdit>("pruning");
    pruning->setFocus();
    pruning->selectAll();
    QKeyEvent seven(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("7"));
    QCoreApplication::sendEvent(pruning, &seven);
    ASSERT_EQ(f.pruning.text, "7");
    menu->actions()[3]->trigger();
    Pump();
    ASSERT_EQ(fx.t.host.boxes.size(), 1u);
    EXPECT_EQ(fx.t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
    EXPECT_EQ(pruning->text(), "7");
    EXPECT_TRUE(menu->actions()[3]->isChecked());

    fx.w<QRadioButton>("LogToRemote")->click();
    Pump();
    EXPECT_EQ(fx.w<QLineEdit>("AllLogFiles")->text(), "");
    fx.w<QRadioButton>("LogToLocaL")->click();
    Pump();
    EXPECT_EQ(fx.w<QLineEdit>("AllLogFiles")->text().toStdString(), logs + "games_mp.log;");
    QListWidget* loglist = fx.w<QListWidget>("Loglist");
    ASSERT_EQ(loglist->count(), 1);
    EXPECT_EQ(loglist->item(0)->checkState(), Qt::Checked);
}

// "Clean db" clicked in the window asks first, naming how many players go; No (the default) leaves every player.
TEST(UiMainWindow, CleanDbAsksFirstAndNoKeepsEveryPlayer) {
    Fixture fx;
    App& app = fx.app();
    MainForm& f = app.frmMain;
    const std::string folder = fx.DatabaseFolder();
    const std::string path = folder + "season.mdb";
    ASSERT_TRUE(CreateDatabase(app, path, false));
    {
        Db db(path);
        for (int kills : {3, 40, 99, 100, 250})
            db.Prepare("INSERT INTO tbJeu (attacker, frags) VALUES (?1, ?2)")
                .Bind(1, "p" + std::to_string(kills))
                .Bind(2, kills)
                .Run();
    }
    f.lbDatabaseList.setPath(folder);
    f.setVisible(true);
    fx.w<QRadioButton>("optUsePermDb")->click();
    Pump();
    ClickRow(fx.w<QListWidget>("lbDatabaseList"), 0);
    ASSERT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "5");

    fx.t.host.answers = {vbNo};
    fx.w<QPushButton>("ClearDb")->click();
    Pump();
    ASSERT_EQ(fx.t.host.boxes.size(), 1u);
    EXPECT_EQ(fx.t.host.boxes[0].prompt, "Remove 3 players with fewer than 100 kills?");
    EXPECT_EQ(fx.t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);
    EXPECT_EQ(Db(path).RowCount("tbJeu"), 5);
    EXPECT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "5");

    fx.t.host.answers = {vbYes};
    fx.w<QPushButton>("ClearDb")->click();
    Pump();
    EXPECT_EQ(Db(path).RowCount("tbJeu"), 2);
    EXPECT_EQ(fx.w<QLineEdit>("Dbplayers")->text(), "2");
}

// A restart in permanent mode with no database chosen (after "Delete Database"): the Compile button stays
// disabled, and a scheduler slot's job ends by itself with its line, no box waiting for a click.
TEST(UiMainWindow, NoDatabaseChosenKeepsCompileDisabledAndTheSchedulerGoesOn) {
    Fixture fx;
    App& app = fx.app();
    MainForm& f = app.frmMain;
    test::WriteFile(fx.t.dir / "profiles" / "Default.ini",
                    "[General]\r\nDataPath=\r\n[Scheduler]\r\nEnabled0=1\r\nHour0=10\r\nMin0=00\r\n"
                    "[Database]\r\noptUseTempDb=0\r\n");
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    Pump();
    QPushButton* compile = fx.w<QPushButton>("GoButton");
    EXPECT_TRUE(f.optUsePermDb.value);
    EXPECT_FALSE(compile->isEnabled());
    compile->click();   // a disabled button starts nothing
    Pump();
    EXPECT_EQ(fx.t.file("Console.txt").find("Checking database"), std::string::npos);

    fx.t.host.now = FromLocal(DateTime{2026, 12, 14, 10, 0, 5});
    f.Timer1.interval = 5;
    fx.window->binder().refresh(f.Timer1);
    const std::string line = "Checking database : FAILED, no database chosen";
    // The scheduler's timer ticks through the event loop (at most 120 s on a very busy machine).
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         fx.t.file("Console.txt").find(line) == std::string::npos && std::chrono::steady_clock::now() < until;) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_NE(fx.t.file("Console.txt").find(line), std::string::npos) << fx.t.file("Console.txt");
    EXPECT_TRUE(fx.t.host.boxes.empty());
    EXPECT_FALSE(compile->isEnabled());
    EXPECT_TRUE(app.UiEnabled);
}

TEST(UiSplashWindow, ShowsTheStartUpStepAndGoesOnAKey) {
    test::TestApp t;
    Qt();
    SplashWindow splash(*t);
    ShowSplash(*t);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.findChild<QLabel*>("lblVersion")->text(), "Version 1.0.239");
    t->frmSplash.StartupInfo.setCaption("Loading configs...");
    EXPECT_EQ(splash.findChild<QLabel*>("StartupInfo")->text(), "Loading configs...");
    EXPECT_TRUE(splash.grab().save(QStringLiteral(HM_BINARY_DIR "/ui_splash.png")));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&splash, &key);
    EXPECT_FALSE(t->frmSplash.loaded);
    EXPECT_FALSE(splash.isVisible());
}

// A program over the real window system's host, its handlers bound.
struct QtHostApp {
    QApplication& qt = Qt();
    QtHost host;
    test::TempDir dir;
    App app{host, dir.str()};
    QtHostApp() {
        WireHandlers(app);
        host.setApp(&app);
    }
};

TEST(UiQtHost, NoBoxWaitsInAutomaticMode) {
    QtHostApp x;
    QtHost& host = x.host;
    App& app = x.app;
    app.AutomaticMode = true;
    EXPECT_EQ(host.MsgBox("Definitely delete ?", vbYesNo, "Database Deletion"), vbNo);
    EXPECT_EQ(host.MsgBox("Sorry the config file is not correct", vbOKOnly, ""), vbOK);
    EXPECT_EQ(host.InputBox("Profile name", "Save profile as", ""), "");
    EXPECT_EQ(app.frmMain.Consol.text,
              "Definitely delete ? 4 Database Deletion\r\nSorry the config file is not correct 0 ");
}

// A box's own message loop delivers the scheduler's ticks: a slot whose minute comes while the box is open starts
// no job under it, and runs at the first tick after the box closed.
TEST(UiQtHost, ASlotThatFallsWhileABoxIsOpenRunsAfterItCloses) {
    QtHostApp x;
    QtHost& host = x.host;
    MainForm& f = x.app.frmMain;
    int jobs = 0;
    f.GoButton.Click = [&] { ++jobs; };
    int openInside = -1, jobsInside = -1;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            openInside = host.OpenBoxes();
            const DateTime now = ToLocal(host.Now());
            f.autohour[0].text = std::to_string(now.hour);
            f.autominute[0].text = std::to_string(now.minute);
            f.Autocheck[0].value = 1;
            f.Timer1.Tick();
            jobsInside = jobs;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        }
    });
    EXPECT_EQ(host.MsgBox("Remove 3 players with fewer than 100 kills?", vbYesNo | vbDefaultButton2, "Clean database"),
              vbNo);
    EXPECT_EQ(openInside, 1);
    EXPECT_EQ(jobsInside, 0);
    EXPECT_EQ(host.OpenBoxes(), 0);
    f.Timer1.Tick();
    EXPECT_EQ(jobs, 1);
    f.Timer1.Tick();
    EXPECT_EQ(jobs, 1);
}

} // namespace
} // namespace hm
