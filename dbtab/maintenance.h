// The maintenance actions of the database tab: compact and repair, create a new named database, delete the
// current database file, the clean threshold's key filter and the three check boxes that steer the merges.
// The clean action lives in store/cleandb.h, the CSV export in store/csvexport.h.
#pragma once
#include <functional>
#include <string>

namespace hm {

struct App;

// Runs one action of the database tab. While "Clean db" is under way (it runs with the window unlocked, so a
// click can reach the tab during its yields) no other action starts: a console line says so and the result is
// false. Otherwise the window is locked around the action when lock is set, and an error that no step of the
// action checks for becomes a console and a warnings line ("Error during " + what + " : " + the error), after
// which the progress bar is reset. True when the action ran to its end.
bool RunDatabaseTabAction(App& app, const std::string& what, bool lock, const std::function<void()>& action);

// "Compact & Repair": copies the current database through the engine's compaction (VACUUM INTO temp/mkr.tmp,
// written in the file format the profile's JetVersion selects), checks the copy's integrity and puts it in the
// place of the database file (a whole-file replacement, never a half-written file). A failed compaction leaves
// the database as it was ("Error repairing database ..."); a failed copy back leaves mkr.tmp in temp.
void CompactDb_Click(App& app);

// The file a new database named newBase gets: AppPath/database/ + the name with any three-letter extension
// replaced by ".mdb" (otherwise ".mdb" appended); other unsafe bytes of the name are written as SafeFileStem
// writes them. False (and no path) when the name holds a folder separator ("/" or "\").
bool NewDatabasePath(const App& app, const std::string& newBase, std::string& path);
// "Create new": creates the database that NewBase names and makes it the current one. A name that holds a
// folder is refused with a message.
void CreateDB_Click(App& app);

// "Delete Database": asks first ("Definitely delete ?"), then deletes the file that Datapath names, empties
// Datapath and refreshes the database list and its figures.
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
