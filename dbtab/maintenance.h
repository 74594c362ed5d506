// The maintenance actions of the database tab: compact and repair, create a new named database, delete the
// current database file, the clean threshold's key filter and the three check boxes that steer the merges.
// The operations under them live in store/ (cleandb.h, compact.h, csvexport.h); here are their handlers, questions
// and boxes.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "base/names.h"

namespace hm {

struct App;

// Runs one action of the database tab. While "Clean db" is under way (it runs with the window unlocked, so a
// click can reach the tab during its yields) no other action starts: a console line says so and the result is
// false. Otherwise the window is locked around the action when lock is set, and an error that no step of the
// action checks for becomes a console and a warnings line ("Error during " + what + " : " + the error), after
// which the progress bar is reset. A locked action ends by showing the current database's figures again and
// offering the actions that need a database only while one is chosen (RefreshDatabaseTab). A database another
// program holds locked is waited for through the window (base/dbwait.h). True when the action ran to its end.
bool RunDatabaseTabAction(App& app, const std::string& what, bool lock, const std::function<void()>& action);

// "Compact & Repair": CompactDatabase on the current database; its failure message is shown.
void CompactDb_Click(App& app);

// "Clean db": asks first, naming how many players it would remove ("Remove 153 players with fewer than 100
// kills?", No the default), then removes every player whose kill count is below the threshold typed into
// ClearKill and refreshes the database list; No leaves the database as it was. Runs with the window unlocked; a
// second click while it runs starts nothing. A threshold that is not a whole number is refused with a message
// before the database is opened.
void ClearDb_Click(App& app);

// "Export To CSV": every table of the current database as AppPath/export/<table>.csv (ExportDatabase).
void ExportToCSV_Click(App& app);

// Why a name typed for a new database is refused: the console line and the box's text (both empty when it is
// taken). Refused: an empty or blank name, a name with a folder separator ("/" or "\"), and a name whose file
// would not bear it as typed (bytes SafeFileStem rewrites, a "." first, nothing before the extension).
struct NameRefusal {
    std::string line, prompt;
};
NameRefusal NewDatabaseNameRefusal(const std::string& newBase);
// The file a new database named newBase gets: AppPath/database/ + the name with any three-letter extension
// replaced by ".mdb" (otherwise ".mdb" appended). Nothing for a refused name.
std::optional<std::string> NewDatabasePath(const App& app, const std::string& newBase);
// "Create new": creates the database that NewBase names and makes it the current one, selected in the list with
// its figures. A refused name gets its message, and nothing is created.
void CreateDB_Click(App& app);

// "Delete Database": asks first ("Definitely delete ?"), then deletes the file that Datapath names, empties
// Datapath and refreshes the database list and its figures. Every outcome ends with its console line.
void TotallyDeleteDatabase_Click(App& app);

// Key filter of the clean threshold: digits and backspace pass, every other key is dropped (set to 0).
void ClearKill_KeyPress(int& KeyAscii);

// "Auto Merge By Guid": the first "Adj round count" box is usable exactly when it is ticked.
void AutoMergeByGuid_Click(App& app);
// The two "Adj round count" boxes copy each other's state.
void CorrectRoundCount1_Click(App& app);
void CorrectRoundCount2_Click(App& app);

// Binds the database tab's maintenance controls (these, the clean action and the CSV export) to their handlers.
void WireDatabaseTabHandlers(App& app);

} // namespace hm
