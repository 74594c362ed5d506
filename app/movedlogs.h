// The logs the program moved aside on their way to deletion and has not deleted yet (the game server still wrote
// one, or the program could not see whether it did): their record in the program folder, so that every later
// Compile counts what was added to each and deletes it once that is safe.
#pragma once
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

struct MovedLog {
    std::string site;    // kLocalLogSite, or the FTP site that holds it (FtpLogSite)
    std::string log;     // the log's path before it was moved (absolute; on the FTP site, its absolute path)
    std::string moved;   // the path it was moved to, in the same folder
    LogRecord seen;      // the record of its bytes when the program last read them
    std::string when;    // when that was, as the database writes dates
};

// The site of the logs of an FTP server, as the record names it: the login, the server and the port.
std::string FtpLogSite(const FtpSite& site);

// The moved logs the record holds (none without a record).
std::vector<MovedLog> ReadMovedLogs(const App& app);
// Adds a moved log to the record, or replaces the line of the same moved file (its site and path). The record is
// on the disk when this returns true; false with errno set when it cannot be written (the record is then as it
// was).
[[nodiscard]] bool NoteMovedLog(const App& app, const MovedLog& log);
// Drops the line of a moved file from the record; false with errno set when the record cannot be written (a line
// whose file is gone is dropped by the next job).
[[nodiscard]] bool ForgetMovedLog(const App& app, const std::string& site, const std::string& moved);

// Whether a log entry reaches a log's old place: the entry's folder (absolute, in the form of the log's path) is
// the log's folder, and its last part (wildcards "*" and "?", without regard to case) matches the log's name.
bool EntryReaches(const std::string& entryFolder, const std::string& pattern, const std::string& logPath);

} // namespace hm
