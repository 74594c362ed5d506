// The Profiles menu: one item per profile file of the profiles folder, the current one ticked; a pick switches to
// that profile, "Save" saves the current one, "Save as ..." saves under a new name and switches to it.
#pragma once
#include <string>

namespace hm {

struct App;

// Removes the profile items (the separator, item 0, stays) and refreshes the archive-folder label.
void ClearProfilesMenu(App& app);
// Rebuilds the profile items from the profiles folder: every file whose name ends in ".ini" (exact case), captioned
// without ".ini", in name order; the item equal to the current profile name is ticked.
void RefreshProfilesMenu(App& app);
// A pick of profile item index (1 to n): saves the current profile first, as closing the window does ("Profile
// <name> saved in <file>" on the console), then ticks the item and loads that profile, with its database shown
// on the database tab as a start with it shows it. A profile that cannot be saved is not left: a line and a box
// say so, and the edits stay in the window. A pick of the current profile loads it again from its file; when the
// window holds changes not saved it first asks whether to undo them (No, the default, keeps them). While the
// window is locked (a job runs) nothing is switched, saved or loaded: a console line says so.
void mnuFilesList_Click(App& app, int index);
// "Save": saves the current settings as the current profile, unless its name is blank, and says where on the
// console ("Profile <name> saved in <file>"). Nothing while the window is locked.
void save_Click(App& app);
// "Save as ...": asks for a name, saves the settings under it (saying where, as "Save") and switches to it;
// rebuilds the menu. The name of a profile that exists is replaced only when the user answers Yes to "The profile
// <name> exists. Replace it ?" (No, the default and the automatic answer, leaves its files as they are and says so
// on the console). Settings that cannot be written stay in the window under the current name. Nothing while
// the window is locked. A switch to another profile unloads a style window loaded for the one left.
void saveas_Click(App& app);

// A profile name is a plain file name: not blank, no folder separator, no "..", no control character.
bool IsPlainProfileName(const std::string& name);

} // namespace hm
