// The award definitions (reading AllAwards.cfg, the criteria checked against the database's columns, the default
// file) and the award pages written from a small database built by the test.
#include <gtest/gtest.h>

#include <regex>

#include "base/defaultconfigs.h"
#include "base/language.h"
#include "app/skillstep.h"
#include "base/names.h"
#include "pages/awarddefs.h"
#include "pages/awardpages.h"
#include "pages/filters.h"
#include "pages/frame.h"
#include "pages/pagerun.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "support/testing.h"

namespace hm {
namespace {

// ---- award lines ----

TEST(AwardLines, FieldsNumbersAndFlags) {
    // One expected parse per award line: the title, the winner count, the description, the
    // criteria and the flag. The flag is true for a nonzero number or "True" in any case, and
    // false for "0", "0.0", "fAlSe" or an empty field. The winner count takes the leading number
    // with blanks skipped and rounds halves to even, so "2.5" gives 2 and "3.5" gives 4; text that
    // does not start with a number gives 0.
    struct Case {
        const char* line;
        const char* title;
        int winners;
        const char* description;
        const char* criteria;
        bool flag;
    } cases[] = {
        {"King;5;Players with best skill per round;[SkillPerRound];1", "King", 5, "Players with best skill per round",
         "[SkillPerRound]", true},
        {"A;7;d;[frags]", "A", 7, "d", "[frags]", false},                  // four fields: flag false
        {"A;abc;d;[frags];0", "A", 0, "d", "[frags]", false},               // not a number: no winners
        {"A; 12 ;d;[frags];0", "A", 12, "d", "[frags]", false},
        {"A;1 2;d;[frags];0", "A", 12, "d", "[frags]", false},              // blanks anywhere are skipped
        {"A;2.5;d;[frags];0", "A", 2, "d", "[frags]", false},               // halves to even
        {"A;3.5;d;[frags];0", "A", 4, "d", "[frags]", false},
        {"A;7x;d;[frags];0", "A", 7, "d", "[frags]", false},                // the leading number
        {"A;5;d;[frags];True", "A", 5, "d", "[frags]", true},
        {"A;5;d;[frags];fAlSe", "A", 5, "d", "[frags]", false},
        {"A;5;d;[frags];2", "A", 5, "d", "[frags]", true},
        {"A;5;d;[frags];-1", "A", 5, "d", "[frags]", true},
        {"A;5;d;[frags];0.0", "A", 5, "d", "[frags]", false},
        {"A;5;d;[frags];", "A", 5, "d", "[frags]", false},
        {"A;5;d;[frags];1;extra;more", "A", 5, "d", "[frags]", true},      // sixth and later fields ignored
        {"Solo", "Solo", 0, "", "", false},                                  // missing fields are empty
        {" //x;3;y<br>z; [Khead] ;1", " //x", 3, "y<br>z", " [Khead] ", true},
    };
    // SCOPED_TRACE names the line, so a failing field shows which case produced it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const AwardDefinition a = ParseAwardLine(c.line);
        EXPECT_EQ(a.Title, c.title);
        EXPECT_EQ(a.WinnerCount, c.winners);
        EXPECT_EQ(a.Description, c.description);
        EXPECT_EQ(a.Criteria, c.criteria);
        EXPECT_EQ(a.ShowLessEq0Award, c.flag);
    }
    // An empty line is not an award line. A line counts as a comment only when "//" are its first
    // two characters, so a leading blank or a single slash still makes an award line.
    EXPECT_FALSE(IsAwardLine(""));
    EXPECT_FALSE(IsAwardLine("//King;5;d;[frags];1"));
    EXPECT_TRUE(IsAwardLine(" //King;5;d;[frags];1"));   // only the very start counts
    EXPECT_TRUE(IsAwardLine("/King;5;d;[frags];1"));
}

// Terms checked against the columns of a fixture schema.
TEST(AwardTerms, ValidAgainstTheLiveColumns) {
    // The first list stands for the tbJeu columns and the second for the WeaponUsed columns, as
    // the expected reads show. Column names match without regard to case. A table prefix picks its
    // table when that table has the column, as "[WeaponUsed.frags]" shows; otherwise the column is
    // read from the table that has it.
    const AwardColumns columns({"player_id", "attacker", "frags", "death", "round", "Skill", "Khead", "bomb_plant"},
                               {"player_id", "attacker", "frags", "round", "Kkar98k_mp"});
    // The award is renamed "Removed" only when none of its terms is valid, and that includes
    // criteria with no bracketed term at all ("frags", "").
    struct Case {
        const char* criteria;
        std::vector<bool> valid;
        std::vector<std::string> reads;   // "table.column" of each valid term, "" for an invalid one
        bool removed;
    } cases[] = {
        {"[FRAGS] + [tbjeu.Death] + [WeaponUsed.frags]", {true, true, true},
         {"tbJeu.frags", "tbJeu.death", "WeaponUsed.frags"}, false},
        {"frags", {false}, {""}, true},
        {"[frags] + [nosuchcolumn]", {true, false}, {"tbJeu.frags", ""}, false},
        {"", {}, {}, true},
        {" [bomb_plant] + [bomb_defuse]", {true, false}, {"tbJeu.bomb_plant", ""}, false},
        {"[kKAR98K_mp]", {true}, {"WeaponUsed.Kkar98k_mp"}, false},
        // The table prefix is not checked: the column is read where it is.
        {"[weaponused.Skill] + [tbjeu.Kkar98k_mp]", {true, true}, {"tbJeu.Skill", "WeaponUsed.Kkar98k_mp"}, false},
        {"[ frags ] + [frags + ]", {false, false, false}, {"", "", ""}, true},   // blanks inside the brackets
        {"[otherdb.frags]", {false}, {""}, true},
        {"[frags];[death]", {false}, {""}, true},
    };
    // Each case starts from a fresh definition titled "T", so a "Removed" title can only come from
    // CheckAwardTerms.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criteria);
        AwardDefinition a;
        a.Title = "T";
        a.Criteria = c.criteria;
        // CheckAwardTerms gives each bracketed term one TermValid entry and one TermColumns entry,
        // in the order the terms appear in the criteria.
        CheckAwardTerms(a, columns);
        EXPECT_EQ(a.TermValid, c.valid);
        ASSERT_EQ(a.TermColumns.size(), c.reads.size());
        // An invalid term keeps an empty table, and it is written here as "" so that it lines up
        // with the expected reads.
        for (size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(a.TermColumns[i].table.empty() ? "" : a.TermColumns[i].table + "." + a.TermColumns[i].column,
                      c.reads[i]);
        EXPECT_EQ(a.Title, c.removed ? "Removed" : "T");
    }
}

// WriteDefaultAwards replaces whatever AllAwards.cfg held; nothing of the earlier content
// survives.
TEST(AwardDefaults, TwentySixLinesReplaceTheFile) {
    test::TestApp t;
    const auto file = t.dir / "config" / "AllAwards.cfg";
    // An award line and a comment are written with CRLF endings; the test expects both to be gone
    // afterwards.
    test::WriteFile(file, "Mine;1;x;[frags];1\r\n//c\r\n");
    ASSERT_TRUE(WriteDefaultAwards(*t));
    const std::string content = test::ReadFile(file);
    // The defaults are 26 lines, and the file ends with CRLF, as the next check shows.
    const std::vector<std::string> lines = SplitListLines(content);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    EXPECT_EQ(content.find("Mine"), std::string::npos);
    EXPECT_EQ(lines[0], "King;5;Players with best skill per round;[SkillPerRound];1");
    EXPECT_EQ(lines[3], "Bomb expert;5;Top bomber; [bomb_plant] + [bomb_defuse];0");
    EXPECT_EQ(lines[16],
              "Standard Bearer;5;Top players fiddling with flags; [ctf_assist] + [ctf_captured] + [ctf_defended] + "
              "[ctf_pickup] + [ctf_returned] + [ctf_stole] + [ctf_score];0");
    EXPECT_EQ(lines[25],
              "Chicken;5;Player who hides like a coward while everyone else hunts for him;[bel_alive_tick];0");
    // Expected title of each default line. Entry 21 is null, so its title is not compared; that
    // line is checked by its description and criteria below.
    const char* titles[] = {"King", "Top Player", "Survivor", "Bomb expert", "Riflemen", "Semi auto riflemen",
                            "Heavy machine gunner", "Support machine gunner", "Pineapple king", "Gangster",
                            "Head shooter", "Psycho", "Noob", "Knob", "Camper", "Wafter", "Standard Bearer",
                            "Dominatrix", "Wrecker", "Builder", "DJ Award", nullptr, "Owner", "Driver", "Chef",
                            "Chicken"};
    // Every default line has exactly five fields and five winners. Only the first three lines
    // (King, Top Player, Survivor) list zero totals.
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> f = Split(lines[i], ";");
        ASSERT_EQ(f.size(), 5u);
        if (titles[i]) {
            EXPECT_EQ(f[0], titles[i]);
        }
        EXPECT_EQ(f[1], "5");
        EXPECT_EQ(f[4], i < 3 ? "1" : "0");
    }
    EXPECT_EQ(Split(lines[21], ";")[2], "Top rocket man/woman");
    EXPECT_EQ(Split(lines[21], ";")[3], "[Kpanzerfaust_mp] + [Kbazooka_mp] + [Kpanzerschreck_mp]");
}

// ---- a small statistics database ----

struct Player {
    // Aggregate order is raw, frags, round, skill, head, kar, weaponRow. Add({"Ann", 5, 4, 0, 3})
    // therefore means 5 frags, 4 rounds, skill 0 and Khead 3.
    std::string raw;                 // name as logged (colour codes kept)
    // frags and round default to 1, so a player is counted with one round unless the test says
    // otherwise.
    long long frags = 1, round = 1;
    double skill = 0;                // Skill (a double)
    long long head = 0;              // Khead (tbJeu)
    long long kar = 0;               // Kkar98k_mp (WeaponUsed)
    bool weaponRow = true;           // has a WeaponUsed row
};

// One ranking row parsed out of award.html by Rows; position comes from the bold place number.
struct Row {
    int position;
    std::string file;                // the linked player page ("" for an N/A row)
    std::string name;                // the name as written
    std::string value;
};

// Each test gets its own app folder and a database created from the small config lists written in
// SetUp.
class AwardPages : public ::testing::Test {
protected:
    test::TestApp t;
    Db db;

    // The config lists are written before CreateDatabase. The tests rely on the columns Khead,
    // Kkar98k_mp and bomb_plant existing, and on bomb_defuse and Kmp40_mp not existing.
    void SetUp() override {
        App& app = *t;
        LoadLanguage(app, "English");
        const auto cfg = t.dir / "config";
        test::WriteFile(cfg / "objectives.cfg", "bomb_plant\r\n");
        test::WriteFile(cfg / "maps.cfg", "mp_harbor\r\n");
        test::WriteFile(cfg / "gametype.cfg", "dm\r\n");
        test::WriteFile(cfg / "WeaponsAndWeights.cfg", "none;0\r\nkar98k_mp;1.5\r\n");
        test::WriteFile(cfg / "LocationsAndWeights.cfg", "head;2\r\n");
        test::WriteFile(cfg / "AdditionalSkill.cfg", "TeamKills;-1\r\n");
        const std::string path = app.Folder("database") + "/stats.mdb";
        ASSERT_TRUE(CreateDatabase(app, path, false));
        db.Open(path);
        MainForm& f = app.frmMain;
        // The header and footer markers let the tests cut the page body out exactly. ImagePath is
        // empty and the image extension is gif, which gives the "/1.gif" image sources that row()
        // in OneAwardPageExactly expects.
        f.HTML_Header.text = "<head>";
        f.HTML_Footer.text = "<foot>";
        f.ImagePath.text = "";
        // Ranked is on and one round is enough to rank. The profile tag "Default" is the first
        // field of each awards_default.html line.
        f.Ranked.text = "1";
        f.MinRoundsToRank.text = "1";
        f.ShowAwards.value = 0;
        f.JScriptNeeded.value = 0;
        f.AwardImageExt.text = "gif";
        f.tag = "Default";
        // The page starts with the header, then this bar, then the script, all with no line break
        // between them.
        app.NavigationBar = "<nav>";
    }

    // The tbJeu row and the optional WeaponUsed row share the escaped name as their key, so the
    // award query can join them.
    void Add(const Player& p) {
        // The escaped name is the key. The raw name goes into colorname, which the pages show
        // after their own escaping.
        const std::string key = EscapePlayerName(p.raw, t->MaxNameLen);
        Stmt st(db, "INSERT INTO tbJeu (attacker, lowercase, colorname, frags, round, Skill, Khead) "
                    "VALUES (?1,?2,?3,?4,?5,?6,?7)");
        st.Bind(1, key).Bind(2, LCase(key)).Bind(3, p.raw).Bind(4, p.frags).Bind(5, p.round).Bind(6, p.skill);
        st.Bind(7, p.head).Run();
        // Without a WeaponUsed row the player drops out of the join, and no award lists them.
        if (!p.weaponRow) return;
        Stmt w(db, "INSERT INTO WeaponUsed (attacker, colorname, frags, round, Kkar98k_mp) VALUES (?1,?2,?3,?4,?5)");
        w.Bind(1, key).Bind(2, p.raw).Bind(3, p.frags).Bind(4, p.round).Bind(5, p.kar).Run();
    }

    // Lines are joined with CRLF and replace AllAwards.cfg, so each call defines the whole award
    // set.
    void Awards(const std::vector<std::string>& lines) {
        test::WriteFile(t.dir / "config" / "AllAwards.cfg", JoinCrLf(lines));
    }

    // Rank thresholds are read fresh on each call, so a test can change the form and write again.
    // Every page lands in the temp folder.
    void Write() {
        RankThresholds th;
        ASSERT_TRUE(ReadRankThresholds(*t, th));
        PageRun run(*t, db, th);
        EXPECT_TRUE(WriteAwardPages(run));
    }

    std::string Page(const std::string& name) { return t.file("temp/" + name); }
    bool Exists(const std::string& name) { return std::filesystem::exists(t.dir / "temp" / name); }
    std::string Warnings() { return t.file("Warnings.txt"); }

    // An award's section of award.html ("" when the award is not on the page).
    std::string Section(const std::string& anchor) {
        const std::string page = Page("award.html");
        // The section runs from the award's anchor header to the next "<br><hr>". If that end is
        // missing, npos - from runs it to the end of the page.
        const size_t from = page.find("<a name=" + anchor + "><br><h2>");
        if (from == std::string::npos) return "";
        return page.substr(from, page.find("<br><hr>", from) - from);
    }

    static std::vector<Row> Rows(const std::string& text) {
        // Group 1 is the place, group 2 the linked player page, group 3 the name and group 4 the
        // value. An N/A row matches the second branch, which leaves groups 2 and 3 empty.
        static const std::regex row(
            "<b>(\\d+)</TD><TD width=200 align=center class=column1 >(?:<a href='([^']*)'>(.*?)|<a>N/A)</a></TD>"
            "<TD width=100 align=center class=other>(.*?)</TD></tr>");
        std::vector<Row> r;
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
            r.push_back({std::stoi((*it)[1]), (*it)[2], (*it)[3], (*it)[4]});
        return r;
    }
    // The ranking by score and the ranking per 100 rounds of an award.
    std::vector<Row> ByScore(const std::string& anchor) {
        const std::string s = Section(anchor);
        // The per-round table begins at the first "</td><td align=center>" of the section. ByScore
        // takes the text before it and PerRound takes the rest, or no rows when it is missing.
        return Rows(s.substr(0, s.find("</td><td align=center>")));
    }
    std::vector<Row> PerRound(const std::string& anchor) {
        const std::string s = Section(anchor);
        const size_t split = s.find("</td><td align=center>");
        return split == std::string::npos ? std::vector<Row>{} : Rows(s.substr(split));
    }
    // (name, value) of each fragment row.
    std::vector<std::pair<std::string, std::string>> Fragment(const std::string& file) {
        // Fragment rows pair a player name with a value; the markup differs from award.html, so it
        // needs its own pattern.
        static const std::regex row("<tr><TD align=center>(.*?)</TD><td> - </td><TD align=center>([^<]*)</TD></Tr>");
        const std::string text = Page(file);
        std::vector<std::pair<std::string, std::string>> r;
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
            r.emplace_back((*it)[1], (*it)[2]);
        return r;
    }
    static std::vector<std::string> Names(const std::vector<Row>& rows) {
        std::vector<std::string> r;
        for (const Row& x : rows) r.push_back(x.name);
        return r;
    }
    static std::vector<std::string> Values(const std::vector<Row>& rows) {
        std::vector<std::string> r;
        for (const Row& x : rows) r.push_back(x.value);
        return r;
    }
};

// Ann has Khead 3 over 4 rounds and Bob has 2 over 2. By score Ann leads 3.00 to 2.00. Per 100
// rounds Bob leads: 2*100/2 = 100.00 against 3*100/4 = 75.00.
TEST_F(AwardPages, OneAwardPageExactly) {
    // ShowAwards is switched on in this test only, and its expected rows carry the place image.
    t->frmMain.ShowAwards.value = 1;
    Add({"Ann", 5, 4, 0, 3});
    Add({"Bob", 5, 2, 0, 2});
    Awards({"Head shooter;5;Top <i>heads</i>;[Khead];0"});
    Write();
    const std::string head = "<table><tr><th></th><th width=50 align=center class=other><b>rank</th>"
                             "<th width=200 align=center class=column1><b>player</th>"
                             "<th width=100 align=center class=other><b>";
    // Builds one expected row. The image falls back through ErrorImg, and the player link is
    // player_ plus the lowercased name.
    auto row = [](int pos, const std::string& name, const std::string& value) {
        const std::string p = std::to_string(pos);
        return "<tr><td align=center><img border=0 src=\"/" + p + ".gif\" onError=\"ErrorImg(this,'/','" + p +
               "', 'gif');\"></td><TD width=50 align=center class=other><b>" + p +
               "</TD><TD width=200 align=center class=column1 ><a href='player_" + LCase(name) + ".html'>" + name +
               "</a></TD><TD width=100 align=center class=other>" + value + "</TD></tr>\r\n";
    };
    const std::string page = Page("award.html");
    // The body is compared from <h1> up to the footer, so the header and the script block above it
    // are left out.
    const std::string body = page.substr(page.find("<h1>"), page.find("<foot>") - page.find("<h1>"));
    EXPECT_EQ(body,
              "<h1>award</h1><table><tr><th width=300>award</th><th></th></tr>\r\n"
              "<tr><td align=center class=other><a href='#head_shooter'>Head shooter</A></td>"
              "<td align=left class=other>Top <i>heads</i></td></tr>\r\n"
              "</table><br><hr>\r\n"
              "<a name=head_shooter><br><h2>Head shooter - Top <i>heads</i></h2><table width=100%><tr width=100%>"
              "<td align=center>\r\n" +
                  head + "points</th></tr>\r\n" + row(1, "Ann", "3.00") + row(2, "Bob", "2.00") + "\r\n" +
                  "</table>\r\n</td><td align=center>\r\n" + head + "per 100 round</th></tr>\r\n" +
                  row(1, "Bob", "100.00") + row(2, "Ann", "75.00") +
                  "</table>\r\n</td></tr></table></td></tr></table><br><hr>\r\n");
    EXPECT_TRUE(StartsWith(page, "<head><nav><script><!--\r\n"));   // head, bar and script as one line
    // topliste.html lists the stem of each award that has winners. The fragment lists name and
    // score. awards_default.html holds profile, lowercased title, first-placed player and score,
    // separated by tabs.
    EXPECT_EQ(Page("topliste.html"), "head_shooter\r\n");
    EXPECT_EQ(Page("top_head_shooter.html"),
              "<table>\r\n<tr><TD align=center>Ann</TD><td> - </td><TD align=center>3.00</TD></Tr>\r\n"
              "<tr><TD align=center>Bob</TD><td> - </td><TD align=center>2.00</TD></Tr>\r\n\r\n</table>\r\n");
    EXPECT_EQ(Page("awards_default.html"), "Default\thead shooter\tAnn\t3.00\r\n");
    EXPECT_NE(t.file("Console.txt").find("Written 1 awards : OK"), std::string::npos);
}

// Ann has Khead 7 over 1 round; Bob and Cid have 0.
TEST_F(AwardPages, FlagDecidesWhetherZeroTotalsAreListed) {
    Add({"Ann", 5, 1, 0, 7});
    Add({"Bob", 5, 1, 0, 0});
    Add({"Cid", 5, 1, 0, 0});
    Awards({"Zero off;5;d;[Khead];0", "Zero on;5;d;[Khead];1"});
    Write();
    // Flag 0: the scan stops at the first total of 0; the per-round table passes over the zeros.
    EXPECT_EQ(Names(ByScore("zero_off")), (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(Names(PerRound("zero_off")), (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(Fragment("top_zero_off.html").size(), 1u);
    // Flag 1: everybody, and 0.00 instead of " <0.01".
    EXPECT_EQ(Values(ByScore("zero_on")), (std::vector<std::string>{"7.00", "0.00", "0.00"}));
    // 7*100/1 = 700 is written whole, because per-round values above 100 drop their decimals.
    EXPECT_EQ(Values(PerRound("zero_on")), (std::vector<std::string>{"700", "0.00", "0.00"}));
    EXPECT_EQ(Fragment("top_zero_on.html").size(), 3u);
}

TEST_F(AwardPages, ValueFormats) {
    // Worked values. Hundred scores 100, shown "100", and 10000 per round. PerHundred scores 3.00
    // and exactly 100.00 per round. Small's 0.285 shows as 0.29. Half's 150.5 shows as 150, and
    // 150.5*100/4 = 3762.5 per round is expected as 3763. Tiny has 0.05*100/1000 = 0.005 per
    // round, shown " <0.01".
    Add({"Hundred", 1, 1, 100.0});        // score exactly 100; per round 10000
    Add({"PerHundred", 1, 3, 3.0});       // per round exactly 100
    Add({"Small", 1, 1, 0.285});          // two decimals, half away from zero as the number reads
    Add({"Half", 1, 4, 150.5});           // from 100 up: whole, half to even
    Add({"Tiny", 1, 1000, 0.05});         // per round 0.005
    Awards({"Skill;9;d;[Skill];0"});
    Write();
    const std::vector<Row> score = ByScore("skill");
    EXPECT_EQ(Names(score), (std::vector<std::string>{"Half", "Hundred", "PerHundred", "Small", "Tiny"}));
    // A score of exactly 100 is already written whole, while a per-round value of exactly 100
    // keeps its decimals (100.00 below).
    EXPECT_EQ(Values(score), (std::vector<std::string>{"150", "100", "3.00", "0.29", "0.05"}));
    const std::vector<Row> perRound = PerRound("skill");
    EXPECT_EQ(Names(perRound), (std::vector<std::string>{"Hundred", "Half", "PerHundred", "Small", "Tiny"}));
    EXPECT_EQ(Values(perRound), (std::vector<std::string>{"10000", "3763", "100.00", "28.50", " <0.01"}));
}

// Totals under one still count as above zero: both players win, shown with two decimals, and no
// "None worthy" warning is written.
TEST_F(AwardPages, TotalsBelowOneHalfStillHaveWinners) {
    Add({"Ann", 1, 1, 0.3});
    Add({"Bob", 1, 1, 0.4});
    Awards({"King;5;Players with best skill per round;[Skill];1"});
    Write();
    EXPECT_EQ(Names(ByScore("king")), (std::vector<std::string>{"Bob", "Ann"}));
    EXPECT_EQ(Values(ByScore("king")), (std::vector<std::string>{"0.40", "0.30"}));
    EXPECT_EQ(Warnings().find("None worthy"), std::string::npos);
}

// Only three winners are placed, yet the tie for first (P1 and P9, both 8) is listed in player
// insertion order.
TEST_F(AwardPages, WinnerCountsAndTies) {
    // Totals 8..1 for players P1..P8; P9 ties with P1 (listed after it, in player order).
    for (int i = 1; i <= 8; ++i) Add({"P" + std::to_string(i), 1, 1, 0, 9 - i});
    Add({"P9", 1, 1, 0, 8});
    Awards({"Three;3;d;[Khead];0"});
    Write();
    EXPECT_EQ(Names(ByScore("three")), (std::vector<std::string>{"P1", "P9", "P2"}));
    EXPECT_EQ(Names(PerRound("three")), (std::vector<std::string>{"P1", "P9", "P2"}));
    // The fragment lists all nine nonzero totals, not just the three winners.
    EXPECT_EQ(Fragment("top_three.html").size(), 9u);
}

// Twenty winners are asked for among 15 players. The score table and the fragment stop at 10 rows;
// the per-round table lists all 15, the last at place 15.
TEST_F(AwardPages, ScoreRankingStopsAtTenPerRoundGoesOn) {
    for (int i = 1; i <= 15; ++i) Add({"P" + std::to_string(i), 1, 1, 0, 100 - i});
    Awards({"Twenty;20;d;[Khead];0"});
    Write();
    EXPECT_EQ(ByScore("twenty").size(), 10u);
    EXPECT_EQ(Fragment("top_twenty.html").size(), 10u);
    const std::vector<Row> perRound = PerRound("twenty");
    ASSERT_EQ(perRound.size(), 15u);
    EXPECT_EQ(perRound.back().position, 15);
}

// The list filter "alpha" keeps zed out, and the filtered rows take no place: alpha2 is second
// though zed's total comes between. alpha3 lacks a WeaponUsed row, and alpha4, with 0 frags, is
// not ranked, so neither appears despite alpha4's total of 50.
TEST_F(AwardPages, UnauthorisedPlayersTakeNoPosition) {
    Add({"alpha1", 1, 1, 0, 9});
    Add({"zed", 1, 1, 0, 8});
    Add({"alpha2", 1, 1, 0, 7});
    Add({"alpha3", 1, 1, 0, 5, 0, false});   // no WeaponUsed row: not in the join
    Add({"alpha4", 0, 1, 0, 50});            // not ranked
    t->frmMain.ListFilter.addItem("alpha");
    Awards({"Heads;5;d;[Khead];0"});
    Write();
    const std::vector<Row> rows = ByScore("heads");
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"alpha1", "alpha2"}));
    EXPECT_EQ(rows[1].position, 2);
    EXPECT_EQ(Names(PerRound("heads")), (std::vector<std::string>{"alpha1", "alpha2"}));
}

// Ann totals 1 + 2 + 4 = 7 and Bob 0 + 6 + 3 = 9. [nosuch] adds nothing, and the prefixes pick the
// tables shown.
TEST_F(AwardPages, TermsFromBothTablesAddUp) {
    Add({"Ann", 4, 2, 0.5, 1, 2});
    Add({"Bob", 3, 3, 0, 0, 6});
    Awards({"Mixed;5;d;[Khead] + [weaponused.Kkar98k_mp] + [nosuch] + [tbjeu.frags];0"});
    Write();
    EXPECT_EQ(Names(ByScore("mixed")), (std::vector<std::string>{"Bob", "Ann"}));
    EXPECT_EQ(Values(ByScore("mixed")), (std::vector<std::string>{"9.00", "7.00"}));
    EXPECT_EQ(Values(PerRound("mixed")), (std::vector<std::string>{"350", "300"}));   // 7*100/2, 9*100/3
}

// The awards are scored by one query, each column read once; awards whose columns do not fit one query are scored
// in groups, with the same pages.
TEST_F(AwardPages, SharedColumnsAndQueryGroupsScoreAlike) {
    Add({"Ann", 4, 2, 0.5, 1, 2});
    Add({"Bob", 3, 3, 0, 0, 6});
    Add({"Cid", 2, 1, 0, 5, 1});
    Awards({"Heads;5;d;[Khead];0", "Twice;5;d;[Khead] + [khead];0", "Mixed;5;d;[Kkar98k_mp] + [Khead] + [frags];0",
            "Kar;5;d;[weaponused.Kkar98k_mp];0"});
    const std::vector<std::string> files{"award.html", "topliste.html", "top_heads.html", "top_twice.html",
                                         "top_mixed.html", "top_kar.html", "awards_default.html"};
    Write();
    EXPECT_EQ(Values(ByScore("twice")), (std::vector<std::string>{"10.00", "2.00"}));
    EXPECT_EQ(Values(ByScore("mixed")), (std::vector<std::string>{"9.00", "8.00", "7.00"}));
    // The pages of the single-query run are kept as the reference for the grouped runs.
    std::vector<std::string> together;
    for (const std::string& f : files) together.push_back(Page(f));
    // Limiting each query to 1 and then 2 score columns forces the awards into groups. The limit
    // is set back to 0 right after each write, before the comparison, and every page must match
    // the reference byte for byte.
    for (size_t columns : {1, 2}) {
        SetMaxScoreColumns(columns);
        Write();
        SetMaxScoreColumns(0);
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(Page(files[i]), together[i]) << files[i] << " " << columns;
    }
}

// The comment and blank lines are skipped. Gone has no valid term, the fourth line has an empty
// title, and a line titled "Removed" gets the same warning as a removed award. Nobody's column is
// 0 for everyone and None asks for 0 winners, so both get "None worthy". Only Heads is written.
TEST_F(AwardPages, AwardsWithoutWinnersAreReported) {
    Add({"Ann", 1, 1, 0, 3});
    Awards({"//comment;5;d;[Khead];1", "", "Gone;5;d1;[nosuch];0", ";5;d2;[Khead];0", "Removed;5;d3;[Khead];0",
            "Nobody;5;d4;[Kkar98k_mp];0", "None;0;d5;[Khead];0", "Heads;5;d6;[Khead];0"});
    Write();
    const std::string w = Warnings();
    EXPECT_NE(w.find("Objective removed so no award -:d1:- Criteria - [nosuch]\r\n"), std::string::npos);
    EXPECT_NE(w.find("Blank Award Type -:d2:- Criteria - [Khead]\r\n"), std::string::npos);
    EXPECT_NE(w.find("Objective removed so no award -:d3:- Criteria - [Khead]\r\n"), std::string::npos);
    EXPECT_NE(w.find("None worthy of award -:d4:- Criteria - [Kkar98k_mp]\r\n"), std::string::npos);
    EXPECT_NE(w.find("None worthy of award -:d5:- Criteria - [Khead]\r\n"), std::string::npos);
    EXPECT_EQ(Page("topliste.html"), "heads\r\n");
    EXPECT_EQ(Page("awards_default.html"), "Default\theads\tAnn\t3.00\r\n");
    const std::string page = Page("award.html");
    EXPECT_EQ(page.find("d4"), std::string::npos);
    EXPECT_NE(page.find("<a href='#heads'>Heads</A>"), std::string::npos);
    EXPECT_FALSE(Exists("top_nobody.html"));
    // The count is the six award lines read, including those without winners; the comment and the
    // blank line are left out.
    EXPECT_NE(t.file("Console.txt").find("Written 6 awards : OK"), std::string::npos);
}

// With no award file only the console notice appears, and temp stays empty.
TEST_F(AwardPages, MissingOrEmptyAwardFile) {
    Add({"Ann", 1, 1, 0, 3});
    std::filesystem::remove(t.dir / "config" / "AllAwards.cfg");
    Write();
    EXPECT_NE(t.file("Console.txt").find("No Award File"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(t.dir / "temp"));

    // A file of comments and blanks still writes an empty awards_default.html, but neither
    // award.html nor topliste.html.
    Awards({"// only comments", "", "//x;5;d;[Khead];1"});
    Write();
    EXPECT_TRUE(Exists("awards_default.html"));
    EXPECT_EQ(Page("awards_default.html"), "");
    EXPECT_FALSE(Exists("award.html"));
    EXPECT_FALSE(Exists("topliste.html"));
    EXPECT_NE(t.file("Console.txt").find("Written 0 awards : OK"), std::string::npos);
}

// The closed database makes any database access fail, so returning 0 with the vector untouched
// shows that a file with no award lines reads no columns and leaves the caller's list alone.
TEST_F(AwardPages, EmptyFileReadsNoColumns) {
    Awards({"//x", ""});
    std::vector<AwardDefinition> awards(1);
    awards[0].Title = "kept";
    Db closed;   // any database access would fail
    EXPECT_EQ(LoadAwardDefinitions(*t, closed, awards), 0);
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_EQ(awards[0].Title, "kept");
}

// Three awards are read past the comment. " 3 " gives 3 winners, and [KHEAD] matches in any case
// while [bomb_defuse] is no column. An empty flag field is false, and Gone's only term [Kmp40_mp]
// is no column, so it is renamed "Removed".
TEST_F(AwardPages, DefinitionsReadAgainstTheDatabase) {
    Awards({"// c", "Heads; 3 ;d;[KHEAD] + [Kkar98k_mp] + [bomb_defuse];1", "Bombs;5;d; [bomb_plant];",
            "Gone;5;d;[Kmp40_mp]"});
    std::vector<AwardDefinition> awards;
    ASSERT_EQ(LoadAwardDefinitions(*t, db, awards), 3);
    EXPECT_EQ(awards[0].WinnerCount, 3);
    EXPECT_EQ(awards[0].TermValid, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(awards[0].TermColumns[1].table, "WeaponUsed");
    EXPECT_TRUE(awards[0].ShowLessEq0Award);
    EXPECT_EQ(awards[1].Title, "Bombs");
    EXPECT_FALSE(awards[1].ShowLessEq0Award);
    EXPECT_EQ(awards[2].Title, "Removed");
}

TEST_F(AwardPages, DefinitionsOfAFileWithAnyLineEnd) {
    // CRLF, LF and a lone CR each split lines the same way. The blank line in the middle is
    // skipped, so two awards are read each time.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        test::WriteFile(t.dir / "config" / "AllAwards.cfg",
                        std::string("// c") + end + "Heads;3;d;[Khead];1" + end + end + "Bombs;5;d;[bomb_plant];0" + end);
        std::vector<AwardDefinition> awards;
        ASSERT_EQ(LoadAwardDefinitions(*t, db, awards), 2) << testing::PrintToString(end);
        EXPECT_EQ(awards[0].Title, "Heads");
        EXPECT_TRUE(awards[0].ShowLessEq0Award);
        EXPECT_EQ(awards[1].Title, "Bombs");
        EXPECT_EQ(awards[1].Criteria, "[bomb_plant]");
    }
}

// Ann has Khead 3 and Kkar98k_mp 1. Both awards get the same stem in topliste.html and write the
// same fragment file, so that file holds the later award's result, while awards_default.html keeps
// both lines.
TEST_F(AwardPages, SameTitleTwiceAndAnchors) {
    Add({"Ann", 1, 1, 0, 3, 1});
    Awards({"Semi auto riflemen;5;first;[Khead];0", "Semi auto riflemen;5;second;[Kkar98k_mp];0"});
    Write();
    EXPECT_EQ(Page("topliste.html"), "semi_auto_riflemen\r\nsemi_auto_riflemen\r\n");
    EXPECT_EQ(Fragment("top_semi_auto_riflemen.html"),
              (std::vector<std::pair<std::string, std::string>>{{"Ann", "1.00"}}));   // the later award's
    EXPECT_EQ(Page("awards_default.html"),
              "Default\tsemi auto riflemen\tAnn\t3.00\r\nDefault\tsemi auto riflemen\tAnn\t1.00\r\n");
}

// Slashes, backslashes and a leading dot are written as + codes in title and profile stems:
// "../../x" becomes "+2E.+2F..+2Fx" and "a/b\c" becomes "a+2Fb+5Cc". The profile stem is also
// lowercased, so nothing lands outside temp.
TEST_F(AwardPages, HostileTitleAndProfileStayInTemp) {
    Add({"Ann", 1, 1, 0, 3});
    t->frmMain.tag = "../Evil Profile";
    Awards({"../../x;5;d;[Khead];0", "a/b\\c;5;d;[Khead];0"});
    Write();
    EXPECT_TRUE(Exists("top_+2E.+2F..+2Fx.html"));
    EXPECT_TRUE(Exists("top_a+2Fb+5Cc.html"));
    EXPECT_TRUE(Exists("awards_+2E.+2Fevil profile.html"));
    EXPECT_EQ(Page("topliste.html"), "+2E.+2F..+2Fx\r\na+2Fb+5Cc\r\n");
    EXPECT_FALSE(std::filesystem::exists(t.dir / "x.html"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "top_x.html"));
    EXPECT_FALSE(std::filesystem::exists(t.dir.path().parent_path() / "x.html"));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.dir / "temp")) files += e.is_regular_file();
    // Five files: award.html, topliste.html, the two fragments and awards_default-style
    // first-place list under the escaped profile name.
    EXPECT_EQ(files, 5);   // award.html, topliste.html, two fragments, the first-place list
}

// A markup-laden name and one with a tab and a quote must not reach any page raw.
TEST_F(AwardPages, HostilePlayerNameIsEscaped) {
    const std::string evil = "<script>alert('x&y')</script>";
    Add({evil, 1, 1, 0, 3});
    Add({"Tab\tName\"", 1, 1, 0, 2});
    Awards({"Heads;5;d;[Khead];0"});
    Write();
    for (const char* file : {"award.html", "top_heads.html", "awards_default.html"}) {
        SCOPED_TRACE(file);
        const std::string text = Page(file);
        EXPECT_EQ(text.find("<script>alert"), std::string::npos);
        EXPECT_EQ(text.find("'x&y'"), std::string::npos);
    }
    // award.html writes < and > as numeric entities, and & as &amp;.
    EXPECT_EQ(Names(ByScore("heads"))[0], "&#60;script&#62;alert(&#39;x&amp;y&#39;)&#60;/script&#62;");
    // The link target is built from the escaped key, the same way Add stores it.
    EXPECT_EQ(ByScore("heads")[0].file, BuildPlayerFileName(EscapePlayerName(evil, 90), false));
    // The first-place list uses &lt; and &gt; instead of numeric entities.
    EXPECT_EQ(Page("awards_default.html").substr(0, Page("awards_default.html").find("\r\n")),
              "Default\theads\t&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;\t3.00");
}

// With the minimum at 0, Ann is ranked with 0 rounds. Her per-round row reads N/A with no link and
// comes after Bob's 1*100/2 = 50.
TEST_F(AwardPages, NoRoundsGivesNotApplicable) {
    t->frmMain.MinRoundsToRank.text = "0";
    Add({"Ann", 1, 0, 0, 3});
    Add({"Bob", 1, 2, 0, 1});
    Awards({"Heads;5;d;[Khead];0"});
    Write();
    const std::vector<Row> perRound = PerRound("heads");
    ASSERT_EQ(perRound.size(), 2u);
    EXPECT_EQ(perRound[0].name, "Bob");
    EXPECT_EQ(perRound[1].file, "");
    EXPECT_EQ(perRound[1].value, "N/A");
}

} // namespace
} // namespace hm

namespace hm {
namespace {

// The default awards over a database filled from a real server log, with the default lists.
TEST(AwardPagesRealLog, DefaultAwardsOnARealLog) {
    // The test needs the shared server log and does not run without it.
    REQUIRE_SHARED_LOGS("cod2-portal.log");
    test::TestApp t;
    App& app = *t;
    LoadLanguage(app, "English");
    // Every default list and the default awards are written before the database is created, so the
    // schema has the columns the default criteria name.
    for (bool (*write)(const App&) : {WriteDefaultMaps, WriteDefaultLocations, WriteDefaultWeapons,
                                      WriteDefaultGameTypes, WriteDefaultObjectives, WriteDefaultAdditionalSkill,
                                      WriteDefaultAwards})
        ASSERT_TRUE(write(app));
    Db db;
    {
        const std::string path = app.Folder("database") + "/stats.mdb";
        ASSERT_TRUE(CreateDatabase(app, path, false));
        db.Open(path);
        // The log must add at least one record to the database.
        ASSERT_GT(test::CountSharedLog(app, db, "cod2-portal.log"), 0);
    }
    // Skipped rather than failed when counting the log wrote no player rows.
    if (db.RowCount("tbJeu") == 0) GTEST_SKIP() << "the log parser does not write players yet";
    // Skills are written before the awards are scored, since the default King award scores a skill
    // column.
    WriteSkills(app, db);
    app.frmMain.Ranked.text = "1";
    app.frmMain.MinRoundsToRank.text = "1";
    app.frmMain.tag = "Default";
    RankThresholds th;
    ASSERT_TRUE(ReadRankThresholds(app, th));
    PageRun run(app, db, th);
    ASSERT_TRUE(WriteAwardPages(run));

    // Every award that has winners has its fragment and its first place.
    const std::vector<std::string> listed = SplitListLines(t.file("temp/topliste.html"));
    ASSERT_FALSE(listed.empty());
    for (const std::string& stem : listed)
        EXPECT_TRUE(std::filesystem::exists(t.dir / "temp" / ("top_" + stem + ".html"))) << stem;
    EXPECT_EQ(SplitListLines(t.file("temp/awards_default.html")).size(), listed.size());
    const std::string page = t.file("temp/award.html");
    EXPECT_NE(page.find("<a name=top_player>"), std::string::npos);
    EXPECT_NE(page.find("<a name=king>"), std::string::npos);

    // Names with "<" from the log appear only escaped.
    Stmt names(db, "SELECT colorname FROM tbJeu WHERE colorname LIKE '%<%'");
    int checked = 0;
    while (names.Step()) {
        ++checked;
        const std::string raw = names.Text(0);
        const std::string piece = raw.substr(raw.find('<'), 4);
        for (const char* file : {"award.html", "awards_default.html"})
            EXPECT_EQ(t.file(std::string("temp/") + file).find(piece), std::string::npos) << raw;
        for (const std::string& stem : listed)
            EXPECT_EQ(t.file("temp/top_" + stem + ".html").find(piece), std::string::npos) << raw;
    }
    // At least one such name must exist, or the escaping check would have tested nothing.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace hm
