// Regression cases for faults found by the hostile-input runs and the fuzz targets, each at the function that
// had it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <stdexcept>

#include "logparse/rounds.h"
#include "pages/awarddefs.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "robust_fixture.h"
#include "settings/profile.h"

namespace hm::test {
namespace {

// A player key of 90 bytes that all need escaping made a page name of 282 bytes: the page could not be written
// and every later job failed at the player pages.
TEST(RobustRegressions, PlayerPageNamesFitAFileName) {
    const std::string accented(90, '\xE9');
    const std::string name = BuildPlayerFileName(accented, false);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name, "player_" + BuildPlayerFileName(accented, true) + ".html");   // links name the same page
    EXPECT_EQ(name.substr(0, 13), "player_+e9+e9");
    // Two long names that differ only at their end keep pages of their own.
    EXPECT_NE(BuildPlayerFileName(std::string(89, '\xE9') + "x", false), name);
    EXPECT_NE(BuildPlayerFileName(std::string(89, '\xE9') + "y", true), BuildPlayerFileName(std::string(89, '\xE9') + "x", true));
    // Names that fit keep their form.
    EXPECT_EQ(BuildPlayerFileName("Alice", false), "player_alice.html");
    const std::string sixty(60, '\xE9');   // 180 bytes of stem: left as it is
    EXPECT_EQ(BuildPlayerFileName(sixty, true).size(), 180u);
    EXPECT_EQ(BuildPlayerFileName(sixty, true).find('~'), std::string::npos);
}

// A named pipe among the logs held the job for ever: opening it waited for a writer.
TEST(RobustRegressions, NamedPipeIsRefusedWithoutWaiting) {
    TestApp t;
    const std::string pipePath = (t.dir.path() / "pipe.log").string();
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 1;
        try {
            RoundArray rounds;
            SplitLogIntoRounds(*t, pipePath, rounds);
        } catch (const std::runtime_error& e) {
            status = std::string(e.what()) == "Cannot read log file " + pipePath + ": not a regular file" ? 0 : 2;
        }
        _exit(status);
    }
    const RunEnd end = WaitChild(pid);
    EXPECT_TRUE(end.exited && end.status == 0) << end.Describe();
}

// A number field such as "5e25" was converted to a whole number it does not fit (undefined behaviour; on x86 the
// winner count of an award came out as INT_MIN).
TEST(RobustRegressions, NumbersBeyondWholeNumbersTakeTheNearestEnd) {
    EXPECT_EQ(RoundHalfEven(5e25), LLONG_MAX);
    EXPECT_EQ(RoundHalfEven(-5e25), LLONG_MIN);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(ReadWinnerCount("5e25"), INT_MAX);
    EXPECT_EQ(ReadWinnerCount("-1e300"), INT_MIN);
    EXPECT_EQ(ParseAwardLine("King;5e2;best;[Skill];1").WinnerCount, 500);
}

// A port such as "1e99" in a profile was converted the same way.
TEST(RobustRegressions, PortWithAnExponentLoadsAsTheDefault) {
    TestApp t;
    WriteFile(t.dir.path() / "profiles" / "Odd.ini",
              "[General]\r\nDataPath=x.mdb\r\n[LogFile]\r\nDownloadPort=1e99\r\n[GameServer]\r\nOnlinePort=-9e99\r\n"
              "[OutputFolder]\r\nUploadPort=9e999\r\n");
    LoadProfile(*t, "Odd", false);
    EXPECT_EQ(t->frmMain.DownloadPort.text, "21");
    EXPECT_EQ(t->frmMain.UploadPort.text, "21");
    EXPECT_EQ(t->frmMain.OnlinePort.text, "28960");
}

} // namespace
} // namespace hm::test
