// Pieces of one log counted in the order they were written; the round a log that begins inside a round goes on with.
#include "app/logpieces.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "app/compile.h"
#include "base/console.h"

namespace hm {

namespace {

// A name's rotation number: "games_mp.log.2" is piece 2 of "games_mp.log". False for a name without one.
bool RotationNumber(const std::string& name, std::string& log, long& number) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot - 1 > 9 || dot + 1 == name.size()) return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(name.begin() + static_cast<long>(dot) + 1, name.end(), digit)) return false;
    log = name.substr(0, dot);
    number = std::stol(name.substr(dot + 1));
    return true;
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

} // namespace

std::vector<LogPiece> OrderLogPieces(const std::vector<std::string>& names) {
    // The numbered pieces of each log, by number.
    std::map<std::string, std::map<long, std::string>> pieces;
    for (const std::string& n : names) {
        std::string log;
        long number = 0;
        if (RotationNumber(n, log, number)) pieces[log].emplace(number, n);
    }
    const std::set<std::string> present(names.begin(), names.end());
    std::vector<LogPiece> order;
    std::map<std::string, bool> placed;   // the logs whose set is in the order already
    const auto placeSet = [&](const std::string& log) {
        if (placed[log]) return;
        placed[log] = true;
        long previous = -1;   // the number of the piece placed before, -1 for none
        const auto& numbered = pieces[log];
        for (auto it = numbered.rbegin(); it != numbered.rend(); ++it) {
            order.push_back(LogPiece{it->second, true, previous == it->first + 1, it == numbered.rbegin()});
            previous = it->first;
        }
        if (present.count(log))
            order.push_back(LogPiece{log, false, previous == 0 || previous == 1});
    };
    for (const std::string& n : names) {
        std::string log;
        long number = 0;
        if (RotationNumber(n, log, number)) placeSet(log);
        else if (pieces.count(n)) placeSet(n);
        else order.push_back(LogPiece{n, false, false});
    }
    return order;
}

std::string LogOfPiece(const std::string& name) {
    std::string log;
    long number = 0;
    return RotationNumber(name, log, number) ? log : std::string();
}

ContinuedRound RoundToGoOnWith(const App& app, const LogOpening& opening, const LogPlace& place) {
    if (!opening.insideRound) return {};
    ContinuedRound r;
    if (place.pieceBefore && !place.pieceBefore->empty()) r.text = *place.pieceBefore;
    else r = RoundContinuedBy(app, opening.firstLine, place.moved.empty() && !place.numbered ? place.key : "");
    if (r.text.empty() && place.moved.empty() && place.numbered && place.oldest)
        r.text = RoundAwaitedAt(app, LogOfPiece(place.key));
    if (opening.insideLine || r.text.empty() || r.text.back() == '\n') return r;
    // The log begins with a whole line: the round ends with its last line end (the LF of a CR LF the round ends
    // inside is given); an unfinished line it ends with was finished elsewhere, or lost.
    if (r.text.back() == '\r') {
        r.text += '\n';
        return r;
    }
    const size_t lf = r.text.rfind('\n');
    r.text.erase(lf == std::string::npos ? 0 : lf + 1);
    return r;
}

std::string NoteRoundsOfLog(App& app, const RoundArray& rounds, const LogOpening& opening,
                            const ContinuedRound& continued, const LogPlace& place) {
    std::string buffer;
    const std::string_view last = rounds.LastRoundAsRead(buffer);
    if (!NoteOpenRounds(app, &opening.firstLine, continued.text, place.key, place.key.empty() ? "" : last,
                        place.moved))
        SayOpenRoundsNotWritten(app);
    buffer.resize(last.size());
    return buffer;
}

void NoteLogWithoutRounds(App& app, const std::string& name, const std::string& path, bool startNotKnown,
                          const LogPlace& place) {
    if (startNotKnown) SayStartNotCounted(app, name, path, 0);
    if (place.numbered || !place.moved.empty() || !place.pieceBefore) return;
    if (!NoteRoundAwaited(app, place.key, *place.pieceBefore)) SayOpenRoundsNotWritten(app);
}

void SayOpenRoundsNotWritten(App& app) {
    ReportLine(app, "Unable to write the round the log ends inside to " + OpenRoundsFolder(app) + " : " +
                        std::strerror(errno));
    NoteJobFailure(app);
}

void SayStartNotCounted(App& app, const std::string& name, const std::string& path, uint64_t firstStart) {
    const std::string lines = std::to_string(LinesIn(path, firstStart));
    ReportLine(app, "The log " + name + " begins inside a map whose start is in no log counted before it (the log it "
                    "continues, such as the rotated copy before it, is not there or was not counted first) : " +
                        (firstStart ? "the " + lines + " lines before its first \"InitGame:\" are not counted"
                                    : "its " + lines + " lines are not counted (it holds no \"InitGame:\")"));
}

} // namespace hm
