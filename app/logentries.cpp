// The log entries: the files each reaches, locally or on the FTP server, and the entries that reach none.
#include "app/logentries.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/compile.h"
#include "base/console.h"
#include "base/core.h"
#include "remote/ftpbrowse.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// A folder as the lines name it: as the entry gives it, with where it is when it is relative (`absolute`).
std::string ShownFolder(const std::string& folder, const std::string& absolute) {
    if (!folder.empty() && folder[0] == '/') return folder;
    return folder.empty() ? absolute : folder + " (" + absolute + ")";
}

// Says on the console that an entry whose folder is there matches no log now (its logs were deleted once counted,
// or the server has not written one yet).
void SayNoLogMatches(App& app, const std::string& entry, const std::string& shownFolder) {
    if (!entry.empty()) WriteConsole(app, "The log entry " + entry + " matches no log file in " + shownFolder);
}

// Says that an entry reaches no file because its folder cannot be had (`why`); the job then ends with status 1.
void SayFolderNotThere(App& app, const std::string& entry, const std::string& why) {
    ReportLine(app, "The log entry " + entry + " reaches no file : its folder " + why);
    NoteJobFailure(app);
}

// Whether an entry names a folder and no file (it ends with "/": the log's name or a pattern was left out).
bool NamesNoFile(const std::string& entry) { return EndsWith(entry, "/"); }

// Whether an entry's file part, without a wildcard, is the name of a folder (`isFolder`): the folder was written
// without its final "/" and the log's name or pattern was left out all the same.
bool NamesAFolder(const std::string& entry, const std::function<bool(const std::string&)>& isFolder) {
    const size_t slash = entry.rfind('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    return !name.empty() && name.find_first_of("*?") == std::string::npos && name != "." && name != ".." &&
           isFolder(name);
}

// Says that an entry names a folder and no file, and what to write instead; the job then ends with status 1 (the
// entry would otherwise reach nothing at every run without anyone seeing why).
void SayNoFilePart(App& app, const std::string& entry) {
    const std::string folder = NamesNoFile(entry) ? entry : entry + "/";
    ReportLine(app, "The log entry " + entry + " names a folder and no file : write the log's name after the folder (" +
                        folder + "games_mp.log) or a pattern (" + folder + "*.log)");
    NoteJobFailure(app);
}

} // namespace

LocalLogFiles FindLocalLogFiles(const std::string& entry) {
    LocalLogFiles r;
    const size_t slash = entry.rfind('/');
    r.folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? entry : entry.substr(slash + 1);
    const std::string folder = r.folder.empty() ? std::string(".") : r.folder;
    if (!pattern.empty()) {   // a bare folder names no file
        std::vector<std::string> names = GetFiles(folder, pattern);
        for (size_t i = 1; i < names.size(); ++i)
            if (names[i][0] != '.') r.names.push_back(std::move(names[i]));
        std::sort(r.names.begin(), r.names.end());
    }
    if (r.names.empty()) {
        // Nothing listed: whether the folder is there, and can be read.
        std::error_code ec;
        fs::directory_iterator probe(folder, ec);
        r.missing = ec == std::errc::no_such_file_or_directory;
        if (ec && !r.missing) r.error = ec.message();
    }
    return r;
}

LocalLogFiles ListLocalLogFiles(App& app, const std::string& entry) {
    LocalLogFiles files = FindLocalLogFiles(entry);
    if (!files.names.empty()) return files;
    if (NamesNoFile(entry) ||
        NamesAFolder(entry, [&](const std::string&) { std::error_code ec; return fs::is_directory(entry, ec); })) {
        SayNoFilePart(app, entry);
        return files;
    }
    const std::string shown = ShownFolder(
        files.folder, fs::absolute(files.folder.empty() ? "." : files.folder).lexically_normal().string());
    if (files.missing) {
        SayFolderNotThere(app, entry, shown + " does not exist");
    } else if (!files.error.empty()) {
        ReportLine(app, "The log folder " + files.folder + " cannot be read, its logs are skipped : " + files.error);
        NoteJobFailure(app);
    } else {
        SayNoLogMatches(app, entry, shown);
    }
    return files;
}

std::string RemoteLogFolder(const App& app, const std::string& entry) {
    const size_t slash = entry.rfind('/');
    if (slash == std::string::npos) return app.frmMain.remotelogpath.text;
    return entry.substr(0, slash + 1);
}

bool ListRemoteLogFiles(App& app, FtpSession& session, const std::string& entry, std::vector<FtpEntry>& files) {
    files.clear();
    if (NamesNoFile(entry)) {
        SayNoFilePart(app, entry);
        return true;
    }
    const std::string folder = RemoteLogFolder(app, entry);
    std::string absolute = session.AbsolutePath(folder);
    if (!EndsWith(absolute, "/")) absolute += "/";
    const std::string shown = ShownFolder(folder, absolute);
    const auto failed = [&](const std::string& context) {
        ReportInternetError(app, session.LastError(), context, &session);
        WriteConsole(app, "Failed to get dir of " + entry + " from ftp server (ftpEnumDirectory)");
        return false;
    };
    if (!folder.empty()) {
        // The server is asked into the folder and back: a listing of a folder that is not there is empty on some
        // servers, refused on others.
        const std::string back = session.CurrentDir();
        if (!session.ChangeDir(folder)) {
            if (session.LastError() != kFtpServerError) return failed("Change directory");
            SayFolderNotThere(app, entry,
                              shown + " cannot be opened on the ftp server (" +
                                  std::to_string(session.LastReplyCode()) + " " + session.LastReplyText() + ")");
            return true;
        }
        if (!session.ChangeDir(back)) return failed("Change directory");
    }
    std::vector<std::string> folders;
    int fileCount = 0, folderCount = 0;
    if (!ftpEnumDirectory(app, entry, session, folders, files, fileCount, folderCount)) {
        WriteConsole(app, "Failed to get dir of " + entry + " from ftp server (ftpEnumDirectory)");
        return false;
    }
    if (files.empty()) {
        if (NamesAFolder(entry, [&](const std::string& name) {
                return std::find(folders.begin(), folders.end(), name) != folders.end();
            })) {
            SayNoFilePart(app, entry);
        } else {
            SayNoLogMatches(app, entry, shown);
        }
    }
    return true;
}

} // namespace hm
