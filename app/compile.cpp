// The Compile job: the handler of the Compile button, also started by the scheduler and by an unattended run.
#include "app/compile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/flushbehind.h"
#include "base/language.h"
#include "app/joblock.h"
#include "app/logacquire.h"
#include "app/skillstep.h"
#include "app/startup.h"
#include "pages/frame.h"
#include "pages/makestat.h"
#include "remote/ftpbrowse.h"
#include "remote/ftpupload.h"
#include "dbtab/createdb.h"
#include "store/crosscheck.h"
#include "store/db.h"
#include "dbtab/dbmode.h"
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

// Pages a publishing left in temp (it failed or was interrupted): the next run publishes them even without logs.
bool PagesLeftInTemp(const App& app) { return GetFiles(app.Folder("temp") + "/", "*.html").size() > 1; }

// A folder in the comparable form: absolute, links resolved as far as the folder exists, no trailing "/".
fs::path Comparable(const std::string& folder) {
    std::error_code ec;
    const fs::path abs = fs::absolute(folder, ec);
    fs::path p = fs::weakly_canonical(abs, ec);
    if (ec) p = abs.lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

bool IsInside(const fs::path& p, const fs::path& folder) {
    auto [f, q] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return f == folder.end();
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

// The job from its start to its end. False at a failure that ends it (already reported); the caller closes the
// connection and unlocks.
bool RunCompile(App& app, Db& connection, Clock::time_point& start) {
    MainForm& f = app.frmMain;

    // 1. Start.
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

    // 2. The database.
    WriteConsole(app, "Checking database");
    Zero_Bar(app);
    if (f.optUseTempDb.value && !CreateDatabase(app, TempDatabasePath(app), true)) return false;

    // 3. Its format.
    if (f.Datapath.text.empty()) {
        ShowMessage(app, "Empty database name", vbOKOnly, "");
        WriteConsole(app, "Checking database : FAILED, no database chosen");
        return false;
    }
    if (!CheckDatabaseFormat(app, f.Datapath.text)) {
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
        return false;
    }
    if (f.Output_Path.text.empty()) {
        WriteConsole(app, "Invalid output path");
        return false;
    }
    if (f.OutStatToLocal.value && !IsSafeOutputFolder(app, f.Output_Path.text)) {
        WriteConsole(app, "Invalid output path");
        AppendWarning(app, "The output folder may not be a file system root or a folder of the program: " +
                               f.Output_Path.text);
        return false;
    }
    // Pages a publishing left staged when it was cut short go back to temp, where this job finds them.
    if (f.OutStatToLocal.value) RecoverStagedPages(app, f.Output_Path.text);
    WriteConsole(app, "Checking .cfg files : OK");
    Zero_Bar(app);

    // 8, 9. The logs.
    const LogFilesResult logs = ProcessLogFiles(app, connection, LogEntries(f.AllLogFiles.text));
    if (!logs.ok) {
        Zero_Bar(app);
        return false;
    }
    const long found = logs.found;

    // 10 - 14. Skills and pages.
    Zero_Bar(app);
    if (found == 0) {
        WriteConsole(app, "0 files found to process");
    } else {
        // The lists are loaded, and their count columns added, by the passes; when every log was counted before,
        // the skill step and the pages need them all the same, as the run that counted them had them.
        if (!logs.listsLoaded) UpdateDatabaseFields(app, connection);
        WriteSkills(app, connection);
        DropUnusedFields(app, connection);
        if (const PageStepResult pages = MakeStat(app, connection); !pages.built) {
            if (!pages.empty) {
                WriteConsole(app, "Error running makestat");
                AppendWarning(app, "Error on MakeStat ");
                Zero_Bar(app);
                return false;
            }
            WriteConsole(app, "0 players found in database");
            const std::string page = BuildPageHeader(ReadPageOptions(app)) + "\r\n" + app.lang.LangEmptyIndex + "\r\n";
            if (!WriteFileAtomic(app.Folder("temp") + "/index.html", page))
                throw std::runtime_error("Unable to write " + app.Folder("temp") + "/index.html");
        }
        Zero_Bar(app);
    }

    // 15. The database is closed.
    WriteConsole(app, "Flushing database");
    connection.Close();
    WriteConsole(app, "Flushing database : OK");

    // 16, 17. Publishing.
    bool published = true;
    if ((found > 0 || PagesLeftInTemp(app)) && f.NoHTML.value == 0)
        published = f.OutStatToLocal.value ? PublishToOutputFolder(app) : UploadStatFiles(app);

    // 18. The temporary database.
    RemoveTempDatabase(app);

    // 19. Total time.
    WriteConsole(app, "Total Time : " + ElapsedTimeText(start, app.host.Now()));
    return published;
}

} // namespace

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
    Db connection;
    Clock::time_point start = app.host.Now();
    bool ok = false;
    JobLock lock;   // held to the end of the job
    std::string lockError;
    if (!lock.Acquire(app, kJobLockWaitSeconds, lockError))
        WriteConsole(app, "Compile not started after waiting " + std::to_string(kJobLockWaitSeconds) + " s : " +
                              lockError);
    else (void)RunJobStep(app, "the Compile job", [&] { ok = RunCompile(app, connection, start); });   // else false
    if (!ok) NoteJobFailure(app);
    connection.Close();
    if (!ok) RemoveTempDatabase(app);
    EnableControls(app, true);
    RefreshDatabaseTab(app);   // the counts grew; Compile stays offered only while a database is chosen
    app.JobRunning = false;
}

bool IsSafeOutputFolder(const App& app, const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return false;   // a relative folder would be the working folder
    const fs::path p = Comparable(folder);
    if (p == p.root_path()) return false;
    if (p == Comparable(app.AppPath)) return false;
    for (const std::string& name : DataFolders())
        if (IsInside(p, Comparable(app.Folder(name.c_str())))) return false;
    return true;
}

bool PublishToOutputFolder(App& app) { return PublishToOutputFolder(app, PublishOptions{}); }

std::string StagingFolder(const std::string& out) { return out + ".publishing/"; }

namespace {

// A page on its way from temp to the live site: moved into the staging folder by a rename where temp and the
// output share a file system (the page is written once), copied where they do not (temp then keeps its copy
// until the page is live).
struct StagedPage {
    std::string name;
    bool copied = false;
};

// Moves a file by a rename, or by a copy (replacing a file of that name) where the two folders lie on different
// file systems; true when it was copied (the source is then still there).
bool MoveOrCopy(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return false;
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return true;
}

// Puts a staged page back where publishing found it: a moved page returns to temp, a copy is dropped.
void UnstagePage(const std::string& temp, const std::string& stage, const StagedPage& page) {
    std::error_code ec;
    if (page.copied) fs::remove(stage + page.name, ec);
    else fs::rename(stage + page.name, temp + page.name, ec);
}

// Moves temp as a whole to the staging folder (one rename where there would be one per page) and makes temp anew,
// where temp is a folder of its own that holds the pages to publish and nothing else, and lies on the output's
// file system. False, with nothing changed, where it cannot: then the pages go one by one.
bool StageTempFolder(const std::string& temp, const std::string& stage, const std::vector<std::string>& names) {
    const std::string from = temp.substr(0, temp.size() - 1), to = stage.substr(0, stage.size() - 1);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(from, ec))) return false;
    size_t entries = 0;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc) || it->is_symlink(typeEc)) return false;   // a folder or link stays
        ++entries;
    }
    if (ec || entries + 1 != names.size()) return false;
    fs::rename(from, to, ec);
    if (ec) return false;
    if (fs::create_directory(from, to, ec) && !ec) return true;
    fs::rename(to, from, ec);   // temp could not be made anew: the pages go back
    return false;
}

// Moves (or copies) every page of temp into the staging folder and flushes it. Empty (each failure reported) when
// a page could not be staged: then nothing is published and every page is back in temp.
std::optional<std::vector<StagedPage>> StagePages(App& app, const std::string& temp, const std::string& stage,
                                                  const std::string& out, const std::vector<std::string>& names) {
    std::error_code ec;
    fs::create_directories(stage, ec);
    std::vector<StagedPage> staged;
    staged.reserve(names.size());
    bool ok = true;
    if (StageTempFolder(temp, stage, names)) {
        for (size_t i = 1; i < names.size(); ++i) {
            IncBar(app);
            staged.push_back(StagedPage{names[i]});
        }
    }
    for (size_t i = staged.size() + 1; i < names.size() && ok; ++i) {
        IncBar(app);
        StagedPage page{names[i]};
        page.copied = MoveOrCopy(temp + page.name, stage + page.name, ec);
        if (ec) {
            ok = false;
            ReportLine(app, "Unable to copy " + page.name + " to " + out + " : " + ec.message());
            continue;
        }
        staged.push_back(std::move(page));
    }
    if (ok && !SyncFileSystem(stage)) {
        ReportLine(app, "Unable to flush the pages staged in " + stage + " : " + std::strerror(errno));
        ok = false;
    }
    if (ok) return staged;
    for (const StagedPage& page : staged) UnstagePage(temp, stage, page);
    return std::nullopt;
}

} // namespace

void RecoverStagedPages(App& app, const std::string& outputFolder) {
    const std::string out = EndsWith(outputFolder, "/") ? outputFolder : outputFolder + "/";
    const std::string stage = StagingFolder(out);
    std::error_code ec;
    if (!fs::is_directory(stage, ec)) return;
    const std::string temp = app.Folder("temp") + "/";
    const std::vector<std::string> names = GetFiles(stage, "*.*");
    for (size_t i = 1; i < names.size(); ++i) {
        if (fs::exists(temp + names[i], ec)) continue;   // temp's own copy of the page is kept
        MoveOrCopy(stage + names[i], temp + names[i], ec);
        if (ec) {
            ReportLine(app, "Unable to move the staged page " + stage + names[i] + " back to " + temp + " : " +
                                ec.message());
            return;   // the staging folder is kept, with what it still holds
        }
    }
    fs::remove_all(stage, ec);
}

namespace {

// The files of temp to publish (GetFiles' form: entry 0 unused). The unfinished writes a killed run left there are
// removed rather than published.
std::vector<std::string> FinishedFiles(const std::string& temp) {
    std::vector<std::string> names = GetFiles(temp, "*.*");
    const auto unfinished = [&temp](const std::string& name) {
        if (!EndsWith(name, kUnfinishedWriteSuffix)) return false;
        RemoveFile(temp + name);
        return true;
    };
    if (names.size() > 1) names.erase(std::remove_if(names.begin() + 1, names.end(), unfinished), names.end());
    return names;
}

// Removes the pages of the output folder that this publishing did not produce (files only).
void RemoveStalePages(const std::string& out, const std::vector<std::string>& produced) {
    std::unordered_set<std::string> keep(produced.begin() + 1, produced.end());
    const std::vector<std::string> pages = GetFiles(out, "*.html");
    for (size_t i = 1; i < pages.size(); ++i)
        if (!keep.count(pages[i])) RemoveFile(out + pages[i]);
}

} // namespace

bool PublishToOutputFolder(App& app, const PublishOptions& options) {
    MainForm& f = app.frmMain;
    WriteConsole(app, "Clearing output folder");
    if (!EndsWith(f.Output_Path.text, "/")) f.Output_Path.setText(f.Output_Path.text + "/");
    const std::string out = f.Output_Path.text;
    if (!IsSafeOutputFolder(app, out)) {
        WriteConsole(app, "Invalid output path");
        AppendWarning(app, "The output folder may not be a file system root or a folder of the program: " + out);
        return false;
    }
    // The old pages stay live until the new ones replace them; those no longer produced go at the end.
    WriteConsole(app, "Clearing output folder : OK");
    if (options.yieldAfterClearing) app.host.DoEvents();

    const std::string temp = app.Folder("temp") + "/";
    if (options.fileListLines) WriteConsole(app, "Getting file list");
    const std::vector<std::string> names = FinishedFiles(temp);
    if (options.fileListLines) WriteConsole(app, "Getting file list : OK");

    // Every page is first copied whole onto the output's own file system, then renamed over its live name, so a
    // reader, a kill or a full disk never meets a half-written page or a half site.
    WriteConsole(app, "Moving files");
    SetBarMax(app, static_cast<long>(names.size()) - 1);
    const std::string stage = StagingFolder(out);
    long failed = 0;
    const std::optional<std::vector<StagedPage>> staged = StagePages(app, temp, stage, out, names);
    if (!staged) {
        failed = static_cast<long>(names.size()) - 1;
    } else {
        for (const StagedPage& page : *staged) {
            std::error_code ec;
            fs::rename(stage + page.name, out + page.name, ec);
            if (ec) {
                // The page goes back to temp, where the next publishing finds it.
                ++failed;
                ReportLine(app, "Unable to copy " + page.name + " to " + out + " : " + ec.message());
                UnstagePage(temp, stage, page);
                continue;
            }
            if (page.copied) RemoveFile(temp + page.name);
        }
        RemoveStalePages(out, names);
        (void)SyncFileSystem(out);   // the renames; a failure here leaves each page whole, old or new
    }
    std::error_code ec;
    fs::remove_all(stage, ec);
    if (failed > 0) {
        ReportLine(app, "Moving files : FAILED, " + std::to_string(failed) + " file(s) left in " + temp);
        Zero_Bar(app);
        return false;
    }
    WriteConsole(app, "Moving files : OK");
    Zero_Bar(app);
    WriteConsole(app, "Processing finished.");
    return true;
}

void WireCompileHandlers(App& app) {
    app.frmMain.GoButton.Click = [&app] { GoButton_Click(app); };
    app.frmMain.ReRun.Click = [&app] { ReRun_Click(app); };
}

} // namespace hm
