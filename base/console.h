// The console and warnings logs, the message operation, the window lock, the archive-folder label, the progress
// bar with the elapsed-time label, and the two file-system helpers of the main window.
#pragma once
#include <string>
#include <vector>

#include "base/host.h"

namespace hm {

struct App;

// The title of the program's own message boxes.
inline constexpr const char* kProgramTitle = "Hollowmere";

// Appends one line to Console.txt and to the console box Consol (bounded), and refreshes TimeTaken. A line that
// Console.txt cannot take goes to standard error (after one line saying why).
void WriteConsole(App& app, const std::string& text);
// Appends one line to Warnings.txt; a line it cannot take goes to standard error, as for the console.
void AppendWarning(App& app, const std::string& text);
// The lines that start-up wrote into Console.txt and Warnings.txt (kept while app.programLogs says so), written
// into the two files again and then forgotten; the console box already shows them. A job that starts both files
// afresh calls it, so that what start-up said stays in them.
void WriteStartupLinesAgain(App& app);
// While it lives (a job), Warnings.txt of the program folder stays open once its first line is written: a job
// that warns about many lines does not open and close the file for each one. The bytes are the same, each line
// is handed to the system as it is written. Scopes nest; the outermost closes the file.
class WarningsKeptOpen {
public:
    explicit WarningsKeptOpen(App& app);
    ~WarningsKeptOpen();
    WarningsKeptOpen(const WarningsKeptOpen&) = delete;
    WarningsKeptOpen& operator=(const WarningsKeptOpen&) = delete;
};
// The same line to the console and to Warnings.txt: how a job reports a failure it goes on after.
void ReportLine(App& app, const std::string& line);
// What an operation without a window has for the user: the prompt and title of an OK-only message box. An empty
// prompt is nothing to show.
struct Notice {
    std::string prompt;
    std::string title;
    bool empty() const { return prompt.empty(); }
};

// True while nobody waits at the program's boxes: an unattended run (/a), a job the scheduler started, or work
// whose wait for a database the admin stopped (it ends without a box that waits for a click).
bool RunsUnattended(const App& app);
// A message box; while the program runs unattended (RunsUnattended) a console line "prompt buttons title"
// instead, answering vbNo.
int ShowMessage(App& app, const std::string& prompt, int buttons, const std::string& title);
// A message box that the user's own action raised (closing the window): shown also while a scheduled job runs; in
// automatic mode a console line as ShowMessage writes it, answering vbNo.
int AskUser(App& app, const std::string& prompt, int buttons, const std::string& title);
// Something the user must set before a job or an action can run: the line (what is missing and where to set it)
// goes to the console and the warnings log, and a person who started it also gets it in an OK box (prompt, or the
// line itself when prompt is empty). An unattended run or a scheduled job only writes the line, never waits.
void ReportWhatToDo(App& app, const std::string& line, const std::string& prompt = "", const std::string& title = "");
// Shows a notice as an OK-only message box (nothing for an empty one).
void ShowNotice(App& app, const Notice& notice);
// Whether a Compile has a database to work on: in temporary mode it makes its own; in permanent mode one must be
// chosen (Datapath names a file).
bool DatabaseChosen(const App& app);
// Locks (false) or unlocks (true) the main window's job controls, the Profiles menu and the three path boxes
// (database, log files, output folder): a job runs to its end on the settings it started with. Unlocking leaves
// Compile disabled while no database is chosen.
void EnableControls(App& app, bool enabled);
// The local and remote log frames and output frames: while the window is unlocked, the frame of the log source and
// the frame of the destination chosen are usable and the other two are not; while it is locked, none is.
void EnableSourceFrames(App& app);
// Offers Compile (on) or takes it away: it is offered only while the window is unlocked, so that nothing run
// during a job (a database read, a mode handler) offers a second one.
void OfferCompile(App& app, bool on);
// Refreshes the archive-folder label ProfileDirDisplay.
void ShowArchiveFolder(App& app);

// The elapsed-time text since RunStartTime ("nn:ss", from 60 minute boundaries "hh:nn:ss"); before any job
// (RunStartTime zero) the time of day "hh:nn:ss".
std::string ElapsedTimeText(Clock::time_point start, Clock::time_point now);
// Puts the elapsed-time text into TimeTaken.
void RefreshTimeTaken(App& app);

// Progress bar of the main window.
void SetBarMax(App& app, long max);
void Set_Bar(App& app, long NewValue);
void Zero_Bar(App& app);
void IncBar(App& app);

// Names of the files (never folders) in a folder that match a wildcard pattern. Element 0 is "", the names
// follow from index 1; a missing folder gives element 0 alone.
std::vector<std::string> GetFiles(const std::string& strFolder, const std::string& strFileSpec);
// The text before its first NUL; without a NUL, the text with blanks trimmed at both ends.
std::string ZeroTrim(const std::string& strOrig);

} // namespace hm
