// Whether a game server has closed a log, where no lease can say it (over FTP, a log of another user): what the
// game itself writes as it closes its log at a map's end, a new log begun under the log's old name, or a log left
// unchanged for days; and the bounded wait for the server's map restart after the switch of its log.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/movedlogs.h"

namespace hm {

struct App;

// The most bytes of a log's end that are looked at for its closing lines.
inline constexpr size_t kClosingTailBytes = 4096;

// The days a moved log that shows no end of its own (no closing lines, no new log) stays unchanged before it is
// taken for the log of a game server that is gone for good, and deleted.
inline constexpr int kGoneForGoodDays = 7;

// The longest wait, after the game server answered its map restart, for it to close its log (a server without
// warm-up restarts its map 5 s after it answered).
inline constexpr int kRestartWaitSeconds = 30;

// The name of the game server's temporary log, in the folder of its own log.
inline constexpr const char* kTempLogName = "temp.log";

// Whether a log's last bytes are the lines a Quake-3-engine game server writes as it closes its log at a map's end
// (and as it quits): a line whose event is "ShutdownGame:", then one or more lines of dashes after the same time
// stamp, the last one ended. A server that opened the log again for its next map writes that map's lines after
// them (a dash line of another time, "InitGame:"), so such a log does not end with them.
bool EndsWithClosingLines(std::string_view tail);

// The last kClosingTailBytes bytes of a local file (all of a shorter one); nullopt when it cannot be read.
std::optional<std::string> TailOfFile(const std::string& path);

// Whether the local file `newer` (a plain file, not `older` itself) was begun after `older` last changed, by the
// birth time the file system keeps; false where it keeps none, or either cannot be looked at.
bool BegunAfterLastChange(const std::string& newer, const std::string& older);

// What shows that nobody writes a moved log any more, where no lease can tell.
enum class ClosedBy {
    Nothing,        // nothing: the log is kept
    ClosingLines,   // it ends with the game's closing lines
    NewLog,         // a log was begun under its old name after it last changed
    GoneForGood,    // unchanged for kGoneForGoodDays
};

// Looks for that evidence. `bytes`: a local file holding the moved log's bytes as they are now, all counted (`read`:
// their record); `local`: the log is on the local disk (its old name can be looked at); `justMoved`: moved by this
// job (m.seen and m.when are then this job's). m.when: when the program first read the bytes m.seen records.
// `remoteLogAtOldName`: over FTP, whether the server has a file under the log's old name now (asked only when
// the moved log stayed as it was since the run before). A server gives no time a
// file began, but one game server writes one log: a log under the old name while the moved one stayed as it was
// since the run before is the log it went on with (its next map, or the next line of a writer that opens the log
// for each line), so the moved one is closed.
ClosedBy WhyClosed(const MovedLog& m, const std::string& bytes, const LogRecord& read, bool local, bool justMoved,
                   std::chrono::system_clock::time_point now,
                   const std::function<bool()>& remoteLogAtOldName = [] { return false; });

// The console line that says why a moved log is taken for closed (ClosedBy other than Nothing).
std::string ClosedLine(ClosedBy why, const std::string& shown);

// What a kept log waits for, as the console says it: the evidence that lets a later run delete it.
std::string WhatDeletesIt();

// After the game server answered its map restart: waits until `closed` says the log `shown` is closed, looking
// again every second for at most kRestartWaitSeconds, with the time waited on the console. True once it is closed.
bool WaitForTheRestart(App& app, const std::string& shown, const std::function<bool()>& closed);

} // namespace hm
