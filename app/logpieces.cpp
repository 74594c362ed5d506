// Pieces of one log counted in the order they were written; the round a log that begins inside a round goes on with.
#include "app/logpieces.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include "app/compile.h"
#include "base/console.h"

namespace hm {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The characters that stand between a log's name and what a rotation adds to it, and between the parts of a day.
bool IsSeparator(char c) { return c == '.' || c == '-' || c == '_'; }

// Whether eight digits are a day as YYYYMMDD.
bool IsDay(std::string_view digits) {
    const auto number = [&](size_t from, size_t n) { return std::stoi(std::string(digits.substr(from, n))); };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    if (year < 1970 || year > 2999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// What a rotation added to the name of a log: a number ("games_mp.log.2": the higher, the older) or a day
// ("games_mp.log-20261214", "games_mp.log.20261214", perhaps with a time after it: "-2026121403",
// "-2026-12-14_0300", "-20261214-1734134400").
struct PieceName {
    std::string log;
    bool dated = false;
    long number = 0;     // a numbered piece's
    std::string day;     // a dated piece's digits: the day's eight, then those of the time
};

// Where the suffix of digits and separators that a rotation may have added to a name begins (at a separator
// that follows the log's name), or npos.
size_t SuffixStart(const std::string& name) {
    size_t at = name.size();
    while (at > 0 && (IsDigit(name[at - 1]) || IsSeparator(name[at - 1]))) --at;
    while (at < name.size() && !IsSeparator(name[at])) ++at;   // digits of the log's own name
    const bool digit = std::any_of(name.begin() + static_cast<long>(at), name.end(), IsDigit);
    return at == 0 || at == name.size() || !digit ? std::string::npos : at;
}

// The piece a name is of a log, when it has a rotation number or a day; false for another name.
bool ReadPieceName(const std::string& name, PieceName& piece) {
    const size_t suffix = SuffixStart(name);
    if (suffix == std::string::npos) return false;
    // A day: the first separator of the suffix after which the digits begin with one (the log's name may end with
    // digits and separators of its own).
    for (size_t at = suffix; at < name.size(); ++at) {
        if (!IsSeparator(name[at]) || at + 1 == name.size() || !IsDigit(name[at + 1])) continue;
        std::string digits;
        for (size_t i = at + 1; i < name.size(); ++i)
            if (IsDigit(name[i])) digits += name[i];
        if (digits.size() >= 8 && IsDay(std::string_view(digits).substr(0, 8))) {
            piece = PieceName{name.substr(0, at), true, 0, digits};
            return true;
        }
    }
    // A number: a dot and up to seven digits at the end.
    const size_t dot = name.rfind('.');
    if (dot < suffix || dot + 1 == name.size() || name.size() - dot - 1 > 7 ||
        !std::all_of(name.begin() + static_cast<long>(dot) + 1, name.end(), IsDigit))
        return false;
    piece = PieceName{name.substr(0, dot), false, std::stol(name.substr(dot + 1)), {}};
    return true;
}

// Dated pieces, oldest first: by their digits, the day's eight, then those of the time from its hour on (so a day
// without a time comes before the same day with one).
bool OlderDay(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
    return a.first < b.first;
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
    // The pieces of each log: numbered, dated, and those whose order cannot be read from their names.
    struct PieceSet {
        std::map<long, std::string> numbered;
        std::vector<std::pair<std::string, std::string>> dated;   // day, name
        std::vector<std::string> unknown;
        bool Ordered() const { return unknown.empty() && (numbered.empty() || dated.empty()); }
    };
    std::map<std::string, PieceSet> sets;
    std::map<std::string, std::string> logOf;   // a piece's name -> its log's
    std::vector<std::string> others;
    for (const std::string& n : names) {
        PieceName piece;
        if (!ReadPieceName(n, piece)) {
            others.push_back(n);
            continue;
        }
        PieceSet& set = sets[piece.log];
        if (piece.dated) set.dated.emplace_back(piece.day, n);
        else if (!set.numbered.emplace(piece.number, n).second) set.unknown.push_back(n);   // ".1" and ".01"
        logOf[n] = piece.log;
    }
    const std::set<std::string> present(names.begin(), names.end());
    // A name of digits and separators after the name of a log that is there, which is neither a number nor a day
    // (another form of day, such as DDMMYYYY): a piece of that log whose order is not known.
    for (const std::string& n : others) {
        const size_t suffix = SuffixStart(n);
        for (size_t at = suffix; at != std::string::npos && at < n.size(); ++at) {
            const std::string log = n.substr(0, at);
            if (!IsSeparator(n[at]) || (!present.count(log) && !sets.count(log))) continue;
            sets[log].unknown.push_back(n);
            logOf[n] = log;
            break;
        }
    }

    std::vector<LogPiece> order;
    std::set<std::string> placed;   // the logs whose set is in the order already
    const auto placeSet = [&](const std::string& log) {
        if (!placed.insert(log).second) return;
        PieceSet& set = sets[log];
        bool previousEnds = false;   // the piece placed before is the one the log follows
        long previous = -1;          // the number of the piece placed before, -1 for none
        for (auto it = set.numbered.rbegin(); it != set.numbered.rend(); ++it) {
            order.push_back(LogPiece{it->second, true, previous == it->first + 1, log, false, previous < 0});
            previous = it->first;
        }
        if (!set.numbered.empty()) previousEnds = previous == 0 || previous == 1;
        std::stable_sort(set.dated.begin(), set.dated.end(), OlderDay);
        for (const auto& [day, name] : set.dated) {
            order.push_back(LogPiece{name, true, previousEnds, log, false, set.numbered.empty() && !previousEnds});
            previousEnds = true;
        }
        if (present.count(log)) order.push_back(LogPiece{log, false, previousEnds, {}, false});
    };
    for (const std::string& n : names) {
        const auto piece = logOf.find(n);
        const std::string& log = piece == logOf.end() ? n : piece->second;
        const auto set = sets.find(log);
        if (set == sets.end()) order.push_back(LogPiece{n, false, false, {}, false});
        else if (set->second.Ordered()) placeSet(log);
        else if (piece == logOf.end()) order.push_back(LogPiece{n, false, false, {}, false});   // the log itself
        else order.push_back(LogPiece{n, true, false, log, true});
    }
    return order;
}

std::vector<LogPiece> OrderLogPieces(App& app, const std::vector<std::string>& names) {
    std::vector<LogPiece> order = OrderLogPieces(names);
    for (const LogPiece& p : order)
        if (p.orderUnknown)
            WriteConsole(app, "The log " + p.name + " is a piece of " + p.log + " whose place among that log's pieces "
                              "cannot be told from their names (rotation numbers, or days as YYYYMMDD, not both) : "
                              "it is counted on its own, not as the continuation of the piece before it");
    return order;
}

std::string LogOfPiece(const std::string& name) {
    PieceName piece;
    return ReadPieceName(name, piece) ? piece.log : std::string();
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
