// A permanent database that another program holds locked (an admin's sqlite3 shell in the middle of a change), met
// by a Compile, a Re-run, "Compact & Repair" and the start-up's read of the database's figures, in the window: the
// window's events go on while the work waits, the wait is said in the window's console as it begins, the admin can
// stop it with the button beside the progress bar (the database stays as it was, the window as it was before), and
// the work ends right once the other program lets go.
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/compile.h"
#include "app/startup.h"
#include "compile_fixture.h"
#include "support/heldwrites.h"
#include "support/qtapp.h"
#include "ui/mainwindow.h"

namespace hm::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The ticks of the test's timer during the wait before the test acts (stops the wait, or lets the other program go).
constexpr int kTicksBeforeActing = 5;

// What the window did while the work waited. The window answers because the wait hands control to the event loop
// between its steps: the test's timer fires during the wait, and an event posted during the wait is handled before
// the wait ends.
struct Watched {
    int ticksDuringWait = 0;         // of the test's timer, while the "Stop waiting" button showed
    bool lineShownAtWait = false;    // the waiting line was in the console box when the wait showed
    bool posted = false;             // the test posted an event during the wait
    bool postedHandledInWait = false;  // ... and it was handled while the wait still went on
    bool stopShown = false;          // "Stop waiting" seen beside the progress bar
    bool lockedWhileWaiting = true;  // Compile could not be clicked while the line showed
    bool tabFollowed = false;        // a tab chosen during the wait was shown by the model
    bool acted = false;              // the test stopped the wait or let the other program go
    bool stopped = false;            // the test pressed "Stop waiting"
};

// A program folder set up for jobs, with its main window over the program under test (the folder's own App, or a
// program started in it). Its yields handle the window system's events, as QtHost's do.
struct Program {
    JobSetup j;
    std::unique_ptr<App> started;
    std::unique_ptr<MainWindow> window;
    steady_clock::time_point lastPump{};

    App& app() { return started ? *started : *j.t; }
    MainForm& Form() { return app().frmMain; }
    template <class W> W* w(const char* name) { return window->findChild<W*>(QString::fromLatin1(name)); }

    // The window over the program, shown as after its start (unless the start-up shows it itself).
    void OpenWindow(bool shown = true) {
        Qt();
        window = std::make_unique<MainWindow>(app());
        if (shown) {
            Form().setLoaded(true);
            Form().setVisible(true);
        }
        j.t.host.onYield = [this] {
            const auto now = steady_clock::now();
            if (now - lastPump < 5ms) return;
            lastPump = now;
            QCoreApplication::processEvents();
        };
    }

    static std::string WaitingLine(const std::string& path) {
        return "The database " + path + " is in use by another program : waiting for it up to 600 s";
    }
    static std::string StoppedLine(const std::string& path, const std::string& work) {
        return "Stopped waiting for the database " + path + " : " + work + " ends, what waited for it is not done";
    }

    bool Waiting() {
        QPushButton* stopButton = w<QPushButton>("StopWaiting");
        return stopButton && stopButton->isVisible();
    }

    // Runs the work (synchronously, as a click does) while a timer of the test ticks every 20 ms, and watches the
    // window at each tick while `during` holds: it posts an event, switches tabs, and once it has seen the window
    // answer, acts (once).
    Watched WatchWhile(const std::function<void()>& work, const std::function<bool()>& during,
                       const std::string& lineAtStart, const std::function<void(Watched&)>& act) {
        Watched seen;
        QTimer timer;
        timer.setInterval(20);
        const QString line = QString::fromStdString(lineAtStart);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!during()) return;
            if (seen.ticksDuringWait++ == 0) {
                seen.stopShown = Waiting();
                seen.lineShownAtWait = w<QPlainTextEdit>("Consol")->toPlainText().contains(line);
                seen.posted = true;
                // (Posted to the timer: an event not handled by the end of the watch goes with it.)
                QMetaObject::invokeMethod(&timer, [&] { seen.postedHandledInWait = during(); }, Qt::QueuedConnection);
            }
            if (w<QPushButton>("GoButton")->isEnabled() || app().UiEnabled) seen.lockedWhileWaiting = false;
            // The tabs answer: the Output Folder tab, then back.
            QTabWidget* tabs = window->tabs();
            if (Form().SSMainTab.tab == 3) seen.tabFollowed = true;
            tabs->setCurrentIndex(tabs->currentIndex() == 3 ? 0 : 3);
            if (seen.acted || seen.ticksDuringWait < kTicksBeforeActing || !seen.postedHandledInWait) return;
            seen.acted = true;
            act(seen);
        });
        timer.start();
        work();
        timer.stop();
        return seen;
    }

    // The same for a wait for another program's lock: once the window has answered, the test stops the wait
    // (`stop`) or lets the other program go.
    Watched Watch(const std::function<void()>& work, const std::string& path, bool stop, LockHolder& other) {
        return WatchWhile(work, [this] { return Waiting(); }, WaitingLine(path), [&](Watched& seen) {
            if (stop) {
                seen.stopped = true;
                w<QPushButton>("StopWaiting")->click();
            } else {
                other.Release();
            }
        });
    }

    // The window stayed alive through the wait (or the work that waited for nothing): the test's timer fired during
    // it, an event posted during it was handled before it ended, the line showed as it began, with the button for a
    // wait, nothing that uses the database could be clicked, and the tabs answered.
    static void ExpectAnsweredThroughout(const Watched& seen, bool waited = true) {
        EXPECT_GE(seen.ticksDuringWait, kTicksBeforeActing) << "the test's timer did not fire during the work";
        EXPECT_TRUE(seen.posted);
        EXPECT_TRUE(seen.postedHandledInWait) << "an event posted during the work was not handled during it";
        EXPECT_TRUE(seen.lineShownAtWait) << "no line in the window's console as the work began";
        EXPECT_EQ(seen.stopShown, waited) << "\"Stop waiting\" is offered for a wait, and only then";
        EXPECT_TRUE(seen.lockedWhileWaiting);
        EXPECT_TRUE(seen.tabFollowed);
        EXPECT_TRUE(seen.acted)
            << "the work ended before the test acted on it (stopped it, or let the other program or the writes go)";
    }

    // After the work: the window unlocked, the database chosen with its figures, Compile and its actions offered.
    void ExpectTabAsBefore(const std::string& players) {
        EXPECT_TRUE(app().UiEnabled);
        EXPECT_FALSE(app().JobRunning);
        EXPECT_TRUE(Form().Timer1.enabled);
        EXPECT_FALSE(Form().StopWaiting.visible);
        EXPECT_EQ(Form().Dbplayers.text, players);
        EXPECT_FALSE(Form().dbsize.text.empty());
        for (Button* b : {&Form().GoButton, &Form().ReRun, &Form().CompactDb, &Form().ClearDb, &Form().Merge,
                          &Form().ExportToCSV})
            EXPECT_TRUE(b->enabled) << b->name;
        EXPECT_EQ(Form().lbDatabaseList.fileName(), "stats.mdb");
    }
};

// A click on a job's button while another program holds the database, twice: the admin stops the first wait (the
// database stays as it was, and so does the tab, without a box), the second is waited through and the job ends
// right once the other program lets go.
TEST(BusyDatabase, AJobWaitsInTheWindowAndAStoppedOneLeavesTheTabAsItWas) {
    struct Case {
        const char* button;
        std::string work;          // as the line of a stopped wait names it
        std::string stoppedLine;   // the job's own line after a stop (the database's path before it, when it begins
                                   // with a blank)
        bool counted;              // the log counted before the click (Re-run needs statistics)
        std::string playersBefore, playersAfter;
        std::function<void(Program&)> stopped, waited;
    };
    const std::vector<Case> cases = {
        {"GoButton", "the Compile job",
         " cannot be used now, the wait for it was stopped : the job ends, the next job tries again", false, "0", "2",
         [](Program& p) { EXPECT_TRUE(p.j.Exists(p.j.logs / "games_mp.log")); },
         [](Program& p) {
             EXPECT_TRUE(p.j.HasLine("Processing finished.")) << p.j.t.file("Console.txt");
             Db db(p.Form().Datapath.text);
             EXPECT_EQ(p.j.Frags(db, "Alice"), 3);
         }},
        {"ReRun", "Re-run", "Error during Re-run : waiting for the database was stopped", true, "2", "2",
         [](Program& p) { EXPECT_TRUE(JobSetup::Files(p.j.site).empty()); },
         [](Program& p) {
             EXPECT_EQ(p.j.ConsoleLines().back(), "Processing finished.") << p.j.t.file("Console.txt");
             EXPECT_TRUE(p.j.Exists(p.j.site / "index.html"));
         }},
        {"CompactDb", "Compact & Repair", "Repairing/Compacting database : FAILED", false, "0", "0",
         [](Program&) {},
         [](Program& p) { EXPECT_EQ(p.j.ConsoleLines().back(), "Cleaning up : OK") << p.j.t.file("Console.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Program p;
        const std::string path = p.j.UsePermanent();
        p.j.Log("games_mp.log", TwoRoundLog());
        p.OpenWindow();
        ShowProfileDatabase(p.app());
        if (c.counted) {
            GoButton_Click(p.app());
            fs::remove_all(p.j.site);
            fs::create_directories(p.j.site);
        }
        ASSERT_EQ(p.Form().Dbplayers.text, c.playersBefore);
        const std::string before = ReadFile(path);
        const auto click = [&] { p.w<QPushButton>(c.button)->click(); };
        {
            LockHolder other(path, kHeldAtMost);
            const Watched seen = p.Watch(click, path, true, other);
            Program::ExpectAnsweredThroughout(seen);
            EXPECT_TRUE(seen.stopped);
            EXPECT_TRUE(LockHolder::Locked(path)) << "the work ended only once the other program let go";
            EXPECT_TRUE(p.j.HasLine(Program::StoppedLine(path, c.work))) << p.j.t.file("Console.txt");
            EXPECT_TRUE(p.j.HasLine(c.stoppedLine[0] == ' ' ? "The database " + path + c.stoppedLine : c.stoppedLine))
                << p.j.t.file("Console.txt");
            EXPECT_TRUE(p.j.t.host.boxes.empty());   // the line says it all: no box waits for a click
            p.ExpectTabAsBefore(c.playersBefore);
            c.stopped(p);
        }
        EXPECT_TRUE(ReadFile(path) == before) << "the database changed";

        LockHolder other(path, kHeldAtMost);
        const Watched seen = p.Watch(click, path, false, other);
        Program::ExpectAnsweredThroughout(seen);   // the work went on once the other program let go
        EXPECT_TRUE(p.j.t.host.boxes.empty());
        c.waited(p);
        p.ExpectTabAsBefore(c.playersAfter);
    }
}

// At start-up the main window comes up while the figures wait, so that the line and the button can be seen; a
// stopped read leaves the database chosen with its actions offered.
TEST(BusyDatabase, TheStartUpReadOfTheFiguresWaitsInTheWindowAndCanBeStopped) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "waited for");
        Program p;
        const std::string path = p.j.UsePermanent();
        WriteFile(p.j.t.dir / "profiles" / "Default.ini",
                  "[General]\r\nDataPath=" + path + "\r\n[Database]\r\noptUseTempDb=0\r\n");
        const std::string before = ReadFile(path);
        // The program started in the folder.
        p.started = std::make_unique<App>(p.j.t.host, p.j.t.dir.str());
        WireHandlers(*p.started);
        p.OpenWindow(false);
        LockHolder other(path, kHeldAtMost);
        const Watched seen = p.Watch([&] { EXPECT_TRUE(Main(p.app(), "")); }, path, stop, other);
        Program::ExpectAnsweredThroughout(seen);
        EXPECT_TRUE(p.window->isVisible());
        EXPECT_FALSE(p.app().frmSplash.visible);
        if (stop) {
            EXPECT_TRUE(seen.stopped);
            EXPECT_TRUE(p.j.HasLine(Program::StoppedLine(path, "the read of the database's figures")))
                << p.j.t.file("Console.txt");
            // Start-up reads the figures twice (the profile's mode, then its database): one stop is enough.
            const std::vector<std::string> lines = p.j.ConsoleLines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), Program::WaitingLine(path)), 1);
            EXPECT_TRUE(p.Form().Dbplayers.text.empty());
            for (Button* b : {&p.Form().GoButton, &p.Form().ReRun, &p.Form().CompactDb})
                EXPECT_TRUE(b->enabled) << b->name;
            EXPECT_TRUE(p.app().UiEnabled);
            EXPECT_TRUE(p.Form().Timer1.enabled);
            EXPECT_EQ(p.Form().Datapath.text, path);
            // Once the other program let go, a click on the chosen database reads its figures.
            other.LetGo();
            QListWidget* list = p.w<QListWidget>("lbDatabaseList");
            ASSERT_EQ(list->currentRow(), p.Form().lbDatabaseList.listIndex);
            ASSERT_GE(list->currentRow(), 0);
            ClickRow(list, list->currentRow());
            p.ExpectTabAsBefore("0");
        } else {
            p.ExpectTabAsBefore("0");
        }
        EXPECT_TRUE(ReadFile(path) == before) << "the database changed";
    }
}

// "Compact & Repair", its engine's writes held by the test in the middle of the compaction (into temp), then of the
// copy back (into the database): the window answers while the engine works, its console line and the locked window
// show as it begins, no "Stop waiting" is offered where nothing is waited for, and the compaction ends right once
// the writes go.
TEST(BusyDatabase, TheWindowAnswersWhileItCompacts) {
    for (const bool copyBack : {false, true}) {
        SCOPED_TRACE(copyBack ? "the copy back" : "the compaction");
        Program p;
        const std::string path = p.j.UsePermanent();
        p.OpenWindow();
        ShowProfileDatabase(p.app());
        const std::string line = copyBack ? "Copying database back" : "Repairing/Compacting database " + path;
        HeldWrites held(copyBack ? path : p.app().Folder("temp") + "/mkr.tmp");
        const Watched seen = p.WatchWhile([&] { p.w<QPushButton>("CompactDb")->click(); },
                                          [&] { return held.Holding(); }, line, [&](Watched&) { held.LetGo(); });
        Program::ExpectAnsweredThroughout(seen, false);
        EXPECT_EQ(held.OnTheTestsThread(), 0) << "the engine wrote on the window's thread, which then answers nothing";
        EXPECT_EQ(p.j.ConsoleLines().back(), "Cleaning up : OK") << p.j.t.file("Console.txt");
        EXPECT_TRUE(p.j.t.host.boxes.empty());
        p.ExpectTabAsBefore("0");
        Db db(path);
        Stmt check = db.Prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
}

} // namespace
} // namespace hm::test
