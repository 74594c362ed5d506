// The rounds that counted logs ended inside, kept per profile. A game server's log that the program moved aside,
// or that a rotation cut to nothing, in the middle of a map is followed by a log of the same name that goes on
// with that map's round without its "InitGame:" line: that log is counted behind the round, as its continuation,
// so that nothing it holds before its first round start is lost and its kills count with the round's map, game
// type and teams.
#pragma once
#include <string>
#include <string_view>

#include "store/countedlogs.h"

namespace hm {

struct App;

// The folder of the profile's record (in the program folder, one folder per profile).
std::string OpenRoundsFolder(const App& app);

// Where a log lies, as the record names it: its site (kLocalLogSite, or the FTP site) and its absolute path.
std::string OpenRoundKey(const std::string& site, const std::string& path);

// The round a log that begins inside a round (`firstLine`: LogOpening::firstLine) goes on with: the one it was
// counted behind before (found by its first line, so also for the file it was moved to and for its copies), else,
// for a log at its own place (`key` not empty), the round the log counted there last ended inside. `fixed`: it
// was counted behind that round before. An empty text when there is none.
struct ContinuedRound {
    std::string text;
    bool fixed = false;
};
ContinuedRound RoundContinuedBy(const App& app, const LogRecord& firstLine, const std::string& key);

// Notes, when `firstLine` is given, that the log so begun was counted behind the round `continued` (its later
// counts, and its copies', go on with the same one); and, when `key` is not empty, that the log at that place
// ends inside `lastRound` now. `from`: where that log lies: "" at its place; else the file it was moved to, whose
// round the place takes only while it is the place's latest log (NoteRoundMovedTo; a log counted at the place
// since is newer). A round is kept as it was read, with the unfinished line it ends with (the next log may begin
// with the rest of that line). False, errno set, when the record cannot be written (it then stays as it was).
[[nodiscard]] bool NoteOpenRounds(const App& app, const LogRecord* firstLine, std::string_view continued,
                                  const std::string& key, std::string_view lastRound, const std::string& from = {});

// The place `key` holds a log with nothing counted yet (cut to nothing by a rotation that copied it first) that
// follows the piece counted before it, which ended inside `round`: the bytes its game server writes next go on
// with that round, so the place keeps it, as awaited, until a log is counted there. False, errno set, when the
// record cannot be written.
[[nodiscard]] bool NoteRoundAwaited(const App& app, const std::string& key, std::string_view round);
// The round the place `key` awaits (NoteRoundAwaited), or "" when its round is another log's, or it has none.
std::string RoundAwaitedAt(const App& app, const std::string& key);

// The log at the place `key` was moved to the file `moved`: what is counted of that file from now on is the end of
// the place's round, until a log is counted at the place again. False, errno set, when the record cannot be
// written.
[[nodiscard]] bool NoteRoundMovedTo(const App& app, const std::string& key, const std::string& moved);

} // namespace hm
