// Pieces of one log counted in the order they were written.
#include "app/logpieces.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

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
bool ReadPieceName(const std::string& compressed, PieceName& piece) {
    // A piece compressed by its rotation ("games_mp.log.2.gz") has the place of the piece it holds.
    const bool gz = compressed.size() > 3 && compressed.ends_with(".gz");
    const std::string name = gz ? compressed.substr(0, compressed.size() - 3) : compressed;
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

} // namespace

std::vector<LogPiece> OrderLogPieces(const std::vector<std::string>& names) {
    // The pieces of each log: numbered, dated, and those whose order cannot be read from their names.
    struct PieceSet {
        std::map<long, std::string> numbered;
        std::vector<std::pair<std::string, std::string>> dated;   // day, name
    };
    std::map<std::string, PieceSet> sets;
    std::map<std::string, std::string> logOf;   // a piece's name -> its log's
    std::set<std::string> unknown;              // pieces whose place cannot be told
    std::vector<std::string> others;
    for (const std::string& n : names) {
        PieceName piece;
        if (!ReadPieceName(n, piece)) {
            others.push_back(n);
            continue;
        }
        PieceSet& set = sets[piece.log];
        if (piece.dated) set.dated.emplace_back(piece.day, n);
        else if (!set.numbered.emplace(piece.number, n).second) unknown.insert(n);   // ".1" and ".01"
        logOf[n] = piece.log;
    }
    const std::set<std::string> present(names.begin(), names.end());
    // A name of digits and separators after the name of a log that is there, which is neither a number nor a day
    // (another form of day, such as DDMMYYYY): a piece of that log whose place is not known.
    for (const std::string& n : others) {
        const size_t suffix = SuffixStart(n);
        for (size_t at = suffix; at != std::string::npos && at < n.size(); ++at) {
            const std::string log = n.substr(0, at);
            if (!IsSeparator(n[at]) || (!present.count(log) && !sets.count(log))) continue;
            unknown.insert(n);
            logOf[n] = log;
            break;
        }
    }

    std::vector<LogPiece> order;
    std::set<std::string> placed;   // the logs whose set is in the order already
    // A set: its dated pieces oldest first (beside numbered pieces, days kept by hand or by an earlier rule: each
    // on its own, before them), its numbered pieces highest first, then the log itself.
    const auto placeSet = [&](const std::string& log) {
        if (!placed.insert(log).second) return;
        PieceSet& set = sets[log];
        std::stable_sort(set.dated.begin(), set.dated.end(), OlderDay);
        for (const auto& [day, name] : set.dated)
            order.push_back(LogPiece{name, log, false, !set.numbered.empty(), true});
        for (auto it = set.numbered.rbegin(); it != set.numbered.rend(); ++it)
            if (!unknown.count(it->second)) order.push_back(LogPiece{it->second, log, false});
        if (present.count(log)) order.push_back(LogPiece{log, {}, false});
    };
    for (const std::string& n : names) {
        const auto piece = logOf.find(n);
        if (unknown.count(n)) order.push_back(LogPiece{n, piece->second, true, true});
        else if (piece != logOf.end() || sets.count(n)) placeSet(piece == logOf.end() ? n : piece->second);
        else order.push_back(LogPiece{n, {}, false});
    }
    return order;
}

std::vector<LogPiece> OrderLogPieces(App& app, const std::vector<std::string>& names) {
    std::vector<LogPiece> order = OrderLogPieces(names);
    for (const LogPiece& p : order)
        if (p.orderUnknown)
            WriteConsole(app, "The log " + p.name + " is a piece of " + p.log + " whose place among that log's pieces "
                              "cannot be told from its name (a rotation number, or a day as YYYYMMDD) : it is counted "
                              "on its own, as its content says");
    return order;
}

std::string LogOfPiece(const std::string& name) {
    PieceName piece;
    return ReadPieceName(name, piece) ? piece.log : std::string();
}

} // namespace hm
