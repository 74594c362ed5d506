// The page step on a small database built by the test: the banned-name purge and the pruning, the authorised
// names, the order of the writers and the stop at a failing one, the objective pages with the navigation bar,
// and the nine ranking pages with their sorts and ties.
#include <gtest/gtest.h>

#include <regex>

#include "base/language.h"
#include "base/names.h"
#include "pages/filters.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/makestat.h"
#include "pages/objectives.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"
#include "pages/rankings.h"
#include "pages/weights.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "support/testing.h"

namespace hm {
namespace {

// One player's row for Add, filled by aggregate initialisation in field order: name, frags, death,
// round, fivecombo, longest, skill, skillPerRound, lastPlayed, bomb, flag. So {"Alpha", 10, 5, 3,
// 1, 4, 7.5, 2.5, date} means 10 frags, 5 deaths, 3 rounds, one five-kill streak, a longest streak
// of 4, skill 7.5 and 2.5 per round. {n} alone gives a one-round player who scored nothing.
struct Player {
    std::string raw;               // name as logged (colour codes kept)
    // round starts at 1 so a player added with only a name and frags already meets the
    // MinRoundsToRank of 1 set in SetUp.
    long long frags = 0, death = 0, round = 1;
    long long fivecombo = 0, longest = 0;
    double skill = 0, skillPerRound = 0;
    // The default falls an hour before the scripted clock's 14/12/2026 10:00:00, so players added
    // without a date count as seen today by the pruning.
    std::string lastPlayed = "2026-12-14 09:00:00";
    long long bomb = 0, flag = 0;  // the objective columns bomb_planted and flag_capture
};

// Each test gets a fresh database made by CreateDatabase in the test app's folder, a set of config
// files and main-window fields set to known values. Pages are read back from the temp folder.
class PagesDb : public ::testing::Test {
protected:
    test::TestApp t;
    std::string path;
    Db db;

    // The language is loaded before the config files are written, and the files use CRLF line
    // endings and exist before CreateDatabase runs. objectives.cfg names unused_obj, which no
    // player scores, so the objective tests can show that an objective with a zero total gets no
    // page.
    void SetUp() override {
        App& app = *t;
        LoadLanguage(app, "English");
        const auto cfg = t.dir / "config";
        test::WriteFile(cfg / "objectives.cfg", "bomb_planted\r\nflag_capture\r\nunused_obj\r\n");
        test::WriteFile(cfg / "maps.cfg", "mp_harbor\r\n");
        test::WriteFile(cfg / "gametype.cfg", "dm\r\n");
        test::WriteFile(cfg / "WeaponsAndWeights.cfg", "none;0\r\nkar98k_mp;1.5\r\n");
        test::WriteFile(cfg / "LocationsAndWeights.cfg", "head;2\r\n");
        test::WriteFile(cfg / "AdditionalSkill.cfg", "TeamKills;-1\r\n");
        path = app.Folder("database") + "/stats.mdb";
        // A fatal failure here ends SetUp and Google Test then skips the test body, so no test
        // runs against a database that was never created.
        ASSERT_TRUE(CreateDatabase(app, path, false));
        db.Open(path);
        MainForm& f = app.frmMain;
        // The header and footer markers let the layout tests find exactly where the page's own
        // text begins and ends.
        f.HTML_Header.text = "<head>";
        f.HTML_Footer.text = "<foot>";
        f.ImagePath.text = "";
        f.OtherImageExt.text = "jpg";
        // Ranked and MinRoundsToRank are the kill and round thresholds that ReadRankThresholds
        // reads. With 1 and 1 a player needs at least one kill and one round to be ranked, which
        // is why Delta, with no kills, is never listed.
        f.Ranked.text = "1";
        f.MinRoundsToRank.text = "1";
        // A pruning period of "0" keeps every player, as the pruning cases show, so the other
        // tests lose no rows before their pages are written.
        f.pruning.text = "0";
        f.PlayerStat.text = "kill";
        // MakeStat copies the page named here to index.html, so the last test finds index.html
        // equal to stat_kill.html.
        f.IndexPage.text = "stat_kill";
        f.NoHTML.value = 0;
        f.AutoMergeByGuid.value = 0;
        app.VersionLabel = "1.0 Build 239  Profile: Default.ini";
    }

    // The player goes into both tbJeu and tbattacker under the same key. That key is
    // EscapePlayerName's form of the raw name, so "Big Al" is stored as "Big&#32;Al", and the raw
    // name is kept in colorname. The tbJeu row id is taken before the second insert, which would
    // otherwise become the last inserted row. Tests use that id to update the player's columns by
    // player_id.
    long long Add(const Player& p) {
        const std::string key = EscapePlayerName(p.raw, t->MaxNameLen);
        Stmt st(db,
                "INSERT INTO tbJeu (attacker, lowercase, colorname, kkkkk, frags, death, round, fivecombo, longest, "
                "Skill, SkillPerRound, bomb_planted, flag_capture) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
        st.Bind(1, key).Bind(2, LCase(key)).Bind(3, p.raw).Bind(4, p.lastPlayed).Bind(5, p.frags).Bind(6, p.death);
        st.Bind(7, p.round).Bind(8, p.fivecombo).Bind(9, p.longest).Bind(10, p.skill).Bind(11, p.skillPerRound);
        st.Bind(12, p.bomb).Bind(13, p.flag).Run();
        const long long id = db.LastInsertId();
        Stmt k(db, "INSERT INTO tbattacker (attacker, lowercase) VALUES (?1, ?2)");
        k.Bind(1, key).Bind(2, LCase(key)).Run();
        return id;
    }

    std::vector<std::string> Keys(const char* table) {
        std::vector<std::string> r;
        // Ordering by rowid returns keys in insertion order, which is how every expected list is
        // written.
        Stmt st(db, std::string("SELECT attacker FROM ") + table + " ORDER BY rowid");
        while (st.Step()) r.push_back(st.Text(0));
        return r;
    }

    std::string Page(const std::string& name) { return t.file("temp/" + name); }
    bool Exists(const std::string& name) { return std::filesystem::exists(t.dir / "temp" / name); }

    // The player page links of a page, in their order.
    static std::vector<std::string> Listed(const std::string& page) {
        std::vector<std::string> r;
        // The capture is the page name between "player_" and ".html", so a link to
        // player_bravo.html yields "bravo". Header links use class=head and are not matched.
        static const std::regex link("<a class=other href='player_([^']*)\\.html'>");
        for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) r.push_back((*it)[1]);
        return r;
    }

    // A threshold that fails to parse is only reported as a failed expectation, so the run is
    // still built with whatever th holds.
    PageRun Run() {
        RankThresholds th;
        EXPECT_TRUE(ReadRankThresholds(*t, th));
        return PageRun(*t, db, th);
    }
};

// ---- banned names and pruning ----

TEST_F(PagesDb, BanEntriesAreLikePatternsAnywhereInTheKey) {
    // Nine one-round players. Each case lists its ban entries and the keys expected to survive, in
    // insertion order, and together they show a case-insensitive LIKE match anywhere in the name.
    // "bob" removes Bob, bobby and [X]Bob. "a_c" removes abc and a_c but not ac, since the
    // underscore stands for one character. "[x]" removes only [X]Bob, the brackets being literal.
    // "g a" removes Big Al although its key holds "&#32;". An empty entry or "^1" removes nobody,
    // while "%" or "_" alone removes everyone.
    for (const char* n : {"Bob", "bobby", "[X]Bob", "Alice", "O'Neil", "abc", "a_c", "ac", "Big Al"}) Add({n});
    struct Case {
        std::vector<std::string> bans;
        std::vector<std::string> left;
    } cases[] = {
        {{"bob"}, {"Alice", "O'Neil", "abc", "a_c", "ac", "Big&#32;Al"}},
        {{"o'n"}, {"Bob", "bobby", "[X]Bob", "Alice", "abc", "a_c", "ac", "Big&#32;Al"}},
        {{"", "^1"}, {"Bob", "bobby", "[X]Bob", "Alice", "O'Neil", "abc", "a_c", "ac", "Big&#32;Al"}},
        {{"a_c"}, {"Bob", "bobby", "[X]Bob", "Alice", "O'Neil", "ac", "Big&#32;Al"}},
        {{"g a"}, {"Bob", "bobby", "[X]Bob", "Alice", "O'Neil", "abc", "a_c", "ac"}},
        {{"[x]"}, {"Bob", "bobby", "Alice", "O'Neil", "abc", "a_c", "ac", "Big&#32;Al"}},
        {{"%"}, {}},
        {{"_"}, {}},
    };
    for (const Case& c : cases) {
        // Rolling back at the end of each case restores all nine players for the next one. Both
        // tables must lose the same rows.
        Transaction keep(db);   // each case starts from the same players
        t->frmMain.ListBan.items = c.bans;
        PrunePlayers(*t, db);
        // c.bans[0] labels the failure; every case has at least one entry.
        EXPECT_EQ(Keys("tbJeu"), c.left) << c.bans[0];
        EXPECT_EQ(Keys("tbattacker"), c.left) << c.bans[0];
        keep.Rollback();
    }
    // The console names each deleted player as the name reads, not in the stored key's page form.
    t->frmMain.ListBan.items = {"bob", "big al"};
    // Only the console text appended by this prune is checked, by cutting at the size the file had
    // before.
    const size_t before = t.file("Console.txt").size();
    PrunePlayers(*t, db);
    const std::string console = t.file("Console.txt").substr(before);
    EXPECT_NE(console.find("Dropping player : Bob\r\n"), std::string::npos);
    EXPECT_NE(console.find("Dropping player : [X]Bob\r\n"), std::string::npos);
    EXPECT_NE(console.find("Dropping player : Big Al\r\n"), std::string::npos) << console;
    // No "&#" appears anywhere in the new console text, so the escaped key of "Big Al" is never
    // printed.
    EXPECT_EQ(console.find("&#"), std::string::npos) << console;
    EXPECT_EQ(console.find("Dropping player : Alice"), std::string::npos);
}

TEST_F(PagesDb, PruningDeletesPlayersNotUpdatedWithinThePeriod) {
    // The scripted clock stands at 14/12/2026 10:00:00.
    Add({"Today", 1, 0, 1, 0, 0, 0, 0, "2026-12-14 09:00:00"});
    Add({"Yesterday", 1, 0, 1, 0, 0, 0, 0, "2026-12-13 23:59:59"});
    Add({"Old", 1, 0, 1, 0, 0, 0, 0, "2026-12-11 10:00:00"});
    // The cases show the period counts calendar days including today. With "1", Yesterday is
    // pruned though it is only ten hours old; with "2" it stays. With "3", Old from the 11th is
    // pruned; with "4" it stays. Surrounding spaces are ignored, and "0" or an empty field prunes
    // nobody. A negative, non-numeric, fractional or trailing-text value is refused: the console
    // says "no player pruned" and no row goes. A twelve-digit period is accepted and keeps
    // everyone.
    struct Case {
        const char* pruning;
        std::vector<std::string> left;
        bool refused;
    } cases[] = {
        {"1", {"Today"}, false},
        {"2", {"Today", "Yesterday"}, false},
        {" 3 ", {"Today", "Yesterday"}, false},
        {"4", {"Today", "Yesterday", "Old"}, false},
        {"0", {"Today", "Yesterday", "Old"}, false},
        {"", {"Today", "Yesterday", "Old"}, false},
        {"-1", {"Today", "Yesterday", "Old"}, true},
        {"abc", {"Today", "Yesterday", "Old"}, true},
        {"1.5", {"Today", "Yesterday", "Old"}, true},
        {"12abc", {"Today", "Yesterday", "Old"}, true},
        {"999999999999", {"Today", "Yesterday", "Old"}, false},
    };
    for (const Case& c : cases) {
        Transaction keep(db);
        t->frmMain.pruning.text = c.pruning;
        const size_t before = t.file("Console.txt").size();
        PrunePlayers(*t, db);
        EXPECT_EQ(Keys("tbJeu"), c.left) << c.pruning;
        EXPECT_EQ(Keys("tbattacker"), c.left) << c.pruning;
        const std::string said = t.file("Console.txt").substr(before);
        // refused is true exactly for the rejected values; a valid value that deletes nobody, such
        // as "0" or "4", prints no refusal.
        EXPECT_EQ(said.find("no player pruned") != std::string::npos, c.refused) << c.pruning;
        keep.Rollback();
    }
}

// With an empty ListFilter every name is authorised. Entries match case-insensitively anywhere in
// the name, so "bravo" is found in "xBRAVOx". An entry is compared in the escaped form that stored
// keys take, so "A <b>" matches "xa&#32;&#60;B&#62;" but not the raw "xa <b>". An empty entry in
// the list authorises any name.
TEST_F(PagesDb, AuthorisedNames) {
    ListBox& list = t->frmMain.ListFilter;
    EXPECT_TRUE(IsAuthorizedName(*t, "anyone"));
    list.items = {"alpha", "bravo"};
    EXPECT_TRUE(IsAuthorizedName(*t, "xBRAVOx"));
    EXPECT_TRUE(IsAuthorizedName(*t, "Alpha1"));
    EXPECT_FALSE(IsAuthorizedName(*t, "charlie"));
    list.items = {"A <b>"};
    EXPECT_TRUE(IsAuthorizedName(*t, "xa&#32;&#60;B&#62;"));
    EXPECT_FALSE(IsAuthorizedName(*t, "xa <b>"));
    list.items = {"zulu", ""};
    EXPECT_TRUE(IsAuthorizedName(*t, "charlie"));
}

// ---- the page step ----

TEST_F(PagesDb, WritersRunInTheirOrderAndTheFirstFailureStops) {
    // Each stub writer appends its name to ran, so the vector records the order in which MakeStat
    // called the writers.
    std::vector<std::string> ran;
    auto step = [&](const char* name, bool result) {
        // name is captured by value; it points at a string literal that outlives the lambda. ran
        // is shared by reference with every stub.
        return [&ran, name, result](PageRun&) {
            ran.push_back(name);
            return result;
        };
    };
    // Builds a PageSteps in which the writer named by failing returns false. "" makes every writer
    // succeed, and "empty" makes the server writer report an empty database and fail. The server
    // stub really saves server.html so the index copy can be checked.
    auto steps = [&](const char* failing) {
        PageSteps s;
        s.mergeByGuid = [&](App&, Db&) { ran.push_back("merge"); };
        // objectives returns false in every run, yet the run still goes on to the server writer
        // and the rest.
        s.objectives = step("objectives", false);   // its result is ignored
        s.server = [&, failing](PageRun& run, bool& empty) {
            ran.push_back("server");
            PageWriter page("server.html");
            page.Line("server page");
            page.Save(run.app);
            empty = std::string(failing) == "empty";
            return std::string(failing) != "server" && !empty;
        };
        for (auto [slot, name] : {std::pair{&s.rankings, "rankings"}, {&s.awards, "awards"},
                                  {&s.players, "players"}, {&s.items, "items"}})
            *slot = step(name, std::string(failing) != name);
        s.weights = [&](PageRun&) { ran.push_back("weights"); };
        return s;
    };
    const std::vector<std::string> all = {"objectives", "server", "rankings", "awards", "players", "items", "weights"};
    // "Server" differs in case from server.html, and index.html still becomes a copy of that page.
    t->frmMain.IndexPage.text = "Server";
    const PageStepResult built = MakeStat(*t, db, steps(""));
    EXPECT_TRUE(built.built);
    EXPECT_EQ(ran, all);
    EXPECT_FALSE(built.empty);
    // index.html holds exactly the server stub's one line, ending with the CRLF that
    // PageWriter::Line adds.
    EXPECT_EQ(Page("index.html"), "server page\r\n");
    EXPECT_NE(t.file("Console.txt").find("Stat files successfully created"), std::string::npos);

    struct Case {
        const char* failing;
        size_t ranUpTo;
        bool empty;
    } cases[] = {{"server", 2, false}, {"empty", 2, true}, {"rankings", 3, false},
                 {"awards", 4, false}, {"players", 5, false}, {"items", 6, false}};
    for (const Case& c : cases) {
        ran.clear();
        // The previous run's copy is removed so that any index.html found afterwards can only come
        // from this run.
        std::filesystem::remove(t.dir / "temp/index.html");
        const PageStepResult r = MakeStat(*t, db, steps(c.failing));
        EXPECT_FALSE(r.built) << c.failing;
        EXPECT_EQ(ran, std::vector<std::string>(all.begin(), all.begin() + c.ranUpTo)) << c.failing;
        EXPECT_EQ(r.empty, c.empty) << c.failing;
        EXPECT_FALSE(Exists("index.html")) << c.failing;
    }

    // The merge runs only when asked; with no HTML output the filters still run and nothing is written.
    Add({"Bob", 5});
    t->frmMain.ListBan.items = {"bob"};
    t->frmMain.AutoMergeByGuid.value = 1;
    t->frmMain.NoHTML.value = 1;
    ran.clear();
    EXPECT_TRUE(MakeStat(*t, db, steps("")).built);
    EXPECT_EQ(ran, std::vector<std::string>{"merge"});
    EXPECT_TRUE(Keys("tbJeu").empty());
    EXPECT_FALSE(Exists("index.html"));

    // The index page: found without regard to case; a missing page or a path gives no copy.
    t->frmMain.AutoMergeByGuid.value = 0;
    t->frmMain.NoHTML.value = 0;
    // These stubs never write stat_freq, and the other two values are paths rather than page
    // names, so none of them yields an index.html.
    for (const char* index : {"stat_freq", "../temp/server", "/etc/passwd"}) {
        t->frmMain.IndexPage.text = index;
        ran.clear();
        EXPECT_TRUE(MakeStat(*t, db, steps("")).built);
        EXPECT_FALSE(Exists("index.html")) << index;
    }
}

// The run's page signature is made once per second of the clock: the same text within a second, the new time
// from the next one on.
TEST_F(PagesDb, SignatureIsTheClocksBySecond) {
    PageRun run = Run();
    // Flooring to a whole second keeps the next 999 milliseconds within that second; the one
    // millisecond after them crosses into the next second.
    t.host.now = Clock::time_point(std::chrono::floor<std::chrono::seconds>(t.host.now.time_since_epoch()));
    const std::string first = run.Signature();
    // The first call's text equals what BuildPageSignature gives at the same moment.
    EXPECT_EQ(first, BuildPageSignature(*t));
    t.host.now += std::chrono::milliseconds(999);
    EXPECT_EQ(run.Signature(), first);
    t.host.now += std::chrono::milliseconds(1);
    EXPECT_EQ(run.Signature(), BuildPageSignature(*t));
    EXPECT_NE(run.Signature(), first);
}

TEST_F(PagesDb, ThresholdsAreWholeNumbers) {
    MainForm& f = t->frmMain;
    RankThresholds th;
    // An empty Ranked field is taken as 1 and written back to the form, and " 3 " is trimmed to 3.
    f.Ranked.text = "";
    f.MinRoundsToRank.text = " 3 ";
    EXPECT_TRUE(ReadRankThresholds(*t, th));
    EXPECT_EQ(f.Ranked.text, "1");
    EXPECT_EQ(th.kills, 1);
    EXPECT_EQ(th.rounds, 3);
    // Text after the number makes the kill threshold invalid. ReadRankThresholds fails, MakeStat
    // builds nothing, the console names the problem, and tbJeu is still there.
    f.Ranked.text = "5; DROP TABLE tbJeu";
    EXPECT_FALSE(ReadRankThresholds(*t, th));
    EXPECT_FALSE(MakeStat(*t, db).built);
    EXPECT_TRUE(db.HasTable("tbJeu"));
    EXPECT_NE(t.file("Console.txt").find("Minimum kills to be ranked is not a whole number"), std::string::npos);
}

// ---- objective pages and the navigation bar ----

TEST_F(PagesDb, ObjectiveTotalsPagesAndNavigationBar) {
    // The arguments after the name are frags, death, round, the four zeroed columns, the date,
    // bomb and flag. The expected bomb total of 8 is Alpha 3 + Bravo 3 + Zed 1 + <i>Ivy 1, and the
    // flag total of 8 is 1 + 5 + 2 + 0. Zed counts though unauthorised, while Unranked, with no
    // kills, adds nothing despite its 9s.
    Add({"Alpha", 10, 5, 3, 0, 0, 0, 0, "2026-12-14 09:00:00", 3, 1});
    Add({"Bravo", 10, 2, 3, 0, 0, 0, 0, "2026-12-14 09:00:00", 3, 5});
    Add({"Charlie", 4, 2, 3, 0, 0, 0, 0, "2026-12-14 09:00:00", 0, 0});
    Add({"Unranked", 0, 2, 3, 0, 0, 0, 0, "2026-12-14 09:00:00", 9, 9});
    Add({"Zed", 12, 2, 3, 0, 0, 0, 0, "2026-12-14 09:00:00", 1, 2});   // not authorised below
    Add({"<i>Ivy", 2, 1, 1, 0, 0, 0, 0, "2026-12-14 09:00:00", 1, 0});
    // A row for an objective absent from objectives.cfg; the writer sets its total to 0 and names
    // it in Warnings.txt.
    db.Exec("INSERT INTO tbobjectives (objectives, frags) VALUES ('ghost', 7)");
    // Alpha, Bravo, Charlie and <i>Ivy each contain one of these letters, as does Unranked, which
    // still has no kills. Zed contains none.
    t->frmMain.ListFilter.items = {"a", "o", "i"};   // every player but Zed
    // The capital K is kept in the five-link bar's ranking link but lowered in the four-link bar
    // at the end of the test.
    t->frmMain.PlayerStat.text = "Kill";

    PageRun run = Run();
    EXPECT_TRUE(WriteObjectivePages(run));
    std::map<std::string, double> totals;
    Stmt st(db, "SELECT objectives, frags FROM tbobjectives");
    while (st.Step()) totals[st.Text(0)] = st.Double(1);
    // unused_obj gets a total of 0 as well, though no player row was given that column.
    EXPECT_EQ(totals, (std::map<std::string, double>{
                          {"bomb_planted", 8}, {"flag_capture", 8}, {"unused_obj", 0}, {"ghost", 0}}));
    EXPECT_NE(t.file("Warnings.txt").find("ghost"), std::string::npos);

    EXPECT_TRUE(Exists("obj_bomb_planted.html"));
    EXPECT_TRUE(Exists("obj_flag_capture.html"));
    // Only objectives with a non-zero total get a page, so unused_obj and ghost have none.
    EXPECT_FALSE(Exists("obj_unused_obj.html"));
    EXPECT_FALSE(Exists("obj_ghost.html"));
    // Ties on the objective go by kills, then by row id; the unauthorised player takes no rank.
    const std::string ivy = "+3ci+3eivy";
    // On bomb_planted, Alpha and Bravo both have 3 and 10 kills, so the lower row id puts Alpha
    // first, then <i>Ivy with 1 and Charlie with 0. On flag_capture the order is Bravo 5, Alpha 1,
    // then Charlie and <i>Ivy tied at 0, where Charlie's 4 kills beat Ivy's 2.
    EXPECT_EQ(Listed(Page("obj_bomb_planted.html")), (std::vector<std::string>{"alpha", "bravo", ivy, "charlie"}));
    EXPECT_EQ(Listed(Page("obj_flag_capture.html")), (std::vector<std::string>{"bravo", "alpha", "charlie", ivy}));
    // <i>Ivy is ranked fourth on the flag page, its name is printed escaped, and the raw tag never
    // appears.
    EXPECT_NE(Page("obj_flag_capture.html").find("<b>4</TD><TD width=150 align=center  class=column1><a class=other "
                                                "href='player_" + ivy + ".html'>&#60;i&#62;Ivy</a></TD>"),
              std::string::npos);
    EXPECT_EQ(Page("obj_flag_capture.html").find("<i>Ivy"), std::string::npos);

    const std::string flag = Page("obj_flag_capture.html");
    // The writer leaves in NavigationBar the five-link bar for obj_flag_capture.html, the page
    // this call passes to FiveLinkBar.
    const std::string bar = FiveLinkBar(*t, t->frmMain.PlayerStat.text, "obj_flag_capture.html");
    EXPECT_NE(bar.find("href=stat_Kill.html>"), std::string::npos);
    EXPECT_NE(bar.find("href=obj_flag_capture.html>objectives statistics<"), std::string::npos);
    EXPECT_EQ(t->NavigationBar, bar);
    const std::string script = BuildImageScript(ReadPageOptions(*t));
    // Header, bar and image script come first. Then follow the title, the rank and player heads,
    // one head per objective page with underscores shown as spaces, and the first row: Bravo
    // ranked 1 with bomb 3 and flag 5.
    const std::string head = "<head>" + bar + script + "\r\n"
                             "<br><tr align=middle><td><h1>objectives statistics</h1></td></tr></table>\r\n"
                             "<table><tr><TH width=50 align=center class=column1><b>rank</TH><TH width=150 "
                             "align=center class=column1><b>player</TH>\r\n"
                             "<TH width=100 align=center><b><a class=head href='obj_bomb_planted.html'>bomb planted"
                             "</a></TH>\r\n"
                             "<TH width=100 align=center><b><a class=head href='obj_flag_capture.html'>flag capture"
                             "</a></TH>\r\n"
                             "</h1></td></tr>\r\n"
                             "<tr><TD width=50 align=center class=other><b>1</TD><TD width=150 align=center  "
                             "class=column1><a class=other href='player_bravo.html'>Bravo</a></TD>\r\n"
                             "<TD width=100 align=center class=other>3</TD>\r\n"
                             "<TD width=100 align=center class=other>5</TD>\r\n"
                             "</tr>\r\n";
    EXPECT_EQ(flag.substr(0, head.size()), head);
    // The page ends with the nine characters of "</body>\r\n".
    EXPECT_EQ(flag.substr(flag.size() - 9), "</body>\r\n");

    // Without totals the four-link bar links to the lower-cased ranking page.
    db.Exec("UPDATE tbJeu SET bomb_planted = 0, flag_capture = 0");
    EXPECT_FALSE(WriteObjectivePages(run));
    EXPECT_EQ(t->NavigationBar, FourLinkBar(*t, t->frmMain.PlayerStat.text));
    EXPECT_NE(t->NavigationBar.find("href=stat_kill.html>kill statistics<"), std::string::npos);
}

TEST_F(PagesDb, ObjectivePagesListPlayersInTheDatabasesOrder) {
    // Values of every kind the columns can hold: Null, whole and real numbers (equal ones too, and a whole number
    // a real one cannot tell from its neighbour), ties on the objective and on the kills, and text.
    struct Row {
        // Each field is an SQL literal pasted into the UPDATE below, so the columns can hold Null,
        // integers, reals, text and a blob.
        const char* bomb;
        const char* flag;
        const char* frags;
    } rows[] = {
        {"NULL", "3", "5"},          {"2", "'abc'", "5"},     {"2.0", "'Abd'", "5"},
        {"2.5", "3", "4.5"},         {"NULL", "NULL", "7"},   {"9223372036854775808.0", "-1", "5"},
        {"9223372036854775807", "'12'", "6"}, {"2.5", "3.0", "5"}, {"-1", "x'00'", "1"},
        {"0", "0", "5"},             {"2", "3", "9"},         {"2", "' 3'", "5"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Every player starts with 1 frag and 1 round, then gets its row's frags. All of those are
        // at least 1, so all twelve pass the thresholds.
        const long long id = Add({"P" + std::to_string(10 + i), 1, 0, 1});
        db.Exec(std::string("UPDATE tbJeu SET bomb_planted = ") + rows[i].bomb + ", flag_capture = " + rows[i].flag +
                ", frags = " + rows[i].frags + " WHERE player_id = " + std::to_string(id));
    }
    PageRun run = Run();
    EXPECT_TRUE(WriteObjectivePages(run));
    for (const char* objective : {"bomb_planted", "flag_capture"}) {
        std::vector<std::string> expected;
        // The expected order is SQLite's own ORDER BY on the same columns and thresholds. The
        // writer must therefore sort mixed storage classes as SQLite does, with Null last in
        // descending order and kills, then row id, breaking ties.
        Stmt st(db, std::string("SELECT attacker FROM tbJeu WHERE frags >= 1 AND round >= 1 ORDER BY ") + objective +
                        " DESC, frags DESC, player_id");
        while (st.Step()) expected.push_back(LCase(st.Text(0)));
        // ObjectivePageName gives the obj_ page file for an objective, matching the names checked
        // in the previous test.
        EXPECT_EQ(Listed(Page(ObjectivePageName(objective))), expected) << objective;
    }
    // A Null count is an empty cell; a real one is printed as a number.
    const std::string page = Page("obj_bomb_planted.html");
    // The first player's Null bomb count leaves its cell empty, and the stored 2.5 is printed
    // unchanged.
    EXPECT_NE(page.find("<TD width=100 align=center class=other></TD>"), std::string::npos);
    EXPECT_NE(page.find("<TD width=100 align=center class=other>2.5</TD>"), std::string::npos);
}

// ---- ranking pages ----

class RankingPages : public PagesDb {
protected:
    // Eight players are added over the fixture. Delta has no kills and is never ranked, and Echo
    // repeats Alpha's values from a later row. Foxtrot's 3 kills over 2 deaths give 1.5 only by
    // real division. With whole-number division it would get 1 and tie with ../../x, whose earlier
    // row would then come first.
    void SetUp() override {
        PagesDb::SetUp();
        Add({"Alpha", 10, 5, 3, 1, 4, 7.5, 2.5, "2026-12-10 08:00:00"});
        Add({"^1Bravo", 10, 2, 9, 0, 6, 7.5, 0.83, "2026-12-12 08:00:00"});
        Add({"Charlie", 5, 0, 2, 2, 5, 9.125, 4.5625, "2026-12-12 08:00:00"});
        Add({"Delta", 0, 3, 5});                                               // not ranked
        Add({"<b>\"x\"</b>&'", 3, 6, 4, 0, 3, -1.005, -0.25, "2026-12-13 08:00:00"});
        Add({"Echo", 10, 5, 3, 1, 4, 7.5, 2.5, "2026-12-10 08:00:00"});         // Alpha's equal
        Add({"../../x", 1, 1, 1, 0, 1, 0, 0, "2026-12-01 08:00:00"});
        Add({"Foxtrot", 3, 2, 2, 0, 2, 1, 0.5, "2026-12-05 08:00:00"});   // ratio 1.5: real division
    }
};

TEST_F(RankingPages, SortsWithTiesInRowOrder) {
    PageRun run = Run();
    EXPECT_TRUE(WriteAllStatPages(run));
    // Expected page names for the rows added as the tag-laden name and as "../../x".
    const std::string x = "+3cb+3e+22x+22+3c+2fb+3e+26+27", dots = "..+2f..+2fx";
    // Tied values keep row order without a kill tiebreak. On stat_5xstreak, Bravo, the tagged
    // player, ../../x and Foxtrot have no streak and stay in row order, though Foxtrot has more
    // kills than ../../x. Score is kills minus deaths: Bravo 8, then Alpha, Charlie and Echo at 5
    // in row order. Charlie, with no deaths, has no ratio and is left off stat_ratio. stat_skill
    // here sorts by skill, so Charlie's 9.125 comes first.
    struct Case {
        const char* page;
        std::vector<std::string> order;
    } cases[] = {
        {"stat_kill.html", {"alpha", "bravo", "echo", "charlie", x, "foxtrot", dots}},
        {"stat_death.html", {x, "alpha", "echo", "bravo", "foxtrot", dots, "charlie"}},
        {"stat_ratio.html", {"bravo", "alpha", "echo", "foxtrot", dots, x}},
        {"stat_score.html", {"bravo", "alpha", "charlie", "echo", "foxtrot", dots, x}},
        {"stat_5xstreak.html", {"charlie", "alpha", "echo", "bravo", x, dots, "foxtrot"}},
        {"stat_longest.html", {"bravo", "charlie", "alpha", "echo", x, "foxtrot", dots}},
        {"stat_round.html", {"bravo", x, "alpha", "echo", "charlie", "foxtrot", dots}},
        {"stat_skill.html", {"charlie", "alpha", "bravo", "echo", "foxtrot", dots, x}},
        {"stat_date.html", {x, "bravo", "charlie", "alpha", "echo", "foxtrot", dots}},
    };
    for (const Case& c : cases) EXPECT_EQ(Listed(Page(c.page)), c.order) << c.page;

    // Ratio cell of a player without deaths, the negative score, and the escaped name.
    const std::string kill = Page("stat_kill.html");
    // Charlie's cells show 5 kills, 0 deaths and "-" for the ratio. The tagged player's 3 kills
    // less 6 deaths give a score of -3.
    EXPECT_NE(kill.find("class=other>5</TD><TD width=150 align=center class=other>0</TD><TD width=150 align=center "
                        "class=other>-</TD>"),
              std::string::npos);
    EXPECT_NE(kill.find("class=other>-3</TD>"), std::string::npos);
    for (const Case& c : cases) {
        const std::string page = Page(c.page);
        // Every ranking page prints <, >, ", & and ' of the display name as entities, never the
        // raw tag, and never lists Delta.
        EXPECT_NE(page.find(">&#60;b&#62;&quot;x&quot;&#60;/b&#62;&amp;&#39;</a>"), std::string::npos) << c.page;
        EXPECT_EQ(page.find("<b>\"x\""), std::string::npos) << c.page;
        EXPECT_EQ(page.find("player_Delta"), std::string::npos);
    }
}

TEST_F(RankingPages, PageLayoutByteForByte) {
    MainForm& f = t->frmMain;
    // Pictures, times in dates and skill per round are turned on. The filter "a" leaves Alpha,
    // Bravo and Charlie among the ranked players.
    f.DisplayPlayerImages.value = 1;
    f.PlayerImageExt.text = "jpg";
    f.ImagePath.text = "img/";
    f.ShowTime.value = 1;
    f.DivideSkill.value = 1;
    f.ListFilter.items = {"a"};   // Alpha, Bravo, Charlie (Delta is not ranked)
    t->NavigationBar = "<nav>";
    PageRun run = Run();
    // One page written on its own and sorted by skill per round: Charlie 4.5625, Alpha 2.5, Bravo
    // 0.83, printed to two places as 4.56, 2.50 and 0.83.
    WriteStatPage(run, "stat_skill.html", RankingSort::SkillPerRound, t->lang.LangFrequency);
    // The plain data cell. In each row the rounds cell ends its line with CRLF before the skill
    // and date cells.
    const std::string cell = "<TD width=150 align=center class=other>";
    auto image = [](const std::string& bare) {
        // The picture cell for a page name: the small picture under ImagePath's Players folder,
        // with an onError call that passes the folder, the picture name and an extension to
        // ErrorImg.
        return "<td align=center><a href='player_" + bare + ".html'><img border=0 src=\"img/Players/" + bare +
               "_sm.jpg\" onError=\"ErrorImg(this,'img/Players/','" + bare + "_sm', 'jpg');\"></a></td>";
    };
    // The whole page in order: header, bar, CRLF, image script, title, then a head row with a
    // blank picture head. Each player row holds a picture, rank, name, seven counts, skill and
    // date, and the page closes with footer and signature. The ratio has two decimals (10/5 gives
    // 2.00), dates read dd/mm/yyyy hh:mm:ss, and Bravo's "^1" becomes a font change inside the
    // link.
    const std::string expected =
        "<head><nav>\r\n" + BuildImageScript(ReadPageOptions(*t)) + "\r\n" +
        "<h1>player statistics by skill/round</h1>\r\n"
        "<br><table><tr><th></th><TH width=75 align=center class=column1><b>rank</TH><TH width=250 align=center "
        "class=column1><b>player</TH><TH width=100 align=center><b><a class=head href='stat_kill.html'>kill</a></TH>"
        "<TH width=100 align=center class=other><b><a class=head href='stat_death.html'>death</a></TH>"
        "<TH width=100 align=center><b><a class=head href='stat_ratio.html'>ratio</a></TH>"
        "<TH width=100 align=center><b><a class=head href='stat_score.html'>score</a></TH>"
        "<TH width=150 align=center><b><a class=head href='stat_5xstreak.html'>5 kill streak</a></TH>"
        "<TH width=150 align=center><b><a class=head href='stat_longest.html'>longest streak</a></TH>"
        "<TH width=150 align=center><a class=head href='stat_round.html'>rounds</a></th>"
        "<TH width=150 align=center><a class=head href='stat_skill.html'>skill</a></th>"
        "<TH width=190 align=center><a class=head href='stat_date.html'>last update</a></th></tr>\r\n"
        "<tr>" + image("charlie") + "<TD width=75 align=center class=other><b>1</TD><TD width=250 align=center  "
        "class=column1><a class=other href='player_charlie.html'>Charlie</a></TD>" +
        cell + "5</TD>" + cell + "0</TD>" + cell + "-</TD>" + cell + "5</TD>" + cell + "2</TD>" + cell + "5</TD>" +
        cell + "2</TD>\r\n" + cell + "4.56</TD>" + cell + "12/12/2026 08:00:00</TD></tr>\r\n" +
        "<tr>" + image("alpha") + "<TD width=75 align=center class=other><b>2</TD><TD width=250 align=center  "
        "class=column1><a class=other href='player_alpha.html'>Alpha</a></TD>" +
        cell + "10</TD>" + cell + "5</TD>" + cell + "2.00</TD>" + cell + "5</TD>" + cell + "1</TD>" + cell +
        "4</TD>" + cell + "3</TD>\r\n" + cell + "2.50</TD>" + cell + "10/12/2026 08:00:00</TD></tr>\r\n" +
        "<tr>" + image("bravo") + "<TD width=75 align=center class=other><b>3</TD><TD width=250 align=center  "
        "class=column1><a class=other href='player_bravo.html'></font><FONT color=red>Bravo</a></TD>" +
        cell + "10</TD>" + cell + "2</TD>" + cell + "5.00</TD>" + cell + "8</TD>" + cell + "0</TD>" + cell +
        "6</TD>" + cell + "9</TD>\r\n" + cell + "0.83</TD>" + cell + "12/12/2026 08:00:00</TD></tr>\r\n" +
        "<foot>\r\n" + BuildPageSignature(*t) + "\r\n";
    EXPECT_EQ(Page("stat_skill.html"), expected);

    // Without the options: skill, dd/mm/yy, 150 wide, no picture column.
    f.ShowTime.value = 0;
    f.DivideSkill.value = 0;
    f.DisplayPlayerImages.value = 0;
    PageRun plain = Run();
    WriteAllStatPages(plain);
    const std::string skill = Page("stat_skill.html");
    EXPECT_NE(skill.find("<h1>player statistics by skill</h1>"), std::string::npos);
    EXPECT_NE(skill.find("<TH width=150 align=center><a class=head href='stat_date.html'>"), std::string::npos);
    EXPECT_NE(skill.find(cell + "9.13</TD>" + cell + "12/12/26</TD></tr>\r\n"), std::string::npos);
    EXPECT_EQ(skill.find("<th></th>"), std::string::npos);
}

// A writer reads the options of its run alone: the main window may say anything else meanwhile.
TEST_F(RankingPages, WritersReadTheSnapshotOfTheirRunNotTheWindow) {
    // The snapshot handed to PageRun differs from every window field set below, so only values
    // that come from the snapshot can reach the pages.
    PageOptions o;
    o.HTML_Header = "<snap>";
    o.HTML_Footer = "<end>";
    o.ImagePath = "pics/";
    o.DisplayPlayerImages = true;
    o.PlayerImageExt = "png";
    o.ShowTime = true;
    o.DivideSkill = true;
    o.ListFilter = {"a"};   // Alpha, Bravo, Charlie
    MainForm& f = t->frmMain;
    f.HTML_Header.text = "<window>";
    f.DisplayPlayerImages.value = 0;
    f.ShowTime.value = 0;
    f.DivideSkill.value = 0;
    f.ListFilter.items = {"nobody"};
    t->NavigationBar = "<nav>";

    // Default thresholds, with the options passed in rather than read from the window.
    PageRun run(*t, db, RankThresholds{}, o);
    EXPECT_TRUE(WriteAllStatPages(run));
    const std::string page = Page("stat_skill.html");
    // rfind with position 0 checks that the page starts with the snapshot's header followed by the
    // bar.
    EXPECT_EQ(page.rfind("<snap><nav>\r\n", 0), 0u);
    EXPECT_NE(page.find("<h1>player statistics by skill/round</h1>"), std::string::npos);
    EXPECT_NE(page.find("<img border=0 src=\"pics/Players/charlie_sm.png\""), std::string::npos);
    EXPECT_NE(page.find("4.56</TD><TD width=150 align=center class=other>12/12/2026 08:00:00</TD>"),
              std::string::npos);
    EXPECT_NE(page.find("<end>\r\n"), std::string::npos);
    // The snapshot's filter lists these three players; the window's "nobody" would list none.
    EXPECT_EQ(Listed(page), (std::vector<std::string>{"charlie", "alpha", "bravo"}));
    EXPECT_EQ(page.find("<window>"), std::string::npos);

    // The weights page takes the same snapshot and starts with its header too.
    WriteWeightsPage(*t, o);
    EXPECT_EQ(Page("weights.html").rfind("<snap><nav>", 0), 0u);
}

TEST_F(RankingPages, NoRankedPlayerGivesTitleAndHeadOnly) {
    // No player has 100 kills, so each ranking page is its head row followed directly by the
    // footer.
    t->frmMain.Ranked.text = "100";
    PageRun run = Run();
    WriteAllStatPages(run);
    const std::string page = Page("stat_kill.html");
    EXPECT_TRUE(Listed(page).empty());
    EXPECT_NE(page.find("last update</a></th></tr>\r\n<foot>\r\n"), std::string::npos);
}

TEST_F(RankingPages, MakeStatWritesTheFirstWritersPagesAndTheIndex) {
    // The default writers make the nine ranking pages, the weights page and the index. No
    // objective page appears because every player's objective counts are zero.
    const PageStepResult built = MakeStat(*t, db);
    EXPECT_TRUE(built.built);
    EXPECT_FALSE(built.empty);
    for (const char* p : {"stat_kill.html", "stat_death.html", "stat_ratio.html", "stat_score.html",
                          "stat_5xstreak.html", "stat_longest.html", "stat_round.html", "stat_skill.html",
                          "stat_date.html", "weights.html", "index.html"})
        EXPECT_TRUE(Exists(p)) << p;
    // IndexPage is stat_kill, so the index is a copy of that page.
    EXPECT_EQ(Page("index.html"), Page("stat_kill.html"));
    EXPECT_FALSE(Exists("obj_bomb_planted.html"));
    // The weights page carries the four-link bar, the one used when the objective writer found no
    // totals.
    EXPECT_NE(Page("weights.html").find(FourLinkBar(*t, t->frmMain.PlayerStat.text)), std::string::npos);
    // Nothing left the temp folder.
    EXPECT_FALSE(std::filesystem::exists(t.dir / "x.html"));
    EXPECT_FALSE(std::filesystem::exists(t.dir.path().parent_path() / "x.html"));
}

} // namespace
} // namespace hm
