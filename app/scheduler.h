// The scheduler: six slots of the main window (Autocheck, autohour, autominute), looked at every 15 seconds while
// the window is unlocked; a ticked slot whose hour and minute are the current ones starts the Compile job.
#pragma once
#include "base/core.h"

namespace hm {

struct App;
struct DateTime;

// A count of minutes that names one minute of the local clock.
long long MinuteStamp(const DateTime& t);
// Slot i is ticked (value 1) and its hour and minute texts, read as numbers, equal those of t.
bool SlotMatches(const App& app, int slot, const DateTime& t);
// The tick of Timer1. A slot whose minute comes while the window is busy (a box open: its message loop still
// delivers ticks; "Clean db" or a job under way) is held, and runs as soon as a tick finds the window free, with a
// console line saying when it was due and why it starts late; every held slot runs in that one job.
void Timer1_Timer(App& app);

} // namespace hm
