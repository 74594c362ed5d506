// The server page: its failures (empty database, nobody ranked, nobody authorised), the whole page of a small
// database with the lookup totals rewritten from the ranked, authorised players, the Call of Duty 2 map names,
// and the edge cases of the totals (a map nobody authorised played keeps its total, Null totals, no objectives).
#include "pages_fixture.h"

#include "pages/serverpage.h"

namespace hm {
namespace {

class ServerPage : public test::PagesFixture {
protected:
    bool Write(bool& empty) {
        PageRun run = Run();
        empty = true;
        return WriteServerPage(run, empty);
    }
};

// Each case runs WriteServerPage on its own data and expects it to fail; the table gives the empty
// flag, the console text, whether server.html exists, and where the progress bar ends.
TEST_F(ServerPage, FailuresLeavePageTotalsAndFlagAsTheTableSays) {
    // One failing setup: ranked is the Ranked text (minimum frags), filter the authorised name
    // list, and bar the expected final bar value, with -1 meaning the bar must keep the 50 it
    // holds before the call.
    struct Case {
        const char* name;
        std::vector<test::FxPlayer> players;
        const char* ranked;
        std::vector<std::string> filter;
        bool empty;
        const char* console;
        bool page;
        double bar;
    } cases[] = {
        {"empty database", {}, "1", {}, true, "Database is empty\r\n", false, -1},
        {"nobody ranked", {{"Ann", 3, 1, 2, {}}, {"Bob", 4, 0, 9, {}}}, "5", {}, false,
         "Compile stats for Server\r\n0 players found WHERE [frags]>=5 AND [round] >=1\r\n", true, 0},
        {"nobody authorised", {{"Ann", 3, 1, 2, {}}, {"Bob", 4, 0, 9, {}}}, "1", {"zed"}, false,
         "Compile stats for Server\r\n0 filtered players found WHERE [frags]>=1 AND [round]>=1\r\n", true, 1},
    };
    // The cases share one fixture database, so each must undo its own rows before the next begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a case adds (players, the mp_harbor total) lives inside this transaction and
        // is rolled back at the end, so the next case starts from the same tables.
        Transaction keep(db);
        // Removing the console log and any page left by the previous case makes the Console and
        // Exists checks see this case alone.
        std::filesystem::remove(t.dir / "Console.txt");
        std::filesystem::remove(t.dir / "temp" / "server.html");
        for (const auto& p : c.players) AddPlayer(p);
        // A known total of 42 on mp_harbor shows that a failing run leaves the lookup totals
        // untouched, whatever the cause of the failure.
        SetTotal("tbmap", "map", "mp_harbor", 42);
        app.frmMain.Ranked.text = c.ranked;
        app.frmMain.ListFilter.items = c.filter;
        // The bar is moved away from its rest state before the call so the final value shows
        // whether the writer touched it: the empty database leaves 50, nobody ranked ends at 0,
        // nobody authorised at 1.
        app.frmMain.ProgBar.set(100, 50);
        bool empty = false;
        // All three setups fail; only the empty database leaves the empty flag true, while the
        // other two clear it because players exist.
        EXPECT_FALSE(Write(empty));
        EXPECT_EQ(empty, c.empty);
        EXPECT_EQ(Console(), c.console);
        EXPECT_EQ(Exists("server.html"), c.page);
        // The page only exists when players were found; then it holds the header and nothing after
        // it.
        if (c.page) {
            EXPECT_EQ(Page("server.html"), Head());
        }
        EXPECT_EQ(Total("tbmap", "map", "mp_harbor"), 42);
        // A bar of -1 in the table stands for "unchanged", so the check falls back to the 50 set
        // above.
        EXPECT_EQ(app.frmMain.ProgBar.value, c.bar >= 0 ? c.bar : 50);
        keep.Rollback();
    }
}

// Ann and Bob are authorised and hold T = 10 kills; Carl is ranked but refused by the name list; Dave is not
// ranked. Every total counts Ann and Bob only, every share is of T.
TEST_F(ServerPage, WholePageOfASmallDatabase) {
    MainForm& f = app.frmMain;
    // Lower-case entries; the expected totals show they let ^1Ann and Bob Two through and keep
    // Carl out.
    f.ListFilter.items = {"ann", "bob"};
    f.infoName1.text = "Admin";
    f.infoValue1.text = "Joe";
    // An info pair with an empty name is left off the page, so the value "hidden" never appears in
    // the expected text.
    f.infoName2.text = "";
    f.infoValue2.text = "hidden";
    // ShowMaps gives each map row its image cell and jpg fallback; ShowWeapons off gives weapon
    // rows an empty first cell; DisplayLocationImages gives location rows a png image cell.
    f.ShowMaps.value = 1;
    f.MapImageExt.text = "jpg";
    f.ShowWeapons.value = 0;
    f.DisplayLocationImages.value = 1;
    f.LocationImageExt.text = "png";
    // The pruning text is echoed in the status table as 30.
    f.pruning.text = "30";
    // The K entries feed the kill totals and the M entries none: Ann's Kdm 6 and Bob's Kdm 1 plus
    // Ktdm 3 give dm 7 and tdm 3, and T = 6 + 4 = 10.
    AddFull({"^1Ann", 6, 2, 3, {{"Kdm", 6}, {"Mdm", 2}, {"Khead", 4}, {"Ktorso_upper", 2}, {"bomb_planted", 2}}},
            {{"Kkar98k_mp", 4}, {"Kmp40_mp", 2}, {"Knone", 1}}, {{"Kmp_harbor", 6}, {"Mmp_harbor", 2}});
    // Bob adds 4 mp40 kills to Ann's 2, giving 6; his one harbor kill joins Ann's 6 for 7, and
    // dawnville gets his 3.
    AddFull({"Bob Two", 4, 5, 2, {{"Kdm", 1}, {"Ktdm", 3}, {"Khead", 1}, {"Ktorso_upper", 3}}}, {{"Kmp40_mp", 4}},
            {{"Kmp_harbor", 1}, {"Kmp_dawnville", 3}});
    // Carl passes Ranked 1 but not the name list, so his 9 kar98k kills, his head kills and his
    // objectives appear in no total: kar98k stays at Ann's 4 and flag_capture at 0.
    AddFull({"Carl", 9, 1, 4, {{"Kdm", 9}, {"Khead", 9}, {"bomb_planted", 5}, {"flag_capture", 3}}},
            {{"Kkar98k_mp", 9}}, {{"Kmp_harbor", 9}});
    // Dave's 0 frags are below the Ranked minimum of 1, so he counts among the 4 players in the
    // database but not among the 3 ranked.
    AddFull({"Dave", 0, 3, 1, {{"Mdm", 3}}}, {}, {});
    // The ^1 colour code in the server name comes out as font tags while &amp; is kept as written;
    // the game row makes the Call of Duty 2 map names apply.
    db.Exec("INSERT INTO ServerInfo (name, value) VALUES ('Server name', '^1Red Server &amp; co'), "
            "('game', 'Call of Duty 2')");

    bool empty = true;
    ASSERT_TRUE(Write(empty));
    EXPECT_FALSE(empty);

    const LanguageTexts& l = app.lang;
    const std::string td = "<tr><TD class=other width=150 align=center>";
    const std::string mid = "</td><TD class=other width=400 align=center>";
    // The share is n as a percent of T = 10 and the bar width twice that: harbor's 7 gives
    // FormatRatio(700, 10) and FormatRatio(1400, 10).
    auto share = [](long n) { return FormatRatio(n * 100, 10); };
    auto bar = [](long n) { return FormatRatio(n * 200, 10); };
    // One map row: a small image that falls back through ErrorImg, a link to the map's kill page,
    // the count, its share and its bar.
    auto mapRow = [&](const std::string& map, const std::string& name, long n) {
        return "<tr><td align=center><a href='map_kill_" + map + ".html'><img border=0 src=\"img/Maps/" + map +
               "_sm.jpg\" onError=\"ErrorImg(this,'img/Maps/','" + map + "_sm', 'jpg');\"></a></td>" +
               "<TD class=column1 width=150 align=center class=other><a href='map_kill_" + map + ".html'>" + name +
               "</a></TD><TD width=150 align=center class=other>" + std::to_string(n) +
               "</TD><TD width=150 align=center class=other>" + share(n) +
               " %</td><td class=other><img src=img/Other/bar.gif width=" + bar(n) +
               " height=15 align=left></td></tr>\r\n";
    };
    // One row of the weapon, type or location tables; cell is empty or a location image cell, and
    // the two blanks before height are part of the expected bytes.
    auto row = [&](const std::string& cell, const std::string& prefix, const std::string& item,
                   const std::string& name, long n) {
        return "<tr>" + cell + "<TD width=150 align=center class=column1 ><a href='" + prefix + item + ".html'>" +
               name + "</a></TD><TD align=center width=150 class=other>" + std::to_string(n) +
               "</TD><TD width=150 align=center class=other>" + share(n) +
               " %</TD><td class=other><img src=img/Other/bar.gif width=" + bar(n) +
               "  height=15 align=left></td></tr>\r\n";
    };
    auto locCell = [&](const std::string& loc) {
        return "<td align=center><a href='loc_kill_" + loc + ".html'><img border=0 src=\"img/Locations/" + loc +
               "_sm.png\" onError=\"ErrorImg(this,'img/Locations/','" + loc + "_sm', 'png');\"></a></td>";
    };
    // Rows run from the larger total down (harbor 7 before dawnville 3, mp40 6 before kar98k 4);
    // the weapon "none" is not listed and flag_capture, at 0, has no objectives row.
    const std::string expected =
        Head() + "<h1>" + l.Langserverstatitics + "</h1>\r\n" +            //
        "<br><table><th>" + l.LangServerInfo + "</th><th></th>\r\n" +      //
        td + "Admin" + mid + "Joe</td></tr>\r\n" +                          //
        td + "Server name" + mid + "</font><FONT color=red>Red Server &amp; co</tr>\r\n" +
        td + "game" + mid + "Call of Duty 2</tr>\r\n" +                     //
        "</table><br><br>\r\n" +                                            //
        "<table><th>" + l.LangServerStatus + "</th><th></th>\r\n" +         //
        td + l.LangLastUpdated + mid + "14/12/2026, 10:00:00</td></tr>\r\n" +
        td + l.Langplayersindb + mid + "4</td></tr>\r\n" +                  //
        td + l.Langminkilltoberanked + mid + "1</td></tr>\r\n" +            //
        td + l.LangminRoundstoberanked + mid + "1</td></tr>\r\n" +          //
        td + l.LangPruning + mid + "30</td></tr>\r\n" +                     //
        td + l.Langplayersranked + mid + "3</td></tr>\r\n" +                //
        td + l.Langtotalkill + mid + "10</td></tr>\r\n" +                   //
        "</table><br>\r\n" +                                                //
        "<h2>" + l.Langtotalkillbymap + "<br><br></h2>\r\n" +               //
        "<table><tr><th></th><th><center>" + l.LangMap + "</th><th><center>" + l.Langtotalkill +
        "</th><th><center>%</th><th></th></tr>\r\n" +                       //
        mapRow("mp_harbor", "harbor", 7) + mapRow("mp_dawnville", "Dawnville,&#32;France", 3) +
        "</table><br>\r\n" +                                                //
        "<h2>" + l.Langtotalkillbyweapon + "<br><br></h2>\r\n" +            //
        "<table><tr><th><center>" + l.LangWeapon + "</th><th><center>" + l.Langtotalkill +
        "</th><th><center>%</th><th></th></tr>\r\n" +                       //
        row("", "wp_kill_", "mp40_mp", "MP 40", 6) + row("", "wp_kill_", "kar98k_mp", "kar98k", 4) +
        "</table><br>\r\n" +                                                //
        "<h2>" + l.Langtotalkillbygametype + "<br><br></h2>\r\n" +          //
        "<table><tr><th><center>" + l.LangType + "</th><th><center>" + l.Langtotalkill +
        "</th><th><center>%</th><th></th></tr>\r\n" +                       //
        row("", "typ_kill_", "dm", "dm", 7) + row("", "typ_kill_", "tdm", "tdm", 3) +
        "</table><br>\r\n" +                                                //
        "<h2>" + l.Langtotalkillbylocation + "<br><br></h2>\r\n" +          //
        "<table><tr><th></th><th><center>" + l.LangLocation + "</th><th><center>" + l.Langtotalkill +
        "</th><th><center>%</th><th></th></tr>\r\n" +                       //
        row(locCell("head"), "loc_kill_", "head", "head", 5) +
        row(locCell("torso_upper"), "loc_kill_", "torso_upper", "torso upper", 5) +
        "</table><br>\r\n" +                                                //
        "<h2>" + l.LangObjectivescompleted + "<br><br></h2>\r\n" +          //
        "<table><tr><th><center>" + l.LangObjectives + "</th><th></th></tr>\r\n" +
        "<tr><TD width=150 align=center class=column1><a href='obj_bomb_planted.html'>bomb planted</A></TD>"
        "<TD align=center width=150 class=other>2</TD></tr>\r\n" +
        Tail();
    EXPECT_EQ(Page("server.html"), expected);

    // The totals stay in the database: authorised ranked players only; "none" is recomputed but never listed.
    const struct {
        const char* table;
        const char* column;
        const char* item;
        double total;
    } totals[] = {
        {"tbmap", "map", "mp_harbor", 7},        {"tbmap", "map", "mp_dawnville", 3},
        {"tbWeapon", "weapon", "kar98k_mp", 4},  {"tbWeapon", "weapon", "mp40_mp", 6},
        {"tbWeapon", "weapon", "none", 1},       {"tbtype", "type", "dm", 7},
        {"tbtype", "type", "tdm", 3},            {"tbLocation", "location", "head", 5},
        {"tbLocation", "location", "torso_upper", 5}, {"tbobjectives", "objectives", "bomb_planted", 2},
        {"tbobjectives", "objectives", "flag_capture", 0},
    };
    // The totals tables are rewritten by the page step itself, so these checks read what it
    // stored, including the unlisted "none" and the zero of flag_capture.
    for (const auto& x : totals) EXPECT_EQ(Total(x.table, x.column, x.item), x.total) << x.item;
    // This page moves the bar thirteen steps and ends full; without objectives the next test ends
    // at twelve.
    EXPECT_EQ(f.ProgBar.value, 13);
    EXPECT_EQ(f.ProgBar.max, 13);
    EXPECT_EQ(Console(), "Compile stats for Server\r\nCompile stats for Server : OK\r\n");
}

// With no name list set, Solo is the only ranked player, so T is his 5 kills.
TEST_F(ServerPage, MapsNobodyAuthorisedPlayedKeepTheirTotalsAndNullTotalsBecomeZero) {
    // Solo is ranked but has no MapPlayed row; the objectives table is empty.
    AddPlayer({"Solo", 5, 1, 2, {{"Kdm", 5}}});
    // Solo's 5 mp40 kills give the weapon table its rows; he has no map rows at all.
    AddWeapons("Solo", 5, 2, {{"Kmp40_mp", 5}});
    // Nobody here played mp_harbor, so the step keeps this stored 42 rather than recomputing it.
    SetTotal("tbmap", "map", "mp_harbor", 42);
    // A Null total is read as 0 and, being 0, the map gets no row on the page.
    db.Exec("UPDATE tbmap SET frags = NULL WHERE map = 'mp_dawnville'");
    // The tdm and head totals are recomputed from Solo, who has neither, so both drop to 0.
    SetTotal("tbtype", "type", "tdm", 8);
    SetTotal("tbLocation", "location", "head", 3);
    // With no objective rows the page has no objectives section and the bar ends one step short.
    db.Exec("DELETE FROM tbobjectives");
    bool empty = true;
    ASSERT_TRUE(Write(empty));

    EXPECT_EQ(Total("tbmap", "map", "mp_harbor"), 42);
    EXPECT_EQ(Total("tbmap", "map", "mp_dawnville"), 0);
    EXPECT_EQ(Total("tbtype", "type", "dm"), 5);
    EXPECT_EQ(Total("tbtype", "type", "tdm"), 0);
    EXPECT_EQ(Total("tbLocation", "location", "head"), 0);
    const std::string page = Page("server.html");
    // The kept 42 is shown as a share of T = 5, FormatRatio(4200, 5), and the map name is the
    // plain Harbor since no Call of Duty 2 game row exists.
    EXPECT_NE(page.find("<a href='map_kill_mp_harbor.html'>Harbor</a></TD><TD width=150 align=center "
                        "class=other>42</TD><TD width=150 align=center class=other>" +
                        FormatRatio(4200, 5) + " %</td>"),
              std::string::npos);
    EXPECT_EQ(page.find("map_kill_mp_dawnville"), std::string::npos);
    // Both location totals are 0, so the location table has a header and no rows.
    EXPECT_EQ(page.find("loc_kill_"), std::string::npos);
    // No objectives section: the location table is followed by the footer; the bar stops one short.
    EXPECT_NE(page.find("<th><center>%</th><th></th></tr>\r\n</table><br>\r\n" + Tail()), std::string::npos);
    EXPECT_EQ(page.find(app.lang.LangObjectivescompleted), std::string::npos);
    EXPECT_EQ(app.frmMain.ProgBar.value, 12);
}

TEST_F(ServerPage, MapNamesComeFromMapCod2OnlyForTheGameRowUnderTheCurrentLangGame) {
    // Ann's rows on both maps give each map a row whose name the cases check.
    AddFull({"Ann", 4, 1, 1, {}}, {}, {{"Kmp_harbor", 2}, {"Kmp_dawnville", 2}});
    struct Case {
        const char* game;
        const char* value;
        const char* harbor;
        const char* dawnville;
    } cases[] = {
        {"game", "Call of Duty 2", "harbor", "Dawnville,&#32;France"},
        {"game", "call of duty 2", "harbor", "Dawnville,&#32;France"},   // the database compares without case
        {"game", "Call of Duty", "Harbor", "dawnville"},
        {"jeu", "Call of Duty 2", "Harbor", "dawnville"},                  // stored under another LangGame text
    };
    // Each case replaces the whole ServerInfo table with a single row, so only that row can select
    // the names.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game) + "/" + c.value);
        db.Exec("DELETE FROM ServerInfo");
        Stmt st(db, "INSERT INTO ServerInfo (name, value) VALUES (?1, ?2)");
        // Binding keeps the name and value exactly as the case gives them, lower case included.
        st.Bind(1, c.game).Bind(2, c.value).Run();
        bool empty = true;
        ASSERT_TRUE(Write(empty));
        const std::string page = Page("server.html");
        // The link text is the display name, so these two finds show which naming was chosen for
        // each map.
        EXPECT_NE(page.find("map_kill_mp_harbor.html'>" + std::string(c.harbor) + "</a>"), std::string::npos);
        EXPECT_NE(page.find("map_kill_mp_dawnville.html'>" + std::string(c.dawnville) + "</a>"), std::string::npos);
    }
}

} // namespace
} // namespace hm
