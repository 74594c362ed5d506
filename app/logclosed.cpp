// Whether a game server has closed a log: its next log under the old name, a log opened after a switch, days unchanged.
#include "app/logclosed.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "app/logpieces.h"
#include "base/console.h"
#include "base/core.h"
#include "base/textutil.h"

namespace hm {

namespace {

std::chrono::system_clock::time_point TimeOf(const std::string& isoDate, bool& ok) {
    DateTime d;
    ok = ParseIsoDate(isoDate, d);
    return ok ? FromLocal(d) : std::chrono::system_clock::time_point();
}

} // namespace

// A failed lstat counts as a known look only when the name is absent (ENOENT); any other error
// leaves `known` false. A link, folder or other non-regular file is known but not there, so size,
// time and identity stay at their defaults. The time is whole seconds times 10^9 plus the
// nanoseconds.
NameLook LookAtLocalName(const std::string& path) {
    NameLook look;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        look.known = errno == ENOENT;
        return look;
    }
    look.known = true;
    look.there = S_ISREG(st.st_mode);
    if (!look.there) return look;
    look.size = st.st_size;
    look.changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    look.identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return look;
}

bool NextLogShown(const NameLook& oldName, const NameLook& moved) {
    if (!oldName.known || !oldName.there || oldName.size <= 0) return false;
    // Over FTP the identity is empty, so this same-file test is skipped there.
    if (!oldName.identity.empty() && oldName.identity == moved.identity) return false;
    // A time of -1 on either side lets the file count without a time check.
    return oldName.changed < 0 || moved.changed < 0 || oldName.changed >= moved.changed;
}

NextLogLooks LookForNextLog(const MovedLog& m, const std::function<NameLook(const std::string&)>& lookAt) {
    // The old name comes first, so it wins over the log a rotated piece came from when both show a
    // next log.
    std::vector<std::string> names{m.log};
    if (std::string log = LogOfPiece(m.log); !log.empty()) names.push_back(std::move(log));
    std::vector<NameLook> looks;
    for (const std::string& name : names) looks.push_back(lookAt(name));
    // The moved log is looked at after the names. Without a match, `name` and `next` stay the old
    // name and its look.
    NextLogLooks r{m.log, looks.front(), lookAt(m.moved)};
    for (size_t i = 0; i < names.size(); ++i) {
        if (!NextLogShown(looks[i], r.moved)) continue;
        r.name = names[i];
        r.next = looks[i];
        break;
    }
    return r;
}

bool OpenedSince(const NameLook& before, const NameLook& now) {
    if (!before.known || !now.known || !now.there) return false;
    if (!before.there) return true;
    // Without an identity (FTP), only growth shows a new open.
    if (!now.identity.empty() && now.identity != before.identity) return true;
    return now.size > before.size;
}

ClosedBy WhyClosed(const MovedLog& m, const LogRecord& read, bool local, bool justMoved,
                   std::chrono::system_clock::time_point now, const NameLook& oldName, const NameLook& moved) {
    // A log moved by this job has `m.seen` from this job, so it cannot show that it stayed
    // unchanged since an earlier run.
    const bool unchangedSinceTheRunBefore = !justMoved && read == m.seen;
    if (NextLogShown(oldName, moved) && (local || unchangedSinceTheRunBefore)) return ClosedBy::NextLog;
    // The bytes the program read at m.when are still all there is.
    bool ok = false;
    // An unparsable `m.when` leaves `ok` false, so GoneForGood can never follow from it.
    const auto since = TimeOf(m.when, ok);
    // With kGoneForGoodDays at 7, the bytes must have been first read at least 168 hours before
    // `now`.
    if (unchangedSinceTheRunBefore && ok && now - since >= std::chrono::hours(24 * kGoneForGoodDays))
        return ClosedBy::GoneForGood;
    return ClosedBy::Nothing;
}

std::string ClosedLine(ClosedBy why, const std::string& shown, const std::string& rotatedFrom) {
    switch (why) {
    case ClosedBy::NextLog:
        if (!rotatedFrom.empty())
            return "Nobody writes the rotated piece " + shown + " any more (the game server's log " + rotatedFrom +
                   " holds lines written since it last changed)";
        return "The game server closed the log " + shown + " (its next log under the same name holds lines written "
                                                           "since this one last changed)";
    case ClosedBy::GoneForGood:
        return "The log " + shown + " is unchanged for " + std::to_string(kGoneForGoodDays) +
               " days and shows no end of its own : its game server is taken to be gone";
    case ClosedBy::Nothing:
        break;
    }
    return {};
}

std::string WhatDeletesIt() {
    return "a later run deletes it once the game server's next log under its name holds lines (the server writes "
           "its log through a buffer: up to a map later), or once it is unchanged for " +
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
    // The count caps the looks at kRestartWaitSeconds + 1 (31) even if the host clock does not
    // advance.
    for (int look = 0; look <= kRestartWaitSeconds; ++look) {
        if (closed()) {
            WriteConsole(app, "The game server closed the log " + shown + " after " + std::to_string(waited()) +
                                  " s");
            return true;
        }
        // Elapsed time ends the wait as well, so slow `closed` calls can end it before every look
        // is used.
        if (waited() >= kRestartWaitSeconds) break;
        // Progress is reported at most once per 5 s waited, for example at 5, 10 and 15 s.
        if (waited() >= said + 5) {
            said = waited();
            WriteConsole(app, "Waited " + std::to_string(said) + " s for the game server to close the log " + shown);
        }
        app.host.Sleep(1000);
        // DoEvents follows each one-second sleep, so the host keeps handling events during the
        // wait.
        app.host.DoEvents();
    }
    WriteConsole(app, "The game server did not close the log " + shown + " within " +
                          std::to_string(kRestartWaitSeconds) + " s");
    return false;
}

} // namespace hm
