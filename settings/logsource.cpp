// Log source and output destination: the option pairs, the two path boxes and the local lists.
#include "settings/logsource.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "base/loglist.h"
#include "remote/ftpbrowse.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

bool IsFolder(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The first entry of a log file list (the text before its first ";").
std::string FirstEntry(const std::string& list) { return list.substr(0, list.find(';')); }

// Points a folder list at a folder unless it shows it already (then no change is raised).
void PointFolderList(DirList& list, const std::string& folder) {
    const std::string shown = FolderListPath(folder);
    if (FolderListPath(list.path) != shown) list.setPath(shown);
}

// A drive chosen: the folder list goes to that drive, unless it already shows a folder of it (the drive's
// current folder). A drive that is not there leaves the list as it was.
void FollowDrive(DriveList& drive, DirList& folders) {
    std::vector<std::string> drives = drive.drives();
    drives.push_back(drive.drive);
    if (DriveOf(drives, folders.path) == drive.drive) return;
    if (IsFolder(drive.drive)) folders.setPath(drive.drive);
}

// Whether an entry of the list names the log `name` of the folder shown.
bool NamedByList(const std::vector<std::string>& entries, const std::string& folder, const std::string& name) {
    for (const std::string& e : entries)
        if (LogEntryNames(e, folder, name)) return true;
    return false;
}

// The entries of the log file list as the window edits them (an empty list has none).
std::vector<std::string> ListedEntries(const TextBox& list) {
    return list.text.empty() ? std::vector<std::string>{} : LogEntries(list.text);
}

// Closes a remote browser: its button reads "Disconnect", so that the toggle closes rather than opens.
void CloseBrowser(App& app, Button& button, void (*toggle)(App&)) {
    button.setCaption("Disconnect");
    toggle(app);
}

} // namespace

std::string DriveOf(const std::vector<std::string>& drives, const std::string& folder) {
    std::string best = "/";
    for (const std::string& d : drives) {
        if (d.size() <= best.size()) continue;
        if (folder == d || (StartsWith(folder, d) && (d.back() == '/' || folder[d.size()] == '/'))) best = d;
    }
    return best;
}

std::string FolderListPath(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string CurrentFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string("/") : p.string();
}

namespace {
// The log source changed: the list of the source left is kept, and the list kept for the source chosen (none
// until it was left once) becomes the log file list again.
void SwapKeptLogList(MainForm& f) {
    std::string chosen = std::move(f.keptLogFiles);
    f.keptLogFiles = f.AllLogFiles.text;
    f.AllLogFiles.setText(chosen);
}
} // namespace

void LogToLocaL_Click(App& app) {
    MainForm& f = app.frmMain;
    f.LogDirList.clear();
    f.LogFileList.clear();
    SwapKeptLogList(f);
    CloseBrowser(app, f.Logconnect, ToggleLogBrowse);
    f.Logconnect.setEnabled(false);
    Loglist_Click(app);
    EnableSourceFrames(app);
}

void LogToRemote_Click(App& app) {
    MainForm& f = app.frmMain;
    f.Logconnect.setEnabled(true);
    SwapKeptLogList(f);
    for (int i = 0; i < f.Loglist.count(); ++i) f.Loglist.setChecked(i, false);
    EnableSourceFrames(app);
}

void OutStatToLocal_Click(App& app) {
    MainForm& f = app.frmMain;
    if (IsFolder(f.lbOutToLocalDir.path)) {
        f.Output_Path.setText(WithSlash(f.lbOutToLocalDir.path));
    } else {
        // No local folder was chosen: the list shows one to browse from, and the output folder waits for a choice
        // rather than becoming that folder (or the root).
        f.Output_Path.setText("");
        f.Output_Path.setTag(kLoadingBadPathTag);
        f.lbOutToLocalDir.setPath(CurrentFolder());
        f.Output_Path.setTag("");
        f.lbOutToLocalDrv.setDrive(DriveOf(f.lbOutToLocalDrv.drives(), f.lbOutToLocalDir.path));
    }
    f.Outconnect.setCaption("Disconnect");
    f.Outconnect.setEnabled(false);
    ToggleOutputBrowse(app);
    EnableSourceFrames(app);
}

void OutStatToRemote_Click(App& app) {
    MainForm& f = app.frmMain;
    f.Outconnect.setCaption("Browse FTP");
    f.Outconnect.setEnabled(true);
    EnableSourceFrames(app);
    f.Output_Path.setText(WithSlash(f.RemoteOutputPath.text));
}

void AllLogFiles_Change(App& app) {
    MainForm& f = app.frmMain;
    TextBox& list = f.AllLogFiles;
    if (f.lbLocalLogFileDir.tag != kChangingTag) {
        list.setTag(kChangingTag);
        if (f.LogToRemote.value) {
            const std::string trimmed = Trim(list.text);
            if (trimmed.empty()) {
                f.remotelogpath.setText(list.text);
            } else {
                const std::string first = FirstEntry(trimmed);
                const size_t slash = first.rfind('/');
                if (slash != std::string::npos) f.remotelogpath.setText(first.substr(0, slash + 1));
            }
        } else if (!list.text.empty()) {
            const std::string first = FirstEntry(list.text);
            const size_t slash = first.rfind('/');
            // An entry without a folder leaves the folder list where it is.
            if (slash != std::string::npos && IsFolder(first.substr(0, slash + 1)))
                PointFolderList(f.lbLocalLogFileDir, first.substr(0, slash + 1));
        }
    }
    list.setTag("");
    ShowLogListTicks(app);
}

void Output_Path_Change(App& app) {
    MainForm& f = app.frmMain;
    if (f.OutStatToRemote.value) f.RemoteOutputPath.setText(f.Output_Path.text);
}

void Output_Path_Validate(App& app) {
    MainForm& f = app.frmMain;
    if (!f.OutStatToLocal.value) return;
    // Local paths are native: "/" is already the separator, so the text is checked as typed.
    const std::string folder = f.Output_Path.text;
    if (!IsFolder(folder)) return;
    PointFolderList(f.lbOutToLocalDir, folder);
    f.lbOutToLocalDrv.setDrive(DriveOf(f.lbOutToLocalDrv.drives(), FolderListPath(folder)));
}

void lbLocalLogFileDir_Change(App& app) {
    MainForm& f = app.frmMain;
    // Browsing leaves the log file list as it is: the folder's logs show ticked where the list names them.
    f.lbLocalLogFileList.setPath(f.lbLocalLogFileDir.path);
    f.Loglist.clear();
    f.Loglist.addItems(f.lbLocalLogFileList.items);
    ShowLogListTicks(app);
}

void RefreshLocalLists(App& app) {
    MainForm& f = app.frmMain;
    f.lbLocalLogFileList.setPath(f.lbLocalLogFileDir.path);
    if (f.Loglist.items != f.lbLocalLogFileList.items) {
        const int selected = f.Loglist.listIndex;
        const std::string name = selected >= 0 && selected < f.Loglist.count() ? f.Loglist.items[selected] : "";
        f.Loglist.clear();
        f.Loglist.addItems(f.lbLocalLogFileList.items);
        // The log that was selected stays selected where it still is (no click: nothing is ticked by it).
        const auto it = std::find(f.Loglist.items.begin(), f.Loglist.items.end(), name);
        if (!name.empty() && it != f.Loglist.items.end()) {
            f.Loglist.listIndex = static_cast<int>(it - f.Loglist.items.begin());
            f.Loglist.changed();
        }
    }
    ShowLogListTicks(app);
    f.lbLocalLogFileDir.refresh();
    f.lbOutToLocalDir.refresh();
}

void lbLocalLogFileDrv_Change(App& app) { FollowDrive(app.frmMain.lbLocalLogFileDrv, app.frmMain.lbLocalLogFileDir); }
void lbOutToLocalDrv_Change(App& app) { FollowDrive(app.frmMain.lbOutToLocalDrv, app.frmMain.lbOutToLocalDir); }

void lbOutToLocalDir_change(App& app) {
    MainForm& f = app.frmMain;
    if (f.Output_Path.tag == kLoadingBadPathTag) return;
    f.Output_Path.setText(WithSlash(f.lbOutToLocalDir.path));
}

void ShowLogListTicks(App& app) {
    MainForm& f = app.frmMain;
    ListBox& logs = f.Loglist;
    std::vector<bool> ticks(static_cast<size_t>(logs.count()), false);
    if (!f.LogToRemote.value) {
        const std::vector<std::string> entries = ListedEntries(f.AllLogFiles);
        for (int i = 0; i < logs.count(); ++i)
            ticks[static_cast<size_t>(i)] = NamedByList(entries, f.lbLocalLogFileDir.path, logs.items[i]);
    }
    logs.showChecked(ticks);
}

void Loglist_Click(App& app) {
    MainForm& f = app.frmMain;
    if (f.LogToRemote.value) return;   // the list holds remote logs: local ticks do not touch it
    const std::string& folder = f.lbLocalLogFileDir.path;
    std::vector<std::string> entries = ListedEntries(f.AllLogFiles);
    bool edited = false;
    for (int i = 0; i < f.Loglist.count(); ++i) {
        const std::string& name = f.Loglist.items[i];
        const bool named = NamedByList(entries, folder, name);
        if (f.Loglist.isChecked(i) && !named) {
            if (name.find(';') != std::string::npos) {
                // The list separates its entries by ";": such a log cannot be named in it, and its tick goes.
                WriteConsole(app, "The log " + name + " cannot be added to the log list : its name holds a \";\"");
                continue;
            }
            entries.push_back(JoinPath(folder, name));
            edited = true;
        } else if (!f.Loglist.isChecked(i) && named) {
            // The entries naming this log go; one with wildcards stays, and with it the tick.
            edited |= std::erase_if(entries, [&](const std::string& e) {
                return IsNamedLogEntry(e) && LogEntryNames(e, folder, name);
            }) > 0;
        }
    }
    if (!edited) {
        ShowLogListTicks(app);
        return;
    }
    // The folder list stays on the folder whose ticks these are, whatever folder the list's first entry names.
    DirList& dir = f.lbLocalLogFileDir;
    dir.setTag(kChangingTag);
    f.AllLogFiles.setText(LogListText(entries));
    dir.setTag("");
    f.AllLogFiles.selStart = f.AllLogFiles.text.size();
    f.AllLogFiles.changed();
}

void Loglist_DblClick(App& app) {
    ListBox& logs = app.frmMain.Loglist;
    // Every tick at once, then the list follows them in one step (one tick at a time, each going over every log
    // and entry, a folder of 600 logs took 9 s).
    logs.showChecked(std::vector<bool>(static_cast<size_t>(logs.count()), !logs.isChecked(0)));
    Loglist_Click(app);
    app.host.DoEvents();
}

void WireLogSourceHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.LogToLocaL.Click = [&app] { LogToLocaL_Click(app); };
    f.LogToRemote.Click = [&app] { LogToRemote_Click(app); };
    f.OutStatToLocal.Click = [&app] { OutStatToLocal_Click(app); };
    f.OutStatToRemote.Click = [&app] { OutStatToRemote_Click(app); };
    f.AllLogFiles.Change = [&app] { AllLogFiles_Change(app); };
    f.Output_Path.Change = [&app] { Output_Path_Change(app); };
    f.Output_Path.Validate = [&app] { Output_Path_Validate(app); };
    f.lbLocalLogFileDir.Change = [&app] { lbLocalLogFileDir_Change(app); };
    f.lbLocalLogFileDrv.Change = [&app] { lbLocalLogFileDrv_Change(app); };
    f.lbOutToLocalDir.Change = [&app] { lbOutToLocalDir_change(app); };
    f.lbOutToLocalDrv.Change = [&app] { lbOutToLocalDrv_Change(app); };
    f.Loglist.Click = [&app] { Loglist_Click(app); };
    f.Loglist.DblClick = [&app] { Loglist_DblClick(app); };
}

} // namespace hm
