// The maintenance actions of the database tab.
#include "dbtab/maintenance.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "dbtab/cleandb.h"
#include "store/create.h"
#include "dbtab/csvexport.h"
#include "store/db.h"
#include "dbtab/dbmode.h"
#include "store/schema.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDeletionTitle = "Database Deletion";
constexpr const char* kCompactFile = "mkr.tmp";   // the compacted copy, in the folder temp

void RemoveIfPresent(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Writes a file's data through to the disk, so that a rename after it never exposes an empty file. Returns 0 or
// the system's error code.
int SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The engine's compaction of source into target, written in the file format of the profile's provider, and the
// integrity check of the copy. Throws DbError; source is only read.
void CompactInto(App& app, const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    {
        Db db(source);
        Stmt vacuum = db.Prepare("VACUUM INTO ?1");
        // A file path goes to the engine as the bytes the file system uses, as Db::Open passes it.
        if (sqlite3_bind_text(vacuum.handle(), 1, target.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            throw db.LastError();
        vacuum.Run();
    }
    Db copy(target);
    const std::string provider = app.JetProvider.empty() ? JetProviderFor(app.JetVersion) : app.JetProvider;
    copy.Exec("PRAGMA user_version = " + std::to_string(EngineTypeOf(provider)));
    Stmt check = copy.Prepare("PRAGMA integrity_check");
    const std::string verdict = check.Step() ? check.Text(0) : std::string();
    if (verdict != "ok") throw DbError("The compacted copy is damaged: " + verdict, SQLITE_CORRUPT);
}

// Puts a copy of from in the place of to: the copy is written beside to, synced and renamed over it, so to is
// always either the old file or the whole new one. Returns 0, or the system's error code.
int ReplaceWithCopy(const std::string& from, const std::string& to) {
    const std::string staging = to + ".compact.tmp";
    std::error_code ec;
    RemoveIfPresent(staging);
    fs::copy_file(from, staging, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        std::error_code keep;
        const fs::perms perms = fs::status(to, keep).permissions();
        if (!keep && perms != fs::perms::unknown) fs::permissions(staging, perms, keep);
        if (const int error = SyncFile(staging); error != 0) ec = std::error_code(error, std::generic_category());
    }
    if (!ec) fs::rename(staging, to, ec);
    if (!ec) return 0;
    RemoveIfPresent(staging);
    return ec.value() != 0 ? ec.value() : -1;
}

void CompactDatabase(App& app) {
    const std::string path = app.frmMain.Datapath.text;
    WriteConsole(app, "Repairing/Compacting database " + path);
    const std::string work = app.Folder("temp") + "/" + kCompactFile;
    RemoveIfPresent(work);   // a copy left over by an earlier run whose copy back failed

    ErrorStatus compaction;
    compaction.Run([&] { CompactInto(app, path, work); });
    if (compaction.Failed()) {
        ShowMessage(app,
                    "Error repairing database " + path + "\r\n" + std::to_string(compaction.Number()) + "\r\n" +
                        compaction.Description(),
                    vbOKOnly, kProgramTitle);
        return;
    }
    WriteConsole(app, "Repairing/Compacting database : OK");
    WriteConsole(app, "Copying database back");
    if (const int code = ReplaceWithCopy(work, path); code != 0) {
        ShowMessage(app, "Error copying  " + work + "to\r\n" + path + std::to_string(code), vbOKOnly, kProgramTitle);
        return;
    }
    WriteConsole(app, "Copying database back : OK");
    WriteConsole(app, "Cleaning up");
    RemoveIfPresent(work);
    WriteConsole(app, "Cleaning up : OK");
}

void CreateNamedDatabase(App& app) {
    const std::string& newBase = app.frmMain.NewBase.text;
    std::string path;
    if (!NewDatabasePath(app, newBase, path)) {
        ShowMessage(app, "The new database name must be a file name without a folder: " + newBase, vbOKOnly, "");
        return;
    }
    if (!CreateDatabase(app, path, false)) return;   // the failure has ended the program
    Zero_Bar(app);
}

void DeleteDatabase(App& app) {
    MainForm& f = app.frmMain;
    const std::string path = f.Datapath.text;
    std::error_code ec;
    if (path.empty()) {
        ShowMessage(app, "Please select a database", vbOKOnly, kDeletionTitle);
        return;
    }
    if (!fs::is_regular_file(path, ec)) {   // a folder is no database: never deleted here
        ShowMessage(app, "Sorry " + path + "\r\nNot found", vbOKOnly, kDeletionTitle);
        return;
    }
    if (ShowMessage(app, "Definitely delete ?\r\n" + path, vbYesNo, kDeletionTitle) != vbYes) return;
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
        WriteConsole(app, "Error during " + what + " : " + error);
        AppendWarning(app, "Error during " + what + " : " + error);
        Zero_Bar(app);
    }
    if (lock) EnableControls(app, true);
    return error.empty();
}

void CompactDb_Click(App& app) {
    RunDatabaseTabAction(app, "Compact & Repair", true, [&app] { CompactDatabase(app); });
}

bool NewDatabasePath(const App& app, const std::string& newBase, std::string& path) {
    path.clear();
    if (newBase.find_first_of("/\\") != std::string::npos) return false;
    std::string stem = newBase;
    if (stem.size() >= 4 && stem[stem.size() - 4] == '.') stem.erase(stem.size() - 4);   // any 3-letter extension
    // An empty name gives the file ".mdb", as typed; any other name keeps only bytes safe in a file name.
    path = app.Folder("database") + "/" + (stem.empty() ? stem : SafeFileStem(stem)) + ".mdb";
    return true;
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
