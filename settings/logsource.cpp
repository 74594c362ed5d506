// Log source and output destination: the option pairs, the two path boxes and the local lists.
#include "settings/logsource.h"

#include <filesystem>
#include <system_error>

#include "base/core.h"
#include "remote/ftpbrowse.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

bool IsFolder(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// A folder with its final "/".
std::string WithSlash(const std::string& folder) { return EndsWith(folder, "/") ? folder : folder + "/"; }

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

void UseFramePair(Frame& on, Frame& off) {
    on.setEnabled(true);
    off.setEnabled(false);
}

std::string FolderListPath(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void LogToLocaL_Click(App& app) {
    MainForm& f = app.frmMain;
    f.LogDirList.clear();
    f.LogFileList.clear();
    f.AllLogFiles.setText("");
    CloseBrowser(app, f.Logconnect, ToggleLogBrowse);
    f.Logconnect.setEnabled(false);
    Loglist_Click(app);
    UseFramePair(f.locallog, f.remotelog);
}

void LogToRemote_Click(App& app) {
    MainForm& f = app.frmMain;
    f.Logconnect.setEnabled(true);
    f.AllLogFiles.setText("");
    for (int i = 0; i < f.Loglist.count(); ++i) f.Loglist.setChecked(i, false);
    UseFramePair(f.remotelog, f.locallog);
}

void OutStatToLocal_Click(App& app) {
    MainForm& f = app.frmMain;
    f.Output_Path.setText(WithSlash(f.lbOutToLocalDir.path));
    f.Outconnect.setCaption("Disconnect");
    f.Outconnect.setEnabled(false);
    ToggleOutputBrowse(app);
    UseFramePair(f.FrameLocalOutput, f.FrameRemoteOutput);
}

void OutStatToRemote_Click(App& app) {
    MainForm& f = app.frmMain;
    f.Outconnect.setCaption("Browse FTP");
    f.Outconnect.setEnabled(true);
    UseFramePair(f.FrameRemoteOutput, f.FrameLocalOutput);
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
    DirList& dir = f.lbLocalLogFileDir;
    if (f.AllLogFiles.tag != kChangingTag) {
        dir.setTag(kChangingTag);
        f.AllLogFiles.setText(dir.path);
    }
    f.lbLocalLogFileList.setPath(dir.path);
    f.Loglist.clear();
    f.Loglist.addItems(f.lbLocalLogFileList.items);
    dir.setTag("");
}

void lbLocalLogFileDrv_Change(App& app) { FollowDrive(app.frmMain.lbLocalLogFileDrv, app.frmMain.lbLocalLogFileDir); }
void lbOutToLocalDrv_Change(App& app) { FollowDrive(app.frmMain.lbOutToLocalDrv, app.frmMain.lbOutToLocalDir); }

void lbOutToLocalDir_change(App& app) {
    MainForm& f = app.frmMain;
    if (f.Output_Path.tag == kLoadingBadPathTag) return;
    f.Output_Path.setText(WithSlash(f.lbOutToLocalDir.path));
}

void Loglist_Click(App& app) {
    MainForm& f = app.frmMain;
    TextBox& list = f.AllLogFiles;
    list.setText("");
    const std::string& folder = f.lbLocalLogFileDir.path;
    for (int i = 0; i < f.Loglist.count(); ++i) {
        if (!f.Loglist.isChecked(i)) continue;
        // A root ("/") already ends with its separator.
        const std::string sep = EndsWith(folder, "/") || EndsWith(list.text, "/") ? "" : "/";
        list.setText(folder + sep + f.Loglist.items[i] + ";" + list.text);
        list.selStart = list.text.size();
        list.changed();
    }
}

void Loglist_DblClick(App& app) {
    MainForm& f = app.frmMain;
    f.AllLogFiles.setText("");
    const bool tick = !f.Loglist.isChecked(0);
    for (int i = 0; i < f.Loglist.count(); ++i) f.Loglist.setChecked(i, tick);
    f.Loglist.changed();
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
