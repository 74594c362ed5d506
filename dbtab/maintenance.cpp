// The maintenance actions of the database tab.
#include "dbtab/maintenance.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "dbtab/createdb.h"
#include "dbtab/dbmode.h"
#include "store/cleandb.h"
#include "store/compact.h"
#include "store/csvexport.h"
#include "store/db.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDeletionTitle = "Database Deletion";
constexpr const char* kCleanTitle = "Clean database";

// A database action that does not run: its result line on the console, and the box that says why.
void Refuse(App& app, const std::string& line, const std::string& prompt, const std::string& title) {
    WriteConsole(app, line);
    ShowMessage(app, prompt, vbOKOnly, title);
}

// An action whose operation refused the database: its closing line, then the operation's message.
void ReportRefusedDatabase(App& app, const std::string& line, const OpResult& result) {
    if (result.ok) return;
    WriteConsole(app, line);
    ShowNotice(app, result.notice);
}

// The question before players are removed for good (a counted log is never counted again, so a Compile cannot
// bring them back): how many go, counted by the rule the clean applies. No (the default button) keeps every
// player. A database of the older format is not asked about: the clean refuses it itself.
bool RemovalConfirmed(App& app, const std::string& path, long long threshold) {
    long long found = 0;
    {
        Db db(path);
        if (!db.HasTable("MapPlayed")) return true;
        found = CountPlayersUnder(app, db, threshold);
    }
    if (found == 0) return true;
    const std::string prompt = "Remove " + PlayerCount(found) +
                               " with fewer than " + std::to_string(threshold) + (threshold == 1 ? " kill?" : " kills?");
    if (ShowMessage(app, prompt, vbYesNo | vbDefaultButton2, kCleanTitle) == vbYes) return true;
    WriteConsole(app, "Clean db : cancelled, no player removed");
    return false;
}


void CleanCurrentDatabase(App& app) {
    MainForm& f = app.frmMain;
    const std::string path = f.Datapath.text;
    if (!IsRegularFile(path)) {
        WriteConsole(app, "Blank datapath");
        lbDatabaseList_Click(app);
        return;
    }
    const std::optional<long long> threshold = ReadKillThreshold(f.ClearKill.text);
    if (!threshold) {
        Refuse(app, "Clean db : the number of kills is not a whole number, no player removed",
               "The number of kills must be a whole number: " + f.ClearKill.text, "");
        return;
    }
    // Also while the question is open: no scheduled job starts under it, and a click during its yields starts
    // nothing.
    RunFlag cleaning(app.CleaningDatabase);
    if (!RemovalConfirmed(app, path, *threshold)) return;
    const OpResult r = CleanDatabase(app, path, *threshold);
    if (!r.ok) return ReportRefusedDatabase(app, "Cleaning players : FAILED", r);
    lbDatabaseList_Click(app);
}

void ExportCurrentDatabase(App& app) {
    MainForm& f = app.frmMain;
    ReportRefusedDatabase(app, "Export To CSV : FAILED", ExportDatabase(app, f.Datapath.text, f.IncludeHeaders.ticked()));
}

void CreateNamedDatabase(App& app) {
    const std::string& newBase = app.frmMain.NewBase.text;
    if (const NameRefusal refusal = NewDatabaseNameRefusal(newBase); !refusal.line.empty()) {
        Refuse(app, refusal.line, refusal.prompt, "");
        return;
    }
    if (!CreateDatabase(app, *NewDatabasePath(app, newBase), false)) return;   // the failure has ended the program
    // The new database is the chosen one: the list shows it selected, with its figures.
    if (app.frmMain.optUsePermDb.value) SelectDatabaseInList(app, app.frmMain.Datapath.text);
    Zero_Bar(app);
}

void DeleteDatabase(App& app) {
    MainForm& f = app.frmMain;
    const std::string path = f.Datapath.text;
    if (path.empty()) {
        Refuse(app, "Delete Database : no database chosen", "Please select a database", kDeletionTitle);
        return;
    }
    if (!IsRegularFile(path)) {   // a folder is no database: never deleted here
        Refuse(app, "Delete Database : " + path + " not found", "Sorry " + path + "\r\nNot found", kDeletionTitle);
        return;
    }
    // The file and every player in it go for good: No is the button that Enter presses.
    if (ShowMessage(app, "Definitely delete ?\r\n" + path, vbYesNo | vbDefaultButton2, kDeletionTitle) != vbYes) {
        WriteConsole(app, "Database " + path + " kept");
        return;
    }
    std::error_code ec;
    if (!fs::remove(path, ec) || ec)
        throw std::runtime_error("Unable to delete " + path + (ec ? ": " + ec.message() : std::string()));
    WriteConsole(app, "Database " + path + " deleted");
    f.Datapath.setText("");
    app.host.DoEvents();
    if (!f.lbDatabaseList.fileName().empty()) f.lbDatabaseList.setListIndex(-1);
    lbDatabaseList_Click(app);
}

} // namespace

bool RunDatabaseTabAction(App& app, const std::string& what, bool lock, const std::function<void()>& action) {
    if (app.CleaningDatabase) {
        WriteConsole(app, what + " : please wait, the players are being cleaned");
        return false;
    }
    if (lock) EnableControls(app, false);
    // A database another program holds locked is waited for through the window, the read of its figures after the
    // action included.
    DatabaseWaitScope waits(app, what);
    std::string error;
    try {
        action();
    } catch (const DbError& e) {
        // A wait the admin stopped is said in words; its number means nothing to anyone.
        error = IsWaitStopped(e) ? e.Description() : e.Description() + " (" + std::to_string(e.Number()) + ")";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    if (!error.empty()) {
        ReportLine(app, "Error during " + what + " : " + error);
        Zero_Bar(app);
    }
    if (lock) {
        EnableControls(app, true);
        RefreshDatabaseTab(app, true);   // the figures of what the action left; a database gone is not chosen
    }
    MarkDatabaseInUse(app);   // whatever the action did or was answered, the list selects the database in use
    return error.empty();
}

void ClearDb_Click(App& app) {
    RunDatabaseTabAction(app, "Clean db", false, [&app] { CleanCurrentDatabase(app); });
}

void ExportToCSV_Click(App& app) {
    RunDatabaseTabAction(app, "Export To CSV", true, [&app] { ExportCurrentDatabase(app); });
}

void CompactDb_Click(App& app) {
    RunDatabaseTabAction(app, "Compact & Repair", true,
                         [&app] { ShowNotice(app, CompactDatabase(app, app.frmMain.Datapath.text).notice); });
}

namespace {

// The name a new database's file takes before ".mdb": the typed name without any three-letter extension.
std::string NewDatabaseStem(const std::string& newBase) {
    std::string stem = newBase;
    if (stem.size() >= 4 && stem[stem.size() - 4] == '.') stem.erase(stem.size() - 4);
    return stem;
}

} // namespace

NameRefusal NewDatabaseNameRefusal(const std::string& newBase) {
    if (Trim(newBase).empty())
        return {"Create new : no database name typed",
                "Empty database name\r\nType the new database's name into the box beside \"Create new\"."};
    if (newBase.find_first_of("/\\") != std::string::npos)
        return {"Create new : the name " + newBase + " holds a folder, it is refused",
                "The new database name must be a file name without a folder: " + newBase};
    const std::string stem = NewDatabaseStem(newBase);
    if (stem.empty() || SafeFileStem(stem) != stem)
        return {"Create new : the name " + newBase + " cannot be a file name as it stands, it is refused",
                "The new database name " + newBase + " holds characters that a file name does not keep.\r\n"
                "Use letters, digits, blanks and -_.@(){}[]#$!~,= (not \".\" first)."};
    return {};
}

std::optional<std::string> NewDatabasePath(const App& app, const std::string& newBase) {
    if (!NewDatabaseNameRefusal(newBase).line.empty()) return std::nullopt;
    return app.Folder("database") + "/" + NewDatabaseStem(newBase) + ".mdb";
}

void CreateDB_Click(App& app) {
    app.RunStartTime = app.host.Now();
    RunDatabaseTabAction(app, "Create new", true, [&app] { CreateNamedDatabase(app); });
}

void TotallyDeleteDatabase_Click(App& app) {
    RunDatabaseTabAction(app, "Delete Database", true, [&app] { DeleteDatabase(app); });
}

void ClearKill_KeyPress(int& KeyAscii) {
    if (!(KeyAscii == 8 || (KeyAscii >= '0' && KeyAscii <= '9'))) KeyAscii = 0;
}

void AutoMergeByGuid_Click(App& app) {
    MainForm& f = app.frmMain;
    f.CorrectRoundCount1.setEnabled(f.AutoMergeByGuid.value == 1);
}

void CorrectRoundCount1_Click(App& app) {
    MainForm& f = app.frmMain;
    f.CorrectRoundCount2.setValue(f.CorrectRoundCount1.value == 1 ? 1 : 0);
}

void CorrectRoundCount2_Click(App& app) {
    MainForm& f = app.frmMain;
    f.CorrectRoundCount1.setValue(f.CorrectRoundCount2.value == 1 ? 1 : 0);
}

void WireDatabaseTabHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.ClearDb.Click = [&app] { ClearDb_Click(app); };
    f.CompactDb.Click = [&app] { CompactDb_Click(app); };
    f.ExportToCSV.Click = [&app] { ExportToCSV_Click(app); };
    f.CreateDB.Click = [&app] { CreateDB_Click(app); };
    f.TotallyDeleteDatabase.Click = [&app] { TotallyDeleteDatabase_Click(app); };
    f.ClearKill.KeyPress = [](int& key) { ClearKill_KeyPress(key); };
    f.AutoMergeByGuid.Click = [&app] { AutoMergeByGuid_Click(app); };
    f.CorrectRoundCount1.Click = [&app] { CorrectRoundCount1_Click(app); };
    f.CorrectRoundCount2.Click = [&app] { CorrectRoundCount2_Click(app); };
}

} // namespace hm
