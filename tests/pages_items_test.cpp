// The per-item ranking pages: which items get pages, the whole pages of each family, the order of every page
// kind with its ties, a run compared row by row with the pages' own queries on a database full of ties, and
// ranks past 32,767.
#include "pages_fixture.h"

#include "pages/pagetext.h"
#include "pages/itempages.h"

namespace hm {
namespace {

class ItemPages : public test::PagesFixture {
protected:
    // Returns whatever WriteItemPages reports; tests ASSERT on it before reading pages.
    bool Write() {
        PageRun run = Run();
        return WriteItemPages(run);
    }
    // The listed rows of a page: rank and player file name.
    std::vector<std::pair<std::string, std::string>> Listed(const std::string& page) const {
        std::vector<std::pair<std::string, std::string>> r;
        static const std::regex row("<tr><TD width=150 align=center class=other><b>(\\d+)</TD><TD width=150 align=center"
                                    "  class=column1><a class=other href='player_([^']*)\\.html'>");
        const std::string text = Page(page);
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
            r.emplace_back((*it)[1], (*it)[2]);
        return r;
    }
    std::vector<std::string> Names(const std::string& page) const {
        std::vector<std::string> r;
        for (const auto& [rank, name] : Listed(page)) r.push_back(name);
        return r;
    }
    // A player with the same kills and deaths on mp40_mp, mp_harbor, head and dm.
    void AddSame(const std::string& name, long long k, long long m) {
        AddFull({name, 5, 0, 1, {{"Khead", k}, {"Mhead", m}, {"Kdm", k}, {"Mdm", m}}},
                {{"Kmp40_mp", k}, {"Mmp40_mp", m}}, {{"Kmp_harbor", k}, {"Mmp_harbor", m}});
    }
};

TEST_F(ItemPages, ItemsThatGetPagesAndTheWholePagesOfEachFamily) {
    MainForm& f = app.frmMain;
    f.ShowWeapons.value = 1;
    f.WeaponImageExt.text = "gif";
    // Only weapons with a tbWeapon total get pages. "none" gets none even with kills, and the
    // "none" map, location and "None" type rows get none either.
    SetTotal("tbWeapon", "weapon", "mp40_mp", 3);
    SetTotal("tbWeapon", "weapon", "none", 5);   // kills, but never pages
    db.Exec("INSERT INTO tbmap (map, frags) VALUES ('none', 3); INSERT INTO tbLocation (location, frags) VALUES "
            "('none', 1); INSERT INTO tbtype (type, frags) VALUES ('None', 1)");
    AddFull({"^1Ann", 3, 1, 1, {{"Kdm", 3}, {"Mdm", 1}, {"Khead", 2}}}, {{"Kmp40_mp", 3}, {"Mmp40_mp", 1}},
            {{"Kmp_harbor", 3}, {"Mmp_harbor", 1}});
    ASSERT_TRUE(Write());

    // Weapons and locations get kill and death pages; maps and game types also get ratio and score
    // pages.
    EXPECT_EQ(PageFiles("wp_"), (std::vector<std::string>{"wp_death_mp40_mp.html", "wp_kill_mp40_mp.html"}));
    EXPECT_EQ(PageFiles("map_"),
              (std::vector<std::string>{"map_death_mp_dawnville.html", "map_death_mp_harbor.html",
                                        "map_kill_mp_dawnville.html", "map_kill_mp_harbor.html",
                                        "map_ratio_mp_dawnville.html", "map_ratio_mp_harbor.html",
                                        "map_score_mp_dawnville.html", "map_score_mp_harbor.html"}));
    EXPECT_EQ(PageFiles("loc_"), (std::vector<std::string>{"loc_death_head.html", "loc_death_torso_upper.html",
                                                           "loc_kill_head.html", "loc_kill_torso_upper.html"}));
    // Two game types times four kinds.
    EXPECT_EQ(PageFiles("typ_").size(), 8u);
    EXPECT_FALSE(Exists("typ_kill_None.html"));
    EXPECT_EQ(Console(),
              "Compiling contextual stats\r\nContextual weapon stats\r\nContextual weapon stats : OK\r\n"
              "Contextual map stats\r\nContextual map stats :OK\r\nContextual location stats\r\n"
              "Contextual gametype stats\r\nCompiling contextual stats : OK\r\n");
    // The progress bar counts game types.
    EXPECT_EQ(f.ProgBar.max, 2);   // dm and tdm
    EXPECT_EQ(f.ProgBar.value, 2);

    const LanguageTexts& l = app.lang;
    const std::string heads = "<table><tr><TH width=150 align=center class=other ><b>" + l.Langrank +
                              "</TH><TH width=150 align=center class=column1><b>" + l.Langplayer;
    // Each heading after the first closes the previous heading's anchor first.
    auto link = [](bool first, const std::string& page, const std::string& label) {
        return std::string(first ? "</TH><TH width=150 align=center><b><a class=head href='"
                                 : "</a></TH><TH width=150 align=center><b><a class=head href='") +
               page + "'>" + label;
    };
    // The ^1 colour code becomes a red font, while the file name uses the lower-cased key.
    const std::string ann = "<tr><TD width=150 align=center class=other><b>1</TD><TD width=150 align=center  "
                            "class=column1><a class=other href='player_ann.html'></font><FONT color=red>Ann</a></TD>"
                            "<TD width=150 align=center class=other>3</TD><TD width=150 align=center class=other>1";
    const std::string cell = "</TD><TD width=150 align=center class=other>";
    EXPECT_EQ(Page("wp_kill_mp40_mp.html"),
              Head() +
                  "<br><br><table><tr align=middle><td><h1>MP 40</h1></td><td width=10%></td><td align=center>"
                  "<img border=0 src=\"img/Weapons/mp40_mp.gif\" onError=\"ErrorImg(this,'img/Weapons/','mp40_mp', "
                  "'gif');\"></td></tr></table><br><br>\r\n" +
                  heads + link(true, "wp_kill_mp40_mp.html", l.LangKill) +
                  link(false, "wp_death_mp40_mp.html", l.LangDeath) + "</a></TH></tr>\r\n" + ann + "</TD></tr>\r\n" +
                  Tail());
    // Ratio and score pages add two cells: FormatRatio(3, 1) and 3 - 1 = 2.
    EXPECT_EQ(Page("typ_ratio_dm.html"),
              Head() + "<br><br><table><tr align=middle><td><h1>dm</h1></td><td width=10%></td></tr></table><br><br>\r\n" +
                  heads + link(true, "typ_kill_dm.html", l.LangKill) + link(false, "typ_death_dm.html", l.LangDeath) +
                  link(false, "typ_ratio_dm.html", l.LangRatio) + link(false, "typ_score_dm.html", l.LangScore) +
                  "</a></TH></tr>\r\n" + ann + cell + FormatRatio(3, 1) + cell + "2</TD></tr>\r\n" + Tail());
    // A map nobody played still gets its pages: title and headings, no rows.
    EXPECT_EQ(Page("map_kill_mp_dawnville.html"),
              Head() +
                  "<br><br><table><tr align=middle><td><h1>dawnville</h1></td><td width=10%></td></tr></table>"
                  "<br><br>\r\n" +
                  heads + link(true, "map_kill_mp_dawnville.html", l.LangKill) +
                  link(false, "map_death_mp_dawnville.html", l.LangDeath) +
                  link(false, "map_ratio_mp_dawnville.html", l.LangRatio) +
                  link(false, "map_score_mp_dawnville.html", l.LangScore) + "</a></TH></tr>\r\n" + Tail());
    EXPECT_NE(Page("loc_kill_head.html").find("<h1>head</h1></td><td width=10%></td></tr>"), std::string::npos);
    // Underscores in an item name show as spaces in the title.
    EXPECT_NE(Page("loc_kill_torso_upper.html").find("<h1>torso upper</h1>"), std::string::npos);
    EXPECT_NE(Page("map_kill_mp_harbor.html").find("<h1>Harbor</h1>"), std::string::npos);
}

// No SetTotal here, so no weapon has a total: a warning is written, no wp_ pages appear, the
// game-type pages are still written, and Write still succeeds.
TEST_F(ItemPages, NoWeaponWithKillsIsAWarningAndTheOtherFamiliesGoOn) {
    AddFull({"Ann", 3, 1, 1, {{"Kdm", 3}}}, {{"Kmp40_mp", 3}}, {});
    ASSERT_TRUE(Write());
    EXPECT_EQ(Warnings(), "No weapons found???\r\n");
    EXPECT_TRUE(PageFiles("wp_").empty());
    EXPECT_EQ(PageFiles("typ_kill_"), (std::vector<std::string>{"typ_kill_dm.html", "typ_kill_tdm.html"}));
}

// Every player holds the same counts on the weapon, the map, the hit location and the game type; the pages of
// the four families differ only where their sorts differ.
TEST_F(ItemPages, EachKindSortsAndBreaksTiesAsItsFamilySays) {
    SetTotal("tbWeapon", "weapon", "mp40_mp", 1);
    app.frmMain.ListFilter.items = {"p"};
    AddSame("PA", 2, 1);
    AddSame("PB", 2, 0);
    AddSame("PC", 1, 1);
    AddSame("PD", 0, 3);
    AddSame("PE", 4, 2);
    AddSame("PH", 2, 1);   // as PA, a later row
    AddSame("Fred", 5, 0); // refused by the name list: no rank taken
    AddSame("PG", 0, 0);   // no count: listed nowhere
    ASSERT_TRUE(Write());
    using V = std::vector<std::string>;
    // Kills falling, then deaths rising: PB (2,0) comes before PA and PH (2,1), and PA before PH
    // by row order. PG with no counts is left out.
    const V kill = {"pe", "pb", "pa", "ph", "pc", "pd"};
    // Deaths falling, then kills rising: among one death, PC (1 kill) comes before PA and PH (2
    // kills).
    const V deathKillsRising = {"pd", "pe", "pc", "pa", "ph", "pb"};
    // Only the map death page breaks equal deaths by kills falling, so PA and PH come before PC.
    const V deathKillsFalling = {"pd", "pe", "pa", "ph", "pc", "pb"};
    // Only players with deaths are listed, so PB is left out. PE (4/2) and PA (2/1) tie at 2, and
    // more kills puts PE first.
    const V ratio = {"pe", "pa", "ph", "pc", "pd"};
    // Kills minus deaths: PE and PB tie at 2, and PE's four kills put it first. PD lands last at
    // -3.
    const V score = {"pe", "pb", "pa", "ph", "pc", "pd"};
    const struct {
        const char* page;
        const V& order;
    } cases[] = {
        {"wp_kill_mp40_mp.html", kill},          {"wp_death_mp40_mp.html", deathKillsRising},
        {"map_kill_mp_harbor.html", kill},       {"map_death_mp_harbor.html", deathKillsFalling},
        {"map_ratio_mp_harbor.html", ratio},     {"map_score_mp_harbor.html", score},
        {"loc_kill_head.html", kill},            {"loc_death_head.html", deathKillsRising},
        {"typ_kill_dm.html", kill},              {"typ_death_dm.html", deathKillsRising},
        {"typ_ratio_dm.html", ratio},            {"typ_score_dm.html", score},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(Names(c.page), c.order);
        const auto listed = Listed(c.page);
        // Ranks run 1, 2, 3... without gaps or shared numbers, even for ties.
        for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].first, std::to_string(i + 1));
    }
    // Kills without deaths: ratio "-"; deaths without kills: ratio "0" and a negative score.
    const std::string page = Page("map_kill_mp_harbor.html");
    const std::string cell = "</TD><TD width=150 align=center class=other>";
    // The map kill page's cells come in this order: kills, deaths, ratio, score.
    EXPECT_NE(page.find(">PB</a>" + cell + "2" + cell + "0" + cell + "-" + cell + "2</TD></tr>"), std::string::npos);
    EXPECT_NE(page.find(">PD</a>" + cell + "0" + cell + "3" + cell + "0" + cell + "-3</TD></tr>"), std::string::npos);
    // Weapon pages show only kills and deaths.
    EXPECT_NE(Page("wp_kill_mp40_mp.html").find(">PD</a>" + cell + "0" + cell + "3</TD></tr>"), std::string::npos);
}

// The pages compared with the queries that select and sort each page kind (real division in ratios, further ties
// by row id), on players with small random counts, so that ties abound.
TEST_F(ItemPages, EveryPageListsWhatItsQueryReturns) {
    app.frmMain.ListFilter.items = {"1", "3", "5", "7"};
    SetTotal("tbWeapon", "weapon", "mp40_mp", 1);
    SetTotal("tbWeapon", "weapon", "kar98k_mp", 1);
    // A fixed-seed linear congruential generator gives the same counts on every run; (seed >> 16)
    // % n lies in 0..n-1.
    uint32_t seed = 99;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<long long>((seed >> 16) % static_cast<uint32_t>(n));
    };
    // One transaction for all 120 players, committed before the pages are written.
    Transaction fill(db);
    for (int i = 0; i < 120; ++i) {
        const std::string name = "P" + std::to_string(i);
        test::Counts counts, weapons, maps;
        for (const char* c : {"dm", "tdm", "head", "torso_upper"}) {
            counts[KillColumn(c)] = rnd(4);
            counts[DeathColumn(c)] = rnd(4);
        }
        for (const char* c : {"mp40_mp", "kar98k_mp"}) {
            weapons[KillColumn(c)] = rnd(4);
            weapons[DeathColumn(c)] = rnd(4);
        }
        for (const char* c : {"mp_harbor", "mp_dawnville"}) {
            maps[KillColumn(c)] = rnd(4);
            maps[DeathColumn(c)] = rnd(4);
        }
        // Values of 0..2 leave some players below the frags or round threshold of 1.
        const long long frags = rnd(3), round = rnd(3);   // some players below the thresholds
        const long long id = AddPlayer({name, frags, 0, round, counts});
        AddWeapons(name, rnd(3), rnd(3), weapons);         // WeaponUsed's own kills and rounds rank it
        // One player in nine has no MapPlayed row, so the inner join leaves them off every map
        // page.
        if (i % 9 != 2) AddMaps(id, name, maps);
    }
    fill.Commit();
    ASSERT_TRUE(Write());

    const std::string cell = "</TD><TD width=150 align=center class=other>";
    struct Family {
        const char* head;      // attacker, colorname, K, M of the ranked rows, %1 standing for the item
        const char* rowid;
        std::vector<std::string> items;
        std::vector<std::pair<std::string, std::string>> kinds;   // prefix, condition and order (%1: K, %2: M)
        bool ratio;
    };
    // The map death order below breaks ties by kills falling; the other death pages break them by
    // kills rising.
    const std::string killTail = " AND (%1+%2)>0 ORDER BY %1 DESC,%2";
    const std::string deathRising = " AND (%1+%2)>0 ORDER BY %2 DESC,%1";
    const std::string ratioTail = " AND %2>0 ORDER BY CAST(%1 AS REAL)/%2 DESC,%1 DESC";
    const std::string scoreTail = " AND (%1+%2)>0 ORDER BY %1-%2 DESC,%1 DESC";
    const Family families[] = {
        {"SELECT attacker,colorname,%1,%2 FROM WeaponUsed WHERE frags>=1 AND round>=1", "WeaponUsed.rowid",
         {"mp40_mp", "kar98k_mp"}, {{"wp_kill_", killTail}, {"wp_death_", deathRising}}, false},
        {"SELECT MapPlayed.attacker,tbJeu.colorname,%1,%2 FROM tbJeu INNER JOIN MapPlayed ON "
         "tbJeu.player_id=MapPlayed.player_id WHERE frags>=1 AND round>=1",
         "MapPlayed.rowid",
         {"mp_harbor", "mp_dawnville"},
         {{"map_kill_", killTail},
          {"map_death_", " AND (%1+%2)>0 ORDER BY %2 DESC,%1 DESC"},
          {"map_ratio_", ratioTail},
          {"map_score_", scoreTail}},
         true},
        {"SELECT attacker,colorname,%1,%2 FROM tbJeu WHERE frags>=1 AND round>=1", "tbJeu.rowid",
         {"head", "torso_upper"}, {{"loc_kill_", killTail}, {"loc_death_", deathRising}}, false},
        {"SELECT attacker,colorname,%1,%2 FROM tbJeu WHERE frags>=1 AND round>=1", "tbJeu.rowid",
         {"dm", "tdm"},
         {{"typ_kill_", killTail}, {"typ_death_", deathRising}, {"typ_ratio_", ratioTail}, {"typ_score_", scoreTail}},
         true},
    };
    int pages = 0;
    size_t rows = 0;
    for (const Family& fam : families)
        for (const std::string& item : fam.items)
            for (const auto& [prefix, tail] : fam.kinds) {
                const std::string k = "[K" + item + "]", m = "[M" + item + "]";
                // %1 and %2 become the item's quoted K and M columns, and the family's rowid ends
                // the ORDER BY. For mp40_mp and the kill kind the query ends
                // "([Kmp40_mp]+[Mmp40_mp])>0 ORDER BY [Kmp40_mp]
                // DESC,[Mmp40_mp],WeaponUsed.rowid".
                const std::string sql =
                    ReplaceAll(ReplaceAll(std::string(fam.head) + tail + "," + fam.rowid, "%1", k), "%2", m);
                std::vector<std::string> expected;
                Stmt st(db, sql);
                long long rank = 0;
                while (st.Step()) {
                    // Refused names are skipped before rank is incremented, so they take no rank.
                    if (!IsAuthorizedName(app, st.Text(0))) continue;
                    const long long kk = st.Int(2), mm = st.Int(3);
                    std::string line = "<tr><TD width=150 align=center class=other><b>" + std::to_string(++rank) +
                                       "</TD><TD width=150 align=center  class=column1><a class=other href='" +
                                       BuildPlayerFileName(st.Text(0), false) + "'>" + PlayerNameHtml(st.Text(1)) +
                                       "</a>" + cell + std::to_string(kk) + cell + std::to_string(mm);
                    if (fam.ratio) line += cell + FormatRatio(static_cast<long>(kk), static_cast<long>(mm)) + cell +
                                           std::to_string(kk - mm);
                    expected.push_back(line + "</TD></tr>");
                }
                std::vector<std::string> actual;
                // Only ranking rows start with this prefix; headings and frame lines are left out.
                for (const std::string& line : Lines(Page(prefix + item + ".html")))
                    if (line.rfind("<tr><TD width=150 align=center class=other><b>", 0) == 0) actual.push_back(line);
                EXPECT_EQ(actual, expected) << prefix << item;
                ++pages;
                rows += actual.size();
            }
    // 2 weapons x 2 kinds + 2 maps x 4 + 2 locations x 2 + 2 game types x 4 = 24.
    EXPECT_EQ(pages, 24);
    // Enough rows to keep the comparison from passing on near-empty pages.
    EXPECT_GT(rows, 200u);
}

TEST_F(ItemPages, RanksGoPastTheSixteenBitLimit) {
    // 33,000 is past 32,767, the largest signed 16-bit value, so the last ranks would not fit in
    // such a counter.
    const int players = 33000;
    {
        Transaction fill(db);
        // ?1 binds the same name to attacker and colorname, and every player gets one kill in dm.
        Stmt st(db, "INSERT INTO tbJeu (attacker, colorname, frags, round, Kdm) VALUES (?1, ?1, 1, 1, 1)");
        for (int i = 0; i < players; ++i) {
            st.Reset();
            st.Bind(1, "P" + std::to_string(i)).Run();
        }
        fill.Commit();
    }
    ASSERT_TRUE(Write());
    const std::string page = Page("typ_kill_dm.html");
    // All players tie, so row order puts P32999, inserted last, at rank 33000.
    EXPECT_NE(page.find("<b>33000</TD><TD width=150 align=center  class=column1><a class=other href='player_p32999.html'>"),
              std::string::npos);
}

} // namespace
} // namespace hm
