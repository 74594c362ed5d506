// The remote operations the Compile job, the log acquisition and Re-run call.
#include "remote/remoteops.h"

#include "base/console.h"
#include "base/core.h"

namespace hm {

struct FtpSession {};

void FtpSessionCloser::operator()(FtpSession* session) const { delete session; }

namespace {

constexpr const char* kNotAvailable = "Remote transfer is not available in this build";

void Report(App& app, const std::string& line) {
    WriteConsole(app, line);
    AppendWarning(app, line);
}

// A browse button: with a caption other than its idle one, the session is closed (none can be open in this build)
// and the button and its two lists go back to their idle state; with the idle caption a session would open.
void ToggleBrowse(App& app, Button& button, const char* idleCaption, ListBox& folders, ListBox& files) {
    if (button.caption != idleCaption) {
        button.setCaption(idleCaption);
        folders.clear();
        files.clear();
        return;
    }
    Report(app, kNotAvailable);
}

} // namespace

void ReportInternetError(App& app, long code, const std::string& context) {
    AppendWarning(app, context + " " + std::to_string(code));
    if (code == 12003) {
        // The server's last reply: none is kept while this build has no FTP client.
        ShowMessage(app, context + " Extd Err: 0 ", vbOKOnly, "");
    } else {
        ShowMessage(app, context + "\r" + "Error connecting Err.LastDllError : " + std::to_string(code), vbOKOnly, "");
    }
}

void ToggleOutputBrowse(App& app) {
    MainForm& f = app.frmMain;
    ToggleBrowse(app, f.Outconnect, "Browse FTP", f.OutDirList, f.OutFileList);
}

void ToggleLogBrowse(App& app) {
    MainForm& f = app.frmMain;
    ToggleBrowse(app, f.Logconnect, "Browse for log", f.LogDirList, f.LogFileList);
}

FtpSessionHandle FtpOpenSession(App& app, const std::string& server, int port, const std::string& login,
                                const std::string& password, bool passive, std::string& failedCall, long& errorCode) {
    (void)server, (void)port, (void)login, (void)password, (void)passive;
    Report(app, kNotAvailable);
    failedCall = "InternetOpen";
    errorCode = kRemoteNotAvailableCode;
    return FtpSessionHandle{};
}

bool FtpGetFile(App& app, FtpSession& session, const std::string& remote, const std::string& local, long& errorCode) {
    (void)session, (void)remote, (void)local;
    Report(app, kNotAvailable);
    errorCode = kRemoteNotAvailableCode;
    return false;
}

bool FtpDeleteFile(App& app, FtpSession& session, const std::string& remote, long& errorCode) {
    (void)session, (void)remote;
    Report(app, kNotAvailable);
    errorCode = kRemoteNotAvailableCode;
    return false;
}

bool ftpEnumDirectory(App& app, const std::string& search, FtpSession& session, std::vector<std::string>& folders,
                      std::vector<std::string>& files, int& fileCount, int& folderCount) {
    (void)search, (void)session;
    folders.clear();
    files.clear();
    fileCount = 0;
    folderCount = 0;
    Report(app, kNotAvailable);
    ReportInternetError(app, kRemoteNotAvailableCode, "FtpFindFirstFile");
    return false;
}

bool UploadStatFiles(App& app) {
    WriteConsole(app, "Connected to FTP Server");
    Report(app, kNotAvailable);
    WriteConsole(app, "Fail to connect FTP Server " + std::to_string(kRemoteNotAvailableCode));
    Zero_Bar(app);
    return false;
}

} // namespace hm
