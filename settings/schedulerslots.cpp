// The scheduler's slots as the user sets them: the times that can come, and the ticks they allow.
#include "settings/schedulerslots.h"

#include "base/console.h"
#include "base/core.h"

namespace hm {

namespace {

constexpr const char* kSchedulerTitle = "Scheduler";

// One or two digits, at most max.
bool TimePart(const std::string& text, int max) {
    // At most two characters, so a leading zero still passes ("05"), while "007" is refused even
    // though its value is 7.
    if (text.empty() || text.size() > 2) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Builds the decimal value; with at most two digits it stays below 100, so it cannot
        // overflow.
        value = value * 10 + (c - '0');
    }
    // Example: hour "24" gives 24, above 23, so false; minute "59" gives 59, equal to the maximum,
    // so true.
    return value <= max;
}

} // namespace

bool SlotTimeComes(const std::string& hour, const std::string& minute) {
    return TimePart(hour, 23) && TimePart(minute, 59);
}

std::string SlotTimeRefusal(const std::string& hour, const std::string& minute) {
    return "The time " + hour + ":" + minute +
           " never comes : type the hour as 0 to 23 and the minute as 0 to 59, in digits (Scheduler)";
}

void Autocheck_Click(App& app, int slot) {
    MainForm& f = app.frmMain;
    // Only a tick is checked; unticking, or ticking a slot whose time comes, returns at once.
    if (!f.Autocheck[slot].ticked() || SlotTimeComes(f.autohour[slot].text, f.autominute[slot].text)) return;
    ShowMessage(app, SlotTimeRefusal(f.autohour[slot].text, f.autominute[slot].text) + ", so it is not ticked",
                vbOKOnly, kSchedulerTitle);
    f.Autocheck[slot].setValue(0);
}

void SlotTime_Validate(App& app, int slot) {
    MainForm& f = app.frmMain;
    if (SlotTimeComes(f.autohour[slot].text, f.autominute[slot].text)) return;
    // Read before the untick below, so the message can say whether a tick was taken back.
    const bool wasTicked = f.Autocheck[slot].ticked();
    f.Autocheck[slot].setValue(0);
    ShowMessage(app,
                SlotTimeRefusal(f.autohour[slot].text, f.autominute[slot].text) +
                    (wasTicked ? ", so its slot is no longer ticked" : ""),
                vbOKOnly, kSchedulerTitle);
}

void LoadSchedulerSlot(App& app, int slot, int value, const std::string& hour, const std::string& minute) {
    MainForm& f = app.frmMain;
    f.autohour[slot].setText(hour);
    f.autominute[slot].setText(minute);
    // Only value 1 is tested, so any other value goes to the check box unchanged, even with a time
    // that never comes.
    if (value == 1 && !SlotTimeComes(hour, minute)) {
        ReportLine(app, SlotTimeRefusal(hour, minute) + ", so its slot is not ticked");
        value = 0;
    }
    f.Autocheck[slot].setValue(value);
}

void WireSchedulerSlotHandlers(App& app) {
    MainForm& f = app.frmMain;
    for (int i = 0; i < kSchedulerSlots; ++i) {
        // The slot index is captured by value, so each handler keeps its own slot; app is captured
        // by reference, so it must outlive the controls.
        f.Autocheck[i].Click = [&app, i] { Autocheck_Click(app, i); };
        f.autohour[i].Validate = [&app, i] { SlotTime_Validate(app, i); };
        f.autominute[i].Validate = [&app, i] { SlotTime_Validate(app, i); };
    }
}

} // namespace hm
