// Start-up and shut-down: the entry point, the main window's load step behind the splash window, the command line,
// the data folders, the close sequence, File > Exit and the splash window's own handlers.
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;

// The program's version.
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 239;

// The data folders, created by start-up in this order.
inline const std::vector<std::string>& DataFolders() {
    static const std::vector<std::string> folders{"language", "archive", "temp", "database", "config", "profiles"};
    return folders;
}

// What the command line asks for.
struct CommandLineSwitches {
    std::string profileName = "Default";
    bool automatic = false;   // switch a: one unattended Compile, then the end
    bool hide = false;        // switch b: hidden after loading, resident with the scheduler
};

// Reads the command line (its text after the program's name): switches separated by "/", each judged by its first
// letter in either case; "a" names the profile from the piece's third character on, trimmed; "b" hides.
CommandLineSwitches ReadCommandLine(const std::string& commandLine);
// The command line's text after the program's name, as one line (the arguments joined by blanks).
std::string CommandLineText(int argc, char** argv);

// True when the program runs without any window: an unattended run (switch a) on a host without a display
// (neither DISPLAY nor WAYLAND_DISPLAY set, and no Qt platform that draws, i.e. none or "offscreen"/"minimal").
// Such a run creates no widgets and needs no window system at all.
bool RunsWithoutWindows(const std::string& commandLine, const char* display, const char* waylandDisplay,
                        const char* qtPlatform);
// Such a run: the whole program on a host without any window system (boxes take their automatic answers, which
// the console shows). Returns the exit status.
int RunWithoutWindows(const char* argv0, const std::string& commandLine);

// The entry point. Shows the splash window, loads and shows the main window and, with the switch a, runs one
// Compile job (none when the profile named does not exist: status 1) and closes the main window. Returns true while the program waits for window events; false once it
// has ended (the status is app.ExitStatus).
bool Main(App& app, const std::string& commandLine);

// The main window's load step: the whole start-up, each step named on the splash window.
void frmMain_Form_Load(App& app, const std::string& commandLine);

// The close sequence of the main window. Returns Cancel: 1 when the user chose to keep the program running.
// unloadMainWindow is false when the switch b runs it directly: the main window stays loaded, hidden.
int frmMain_Form_Unload(App& app, bool unloadMainWindow = true);

// File > Exit: closes the main window (close sequence), then unloads the style window in any case.
void exit_Click(App& app);

// The splash window: its load step, and a key press or a click on its frame unloads it.
void frmSplash_Form_Load(App& app);
void frmSplash_Form_KeyPress(App& app);
void frmSplash_Frame1_Click(App& app);
void ShowSplash(App& app);
void UnloadSplash(App& app);

// Steps of the load step that tests reach on their own.
void CreateDataFolders(App& app);
void MoveLegacyListFiles(App& app);
void ListLanguages(App& app);

// Binds the handlers of this module (File > Exit, the splash window).
void WireStartupHandlers(App& app);

} // namespace hm
