// Start-up and shut-down.
#include "app/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "app/compile.h"
#include "app/scheduler.h"
#include "app/wiring.h"
#include "base/console.h"
#include "base/core.h"
#include "base/dbwait.h"
#include "base/defaultconfigs.h"
#include "base/host.h"
#include "base/language.h"
#include "dbtab/dbmode.h"
#include "pages/awarddefs.h"
#include "settings/awardseditor.h"
#include "settings/logsource.h"
#include "settings/namelists.h"
#include "settings/profile.h"
#include "settings/profilesmenu.h"
#include "store/columns.h"
#include "store/schema.h"
#include "style/window.h"

namespace fs = std::filesystem;

namespace hm {

namespace {


// ---- Calls into parts of the program that other modules provide. Each is one place to replace. ----


// The Compile job: the handler bound to the Compile button (a test may bind its own).
void RunCompileJob(App& app) {
    if (app.frmMain.GoButton.Click) {
        app.frmMain.GoButton.Click();
        return;
    }
    GoButton_Click(app);
}

// ---- the splash window's start-up text ----

void ShowText(App& app, const std::string& text) {
    app.frmSplash.StartupInfo.setCaption(text);
    app.host.DoEvents();
}

void AddDot(App& app) { ShowText(app, app.frmSplash.StartupInfo.caption + "."); }

// Runs a step of the program through the job's error catch; a failed step also gives the program a non-zero
// exit status, in automatic mode or not.
bool Guarded(App& app, const std::string& what, const std::function<void()>& step) {
    if (RunJobStep(app, what, step)) return true;
    if (app.ExitStatus == 0) app.ExitStatus = 1;
    return false;
}

bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Why the program cannot write into its folder ("" when it can): everything it keeps lives there (the data
// folders, Console.txt and Warnings.txt, the lock of a Compile job). A folder that is missing is made.
std::string ProgramFolderProblem(const std::string& appPath) {
    std::error_code ec;
    fs::create_directories(appPath, ec);
    if (ec) return "Cannot create the program folder " + appPath + " : " + ec.message();
    if (access(appPath.c_str(), W_OK | X_OK) != 0)
        return "Cannot write into the program folder " + appPath + " : " + std::strerror(errno);
    const std::string console = appPath + "/Console.txt";
    if (Exists(console)) {
        const int fd = open(console.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return "Cannot write " + console + " : " + std::strerror(errno);
        close(fd);
    }
    return {};
}

} // namespace

// ---- command line ----

CommandLineSwitches ReadCommandLine(const std::string& commandLine) {
    CommandLineSwitches r;
    std::vector<std::string> pieces = Split(commandLine, "/");
    for (size_t i = 1; i < pieces.size(); ++i) {   // the piece before the first "/" is not a switch
        const std::string& piece = pieces[i];
        if (piece.empty()) continue;
        char c = piece[0];
        if (c == 'a' || c == 'A') {
            r.profileName = Trim(Mid(piece, 3));
            r.automatic = true;
        } else if (c == 'b' || c == 'B') {
            r.hide = true;
        }
    }
    if (pieces.size() > 1 && r.profileName.empty()) r.profileName = "Default";
    return r;
}

std::string CommandLineText(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

bool RunsWithoutWindows(const std::string& commandLine, const char* display, const char* waylandDisplay,
                        const char* qtPlatform) {
    auto set = [](const char* v) { return v && *v; };
    if (set(display) || set(waylandDisplay)) return false;
    if (set(qtPlatform) && std::string(qtPlatform) != "offscreen" && std::string(qtPlatform) != "minimal") return false;
    return ReadCommandLine(commandLine).automatic;
}

namespace {
// The host of a run without windows: boxes take the automatic answers (ShowMessage writes them to the console),
// yields have nothing to pump, waits are real.
class UnattendedHost final : public HeadlessHost {
public:
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};
} // namespace

int RunWithoutWindows(const char* argv0, const std::string& commandLine) {
    UnattendedHost host;
    App app(host, ResolveAppPath(argv0));
    WireHandlers(app);
    Main(app, commandLine);
    return host.quitRequested ? host.quitStatus : app.ExitStatus;
}

// ---- windows ----

void frmSplash_Form_Load(App& app) {
    app.frmSplash.lblVersion.setCaption("Version " + std::to_string(kVersionMajor) + "." +
                                        std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision));
}

void ShowSplash(App& app) {
    SplashForm& s = app.frmSplash;
    if (!s.loaded) {
        s.StartupInfo.setCaption("Starting");   // a window loads in its initial state
        s.setLoaded(true);
        frmSplash_Form_Load(app);
    }
    s.setVisible(true);
}

void UnloadSplash(App& app) {
    app.frmSplash.setVisible(false);
    app.frmSplash.setLoaded(false);
}

void frmSplash_Form_KeyPress(App& app) { UnloadSplash(app); }
void frmSplash_Frame1_Click(App& app) { UnloadSplash(app); }

// ---- steps of the load step ----

void CreateDataFolders(App& app) {
    for (const std::string& name : DataFolders()) {
        fs::path p = app.Folder(name.c_str());
        if (IsDir(p)) continue;
        std::error_code ec;
        fs::create_directories(p, ec);
        if (ec) ReportLine(app, "Unable to create the folder " + p.string() + " : " + ec.message());
    }
}

void MoveLegacyListFiles(App& app) {
    for (const auto& [from, to] : {std::pair{"weapon.cfg", "weapon.bak"}, std::pair{"location.cfg", "location.bak"}}) {
        fs::path src = fs::path(app.Folder("config")) / from;
        if (!Exists(src)) continue;
        fs::path dst = fs::path(app.Folder("config")) / to;
        std::error_code ec;
        CopyFileBytes(src, dst, true, ec);
        if (ec) {   // the old file stays where it is rather than being lost
            ReportLine(app, "Unable to copy " + src.string() + " to " + dst.string() + " : " + ec.message());
            continue;
        }
        fs::remove(src, ec);
    }
}

void ListLanguages(App& app) {
    MainForm& f = app.frmMain;
    f.CountFile.setPath(app.AppPath + "/language/");
    const std::vector<std::string> files = f.CountFile.items;
    for (const std::string& name : files) {
        if (LCase(Right(name, 3)) == "ini") f.ListeLanguage.addItem(ReplaceAll(name, ".ini", ""));
        AddDot(app);
    }
    app.host.DoEvents();
}

namespace {

void WriteMissingDefaultFiles(App& app) {
    using Writer = std::function<bool(App&)>;
    const std::pair<const char*, Writer> files[] = {
        {kMapsFile, [](App& a) { return WriteDefaultMaps(a); }},
        {kLocationsFile, [](App& a) { return WriteDefaultLocations(a); }},
        {kWeaponsFile, [](App& a) { return WriteDefaultWeapons(a); }},
        {kGameTypesFile, [](App& a) { return WriteDefaultGameTypes(a); }},
        {kObjectivesFile, [](App& a) { return WriteDefaultObjectives(a); }},
        {"AllAwards.cfg", [](App& a) { return WriteDefaultAwards(a); }},
        {kAdditionalSkillFile, [](App& a) { return WriteDefaultAdditionalSkill(a); }},
    };
    for (const auto& [name, write] : files) {
        fs::path p = fs::path(app.Folder("config")) / name;
        if (Exists(p)) continue;
        if (!write(app)) ReportLine(app, "Unable to write " + p.string());
    }
}

void LoadChosenLanguage(App& app) {
    MainForm& f = app.frmMain;
    if (f.ListeLanguage.Click) f.ListeLanguage.Click();
    else LoadLanguage(app, f.ListeLanguage.text);
}

} // namespace

void frmMain_Form_Load(App& app, const std::string& commandLine) {
    MainForm& f = app.frmMain;
    // 1. The window loaded again after its close sequence: the program ends.
    if (app.ExitRequested) {
        app.host.Quit(app.ExitStatus);
        return;
    }
    f.setLoaded(true);
    EnableControls(app, false);
    ShowText(app, "Starting");

    // Run flags. The window stays locked, but a close now takes the idle path.
    app.UiEnabled = true;
    app.DeleteTempDatabase = false;
    f.tag = "Default";
    app.AutomaticMode = false;
    app.ResidentMode = false;

    CommandLineSwitches sw = ReadCommandLine(commandLine);
    f.tag = sw.profileName;
    app.AutomaticMode = sw.automatic;
    app.ResidentMode = sw.hide;

    SetColumnNames(app.Crypt);

    ShowText(app, "Adding awards");
    for (int i = 1; i <= 75; ++i) f.AwardNumber.addItem(std::to_string(i));

    ShowText(app, "Loading configs.");
    int before = f.ListBan.count() + f.ListFilter.count();
    LoadNameLists(app);
    // A dot for each name read, put up at once: the lists are filled in one step each, and a label redrawn once
    // per name would make a long list take minutes. Past a full line of dots more would not show.
    constexpr int kMostNameDots = 200;
    const int names = std::min(f.ListBan.count() + f.ListFilter.count() - before, kMostNameDots);
    if (names > 0) ShowText(app, app.frmSplash.StartupInfo.caption + std::string(static_cast<size_t>(names), '.'));
    AddDot(app);

    CreateDataFolders(app);
    MoveLegacyListFiles(app);
    AddDot(app);

    // An unattended run of a profile that does not exist (a name misspelt on the command line) has nothing to do:
    // it says so and ends with status 1, writing nothing for that name (its header and footer files included).
    if (app.AutomaticMode && !IsRegularFile(ProfileFilePath(app, f.tag))) {
        ReportLine(app, "The profile " + f.tag + " does not exist : " + ProfileFilePath(app, f.tag) +
                            " is not there, so nothing is compiled");
        app.ExitStatus = 1;
    } else {
        LoadProfile(app, f.tag, true);
    }
    LoadStyleWindow(app);
    ChooseJetProvider(app);
    AddDot(app);

    // The logs of the folder shown that the profile's list names show ticked; the list itself stays as loaded.
    ShowLogListTicks(app);

    // Log source.
    if (f.LogToRemote.value) {
        f.Logconnect.setEnabled(true);
    } else {
        f.lbLocalLogFileDrv.setDrive(DriveOf(f.lbLocalLogFileDrv.drives(), f.lbLocalLogFileDir.path));
        f.Logconnect.setEnabled(false);
    }
    AddDot(app);

    // Output target. An empty local output path stays empty (it is refused by the job), rather than becoming the
    // root folder.
    if (f.OutStatToLocal.value) {
        f.lbOutToLocalDrv.setDrive(DriveOf(f.lbOutToLocalDrv.drives(), f.lbOutToLocalDir.path));
        if (!f.Output_Path.text.empty() && !EndsWith(f.Output_Path.text, "/")) f.Output_Path.setText(f.Output_Path.text + "/");
        f.Outconnect.setEnabled(false);
    } else {
        f.Output_Path.setText(f.RemoteOutputPath.text);
        if (!EndsWith(f.Output_Path.text, "/")) f.Output_Path.setText(f.Output_Path.text + "/");
        f.Outconnect.setEnabled(true);
    }

    WriteMissingDefaultFiles(app);
    AddDot(app);

    if (GetFiles(app.Folder("language"), "*.ini").size() <= 1) {
        ShowText(app, "loading old language files");
        LoadLanguage(app, "English");
        ShowText(app, "saving language files");
        SaveLanguage(app, "English");
    }

    f.tag = sw.profileName;
    LoadAwards(app);
    ShowProfileDatabase(app);
    RefreshProfilesMenu(app);
    ListLanguages(app);
    f.SSMainTab.setTab(0);

    ShowText(app, "Getting language stuff");
    LoadChosenLanguage(app);

    UnloadSplash(app);
    // What the window shows now is the profile as its file holds it: a pick of it in the menu undoes nothing yet.
    MarkProfileUnchanged(app);
    if (app.ResidentMode) frmMain_Form_Unload(app, false);
    EnableControls(app, true);
}

// ---- shut-down ----

int frmMain_Form_Unload(App& app, bool unloadMainWindow) {
    MainForm& f = app.frmMain;
    app.ExitRequested = true;
    bool quitConfirmed = false;
    if (!app.UiEnabled) {
        // Also in automatic mode; there the question goes to the console and the answer is No. A person closing
        // the window while a scheduled job runs is asked. Quitting cuts the job short: No is the button that Enter
        // presses.
        int answer = AskUser(app, "Exiting now will probably cause a crash\r\nDo you wish to quit?",
                             vbYesNo | vbDefaultButton2, kProgramTitle);
        if (answer == vbNo) return 1;
        quitConfirmed = true;
    }
    if (app.UiEnabled) {
        f.setVisible(false);
        ShowSplash(app);
        app.host.DoEvents();
        if (!app.AutomaticMode) {
            ShowText(app, "Saving to ini");
            // The texts in memory go back to the file they were read from, never into the file of a name that
            // was only typed into the language box.
            if (!f.tag.empty() && !app.lang.loadedName.empty()) SaveLanguage(app, app.lang.loadedName);
            SaveCurrentProfile(app);
        }
    }
    if (quitConfirmed) {
        // A job was running: the program ends at once, saving nothing. A wait for a database it was in says so.
        GiveUpDatabaseWait(app);
        app.host.Quit(app.ExitStatus != 0 ? app.ExitStatus : 1);
        return 0;
    }
    UnloadStyleWindow(app);
    UnloadSplash(app);
    if (unloadMainWindow) {
        f.setVisible(false);
        f.setLoaded(false);
        app.host.Quit(app.ExitStatus);
    }
    return 0;
}

void exit_Click(App& app) {
    frmMain_Form_Unload(app);
    UnloadStyleWindow(app);
}

// ---- entry point ----

bool Main(App& app, const std::string& commandLine) {
    app.ExitRequested = false;
    // A program that cannot keep its files says so where it was started, before any window, and ends.
    if (const std::string problem = ProgramFolderProblem(app.AppPath); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        app.ExitStatus = 1;
        return false;
    }
    ShowSplash(app);
    app.host.DoEvents();

    // What start-up writes into the two logs is kept: the first job starts them afresh and writes it again.
    app.programLogs.keepStartupLines = true;
    bool loadedWell = Guarded(app, "start-up", [&] { frmMain_Form_Load(app, commandLine); });
    app.programLogs.keepStartupLines = false;
    if (!app.frmMain.loaded) return false;   // the program ended during its start-up
    if (!loadedWell) {
        // What the load step left undone stays undone; the window is shown unlocked with the error on its console.
        UnloadSplash(app);
        EnableControls(app, true);
    }
    if (!app.ResidentMode) app.frmMain.setVisible(true);

    if (app.AutomaticMode) {
        // A start-up that found nothing to run (its profile missing) has set the status already.
        if (loadedWell && app.ExitStatus == 0) Guarded(app, "the Compile job", [&] { RunCompileJob(app); });
        frmMain_Form_Unload(app);
        return false;
    }
    return app.frmMain.loaded;
}

void WireStartupHandlers(App& app) {
    app.frmMain.exit.Click = [&app] { exit_Click(app); };
    app.frmSplash.Frame1.Click = [&app] { frmSplash_Frame1_Click(app); };
    app.frmMain.Timer1.Tick = [&app] { Timer1_Timer(app); };
}

} // namespace hm
