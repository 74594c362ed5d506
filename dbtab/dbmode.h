// The database tab's two modes and its database list. In temporary mode every Compile job builds a fresh
// database/temp.mdb and the tab hides its maintenance actions; in permanent mode the list of the .mdb files of one
// folder chooses Datapath, and the tab shows that database's counts and size and offers the actions that need it.
#pragma once
#include <cstdint>
#include <string>

namespace hm {

struct App;

// The temporary database: AppPath + "/database/temp.mdb".
std::string TempDatabasePath(const App& app);

// The click on "Use a temporary database" (also run by start-up and by the Compile job): hides the permanent
// database's controls, enables Compile and "Populate extra tables", and points Datapath at the temporary database.
void optUseTempDb_Click(App& app);
// The click on "Save stats in a permanent database" (also run by start-up): shows the permanent database's
// controls, disables Compile and "Auto Merge GUID" while the list has no selected file (with one, the selected
// file is the database again, in whatever folder the list shows), then runs lbDatabaseList_Click.
void optUsePermDb_Click(App& app);
// The click on the database list (also run after "Clean db" and "Delete Database"): makes the selected file the
// current database, reads its counts and size, and enables the actions that need a database; a file that does
// not open empties the figures and disables those actions, without a message. A selected file that is gone
// (removed or moved outside the program since the list was read) is said so on the console and in a box; the
// list is read again and the database in use stays chosen. In permanent mode, a Datapath that
// names no file (after a deletion) does the same: nothing is chosen, so nothing is offered; the temporary
// database of a job that is gone is then no longer shown in the "Database :" box. In permanent mode the list's
// selection ends as the database in use, or none. A database another program holds locked is waited for through
// the window (base/dbwait.h); when it stays locked (or the admin stops the wait) it is still the database chosen:
// its actions stay offered and the figures it showed stay. Once the admin stopped waiting for its figures, they
// are read only while it is free, until a read succeeds.
void lbDatabaseList_Click(App& app);

// After an action or a job that may have changed, replaced or removed the current database: in permanent mode,
// reads the figures of the database Datapath names again and offers the actions that need a database only while it
// opens. Datapath stays as it is, unless forgetGone (after an action of the tab) and it names no file any more: a
// database gone under the action is no longer shown as chosen (Datapath emptied). A job keeps it (a disk not there
// for one scheduled run may be back for the next). The list's selection ends as the database in use, or none. A
// database another program holds locked keeps its figures and actions, as lbDatabaseList_Click says. In temporary
// mode nothing changes.
void RefreshDatabaseTab(App& app, bool forgetGone = false);

// In permanent mode, shows the database in use (Datapath) as the list's selection, or no selection when the list
// does not hold it; the list's handler does not run. Run after the list is read again and after every action, so
// that no other file stands selected (a question about "the" database would be read as about that one). In
// temporary mode the hidden list keeps the permanent database the mode comes back to.
void MarkDatabaseInUse(App& app);

// A Compile with no database chosen (permanent mode, and Datapath empty or naming no file): the line
// "Checking database : FAILED, no database chosen : ..." saying where to choose or create one (console and
// warnings), and for a person's own click the box "Empty database name" saying the same.
void ReportNoDatabaseChosen(App& app);

// Points the list at the folder of path and selects the file when the folder holds it, which runs the list's
// click handler (a new database shown as the chosen one).
void SelectDatabaseInList(App& app, const std::string& path);

// The folder the database list shows for a database path: the folder of a ".mdb" file (with its final "/"), the
// program's database folder for an empty path, any other path as it is.
std::string DatabaseListFolder(const std::string& appPath, const std::string& datapath);

// Shows on the database tab the database of the profile just loaded, as start-up does and after every switch of
// profile: the list shows the folder of Datapath, with its file selected in permanent mode, then the handler of
// the profile's mode runs (the figures read, the actions offered while it opens). Nothing is left of the profile
// before: no selection, figure or action state.
void ShowProfileDatabase(App& app);
// Before another profile is loaded: the list's selection belongs to the profile being left, so it is cleared
// (without running the list's handler), and no handler run by the load can take it for the new profile's.
void ForgetDatabaseSelection(App& app);

// A file length in megabytes as the tab shows it ("##.00"): two decimals, no leading zero below 1 MB (".50").
std::string DatabaseSizeText(std::uintmax_t bytes);

// Binds the two option buttons and the database list of the main window to these handlers.
void WireDatabaseModeHandlers(App& app);

} // namespace hm
