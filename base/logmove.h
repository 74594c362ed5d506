// A log moved aside before its deletion: the program's own hidden names for moved logs, the move that never
// replaces a file, and whether anybody still has a file open for writing.
#pragma once
#include <string>
#include <system_error>

namespace hm {

// The name a log is moved to in its own folder: "." + the log's name (its first kMaxMovedStem bytes) +
// kMovedLogMark + a number. Hidden, and ending in no ".log", so that no log entry, wildcard, listing or log list
// reaches it; the number tells apart the moved files of one log (each map of the game server starts a new log of
// that name).
inline constexpr const char* kMovedLogMark = ".hollowmere-moved-";
inline constexpr size_t kMaxMovedStem = 200;
std::string MovedLogName(const std::string& logName, int number);
// Whether a file name is one that MovedLogName gives.
bool IsMovedLogName(const std::string& name);

// Renames a file within its file system without ever replacing another: false with ec set (file_exists when
// `to` is taken). Where the file system cannot rename without replacing, a link to the new name and the removal
// of the old one do the same.
bool MoveWithoutReplacing(const std::string& from, const std::string& to, std::error_code& ec);

// Whether anybody (any process, any user) has a file open for writing, as the system sees it: a read lease is
// granted only while nobody has. Looked at once the file has a name nobody else knows, Nobody also means that
// nobody can start to. CannotTell where the system does not say (a file of another user without the right to
// lease it, a file system without leases, a file that cannot be opened).
enum class FileWriters { Nobody, Someone, CannotTell };
FileWriters WritersOf(const std::string& path);

} // namespace hm
