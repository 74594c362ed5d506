// The synthetic log generator: same options, same bytes; the line layouts the parser reads; names and server
// settings that exercise it; and logs that the parser reads without a warning.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/configlists.h"
#include "base/defaultconfigs.h"
#include "base/textutil.h"
#include "bench/loggen.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "support/testing.h"

namespace hm {
namespace {

using loggen::Options;
using loggen::Stats;

// Every field not set here keeps its Options default. Layout 0 is the mixed layout: the parse test
// at 351 switches it between 1 and 2 on each InitGame, and "--layout both" sets it.
Options Small(int layout, loggen::Game game = loggen::Game::CallOfDuty2, bool crlf = false) {
    Options o;
    o.targetBytes = 400'000;
    o.players = 60;
    o.layout = layout;
    o.game = game;
    o.crlf = crlf;
    return o;
}

// The views point into text, so text must outlive them. Splitting stops once start reaches the
// end, so a final LF adds no empty line: "a\nb\n" and "a\nb" both give {"a", "b"}, while "a\n\nb"
// gives {"a", "", "b"}. A CR before each LF stays at the end of its line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) lf = text.size();
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// The kind of a line as the log format defines it: "A;" (tested first) or "K;" beginning at a position from 4
// to 10 (counting from 1), looked for in the first 11 characters only.
char Kind(std::string_view line) {
    // substr clamps a short line. Searching from index 3 inside 11 characters lets a two-byte mark
    // begin at index 3 to 9. For example, "  0:00 K;1" finds "K;" at index 7. A head holding both
    // marks counts as 'A'.
    std::string_view head = line.substr(0, 11);
    for (const char* mark : {"A;", "K;"}) {
        size_t at = head.find(mark, 3);
        if (at != std::string_view::npos) return mark[0];
    }
    return 0;
}

// The time stamp and the kind share the first field because nothing separates them with ';'. So "
// 0:00 K;a;b" counts 3 fields, and a line without ';' counts 1.
size_t FieldCount(std::string_view line) { return static_cast<size_t>(std::count(line.begin(), line.end(), ';')) + 1; }

// The event of a line: what follows its time stamp.
std::string_view Event(std::string_view line) {
    // This skips the stamp, so "  0:00 K;1;2" gives "K;1;2". Digits or colons that begin the event
    // itself would be skipped too.
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == ':' || (line[i] >= '0' && line[i] <= '9'))) ++i;
    return line.substr(i);
}

TEST(LogGenerator, SameOptionsGiveTheSameBytesAndTheSeedChangesThem) {
    Options o = Small(0);
    Stats a, b;
    std::string first = loggen::GenerateLog(o, &a);
    std::string second = loggen::GenerateLog(o, &b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.bytes, first.size());
    // The per-layout kill count of the statistics is also identical between the two runs.
    EXPECT_EQ(a.killLines[0], b.killLines[0]);

    // Round by round through a Generator, and through a file, the bytes are the same.
    loggen::Generator g(o);
    std::string pieces;
    // NextRound appends one round per call and returns false after the last. The appended rounds
    // must add up to exactly the bytes GenerateLog returns.
    while (g.NextRound(pieces)) {
    }
    EXPECT_EQ(pieces, first);
    test::TempDir dir;
    std::string path = (dir / "games_mp.log").string();
    std::string error;
    // No statistics are asked for here; only the written bytes are compared.
    ASSERT_TRUE(loggen::WriteLog(o, path, nullptr, &error)) << error;
    EXPECT_EQ(test::ReadFile(path), first);

    o.seed = 2;
    EXPECT_NE(loggen::GenerateLog(o), first);
}

// The daily logs of one server: the same players (names and GUIDs), other rounds. A dense log holds kill and
// objective lines only, between the round lines.
TEST(LogGenerator, DaysShareTheirPlayersAndDenseLogsHoldKillsAndActions) {
    // Each name of the kill lines of a layout-1 log, with its GUID.
    auto players = [](const std::string& text) {
        std::set<std::pair<std::string, std::string>> seen;
        for (std::string_view line : Lines(text))
            if (Kind(line) == 'K') {
                // The whole line is split, stamp included, so field 0 is "<stamp> K". The indices
                // are therefore the same as those of the event split at 396 for layout 1: victim
                // GUID 1, name 4; killer GUID 5, name 8.
                const std::vector<std::string> f = Split(std::string(line), ";");
                seen.insert({f[4], f[1]});
                // An empty killer name is a world death, which has no killer to record.
                if (!f[8].empty()) seen.insert({f[8], f[5]});
            }
        return seen;
    };
    Options o = Small(1);
    Stats plain, dense;
    const std::string day0 = loggen::GenerateLog(o, &plain);
    o.day = 3;
    const std::string day3 = loggen::GenerateLog(o);
    EXPECT_NE(day3, day0);
    EXPECT_EQ(players(day3), players(day0));

    o.day = 0;
    o.dense = true;
    const std::string text = loggen::GenerateLog(o, &dense);
    for (std::string_view line : Lines(text)) {
        const std::string_view event = Event(line);
        // rfind(x, 0) == 0 is a starts-with test.
        const bool roundLine = event.rfind("InitGame:", 0) == 0 || event.rfind("---", 0) == 0 ||
                               event == "ExitLevel: executed" || event == "ShutdownGame:";
        EXPECT_TRUE(Kind(line) == 'K' || Kind(line) == 'A' || roundLine) << line;
    }
    EXPECT_EQ(dense.damageLines + dense.chatLines + dense.joinLines + dense.quitLines, 0u);
    // This is cross-multiplied to avoid division: dense kills per byte must exceed twice the plain
    // rate. If plain has 1000 kills in 400,000 bytes, dense needs more than 2000 kills per 400,000
    // bytes.
    EXPECT_GT(dense.killLines[0] * plain.bytes, 2 * plain.killLines[0] * dense.bytes);
}

TEST(LogGenerator, StopsAtTheFirstRoundEndPastTheTargetSize) {
    // Even a 1-byte target must yield a whole round, since generation only stops at a round end.
    for (uint64_t target : {1ull, 50'000ull, 400'000ull}) {
        Options o = Small(1);
        o.targetBytes = target;
        Stats st;
        std::string text = loggen::GenerateLog(o, &st);
        EXPECT_GE(text.size(), target);
        EXPECT_GE(st.rounds, 1u);
        std::vector<std::string_view> lines = Lines(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(text.back(), '\n') << "the last line ends with its line break";
        EXPECT_EQ(Event(lines.back()), std::string_view("------------------------------------------------------------"));
        // This holds because Lines adds no empty element after the final LF.
        EXPECT_EQ(st.lines, lines.size());
    }
}

// Every kill, damage and action line has its layout's field count, in both layouts, both games, both line ends;
// the counts of the statistics are those of the text.
TEST(LogGenerator, EveryKillAndActionLineHasItsLayoutsFieldCount) {
    struct Case {
        int layout;
        loggen::Game game;
        bool crlf;
    };
    const Case cases[] = {{1, loggen::Game::CallOfDuty2, false},
                          {2, loggen::Game::CallOfDuty, false},
                          {1, loggen::Game::CallOfDuty, true},
                          {2, loggen::Game::CallOfDuty2, true},
                          {0, loggen::Game::CallOfDuty2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + (c.crlf ? " CR LF" : " LF"));
        Stats st;
        std::string text = loggen::GenerateLog(Small(c.layout, c.game, c.crlf), &st);
        uint64_t kills[2] = {0, 0}, actions[2] = {0, 0}, damage = 0;
        // This stays 0 until the first InitGame. In layout 0 it then runs 1, 2, 1, 2 … round by
        // round; otherwise it is the fixed layout.
        int roundLayout = 0;
        for (std::string_view line : Lines(text)) {
            if (line.empty()) continue;
            EXPECT_EQ(line.back() == '\r', c.crlf);
            // The CR is removed before the fields are counted and the events compared.
            if (c.crlf) line.remove_suffix(1);
            EXPECT_EQ(line.find('\r'), std::string_view::npos);
            std::string_view ev = Event(line);
            if (ev.substr(0, 9) == "InitGame:") roundLayout = c.layout == 0 ? (roundLayout == 1 ? 2 : 1) : c.layout;
            size_t fields = FieldCount(line);
            if (ev.substr(0, 2) == "D;") {
                ++damage;
                // A damage line has the same field count as a kill line of its layout.
                EXPECT_EQ(fields, roundLayout == 1 ? 13u : 11u) << line;
            }
            switch (Kind(line)) {
            case 'K':
                ASSERT_EQ(ev.substr(0, 2), "K;") << line;
                EXPECT_EQ(fields, roundLayout == 1 ? 13u : 11u) << line;
                ++kills[roundLayout - 1];
                break;
            case 'A':
                ASSERT_EQ(ev.substr(0, 2), "A;") << line;
                EXPECT_EQ(fields, roundLayout == 1 ? 6u : 5u) << line;
                ++actions[roundLayout - 1];
                break;
            // Kind only looks within 11 characters. This catches a kill event that starts too far
            // in for the parser to see.
            default: EXPECT_NE(ev.substr(0, 2), "K;") << "a kill line the parser would not see: " << line;
            }
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(kills[i], st.killLines[i]);
            EXPECT_EQ(actions[i], st.actionLines[i]);
        }
        EXPECT_EQ(damage, st.damageLines);
        // Layout 0 must produce both layouts' kills and actions; layout 1 or 2 must leave the
        // other's counters at zero.
        bool layout1 = c.layout != 2, layout2 = c.layout != 1;
        EXPECT_EQ(st.killLines[0] > 0, layout1);
        EXPECT_EQ(st.killLines[1] > 0, layout2);
        EXPECT_EQ(st.actionLines[0] > 0, layout1);
        EXPECT_EQ(st.actionLines[1] > 0, layout2);
    }
}

// The kill lines name the killer and victim where the layouts put them: victim name in field 4 (layout 1) or 3
// (layout 2), killer name in field 8 or 6, killer GUID in field 5 or 4; a world death has an empty killer name.
TEST(LogGenerator, KillFieldsStandWhereEachLayoutPutsThem) {
    for (int layout : {1, 2}) {
        std::string text = loggen::GenerateLog(Small(layout));
        // The set is filled as lines go by, so a kill passes only if its players joined earlier in
        // the log.
        std::set<std::string> joined;  // "guid;name" of every J line
        bool sawWorld = false, sawNamedKill = false;
        for (std::string_view line : Lines(text)) {
            std::string_view ev = Event(line);
            // Only the event is split here, so f[0] is the kind.
            std::vector<std::string> f = Split(ev, ";");
            if (f[0] == "J") joined.insert(f[1] + ";" + f[3]);
            if (f[0] != "K") continue;
            const size_t victimGuid = 1, victimName = layout == 1 ? 4 : 3, killerGuid = layout == 1 ? 5 : 4,
                         killerName = layout == 1 ? 8 : 6, weapon = layout == 1 ? 9 : 7, mod = layout == 1 ? 11 : 9;
            EXPECT_TRUE(joined.count(f[victimGuid] + ";" + f[victimName])) << line;
            EXPECT_EQ(f[mod].rfind("MOD_", 0), 0u) << line;
            // A world death also has an empty killer GUID and the weapon "none".
            if (f[killerName].empty()) {
                sawWorld = true;
                EXPECT_EQ(f[killerGuid], "") << line;
                EXPECT_EQ(f[weapon], "none") << line;
            } else {
                sawNamedKill = true;
                EXPECT_TRUE(joined.count(f[killerGuid] + ";" + f[killerName])) << line;
            }
        }
        // Each layout must show both a world death and a named kill.
        EXPECT_TRUE(sawWorld);
        EXPECT_TRUE(sawNamedKill);
    }
}

TEST(LogGenerator, RoundsCarryServerSettingsAndNamesAreOdd) {
    Options o = Small(1);
    o.targetBytes = 600'000;
    Stats st;
    std::string text = loggen::GenerateLog(o, &st);
    uint64_t rounds = 0;
    std::set<std::string> names;
    bool chatHoldsInitGame = false;
    for (std::string_view line : Lines(text)) {
        std::string_view ev = Event(line);
        if (ev.substr(0, 9) == "InitGame:") {
            ++rounds;
            std::string s(ev);
            for (const char* key : {"\\g_gametype\\", "\\gamename\\Call of Duty 2\\", "\\sv_hostname\\", "\\mapname\\"})
                EXPECT_NE(s.find(key), std::string::npos) << key;
            // The map runs up to the protocol setting, so nothing may stand between them.
            size_t map = s.find("\\mapname\\") + 9;
            size_t protocol = s.find("\\protocol\\", map);
            ASSERT_NE(protocol, std::string::npos);
            // Any backslash between them would mean another setting stood there.
            EXPECT_EQ(s.substr(map, protocol - map).find('\\'), std::string::npos);
        } else if (ev.substr(0, 2) == "J;") {
            names.insert(Split(ev, ";")[3]);
        } else if (ev.substr(0, 4) == "say;" && ev.find("InitGame:") != std::string_view::npos) {
            chatHoldsInitGame = true;
        }
    }
    EXPECT_EQ(rounds, st.rounds);
    EXPECT_TRUE(chatHoldsInitGame) << "a chat line quoting \"InitGame:\" tests the round splitting";
    bool colour = false, highByte = false, markup = false;
    for (const std::string& n : names) {
        EXPECT_FALSE(n.empty());
        EXPECT_NE(n, "_");
        // These characters would break fields or lines.
        EXPECT_EQ(n.find_first_of(";\\\r\n"), std::string::npos) << n;
        // Colour codes are '^' followed by 1 to 9. At least one name must carry a colour code, one
        // a byte of 0x80 or above, and one markup characters.
        for (size_t i = 0; i + 1 < n.size(); ++i) colour |= n[i] == '^' && n[i + 1] >= '1' && n[i + 1] <= '9';
        for (char c : n) highByte |= static_cast<unsigned char>(c) >= 0x80;
        markup |= n.find_first_of("<>&'\"") != std::string::npos;
    }
    EXPECT_TRUE(colour);
    EXPECT_TRUE(highByte);
    EXPECT_TRUE(markup);
}

TEST(LogGenerator, OptionsAreCheckedAndParsed) {
    Options o;
    EXPECT_EQ(loggen::Validate(o), "");
    struct Bad {
        void (*change)(Options&);
        const char* message;
    };
    const Bad bad[] = {{[](Options& x) { x.players = 1; }, "players"},
                       {[](Options& x) { x.maps = 0; }, "maps"},
                       {[](Options& x) { x.gameTypes = 14; }, "game types"},
                       {[](Options& x) { x.weapons = 76; }, "weapons"},
                       {[](Options& x) { x.layout = 3; }, "layout"}};
    for (const Bad& b : bad) {
        Options x;
        b.change(x);
        // The message must begin with the word naming the bad option. WriteLog must then refuse
        // with an error before anything is written to "-".
        EXPECT_EQ(loggen::Validate(x).rfind(b.message, 0), 0u) << b.message;
        std::string error;
        EXPECT_FALSE(loggen::WriteLog(x, "-", nullptr, &error));
        EXPECT_FALSE(error.empty());
    }

    struct Size {
        const char* text;
        bool ok;
        uint64_t bytes;
    };
    // K, M and G are decimal and Mi is binary (1 << 20 = 1,048,576). An empty text, a suffix
    // alone, an unknown suffix, a sign and "99999999999G" are refused; the last one exceeds 64
    // bits.
    const Size sizes[] = {{"12345", true, 12345},         {"300K", true, 300'000},   {"100M", true, 100'000'000},
                          {"1G", true, 1'000'000'000},    {"1Mi", true, 1u << 20},   {"", false, 0},
                          {"M", false, 0},                {"10MB", false, 0},        {"-1", false, 0},
                          {"99999999999G", false, 0}};
    for (const Size& s : sizes) {
        uint64_t n = 7;
        EXPECT_EQ(loggen::ParseSize(s.text, n), s.ok) << s.text;
        EXPECT_EQ(n, s.ok ? s.bytes : 7u) << s.text;  // a refused size leaves the number alone
    }

    const char* argv[] = {"x", "--players", "5000", "--layout", "both", "--crlf", "--seed", "9", "--size", "2M",
                          "--cod1", "--players", "many", "out.log"};
    int argc = static_cast<int>(std::size(argv));
    char** args = const_cast<char**>(argv);
    Options p;
    std::string error;
    // ApplyOption returns how many arguments it used: 2 for an option with a value, 1 for a flag,
    // 0 for a word that is no option, -1 for a bad value.
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 1, error), 2);
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 3, error), 2);
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 5, error), 1);
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 6, error), 2);
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 8, error), 2);
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 10, error), 1);
    EXPECT_EQ(error, "");
    EXPECT_EQ(p.players, 5000);
    // "both" gives layout 0.
    EXPECT_EQ(p.layout, 0);
    EXPECT_TRUE(p.crlf);
    EXPECT_EQ(p.seed, 9u);
    EXPECT_EQ(p.targetBytes, 2'000'000u);
    EXPECT_EQ(p.game, loggen::Game::CallOfDuty);
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 11, error), -1);
    // The error names the value it refused.
    EXPECT_NE(error.find("many"), std::string::npos);
    error.clear();
    EXPECT_EQ(loggen::ApplyOption(p, argc, args, 13, error), 0);
    EXPECT_EQ(error, "");

    // A whole command line: the command's own arguments go to its callback, an unknown one is refused.
    const char* line[] = {"x", "--maps", "3", "extra", "--nope"};
    Options q;
    int taken = 0;
    // The callback claims "extra" by returning 1; returning 0 leaves a word to the option parser.
    auto own = [&](int i) { return std::string(line[i]) == "extra" ? (++taken, 1) : 0; };
    // The whole line is refused, yet "--maps 3" and the callback's word were already taken before
    // "--nope" was reached.
    EXPECT_FALSE(loggen::ParseCommandLine(q, 5, const_cast<char**>(line), own, error));
    EXPECT_EQ(q.maps, 3);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(error, "unknown argument \"--nope\"");
}

// The names the generator calls known are those of the default list files; the others are not.
TEST(LogGenerator, PoolsMatchTheDefaultLists) {
    test::TestApp t;
    App& app = *t;
    ASSERT_TRUE(test::WriteDefaultLists(app));
    LoadConfigs(app);
    for (const std::string& w : loggen::WeaponPool()) EXPECT_TRUE(IsWeapon(app.lists, LCase(w))) << w;
    // The weapon list holds one more entry than the pool.
    EXPECT_EQ(loggen::WeaponPool().size() + 1, static_cast<size_t>(app.lists.ListeWeapon.Count()));  // + "none"
    for (const std::string& w : loggen::UnknownWeaponPool()) EXPECT_FALSE(IsWeapon(app.lists, w)) << w;
    const auto& types = loggen::GameTypePool();
    // Only the first 10 game types of the pool are listed ones, and only the first 21 objectives
    // at 541.
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(IsGameType(app.lists, types[i]), i < 10) << types[i];
    const auto& objectives = loggen::ObjectivePool();
    for (size_t i = 0; i < objectives.size(); ++i)
        EXPECT_EQ(IsObjective(app.lists, objectives[i]), i < 21) << objectives[i];
}

// What the parser makes of generated logs: every round, every kill and action line, not one warning.
TEST(LogGenerator, TheParserReadsGeneratedLogsWithoutWarnings) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        test::TestApp t;
        App& app = *t;
        ASSERT_TRUE(test::WriteDefaultLists(app));
        // Layout 2 is written with CR LF, so line ends are checked on the parser's side too.
        Options o = Small(layout, loggen::Game::CallOfDuty2, layout == 2);
        o.targetBytes = 400'000;
        Stats st;
        std::string path = (t.dir / "games_mp.log").string();
        std::string error;
        ASSERT_TRUE(loggen::WriteLog(o, path, &st, &error)) << error;
        RoundArray rounds;
        long count = SplitLogIntoRounds(app, path, rounds);
        // The parser's round split must agree with the generator's round count.
        EXPECT_EQ(static_cast<uint64_t>(count), st.rounds);
        for (LineLayout pass : kPassLayouts) {
            LoadConfigs(app);
            ParsePass p;
            p.layout = pass;
            ReadRoundsIntoKillTable(app, p, rounds, count, nullptr);
            // Each pass layout must find exactly the entries the statistics expect for that layout
            // number.
            EXPECT_EQ(p.tableau.Count(), st.ExpectedEntries(LayoutNumber(pass))) << "pass " << LayoutNumber(pass);
        }
        // The parser must write nothing to the warnings file for any of the three layouts.
        EXPECT_EQ(t.file("Warnings.txt"), "");
    }
}

} // namespace
} // namespace hm
