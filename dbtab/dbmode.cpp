// The database tab's two modes and its database list.
#include "dbtab/dbmode.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "base/format.h"
#include "store/db.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

// The catalog of a complete statistics database lists at least this many tables (the twelve of the schema and
// the engine's own); below it the database has no extra tables to fill.
constexpr long long kTablesWithExtraTables = 13;

// The controls that a readable database makes available, and that a failed read (or no database) takes away.
// "Compact & Repair" and "Delete Database" act on the current database file like the others. Compile is offered
// only while no job runs.
void EnableDatabaseActions(App& app, bool on) {
    MainForm& f = app.frmMain;
    Control* actions[] = {&f.ClearDb,        &f.ColourStyle, &f.Merge,          &f.btnAutoMerge,
                          &f.ReRun,          &f.ExportToCSV, &f.autodetect,     &f.IncludeHeaders,
                          &f.CompactDb,      &f.TotallyDeleteDatabase};
    for (Control* c : actions) c->setEnabled(on);
    OfferCompile(app, on);
}

// What only the permanent mode shows. Compact and delete act on a chosen database, so they go with the other
// maintenance actions.
void ShowPermanentControls(MainForm& f, bool on) {
    Control* controls[] = {&f.CreateDB, &f.ClearDb,     &f.ReRun,    &f.Merge,    &f.btnAutoMerge,
                           &f.cleanframe, &f.data,      &f.mergeframe, &f.newframe, &f.ExtractFrame,
                           &f.Datapath, &f.LabDatabase, &f.Old_Name, &f.New_Name, &f.NewBase,
                           &f.ClearKill, &f.lbDatabaseList, &f.DbMaps, &f.Dbplayers, &f.dbsize,
                           &f.DbWeapon,  &f.CompactDb,   &f.TotallyDeleteDatabase};
    for (Control* c : controls) c->setVisible(on);
}

// The hourglass and the data frame's "Reading..." caption while the list handler reads; both are put back
// whatever happens.
class ReadingDatabase {
public:
    explicit ReadingDatabase(MainForm& f) : f_(f) {
        f_.setMousePointer(vbHourglass);
        f_.data.setCaption("Reading...");
    }
    ~ReadingDatabase() {
        f_.setMousePointer(vbDefault);
        f_.data.setCaption("Database");
    }
    ReadingDatabase(const ReadingDatabase&) = delete;
    ReadingDatabase& operator=(const ReadingDatabase&) = delete;

private:
    MainForm& f_;
};

// Whether two folder texts name the same folder (a trailing "/" or not).
bool SameFolder(const std::string& a, const std::string& b) {
    return fs::path(a).lexically_normal() / "" == fs::path(b).lexically_normal() / "";
}

// Whether two paths name the same file (compared as written, "." and ".." resolved).
bool SameFile(const std::string& a, const std::string& b) {
    return !a.empty() && fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// The position of a file in the list, or -1.
int ListPosition(const FileList& list, const std::string& name) {
    const auto it = std::find(list.items.begin(), list.items.end(), name);
    return it == list.items.end() ? -1 : static_cast<int>(it - list.items.begin());
}

// Shows path's file as the list's selection when the list shows its folder and holds it, else no selection;
// the list's handler does not run.
void MarkInList(FileList& list, const std::string& path) {
    const fs::path file(path);
    const int position = !path.empty() && !EndsWith(path, "/") && SameFolder(list.path, file.parent_path().string())
                             ? ListPosition(list, file.filename().string())
                             : -1;
    if (list.listIndex == position) return;
    list.listIndex = position;
    list.changed();
}

// A click on a file the list shows that is no longer there: the line and the box say so, the list is read again
// and shows the database in use as its selection, which stays chosen. False when the selected file is there (or
// none is selected).
bool SelectedFileGone(App& app) {
    MainForm& f = app.frmMain;
    FileList& list = f.lbDatabaseList;
    if (list.fileName().empty()) return false;
    const std::string file = WithSlash(list.path.empty() ? app.Folder("database") : list.path) + list.fileName();
    if (IsRegularFile(file)) return false;
    const std::string& current = f.Datapath.text;
    const std::string inUse = IsRegularFile(current)
                                  ? "the database in use stays " + current
                                  : "no database is in use : choose one in the list or create one (\"Create new\")";
    WriteConsole(app, "The database " + file + " is not there any more (removed or moved outside the program) : "
                      "the list is read again, " + inUse);
    ShowMessage(app, "The database " + file + " is not there any more.\r\nIt was removed or moved outside the "
                     "program; the list is read again and " + inUse + ".",
                vbOKOnly, "Database");
    list.refresh();
    MarkDatabaseInUse(app);
    return true;
}

// Points the list at a folder. A list that already shows the folder keeps its selected file.
void PointListAt(FileList& list, const std::string& folder) {
    if (!SameFolder(list.path, folder)) list.setPath(folder);
}

// The directory search for a database path: a path that ends in "/" finds any file of its folder.
bool DatabaseFileFound(const std::string& path) {
    std::error_code ec;
    if (!EndsWith(path, "/")) return fs::is_regular_file(path, ec);
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) return true;
    return false;
}

// How long the read of a database's figures waits for another program's lock: as any work of the window does, while
// a person can see it. An unattended run and a hidden resident program, which nobody watches, wait the opening's
// few seconds (their jobs wait for the database all the same). A database whose figures the admin stopped waiting
// for is read only while it is free: the start-up and a switch of profile read the figures twice, one stop is
// enough.
int FiguresWait(const App& app, const std::string& path) {
    if (SameFile(app.frmMain.figuresWaitStopped, path)) return 0;
    if (app.AutomaticMode || app.ResidentMode) return Db::kOpenBusyMilliseconds;
    return Db::kWaitOfScope;
}

// Reads the chosen database's figures into the tab. Throws on any failure (the file is no database, a table is
// missing, the file is locked).
void ReadDatabaseFigures(App& app, const std::string& path) {
    MainForm& f = app.frmMain;
    {
        Db db(path, Db::OpenMode::Existing, FiguresWait(app, path));
        f.DbMaps.setText(std::to_string(db.RowCount("tbMap")));
        const long long players = db.RowCount("tbJeu");
        f.Dbplayers.setText(std::to_string(players));
        // Kills and actions are only worth collecting in a database that has the extra tables and either
        // already holds some or holds no player yet.
        const long long tables = db.QueryInt("SELECT COUNT(*) FROM sqlite_schema WHERE type='table'");
        if (tables < kTablesWithExtraTables) {
            f.ExtraTables.setEnabled(false);
        } else {
            const bool hasKills = db.QueryInt("SELECT EXISTS (SELECT 1 FROM AllKills)") != 0;
            f.ExtraTables.setEnabled(hasKills || players < 1);
        }
        f.DbWeapon.setText(std::to_string(db.RowCount("tbweapon")));
    }
    EnableDatabaseActions(app, true);
    f.dbsize.setText(DatabaseSizeText(fs::file_size(path)));
    f.figuresOf = path;
    f.figuresWaitStopped.clear();
}

void BlankDatabaseFigures(MainForm& f) {
    for (TextBox* box : {&f.DbMaps, &f.Dbplayers, &f.DbWeapon, &f.dbsize}) box->setText("");
    f.figuresOf.clear();
}

void ClearDatabaseFigures(App& app) {
    BlankDatabaseFigures(app.frmMain);
    EnableDatabaseActions(app, false);
}

// A database that another program holds locked (or whose wait the admin stopped) is still the database chosen: the
// actions that need it stay offered (each waits for it in its turn), and the figures it showed stay; a database
// whose figures were not shown shows none yet.
void KeepLockedDatabase(App& app) {
    MainForm& f = app.frmMain;
    if (!SameFile(f.figuresOf, f.Datapath.text)) BlankDatabaseFigures(f);
    EnableDatabaseActions(app, true);
}

// Reads the figures as `read` does, within a wait for another program's lock done through the window; a database
// that does not read as a statistics database empties them and takes the actions away (no message), a locked one
// keeps them.
void ShowFigures(App& app, const std::function<void()>& read) {
    DatabaseWaitScope waits(app, "the read of the database's figures");
    try {
        read();
    } catch (const DbError& e) {
        if (IsWaitStopped(e)) app.frmMain.figuresWaitStopped = app.frmMain.Datapath.text;
        if (IsLockError(e)) KeepLockedDatabase(app);
        else ClearDatabaseFigures(app);
    } catch (const std::exception&) {
        ClearDatabaseFigures(app);
    }
}

// Makes the list's selected file the current database: the list is pointed at the folder of Datapath, and
// Datapath becomes that folder followed by the selected name. A Datapath without a folder (emptied by "Delete
// Database", or typed as a bare name) takes the folder the list shows, so the click chooses the file clicked.
void ChooseSelectedFile(App& app) {
    MainForm& f = app.frmMain;
    FileList& list = f.lbDatabaseList;
    if (list.fileName().empty()) return;
    const std::string& current = f.Datapath.text;
    const size_t slash = current.rfind('/');
    std::string folder;
    if (slash != std::string::npos) folder = current.substr(0, slash + 1);
    else if (!list.path.empty()) folder = WithSlash(list.path);
    else folder = app.Folder("database") + "/";
    PointListAt(list, folder);
    f.Datapath.setText(folder + list.fileName());
}

// Shows the figures of the database that Datapath names and offers the actions that need it. When it names no
// file the list re-reads its folder; in permanent mode nothing is chosen then (in temporary mode the Compile job
// makes its own database): the figures go blank and those actions are taken away. The "Database :" box shows only
// a database that may be in use: the temporary database of a job that is gone is never a permanent one, and a
// database that went under an action of the database tab (forgetGone) is no longer chosen; both are emptied. A path the profile names stays (its disk may be back later), so a save does not lose it. Throws when
// the file does not read as a statistics database.
void ReadCurrentDatabase(App& app, bool forgetGone) {
    MainForm& f = app.frmMain;
    const std::string path = f.Datapath.text;
    if (!path.empty() && DatabaseFileFound(path)) return ReadDatabaseFigures(app, path);
    f.lbDatabaseList.refresh();
    if (!f.optUsePermDb.value) return;
    if (forgetGone || SameFile(path, TempDatabasePath(app))) f.Datapath.setText("");
    ClearDatabaseFigures(app);
}

} // namespace

void MarkDatabaseInUse(App& app) {
    MainForm& f = app.frmMain;
    if (f.optUsePermDb.value) MarkInList(f.lbDatabaseList, f.Datapath.text);
}

std::string TempDatabasePath(const App& app) { return app.Folder("database") + "/temp.mdb"; }

std::string DatabaseSizeText(std::uintmax_t bytes) {
    std::string text = FormatFixed(static_cast<double>(bytes) / 1048576.0, 2);
    if (StartsWith(text, "0.")) text.erase(0, 1);   // "##.00": no digit is required before the point
    return text;
}

void optUseTempDb_Click(App& app) {
    MainForm& f = app.frmMain;
    ShowPermanentControls(f, false);
    f.ExportToCSV.setEnabled(false);
    f.IncludeHeaders.setVisible(true);
    f.IncludeHeaders.setEnabled(false);
    f.KeepTemp.setVisible(true);
    OfferCompile(app, true);
    f.ExtraTables.setEnabled(true);
    f.Datapath.setText(TempDatabasePath(app));
}

void optUsePermDb_Click(App& app) {
    MainForm& f = app.frmMain;
    ShowPermanentControls(f, true);
    f.ExportToCSV.setVisible(true);
    f.IncludeHeaders.setVisible(true);
    f.KeepTemp.setVisible(false);
    FileList& list = f.lbDatabaseList;
    if (list.fileName().empty()) {
        f.GoButton.setEnabled(false);
        f.btnAutoMerge.setEnabled(false);
    } else if (!list.path.empty()) {
        // Back from temporary mode: the selected entry is the database again, also in a folder other than the
        // temporary database's (pointing the list at that folder would drop the selection).
        f.Datapath.setText(WithSlash(list.path) + list.fileName());
    }
    lbDatabaseList_Click(app);
}

void lbDatabaseList_Click(App& app) {
    MainForm& f = app.frmMain;
    const bool gone = SelectedFileGone(app);
    ReadingDatabase reading(f);
    ShowFigures(app, [&] {
        if (!gone) ChooseSelectedFile(app);
        ReadCurrentDatabase(app, false);
    });
    MarkDatabaseInUse(app);
}

void RefreshDatabaseTab(App& app, bool forgetGone) {
    MainForm& f = app.frmMain;
    if (!f.optUsePermDb.value) return;
    ReadingDatabase reading(f);
    ShowFigures(app, [&] { ReadCurrentDatabase(app, forgetGone); });
    MarkDatabaseInUse(app);
}

void ReportNoDatabaseChosen(App& app) {
    const std::string& path = app.frmMain.Datapath.text;
    const std::string what = path.empty() ? "Empty database name" : "The database " + path + " was not found";
    ReportWhatToDo(app,
                   "Checking database : FAILED, no database chosen : create one (\"Create new\") or choose one in the "
                   "list on the Database tab, or choose \"Use a temporary database\" there",
                   what + "\r\nCreate a database (\"Create new\") or choose one in the list on the Database tab, or "
                          "choose \"Use a temporary database\" there.",
                   "");
}

void SelectDatabaseInList(App& app, const std::string& path) {
    FileList& list = app.frmMain.lbDatabaseList;
    const fs::path file(path);
    list.setPath(file.parent_path().string() + "/");
    const int position = ListPosition(list, file.filename().string());
    if (position >= 0) list.setListIndex(position);
}

std::string DatabaseListFolder(const std::string& appPath, const std::string& datapath) {
    if (datapath.empty()) return appPath + "/database";
    size_t slash = datapath.rfind('/');
    if (EndsWith(datapath, ".mdb") && slash != std::string::npos) return datapath.substr(0, slash + 1);
    return datapath;
}

void ShowProfileDatabase(App& app) {
    MainForm& f = app.frmMain;
    f.lbDatabaseList.setPath(DatabaseListFolder(app.AppPath, f.Datapath.text));
    MarkDatabaseInUse(app);
    // As on a start: the database read decides whether kills and actions can be collected; none read, they can.
    f.ExtraTables.setEnabled(true);
    OptionButton& mode = f.optUsePermDb.value ? f.optUsePermDb : f.optUseTempDb;
    if (mode.Click) mode.Click();
}

void ForgetDatabaseSelection(App& app) { MarkInList(app.frmMain.lbDatabaseList, ""); }

void WireDatabaseModeHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.optUseTempDb.Click = [&app] { optUseTempDb_Click(app); };
    f.optUsePermDb.Click = [&app] { optUsePermDb_Click(app); };
    f.lbDatabaseList.Click = [&app] { lbDatabaseList_Click(app); };
}

} // namespace hm
