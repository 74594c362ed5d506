// The parsing pass.
#include "logparse/runcalc.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "base/textutil.h"
#include "logparse/loglines.h"
#include "logparse/rounds.h"
#include "logparse/playerstages.h"
#include "logparse/serverinfo.h"
#include "logparse/suicides.h"
#include "store/db.h"
#include "store/itemcolumns.h"

namespace hm {

// ---- reading the rounds ----

namespace {

// Field positions of one layout.
struct KillFields {
    size_t victimGuid, victimTeam, victimName, killerGuid, killerTeam, killerName, weapon, mod, location;
};
struct ActionFields {
    size_t guid, team, name, objective;
};
constexpr KillFields kKillLayout13{1, 3, 4, 5, 7, 8, 9, 11, 12};
constexpr KillFields kKillLayout11{1, 2, 3, 4, 5, 6, 7, 9, 10};   // the killer's GUID is field 4
constexpr ActionFields kActionLayout13{1, 3, 4, 5};
constexpr ActionFields kActionLayout11{1, 2, 3, 4};
constexpr size_t kMaxFields = KillFieldCount(LineLayout::Fields13);

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Normalised forms of raw field texts, worked out once per distinct text of the pass.
template <class V>
using FormCache = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

struct NameForms {
    TextId color;   // the name as read, cut to MaxNameLen
    TextId key;     // its player key
};
struct ItemForm {
    TextId id;
    bool valid;     // in its configuration list
};
struct ObjectiveForms {
    TextId read;    // first 40 characters, lower case, CR and LF removed (as GameAction stores it)
    TextId list;    // the same in list form (the entry's Objective)
};

class RoundReader {
public:
    RoundReader(App& app, ParsePass& pass, ExtraTablesWriter* extra)
        : app_(app), lists_(app.lists), t_(pass.tableau), extra_(extra),
          maxNameLen_(app.MaxNameLen > 0 ? static_cast<size_t>(app.MaxNameLen) : 0),
          kill_(pass.layout == LineLayout::Fields11 ? kKillLayout11 : kKillLayout13),
          action_(pass.layout == LineLayout::Fields11 ? kActionLayout11 : kActionLayout13),
          killCount_(KillFieldCount(pass.layout)), actionCount_(ActionFieldCount(pass.layout)) {
        objectiveComplete_ = t_.Intern("Objective Complete");
        none_ = t_.Intern("none");
    }

    void ReadRound(std::string_view round, int32_t r) {
        IncBar(app_);
        size_t lf = round.find('\n');
        std::string_view line0 = round.substr(0, lf);
        size_t mapAt = line0.find("\\mapname\\");
        size_t typeAt = line0.find("\\g_gametype\\");
        std::string map = LCase(StripLineBreaks(GetMapName(line0, mapAt == std::string_view::npos ? 0 : mapAt + 1)));
        std::string type = StripLineBreaks(GetType(app_, line0, typeAt == std::string_view::npos ? 0 : typeAt + 1));
        if (r % 15 == 0) app_.host.DoEvents();
        map = ListFormName(map);
        type = ListFormName(type);
        if (map.empty() || type.empty()) return;

        mapIndex_ = GetMapIndex(lists_, map, lists_.NbMap());
        if (mapIndex_ < 0) {
            mapIndex_ = static_cast<int>(lists_.NbMap());
            if (!lists_.Listemap.Add(MapEntry{map, 0, 0})) mapIndex_ = -1;   // the list is full
        }
        if (!IsGameType(lists_, type)) lists_.ListeType.Add(type);
        map_ = t_.Intern(map);
        type_ = t_.Intern(type);
        round_ = r;

        if (lf == std::string_view::npos) return;
        size_t pos = lf + 1;
        while (pos < round.size()) {
            size_t end = round.find('\n', pos);
            if (end == std::string_view::npos) end = round.size();
            std::string_view line = round.substr(pos, end - pos);
            pos = end + 1;
            switch (GetLineKind(line)) {
            case LineKind::Action: ReadAction(line); break;
            case LineKind::Kill: ReadKill(line); break;
            case LineKind::Other: break;
            }
        }
    }

private:
    std::string_view Cut(std::string_view s) const { return s.substr(0, maxNameLen_); }

    const NameForms& Name(std::string_view raw) {
        auto it = names_.find(raw);
        if (it != names_.end()) return it->second;
        std::string color(Cut(raw));
        NameForms f{t_.Intern(color), t_.Intern(EscapePlayerName(color, app_.MaxNameLen))};
        return names_.emplace(std::string(raw), f).first->second;
    }

    const ItemForm& Weapon(std::string_view raw) {
        auto it = weapons_.find(raw);
        if (it != weapons_.end()) return it->second;
        std::string w(Cut(LCase(raw)));
        ItemForm f{t_.Intern(w), IsWeapon(lists_, w)};
        return weapons_.emplace(std::string(raw), f).first->second;
    }

    const ItemForm& Location(std::string_view raw) {
        auto it = locations_.find(raw);
        if (it != locations_.end()) return it->second;
        std::string l = ReplaceAll(ReplaceAll(raw, "left_", ""), "right_", "");
        l = LCase(StripLineBreaks(ReplaceAll(l, "none", "all_over")));
        ItemForm f{t_.Intern(l), IsLocation(lists_, l)};
        return locations_.emplace(std::string(raw), f).first->second;
    }

    const ObjectiveForms& Objective(std::string_view raw) {
        auto it = objectives_.find(raw);
        if (it != objectives_.end()) return it->second;
        std::string read = StripLineBreaks(LCase(raw.substr(0, kListNameLength)));
        ObjectiveForms f{t_.Intern(read), t_.Intern(SanitizeColumnName(read))};
        return objectives_.emplace(std::string(raw), f).first->second;
    }

    void CountOnMap(bool action) {
        if (mapIndex_ < 0) return;
        MapEntry& m = lists_.Listemap.Edit(static_cast<size_t>(mapIndex_));
        if (action) ++m.ActionCount;
        else ++m.KillCount;
    }

    void ReadKill(std::string_view line) {
        std::string_view f[kMaxFields];
        if (!SplitLogFields(line, f, killCount_)) return;
        const KillFields& k = kill_;
        std::string_view killerName = f[k.killerName] == "_" ? f[k.victimName] : f[k.killerName];
        std::string_view killerTeam = f[k.killerTeam] == "world" ? f[k.victimTeam] : f[k.killerTeam];

        const ItemForm location = Location(f[k.location]);
        const ItemForm weapon = Weapon(f[k.weapon]);
        if (!weapon.valid || !location.valid) {
            std::string filled = FillEmptyFields(line);
            if (!weapon.valid)
                AppendWarning(app_, "Not IsWeapon(CurrentLine(WeaponOffset)) " + std::string(t_.Text(weapon.id)) +
                                        "\r\nLine " + filled);
            if (!location.valid)
                AppendWarning(app_, "Not IsLocation(CurrentLine(KillLocationOffset)) " +
                                        std::string(t_.Text(location.id)) + "\r\nLine " + filled);
            return;
        }
        const NameForms killer = Name(killerName);
        const NameForms victim = Name(f[k.victimName]);
        if (extra_)
            extra_->AddKill(f[k.victimGuid], f[k.killerGuid], f[k.victimTeam], killerTeam, t_.Text(victim.key),
                            t_.Text(killer.key), t_.Text(weapon.id), f[k.mod], t_.Text(map_), t_.Text(type_),
                            t_.Text(location.id));

        KillEntry e;
        e.Killer = killer.key;
        e.KillerColor = killer.color;
        e.Victim = victim.key;
        e.VictimColor = victim.color;
        e.Weapon = weapon.id;
        e.Location = location.id;
        e.Map = map_;
        e.GameType = type_;
        e.Special = t_.Intern(f[k.mod]);
        e.RoundIndex = round_;
        e.KillerGuid = t_.Intern(f[k.killerGuid]);
        e.VictimGuid = t_.Intern(f[k.victimGuid]);
        e.VictimTeam = t_.Intern(f[k.victimTeam]);
        t_.entries.push_back(e);
        MarkKillEntry(t_, t_.Count() - 1, t_.Intern(killerTeam));
        CountOnMap(false);
    }

    void ReadAction(std::string_view line) {
        std::string_view f[kMaxFields];
        if (!SplitLogFields(line, f, actionCount_)) return;
        const ActionFields& a = action_;
        std::string_view team = f[a.team];
        if (team != "allies" && team != "axis") return;
        const ObjectiveForms objective = Objective(f[a.objective]);
        // An action without an objective would read as a kill (and add a nameless item): it is skipped.
        if (objective.list == kEmptyText) return;
        const NameForms player = Name(f[a.name]);
        TextId key = player.key;
        std::string_view keyText = t_.Text(key);
        if (keyText.find_first_of("\r\n") != std::string_view::npos)
            key = t_.Intern(StripLineBreaks(std::string(keyText)));
        std::string_view guid = f[a.guid];

        KillEntry e;
        e.Killer = key;
        e.KillerColor = player.color;
        e.Victim = objectiveComplete_;
        e.Weapon = none_;
        e.Location = none_;
        e.Map = map_;
        e.GameType = type_;
        e.RoundIndex = round_;
        e.KillerGuid = guid.find_first_of("\r\n") == std::string_view::npos
                           ? t_.Intern(guid)
                           : t_.Intern(StripLineBreaks(std::string(guid)));
        e.Objective = objective.list;
        t_.entries.push_back(e);
        CountOnMap(true);

        std::string_view listForm = t_.Text(objective.list);
        if (!IsObjective(lists_, listForm) && listForm != "ctf_take") lists_.ListeObjectives.Add(std::string(listForm));
        if (extra_)
            extra_->AddAction(guid, team, LCase(t_.Text(key)), t_.Text(objective.read), t_.Text(map_),
                              t_.Text(type_));
    }

    App& app_;
    ConfigLists& lists_;
    KillTable& t_;
    ExtraTablesWriter* extra_;
    size_t maxNameLen_;
    KillFields kill_;
    ActionFields action_;
    size_t killCount_, actionCount_;
    TextId objectiveComplete_ = kEmptyText, none_ = kEmptyText;

    // The round being read.
    int mapIndex_ = -1;
    TextId map_ = kEmptyText, type_ = kEmptyText;
    int32_t round_ = 0;

    FormCache<NameForms> names_;
    FormCache<ItemForm> weapons_;
    FormCache<ItemForm> locations_;
    FormCache<ObjectiveForms> objectives_;
};

void WriteListFile(const std::string& path, const std::vector<std::string>& lines) {
    if (!WriteFileAtomic(path, JoinCrLf(lines))) throw std::runtime_error("Cannot write " + path);
}

} // namespace

void ReadRoundsIntoKillTable(App& app, ParsePass& pass, const RoundArray& rounds, long roundCount,
                             ExtraTablesWriter* extra) {
    RoundReader reader(app, pass, extra);
    for (long r = 0; r < roundCount; ++r) reader.ReadRound(rounds[static_cast<size_t>(r)], static_cast<int32_t>(r));
}

void RewriteListFiles(App& app) {
    const ConfigLists& lists = app.lists;
    std::vector<std::string> lines;
    for (const MapEntry& m : lists.Listemap)
        if (m.Name != "other map") lines.push_back(m.Name);
    WriteListFile(ConfigFilePath(app, kMapsFile), lines);
    WriteListFile(ConfigFilePath(app, kObjectivesFile),
                  std::vector<std::string>(lists.ListeObjectives.begin(), lists.ListeObjectives.end()));
    WriteListFile(ConfigFilePath(app, kGameTypesFile),
                  std::vector<std::string>(lists.ListeType.begin(), lists.ListeType.end()));
}

PassState RunCalc(App& app, LineLayout layout, Db& connection, const RoundArray& rounds, long roundCount) {
    LoadConfigs(app);
    ParsePass pass;
    pass.layout = layout;
    // The pass's tables of a long log go partly to unnamed files in temp, where nothing else sees them.
    const std::string spillFolder = app.Folder("temp");
    pass.tableau.entries.SpillTo(spillFolder);
    if (roundCount <= 0) {
        WriteConsole(app, "No rounds found in file");
        return {};
    }
    if (roundCount > rounds.Count()) roundCount = rounds.Count();
    const std::string ver = std::to_string(LayoutNumber(layout));
    WriteConsole(app, "Proc log file for action and kills. Ver " + ver);
    SetBarMax(app, roundCount);

    // The pass is one unit of work: its rows, columns and counts are kept together or not at all.
    Transaction unit(connection);
    std::unique_ptr<ExtraTablesWriter> extra;
    if (app.frmMain.ExtraTables.ticked()) extra = std::make_unique<ExtraTablesWriter>(connection, spillFolder);
    ReadRoundsIntoKillTable(app, pass, rounds, roundCount, extra.get());
    if (pass.tableau.Count() == 0) return {};
    pass.extraTables = extra.get();

    if (app.frmMain.CleanupUnused.ticked())
        app.lists.Listemap.KeepOnly([](const MapEntry& m) { return m.KillCount > 0 || m.ActionCount > 0; });
    RewriteListFiles(app);
    WriteConsole(app, "Proc log file, action and kills. Ver " + ver + " Found " +
                          std::to_string(pass.tableau.Count()) + " : OK");

    // The flush: the connection stays open, since the pass's writes are committed together at its end.
    WriteConsole(app, "Flushing Database");
    app.host.DoEvents();
    Zero_Bar(app);
    app.host.DoEvents();
    WriteConsole(app, "Flushing database : OK");
    UpdateDatabaseFields(app, connection);
    Zero_Bar(app);

    WriteServerInfo(app, connection, rounds[static_cast<size_t>(roundCount - 1)], pass.IsCallOfDuty2);
    RunPlayerStages(app, connection, pass);
    if (extra) extra->Write();   // the players' GUIDs are final now
    unit.Commit();
    return std::move(pass.players);
}

} // namespace hm
