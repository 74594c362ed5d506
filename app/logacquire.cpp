// Log acquisition.
#include "app/logacquire.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/compile.h"
#include "app/logclosed.h"
#include "app/logpieces.h"
#include "app/logstream.h"
#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/flushbehind.h"
#include "base/logmove.h"
#include "base/unpack.h"
#include "logparse/logprint.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "remote/ftpbrowse.h"
#include "remote/servercommands.h"
#include "store/countedlogs.h"
#include "store/db.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

constexpr int kDownloadTries = 5;

std::string WorkFilePath(const App& app) { return app.Folder("temp") + "/Workfile.log"; }
// Where a piece compressed by its rotation is unpacked to be read.
std::string UnpackedFilePath(const App& app) { return app.Folder("temp") + "/Unpacked.log"; }

void RemoveWorkFile(const App& app) {
    std::error_code ec;
    fs::remove(WorkFilePath(app), ec);
}

// The two parsing passes over the rounds of one file; `before`: the part of a grown log counted before. Returns
// the players each pass left out.
LeftOutPlayers RunPasses(App& app, Db& connection, const RoundArray& rounds, long count,
                         const std::optional<CountedLog>& before) {
    LeftOutPlayers leftOut;
    // What the run that read the counted bytes counted of them: their whole lines (a line the server had not
    // finished was left for a later run).
    const long long countedLines =
        before ? static_cast<long long>(rounds.EndOfWholeLines(static_cast<uint64_t>(before->record.size))) : 0;
    for (LineLayout layout : kPassLayouts) {
        std::optional<CountedPart> part;
        if (before) {
            part.emplace();
            part->bytes = countedLines;
            if (before->leftOut) {
                const auto it = before->leftOut->find(LayoutNumber(layout));
                part->leftOut = it == before->leftOut->end() ? std::set<std::string>() : it->second;
            }
        }
        const PassState players = RunCalc(app, layout, connection, rounds, count, part ? &*part : nullptr);
        for (int32_t i = 0; i < players.NbPlayers; ++i) {
            const PlayerRecord& p = players.ListePlayers[static_cast<size_t>(i)];
            if (!p.Included) leftOut[LayoutNumber(layout)].insert(p.Name);
        }
    }
    return leftOut;
}

// What splitting and counting one file came to.
struct CountedFile {
    long rounds = 0;          // 0: the file holds no round, nothing was counted
    ReadLog read;             // the bytes read
    bool passesRan = false;   // not for a log counted before
    bool kept = false;        // a part or a changed copy of a counted log: neither counted, archived nor deleted
    LeftOutPlayers leftOut;   // the players the passes left out
    std::string file;         // the plain file its bytes were read from (a compressed piece's unpacked copy)
    bool compressed = false;  // a piece compressed by its rotation: counted and archived, left where it is
    LogPlace place;           // where it stands in its stream (CountLog)
    long long seq = 0;        // its place in that stream's order (0: none noted)
};

// A place a log entry of the job reaches: its site, absolute folder and last part.
struct EntryPlace {
    std::string site, folder, pattern;
};

// What the job has reached so far: the logs it read (local files by identity and path, remote paths, moved files),
// each read once, and the places its entries reach.
struct JobReach {
    std::unordered_set<std::string> logs;
    std::vector<EntryPlace> entries;
    // Over FTP, the logs (absolute remote paths) that a moved log kept by this job (the value) takes for the game
    // server's next log, once it has stayed unchanged through a run interval: they stay at their places until a
    // later job.
    std::unordered_map<std::string, std::string> nextLogs;
    // The game server's logs that wait for the job's later entries, which may hold their rotated pieces (local
    // paths, or absolute remote paths): read once every entry was read, in their stream's order (`lastPass`).
    std::vector<std::string> waiting;
    bool lastPass = false;
    std::vector<std::string> laterPatterns;   // the last parts of the entries after the one being read
    StreamsRead streams;                       // where the job stands in each log's stream
};

// What the passes take as counted of a log split behind a lead-in (the round an earlier log ended inside, counted
// with that log): the lead-in, then the part of this log counted before.
std::optional<CountedLog> CountedBehind(const std::optional<CountedLog>& before, uint64_t leadIn) {
    if (leadIn == 0) return before;
    CountedLog counted = before.value_or(CountedLog{});
    counted.record.size += static_cast<long long>(leadIn);
    return counted;
}

// What this job counted of the log already stands for the part counted when the log begins with it.
void CountedByThisJob(CountedMatch& match, const LogPrint& print, const CountedLog& thisJob) {
    const LogRecord* part = print.RecordAt(thisJob.record.size);
    if (!part || *part != thisJob.record) return;
    const bool counted = match.as == CountedAs::Same || match.as == CountedAs::Grown;
    if (counted && match.before->record.size >= thisJob.record.size) return;
    match.as = thisJob.record == print.record ? CountedAs::Same : CountedAs::Grown;
    match.before = thisJob;
}

// Says what a log is to the logs counted before, when it is not counted: false when it is to be counted. `path`:
// the file read.
bool SayWhyNotCounted(App& app, const std::string& name, const std::string& path, const CountedMatch& match,
                      long long size) {
    switch (match.as) {
    case CountedAs::Same:
        ReportLine(app, "The log " + name + " was already counted into the database, it is not counted again");
        return true;
    case CountedAs::Part:
        ReportLine(app, "The log " + name + " is the first " + std::to_string(size) +
                            " bytes of a log already counted into the database (as " + match.name +
                            "), it is not counted again, archived or deleted");
        return true;
    case CountedAs::Changed: {
        // Not what a game server does to its log: the admin sees it, and where to look.
        const long long at = FirstChangedByte(app, path, match);
        ReportLine(app, "The log " + name + " was changed after it was counted into the database (as " + match.name +
                            "): it stops matching the counted log at " +
                            (at ? "byte " + std::to_string(at)
                                : "a byte from " + std::to_string(match.from) + " to " + std::to_string(match.to)) +
                            ", so it is not counted, archived or deleted");
        NoteJobFailure(app);
        return true;
    }
    case CountedAs::Grown:
        WriteConsole(app, "The log " + name + " grew since its first " + std::to_string(match.before->record.size) +
                              " bytes were counted : only what follows them is counted");
        return false;
    case CountedAs::New:
        break;
    }
    return false;
}

// Splits one file and counts it. The check of what was counted before, the counts and the file's record are one
// write transaction, taken before the check, so that two programs sharing a database never count one log twice.
// In permanent mode a log counted before is not counted again (it is then archived and deleted as asked, like a
// counted one), a grown log is counted past the part counted before, and a part or a changed copy of a counted log
// is neither counted nor archived nor deleted (a changed one ends the job with status 1). `thisJob`: what this job
// counted of the log already, in either database mode (the log grew while the job ran). `archivedSizes`: the
// sizes of the logs the archive holds, whose records are taken on the way. A file that cannot be read throws
// LogFileError.
// A log that begins inside a round (its game server did not open it at a map's start) is split behind the round
// its stream's order puts right before it (app/logstream.h) and counted as its continuation; its own bytes are what
// the record of counted logs and the archive know it by. `place`: its stream, where its place and the round it ends
// inside are noted before the count is committed (a count whose note cannot be written is not committed: a later
// run counts it). A log that holds no whole line joins the line its stream's round ends inside. `shownPath`: the
// log's own path, when `path` is its unpacked text.
CountedFile CountLog(App& app, Db& connection, const std::string& path, const std::string& name,
                     const std::string& splitOk, const std::vector<long long>& archivedSizes,
                     const CountedLog* thisJob, const LogPlace& place, const std::string& shownPath) {
    Transaction unit(connection);
    const bool permanent = app.frmMain.optUsePermDb.value;
    const std::vector<long long> unmarked =
        permanent ? SizesOfUnmarkedRecords(connection) : std::vector<long long>();
    std::vector<long long> sizes = unmarked;
    sizes.insert(sizes.end(), archivedSizes.begin(), archivedSizes.end());
    if (thisJob) sizes.push_back(thisJob->record.size);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    // The counted logs of the same lead (and first kill or objective line) are looked up as soon as the split has
    // read it, so that the record of the file's first bytes at each one's end is taken in the same read.
    std::vector<MarkedLog> marked;
    LogPrinter::MarksFound marksFound;
    if (permanent)
        marksFound = [&](const LogPrint& soFar) {
            std::vector<long long> ends;
            for (MarkedLog& m : CountedLogsLedBy(connection, *soFar.lead, soFar.firstEvent)) {
                ends.push_back(m.counted.record.size);
                marked.push_back(std::move(m));
            }
            return ends;
        };
    LogPrinter printer(std::move(sizes), marksFound);
    const LogOpening opening = OpeningOfLog(path);
    const Continuation continued = RoundToGoOnWith(app, opening, path, place);
    const bool startNotKnown = opening.insideRound && continued.text.empty();

    RoundArray rounds;
    CountedFile r;
    if (continued.fragment) {
        r.kept = !NoteFragment(app, place, path, continued);
        return r;
    }
    r.rounds = SplitLogIntoRounds(app, path, rounds, &printer, continued.text, shownPath);
    if (r.rounds <= 0) {
        // Said once: the log is then known to its stream. One between two maps may end inside the next one's start.
        std::error_code ec;
        const auto size = static_cast<long long>(fs::file_size(path, ec));
        if (ec || size == 0 || continued.fixed) return r;
        if (!opening.insideRound) (void)NoteBetweenMaps(app, place, path, size, continued);
        else if (startNotKnown && NoteCountedLog(app, place, size, continued, {}))
            SayStartNotCounted(app, name, path, 0);
        return r;
    }
    WriteConsole(app, splitOk);
    const LogPrint& print = rounds.Print();
    r.read = ReadLog{print.record, print.prefixes};

    CountedMatch match;
    if (permanent) match = FindCountedLog(connection, print, marked, &unmarked);
    if (continued.another && match.as != CountedAs::New) {
        WriteConsole(app, "The log " + name + " begins with the bytes of a log counted and deleted before, but comes "
                          "after a newer log of its server : it is another log, counted");
        match = CountedMatch{};
    }
    if (thisJob) CountedByThisJob(match, print, *thisJob);
    std::string buffer;
    if (SayWhyNotCounted(app, name, path, match, print.record.size)) {
        r.kept = match.as != CountedAs::Same;
        if (r.kept) NoteUnplacedLog(place);
        else (void)NoteCountedLog(app, place, print.record.size, continued, rounds.LastRoundAsRead(buffer), false);
        r.seq = continued.known;
        return r;
    }
    // Said once: a log counted again goes on as it did the first time.
    const uint64_t countedBefore = match.before ? static_cast<uint64_t>(match.before->record.size) : 0;
    if (startNotKnown && !continued.fixed && rounds.FirstStart() > countedBefore)
        SayStartNotCounted(app, name, path, rounds.FirstStart(), countedBefore);
    if (continued.orderDoubtful)
        WriteConsole(app, "The log " + name + " begins a map at an earlier time than the log read before it ends "
                          "inside one : the server restarted between them, or the days in the pieces' names are out of "
                          "order (a clock set back) : the log after it is not taken for its continuation");
    if (rounds.LeadInSize() > 0)
        WriteConsole(app, "The log " + name + " begins inside the round of the log counted before it (" +
                              std::to_string(rounds.LeadInSize()) + " bytes) : it is counted as its continuation");
    // Noted before the count is committed (a run killed between the two counts the log again, and notes the same),
    // and before the log is moved or deleted, the note written while the passes run; a count whose note cannot be
    // written is not committed.
    StreamNote note = BeginNoteCountedLog(app, place, print.record.size, continued, rounds.LastRoundAsRead(buffer));
    r.seq = note.seq;
    r.leftOut = RunPasses(app, connection, rounds, r.rounds, CountedBehind(match.before, rounds.LeadInSize()));
    r.passesRan = true;
    if (permanent)
        RecordCountedLog(connection, print, name, ToLocal(app.host.Now()), r.leftOut, match.marked, &unmarked,
                         rounds.LeadInSize() > 0);
    r.kept = !note.Finish(app);
    if (!r.kept) unit.Commit();
    return r;
}

// CountLog, for a file that may not be readable: one that is not is skipped, reported, and the job then ends with
// status 1; the other logs are read all the same. A piece compressed by its rotation (gzip's bytes) is read through
// the compression, from its unpacked copy in temp (CountedFile::file), never as text.
std::optional<CountedFile> CountReadableLog(App& app, Db& connection, const std::string& path,
                                            const std::string& name, const std::string& splitOk,
                                            const CountedLog* thisJob = nullptr, const LogPlace& place = {}) {
    const std::vector<long long> archived =
        app.frmMain.SaveCheck.ticked() ? ArchivedLogSizes(app) : std::vector<long long>();
    try {
        const bool compressed = IsGzipFile(path);
        std::string file = compressed ? UnpackedFilePath(app) : path, error;
        if (compressed && !UnpackGzipFile(path, file, UnpackBound(path, file), error))
            throw LogFileError("its compression : " + error);
        CountedFile counted = CountLog(app, connection, file, name, splitOk, archived, thisJob, place, path);
        counted.file = std::move(file);
        counted.compressed = compressed;
        counted.place = place;
        return counted;
    } catch (const LogFileError& e) {
        NoteUnplacedLog(place);
        ReportLine(app, "The log " + name + " cannot be read, it is skipped : " + e.what());
        NoteJobFailure(app);
        return std::nullopt;
    }
}

// The deletion's check, once nobody writes the log any more (the game server was switched to its temporary log,
// or the log was moved aside and nobody has it open): the log must hold exactly what was counted. What the server
// wrote until then (it logs the status command and the switch itself) is counted now, and the archive copy
// replaced, before the log goes; a log that was changed, or that is still being written, is kept for the next
// run, reported. Without a connection (the job's database is closed: the deletion waited for the publishing)
// nothing more is counted, and a log that grew is kept. `fetch` gives a local file holding the log's bytes now
// (the log itself, or a copy fetched from the FTP server), or "" (reported) when it cannot. True when the log may
// go.
bool CountedToItsEnd(App& app, Db* connection, const std::string& name, const std::function<std::string()>& fetch,
                     CountedFile& counted, std::string& copy) {
    std::string file = fetch();
    if (file.empty()) return false;
    std::optional<FileRecord> now = RecordOfFile(file, counted.read.record.size);
    if (connection && now && now->prefix == counted.read.record && now->fileSize > counted.read.record.size) {
        WriteConsole(app, "The log " + name + " grew while it was counted : what was added is counted before it is "
                          "deleted");
        const CountedLog thisJob{counted.read.record, counted.leftOut};
        LogPlace again = counted.place;
        again.again = true;
        const std::optional<CountedFile> more =
            CountReadableLog(app, *connection, file, name, "Loading log file into memory : OK", &thisJob, again);
        if (!more || more->rounds <= 0 || more->kept) return false;
        if (app.frmMain.SaveCheck.ticked() &&
            (!ArchiveLog(app, name, file, &copy, &more->read) || !KeepArchiveCopy(app, name, copy))) {
            ReportLine(app, "The log " + name + " was not archived, so it is not deleted");
            return false;
        }
        counted = *more;
        file = fetch();
        if (file.empty()) return false;
        now = RecordOfFile(file, counted.read.record.size);
    }
    return StillAsCounted(app, name, now, counted.read.record);
}

// ---- the deletion: a log moved aside, deleted once nobody writes it ----

bool DownloadLog(App& app, FtpSession& session, const std::string& remote, long long listedSize,
                 const std::string& work);
std::string FetchAgain(App& app, FtpSession& session, const std::string& remote);

// The most moved files one log may have at a time (each map of a game server that holds its log makes one).
constexpr int kMaxMovedNumber = 1000;

// Where the logs of an entry lie for their deletion: the local disk, or the log site of an FTP session.
struct LogSource {
    FtpSession* session = nullptr;   // none: the local disk
    std::string site = kLocalLogSite;
    bool Local() const { return session == nullptr; }
};

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A log's path as the record of moved logs names it: absolute, on its site.
std::string AbsoluteLogPath(const LogSource& source, const std::string& path) {
    return source.Local() ? fs::absolute(path).lexically_normal().string() : source.session->AbsolutePath(path);
}


// Whether the deletions of the job wait for its pages: a temporary database, made anew by the next job, and no
// archive copy: until the pages are live, the log is the only place that holds its counts.
bool DeletionWaitsForPages(const App& app) { return app.frmMain.optUseTempDb.value && !app.frmMain.SaveCheck.ticked(); }

// Whether a name of the log's folder is taken. Over FTP, a server that cannot say (no SIZE) leaves the name to
// the record of moved logs and to the program's own form of the names.
bool NameTaken(LogSource& source, const std::string& path) {
    if (source.Local()) {
        std::error_code ec;
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    }
    return source.session->Exists(path);
}

// Whether a local log may be moved aside: not when it is a link (symbolic, or a file of several names). Moving the
// link would leave the game server's own file where it is, written on and never counted again under this name;
// the log is kept (counted, not deleted), said with what the admin can do. True when it is no link.
bool KeepsLinkedLog(App& app, const std::string& shown, const std::string& log) {
    struct stat st {};
    if (::lstat(log.c_str(), &st) != 0) return true;   // gone meanwhile: the move says so
    std::string what;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(log, ec);
        what = "is a symbolic link" + (ec ? std::string() : " to " + target.string());
    } else if (st.st_nlink > 1) {
        what = "has " + std::to_string(st.st_nlink) + " names (hard links)";
    } else {
        return true;
    }
    ReportLine(app, "The log " + shown + " " + what + " : the program deletes only the game server's own file, "
                    "never a link in its place, so it is counted and kept; to have it deleted, name the server's own "
                    "file in the log entry");
    NoteJobFailure(app);
    return false;
}

// Moves a log to a free moved name of its own folder, never replacing a file, its line in the record of moved logs
// written first (so that no kill leaves a moved file unknown; a line whose file is not there is dropped by the
// next job). The moved log's line, or none when the log stays where it is (reported).
std::optional<MovedLog> MoveLogAside(App& app, LogSource& source, const std::string& shown, const std::string& path,
                                     const LogRecord& counted) {
    const std::string log = AbsoluteLogPath(source, path);
    if (source.Local() && !IsRegularFile(log)) {
        ReportLine(app, "The log " + shown + " cannot be read again to check it, so it is not deleted");
        NoteJobFailure(app);
        return std::nullopt;
    }
    if (source.Local() && !KeepsLinkedLog(app, shown, log)) return std::nullopt;
    const std::string folder = log.substr(0, log.rfind('/') + 1);
    std::unordered_set<std::string> known;   // the moved files of the record in this folder
    (void)VisitMovedLogs(app, [&](const MovedLog& k) {
        if (k.site == source.site && k.moved.compare(0, folder.size(), folder) == 0) known.insert(k.moved);
    });
    for (int number = 1; number <= kMaxMovedNumber; ++number) {
        MovedLog m{source.site, log, folder + MovedLogName(FileNameOf(log), number), counted,
                   IsoDateText(ToLocal(app.host.Now())), OwnerOf(app)};
        if (known.count(m.moved) || NameTaken(source, m.moved)) continue;
        if (!NoteMovedLog(app, m)) {
            ReportLine(app, "The log " + shown + " cannot be moved aside before its deletion (" + kMovedLogsFile +
                                " cannot be written : " + std::strerror(errno) + "), so it is not deleted");
            NoteJobFailure(app);
            return std::nullopt;
        }
        std::error_code ec;
        const bool moved =
            source.Local() ? MoveWithoutReplacing(log, m.moved, ec) : source.session->Rename(log, m.moved);
        const auto movedOk = [&] {
            WriteConsole(app, "Moved log " + shown + " to " + (source.Local() ? FileNameOf(m.moved) : m.moved) +
                                  " : OK");
            return m;
        };
        if (moved) return movedOk();
        if (source.Local()) {
            (void)ForgetMovedLog(app, m.site, m.moved);
            if (ec == std::errc::file_exists) continue;   // taken meanwhile
            // A log folder the program may not change: the log stays (counted, so not counted again), the other
            // logs and the pages go on, and the admin sees the failure.
            ReportLine(app, "Unable to delete the log " + path + " : " + ec.message());
            NoteJobFailure(app);
            return std::nullopt;
        }
        // A rename whose reply was lost (the connection dropped after RNTO) may have been done: the server is asked
        // before the line goes. Moved, the deletion goes on; not there, the log stayed; unknown, the line stays
        // and the next job finds the moved file, or drops the line.
        ReportInternetError(app, source.session->LastError(), "FtpRenameFile", source.session);
        const bool there = source.session->Exists(m.moved);
        if (there) return movedOk();
        if (source.session->LastError() == kFtpNoSuchFile) (void)ForgetMovedLog(app, m.site, m.moved);
        ReportLine(app, "Unable to move the log " + shown + " aside on the ftp server, so it is not deleted");
        NoteJobFailure(app);
        return std::nullopt;
    }
    ReportLine(app, "The log " + shown + " has " + std::to_string(kMaxMovedNumber) +
                        " moved files already, so it is not deleted");
    NoteJobFailure(app);
    return std::nullopt;
}

// What to do to have a log that the program could not look at deleted at once.
std::string AdviceForUnseen(const App& app) {
    if (app.frmMain.GameServerRunning.value)
        return "with the log switch, a game server whose console answers (check its address, port and password) is "
               "switched to its temporary log, and the log deleted once the server has restarted its map";
    return "to have it deleted after each run, choose the log switch on the Game Server tab, with a console that "
           "answers";
}

// What lies under a name of a log's folder, locally or on the log site (its size and time of last change as the
// FTP server gives them).
NameLook LookAt(LogSource& source, const std::string& path) {
    if (source.Local()) return LookAtLocalName(path);
    NameLook look;
    if (source.session->FileFacts(path, look.size, look.changed, true)) {
        look.known = look.there = true;
    } else {
        look.known = source.session->LastError() == kFtpNoSuchFile;
        look.size = look.changed = -1;
    }
    return look;
}

// The switch of the game server's log around a deletion, as the deletion sees it: the two names the server is
// switched between, in the log's folder, each looked at just before the command that switches the server there.
struct SwitchSeen {
    std::string tempLog, log;        // their paths
    NameLook tempBefore, logBefore;
};

// Whether the game server, after the command that switched it to `path` (looked at just before it), has closed
// the log it held: locally a lease on that log, where one can be had; else the log it opened under the switched
// name after the command. What the log it held ends with says nothing: a server that writes through a buffer may
// end it with the lines of a map's end and still hold it.
bool ClosedAfterSwitch(LogSource& source, const std::string& held, const std::string& path, const NameLook& before) {
    if (source.Local()) {
        const FileWriters writers = WritersOf(held);
        if (writers != FileWriters::CannotTell) return writers == FileWriters::Nobody;
    }
    return OpenedSince(before, LookAt(source, path));
}

// Keeps a moved log for a later job, with the record of the bytes read now, and says why (unless `why` is empty:
// said already). Its time is that of the first read of those bytes: how long it has not changed.
void KeepMovedLog(App& app, MovedLog m, const LogRecord& read, const std::string& why) {
    if (m.seen != read) m.when = IsoDateText(ToLocal(app.host.Now()));
    m.seen = read;
    m.owner = OwnerOf(app);   // a line written before lines named their owner is this profile's from now on
    if (!why.empty()) ReportLine(app, why);
    if (!NoteMovedLog(app, m))   // the line of the run before stays: the log is read and kept again
        ReportLine(app, std::string("Unable to write ") + kMovedLogsFile + " : " + std::strerror(errno));
}

// The deletion of a moved log, as `writers` says who writes it (for a log moved before this job, the record of
// its bytes the run before is in m.seen). Somebody: kept and noted. Nobody: counted to its end and deleted. Nobody
// can tell: counted to its end, and deleted only where the bytes then show that the game server closed it
// (WhyClosed), else kept and noted, said with what happens next. `shown`: the log as the console names it.
// `nextLogAwaited`, when given, is set to the log that already holds the server's next log (its old name, or the
// log a rotated piece was rotated from) when the moved log is kept over FTP only because it changed since the run
// before (or was moved by this job).
LogDeletion DeleteMovedLog(App& app, Db* connection, LogSource& source, const MovedLog& m, const std::string& shown,
                           bool justMoved, FileWriters writers, CountedFile& counted, std::string& copy,
                           std::string* nextLogAwaited = nullptr) {
    const std::string movedShown = source.Local() ? FileNameOf(m.moved) : m.moved;
    const std::string where = justMoved ? " : it was moved to " + movedShown + " and is kept" : " : it is kept";
    if (writers == FileWriters::Someone) {
        KeepMovedLog(app, m, counted.read.record,
                     "The log " + shown +
                         " is still open for writing (a game server keeps its log open until its next map)" + where +
                         ", the next run counts what is added and deletes it once nobody writes it");
        return LogDeletion::Kept;
    }
    // The evidence is looked at before the log is read to its end: what the server wrote into it before its next
    // open is then read.
    NextLogLooks looks;
    if (writers == FileWriters::CannotTell)
        looks = LookForNextLog(m, [&](const std::string& path) { return LookAt(source, path); });
    const bool done = CountedToItsEnd(
        app, connection, shown,
        [&] { return source.Local() ? m.moved : FetchAgain(app, *source.session, m.moved); }, counted, copy);
    std::error_code ec;
    const ClosedBy why = done && writers == FileWriters::CannotTell
                             ? WhyClosed(m, counted.read.record, source.Local(), justMoved, app.host.Now(),
                                         looks.next, looks.moved)
                             : ClosedBy::Nothing;
    if (!source.Local()) fs::remove(app.Folder("temp") + "/Checkfile.log", ec);
    if (!done) {
        KeepMovedLog(app, m, counted.read.record, "");   // said there
        return LogDeletion::Kept;
    }
    if (writers == FileWriters::CannotTell && why == ClosedBy::Nothing) {
        if (nextLogAwaited && !source.Local() && NextLogShown(looks.next, looks.moved)) *nextLogAwaited = looks.name;
        const std::string how = source.Local() ? "the system does not say for this file" : "over FTP";
        KeepMovedLog(app, m, counted.read.record,
                     "The program cannot see whether the game server still writes the log " + shown + " (" + how +
                         ")" + where + ", " + WhatDeletesIt() + "; " + AdviceForUnseen(app));
        return LogDeletion::Kept;
    }
    if (why != ClosedBy::Nothing)
        WriteConsole(app, ClosedLine(why, shown, looks.name == m.log ? "" : source.Local() ? FileNameOf(looks.name)
                                                                                         : looks.name));
    WriteConsole(app, "Deleting log " + shown);
    if (source.Local()) {
        fs::remove(m.moved, ec);
        if (ec) {
            ReportLine(app, "Unable to delete the log " + m.moved + " : " + ec.message());
            NoteJobFailure(app);
            return LogDeletion::Kept;
        }
    } else if (!source.session->Delete(m.moved)) {
        // The log is counted: it stays, noted, and the entry's other logs are read all the same.
        const FtpSession& session = *source.session;
        const std::string reply = session.LastError() == kFtpServerError
                                    ? "the server answered " + std::to_string(session.LastReplyCode()) + " " +
                                          session.LastReplyText()
                                    : "error " + std::to_string(session.LastError());
        WriteConsole(app, "Failed to delete file on ftp server");
        ReportInternetError(app, session.LastError(), "FtpDeleteFile", &session);
        KeepMovedLog(app, m, counted.read.record,
                     "The log " + shown + " could not be deleted on the ftp server (" + reply +
                         ") : it is kept, the next run counts what is added to it and tries again; give the ftp "
                         "account the right to delete files in the log folder, or untick the deletion of logs");
        NoteJobFailure(app);
        return LogDeletion::Kept;
    }
    (void)ForgetMovedLog(app, m.site, m.moved);   // a line left is dropped by the next job: the file is gone
    NoteDeletedLog(app, counted.place, counted.seq);
    WriteConsole(app, "Deleted log : OK");
    return LogDeletion::Deleted;
}

// The deletion of a counted log: moved aside first, then deleted once nobody writes it (DeleteMovedLog).
// `switched`: the game server was told to switch to its temporary log: it writes this one until its map restart,
// which is waited for. `closed`: the game server is known to have closed the log already (a temporary log after
// the switch back).
LogDeletion DeleteCountedLog(App& app, Db* connection, LogSource& source, const std::string& shown,
                             const std::string& path, const SwitchSeen* switched, CountedFile& counted,
                             std::string& copy, bool closed = false) {
    const std::optional<MovedLog> moved = MoveLogAside(app, source, shown, path, counted.read.record);
    if (!moved) return LogDeletion::Kept;
    NoteMovedAside(app, counted.place, source.Local() ? moved->moved : counted.file);
    if (source.Local()) {
        ListBox& list = app.frmMain.Loglist;   // the log has left its name
        for (int i = 0; i < list.count(); ++i) {
            if (list.items[i] == FileNameOf(path)) {
                list.removeItem(i);
                break;
            }
        }
    }
    FileWriters writers =
        closed ? FileWriters::Nobody : source.Local() ? WritersOf(moved->moved) : FileWriters::CannotTell;
    if (switched && writers != FileWriters::Nobody) {
        // The server answered its map restart; a server without warm-up restarts (and closes the log) later.
        if (WaitForTheRestart(app, shown, [&] {
                return ClosedAfterSwitch(source, moved->moved, switched->tempLog, switched->tempBefore);
            }))
            writers = FileWriters::Nobody;
    }
    return DeleteMovedLog(app, connection, source, *moved, shown, true, writers, counted, copy);
}

// Who writes a log moved before this job, as far as the system can tell (over FTP it cannot: DeleteMovedLog then
// looks at what the game wrote).
FileWriters WritersOfMovedLog(const LogSource& source, const MovedLog& m) {
    return source.Local() ? WritersOf(m.moved) : FileWriters::CannotTell;
}

// Whether a moved log is no longer there (the admin removed it): as the file system or the FTP server says.
bool MovedLogGone(const App& app, LogSource& source, const std::string& moved) {
    std::error_code ec;
    if (source.Local()) return fs::symlink_status(moved, ec).type() == fs::file_type::not_found;
    FtpSession& session = *source.session;
    if (session.Exists(moved)) return false;
    if (session.LastError() == kFtpNoSuchFile) return true;
    // A server without SIZE: a download it refuses as "550" (no such file) says it.
    return !session.Get(moved, WorkFilePath(app)) && session.LastError() == kFtpServerError &&
           session.LastReplyCode() == 550;
}


// Whether a log entry (its site, folder and last part) takes a moved log: the entry reaches its old place, or, with
// the log switch, it is the game server's temporary log in the entry's folder (CountTempLog).
bool EntryTakesMovedLog(const App& app, const std::string& site, const std::string& folder, const std::string& pattern,
                        const MovedLog& m) {
    if (m.site != site) return false;
    if (EntryReaches(folder, pattern, m.log)) return true;
    return app.frmMain.GameServerRunning.value && EntryReaches(folder, kTempLogName, m.log);
}

// Whether a local file is a plain one, itself (not a link to one).
bool IsPlainFile(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// A log's bytes as a local file to read: the local log itself, or the log downloaded into the work file, said on
// the console. "" when the download failed (reported).
std::string LocalFileOfLog(App& app, LogSource& source, const std::string& path, const std::string& shown) {
    if (source.Local()) return path;
    const std::string file = WorkFilePath(app);
    WriteConsole(app, "Downloading log file " + shown);
    if (!DownloadLog(app, *source.session, path, -1, file)) return "";
    WriteConsole(app, "Download log file : OK");
    return file;
}

// Drops a line of the record that names no file this program moved aside, said once; nothing is done to the file.
void DropForeignMovedLog(App& app, const MovedLog& m, const std::string& why) {
    ReportLine(app, "The record of moved logs names " + m.moved + " (moved from " + m.log +
                        "), which is no log this program moved aside : " + why +
                        ". The line is dropped, nothing is done to the file");
    if (!ForgetMovedLog(app, m.site, m.moved))
        ReportLine(app, std::string("Unable to write ") + kMovedLogsFile + " : " + std::strerror(errno));
}

// Whether this profile deletes a moved log it has counted: only with the deletion of logs chosen, and only its own
// (moved by this profile, counted into this database). A line of an older record names no owner: it is the own of
// the profile that deletes logs and reaches it. Said on the console when it keeps it.
bool DeletesMovedLog(App& app, const MovedLog& m, const std::string& shown) {
    if (!app.frmMain.DelCheck.ticked()) {
        WriteConsole(app, "The moved log " + shown + " is kept : this profile does not delete logs");
        return false;
    }
    if (!m.owner || *m.owner == OwnerOf(app)) return true;
    WriteConsole(app, "The moved log " + shown + " was moved aside by the profile " + m.owner->profile +
                          " (database " + m.owner->database + "), which deletes it : it is counted here and kept");
    return false;
}

// At the end of a job that read every entry: the lines of this profile's moved logs that no entry reached (an
// entry changed after the move) are dropped, each named on the console once; their files are left as they are.
// Other profiles' lines, and lines that name no profile, are theirs to follow.
void DropUnreachedMovedLogs(App& app, const JobReach& reached) {
    const std::string profile = app.ProfileName();
    const bool written = DropMovedLogs(app, [&](const MovedLog& m) {
        if (!m.owner || m.owner->profile != profile) return false;
        for (const EntryPlace& p : reached.entries)
            if (EntryTakesMovedLog(app, p.site, p.folder, p.pattern, m)) return false;
        ReportLine(app, "The moved log " + m.moved + " (moved aside from " + m.log +
                            ") is reached by no log entry of this profile any more : it is no longer followed, the "
                            "file is left as it is");
        return true;
    });
    if (!written) ReportLine(app, std::string("Unable to write ") + kMovedLogsFile + " : " + std::strerror(errno));
}

// Where a log an entry lists (`path`: absolute on its site; `names`: the listing) stands in its stream: the log
// itself in its own folder's; a rotated piece in the stream of the log it was cut from (beside it, or in the one
// other folder the job's entries reach that may hold that log, logrotate's olddir; of several, the one its first
// bytes tell, or an older piece of its folder read by this job). A piece whose place among its log's pieces cannot
// be told, or that two folders' logs may have left, belongs to none of their streams: it is counted on its own
// (behind its folder's piece read just before it), and the log of each of those folders read next goes on from no
// log read before it.
// `file`: the piece's bytes here. `moved`: the log was moved aside from `path` (nobody opens it by that name any
// more).
LogPlace PlaceInStream(App& app, JobReach& reached, const std::string& site, const std::string& path,
                       const std::string& file, const LogPiece& piece, const std::vector<std::string>& names,
                       bool moved = false) {
    if (piece.alone) return {};
    if (piece.log.empty())
        return LogPlace{StreamOf(site, path), !moved && !path.ends_with(".gz"), &reached.streams, moved};
    std::vector<std::string> folders;
    for (const EntryPlace& e : reached.entries)
        if (e.site == site && WildcardMatch(e.pattern, piece.log))
            folders.push_back(site == kLocalLogSite ? (fs::path(e.folder) / "").lexically_normal().string() : e.folder);
    const bool beside = std::find(names.begin(), names.end(), piece.log) != names.end();
    const std::string key = StreamOf(site, path);
    std::string folder = FolderOfPiece(app, site, path, file, beside, folders, &reached.streams);
    if (folder.empty() && reached.streams.piecesTold.count(key)) folder = reached.streams.piecesTold[key];
    else if (!folder.empty()) reached.streams.piecesTold[key] = folder;
    // Pieces of one folder told to no log keep their order among themselves, but not across one told to its log.
    LogPlace untold{key + "\ntold to no log", false, &reached.streams, moved};
    untold.dated = piece.dated;
    // How many pieces of its log the listing holds, and whether it is the first of them the job reads (the oldest).
    for (const std::string& n : names)
        untold.piecesListed += LogOfPiece(n.ends_with(".gz") ? n.substr(0, n.size() - 3) : n) == piece.log;
    untold.oldestListed = !moved && reached.logs.insert("pieces " + site + " " + path.substr(0, path.rfind('/') + 1) +
                                                        piece.log).second;
    if (!folder.empty()) {
        NoteUnplacedLog(untold);
        LogPlace told = untold;
        told.stream = StreamOf(site, path, folder);
        return told;
    }
    WriteConsole(app, "The log " + path + " is a rotated piece of " + piece.log + ", which lies in more than one "
                      "folder the log entries reach : it cannot be told to one of them (no log counted there begins "
                      "as it does), so it is counted on its own, as its content says");
    for (const std::string& f : folders) NoteUnplacedLog(LogPlace{StreamOf(site, path, f), false, &reached.streams});
    // Its folder's pieces told to no log go on one from the other (a folder holds one log's pieces of one name), and
    // a later run knows them again.
    return untold;
}

// The logs moved aside by earlier jobs whose old place the entry reaches (entryFolder: absolute; pattern: the
// entry's last part): each is read and counted like a log (what was added since it was counted, or, in a
// temporary database, all of it), archived, and deleted once nobody writes it (or, with a temporary database and no
// archive, noted for after the publishing). One that is gone leaves the record. False when an FTP failure ends the
// step (reported).
bool ProcessMovedLogs(App& app, Db& connection, LogSource& source, const std::string& entryFolder,
                      const std::string& pattern, LogFilesResult& result, JobReach& reached) {
    reached.entries.push_back({source.site, entryFolder, pattern});
    std::vector<MovedLog> lines;   // the record's lines this entry reaches (the record may hold many others)
    (void)VisitMovedLogs(app, [&](const MovedLog& m) {
        if (EntryTakesMovedLog(app, source.site, entryFolder, pattern, m)) lines.push_back(m);
    });
    for (const MovedLog& m : lines) {
        if (!reached.logs.insert("moved " + m.site + " " + m.moved).second) continue;
        const std::string shown = source.Local() ? FileNameOf(m.moved) : m.moved;
        if (const std::string unsound = UnsoundMovedLog(m); !unsound.empty()) {
            DropForeignMovedLog(app, m, unsound);
            continue;
        }
        if (MovedLogGone(app, source, m.moved)) {
            WriteConsole(app, "The moved log " + shown + " is no longer there");
            if (!ForgetMovedLog(app, m.site, m.moved))
                ReportLine(app, std::string("Unable to write ") + kMovedLogsFile + " : " + std::strerror(errno));
            continue;
        }
        if (source.Local() && !IsPlainFile(m.moved)) {
            DropForeignMovedLog(app, m, "it is not a plain file (a link, a folder or a device)");
            continue;
        }
        ++result.found;
        const std::string file = LocalFileOfLog(app, source, m.moved, shown);
        if (file.empty()) return false;
        WriteConsole(app, "Loading moved log file into memory and splitting " + shown);
        const LogPiece piece{FileNameOf(m.log), LogOfPiece(FileNameOf(m.log))};
        std::optional<CountedFile> counted =
            CountReadableLog(app, connection, file, shown, "Loading moved log file into memory and splitting : OK",
                             nullptr, PlaceInStream(app, reached, m.site, m.log, file, piece, {}, true));
        if (!counted) continue;   // reported; it stays noted
        if (counted->rounds <= 0) {
            WriteConsole(app, "No rounds found in file");
            continue;
        }
        if (counted->passesRan) result.listsLoaded = true;
        if (counted->kept) continue;   // stays as it is, and noted, reported
        std::string copy;
        if (app.frmMain.SaveCheck.ticked() && !ArchiveLog(app, shown, file, &copy, &counted->read)) {
            ReportLine(app, "The log " + shown + " was not archived, so it is not deleted");
            continue;
        }
        if (!KeepArchiveCopy(app, shown, copy) || !DeletesMovedLog(app, m, shown)) continue;
        if (DeletionWaitsForPages(app)) {
            result.afterPublishing.push_back(
                DeletionAfterPublishing{!source.Local(), shown, m.moved, "", counted->read.record, m});
            continue;
        }
        const FileWriters writers = WritersOfMovedLog(source, m);
        std::string nextLog;
        if (DeleteMovedLog(app, &connection, source, m, shown, false, writers, *counted, copy, &nextLog) ==
            LogDeletion::Failed)
            return false;
        if (!nextLog.empty()) reached.nextLogs[nextLog] = m.moved;
    }
    if (!source.Local()) RemoveWorkFile(app);
    return true;
}

// The identity of a local file, the same whatever name or link reaches it (its device and inode); the path itself
// when the file cannot be looked at (its reading then fails and is reported).
std::string LocalFileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// What the game server wrote into its temporary log between the switch of its log and the switch back (`folder`:
// its log's folder): once the server has closed it (its map restarted again), it is counted, archived and deleted
// as a log of the entry; one it has not closed within the wait stays where it is, for the next switch.
void CountTempLog(App& app, Db& connection, LogSource& source, const SwitchSeen& switched, LogFilesResult& result,
                  JobReach& reached) {
    const std::string& path = switched.tempLog;
    const std::string shown = source.Local() ? kTempLogName : path;
    if (source.Local() ? !IsPlainFile(path) : !source.session->Exists(path)) return;   // the server wrote none
    if (!WaitForTheRestart(app, shown,
                           [&] { return ClosedAfterSwitch(source, path, switched.log, switched.logBefore); })) {
        ReportLine(app, "The game server still writes its temporary log " + shown +
                            " : it is kept where it is, and counted and deleted after a later switch of the log");
        return;
    }
    // Not read again by the entry, nor taken for gone.
    if (source.Local()) reached.logs.insert({LocalFileIdentity(path), path});
    else reached.logs.insert(source.session->AbsolutePath(path));
    const std::string file = LocalFileOfLog(app, source, path, shown);
    if (file.empty()) return NoteJobFailure(app);   // reported
    WriteConsole(app, "Loading log file into memory and splitting " + shown);
    std::optional<CountedFile> counted =
        CountReadableLog(app, connection, file, shown, "Loading log file into memory and splitting : OK");
    if (!counted || counted->kept) return;   // reported
    if (counted->rounds <= 0) return WriteConsole(app, "No rounds found in file");
    if (counted->passesRan) result.listsLoaded = true;
    std::string copy;
    if (app.frmMain.SaveCheck.ticked() && !ArchiveLog(app, shown, file, &copy, &counted->read))
        return ReportLine(app, "The log " + shown + " was not archived, so it is not deleted");
    if (KeepArchiveCopy(app, shown, copy) &&
        DeleteCountedLog(app, &connection, source, shown, path, nullptr, *counted, copy, true) == LogDeletion::Failed)
        NoteJobFailure(app);   // an FTP deletion that failed, said there
}

// The deletion of a counted log at its place (`path`, named `logName` in its folder), wrapped in the switch of the
// game server's log (DeleteProcessedLog); `afterSwitchBack` (when given) then counts the temporary log.
bool DeleteAtItsPlace(App& app, Db* connection, LogSource& source, const std::string& shown, const std::string& path,
                      const std::string& logName, CountedFile& counted, std::string& copy,
                      const std::function<void(const SwitchSeen&)>& afterSwitchBack) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    SwitchSeen switched{folder + kTempLogName, folder + logName, {}, {}};
    return DeleteProcessedLog(
        app, logName,
        [&](bool serverSwitched) {
            return DeleteCountedLog(app, connection, source, shown, path, serverSwitched ? &switched : nullptr,
                                    counted, copy);
        },
        afterSwitchBack ? std::function<void()>([&] { afterSwitchBack(switched); }) : std::function<void()>(),
        [&](bool back) {
            if (back) switched.logBefore = LookAt(source, switched.log);
            else switched.tempBefore = LookAt(source, switched.tempLog);
        });
}

// Whether the game server's log waits for the job's later entries, which may hold its rotated pieces: it is read
// after them (JobReach::waiting), so that its stream is read in the order it was written.
bool WaitsForItsPieces(App& app, const std::string& shown, const std::string& name, const std::string& path,
                       LogFilesResult& result, JobReach& reached) {
    if (reached.lastPass || !PiecesMayFollow(reached.laterPatterns, name)) return false;
    WriteConsole(app, "The log " + shown + " is read once the job's later log entries were read : they may hold its "
                      "rotated pieces, which the game server wrote before it");
    reached.waiting.push_back(path);
    --result.found;
    return true;
}

// A piece its rotation compressed is not deleted: nobody writes it, and the rotation that made it removes it.
bool LeftToItsRotation(App& app, const std::string& shown, const CountedFile& counted) {
    if (counted.compressed)
        WriteConsole(app, "The log " + shown + " is a piece compressed by its rotation : it is counted, and left for "
                          "the rotation to remove");
    return counted.compressed;
}

// The local log files of one entry; a log that an earlier entry of the job reached (by any name or link) is not
// read again.
bool ProcessLocalEntry(App& app, Db& connection, const std::string& entry, LogFilesResult& result,
                       JobReach& reached) {
    MainForm& f = app.frmMain;
    LogSource moved;
    const size_t slash = entry.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : entry.substr(0, slash + 1);
    (void)ProcessMovedLogs(app, connection, moved, fs::absolute(folder).string(), entry.substr(slash + 1), result,
                           reached);
    const LocalLogFiles files = ListLocalLogFiles(app, entry);   // the whole list is made before any file is read
    result.found += static_cast<long>(files.names.size());
    for (const LogPiece& piece : OrderLogPieces(app, files.names)) {
        const std::string& n = piece.name;
        const std::string path = files.folder + n, identity = LocalFileIdentity(path);
        const std::string absolute = fs::absolute(path).lexically_normal().string();
        if (WaitsForItsPieces(app, n, n, path, result, reached)) continue;
        if (!reached.logs.insert(identity).second) {
            WriteConsole(app, "The log " + path + " was already read by this job, it is not read again");
            continue;
        }
        WriteConsole(app, "Loading log file into memory and splitting " + n);
        std::optional<CountedFile> counted =
            CountReadableLog(app, connection, path, n, "Loading log file into memory and splitting : OK", nullptr,
                             PlaceInStream(app, reached, kLocalLogSite, absolute, path, piece, files.names));
        if (!counted) continue;
        if (counted->rounds <= 0) {
            WriteConsole(app, "No rounds found in file");
            LoadConfigs(app);
            result.listsLoaded = true;
            continue;
        }
        if (counted->passesRan) result.listsLoaded = true;
        Zero_Bar(app);
        if (counted->kept) continue;   // stays as it is, reported

        std::string copy;
        if (f.SaveCheck.ticked() && !ArchiveLog(app, n, counted->file, &copy, &counted->read)) {
            if (f.DelCheck.ticked()) ReportLine(app, "The log " + n + " was not archived, so it is not deleted");
            continue;
        }
        if (!f.DelCheck.ticked() || LeftToItsRotation(app, n, *counted) || !KeepArchiveCopy(app, n, copy)) continue;
        if (DeletionWaitsForPages(app)) {
            result.afterPublishing.push_back(DeletionAfterPublishing{false, n, path, n, counted->read.record, {}});
            continue;
        }
        // A log that could not be deleted is reported there; the next log is read all the same.
        LogSource source;
        (void)DeleteAtItsPlace(app, &connection, source, n, path, n, *counted, copy,
                               [&](const SwitchSeen& switched) {
                                   CountTempLog(app, connection, source, switched, result, reached);
                               });
    }
    return true;
}

// Downloads one remote log to the work file in up to five tries. A download shorter than the log (the size its
// listing gave, or the server's SIZE) is a failed try like a refused one, so half a log is never counted. False
// after the fifth failure, reported.
bool DownloadLog(App& app, FtpSession& session, const std::string& remote, long long listedSize,
                 const std::string& work) {
    for (int tries = 0; !session.Get(remote, work, listedSize);) {
        ++tries;
        WriteConsole(app, "Fail to get file, retry : " + std::to_string(tries));
        if (tries == kDownloadTries) {
            WriteConsole(app, "Failed to get log from ftp server (GetRemoteLog)");
            ReportInternetError(app, session.LastError(), "FtpGetFile", &session);
            return false;
        }
    }
    return true;
}

// The server's log as it is now, fetched into a file of its own in temp (removed by the next fetch and when the log
// is done); "" (reported) when it cannot be.
std::string FetchAgain(App& app, FtpSession& session, const std::string& remote) {
    const std::string check = app.Folder("temp") + "/Checkfile.log";
    std::error_code ec;
    fs::remove(check, ec);
    if (session.Get(remote, check)) return check;
    ReportLine(app, "The log " + remote + " could not be fetched again to check it, so it is not deleted");
    NoteJobFailure(app);   // as a local log that cannot be read again: the admin sees it
    return {};
}

// The remote log files of one entry, each downloaded to the work file first; a log that an earlier entry of the
// job reached already (`reached`: absolute remote paths) is not read again. The session is closed when the entry
// ends, also at a failure.
bool ProcessFtpEntry(App& app, Db& connection, const std::string& entry, LogFilesResult& result,
                     JobReach& reached) {
    MainForm& f = app.frmMain;
    if (!FtpServerIsSet(app, FtpSiteRole::Logs)) return false;
    FtpSession session;
    if (!session.Open()) {
        WriteConsole(app, "Failed to connect to ftp server (Open)");
        ReportInternetError(app, session.LastError(), "InternetOpen", &session);
        return false;
    }
    if (!session.Connect(LogSite(app))) {
        WriteConsole(app, "Failed to connect to ftp server (Connect)");
        ReportInternetError(app, session.LastError(), "InternetConnect", &session);
        return false;
    }
    const std::string folder = RemoteLogFolder(app, entry);
    LogSource source{&session, FtpLogSite(LogSite(app))};
    if (!ProcessMovedLogs(app, connection, source, session.AbsolutePath(folder), entry.substr(entry.rfind('/') + 1),
                          result, reached))
        return false;
    std::vector<FtpEntry> files;
    if (!ListRemoteLogFiles(app, session, entry, files)) return false;
    result.found += static_cast<long>(files.size());
    const std::string work = WorkFilePath(app);
    RemoveWorkFile(app);
    std::map<std::string, const FtpEntry*> byName;
    std::vector<std::string> names;
    for (const FtpEntry& file : files)
        if (byName.emplace(file.name, &file).second) names.push_back(file.name);
    for (const LogPiece& piece : OrderLogPieces(app, names)) {
        const FtpEntry& file = *byName.at(piece.name);
        const std::string& n = file.name;
        const std::string remote = folder + n, absolute = session.AbsolutePath(remote);
        if (WaitsForItsPieces(app, remote, n, absolute, result, reached)) continue;
        if (!reached.logs.insert(absolute).second) {
            WriteConsole(app, "The log " + remote + " was already read by this job, it is not read again");
            continue;
        }
        WriteConsole(app, "Downloading log file " + n);
        if (!DownloadLog(app, session, remote, file.size, work)) return false;
        WriteConsole(app, "Download log file : OK");
        WriteConsole(app, "Loading log file into memory " + n);
        std::optional<CountedFile> counted =
            CountReadableLog(app, connection, work, remote, "Loading log file into memory : OK", nullptr,
                             PlaceInStream(app, reached, source.site, absolute, work, piece, names));
        if (!counted || counted->kept) {
            // skipped or kept, reported
        } else if (counted->rounds <= 0) {
            WriteConsole(app, "No rounds found in file");
        } else {
            if (counted->passesRan) result.listsLoaded = true;
            std::string copy;
            const bool archived =
                !f.SaveCheck.ticked() || ArchiveLog(app, remote, counted->file, &copy, &counted->read);
            if (!archived && f.DelCheck.ticked())
                ReportLine(app, "The log " + remote + " was not archived, so it is not deleted");
            if (archived && f.DelCheck.ticked() && !LeftToItsRotation(app, remote, *counted) &&
                KeepArchiveCopy(app, remote, copy)) {
                if (const auto next = reached.nextLogs.find(session.AbsolutePath(remote));
                    next != reached.nextLogs.end()) {
                    // Moved now, it would no longer show the moved log closed at the next run.
                    WriteConsole(app, "The log " + remote + " stays at its place until the next run : it is the game "
                                      "server's next log after " + next->second + ", which is deleted once it has "
                                      "stayed unchanged since this run");
                } else if (DeletionWaitsForPages(app)) {
                    result.afterPublishing.push_back(DeletionAfterPublishing{
                        true, remote, session.AbsolutePath(remote), n, counted->read.record, {}});
                } else if (!DeleteAtItsPlace(app, &connection, source, remote, remote, n, *counted, copy,
                                             [&](const SwitchSeen& switched) {
                                                 CountTempLog(app, connection, source, switched, result, reached);
                                             })) {
                    return false;
                }
            }
        }
        RemoveWorkFile(app);
    }
    return true;
}


// Switches the game server back to its log after the deletion, or says that it must be switched by hand. True
// when it was switched back.
bool SwitchBackOrSay(App& app, const std::string& logName) {
    if (SwitchLogBack(app, logName)) return true;
    ReportLine(app, "Failed to switch log back please manually do so");
    return false;
}

} // namespace

bool DeleteProcessedLog(App& app, const std::string& logName,
                        const std::function<LogDeletion(bool serverSwitched)>& deleteAction,
                        const std::function<void()>& afterSwitchBack,
                        const std::function<void(bool switchingBack)>& beforeSwitch) {
    bool online = false;
    if (app.frmMain.GameServerRunning.value) {
        const ServerAnswer answer = AskServer(app, kServerStatusCommand);
        online = answer == ServerAnswer::Online;
        // A server that refuses the password is up and still writing this log: it cannot be switched, so it stays.
        if (answer == ServerAnswer::Refused) {
            ReportLine(app, "The game server refused the remote console password, so the log " + logName +
                                " is not deleted");
            return true;
        }
        // The server could not be switched back to a name it would change: it is not switched at all.
        if (online && !ServerKeepsLogName(logName)) {
            ReportLine(app,
                       "The log name cannot be sent to the game server, so the log " + logName + " is not deleted");
            return true;
        }
        if (online && beforeSwitch) beforeSwitch(false);
        if (online && !SwitchLogToTemp(app)) {
            ReportLine(app, "Failed to switch logs I cannot delete them");
            return true;
        }
    }
    // Not switched (the option is off, or the console did not answer): silence proves nothing, the action looks.
    if (!online) return deleteAction(false) != LogDeletion::Failed;
    // Switched to its temporary log: whatever the action comes to, the server goes back to its own.
    LogDeletion outcome;
    try {
        outcome = deleteAction(true);
    } catch (...) {
        SwitchBackOrSay(app, logName);
        throw;
    }
    if (beforeSwitch) beforeSwitch(true);
    if (SwitchBackOrSay(app, logName) && afterSwitchBack) afterSwitchBack();
    return outcome != LogDeletion::Failed;
}

bool StillAsCounted(App& app, const std::string& name, const std::optional<FileRecord>& now,
                    const LogRecord& record) {
    if (now && now->prefix == record && now->fileSize == record.size) return true;
    if (now && now->prefix == record) {
        ReportLine(app, "The log " + name + " grew while it was counted, so it is not deleted : the next run counts "
                        "what was added");
        return false;
    }
    // Not what the server does to its log: the admin sees it.
    ReportLine(app, "The log " + name + (now ? " changed since it was counted" : " cannot be read again to check it") +
                        ", so it is not deleted");
    NoteJobFailure(app);
    return false;
}

LogFilesResult ProcessLogFiles(App& app, Db& connection, const std::vector<std::string>& entries) {
    LogFilesResult r;
    const bool local = app.frmMain.LogToLocaL.value;
    JobReach reached;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        reached.laterPatterns.clear();
        for (size_t j = i + 1; j < entries.size(); ++j)
            reached.laterPatterns.push_back(entries[j].substr(entries[j].rfind('/') + 1));
        r.ok = local ? ProcessLocalEntry(app, connection, e, r, reached)
                     : ProcessFtpEntry(app, connection, e, r, reached);
        if (!r.ok) break;
    }
    // The logs that waited, in their streams' order, each as an entry of its own.
    reached.lastPass = true;
    std::vector<std::string> names;
    for (const std::string& path : reached.waiting) names.push_back(path.substr(path.rfind('/') + 1));
    for (const LogPiece& piece : OrderLogPieces(names)) {
        const auto path = std::find_if(reached.waiting.begin(), reached.waiting.end(), [&](const std::string& p) {
            return p.substr(p.rfind('/') + 1) == piece.name;
        });
        if (!r.ok) break;
        if (path == reached.waiting.end()) continue;
        r.ok = local ? ProcessLocalEntry(app, connection, *path, r, reached)
                     : ProcessFtpEntry(app, connection, *path, r, reached);
        reached.waiting.erase(path);
    }
    std::error_code ec;
    fs::remove(UnpackedFilePath(app), ec);   // a compressed piece's bytes, counted
    WriteNotesLeft(reached.streams);
    if (r.ok) DropUnreachedMovedLogs(app, reached);
    return r;
}

void DeleteLogsOncePublished(App& app, const std::vector<DeletionAfterPublishing>& later, bool published) {
    if (!published) {
        for (const DeletionAfterPublishing& d : later)
            ReportLine(app, "The pages counted from the log " + d.shown +
                                " did not go live, so it is not deleted : the next job counts it again");
        return;
    }
    FtpSession session;
    LogSource local, ftp{&session, FtpLogSite(LogSite(app))};
    bool connected = false, tried = false;
    for (const DeletionAfterPublishing& d : later) {
        if (d.ftp && !tried) {
            tried = true;
            connected = session.Open() && session.Connect(LogSite(app));
            if (!connected) {
                WriteConsole(app, "Failed to connect to ftp server (Connect)");
                ReportInternetError(app, session.LastError(), "InternetConnect", &session);
                NoteJobFailure(app);
            }
        }
        if (d.ftp && !connected) {
            ReportLine(app, "The log " + d.shown + " is not deleted : the ftp server cannot be reached");
            continue;
        }
        LogSource& source = d.ftp ? ftp : local;
        CountedFile counted;   // what the pages hold of it; the database is closed, nothing more is counted
        counted.read.record = d.counted;
        std::string copy;
        const bool done =
            d.moved ? DeleteMovedLog(app, nullptr, source, *d.moved, d.shown, false,
                                     WritersOfMovedLog(source, *d.moved), counted,
                                     copy) != LogDeletion::Failed
                    : DeleteAtItsPlace(app, nullptr, source, d.shown, d.path, d.logName, counted, copy, {});
        if (!done) NoteJobFailure(app);   // an FTP deletion that failed, said there
    }
}

} // namespace hm
