// The reading of the kill and action lines of a round, on any thread.
#include "logparse/linereader.h"

#include "base/configlists.h"
#include "base/core.h"
#include "base/names.h"
#include "base/textutil.h"
#include "logparse/loglines.h"

namespace hm {

namespace {

// Field positions of one layout.
struct KillFields {
    // Field numbers into the array that SplitLogFields fills; ReadKill picks one set by layout_.
    // The 11-field set reads the same fields as the 13-field set, except that fields 2 and 6 of
    // the 13-field layout have no counterpart.
    size_t victimGuid, victimTeam, victimName, killerGuid, killerTeam, killerName, weapon, mod, location;
};
struct ActionFields {
    size_t guid, team, name, objective;
};
constexpr KillFields kKillLayout13{1, 3, 4, 5, 7, 8, 9, 11, 12};
constexpr KillFields kKillLayout11{1, 2, 3, 4, 5, 6, 7, 9, 10};   // the killer's GUID is field 4
constexpr ActionFields kActionLayout13{1, 3, 4, 5};
constexpr ActionFields kActionLayout11{1, 2, 3, 4};
// The stack arrays in ReadKill and ReadAction are sized by this count.
constexpr size_t kMaxFields = KillFieldCount(LineLayout::Fields13);

// Lets ReadAction keep the id it already has when there is nothing to strip, instead of copying
// the text and looking it up again.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

// The signed setting is passed on to EscapePlayerName as it stands. The unsigned copy bounds Cut
// and is 0 for any setting of 0 or below.
LineReader::LineReader(const App& app, LineLayout layout)
    : lists_(app.lists), maxNameLenSetting_(app.MaxNameLen),
      maxNameLen_(app.MaxNameLen > 0 ? static_cast<size_t>(app.MaxNameLen) : 0), layout_(layout) {}

// Interns a text: each distinct content gets the next number from 0. For example, "axis",
// "allies", "axis" give 0, 1, 0. byId_ points at the map's keys, and unordered_map nodes do not
// move on rehash, so Text stays valid as more texts are added.
ReadTextId LineReader::Id(std::string_view s) {
    auto it = ids_.find(s);
    if (it == ids_.end()) {
        it = ids_.emplace(std::string(s), static_cast<ReadTextId>(byId_.size())).first;
        byId_.push_back(&it->first);
    }
    return it->second;
}

// Cached by the raw text, so each distinct name is cut and escaped once. The returned reference
// stays valid across later inserts into names_.
const LineReader::NameForms& LineReader::Name(std::string_view raw) {
    auto it = names_.find(raw);
    if (it != names_.end()) return it->second;
    std::string color(Cut(raw));
    NameForms f{Id(color), Id(EscapePlayerName(color, maxNameLenSetting_))};
    return names_.emplace(std::string(raw), f).first->second;
}

// The lower-cased weapon is cut to the name length before it is checked against the weapon list.
const LineReader::ItemForm& LineReader::Weapon(std::string_view raw) {
    auto it = weapons_.find(raw);
    if (it != weapons_.end()) return it->second;
    std::string w(Cut(LCase(raw)));
    ItemForm f{Id(w), IsWeapon(lists_, w)};
    return weapons_.emplace(std::string(raw), f).first->second;
}

// For example, "left_arm" becomes "arm" and "none" becomes "all_over" before the location-list
// check.
const LineReader::ItemForm& LineReader::Location(std::string_view raw) {
    auto it = locations_.find(raw);
    if (it != locations_.end()) return it->second;
    std::string l = ReplaceAll(ReplaceAll(raw, "left_", ""), "right_", "");
    l = LCase(StripLineBreaks(ReplaceAll(l, "none", "all_over")));
    ItemForm f{Id(l), IsLocation(lists_, l)};
    return locations_.emplace(std::string(raw), f).first->second;
}

const LineReader::ObjectiveForms& LineReader::Objective(std::string_view raw) {
    auto it = objectives_.find(raw);
    if (it != objectives_.end()) return it->second;
    std::string read = StripLineBreaks(LCase(raw.substr(0, kListNameLength)));
    ObjectiveForms f{Id(read), Id(SanitizeColumnName(read))};
    return objectives_.emplace(std::string(raw), f).first->second;
}

// out.lines is cleared first so one ReadRound can be reused. A round without any '\n' yields only
// its first line. A last line without a '\n' is read to the end of the round.
void LineReader::Read(std::string_view round, ReadRound& out) {
    out.lines.clear();
    const size_t lf = round.find('\n');
    out.firstLine.assign(round.substr(0, lf));
    if (lf == std::string_view::npos) return;
    size_t pos = lf + 1;
    while (pos < round.size()) {
        size_t end = round.find('\n', pos);
        if (end == std::string_view::npos) end = round.size();
        std::string_view line = round.substr(pos, end - pos);
        pos = end + 1;
        switch (GetLineKind(line)) {
        case LineKind::Action: ReadAction(line, out.lines); break;
        case LineKind::Kill: ReadKill(line, out.lines); break;
        case LineKind::Other: break;
        }
    }
}

void LineReader::ReadKill(std::string_view line, std::vector<ReadLine>& out) {
    std::string_view f[kMaxFields];
    // A line whose field count differs from the layout's is dropped with no warning.
    if (!SplitLogFields(line, f, KillFieldCount(layout_))) return;
    const KillFields& k = layout_ == LineLayout::Fields11 ? kKillLayout11 : kKillLayout13;
    // A killer name of "_" (an empty field) makes the victim the killer, and a "world" killer team
    // takes the victim's team.
    std::string_view killerName = f[k.killerName] == "_" ? f[k.victimName] : f[k.killerName];
    std::string_view killerTeam = f[k.killerTeam] == "world" ? f[k.victimTeam] : f[k.killerTeam];

    const ItemForm location = Location(f[k.location]);
    const ItemForm weapon = Weapon(f[k.weapon]);
    // An unknown weapon or location gives one warning line per failed check in place of the kill.
    // The line is quoted with its empty fields written as "_".
    if (!weapon.valid || !location.valid) {
        const std::string filled = FillEmptyFields(line);
        auto warn = [&](const std::string& text) {
            ReadLine w;
            w.kind = ReadLine::Kind::Warning;
            w.text[0] = Id(text);
            out.push_back(w);
        };
        if (!weapon.valid)
            warn("Not IsWeapon(CurrentLine(WeaponOffset)) " + std::string(Text(weapon.text)) + "\r\nLine " + filled);
        if (!location.valid)
            warn("Not IsLocation(CurrentLine(KillLocationOffset)) " + std::string(Text(location.text)) +
                 "\r\nLine " + filled);
        return;
    }
    // Names are cached only for kills that passed both checks.
    const NameForms killer = Name(killerName);
    const NameForms victim = Name(f[k.victimName]);
    ReadLine r;
    r.kind = ReadLine::Kind::Kill;
    r.text[kKillerColor] = killer.color;
    r.text[kKillerKey] = killer.key;
    r.text[kVictimColor] = victim.color;
    r.text[kVictimKey] = victim.key;
    r.text[kWeapon] = weapon.text;
    r.text[kLocation] = location.text;
    r.text[kMod] = Id(f[k.mod]);
    r.text[kKillerGuid] = Id(f[k.killerGuid]);
    r.text[kVictimGuid] = Id(f[k.victimGuid]);
    r.text[kVictimTeam] = Id(f[k.victimTeam]);
    r.text[kKillerTeam] = Id(killerTeam);
    out.push_back(r);
}

void LineReader::ReadAction(std::string_view line, std::vector<ReadLine>& out) {
    std::string_view f[kMaxFields];
    if (!SplitLogFields(line, f, ActionFieldCount(layout_))) return;
    const ActionFields& a = layout_ == LineLayout::Fields11 ? kActionLayout11 : kActionLayout13;
    std::string_view team = f[a.team];
    // Action lines of any team other than "allies" or "axis" are dropped.
    if (team != "allies" && team != "axis") return;
    const ObjectiveForms objective = Objective(f[a.objective]);
    // An action without an objective would read as a kill (and add a nameless item): it is skipped.
    if (Text(objective.list).empty()) return;
    const NameForms player = Name(f[a.name]);
    ReadTextId key = player.key;
    // The key loses its line breaks, and the lower-case key is taken from that stripped form.
    if (HasLineBreak(Text(key))) key = Id(StripLineBreaks(std::string(Text(key))));
    const std::string_view guid = f[a.guid];

    ReadLine r;
    r.kind = ReadLine::Kind::Action;
    r.text[kPlayerColor] = player.color;
    r.text[kPlayerKey] = key;
    r.text[kPlayerKeyLower] = Id(LCase(Text(key)));
    r.text[kGuidAsRead] = Id(guid);
    // With no line break to strip, both GUID slots hold the same id.
    r.text[kGuid] = HasLineBreak(guid) ? Id(StripLineBreaks(std::string(guid))) : r.text[kGuidAsRead];
    r.text[kTeam] = Id(team);
    r.text[kObjectiveRead] = objective.read;
    r.text[kObjectiveList] = objective.list;
    out.push_back(r);
}

} // namespace hm
