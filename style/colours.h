// Colour values of the window system: system colours and what they show.
#pragma once
#include "base/controls.h"

namespace hm {

// True for a system colour (the high bit set).
inline bool IsSystemColour(ColourValue c) { return (c & 0x80000000u) != 0; }

// The plain colour (0x00BBGGRR) a colour value shows: a plain colour is itself; a system colour is the colour the
// window system gives it by default (0x8000000F button face 0x00F0F0F0, 0x80000012 button text and 0x80000008
// window text black); an unknown system colour shows black.
ColourValue ResolveColour(ColourValue c);

// The colour the pages give a text of this colour value, as the page header writes it: a plain colour itself, a
// system colour dark blue (0x00800000, "#000080").
ColourValue PageTextColour(ColourValue c);

} // namespace hm
