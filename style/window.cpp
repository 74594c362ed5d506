// The style window's life and its own buttons.
#include "style/window.h"

#include "base/core.h"
#include "settings/profile.h"

namespace hm {

void Style_Form_Load(App& app) {
    StyleForm& s = app.Style;
    for (const char* font : {"Arial", "Verdana", "Courier New", "Helvetica", "Sans-serif", "Tahoma"})
        s.Police.addItem(font);
    s.BgPic.setText(app.BackDropFile);
}

void LoadStyleWindow(App& app) {
    StyleForm& s = app.Style;
    if (s.loaded) return;
    s.RestoreInitialState();
    // The window works for the profile in use now, and its title names it.
    s.tag = ProfileNameInUse(app);
    s.setCaption("Style - profile " + s.tag);
    s.setLoaded(true);
    Style_Form_Load(app);
}

void UnloadStyleWindow(App& app) { app.Style.Unload(); }

void ColourStyle_Click(App& app) {
    StyleForm& s = app.Style;
    LoadStyleWindow(app);
    if (s.visible) {
        if (s.onWindowChanged) s.onWindowChanged(s);   // already shown: the view brings it to the front
        return;
    }
    s.setVisible(true);
}

void Command14_Click(App& app, int index) {
    if (index < 0 || index >= 48) return;
    StyleForm& s = app.Style;
    s.Example.setBackColor(s.Command14[index].BackColor);
}

void Command3_Click(App& app) { UnloadStyleWindow(app); }

void Style_Form_QueryUnload(App& app) { UnloadStyleWindow(app); }

} // namespace hm
