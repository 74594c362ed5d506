// The console and warnings logs, the message operation, the window lock, the archive-folder label.
#include "base/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/core.h"
#include "base/dbwait.h"
#include "base/textutil.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

constexpr size_t kConsoleCutAbove = 65500;   // a box text longer than this ...
constexpr size_t kConsoleKeep = 60000;       // ... keeps its last 60000 characters
constexpr size_t kConsoleMaxLines = 1500;

// Whole seconds since the clock's epoch: the clock the program shows has a resolution of one second.
long long WholeSeconds(Clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string TwoDigits(long long v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// The box text with one more line, bounded as the console box is: first the character cut, then the oldest
// lines dropped so that at most kConsoleMaxLines remain. Returns the caret position (start of the new line).
size_t AppendConsoleLine(std::string& box, const std::string& text) {
    if (box.size() > kConsoleCutAbove) box.erase(0, box.size() - kConsoleKeep);
    // Lines of the box: an empty box has none; otherwise one more than its line breaks.
    size_t lines = 0;
    if (!box.empty()) {
        lines = 1;
        for (size_t p = box.find("\r\n"); p != std::string::npos; p = box.find("\r\n", p + 2)) ++lines;
    }
    if (lines + 1 > kConsoleMaxLines) {
        // Drop the oldest lines: everything up to and including the (excess)-th line break. At least one old
        // line always stays, since the box then holds 1500 lines or more.
        size_t pos = 0;
        for (size_t drop = lines + 1 - kConsoleMaxLines; drop > 0; --drop) pos = box.find("\r\n", pos) + 2;
        box.erase(0, pos);
    }
    if (lines > 0) box += "\r\n";
    size_t caret = box.size();
    box += text;
    return caret;
}

} // namespace

std::string ElapsedTimeText(Clock::time_point start, Clock::time_point now) {
    long long n = WholeSeconds(now);
    if (start == Clock::time_point{}) return LongTimeText(ToLocal(now));   // before any job: the time of day
    long long s = WholeSeconds(start);
    long long d = n - s;
    if (d < 0) d = 0;   // the clock was set back: nothing has elapsed
    long long boundaries = FloorDiv(n, 60) - FloorDiv(s, 60);
    std::string mmss = TwoDigits((d / 60) % 60) + ":" + TwoDigits(d % 60);
    if (boundaries < 60) return mmss;
    return TwoDigits((d / 3600) % 24) + ":" + mmss;
}

void RefreshTimeTaken(App& app) {
    app.frmMain.TimeTaken.setCaption(ElapsedTimeText(app.RunStartTime, app.host.Now()));
}

namespace {

// The warnings log kept open by WarningsKeptOpen: its path, its descriptor once a line was written (-1 before).
struct KeptLog {
    int depth = 0;
    std::string path;
    int fd = -1;
};
KeptLog gWarnings;

std::string ConsolePath(const App& app) { return (fs::path(app.AppPath) / "Console.txt").string(); }
std::string WarningsPath(const App& app) { return (fs::path(app.AppPath) / "Warnings.txt").string(); }

// Appends to a file, created when missing: 0, or the system's error number.
int AppendToFile(const std::string& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = WriteAllBytes(fd, data) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A log that cannot be written does not stop the work, and its line is not lost without a word: the line goes to
// standard error, after one line saying why when the file has just begun to fail.
void NoteLogWrite(const std::string& path, const std::string& line, int error, bool& failed) {
    if (error == 0) {
        failed = false;
        return;
    }
    if (!failed) std::fprintf(stderr, "Cannot write %s : %s\n", path.c_str(), std::strerror(error));
    failed = true;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void WriteConsoleFile(App& app, const std::string& text) {
    const std::string path = ConsolePath(app);
    NoteLogWrite(path, text, AppendToFile(path, text + "\r\n"), app.programLogs.consoleFailed);
}

void WriteWarningsFile(App& app, const std::string& text) {
    const std::string line = text + "\r\n";
    const std::string path = WarningsPath(app);
    int error = 0;
    if (gWarnings.depth > 0 && path == gWarnings.path) {
        if (gWarnings.fd < 0)
            gWarnings.fd = ::open(gWarnings.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (gWarnings.fd < 0) {
            error = errno;
        } else if (!WriteAllBytes(gWarnings.fd, line)) {
            error = errno;   // the next line tries the file again
            ::close(gWarnings.fd);
            gWarnings.fd = -1;
        }
    } else {
        error = AppendToFile(path, line);
    }
    NoteLogWrite(path, text, error, app.programLogs.warningsFailed);
}

} // namespace

void WriteConsole(App& app, const std::string& text) {
    RefreshTimeTaken(app);
    if (app.programLogs.keepStartupLines) app.programLogs.startupConsole.push_back(text);
    WriteConsoleFile(app, text);

    TextBox& box = app.frmMain.Consol;
    std::string content = box.text;
    size_t caret = AppendConsoleLine(content, text);
    box.selStart = caret;   // the caret at the newest line, so the box shows it
    box.setText(content);
}

WarningsKeptOpen::WarningsKeptOpen(App& app) {
    if (gWarnings.depth++ == 0) gWarnings.path = WarningsPath(app);
}

WarningsKeptOpen::~WarningsKeptOpen() {
    if (--gWarnings.depth > 0) return;
    if (gWarnings.fd >= 0) ::close(gWarnings.fd);
    gWarnings = KeptLog{};
}

void AppendWarning(App& app, const std::string& text) {
    if (app.programLogs.keepStartupLines) app.programLogs.startupWarnings.push_back(text);
    WriteWarningsFile(app, text);
}

void WriteStartupLinesAgain(App& app) {
    ProgramLogs& logs = app.programLogs;
    for (const std::string& line : logs.startupConsole) WriteConsoleFile(app, line);
    for (const std::string& line : logs.startupWarnings) WriteWarningsFile(app, line);
    logs.startupConsole.clear();
    logs.startupWarnings.clear();
}

void ReportLine(App& app, const std::string& line) {
    WriteConsole(app, line);
    AppendWarning(app, line);
}

bool RunsUnattended(const App& app) {
    return app.AutomaticMode || app.ScheduledJob || DatabaseWaitGivenUp(app);
}

namespace {
// The box of an unattended run: its console line, and the answer No.
int BoxOnTheConsole(App& app, const std::string& prompt, int buttons, const std::string& title) {
    WriteConsole(app, prompt + " " + std::to_string(buttons) + " " + title);
    return vbNo;
}
} // namespace

int ShowMessage(App& app, const std::string& prompt, int buttons, const std::string& title) {
    if (RunsUnattended(app)) return BoxOnTheConsole(app, prompt, buttons, title);
    return app.host.MsgBox(prompt, buttons, title);
}

int AskUser(App& app, const std::string& prompt, int buttons, const std::string& title) {
    if (app.AutomaticMode) return BoxOnTheConsole(app, prompt, buttons, title);
    return app.host.MsgBox(prompt, buttons, title);
}

void ReportWhatToDo(App& app, const std::string& line, const std::string& prompt, const std::string& title) {
    ReportLine(app, line);
    if (!RunsUnattended(app)) app.host.MsgBox(prompt.empty() ? line : prompt, vbOKOnly, title);
}

void ShowNotice(App& app, const Notice& notice) {
    if (!notice.empty()) ShowMessage(app, notice.prompt, vbOKOnly, notice.title);
}

void OfferCompile(App& app, bool on) { app.frmMain.GoButton.setEnabled(on && app.UiEnabled); }

bool DatabaseChosen(const App& app) {
    const MainForm& f = app.frmMain;
    return !f.optUsePermDb.value || IsRegularFile(f.Datapath.text);
}

void EnableControls(App& app, bool enabled) {
    MainForm& f = app.frmMain;
    f.Timer1.setEnabled(enabled);
    app.UiEnabled = enabled;
    for (Button* b : {&f.ColourStyle, &f.AddCSS}) b->setEnabled(enabled);
    f.GoButton.setEnabled(enabled && DatabaseChosen(app));
    // A job works with the profile, database, logs and output folder it started with: no other profile is picked,
    // saved over, and no path is typed in while it runs.
    f.profiles.setEnabled(enabled);
    for (TextBox* path : {&f.Datapath, &f.AllLogFiles, &f.Output_Path}) path->setEnabled(enabled);
    for (Frame* fr : {&f.DataFrame, &f.onlineframe, &f.statusframe}) fr->setEnabled(enabled);
    EnableSourceFrames(app);
    for (Frame* fr : {&f.OutputOption, &f.sourceframe, &f.outputframe, &f.FilterFrame}) fr->setEnabled(enabled);
    f.CorrectRoundCount1.setEnabled(enabled);
    f.CorrectRoundCount2.setEnabled(enabled);
    f.CorrectRoundCount1.setEnabled(f.AutoMergeByGuid.ticked());
}

void EnableSourceFrames(App& app) {
    MainForm& f = app.frmMain;
    const bool on = app.UiEnabled;
    f.remotelog.setEnabled(on && !f.LogToLocaL.value);
    f.locallog.setEnabled(on && f.LogToLocaL.value);
    f.FrameLocalOutput.setEnabled(on && f.OutStatToLocal.value);
    f.FrameRemoteOutput.setEnabled(on && !f.OutStatToLocal.value);
}

void ShowArchiveFolder(App& app) {
    MainForm& f = app.frmMain;
    if (!f.SaveCheck.ticked())
        f.ProfileDirDisplay.setCaption("");
    else if (f.IncludeProfileNameInArchive.ticked())
        f.ProfileDirDisplay.setCaption(app.AppPath + "/" + f.tag);
    else
        f.ProfileDirDisplay.setCaption(app.AppPath);
}

void SetBarMax(App& app, long max) {
    ProgressBar& bar = app.frmMain.ProgBar;
    double m = max >= 1 ? static_cast<double>(max) : 1.0;
    bar.set(m, bar.value > m ? m : bar.value);
    Zero_Bar(app);
}

void Set_Bar(App& app, long NewValue) {
    ProgressBar& bar = app.frmMain.ProgBar;
    // A value below the bar's minimum cannot be shown: the bar stays where it is.
    if (bar.max > NewValue && NewValue >= bar.min) bar.set(bar.max, static_cast<double>(NewValue));
    app.host.DoEvents();
}

void Zero_Bar(App& app) {
    ProgressBar& bar = app.frmMain.ProgBar;
    bar.set(bar.max, 0);
    app.host.DoEvents();
}

void IncBar(App& app) {
    ProgressBar& bar = app.frmMain.ProgBar;
    if (bar.max > bar.value) bar.set(bar.max, bar.value + 1 > bar.max ? bar.max : bar.value + 1);
    RefreshTimeTaken(app);
    app.host.DoEvents();
}

std::vector<std::string> GetFiles(const std::string& strFolder, const std::string& strFileSpec) {
    std::vector<std::string> names{""};
    names.reserve(51);
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(strFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_directory(typeEc)) continue;   // folders never count; "." and ".." are never listed
        // A native name holds no NUL, so it is taken whole (blanks at its ends belong to it).
        std::string name = it->path().filename().string();
        if (WildcardMatch(strFileSpec, name)) names.push_back(std::move(name));
    }
    return names;
}

std::string ZeroTrim(const std::string& strOrig) {
    size_t nul = strOrig.find('\0');
    if (nul != std::string::npos) return strOrig.substr(0, nul);
    return Trim(strOrig);
}

} // namespace hm
