// The Compile job: the handler of the Compile button, also started by the scheduler and by an unattended run.
#include "app/compile.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/console.h"
#include "base/core.h"
#include "base/language.h"
#include "app/joblock.h"
#include "app/logacquire.h"
#include "app/pagesettings.h"
#include "app/publish.h"
#include "app/skillstep.h"
#include "app/startup.h"
#include "pages/frame.h"
#include "pages/makestat.h"
#include "remote/ftpbrowse.h"
#include "dbtab/createdb.h"
#include "store/changestamp.h"
#include "store/crosscheck.h"
#include "store/db.h"
#include "dbtab/dbmode.h"
#include "settings/logsource.h"
#include "store/dropfields.h"
#include "store/itemcolumns.h"
#include "store/schema.h"
#include "store/upgrade.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

void RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The two lines that begin the warnings log of a job.
void WriteWarningsHeader(App& app, Clock::time_point now) {
    AppendWarning(app, "Prog Version " + app.VersionLabel + " At " + GeneralDateText(ToLocal(now)));
    AppendWarning(app, "Supported by " + app.lang.LangSupportPeople);
}

// The temporary database of a job, unless it is to be kept; a failed job removes it too.
void RemoveTempDatabase(App& app) {
    if (!app.frmMain.optUseTempDb.value || !app.DeleteTempDatabase) return;
    const std::string temp = TempDatabasePath(app);
    std::error_code ec;
    if (fs::exists(temp, ec) && !fs::remove(temp, ec) && ec)
        ReportLine(app, "Unable to delete the temporary database " + temp + " : " + ec.message());
}

// The console's line for the pages of a site that is not up to date, made again.
const char* MadeAgainLine(SiteCheck check, bool local) {
    switch (check) {
        case SiteCheck::BehindSettings: return "The published pages are behind the settings, they are made again";
        case SiteCheck::SkillsNotComputed:
            return "The published pages rank by skills that no Compile computed for this database and these "
                   "settings, they are made again";
        case SiteCheck::PagesMissing:
            return local ? "The published pages are not all in the output folder, they are made again"
                         : "The published pages are not all on the FTP site, they are made again";
        case SiteCheck::PagesChanged:
            return local ? "The published pages in the output folder were changed, they are made again"
                         : "The published pages on the FTP site were changed, they are made again";
        default: return "The published pages are behind the database, they are made again";
    }
}

// What a job that counted nothing does with the pages.
enum class PagesStep { Make, LeaveAlone, Unchecked };

// Whether the job makes the skills and the pages: when this job counted something (a temporary database: found a
// log), or, with HTML output and a permanent database, when the site is not known to show what pages made now
// would show (`shows`): it is behind its database (`wasBehind`: its last page step or publishing failed or was cut
// short; `changedElsewhere`: a program that draws no change stamp changed the database), or its record is of
// another state of the database or of other settings, or of Re-run's pages over skills no Compile computed, or its
// pages are not there as they were published. Says why on the console when nothing was counted. An FTP site that
// cannot be listed is not made again (its upload would fail as well): Unchecked, said on the console and in the
// warnings.
PagesStep PagesToMake(App& app, bool counted, bool permanent, bool wasBehind, bool changedElsewhere,
                      const SiteRecord& shows) {
    if (counted) return PagesStep::Make;
    if (!permanent || app.frmMain.NoHTML.value != 0) return PagesStep::LeaveAlone;
    if (changedElsewhere && !wasBehind) {
        WriteConsole(app, "The database was changed by another program, the published pages are made again");
        return PagesStep::Make;
    }
    const SiteCheck check = wasBehind ? SiteCheck::BehindDatabase : CheckSite(app, shows);
    if (check == SiteCheck::Unchecked) {
        ReportLine(app, "The published pages on the FTP site could not be checked, nothing is published");
        return PagesStep::Unchecked;
    }
    WriteConsole(app, check == SiteCheck::UpToDate ? "Nothing new to count, the published pages are up to date"
                                                   : MadeAgainLine(check, app.frmMain.OutStatToLocal.value));
    return check == SiteCheck::UpToDate ? PagesStep::LeaveAlone : PagesStep::Make;
}

// The job from its start to its end. False at a failure that ends it (already reported); the caller closes the
// connection and unlocks.
bool RunCompile(App& app, Db& connection, Clock::time_point& start) {
    MainForm& f = app.frmMain;

    // 1. Start. The settings that shape the pages, as they are before any file of them is read: an edit made while
    // the job runs makes the next one make the pages again.
    const std::string pageSettings = f.optUseTempDb.value ? std::string() : PageSettingsFingerprint(app);
    app.MaxNameLen = 90;
    LoadLanguage(app, f.ListeLanguage.text);
    f.Outconnect.setCaption("Disconnect");
    ToggleOutputBrowse(app);
    f.Logconnect.setCaption("Disconnect");
    ToggleLogBrowse(app);
    start = app.host.Now();
    app.RunStartTime = start;
    ShowArchiveFolder(app);
    ChooseJetProvider(app);
    app.DeleteTempDatabase = f.KeepTemp.value != 1;
    RemoveFile(app.AppPath + "/Warnings.txt");
    WriteConsole(app, "Processing with " + app.VersionLabel);
    RemoveFile(app.AppPath + "/Console.txt");
    WarningsKeptOpen warnings(app);   // from here to the end of the job
    WriteWarningsHeader(app, app.host.Now());
    WriteStartupLinesAgain(app);

    // 2. The database.
    WriteConsole(app, "Checking database");
    Zero_Bar(app);
    if (f.optUseTempDb.value && !CreateDatabase(app, TempDatabasePath(app), true)) return false;

    // 3. Its format.
    if (f.Datapath.text.empty() || !DatabaseChosen(app)) {
        ReportNoDatabaseChosen(app);
        return false;
    }
    // A permanent database another program holds, or that cannot be opened now, is not the wrong one: the job
    // ends and the next one tries again, in the same database.
    const FormatCheck format = CheckSharedDatabaseFormat(app, f.Datapath.text, kSharedDatabaseWaitSeconds);
    if (format.format == DatabaseFormat::Unavailable) {
        ReportLine(app, "The database " + f.Datapath.text + " cannot be used now, " + format.why +
                            " : the job ends, the next job tries again");
        return false;
    }
    if (format.format != DatabaseFormat::Ok) {
        ShowMessage(app,
                    "Sorry I was unable to convert the database to the new version\r\n"
                    "You'll have to use the temp database",
                    vbOKOnly, "");
        f.optUsePermDb.setValue(false);
        f.optUseTempDb.setValue(true);
        optUseTempDb_Click(app);
        return false;
    }

    // 4. The columns added by later versions.
    Zero_Bar(app);
    WriteConsole(app, "Checking database : OK");
    for (const char* column : {"Sacrifice", "Score"}) {
        if (!AddTbJeuField(app, f.Datapath.text, column)) {
            ShowMessage(app, std::string("Sorry failure updating tbJeu.") + column, vbOKOnly, "");
            return false;
        }
    }

    // 5, 6. The job's connection; the player tables brought in line in permanent mode.
    connection.Open(f.Datapath.text);
    connection.UseJobCache();
    // The temporary database is made anew by every job and removed after it: its commits need not wait for the
    // disk. A permanent one keeps every sync.
    if (f.optUseTempDb.value) connection.SkipSyncs();
    // A permanent database may be shared by another program folder: its job's units of work (a log's passes, the
    // skill step ...) hold the write lock while they run, and this job waits for each rather than fail.
    else connection.SetBusyTimeout(kSharedDatabaseWaitSeconds * 1000);
    Zero_Bar(app);
    if (!f.optUseTempDb.value) CrossCheckPlayerTables(app, connection);

    // 7. Checks.
    WriteConsole(app, "Checking .cfg files");
    if (f.optUsePermDb.value && !IsRegularFile(f.Datapath.text)) {
        WriteConsole(app, "Invalid database name");
        return false;
    }
    if (f.AllLogFiles.text.empty()) {
        WriteConsole(app, "Invalid log file");
        ReportWhatToDo(app, kNoLogChosen, std::string("Invalid log file\r\n") + kNoLogChosen, "");
        return false;
    }
    if (f.Output_Path.text.empty()) {
        ReportNoOutputFolder(app);
        return false;
    }
    // Publishing by FTP needs its server: said before a log is read or deleted, not after the pages are made.
    if (f.OutStatToRemote.value && !FtpServerIsSet(app, FtpSiteRole::Pages)) return false;
    if (f.OutStatToLocal.value && !IsSafeOutputFolder(app, f.Output_Path.text)) {
        ReportUnsafeOutputFolder(app, f.Output_Path.text);
        return false;
    }
    // A publishing cut short by a kill or a power cut is finished (or, cut short before its set was whole, undone)
    // before anything else, so that the site is whole again even when this job publishes nothing.
    if (f.OutStatToLocal.value) FinishInterruptedPublishing(app, f.Output_Path.text);
    WriteConsole(app, "Checking .cfg files : OK");
    Zero_Bar(app);

    // 8, 9. The logs. A permanent database's site is marked behind it before the database can change, and stays
    // so until a page set made after the change is published.
    const bool permanent = !f.optUseTempDb.value;
    const bool wasBehind = permanent && SiteIsBehind(app);
    if (permanent && !wasBehind) MarkSiteBehind(app, true);
    const std::string stampBefore = permanent ? ReadChangeStamp(connection) : std::string();
    const LogFilesResult logs = ProcessLogFiles(app, connection, LogEntries(f.AllLogFiles.text));
    if (!logs.ok) {
        Zero_Bar(app);
        return false;
    }
    const long found = logs.found;

    // 10 - 14. Skills and pages: for what the logs added, or, without it, for a site behind its database or its
    // settings. Leftovers in temp are never published.
    Zero_Bar(app);
    if (found == 0) WriteConsole(app, "0 files found to process");
    // What pages made now would show: the database as it is before the skill step (a change by another program
    // folder after this point makes the next run make the pages again) and the settings.
    SiteRecord shows;
    StampReading stamp;
    if (permanent) {
        stamp = ReadStamp(connection);
        shows = {stamp.token, pageSettings};
    }
    connection.FollowChangeStamp(shows.stamp, stamp.counter);
    const bool counted = permanent && !shows.stamp.empty() ? shows.stamp != stampBefore : found > 0;
    const PagesStep step = PagesToMake(app, counted, permanent, wasBehind, stamp.changedElsewhere, shows);
    const bool makePages = step == PagesStep::Make;
    if (permanent && !wasBehind && !makePages) MarkSiteBehind(app, false);   // nothing changed
    bool pagesMade = false;
    if (makePages) {
        // The lists are loaded, and their count columns added, by the passes; when every log was counted before
        // (or none was found and the pages are made again), the skill step and the pages need them all the same,
        // as the run that counted them had them.
        if (!logs.listsLoaded) UpdateDatabaseFields(app, connection);
        WriteSkills(app, connection);
        DropUnusedFields(app, connection);
        if (const PageStepResult pages = MakePages(app, connection); !pages.built) {
            if (!pages.empty) {
                WriteConsole(app, "Error running makestat");
                AppendWarning(app, "Error on MakeStat ");
                Zero_Bar(app);
                DeleteLogsOncePublished(app, logs.afterPublishing, false);
                return false;
            }
            WriteConsole(app, "0 players found in database");
            const std::string page = BuildPageHeader(ReadPageOptions(app)) + "\r\n" + app.lang.LangEmptyIndex + "\r\n";
            if (!WriteFileAtomic(app.Folder("temp") + "/index.html", page))
                throw std::runtime_error("Unable to write " + app.Folder("temp") + "/index.html");
        }
        pagesMade = true;
        Zero_Bar(app);
        // The pages show the database as this job's own changes since (unused columns, pruning, merges, all made
        // before the pages were read) left it, when no other program's change came in between.
        if (const std::string now = StampFollowedToNow(connection); !now.empty()) shows.stamp = now;
    }

    // 15. The database is closed.
    WriteConsole(app, "Flushing database");
    connection.Close();
    WriteConsole(app, "Flushing database : OK");

    // 16, 17. Publishing: only the page set this job made. The deletions that waited for it follow. A site that
    // could not be checked is not published to: the job fails.
    const bool published = step != PagesStep::Unchecked &&
                           (!pagesMade || f.NoHTML.value != 0 || PublishPages(app, PublishOptions{.shows = shows}));
    DeleteLogsOncePublished(app, logs.afterPublishing, published);

    // 18. The temporary database.
    RemoveTempDatabase(app);

    // 19. Total time.
    WriteConsole(app, "Total Time : " + ElapsedTimeText(start, app.host.Now()));
    return published;
}

} // namespace

PageStepResult MakePages(App& app, Db& connection) {
    for (int attempt = 1;; ++attempt) {
        ClearTempPages(app);
        const long long schema = connection.QueryInt("PRAGMA schema_version");
        try {
            return MakeStat(app, connection);
        } catch (const DbError& e) {
            if (attempt >= kPageStepTries || connection.QueryInt("PRAGMA schema_version") == schema) throw;
            WriteConsole(app, "The tables of the database were changed by another program while the pages were made (" +
                                  e.Description() + ") : they are made again");
        }
    }
}

void NoteJobFailure(App& app) {
    if (app.AutomaticMode && app.ExitStatus == 0) app.ExitStatus = 1;
}

bool RunJobStep(App& app, const std::string& job, const std::function<void()>& body) {
    std::string error;
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    ReportLine(app, "Error during " + job + " : " + error);
    NoteJobFailure(app);
    return false;
}

void GoButton_Click(App& app) {
    if (app.JobRunning) return;   // the lock keeps a second job from starting; this guards a direct call
    if (app.CleaningDatabase) {   // "Clean db" runs unlocked; a job beside it would write under its feet
        WriteConsole(app, "Compile : please wait, the players are being cleaned");
        return;
    }
    app.JobRunning = true;
    EnableControls(app, false);
    DatabaseWaitScope waits(app, "the Compile job");
    Db connection;
    Clock::time_point start = app.host.Now();
    bool ok = false;
    JobLock lock;   // held to the end of the job
    const bool started = AcquireForJob(app, lock, "Compile");
    if (started) (void)RunJobStep(app, "the Compile job", [&] { ok = RunCompile(app, connection, start); });
    if (!ok) NoteJobFailure(app);
    connection.Close();
    // A job that did not start has no temporary database of its own: the one there is the running job's.
    if (!ok && started) RemoveTempDatabase(app);
    EnableControls(app, true);
    RefreshDatabaseTab(app);   // the counts grew; Compile stays offered only while a database is chosen
    RefreshLocalLists(app);    // logs deleted or added, the output folder's folders as the job left them
    app.JobRunning = false;
}

void WireCompileHandlers(App& app) {
    app.frmMain.GoButton.Click = [&app] { GoButton_Click(app); };
    app.frmMain.ReRun.Click = [&app] { ReRun_Click(app); };
}

} // namespace hm
