// The player pages: a whole page with and without the victims and killers lists, the players left out (not
// ranked, not authorised, no WeaponUsed or MapPlayed row), the cap of 15 victims, and a differential run: the
// program's indexed source and a plain source that queries each player's rows one by one, as a record-set
// search would, write the same bytes.
#include "pages_fixture.h"

#include "pages/pagetext.h"
#include "pages/playerpages.h"

namespace hm {
namespace {

// Every test starts from a fixture where kar98k_mp, mp40_mp and "none" are weapons with kills and
// two objectives have frags, so these are the items the page sections may list.
class PlayerPages : public test::PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // The weapons and objectives with kills are the sections' candidates.
        for (const char* w : {"kar98k_mp", "mp40_mp", "none"}) SetTotal("tbWeapon", "weapon", w, 1);
        for (const char* o : {"bomb_planted", "flag_capture"}) SetTotal("tbobjectives", "objectives", o, 1);
    }
    bool Write() {
        // Write takes a fresh Run on each call, so settings changed between calls, such as
        // ExtraTables below, take effect on the next write.
        PageRun run = Run();
        return WritePlayerPages(run);
    }
};

// Ann: every section, sorted by kills where the page sorts; Bob and "Cy <3>" are her victims and killer.
TEST_F(PlayerPages, WholePageWithAndWithoutTheExtraTables) {
    MainForm& f = app.frmMain;
    // Map and player images are switched on with these extensions; they reappear in the expected
    // img tags and in the ErrorImg fallback arguments.
    f.ShowMaps.value = 1;
    f.MapImageExt.text = "jpg";
    f.DisplayPlayerImages.value = 1;
    f.PlayerImageExt.text = "png";
    // Each total has a distinct value from 1 to 19, so every labelled row in the expected page
    // shows which counter it was read from.
    const test::Counts totals = {{"fivecombo", 1}, {"longest", 5},   {"Sacrifice", 2},  {"Shot", 3},
                                 {"Grenade", 4},   {"Explosive", 5}, {"Artillery", 6},  {"KRoasted", 7},
                                 {"KRoadKill", 8}, {"KHandbagged", 9}, {"KClub", 10},   {"KClubBinoculars", 11},
                                 {"OtherWeapon", 12}, {"TeamKills", 13}, {"Suicides", 14}, {"Falls", 15},
                                 {"Drowned", 16},  {"GrenadeSuicide", 17}, {"ArtillerySuicide", 18},
                                 {"OtherSuicide", 19}};
    test::Counts ann = totals;
    // Ann's overrides give dm 6 kills and 2 deaths, head 2/1, torso_upper 4/0 and bomb_planted 2,
    // while tdm stays 0/0, so the tdm row is left out.
    for (const auto& [k, v] : test::Counts{{"Kdm", 6}, {"Mdm", 2}, {"Ktdm", 0}, {"Mtdm", 0}, {"Khead", 2},
                                           {"Mhead", 1}, {"Ktorso_upper", 4}, {"bomb_planted", 2}})
        ann[k] = v;
    // Ann has 6 frags, 2 deaths and 3 rounds, which match the Kill, Death and Round totals in the
    // body. Her maps are harbor 2/0 and dawnville 4/2, and her weapons are kar98k 2/1, mp40 4/0
    // and none 3.
    AddFull({"^1Ann", 6, 2, 3, ann, "2026-03-04 05:06:07"},
            {{"Kkar98k_mp", 2}, {"Mkar98k_mp", 1}, {"Kmp40_mp", 4}, {"Knone", 3}},
            {{"Kmp_harbor", 2}, {"Kmp_dawnville", 4}, {"Mmp_dawnville", 2}});
    // Bob and Dee are ranked players without item counts. Cy has 0 frags, so Cy is left out as
    // unranked: no player_cy page, and only a plain cell in Ann's victim list.
    AddFull({"Bob", 3, 3, 1, {}}, {}, {});
    AddFull({"Cy <3>", 0, 1, 1, {}}, {}, {});
    AddFull({"Dee", 1, 0, 1, {}}, {}, {});
    // Ann killed Bob 3 times and Cy once, and Bob killed Ann once; these rows fill the victim and
    // killer lists once ExtraTables is on.
    AddKills("^1Ann", "Bob", 3);
    AddKills("^1Ann", "Cy <3>", 1);
    AddKills("Bob", "^1Ann", 1);

    const LanguageTexts& l = app.lang;
    // cell closes one numeric column and opens the next.
    const std::string cell = "</TD><TD width=100 align=center class=other>";
    // bar(k) gives k as a percentage of Ann's 6 kills and draws a bar twice that wide. For k = 4
    // it is FormatRatio(400, 6) percent with width FormatRatio(800, 6). The double space before
    // height is part of the expected bytes.
    auto bar = [](long k) {
        return FormatRatio(k * 100, 6) + " %</td><td class=other><img src=img/Other/bar.gif width=" +
               FormatRatio(k * 200, 6) + "  height=15 align=left></td></tr>\r\n";
    };
    // A map row is a linked thumbnail with an ErrorImg fallback, the map's display name, then
    // kills, deaths, ratio and the bar.
    auto mapRow = [&](const std::string& map, const std::string& name, long k, long m) {
        return "<tr><td align=center><a href='map_kill_" + map + ".html'><img border=0 src=\"img/Maps/" + map +
               "_sm.jpg\" onError=\"ErrorImg(this,'img/Maps/','" + map + "_sm', 'jpg');\"></a></td>" +
               "<TD width=150 align=center class=column1 ><b><a href='map_kill_" + map + ".html'>" + name +
               "</a></TD><TD width=100 align=center class=other>" + std::to_string(k) + cell + std::to_string(m) +
               cell + FormatRatio(k, m) + cell + bar(k);
    };
    // Weapon and location rows have no ratio column: name, kills, deaths, then the bar.
    auto row = [&](const std::string& prefix, const std::string& item, const std::string& name, long k, long m) {
        return "<tr><TD width=150 align=center class=column1 ><b><a href='" + prefix + item + ".html'>" + name +
               "</a></TD><TD width=100 align=center class=other>" + std::to_string(k) + cell + std::to_string(m) +
               cell + bar(k);
    };
    // One label and value line of the totals table at the top of the page.
    auto total = [](const std::string& label, const std::string& value) {
        return "<tr><TD width=150 align=center class=other><b>" + label +
               "</TD><TD width=150 align=center class=other>" + value + "</TD></tr>\r\n";
    };
    // The expected page without the extra lists. The ^1 colour code shows as font tags around
    // "Ann", and the image and page names use the lowercased key "ann". Sections follow a fixed
    // order: maps, weapons, locations, types, objectives.
    std::string body =
        Head() +
        "<table><tr align=middle><td><h1>" + l.LangStatOf + "<i></font><FONT color=red>Ann </font></i> </h1></td>"
        "<td width=10%></td><td align=center><img border=0 src=\"img/Players/ann.png\" "
        "onError=\"ErrorImg(this,'img/Players/','ann', 'png');\"></td></tr></table>\r\n"
        "<table><tr><TD width=150 align=center class=other><b>" + l.LangLastUpdate +
        "</TD><TD width=150 align=center class=other>04/03/26</TD></tr><tr></tr>\r\n" +
        total(l.LangKill, "6") + total(l.LangDeath, "2") + total(l.LangRatio, FormatRatio(6, 2)) +
        total(l.LangRound, "3") + total(l.Lang5KillStreak, "1") + total(l.LangLongestStreak, "5") +
        total(l.LangSacrifice, "2") + total(l.LangShot, "3") + total(l.LangGrenade, "4") +
        total(l.LangExplosive, "5") + total(l.LangArtillery, "6") + total(l.LangRoasted, "7") +
        total(l.Lang_Crushee, "8") + total(l.LangHandbagged, "9") + total(l.LangClub, "10") +
        total(l.LangClubBinoculars, "11") + total(l.LangOtherWeapon, "12") + total(l.LangTeamKill, "13") +
        total(l.LangSuicides, "14") + total(l.LangFall, "15") + total(l.LangDrowned, "16") +
        total(l.LangGrenadesSuicides, "17") + total(l.LangArtillerySuicides, "18") +
        total(l.LangOtherSuicides, "19") +
        // maps, sorted by kills
        "</table><h3>" + l.Langplayerstatisticsby + l.LangMap + "<br><br></h3><table>\r\n" +
        "<tr><th></th><Th width=150 align=center >" + l.LangMap + "</Th><Th width=100 align=center >" + l.LangKill +
        "</Th><Th width=100 align=center >" + l.LangDeath + "</Th><Th width=100 align=center >" + l.LangRatio +
        "</Th><Th width=100 align=center >%</th><th></th></tr>\r\n" +
        mapRow("mp_dawnville", "dawnville", 4, 2) + mapRow("mp_harbor", "Harbor", 2, 0) +
        // weapons: "none" never listed
        "</table><h3>" + l.Langplayerstatisticsby + l.LangWeapon + "<br><br></h3><table >\r\n" +
        "<tr><Th width=150 align=center >" + l.LangWeapon + "</Th><Th width=100 align=center >" + l.LangKill +
        "</Th><Th width=100 align=center >" + l.LangDeath + "</Th><th>%</th><th></th></tr>\r\n" +
        row("wp_kill_", "mp40_mp", "MP 40", 4, 0) + row("wp_kill_", "kar98k_mp", "kar98k", 2, 1) +
        // locations
        "</table><h3>" + l.Langplayerstatisticsby + l.LangLocation + "<br><br></h3><table >\r\n" +
        "<tr><Th width=150 align=center >" + l.LangLocation + "</Th><Th width=100 align=center >" + l.LangKill +
        "</Th><Th width=100 align=center >" + l.LangDeath +
        "</Th><Th width=100 align=center >%</Th><th></th></tr>\r\n" +
        row("loc_kill_", "torso_upper", "torso upper", 4, 0) + row("loc_kill_", "head", "head", 2, 1) +
        // game types: tdm (0 and 0) left out
        "</table><h3>" + l.Langplayerstatisticsby + l.LangType + "<br><br></h3><table >\r\n" +
        "<tr><Th width=150 align=center >" + l.LangType + "</Th><Th width=100 align=center >" + l.LangKill +
        "</Th><Th width=100 align=center >" + l.LangDeath + "</Th><Th width=100 align=center >" + l.LangRatio +
        "</Th><Th width=100 align=center >%</Th><th></th></tr>\r\n" +
        "<tr><TD width=150 align=center class=column1 ><b><a href='typ_kill_dm.html'>dm</a></TD>"
        "<TD width=100 align=center class=other>6" + cell + "2" + cell + FormatRatio(6, 2) + cell + bar(6) +
        // objectives: no row end
        "</table><h3>" + l.Langobjectivesstatistics + "<br><br></h3><table >\r\n" +
        "<tr><Th width=150 align=center >" + l.LangObjectives + "</Th><Th width=150 align=center ></Th></tr>\r\n" +
        "<tr><TD width=150 align=center class=column1 ><b><a href='obj_bomb_planted.html'>bomb planted</a></TD>"
        "<TD width=150 align=center class=other>2</TD>\r\n";

    ASSERT_TRUE(Write());
    // The page is compared byte for byte between the fixture's Head and Tail.
    EXPECT_EQ(Page("player_ann.html"), body + Tail());
    // Only ranked players get a page: Cy, with no frags, has none.
    EXPECT_EQ(PageFiles("player_"),
              (std::vector<std::string>{"player_ann.html", "player_bob.html", "player_dee.html"}));
    // One console pair is written per run, and the progress bar is back at 0 when the step
    // finishes.
    EXPECT_EQ(Console(), "Generate detailed stats\r\nGenerate detailed stats : OK\r\n");
    EXPECT_EQ(app.frmMain.ProgBar.value, 0);

    // With ExtraTables ticked, the victim and killer lists follow the objectives section, just
    // before Tail.
    f.ExtraTables.value = 1;
    ASSERT_TRUE(Write());
    // Bob is ranked, so his name links to his page. Cy is unranked, so the name is a plain cell,
    // with the space and angle brackets written as numeric entities.
    const std::string extra =
        "</table><h3>" + l.Langplayerstatisticsby + l.LangVictim + "<br><br></h3><table >\r\n" +
        "<tr><Th width=150 align=center >" + l.Langplayer + "</Th><Th width=100 align=center >" + l.LangKill +
        "</Th></tr>\r\n" +
        "<tr><TD width=150 align=center class=column1 ><b><a class=other href='player_bob.html'>Bob</a></TD>"
        "<TD width=100 align=center class=other>3</TD></tr>\r\n"
        "<tr><TD width=150 align=center class=other ><b>Cy&#32;&#60;3&#62;</TD>"
        "<TD width=100 align=center class=other>1</TD></tr>\r\n" +
        "</table><h3>" + l.Langplayerstatisticsby + l.LangKiller + "<br><br></h3><table >\r\n" +
        "<tr><Th width=150 align=center >" + l.Langplayer + "</Th><Th width=100 align=center >" + l.LangDeath +
        "</Th></tr>\r\n" +
        "<tr><TD width=150 align=center class=column1 ><b><a class=other href='player_bob.html'>Bob</a></TD>"
        "<TD width=100 align=center class=other>1</TD></tr>\r\n";
    EXPECT_EQ(Page("player_ann.html"), body + extra + Tail());
    // Bob's lists name Ann; Dee killed nobody and nobody killed Dee: neither list.
    const std::string bob = Page("player_bob.html");
    // Bob's victim list holds Ann with 1 kill, and her colour markup stays inside the link text.
    EXPECT_NE(bob.find(l.LangVictim + "<br><br></h3><table >\r\n<tr><Th width=150 align=center >" + l.Langplayer +
                       "</Th><Th width=100 align=center >" + l.LangKill + "</Th></tr>\r\n" +
                       "<tr><TD width=150 align=center class=column1 ><b><a class=other href='player_ann.html'>"
                       "</font><FONT color=red>Ann</a></TD><TD width=100 align=center class=other>1</TD></tr>\r\n"),
              std::string::npos);
    // Bob's killer list is the last section before Tail: Ann killed him 3 times.
    EXPECT_NE(bob.find("Ann</a></TD><TD width=100 align=center class=other>3</TD></tr>\r\n" + Tail()),
              std::string::npos);
    const std::string dee = Page("player_dee.html");
    // Dee killed nobody and nobody killed Dee, so neither heading appears on Dee's page.
    EXPECT_EQ(dee.find(l.LangVictim), std::string::npos);
    EXPECT_EQ(dee.find(l.LangKiller), std::string::npos);
}

TEST_F(PlayerPages, PlayersLeftOutAndTheResult) {
    // Nobody ranked: false, nothing written, no console line.
    AddFull({"Low", 0, 2, 1, {}}, {}, {});
    EXPECT_FALSE(Write());
    EXPECT_TRUE(PageFiles("player_").empty());
    EXPECT_EQ(Console(), "");

    // NoMaps has a WeaponUsed row but no MapPlayed row, and NoWeapons has the reverse. Each is
    // warned as WeaponUsedRS.EOF and gets no page.
    const long long noMaps = AddPlayer({"NoMaps", 2, 0, 1, {}});
    AddWeapons("NoMaps", 2, 1, {});
    const long long noWeapons = AddPlayer({"NoWeapons", 2, 0, 1, {}});
    AddMaps(noWeapons, "NoWeapons", {});
    AddFull({"Zed", 5, 0, 1, {}}, {}, {});
    AddFull({"Kept", 5, 0, 1, {}}, {}, {});
    AddFull({"O'Neil", 5, 0, 1, {}}, {}, {});
    (void)noMaps;
    // Only players matching a ListFilter entry get pages. Zed matches none and is left out, while
    // "no" lets NoMaps and NoWeapons through to the missing-row check.
    app.frmMain.ListFilter.items = {"no", "kept", "o'n"};
    ASSERT_TRUE(Write());
    // The apostrophe of O'Neil is written as "+27" in the file name.
    EXPECT_EQ(PageFiles("player_"), (std::vector<std::string>{"player_kept.html", "player_o+27neil.html"}));
    EXPECT_EQ(Warnings(), "WeaponUsedRS.EOF NoMaps\r\nWeaponUsedRS.EOF NoWeapons\r\n");
}

TEST_F(PlayerPages, AtMostFifteenVictimsAndUnlinkedOnesCount) {
    app.frmMain.ExtraTables.value = 1;
    // The filter admits the Vic names and Killer but not Zed17, which makes Zed17 the unauthorised
    // victim.
    app.frmMain.ListFilter.items = {"vic", "killer"};
    // One transaction holds all the inserts of the fill.
    Transaction fill(db);
    AddFull({"Killer", 50, 0, 1, {}}, {}, {});
    // Victim i is killed i times; Vic18 is not ranked, Zed17 is not authorised.
    for (int i = 1; i <= 20; ++i) {
        // Numbers are zero-padded so the names sort in numeric order, and i == 17 becomes Zed17.
        const std::string name = i == 17 ? "Zed17" : "Vic" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // Vic18 gets 0 frags, which leaves it unranked.
        AddFull({name, i == 18 ? 0 : 1, 0, 1, {}}, {}, {});
        // Victim i is killed i times, so the list ordered by count runs 20, 19, 18 and so on down.
        AddKills("Killer", name, i);
    }
    fill.Commit();
    ASSERT_TRUE(Write());
    const std::string page = Page("player_killer.html");
    std::vector<std::string> lines;
    for (const std::string& line : Lines(page))
        if (line.find("<TD width=100 align=center class=other>") != std::string::npos && line.rfind("<tr>", 0) == 0)
            lines.push_back(line);
    // Twenty victims are cut to 15: the counts from 20 down to 6 remain.
    ASSERT_EQ(lines.size(), 15u);
    auto linked = [](const std::string& name, int n) {
        return "<tr><TD width=150 align=center class=column1 ><b><a class=other href='player_" + LCase(name) +
               ".html'>" + name + "</a></TD><TD width=100 align=center class=other>" + std::to_string(n) + "</TD></tr>";
    };
    auto plain = [](const std::string& name, int n) {
        return "<tr><TD width=150 align=center class=other ><b>" + name +
               "</TD><TD width=100 align=center class=other>" + std::to_string(n) + "</TD></tr>";
    };
    EXPECT_EQ(lines[0], linked("Vic20", 20));
    EXPECT_EQ(lines[1], linked("Vic19", 19));
    // An unranked or unauthorised victim still takes a place among the 15, but it is written as an
    // unlinked cell.
    EXPECT_EQ(lines[2], plain("Vic18", 18));
    EXPECT_EQ(lines[3], plain("Zed17", 17));
    // The 15th row is Vic06 with 6 kills, so Vic05 down to Vic01 are dropped.
    EXPECT_EQ(lines[14], linked("Vic06", 6));
    EXPECT_EQ(page.find(app.lang.LangKiller), std::string::npos);   // nobody killed the killer
}

// ---- the differential run ----

// The plain source: each player's rows found by a query of their own, the lists by the per-player grouped
// queries, exactly as a record-set search and the two list queries of each player would find them.
class PlainSource : public PlayerPageSource {
public:
    // The run and items are held by reference and must outlive the source.
    PlainSource(PageRun& run, const PlayerPageItems& items) : run_(run), items_(items) {}

    // Gather reads the first row of tbJeu, WeaponUsed and MapPlayed for the player's key. It
    // returns false when any of the three is missing, which is the case the program leaves out
    // with a warning.
    bool Gather(const RankedPlayer& p, PlayerPageData& out) override {
        Stmt all = First("tbJeu", p.attacker);
        Stmt weapons = First("WeaponUsed", p.attacker);
        Stmt maps = First("MapPlayed", p.attacker);
        // All three statements are prepared before any is stepped, and tbJeu is checked first.
        if (!all.Step()) return false;
        if (!weapons.Step() || !maps.Step()) return false;
        // Column names come from app.Crypt, so the lookups follow the names that configuration
        // gives.
        out.lastPlayed = all.Text(all.ColumnIndex(run_.app.Crypt.CryptLastPlayed));
        const std::vector<std::string> columns = PlayerTotalColumns(run_.app.Crypt);
        // out.totals[i] takes the column at position i of PlayerTotalColumns, keeping the
        // program's order of totals.
        for (size_t i = 0; i < columns.size(); ++i) out.totals[i] = all.Int(all.ColumnIndex(columns[i]));
        KeepPairs(maps, items_.maps, out.maps);
        KeepPairs(weapons, items_.weapons, out.weapons);
        // Locations and game types come from the tbJeu row, while maps and weapons come from their
        // own tables.
        KeepPairs(all, items_.locations, out.locations);
        KeepPairs(all, items_.types, out.types);
        for (size_t i = 0; i < items_.objectives.size(); ++i) {
            const long long n = all.Int(all.ColumnIndex(items_.objectives[i]));
            // Only nonzero objectives are kept, each with the item's index and a death count of 0.
            if (n != 0) out.objectives.push_back(ItemTally{i, n, 0});
        }
        // The victim and killer lists are gathered only when ExtraTables is ticked, as the pages
        // show them.
        if (run_.app.frmMain.ExtraTables.ticked()) {
            out.victims = Partners(p.attacker, "Killer", "Victim");
            out.killers = Partners(p.attacker, "Victim", "Killer");
        }
        return true;
    }

private:
    // First returns a prepared, unstepped statement for the lowest-rowid row of the key; the
    // caller steps it.
    Stmt First(const char* table, const std::string& key) {
        Stmt st(run_.db, std::string("SELECT * FROM ") + table + " WHERE [attacker] = ?1 ORDER BY rowid LIMIT 1");
        st.Bind(1, key);
        return st;
    }
    // Each kept tally records the item's position in items, and an item with 0 kills and 0 deaths
    // is skipped, as tdm is on Ann's page.
    static void KeepPairs(Stmt& st, const std::vector<std::string>& items, std::vector<ItemTally>& out) {
        for (size_t i = 0; i < items.size(); ++i) {
            const long long k = st.Int(st.ColumnIndex(KillColumn(items[i])));
            const long long m = st.Int(st.ColumnIndex(DeathColumn(items[i])));
            if (k != 0 || m != 0) out.push_back(ItemTally{i, k, m});
        }
    }
    // The player's grouped query: one line per colour name, key and ranked flag of the other player's rows,
    // shown with its first row.
    std::vector<KillPartner> Partners(const std::string& key, const std::string& self, const std::string& other) {
        // ?1 and ?2 are the thresholds set by run_.BindThresholds, and ?3 is the player's key.
        const std::string ranked = "([frags]>=?1 AND [round] >=?2)";
        // Grouping by colorname, both keys and the ranked flag gives one line per colour name and
        // flag, not per key: a key seen under two colour names makes two lines. Ties in count go
        // to the lowest player_id.
        Stmt st(run_.db, "SELECT MIN(tbJeu.player_id) AS first,COUNT(" + self + ") AS n," + ranked +
                             " AS IsRanked FROM AllKills INNER JOIN tbJeu ON AllKills." + other +
                             "=tbJeu.Attacker WHERE " + self + " = ?3 GROUP BY colorname," + self + "," + other + "," +
                             ranked + " ORDER BY COUNT(" + self + ") DESC,first");
        run_.BindThresholds(st);
        st.Bind(3, key);
        std::vector<KillPartner> r;
        // The loop stops at 15 lines, the same cap the page keeps.
        while (r.size() < 15 && st.Step()) {
            // Each line is shown through its first tbJeu row, the MIN(player_id), which supplies
            // the colour name and key.
            Stmt row(run_.db, "SELECT colorname, attacker FROM tbJeu WHERE player_id = ?1");
            row.Bind(1, st.Int(0));
            EXPECT_TRUE(row.Step());
            // Column 2 is IsRanked and column 1 the count for the line.
            r.push_back(KillPartner{st.Int(0), row.Text(0), row.Text(1), st.Int(2) != 0, st.Int(1)});
        }
        return r;
    }

    PageRun& run_;
    const PlayerPageItems& items_;
};

// The pages of the program's source and of the plain source, compared byte for byte.
class PlayerPagesCompared : public PlayerPages {
protected:
    using Pages = std::map<std::string, std::string>;

    // The player pages written, taken out of temp.
    Pages TakePages() {
        // Pages are removed as they are read, so the next run starts from an empty temp folder and
        // cannot pick up stale files.
        Pages pages;
        for (const std::string& name : PageFiles("player_")) {
            pages[name] = Page(name);
            std::filesystem::remove(t.dir / "temp" / name);
        }
        return pages;
    }
    // The pages of the program's source, reading the player tables in batches of that many players (0: its own).
    Pages Indexed(size_t batch = 0) {
        // The batch size is a global setting, so it is reset to 0 after the run to leave later
        // runs on the default.
        SetPlayerPageBatch(batch);
        PageRun run = Run();
        const bool written = WritePlayerPages(run);
        SetPlayerPageBatch(0);
        EXPECT_TRUE(written);
        return TakePages();
    }
    Pages Plain() {
        PageRun run = Run();
        // The same WritePlayerPages runs with a factory that makes a PlainSource in place of the
        // indexed source.
        EXPECT_TRUE(WritePlayerPages(run, [](PageRun& r, const PlayerPageItems& items) {
            return std::unique_ptr<PlayerPageSource>(new PlainSource(r, items));
        }));
        return TakePages();
    }
    static void ExpectSame(const Pages& pages, const Pages& plain) {
        // Both runs must write the same set of pages before each page's bytes are compared by
        // name.
        ASSERT_EQ(pages.size(), plain.size());
        for (const auto& [name, text] : pages) EXPECT_EQ(text, plain.at(name)) << name;
    }
};

TEST_F(PlayerPagesCompared, IndexedSourceWritesTheSameBytesAsPerPlayerQueries) {
    MainForm& f = app.frmMain;
    f.ExtraTables.value = 1;
    f.ShowWeapons.value = 1;
    f.DisplayLocationImages.value = 1;
    // The filter mixes lowercase prefixes with entries that match the apostrophe, colour and
    // angle-bracket names.
    f.ListFilter.items = {"p0", "p1", "o'n", "green", "neo", "p2", "p3"};
    uint32_t seed = 12345;
    // A fixed linear congruential generator keeps the data the same on every run. From seed 12345
    // the first call, rnd(3), yields 2.
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<long long>((seed >> 16) % static_cast<uint32_t>(n));
    };
    std::vector<std::string> names;
    Transaction fill(db);
    for (int i = 0; i < 40; ++i) {
        // Player 3 brings an apostrophe, player 5 a colour code and player 7 angle brackets.
        std::string name = i == 3 ? "O'Neil" : i == 5 ? "^2Green Guy" : i == 7 ? "<Tag>Neo" : "P" + std::to_string(i);
        // Duplicate keys test that both sources group and pick first rows alike.
        if (i == 33) name = "p1";     // a key equal to P1 but for its case
        if (i == 34) name = "^3P2";   // the key of P2 with another colour name
        names.push_back(name);
        test::Counts counts;
        for (const char* c : {"Kdm", "Mdm", "Ktdm", "Mtdm", "Khead", "Mhead", "Ktorso_upper", "Mtorso_upper",
                              "bomb_planted", "flag_capture", "Shot", "TeamKills", "KClub"})
            counts[c] = rnd(3);
        const long long id = AddPlayer({name, rnd(6), rnd(5), 1 + rnd(3), counts});
        // Players 6, 19 and 32 get no WeaponUsed row, and players 4, 15, 26 and 37 get no
        // MapPlayed row, so both sources must leave them out.
        if (i % 13 != 6) {
            AddWeapons(name, 0, 0,
                       {{"Kkar98k_mp", rnd(3)}, {"Mkar98k_mp", rnd(3)}, {"Kmp40_mp", rnd(3)}, {"Mmp40_mp", rnd(3)}});
        }
        if (i % 11 != 4)
            AddMaps(id, name, {{"Kmp_harbor", rnd(3)}, {"Mmp_harbor", rnd(3)}, {"Kmp_dawnville", rnd(3)},
                               {"Mmp_dawnville", rnd(3)}});
    }
    // Player 0 kills every other player, so its victim list reaches the cap.
    for (size_t v = 1; v < names.size(); ++v) AddKills(names[0], names[v], static_cast<int>(1 + rnd(3)));
    // The 300 random kills can repeat pairs and can have a player kill itself.
    for (int k = 0; k < 300; ++k) AddKills(names[static_cast<size_t>(rnd(40))], names[static_cast<size_t>(rnd(40))]);
    fill.Commit();

    const Pages indexed = Indexed(), plain = Plain();
    EXPECT_GT(indexed.size(), 8u);
    ExpectSame(indexed, plain);
    // Read in batches of 3 ranked players, the same pages.
    ExpectSame(Indexed(3), plain);
    // The first player killed everybody: its list is cut at 15.
    const std::string first = indexed.at("player_p0.html");
    const size_t from = first.find(app.lang.LangVictim), to = first.find(app.lang.LangKiller);
    ASSERT_NE(from, std::string::npos);
    const std::string victims = first.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // Fifteen rows end in "</TD></tr>", and the header ends in "</Th></tr>", so the split gives 16
    // pieces.
    EXPECT_EQ(Split(victims, "</TD></tr>").size(), 16u);
}

// A long journal is read on several threads, each over a range of its rows: the same pages.
TEST_F(PlayerPagesCompared, ALongJournalReadOnSeveralThreadsGivesTheSamePages) {
    app.frmMain.ExtraTables.value = 1;
    std::vector<std::string> names;
    Transaction fill(db);
    for (int i = 0; i < 30; ++i) {
        const std::string name = i == 3 ? "O'Neil" : "P" + std::to_string(i);
        names.push_back(name);
        // P7 has 0 frags and is unranked, while every other player has 10.
        AddFull({name, i == 7 ? 0 : 10, 1, 1, {}}, {}, {});
    }
    fill.Commit();
    // 250,000 kills among them (some under another case of a key, some of names without a row), in one statement.
    std::string spelled = "VALUES ('Stranger')";
    // Spelled holds "Stranger", which has no row, each player's key with its quotes doubled, and
    // "p1" and "P2 " as other spellings of existing keys.
    for (const std::string& name : names) spelled += ",('" + ReplaceAll(Key(name), "'", "''") + "')";
    spelled += ",('p1'),('P2 ')";
    db.Exec("CREATE TEMP TABLE Spelled (Name TEXT)");
    db.Exec("INSERT INTO Spelled " + spelled);
    const long long count = db.QueryInt("SELECT COUNT(*) FROM Spelled");
    // The recursive query numbers 1 to 250000 and picks a killer and a victim row of Spelled for
    // each number by multiplying and reducing it into 1..count, all in one statement.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250000) "
            "INSERT INTO AllKills (Killer, Victim) SELECT "
            "(SELECT Name FROM Spelled WHERE rowid = 1 + (i * 48271) % 2147483647 % " + std::to_string(count) + "), "
            "(SELECT Name FROM Spelled WHERE rowid = 1 + (i * 69621) % 2147483647 % " + std::to_string(count) + ") "
            "FROM n");
    db.Exec("DROP TABLE Spelled");
    // AllKills must hold exactly the generated rows, so the fixture added none of its own here.
    ASSERT_EQ(db.QueryInt("SELECT COUNT(*) FROM AllKills"), 250000);
    // With the default batch, the indexed source must match the per-player queries over this long
    // journal.
    ExpectSame(Indexed(), Plain());
}

} // namespace
} // namespace hm
