// Tests of the round server information.
#include <gtest/gtest.h>

#include "base/language.h"
#include "logparse/serverinfo.h"
#include "logparse_db_fixture.h"
#include "logparse_fixture.h"

using namespace hm;
using namespace hm::test;

// Each case gives a text, a key and the value GetInfoValue must return: the text after the first
// match of the key, up to the next backslash, CR, LF or the end. A missing key gives an empty
// string, and the key is matched anywhere in the text, not only after a backslash.
TEST(ServerInfo, InfoValuesEndAtTheNextBackslashOrTheEndOfTheLine) {
    const struct {
        std::string text, key, value;
    } cases[] = {
        {"\\sv_hostname\\My Server\\g_gametype\\tdm", "\\sv_hostname\\", "My Server"},
        {"\\a\\1\\sv_hostname\\\\b\\2", "\\sv_hostname\\", ""},                 // empty value
        // The last setting of a line: up to the CR, the LF or the end of the text, "\" after it or not.
        {"\\sv_hostname\\last", "\\sv_hostname\\", "last"},
        {"\\sv_hostname\\last\r\n  0:01 J;x\\y", "\\sv_hostname\\", "last"},
        {"\\sv_hostname\\last\r\n  0:01 J;x", "\\sv_hostname\\", "last"},
        {"\\sv_maxclients\\32\n  0:01 J;x", "\\sv_maxclients\\", "32"},
        {"\\sv_maxclients\\32\r", "\\sv_maxclients\\", "32"},
        {"\\sv_maxclients\\", "\\sv_maxclients\\", ""},
        {"\\_gamename\\Call of Duty 2\\", "gamename\\", "Call of Duty 2"},     // no "\" in front of the key
        {"\\x\\1", "\\sv_hostname\\", ""},
        {"\\sv_hostname\\first\\sv_hostname\\second\\", "\\sv_hostname\\", "first"},
    };
    // The input text is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(GetInfoValue(c.text, c.key), c.value) << c.text;
}

TEST(ServerInfo, MapAndGameTypeOfAnInitGameLine) {
    // The lambda passes the offset of "mapname" itself (one past its leading backslash), or 0 when
    // the line has no "\mapname\".
    auto map = [](const std::string& line) {
        size_t p = line.find("\\mapname\\");
        return GetMapName(line, p == std::string::npos ? 0 : p + 1);
    };
    EXPECT_EQ(map("InitGame: \\mapname\\mp_toujane\\protocol\\118"), "mp_toujane");
    EXPECT_EQ(map("InitGame: \\mapname\\mp_x\\scr_a\\1\\protocol\\118"), "mp_x\\scr_a\\1");   // up to protocol
    EXPECT_EQ(map("InitGame: \\mapname\\protocol\\118"), "");
    // With no "\protocol\" after the map, the name is empty rather than the rest of the line.
    EXPECT_EQ(map("InitGame: \\mapname\\mp_x\\sv_a\\1"), "");
    EXPECT_EQ(map("InitGame: \\protocol\\1\\g_gametype\\dm"), "");
    // GetMapName hands back markup characters as they stand; escaping them is left to later steps.
    EXPECT_EQ(map("InitGame: \\mapname\\mp_<b>&'\"odd\\protocol\\1"), "mp_<b>&'\"odd");

    // GetType takes the program state because it reports a failure in the warnings file, which the
    // last two checks read.
    TestApp t;
    auto type = [&](const std::string& line) {
        size_t p = line.find("\\g_gametype\\");
        return GetType(*t, line, p == std::string::npos ? 0 : p + 1);
    };
    EXPECT_EQ(type("InitGame: \\g_gametype\\tdm\\gamename\\x"), "tdm");
    EXPECT_EQ(type("InitGame: \\g_gametype\\tdm"), "tdm");       // the last setting of the line
    EXPECT_EQ(type("InitGame: \\g_gametype\\tdm\r"), "tdm");
    // A line without g_gametype gives an empty type and, as the next check shows, no warning.
    EXPECT_EQ(type("InitGame: \\mapname\\x"), "");
    EXPECT_EQ(Warnings(t), "");
    // An empty game type also gives an empty string, but this time it writes exactly one warning
    // line.
    EXPECT_EQ(type("InitGame: \\g_gametype\\\\gamename\\x"), "");
    EXPECT_EQ(Warnings(t), "GetType else If GameTypeEnd <> 0\r\n");
}

// The labels come from LanguageTexts; "URL" and "iRC" in the expected rows are the setting names
// after the dot, since no label is set for them.
TEST(ServerInfo, RowsOfTheLastRoundAreSafeInAPage) {
    LanguageTexts lang;
    lang.Langhostname = "host name";
    lang.LangGame = "game";
    lang.LangServerversion = "server version";
    lang.LangOpenSlots = "open slots";
    lang.Langserveradmin = "server admin";
    lang.LangServeremail = "admin email";
    lang.Langwebsite = "web site";
    lang.Langserverlocation = "server location";
    const std::string round =
        "InitGame: \\_Admin\\Bob & Al\\_Email\\bob@clan.org\\_Location\\<b>Here</b>\\_Website\\http://clan.org/"
        "?a=1&b=2\\g_gametype\\tdm\\gamename\\Call of Duty 2\\mapname\\mp_x\\protocol\\118\\shortversion\\1.3\\"
        "sv_hostname\\^1Big <script>alert('x')</script>\\sv_maxclients\\20\\.URL\\www.clan.org\\.iRC\\#clan\\\r\n"
        "  0:01 J;0;1;x\\\n";
    // ServerInfoRows sets this flag through its reference only when gamename is exactly "Call of
    // Duty 2".
    bool cod2 = false;
    auto rows = ServerInfoRows(lang, round, cod2);
    EXPECT_TRUE(cod2);
    // The rows follow a fixed order (host name first, though sv_hostname comes late in the line).
    // The "^1" colour code is kept. The characters &, <, > and ' are escaped. Mail addresses and
    // web addresses become links with class=other.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"host name", "^1Big &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"game", "Call of Duty 2"},
        {"server version", "1.3"},
        {"open slots", "20"},
        {"server admin", "Bob &amp; Al"},
        {"admin email", "<a  class=other href='mailto:bob@clan.org'>bob@clan.org</a>"},
        {"web site", "<a  class=other href='http://clan.org/?a=1&amp;b=2'>http://clan.org/?a=1&amp;b=2</a>"},
        {"server location", "&lt;b&gt;Here&lt;/b&gt;"},
        {"URL", "<a  class=other href='www.clan.org'>www.clan.org</a>"},
        {"iRC", "#clan"},
    };
    // The sizes are checked first so the index loop below stays within both vectors.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        EXPECT_EQ(rows[i].value, expected[i].second);
    }

    // Links only for mail addresses and http, https or plain web addresses; anything else is escaped text.
    const struct {
        std::string round, value;
    } unsafe[] = {
        {"\\_Email\\x' onmouseover='alert(1)\\", "x&#39; onmouseover=&#39;alert(1)"},
        {"\\_Email\\<a>@b\\", "&lt;a&gt;@b"},
        {"\\_Website\\javascript:alert(1)\\", "javascript:alert(1)"},
        {"\\_Website\\data:text/html,x\\", "data:text/html,x"},
        {"\\_Website\\http://x.org/'onclick='y\\", "http://x.org/&#39;onclick=&#39;y"},
        {"\\.URL\\http://a b\\", "http://a b"},
        {"\\.URL\\HTTPS://clan.org:8080/\\",
         "<a  class=other href='HTTPS://clan.org:8080/'>HTTPS://clan.org:8080/</a>"},
    };
    // Each round holds one setting, so one row is asserted before r[0] is read; a fresh flag is
    // used for every call.
    for (const auto& c : unsafe) {
        bool flag = false;
        auto r = ServerInfoRows(lang, c.round, flag);
        ASSERT_EQ(r.size(), 1u) << c.round;
        EXPECT_EQ(r[0].value, c.value) << c.round;
    }

    // An older game name, a lower-case spelling and no gamename at all all leave the flag false.
    for (const char* game : {"\\gamename\\Call of Duty\\", "\\gamename\\call of duty 2\\", "\\x\\1\\"}) {
        bool flag = false;
        ServerInfoRows(lang, game, flag);
        EXPECT_FALSE(flag) << game;
    }

    // Only the round's own line counts: a chat line that reads like settings sets nothing.
    bool flag = false;
    // The settings in the chat line come after the first LF, so only sv_hostname of the InitGame
    // line makes a row.
    const std::string chat = "InitGame: \\g_gametype\\dm\\mapname\\mp_x\\protocol\\118\\sv_hostname\\Real\\\n"
                             "  0:05 say;1;0;Eve;\\_Website\\http://evil.example/\\gamename\\Call of Duty 2\\\n";
    const auto fromChat = ServerInfoRows(lang, chat, flag);
    ASSERT_EQ(fromChat.size(), 1u);
    EXPECT_EQ(fromChat[0].name, "host name");
    EXPECT_EQ(fromChat[0].value, "Real");
    EXPECT_FALSE(flag);
}

// A log whose settings end their lines: the game type of the first round ends its CR LF line, the maximum of
// clients the LF line of the last. The first round is counted as a deathmatch, and the server information of the
// last round holds the number of slots.
TEST_F(DbPassTest, TheLastSettingOfAnInitGameLineIsRead) {
    // Only these two labels are set, and the checks below look rows up by them.
    t->lang.Langhostname = "host name";
    t->lang.LangOpenSlots = "open slots";
    RunLog("  0:00 InitGame: \\gamename\\Call of Duty 2\\mapname\\mp_a\\protocol\\118\\g_gametype\\dm\r\n"
           "  0:01 K;VG;1;axis;Vic;KG;2;allies;Kil;mp40_mp;100;MOD_PISTOL_BULLET;head\r\n"
           "  1:00 InitGame: \\g_gametype\\tdm\\gamename\\Call of Duty 2\\mapname\\mp_b\\protocol\\118\\"
           "sv_hostname\\Last\\sv_maxclients\\32\n"
           "  1:01 K;VG;1;axis;Vic;KG;2;allies;Kil;mp40_mp;100;MOD_PISTOL_BULLET;head\n");
    // Kil kills once in each round, so frags is 2. Kdm is 1 because only the first round was read
    // as dm, from the setting that ends its CR LF line.
    EXPECT_EQ(Count("tbJeu", "frags", "Kil"), 2);
    EXPECT_EQ(Count("tbJeu", "Kdm", "Kil"), 1);
    // The single ServerInfo row for open slots comes from the last round's sv_maxclients, which
    // ends its LF-only line.
    Stmt slots = db.Prepare("SELECT value FROM ServerInfo WHERE name = 'open slots'");
    ASSERT_TRUE(slots.Step());
    EXPECT_EQ(slots.Text(0), "32");
    // No GetType warning shows that neither round's game type came out empty.
    EXPECT_EQ(Warnings(t).find("GetType"), std::string::npos);
}
