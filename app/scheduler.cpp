// The scheduler.
#include "app/scheduler.h"

#include "base/console.h"
#include "base/core.h"

namespace hm {

namespace {

// Why the window cannot start a job now; empty when it can. A tick also arrives while a box is open (the box's own
// message loop delivers it): the handler that asked is still under way and waits for the answer.
std::string WhyBusy(const App& app) {
    if (app.host.OpenBoxes() > 0) return "a box was open";
    if (app.CleaningDatabase) return "\"Clean db\" was under way";
    if (!app.UiEnabled || app.JobRunning) return "another job was under way";
    return {};
}

std::string TwoDigits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The hour and minute of a minute stamp.
std::string SlotTimeText(long long minute) { return TwoDigits(minute / 60 % 24) + ":" + TwoDigits(minute % 60); }

void Hold(App& app, int slot, long long minute, const std::string& why) {
    SchedulerState& s = app.scheduler;
    bool first = true;
    for (long long held : s.heldMinute) first = first && held < 0;
    if (first) s.heldBecause = why;
    s.heldMinute[slot] = minute;
}

void RunScheduledJob(App& app) {
    // Nobody waits at the window for a scheduled job: its boxes go to the console and it ends by itself.
    RunFlag scheduled(app.ScheduledJob);
    if (app.frmMain.GoButton.Click) app.frmMain.GoButton.Click();
}

// The slots held while the window was busy, still ticked, run in one job once it is free; each counts as run in
// its own minute.
void RunHeldSlots(App& app) {
    SchedulerState& s = app.scheduler;
    std::string due;
    for (int i = 0; i < kSchedulerSlots; ++i) {
        const long long minute = s.heldMinute[i];
        s.heldMinute[i] = -1;
        if (minute < 0 || !app.frmMain.Autocheck[i].ticked() || s.lastRunMinute[i] == minute) continue;
        s.lastRunMinute[i] = minute;
        due += (due.empty() ? "" : ", ") + SlotTimeText(minute);
    }
    if (due.empty()) return;
    WriteConsole(app, "Scheduler : the Compile due at " + due + " starts now, " + s.heldBecause + " at that time");
    RunScheduledJob(app);
}

} // namespace

long long MinuteStamp(const DateTime& t) {
    return ((((static_cast<long long>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60) + t.minute;
}

bool SlotMatches(const App& app, int slot, const DateTime& t) {
    const MainForm& f = app.frmMain;
    if (slot < 0 || slot >= kSchedulerSlots || !f.Autocheck[slot].ticked()) return false;
    // The texts are read as numbers from their start; a text that does not begin with one reads 0.
    return LeadingNumber(f.autohour[slot].text) == t.hour && LeadingNumber(f.autominute[slot].text) == t.minute;
}

void Timer1_Timer(App& app) {
    if (WhyBusy(app).empty()) RunHeldSlots(app);
    for (int i = 0; i < kSchedulerSlots; ++i) {
        // Each slot compares with the time at which it is looked at: a job started by an earlier slot may have
        // run past the minute.
        DateTime now = ToLocal(app.host.Now());
        if (!SlotMatches(app, i, now)) continue;
        long long minute = MinuteStamp(now);
        if (app.scheduler.lastRunMinute[i] == minute) continue;   // this slot's job of this minute has run
        // Never while a box, a job or a clean is under way: the slot waits for the window to be free.
        if (const std::string why = WhyBusy(app); !why.empty()) {
            Hold(app, i, minute, why);
            continue;
        }
        app.scheduler.lastRunMinute[i] = minute;
        app.scheduler.heldMinute[i] = -1;
        RunScheduledJob(app);
    }
}

} // namespace hm
