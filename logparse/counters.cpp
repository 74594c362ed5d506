// The counter matrix of a parsing pass ("Compiling main stats").
#include "logparse/counters.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "store/playerrecord.h"
#include "logparse/players.h"
#include "logparse/progress.h"
#include "logparse/runcalc.h"
#include "logparse/suicides.h"

namespace hm {

// ---- the matrix ----

void StatMatrix::Create(int players, int nbMap, int nbWeapon, int nbLocation, int nbType, int nbObjectives) {
    // A negative player count becomes 0. itemBlocks_ is the number of item rows divided by
    // kBlockRows, rounded up: with 10 item rows and blocks of 4 rows there are 3 blocks per
    // player. Every blockOf_ entry becomes 0 (no block), and blocks_ is cleared, so nothing from
    // an earlier matrix survives.
    players_ = std::max(players, 0);
    nbMap_ = nbMap;
    nbWeapon_ = nbWeapon;
    nbLocation_ = nbLocation;
    nbType_ = nbType;
    spareRow_ = ObjectiveRow(nbObjectives);
    itemBlocks_ = static_cast<size_t>((Rows() - kFixedRows + kBlockRows - 1) / kBlockRows);
    fixed_.assign(static_cast<size_t>(players_) * kFixedRows, 0);
    blockOf_.assign(static_cast<size_t>(players_) * itemBlocks_, 0);
    blocks_.clear();
}

// The player must be below the count given to Create. Fixed rows are stored densely. An item row
// reads 0 when its block was never allocated, because blockOf_ holds 1-based indexes into blocks_.
int32_t StatMatrix::Get(int row, int player) const {
    if (row < kFixedRows) return fixed_[static_cast<size_t>(player) * kFixedRows + row];
    if (row >= Rows()) return 0;
    const uint32_t b = BlockOf(row, player);
    return b ? blocks_[b - 1][static_cast<size_t>((row - kFixedRows) % kBlockRows)] : 0;
}

// A block is allocated only when a nonzero amount lands in it. Its index is the size of blocks_
// after the push, which makes it 1-based. A row at or past Rows() is dropped without notice.
void StatMatrix::Add(int row, int player, int32_t n) {
    if (row < kFixedRows) {
        fixed_[static_cast<size_t>(player) * kFixedRows + row] += n;
        return;
    }
    if (row >= Rows()) return;
    uint32_t& b = BlockOf(row, player);
    if (!b) {
        if (n == 0) return;
        blocks_.emplace_back();
        b = static_cast<uint32_t>(blocks_.size());
    }
    blocks_[b - 1][static_cast<size_t>((row - kFixedRows) % kBlockRows)] += n;
}

// An item row is set by adding the difference to its current value, so setting an unallocated row
// to 0 allocates nothing.
void StatMatrix::Set(int row, int player, int32_t value) {
    if (row < kFixedRows) fixed_[static_cast<size_t>(player) * kFixedRows + row] = value;
    else Add(row, player, value - Get(row, player));
}

// The result holds pairs of (row, value) in rising row order. Only nonzero counts are included, so
// zeros left in allocated blocks never appear.
std::vector<std::pair<int32_t, int32_t>> StatMatrix::Items(int player) const {
    std::vector<std::pair<int32_t, int32_t>> out;
    const uint32_t* blocks = &blockOf_[static_cast<size_t>(player) * itemBlocks_];
    for (size_t k = 0; k < itemBlocks_; ++k) {
        if (!blocks[k]) continue;
        const Block& block = blocks_[blocks[k] - 1];
        for (int i = 0; i < kBlockRows; ++i)
            if (block[static_cast<size_t>(i)] != 0)
                out.emplace_back(kFixedRows + static_cast<int>(k) * kBlockRows + i, block[static_cast<size_t>(i)]);
    }
    return out;
}

// kRowLastRound is kept, so later rounds are still compared against it. The blocks are zeroed but
// stay allocated.
void StatMatrix::ClearCounts(int player) {
    int32_t* fixed = &fixed_[static_cast<size_t>(player) * kFixedRows];
    for (int row = 0; row < kFixedRows; ++row)
        if (row != kRowLastRound) fixed[row] = 0;
    const uint32_t* blocks = &blockOf_[static_cast<size_t>(player) * itemBlocks_];
    for (size_t k = 0; k < itemBlocks_; ++k)
        if (blocks[k]) blocks_[blocks[k] - 1].fill(0);
}

bool StatMatrix::HasCounts(int player) const {
    const int32_t* fixed = &fixed_[static_cast<size_t>(player) * kFixedRows];
    for (int row = 0; row < kFixedRows; ++row)
        if (row != kRowLastRound && fixed[row] != 0) return true;
    return !Items(player).empty();
}

// ---- the counting stage ----

namespace {

// The list index of each text of the kill table in one list, looked up once per distinct text.
template <class List>
class ItemLookup {
public:
    // The cache is sized to the text pool at construction. Any text id added later falls outside
    // it and is looked up again at every call.
    ItemLookup(const List& list, const KillTable& t) : list_(list), t_(t), cache_(t.texts.Size(), kUnknown) {}
    int Find(TextId id) {
        if (id >= cache_.size()) return list_.Find(t_.Text(id));
        if (cache_[id] == kUnknown) cache_[id] = list_.Find(t_.Text(id));
        return cache_[id];
    }

private:
    // Marks a text not yet looked up.
    static constexpr int32_t kUnknown = -2;
    const List& list_;
    const KillTable& t_;
    std::vector<int32_t> cache_;
};

enum class Mod {
    Other, Falling, Water, Suicide, GrenadeSplash, Artillery, Explosive, Crush, Flame, Bullet, Melee,
    MeleeBinoculars, TriggerHurt, Sacrifice
};

class Counter {
public:
    Counter(App& app, ParsePass& pass, const PlayerIndex& index, StatMatrix& m)
        : app_(app), t_(pass.tableau), cod2_(pass.IsCallOfDuty2), index_(index), m_(m),
          maps_(app.lists.Listemap, t_), types_(app.lists.ListeType, t_), weapons_(app.lists.ListeWeapon, t_),
          locations_(app.lists.Listelocation, t_), objectives_(app.lists.ListeObjectives, t_) {
        // Some names share one kind; both artillery names count as Artillery. A name that never
        // appears in the kill table's texts gets no entry, and ModOf maps any unknown text to
        // Other.
        const std::pair<const char*, Mod> mods[] = {
            {"MOD_FALLING", Mod::Falling},     {"MOD_WATER", Mod::Water},
            {"MOD_SUICIDE", Mod::Suicide},     {"MOD_GRENADE_SPLASH", Mod::GrenadeSplash},
            {"MOD_ARTILLERY_SPLASH", Mod::Artillery}, {"MOD_ARTILLERY", Mod::Artillery},
            {"MOD_EXPLOSIVE", Mod::Explosive}, {"MOD_PROJECTILE_SPLASH", Mod::Explosive},
            {"MOD_CRUSH_JEEP", Mod::Crush},    {"MOD_CRUSH_TANK", Mod::Crush},
            {"MOD_FLAME", Mod::Flame},         {"MOD_HEAD_SHOT", Mod::Bullet},
            {"MOD_PISTOL_BULLET", Mod::Bullet}, {"MOD_RIFLE_BULLET", Mod::Bullet},
            {"MOD_PROJECTILE", Mod::Bullet},   {"MOD_MELEE", Mod::Melee},
            {"MOD_MELEE_BINOCULARS", Mod::MeleeBinoculars}, {"MOD_TRIGGER_HURT", Mod::TriggerHurt},
            {"MOD_SACRIFICE", Mod::Sacrifice}};
        for (const auto& [name, mod] : mods) {
            TextId id = t_.Find(name);
            if (id != TextPool::kNoId) mods_.emplace(id, mod);
        }
        satchel_ = t_.Find("satchelcharge_mp");
    }

    // From now on the entries counted are taken back (-1) or added again (1), without warnings: the difference
    // between two forms of one entry already counted.
    void CountDifference(int32_t sign) {
        // Quiet mode avoids repeating warnings already written when the entry was first counted.
        sign_ = sign;
        quiet_ = true;
    }
    void CountAnew() {
        sign_ = 1;
        quiet_ = false;
    }
    // The Call of Duty 2 rule on or off for the entries counted from now on.
    void UseCallOfDuty2Rule(bool on) { cod2_ = on; }

    // An entry with any empty field is skipped whole. An action has no victim (v is -1). An
    // unknown killer or an unlisted map skips the entry. An unknown game type only warns: the kill
    // and the rounds still count, and only the per-item rows are left out.
    void Count(KillEntry& e) {
        if (e.Killer == kEmptyText || e.Victim == kEmptyText || e.Weapon == kEmptyText ||
            e.Location == kEmptyText || e.Map == kEmptyText || e.GameType == kEmptyText)
            return;
        const bool action = e.IsAction();
        const int k = index_.Find(e.Killer);
        const int v = action ? -1 : index_.Find(e.Victim);
        if (k < 0) {
            Warn("If indexattacker >= NbPlayers " + Text(e.Killer) + " " + Text(e.Victim));
            return;
        }
        const int map = maps_.Find(e.Map);
        if (map < 0) {
            // Once per map: past the column limit every round of a dropped map would warn at each of its kills.
            if (unlistedMaps_.insert(e.Map).second) Warn("If indexmap >= NbMap " + Text(e.Map));
            return;
        }
        const int type = types_.Find(e.GameType);
        if (type < 0) Warn("If indextype >= NbType " + Text(e.GameType));

        // The rounds are counted before the action branch, so actions also count a round for the
        // killer.
        CountRound(k, e.RoundIndex);
        if (v >= 0) CountRound(v, e.RoundIndex);

        if (action) {
            const int o = objectives_.Find(e.Objective);
            // An objective missing from the list is counted on the spare row, the one after the
            // last objective row.
            Add(o >= 0 ? m_.ObjectiveRow(o) : m_.SpareRow(), k);
            return;
        }

        const int weapon = weapons_.Find(e.Weapon);
        if (weapon < 0) Warn("If Indexweapon >= NbWeapon " + Text(e.Weapon));
        int location = locations_.Find(e.Location);
        if (location < 0) {
            Warn("If indexlocation >= Nblocation " + Text(e.Location));
            // The first location of the list stands in; with an empty list there is none.
            location = app_.lists.Nblocation() > 0 ? 0 : -1;
        }

        const Mod mod = ModOf(e.Special);
        // A Call of Duty 2 "MOD_SUICIDE" self-kill is no suicide, and no kill either: only the death counts.
        const bool selfKill = e.WasSuicide && CountSuicideKind(e, mod, k);
        const bool kill = !e.WasSuicide && !e.WasTeamKill && !selfKill;
        if (kill) {
            Add(kRowKills, k);
            CountMeansOfDeath(e, mod, k, v);
        }
        if (e.WasTeamKill) Add(kRowTeamKills, k);
        if (e.WasSuicide) Add(kRowSuicides, k);
        // Every victim gets a death, including the victims of suicides and team kills.
        if (v >= 0) Add(kRowDeaths, v);

        if (type < 0 || weapon < 0) return;
        // Each item takes two rows: the killer's count goes on the item's row, and the victim's on
        // the next one. A location of -1 (empty list) is skipped.
        const int rows[] = {m_.MapRow(map), m_.WeaponRow(weapon), location >= 0 ? m_.LocationRow(location) : -1,
                            m_.TypeRow(type)};
        if (kill)
            for (int r : rows)
                if (r >= 0) Add(r, k);
        if (v >= 0)
            for (int r : rows)
                if (r >= 0) Add(r + 1, v);
    }

private:
    std::string Text(TextId id) const { return std::string(t_.Text(id)); }
    void Warn(const std::string& line) {
        if (!quiet_) AppendWarning(app_, line);
    }
    // Every count goes through the sign, so CountDifference(-1) takes back exactly what a normal
    // count adds.
    void Add(int row, int player, int32_t n = 1) { m_.Add(row, player, n * sign_); }

    Mod ModOf(TextId special) const {
        auto it = mods_.find(special);
        return it == mods_.end() ? Mod::Other : it->second;
    }

    // LastRound starts at -1, so a player's first round, even with index 0, counts. It is then set
    // directly, outside the sign, so taking an entry back never lowers it. An entry from a round
    // already seen adds no round.
    void CountRound(int player, int32_t round) {
        if (round > m_.Get(kRowLastRound, player)) {
            Add(kRowRounds, player);
            m_.Set(kRowLastRound, player, round);
        }
    }

    // Counts the kind of a suicide; true for a Call of Duty 2 self-kill, which is then no suicide at all.
    bool CountSuicideKind(KillEntry& e, Mod mod, int k) {
        // MOD_SUICIDE counts as a grenade suicide unless the Call of Duty 2 rule claims it. In
        // that case nothing is counted here and the caller treats the entry as neither a kill nor
        // a suicide.
        switch (mod) {
        case Mod::Falling: Add(kRowFalls, k); break;
        case Mod::Water: Add(kRowDrowned, k); break;
        case Mod::Suicide:
            if (ApplyCallOfDuty2SuicideRule(t_, e, cod2_)) return true;
            Add(kRowGrenadeSuicide, k);
            break;
        case Mod::GrenadeSplash: Add(kRowGrenadeSuicide, k); break;
        case Mod::Artillery: Add(kRowArtillerySuicide, k); break;
        default: Add(kRowOtherSuicide, k); break;
        }
        return false;
    }

    // The self-inflicted kinds (falling, water, suicide, trigger hurt) should not reach a kill, so
    // they only warn. A sacrifice adds the entry's SacrificeCount. A melee kill with the satchel
    // weapon counts as handbagged, not clubbed.
    void CountMeansOfDeath(const KillEntry& e, Mod mod, int k, int v) {
        auto victim = [&](int row) {
            if (v >= 0) Add(row, v);
        };
        switch (mod) {
        case Mod::Artillery: Add(kRowArtillery, k); break;
        case Mod::Explosive: Add(kRowExplosive, k); break;
        case Mod::Crush:
            Add(kRowKRoadKill, k);
            victim(kRowMRoadKill);
            break;
        case Mod::Falling:
        case Mod::Water:
            Warn("Not tableau(i).WasSuicide And Not tableau(i).WasTeamKill " + Text(e.Special));
            break;
        case Mod::Flame:
            Add(kRowKRoasted, k);
            victim(kRowMRoasted);
            break;
        case Mod::Suicide: Warn("MOD_SUICIDE RunCalc"); break;
        case Mod::GrenadeSplash: Add(kRowGrenade, k); break;
        case Mod::Bullet: Add(kRowShot, k); break;
        case Mod::Melee:
            if (e.Weapon == satchel_) {
                Add(kRowKHandbagged, k);
                victim(kRowMHandbagged);
            } else {
                Add(kRowKClub, k);
                victim(kRowMClub);
            }
            break;
        case Mod::MeleeBinoculars:
            Add(kRowKClubBinoculars, k);
            victim(kRowMClubBinoculars);
            break;
        case Mod::TriggerHurt: Warn("MOD_TRIGGER_HURT RunCalc"); break;
        case Mod::Sacrifice: Add(kRowSacrifice, k, e.SacrificeCount); break;
        case Mod::Other: Warn("Select Case tableau(i).Special Case Else " + Text(e.Special)); break;
        }
    }

    App& app_;
    const KillTable& t_;
    bool cod2_;
    const PlayerIndex& index_;
    StatMatrix& m_;
    ItemLookup<ItemList<MapEntry>> maps_;
    ItemLookup<ItemList<std::string>> types_;
    ItemLookup<ItemList<NameWeight>> weapons_;
    ItemLookup<ItemList<NameWeight>> locations_;
    ItemLookup<ItemList<std::string>> objectives_;
    std::unordered_map<TextId, Mod> mods_;
    std::unordered_set<TextId> unlistedMaps_;   // maps missing from the list, already warned about
    TextId satchel_ = TextPool::kNoId;
    // Either 1 or -1.
    int32_t sign_ = 1;
    bool quiet_ = false;
};

} // namespace

void CompileMainStats(App& app, ParsePass& pass, const PassState& players, const PlayerIndex& index,
                      StatMatrix& matrix, const CountStart& start) {
    WriteConsole(app, "Compiling main stats");
    KillTable& t = pass.tableau;
    // The bar steps once per entry in either path. The difference loop does not step, so the total
    // stays t.Count().
    StageProgress bar(app, static_cast<long>(t.Count()));
    const ConfigLists& L = app.lists;
    matrix.Create(players.NbPlayers, L.NbMap(), L.NbWeapon(), L.Nblocation(), L.NbType(), L.NbObjectives());
    // Every player starts at round -1, so each player's first round counts as new.
    for (int p = 0; p < players.NbPlayers; ++p) matrix.Set(kRowLastRound, p, -1);

    Counter counter(app, pass, index, matrix);
    // start.entry is capped at the table size. When nothing was counted before, all entries are
    // counted in one plain pass.
    const size_t counted = std::min(start.entry, t.Count());
    if (counted == 0) {
        for (KillEntry& e : t.entries) {
            bar.Step();
            counter.Count(e);
        }
        WriteConsole(app, "Compiling main stats : OK");
        return;
    }

    // The counted part as the run that counted it saw it: an entry a later one changed counts in its earlier form,
    // under that run's Call of Duty 2 rule. The entries that count otherwise now are noted, in both forms (copies:
    // counting an entry may change it).
    std::vector<std::pair<size_t, KillEntry>>& originals = t.originals;
    // Sorting by entry index lets the loop below walk the originals in step with i.
    std::sort(originals.begin(), originals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // When the rule differs between runs, a MOD_SUICIDE suicide may count differently even though
    // it is unchanged, so such entries also join the differences.
    const bool ruleChanged = pass.countedCallOfDuty2 != pass.IsCallOfDuty2;
    const TextId suicide = t.Find("MOD_SUICIDE");
    const auto ruleApplies = [&](const KillEntry& e) { return e.WasSuicide && e.Special == suicide; };
    std::vector<std::pair<KillEntry, KillEntry>> differences;   // as counted then, as counted now
    counter.UseCallOfDuty2Rule(pass.countedCallOfDuty2);
    auto original = originals.begin();
    for (size_t i = 0; i < counted; ++i) {
        bar.Step();
        // Both forms are copies, so counting `then` cannot change the table.
        const KillEntry now = t[i];
        const bool changed = original != originals.end() && original->first == i;
        KillEntry then = changed ? (original++)->second : now;
        if (changed || (ruleChanged && (ruleApplies(then) || ruleApplies(now)))) differences.emplace_back(then, now);
        // The matrix was recreated, so this rebuilds the counts of the earlier run from the forms
        // that run saw, under that run's rule.
        counter.Count(then);
    }
    // Those counts were stored then, except for the players left out then; the rounds stand where they got to.
    for (int p = 0; p < players.NbPlayers; ++p)
        if (!start.whole[static_cast<size_t>(p)]) matrix.ClearCounts(p);
    // Each difference takes back its earlier form under the earlier rule and adds its current form
    // under the current rule, quietly. The net result equals counting these entries now.
    for (auto& [then, now] : differences) {
        counter.CountDifference(-1);
        counter.UseCallOfDuty2Rule(pass.countedCallOfDuty2);
        counter.Count(then);
        counter.CountDifference(1);
        counter.UseCallOfDuty2Rule(pass.IsCallOfDuty2);
        counter.Count(now);
    }
    // Warnings come back on, with sign 1 and the current rule, for the entries never counted
    // before. Example: with start.entry 100 and 150 entries, entries 0–99 are replayed and
    // corrected, then entries 100–149 are counted anew.
    counter.CountAnew();
    counter.UseCallOfDuty2Rule(pass.IsCallOfDuty2);
    for (size_t i = counted; i < t.Count(); ++i) {
        bar.Step();
        counter.Count(t[i]);
    }
    WriteConsole(app, "Compiling main stats : OK");
}

} // namespace hm
