// The maintenance actions of the database tab.
#include "dbtab/maintenance.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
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

// Marks the App while the clean runs, so that a click during its yields starts nothing; cleared whatever happens.
class CleaningMark {
public:
    explicit CleaningMark(App& app) : app_(app) { app_.CleaningDatabase = true; }
    ~CleaningMark() { app_.CleaningDatabase = false; }
    CleaningMark(const CleaningMark&) = delete;
    CleaningMark& operator=(const CleaningMark&) = delete;

private:
    App& app_;
};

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
        ShowMessage(app, "The number of kills must be a whole number: " + f.ClearKill.text, vbOKOnly, "");
        return;
    }
    CleaningMark mark(app);
    const OpResult r = CleanDatabase(app, path, *threshold);
    if (!r.ok) return ShowNotice(app, r.notice);
    lbDatabaseList_Click(app);
}

void ExportCurrentDatabase(App& app) {
    MainForm& f = app.frmMain;
    ShowNotice(app, ExportDatabase(app, f.Datapath.text, f.IncludeHeaders.ticked()).notice);
}
void CreateNamedDatabase(App& app) {
    const std::string& newBase = app.frmMain.NewBase.text;
    const std::optional<std::string> path = NewDatabasePath(app, newBase);
    if (!path) {
        ShowMessage(app, "The new database name must be a file name without a folder: " + newBase, vbOKOnly, "");
        return;
    }
    if (!CreateDatabase(app, *path, false)) return;   // the failure has ended the program
    // The new database is the chosen one: the list shows it selected, with its figures.
    if (app.frmMain.optUsePermDb.value) SelectDatabaseInList(app, app.frmMain.Datapath.text);
    Zero_Bar(app);
}

void DeleteDatabase(App& app) {
    MainForm& f = app.frmMain;
    const std::string path = f.Datapath.text;
    if (path.empty()) {
        ShowMessage(app, "Please select a database", vbOKOnly, kDeletionTitle);
        return;
    }
    if (!IsRegularFile(path)) {   // a folder is no database: never deleted here
        ShowMessage(app, "Sorry " + path + "\r\nNot found", vbOKOnly, kDeletionTitle);
        return;
    }
    if (ShowMessage(app, "Definitely delete ?\r\n" + path, vbYesNo, kDeletionTitle) != vbYes) return;
    std::error_code ec;
    if (!fs::remove(path, ec) || ec)
        throw std::runtime_error("Unable to delete " + path + (ec ? ": " + ec.message() : std::string()));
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
    std::string error;
    try {
        action();
    } catch (const DbError& e) {
        error = e.Description() + " (" + std::to_string(e.Number()) + ")";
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
        RefreshDatabaseTab(app);   // the unlock enables Compile whatever is chosen; the tab's figures decide
    }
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

std::optional<std::string> NewDatabasePath(const App& app, const std::string& newBase) {
    if (newBase.find_first_of("/\\") != std::string::npos) return std::nullopt;
    std::string stem = newBase;
    if (stem.size() >= 4 && stem[stem.size() - 4] == '.') stem.erase(stem.size() - 4);   // any 3-letter extension
    // An empty name gives the file ".mdb", as typed; any other name keeps only bytes safe in a file name.
    return app.Folder("database") + "/" + (stem.empty() ? stem : SafeFileStem(stem)) + ".mdb";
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
