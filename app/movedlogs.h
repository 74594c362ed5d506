// The logs the program moved aside on their way to deletion and has not deleted yet (the game server still wrote
// one, or the program could not see whether it did): their record in the program folder, so that every later
// Compile counts what was added to each and deletes it once that is safe.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/countedlogs.h"

namespace hm {

struct App;
struct FtpSite;

// The record, beside Unpublished.txt: one line per moved log.
inline constexpr const char* kMovedLogsFile = "MovedLogs.txt";
// The site of a local log.
inline constexpr const char* kLocalLogSite = "local";

// Who moved a log aside: the profile, and the database it counted the log into. Only that profile, with that
// database, deletes the moved log: another profile whose entry reaches it counts what was added to it, and keeps it.
struct MovedLogOwner {
    std::string profile;
    std::string database;   // absolute
    bool operator==(const MovedLogOwner&) const = default;
};
// The owner of the logs the current profile moves: its name and its database.
MovedLogOwner OwnerOf(const App& app);

struct MovedLog {
    std::string site;    // kLocalLogSite, or the FTP site that holds it (FtpLogSite)
    std::string log;     // the log's path before it was moved (absolute; on the FTP site, its absolute path)
    std::string moved;   // the path it was moved to, in the same folder
    LogRecord seen;      // the record of its bytes when the program last read them
    std::string when;    // when that was, as the database writes dates
    std::optional<MovedLogOwner> owner;   // none on a line written before the record named owners
};

// The site of the logs of an FTP server, as the record names it: the login, the server and the port.
std::string FtpLogSite(const FtpSite& site);

// Each line of the record in turn, read a line at a time (nothing without a record); a line the program did not
// write is passed over. False, errno set, when the record is there but cannot be read.
bool VisitMovedLogs(const App& app, const std::function<void(const MovedLog&)>& visit);
// The moved logs the record holds, all at once (none without a record).
std::vector<MovedLog> ReadMovedLogs(const App& app);
// Adds a moved log to the record, or replaces the line of the same moved file (its site and path). The record is
// on the disk when this returns true; false with errno set when it cannot be written (the record is then as it
// was).
[[nodiscard]] bool NoteMovedLog(const App& app, const MovedLog& log);
// Drops the line of a moved file from the record; false with errno set when the record cannot be written (a line
// whose file is gone is dropped by the next job).
[[nodiscard]] bool ForgetMovedLog(const App& app, const std::string& site, const std::string& moved);
// Drops every line `drop` picks, in one writing of the record; false with errno set when it cannot be written.
[[nodiscard]] bool DropMovedLogs(const App& app, const std::function<bool(const MovedLog&)>& drop);

// Whether a log entry reaches a log's old place: the entry's folder (absolute, in the form of the log's path) is
// the log's folder, and its last part (wildcards "*" and "?", without regard to case) matches the log's name.
bool EntryReaches(const std::string& entryFolder, const std::string& pattern, const std::string& logPath);

// Why a line of the record names no file this program can have moved aside ("" when it can): both paths absolute
// and in their plain form (no "." or ".." part), the moved file in its log's folder, under a moved name of that log
// (MovedLogName). A line that fails is acted on by no job.
std::string UnsoundMovedLog(const MovedLog& m);

} // namespace hm
