// The scheduler with a fake clock: which slots start the job, once per minute, never during a job.
#include <gtest/gtest.h>

#include "base/console.h"
#include "app/compile.h"
#include "app/scheduler.h"
#include "dbtab/createdb.h"
#include "dbtab/maintenance.h"
#include "store/db.h"
#include "store/schema.h"
#include "settings/profile.h"
#include "settings/schedulerslots.h"
#include "support/testing.h"

namespace hm {
namespace {

struct Scheduler {
    test::TestApp t;
    std::vector<DateTime> jobs;   // when each job started
    Scheduler() {
        t->frmMain.GoButton.Click = [this] { jobs.push_back(ToLocal(t.host.now)); };
    }
    void at(int hour, int minute, int second = 0, int day = 14) {
        t.host.now = FromLocal(DateTime{2026, 12, day, hour, minute, second});
    }
    void slot(int i, int value, const std::string& hour, const std::string& minute) {
        t->frmMain.Autocheck[i].value = value;
        t->frmMain.autohour[i].text = hour;
        t->frmMain.autominute[i].text = minute;
    }
    void tick() { t->frmMain.Timer1.Tick(); }   // the timer's bound handler
};

TEST(Scheduler, WhichSlotMatches) {
    struct Case {
        int ticked;
        const char* hour;
        const char* minute;
        int nowHour, nowMinute;
        bool runs;
    };
    const Case cases[] = {
        {1, "7", "5", 7, 5, true},
        {1, "07", "05", 7, 5, true},
        {1, " 7", "5 ", 7, 5, true},     // blanks are ignored
        {1, "7h", "5m", 7, 5, true},     // reading stops at the first character that cannot continue the number
        {0, "7", "5", 7, 5, false},      // not ticked
        {2, "7", "5", 7, 5, false},      // greyed is not ticked
        {1, "7", "6", 7, 5, false},      // minute differs
        {1, "8", "5", 7, 5, false},      // hour differs
        {1, "7", "", 7, 0, true},        // an empty minute reads 0
        {1, "", "", 0, 0, true},
        {1, "x", "00", 0, 0, true},      // no number reads 0
        {1, "7.5", "5", 7, 5, false},    // not a whole hour
        {1, "19", "45", 19, 45, true},
        {1, "12", "00", 0, 0, false},
    };
    for (const Case& c : cases) {
        Scheduler s;
        s.slot(3, c.ticked, c.hour, c.minute);
        s.at(c.nowHour, c.nowMinute, 30);
        s.tick();
        EXPECT_EQ(s.jobs.size(), c.runs ? 1u : 0u) << c.hour << ":" << c.minute << " ticked " << c.ticked;
    }
}

TEST(Scheduler, ASlotRunsOncePerMinute) {
    Scheduler s;
    s.slot(0, 1, "7", "5");
    for (int second : {0, 15, 30, 45}) {   // four ticks within the minute, the job ending at once each time
        s.at(7, 5, second);
        s.tick();
    }
    EXPECT_EQ(s.jobs.size(), 1u);
    s.at(7, 6, 0);
    s.tick();
    EXPECT_EQ(s.jobs.size(), 1u);
    s.at(7, 5, 10, 15);                    // the next day at the same time
    s.tick();
    EXPECT_EQ(s.jobs.size(), 2u);
}

TEST(Scheduler, SixSlots) {
    Scheduler s;
    const char* minutes[] = {"00", "10", "20", "30", "40", "50"};
    for (int i = 0; i < 6; ++i) s.slot(i, 1, "9", minutes[i]);
    for (int minute = 0; minute < 60; ++minute)
        for (int second = 0; second < 60; second += 15) {
            s.at(9, minute, second);
            s.tick();
        }
    ASSERT_EQ(s.jobs.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.jobs[i].minute, i * 10);

    // Six slots on the same minute: each runs once, in slot order, within one tick.
    Scheduler same;
    for (int i = 0; i < 6; ++i) same.slot(i, 1, "22", "15");
    same.at(22, 15, 5);
    same.tick();
    same.tick();
    EXPECT_EQ(same.jobs.size(), 6u);
}

TEST(Scheduler, ALongJobKeepsLaterSlotsOfItsMinuteFromMatching) {
    Scheduler s;
    s.slot(0, 1, "3", "0");
    s.slot(1, 1, "3", "0");
    s.t->frmMain.GoButton.Click = [&] {
        s.jobs.push_back(ToLocal(s.t.host.now));
        s.t.host.advance(std::chrono::seconds(90));   // the job runs past its minute
    };
    s.at(3, 0, 0);
    s.tick();
    EXPECT_EQ(s.jobs.size(), 1u);
}

TEST(Scheduler, NeverStartsWhileAJobRuns) {
    Scheduler s;
    s.slot(2, 1, "10", "0");
    s.at(10, 0, 0);
    EnableControls(*s.t, false);   // a job holds the window
    s.tick();
    EXPECT_TRUE(s.jobs.empty());
    EXPECT_FALSE(s.t->frmMain.Timer1.enabled);
    s.t->JobRunning = true;
    EnableControls(*s.t, true);
    s.tick();
    EXPECT_TRUE(s.jobs.empty());
    s.t->JobRunning = false;
    s.at(10, 0, 45);               // the job ended within the minute: the slot has not run yet, so it runs
    s.tick();
    EXPECT_EQ(s.jobs.size(), 1u);
}

// A box's message loop goes on delivering ticks while the handler that asked waits for the answer. A slot whose
// minute comes then is held (it used to start a Compile inside the box, or, under the "Clean db" question, to be
// lost without a word), and runs at the first tick after the box closed: within its minute as usual, or later with
// a console line saying when it was due and why it starts now. It runs once.
TEST(Scheduler, ASlotThatFallsWhileABoxIsOpenRunsWhenTheBoxCloses) {
    struct Case {
        const char* how;
        int closedMinute, closedSecond;   // the first tick after the box closed
        bool late;
    };
    const Case cases[] = {{"closed within the slot's minute", 30, 40, false},
                          {"closed minutes later", 34, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Scheduler s;
        s.slot(1, 1, "3", "30");
        s.at(3, 29, 50);
        s.t.host.onBox = [&](const test::ScriptedHost::Box&) {
            for (int second : {5, 20, 35, 50}) {   // the slot's minute passes while the box is open
                s.at(3, 30, second);
                s.tick();
            }
        };
        ShowMessage(*s.t, "A question", vbYesNo | vbDefaultButton2, "");
        EXPECT_TRUE(s.jobs.empty());
        EXPECT_EQ(s.t->frmMain.Consol.text.find("Scheduler"), std::string::npos);
        s.t.host.onBox = nullptr;
        s.at(3, c.closedMinute, c.closedSecond);
        s.tick();
        ASSERT_EQ(s.jobs.size(), 1u);
        EXPECT_EQ(s.jobs[0].minute, c.closedMinute);
        const bool said = s.t->frmMain.Consol.text.find("Scheduler : the Compile due at 03:30 starts now, a box was "
                                                         "open at that time") != std::string::npos;
        EXPECT_TRUE(said) << s.t->frmMain.Consol.text;
        for (int second : {45, 55}) {   // once: no second run in either minute
            s.at(3, c.late ? c.closedMinute : 30, second);
            s.tick();
        }
        s.at(3, 31, 0);
        s.tick();
        EXPECT_EQ(s.jobs.size(), 1u);
        s.at(3, 30, 0, 15);             // the next day it runs at its time again
        s.tick();
        EXPECT_EQ(s.jobs.size(), 2u);
    }

    // Two slots held under one box run in one job; a slot unticked meanwhile does not run.
    Scheduler s;
    s.slot(0, 1, "3", "30");
    s.slot(2, 1, "3", "45");
    s.slot(4, 1, "3", "50");
    s.t.host.onBox = [&](const test::ScriptedHost::Box&) {
        for (int minute = 30; minute < 55; ++minute) {
            s.at(3, minute, 10);
            s.tick();
        }
        s.t->frmMain.Autocheck[4].setValue(0);
    };
    ShowMessage(*s.t, "A question", vbYesNo, "");
    s.t.host.onBox = nullptr;
    EXPECT_TRUE(s.jobs.empty());
    s.at(3, 55, 10);
    s.tick();
    s.at(3, 55, 25);
    s.tick();
    EXPECT_EQ(s.jobs.size(), 1u);
    EXPECT_NE(s.t->frmMain.Consol.text.find("Scheduler : the Compile due at 03:30, 03:45 starts now, a box was open "
                                            "at that time"),
              std::string::npos)
        << s.t->frmMain.Consol.text;
}

// The reported case: the "Clean db" question is open while the slot's minute passes. Its answer No keeps every
// player, and the scheduled Compile runs at the next tick.
TEST(Scheduler, ASlotThatFallsUnderTheCleanDbQuestionRunsAfterIt) {
    Scheduler s;
    App& app = *s.t;
    MainForm& f = app.frmMain;
    ChooseJetProvider(app);
    ASSERT_TRUE(test::WriteDefaultLists(app));
    const std::string path = app.Folder("database") + "/season.mdb";
    ASSERT_TRUE(CreateDatabase(app, path, false));
    Db(path).Prepare("INSERT INTO tbJeu (attacker, frags) VALUES ('Rookie', 2)").Run();
    f.Datapath.setText(path);
    f.ClearKill.setText("10");
    s.slot(0, 1, "4", "0");
    s.at(3, 59, 50);
    s.t.host.onBox = [&](const test::ScriptedHost::Box&) {
        s.at(4, 0, 5);
        s.tick();
        s.at(4, 1, 5);
    };
    ClearDb_Click(app);   // answered No
    s.t.host.onBox = nullptr;
    ASSERT_EQ(s.t.host.boxes.size(), 1u);
    EXPECT_EQ(s.t.host.boxes[0].prompt, "Remove 1 player with fewer than 10 kills?");
    EXPECT_TRUE(s.jobs.empty());
    EXPECT_EQ(Db(path).RowCount("tbJeu"), 1);
    s.at(4, 1, 20);
    s.tick();
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_NE(f.Consol.text.find("Scheduler : the Compile due at 04:00 starts now, a box was open at that time"),
              std::string::npos)
        << f.Consol.text;
}

// The boxes take digits only; a slot is ticked only for a time that comes (hours 0 to 23, minutes 0 to 59), and a
// time that cannot come is refused with a message when the box is left. Before, "99" hours and "7x" minutes
// were taken, and such a slot stayed ticked and never fired, silently.
TEST(SchedulerSlots, ATimeThatNeverComesIsRefusedAndItsSlotNotTicked) {
    EXPECT_TRUE(SlotTimeComes("0", "0"));
    EXPECT_TRUE(SlotTimeComes("07", "05"));
    EXPECT_TRUE(SlotTimeComes("23", "59"));
    for (const auto& [hour, minute] : std::vector<std::pair<std::string, std::string>>{
             {"24", "00"}, {"99", "00"}, {"7", "60"}, {"7", "7x"}, {"", "00"}, {"12", ""}, {" 7", "05"}, {"7.", "0"},
             {"-1", "0"}, {"007", "0"}})
        EXPECT_FALSE(SlotTimeComes(hour, minute)) << hour << ":" << minute;

    test::TestApp t;
    MainForm& f = t->frmMain;
    TextBox& hour = f.autohour[1];
    hour.setText("");
    EXPECT_FALSE(hour.typeKey('x'));   // typed: digits only
    EXPECT_TRUE(hour.typeKey('9'));
    EXPECT_TRUE(hour.typeKey('9'));
    EXPECT_EQ(hour.text, "99");

    struct Case {
        const char* how;
        std::string hour, minute;
        bool ticks;
    };
    const Case cases[] = {
        {"tick 99:00", "99", "00", false}, {"tick 7:7x (pasted)", "7", "7x", false},
        {"tick 7:60", "7", "60", false},   {"tick 07:05", "07", "05", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        t.host.boxes.clear();
        f.Autocheck[1].setValue(0);
        f.autohour[1].setText(c.hour);
        f.autominute[1].setText(c.minute);
        f.Autocheck[1].setValue(1);
        EXPECT_EQ(f.Autocheck[1].ticked(), c.ticks);
        if (c.ticks) {
            EXPECT_TRUE(t.host.boxes.empty());
        } else {
            ASSERT_EQ(t.host.boxes.size(), 1u);
            EXPECT_EQ(t.host.boxes[0].prompt, "The time " + c.hour + ":" + c.minute +
                                                  " never comes : type the hour as 0 to 23 and the minute as 0 to 59, "
                                                  "in digits (Scheduler), so it is not ticked");
            EXPECT_EQ(t.host.boxes[0].title, "Scheduler");
        }
    }

    // A ticked slot whose box is changed to a time that never comes: leaving the box says so and unticks it.
    t.host.boxes.clear();
    f.autominute[1].setText("75");
    f.autominute[1].Validate();
    EXPECT_FALSE(f.Autocheck[1].ticked());
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_NE(t.host.boxes[0].prompt.find("07:75 never comes"), std::string::npos) << t.host.boxes[0].prompt;
    EXPECT_NE(t.host.boxes[0].prompt.find("its slot is no longer ticked"), std::string::npos);
    // The same time typed into a slot that is not ticked: the message, nothing else.
    f.autohour[2].setText("30");
    f.autohour[2].Validate();
    EXPECT_EQ(t.host.boxes.size(), 2u);
    f.autohour[2].setText("12");
    f.autohour[2].Validate();
    EXPECT_EQ(t.host.boxes.size(), 2u);

    // A slot that was refused never starts a job.
    int jobs = 0;
    f.GoButton.Click = [&] { ++jobs; };
    t.host.now = FromLocal(DateTime{2026, 12, 14, 7, 7, 0});
    f.Timer1.Tick();
    EXPECT_EQ(jobs, 0);
}

// A scheduled job never waits on a box: with no permanent database chosen it writes its line (console and
// warnings) and ends by itself; the window keeps Compile disabled. It used to show "Empty database name" and wait
// for a click.
TEST(Scheduler, AJobWithNoDatabaseChosenEndsByItself) {
    test::TestApp t;
    MainForm& f = t->frmMain;
    f.optUsePermDb.setValue(true);
    f.Datapath.setText("");
    f.AllLogFiles.setText(t.dir.str() + "/logs/games_mp.log;");
    ASSERT_FALSE(f.GoButton.enabled);
    f.autohour[0].setText("03");
    f.autominute[0].setText("30");
    f.Autocheck[0].setValue(1);
    t.host.now = FromLocal(DateTime{2026, 12, 14, 3, 30, 10});
    f.Timer1.Tick();
    EXPECT_TRUE(t.host.boxes.empty());
    const std::string line = "Checking database : FAILED, no database chosen : create one (\"Create new\") or "
                             "choose one in the list on the Database tab, or choose \"Use a temporary database\" "
                             "there";
    EXPECT_NE(t.file("Console.txt").find("Checking database\r\n" + line + "\r\n"), std::string::npos)
        << t.file("Console.txt");
    EXPECT_NE(t.file("Warnings.txt").find(line + "\r\n"), std::string::npos);
    EXPECT_FALSE(t->JobRunning);
    EXPECT_FALSE(t->ScheduledJob);
    EXPECT_TRUE(t->UiEnabled);
    EXPECT_FALSE(f.GoButton.enabled);
    EXPECT_TRUE(f.Timer1.enabled);
    EXPECT_TRUE(f.optUsePermDb.value);

    // The same Compile clicked by the user: the line, then the box that says what to do.
    GoButton_Click(*t);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "Empty database name\r\nCreate a database (\"Create new\") or choose one in "
                                      "the list on the Database tab, or choose \"Use a temporary database\" there.");
}

} // namespace
} // namespace hm
