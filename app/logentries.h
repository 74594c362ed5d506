// The entries of the log file list as the Compile job lists them: the local files an entry names, the remote folder
// and the remote log files of an FTP entry, and what the job says of an entry that reaches no file. A folder that is
// not there is a failure the admin sees (a profile set up with a wrong path would otherwise report success at every
// run); a folder that is there and holds no log matching the entry is normal once the program deleted what it
// counted.
#pragma once
#include <string>
#include <vector>

#include "remote/ftpsession.h"

namespace hm {

struct App;

// The local files an entry names: its folder part (up to and including its last "/", or nothing) and the names of
// the files there that match its last part (wildcards "*" and "?", without regard to case). Folders and hidden
// files (names beginning with ".") never match; the names are sorted. `missing`: the folder is not there; `error`:
// why a folder that is there could not be listed (empty otherwise).
struct LocalLogFiles {
    std::string folder;
    std::vector<std::string> names;
    bool missing = false;
    std::string error;
};
LocalLogFiles FindLocalLogFiles(const std::string& entry);

// FindLocalLogFiles, and what the entry came to when it reached no file: a folder that is not there ("The log entry
// <entry> reaches no file : its folder <folder> does not exist") or that cannot be read ("The log folder <folder>
// cannot be read, its logs are skipped : <reason>") on the console and in the warnings, the job then ending with
// status 1; a folder without a matching log on the console only. An entry that names a folder and no file (it ends
// with "/") reaches nothing: "The log entry <entry> names a folder and no file : write the log's name after the
// folder (...) or a pattern (...)", console and warnings, status 1.
LocalLogFiles ListLocalLogFiles(App& app, const std::string& entry);

// The remote folder of an FTP entry: the entry up to and including its last "/", else remotelogpath.
std::string RemoteLogFolder(const App& app, const std::string& entry);

// The remote log files of an FTP entry (ftpEnumDirectory), once the folder they are fetched from (RemoteLogFolder)
// is known to be there: a folder the server does not let the program into (its answer to CWD) gives "The log entry
// <entry> reaches no file : its folder <folder> cannot be opened on the ftp server (<reply>)", on the console and in
// the warnings, no file, and status 1; an entry that names a folder and no file is said as locally (status 1, no
// file); the other entries are read. A listing without a log is said on the console.
// False when the listing failed ("Failed to get dir of <entry> from ftp server (ftpEnumDirectory)", reported): the
// step ends. The session's current folder is left as it was.
[[nodiscard]] bool ListRemoteLogFiles(App& app, FtpSession& session, const std::string& entry,
                                      std::vector<FtpEntry>& files);

} // namespace hm
