// Tests of the headless window controls.
#include <gtest/gtest.h>

#include "support/testing.h"

using namespace hm;

// Setting the same text or value twice raises the handler once: a setter called from code fires
// Change or Click only when the stored state changes.
TEST(Controls, SettingFromCodeFiresHandlersOnChangeOnly) {
    MainForm f;
    int changes = 0, clicks = 0;
    f.AllLogFiles.Change = [&] { ++changes; };
    f.NoHTML.Click = [&] { ++clicks; };
    f.AllLogFiles.setText("a.log");
    f.AllLogFiles.setText("a.log");
    f.NoHTML.setValue(1);
    f.NoHTML.setValue(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 1);
}

// Setting one option button true clears its partner, and only the button set raises its Click, so
// each count ends at one.
TEST(Controls, OptionButtonsClearTheirPartner) {
    MainForm f;
    int tempClicks = 0, permClicks = 0;
    f.optUseTempDb.Click = [&] { ++tempClicks; };
    f.optUsePermDb.Click = [&] { ++permClicks; };
    f.optUsePermDb.setValue(true);
    EXPECT_FALSE(f.optUseTempDb.value);
    f.optUseTempDb.setValue(true);
    EXPECT_FALSE(f.optUsePermDb.value);
    EXPECT_EQ(tempClicks, 1);
    EXPECT_EQ(permClicks, 1);
}

TEST(Controls, DisabledFrameTakesChildrenOutOfUse) {
    MainForm f;
    int clicks = 0;
    f.Merge.enabled = true;
    f.Merge.Click = [&] { ++clicks; };
    // Merge keeps its own enabled flag; usable() also asks its frame, and press() on a control
    // that is not usable runs no Click handler.
    f.DataFrame.setEnabled(false);
    EXPECT_FALSE(f.Merge.usable());
    f.Merge.press();
    EXPECT_EQ(clicks, 0);
    f.DataFrame.setEnabled(true);
    f.Merge.press();
    EXPECT_EQ(clicks, 1);
}

TEST(Controls, TypingHonoursKeyFilterAndLimitButCodeDoesNot) {
    MainForm f;
    f.Ranked.setText("");
    f.Ranked.selStart = 0;
    EXPECT_TRUE(f.Ranked.typeKey('9'));
    EXPECT_FALSE(f.Ranked.typeKey('x'));
    // The first '9' already went in and 'x' was refused, so of these five only three fit: the
    // typing limit here is four characters, while setText takes more.
    for (int i = 0; i < 5; ++i) f.Ranked.typeKey('9');
    EXPECT_EQ(f.Ranked.text, "9999");
    f.Ranked.setText("99999");
    EXPECT_EQ(f.Ranked.text, "99999");
}

TEST(Controls, EveryControlIsFoundByName) {
    MainForm f;
    for (const char* n : {"Consol", "GoButton", "Autocheck(5)", "autominute(0)", "lbDatabaseList", "ExtraTables",
                          "HTML_Footer", "ListCriteria", "mnuFilesList(0)", "Timer1"})
        EXPECT_NE(f.find(n), nullptr) << n;
    // Autocheck(5) is found, so an index one past it finds nothing.
    EXPECT_EQ(f.find("Autocheck(6)"), nullptr);
}

TEST(Controls, FileListMatchesWithoutRegardToCase) {
    test::TempDir dir;
    test::WriteFile(dir / "b.MDB", "");
    test::WriteFile(dir / "a.mdb", "");
    test::WriteFile(dir / "c.txt", "");
    // A folder whose name matches the pattern is not listed, and "b.MDB" matches "*.mdb" despite
    // its case; items come sorted by name.
    std::filesystem::create_directories(dir / "sub.mdb");
    FileList l;
    l.pattern = "*.mdb";
    l.setPath(dir.str());
    EXPECT_EQ(l.items, (std::vector<std::string>{"a.mdb", "b.MDB"}));
}
