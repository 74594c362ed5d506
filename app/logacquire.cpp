// Log acquisition.
#include "app/logacquire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/flushbehind.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "remote/ftpbrowse.h"
#include "remote/servercommands.h"
#include "store/countedlogs.h"
#include "store/db.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// The most suffixes tried for one archive name before the copy is given up.
constexpr int kMaxArchiveSuffix = 10000;
constexpr int kDownloadTries = 5;

std::string WorkFilePath(const App& app) { return app.Folder("temp") + "/Workfile.log"; }

void RemoveWorkFile(const App& app) {
    std::error_code ec;
    fs::remove(WorkFilePath(app), ec);
}

// The two parsing passes over the rounds of one file, kept or dropped together. Into a permanent database the
// log is counted once: a record of its content is stored in the same unit as its counts, and a log already
// recorded is not counted again (it is then archived and deleted as asked, like a counted one).
void RunPasses(App& app, Db& connection, const RoundArray& rounds, long count, const std::string& name) {
    std::optional<LogRecord> record;
    if (app.frmMain.optUsePermDb.value) {
        record = rounds.Record();   // of exactly the bytes the rounds were cut from
        if (IsLogCounted(connection, *record)) {
            ReportLine(app, "The log " + name + " was already counted into the database, it is not counted again");
            return;
        }
    }
    Transaction unit(connection);
    for (LineLayout layout : kPassLayouts) RunCalc(app, layout, connection, rounds, count);
    if (record) RecordCountedLog(connection, *record, name, ToLocal(app.host.Now()));
    unit.Commit();
}

// The local log files of one entry.
bool ProcessLocalEntry(App& app, Db& connection, const std::string& entry, long& found) {
    MainForm& f = app.frmMain;
    const LocalLogFiles files = FindLocalLogFiles(entry);   // the whole list is made before any file is read
    found += static_cast<long>(files.names.size());
    RoundArray rounds;
    for (const std::string& n : files.names) {
        const std::string path = files.folder + n;
        WriteConsole(app, "Loading log file into memory and splitting " + n);
        const long count = SplitLogIntoRounds(app, path, rounds);
        if (count <= 0) {
            rounds.Clear();
            WriteConsole(app, "No rounds found in file");
            LoadConfigs(app);
            continue;
        }
        WriteConsole(app, "Loading log file into memory and splitting : OK");
        RunPasses(app, connection, rounds, count, n);
        rounds.Clear();
        Zero_Bar(app);

        std::string copy;
        if (f.SaveCheck.ticked() && !ArchiveLog(app, n, path, &copy)) {
            if (f.DelCheck.ticked()) ReportLine(app, "The log " + n + " was not archived, so it is not deleted");
            continue;
        }
        if (f.DelCheck.ticked() && KeepArchiveCopy(app, n, copy)) {
            // A log that could not be deleted is reported there; the next log is read all the same.
            (void)DeleteProcessedLog(app, n, [&] {
                WriteConsole(app, "Deleting log " + n);
                std::error_code ec;
                fs::remove(path, ec);
                if (ec) throw std::runtime_error("Unable to delete the log " + path + " : " + ec.message());
                ListBox& list = f.Loglist;
                for (int i = 0; i < list.count(); ++i) {
                    if (list.items[i] == n) {
                        list.removeItem(i);
                        break;
                    }
                }
                WriteConsole(app, "Deleted log : OK");
                return LogDeletion::Deleted;
            });
        }
    }
    return true;
}

// Downloads one remote log to the work file in up to five tries. A download shorter than the log (the size its
// listing gave, or the server's SIZE) is a failed try like a refused one, so half a log is never counted. False
// after the fifth failure, reported.
bool DownloadLog(App& app, FtpSession& session, const std::string& remote, long long listedSize,
                 const std::string& work) {
    for (int tries = 0; !session.Get(remote, work, listedSize);) {
        ++tries;
        WriteConsole(app, "Fail to get file, retry : " + std::to_string(tries));
        if (tries == kDownloadTries) {
            WriteConsole(app, "Failed to get log from ftp server (GetRemoteLog)");
            ReportInternetError(app, session.LastError(), "FtpGetFile", &session);
            return false;
        }
    }
    return true;
}

// The remote log files of one entry, each downloaded to the work file first; a log that an earlier entry of the
// job reached already (`reached`: absolute remote paths) is not read again. The session is closed when the entry
// ends, also at a failure.
bool ProcessFtpEntry(App& app, Db& connection, const std::string& entry, long& found,
                     std::unordered_set<std::string>& reached) {
    MainForm& f = app.frmMain;
    FtpSession session;
    if (!session.Open()) {
        WriteConsole(app, "Failed to connect to ftp server (Open)");
        ReportInternetError(app, session.LastError(), "InternetOpen", &session);
        return false;
    }
    if (!session.Connect(LogSite(app))) {
        WriteConsole(app, "Failed to connect to ftp server (Connect)");
        ReportInternetError(app, session.LastError(), "InternetConnect", &session);
        return false;
    }
    const std::string folder = RemoteLogFolder(app, entry);
    std::vector<std::string> folders;
    std::vector<FtpEntry> files;
    int fileCount = 0, folderCount = 0;
    if (!ftpEnumDirectory(app, entry, session, folders, files, fileCount, folderCount)) {
        WriteConsole(app, "Failed to get dir of " + entry + " from ftp server (ftpEnumDirectory)");
        return false;
    }
    found += fileCount;
    const std::string work = WorkFilePath(app);
    RemoveWorkFile(app);
    RoundArray rounds;
    for (const FtpEntry& file : files) {
        const std::string& n = file.name;
        const std::string remote = folder + n;
        if (!reached.insert(session.AbsolutePath(remote)).second) {
            WriteConsole(app, "The log " + remote + " was already read by this job, it is not read again");
            continue;
        }
        WriteConsole(app, "Downloading log file " + n);
        if (!DownloadLog(app, session, remote, file.size, work)) return false;
        WriteConsole(app, "Download log file : OK");
        WriteConsole(app, "Loading log file into memory " + n);
        const long count = SplitLogIntoRounds(app, work, rounds);
        if (count <= 0) {
            rounds.Clear();
            WriteConsole(app, "No rounds found in file");
        } else {
            WriteConsole(app, "Loading log file into memory : OK");
            RunPasses(app, connection, rounds, count, remote);
            rounds.Clear();
            std::string copy;
            const bool archived = !f.SaveCheck.ticked() || ArchiveLog(app, remote, work, &copy);
            if (!archived && f.DelCheck.ticked())
                ReportLine(app, "The log " + remote + " was not archived, so it is not deleted");
            if (archived && f.DelCheck.ticked() && KeepArchiveCopy(app, remote, copy)) {
                const bool deleted = DeleteProcessedLog(app, n, [&] {
                    WriteConsole(app, "Deleting log " + remote);
                    if (!session.Delete(remote)) {
                        WriteConsole(app, "Failed to delete file on ftp server");
                        ReportInternetError(app, session.LastError(), "FtpDeleteFile", &session);
                        return LogDeletion::Failed;
                    }
                    WriteConsole(app, "Deleted log : OK");
                    return LogDeletion::Deleted;
                });
                if (!deleted) return false;
            }
        }
        RemoveWorkFile(app);
    }
    return true;
}

} // namespace

std::vector<std::string> LogEntries(const std::string& allLogFiles) {
    std::string list = allLogFiles;
    if (!EndsWith(list, ";")) list += ";";
    std::vector<std::string> pieces = Split(list, ";");
    pieces.pop_back();   // the text after the last ";"
    return pieces;
}

LocalLogFiles FindLocalLogFiles(const std::string& entry) {
    LocalLogFiles r;
    const size_t slash = entry.rfind('/');
    r.folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? entry : entry.substr(slash + 1);
    if (pattern.empty()) return r;   // a bare folder names no file
    std::vector<std::string> names = GetFiles(r.folder.empty() ? std::string(".") : r.folder, pattern);
    for (size_t i = 1; i < names.size(); ++i)
        if (names[i][0] != '.') r.names.push_back(std::move(names[i]));
    std::sort(r.names.begin(), r.names.end());
    return r;
}

std::string RemoteLogFolder(const App& app, const std::string& entry) {
    const size_t slash = entry.rfind('/');
    if (slash == std::string::npos) return app.frmMain.remotelogpath.text;
    return entry.substr(0, slash + 1);
}

std::string ArchiveBaseName(const DateTime& t) {
    return ReplaceAll(ShortDateText(t), "/", "-") + "_" + ReplaceAll(LongTimeText(t), ":", "-");
}

bool ArchiveLog(App& app, const std::string& displayName, const std::string& source, std::string* copy) {
    WriteConsole(app, "Archiving log " + displayName);
    const std::string base = ArchiveBaseName(ToLocal(app.host.Now()));
    std::string folder = app.Folder("archive");
    std::string prefix;
    std::error_code ec;
    if (app.frmMain.IncludeProfileNameInArchive.ticked()) {
        const std::string stem = SafeFileStem(app.ProfileName());
        if (!stem.empty()) {
            folder += "/" + stem;
            prefix = stem + "/";
            fs::create_directories(folder, ec);
        }
    }
    std::string name;
    for (int attempt = 1; attempt <= kMaxArchiveSuffix; ++attempt) {
        name = base + (attempt == 1 ? std::string() : "_" + std::to_string(attempt)) + ".log";
        const fs::path target = fs::path(folder) / name;
        ec.clear();
        if (fs::copy_file(source, target, fs::copy_options::none, ec)) {
            StartWriteback(target);   // publishing's flush then finds the copy written
            WriteConsole(app, "Archiving log " + prefix + name + " : OK");
            if (copy) *copy = target.string();
            return true;
        }
        if (ec == std::errc::file_exists) continue;   // an earlier archive keeps its name
        // The name was free: whatever the failed copy left there is not an archive.
        std::error_code removeEc;
        fs::remove(target, removeEc);
        break;
    }
    ReportLine(app,
               "Archiving log " + prefix + name + " : FAILED " + (ec ? ec.message() : std::string("no free name")));
    return false;
}

bool KeepArchiveCopy(App& app, const std::string& logName, const std::string& copy) {
    if (copy.empty() || FlushFileToDisk(copy)) return true;   // no copy asked for: the user deletes without one
    ReportLine(app, "The archive copy " + copy + " could not be written to the disk (" + std::strerror(errno) +
                        "), so the log " + logName + " is not deleted");
    return false;
}

namespace {

// Switches the game server back to its log after the deletion, or says that it must be switched by hand.
void SwitchBackOrSay(App& app, const std::string& logName) {
    if (!SwitchLogBack(app, logName)) ReportLine(app, "Failed to switch log back please manually do so");
}

} // namespace

bool DeleteProcessedLog(App& app, const std::string& logName, const std::function<LogDeletion()>& deleteAction) {
    bool online = false;
    if (app.frmMain.GameServerRunning.value) {
        const ServerAnswer answer = AskServer(app, kServerStatusCommand);
        online = answer == ServerAnswer::Online;
        // A server that refuses the password is up and still writing this log: it cannot be switched, so it stays.
        if (answer == ServerAnswer::Refused) {
            ReportLine(app, "The game server refused the remote console password, so the log " + logName +
                                " is not deleted");
            return true;
        }
        // The server could not be switched back to a name it would change: it is not switched at all.
        if (online && !ServerKeepsLogName(logName)) {
            ReportLine(app,
                       "The log name cannot be sent to the game server, so the log " + logName + " is not deleted");
            return true;
        }
        if (online && !SwitchLogToTemp(app)) {
            ReportLine(app, "Failed to switch logs I cannot delete them");
            return true;
        }
    }
    if (!online) return deleteAction() != LogDeletion::Failed;
    // Switched to its temporary log: whatever the action comes to, the server goes back to its own.
    LogDeletion outcome;
    try {
        outcome = deleteAction();
    } catch (...) {
        SwitchBackOrSay(app, logName);
        throw;
    }
    SwitchBackOrSay(app, logName);
    return outcome != LogDeletion::Failed;
}

LogFilesResult ProcessLogFiles(App& app, Db& connection, const std::vector<std::string>& entries) {
    LogFilesResult r;
    const bool local = app.frmMain.LogToLocaL.value;
    std::unordered_set<std::string> reached;   // the remote logs this job has read
    for (const std::string& e : entries) {
        r.ok = local ? ProcessLocalEntry(app, connection, e, r.found)
                     : ProcessFtpEntry(app, connection, e, r.found, reached);
        if (!r.ok) break;
    }
    return r;
}

} // namespace hm
