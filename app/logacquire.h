// Log acquisition: the step of the Compile job that finds the log files of the log file list (on the local disk or
// on an FTP server), splits each into rounds, runs the two parsing passes, and archives and deletes the log as
// the settings ask.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/logentries.h"
#include "base/loglist.h"
#include "app/movedlogs.h"
#include "base/textutil.h"
#include "store/countedlogs.h"

namespace hm {

struct App;
class Db;

// A log as it was read for counting: the record of the bytes read (those its rounds were cut from), and the
// records of its first bytes at the lengths that were asked for (those of the logs counted and archived before).
struct ReadLog {
    LogRecord record;
    std::vector<LogRecord> prefixes;
};

// The archive name of a time: short date with "-" for "/", "_", time with "-" for ":", ".log".
std::string ArchiveBaseName(const DateTime& t);

// The archive folder holds, beside its copies, the record of what each copy holds (kArchiveIndexFile: one line per
// copy, the record of the log's bytes in it and its file name), so that it holds each byte of a log once, in
// either database mode: a log archived before is not copied again, and the copy of a grown log replaces the copy
// of the part archived before.
inline constexpr const char* kArchiveIndexFile = "ArchivedLogs.txt";
struct ArchivedLog {
    LogRecord record;
    std::string file;   // in the archive folder
};
std::vector<ArchivedLog> ReadArchiveIndex(const std::string& folder);
// The sizes of the logs the archive folder of the profile holds, in increasing order (none when it has no index).
std::vector<long long> ArchivedLogSizes(const App& app);
// The byte (from 1) where a changed log (`path`) first differs from the counted log it matched, found in the
// archive's copy of that one when the archive holds it (the points only tell the stretch it lies in); 0 when not.
long long FirstChangedByte(const App& app, const std::string& path, const CountedMatch& match);

// Copies the bytes of a log that were read (`read`: at most the first read.record.size bytes of `source`) into the
// archive (archive/, or archive/<profile>/ with IncludeProfileNameInArchive ticked) under its date-and-time name;
// an existing archive is never replaced: "_2", "_3" ... is added before ".log". A log the archive holds already is
// not copied again; a copy of a part of it read before (a log that grew) is replaced by the new one. True when the
// archive holds the log (the path of its copy in `copy` when given); a failure is reported, and an unattended run
// then ends with status 1. Without `read`, the whole file as it is now.
[[nodiscard]] bool ArchiveLog(App& app, const std::string& displayName, const std::string& source,
                              std::string* copy = nullptr, const ReadLog* read = nullptr);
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
// the server's log (logName: the name the server is switched back to). deleteAction hears whether the server was
// switched to its temporary log (it then no longer writes this one); a server that was switched is switched back
// whatever deleteAction does: deletes the log, keeps it, fails, or throws (the exception then goes on to the
// caller once the server is switched back, or told to be switched by hand). A server that refuses the console
// password, or that could not be switched, keeps its log (not moved, not deleted). `afterSwitchBack` runs once the
// server was switched back (after an action that did not throw): what it wrote to its temporary log meanwhile is
// the caller's. `beforeSwitch` runs just before each command of the switch is sent (false: to the temporary log,
// true: back), so that what the server does after it can be told from what was there before. False when the
// action failed.
[[nodiscard]] bool DeleteProcessedLog(App& app, const std::string& logName,
                                      const std::function<LogDeletion(bool serverSwitched)>& deleteAction,
                                      const std::function<void()>& afterSwitchBack = {},
                                      const std::function<void(bool switchingBack)>& beforeSwitch = {});

// A deletion that waits until the pages counted from its log are live: with a temporary database and no archive
// copy, once the database is gone the pages are the only place that holds what the log held.
struct DeletionAfterPublishing {
    bool ftp = false;                // on the log site (its path absolute), else on the local disk
    std::string shown;               // the log as the console names it
    std::string path;                // where it is
    std::string logName;             // the name the game server is switched back to
    LogRecord counted;               // what the job counted of it
    std::optional<MovedLog> moved;   // a log moved aside by an earlier job: its line in the record
};

// Before a counted log is deleted: whether the file, as RecordOfFile found it now up to the size read (`now`;
// none when it cannot be read), still holds exactly the bytes that were read (`record`). A log that grew since (the
// server wrote on), or changed, or cannot be read is kept for the next run, reported on the console and in the
// warnings ("The log <name> ... so it is not deleted"); the last two end an unattended run with status 1.
[[nodiscard]] bool StillAsCounted(App& app, const std::string& name, const std::optional<FileRecord>& now,
                                  const LogRecord& record);

// What reading the logs came to.
struct LogFilesResult {
    bool ok = true;             // false when an FTP failure ended the step (already reported)
    long found = 0;             // the number of log files found over all entries
    bool listsLoaded = false;   // the configuration lists were loaded on the way (by a pass or a file without rounds)
    std::vector<DeletionAfterPublishing> afterPublishing;   // the deletions that wait for the pages
};

// Reads every entry, locally or by FTP as LogToLocaL chooses. Each file is split and counted in one write
// transaction taken before the record of the logs counted before is read (permanent mode): a log counted before
// is not counted again, a grown one only past the part counted, so several program folders sharing a database
// count each log once; a shorter copy of a counted log, and one changed after it was counted, are neither counted,
// archived nor deleted (a changed one ends the job with status 1). A file whose pass fails leaves nothing in the database and is neither archived nor deleted
// (the error goes to the caller). A file that cannot be read (a folder, a named pipe, a dangling link, a file gone
// since the listing) is skipped with a console and warnings line, the others are read; the job then ends with
// status 1.
//
// A log to be deleted is first moved aside (MovedLogName, in its own folder), so that a game server that holds it
// open writes on into the moved file and one that opens its log anew starts a new file; it is deleted once nobody
// writes it any more: locally as the system says (WritersOf); over FTP, or where the system does not say, once what
// the game did shows it (WhyClosed: its next log under its name, or a rotated piece's log, holds bytes, or days
// unchanged). With the game server switched to its temporary log, the deletion waits (bounded) for the server's
// map restart to close the log, and what the server wrote to its temporary log is counted, archived and deleted
// once the server has closed it after the switch back. A moved log that stays is noted in the record of moved logs (MovedLogs.txt): each later job whose entries
// reach its old place counts what was added to it, archives it, and deletes it once that is safe; one that is gone
// leaves the record. With a temporary database and no archive copy, the deletions wait for the pages
// (afterPublishing).
[[nodiscard]] LogFilesResult ProcessLogFiles(App& app, Db& connection, const std::vector<std::string>& entries);

// Runs the deletions that waited for the publishing once the pages went live (`published`); otherwise each log
// stays for the next job, said on the console and in the warnings.
void DeleteLogsOncePublished(App& app, const std::vector<DeletionAfterPublishing>& later, bool published);

} // namespace hm
