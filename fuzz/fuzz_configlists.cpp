// The list-file reader: the six list files of config/ (maps, game types, objectives, weapons and locations with
// their weights, additional skill weights) over files of any bytes.
//
// The input is cut at NUL bytes into up to six parts; list file i gets part i (modulo the number of parts), so an
// input without a NUL is read as every one of the six files. Checks: the lines of a file hold no line end of
// their kind; every list keeps its limit and finds each of its names at the name's first entry; the names of the
// lists the parser extends are in list form; the lists the parser rewrites read back as they were written.
#include <string>
#include <string_view>
#include <vector>

#include "base/configlists.h"
#include "base/core.h"
#include "base/textutil.h"
#include "fuzz/fuzz_support.h"
#include "logparse/runcalc.h"

namespace {

using namespace hm;

constexpr const char* kFiles[] = {kObjectivesFile, kMapsFile, kWeaponsFile, kLocationsFile, kGameTypesFile,
                                  kAdditionalSkillFile};

void CheckLines(std::string_view content) {
    const std::vector<std::string> lines = ReadConfigLines(content);
    const bool crMode = content.find('\r') != std::string_view::npos;
    std::string joined;
    for (const std::string& l : lines) {
        HM_FUZZ_CHECK(l.find(crMode ? '\r' : '\n') == std::string::npos, "a line end inside a line");
        if (!crMode) joined += l + "\n";
    }
    if (!crMode && !content.empty())
        HM_FUZZ_CHECK(joined == content || joined == std::string(content) + "\n", "the lines are the whole file");
}

template <class Entry>
void CheckList(const ItemList<Entry>& list, bool listForm) {
    HM_FUZZ_CHECK(list.Count() <= kMaxListEntries, "list limit");
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& name = EntryName(list[static_cast<size_t>(i)]);
        const int found = list.Find(name);
        if (name.empty()) {
            HM_FUZZ_CHECK(found == -1, "an empty name is never found");
            continue;
        }
        HM_FUZZ_CHECK(found >= 0 && found <= i && EntryName(list[static_cast<size_t>(found)]) == name,
                      "a name is found at its first entry");
        if (listForm) {
            HM_FUZZ_CHECK(name.size() <= kListNameLength && name.find_first_of("\r\n") == std::string::npos &&
                              name == LCase(name) && name == SanitizeColumnName(name),
                          "list form: " + name);
        }
    }
}

// The names of a list as the rewritten file keeps them: the reader skips empty lines and the built-in names.
template <class Entry>
std::vector<std::string> KeptNames(const ItemList<Entry>& list, std::string_view skipped) {
    std::vector<std::string> r;
    for (const Entry& e : list)
        if (!EntryName(e).empty() && EntryName(e) != skipped) r.push_back(EntryName(e));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::TestApp& home = fuzz::Home();
    App& app = *home;
    const std::vector<std::string_view> parts = fuzz::CutInput(fuzz::AsText(data, size), std::string_view("\0", 1), 6);
    for (size_t f = 0; f < 6; ++f) {
        const std::string_view content = parts[f % parts.size()];
        CheckLines(content);
        HM_FUZZ_CHECK(WriteFileAtomic(ConfigFilePath(app, kFiles[f]), content), "write a list file");
    }

    LoadConfigs(app);
    const ConfigLists& l = app.lists;
    CheckList(l.ListeObjectives, true);
    CheckList(l.Listemap, true);
    CheckList(l.ListeType, true);
    CheckList(l.ListeWeapon, false);
    CheckList(l.Listelocation, false);
    CheckList(l.ListeAdditionalSkill, false);

    const std::vector<std::string> maps = KeptNames(l.Listemap, "other map");
    const std::vector<std::string> types = KeptNames(l.ListeType, "");
    const std::vector<std::string> objectives = KeptNames(l.ListeObjectives, "ctf_take");
    RewriteListFiles(app);
    LoadConfigs(app);
    HM_FUZZ_CHECK(KeptNames(l.Listemap, "other map") == maps, "maps.cfg reads back");
    HM_FUZZ_CHECK(KeptNames(l.ListeType, "") == types, "gametype.cfg reads back");
    HM_FUZZ_CHECK(KeptNames(l.ListeObjectives, "ctf_take") == objectives, "objectives.cfg reads back");

    HM_FUZZ_CHECK(fuzz::WriteDefaultListFiles(app), "restore the default list files");
    fuzz::ForgetLogs(app);
    return 0;
}
