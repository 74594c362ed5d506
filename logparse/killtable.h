// The kill table of one parsing pass (tableau): one KillEntry per accepted kill line or objective line, in file
// order. Texts are held once each in the table's text pool and the entries carry their ids, so a pass over
// millions of lines stores each distinct name, weapon, map ... once and compares texts by comparing ids (two ids
// are equal exactly when their texts are equal, byte for byte).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/spillarray.h"

namespace hm {

using TextId = uint32_t;
inline constexpr TextId kEmptyText = 0;   // the id of ""

// Interned texts: each distinct text stored once, found by hash.
class TextPool {
public:
    TextPool();
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    TextPool(TextPool&&) noexcept = default;
    TextPool& operator=(TextPool&&) noexcept = default;

    // The id of the text, adding it when it is new.
    TextId Intern(std::string_view s);
    // The id of the text, or kNoId when it was never added.
    static constexpr TextId kNoId = 0xFFFFFFFFu;
    TextId Find(std::string_view s) const;
    std::string_view operator[](TextId id) const { return texts_[id]; }
    size_t Size() const { return texts_.size(); }   // number of distinct texts, "" included

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept;
    };
    std::string_view Store(std::string_view s);

    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunkUsed_ = 0, chunkSize_ = 0;
    std::vector<std::string_view> texts_;
    std::unordered_map<std::string_view, TextId, Hash, std::equal_to<>> index_;
};

// One entry of tableau. For a kill: Killer/Victim are the player keys (EscapePlayerName), KillerColor/VictimColor
// the names as read, Special the means of death ("MOD_..."), Objective empty. For an objective action: Victim is
// "Objective Complete", Weapon and Location "none", VictimColor, Special, VictimGuid and VictimTeam empty, and
// Objective the objective in list form.
struct KillEntry {
    TextId Killer = kEmptyText;
    TextId KillerColor = kEmptyText;
    TextId Victim = kEmptyText;
    TextId VictimColor = kEmptyText;
    TextId Weapon = kEmptyText;
    TextId Location = kEmptyText;
    TextId Map = kEmptyText;
    TextId GameType = kEmptyText;
    TextId Special = kEmptyText;
    int32_t RoundIndex = 0;
    TextId KillerGuid = kEmptyText;
    TextId VictimGuid = kEmptyText;
    bool WasTeamKill = false;
    bool WasSuicide = false;
    int32_t SacrificeCount = 0;
    TextId Objective = kEmptyText;
    TextId VictimTeam = kEmptyText;

    bool IsAction() const { return Objective != kEmptyText; }
};

// tableau with its texts. The entries of a long log spill into a file (SpillArray), so the table keeps a fixed
// amount of memory whatever the size of the log.
struct KillTable {
    TextPool texts;
    SpillArray<KillEntry> entries;
    // In a pass over a grown log, the entries below keepOriginalsBelow were counted by an earlier run: an entry of
    // those that a later one changes (the sacrifice rule) is first kept here as that run counted it, by index.
    // Changes made while those entries are added are the earlier run's own.
    size_t keepOriginalsBelow = 0;
    std::vector<std::pair<size_t, KillEntry>> originals;

    size_t Count() const { return entries.size(); }
    KillEntry& operator[](size_t i) { return entries[i]; }
    const KillEntry& operator[](size_t i) const { return entries[i]; }
    std::string_view Text(TextId id) const { return texts[id]; }
    TextId Intern(std::string_view s) { return texts.Intern(s); }
    // The id of a text, or TextPool::kNoId when no entry can hold it.
    TextId Find(std::string_view s) const { return texts.Find(s); }
    // Called before entry i is changed by the newest entry.
    void BeforeChange(size_t i) {
        if (i >= keepOriginalsBelow || Count() <= keepOriginalsBelow) return;
        for (const auto& kept : originals)
            if (kept.first == i) return;
        originals.emplace_back(i, entries[i]);
    }
};

} // namespace hm
