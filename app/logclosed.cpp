// Whether a game server has closed a log: its closing lines, a new log under its old name, days unchanged; the wait.
#include "app/logclosed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/textutil.h"

namespace hm {

namespace {

// The least dashes of the line a game server writes after "ShutdownGame:".
constexpr size_t kLeastDashes = 10;

// One line of a log: its time stamp (the digits, ":" and blanks it begins with, without the blanks around them)
// and its event (the rest, without a final CR).
struct StampedLine {
    std::string_view stamp, event;
};

StampedLine SplitStamp(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == ':' || (line[i] >= '0' && line[i] <= '9'))) ++i;
    std::string_view stamp = line.substr(0, i);
    while (!stamp.empty() && stamp.front() == ' ') stamp.remove_prefix(1);
    while (!stamp.empty() && stamp.back() == ' ') stamp.remove_suffix(1);
    return {stamp, line.substr(i)};
}

bool IsDashLine(std::string_view event) {
    return event.size() >= kLeastDashes && event.find_first_not_of('-') == std::string_view::npos;
}

bool IsShutdownLine(std::string_view event) { return event.substr(0, 13) == "ShutdownGame:"; }

std::chrono::system_clock::time_point TimeOf(const std::string& isoDate, bool& ok) {
    DateTime d;
    ok = ParseIsoDate(isoDate, d);
    return ok ? FromLocal(d) : std::chrono::system_clock::time_point();
}

} // namespace

bool EndsWithClosingLines(std::string_view tail) {
    if (tail.empty() || tail.back() != '\n') return false;   // the last line is not finished
    tail.remove_suffix(1);
    std::vector<std::string_view> lines;   // from the last one back
    for (size_t end = tail.size();;) {
        const size_t start = tail.rfind('\n', end == 0 ? std::string_view::npos : end - 1);
        const size_t from = start == std::string_view::npos || end == 0 ? 0 : start + 1;
        lines.push_back(tail.substr(from, end - from));
        if (from == 0) break;
        end = start;
    }
    size_t dashes = 0;
    while (dashes < lines.size() && IsDashLine(SplitStamp(lines[dashes]).event)) ++dashes;
    if (dashes == 0 || dashes == lines.size()) return false;
    const StampedLine shutdown = SplitStamp(lines[dashes]);
    if (!IsShutdownLine(shutdown.event)) return false;
    return std::all_of(lines.begin(), lines.begin() + static_cast<long>(dashes),
                       [&](std::string_view l) { return SplitStamp(l).stamp == shutdown.stamp; });
}

std::optional<std::string> TailOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> tail;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t from = std::max<off_t>(0, st.st_size - static_cast<off_t>(kClosingTailBytes));
        std::string bytes(static_cast<size_t>(st.st_size - from), '\0');
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), from);
        if (n >= 0) {
            bytes.resize(static_cast<size_t>(n));
            // A tail cut inside a line begins at the next whole one.
            if (from > 0) bytes.erase(0, std::min(bytes.size(), bytes.find('\n') + 1));
            tail = std::move(bytes);
        }
    }
    ::close(fd);
    return tail;
}

bool BegunAfterLastChange(const std::string& newer, const std::string& older) {
    struct statx n {}, o {};
    if (::statx(AT_FDCWD, newer.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &n) != 0 ||
        ::statx(AT_FDCWD, older.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MTIME, &o) != 0)
        return false;
    if (!(n.stx_mask & STATX_BTIME) || !(o.stx_mask & STATX_MTIME) || !S_ISREG(n.stx_mode)) return false;
    if (n.stx_ino == o.stx_ino && n.stx_dev_major == o.stx_dev_major && n.stx_dev_minor == o.stx_dev_minor)
        return false;
    const auto begun = std::make_pair(n.stx_btime.tv_sec, n.stx_btime.tv_nsec);
    const auto changed = std::make_pair(o.stx_mtime.tv_sec, o.stx_mtime.tv_nsec);
    return begun > changed;
}

ClosedBy WhyClosed(const MovedLog& m, const std::string& bytes, const LogRecord& read, bool local, bool justMoved,
                   std::chrono::system_clock::time_point now, const std::function<bool()>& remoteLogAtOldName) {
    const std::optional<std::string> tail = TailOfFile(bytes);
    if (tail && EndsWithClosingLines(*tail)) return ClosedBy::ClosingLines;
    if (local ? BegunAfterLastChange(m.log, m.moved) : !justMoved && read == m.seen && remoteLogAtOldName())
        return ClosedBy::NewLog;
    // The bytes the program read at m.when are still all there is.
    bool ok = false;
    const auto since = TimeOf(m.when, ok);
    if (!justMoved && ok && read == m.seen && now - since >= std::chrono::hours(24 * kGoneForGoodDays))
        return ClosedBy::GoneForGood;
    return ClosedBy::Nothing;
}

std::string ClosedLine(ClosedBy why, const std::string& shown) {
    switch (why) {
    case ClosedBy::ClosingLines:
        return "The game server closed the log " + shown + " (it ends with the lines of a map's end)";
    case ClosedBy::NewLog:
        return "The game server closed the log " + shown + " (a new log was begun under its name since it last "
                                                           "changed)";
    case ClosedBy::GoneForGood:
        return "The log " + shown + " is unchanged for " + std::to_string(kGoneForGoodDays) +
               " days and shows no end of its own : its game server is taken to be gone";
    case ClosedBy::Nothing:
        break;
    }
    return {};
}

std::string WhatDeletesIt() {
    return "a later run deletes it once the game server has closed it (its last lines are \"ShutdownGame:\" and a "
           "line of dashes, or a new log has begun under its name), or once it is unchanged for " +
           std::to_string(kGoneForGoodDays) + " days";
}

bool WaitForTheRestart(App& app, const std::string& shown, const std::function<bool()>& closed) {
    WriteConsole(app, "Waiting up to " + std::to_string(kRestartWaitSeconds) +
                          " s for the game server to restart its map and close the log " + shown);
    const auto start = app.host.Now();
    const auto waited = [&] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(app.host.Now() - start).count());
    };
    long long said = 0;
    for (int look = 0; look <= kRestartWaitSeconds; ++look) {
        if (closed()) {
            WriteConsole(app, "The game server closed the log " + shown + " after " + std::to_string(waited()) +
                                  " s");
            return true;
        }
        if (waited() >= kRestartWaitSeconds) break;
        if (waited() >= said + 5) {
            said = waited();
            WriteConsole(app, "Waited " + std::to_string(said) + " s for the game server to close the log " + shown);
        }
        app.host.Sleep(1000);
        app.host.DoEvents();
    }
    WriteConsole(app, "The game server did not close the log " + shown + " within " +
                          std::to_string(kRestartWaitSeconds) + " s");
    return false;
}

} // namespace hm
