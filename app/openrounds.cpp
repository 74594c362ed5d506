// The record of the rounds that counted logs ended inside, per profile: an index and one file per round text.
#include "app/openrounds.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "base/core.h"
#include "base/textutil.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

constexpr const char* kIndexFile = "OpenRounds.txt";
// The most logs whose round the record keeps, and the most places: the oldest go first (each count of a log makes
// its round the newest, so the logs still read keep theirs). Beyond the newest kFewestLogs, the logs' rounds also
// go while their files take more than kMostLogBytes: a writer that starts a log every few seconds inside a long map
// would otherwise keep that map's text once for each.
constexpr size_t kMaxLogs = 256, kMaxPlaces = 64, kFewestLogs = 16;
constexpr uintmax_t kMostLogBytes = uintmax_t(64) << 20;

std::string HashOf(std::string_view text) {
    LogRecorder recorder;
    recorder.Add(text.data(), text.size());
    return recorder.Record().hash;
}

// Where the latest log of a place lies: at the place itself, or in the file it was moved to (its path's hash); or
// the round is awaited: the log at the place holds nothing counted yet, and its next bytes go on with the round.
constexpr const char* kAtThePlace = "-";
constexpr const char* kAwaited = "+";

// The round a place's latest log ends inside.
struct PlaceRound {
    std::string file;     // the round's file
    std::string source;   // where that log lies: kAtThePlace or the hash of the file it was moved to; or kAwaited
};

// One line of the index: "at <place> <file> <source>" (the round the latest log at a place ends inside, and where
// that log lies) or "log <hash> <size> <file>" (the round the log of that first line goes on with), oldest first.
struct Index {
    std::vector<std::pair<std::string, PlaceRound>> places;   // place hash, its round
    std::vector<std::pair<LogRecord, std::string>> logs;      // first line, round file
};

std::string IndexText(const std::string& folder) {
    std::string text;
    if (!ReadFileBytes(fs::path(folder) / kIndexFile, text)) return {};
    return text;
}

Index ReadIndex(const std::string& text) {
    Index index;
    for (const std::string& line : SplitListLines(text)) {
        const std::vector<std::string> words = Split(line, " ");
        long long size = 0;
        if (words.size() == 4 && words[0] == "at") index.places.emplace_back(words[1], PlaceRound{words[2], words[3]});
        else if (words.size() == 4 && words[0] == "log" && ParseWholeNumber(words[2], size))
            index.logs.emplace_back(LogRecord{words[1], size}, words[3]);
    }
    return index;
}

// Writes a round's text under the name of its hash (the same round noted twice is one file); its file name, or
// "" when it cannot be written.
std::string WriteRound(const std::string& folder, std::string_view round) {
    const std::string text(round);
    const std::string name = HashOf(text) + ".txt";
    std::error_code ec;
    const auto size = fs::file_size(fs::path(folder) / name, ec);
    if (!ec && size == text.size()) return name;
    return WriteFileAtomic(fs::path(folder) / name, text) ? name : std::string();
}

template <class Key, class Value>
void Put(std::vector<std::pair<Key, Value>>& entries, const Key& key, const Value& value, size_t most) {
    std::erase_if(entries, [&](const std::pair<Key, Value>& e) { return e.first == key; });
    entries.emplace_back(key, value);
    if (entries.size() > most) entries.erase(entries.begin(), entries.end() - static_cast<long>(most));
}

std::string TextOf(const Index& index) {
    std::vector<std::string> lines;
    for (const auto& [place, round] : index.places)
        lines.push_back("at " + place + " " + round.file + " " + round.source);
    for (const auto& [record, file] : index.logs)
        lines.push_back("log " + record.hash + " " + std::to_string(record.size) + " " + file);
    return JoinCrLf(lines);
}

// Removes the round files no line names any more.
void RemoveUnnamedRounds(const std::string& folder, const Index& index) {
    std::set<std::string> named;
    for (const auto& entry : index.places) named.insert(entry.second.file);
    for (const auto& entry : index.logs) named.insert(entry.second);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.ends_with(".txt") && name != kIndexFile && !named.count(name))
            fs::remove(e.path(), ec);
    }
}

// The round of a place, or null when none is kept.
PlaceRound* RoundOfPlace(Index& index, const std::string& key) {
    const std::string place = HashOf(key);
    for (auto& [hash, round] : index.places)
        if (hash == place) return &round;
    return nullptr;
}

// Drops the oldest logs' rounds beyond the newest kFewestLogs while their files take more than kMostLogBytes.
void KeepLogRoundsSmall(const std::string& folder, Index& index) {
    std::set<std::string> counted;
    uintmax_t bytes = 0;
    size_t keep = 0;   // the newest logs kept
    for (auto it = index.logs.rbegin(); it != index.logs.rend(); ++it, ++keep) {
        if (counted.insert(it->second).second) {
            std::error_code ec;
            const uintmax_t size = fs::file_size(fs::path(folder) / it->second, ec);
            bytes += ec ? 0 : size;
        }
        if (keep >= kFewestLogs && bytes > kMostLogBytes) break;
    }
    index.logs.erase(index.logs.begin(), index.logs.end() - static_cast<long>(keep));
}

// Writes the index when it changed (a run that finds the rounds as they were leaves the record alone), and
// removes the round files it no longer names.
bool WriteIndex(const std::string& folder, const std::string& before, const Index& index) {
    const std::string text = TextOf(index);
    if (text == before) return true;
    if (!WriteFileAtomic(fs::path(folder) / kIndexFile, text)) return false;
    RemoveUnnamedRounds(folder, index);
    return true;
}

std::string ReadRound(const std::string& folder, const std::string& file) {
    std::string text;
    if (!ReadFileBytes(fs::path(folder) / file, text)) return {};
    return text;
}

} // namespace

std::string OpenRoundsFolder(const App& app) {
    const std::string stem = SafeFileStem(app.ProfileName());
    return app.AppPath + "/openrounds/" + (stem.empty() ? std::string("_") : stem);
}

std::string OpenRoundKey(const std::string& site, const std::string& path) { return site + "\n" + path; }

ContinuedRound RoundContinuedBy(const App& app, const LogRecord& firstLine, const std::string& key) {
    const std::string folder = OpenRoundsFolder(app);
    Index index = ReadIndex(IndexText(folder));
    ContinuedRound r;
    for (const auto& [record, file] : index.logs)
        if (record == firstLine) {
            r.text = ReadRound(folder, file);
            r.fixed = !r.text.empty();
            return r;
        }
    if (key.empty()) return r;
    if (const PlaceRound* round = RoundOfPlace(index, key)) r.text = ReadRound(folder, round->file);
    return r;
}

bool NoteOpenRounds(const App& app, const LogRecord* firstLine, std::string_view continued, const std::string& key,
                    std::string_view lastRound, const std::string& from) {
    const bool logNoted = firstLine && !continued.empty(), placeNoted = !key.empty() && !lastRound.empty();
    if (!logNoted && !placeNoted) return true;
    const std::string folder = OpenRoundsFolder(app);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string before = IndexText(folder);
    Index index = ReadIndex(before);
    if (logNoted) {
        const std::string file = WriteRound(folder, continued);
        if (file.empty()) return false;
        Put(index.logs, *firstLine, file, kMaxLogs);
        KeepLogRoundsSmall(folder, index);
    }
    const std::string source = from.empty() ? std::string(kAtThePlace) : HashOf(from);
    const PlaceRound* latest = RoundOfPlace(index, key);
    // A moved file that is no longer the place's latest log leaves the place's round alone.
    if (placeNoted && (from.empty() || (latest && latest->source == source))) {
        const std::string file = WriteRound(folder, lastRound);
        if (file.empty()) return false;
        Put(index.places, HashOf(key), PlaceRound{file, source}, kMaxPlaces);
    }
    return WriteIndex(folder, before, index);
}

bool NoteRoundAwaited(const App& app, const std::string& key, std::string_view round) {
    if (key.empty() || round.empty()) return true;
    const std::string folder = OpenRoundsFolder(app);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string before = IndexText(folder);
    Index index = ReadIndex(before);
    const std::string file = WriteRound(folder, round);
    if (file.empty()) return false;
    Put(index.places, HashOf(key), PlaceRound{file, kAwaited}, kMaxPlaces);
    return WriteIndex(folder, before, index);
}

std::string RoundAwaitedAt(const App& app, const std::string& key) {
    const std::string folder = OpenRoundsFolder(app);
    Index index = ReadIndex(IndexText(folder));
    const PlaceRound* round = key.empty() ? nullptr : RoundOfPlace(index, key);
    return round && round->source == kAwaited ? ReadRound(folder, round->file) : std::string();
}

bool NoteRoundMovedTo(const App& app, const std::string& key, const std::string& moved) {
    const std::string folder = OpenRoundsFolder(app);
    const std::string before = IndexText(folder);
    Index index = ReadIndex(before);
    PlaceRound* round = RoundOfPlace(index, key);
    if (!round) return true;   // no round kept for the place
    round->source = HashOf(moved);
    return WriteIndex(folder, before, index);
}

} // namespace hm
