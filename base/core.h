// The program-wide context. One App holds what the program shares between its parts: run flags, AppPath, the
// column-name constants, the configuration lists, the language texts, the provider text and the three windows.
// Subsystems are free functions that take the App they work on; nothing else is global, so a test can build as
// many Apps as it needs, each over its own folder.
#pragma once
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/columnnames.h"
#include "base/configlists.h"
#include "base/forms.h"
#include "base/host.h"
#include "base/language.h"
#include "base/textutil.h"

namespace hm {

inline constexpr int kSchedulerSlots = 6;

// The program's two logs, Console.txt and Warnings.txt: the lines start-up wrote, kept while it runs (the first job
// starts both files afresh, then writes them again), and whether a file failed at its last line (each line it
// could not take went to standard error).
struct ProgramLogs {
    bool keepStartupLines = false;
    std::vector<std::string> startupConsole, startupWarnings;
    bool consoleFailed = false, warningsFailed = false;
};

// The minute in which each slot last started a job, so that a slot runs once in its minute even when the job ends
// within it (a second run would add logs that are still in place to a permanent database again).
// A slot that falls while the window is busy (a box open, "Clean db" or a job under way) is held, with its minute
// and why, and runs as soon as the window is free again.
struct SchedulerState {
    std::array<long long, kSchedulerSlots> lastRunMinute;
    std::array<long long, kSchedulerSlots> heldMinute;   // -1: not held
    std::string heldBecause;
    SchedulerState() {
        lastRunMinute.fill(-1);
        heldMinute.fill(-1);
    }
};

struct App {
    explicit App(Host& h, std::string appPath);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Host& host;
    std::string AppPath;                 // the program folder, no trailing "/"

    // Run flags
    bool AutomaticMode = false;          // switch a: one unattended Compile, then the end
    bool ResidentMode = false;           // switch b: hidden, scheduler running
    bool UiEnabled = true;
    bool ExitRequested = false;
    bool DeleteTempDatabase = false;
    bool JobRunning = false;             // a Compile or Re-run is under way (the scheduler never overlaps one)
    bool CleaningDatabase = false;       // "Clean db" is under way (it runs with the window unlocked)
    bool ScheduledJob = false;           // the job under way was started by the scheduler: nobody waits at the boxes
    std::chrono::system_clock::time_point RunStartTime{};  // zero before the first job
    int ExitStatus = 0;                  // status of an unattended run: non-zero when its job failed

    // Database
    int JetVersion = 4;
    std::string JetProvider;             // provider text chosen from JetVersion
    int MaxNameLen = 90;                 // width of a stored player key
    ColumnNames Crypt;                   // the column-name constants

    // Lists and texts
    ConfigLists lists;
    LanguageTexts lang;
    std::string VersionLabel;            // BuildProfileLabel
    // The current profile's page header and footer files (set by the profile load) and the page background
    // picture's base name (the profile key BackDropFile; the style editor changes it).
    std::string HeaderFile, FooterFile, BackDropFile;
    // The link bar every statistics page prints after its header; set by the objective pages writer.
    std::string NavigationBar;

    // The minute each scheduler slot last started a job.
    SchedulerState scheduler;

    // Console.txt and Warnings.txt.
    ProgramLogs programLogs;

    // FTP: the two browse sessions of the main window (kept by remote/, open between clicks), the time-out in
    // seconds of every FTP connection and server reply, and the seconds in which a transfer must move 1 KB.
    std::shared_ptr<void> ftpBrowseSessions;
    int FtpTimeoutSeconds = 30;
    int FtpStallSeconds = 60;

    // Windows
    MainForm frmMain;
    SplashForm frmSplash;
    StyleForm Style;

    // Data folders under AppPath.
    std::string Folder(const char* name) const { return AppPath + "/" + name; }
    std::string ProfileName() const { return frmMain.tag; }
};

// Sets a run flag of the App (CleaningDatabase, ScheduledJob ...) for as long as it lives; cleared whatever happens.
class RunFlag {
public:
    explicit RunFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunFlag() { flag_ = false; }
    RunFlag(const RunFlag&) = delete;
    RunFlag& operator=(const RunFlag&) = delete;

private:
    bool& flag_;
};

// The program's folder: HOLLOWMERE_HOME when set, else the folder of the executable.
std::string ResolveAppPath(const char* argv0);
// The folder of the running executable (links resolved; argv0 made absolute where the system cannot say).
std::string ExecutableFolder(const char* argv0);

} // namespace hm
