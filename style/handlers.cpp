// Binds the window event handlers that this subsystem owns: the style window's, and "Colour style" that shows it.
#include "style/handlers.h"

#include "base/core.h"
#include "style/header.h"
#include "style/preview.h"
#include "style/window.h"

namespace hm {

void WireStyleHandlers(App& app) {
    StyleForm& s = app.Style;
    for (Button& b : s.Command14) b.Click = [&app, &b] { Command14_Click(app, b.index); };
    s.Command3.Click = [&app] { Command3_Click(app); };
    s.ApplyChanges.Click = [&app] { ApplyChanges_Click(app); };
    WirePreviewHandlers(s);
    app.frmMain.ColourStyle.Click = [&app] { ColourStyle_Click(app); };
}

} // namespace hm
