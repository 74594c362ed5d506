// The skill step of the Compile job and Re-run, which rebuilds and publishes the pages from the database alone.
#include "app/skillstep.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "app/compile.h"
#include "app/joblock.h"
#include "app/pagesettings.h"
#include "app/publish.h"
#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "base/defaultconfigs.h"
#include "base/language.h"
#include "dbtab/dbmode.h"
#include "logparse/skill.h"
#include "pages/makestat.h"
#include "settings/logsource.h"
#include "store/changestamp.h"
#include "store/db.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// Blanks the additional-skill entries that name no column of tbJeu (names compared trimmed, in lower case), so
// that they count 0. The column of a built-in objective or game type that no counted log has (none brought it, or
// the removal of unused columns dropped it) would hold 0 for every player: its entry is blanked without a warning,
// which stays for a name no log can bring (an admin's typo, a column of another name).
void BlankMissingSkillFields(App& app, Db& db) {
    std::unordered_set<std::string> columns;
    for (const ColumnInfo& c : db.Columns("tbJeu")) columns.insert(LCase(Trim(c.name)));
    ItemList<NameWeight>& list = app.lists.ListeAdditionalSkill;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list[i].Name, column = LCase(Trim(name));
        if (columns.count(column)) continue;
        if (!IsBuiltInItemColumn(column)) AppendWarning(app, "Missing skill field " + name);
        list.Rename(static_cast<size_t>(i), "");
    }
}

struct SkillResult {
    long long row;
    double skill, perRound;
};

} // namespace

void WriteSkills(App& app, Db& db) {
    const ColumnNames& c = app.Crypt;
    WriteConsole(app, "Writing Skills");
    Transaction unit(db, Transaction::Derived);   // the skills follow from the counts and the weights
    const std::string zero =
        "UPDATE tbJeu SET " + QuoteIdent(c.CryptSkill) + " = 0, " + QuoteIdent(c.CryptSkillPerRound) + " = 0";

    const long long rows = db.RowCount("tbJeu");
    SetBarMax(app, static_cast<long>(rows));
    if (rows > 0) BlankMissingSkillFields(app, db);

    // The row id comes last, so that no column of the table can hide it.
    Stmt players = db.Prepare("SELECT *, rowid FROM tbJeu ORDER BY rowid");
    Stmt weapon = db.Prepare("SELECT * FROM WeaponUsed WHERE " + QuoteIdent(c.CryptAttacker) +
                             " = ?1 ORDER BY rowid LIMIT 1");
    const SkillColumns columns(app, players, weapon, app.lists.Listelocation, app.lists.ListeWeapon);
    const int rowColumn = players.ColumnCount() - 1;
    const int skillColumn = players.ColumnIndex(c.CryptSkill);
    const int perRoundColumn = players.ColumnIndex(c.CryptSkillPerRound);

    // Every row starts at 0; a player without a weapon row keeps it. The wide rows are written once: set to 0 up
    // front only where a term of the sum reads the skill columns themselves, else afterwards and only those rows
    // without a skill that do not hold 0 already.
    const bool zeroFirst = columns.SumsPlayerColumn(skillColumn) || columns.SumsPlayerColumn(perRoundColumn);
    if (zeroFirst) db.Exec(zero);
    const auto holdsZero = [&players](int column) {
        return column < 0 || (!players.IsNull(column) && players.Double(column) == 0.0);
    };

    std::vector<SkillResult> results;
    std::vector<long long> toZero;
    results.reserve(static_cast<size_t>(rows));
    while (players.Step()) {
        const std::optional<RowSkill> scored = SkillOfRow(app, db, players, weapon, columns);
        if (scored) results.push_back({players.Int(rowColumn), scored->skill, scored->perRound});
        if (!scored && !zeroFirst && !(holdsZero(skillColumn) && holdsZero(perRoundColumn)))
            toZero.push_back(players.Int(rowColumn));
        IncBar(app);
    }
    players = Stmt();
    weapon = Stmt();

    Stmt update = db.Prepare("UPDATE tbJeu SET " + QuoteIdent(c.CryptSkill) + " = ?1, " +
                             QuoteIdent(c.CryptSkillPerRound) + " = ?2 WHERE rowid = ?3");
    for (const SkillResult& r : results) {
        update.Bind(1, r.skill).Bind(2, r.perRound).Bind(3, r.row);
        update.Run();
        update.Reset();
    }
    Stmt clear = db.Prepare(zero + " WHERE rowid = ?1");
    for (const long long row : toZero) {
        clear.Bind(1, row);
        clear.Run();
        clear.Reset();
    }
    unit.Commit();
    WriteConsole(app, "Writing Skills : OK");
}

void ReRun_Click(App& app) {
    if (app.JobRunning) return;
    if (app.CleaningDatabase) {
        WriteConsole(app, "Re-run : please wait, the players are being cleaned");
        return;
    }
    app.JobRunning = true;
    app.RunStartTime = app.host.Now();
    EnableControls(app, false);
    // A database another program holds locked is waited for as a Compile waits for it.
    DatabaseWaitScope waits(app, "Re-run");
    Db connection;
    // Re-run stages and publishes pages through the same temp and output folders as a Compile job: it runs only
    // while no job of another process (a scheduler, an unattended run) is at work on this program folder.
    JobLock lock;
    // A failure is reported by the step itself; Re-run has nothing more to do about it.
    if (AcquireForJob(app, lock, "Re-run")) (void)RunJobStep(app, "Re-run", [&] {
        MainForm& f = app.frmMain;
        SiteRecord shows{"", PageSettingsFingerprint(app)};   // before the files are read
        LoadLanguage(app, f.ListeLanguage.text);
        const std::string path = f.Datapath.text;
        if (!IsRegularFile(path)) {
            WriteConsole(app, "Invalid database name");
            return;
        }
        connection.Open(path);
        WriteConsole(app, "Re-running using " + path);
        if (f.OutStatToLocal.value && IsSafeOutputFolder(app, f.Output_Path.text))
            FinishInterruptedPublishing(app, f.Output_Path.text);
        LoadConfigs(app);
        // Re-run computes no skill: the skills are those of the last skill step. The pages show what a Compile would
        // make of the database and the settings only when the site's pages were made from this same state of the
        // database (nothing changed it since: no merge, no clean, no count, no other program) with these same
        // settings; else they are recorded as ranking by skills no Compile computed for them, so that the next
        // Compile runs the skill step and makes the pages again.
        const StampReading stamp = ReadStamp(connection);
        const SiteRecord shown = SiteShows(app);
        if (shown.settings != shows.settings || shown.stamp != stamp.token || stamp.changedElsewhere)
            shows.settings = kSkillsNotComputed;
        // The weights page shows the terms of the skill sum as the skill step leaves them.
        if (connection.RowCount("tbJeu") > 0) BlankMissingSkillFields(app, connection);
        // The page step changes the database (pruning, merges, totals): the site is behind it until published.
        MarkSiteBehind(app, true);
        shows.stamp = stamp.token;
        connection.FollowChangeStamp(shows.stamp, stamp.counter);
        const PageStepResult pages = MakePages(app, connection);
        if (const std::string now = StampFollowedToNow(connection); !now.empty()) shows.stamp = now;
        // Only a complete new page set replaces the published one.
        if (f.NoHTML.value != 0 || !pages.built) {
            if (!pages.built && !pages.empty) {
                WriteConsole(app, "Error running makestat");
                AppendWarning(app, "Error on MakeStat ");
            }
            WriteConsole(app, "Nothing published, the pages in the output folder are left as they are");
            return;
        }
        if (f.Output_Path.text.empty()) {
            ReportNoOutputFolder(app);
            return;
        }
        // The publishing reports what it could not publish; Re-run ends either way.
        (void)PublishPages(app, PublishOptions{.yieldAfterClearing = false, .fileListLines = false, .shows = shows});
    });
    connection.Close();
    EnableControls(app, true);
    RefreshDatabaseTab(app);   // the page step may have removed or merged players
    RefreshLocalLists(app);
    app.JobRunning = false;
}

} // namespace hm
