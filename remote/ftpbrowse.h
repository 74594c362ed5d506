// The FTP side of the main window: the settings of the two sites, the failure report every FTP user calls, the
// remote folder listing, and the two browsers (log site and output site) with their buttons and lists. The
// browsers keep their sessions open between clicks until the button is pressed again or a Compile job starts.
#pragma once
#include <string>
#include <vector>

#include "remote/ftpsession.h"

namespace hm {

struct App;

// The port of a port box: the whole number its first five characters begin with (empty: 0, the default port).
int FtpPortOf(const std::string& portText);
// The log site (logserver, DownloadPort, loglogin, logpass, UseActiveOnLog) and the output site (outputserver,
// UploadPort, outputlogin, outputpass, UseActiveOnOutput), with the program's FTP time-out.
FtpSite LogSite(const App& app);
FtpSite OutputSite(const App& app);

// The two FTP sites of the main window.
enum class FtpSiteRole { Logs, Pages };
// Whether the site has a server to connect to. A server box left empty (or blank) is not sent to the network: the
// line says what is missing and where to set it ("No FTP server is set for the logs : type its address into
// "Server :" in "Remote log file" on the Log File tab"), on the console and in the warnings, and in a box for a
// person's own click; false.
bool FtpServerIsSet(App& app, FtpSiteRole role);

// Writes the warnings line context + " " + code and shows (ShowMessage, OK only, empty title) for code 12003
// context + " Extd Err: " + the server's last reply (number, blank, text) on the session, else context + CR +
// "Error connecting Err.LastDllError : " + the session's last error (the code when there is no session).
void ReportInternetError(App& app, long code, const std::string& context, const FtpSession* session = nullptr);

// Lists the entries matching search on the session: folders ("." skipped when it comes first, ".." skipped after
// the first entry, ".." put first unless the current folder is the root) and the files whose name contains
// ".log" (exact case), but for the logs the program moved aside (IsMovedLogName), each file once (names given
// with a path, such as "./x.log" and "../x.log", are the file of the folder listed, "x.log"). With CDFirst
// ticked, a search the server refuses is tried again from remotelogpath with its last part. True also when
// nothing matched; false after a failure reported through ReportInternetError, or for a listing that cannot be
// read in any form (kFtpUnreadableListing) the warnings line and message "The listing of the folder <folder> on the
// ftp server failed : the server's answer cannot be read in any form".
bool ftpEnumDirectory(App& app, const std::string& search, FtpSession& session, std::vector<std::string>& folders,
                      std::vector<FtpEntry>& files, int& fileCount, int& folderCount);
// The same with the files' names alone.
bool ftpEnumDirectory(App& app, const std::string& search, FtpSession& session, std::vector<std::string>& folders,
                      std::vector<std::string>& files, int& fileCount, int& folderCount);

// The browse buttons: with the idle caption ("Browse for log" / "Browse FTP") connect and list, with any other
// caption close the session, restore the idle caption and clear the two lists.
void ToggleLogBrowse(App& app);
void ToggleOutputBrowse(App& app);
// The button presses: the toggle inside the window lock.
void Logconnect_Click(App& app);
void Outconnect_Click(App& app);
// A folder clicked in a browser: move there and list it.
void LogDirList_Click(App& app);
void OutDirList_Click(App& app);
// A log clicked in the log browser, named with the browser's current folder: the first one since the browser
// connected starts AllLogFiles afresh, later ones are appended, each once.
void LogFileList_Click(App& app);

// The sessions of the two browsers.
FtpSession& LogBrowseSession(App& app);
FtpSession& OutputBrowseSession(App& app);

} // namespace hm
