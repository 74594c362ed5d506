// The preview page of the style window: clicks on its four areas and on its text groups.
#include "style/preview.h"

#include <initializer_list>

#include "base/forms.h"

namespace hm {

namespace {

// One property a group action sets, on some members of the group.
enum class Set { TextColour, Bold, Italic, Underline };
// One property to set and the labels that take it; GroupClick runs steps in the order given, so
// the order of steps is the order in which the labels change.
struct Step {
    Set what;
    std::vector<Label*> members;
};

// Runs a group action: each step on its members, in order.
void GroupClick(StyleForm& s, std::initializer_list<Step> steps) {
    // Read once before any step: the current colour, which a palette click (Command14_Click) puts
    // into Example's background.
    const ColourValue colour = s.Example.BackColor;
    for (const Step& step : steps) {
        for (Label* l : step.members) {
            switch (step.what) {
            case Set::TextColour: l->setForeColor(colour); break;
            // Any box state but 0 turns the style on, so a value of 2 sets bold just as 1 does.
            case Set::Bold: l->setFontBold(s.Bold.value != 0); break;
            case Set::Italic: l->setFontItalic(s.Italic.value != 0); break;
            case Set::Underline: l->setFontUnderline(s.Underline.value != 0); break;
            }
        }
    }
}

// A group of two: the styles of the first, the styles of the second, then the text colour of each in that order.
void PairClick(StyleForm& s, Label& first, Label& second) {
    // For Label30_Click the first is Label31, so Label31 takes its styles before Label30, and both
    // take the colour last.
    GroupClick(s, {{Set::Bold, {&first}},
                   {Set::Italic, {&first}},
                   {Set::Underline, {&first}},
                   {Set::Bold, {&second}},
                   {Set::Italic, {&second}},
                   {Set::Underline, {&second}},
                   {Set::TextColour, {&first, &second}}});
}

// The six header cells; the first, Label2, is the one BuildHtmlHeaderLines reads for the TH and
// a.head rules.
std::vector<Label*> HeaderCells(StyleForm& s) {
    return {&s.Label2, &s.Label3, &s.Label4, &s.Label5, &s.Label6, &s.Label7};
}

// Every body label, in BodyLabels order; the first (Label9) gives the TD.other rule of the header.
std::vector<Label*> BodyCells(StyleForm& s) {
    std::vector<Label*> cells;
    for (Label& l : s.BodyLabels) cells.push_back(&l);
    return cells;
}

} // namespace

PreviewArea PageArea(StyleForm& s) { return {&s.Frame1, {&s.Label1, &s.Label30, &s.Label31}}; }
PreviewArea BodyArea(StyleForm& s) { return {&s.Frame2, BodyCells(s)}; }
PreviewArea HeaderArea(StyleForm& s) { return {&s.Frame3, HeaderCells(s)}; }
PreviewArea NameColumn(StyleForm& s) { return {&s.Frame4, {&s.Label33, &s.Label32}}; }

// The frame first, then each text in the area's order, all in the same current colour.
void AreaClick(StyleForm& s, const PreviewArea& area) {
    const ColourValue colour = s.Example.BackColor;
    area.frame->setBackColor(colour);
    for (Label* l : area.texts) l->setBackColor(colour);
}

void Label1_Click(StyleForm& s) {
    GroupClick(s, {{Set::TextColour, {&s.Label1}},
                   {Set::Bold, {&s.Label1}},
                   {Set::Italic, {&s.Label1}},
                   {Set::Underline, {&s.Label1}}});
}

void Label2_Click(StyleForm& s) {
    const std::vector<Label*> six = HeaderCells(s);
    GroupClick(s, {{Set::Bold, six}, {Set::Italic, six}, {Set::Underline, six}, {Set::TextColour, six}});
}

// The same four properties as the other groups, in their own order: colour, italic, bold,
// underline.
void Label9_Click(StyleForm& s) {
    const std::vector<Label*> twenty = BodyCells(s);
    GroupClick(s, {{Set::TextColour, twenty}, {Set::Italic, twenty}, {Set::Bold, twenty}, {Set::Underline, twenty}});
}

void Label30_Click(StyleForm& s) { PairClick(s, s.Label31, s.Label30); }

void Label32_Click(StyleForm& s) { PairClick(s, s.Label32, s.Label33); }

// Each lambda holds s by reference, so the form must outlive these handlers; each click builds its
// area or group again when it fires.
void WirePreviewHandlers(StyleForm& s) {
    s.Frame1.Click = [&s] { AreaClick(s, PageArea(s)); };
    s.Frame2.Click = [&s] { AreaClick(s, BodyArea(s)); };
    s.Frame3.Click = [&s] { AreaClick(s, HeaderArea(s)); };
    s.Frame4.Click = [&s] { AreaClick(s, NameColumn(s)); };
    s.Label1.Click = [&s] { Label1_Click(s); };
    for (Label* l : HeaderCells(s)) l->Click = [&s] { Label2_Click(s); };
    for (Label* l : BodyCells(s)) l->Click = [&s] { Label9_Click(s); };
    for (Label* l : {&s.Label30, &s.Label31}) l->Click = [&s] { Label30_Click(s); };
    for (Label* l : {&s.Label32, &s.Label33}) l->Click = [&s] { Label32_Click(s); };
}

} // namespace hm
