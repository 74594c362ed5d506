// Log acquisition.
#include "app/logacquire.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>

#include "app/compile.h"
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

// The two parsing passes over the rounds of one file; `before`: the part of a grown log counted before. Returns
// the players each pass left out.
LeftOutPlayers RunPasses(App& app, Db& connection, const RoundArray& rounds, long count,
                         const std::optional<CountedLog>& before) {
    LeftOutPlayers leftOut;
    // What the run that read the counted bytes counted of them: their whole lines (a line the server had not
    // finished was left for a later run).
    const long long countedLines =
        before ? static_cast<long long>(rounds.EndOfWholeLines(static_cast<uint64_t>(before->record.size))) : 0;
    for (LineLayout layout : kPassLayouts) {
        std::optional<CountedPart> part;
        if (before) {
            part.emplace();
            part->bytes = countedLines;
            if (before->leftOut) {
                const auto it = before->leftOut->find(LayoutNumber(layout));
                part->leftOut = it == before->leftOut->end() ? std::set<std::string>() : it->second;
            }
        }
        const PassState players = RunCalc(app, layout, connection, rounds, count, part ? &*part : nullptr);
        for (int32_t i = 0; i < players.NbPlayers; ++i) {
            const PlayerRecord& p = players.ListePlayers[static_cast<size_t>(i)];
            if (!p.Included) leftOut[LayoutNumber(layout)].insert(p.Name);
        }
    }
    return leftOut;
}

// What splitting and counting one file came to.
struct CountedFile {
    long rounds = 0;          // 0: the file holds no round, nothing was counted
    ReadLog read;             // the bytes read
    bool passesRan = false;   // not for a log counted before
    LeftOutPlayers leftOut;   // the players the passes left out
};

// Splits one file and counts it. The check of what was counted before, the counts and the file's record are one
// write transaction, taken before the check, so that two programs sharing a database never count one log twice.
// In permanent mode a log counted before is not counted again (it is then archived and deleted as asked, like a
// counted one), and a grown log is counted past the part counted before. `thisJob`: what this job counted of the
// log already, in either database mode (the log grew while the job ran). `archivedSizes`: the sizes of the logs
// the archive holds, whose records are taken on the way. A file that cannot be read throws LogFileError.
CountedFile CountLog(App& app, Db& connection, const std::string& path, const std::string& name,
                     const std::string& splitOk, const std::vector<long long>& archivedSizes,
                     const CountedLog* thisJob) {
    Transaction unit(connection);
    const bool permanent = app.frmMain.optUsePermDb.value;
    std::vector<long long> sizes = permanent ? CountedLogSizes(connection) : std::vector<long long>();
    sizes.insert(sizes.end(), archivedSizes.begin(), archivedSizes.end());
    if (thisJob) sizes.push_back(thisJob->record.size);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

    RoundArray rounds;
    CountedFile r;
    r.rounds = SplitLogIntoRounds(app, path, rounds, sizes);
    if (r.rounds <= 0) return r;
    WriteConsole(app, splitOk);
    r.read = ReadLog{rounds.Record(), rounds.PrefixRecords()};

    std::optional<CountedLog> before;
    if (permanent) before = LongestCountedPrefix(connection, r.read.prefixes);
    const auto& prefixes = r.read.prefixes;
    if (thisJob && (!before || before->record.size < thisJob->record.size) &&
        std::find(prefixes.begin(), prefixes.end(), thisJob->record) != prefixes.end())
        before = *thisJob;
    if (before && before->record == r.read.record) {
        ReportLine(app, "The log " + name + " was already counted into the database, it is not counted again");
        return r;
    }
    if (before)
        WriteConsole(app, "The log " + name + " grew since its first " + std::to_string(before->record.size) +
                              " bytes were counted : only what follows them is counted");
    r.leftOut = RunPasses(app, connection, rounds, r.rounds, before);
    r.passesRan = true;
    if (permanent)
        RecordCountedLog(connection, r.read.record, name, ToLocal(app.host.Now()), r.leftOut,
                         before ? &before->record : nullptr);
    unit.Commit();
    return r;
}

// CountLog, for a file that may not be readable: one that is not is skipped, reported, and the job then ends with
// status 1; the other logs are read all the same.
std::optional<CountedFile> CountReadableLog(App& app, Db& connection, const std::string& path,
                                            const std::string& name, const std::string& splitOk,
                                            const CountedLog* thisJob = nullptr) {
    const std::vector<long long> archived =
        app.frmMain.SaveCheck.ticked() ? ArchivedLogSizes(app) : std::vector<long long>();
    try {
        return CountLog(app, connection, path, name, splitOk, archived, thisJob);
    } catch (const LogFileError& e) {
        ReportLine(app, "The log " + name + " cannot be read, it is skipped : " + e.what());
        NoteJobFailure(app);
        return std::nullopt;
    }
}

// The deletion's check, once the game server no longer writes the log (switched to its temporary log, or
// not running): the log must hold exactly what was counted. What the server wrote until it was switched (it logs
// the status command and the switch itself) is counted now, and the archive copy replaced, before the log goes;
// a log that was changed, or that is still being written, is kept for the next run, reported. `fetch` gives a
// local file holding the log's bytes now (the log itself, or a copy fetched from the FTP server), or "" (reported)
// when it cannot. True when the log may go.
bool CountedToItsEnd(App& app, Db& connection, const std::string& name, const std::function<std::string()>& fetch,
                     CountedFile& counted, std::string& copy) {
    std::string file = fetch();
    if (file.empty()) return false;
    std::optional<FileRecord> now = RecordOfFile(file, counted.read.record.size);
    if (now && now->prefix == counted.read.record && now->fileSize > counted.read.record.size) {
        WriteConsole(app, "The log " + name + " grew while it was counted : what was added is counted before it is "
                          "deleted");
        const CountedLog thisJob{counted.read.record, counted.leftOut};
        const std::optional<CountedFile> more =
            CountReadableLog(app, connection, file, name, "Loading log file into memory : OK", &thisJob);
        if (!more || more->rounds <= 0) return false;
        if (app.frmMain.SaveCheck.ticked() &&
            (!ArchiveLog(app, name, file, &copy, &more->read) || !KeepArchiveCopy(app, name, copy))) {
            ReportLine(app, "The log " + name + " was not archived, so it is not deleted");
            return false;
        }
        counted = *more;
        file = fetch();
        if (file.empty()) return false;
        now = RecordOfFile(file, counted.read.record.size);
    }
    return StillAsCounted(app, name, now, counted.read.record);
}

// The identity of a local file, the same whatever name or link reaches it (its device and inode); the path itself
// when the file cannot be looked at (its reading then fails and is reported).
std::string LocalFileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The local log files of one entry; a log that an earlier entry of the job reached (by any name or link) is not
// read again.
bool ProcessLocalEntry(App& app, Db& connection, const std::string& entry, LogFilesResult& result,
                       std::unordered_set<std::string>& reached) {
    MainForm& f = app.frmMain;
    const LocalLogFiles files = FindLocalLogFiles(entry);   // the whole list is made before any file is read
    result.found += static_cast<long>(files.names.size());
    if (!files.error.empty()) {
        ReportLine(app, "The log folder " + files.folder + " cannot be read, its logs are skipped : " + files.error);
        NoteJobFailure(app);
    }
    for (const std::string& n : files.names) {
        const std::string path = files.folder + n;
        if (!reached.insert(LocalFileIdentity(path)).second) {
            WriteConsole(app, "The log " + path + " was already read by this job, it is not read again");
            continue;
        }
        WriteConsole(app, "Loading log file into memory and splitting " + n);
        std::optional<CountedFile> counted =
            CountReadableLog(app, connection, path, n, "Loading log file into memory and splitting : OK");
        if (!counted) continue;
        if (counted->rounds <= 0) {
            WriteConsole(app, "No rounds found in file");
            LoadConfigs(app);
            result.listsLoaded = true;
            continue;
        }
        if (counted->passesRan) result.listsLoaded = true;
        Zero_Bar(app);

        std::string copy;
        if (f.SaveCheck.ticked() && !ArchiveLog(app, n, path, &copy, &counted->read)) {
            if (f.DelCheck.ticked()) ReportLine(app, "The log " + n + " was not archived, so it is not deleted");
            continue;
        }
        if (f.DelCheck.ticked() && KeepArchiveCopy(app, n, copy)) {
            // A log that could not be deleted is reported there; the next log is read all the same.
            (void)DeleteProcessedLog(app, n, [&] {
                // Checked after the server was switched to its temporary log, when it no longer writes this one.
                if (!CountedToItsEnd(app, connection, n, [&] { return path; }, *counted, copy))
                    return LogDeletion::Kept;
                WriteConsole(app, "Deleting log " + n);
                std::error_code ec;
                fs::remove(path, ec);
                if (ec) {
                    // A log folder the program may not change: the log stays (counted, so not counted again), the
                    // other logs and the pages go on, and the admin sees the failure.
                    ReportLine(app, "Unable to delete the log " + path + " : " + ec.message());
                    NoteJobFailure(app);
                    return LogDeletion::Kept;
                }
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

// The server's log as it is now, fetched into a file of its own in temp (removed by the next fetch and when the log
// is done); "" (reported) when it cannot be.
std::string FetchAgain(App& app, FtpSession& session, const std::string& remote) {
    const std::string check = app.Folder("temp") + "/Checkfile.log";
    std::error_code ec;
    fs::remove(check, ec);
    if (session.Get(remote, check)) return check;
    ReportLine(app, "The log " + remote + " could not be fetched again to check it, so it is not deleted");
    NoteJobFailure(app);   // as a local log that cannot be read again: the admin sees it
    return {};
}

// The remote log files of one entry, each downloaded to the work file first; a log that an earlier entry of the
// job reached already (`reached`: absolute remote paths) is not read again. The session is closed when the entry
// ends, also at a failure.
bool ProcessFtpEntry(App& app, Db& connection, const std::string& entry, LogFilesResult& result,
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
    result.found += fileCount;
    const std::string work = WorkFilePath(app);
    RemoveWorkFile(app);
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
        std::optional<CountedFile> counted =
            CountReadableLog(app, connection, work, remote, "Loading log file into memory : OK");
        if (!counted) {
            // skipped, reported
        } else if (counted->rounds <= 0) {
            WriteConsole(app, "No rounds found in file");
        } else {
            if (counted->passesRan) result.listsLoaded = true;
            std::string copy;
            const bool archived = !f.SaveCheck.ticked() || ArchiveLog(app, remote, work, &copy, &counted->read);
            if (!archived && f.DelCheck.ticked())
                ReportLine(app, "The log " + remote + " was not archived, so it is not deleted");
            if (archived && f.DelCheck.ticked() && KeepArchiveCopy(app, remote, copy)) {
                const bool deleted = DeleteProcessedLog(app, n, [&] {
                    // The server's copy, fetched again once the server no longer writes it.
                    const bool done = CountedToItsEnd(
                        app, connection, remote, [&] { return FetchAgain(app, session, remote); }, *counted, copy);
                    std::error_code ec;
                    fs::remove(app.Folder("temp") + "/Checkfile.log", ec);
                    if (!done) return LogDeletion::Kept;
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

LocalLogFiles FindLocalLogFiles(const std::string& entry) {
    LocalLogFiles r;
    const size_t slash = entry.rfind('/');
    r.folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? entry : entry.substr(slash + 1);
    if (pattern.empty()) return r;   // a bare folder names no file
    const std::string folder = r.folder.empty() ? std::string(".") : r.folder;
    std::vector<std::string> names = GetFiles(folder, pattern);
    for (size_t i = 1; i < names.size(); ++i)
        if (names[i][0] != '.') r.names.push_back(std::move(names[i]));
    std::sort(r.names.begin(), r.names.end());
    if (r.names.empty()) {
        // Nothing listed: a folder that is not there holds no log, one that cannot be read is reported.
        std::error_code ec;
        fs::directory_iterator probe(folder, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) r.error = ec.message();
    }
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

std::vector<ArchivedLog> ReadArchiveIndex(const std::string& folder) {
    std::vector<ArchivedLog> index;
    std::string text;
    if (!ReadFileBytes(fs::path(folder) / kArchiveIndexFile, text)) return index;
    for (const std::string& line : SplitListLines(text)) {
        // hash, blank, size, blank, file name
        const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        long long size = 0;
        if (b == std::string::npos || !ParseWholeNumber(line.substr(a + 1, b - a - 1), size)) continue;
        index.push_back(ArchivedLog{LogRecord{line.substr(0, a), size}, line.substr(b + 1)});
    }
    return index;
}

namespace {

bool WriteArchiveIndex(const std::string& folder, const std::vector<ArchivedLog>& index) {
    std::vector<std::string> lines;
    for (const ArchivedLog& a : index)
        lines.push_back(a.record.hash + " " + std::to_string(a.record.size) + " " + a.file);
    return WriteFileAtomic(fs::path(folder) / kArchiveIndexFile, JoinCrLf(lines));
}

// The archive folder of the profile, and the prefix its copies are named with on the console.
struct ArchiveFolder {
    std::string folder, prefix;
};
ArchiveFolder ArchiveFolderOf(const App& app) {
    ArchiveFolder a{app.Folder("archive"), ""};
    if (app.frmMain.IncludeProfileNameInArchive.ticked()) {
        const std::string stem = SafeFileStem(app.ProfileName());
        if (!stem.empty()) {
            a.folder += "/" + stem;
            a.prefix = stem + "/";
        }
    }
    return a;
}

// Whether the copy named in the index is still in the folder, whole.
bool CopyIsThere(const std::string& folder, const ArchivedLog& a) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(folder) / a.file, ec);
    return !ec && static_cast<long long>(size) == a.record.size;
}

} // namespace

std::vector<long long> ArchivedLogSizes(const App& app) {
    std::vector<long long> sizes;
    for (const ArchivedLog& a : ReadArchiveIndex(ArchiveFolderOf(app).folder)) sizes.push_back(a.record.size);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool ArchiveLog(App& app, const std::string& displayName, const std::string& source, std::string* copy,
                const ReadLog* read) {
    WriteConsole(app, "Archiving log " + displayName);
    const ArchiveFolder where = ArchiveFolderOf(app);
    std::error_code ec;
    if (!where.prefix.empty()) fs::create_directories(where.folder, ec);
    ReadLog whole;
    if (!read) {
        const std::optional<FileRecord> now = RecordOfFile(source, std::numeric_limits<long long>::max());
        if (now) whole.record = now->prefix;
        read = &whole;
    }

    // What the archive holds of this log already: all of it, or a part read before (it has grown since).
    std::vector<ArchivedLog> index = ReadArchiveIndex(where.folder);
    const ArchivedLog* older = nullptr;
    for (const ArchivedLog& a : index) {
        if (!CopyIsThere(where.folder, a)) continue;
        if (a.record == read->record) {
            WriteConsole(app, "The log " + displayName + " is in the archive already : " + where.prefix + a.file);
            if (copy) *copy = (fs::path(where.folder) / a.file).string();
            return true;
        }
        const bool part = std::find(read->prefixes.begin(), read->prefixes.end(), a.record) != read->prefixes.end();
        if (part && (!older || a.record.size > older->record.size)) older = &a;
    }

    const std::string base = ArchiveBaseName(ToLocal(app.host.Now()));
    std::string name, failure = "no free name";
    for (int attempt = 1; attempt <= kMaxArchiveSuffix; ++attempt) {
        name = base + (attempt == 1 ? std::string() : "_" + std::to_string(attempt)) + ".log";
        const fs::path target = fs::path(where.folder) / name;
        if (!CopyFileBytes(source, target, false, ec, read->record.size)) {
            if (ec == std::errc::file_exists) continue;   // an earlier archive keeps its name
            std::error_code removeEc;
            fs::remove(target, removeEc);   // the name was free: what the failed copy left there is no archive
            failure = ec == std::errc::no_message_available ? "the log is shorter than when it was read"
                                                            : ec.message();
            break;
        }
        StartWriteback(target);   // publishing's flush then finds the copy written
        // A copy that replaces the one of the log's earlier part is on the disk before that one goes.
        const std::string olderFile = older ? older->file : std::string();
        if (older && !FlushFileToDisk(target.string())) {
            failure = std::strerror(errno);
            fs::remove(target, ec);
            break;
        }
        std::erase_if(index, [&](const ArchivedLog& a) {
            return a.file == olderFile || !CopyIsThere(where.folder, a);   // and copies no longer there
        });
        index.push_back(ArchivedLog{read->record, name});
        if (!WriteArchiveIndex(where.folder, index)) {
            failure = std::string("unable to write ") + kArchiveIndexFile;
            fs::remove(target, ec);
            break;
        }
        WriteConsole(app, "Archiving log " + where.prefix + name + " : OK");
        if (older) {
            fs::remove(fs::path(where.folder) / olderFile, ec);
            WriteConsole(app, "The archive copy " + where.prefix + olderFile +
                                  " held the first part of this log : replaced by " + where.prefix + name);
        }
        if (copy) *copy = target.string();
        return true;
    }
    ReportLine(app, "Archiving log " + where.prefix + name + " : FAILED " + failure);
    NoteJobFailure(app);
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

bool StillAsCounted(App& app, const std::string& name, const std::optional<FileRecord>& now,
                    const LogRecord& record) {
    if (now && now->prefix == record && now->fileSize == record.size) return true;
    if (now && now->prefix == record) {
        ReportLine(app, "The log " + name + " grew while it was counted, so it is not deleted : the next run counts "
                        "what was added");
        return false;
    }
    // Not what the server does to its log: the admin sees it.
    ReportLine(app, "The log " + name + (now ? " changed since it was counted" : " cannot be read again to check it") +
                        ", so it is not deleted");
    NoteJobFailure(app);
    return false;
}

LogFilesResult ProcessLogFiles(App& app, Db& connection, const std::vector<std::string>& entries) {
    LogFilesResult r;
    const bool local = app.frmMain.LogToLocaL.value;
    std::unordered_set<std::string> reached;   // the logs this job has read: local files and remote paths
    for (const std::string& e : entries) {
        r.ok = local ? ProcessLocalEntry(app, connection, e, r, reached)
                     : ProcessFtpEntry(app, connection, e, r, reached);
        if (!r.ok) break;
    }
    return r;
}

} // namespace hm
