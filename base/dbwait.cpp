// Waiting for a database that another program holds locked, through the window.
#include "base/dbwait.h"

#include "base/console.h"
#include "base/core.h"

namespace hm {

namespace detail {
thread_local const void* tShownWaitConnection = nullptr;
}

namespace {

thread_local DatabaseWaitScope* tCurrent = nullptr;

} // namespace

DatabaseWaitScope::DatabaseWaitScope(App& app, std::string work) : app_(app), work_(std::move(work)), outer_(tCurrent) {
    if (!outer_ || !outer_->Serves(app_)) tCurrent = this;
}

DatabaseWaitScope::~DatabaseWaitScope() {
    if (tCurrent != this) return;   // nested in a scope of the same work
    if (shownFor_) End(shownFor_);
    tCurrent = outer_;
}

DatabaseWaitScope* CurrentDatabaseWait() { return tCurrent; }

bool DatabaseWaitScope::Step(const void* connection, const std::string& path, long long waitedMs, long long limitMs) {
    if (givenUp_ || waitedMs >= limitMs) {
        End(connection);
        return false;
    }
    if (waitedMs < kWaitShownAfterMilliseconds) return true;
    if (shownFor_ != connection) Show(connection, path, limitMs);
    app_.host.DoEvents();
    if (!givenUp_) return true;
    End(connection);
    return false;
}

void DatabaseWaitScope::Show(const void* connection, const std::string& path, long long limitMs) {
    MainForm& f = app_.frmMain;
    if (shownFor_) End(shownFor_);
    shownFor_ = connection;
    detail::tShownWaitConnection = connection;
    path_ = path;
    // Locked for the wait, so that nothing run during its yields uses a database (a click on the database list, a
    // scheduled job), and a close asks first. Start-up keeps its controls locked but the flag set (its close takes
    // the idle path): after the wait only the flag is set again, and start-up unlocks the controls at its end.
    lockedHere_ = app_.UiEnabled;
    controlsWereUnlocked_ = lockedHere_ && f.Timer1.enabled;
    if (lockedHere_) EnableControls(app_, false);
    // At start-up the main window comes up in place of the splash window while the wait lasts, so that it can be
    // seen and stopped.
    windowShownHere_ = app_.frmSplash.visible && f.loaded && !f.visible && !app_.ResidentMode;
    if (windowShownHere_) {
        app_.frmSplash.setVisible(false);
        f.setVisible(true);
    }
    // The window answers while it waits: no hourglass over it.
    pointerBefore_ = f.MousePointer;
    f.setMousePointer(vbDefault);
    f.StopWaiting.setEnabled(true);
    f.StopWaiting.setVisible(true);
    WriteConsole(app_, "The database " + path + " is in use by another program : waiting for it up to " +
                           std::to_string(limitMs / 1000) + " s");
}

void DatabaseWaitScope::End(const void* connection) {
    if (!shownFor_ || shownFor_ != connection) return;
    shownFor_ = nullptr;
    detail::tShownWaitConnection = nullptr;
    MainForm& f = app_.frmMain;
    f.StopWaiting.setVisible(false);
    f.setMousePointer(pointerBefore_);
    if (lockedHere_) {
        if (controlsWereUnlocked_) EnableControls(app_, true);
        else app_.UiEnabled = true;
    }
    // Start-up goes on behind the splash window; the main window shows when it has ended.
    if (windowShownHere_) {
        f.setVisible(false);
        app_.frmSplash.setVisible(true);
    }
    lockedHere_ = controlsWereUnlocked_ = windowShownHere_ = false;
}

void DatabaseWaitScope::GiveUp() {
    if (!shownFor_ || givenUp_) return;
    givenUp_ = true;
    WriteConsole(app_, "Stopped waiting for the database " + path_ + " : " + work_ +
                           " ends, what waited for it is not done");
}

bool DatabaseWaitGivenUp(const App& app) { return tCurrent && tCurrent->Serves(app) && tCurrent->GivenUp(); }

void GiveUpDatabaseWait(App& app) {
    if (tCurrent && tCurrent->Serves(app)) tCurrent->GiveUp();
}

} // namespace hm
