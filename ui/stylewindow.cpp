// The style window: palette, font-style boxes, font and picture boxes, and the preview page.
#include "ui/stylewindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <vector>

#include "base/core.h"
#include "style/colours.h"
#include "style/window.h"
#include "ui/qthost.h"

namespace hm {

namespace {

// Places and sizes are given in twips: 15 twips make one pixel.
int Px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }
// A rectangle in twips, converted field by field. For example, Twips(180, 180, 555, 315) gives a
// rectangle at (12, 12), 37 by 21 pixels.
QRect Twips(int left, int top, int width, int height) { return {Px(left), Px(top), Px(width), Px(height)}; }

// ResolveColour gives a packed value with red in the low byte, green in the next and blue in the
// third. For example, 0x804020 gives red 0x20, green 0x40 and blue 0x80, which is "#204080".
QString CssColour(ColourValue c) {
    ColourValue rgb = ResolveColour(c);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF))
        .name();
}

// The base font is copied and left unchanged. Bold is always set, so the default false also clears
// bold from a bold base.
QFont SizedFont(const QFont& base, double points, bool bold = false) {
    QFont f = base;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The fonts of the window are wider than the ones its sizes were made for: a text that would not fit its box gets
// a slightly smaller size, so that it shows whole in the box's place.
void FitFont(QWidget* w) {
    QFont f = w->font();
    // Each step sets the font again so that sizeHint measures the new size. The loop stops once
    // the text fits or the size is no longer above 6.5. From 8.25 points that takes at most 7
    // steps of 0.25.
    while (w->sizeHint().width() > w->width() && f.pointSizeF() > 6.5) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
        w->setFont(f);
    }
}

// An outline and grid lines over a preview area, drawn in the window-text colour; clicks go through to the area.
class Outline : public QWidget {
public:
    // The coordinates stay in twips and are converted only when painting.
    struct Line {
        int x1, y1, x2, y2;   // twips, in the area's coordinates
    };
    Outline(QWidget* area, QRect box, int border, std::vector<Line> lines)
        : QWidget(area), box_(box), border_(border), lines_(std::move(lines)) {
        // The overlay covers the area's rectangle as it is at construction and lets clicks pass.
        // lower() puts it under the area's other children, so the labels paint over the lines.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(area->rect());
        lower();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor ink(CssColour(vbWindowText));
        // A pen is centred on its path, so the rectangle is inset by half the border width to keep
        // the whole border inside the box. A border of 4 gives adjusted(2, 2, -2, -2), and a
        // border of 3 gives (1, 1, -2, -2).
        QRect r = box_.adjusted(border_ / 2, border_ / 2, -(border_ + 1) / 2, -(border_ + 1) / 2);
        p.setPen(QPen(ink, border_));
        p.drawRect(r);
        p.setPen(QPen(ink, 2));
        for (const Line& l : lines_) p.drawLine(Px(l.x1), Px(l.y1), Px(l.x2), Px(l.y2));
    }

private:
    QRect box_;
    int border_;
    std::vector<Line> lines_;
};

} // namespace

// The window is 10125 by 8865 twips, which is 675 by 591 pixels. Both hooks are set before the
// first refreshAll and followWindow, which bring widgets and visibility in line with the model.
StyleWindow::StyleWindow(App& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app), binder_(app.Style, this) {
    setObjectName(QStringLiteral("Style"));
    setFont(SizedFont(font(), 8.25));
    resize(Px(10125), Px(8865));
    buildControls();
    buildPreview();

    binder_.afterRefresh = [this](Control& c) { followControl(c); };
    app_.Style.onWindowChanged = [this](Form&) { followWindow(); };
    binder_.refreshAll();
    followWindow();
}

// Both hooks are cleared so neither the model nor the binder calls into a destroyed window.
StyleWindow::~StyleWindow() {
    app_.Style.onWindowChanged = nullptr;
    binder_.afterRefresh = nullptr;
}

void StyleWindow::buildControls() {
    StyleForm& s = app_.Style;
    // The palette is 6 rows of 8 buttons, and kStylePalette picks the Command14 entry for each
    // place. Row 1, column 2 sits at (1380, 540) twips, which is (92, 36) pixels.
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            QPushButton* b = binder_.button(s.Command14[kStylePalette[row][col].index], this);
            b->setGeometry(Twips(180 + 600 * col, 180 + 360 * row, 555, 315));
        }
    }
    QGroupBox* styles = binder_.frame(s.Frame5, this);
    styles->setGeometry(Twips(5040, 120, 2415, 1455));
    QCheckBox* bold = binder_.checkBox(s.Bold, styles);
    bold->setGeometry(Twips(180, 240, 915, 315));
    // Each font-style box shows its text in the style it sets.
    bold->setFont(SizedFont(font(), 8.25, true));
    QCheckBox* italic = binder_.checkBox(s.Italic, styles);
    italic->setGeometry(Twips(180, 660, 1215, 255));
    QFont f = SizedFont(font(), 8.25);
    f.setItalic(true);
    italic->setFont(f);
    QCheckBox* underline = binder_.checkBox(s.Underline, styles);
    underline->setGeometry(Twips(180, 1020, 1335, 315));
    f = SizedFont(font(), 8.25);
    f.setUnderline(true);
    underline->setFont(f);
    // FitFont runs after the geometry and font are set, because it compares the size hint with the
    // current width.
    for (QWidget* box : {static_cast<QWidget*>(bold), static_cast<QWidget*>(italic), static_cast<QWidget*>(underline)})
        FitFont(box);
    binder_.button(s.Example, styles)->setGeometry(Twips(1200, 240, 1095, 1035));

    QLabel* pictureLabel = binder_.label(s.Label34, this);
    pictureLabel->setGeometry(Twips(5040, 1800, 2175, 255));
    pictureLabel->setFont(SizedFont(font(), 9.75, true));
    FitFont(pictureLabel);
    QWidget* picture = binder_.textBox(s.BgPic, this);
    picture->setGeometry(Twips(7320, 1680, 1935, 375));
    picture->setFont(SizedFont(font(), 9.75));
    QComboBox* fonts = binder_.comboBox(s.Police, this);
    fonts->setGeometry(Twips(7320, 2160, 1935, 360));
    fonts->setFont(SizedFont(font(), 9.75));
    fonts->setCompleter(nullptr);   // a typed font name is kept as typed, never completed to a listed one

    QPushButton* cancel = binder_.button(s.Command3, this);
    cancel->setGeometry(Twips(6600, 7920, 1515, 615));
    QPushButton* apply = binder_.button(s.ApplyChanges, this);
    apply->setGeometry(Twips(8280, 7920, 1455, 615));
    // Tab order: "Apply change", "Cancel", then the palette.
    setTabOrder(apply, cancel);
    QWidget* previous = cancel;
    // The palette follows Cancel in tab order in Command14's order, with each button chained after
    // the previous one.
    for (Button& b : s.Command14) {
        auto* w = qobject_cast<QWidget*>(binder_.widget(b));
        setTabOrder(previous, w);
        previous = w;
    }
}

void StyleWindow::buildPreview() {
    StyleForm& s = app_.Style;
    using Line = Outline::Line;
    // The page frame gets a 4-pixel outline. The body is a child of the page, while the header and
    // names frames are children of the window placed over the page.
    QGroupBox* page = binder_.frame(s.Frame1, this);
    page->setGeometry(Twips(180, 2700, 9555, 4935));
    new Outline(page, page->rect(), 4, {});

    QGroupBox* body = binder_.frame(s.Frame2, page);
    body->setGeometry(Twips(480, 960, 8415, 3075));
    std::vector<Line> bodyLines;
    // The body grid is three full-width horizontal lines plus three vertical lines from 600 twips
    // down to the bottom.
    for (int y : {1200, 1800, 2400}) bodyLines.push_back({0, y, 8415, y});
    for (int x : {4260, 5700, 7020}) bodyLines.push_back({x, 600, x, 3075});
    new Outline(body, body->rect(), 3, bodyLines);

    QGroupBox* header = binder_.frame(s.Frame3, this);
    header->setGeometry(Twips(660, 3660, 8415, 615));
    std::vector<Line> headerLines;
    for (int x : {1500, 2880, 4260, 5700, 7020}) headerLines.push_back({x, 0, x, 615});
    new Outline(header, header->rect(), 3, headerLines);

    QGroupBox* names = binder_.frame(s.Frame4, this);
    names->setGeometry(Twips(2160, 4260, 1395, 2475));
    std::vector<Line> nameLines;
    for (int y : {600, 1200, 1800}) nameLines.push_back({0, y, 1395, y});
    // The names outline starts 60 twips (4 pixels) above the frame and is taller than it. Its top
    // edge falls outside the widget, so only the other three sides of the border show.
    new Outline(names, Twips(0, -60, 1395, 2535), 3, nameLines);

    // Each entry is a preview label, the widget it sits in, its box in that widget's coordinates,
    // and its base point size.
    struct Place {
        Label& label;
        QWidget* area;
        QRect box;
        double points;
    };
    std::vector<Place> places = {
        {s.Label1, page, Twips(540, 360, 2835, 315), 12},
        {s.Label30, page, Twips(540, 4320, 3375, 195), 8.25},
        {s.Label31, page, Twips(540, 4560, 2055, 255), 8.25},
        {s.Label2, header, Twips(480, 180, 615, 255), 9.75},
        {s.Label3, header, Twips(1860, 180, 735, 315), 9.75},
        {s.Label4, header, Twips(3360, 180, 495, 255), 9.75},
        {s.Label5, header, Twips(4680, 180, 675, 255), 9.75},
        {s.Label7, header, Twips(6120, 180, 555, 255), 9.75},
        {s.Label6, header, Twips(7140, 180, 1215, 315), 9.75},
        {s.Label32, names, Twips(420, 180, 495, 255), 8.25},
        {s.Label33, names, Twips(240, 840, 975, 255), 8.25},
    };
    // The body cells, Label9 to Label28: left and top of each, width and height.
    static const int cells[20][4] = {
        {660, 780, 195, 255},  {660, 1380, 255, 255},  {660, 1980, 195, 315},  {660, 2640, 195, 255},
        {3420, 840, 435, 195}, {4800, 840, 375, 195},  {4800, 1440, 495, 195}, {3420, 1380, 435, 255},
        {4800, 2040, 435, 195}, {3420, 1980, 375, 315}, {3480, 2640, 495, 255}, {4800, 2640, 615, 255},
        {6180, 720, 495, 375}, {6180, 1380, 555, 315}, {6240, 1980, 375, 255}, {6300, 2640, 375, 255},
        {7560, 780, 435, 315}, {7560, 1380, 615, 315}, {7560, 1980, 435, 315}, {7560, 2640, 435, 315},
    };
    // The 20 body cells from the table are added, all at 9.75 points.
    for (int i = 0; i < 20; ++i)
        places.push_back({s.BodyLabels[i], body, Twips(cells[i][0], cells[i][1], cells[i][2], cells[i][3]), 9.75});
    for (const Place& p : places) {
        QLabel* l = binder_.label(p.label, p.area);
        l->setGeometry(p.box);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setFont(SizedFont(font(), p.points));
        // These properties mark the label as a preview label and keep its base size. followControl
        // uses the size to start from it on each refresh.
        l->setProperty("hmPreview", true);
        l->setProperty("hmPoints", p.points);
    }
}

void StyleWindow::closeEvent(QCloseEvent* event) {
    // The title bar's close acts as "Cancel": the model unloads the window, which hides it.
    event->ignore();
    // Ignoring the event keeps the widget. The model's unload handler decides, and followWindow
    // hides the window once the model reports it unloaded.
    Style_Form_QueryUnload(app_);
}

void StyleWindow::followWindow() {
    StyleForm& s = app_.Style;
    QString title = FromText(s.caption);
    // The title is set only when it differs.
    if (windowTitle() != title) setWindowTitle(title);
    // While the model is unloaded, the focus request is kept. When the window next shows, Apply
    // gets the focus once, and later shows while it stays loaded leave the focus where it was.
    if (!s.loaded) focusPending_ = true;
    bool wanted = s.loaded && s.visible;
    if (!wanted) {
        if (isVisible()) hide();
        return;
    }
    // While the window is wanted, each notice raises and activates it.
    if (!isVisible()) show();
    raise();
    activateWindow();
    if (focusPending_) {
        focusPending_ = false;
        if (auto* apply = qobject_cast<QWidget*>(binder_.widget(s.ApplyChanges))) apply->setFocus();
    }
}

// The restyle depends on the control: preview labels, frames other than Frame5, and palette
// buttons (index 0 or more) plus Example. Other controls and controls without a widget are left
// alone.
void StyleWindow::followControl(Control& c) {
    StyleForm& s = app_.Style;
    QWidget* w = qobject_cast<QWidget*>(binder_.widget(c));
    if (!w) return;
    if (auto* l = dynamic_cast<Label*>(&c); l && w->property("hmPreview").toBool()) {
        // A text shows in the colour the pages will give it.
        w->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                             .arg(CssColour(l->BackColor), CssColour(PageTextColour(l->ForeColor))));
        QFont f = w->font();
        // The size is reset to the stored base before FitFont, so shrinking never builds up across
        // refreshes.
        f.setPointSizeF(w->property("hmPoints").toDouble());
        f.setBold(l->FontBold);
        f.setItalic(l->FontItalic);
        f.setUnderline(l->FontUnderline);
        w->setFont(f);
        FitFont(w);
    } else if (auto* f = dynamic_cast<Frame*>(&c); f && f != &s.Frame5) {
        // The rule matches only a group box whose object name is the frame's name, so nested group
        // boxes keep their own colours. Frame5 keeps the normal group box look.
        w->setStyleSheet(QStringLiteral("QGroupBox#%1 { background-color: %2; border: none; margin: 0px; padding: 0px; }")
                             .arg(QString::fromStdString(f->name), CssColour(f->BackColor)));
    } else if (auto* b = dynamic_cast<Button*>(&c); b && (b->index >= 0 || b == &s.Example)) {
        // Palette buttons and Example are painted in their colour: Example shows the current colour.
        w->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px outset #a0a0a0; }"
                                        "QPushButton:pressed { border-style: inset; }"
                                        "QPushButton:focus { border-color: #404040; }")
                             .arg(CssColour(b->BackColor)));
    }
}

} // namespace hm
