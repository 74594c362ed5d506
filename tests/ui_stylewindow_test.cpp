// The style window's view: every control has its widget, clicks on the preview reach the right area or group,
// the title bar closes it as "Cancel", an offscreen screenshot; and a header built by the editor, written into the
// pages by a Compile, rendered by headless Chromium with the chosen colours.
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/compile.h"
#include "compile_fixture.h"
#include "style/window.h"
#include "support/qtapp.h"
#include "support/testing.h"
#include "ui/stylewindow.h"

namespace hm {
namespace {

using test::Pump;
using test::Qt;

// A press of the left mouse button on a widget, at a point in its own coordinates.
void Press(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Palette buttons by their colour (0x00BBGGRR).
constexpr int kRed = 21, kOrange = 20, kBlue = 44, kLime = 16, kYellow = 19;

struct Fixture {
    test::TestApp t;
    std::unique_ptr<StyleWindow> window;
    Fixture() {
        Qt();
        window = std::make_unique<StyleWindow>(*t);
        LoadStyleWindow(*t);
        t->frmMain.ColourStyle.press();
        Pump();
    }
    template <class W> W* w(const std::string& name) { return window->findChild<W*>(QString::fromStdString(name)); }
};

TEST(UiStyleWindow, EveryControlHasItsWidget) {
    Fixture fx;
    EXPECT_TRUE(fx.window->isVisible());
    EXPECT_EQ(fx.window->windowTitle(), "Style");
    EXPECT_EQ(fx.window->parentWidget(), nullptr);   // no owner window
    for (const Control* c : fx.t->Style.controls())
        EXPECT_NE(fx.w<QWidget>(c->name), nullptr) << "no widget for " << c->name;
    EXPECT_EQ(fx.w<QPushButton>("ApplyChanges")->text(), "Apply change");
    EXPECT_EQ(fx.w<QLabel>("Label6")->text(), "5X streak");
}

TEST(UiStyleWindow, ClicksReachTheirAreaOrGroupOnly) {
    Fixture fx;
    StyleForm& s = fx.t->Style;
    fx.w<QPushButton>("Command14(" + std::to_string(kRed) + ")")->click();
    EXPECT_EQ(s.Example.BackColor, 0x0000FFu);
    EXPECT_NE(fx.w<QPushButton>("Example")->styleSheet().indexOf("#ff0000"), -1);   // the current colour shows

    Press(fx.w<QLabel>("Label27"), {2, 2});             // a body cell: its group, not the body area under it
    EXPECT_EQ(s.BodyLabels[0].ForeColor, 0x0000FFu);
    EXPECT_EQ(s.Frame2.BackColor, 0xC0FFC0u);
    EXPECT_EQ(s.Frame1.BackColor, vbButtonFace);

    fx.w<QPushButton>("Command14(" + std::to_string(kLime) + ")")->click();
    Press(fx.w<QWidget>("Frame2"), {80, 100});           // the body area: not the page area that holds it
    EXPECT_EQ(s.Frame2.BackColor, 0x00FF00u);
    EXPECT_EQ(s.Frame1.BackColor, vbButtonFace);
    EXPECT_EQ(s.BodyLabels[5].BackColor, 0x00FF00u);
    Pump();
    EXPECT_NE(fx.w<QLabel>("Label14")->styleSheet().indexOf("#00ff00"), -1);

    // The title bar's close acts as Cancel: the window is unloaded and hidden.
    fx.window->close();
    Pump();
    EXPECT_FALSE(s.loaded);
    EXPECT_FALSE(fx.window->isVisible());
    EXPECT_EQ(s.Frame2.BackColor, 0xC0FFC0u);
}

TEST(UiStyleWindow, Screenshot) {
    Fixture fx;
    StyleForm& s = fx.t->Style;
    s.Command14[kYellow].press();
    s.Frame1.Click();
    s.Command14[kBlue].press();
    s.Italic.setValue(1);
    s.Label1.Click();
    Pump();
    QImage shot = fx.window->grab().toImage();
    EXPECT_EQ(shot.width(), 675);
    EXPECT_EQ(shot.height(), 591);
    EXPECT_TRUE(shot.save(QStringLiteral(HM_BINARY_DIR "/ui_stylewindow.png")));
    // The page area shows its new colour beside the title; the body area its own.
    EXPECT_EQ(shot.pixelColor(20, 300), QColor(255, 255, 0));
    EXPECT_EQ(shot.pixelColor(124, 344), QColor(0xC0, 0xFF, 0xC0));
    // A palette button is painted in its colour.
    EXPECT_EQ(shot.pixelColor(12 + 18, 12 + 10), QColor(255, 255, 255));   // Command14(6), white
}

// ---- the header in a browser ----

QString Chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

// How many pixels of the picture have this colour (within 2 per channel).
int Count(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 2 && std::abs(c.green() - colour.green()) <= 2 &&
                std::abs(c.blue() - colour.blue()) <= 2)
                ++n;
        }
    return n;
}

TEST(UiStyleHeaderInBrowser, ChromiumShowsTheChosenColours) {
    const QString chromium = Chromium();
    if (chromium.isEmpty())
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium, installed by scripts/install-deps.sh): "
                        "the page built with the editor's header is not rendered";
    test::JobSetup job;
    App& app = *job.t;
    LoadStyleWindow(app);
    ColourStyle_Click(app);
    StyleForm& s = app.Style;
    auto paint = [&](int palette, Frame& area) {
        s.Command14[palette].press();
        area.Click();
    };
    paint(kBlue, s.Frame1);      // the page: #0000FF
    paint(kLime, s.Frame2);      // body cells: #00FF00
    paint(kRed, s.Frame3);       // header cells: #FF0000
    paint(kOrange, s.Frame4);    // name cells: #FF8000
    s.Police.setText("DejaVu Sans");
    s.ApplyChanges.press();
    ASSERT_FALSE(s.visible);

    job.Log("games_mp.log", test::TwoRoundLog());
    GoButton_Click(app);
    ASSERT_EQ(app.ExitStatus, 0) << app.frmMain.Consol.text;
    const std::string page = test::ReadFile(job.site / "index.html");
    const MainForm& f = app.frmMain;
    const std::string header = ReplaceAll(f.HTML_Header.text, "@BACKGROUNDIMAGEPATH@",
                                          f.ImagePath.text + "Other/Back." + f.OtherImageExt.text);
    ASSERT_EQ(page.substr(0, header.size()), header);
    ASSERT_NE(header.find("<body bgcolor=#0000FF background='"), std::string::npos);

    const std::string shot = (job.t.dir.path() / "page.png").string();
    const std::string profile = (job.t.dir.path() / "chromium-profile").string();
    const std::string command = "timeout 120 '" + chromium.toStdString() +
                                "' --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --disable-default-apps --user-data-dir='" + profile + "' --window-size=900,700"
                                " --screenshot='" + shot + "' 'file://" + (job.site / "index.html").string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << shot;
    image.save(QStringLiteral(HM_BINARY_DIR "/ui_style_header_chromium.png"));
    EXPECT_GT(Count(image, QColor(0, 0, 255)), 900 * 700 / 4);   // the page background
    EXPECT_GT(Count(image, QColor(0, 255, 0)), 200);             // body cells
    EXPECT_GT(Count(image, QColor(255, 0, 0)), 200);             // header cells
    EXPECT_GT(Count(image, QColor(255, 128, 0)), 200);           // name cells
}

} // namespace
} // namespace hm
