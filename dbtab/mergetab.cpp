// The database tab's merge buttons: Merge, Auto Merge By Guid and Autodetect, over the store's merge operations.
#include "dbtab/mergetab.h"

#include <filesystem>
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
}  // namespace

void Merge_Click(App& app) {
    RunDatabaseTabAction(app, "Merge", true, [&app] {
        MainForm& f = app.frmMain;
        WriteConsole(app, "Merging");
        Db connection(f.Datapath.text);
        PlayerRecord oldEntry, newEntry;
        oldEntry.Name = f.Old_Name.text;
        newEntry.Name = f.New_Name.text;
        MergePlayerStats(app, oldEntry, newEntry, false, connection);
        WriteConsole(app, "Merging Done");
    });
}

void WireMergeHandlers(App& app) {
    MainForm& f = app.frmMain;
    f.Merge.Click = [&app] { Merge_Click(app); };
    f.btnAutoMerge.Click = [&app] { btnAutoMerge_Click(app); };
    f.autodetect.Click = [&app] { autodetect_Click(app); };
}


void btnAutoMerge_Click(App& app) {
    RunDatabaseTabAction(app, "Auto Merge GUID", true, [&app] {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(app.AppPath) / "Console.txt", ec);
        WriteConsole(app, "Merging");
        Db connection(app.frmMain.Datapath.text);
        MergeByGuid(app, true, connection);
        connection.Close();
        WriteConsole(app, "Merging : Done");
    });
}


void SearchDuplicateNames(App& app) {
    MainForm& f = app.frmMain;
    EnableControls(app, false);
    const std::string answer = app.host.InputBox("Enter the search tolerance", kSearchTitle, "8");
    long long tolerance = 0;
    if (!ParseTolerance(answer, tolerance)) {
        ShowMessage(app, "The search tolerance must be a number: " + answer, vbOKOnly, kSearchTitle);
        EnableControls(app, true);
        return;
    }
    const std::vector<std::string> names = ReadPlayerNames(app);
    SetBarMax(app, static_cast<long>(names.size()) + 1);
    DuplicateNameIndex index(names);
    for (size_t a = 0; a < names.size(); ++a) {
        for (const DuplicateMatch& match : index.LaterMatches(a, tolerance)) {
            const std::string& nameA = names[a];
            const std::string& nameB = names[match.other];
            const int merge = ShowMessage(app,
                                          "Merge '" + UnescapePlayerName(nameB) + "' with '" +
                                              UnescapePlayerName(nameA) + "' ?",
                                          vbYesNoCancel, kProgramTitle);
            if (merge == vbCancel) {
                EnableControls(app, true);
                return;
            }
            app.host.DoEvents();
            if (merge != vbYes) continue;
            const bool bIsNew = ShowMessage(app,
                                            "Is '" + UnescapePlayerName(nameB) +
                                                "' the new player name ? Answer no if it is the old name.",
                                            vbYesNo, kProgramTitle) == vbYes;
            f.New_Name.setText(bIsNew ? nameB : nameA);
            f.Old_Name.setText(bIsNew ? nameA : nameB);
            Merge_Click(app);
            EnableControls(app, false);   // the button unlocks the window as it ends; the search goes on locked
        }
    }
    EnableControls(app, true);
}

void autodetect_Click(App& app) {
    RunDatabaseTabAction(app, "Autodetect", true, [&app] {
        MainForm& f = app.frmMain;
        if (f.byname.value) {
            SearchDuplicateNames(app);
        } else if (f.byguid.value) {
            Db connection(f.Datapath.text);
            MergeByGuid(app, false, connection);
        }
        Zero_Bar(app);
    });
}

} // namespace hm
