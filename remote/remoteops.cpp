// The remote operations the Compile job, the log acquisition and Re-run call.
#include "remote/remoteops.h"

#include "base/console.h"
#include "base/core.h"
#include "pages/frame.h"

namespace hm {

struct FtpSession {};

void FtpSessionCloser::operator()(FtpSession* session) const { delete session; }

namespace {

constexpr const char* kNotAvailable = "Remote transfer is not available in this build";
constexpr const char* kConsoleNotAvailable = "The game server console is not available in this build";

void Report(App& app, const std::string& line) {
    WriteConsole(app, line);
    AppendWarning(app, line);
}

// A text that goes into a console command must not end the command or start another one.
bool SafeForConsoleCommand(const std::string& text) {
    return text.find_first_of(";\"\r\n") == std::string::npos;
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

bool SendServerCommand(App& app, const std::string& command) {
    (void)command;
    WriteConsole(app, "Connecting to server");
    Report(app, kConsoleNotAvailable);
    WriteConsole(app, "Game Server is offline");
    return false;
}

bool SwitchLogToTemp(App& app) {
    auto send = [&app](const std::string& command) { return SendServerCommand(app, command); };
    WriteConsole(app, "Switching log");
    if (!send("say ^6Hollowmere ^2is updating your statistics")) return false;
    WriteConsole(app, "Sending restart message");
    if (!send("say ^2The server is restarting your map to get logs")) return false;
    app.host.DoEvents();
    if (!send("say " + app.frmMain.ServerMessage.text)) return false;
    WriteConsole(app, "Switching log");
    app.host.DoEvents();
    if (!send("set g_log temp.log")) return false;
    WriteConsole(app, "Restarting map");
    if (!send("map_restart")) return false;
    WriteConsole(app, "Switched log : OK");
    return true;
}

bool SwitchLogBack(App& app, const std::string& logName) {
    auto send = [&app](const std::string& command) { return SendServerCommand(app, command); };
    WriteConsole(app, "Switching log");
    if (!SafeForConsoleCommand(logName)) {
        Report(app, "The log name cannot be sent to the game server: " + logName);
        return false;
    }
    if (!send("say ^6Hollowmere ^2is switching logs back")) return false;
    app.host.DoEvents();
    if (!send("set g_log " + logName)) return false;
    WriteConsole(app, "Sending restart message");
    if (!send(std::string("say ^2Stats succesfully updated by ^6Hollowmere    ^2(") + kMakerWebAddress + ")"))
        return false;
    if (!send("say " + app.frmMain.ServerMessage.text)) return false;
    WriteConsole(app, "Restarting map");
    if (!send("say ^2The server is restarting your map to get logs")) return false;
    if (!send("map_restart")) return false;
    WriteConsole(app, "Switched log : OK");
    return true;
}

bool UploadStatFiles(App& app) {
    WriteConsole(app, "Connected to FTP Server");
    Report(app, kNotAvailable);
    WriteConsole(app, "Fail to connect FTP Server " + std::to_string(kRemoteNotAvailableCode));
    Zero_Bar(app);
    return false;
}

} // namespace hm
