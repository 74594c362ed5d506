// Where each game server's stream of log bytes stands, and the round a log that begins inside a map goes on with.
#include "app/logstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "app/compile.h"
#include "app/logpieces.h"
#include "base/console.h"
#include "base/core.h"
#include "base/textutil.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

constexpr const char* kIndexFile = "Streams.txt";
constexpr const char* kNoRound = "-";
// A log is known by its first bytes, as many as this (all of a shorter one): two logs cut from a stream never
// share them, and a grown log, its copies and the file it was moved to keep them.
constexpr long long kLogStartBytes = 64 << 10;
// The most rounds kept per stream (the oldest go first) and the most streams; beyond the newest kFewestRounds of
// a stream, its oldest rounds also go while their files take more than kMostStreamBytes.
constexpr size_t kMaxRounds = 32, kFewestRounds = 4, kMaxStreams = 64;
constexpr uintmax_t kMostStreamBytes = uintmax_t(64) << 20;
// The end of a round that its evidence is read from.
constexpr size_t kTailBytes = 8 << 10;

std::string HashOf(std::string_view text) {
    LogRecorder recorder;
    recorder.Add(text.data(), text.size());
    return recorder.Record().hash;
}

// One round of a stream: its text's file, the log whose last round it is (that log's first bytes), and the log that
// went on with it (none while it is open). A line without a round (file kNoRound) notes a log that began inside a
// map and was counted from its first "InitGame:".
struct StreamRound {
    std::string stream;   // the hash of the stream's name
    long long seq = 0;    // the stream's order: the highest is the round its last counted byte lies in
    std::string file;
    LogRecord from, continuedBy;
    bool Open() const { return continuedBy.size == 0; }
};

// "round <stream> <seq> <file> <from hash> <from size> <continued-by hash> <continued-by size>", "-" 0 while open.
std::vector<StreamRound> ReadIndex(const std::string& text) {
    std::vector<StreamRound> index;
    for (const std::string& line : SplitListLines(text)) {
        const std::vector<std::string> w = Split(line, " ");
        StreamRound r;
        if (w.size() != 8 || w[0] != "round" || !ParseWholeNumber(w[2], r.seq) ||
            !ParseWholeNumber(w[5], r.from.size) || !ParseWholeNumber(w[7], r.continuedBy.size))
            continue;
        r.stream = w[1];
        r.file = w[3];
        r.from.hash = w[4];
        r.continuedBy.hash = w[6];
        index.push_back(std::move(r));
    }
    return index;
}

std::string TextOf(const std::vector<StreamRound>& index) {
    std::vector<std::string> lines;
    for (const StreamRound& r : index)
        lines.push_back("round " + r.stream + " " + std::to_string(r.seq) + " " + r.file + " " + (r.from.size ? r.from.hash : "-") + " " +
                        std::to_string(r.from.size) + " " + (r.Open() ? "-" : r.continuedBy.hash) + " " +
                        std::to_string(r.continuedBy.size));
    return JoinCrLf(lines);
}

std::string IndexText(const std::string& folder) {
    std::string text;
    return ReadFileBytes(fs::path(folder) / kIndexFile, text) ? text : std::string();
}

std::string ReadRound(const std::string& folder, const std::string& file) {
    std::string text;
    return ReadFileBytes(fs::path(folder) / file, text) ? text : std::string();
}

// The last bytes of a round's file.
std::string RoundTail(const std::string& folder, const std::string& file) {
    std::ifstream in(fs::path(folder) / file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    const std::streamoff from = std::max<std::streamoff>(0, size - static_cast<std::streamoff>(kTailBytes));
    std::string tail(static_cast<size_t>(size - from), '\0');
    in.seekg(from);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return in ? tail : std::string();
}

// The record of a file's first `bytes` bytes, when it has that many.
std::optional<LogRecord> StartOfFile(const std::string& path, long long bytes) {
    const std::optional<FileRecord> r = RecordOfFile(path, bytes);
    if (!r || r->fileSize < bytes) return std::nullopt;
    return r->prefix;
}

// What a log's first bytes say of the round it goes on with: its first line (with its line end; empty when it holds
// none), and the time stamp of its first line that carries one, and of the first after its first line (-1: none).
struct LogStart {
    std::string firstLine;
    long long firstStamp = -1, stampAfterFirstLine = -1;
};
LogStart ReadLogStart(const std::string& path) {
    std::string head(static_cast<size_t>(kLogStartBytes), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    LogStart s;
    for (size_t from = 0, lf; (lf = head.find('\n', from)) != std::string::npos && s.stampAfterFirstLine < 0;
         from = lf + 1) {
        const long long stamp = TimeStampOf(std::string_view(head).substr(from, lf - from));
        if (from == 0) s.firstLine = head.substr(0, lf + 1);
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

// Whether the evidence lets a log go on with a round (`tail`: its last bytes): within one run of a server its time
// stamps only grow, so the log's first stamp is not before the round's last; a log that begins inside a line goes
// on with a round that ends inside one, and the two parts make one whole line.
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

// The round of the stream (its hash) the same log was counted behind before: the round a log that begins with the
// same first bytes went on with.
const StreamRound* ContinuedBySameLog(const std::vector<StreamRound>& index, const std::string& stream,
                                      const std::string& path) {
    for (const StreamRound& r : index)
        if (r.stream == stream && !r.Open() && StartOfFile(path, r.continuedBy.size) == r.continuedBy) return &r;
    return nullptr;
}

// The open round of the stream the evidence singles out: the round the stream's last counted byte lies in when the
// evidence lets the log go on with it, else the only open round it does; null when none, or more than one.
const StreamRound* RoundTheEvidenceNames(const std::string& folder, const std::vector<StreamRound>& index,
                                         const std::string& stream, const LogOpening& opening, const LogStart& start) {
    const StreamRound* head = nullptr;
    std::vector<const StreamRound*> fitting;
    for (const StreamRound& r : index) {
        if (r.stream != stream || r.file == kNoRound) continue;
        if (!head || r.seq > head->seq) head = &r;
        if (r.Open() && Fits(RoundTail(folder, r.file), opening, start)) fitting.push_back(&r);
    }
    if (head && std::find(fitting.begin(), fitting.end(), head) != fitting.end()) return head;
    return fitting.size() == 1 ? fitting.front() : nullptr;
}

// Writes a round's text under the name of its hash; its file name, or "" when it cannot be written.
std::string WriteRound(const std::string& folder, std::string_view round) {
    const std::string name = HashOf(round) + ".txt";
    std::error_code ec;
    const auto size = fs::file_size(fs::path(folder) / name, ec);
    if (!ec && size == round.size()) return name;
    return WriteFileDurable(fs::path(folder) / name, round) ? name : std::string();
}

// Keeps the record small: per stream the newest kMaxRounds rounds (fewer, down to kFewestRounds, while their files
// take more than kMostStreamBytes), and the newest kMaxStreams streams.
void KeepSmall(const std::string& folder, std::vector<StreamRound>& index) {
    std::stable_sort(index.begin(), index.end(),
                     [](const StreamRound& a, const StreamRound& b) { return a.seq > b.seq; });
    std::vector<std::pair<std::string, std::pair<size_t, uintmax_t>>> streams;   // rounds and bytes kept
    std::erase_if(index, [&](const StreamRound& r) {
        auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.first == r.stream; });
        if (it == streams.end()) {
            if (streams.size() == kMaxStreams) return true;
            streams.push_back({r.stream, {0, 0}});
            it = streams.end() - 1;
        }
        auto& [rounds, bytes] = it->second;
        std::error_code ec;
        const uintmax_t size = fs::file_size(fs::path(folder) / r.file, ec);
        if (rounds >= kMaxRounds || (rounds >= kFewestRounds && bytes + (ec ? 0 : size) > kMostStreamBytes))
            return true;
        ++rounds;
        bytes += ec ? 0 : size;
        return false;
    });
    std::reverse(index.begin(), index.end());
}

// Removes the round files no line names any more.
void RemoveUnnamedRounds(const std::string& folder, const std::vector<StreamRound>& index) {
    std::set<std::string> named;
    for (const StreamRound& r : index) named.insert(r.file);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.ends_with(".txt") && name != kIndexFile && !named.count(name))
            fs::remove(e.path(), ec);
    }
}

// The lines (line feeds) in a file's first `bytes` bytes; all of them when `bytes` is 0.
uint64_t LinesIn(const std::string& path, uint64_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string buffer(size_t(64) << 10, '\0');
    uint64_t lines = 0, left = bytes ? bytes : UINT64_MAX;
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

} // namespace

std::string LogStreamsFolder(const App& app) {
    const std::string stem = SafeFileStem(app.ProfileName());
    return app.AppPath + "/logstreams/" + (stem.empty() ? std::string("_") : stem);
}

std::string StreamOf(const std::string& site, const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() > 3 && name.ends_with(".gz")) name.resize(name.size() - 3);
    const std::string log = LogOfPiece(name);
    return site + "\n" + (log.empty() ? name : log);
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
    if (!opening.insideRound || place.stream.empty()) return {};
    const std::string folder = LogStreamsFolder(app), stream = HashOf(place.stream);
    const std::vector<StreamRound> index = ReadIndex(IndexText(folder));
    Continuation c;
    c.insideRound = true;
    const StreamRound* r = ContinuedBySameLog(index, stream, path);
    c.fixed = r != nullptr;
    const LogStart start = ReadLogStart(path);
    if (!r) r = RoundTheEvidenceNames(folder, index, stream, opening, start);
    if (!r || r->file == kNoRound) return c;
    c.text = ReadRound(folder, r->file);
    c.text = AsLeadIn(std::move(c.text), GoesOnInsideLine(c.text, opening, start));
    if (!c.text.empty()) c.round = std::to_string(r->seq);
    return c;
}

bool NoteCountedLog(App& app, const LogPlace& place, const std::string& path, long long size,
                    const Continuation& went, std::string_view lastRound) {
    const bool withoutStart = went.insideRound && went.round.empty() && !went.fixed;
    if (place.stream.empty() || (lastRound.empty() && !withoutStart)) return true;
    const std::string folder = LogStreamsFolder(app), stream = HashOf(place.stream);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::optional<LogRecord> self = StartOfFile(path, std::min(size, kLogStartBytes));
    const std::string file = self && !lastRound.empty() ? WriteRound(folder, lastRound) : std::string();
    bool written = self && (lastRound.empty() || !file.empty());
    if (written) {
        std::vector<StreamRound> index = ReadIndex(IndexText(folder));
        long long seq = 0;
        for (StreamRound& r : index) {
            seq = std::max(seq, r.seq);
            if (!went.fixed && r.stream == stream && std::to_string(r.seq) == went.round && r.Open())
                r.continuedBy = *self;
        }
        // The round an earlier count of this log (or of a log it is a copy of) ended inside: this count goes on
        // past it, unless another log went on with it.
        std::erase_if(index, [&](const StreamRound& r) {
            return !file.empty() && r.stream == stream && r.Open() && r.from.size <= size &&
                   StartOfFile(path, r.from.size) == r.from;
        });
        if (withoutStart) index.push_back(StreamRound{stream, seq, kNoRound, {}, *self});
        if (!file.empty()) index.push_back(StreamRound{stream, seq + 1, file, *self, {}});
        KeepSmall(folder, index);
        written = WriteFileDurable(fs::path(folder) / kIndexFile, TextOf(index));
        if (written) RemoveUnnamedRounds(folder, index);
    }
    if (written) return true;
    ReportLine(app, "Unable to write where the log's stream stands to " + folder + " : " + std::strerror(errno) +
                        " : the log is counted and kept where it is");
    NoteJobFailure(app);
    return false;
}

void SayStartNotCounted(App& app, const std::string& name, const std::string& path, uint64_t firstStart) {
    const std::string lines = std::to_string(LinesIn(path, firstStart));
    ReportLine(app, "The log " + name + " begins inside a map whose start is in no log counted before it (no round "
                    "of its log's stream is open to it, or the evidence, the stream's order, its time stamps and its "
                    "cut line made whole, does not single one out) : " +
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
    line.remove_prefix(line.find(':'));
    line.remove_prefix(std::min(line.size(), line.find(' ') == std::string_view::npos ? line.size()
                                                                                       : line.find(' ') + 1));
    if (!line.empty() && line.find_first_not_of('-') == std::string_view::npos) return true;   // dashes
    size_t word = 0;
    while (word < line.size() && (std::isalnum(static_cast<unsigned char>(line[word])) || line[word] == '_')) ++word;
    if (word == 0 || word == line.size() || (line[word] != ';' && line[word] != ':')) return false;
    if (line.substr(0, word) != "K" && line.substr(0, word) != "D") return true;
    const auto fields = std::count(line.begin(), line.end(), ';') + 1;
    return fields == 11 || fields == 13;
}

} // namespace hm
