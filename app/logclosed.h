// Whether a game server has closed a log, where no lease can say it (over FTP, a log of another user): the log its
// next open made under the log's old name (for a rotated piece, also the log it was rotated from), the log it opened
// under the switched name after a command of the log switch, or a log left unchanged for days; and the bounded wait
// for the server's map restart after the switch. What a log ends with is no evidence: at its default a game server
// writes through a buffer and may hold the log again for its next map while the file still ends with the lines of
// the map before.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "app/movedlogs.h"

namespace hm {

struct App;

// The days a moved log that shows no end of its own (no next log under its name) stays unchanged before it is
// taken for the log of a game server that is gone for good, and deleted.
inline constexpr int kGoneForGoodDays = 7;

// The longest wait, after the game server answered its map restart, for it to close its log (a server without
// warm-up restarts its map 5 s after it answered).
inline constexpr int kRestartWaitSeconds = 30;

// The name of the game server's temporary log, in the folder of its own log.
inline constexpr const char* kTempLogName = "temp.log";

// A name of a log's folder as the program looked at it: a file there or none, its size, the time of its last
// change (locally in nanoseconds, over FTP in seconds as the server gives it; -1 when not known) and, locally,
// which file it is (device and inode). `known` is false when the look failed (the file then counts as not there).
struct NameLook {
    bool known = false;
    bool there = false;
    long long size = -1;
    long long changed = -1;
    std::string identity;
};

// A look at a local name (not following a link: a link is no log the server opened).
NameLook LookAtLocalName(const std::string& path);

// Whether what lies under a moved log's old name is the log the game server went on with: another file than the
// moved one, that holds bytes, last changed no earlier than the moved log last changed (where both times are
// known). One game server writes one log, and closes it before it opens the next: its writes reach the new file
// only once it no longer writes the moved one. An empty file (made ahead by the admin, or by a rotation's
// `create`) is not: a server that holds the moved log opens it only at its next map.
bool NextLogShown(const NameLook& oldName, const NameLook& moved);

// The looks, before a moved log is read to its end, at where the game server's next log would show that nobody
// writes it any more (the name it was moved from and, for a numbered piece of a rotated log such as
// "games_mp.log.1", the log it was rotated from: a server opens its log by name, never a piece of it, and a rotation
// that copies the log never writes the copy), then at the moved log itself. `name`, `next`: the first of those
// names whose look shows the next log (NextLogShown), else the name it was moved from.
struct NextLogLooks {
    std::string name;
    NameLook next, moved;
};
NextLogLooks LookForNextLog(const MovedLog& m, const std::function<NameLook(const std::string&)>& lookAt);

// Whether the game server opened a log under a name after a command that switched it there, `before` looked at
// just before the command was sent: a file is there now that was not, or another one, or it grew.
bool OpenedSince(const NameLook& before, const NameLook& now);

// What shows that nobody writes a moved log any more, where no lease can tell.
enum class ClosedBy {
    Nothing,        // nothing: the log is kept
    NextLog,        // the game server's next log under its old name holds bytes (NextLogShown)
    GoneForGood,    // unchanged for kGoneForGoodDays
};

// Looks for that evidence. `read`: the record of the moved log's bytes, all counted; `local`: the log is on the
// local disk; `justMoved`: moved by this job (m.seen and m.when are then this job's). m.when: when the program
// first read the bytes m.seen records. `oldName`, `moved`: the looks at the old name and at the moved log, taken
// before the moved log was read to its end (so that nothing the server wrote before its next open is left unread).
// Over FTP the next log counts only once the moved log also stayed as it was since the run before: a server may
// give no time of last change, or one of whole seconds.
ClosedBy WhyClosed(const MovedLog& m, const LogRecord& read, bool local, bool justMoved,
                   std::chrono::system_clock::time_point now, const NameLook& oldName, const NameLook& moved);

// The console line that says why a moved log is taken for closed (ClosedBy other than Nothing); `rotatedFrom`: the
// log, as the console names it, whose bytes showed it for a rotated piece (LookForNextLog), "" for its old name.
std::string ClosedLine(ClosedBy why, const std::string& shown, const std::string& rotatedFrom = {});

// What a kept log waits for, as the console says it: the evidence that lets a later run delete it.
std::string WhatDeletesIt();

// After the game server answered its map restart: waits until `closed` says the log `shown` is closed, looking
// again every second for at most kRestartWaitSeconds, with the time waited on the console. True once it is closed.
bool WaitForTheRestart(App& app, const std::string& shown, const std::function<bool()>& closed);

} // namespace hm
