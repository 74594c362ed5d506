// The settings tabs in the real window, offscreen: a Compile set up through the window alone publishes its pages;
// the profile's log list shows ticked and outlives the window; local output after an FTP profile lists folders;
// during a job the local lists take no click;
// the Esc key in an open choice box changes nothing; input boxes show their whole title; a start-up with a long
// banned-name list fills the list once.
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/compile.h"
#include "app/startup.h"
#include "base/core.h"
#include "base/ini.h"
#include "compile_fixture.h"
#include "support/qtapp.h"
#include "support/testing.h"
#include "ui/mainwindow.h"
#include "ui/qthost.h"

namespace hm {
namespace {

namespace fs = std::filesystem;

using test::Pump;
using test::Qt;

struct Window {
    test::TestApp t;
    std::unique_ptr<MainWindow> window;
    Window() {
        Qt();
        window = std::make_unique<MainWindow>(*t);
    }
    template <class W> W* w(const std::string& name) {
        W* found = window->findChild<W*>(QString::fromStdString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A log folder with a log of two rounds and one without any, and a site folder holding `inSite`.
    fs::path logs = t.dir / "logs", site = t.dir / "site";
    void MakeLogsAndSite(const std::string& inSite = "") {
        test::WriteFile(logs / "games_mp.log", test::TwoRoundLog());
        test::WriteFile(logs / "other_mp.log", test::RoundlessLog());
        fs::create_directories(site / inSite);
    }
};

// Opens folders in a folder list, one entry at a time (".." up, a sub-folder down), until it shows the target.
void OpenFolder(QListWidget* list, const DirList& model, const fs::path& target) {
    for (int step = 0; step < 64 && fs::path(model.path) != target; ++step) {
        const fs::path rel = target.lexically_relative(model.path);
        const QString name = rel.empty() || *rel.begin() == ".."
                                 ? QStringLiteral("[..]")
                                 : QStringLiteral("[%1]").arg(QString::fromStdString(rel.begin()->string()));
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString() << " in " << model.path;
        emit list->itemActivated(found.first());
        Pump();
    }
    ASSERT_EQ(fs::path(model.path), target);
}

} // namespace

TEST(UiSettings, ACompileSetUpThroughTheWindowPublishesItsPages) {
    Window x;
    App& app = *x.t;
    MainForm& f = app.frmMain;
    const fs::path &logs = x.logs, &site = x.site;
    x.MakeLogsAndSite();
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    Pump();

    // "Log File" tab: the log folder, then tick the log.
    x.window->tabs()->setCurrentIndex(1);
    OpenFolder(x.w<QListWidget>("lbLocalLogFileDir"), f.lbLocalLogFileDir, logs);
    QListWidget* loglist = x.w<QListWidget>("Loglist");
    ASSERT_EQ(loglist->count(), 2);
    ASSERT_EQ(loglist->item(0)->text(), "games_mp.log");
    loglist->item(0)->setCheckState(Qt::Checked);
    Pump();
    EXPECT_EQ(f.AllLogFiles.text, (logs / "games_mp.log").string() + ";");

    // "Output Folder" tab: the output folder.
    x.window->tabs()->setCurrentIndex(3);
    OpenFolder(x.w<QListWidget>("lbOutToLocalDir"), f.lbOutToLocalDir, site);
    EXPECT_EQ(f.Output_Path.text, site.string() + "/");

    x.w<QPushButton>("GoButton")->click();
    Pump();
    EXPECT_EQ(app.ExitStatus, 0) << x.t.file("Console.txt");
    for (const char* page : {"index.html", "server.html", "stat_kill.html"})
        EXPECT_TRUE(fs::exists(site / page)) << page << "\n" << x.t.file("Console.txt");
}

// A window start on a profile whose log list spans two folders, without a ";" after its last entry: the logs of
// the folder shown show ticked, a tick through the window adds its log at the end, and the window's close saves
// the list with every entry where it was.
TEST(UiSettings, TheProfilesLogListShowsTickedAndOutlivesTheWindow) {
    Window x;
    App& app = *x.t;
    MainForm& f = app.frmMain;
    const fs::path first = x.t.dir / "logs", second = x.t.dir / "more";
    for (const char* name : {"dm.log", "portal.log", "new.log"}) test::WriteFile(first / name, "x");
    test::WriteFile(second / "sergy.log", "x");
    const std::string list = (first / "dm.log").string() + ";" + (second / "sergy.log").string() + ";" +
                             (first / "portal.log").string();
    test::WriteFile(x.t.dir / "profiles/Default.ini", "[General]\r\nDataPath=x\r\n[LogFile]\r\nAllLogFiles=" + list +
                                                          "\r\n");
    ASSERT_TRUE(Main(app, ""));
    Pump();
    EXPECT_EQ(f.AllLogFiles.text, list);

    x.window->tabs()->setCurrentIndex(1);
    QListWidget* loglist = x.w<QListWidget>("Loglist");
    ASSERT_EQ(loglist->count(), 3);
    const std::pair<const char*, Qt::CheckState> shown[] = {
        {"dm.log", Qt::Checked}, {"new.log", Qt::Unchecked}, {"portal.log", Qt::Checked}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loglist->item(i)->text().toStdString(), shown[i].first);
        EXPECT_EQ(loglist->item(i)->checkState(), shown[i].second) << shown[i].first;
    }
    loglist->item(1)->setCheckState(Qt::Checked);
    Pump();
    const std::string edited = list + ";" + (first / "new.log").string() + ";";
    EXPECT_EQ(f.AllLogFiles.text, edited);

    x.window->close();
    EXPECT_FALSE(f.loaded);
    EXPECT_EQ(IniReadString((x.t.dir / "profiles/Default.ini").string(), "LogFile", "AllLogFiles", "", 800), edited);
}

// After a profile that publishes by FTP, choosing local output in the window offers the folders to choose from,
// and the output folder is the one chosen there.
TEST(UiSettings, LocalOutputAfterAnFtpProfileListsFolders) {
    Window x;
    App& app = *x.t;
    MainForm& f = app.frmMain;
    const fs::path site = x.t.dir / "site";
    fs::create_directories(site);
    test::WriteFile(x.t.dir / "profiles/Default.ini",
                    "[General]\r\nDataPath=x\r\n[OutputFolder]\r\nOutStatToLocal=0\r\nRemoteOutputPath=/htdocs/\r\n");
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    Pump();
    x.window->tabs()->setCurrentIndex(3);
    x.w<QRadioButton>("OutStatToLocal")->click();
    Pump();
    QListWidget* folders = x.w<QListWidget>("lbOutToLocalDir");
    EXPECT_GT(folders->count(), 1);   // the folder shown, then its folders to open
    EXPECT_EQ(x.w<QLineEdit>("Output_Path")->text(), "");
    OpenFolder(folders, f.lbOutToLocalDir, site);
    EXPECT_EQ(x.w<QLineEdit>("Output_Path")->text().toStdString(), site.string() + "/");
}

// The window's log list and output folder list follow their folders: entering the tab shows a log or a folder made
// meanwhile and drops one removed; after a job likewise; the publishing's staging folders are never listed.
TEST(UiSettings, LogAndFolderListsFollowTheirFolders) {
    Window x;
    App& app = *x.t;
    MainForm& f = app.frmMain;
    const fs::path logs = x.t.dir / "logs", site = x.t.dir / "site";
    test::WriteFile(logs / "dm.log", "x");
    fs::create_directories(site / "old");
    test::WriteFile(x.t.dir / "profiles/Default.ini",
                    "[General]\r\nDataPath=x\r\n[LogFile]\r\nAllLogFiles=" + (logs / "dm.log").string() +
                        ";\r\n[OutputFolder]\r\nlbOutToLocalDir=" + site.string() + "/\r\n");
    frmMain_Form_Load(app, "");
    f.setVisible(true);
    Pump();
    QListWidget* loglist = x.w<QListWidget>("Loglist");
    QListWidget* folders = x.w<QListWidget>("lbOutToLocalDir");
    const auto texts = [](QListWidget* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    };
    x.window->tabs()->setCurrentIndex(1);
    Pump();
    EXPECT_EQ(texts(loglist), std::vector<std::string>{"dm.log"});
    x.window->tabs()->setCurrentIndex(3);
    Pump();
    EXPECT_EQ(texts(folders), (std::vector<std::string>{site.string(), "[..]", "[old]"}));

    // Made while another tab is shown: a log, a folder, and a staging folder of a publishing.
    x.window->tabs()->setCurrentIndex(0);
    test::WriteFile(logs / "portal.log", "x");
    fs::create_directories(site / "new");
    fs::create_directories(site / ".publishing-x7Yz01");
    fs::remove(site / "old");
    x.window->tabs()->setCurrentIndex(1);
    Pump();
    EXPECT_EQ(texts(loglist), (std::vector<std::string>{"dm.log", "portal.log"}));
    EXPECT_EQ(loglist->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(loglist->item(1)->checkState(), Qt::Unchecked);
    x.window->tabs()->setCurrentIndex(3);
    Pump();
    EXPECT_EQ(texts(folders), (std::vector<std::string>{site.string(), "[..]", "[new]"}));

    // While the tab is shown, a Compile (ending at once here: no database chosen) reads both folders again.
    test::WriteFile(logs / "sergy.log", "x");
    fs::remove(site / "new");
    f.optUsePermDb.setValue(true);
    f.Datapath.setText("");
    GoButton_Click(app);
    Pump();
    EXPECT_EQ(texts(folders), (std::vector<std::string>{site.string(), "[..]"}));
    EXPECT_EQ(texts(loglist), (std::vector<std::string>{"dm.log", "portal.log", "sergy.log"}));
}

// While a job runs, entering the "Log File" and "Output Folder" tabs leaves their local lists out of use: a
// double-click or a tick in the log list and a folder opened in the output folder list change neither the log
// list nor the output folder, which the next Compile and every scheduled run would use. After the job the frames
// of the source and destination chosen are usable again, and only those.
TEST(UiSettings, DuringAJobTheLocalListsTakeNoClick) {
    Window x;
    App& app = *x.t;
    MainForm& f = app.frmMain;
    const fs::path &logs = x.logs, &site = x.site;
    x.MakeLogsAndSite("elsewhere");
    test::WriteFile(x.t.dir / "profiles/Default.ini",
                    "[General]\r\nDataPath=x\r\n[LogFile]\r\nAllLogFiles=" + (logs / "games_mp.log").string() +
                        ";\r\n[OutputFolder]\r\nlbOutToLocalDir=" + site.string() + "/\r\n");
    frmMain_Form_Load(app, "");
    f.SaveCheck.setValue(0);
    f.DelCheck.setValue(0);
    f.setVisible(true);
    Pump();
    const std::string logList = f.AllLogFiles.text, output = f.Output_Path.text;
    ASSERT_EQ(logList, (logs / "games_mp.log").string() + ";");
    ASSERT_EQ(output, site.string() + "/");

    bool locked = false, usable = true;
    std::string listDuring, outputDuring;
    x.t.host.atNextYield = [&] {
        locked = !app.UiEnabled;
        QTabWidget* tabs = x.window->tabs();
        tabs->setCurrentIndex(1);
        QListWidget* loglist = x.w<QListWidget>("Loglist");
        usable = loglist->isEnabled() || x.w<QListWidget>("lbLocalLogFileDir")->isEnabled();
        if (loglist->count() == 2) {
            emit loglist->itemDoubleClicked(loglist->item(0));
            loglist->item(1)->setCheckState(Qt::Checked);
        }
        tabs->setCurrentIndex(3);
        QListWidget* folders = x.w<QListWidget>("lbOutToLocalDir");
        usable = usable || folders->isEnabled();
        const auto found = folders->findItems(QStringLiteral("[elsewhere]"), Qt::MatchExactly);
        if (!found.isEmpty()) emit folders->itemActivated(found.first());
        listDuring = f.AllLogFiles.text;
        outputDuring = f.Output_Path.text;
    };
    x.w<QPushButton>("GoButton")->click();
    Pump();
    EXPECT_TRUE(locked);
    EXPECT_FALSE(usable);
    EXPECT_EQ(listDuring, logList);
    EXPECT_EQ(outputDuring, output);
    EXPECT_EQ(f.AllLogFiles.text, logList);
    EXPECT_EQ(f.Output_Path.text, output);
    EXPECT_EQ(app.ExitStatus, 0) << x.t.file("Console.txt");

    EXPECT_TRUE(x.w<QListWidget>("lbOutToLocalDir")->isEnabled());
    EXPECT_FALSE(f.FrameRemoteOutput.enabled);
    x.window->tabs()->setCurrentIndex(1);
    EXPECT_TRUE(x.w<QListWidget>("Loglist")->isEnabled());
    EXPECT_FALSE(f.remotelog.enabled);
}

TEST(UiSettings, EscInAnOpenChoiceBoxKeepsItsText) {
    Window x;
    MainForm& f = x.t->frmMain;
    f.IndexPage.setText("Server");   // as the profile default loads it
    QComboBox* box = x.w<QComboBox>("IndexPage");
    x.window->tabs()->setCurrentIndex(6);
    x.window->show();
    box->setFocus();
    Pump();
    box->showPopup();
    Pump();
    QWidget* popup = box->view();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
    QApplication::sendEvent(popup, &release);
    Pump();
    box->hidePopup();
    Pump();
    EXPECT_EQ(f.IndexPage.text, "Server");
    EXPECT_EQ(box->currentText(), "Server");
}

TEST(UiSettings, InputBoxesShowTheirWholeTitle) {
    Qt();
    QtHost host;
    for (const char* title : {"Save profile as", "Search duplicate player names"}) {
        int width = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QInputDialog*>(w); box && box->isVisible()) {
                    width = box->width();
                    needed = box->fontMetrics().horizontalAdvance(box->windowTitle());
                    box->reject();
                }
            }
        });
        EXPECT_EQ(host.InputBox("Enter the search tolerance", title, "8"), "");   // Cancel gives ""
        EXPECT_GT(needed, 0) << title;
        EXPECT_GE(width, needed + 100) << title;
    }
}

// A question whose Yes replaces something ("Style reference not found ...") asks with No as the button that Enter
// presses; other questions keep the box's own default.
TEST(UiSettings, EnterAnswersNoWhereNoIsTheDefault) {
    Qt();
    QtHost host;
    for (int buttons : {int(vbYesNo | vbDefaultButton2), int(vbYesNo)}) {
        QMessageBox::StandardButton preferred = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                if (QPushButton* d = box->defaultButton()) preferred = box->standardButton(d);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(box, &enter);
            }
        });
        const int answer = host.MsgBox("Style reference not found \r\nWould you like to revert to the default?",
                                       buttons, "Hollowmere");
        if (buttons & vbDefaultButton2) {
            EXPECT_EQ(preferred, QMessageBox::No);
            EXPECT_EQ(answer, vbNo);
        } else {
            EXPECT_NE(preferred, QMessageBox::No);
        }
    }
}

TEST(UiSettings, StartUpWithALongBannedListFillsTheListOnce) {
    Window x;
    std::string names;
    for (int i = 0; i < 60000; ++i) names += "banned player " + std::to_string(i) + "\r\n";
    test::WriteFile(x.t.dir / "config/banned.cfg", names);
    test::WriteFile(x.t.dir / "config/filter.cfg", names);
    frmMain_Form_Load(*x.t, "");
    Pump();
    EXPECT_EQ(x.w<QListWidget>("ListBan")->count(), 60000);
    EXPECT_EQ(x.w<QListWidget>("ListFilter")->count(), 60000);
    EXPECT_EQ(x.w<QListWidget>("ListBan")->item(59999)->text(), "banned player 59999");
}

} // namespace hm
