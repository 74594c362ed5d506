// The preview page of the style window: clicks on its four areas and on its text groups.
#pragma once
#include <vector>

namespace hm {

class Frame;
class Label;
class StyleForm;

// The background areas: each frame and the texts that take its background colour, in the order they are set.
struct PreviewArea {
    Frame* frame;
    std::vector<Label*> texts;
};
PreviewArea PageArea(StyleForm& s);     // Frame1: the title and both footer lines
PreviewArea BodyArea(StyleForm& s);     // Frame2: the twenty body cells
PreviewArea HeaderArea(StyleForm& s);   // Frame3: the six header cells
PreviewArea NameColumn(StyleForm& s);   // Frame4: the two name cells

// Area action: the frame, then each of its texts, takes the current colour as background colour.
void AreaClick(StyleForm& s, const PreviewArea& area);

// Group actions: every member of the group takes the current colour as text colour and the styles of the boxes
// Bold, Italic and Underline (any state but 0 turns a style on). Any member's click runs its group's action.
void Label1_Click(StyleForm& s);    // the title
void Label2_Click(StyleForm& s);    // the header cells, Label2 to Label7
void Label9_Click(StyleForm& s);    // the body cells, Label9 to Label28
void Label30_Click(StyleForm& s);   // the footer lines, Label30 and Label31
void Label32_Click(StyleForm& s);   // the name cells, Label32 and Label33

// Binds the clicks of the preview page's areas and texts.
void WirePreviewHandlers(StyleForm& s);

} // namespace hm
