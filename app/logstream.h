// The game server's stream of log bytes, which a rotation only cuts into files: for each log of the profile (its
// name without a rotation number, day or ".gz", in whatever folder it lies), where that stream stands: the round
// its last counted byte lies in, and the rounds still open. A log that begins inside a map goes on with an open
// round of its own stream, chosen on evidence only (the stream's order, its time stamps, the cut line made whole);
// a round continued once is open to no other log. Where the evidence does not single one round out, the log is
// counted from its first "InitGame:" and the console and warnings say so.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logparse/rounds.h"
#include "store/countedlogs.h"

namespace hm {

struct App;

// The folder of the profile's record of streams (in the program folder, one folder per profile).
std::string LogStreamsFolder(const App& app);

// The stream a log's file belongs to: its site (kLocalLogSite, or the FTP site) and its file name without a
// rotation number or day and without ".gz" ("games_mp.log" for ".../old/games_mp.log.2.gz").
std::string StreamOf(const std::string& site, const std::string& path);

// Whether a later entry of the job (`laterPatterns`: the last parts of its entries) may reach rotated pieces of the
// game server's log `name` (logrotate's olddir puts them in a folder of their own): the log itself, the newest bytes
// of its stream, is then read after them.
bool PiecesMayFollow(const std::vector<std::string>& laterPatterns, const std::string& name);

// Where a log read for counting belongs: its stream ("" for none: nothing is noted). `mayWait`: a log that begins
// inside a map whose round the evidence does not single out now waits until the job's other logs were read (a
// piece of its stream read later, from another entry, may be the one it continues); else it is counted from its
// first "InitGame:", said.
struct LogPlace {
    std::string stream;
    bool mayWait = false;
};

// The round a log that begins inside a map goes on with (`path`: the plain file of its bytes).
struct Continuation {
    std::string text;      // the round as it is to lead the log's split ("" for none)
    std::string round;     // its place in the stream's order ("" for none)
    bool fixed = false;    // the same log (its first bytes) was counted before: behind this round, or, without
                           // one, from its first "InitGame:"
    bool insideRound = false;   // the log begins inside a map
};
Continuation RoundToGoOnWith(const App& app, const LogOpening& opening, const std::string& path,
                             const LogPlace& place);

// Notes a counted log in its stream, before its count is committed and before its file is moved or deleted: the
// round it went on with is continued (open to no other log; a log that begins inside a map and went on with none is
// noted as counted from its first "InitGame:", so that its later counts do the same and wait for no other log), and
// the round it ends inside (`lastRound`, as read, with the unfinished line it ends with) is where the stream stands
// now, replacing the round an earlier count of the same log ended inside while no log went on with that one.
// Without `lastRound` (a log counted before) only the first is noted. `path`: the plain file read, `size`: the
// bytes read. False, errno set, when the record cannot be written (reported: the log then stays where it is).
[[nodiscard]] bool NoteCountedLog(App& app, const LogPlace& place, const std::string& path, long long size,
                                  const Continuation& went, std::string_view lastRound);

// Says (console and warnings) that a log begins inside a map whose round no log of its stream leaves open to it, or
// that the evidence does not single out one: the lines before its first round start (`firstStart`: the file offset
// of its "InitGame:"; 0 when it holds none) are not counted.
void SayStartNotCounted(App& app, const std::string& name, const std::string& path, uint64_t firstStart);

// Whether a line (without its line end) is one whole line of a game server's log: a time stamp, then a line of
// dashes or an event ("K;", "say;", "InitGame:" ...); a kill or damage line with all its fields.
bool LineLooksWhole(std::string_view line);

// The game time a line begins with, in seconds ("  12:05 ..." gives 725); -1 when it begins with none.
long long TimeStampOf(std::string_view line);

} // namespace hm
