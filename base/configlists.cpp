// The configuration lists.
#include "base/configlists.h"

#include <array>
#include <stdexcept>

#include "base/columnnames.h"
#include "base/console.h"
#include "base/core.h"
#include "base/names.h"

namespace hm {

std::string ConfigFilePath(const App& app, const std::string& name) { return JoinPath(app.Folder("config"), name); }

std::vector<std::string> ReadConfigLines(std::string_view content) {
    if (content.find('\r') != std::string_view::npos) return SplitListLines(content);
    std::vector<std::string> lines;
    if (content.empty()) return lines;
    lines = Split(content, "\n");
    if (content.back() == '\n') lines.pop_back();  // the last line's end opens no further line
    return lines;
}

std::string SanitizeColumnName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
        case '[': c = '{'; break;
        case ']': c = '}'; break;
        case '*': c = '#'; break;
        case '.':
        case ' ':
        case ':': c = '_'; break;
        default: break;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) out += c;
    }
    return out;
}

std::string ListFormName(std::string_view name, bool removeLineBreaks) {
    std::string s = SanitizeColumnName(name);
    if (removeLineBreaks) s = StripLineBreaks(s);
    if (s.size() > kListNameLength) s.resize(kListNameLength);
    return LCase(s);
}

std::string AdditionalSkillName(std::string_view field) {
    std::string s = Trim(StripLineBreaks(std::string(field)));
    if (CountKindOf(s)) return s[0] + LCase(std::string_view(s).substr(1));
    return LCase(s);
}

bool IsWeapon(const ConfigLists& lists, std::string_view name) { return lists.ListeWeapon.Contains(name); }
bool IsLocation(const ConfigLists& lists, std::string_view name) { return lists.Listelocation.Contains(name); }
bool IsGameType(const ConfigLists& lists, std::string_view name) { return lists.ListeType.Contains(name); }
bool IsObjective(const ConfigLists& lists, std::string_view name) { return lists.ListeObjectives.Contains(name); }

int16_t GetMapIndex(const ConfigLists& lists, std::string_view name, int count) {
    const int i = lists.Listemap.Find(name);  // the first entry of that name in the whole list
    return i >= 0 && i < count ? static_cast<int16_t>(i) : int16_t{-1};
}

namespace {

enum class ListKind { Objectives, Maps, Weapons, Locations, GameTypes, AdditionalSkill };

struct ListFile {
    const char* name;
    ListKind kind;
};

// The load order.
constexpr std::array<ListFile, 6> kListFiles{{
    {kObjectivesFile, ListKind::Objectives},
    {kMapsFile, ListKind::Maps},
    {kWeaponsFile, ListKind::Weapons},
    {kLocationsFile, ListKind::Locations},
    {kGameTypesFile, ListKind::GameTypes},
    {kAdditionalSkillFile, ListKind::AdditionalSkill},
}};

bool Skipped(const std::string& line, ListKind kind) {
    return line.empty() || line[0] == ':' || (kind == ListKind::Objectives && line == "ctf_take");
}

// A weapon or location weight: the number of the second field when it is there and not blank, else 1.
double ItemWeight(const std::vector<std::string>& fields) {
    if (fields.size() < 2 || Trim(fields[1]).empty()) return 1.0;
    return LeadingNumber(fields[1]);
}

// An additional-skill weight: the number of the second field (CR and LF removed) whenever there is one.
double AdditionalSkillWeight(const std::vector<std::string>& fields) {
    if (fields.size() < 2) return 1.0;
    return LeadingNumber(StripLineBreaks(fields[1]));
}

// Calls f with the list of that kind.
template <class F>
decltype(auto) WithList(ConfigLists& lists, ListKind kind, F&& f) {
    switch (kind) {
    case ListKind::Objectives: return f(lists.ListeObjectives);
    case ListKind::Maps: return f(lists.Listemap);
    case ListKind::Weapons: return f(lists.ListeWeapon);
    case ListKind::Locations: return f(lists.Listelocation);
    case ListKind::GameTypes: return f(lists.ListeType);
    case ListKind::AdditionalSkill: break;
    }
    return f(lists.ListeAdditionalSkill);
}

bool Weighted(ListKind kind) {
    return kind == ListKind::Weapons || kind == ListKind::Locations || kind == ListKind::AdditionalSkill;
}

// Builds the entry of an accepted line and adds it to its list.
void AddLine(App& app, ListKind kind, const std::string& line) {
    ConfigLists& lists = app.lists;
    switch (kind) {
    case ListKind::Objectives: lists.ListeObjectives.Add(ListFormName(line)); return;
    case ListKind::Maps: lists.Listemap.Add(MapEntry{ListFormName(line), 0, 0}); return;
    case ListKind::GameTypes: lists.ListeType.Add(ListFormName(line)); return;
    default: break;
    }
    const std::vector<std::string> fields = Split(line, ";");
    if (kind == ListKind::Weapons) {
        lists.ListeWeapon.Add(NameWeight{ListFormName(fields[0], false), ItemWeight(fields)});
    } else if (kind == ListKind::Locations) {
        std::string name;
        if (fields[0] == "explosion") {
            AppendWarning(app, "explosion to all_over RunCalcul");
            name = "all_over";
        } else {
            name = ListFormName(fields[0], false);
        }
        lists.Listelocation.Add(NameWeight{std::move(name), ItemWeight(fields)});
    } else {
        lists.ListeAdditionalSkill.Add(NameWeight{AdditionalSkillName(fields[0]), AdditionalSkillWeight(fields)});
    }
}

} // namespace

void LoadConfigs(App& app) {
    WriteConsole(app, "Loading Configs");
    SetBarMax(app, 5);

    // Every file is read before any list changes, so a file that cannot be read leaves the lists as they were.
    std::array<std::string, kListFiles.size()> contents;
    for (size_t f = 0; f < kListFiles.size(); ++f) {
        const std::string path = ConfigFilePath(app, kListFiles[f].name);
        if (!ReadFileBytes(path, contents[f])) throw std::runtime_error("Unable to read the list file " + path);
    }

    for (size_t f = 0; f < kListFiles.size(); ++f) {
        const ListKind kind = kListFiles[f].kind;
        // The weighted lists start with one blank entry, the others empty.
        WithList(app.lists, kind, [&](auto& list) { list.Reset(Weighted(kind)); });
        bool full = false;
        for (const std::string& line : ReadConfigLines(contents[f])) {
            if (WithList(app.lists, kind, [](auto& list) { return list.Count(); }) >= kMaxListEntries) {
                full = true;
                break;
            }
            // The array grows by one blank entry before each line; a skipped line leaves it as the spare entry.
            WithList(app.lists, kind, [](auto& list) { list.GrowSpare(); });
            if (!Skipped(line, kind)) AddLine(app, kind, line);
        }
        if (full)
            AppendWarning(app, std::string("Too many entries in ") + kListFiles[f].name + ", only the first " +
                                   std::to_string(kMaxListEntries) + " are used");
        if (kind != ListKind::AdditionalSkill) IncBar(app);
    }

    WriteConsole(app, "Loading Configs : OK");
    Zero_Bar(app);
}

} // namespace hm
