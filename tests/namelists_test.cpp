// Tests of the banned and authorised name lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/namelists.h"
#include "support/testing.h"

using namespace hm;
using hm::test::TestApp;
using hm::test::WriteFile;
namespace fs = std::filesystem;

TEST(NameLists, StartupLoadsEveryLineUnchangedAndCreatesNothing) {
    TestApp t;
    WriteFile(t.dir / "config/banned.cfg", " spaced \r\n\r\n[clan]Bob\r\nlast-no-break");
    WriteFile(t.dir / "config/filter.cfg", "unix\nlines\n");  // lone LF line ends (a file edited on Linux)
    LoadNameLists(*t);
    EXPECT_EQ(t->frmMain.ListBan.items, (std::vector<std::string>{" spaced ", "", "[clan]Bob", "last-no-break"}));
    EXPECT_EQ(t->frmMain.ListFilter.items, (std::vector<std::string>{"unix", "lines"}));

    TestApp empty;
    LoadNameLists(*empty);
    EXPECT_EQ(empty->frmMain.ListBan.count(), 0);
    EXPECT_FALSE(fs::exists(empty.dir / "config/banned.cfg"));
    EXPECT_FALSE(fs::exists(empty.dir / "config/filter.cfg"));
}

TEST(NameLists, LineEndsOfEveryKind) {
    EXPECT_EQ(ReadNameListLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ReadNameListLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(ReadNameListLines("").empty());
}

// Both lists behave alike; each case runs on the banned and on the authorised list through the window's buttons.
struct ListUnderTest {
    const char* file;
    ListBox& (*list)(MainForm&);
    TextBox& (*box)(MainForm&);
    Button& (*add)(MainForm&);
    Button& (*remove)(MainForm&);
};

class NameListButtons : public ::testing::TestWithParam<int> {
protected:
    static ListUnderTest Under(int which) {
        if (which == 0)
            return {"config/banned.cfg", [](MainForm& f) -> ListBox& { return f.ListBan; },
                    [](MainForm& f) -> TextBox& { return f.NewBan; }, [](MainForm& f) -> Button& { return f.AddBan; },
                    [](MainForm& f) -> Button& { return f.DelBan; }};
        return {"config/filter.cfg", [](MainForm& f) -> ListBox& { return f.ListFilter; },
                [](MainForm& f) -> TextBox& { return f.NewFilter; }, [](MainForm& f) -> Button& { return f.AddFilter; },
                [](MainForm& f) -> Button& { return f.delFilter; }};
    }
};

TEST_P(NameListButtons, AddRemoveAndRoundTrip) {
    ListUnderTest u = Under(GetParam());
    TestApp t;
    MainForm& f = t->frmMain;

    // An empty box changes nothing: the file is not even written.
    u.add(f).press();
    EXPECT_FALSE(fs::exists(t.dir / u.file));

    // Names go in unchanged, duplicates and blanks included; the box is emptied; the file follows the list.
    for (const char* name : {"Bob", "Bob", "  spaced  ", "^1Red^7Name"}) {
        u.box(f).setText(name);
        u.add(f).press();
        EXPECT_EQ(u.box(f).text, "");
    }
    EXPECT_EQ(u.list(f).items, (std::vector<std::string>{"Bob", "Bob", "  spaced  ", "^1Red^7Name"}));
    EXPECT_EQ(t.file(u.file), "Bob\r\nBob\r\n  spaced  \r\n^1Red^7Name\r\n");

    // Remove takes the selected entry only, once; without a selection it only rewrites the file.
    u.list(f).setListIndex(1);
    u.remove(f).press();
    EXPECT_EQ(u.list(f).items, (std::vector<std::string>{"Bob", "  spaced  ", "^1Red^7Name"}));
    u.remove(f).press();
    EXPECT_EQ(u.list(f).count(), 3);
    WriteFile(t.dir / u.file, "added by hand\r\n");
    u.remove(f).press();
    EXPECT_EQ(t.file(u.file), "Bob\r\n  spaced  \r\n^1Red^7Name\r\n");

    // What was saved loads back as the same list at the next start.
    TestApp next;
    WriteFile(next.dir / u.file, t.file(u.file));
    LoadNameLists(*next);
    EXPECT_EQ(u.list(next->frmMain).items, u.list(f).items);

    // Removing every entry leaves an empty file; a Remove on a missing file creates it.
    for (int i = 0; i < 3; ++i) { u.list(f).setListIndex(0); u.remove(f).press(); }
    EXPECT_EQ(t.file(u.file), "");
    EXPECT_TRUE(fs::exists(t.dir / u.file));
    TestApp fresh;
    u.remove(fresh->frmMain).press();
    EXPECT_TRUE(fs::exists(fresh.dir / u.file));
}

INSTANTIATE_TEST_SUITE_P(BannedAndAuthorised, NameListButtons, ::testing::Values(0, 1));

TEST(NameLists, AWriteFailureIsReported) {
    TestApp t(false);  // no config folder
    fs::create_directories(t.dir.path());
    t->frmMain.NewBan.setText("Bob");
    t->frmMain.AddBan.press();
    EXPECT_EQ(t->frmMain.ListBan.items, std::vector<std::string>{"Bob"});
    EXPECT_NE(t.file("Warnings.txt").find("banned.cfg"), std::string::npos);
}
