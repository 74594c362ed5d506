// Tests of the console and warnings logs, messages, lock and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/console.h"
#include "support/testing.h"

using namespace hm;
using hm::test::TestApp;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> BoxLines(const App& app) {
    const std::string& t = app.frmMain.Consol.text;
    if (t.empty()) return {};
    return Split(t, "\r\n");
}

std::string Lines(int from, int to) {   // "line from" .. "line to", joined by CR LF
    std::string s;
    for (int i = from; i <= to; ++i) s += (i > from ? "\r\n" : "") + ("line " + std::to_string(i));
    return s;
}

} // namespace

TEST(Console, FirstLineGoesToFileAndBoxWithoutBreak) {
    TestApp t;
    WriteConsole(*t, "Starting");
    EXPECT_EQ(t->frmMain.Consol.text, "Starting");
    EXPECT_EQ(t->frmMain.Consol.selStart, 0u);
    WriteConsole(*t, "Second");
    EXPECT_EQ(t->frmMain.Consol.text, "Starting\r\nSecond");
    EXPECT_EQ(t->frmMain.Consol.selStart, 10u);   // caret at the start of the newest line
    EXPECT_EQ(t.file("Console.txt"), "Starting\r\nSecond\r\n");
    EXPECT_EQ(t.file("Warnings.txt"), "");
    EXPECT_EQ(t.host.doEvents, 0);                 // the console never yields
}

TEST(Console, BoxKeepsTheLast1500LinesFileKeepsAll) {
    TestApp t;
    for (int i = 1; i <= 1501; ++i) WriteConsole(*t, "line " + std::to_string(i));
    auto lines = BoxLines(*t);
    ASSERT_EQ(lines.size(), 1500u);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 1501");
    EXPECT_EQ(t.file("Console.txt"), JoinCrLf(Split(Lines(1, 1501), "\r\n")));

    // A text with a line break counts as one line in its own call, as two lines afterwards.
    t->frmMain.Consol.setText(Lines(1, 1499));
    WriteConsole(*t, "a\r\nb");
    EXPECT_EQ(BoxLines(*t).size(), 1501u);
    EXPECT_EQ(BoxLines(*t).front(), "line 1");
    WriteConsole(*t, "c");
    lines = BoxLines(*t);
    EXPECT_EQ(lines.size(), 1500u);
    EXPECT_EQ(lines.front(), "line 3");
    EXPECT_EQ(lines.back(), "c");
}

TEST(Console, LongBoxIsCutToItsLast60000Characters) {
    TestApp t;
    TextBox& box = t->frmMain.Consol;

    std::string noBreaks(70000, 'a');
    noBreaks[10000] = 'B';   // the first character kept
    box.setText(noBreaks);
    WriteConsole(*t, "new");
    EXPECT_EQ(box.text, noBreaks.substr(10000) + "\r\nnew");
    EXPECT_EQ(box.selStart, 60002u);

    // 700 lines of 98 characters and a line break: the cut keeps a partial first line and 600 whole ones.
    std::string lines;
    for (int i = 0; i < 700; ++i) lines += (i ? "\r\n" : "") + std::string(97, static_cast<char>('a' + i % 26)) + "|";
    lines += std::string(70000 - lines.size(), 'z');
    ASSERT_EQ(lines.size(), 70000u);
    box.setText(lines);
    WriteConsole(*t, "x");
    EXPECT_EQ(box.text, lines.substr(10000) + "\r\nx");

    // At 65500 characters nothing is cut.
    std::string limit(65500, 'q');
    box.setText(limit);
    WriteConsole(*t, "y");
    EXPECT_EQ(box.text, limit + "\r\ny");
}

TEST(Console, WarningsGoToTheirFileOnly) {
    TestApp t;
    AppendWarning(*t, "Victim that never killed");
    AppendWarning(*t, "second");
    EXPECT_EQ(t.file("Warnings.txt"), "Victim that never killed\r\nsecond\r\n");
    EXPECT_EQ(t.file("Console.txt"), "");
    EXPECT_EQ(t->frmMain.Consol.text, "");
}

TEST(Console, WarningsKeptOpenDuringAJobGiveTheSameBytesAtOnce) {
    TestApp t;
    AppendWarning(*t, "before");
    {
        WarningsKeptOpen job(*t);
        AppendWarning(*t, "one");
        EXPECT_EQ(t.file("Warnings.txt"), "before\r\none\r\n");   // in the file at once, not held back
        {
            WarningsKeptOpen inner(*t);
            AppendWarning(*t, "two");
        }
        AppendWarning(*t, "three");
        TestApp other;   // another program folder's log is not the one kept open
        AppendWarning(*other, "elsewhere");
        EXPECT_EQ(other.file("Warnings.txt"), "elsewhere\r\n");
    }
    AppendWarning(*t, "after");
    EXPECT_EQ(t.file("Warnings.txt"), "before\r\none\r\ntwo\r\nthree\r\nafter\r\n");
}

// A log that cannot take a line (a full disk: /dev/full answers every write so) does not lose it without a word:
// standard error gets one line saying why, then every line the file could not take; the box still gets its line,
// and a file that takes lines again is written as before.
TEST(Console, LinesALogCannotTakeGoToStandardError) {
    TestApp t;
    std::error_code ec;
    fs::create_symlink("/dev/full", t.dir / "Console.txt", ec);
    if (ec || !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    fs::create_symlink("/dev/full", t.dir / "Warnings.txt");
    const std::string console = t->AppPath + "/Console.txt", warnings = t->AppPath + "/Warnings.txt";
    testing::internal::CaptureStderr();
    WriteConsole(*t, "first");
    WriteConsole(*t, "second");
    AppendWarning(*t, "a warning");
    {
        WarningsKeptOpen job(*t);
        AppendWarning(*t, "in a job");
    }
    fs::remove(t.dir / "Console.txt");
    WriteConsole(*t, "written");
    WriteConsole(*t, "written too");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Cannot write " + console + " : No space left on device\nfirst\nsecond\n" +
                          "Cannot write " + warnings + " : No space left on device\na warning\nin a job\n");
    EXPECT_EQ(t->frmMain.Consol.text, "first\r\nsecond\r\nwritten\r\nwritten too");
    EXPECT_EQ(t.file("Console.txt"), "written\r\nwritten too\r\n");
}

TEST(Console, ShowMessage) {
    TestApp t;
    t->AutomaticMode = true;
    EXPECT_EQ(ShowMessage(*t, "Delete it?", vbYesNo, "Confirm"), vbNo);
    EXPECT_EQ(ShowMessage(*t, "Empty database name", vbOKOnly, ""), vbNo);
    EXPECT_EQ(ShowMessage(*t, "Go on?", vbYesNoCancel, "T"), vbNo);
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(t.file("Console.txt"), "Delete it? 4 Confirm\r\nEmpty database name 0 \r\nGo on? 3 T\r\n");

    TestApp u;
    u.host.answers = {vbYes, vbCancel};
    EXPECT_EQ(ShowMessage(*u, "Merge?", vbYesNoCancel, "Merge"), vbYes);
    EXPECT_EQ(ShowMessage(*u, "Again?", vbYesNoCancel, "Merge"), vbCancel);
    ASSERT_EQ(u.host.boxes.size(), 2u);
    EXPECT_EQ(u.host.boxes[0].prompt, "Merge?");
    EXPECT_EQ(u.host.boxes[0].buttons, vbYesNoCancel);
    EXPECT_EQ(u.host.boxes[0].title, "Merge");
    EXPECT_EQ(u.file("Console.txt"), "");
}

TEST(Console, LockMatrixInBothStates) {
    // A job runs on the profile and paths it started with: the Profiles menu and the three path boxes are locked.
    const std::vector<std::string> lockedParts = {
        "Timer1", "ColourStyle", "AddCSS", "GoButton", "profiles", "Datapath", "AllLogFiles", "Output_Path",
        "DataFrame", "onlineframe", "statusframe", "remotelog", "locallog", "FrameLocalOutput", "FrameRemoteOutput",
        "OutputOption", "sourceframe", "outputframe", "FilterFrame", "CorrectRoundCount2"};
    // Unlocked, only the frames of the log source and destination chosen (local ones here) are usable.
    const std::vector<std::string> notChosen = {"remotelog", "FrameRemoteOutput"};
    const auto chosen = [&](const std::string& n) {
        return std::find(notChosen.begin(), notChosen.end(), n) == notChosen.end();
    };
    const std::vector<std::string> alwaysUsable = {
        "file", "exit", "SSMainTab", "AwardsFrame", "Frame4", "SaveCheck", "DelCheck",
        "IncludeProfileNameInArchive", "Consol", "AwardSave"};

    for (int autoMerge : {0, 1}) {
        SCOPED_TRACE(autoMerge);
        TestApp t;
        MainForm& f = t->frmMain;
        f.AutoMergeByGuid.value = autoMerge;
        std::vector<std::string> order;
        f.onChanged = [&](Control& c) { order.push_back(c.name); };

        for (bool on : {false, true}) {
            SCOPED_TRACE(on);
            order.clear();
            EnableControls(*t, on);
            EXPECT_EQ(t->UiEnabled, on);
            for (const auto& n : lockedParts) EXPECT_EQ(f.find(n)->enabled, on && chosen(n)) << n;
            EXPECT_EQ(f.CorrectRoundCount1.enabled, autoMerge == 1);
            EXPECT_EQ(f.CorrectRoundCount1.usable(), on && autoMerge == 1);   // inside DataFrame
            EXPECT_EQ(f.NoHTML.usable(), on);                                 // inside OutputOption
            EXPECT_EQ(f.CleanupUnused.usable(), on);                          // inside DataFrame
            for (const auto& n : alwaysUsable) EXPECT_TRUE(f.find(n)->usable()) << n;

            // The changes come in the fixed order, the first round-count box last; a control whose state
            // does not change raises no notice.
            std::vector<std::string> expected;
            for (auto n = lockedParts.begin(); n != lockedParts.end() - 1; ++n)
                if (!on || chosen(*n)) expected.push_back(*n);
            if (autoMerge == 1 && on) expected.push_back("CorrectRoundCount2");   // the box was on already
            else if (autoMerge == 0 && !on) expected.insert(expected.end(), {"CorrectRoundCount1", "CorrectRoundCount2"});
            else expected.insert(expected.end(), {"CorrectRoundCount1", "CorrectRoundCount2", "CorrectRoundCount1"});
            EXPECT_EQ(order, expected);
        }
        // Locking twice leaves it locked; the first call in a fresh window locks from the unlocked state.
        EnableControls(*t, false);
        EnableControls(*t, false);
        EXPECT_FALSE(f.GoButton.enabled);
        EXPECT_FALSE(f.Timer1.enabled);
    }
}

TEST(Console, ArchiveFolderLabel) {
    struct Case {
        int save, include;
        std::string tag, expected;   // "@" stands for AppPath
    } cases[] = {
        {0, 1, "Server1", ""}, {2, 1, "Server1", ""}, {1, 0, "Server1", "@"}, {1, 1, "Server1", "@/Server1"},
        {1, 2, "Server1", "@"},
    };
    for (const auto& c : cases) {
        TestApp t;
        MainForm& f = t->frmMain;
        f.SaveCheck.value = c.save;
        f.IncludeProfileNameInArchive.value = c.include;
        f.tag = c.tag;
        ShowArchiveFolder(*t);
        EXPECT_EQ(f.ProfileDirDisplay.caption, ReplaceAll(c.expected, "@", t->AppPath))
            << c.save << " " << c.include;
    }
}

TEST(Console, ElapsedTimeTexts) {
    using std::chrono::seconds;
    const auto start = FromLocal(DateTime{2026, 12, 14, 10, 0, 0});
    const auto startLate = FromLocal(DateTime{2026, 12, 14, 10, 0, 59});
    struct Case {
        Clock::time_point start;
        long elapsed;
        const char* text;
    } cases[] = {
        {start, 0, "00:00"},
        {start, 12 * 60 + 5, "12:05"},
        {start, 59 * 60 + 2, "59:02"},                   // 59 minute boundaries
        {startLate, 59 * 60 + 2, "00:59:02"},            // the same time across 60 boundaries
        {start, 59 * 60 + 59, "59:59"},
        {start, 3600, "01:00:00"},
        {start, 3660, "01:01:00"},
        {startLate, 1, "00:01"},                        // 10:00:59 to 10:01:00 is one boundary
        {start, 25 * 3600 + 61, "01:01:01"},             // hours wrap at 24
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedTimeText(c.start, c.start + seconds(c.elapsed)), c.text) << c.elapsed;

    // Before any job the label shows the time of day.
    EXPECT_EQ(ElapsedTimeText(Clock::time_point{}, FromLocal(DateTime{2026, 12, 14, 9, 8, 7})), "09:08:07");
}

TEST(Console, WriteConsoleAndIncBarRefreshTheElapsedTime) {
    TestApp t;
    Label& label = t->frmMain.TimeTaken;
    EXPECT_EQ(label.caption, "00:00");
    WriteConsole(*t, "before a job");
    EXPECT_EQ(label.caption, "10:00:00");   // the scripted clock's time of day

    t->RunStartTime = t.host.now;
    t.host.advance(std::chrono::seconds(12 * 60 + 5));
    WriteConsole(*t, "line");
    EXPECT_EQ(label.caption, "12:05");
    t.host.advance(std::chrono::seconds(49 * 60 - 5));
    SetBarMax(*t, 3);
    EXPECT_EQ(label.caption, "12:05");      // only IncBar and WriteConsole refresh it
    IncBar(*t);
    EXPECT_EQ(label.caption, "01:01:00");
}

TEST(Console, ProgressBar) {
    TestApp t;
    ProgressBar& bar = t->frmMain.ProgBar;
    for (long m : {0L, -5L}) {
        bar.set(100, 40);
        int yields = t.host.doEvents;
        SetBarMax(*t, m);
        EXPECT_EQ(bar.max, 1) << m;
        EXPECT_EQ(bar.value, 0) << m;
        EXPECT_EQ(t.host.doEvents, yields + 1);
    }
    IncBar(*t);
    IncBar(*t);
    EXPECT_EQ(bar.value, 1);                 // never past the maximum

    SetBarMax(*t, 10);
    EXPECT_EQ(bar.max, 10);
    for (int i = 0; i < 4; ++i) IncBar(*t);
    EXPECT_EQ(bar.value, 4);
    Set_Bar(*t, 7);
    EXPECT_EQ(bar.value, 7);
    Set_Bar(*t, 10);                         // not below the maximum: the value stays
    EXPECT_EQ(bar.value, 7);
    Set_Bar(*t, -3);                         // below the minimum: the value stays
    EXPECT_EQ(bar.value, 7);
    int yields = t.host.doEvents;
    Zero_Bar(*t);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(t.host.doEvents, yields + 1);
}

TEST(Console, GetFilesListsMatchingFilesOnly) {
    hm::test::TempDir dir;
    hm::test::WriteFile(dir / "a.log", "x");
    hm::test::WriteFile(dir / "b.txt", "y");
    hm::test::WriteFile(dir / "x" / "inner.log", "z");

    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin() + 1, v.end());
        return v;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(sorted(GetFiles(dir.str(), "*.*")), (V{"", "a.log", "b.txt"}));
    EXPECT_EQ(sorted(GetFiles(dir.str() + "/", "*.*")), (V{"", "a.log", "b.txt"}));
    EXPECT_EQ(GetFiles(dir.str(), "*.LOG"), (V{"", "a.log"}));
    EXPECT_EQ(GetFiles(dir.str(), "*.cfg"), (V{""}));
    EXPECT_EQ(GetFiles(dir.str() + "/missing", "*.*"), (V{""}));

    hm::test::TempDir many;
    for (int i = 0; i < 120; ++i) hm::test::WriteFile(many / ("f" + std::to_string(i) + ".htm"), "");
    auto all = GetFiles(many.str(), "*.*");
    ASSERT_EQ(all.size(), 121u);
    EXPECT_EQ(all[0], "");
}

TEST(Console, ZeroTrim) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("abc\0def", 7), "abc"},
        {"  abc  ", "abc"},
        {std::string("\0abc", 4), ""},
        {std::string(" ab \0 x", 7), " ab "},   // cut, not trimmed
        {std::string(500, ' '), ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZeroTrim(c.in), c.out);
}
