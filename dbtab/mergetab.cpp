// The database tab's merge buttons: Merge, Auto Merge By Guid and Autodetect, over the store's merge operations.
#include "dbtab/mergetab.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "dbtab/maintenance.h"
#include "store/db.h"
#include "store/duplicates.h"
#include "store/merge.h"
#include "store/mergeguid.h"
#include "store/playerrecord.h"

namespace hm {

namespace {
constexpr const char* kSearchTitle = "Search duplicate player names";
constexpr const char* kAutoMergeTitle = "Auto Merge GUID";
constexpr const char* kMergeTitle = "Merge player stats";

// The answers to the two questions about a pair: merge it, and is the name asked about the new one.
enum class PairQuestion { Cancel, Leave, AskedIsNew, AskedIsOld };

// Merged players cannot be parted again (their logs are never counted again): No is the button that Enter presses.
PairQuestion AskAboutPair(App& app, const std::string& first, const std::string& second, const std::string& asked) {
    const int answer = ShowMessage(app,
                                   "Merge '" + UnescapePlayerName(second) + "' with '" +
                                       UnescapePlayerName(first) + "' ?",
                                   vbYesNoCancel | vbDefaultButton2, kProgramTitle);
    if (answer == vbCancel) return PairQuestion::Cancel;
    app.host.DoEvents();
    if (answer != vbYes) return PairQuestion::Leave;
    const int newer = ShowMessage(app,
                                  "Is '" + UnescapePlayerName(asked) +
                                      "' the new player name ? Answer no if it is the old name.",
                                  vbYesNo, kProgramTitle);
    return newer == vbYes ? PairQuestion::AskedIsNew : PairQuestion::AskedIsOld;
}

// The pass by GUID without questions: its messages as boxes.
GuidMergeDialog AutomaticDialog(App& app) {
    GuidMergeDialog dialog;
    dialog.tell = [&app](const Notice& notice) { ShowNotice(app, notice); };
    return dialog;
}

// The question before the merge by GUID of the button (a counted log is never counted again, so merged players
// cannot be parted): how many players go into others, counted by the rule the pass applies. No (the default
// button) merges nothing. Nothing to merge, or a database the pass cannot read (it says so itself), is not asked
// about.
bool AutoMergeConfirmed(App& app, const std::string& path) {
    long long found = 0;
    try {
        Db db(path);
        found = CountGuidMerges(app, db);
    } catch (const DbError&) {
        return true;
    }
    if (found == 0) return true;
    const std::string prompt = "Merge " + PlayerCount(found) +
                               (found == 1 ? " into the player who shares his GUID?"
                                           : " into the players who share their GUID?");
    if (ShowMessage(app, prompt, vbYesNo | vbDefaultButton2, kAutoMergeTitle) == vbYes) return true;
    WriteConsole(app, "Auto Merge GUID : cancelled, no player merged");
    return false;
}

// The question before the merge of two typed names (merged players cannot be parted again): who goes into whom,
// No the default button; No merges nothing and says so. Names that do not select two players, or a database the
// merge cannot read, are not asked about: the merge says so itself.
bool TypedMergeConfirmed(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry) {
    bool twoPlayers = false;
    try {
        Db db(app.frmMain.Datapath.text);
        twoPlayers = MergeFindsTwoPlayers(app, oldEntry, newEntry, db);
    } catch (const DbError&) {
        return true;
    }
    if (!twoPlayers) return true;
    const std::string prompt = "Merge '" + oldEntry.Name + "' into '" + newEntry.Name + "' ? '" + oldEntry.Name +
                               "' goes for good, his counts are added to '" + newEntry.Name + "'.";
    if (ShowMessage(app, prompt, vbYesNo | vbDefaultButton2, kMergeTitle) == vbYes) return true;
    WriteConsole(app, "Merging : cancelled, nothing merged");
    return false;
}

// The line that ends a merge of two players: "Merging Done" only when it merged them.
std::string MergeEndLine(MergeResult result) {
    switch (result) {
    case MergeResult::Merged: return "Merging Done";
    case MergeResult::Skipped: return "Merging : nothing merged";
    case MergeResult::Failed: break;
    }
    return "Merging : FAILED, nothing merged";
}

// The rows of the player table, or nothing when the database does not read.
std::optional<long long> PlayerRows(const std::string& path) {
    try {
        return Db(path).RowCount("tbJeu");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

MergeResult MergePlayerStats(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry, bool silent,
                             Db& connection) {
    const MergeOutcome outcome = MergePlayers(app, oldEntry, newEntry, connection);
    if (!(silent && outcome.result == MergeResult::Merged)) ShowNotice(app, outcome.notice);
    return outcome.result;
}

void MergeByGuid(App& app, bool automatic, Db& connection) {
    GuidMergeDialog dialog = AutomaticDialog(app);
    if (!automatic)
        dialog.ask = [&app](const PlayerRecord& a, const PlayerRecord& b) {
            switch (AskAboutPair(app, a.Name, b.Name, a.Name)) {
            case PairQuestion::Cancel: return PairAnswer::Cancel;
            case PairQuestion::Leave: return PairAnswer::Leave;
            case PairQuestion::AskedIsNew: return PairAnswer::MergeIntoFirst;
            case PairQuestion::AskedIsOld: break;
            }
            return PairAnswer::Merge;
        };
    (void)MergeGuidPairs(app, connection, dialog);
}

namespace {
// The merge of the players named in Old_Name and New_Name, as an action of the database tab; ask: the question
// first (the duplicate search has asked about its pair already).
void MergeNamedPlayers(App& app, bool ask) {
    RunDatabaseTabAction(app, "Merge", true, [&app, ask] {
        MainForm& f = app.frmMain;
        PlayerRecord oldEntry, newEntry;
        oldEntry.Name = f.Old_Name.text;
        newEntry.Name = f.New_Name.text;
        if (ask && !TypedMergeConfirmed(app, oldEntry, newEntry)) return;
        WriteConsole(app, "Merging");
        Db connection(f.Datapath.text);
        const MergeResult result = MergePlayerStats(app, oldEntry, newEntry, false, connection);
        WriteConsole(app, MergeEndLine(result));
    });
}
} // namespace

void Merge_Click(App& app) { MergeNamedPlayers(app, true); }

void WireMergeHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.Merge.Click = [&app] { Merge_Click(app); };
    f.btnAutoMerge.Click = [&app] { btnAutoMerge_Click(app); };
    f.autodetect.Click = [&app] { autodetect_Click(app); };
}


void btnAutoMerge_Click(App& app) {
    RunDatabaseTabAction(app, "Auto Merge GUID", true, [&app] {
        const std::string path = app.frmMain.Datapath.text;
        if (!AutoMergeConfirmed(app, path)) return;
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(app.AppPath) / "Console.txt", ec);
        WriteConsole(app, "Merging");
        Db connection(path);
        const size_t merged = MergeGuidPairs(app, connection, AutomaticDialog(app)).size();
        connection.Close();
        WriteConsole(app, "Merging : Done, " + (merged == 0 ? "no player" : PlayerCount(merged)) + " merged");
    });
}


void SearchDuplicateNames(App& app) {
    MainForm& f = app.frmMain;
    EnableControls(app, false);
    const std::string answer = app.host.InputBox("Enter the search tolerance", kSearchTitle, "8");
    if (answer.empty()) {   // Cancel
        EnableControls(app, true);
        return;
    }
    const std::optional<long long> tolerance = ParseTolerance(answer);
    if (!tolerance) {
        ShowMessage(app, "The search tolerance must be a number: " + answer, vbOKOnly, kSearchTitle);
        EnableControls(app, true);
        return;
    }
    const std::vector<std::string> names = ReadPlayerNames(app);
    SetBarMax(app, static_cast<long>(names.size()) + 1);
    OfferDuplicatePairs(names, *tolerance, [&](const std::string& nameA, const std::string& nameB) {
        const PairQuestion merge = AskAboutPair(app, nameA, nameB, nameB);
        if (merge == PairQuestion::Cancel) return false;
        if (merge == PairQuestion::Leave) return true;
        const bool bIsNew = merge == PairQuestion::AskedIsNew;
        f.New_Name.setText(bIsNew ? nameB : nameA);
        f.Old_Name.setText(bIsNew ? nameA : nameB);
        MergeNamedPlayers(app, false);
        EnableControls(app, false);   // the button unlocks the window as it ends; the search goes on locked
        return true;
    });
    EnableControls(app, true);
}

void autodetect_Click(App& app) {
    RunDatabaseTabAction(app, "Autodetect", true, [&app] {
        MainForm& f = app.frmMain;
        const std::optional<long long> before = PlayerRows(f.Datapath.text);
        if (f.byname.value) {
            SearchDuplicateNames(app);
        } else if (f.byguid.value) {
            Db connection(f.Datapath.text);
            MergeByGuid(app, false, connection);
        }
        Zero_Bar(app);
        // Each merge takes one row out of the player table: the search's result is the rows it took.
        const std::optional<long long> after = PlayerRows(f.Datapath.text);
        const long long merged = before && after ? *before - *after : 0;
        WriteConsole(app, "Autodetect : " + std::to_string(merged) + " player(s) merged");
    });
}

} // namespace hm
