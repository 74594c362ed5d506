// Round splitting: a game-server log cut into rounds at its "InitGame:" lines, and the rounds read back on demand.
#include "logparse/rounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/console.h"
#include "base/core.h"
#include "base/textutil.h"

namespace hm {

namespace {

constexpr std::string_view kInitGame = "InitGame:";
// The byte-order mark an editor or a tool on Windows may write in front of a file's first line (UTF-8's).
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The split reads a piece in reads of at most this size, so that what it scans is still in the cache.
constexpr size_t kScanRead = size_t(1) << 20;

[[noreturn]] void ThrowFileError(const char* what, const std::string& path) {
    throw LogFileError(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Reads up to n bytes at `offset`; fewer only at the end of the file.
size_t ReadFully(int fd, char* to, size_t n, uint64_t offset, const std::string& path) {
    const long long got = ReadAt(fd, to, n, offset);
    if (got < 0) ThrowFileError("Cannot read log file", path);
    return static_cast<size_t>(got);
}

bool IsTimeStampChar(char c) { return c == ' ' || c == '\t' || c == ':' || (c >= '0' && c <= '9'); }

// A line without the byte-order mark in front of it: a whole one (a file put together from files that each began
// with one), or the end of one whose first bytes a rotation cut off into the piece before.
std::string_view WithoutByteOrderMark(std::string_view line) {
    for (size_t n = kByteOrderMark.size(); n > 0; --n)
        if (line.starts_with(kByteOrderMark.substr(kByteOrderMark.size() - n))) return line.substr(n);
    return line;
}

// Whether the line that holds text[at] has nothing but time-stamp characters before it. `stampAtStart` says the
// same of text[0], for a line that began before the text.
bool OnlyTimeStampBefore(const char* text, size_t at, bool stampAtStart) {
    for (size_t i = at; i > 0; --i) {
        if (text[i - 1] == '\n') return true;
        if (!IsTimeStampChar(text[i - 1])) return false;
    }
    return stampAtStart;
}

// The end of the last line the first `bytes` bytes of the file hold whole: just past its LF, or `bytes` when they
// end with a CR (the CR of a CR LF: what the line says is all there). 0 when they hold no whole line. A line the
// game server has not finished yet (its log is written in blocks, so a run often ends inside a line) is read once
// it is complete, never cut short.
uint64_t EndOfWholeLines(int fd, uint64_t bytes, const std::string& path) {
    constexpr size_t kBack = size_t(64) << 10;
    std::string buf;
    for (uint64_t end = bytes; end > 0;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBack, end));
        if (buf.size() < want) buf.resize(want);
        // A file that shrank since gives what it still holds.
        const size_t got = ReadFully(fd, buf.data(), want, end - want, path);
        if (end == bytes && got == want && buf[want - 1] == '\r') return bytes;
        if (const void* lf = ::memrchr(buf.data(), '\n', got))
            return end - want + static_cast<uint64_t>(static_cast<const char*>(lf) - buf.data()) + 1;
        end -= want;
    }
    return 0;
}

// Whether the file begins with a byte-order mark.
bool BeginsWithByteOrderMark(int fd, const std::string& path) {
    char head[kByteOrderMark.size()];
    return ReadFully(fd, head, sizeof head, 0, path) == sizeof head &&
           std::string_view(head, sizeof head) == kByteOrderMark;
}

} // namespace

RoundArray::File& RoundArray::File::operator=(File&& o) noexcept {
    if (this != &o) {
        Close();
        fd = o.fd;
        o.fd = -1;
    }
    return *this;
}

void RoundArray::File::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string_view RoundArray::operator[](size_t i) const {
    if (i >= starts_.size()) return {};
    return Read(i, 1, buffer_).front();
}

std::vector<std::string_view> RoundArray::Read(size_t first, size_t count, std::string& buffer) const {
    std::vector<std::string_view> texts;
    if (first >= starts_.size()) return texts;
    count = std::min(count, starts_.size() - first);
    const uint64_t begin = starts_[first];
    const uint64_t end = first + count < starts_.size() ? starts_[first + count] : size_;
    // The buffer only grows: a read into it needs no zeroed bytes, and shrinking it would have the next read of
    // a longer piece clear them again.
    const size_t want = static_cast<size_t>(end - begin);
    if (buffer.size() < want) buffer.resize(want);
    // A file that shrank since the split gives what it still holds.
    const std::string_view all(buffer.data(), ReadBytes(buffer.data(), want, begin));
    MaskByteOrderMark(buffer.data(), all.size(), begin);
    for (size_t i = first; i < first + count; ++i) {
        const size_t at = static_cast<size_t>(starts_[i] - begin);
        texts.push_back(at < all.size() ? all.substr(at, Length(i)) : std::string_view());
    }
    return texts;
}

// Up to n bytes at `offset` of the lead-in and the file behind it; fewer only at the end of the file.
size_t RoundArray::ReadBytes(char* to, size_t n, uint64_t offset) const {
    size_t got = 0;
    if (offset < leadIn_.size()) {
        got = std::min(n, static_cast<size_t>(leadIn_.size() - offset));
        std::memcpy(to, leadIn_.data() + offset, got);
        if (got == n) return got;
    }
    return got + ReadFully(file_.fd, to + got, n - got, offset + got - leadIn_.size(), path_);
}

void RoundArray::MaskByteOrderMark(char* bytes, size_t n, uint64_t offset) const {
    if (!byteOrderMark_) return;
    const uint64_t from = leadIn_.size(), to = from + kByteOrderMark.size();
    for (uint64_t at = std::max(offset, from); at < to && at < offset + n; ++at) bytes[at - offset] = '\n';
}

size_t RoundArray::RoundBefore(uint64_t offset) const {
    const auto after = std::lower_bound(starts_.begin(), starts_.end(), offset);
    return after == starts_.begin() ? std::string_view::npos : static_cast<size_t>(after - starts_.begin()) - 1;
}

std::string_view RoundArray::ReadUpTo(size_t i, uint64_t end, std::string& buffer) const {
    const std::vector<std::string_view> texts = Read(i, 1, buffer);
    if (texts.empty()) return {};
    return texts.front().substr(0, static_cast<size_t>(end > starts_[i] ? end - starts_[i] : 0));
}

uint64_t RoundArray::EndOfWholeLines(uint64_t bytes) const {
    const uint64_t lead = leadIn_.size();
    if (bytes > lead) {
        if (const uint64_t end = hm::EndOfWholeLines(file_.fd, bytes - lead, path_)) return lead + end;
        bytes = lead;
    }
    // The lead-in ends with whole lines, or with the start of the line the file goes on with; one that ends with a
    // CR ends with a whole line (the file begins with its LF), as a file does.
    if (bytes > 0 && leadIn_[static_cast<size_t>(bytes) - 1] == '\r') return bytes;
    const void* lf = ::memrchr(leadIn_.data(), '\n', static_cast<size_t>(bytes));
    return lf ? static_cast<uint64_t>(static_cast<const char*>(lf) - leadIn_.data()) + 1 : 0;
}

std::string_view RoundArray::LastRoundAsRead(std::string& buffer) const {
    if (starts_.empty()) return {};
    const uint64_t begin = starts_.back(), end = leadIn_.size() + static_cast<uint64_t>(print_.record.size);
    const size_t want = static_cast<size_t>(end > begin ? end - begin : 0);
    if (buffer.size() < want) buffer.resize(want);
    const size_t got = ReadBytes(buffer.data(), want, begin);
    MaskByteOrderMark(buffer.data(), got, begin);
    return std::string_view(buffer.data(), got);
}

size_t RoundArray::Length(size_t i) const {
    if (i >= starts_.size()) return 0;
    return static_cast<size_t>((i + 1 < starts_.size() ? starts_[i + 1] : size_) - starts_[i]);
}

void RoundArray::Clear() {
    file_.Close();
    path_.clear();
    leadIn_ = std::string();
    byteOrderMark_ = false;
    size_ = 0;
    starts_.clear();
    starts_.shrink_to_fit();
    print_ = {};
    buffer_ = std::string();
}

namespace {

// Whether a line begins with the time stamp the game writes in front of every event: blanks, the minutes, ":",
// two digits of seconds and a blank.
bool BeginsWithTimeStamp(std::string_view line) {
    size_t i = line.find_first_not_of(' ');
    const size_t minutes = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == minutes || i == std::string_view::npos || line.substr(i, 1) != ":") return false;
    const std::string_view rest = line.substr(i + 1, 3);
    return rest.size() == 3 && std::isdigit(static_cast<unsigned char>(rest[0])) &&
           std::isdigit(static_cast<unsigned char>(rest[1])) && rest[2] == ' ';
}

} // namespace

bool IsRoundStartLine(std::string_view line, size_t* pos) {
    size_t i = 0;
    while (i < line.size() && IsTimeStampChar(line[i])) ++i;
    if (line.substr(i, kInitGame.size()) != kInitGame) return false;
    if (pos) *pos = i;
    return true;
}

size_t RoundPieceSize(unsigned long long length) {
    unsigned long long p = length > 25000000ULL ? length / 35 : length > 15000000ULL ? length / 30 : length / 20;
    return static_cast<size_t>(std::max<unsigned long long>(p, 500000ULL));
}

long SplitLogIntoRounds(App& app, const std::string& path, RoundArray& rounds, LogPrinter* printer,
                        std::string_view leadIn, std::string_view shownPath) {
    const std::string shown = shownPath.empty() ? path : std::string(shownPath);
    // Opened without waiting, so that a named pipe in the log folder cannot hold the job forever; only a regular
    // file is read.
    RoundArray::File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) ThrowFileError("Cannot open log file", shown);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) ThrowFileError("Cannot read log file", shown);
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        ThrowFileError("Cannot read log file", shown);
    }
    if (!S_ISREG(st.st_mode)) throw LogFileError("Cannot read log file " + shown + ": not a regular file");
    // Bytes the file gains from here on are not part of this run.
    const uint64_t fileLength = static_cast<uint64_t>(st.st_size);
    if (fileLength < 10) return 0;
    const uint64_t lead = leadIn.size(), length = lead + fileLength;

    const size_t piece = RoundPieceSize(length);
    Zero_Bar(app);
    SetBarMax(app, length > piece ? static_cast<long>(length / piece) : 1);

    rounds.Clear();
    rounds.file_ = std::move(file);
    rounds.path_ = shown;
    rounds.leadIn_ = std::string(leadIn);
    rounds.byteOrderMark_ = BeginsWithByteOrderMark(rounds.file_.fd, shown);
    // The lead-in and the file are scanned in reads of bounded size; each read follows the last bytes of the one
    // before, so that a "InitGame:" cut between two reads is found whole. Of the text before a read only one thing
    // matters: whether its unfinished last line holds nothing but a time stamp so far.
    constexpr size_t kCarry = kInitGame.size() - 1;
    std::unique_ptr<char[]> buf(new char[kCarry + std::min<uint64_t>(kScanRead, length)]);
    std::vector<uint64_t> starts;
    LogPrinter ownPrinter;
    if (!printer) printer = &ownPrinter;
    uint64_t done = 0;           // bytes read
    uint64_t pieceEnd = piece;   // where the progress bar takes its next step
    size_t carried = 0;          // bytes in front of the read: the last ones of the read before
    bool stampAtStart = true;    // the line around buf[0] holds nothing but time-stamp characters before it

    while (done < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>({kScanRead, pieceEnd - done, length - done}));
        const size_t got = rounds.ReadBytes(buf.get() + carried, want, done);
        // The print is of the file's bytes alone.
        const size_t ownFrom = done < lead ? static_cast<size_t>(std::min<uint64_t>(lead - done, got)) : 0;
        printer->Add(buf.get() + carried + ownFrom, got - ownFrom);
        rounds.MaskByteOrderMark(buf.get() + carried, got, done);
        const size_t used = carried + got;
        const uint64_t base = done - carried;   // offset of buf[0]
        const char* text = buf.get();
        for (const void* p = ::memmem(text, used, kInitGame.data(), kInitGame.size()); p;) {
            const size_t hit = static_cast<size_t>(static_cast<const char*>(p) - text);
            if (OnlyTimeStampBefore(text, hit, stampAtStart)) starts.push_back(base + hit);
            p = ::memmem(text + hit + 1, used - hit - 1, kInitGame.data(), kInitGame.size());
        }
        done += got;
        if (got < want) break;   // the file shrank while it was read: take what is there
        if (done == pieceEnd && done < length) {
            IncBar(app);
            pieceEnd += piece;
        }
        const size_t keep = std::min(kCarry, used);
        stampAtStart = OnlyTimeStampBefore(text, used - keep, stampAtStart);
        std::memmove(buf.get(), text + used - keep, keep);
        carried = keep;
    }

    if (starts.empty()) {
        rounds.Clear();
        AppendWarning(app, "StartGameOffset 0 not InitGame: when it was expected" + shown + " " +
                               std::to_string(fileLength));
        Zero_Bar(app);
        return 0;
    }
    // The rounds end with the last whole line; a round whose "InitGame:" line is not whole yet is none so far.
    const uint64_t end = rounds.EndOfWholeLines(done);
    starts.erase(std::lower_bound(starts.begin(), starts.end(), end), starts.end());
    if (starts.empty()) {
        rounds.Clear();
        Zero_Bar(app);
        return 0;
    }

    // Text before the first round belongs to no round (behind a lead-in there is none): the offsets simply start
    // past it.
    rounds.size_ = end;
    rounds.starts_ = std::move(starts);
    rounds.print_ = printer->Finish();
    Zero_Bar(app);
    return rounds.Count();
}

LogOpening OpeningOfLog(const std::string& path) {
    constexpr size_t kLook = size_t(64) << 10;   // a log's first lines: its dashes and its first event
    LogOpening opening;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return opening;
    struct stat st {};
    std::string head(kLook, '\0');
    const long long got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ReadAt(fd, head.data(), kLook, 0) : -1;
    ::close(fd);
    if (got <= 0) return opening;
    head.resize(static_cast<size_t>(got));
    // A byte-order mark is no part of the first line, and the line behind it is whole: a tool that writes one
    // began the file itself.
    const size_t begin = std::string_view(head).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (size_t from = begin, lf; (lf = head.find('\n', from)) != std::string::npos; from = lf + 1) {
        std::string_view line(head.data() + from, lf - from);
        if (IsRoundStartLine(line)) return opening;
        line = WithoutByteOrderMark(line);   // in front of a line of dashes or a blank line, no event
        while (!line.empty() && IsTimeStampChar(line.front())) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.find_first_not_of('-') == std::string_view::npos) continue;   // blank, or dashes
        LogRecorder recorder;
        recorder.Add(head.data(), lf + 1);
        opening.insideRound = true;
        opening.insideLine = begin == 0 && !BeginsWithTimeStamp(std::string_view(head.data(), head.find('\n')));
        opening.firstLine = recorder.Record();
        return opening;
    }
    return opening;
}

} // namespace hm
