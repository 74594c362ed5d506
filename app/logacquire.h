// Log acquisition: the step of the Compile job that finds the log files of the log file list (on the local disk or
// on an FTP server), splits each into rounds, runs the two parsing passes, and archives and deletes the log as
// the settings ask.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/textutil.h"

namespace hm {

struct App;
class Db;

// The entries of a log file list: the text (with one ";" added when it does not end in one) cut at every ";";
// the piece after the last ";" is never an entry.
std::vector<std::string> LogEntries(const std::string& allLogFiles);

// The local files an entry names: its folder part (up to and including its last "/", or nothing) and the names of
// the files there that match its last part (wildcards "*" and "?", without regard to case). Folders and hidden
// files (names beginning with ".") never match; the names are sorted.
struct LocalLogFiles {
    std::string folder;
    std::vector<std::string> names;
};
LocalLogFiles FindLocalLogFiles(const std::string& entry);

// The remote folder of an FTP entry: the entry up to and including its last "/", else remotelogpath.
std::string RemoteLogFolder(const App& app, const std::string& entry);

// The archive name of a time: short date with "-" for "/", "_", time with "-" for ":", ".log".
std::string ArchiveBaseName(const DateTime& t);
// Copies a log into the archive (archive/, or archive/<profile>/ with IncludeProfileNameInArchive ticked) under
// its date-and-time name; an existing archive is never replaced: "_2", "_3" ... is added before ".log".
// True when the copy was made (its path in `copy` when given); a failure is reported.
[[nodiscard]] bool ArchiveLog(App& app, const std::string& displayName, const std::string& source,
                              std::string* copy = nullptr);
// Before a log whose archive copy is `copy` is deleted: the copy is flushed to the disk, so that a power cut after
// the deletion cannot leave the log's only copy unwritten. False, reported (the log then stays), when it cannot be.
[[nodiscard]] bool KeepArchiveCopy(App& app, const std::string& logName, const std::string& copy);

// What a delete action did with its log.
enum class LogDeletion {
    Deleted,   // the log is gone
    Kept,      // the log stays, on purpose (not a failure)
    Failed,    // a failure that ends the step (already reported)
};
// The deletion of a log whose passes ran, wrapped, for a game server that keeps its log open, in the switch of
// the server's log (logName: the name the server is switched back to). A server that was switched to its
// temporary log is switched back whatever deleteAction does: deletes the log, keeps it, fails, or throws (the
// exception then goes on to the caller once the server is switched back, or told to be switched by hand). False
// when the action failed.
[[nodiscard]] bool DeleteProcessedLog(App& app, const std::string& logName,
                                      const std::function<LogDeletion()>& deleteAction);

// What reading the logs came to.
struct LogFilesResult {
    bool ok = true;   // false when an FTP failure ended the step (already reported)
    long found = 0;   // the number of log files found over all entries
};

// Reads every entry, locally or by FTP as LogToLocaL chooses. The two passes over one file are one unit of work:
// a file whose pass fails leaves nothing in the database and is neither archived nor deleted (the error goes to
// the caller).
[[nodiscard]] LogFilesResult ProcessLogFiles(App& app, Db& connection, const std::vector<std::string>& entries);

} // namespace hm
