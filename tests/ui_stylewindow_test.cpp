// The style window's view: every control has its widget, clicks on the preview reach the right area or group,
// the title bar closes it as "Cancel", an offscreen screenshot; and a header built by the editor, written into the
// pages by a Compile, rendered by headless Chromium with the chosen colours.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/compile.h"
#include "compile_fixture.h"
#include "pages/awarddefs.h"
#include "style/window.h"
#include "support/qtapp.h"
#include "support/testing.h"
#include "ui/stylewindow.h"

namespace hm {
namespace {

using test::Pump;
using test::Qt;
namespace fs = std::filesystem;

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
    EXPECT_EQ(fx.window->windowTitle(), "Style - profile Default");   // the profile it works for
    EXPECT_EQ(fx.window->parentWidget(), nullptr);   // no owner window
    for (const Control* c : fx.t->Style.controls())
        EXPECT_NE(fx.w<QWidget>(c->name), nullptr) << "no widget for " << c->name;
    EXPECT_EQ(fx.w<QPushButton>("ApplyChanges")->text(), "Apply change");
    EXPECT_EQ(fx.w<QLabel>("Label6")->text(), "5X streak");
}

TEST(UiStyleWindow, ClicksReachTheirAreaOrGroupOnly) {
    Fixture fx;
    StyleForm& s = fx.t->Style;
    // Before any palette click: a text clicked shows the "#000080" the page header writes for it, on the area's
    // button face, as the pages will show it (it showed the grey of the area, as if it were gone).
    Press(fx.w<QLabel>("Label1"), {2, 2});
    EXPECT_EQ(s.Label1.ForeColor, vbButtonFace);
    EXPECT_NE(fx.w<QLabel>("Label1")->styleSheet().indexOf("color: #000080"), -1)
        << fx.w<QLabel>("Label1")->styleSheet().toStdString();
    EXPECT_NE(fx.w<QLabel>("Label1")->styleSheet().indexOf("background-color: #f0f0f0"), -1);
    EXPECT_NE(fx.w<QLabel>("Label30")->styleSheet().indexOf("color: #000080"), -1);   // as loaded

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

TEST(UiStyleWindow, TheFontBoxKeepsWhatIsTyped) {
    Fixture fx;
    QComboBox* police = fx.w<QComboBox>("Police");
    ASSERT_NE(police->lineEdit(), nullptr);
    police->setFocus();
    police->lineEdit()->selectAll();
    for (const char* k : {"V", "e", "r", "d"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(k));
        QCoreApplication::sendEvent(police->lineEdit(), &press);
    }
    Pump();
    // A prefix of a listed font is not completed to it: the header names the font as typed.
    EXPECT_EQ(police->currentText(), "Verd");
    EXPECT_EQ(fx.t->Style.Police.text, "Verd");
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

// Runs headless Chromium on a local page with these options (a profile of its own under `work`); the exit
// status, and what Chromium printed in `out` when given.
int RunChromium(const QString& chromium, const fs::path& work, const std::string& options, const fs::path& page,
                std::string* out = nullptr) {
    const std::string command = "timeout 120 '" + chromium.toStdString() +
                                "' --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --disable-default-apps --user-data-dir='" + (work / "chromium-profile").string() +
                                "' " + options + " 'file://" + page.string() + "' 2>/dev/null" +
                                (out ? "" : " >/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        if (out) out->append(buffer, n);
    return pclose(pipe);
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

    const fs::path shot = job.t.dir.path() / "page.png";
    ASSERT_EQ(RunChromium(chromium, job.t.dir.path(), "--window-size=900,700 --screenshot='" + shot.string() + "'",
                          job.site / "index.html"),
              0);
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull()) << shot;
    image.save(QStringLiteral(HM_BINARY_DIR "/ui_style_header_chromium.png"));
    EXPECT_GT(Count(image, QColor(0, 0, 255)), 900 * 700 / 4);   // the page background
    EXPECT_GT(Count(image, QColor(0, 255, 0)), 200);             // body cells
    EXPECT_GT(Count(image, QColor(255, 0, 0)), 200);             // header cells
    EXPECT_GT(Count(image, QColor(255, 128, 0)), 200);           // name cells
}

// The probe of a page set: a page that holds each page of the set in a frame of its own and, once they are all
// loaded, lists every text of every page as the browser shows it, one line each (tab separated): the page, the
// element whose rule styles the text (a heading, a head or body cell, a head link), the font weight, the font
// style, whether an underline runs under the text (its own, or one that an element around it draws across every
// in-flow box inside it), the font family and the text.
std::string StyleProbePage(const fs::path& site, const std::vector<std::string>& pages) {
    std::string frames;
    for (const std::string& page : pages) frames += "<iframe src='file://" + (site / page).string() + "'></iframe>\n";
    return "<!DOCTYPE html><html><body>\n" + frames + R"(<pre id="probe"></pre>
<script>
function underlined(win, e) {
  for (; e && e !== e.ownerDocument.documentElement; e = e.parentElement) {
    var cs = win.getComputedStyle(e);
    if (cs.textDecorationLine.indexOf('underline') >= 0) return true;
    if (/^inline-(block|table)$/.test(cs.display) || cs.cssFloat !== 'none' || cs.position === 'absolute' ||
        cs.position === 'fixed')
      return false;
  }
  return false;
}
window.onload = function () {
  var rows = [];
  for (var frame of document.querySelectorAll('iframe')) {
    var win = frame.contentWindow, doc = frame.contentDocument, name = frame.src.replace(/.*\//, '');
    var walk = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT), n;
    while ((n = walk.nextNode())) {
      var p = n.parentElement;
      if (!n.nodeValue.trim() || p.closest('script')) continue;
      var g = p.closest('h1,h2,h3,th,td,a.head'), cs = win.getComputedStyle(p);
      var group = !g ? '' : g.tagName === 'TD' || g.tagName === 'A' ? g.tagName + '.' + g.className : g.tagName;
      rows.push([name, group, cs.fontWeight, cs.fontStyle, underlined(win, p) ? 'underline' : 'none',
                 cs.fontFamily.replace(/"/g, ''), n.nodeValue.trim().replace(/\s+/g, ' ')].join('\t'));
    }
  }
  document.getElementById('probe').textContent = rows.join('\n');
};
</script></body></html>
)";
}

// A font style as the browser reports it.
struct TextLook {
    std::string weight, style, underline;
};

// Each text group of the preview, the page elements its rules style, and the look it was given below.
struct GroupLook {
    const char* name;
    std::vector<std::string> elements;
    TextLook look;
};

TEST(UiStyleHeaderInBrowser, PagesOfEveryKindShowTheFontAndStylesOfThePreview) {
    const QString chromium = Chromium();
    if (chromium.isEmpty())
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium, installed by scripts/install-deps.sh): "
                        "the pages built with the editor's header are not rendered";
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const fs::path log = test::SharedLog("cod2-dm-server.log");
    test::JobSetup job;
    App& app = *job.t;
    ASSERT_TRUE(WriteDefaultAwards(app));
    LoadStyleWindow(app);
    ColourStyle_Click(app);
    StyleForm& s = app.Style;
    // Each group gets another mix, so that every style is both on and off somewhere, and off where the browser
    // or the pages' own tags would turn it on (headings and head cells are bold, ranks and head cells hold <b>,
    // the signature <b><i>) and where a heading used to hold a table.
    const GroupLook groups[] = {
        {"title", {"H1", "H2"}, {"400", "italic", "underline"}},
        {"header cells", {"TH", "A.head"}, {"400", "normal", "none"}},
        {"body cells", {"TD.other"}, {"400", "italic", "none"}},
        {"footer lines", {"H3"}, {"700", "normal", "underline"}},
        {"name cells", {"TD.column1"}, {"700", "normal", "none"}},
    };
    Label* members[] = {&s.Label1, &s.Label2, &s.BodyLabels[0], &s.Label30, &s.Label32};
    for (size_t i = 0; i < std::size(groups); ++i) {
        const TextLook& look = groups[i].look;
        s.Bold.setValue(look.weight == "700");
        s.Italic.setValue(look.style == "italic");
        s.Underline.setValue(look.underline == "underline");
        members[i]->Click();
    }
    s.Police.setText("Courier New");
    s.ApplyChanges.press();

    MainForm& f = app.frmMain;
    f.AllLogFiles.setText(log.string());
    f.ExtraTables.setValue(1);   // the player pages' lists of victims and killers, each under its heading
    GoButton_Click(app);
    ASSERT_EQ(app.ExitStatus, 0) << f.Consol.text;

    const std::vector<std::string> names = test::JobSetup::Files(job.site);
    std::vector<std::string> pages;
    for (const char* kind : {"server.html", "stat_kill.html", "stat_ratio.html", "player_", "wp_kill_", "map_kill_",
                             "loc_kill_", "typ_kill_", "obj_", "award.html", "weights.html"}) {
        auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return StartsWith(n, kind); });
        ASSERT_NE(it, names.end()) << "no page " << kind << "...";
        pages.push_back(*it);
    }
    const fs::path probe = job.t.dir.path() / "probe.html";
    test::WriteFile(probe, StyleProbePage(job.site, pages));
    std::string dom;
    ASSERT_EQ(RunChromium(chromium, job.t.dir.path(), "--allow-file-access-from-files --virtual-time-budget=10000"
                                                      " --dump-dom", probe, &dom),
              0);
    const size_t open = dom.find("<pre id=\"probe\">"), close = dom.find("</pre>", open);
    ASSERT_NE(close, std::string::npos) << dom;
    std::map<std::string, int> texts;                    // per page
    struct Wrong {
        int texts = 0;
        std::string example;
    };
    std::map<std::string, std::map<std::string, Wrong>> wrong;   // per page: what differs, the texts that show it
    for (const std::string& row : Split(dom.substr(open + 16, close - open - 16), "\n")) {
        const std::vector<std::string> c = Split(row, "\t");
        ASSERT_EQ(c.size(), 7u) << row;
        const std::string& page = c[0];
        ++texts[page];
        const GroupLook* g = nullptr;
        for (const GroupLook& candidate : groups)
            if (std::find(candidate.elements.begin(), candidate.elements.end(), c[1]) != candidate.elements.end())
                g = &candidate;
        auto note = [&](const std::string& what) {
            Wrong& w = wrong[page][what];
            if (w.texts++ == 0) w.example = c[6];
        };
        if (!g) {
            note("outside every text group (" + c[1] + ")");
            continue;
        }
        const std::string in = std::string(g->name) + " (" + c[1] + ")";
        if (c[2] != g->look.weight || c[3] != g->look.style || c[4] != g->look.underline)
            note(in + " shows " + c[2] + " " + c[3] + " " + c[4]);
        if (c[5] != "Courier New") note(in + " has the font " + c[5]);
    }
    for (const std::string& page : pages) {
        EXPECT_GT(texts[page], 5) << page;
        for (const auto& [what, w] : wrong[page])
            ADD_FAILURE() << page << ": " << what << ": " << w.texts << " texts, such as \"" << w.example << "\"";
    }
}

} // namespace
} // namespace hm
