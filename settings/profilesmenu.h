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
// A pick of profile item index (1 to n): ticks it and loads that profile (unsaved changes are dropped).
void mnuFilesList_Click(App& app, int index);
// "Save": saves the current settings as the current profile, unless its name is blank.
void save_Click(App& app);
// "Save as ...": asks for a name, saves the settings under it and switches to it; rebuilds the menu.
void saveas_Click(App& app);

// A profile name is a plain file name: not blank, no folder separator, no "..", no control character.
bool IsPlainProfileName(const std::string& name);

} // namespace hm
