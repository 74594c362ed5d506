// The scheduler: six slots of the main window (Autocheck, autohour, autominute), looked at every 15 seconds while
// the window is unlocked; a ticked slot whose hour and minute are the current ones starts the Compile job.
#pragma once
#include <array>

namespace hm {

struct App;
struct DateTime;

inline constexpr int kSchedulerSlots = 6;

// The minute in which each slot last started a job, so that a slot runs once in its minute even when the job ends
// within it (a second run would add logs that are still in place to a permanent database again).
struct SchedulerState {
    std::array<long long, kSchedulerSlots> lastRunMinute;
    SchedulerState() { lastRunMinute.fill(-1); }
};

// A count of minutes that names one minute of the local clock.
long long MinuteStamp(const DateTime& t);
// Slot i is ticked (value 1) and its hour and minute texts, read as numbers, equal those of t.
bool SlotMatches(const App& app, int slot, const DateTime& t);
// The tick of Timer1.
void Timer1_Timer(App& app);

} // namespace hm
