// The game server's stream of log bytes, which a rotation only cuts into files: for each log of the profile (its
// name without a rotation number, day or ".gz", in its folder), the logs of that stream counted so far in the order
// the server wrote them, each known by its first bytes wherever it lies now, and the round the newest one ends
// inside. A log that begins inside a map goes on with that round only when the order says it comes right after it:
// the newest log was read to its end just before it in the same job (the rotation's listing showed the two side by
// side); or, with nothing of the stream read before it in the job, an earlier job moved the newest aside from its
// name, or (for the log itself) read the newest where nobody writes it any more. Never with a round that reached
// its map's end. A log counted again (grown, a copy) goes on as it did the first time; a round is continued once.
// Where the piece before is not known, the log is counted from its first "InitGame:", said once.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logparse/rounds.h"
#include "store/countedlogs.h"

namespace hm {

struct App;
struct StreamsRead;

// The folder of the profile's record of streams (in the program folder, one folder per profile).
std::string LogStreamsFolder(const App& app);

// The stream a log's file belongs to: its site (kLocalLogSite, or the FTP site), the folder of the log it was cut
// from (`folder`, "" for the file's own), and its file name without a rotation number or day and without ".gz"
// ("games_mp.log" for ".../old/games_mp.log.2.gz").
std::string StreamOf(const std::string& site, const std::string& path, const std::string& folder = "");

// The folder of the log a rotated piece (`path`, on `site`; `file`: its bytes here, gzip's or plain) was cut from:
// its own folder when the log lies beside it (`logBeside`) or its own stream is known; else the one other folder of
// `logFolders` (the folders the job's entries reach where a log of that name may lie), or its own when there is
// none. Where several other folders may hold it: the one whose stream knows the piece by first bytes that tell it
// from another server's log; "" when none or several do: the piece cannot be told to one stream. `job`: the job
// reading it (its record of the streams).
std::string FolderOfPiece(const App& app, const std::string& site, const std::string& path, const std::string& file,
                          bool logBeside, const std::vector<std::string>& logFolders, StreamsRead* job = nullptr);

// Whether a later entry of the job (`laterPatterns`: the last parts of its entries) may reach rotated pieces of the
// game server's log `name` (logrotate's olddir puts them in a folder of their own): the log itself, the newest bytes
// of its stream, is then read after them.
bool PiecesMayFollow(const std::vector<std::string>& laterPatterns, const std::string& name);

// The record of the streams as a job holds it (app/logstream.cpp).
struct StreamRecord;

// The streams one job has read: for each, the place in its order of the newest log the job read (-1: a log whose
// place is not known, or one that could not be read, was read after it); and the record of the streams, read from
// the disk once a job (one job at a time writes it: the job lock) and kept as it was last written.
struct StreamsRead {
    std::map<std::string, long long> last;
    // For a folder of rotated pieces that two folders' logs may have left (its site, folder and log name): the
    // folder of the log an older piece of it read by this job was told to. The newer pieces there are that log's
    // too (a folder holds one log's pieces of one name).
    std::map<std::string, std::string> piecesTold;
    // For each stream, the logs of its record that a file this job read was known as: another file known as one of
    // them in the same job is another log that begins with the same bytes.
    std::map<std::string, std::set<long long>> known;
    std::shared_ptr<StreamRecord> record;
};

// Where a log read for counting belongs: its stream ("" for none: nothing is noted, and it goes on with nothing),
// whether it lies under the log's own name (the game server may still write it), the job reading it, and whether
// it was read from where this program moved it.
struct LogPlace {
    std::string stream;
    bool live = false;
    StreamsRead* job = nullptr;
    // Read again where this program moved it aside, not from the rotation's listing: what the listing shows next
    // need not come right after it, and its reading leaves the job where it stood in the listing's order.
    bool moved = false;
    // For a rotated piece: how many pieces of its log its listing holds, and whether it is the oldest of them.
    long long piecesListed = 0;
    bool oldestListed = false;
    // The same file read again by the job (what was added to it since it was counted).
    bool again = false;
    // A rotated piece placed among its log's pieces by the day in its name.
    bool dated = false;
};

// What a log is to its stream, and the round it goes on with.
struct Continuation {
    std::string text;            // the round as it is to lead the log's split ("" for none)
    long long after = 0;         // the place of the log whose last round that is (0: none)
    long long known = 0;         // the place of this log (its first bytes) counted before (0: new to the stream)
    bool fixed = false;          // known: it goes on as it did then (behind that round, or from its "InitGame:")
    bool insideRound = false;    // the log begins inside a map
    bool fragment = false;       // the log holds no whole line: its bytes join the line the round ends inside
    // Its first bytes are those of a log whose file this program deleted, but the listing puts it after a newer log:
    // another log, whatever the record of counted logs takes it for.
    bool another = false;
    // It begins with a map's start, placed by a day in its name right after a log the job read that ends inside a
    // map at a later time: the server restarted between them, or the days lie (a clock set back). The job's order
    // is not trusted past it: the log after it goes on with no round.
    bool orderDoubtful = false;
    LogRecord self;              // the log's first bytes
};
Continuation RoundToGoOnWith(const App& app, const LogOpening& opening, const std::string& path,
                             const LogPlace& place);

// Notes a log read for counting in its stream, before its count is committed and before its file is moved or
// deleted: its place in the order (a new log comes after the newest; a log counted before keeps its place) and,
// for the newest, the round it ends inside (`lastRound`, as read, with the unfinished line it ends with). `size`:
// the bytes read. `counted`: false for a log counted before whose bytes were not counted again (it is then placed
// only where the job read the newest log just before it, so that a lost record is rebuilt from the logs at hand).
// False, errno set, when the record cannot be written (reported: the count is then not committed, and a later run
// counts it).
[[nodiscard]] bool NoteCountedLog(App& app, const LogPlace& place, long long size, const Continuation& went,
                                  std::string_view lastRound, bool counted = true);

// A note of a counted log whose durable write runs beside the caller's work (the log's passes): Finish waits for it
// and says what NoteCountedLog says (a note that cannot be written is reported there). One dropped unfinished (the
// passes failed) waits for its write all the same.
class StreamNote {
public:
    struct Write;
    explicit StreamNote(bool noted = true);
    explicit StreamNote(std::unique_ptr<Write> write);
    StreamNote(StreamNote&&) noexcept;
    StreamNote& operator=(StreamNote&&) noexcept;
    ~StreamNote();
    [[nodiscard]] bool Finish(App& app);
    long long seq = 0;   // the place of the log noted in its stream (0: none)

private:
    std::unique_ptr<Write> write_;
    bool noted_ = true;
};
// NoteCountedLog for a log whose bytes are counted, begun before its passes: what is noted is decided now, and the
// files are written meanwhile. `lastRound` must stay as it is until Finish.
[[nodiscard]] StreamNote BeginNoteCountedLog(App& app, const LogPlace& place, long long size, const Continuation& went,
                                             std::string_view lastRound);

// Notes a log that holds no whole line: its bytes join the unfinished line of the round it goes on with (at a
// stream's start, they begin it).
[[nodiscard]] bool NoteFragment(App& app, const LogPlace& place, const std::string& path, const Continuation& went);

// Notes a log that holds no round and begins between two maps (its whole lines are blank or dashes): the line it
// ends inside, the start of the next map's "InitGame:" line perhaps, is where the stream stands.
[[nodiscard]] bool NoteBetweenMaps(App& app, const LogPlace& place, const std::string& path, long long size,
                                   const Continuation& went);

// Notes that a counted log was moved aside (`moved`: where it lies now): nobody opens it by its name any more, so a
// log begun under that name after it goes on from its end.
void NoteMovedAside(App& app, const LogPlace& place, const std::string& moved);

// Notes that this program deleted the file of the log at `seq` in its stream (`place`'s): a file that begins with
// its bytes after a newer log of that stream in a later listing is another log. The job's next write of the record
// takes the note along (WriteNotesLeft at the job's end). Where it is not written (a run killed, a full disk), such
// a file is taken for the deleted log, as the record of counted logs takes it.
void NoteDeletedLog(App& app, const LogPlace& place, long long seq);
// Writes what the job noted and no write took along yet (NoteDeletedLog).
void WriteNotesLeft(StreamsRead& job);

// Notes that the job read a log of the stream whose place is not known (it could not be read, or it is a changed
// copy): the next log cannot go on from the log read before it.
void NoteUnplacedLog(const LogPlace& place);

// Says (console and warnings) that a log begins inside a map whose start is in no log known to come right before it:
// the lines before its first round start (from `from`, the bytes counted before; `firstStart`: the file offset of
// its "InitGame:"; 0 when it holds none) are not counted.
void SayStartNotCounted(App& app, const std::string& name, const std::string& path, uint64_t firstStart,
                        uint64_t from = 0);

// Whether a line (without its line end) is one whole line of a game server's log: a time stamp, then a line of
// dashes or an event ("K;", "say;", "InitGame:" ...); a kill or damage line with all its fields.
bool LineLooksWhole(std::string_view line);

// The game time a line begins with, in seconds ("  12:05 ..." gives 725); -1 when it begins with none.
long long TimeStampOf(std::string_view line);

} // namespace hm
