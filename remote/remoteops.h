// The remote operations the Compile job, the log acquisition and Re-run call: the FTP error report, the two FTP
// browse toggles, FTP sessions (open and connect, folder listing, download, deletion) and the FTP upload of the
// pages. (The game server's console is remote/servercommands.h.)
//
// This build has no FTP client yet: every operation that needs one says so on the console and in the warnings log
// and returns failure, so that a job set up for FTP stops visibly instead of pretending to have worked.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace hm {

struct App;

// An open, connected FTP session; closed when its handle is released.
struct FtpSession;
struct FtpSessionCloser {
    void operator()(FtpSession* session) const;
};
using FtpSessionHandle = std::unique_ptr<FtpSession, FtpSessionCloser>;

// The system error code the operations give while this build has no FTP client.
inline constexpr long kRemoteNotAvailableCode = 38;   // "function not implemented"

// Writes the warnings line context + " " + code, then shows (through ShowMessage, OK only, empty title) the
// message context + " Extd Err: " + the server's last reply for code 12003, else context + CR +
// "Error connecting Err.LastDllError : " + code.
void ReportInternetError(App& app, long code, const std::string& context);

// The output-side browse button Outconnect: with a caption other than "Browse FTP" closes the browse session,
// sets the caption to "Browse FTP" and clears OutDirList and OutFileList; with "Browse FTP" opens a session.
void ToggleOutputBrowse(App& app);
// The same for the log side: Logconnect, "Browse for log", LogDirList and LogFileList.
void ToggleLogBrowse(App& app);

// Opens an FTP session and connects it to server:port with the login (passive transfers unless passive is false).
// On failure returns an empty handle, with failedCall "InternetOpen" or "InternetConnect" and the error code.
FtpSessionHandle FtpOpenSession(App& app, const std::string& server, int port, const std::string& login,
                                const std::string& password, bool passive, std::string& failedCall, long& errorCode);
// Downloads a remote file to a local file (replacing it), binary. False with the error code on failure.
bool FtpGetFile(App& app, FtpSession& session, const std::string& remote, const std::string& local, long& errorCode);
// Deletes a remote file. False with the error code on failure.
bool FtpDeleteFile(App& app, FtpSession& session, const std::string& remote, long& errorCode);

// Lists the remote entries matching search: folders ("." and ".." left out, ".." first unless the current folder
// is "/") and the names of the other entries that contain ".log" (exact comparison). False after reporting the
// failure through ReportInternetError.
bool ftpEnumDirectory(App& app, const std::string& search, FtpSession& session, std::vector<std::string>& folders,
                      std::vector<std::string>& files, int& fileCount, int& folderCount);

// Publishes the files of temp by FTP to outputserver under Output_Path; each uploaded file leaves temp. True when
// every file was uploaded (the files that were not stay in temp).
bool UploadStatFiles(App& app);

} // namespace hm
