// The scheduler's six slots as the user sets them (Autocheck, autohour, autominute): a slot is ticked only for a
// time that comes every day, hours 0 to 23 and minutes 0 to 59, each one or two digits. The boxes take digits
// only; a time that cannot come is refused with a message, and its slot is not ticked.
#pragma once
#include <string>

namespace hm {

struct App;

// Whether a slot set to hour:minute ever fires: one or two digits each, the hour 0 to 23, the minute 0 to 59.
bool SlotTimeComes(const std::string& hour, const std::string& minute);
// What a time that cannot come says: what is wrong and how to type it.
std::string SlotTimeRefusal(const std::string& hour, const std::string& minute);

// Ticking slot i whose time cannot come: the message, and the tick is taken back.
void Autocheck_Click(App& app, int slot);
// The focus leaves slot i's hour or minute box: a time that cannot come gets the message, and the slot is unticked.
void SlotTime_Validate(App& app, int slot);
// The profile load's setting of slot i: its time, then its check box's value (1 ticked); a ticked slot whose time cannot come is left
// unticked, with a console and a warnings line (a load shows no box: a resident start has nobody to click it).
void LoadSchedulerSlot(App& app, int slot, int value, const std::string& hour, const std::string& minute);

// Binds the slots' check boxes and time boxes.
void WireSchedulerSlotHandlers(App& app);

} // namespace hm
