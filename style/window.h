// The style window's life and its own buttons: load step, palette, "Cancel", the title bar, and the main window's
// "Colour style" button that shows it.
#pragma once

namespace hm {

struct App;

// The load step: the six font families into the font box Police (none selected, the text stays "Font") and the
// background picture name BackDropFile into BgPic.
void Style_Form_Load(App& app);

// Loads the window without showing it (its initial look, then the load step); nothing when it is loaded. The window
// is loaded for the profile in use (its tag), and its title names that profile.
void LoadStyleWindow(App& app);
// Unloads the window: it is hidden and everything it shows is dropped; nothing when it is not loaded.
void UnloadStyleWindow(App& app);

// The main window's "Colour style": loads the window when it is unloaded, shows it modeless and brings it to the
// front.
void ColourStyle_Click(App& app);

// A palette button (index 0 to 47): its colour becomes the current colour (the background colour of Example).
void Command14_Click(App& app, int index);

// "Cancel", and closing the window from its title bar: unloads the window; nothing is written.
void Command3_Click(App& app);
void Style_Form_QueryUnload(App& app);

} // namespace hm
