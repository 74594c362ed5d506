// Round splitting: a game-server log cut into rounds at its "InitGame:" lines.
#include "logparse/rounds.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/console.h"
#include "base/core.h"

namespace hm {

namespace {

constexpr std::string_view kInitGame = "InitGame:";

// A file descriptor closed at the end of its scope.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void ThrowFileError(const char* what, const std::string& path) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Reads up to n bytes; fewer only at the end of the file.
size_t ReadFully(int fd, char* to, size_t n, const std::string& path) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, to + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Cannot read log file", path);
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

bool IsTimeStampChar(char c) { return c == ' ' || c == '\t' || c == ':' || (c >= '0' && c <= '9'); }

// Whether the "InitGame:" at `hit` in `text` stands where its line's event begins.
bool StartsRound(const char* text, size_t hit) {
    size_t i = hit;
    while (i > 0 && text[i - 1] != '\n') {
        if (!IsTimeStampChar(text[i - 1])) return false;
        --i;
    }
    return true;
}

} // namespace

void RoundArray::Release::operator()(char* p) const {
    if (p) ::munmap(p, bytes);
}

namespace {

// A buffer for a whole file, from the system in large pages where it offers them: the file's bytes are copied
// in once, and a big log then costs a few hundred page faults instead of one per 4 KiB.
RoundArray::Buffer NewFileBuffer(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return RoundArray::Buffer(static_cast<char*>(p), RoundArray::Release{bytes});
}

} // namespace

std::string_view RoundArray::operator[](size_t i) const {
    if (i >= starts_.size()) return {};
    size_t end = i + 1 < starts_.size() ? starts_[i + 1] : size_;
    return std::string_view(buf_.get() + starts_[i], end - starts_[i]);
}

void RoundArray::Clear() {
    buf_.reset();
    size_ = 0;
    starts_.clear();
    starts_.shrink_to_fit();
}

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

long SplitLogIntoRounds(App& app, const std::string& path, RoundArray& rounds) {
    FileHandle file;
    // Opened without waiting, so that a named pipe in the log folder cannot hold the job forever; only a regular
    // file is read.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) ThrowFileError("Cannot open log file", path);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) ThrowFileError("Cannot read log file", path);
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        ThrowFileError("Cannot read log file", path);
    }
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("Cannot read log file " + path + ": not a regular file");
    const unsigned long long length = static_cast<unsigned long long>(st.st_size);
    if (length < 10) return 0;

    const size_t piece = RoundPieceSize(length);
    Zero_Bar(app);
    SetBarMax(app, length > piece ? static_cast<long>(length / piece) : 1);

    rounds.Clear();
    // One buffer for the whole file; pages that are never written (text before the first round, which is
    // dropped as soon as it is passed) are never taken from the system.
    RoundArray::Buffer buf = NewFileBuffer(static_cast<size_t>(length));
    std::vector<size_t> starts;
    size_t used = 0;       // bytes in buf
    size_t searchFrom = 0; // where the search for "InitGame:" goes on
    unsigned long long remaining = length;

    while (remaining > 0) {
        size_t want = static_cast<size_t>(std::min<unsigned long long>(piece, remaining));
        size_t got = ReadFully(file.fd, buf.get() + used, want, path);
        remaining -= got;
        used += got;
        if (got < want) remaining = 0;   // the file shrank while it was read: take what is there

        std::string_view text(buf.get(), used);
        for (size_t hit = text.find(kInitGame, searchFrom); hit != std::string_view::npos;
             hit = text.find(kInitGame, hit + 1)) {
            if (StartsRound(buf.get(), hit)) starts.push_back(hit);
        }
        // A "InitGame:" cut by the end of the piece is found once the next piece is joined.
        searchFrom = used >= kInitGame.size() ? used - (kInitGame.size() - 1) : 0;

        if (starts.empty()) {
            // No round yet: only the unfinished last line can still become the start of one.
            size_t lineStart = text.rfind('\n');
            lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
            if (lineStart > 0) {
                std::memmove(buf.get(), buf.get() + lineStart, used - lineStart);
                used -= lineStart;
                searchFrom = searchFrom > lineStart ? searchFrom - lineStart : 0;
            }
        }
        if (remaining > 0) IncBar(app);
    }

    if (starts.empty()) {
        AppendWarning(app, "StartGameOffset 0 not InitGame: when it was expected" + path + " " +
                               std::to_string(length));
        Zero_Bar(app);
        return 0;
    }

    // Text before the first round belongs to no round: the offsets simply start past it.
    rounds.buf_ = std::move(buf);
    rounds.size_ = used;
    rounds.starts_ = std::move(starts);
    Zero_Bar(app);
    return rounds.Count();
}

} // namespace hm
