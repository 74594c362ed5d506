// Waiting for a database that another program holds locked (an admin's sqlite3 shell, another program folder
// counting into it): the wait is done through the window, so that the window never hangs.
//
// While a DatabaseWaitScope lives (a job, an action of the database tab, a read of a database's figures), every
// database connection of its thread waits for another program's lock up to kDatabaseWaitSeconds (unless the
// connection was given a wait of its own). A wait that lasts beyond kWaitShownAfterMilliseconds is shown and done
// through the window, in steps of a few milliseconds (the engine's own sleep), each followed by a yield to the
// window system:
//  - the console line "The database <path> is in use by another program : waiting for it up to <n> s";
//  - the window locked while it waits (when it was not already): no handler that uses a database, and no scheduled
//    job, can run during the yields; closing the window asks the close question;
//  - the button "Stop waiting" beside the progress bar; at start-up the main window shows in place of the splash
//    window while the wait lasts, so that the admin sees the line and the button.
// The admin stops the wait with that button or by closing the window (GiveUpDatabaseWait): the line "Stopped
// waiting for the database <path> : <work> ends, what waited for it is not done", the statement that waited fails
// (its unit of work rolls back, so nothing of it is written), and every later wait of the same work fails at once,
// so the work ends without waiting again and without a box that waits for a click. Waits on other threads (the
// page step's readers) are plain sleeps. Scopes nest: the outermost one on the thread is the work's.
#pragma once
#include <string>

namespace hm {

struct App;

// How long the program's work waits for a database that another program holds locked: longer than another program
// folder's longest unit of work (a log's passes).
inline constexpr int kDatabaseWaitSeconds = 600;
// A wait longer than this is said on the console and done through the window.
inline constexpr int kWaitShownAfterMilliseconds = 500;
// The description of the database error that ends a wait the admin stopped.
inline constexpr const char* kWaitStoppedText = "waiting for the database was stopped";

class DatabaseWaitScope {
public:
    // work names what waits, for the line of a stopped wait ("the Compile job", "Re-run" ...).
    DatabaseWaitScope(App& app, std::string work);
    ~DatabaseWaitScope();
    DatabaseWaitScope(const DatabaseWaitScope&) = delete;
    DatabaseWaitScope& operator=(const DatabaseWaitScope&) = delete;

    // For the database layer: how long a connection without a wait of its own waits.
    static int LimitMilliseconds() { return kDatabaseWaitSeconds * 1000; }
    // Whether the admin stopped a wait of this work.
    bool GivenUp() const { return givenUp_; }
    // Whether this is the work of app.
    bool Serves(const App& app) const { return &app_ == &app; }
    // One step of a wait of `connection` (on the file `path`) that has lasted waitedMs of at most limitMs, after its
    // short sleep: past kWaitShownAfterMilliseconds, the wait shown (once) and a yield to the window system. False
    // when the wait is to end now (stopped by the admin, or its time is over); the wait then ends.
    bool Step(const void* connection, const std::string& path, long long waitedMs, long long limitMs);
    // The wait of connection ended: the lock was had, or the call that waited failed otherwise.
    void End(const void* connection);
    // The admin stops the wait shown: its line, and the work ends. Nothing when no wait is shown.
    void GiveUp();

private:
    void Show(const void* connection, const std::string& path, long long limitMs);

    App& app_;
    std::string work_;
    DatabaseWaitScope* outer_;   // the scope this one is nested in (another App's, when not the same)
    bool givenUp_ = false;
    // The wait shown: its connection and file, and how the window was before it.
    const void* shownFor_ = nullptr;
    std::string path_;
    bool lockedHere_ = false, controlsWereUnlocked_ = false, windowShownHere_ = false;
    int pointerBefore_ = 0;
};

// The outermost scope of this thread's work, or null.
DatabaseWaitScope* CurrentDatabaseWait();
// Whether the work of app had a wait stopped by the admin: it ends, and nothing of it waits for a click any more.
bool DatabaseWaitGivenUp(const App& app);
// The "Stop waiting" button, and the close question answered Yes: stops the wait of app's work shown now, if any.
void GiveUpDatabaseWait(App& app);

namespace detail {
extern thread_local const void* tShownWaitConnection;
}
// After a call of a connection that may have waited (and did not fail for the lock): its wait, if shown, ended.
inline void DatabaseWaitEnded(const void* connection) {
    if (detail::tShownWaitConnection && detail::tShownWaitConnection == connection)
        if (DatabaseWaitScope* w = CurrentDatabaseWait()) w->End(connection);
}

} // namespace hm
