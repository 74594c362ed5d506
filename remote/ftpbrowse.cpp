// The FTP sites' settings, the FTP failure report, the remote folder listing and the two FTP browsers.
#include "remote/ftpbrowse.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "base/console.h"
#include "base/core.h"
#include "base/logmove.h"

namespace hm {

namespace {

constexpr const char* kLogIdle = "Browse for log";
constexpr const char* kOutputIdle = "Browse FTP";
constexpr const char* kDisconnect = "Disconnect";
constexpr int kMaxListed = 32767;   // names of each kind in one listing

struct BrowseSessions {
    FtpSession log, output;
    bool newLogList = false;   // the next log picked in the log browser starts the log file list afresh
};

BrowseSessions& Sessions(App& app) {
    if (!app.ftpBrowseSessions) app.ftpBrowseSessions = std::make_shared<BrowseSessions>();
    return *std::static_pointer_cast<BrowseSessions>(app.ftpBrowseSessions);
}

FtpSite SiteOf(const App& app, const TextBox& server, const TextBox& port, const TextBox& login,
               const TextBox& password, const CheckBox& active) {
    FtpSite site;
    site.server = server.text;
    site.port = FtpPortOf(port.text);
    site.login = login.text;
    site.password = password.text;
    site.active = active.ticked();
    site.timeoutSeconds = app.FtpTimeoutSeconds;
    site.stallSeconds = app.FtpStallSeconds;
    return site;
}

// One of the two browsers.
struct Browser {
    Button& button;
    const char* idle;
    ListBox& folders;
    ListBox& files;
    FtpSession& session;
};

Browser LogBrowser(App& app) {
    MainForm& f = app.frmMain;
    return {f.Logconnect, kLogIdle, f.LogDirList, f.LogFileList, Sessions(app).log};
}

Browser OutputBrowser(App& app) {
    MainForm& f = app.frmMain;
    return {f.Outconnect, kOutputIdle, f.OutDirList, f.OutFileList, Sessions(app).output};
}

// Closes the browser: session ended, idle caption, lists cleared.
void CloseBrowser(Browser& b) {
    b.session.Close();
    b.button.setCaption(b.idle);
    b.folders.clear();
    b.files.clear();
}

// Lists the browser's current folder into its two lists. False after a reported failure.
bool ListBrowser(App& app, Browser& b) {
    b.folders.clear();
    b.files.clear();
    std::vector<std::string> folders, files;
    int fileCount = 0, folderCount = 0;
    if (!ftpEnumDirectory(app, "*.*", b.session, folders, files, fileCount, folderCount)) return false;
    // Each list is filled in one step: the view then lays it out once, not once per name.
    b.folders.addItems(folders);
    b.files.addItems(files);
    return true;
}

// Opens the browser's session and connects it to its site; the failures are reported here. On a failure to
// open, the caption stays "Disconnect" with no session; on a failure to connect the browser is idle again.
enum class OpenResult { Opened, OpenFailed, ConnectFailed };
OpenResult OpenBrowser(App& app, Browser& b, const FtpSite& site) {
    b.button.setCaption(kDisconnect);
    if (!b.session.Open()) {
        ReportInternetError(app, b.session.LastError(), "InternetOpen", &b.session);
        return OpenResult::OpenFailed;
    }
    if (!b.session.Connect(site)) {
        ReportInternetError(app, b.session.LastError(), "InternetConnect", &b.session);
        CloseBrowser(b);
        return OpenResult::ConnectFailed;
    }
    return OpenResult::Opened;
}

// The clicked item of a list, or false when none is chosen.
bool ClickedItem(const ListBox& list, std::string& item) {
    if (list.listIndex < 0 || list.listIndex >= list.count()) return false;
    item = list.items[list.listIndex];
    return true;
}

// A folder clicked in a browser: true when the browser moved there and listed it; else it is closed.
bool EnterFolder(App& app, Browser& b) {
    std::string folder;
    if (!b.session.Connected() || !ClickedItem(b.folders, folder)) return false;
    if (!b.session.ChangeDir(folder)) {
        ReportInternetError(app, b.session.LastError(), "Change directory", &b.session);
        CloseBrowser(b);
        return false;
    }
    if (!ListBrowser(app, b)) {
        CloseBrowser(b);
        return false;
    }
    return true;
}

// The log file list stays as it is until a log is picked: the first log picked starts it afresh. A browse that
// picks nothing (closed again, or failed) leaves the list the profile holds; a failure only empties the folder,
// so that the next browse starts in the login folder.
void OpenLogBrowser(App& app) {
    if (!FtpServerIsSet(app, FtpSiteRole::Logs)) return;
    MainForm& f = app.frmMain;
    Browser b = LogBrowser(app);
    auto failureExit = [&] {
        CloseBrowser(b);
        f.remotelogpath.setText("");
    };
    switch (OpenBrowser(app, b, LogSite(app))) {
    case OpenResult::OpenFailed:
        f.remotelogpath.setText("");
        return;
    case OpenResult::ConnectFailed:
        return;
    case OpenResult::Opened:
        break;
    }
    Sessions(app).newLogList = true;
    const std::string start = f.remotelogpath.text;
    if (start != "/" && !start.empty() && !b.session.ChangeDir(start)) {
        ReportInternetError(app, b.session.LastError(), "Change directory", &b.session);
        failureExit();
        return;
    }
    const std::string current = b.session.CurrentDir();
    f.remotelogpath.setText(current == "/" ? "" : WithSlash(current));
    if (!ListBrowser(app, b)) {
        failureExit();
        return;
    }
    WriteConsole(app, "Connected to server");
}

void OpenOutputBrowser(App& app) {
    if (!FtpServerIsSet(app, FtpSiteRole::Pages)) return;
    MainForm& f = app.frmMain;
    Browser b = OutputBrowser(app);
    auto clearPaths = [&] {
        f.RemoteOutputPath.setText("");
        f.Output_Path.setText("");
    };
    switch (OpenBrowser(app, b, OutputSite(app))) {
    case OpenResult::OpenFailed:
        clearPaths();
        return;
    case OpenResult::ConnectFailed:
        return;
    case OpenResult::Opened:
        break;
    }
    const std::string start = f.RemoteOutputPath.text;
    if (start != "/" && start != "~/" && !start.empty() && !b.session.ChangeDir(start)) {
        ReportInternetError(app, b.session.LastError(), "Change directory", &b.session);
        CloseBrowser(b);
        clearPaths();
        return;
    }
    clearPaths();
    f.RemoteOutputPath.setText(WithSlash(b.session.CurrentDir()));
    if (!ListBrowser(app, b)) {
        CloseBrowser(b);
        clearPaths();
        return;
    }
    f.Output_Path.setText(f.RemoteOutputPath.text);
    WriteConsole(app, "Connected to server");
}

// A browse button: with its idle caption it connects, with any other it closes the browser.
void Toggle(App& app, Browser b, void (*open)(App&)) {
    if (b.button.caption != b.idle) {
        CloseBrowser(b);
        return;
    }
    open(app);
}

} // namespace

int FtpPortOf(const std::string& portText) {
    int port = 0;
    for (char c : Left(portText, 5)) {
        if (c < '0' || c > '9') break;
        port = port * 10 + (c - '0');
    }
    return port;
}

FtpSite LogSite(const App& app) {
    const MainForm& f = app.frmMain;
    return SiteOf(app, f.logserver, f.DownloadPort, f.loglogin, f.logpass, f.UseActiveOnLog);
}

FtpSite OutputSite(const App& app) {
    const MainForm& f = app.frmMain;
    return SiteOf(app, f.outputserver, f.UploadPort, f.outputlogin, f.outputpass, f.UseActiveOnOutput);
}

bool FtpServerIsSet(App& app, FtpSiteRole role) {
    const MainForm& f = app.frmMain;
    const bool logs = role == FtpSiteRole::Logs;
    if (!Trim((logs ? f.logserver : f.outputserver).text).empty()) return true;
    ReportWhatToDo(app, logs ? "No FTP server is set for the logs : type its address into \"Server :\" in \"Remote "
                               "log file\" on the Log File tab"
                             : "No FTP server is set for the pages : type its address into \"Server :\" in \"Remote "
                               "output\" on the Output Folder tab");
    return false;
}

void ReportInternetError(App& app, long code, const std::string& context, const FtpSession* session) {
    AppendWarning(app, context + " " + std::to_string(code));
    if (code == kFtpServerError) {
        const int number = session ? session->LastReplyCode() : 0;
        const std::string text = session ? session->LastReplyText() : std::string();
        ShowMessage(app, context + " Extd Err: " + std::to_string(number) + " " + text, vbOKOnly, "");
    } else {
        const long last = session ? session->LastError() : code;
        ShowMessage(app, context + "\r" + "Error connecting Err.LastDllError : " + std::to_string(last), vbOKOnly, "");
    }
}

namespace {

// A listing the server sent that holds no line in a form the program reads (nor in the machine-readable form):
// the folder and what failed, in words, as a warnings line and a message.
void ReportUnreadableListing(App& app, const FtpSession& session, const std::string& search) {
    const size_t slash = search.rfind('/');
    std::string folder = session.AbsolutePath(slash == std::string::npos ? std::string() : search.substr(0, slash + 1));
    if (folder.empty()) folder = session.CurrentDir();
    if (!EndsWith(folder, "/")) folder += "/";
    const std::string text = "The listing of the folder " + folder +
                             " on the ftp server failed : the server's answer cannot be read in any form";
    AppendWarning(app, text);
    ShowMessage(app, text, vbOKOnly, "");
}

} // namespace

bool ftpEnumDirectory(App& app, const std::string& search, FtpSession& session, std::vector<std::string>& folders,
                      std::vector<FtpEntry>& files, int& fileCount, int& folderCount) {
    const MainForm& f = app.frmMain;
    folders.clear();
    files.clear();
    std::vector<FtpEntry> entries;
    std::string searched = search;
    bool found = session.Find(searched, entries);
    long code = found ? 0 : session.LastError();
    if (code == kFtpServerError) {
        if (f.CDFirst.ticked()) {
            const size_t slash = search.rfind('/');
            searched = slash == std::string::npos ? search : search.substr(slash + 1);
            session.ChangeDir(f.remotelogpath.text);
            found = session.Find(searched, entries);
            code = found ? 0 : session.LastError();
        }
        if (code == kFtpServerError) {
            ReportInternetError(app, kFtpServerError, "FtpFindFirstFile", &session);
            return false;
        }
    }
    fileCount = 0;
    folderCount = 0;
    const std::string current = session.CurrentDir();
    if (!current.empty() && current != "/") folders.push_back("..");
    if (!found) {
        if (code == kFtpNoMoreFiles) {
            folderCount = static_cast<int>(folders.size());
            return true;
        }
        if (code == kFtpUnreadableListing) ReportUnreadableListing(app, session, searched);
        else ReportInternetError(app, code, "FtpGetCurrentDirectory", &session);
        return false;
    }
    std::unordered_set<std::string> listed;   // the file names taken so far: a file is listed once
    for (size_t i = 0; i < entries.size(); ++i) {
        FtpEntry& e = entries[i];
        if (i == 0 && e.name == ".") continue;
        if (e.folder) {
            if ((i == 0 || e.name != "..") && folders.size() < kMaxListed) folders.push_back(e.name);
        } else if (e.name.find(".log") != std::string::npos && !IsMovedLogName(e.name) &&
                   files.size() < kMaxListed && listed.insert(e.name).second) {
            // (A log the program moved aside before its deletion is its own, never a log of the list.)
            files.push_back(std::move(e));
        }
    }
    fileCount = static_cast<int>(files.size());
    folderCount = static_cast<int>(folders.size());
    return true;
}

bool ftpEnumDirectory(App& app, const std::string& search, FtpSession& session, std::vector<std::string>& folders,
                      std::vector<std::string>& files, int& fileCount, int& folderCount) {
    std::vector<FtpEntry> entries;
    const bool listed = ftpEnumDirectory(app, search, session, folders, entries, fileCount, folderCount);
    files.clear();
    files.reserve(entries.size());
    for (FtpEntry& e : entries) files.push_back(std::move(e.name));
    return listed;
}

void ToggleLogBrowse(App& app) { Toggle(app, LogBrowser(app), OpenLogBrowser); }

void ToggleOutputBrowse(App& app) { Toggle(app, OutputBrowser(app), OpenOutputBrowser); }

void Logconnect_Click(App& app) {
    EnableControls(app, false);
    ToggleLogBrowse(app);
    EnableControls(app, true);
}

void Outconnect_Click(App& app) {
    EnableControls(app, false);
    ToggleOutputBrowse(app);
    EnableControls(app, true);
}

void LogDirList_Click(App& app) {
    Browser b = LogBrowser(app);
    if (!EnterFolder(app, b)) return;
    app.frmMain.remotelogpath.setText(WithSlash(b.session.CurrentDir()));
}

void OutDirList_Click(App& app) {
    MainForm& f = app.frmMain;
    Browser b = OutputBrowser(app);
    if (!EnterFolder(app, b)) return;
    f.RemoteOutputPath.setText(WithSlash(b.session.CurrentDir()));
    f.Output_Path.setText(f.RemoteOutputPath.text);
}

void LogFileList_Click(App& app) {
    MainForm& f = app.frmMain;
    Browser b = LogBrowser(app);
    std::string name;
    if (!ClickedItem(b.files, name)) return;
    // The log is named with the folder the browser shows, and a log already in the list is not added again (it
    // would be read, counted and deleted twice).
    const std::string folder = b.session.Connected() ? WithSlash(b.session.CurrentDir()) : f.remotelogpath.text;
    const std::string entry = folder + name;
    std::string list = std::exchange(Sessions(app).newLogList, false) ? std::string() : f.AllLogFiles.text;
    for (const std::string& e : Split(list, ";"))
        if (e == entry) return;
    if (EndsWith(list, "/") && StartsWith(folder, "/")) list.pop_back();
    f.AllLogFiles.setText(list + entry + ";");
}

FtpSession& LogBrowseSession(App& app) { return Sessions(app).log; }
FtpSession& OutputBrowseSession(App& app) { return Sessions(app).output; }

} // namespace hm
