// The awards editor of the "Awards" tab.
#include "settings/awardseditor.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "pages/awarddefs.h"
#include "settings/defaultheader.h"
#include "store/columns.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// The error_code overload turns a filesystem error into false instead of an exception, so a path
// that cannot be examined counts as missing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The lines of a configuration list file, or none when it is missing.
std::vector<std::string> ConfigLines(const App& app, const char* name) {
    std::string content;
    if (!ReadFileBytes(ConfigFilePath(app, name), content)) return {};
    return ReadConfigLines(content);
}

// The lines of the award file (none when it is missing or cannot be read), with the line ends of any list file.
std::vector<std::string> AwardFileLines(const App& app) {
    std::string content;
    if (!ReadFileBytes(AwardsFilePath(app), content)) return {};
    return ReadConfigLines(content);
}

// Joins the lines with CR LF and replaces the file in one write; on failure the "Could not write"
// line names the award file and false comes back, which AwardSave_Click ignores and DelAward_Click
// uses only for its console line.
bool WriteAwardFile(App& app, const std::vector<std::string>& lines) {
    const std::string path = AwardsFilePath(app);
    if (WriteFileAtomic(path, JoinCrLf(lines))) return true;
    ReportWriteFailure(app, path);
    return false;
}

// The text before the first ";", or the whole line when it has none: "Sniper;3;..." gives
// "Sniper".
std::string FirstField(const std::string& line) { return line.substr(0, line.find(';')); }
size_t FieldCount(const std::string& line) { return Split(line, ";").size(); }
// Titles are matched in lower case with outer blanks removed.
std::string TitleKey(const std::string& s) { return LCase(Trim(s)); }
std::string WithoutLineFeeds(const std::string& s) { return ReplaceAll(s, "\n", ""); }

constexpr const char* kRemoveAwardTitle = "Remove award";

// Empty when no entry is chosen (listIndex -1) or the index lies outside the items, so callers
// need no range check.
std::string SelectedAward(const ListBox& list) {
    return list.listIndex >= 0 && list.listIndex < list.count() ? list.items[list.listIndex] : std::string();
}

// Adds only the choices the box lacks, after its existing items, so that repeated LoadAwards calls
// add no duplicates.
void AddMissingChoices(ComboBox& box, const std::vector<std::string>& choices) {
    for (const std::string& c : choices)
        if (std::find(box.items.begin(), box.items.end(), c) == box.items.end()) box.addItem(c);
}

// The criteria items: the fixed columns, then weapons and weapon groups, maps, hit locations, game types and
// objectives from the configuration lists.
std::vector<std::string> CriteriaItems(App& app) {
    const ColumnNames& c = app.Crypt;
    std::vector<std::string> items{c.CryptSkill,
                                   c.CryptSkillPerRound,
                                   KillColumn(c.CryptRoasted),
                                   DeathColumn(c.CryptRoasted),
                                   c.CryptDeath,
                                   c.CryptKill,
                                   c.CryptClub,
                                   c.CryptFalls,
                                   c.CryptExplosive,
                                   c.CryptRound,
                                   KillColumn(c.CryptHandbagged),
                                   c.CryptArtillery,
                                   KillColumn(c.CryptRoadKill),
                                   c.CryptGrenade,
                                   c.CryptShot,
                                   c.CryptOtherWeapon,
                                   KillColumn(c.CryptClubBinoculars),
                                   c.CryptSuicides,
                                   c.CryptTeamKills,
                                   c.CryptOtherSuicide,
                                   c.CryptGrenadeSuicide,
                                   c.CryptArtillerySuicide,
                                   c.CryptDrowned};
    // A weapons line gives its first field; "none" is left out, and a name starting with ":" is a
    // weapon group, listed as "Weapon Type :rifles" for ":rifles", an item that
    // ListCriteria_ItemCheck unticks when it is ticked.
    for (const std::string& line : ConfigLines(app, kWeaponsFile)) {
        if (line.empty()) continue;
        const std::string name = FirstField(line);
        if (name == "none") continue;
        items.push_back((StartsWith(name, ":") ? "Weapon Type " : "weapon : ") + name);
    }
    for (const std::string& line : ConfigLines(app, kMapsFile))
        if (!line.empty()) items.push_back("map : " + line);
    for (const std::string& line : ConfigLines(app, kLocationsFile)) {
        if (line.empty()) continue;
        const std::string name = FirstField(line);
        // "explosion" writes a warnings line and is still listed.
        if (name == "explosion") AppendWarning(app, "explosion to all_over LoadAwards");
        items.push_back("location : " + WithoutLineFeeds(name));
    }
    for (const std::string& line : ConfigLines(app, kGameTypesFile))
        if (!line.empty()) items.push_back("gametype : " + WithoutLineFeeds(line));
    for (const std::string& line : ConfigLines(app, kObjectivesFile))
        if (!line.empty() && line != "ctf_take") items.push_back("objective : " + WithoutLineFeeds(line));
    return items;
}

// The editor's award as a line of the file.
std::string NewAwardLine(const MainForm& f) {
    // Five fields, title;number;description;criteria;flag, with each CR LF of the description
    // written as "<br>" so the award stays on one line: title "Sniper", number "3", description
    // "Top", a line break, "shots", criteria "[x]" and the box ticked give
    // "Sniper;3;Top<br>shots;[x];1".
    return f.AwardTitle.text + ";" + f.AwardNumber.text + ";" + ReplaceAll(f.AwardText.text, "\r\n", "<br>") + ";" +
           f.AwardCriteria.caption + ";" + (f.AwardShowLessEq0Award.ticked() ? "1" : "0");
}

// Also catches a lone CR or LF, which the "<br>" replacement of CR LF pairs leaves in the
// description.
bool HoldsSeparatorOrBreak(const std::string& s) { return s.find_first_of(";\r\n") != std::string::npos; }

} // namespace

// Built once, on the first call, and returned by reference; LoadAwards adds the missing ones to
// PlayerStat.
const std::vector<std::string>& PlayerStatChoices() {
    static const std::vector<std::string> choices{"kill", "ratio", "death", "score", "longest", "5xstreak", "round",
                                                  "skill"};
    return choices;
}

const std::vector<std::string>& IndexPageChoices() {
    static const std::vector<std::string> choices{"award",      "server",     "stat_kill",    "stat_skill",
                                                  "stat_death", "stat_ratio", "stat_longest", "stat_score",
                                                  "stat_round", "stat_freq"};
    return choices;
}

// Each kind prefix is replaced wherever it stands, not only at the start: "map : carentan" gives
// "[" + kKillColumnPrefix + "carentan]", "objective : flag" gives "[flag]", and a "Weapon Type"
// item keeps its text in brackets.
std::string CriteriaTerm(const std::string& item) {
    std::string t = item;
    for (const char* kind : {"map : ", "location : ", "gametype : ", "weapon : "})
        t = ReplaceAll(t, kind, std::string(kKillColumnPrefix));
    return "[" + ReplaceAll(t, "objective : ", "") + "]";
}

void LoadAwards(App& app) {
    MainForm& f = app.frmMain;
    // ListCriteria is emptied before the items go in again, which also drops every tick;
    // AwardNumber and the flag box keep their values.
    f.ListCriteria.clear();
    f.AwardTitle.setText("");
    f.AwardText.setText("");
    f.AwardCriteria.setCaption("");

    AddMissingChoices(f.PlayerStat, PlayerStatChoices());
    AddMissingChoices(f.IndexPage, IndexPageChoices());

    f.ListCriteria.addItems(CriteriaItems(app));

    f.AwardList.clear();
    // The add entry comes first, so list entry k (k >= 1) stands for the k-th non-empty line of
    // the file, the numbering DelAward_Click relies on.
    std::vector<std::string> entries{kAddAwardEntry};
    for (const std::string& line : AwardFileLines(app))
        if (!line.empty()) entries.push_back(FirstField(line));   // comment lines are listed like awards
    f.AwardList.addItems(entries);
}

void ListCriteria_ItemCheck(App& app, int index) {
    ListBox& list = app.frmMain.ListCriteria;
    // A group header is unticked at once, before the text is rebuilt.
    if (index >= 0 && index < list.count() && Left(list.items[index], 11) == "Weapon Type")
        list.setChecked(index, false);
    // The text is rebuilt from every ticked item, so its order is the list's and not the order of
    // the clicks: ticking item 5, then item 2, gives term 2 + " + " + term 5.
    std::string criteria;
    for (int i = 0; i < list.count(); ++i) {
        if (!list.isChecked(i)) continue;
        if (!criteria.empty()) criteria += " + ";
        criteria += CriteriaTerm(list.items[i]);
    }
    app.frmMain.AwardCriteria.setCaption(criteria);
}

void AwardList_Click(App& app) {
    MainForm& f = app.frmMain;
    const std::string chosen = SelectedAward(f.AwardList);
    // Remove is enabled only for an award entry, not for the add entry or when nothing is chosen.
    f.DelAward.setEnabled(f.AwardList.listIndex >= 0 && chosen != kAddAwardEntry);
    if (chosen == kAddAwardEntry) {
        LoadAwards(app);
        return;
    }
    const std::vector<std::string> lines = AwardFileLines(app);
    // Every tick is cleared first, so a chosen line that is not found, or has fewer than four
    // fields, leaves the criteria unticked while the text fields keep their former values.
    for (int i = 0; i < f.ListCriteria.count(); ++i) f.ListCriteria.setChecked(i, false);

    for (const std::string& line : lines) {
        const std::vector<std::string> fields = Split(line, ";");
        // The title must match exactly here, case included, unlike the TitleKey match of
        // AwardSave_Click; the first matching line wins.
        if (fields.size() < 4 || fields[0] != chosen) continue;
        f.AwardTitle.setText(fields[0]);
        f.AwardNumber.setText(fields[1]);
        f.AwardText.setText(fields[2]);
        f.AwardCriteria.setCaption(fields[3]);
        f.AwardShowLessEq0Award.setValue(fields.size() > 4 && ReadAwardFlag(fields[4]) ? 1 : 0);
        // Each stored term, trimmed and lower-cased, ticks every item whose term matches it; a
        // term that no item gives stays in the criteria text with nothing ticked for it.
        for (const std::string& piece : SplitCriteriaTerms(fields[3])) {
            const std::string wanted = LCase(Trim(piece));
            for (int i = 0; i < f.ListCriteria.count(); ++i)
                if (LCase(Trim(CriteriaTerm(f.ListCriteria.items[i]))) == wanted) f.ListCriteria.setChecked(i, true);
        }
        return;
    }
}

void AwardSave_Click(App& app) {
    MainForm& f = app.frmMain;
    const std::string description = ReplaceAll(f.AwardText.text, "\r\n", "<br>");
    if (HoldsSeparatorOrBreak(f.AwardTitle.text) || HoldsSeparatorOrBreak(f.AwardNumber.text) ||
        HoldsSeparatorOrBreak(description)) {
        ShowMessage(app, kAwardFieldRefused, vbOKOnly, "Awards");
        return;
    }

    // Only award lines are kept, so comment and empty lines leave the file on every save.
    std::vector<std::string> kept;
    for (std::string& line : AwardFileLines(app))
        if (IsAwardLine(line)) kept.push_back(std::move(line));

    const std::string newLine = NewAwardLine(f);
    const std::string title = TitleKey(f.AwardTitle.text);
    bool replaced = false;
    for (std::string& line : kept) {
        // A four-field line gains the flag ";0" ("Old;2;txt;[a]" becomes "Old;2;txt;[a];0"); the
        // loop stops at the match, so lines after it keep their form.
        if (FieldCount(line) == 4) line += ";0";
        // The title is matched case-insensitively with outer blanks ignored, so " sniper" replaces
        // "Sniper".
        if (FieldCount(line) >= 5 && TitleKey(FirstField(line)) == title) {
            line = newLine;
            replaced = true;
            break;
        }
    }
    // With no match the award goes at the end; an empty title adds nothing.
    if (!replaced && !f.AwardTitle.text.empty()) kept.push_back(newLine);

    std::vector<std::string> written;
    // Without a replacement the award chosen in the list is dropped, which makes a save under a
    // new title a rename: choosing "Sniper", titling it "Marksman" and saving leaves only
    // "Marksman".
    const std::string leaving = TitleKey(SelectedAward(f.AwardList));
    for (const std::string& line : kept)
        if (replaced || TitleKey(FirstField(line)) != leaving) written.push_back(line);
    WriteAwardFile(app, written);
    // Reloaded from the file whether or not the write succeeded, so the list shows what the file
    // holds.
    LoadAwards(app);
}

void DelAward_Click(App& app) {
    MainForm& f = app.frmMain;
    // With no award file nothing is written or asked; only AwardList_Click runs.
    if (FileExists(AwardsFilePath(app))) {
        std::vector<std::string> lines;
        for (std::string& line : AwardFileLines(app))
            if (!line.empty()) lines.push_back(std::move(line));
        // Entry k of the list stands for the k-th non-empty line. Every other line is written back, also lines
        // added to the file since the list was filled.
        const int chosen = f.AwardList.listIndex >= 1 ? f.AwardList.listIndex : 0;
        // The award goes for good: asked first, naming the line that goes, No the default button. No leaves the
        // file, the list and the editor as they are.
        const bool goes = chosen >= 1 && chosen <= static_cast<int>(lines.size());
        const std::string removed = goes ? FirstField(lines[chosen - 1]) : std::string();
        if (goes && ShowMessage(app, "Remove the award \"" + removed + "\" for good?", vbYesNo | vbDefaultButton2,
                                kRemoveAwardTitle) != vbYes) {
            WriteConsole(app, std::string(kRemoveAwardTitle) + " : cancelled, the award \"" + removed + "\" is kept");
            return;
        }
        // Example: entries "....Add Award....", "A", "B" with listIndex 2 drop the second
        // non-empty line; with chosen 0 every line goes back, without the empty ones.
        std::vector<std::string> written;
        for (size_t i = 0; i < lines.size(); ++i)
            if (static_cast<int>(i) + 1 != chosen) written.push_back(lines[i]);
        // The console line comes only when the write succeeded and an award went.
        if (WriteAwardFile(app, written) && goes)
            WriteConsole(app, std::string(kRemoveAwardTitle) + " : the award \"" + removed + "\" is removed from " +
                                  AwardsFilePath(app));
        LoadAwards(app);
    }
    AwardList_Click(app);
}

void DefaultAwards_Click(App& app) {
    constexpr const char* kTitle = "Restore defaults awards";
    // The admin's own awards go: No is the button that Enter presses (and the automatic answer).
    if (ShowMessage(app, "All your current awards will be lost. Are you sure ?", vbYesNo | vbDefaultButton2, kTitle) !=
        vbYes) {
        WriteConsole(app, std::string(kTitle) + " : cancelled, the awards are kept");
        return;
    }
    const std::string path = AwardsFilePath(app);
    const std::vector<std::string> lines = AwardFileLines(app);
    // Counted from the file before it is replaced, for the console line: one award gives "the 1
    // award of <path> is replaced".
    const auto held = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return IsAwardLine(l); });
    if (WriteDefaultAwards(app)) {
        WriteConsole(app, std::string(kTitle) + " : the " + std::to_string(held) +
                              (held == 1 ? " award of " + path + " is" : " awards of " + path + " are") +
                              " replaced by the " + std::to_string(DefaultAwardLines().size()) + " default awards");
    } else {
        ReportWriteFailure(app, path);
    }
    // Reloaded after success and after failure alike.
    LoadAwards(app);
}

void WireAwardsEditorHandlers(App& app) {
    MainForm& f = app.frmMain;
    // The handlers hold app by reference, so app must outlive the controls that call them.
    f.ListCriteria.ItemCheck = [&app](int index) { ListCriteria_ItemCheck(app, index); };
    f.AwardList.Click = [&app] { AwardList_Click(app); };
    f.AwardSave.Click = [&app] { AwardSave_Click(app); };
    f.DelAward.Click = [&app] { DelAward_Click(app); };
    f.DefaultAwards.Click = [&app] { DefaultAwards_Click(app); };
}

} // namespace hm
