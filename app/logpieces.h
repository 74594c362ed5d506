// Logs that are pieces of one log, and the round a log that begins inside a round goes on with. A rotation that
// copies the log and cuts it (logrotate's `copytruncate`) leaves numbered copies beside it (games_mp.log.2,
// games_mp.log.1, games_mp.log), or copies named by their day (`dateext`: games_mp.log-20261213,
// games_mp.log-20261214, games_mp.log): counted in one run, they are counted in the order they were written, each
// later piece behind the round the piece before it ended inside, down to the unfinished line it was cut in. The log
// itself, cut to nothing and not yet written on when its copy is counted, awaits that round for its next bytes,
// wherever the copy goes since. A log whose round is not known says how many of its first lines are not counted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/openrounds.h"
#include "logparse/rounds.h"

namespace hm {

struct App;

// Where a log read for counting lies, for the record of open rounds: its place (OpenRoundKey), and the file it was
// moved to ("" while it is at its place). No key: the log's place is not known.
struct LogPlace {
    std::string key, moved;
    // A later piece of a rotated set (LogPiece::followsPrevious): the round the piece before it ended inside, as
    // this job read it ("" when it was not counted or found counted). Null for any other log.
    const std::string* pieceBefore = nullptr;
    // A rotated piece ("games_mp.log.1", "games_mp.log-20261214"): it never goes on with the round its place ended
    // inside (a number passes from log to log at each rotation; a day's name holds that piece only).
    bool numbered = false;
    // The oldest piece of its set in this job's order (its highest number, or its first day): it may go on with the
    // round the place of the set's log awaits (RoundAwaitedAt), having been cut from that log since.
    bool oldest = false;
};

// The names of an entry's logs in the order they are counted: a set of pieces of one log (a name and the same name
// with "." and a number added, or with "-", "." or "_" and a day as YYYYMMDD, perhaps followed by a time) stands
// where its first name stood: the highest number first, or the oldest day first (by its time after it on one day),
// and the log itself last; the other names keep their order. `followsPrevious`: the piece goes on where the name
// before it in this order ended (a numbered piece's number is one below that one's, a dated piece follows the day
// before it; the log itself follows ".1", or ".0", or the last day). A set whose order cannot be read from its
// names (numbers and days mixed, or a piece whose suffix of digits is neither, such as a day as DDMMYYYY) is not
// ordered: each name keeps its place, each piece `orderUnknown`, and none follows another. `oldest`: the first
// piece of an ordered set in this order.
struct LogPiece {
    std::string name;
    bool numbered = false;   // a rotated piece (LogPlace::numbered)
    bool followsPrevious = false;
    std::string log;         // a piece's: the name of the log it is a piece of
    bool orderUnknown = false;
    bool oldest = false;
};
std::vector<LogPiece> OrderLogPieces(const std::vector<std::string>& names);
// The same, and a console line for each piece whose order is not known, naming it.
std::vector<LogPiece> OrderLogPieces(App& app, const std::vector<std::string>& names);

// The log a rotated piece was rotated from: "games_mp.log" for "games_mp.log.1" or "games_mp.log-20261214" (also
// inside a path, or a place's key), "" for a name without a rotation number or day.
std::string LogOfPiece(const std::string& name);

// The round a log that begins inside a round goes on with (the lead-in of its split), none for another log: the
// round the piece before it ended inside, else its own round from an earlier count (found by its first line), else,
// for a log at its own place that is no numbered piece, the round the place's latest log ended inside (or the one it
// awaits), and for the oldest piece of a set, the round the place of the set's log awaits. The round keeps the
// unfinished line it ends with only for a log that begins inside a line; for another it ends with its last whole
// line.
ContinuedRound RoundToGoOnWith(const App& app, const LogOpening& opening, const LogPlace& place);

// Notes the round a counted log went on with (`continued`: its later counts and its copies go on with the same one)
// and the round it ends inside now, for the log that follows it at its place. Returns that round, as read.
std::string NoteRoundsOfLog(App& app, const RoundArray& rounds, const LogOpening& opening,
                            const ContinuedRound& continued, const LogPlace& place);

// A log whose split gave no round (`startNotKnown`: it begins inside a round no log counted holds): says so; and a
// log at its place that follows a piece (the log a rotation copied and cut, with nothing, or no whole line, written
// since) awaits the round that piece ended inside: the bytes its server writes next go on with it, whatever becomes
// of the piece.
void NoteLogWithoutRounds(App& app, const std::string& name, const std::string& path, bool startNotKnown,
                          const LogPlace& place);

// Says that the record of open rounds cannot be written (console and warnings; the job then ends with status 1):
// the next log that begins inside the round the log ends inside would lose its first lines.
void SayOpenRoundsNotWritten(App& app);

// Says (console and warnings) that a log begins inside a round that no log counted before it holds: the lines
// before its first round start (`firstStart`: the file offset of its "InitGame:"; 0 when it holds none) are not
// counted.
void SayStartNotCounted(App& app, const std::string& name, const std::string& path, uint64_t firstStart);

} // namespace hm
