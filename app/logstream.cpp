// Where each game server's stream of log bytes stands: the order of its logs, and the round a log that begins
// inside a map goes on with.
#include "app/logstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <vector>

#include "app/compile.h"
#include "app/logpieces.h"
#include "base/console.h"
#include "base/core.h"
#include "base/textutil.h"
#include "base/unpack.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

constexpr const char* kIndexFile = "Order.txt";
constexpr const char* kNone = "-";    // a lead: began inside a map, counted from its "InitGame:"; an end: none known
constexpr const char* kBegan = "=";   // a lead: began at a map's start (or a line's), behind nothing
// A log is known by its first bytes, as many as this (all of a shorter one): two logs cut from a stream never
// share them, and a grown log, its copies and the file it was moved to keep them.
constexpr long long kLogStartBytes = 64 << 10;
// The most logs kept per stream (the oldest go first) and the most streams; beyond the newest kFewestLogs of a
// stream, its oldest logs also go while the rounds they went on with take more than kMostStreamBytes.
constexpr size_t kMaxLogs = 64, kFewestLogs = 4, kMaxStreams = 64;
constexpr uintmax_t kMostStreamBytes = uintmax_t(64) << 20;
// The end of a round that its fit with the log after it is read from.
constexpr size_t kTailBytes = 8 << 10;
std::string_view TailOf(std::string_view round) {
    return round.substr(round.size() - std::min(round.size(), kTailBytes));
}

std::string HashOf(std::string_view text) {
    LogRecorder recorder;
    recorder.Add(text.data(), text.size());
    return recorder.Record().hash;
}

// Where a log lies: under its name (the game server may still write it); where nobody writes it any more (a rotated
// piece); or moved aside from its name by this program (what the server writes after it goes to a log it opens
// anew under that name).
enum class LogLies { Named = 0, Rotated = 1, MovedFromName = 2 };

// One log of a stream, in the order the server wrote them (`seq`: the highest is the newest): its first bytes, the
// bytes read of it, where it lies, the round it went on with (`lead`: a round's file, kBegan or kNone), for the
// newest the round it ends inside (`end`), and whether this program deleted its file (`deleted`).
struct StreamLog {
    std::string stream;   // the hash of the stream's name
    long long seq = 0;
    LogRecord from;
    long long size = 0;
    LogLies lies = LogLies::Named;
    bool Final() const { return lies != LogLies::Named; }
    std::string lead = kBegan, end = kNone;
    bool deleted = false;
};

} // namespace

// The record of the streams as a job holds it: its lines as they were last read or written, and the sizes of the
// round files seen (a round's file is named by its text's hash: it never holds another text).
struct StreamRecord {
    std::string folder;
    std::vector<StreamLog> index;
    std::map<std::string, uintmax_t> roundSizes;
    bool swept = false;   // the folder's files that no line names were removed (at the job's first write)
    // The logs (stream, place) whose files this program deleted, marked in `index` but not yet written: the job's
    // next write takes them along (WriteNotesLeft at its end).
    std::set<std::pair<std::string, long long>> deleted;
};

namespace {

// "log <stream> <seq> <first bytes' hash> <their size> <size> <where it lies: LogLies> <lead> <end> [deleted]" (a
// line of an earlier version has no last word).
std::vector<StreamLog> ReadIndex(const std::string& folder) {
    std::string text;
    std::vector<StreamLog> index;
    if (!ReadFileBytes(fs::path(folder) / kIndexFile, text)) return index;
    for (const std::string& line : SplitListLines(text)) {
        const std::vector<std::string> w = Split(line, " ");
        StreamLog l;
        const bool deleted = w.size() == 10 && w[9] == "deleted";
        if ((w.size() != 9 && !deleted) || w[0] != "log" || !ParseWholeNumber(w[2], l.seq) ||
            !ParseWholeNumber(w[4], l.from.size) || !ParseWholeNumber(w[5], l.size) || w[6].size() != 1 ||
            w[6][0] < '0' || w[6][0] > '2')
            continue;
        l.stream = w[1];
        l.from.hash = w[3];
        l.lies = static_cast<LogLies>(w[6][0] - '0');
        l.lead = w[7];
        l.end = w[8];
        l.deleted = deleted;
        index.push_back(std::move(l));
    }
    return index;
}

// The record of the streams: the job's (read from the disk at its first use), or, without a job, read now.
std::shared_ptr<StreamRecord> RecordOf(const App& app, StreamsRead* job) {
    const std::string folder = LogStreamsFolder(app);
    if (job && job->record && job->record->folder == folder) return job->record;
    auto record = std::make_shared<StreamRecord>();
    record->folder = folder;
    record->index = ReadIndex(folder);
    if (job) job->record = record;
    return record;
}

std::string TextOf(const std::vector<StreamLog>& index) {
    std::vector<std::string> lines;
    for (const StreamLog& l : index)
        lines.push_back("log " + l.stream + " " + std::to_string(l.seq) + " " + l.from.hash + " " +
                        std::to_string(l.from.size) + " " + std::to_string(l.size) + " " +
                        std::to_string(static_cast<int>(l.lies)) + " " +
                        l.lead + " " + l.end + (l.deleted ? " deleted" : ""));
    return JoinCrLf(lines);
}

bool IsRoundFile(const std::string& name) { return name != kNone && name != kBegan; }

// A round's text and the file it is kept in (kNone for none).
struct RoundText {
    std::string_view text;
    std::string file = text.empty() ? std::string(kNone) : HashOf(text) + ".txt";
};

// The size of a round's file; nullopt when it is not there.
std::optional<uintmax_t> RoundSize(StreamRecord& record, const std::string& file) {
    if (const auto seen = record.roundSizes.find(file); seen != record.roundSizes.end()) return seen->second;
    std::error_code ec;
    const uintmax_t size = fs::file_size(fs::path(record.folder) / file, ec);
    if (ec) return std::nullopt;
    return record.roundSizes[file] = size;
}

// Whether a round's file holds its text (a file of that size: its name is the text's hash); true for none.
bool RoundOnDisk(StreamRecord& record, const RoundText& round) {
    return !IsRoundFile(round.file) || RoundSize(record, round.file) == round.text.size();
}

std::string ReadRound(const std::string& folder, const std::string& file) {
    std::string text;
    return IsRoundFile(file) && ReadFileBytes(fs::path(folder) / file, text) ? text : std::string();
}

// The newest log of a stream; null when none is known.
StreamLog* NewestOf(std::vector<StreamLog>& index, const std::string& stream) {
    StreamLog* newest = nullptr;
    for (StreamLog& l : index)
        if (l.stream == stream && (!newest || l.seq > newest->seq)) newest = &l;
    return newest;
}

StreamLog* LogAt(std::vector<StreamLog>& index, const std::string& stream, long long seq) {
    for (StreamLog& l : index)
        if (l.stream == stream && l.seq == seq) return &l;
    return nullptr;
}

// A log's first bytes (up to kLogStartBytes) and the file's size; false when it cannot be read.
bool ReadStart(const std::string& path, std::string& head, long long& fileSize) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;   // a named pipe would keep the open waiting for a writer
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    fileSize = static_cast<long long>(in.tellg());
    head.assign(static_cast<size_t>(std::min(fileSize, kLogStartBytes)), '\0');
    in.seekg(0);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return true;
}

// The log of the stream a file is, by its first bytes (one read: the records of the first bytes at every size the
// stream's logs are known by).
StreamLog* SameLog(std::vector<StreamLog>& index, const std::string& stream, std::string_view head) {
    std::vector<StreamLog*> logs;
    for (StreamLog& l : index)
        if (l.stream == stream && l.from.size > 0 && l.from.size <= static_cast<long long>(head.size()))
            logs.push_back(&l);
    std::sort(logs.begin(), logs.end(), [](const StreamLog* a, const StreamLog* b) {
        return a->from.size != b->from.size ? a->from.size < b->from.size : a->seq < b->seq;
    });
    LogRecorder recorder;
    LogRecord at;
    StreamLog* same = nullptr;
    for (StreamLog* l : logs) {
        if (recorder.Size() < l->from.size) {
            recorder.Add(head.data() + recorder.Size(), static_cast<size_t>(l->from.size - recorder.Size()));
            at = recorder.Record();
        }
        if (at == l->from) same = l;   // the longest, then the newest
    }
    return same;
}

// What a log's first bytes say of the round it goes on with: its first line (with its line end; empty when it holds
// none), and the time stamp of its first line that carries one, and of the first after its first line (-1: none).
struct LogStart {
    std::string firstLine;
    long long firstStamp = -1, stampAfterFirstLine = -1;
};
LogStart LogStartOf(std::string_view head) {
    LogStart s;
    for (size_t from = 0, lf; (lf = head.find('\n', from)) != std::string::npos && s.stampAfterFirstLine < 0;
         from = lf + 1) {
        const long long stamp = TimeStampOf(head.substr(from, lf - from));
        if (from == 0) s.firstLine = std::string(head.substr(0, lf + 1));
        if (s.firstStamp < 0) s.firstStamp = stamp;
        if (from > 0) s.stampAfterFirstLine = stamp;
    }
    return s;
}

// The time stamp of a round's last line (the unfinished one when it carries one); -1 when none does.
long long LastStampOf(std::string_view tail) {
    size_t end = tail.size();
    while (end > 0) {
        const size_t lf = tail.rfind('\n', end - 1);
        const size_t from = lf == std::string_view::npos ? 0 : lf + 1;
        const long long stamp = TimeStampOf(tail.substr(from, end - from));
        if (stamp >= 0 || from == 0) return stamp;
        end = from - 1;
    }
    return -1;
}

// The line a round ends inside (its bytes after its last line end; empty when it ends with a whole line).
std::string_view UnfinishedLine(std::string_view tail) {
    const size_t lf = tail.rfind('\n');
    return tail.substr(lf == std::string_view::npos ? 0 : lf + 1);
}

// The whole line a round's unfinished line and a log's first line make (without its line end).
std::string JoinedLine(std::string_view tail, const LogStart& start) {
    std::string line = std::string(UnfinishedLine(tail)) + start.firstLine;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Whether a log goes on inside the line a round ends inside: when it begins inside a line; or when the round's
// unfinished line holds nothing but the start of a time stamp and the two make one whole line (a rotation that cut
// "  12:05" after "  1" leaves a log whose first line, "2:05 ...", looks whole by itself).
bool GoesOnInsideLine(std::string_view tail, const LogOpening& opening, const LogStart& start) {
    if (opening.insideLine) return true;
    const std::string_view unfinished = UnfinishedLine(tail);
    return !unfinished.empty() && unfinished.find_first_not_of(" 0123456789:") == std::string_view::npos &&
           LineLooksWhole(JoinedLine(tail, start));
}

// Whether a log the order puts right after a round (`tail`: its last bytes) can be its continuation: within one run
// of a server its time stamps only grow, so the log's first stamp is not before the round's last (an earlier one
// shows a restart, or a piece lost between them); a log that begins inside a line goes on with a round that ends
// inside one, and the two parts make one whole line.
bool Fits(std::string_view tail, const LogOpening& opening, const LogStart& start) {
    const bool insideLine = GoesOnInsideLine(tail, opening, start);
    const long long last = LastStampOf(tail), first = insideLine ? start.stampAfterFirstLine : start.firstStamp;
    if (first >= 0 && last >= 0 && first < last) return false;
    return !insideLine || (!UnfinishedLine(tail).empty() && LineLooksWhole(JoinedLine(tail, start)));
}

// A round as it leads a log: whole for a log that goes on inside its unfinished line; for one that begins with a
// whole line, up to its last line end (the LF of a CR LF it ends inside is given; an unfinished line was finished
// elsewhere, or lost).
std::string AsLeadIn(std::string text, bool insideLine) {
    if (insideLine || text.empty() || text.back() == '\n') return text;
    if (text.back() == '\r') return text + '\n';
    const size_t lf = text.rfind('\n');
    text.erase(lf == std::string::npos ? 0 : lf + 1);
    return text;
}

// The place of the stream's log the job read last (-1: one whose place is not known); nullopt when the job read
// none of the stream.
std::optional<long long> ReadLastByJob(const LogPlace& place, const std::string& stream) {
    if (!place.job) return std::nullopt;
    const auto read = place.job->last.find(stream);
    return read == place.job->last.end() ? std::nullopt : std::optional<long long>(read->second);
}

// Whether the order puts a new log that begins inside a map (or a line) right after the stream's newest: when the
// job read the newest log to its end just before it (and no log of the stream whose place is not known since), so
// that this job's listing showed the two side by side. Where this job read nothing of the stream before it, an
// earlier job read the newest where nobody writes it any more (a rotated piece), or moved it aside from its name
// (the server's next line began the next log under that name): the log under its name comes right after it, as
// every rotation since would have left a piece, which this job would have read first. A piece does not come right
// after it: the rotation may since have removed unread the pieces between (a run missed, fewer pieces kept than
// rotations), and nothing at hand tells; but the oldest piece of a listing that holds fewer pieces than the rotation
// was once seen to keep (`kept`) does: the rotation removed none since.
bool FollowsNewest(const LogPlace& place, const std::string& stream, const StreamLog& newest, long long kept) {
    const std::optional<long long> read = ReadLastByJob(place, stream);
    if (read) return *read == newest.seq;
    if (!newest.Final()) return false;
    return place.live || (place.oldestListed && place.piecesListed < kept);
}

// Whether a file known by its first bytes as a log whose file this program deleted comes, in the listing, after a
// newer log of the stream that this job read: then it is another log that begins with the same bytes (a restarted
// server wrote the same lines again), not a copy of the deleted one, which the rotation would list before that log.
bool ListedAfterItsDeletion(const LogPlace& place, const std::string& stream, const StreamLog& known) {
    if (!known.deleted || place.again || place.moved) return false;
    const std::optional<long long> read = ReadLastByJob(place, stream);
    return read && *read > known.seq;
}

// The most rotated pieces of each stream seen in one listing ("<stream> <count>", a line each): the rotation keeps
// at least as many.
constexpr const char* kKeptFile = "Kept.lst";

// The most pieces of a stream a listing was seen to hold, a listing that holds `listed` now included (noted, not
// durably: where it is lost, a piece is only counted from its first "InitGame:" more often).
long long KeptPieces(const std::string& folder, const std::string& stream, long long listed) {
    std::string text;
    std::vector<std::string> lines;
    long long kept = 0;
    if (ReadFileBytes(fs::path(folder) / kKeptFile, text))
        for (const std::string& line : SplitListLines(text)) {
            if (!line.starts_with(stream + " ")) {
                if (lines.size() < kMaxStreams * 4) lines.push_back(line);
            } else if (const std::vector<std::string> w = Split(line, " "); w.size() == 2) {
                (void)ParseWholeNumber(w[1], kept);
            }
        }
    if (listed <= kept) return kept;
    lines.push_back(stream + " " + std::to_string(listed));
    std::error_code ec;
    fs::create_directories(folder, ec);
    (void)WriteFileDurable(fs::path(folder) / kKeptFile, JoinCrLf(lines));
    return listed;
}

// What a log's line holds after its time stamp (its event, or dashes); empty for a line without a time stamp.
std::string_view EventOf(std::string_view line) {
    if (TimeStampOf(line) < 0) return {};
    line.remove_prefix(line.find(':'));
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
}

// Whether a round's last bytes hold its map's end: its last whole line other than dashes is "ShutdownGame:". Only a
// dash line and the next map's "InitGame:" come after it, so no log that begins with a whole line inside a map (one
// that begins inside the line the round ends inside may make that "InitGame:" whole) goes on with it (a
// server that holds its log open writes its map to the end into a log moved aside, then begins the next log with
// the next map; the pieces of that one may since have been removed unread).
bool RoundEnded(std::string_view tail) {
    size_t end = tail.rfind('\n');
    while (end != std::string_view::npos && end > 0) {
        const size_t lf = tail.rfind('\n', end - 1);
        const size_t from = lf == std::string_view::npos ? 0 : lf + 1;
        std::string_view line = tail.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (TimeStampOf(line) >= 0) {
            const std::string_view event = EventOf(line);
            if (event.find_first_not_of('-') != std::string_view::npos) return event.starts_with("ShutdownGame:");
        } else if (line.find_first_not_of(" \t") != std::string_view::npos) {
            return false;
        }
        if (lf == std::string_view::npos) break;
        end = lf;
    }
    return false;
}

// Whether a log that begins with a map's start (`start`), placed by the day in its name right after the newest log,
// which this job read just before it, cannot be its follower as far as the time stamps tell: the newest ends inside
// a map at a later time than this log begins. The server restarted between them, or the days lie (a clock set back
// across the rotation gives the newest piece the oldest day).
bool DaysMayLie(const LogPlace& place, const std::string& stream, const StreamLog& newest, const std::string& folder,
                const LogStart& start) {
    if (!place.dated || ReadLastByJob(place, stream) != newest.seq) return false;
    const std::string text = ReadRound(folder, newest.end);
    const std::string_view tail = TailOf(text);
    const long long last = LastStampOf(tail);
    return !tail.empty() && !RoundEnded(tail) && start.firstStamp >= 0 && last >= 0 && start.firstStamp < last;
}

// Keeps the record small: per stream the newest kMaxLogs logs (fewer, down to kFewestLogs, while the rounds they
// went on with take more than kMostStreamBytes), and the newest kMaxStreams streams.
void KeepSmall(StreamRecord& record, std::vector<StreamLog>& index) {
    std::stable_sort(index.begin(), index.end(), [](const StreamLog& a, const StreamLog& b) { return a.seq > b.seq; });
    std::vector<std::pair<std::string, std::pair<size_t, uintmax_t>>> streams;   // logs and bytes kept
    std::erase_if(index, [&](const StreamLog& l) {
        auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.first == l.stream; });
        if (it == streams.end()) {
            if (streams.size() == kMaxStreams) return true;
            streams.push_back({l.stream, {0, 0}});
            it = streams.end() - 1;
        }
        auto& [logs, bytes] = it->second;
        const uintmax_t size = IsRoundFile(l.lead) ? RoundSize(record, l.lead).value_or(0) : 0;
        if (logs >= kMaxLogs || (logs >= kFewestLogs && bytes + size > kMostStreamBytes)) return true;
        ++logs;
        bytes += size;
        return false;
    });
    std::reverse(index.begin(), index.end());
}

// Whether a file of the folder may be a round's (or an earlier form of the record).
bool MayBeRoundFile(const std::string& name) {
    return name.size() > 4 && name.ends_with(".txt") && name.find('/') == std::string::npos && name != kIndexFile;
}

// The round files that no line of the record to be written (`index`) names: those the lines written before named;
// at the job's first write, every such file of the folder (rounds of a run killed before it wrote the record, an
// earlier form of the record).
std::vector<std::string> UnnamedRounds(const StreamRecord& record, const std::vector<StreamLog>& index) {
    std::set<std::string> named, before;
    for (const StreamLog& l : index) named.insert({l.lead, l.end});
    std::error_code ec;
    if (!record.swept)
        for (const auto& e : fs::directory_iterator(record.folder, ec)) before.insert(e.path().filename().string());
    for (const StreamLog& l : record.index) before.insert({l.lead, l.end});
    std::vector<std::string> unnamed;
    for (const std::string& name : before)
        if (MayBeRoundFile(name) && !named.count(name)) unnamed.push_back(name);
    return unnamed;
}

// Says that the record cannot be written (errno kept); false.
bool SayUnwritten(App& app, const std::string& folder) {
    const int error = errno;
    ReportLine(app, "Unable to write where the log's stream stands to " + folder + " : " + std::strerror(error) +
                        " : the log is not counted now, a later run counts it");
    NoteJobFailure(app);
    errno = error;
    return false;
}

} // namespace

// The record's lines and the file of the round a line names, being written (`done`: 0, or why they could not be).
struct StreamNote::Write {
    std::shared_ptr<StreamRecord> record;
    std::vector<StreamLog> index;
    RoundText round;
    bool roundWritten = false;
    std::set<std::pair<std::string, long long>> deleted;   // the marks it writes (StreamRecord::deleted)
    std::vector<std::string> unnamed;   // the round files removed once it is written (UnnamedRounds)
    std::string text;
    std::future<int> done;
};

namespace {

// Marks the logs whose files this program deleted in an index.
void MarkDeleted(std::vector<StreamLog>& index, const std::set<std::pair<std::string, long long>>& deleted) {
    for (StreamLog& l : index) l.deleted = l.deleted || deleted.count({l.stream, l.seq});
}

// Begins writing the record durably, and with it the file of a round a line names (`round`) where it is not there
// yet: both on the disk before the record names it; then the round files it names no more are removed. `beside`:
// on a thread of its own; else when it is waited for.
std::unique_ptr<StreamNote::Write> BeginWrite(std::shared_ptr<StreamRecord> record, std::vector<StreamLog> index,
                                              const RoundText& round, bool beside) {
    auto w = std::make_unique<StreamNote::Write>();
    w->record = std::move(record);
    w->index = std::move(index);
    w->round = round;
    w->deleted = w->record->deleted;
    MarkDeleted(w->index, w->deleted);
    KeepSmall(*w->record, w->index);
    w->text = TextOf(w->index);
    w->unnamed = UnnamedRounds(*w->record, w->index);
    std::vector<std::pair<fs::path, std::string_view>> files;
    w->roundWritten = !RoundOnDisk(*w->record, round);
    if (w->roundWritten) files.emplace_back(fs::path(w->record->folder) / round.file, round.text);
    files.emplace_back(fs::path(w->record->folder) / kIndexFile, w->text);
    w->done = std::async(beside ? std::launch::async : std::launch::deferred,
                         [files, folder = w->record->folder, unnamed = w->unnamed] {
                             std::error_code ec;
                             fs::create_directories(folder, ec);
                             if (!WriteFilesDurable(files)) return errno ? errno : EIO;
                             for (const std::string& name : unnamed) fs::remove(fs::path(folder) / name, ec);
                             return 0;
                         });
    return w;
}

// Waits for a write; once it is done, the job's record is as written. 0, or why it could not be written (errno).
int EndWrite(StreamNote::Write& w) {
    if (!w.done.valid()) return 0;
    const int error = w.done.get();
    if (error) return error;
    StreamRecord& record = *w.record;
    if (w.roundWritten) record.roundSizes[w.round.file] = w.round.text.size();
    for (const std::string& name : w.unnamed) record.roundSizes.erase(name);
    record.swept = true;
    record.index = std::move(w.index);
    for (const auto& mark : w.deleted) record.deleted.erase(mark);
    MarkDeleted(record.index, record.deleted);
    return 0;
}

// Writes the marks of deleted logs not yet on the disk (not reported where they cannot be: such a file is then
// taken for the deleted log, as the record of counted logs takes it).
void WriteNotesLeft(const std::shared_ptr<StreamRecord>& record) {
    if (record && !record->deleted.empty()) (void)EndWrite(*BeginWrite(record, record->index, {}, false));
}

// Writes the record durably (BeginWrite); false (reported, errno kept) when it cannot be.
bool WriteIndex(App& app, std::shared_ptr<StreamRecord> record, std::vector<StreamLog>& index,
                const RoundText& round = {}) {
    return StreamNote(BeginWrite(std::move(record), std::move(index), round, false)).Finish(app);
}

void NoteRead(const LogPlace& place, const std::string& stream, long long seq) {
    if (place.job) place.job->last[stream] = seq;
}

// The bytes between two offsets of a file, as lines (line feeds).
uint64_t LinesBetween(const std::string& path, uint64_t from, uint64_t to) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::string buffer(size_t(64) << 10, '\0');
    uint64_t lines = 0, left = to > from ? to - from : to == 0 ? UINT64_MAX : 0;
    while (left > 0 && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<uint64_t>(buffer.size(), left)));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        lines += static_cast<uint64_t>(std::count(buffer.begin(), buffer.begin() + static_cast<long>(got), '\n'));
        left -= got;
    }
    return lines;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a log's first bytes tell it from another server's: they hold two whole lines with an event (a dash line
// and a map's start at 0:00, as any server's log may begin, tell nothing; a map's start and the line after it, with
// the server's name and settings, the players who joined and when, do).
bool TellsALog(std::string_view head) {
    int events = 0;
    for (size_t from = 0, lf; events < 2 && (lf = head.find('\n', from)) != std::string_view::npos; from = lf + 1) {
        if (EventOf(head.substr(from, lf - from)).find_first_not_of("- \r") != std::string_view::npos) ++events;
    }
    return events >= 2;
}

} // namespace

std::string LogStreamsFolder(const App& app) {
    const std::string stem = SafeFileStem(app.ProfileName());
    return app.AppPath + "/logstreams/" + (stem.empty() ? std::string("_") : stem);
}

std::string StreamOf(const std::string& site, const std::string& path, const std::string& folder) {
    const size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    if (name.size() > 3 && name.ends_with(".gz")) name.resize(name.size() - 3);
    const std::string log = LogOfPiece(name);
    const std::string own = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return site + "\n" + (folder.empty() ? own : folder) + "\n" + (log.empty() ? name : log);
}

std::string FolderOfPiece(const App& app, const std::string& site, const std::string& path, const std::string& file,
                          bool logBeside, const std::vector<std::string>& logFolders, StreamsRead* job) {
    const std::string own = path.substr(0, path.rfind('/') + 1);
    if (logBeside) return own;
    std::vector<StreamLog> index = RecordOf(app, job)->index;
    if (NewestOf(index, HashOf(StreamOf(site, path, own)))) return own;
    std::vector<std::string> others;
    for (std::string f : logFolders) {
        if (!f.ends_with("/")) f += "/";
        if (f != own && std::find(others.begin(), others.end(), f) == others.end()) others.push_back(f);
    }
    if (others.size() <= 1) return others.empty() ? own : others.front();
    // Several: the one whose stream knows this piece by first bytes that tell a log (a copy of a log counted there,
    // or a piece counted before): a piece told once stays told, its stream's record knowing it.
    std::string head;
    long long fileSize = 0;
    if (!(IsGzipFile(file) ? ReadGzipStart(file, kLogStartBytes, head) : ReadStart(file, head, fileSize)) ||
        head.empty())
        return {};
    std::vector<std::string> knowing;
    for (const std::string& f : others)
        if (const StreamLog* same = SameLog(index, HashOf(StreamOf(site, path, f)), head);
            same && TellsALog(std::string_view(head).substr(0, static_cast<size_t>(same->from.size))))
            knowing.push_back(f);
    return knowing.size() == 1 ? knowing.front() : std::string();
}

bool PiecesMayFollow(const std::vector<std::string>& laterPatterns, const std::string& name) {
    if (!LogOfPiece(name).empty() || name.ends_with(".gz")) return false;   // a piece: its set keeps its order
    for (const std::string& pattern : laterPatterns)
        for (const char* piece : {".1", ".1.gz", "-20000101", ".20000101", "_20000101"})
            if (WildcardMatch(pattern, name + piece)) return true;
    return false;
}

Continuation RoundToGoOnWith(const App& app, const LogOpening& opening, const std::string& path,
                             const LogPlace& place) {
    Continuation c;
    c.insideRound = opening.insideRound;
    std::string head;
    long long fileSize = 0;
    if (place.stream.empty() || !ReadStart(path, head, fileSize) || head.empty()) return c;
    const std::string folder = LogStreamsFolder(app), stream = HashOf(place.stream);
    std::vector<StreamLog> index = RecordOf(app, place.job)->index;
    const long long kept = place.piecesListed > 0 ? KeptPieces(folder, stream, place.piecesListed) : 0;
    c.fragment = head.find('\n') == std::string::npos && fileSize <= kLogStartBytes;
    c.self = LogRecord{HashOf(head), static_cast<long long>(head.size())};
    const LogStart start = LogStartOf(head);
    // A file known as a log whose file this program deleted, listed after a newer log, or as a log another file of
    // this job was known as, is another log with the same first bytes (a server that wrote the same lines again
    // after a restart). Only the first overrides the record of counted logs (`another`): a rotation that copies
    // the log without truncating it leaves two files that begin alike in one listing, which that record tells.
    const StreamLog* same = SameLog(index, stream, head);
    if (same && ListedAfterItsDeletion(place, stream, *same)) {
        same = nullptr;
        c.another = true;
    } else if (same && place.job && !place.again && !place.job->known[stream].insert(same->seq).second) {
        same = nullptr;
    }
    if (same) {
        c.known = same->seq;
        c.fixed = true;
        c.text = ReadRound(folder, same->lead);
        if (!c.fragment) c.text = AsLeadIn(std::move(c.text), GoesOnInsideLine(c.text, opening, start));
        return c;
    }
    const StreamLog* newest = NewestOf(index, stream);
    if (!c.insideRound && !c.fragment) {
        c.orderDoubtful = newest && DaysMayLie(place, stream, *newest, folder, start);
        return c;
    }
    if (!newest || !FollowsNewest(place, stream, *newest, kept)) return c;
    std::string text = ReadRound(folder, newest->end);
    const std::string_view tail = TailOf(text);
    if (text.empty() || (!c.fragment && !Fits(tail, opening, start))) return c;
    if (!c.fragment && RoundEnded(tail) && !GoesOnInsideLine(tail, opening, start)) return c;
    c.text = c.fragment ? std::move(text) : AsLeadIn(std::move(text), GoesOnInsideLine(tail, opening, start));
    c.after = newest->seq;
    return c;
}

StreamNote::StreamNote(bool noted) : noted_(noted) {}
StreamNote::StreamNote(std::unique_ptr<Write> write) : write_(std::move(write)) {}
StreamNote::StreamNote(StreamNote&&) noexcept = default;
StreamNote& StreamNote::operator=(StreamNote&&) noexcept = default;
StreamNote::~StreamNote() {
    try {
        if (write_) (void)EndWrite(*write_);
    } catch (...) {   // unwinding already: what the caller failed with is what it reports
    }
}

bool StreamNote::Finish(App& app) {
    if (!write_) return noted_;
    const int error = EndWrite(*write_);
    const std::string folder = write_->record->folder;
    write_.reset();
    errno = error;
    return !error || SayUnwritten(app, folder);
}

namespace {

// NoteCountedLog, its write begun (`beside`: on a thread of its own).
StreamNote BeginNote(App& app, const LogPlace& place, long long size, const Continuation& went,
                     std::string_view lastRound, bool counted, bool beside) {
    if (place.stream.empty() || went.self.size == 0) return StreamNote();
    const std::string stream = HashOf(place.stream);
    const std::shared_ptr<StreamRecord> record = RecordOf(app, place.job);
    std::vector<StreamLog> index = record->index;
    StreamLog* newest = NewestOf(index, stream);
    const RoundText end{lastRound};
    if (StreamLog* same = went.known ? LogAt(index, stream, went.known) : nullptr) {
        // Counted before: it keeps its place; read again, it may have grown, or now lie where nobody writes it. An
        // older one read again leaves the job where it stood in the order.
        if (same == newest && !place.moved) NoteRead(place, stream, same->seq);
        const StreamLog before = *same;
        if (!place.live && !same->Final()) same->lies = LogLies::Rotated;   // it never lies under its name again
        same->size = std::max(same->size, size);
        if (same == newest && !lastRound.empty()) same->end = end.file;
        const bool changed = same->size != before.size || same->lies != before.lies || same->end != before.end;
        const RoundText named = same == newest ? end : RoundText{};   // an older log's end is not kept
        StreamNote note = !changed && RoundOnDisk(*record, named)
                              ? StreamNote()
                              : StreamNote(BeginWrite(record, std::move(index), named, beside));
        note.seq = went.known;
        return note;
    }
    // A log counted before but not known to its stream (its record was lost, or kept no more) takes its place only
    // where the job read the newest log just before it.
    if (!counted && newest && ReadLastByJob(place, stream) != newest->seq) {
        if (!place.moved) NoteRead(place, stream, -1);
        return StreamNote();
    }
    const StreamLog* before = went.after ? LogAt(index, stream, went.after) : nullptr;
    StreamLog l{stream, (newest ? newest->seq : 0) + 1, went.self, size, place.live ? LogLies::Named : LogLies::Rotated,
                before ? before->end : went.insideRound ? kNone : kBegan, end.file};
    index.push_back(std::move(l));
    const long long seq = index.back().seq;
    if (!place.moved) NoteRead(place, stream, went.orderDoubtful ? -1 : seq);
    StreamNote note(BeginWrite(record, std::move(index), end, beside));
    note.seq = seq;
    return note;
}

} // namespace

bool NoteCountedLog(App& app, const LogPlace& place, long long size, const Continuation& went,
                    std::string_view lastRound, bool counted) {
    return BeginNote(app, place, size, went, lastRound, counted, false).Finish(app);
}

StreamNote BeginNoteCountedLog(App& app, const LogPlace& place, long long size, const Continuation& went,
                               std::string_view lastRound) {
    return BeginNote(app, place, size, went, lastRound, true, true);
}

bool NoteFragment(App& app, const LogPlace& place, const std::string& path, const Continuation& went) {
    if (place.stream.empty()) return true;
    if (went.known) return NoteCountedLog(app, place, 0, went, {});
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return true;   // gone meanwhile: nothing to join
    std::vector<StreamLog> index = RecordOf(app, place.job)->index;
    // Behind the round it goes on with; at the stream's start, the start of its first line; else a line whose start
    // is not known, which no log goes on with.
    const bool start = !NewestOf(index, HashOf(place.stream));
    const std::string line = went.after ? went.text + bytes : start ? bytes : std::string();
    Continuation joined = went;
    joined.insideRound = !start;
    return NoteCountedLog(app, place, static_cast<long long>(bytes.size()), joined, line);
}

bool NoteBetweenMaps(App& app, const LogPlace& place, const std::string& path, long long size,
                     const Continuation& went) {
    if (place.stream.empty() || went.known) return NoteCountedLog(app, place, size, went, {});
    std::ifstream in(path, std::ios::binary);
    const long long from = std::max(0LL, size - kLogStartBytes);
    std::string tail(static_cast<size_t>(size - from), '\0');
    in.seekg(from);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const size_t lf = tail.rfind('\n');
    const std::string_view unfinished =
        lf == std::string::npos ? std::string_view() : std::string_view(tail).substr(lf + 1);
    return NoteCountedLog(app, place, size, went, unfinished);
}

void NoteMovedAside(App& app, const LogPlace& place, const std::string& moved) {
    std::string head;
    long long fileSize = 0;
    if (place.stream.empty() || !ReadStart(moved, head, fileSize)) return;
    const std::shared_ptr<StreamRecord> record = RecordOf(app, place.job);
    std::vector<StreamLog> index = record->index;
    StreamLog* same = SameLog(index, HashOf(place.stream), head);
    if (!same || same->lies == LogLies::MovedFromName) return;
    if (place.live) {
        same->lies = LogLies::MovedFromName;
    } else if (same->lies == LogLies::Named) {
        same->lies = LogLies::Rotated;
    } else {
        return;
    }
    (void)WriteIndex(app, record, index);   // else the next run reads the moved log, and notes the same
}

void NoteDeletedLog(App& app, const LogPlace& place, long long seq) {
    if (place.stream.empty() || seq == 0) return;
    const std::shared_ptr<StreamRecord> record = RecordOf(app, place.job);
    const std::string stream = HashOf(place.stream);
    StreamLog* deleted = LogAt(record->index, stream, seq);
    if (!deleted || deleted->deleted) return;
    deleted->deleted = true;
    record->deleted.insert({stream, seq});
    if (!place.job) WriteNotesLeft(record);
}

void WriteNotesLeft(StreamsRead& job) { WriteNotesLeft(job.record); }

void NoteUnplacedLog(const LogPlace& place) {
    if (!place.stream.empty() && !place.moved) NoteRead(place, HashOf(place.stream), -1);
}

void SayStartNotCounted(App& app, const std::string& name, const std::string& path, uint64_t firstStart,
                        uint64_t from) {
    const std::string lines = std::to_string(LinesBetween(path, from, firstStart));
    ReportLine(app, "The log " + name + " begins inside a map whose start is in no log counted before it (the "
                    "piece before it was removed unread or cannot be told, or the record of its stream is gone) : " +
                        (firstStart ? "the " + lines + " lines before its first \"InitGame:\" are not counted"
                                    : "its " + lines + " lines are not counted (it holds no \"InitGame:\")"));
}

long long TimeStampOf(std::string_view line) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos) return -1;
    long long minutes = 0, seconds = 0;
    const size_t from = at;
    for (; at < line.size() && IsDigit(line[at]) && at - from < 9; ++at) minutes = minutes * 10 + (line[at] - '0');
    if (at == from || at + 3 > line.size() || line[at] != ':' || !IsDigit(line[at + 1]) || !IsDigit(line[at + 2]))
        return -1;
    seconds = (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
    if (at + 3 < line.size() && line[at + 3] != ' ') return -1;
    return minutes * 60 + seconds;
}

bool LineLooksWhole(std::string_view line) {
    if (TimeStampOf(line) < 0) return false;
    line = EventOf(line);
    if (!line.empty() && line.find_first_not_of('-') == std::string_view::npos) return true;   // dashes
    size_t word = 0;
    while (word < line.size() && (std::isalnum(static_cast<unsigned char>(line[word])) || line[word] == '_')) ++word;
    if (word == 0 || word == line.size() || (line[word] != ';' && line[word] != ':')) return false;
    if (line.substr(0, word) != "K" && line.substr(0, word) != "D") return true;
    const auto fields = std::count(line.begin(), line.end(), ';') + 1;
    return fields == 11 || fields == 13;
}

} // namespace hm
