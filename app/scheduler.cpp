// The scheduler.
#include "app/scheduler.h"

#include "base/core.h"

namespace hm {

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
    for (int i = 0; i < kSchedulerSlots; ++i) {
        // Each slot compares with the time at which it is looked at: a job started by an earlier slot may have
        // run past the minute.
        DateTime now = ToLocal(app.host.Now());
        if (!SlotMatches(app, i, now)) continue;
        long long minute = MinuteStamp(now);
        if (app.scheduler.lastRunMinute[i] == minute) continue;   // this slot's job of this minute has run
        if (!app.UiEnabled || app.JobRunning || app.CleaningDatabase) return;   // never while a job or a clean runs
        app.scheduler.lastRunMinute[i] = minute;
        // Nobody waits at the window for a scheduled job: its boxes go to the console and it ends by itself.
        RunFlag scheduled(app.ScheduledJob);
        if (app.frmMain.GoButton.Click) app.frmMain.GoButton.Click();
    }
}

} // namespace hm
