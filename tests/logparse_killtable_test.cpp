// Tests of the kill table and the line reading.
#include <gtest/gtest.h>

#include "base/configlists.h"
#include "logparse/loglines.h"
#include "logparse/runcalc.h"
#include "logparse/suicides.h"
#include "logparse_fixture.h"

using namespace hm;
using namespace hm::test;

namespace {

// A program with small lists of weapons and locations, and a pass over a log built by the test.
struct KillTableTest : ::testing::Test {
    // t owns the lists, which keep what earlier reads added; pass is replaced on every Read.
    TestApp t;
    RoundArray rounds;
    ParsePass pass;

    // The weapons include "none" and the locations include "all_over", which action entries and
    // the "none" location are read as. tdm is the only type listed, so any other type joins at
    // index 1.
    KillTableTest() {
        for (const char* w : {"kar98k_mp", "mp40_mp", "none", "frag_grenade_mp"})
            t->lists.ListeWeapon.Add(NameWeight{w, 1.0});
        for (const char* l : {"head", "arm_upper", "all_over", "torso_lower"})
            t->lists.Listelocation.Add(NameWeight{l, 1.0});
        t->lists.ListeType.Add("tdm");
    }

    // Reads the log for one layout; returns the number of entries.
    size_t Read(const std::string& log, LineLayout layout = LineLayout::Fields13) {
        long n = SplitText(t, log, rounds);
        // A fresh pass per read, so entries of an earlier read never mix in; the rounds are
        // refilled by SplitText.
        pass = ParsePass();
        pass.layout = layout;
        ReadRoundsIntoKillTable(*t, pass, rounds, n, nullptr);
        return pass.tableau.Count();
    }
    std::string Text(TextId id) const { return std::string(pass.tableau.Text(id)); }
    const KillEntry& Entry(size_t i) const { return pass.tableau[i]; }
};

// Builds one InitGame line whose backslash-separated pairs give type, map and protocol.
// RoundsWithoutMapOrGameTypeAreSkipped shows that rounds lacking them are dropped.
std::string Init(const std::string& type, const std::string& map = "mp_test") {
    return "  0:00 InitGame: \\g_gametype\\" + type + "\\gamename\\Call of Duty 2\\mapname\\" + map +
           "\\protocol\\118\\sv_hostname\\x\n";
}

} // namespace

// Counting characters from 1, "K;" or "A;" must begin at position 4 to 10, so the pair ends within
// the first eleven characters. "abcK;" begins at 4 and is a kill; "abK;x" at 3 and "123456789 K;"
// at 11 are not. When both pairs occur, "A;" wins.
TEST(LogLines, KindIsTakenFromTheFirstElevenCharacters) {
    const std::pair<std::string, LineKind> cases[] = {
        {"  0:01 K;0;1;axis", LineKind::Kill},
        {" 12:01 A;0;1;axis", LineKind::Action},
        {"999:59 K;0", LineKind::Kill},        // "K;" at position 8
        {"12345678 K;", LineKind::Kill},       // at position 10, the last one taken
        {"123456789 K;", LineKind::Other},     // at position 11
        {"abcK;", LineKind::Kill},             // at position 4, the first one taken
        {"abK;x", LineKind::Other},            // at position 3
        {"K;0;1;axis;A;0;1", LineKind::Other}, // no time stamp in front
        {"  0:01 K;A;0", LineKind::Action},    // "A;" is tested first
        {"  0:01 A;K;0", LineKind::Action},
        {"  0:01 D;0;1;axis;K;", LineKind::Other},
        {"  0:01 say;0;1;Bob;K;0;1;axis;Bob;0;2;allies;Al;kar98k_mp;1;MOD_HEAD_SHOT;head", LineKind::Other},
        {"  0:01 k;0", LineKind::Other},       // case counts
        {"", LineKind::Other},
    };
    for (const auto& [line, kind] : cases) EXPECT_EQ(GetLineKind(line), kind) << line;
}

TEST(LogLines, FieldsWithEmptyOnesReadAsUnderscore) {
    struct Case {
        std::string line;
        size_t count;
        std::vector<std::string> fields;   // empty: the line is refused
    };
    // SplitLogFields returns the count only when it equals the one asked for, else 0. An empty
    // field between two separators reads "_", but an empty first or last field stays empty. So
    // "K;a;b;" has four fields and is refused when three are asked for.
    const Case cases[] = {
        {"K;a;b", 3, {"K", "a", "b"}},
        {"K;;b", 3, {"K", "_", "b"}},
        {"K;;;b", 4, {"K", "_", "_", "b"}},      // every field of a run of separators
        {"K;a;;;;b", 6, {"K", "a", "_", "_", "_", "b"}},
        {"K;a;", 3, {"K", "a", ""}},             // an empty last field stays empty
        {"K;a;\r", 3, {"K", "a", "\r"}},         // a CR before the LF belongs to the last field
        {";a;b", 3, {"", "a", "b"}},             // nothing before the first separator: not between two
        {"K;a;b", 2, {}},                        // too many fields
        {"K;a;b", 4, {}},                        // too few
        {"K;a;b;", 3, {}},
    };
    for (const auto& c : cases) {
        // Room for more fields than any case asks for.
        std::string_view f[16];
        size_t n = SplitLogFields(c.line, f, c.count);
        if (c.fields.empty()) {
            EXPECT_EQ(n, 0u) << c.line;
            continue;
        }
        ASSERT_EQ(n, c.count) << c.line;
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(f[i], c.fields[i]) << c.line << " field " << i;
    }
    // The same rule applied to a whole line: each empty field between separators gets "_", while
    // nothing is added after the trailing separator.
    EXPECT_EQ(FillEmptyFields("K;;;a;;b;"), "K;_;_;a;_;b;");
    // Layout 1 has 13 kill fields and 6 action fields; layout 2 has 11 and 5.
    EXPECT_EQ(KillFieldCount(LineLayout::Fields13), 13u);
    EXPECT_EQ(KillFieldCount(LineLayout::Fields11), 11u);
    EXPECT_EQ(ActionFieldCount(LineLayout::Fields13), 6u);
    EXPECT_EQ(ActionFieldCount(LineLayout::Fields11), 5u);
}

TEST_F(KillTableTest, Layout1KillLineEveryField) {
    // The fields are victim GUID, number, team and name, then the same four for the killer, then
    // weapon, damage, means of death and location.
    const std::string line =
        "  0:10 K;VGUID;vnum;axis;^1Vic Tim;KGUID;knum;allies;^2Kil;MP40_mp;30;MOD_RIFLE_BULLET;left_arm_upper\r\n";
    // The same line in two rounds; the second Init starts round 1 on mp_two.
    ASSERT_EQ(Read(Init("tdm") + line + Init("tdm", "mp_two") + line), 2u);
    const KillEntry& e = Entry(0);
    EXPECT_EQ(Text(e.VictimGuid), "VGUID");
    EXPECT_EQ(Text(e.VictimTeam), "axis");
    EXPECT_EQ(Text(e.VictimColor), "^1Vic Tim");
    // The key drops the "^1" colour code and writes the space as "&#32;", while VictimColor keeps
    // the name as read.
    EXPECT_EQ(Text(e.Victim), "Vic&#32;Tim");
    EXPECT_EQ(Text(e.KillerGuid), "KGUID");
    EXPECT_EQ(Text(e.KillerColor), "^2Kil");
    EXPECT_EQ(Text(e.Killer), "Kil");
    // The weapon is lower-cased, and the location loses its "left_" side prefix.
    EXPECT_EQ(Text(e.Weapon), "mp40_mp");
    EXPECT_EQ(Text(e.Special), "MOD_RIFLE_BULLET");
    EXPECT_EQ(Text(e.Location), "arm_upper");
    EXPECT_EQ(Text(e.Map), "mp_test");
    EXPECT_EQ(Text(e.GameType), "tdm");
    EXPECT_EQ(Text(e.Objective), "");
    EXPECT_FALSE(e.IsAction());
    EXPECT_EQ(e.RoundIndex, 0);
    EXPECT_EQ(Entry(1).RoundIndex, 1);
    EXPECT_EQ(Text(Entry(1).Map), "mp_two");
    EXPECT_FALSE(e.WasSuicide);
    EXPECT_FALSE(e.WasTeamKill);
    // The 11-field pass takes no 13-field line.
    EXPECT_EQ(Read(Init("tdm") + line, LineLayout::Fields11), 0u);
}

TEST_F(KillTableTest, Layout2KillLineEveryField) {
    // The 11 fields carry no player numbers.
    const std::string line = "  0:10 K;VGUID;axis;Vic;KGUID;allies;Kil;KAR98K_mp;55;MOD_HEAD_SHOT;HEAD\n";
    ASSERT_EQ(Read(Init("tdm") + line, LineLayout::Fields11), 1u);
    const KillEntry& e = Entry(0);
    EXPECT_EQ(Text(e.VictimGuid), "VGUID");
    EXPECT_EQ(Text(e.VictimTeam), "axis");
    EXPECT_EQ(Text(e.Victim), "Vic");
    EXPECT_EQ(Text(e.KillerGuid), "KGUID");   // field 4; field 8 (the damage) is read by no one
    EXPECT_EQ(Text(e.Killer), "Kil");
    EXPECT_EQ(Text(e.Weapon), "kar98k_mp");
    EXPECT_EQ(Text(e.Special), "MOD_HEAD_SHOT");
    // "HEAD" is lower-cased like the weapon.
    EXPECT_EQ(Text(e.Location), "head");
    // In turn, the 13-field pass reads no 11-field line.
    EXPECT_EQ(Read(Init("tdm") + line, LineLayout::Fields13), 0u);
}

TEST_F(KillTableTest, ActionLinesInBothLayouts) {
    const std::string log = Init("sd") +
                            "  1:00 A;PGUID;3;allies;^3Pl Ayer;Bomb.Plant\r\n"     // layout 1
                            "  1:01 A;PGUID;allies;^3Pl;bomb_defuse\n"              // layout 2
                            "  1:02 A;G;3;Allies;Pl;bomb_plant\n"                   // team in capitals: skipped
                            "  1:03 A;G;3;spectator;Pl;bomb_plant\n"
                            "  1:04 A;G;3;axis;Pl;ctf_take\n"
                            "  1:05 A;G;3;axis;Pl;bomb_plant\n"
                            "  1:06 A;G;3;axis;Pl;\n";                              // no objective: skipped
    // The 6-field pass keeps three of the seven lines: 1:00, 1:04 and 1:05. The 5-field line, the
    // capitalised and spectator teams, and the empty objective are dropped.
    ASSERT_EQ(Read(log, LineLayout::Fields13), 3u);
    const KillEntry& e = Entry(0);
    EXPECT_TRUE(e.IsAction());
    // The action player's key follows the same rule as kill names.
    EXPECT_EQ(Text(e.Killer), "Pl&#32;Ayer");
    EXPECT_EQ(Text(e.KillerColor), "^3Pl Ayer");
    EXPECT_EQ(Text(e.KillerGuid), "PGUID");
    // An action's victim is always "Objective Complete", its weapon and location read "none", and
    // its other victim fields stay empty.
    EXPECT_EQ(Text(e.Victim), "Objective Complete");
    EXPECT_EQ(Text(e.VictimColor), "");
    EXPECT_EQ(Text(e.Weapon), "none");
    EXPECT_EQ(Text(e.Location), "none");
    EXPECT_EQ(Text(e.Special), "");
    EXPECT_EQ(Text(e.VictimGuid), "");
    EXPECT_EQ(Text(e.VictimTeam), "");
    // "Bomb.Plant" becomes "bomb_plant" through lower case and a dot turned into an underscore.
    EXPECT_EQ(Text(e.Objective), "bomb_plant");   // lower case, list form, CR gone
    EXPECT_EQ(Text(Entry(1).Objective), "ctf_take");
    // New objectives join the list once; "ctf_take" never does.
    const auto& objectives = t->lists.ListeObjectives;
    EXPECT_EQ(objectives.Count(), 1);
    EXPECT_EQ(objectives[0], "bomb_plant");
    // The map counts the three actions read.
    EXPECT_EQ(t->lists.Listemap[t->lists.Listemap.Find("mp_test")].ActionCount, 3);

    // The 11-field pass keeps only the 5-field line at 1:01.
    ASSERT_EQ(Read(log, LineLayout::Fields11), 1u);
    EXPECT_EQ(Text(Entry(0).Killer), "Pl");
    EXPECT_EQ(Text(Entry(0).KillerGuid), "PGUID");
    EXPECT_EQ(Text(Entry(0).Objective), "bomb_defuse");
}

TEST_F(KillTableTest, NormalisingNamesWeaponsAndLocations) {
    // Names are cut to 10 characters.
    t->MaxNameLen = 10;
    const std::string log =
        Init("tdm") +
        "  0:01 K;1;2;axis;LongVictimName1;3;4;allies;Killer Name X;kar98k_mp;1;MOD_HEAD_SHOT;right_arm_upper\n"
        "  0:02 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;none\n"
        "  0:03 K;1;2;axis;V;3;4;allies;K;Luger_mp;1;MOD_PISTOL_BULLET;head\n"       // weapon not listed
        "  0:04 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;left_foot\n"     // location not listed
        "  0:05 K;1;2;axis;V;;4;allies;K;luger_mp;1;MOD_HEAD_SHOT;neck\n"            // both
        "  0:06 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT\n"               // 12 fields
        "  0:07 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;head;x\n";       // 14 fields
    // Of seven lines, only the first two give entries. An unlisted weapon or location drops its
    // line with a warning, while lines of 12 or 14 fields are refused without one.
    ASSERT_EQ(Read(log), 2u);
    // The cut happens before the key is made, so the coloured name and the key agree here.
    EXPECT_EQ(Text(Entry(0).VictimColor), "LongVictim");
    EXPECT_EQ(Text(Entry(0).Victim), "LongVictim");
    EXPECT_EQ(Text(Entry(0).KillerColor), "Killer Nam");
    EXPECT_EQ(Text(Entry(0).Killer), "Killer");   // the key of the cut name, itself within 10 characters
    // "right_" is stripped like "left_".
    EXPECT_EQ(Text(Entry(0).Location), "arm_upper");
    // The "none" location is read as all_over.
    EXPECT_EQ(Text(Entry(1).Location), "all_over");
    // Each dropped line warns with the value, lower-cased and stripped of its side prefix, then
    // with the line itself, showing its empty field as "_". A line with both faults gets both
    // warnings.
    EXPECT_EQ(Warnings(t),
              "Not IsWeapon(CurrentLine(WeaponOffset)) luger_mp\r\n"
              "Line   0:03 K;1;2;axis;V;3;4;allies;K;Luger_mp;1;MOD_PISTOL_BULLET;head\r\n"
              "Not IsLocation(CurrentLine(KillLocationOffset)) foot\r\n"
              "Line   0:04 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;left_foot\r\n"
              "Not IsWeapon(CurrentLine(WeaponOffset)) luger_mp\r\n"
              "Line   0:05 K;1;2;axis;V;_;4;allies;K;luger_mp;1;MOD_HEAD_SHOT;neck\r\n"
              "Not IsLocation(CurrentLine(KillLocationOffset)) neck\r\n"
              "Line   0:05 K;1;2;axis;V;_;4;allies;K;luger_mp;1;MOD_HEAD_SHOT;neck\r\n");
}

TEST_F(KillTableTest, RoundsWithoutMapOrGameTypeAreSkipped) {
    const std::string kill = "  0:01 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;head\n";
    // Five rounds; only the last has type, map and protocol all present and non-empty.
    const std::string log = "  0:00 InitGame: \\g_gametype\\tdm\\mapname\\mp_a\\sv_x\\1\n" + kill +   // no protocol
                            "  0:00 InitGame: \\g_gametype\\tdm\\protocol\\1\n" + kill +              // no map
                            "  0:00 InitGame: \\g_gametype\\\\mapname\\mp_b\\protocol\\1\n" + kill +  // empty type
                            "  0:00 InitGame: \\mapname\\mp_c\\protocol\\1\n" + kill +                // no type
                            "  0:00 InitGame: \\g_gametype\\TDM\\mapname\\MP_Odd.Map [1]*:x\\protocol\\1\n" + kill;
    ASSERT_EQ(Read(log), 1u);
    // The map is lower-cased; '.', ' ' and ':' become '_', brackets become braces, and '*' becomes
    // '#'.
    EXPECT_EQ(Text(Entry(0).Map), "mp_odd_map_{1}#_x");
    EXPECT_EQ(Text(Entry(0).GameType), "tdm");
    // The round index counts the skipped rounds too, so the fifth round is index 4.
    EXPECT_EQ(Entry(0).RoundIndex, 4);
    EXPECT_EQ(t->lists.NbMap(), 1);   // the skipped rounds add no map
    EXPECT_EQ(t->lists.Listemap[0].KillCount, 1);
    // A single warning across the five rounds.
    EXPECT_EQ(Warnings(t), "GetType else If GameTypeEnd <> 0\r\n");
}

TEST_F(KillTableTest, NewMapsAndGameTypesJoinTheLists) {
    // Three rounds without a single kill.
    const std::string log = Init("ctf", "mp_new") + Init("tdm", "mp_new") + Init("ctf", "mp_other");
    // No entries are read, yet maps and types still join their lists.
    EXPECT_EQ(Read(log), 0u);
    // mp_new joins once for its two rounds.
    EXPECT_EQ(t->lists.NbMap(), 2);
    EXPECT_EQ(t->lists.Listemap[0].Name, "mp_new");
    EXPECT_EQ(t->lists.Listemap[1].Name, "mp_other");
    EXPECT_EQ(t->lists.NbType(), 2);
    // tdm was already at index 0, so ctf joins at 1.
    EXPECT_EQ(t->lists.ListeType[1], "ctf");
}

TEST_F(KillTableTest, AChatLineHoldingInitGameAndAKillIsNeither) {
    // A chat line carrying both an InitGame text and a kill text.
    const std::string log = Init("tdm") +
                            "  0:05 say;0;1;Bob;InitGame: \\g_gametype\\dm\\mapname\\forged\\protocol\\1 "
                            "K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;head\n"
                            "  0:06 K;1;2;axis;V;3;4;allies;K;kar98k_mp;1;MOD_HEAD_SHOT;head\n";
    // Only the real kill line at 0:06 gives an entry.
    ASSERT_EQ(Read(log), 1u);
    // The chat line starts no round and adds no "forged" map.
    EXPECT_EQ(rounds.Count(), 1);
    EXPECT_EQ(Text(Entry(0).Map), "mp_test");
    EXPECT_EQ(t->lists.NbMap(), 1);
}

// ---- suicides, team kills and sacrifices ----

namespace {
// Builds a 13-field kill line with fixed GUIDs and numbers, damage 1 and location head. An empty
// team or name gives an empty field, which the reader turns into "_".
std::string Kill(const std::string& vTeam, const std::string& victim, const std::string& kTeam,
                 const std::string& killer, const std::string& mod = "MOD_RIFLE_BULLET",
                 const std::string& weapon = "kar98k_mp") {
    return "  0:01 K;1;2;" + vTeam + ";" + victim + ";3;4;" + kTeam + ";" + killer + ";" + weapon + ";1;" + mod +
           ";head\n";
}
} // namespace

TEST_F(KillTableTest, SuicideAndTeamKillTable) {
    struct Case {
        std::string type, line;
        bool suicide, teamKill;
    };
    // In dm and mc_dm only the names decide. In the team types an empty or "_" victim team gives
    // neither flag, teams are compared exactly, and equal teams with different names give a team
    // kill.
    const Case cases[] = {
        // Deathmatch: only the names count.
        {"dm", Kill("allies", "A", "allies", "B"), false, false},
        {"dm", Kill("", "A", "", "A"), true, false},
        {"mc_dm", Kill("axis", "A", "allies", "A"), true, false},
        {"DM", Kill("allies", "A", "allies", "B"), false, false},   // the game type is put in lower case
        // The real world kill: empty killer fields in a row, each read "_", the killer becomes the victim.
        {"dm", "  5:37 K;0;1;;Sergy(UKR);;-1;;;none;2000;MOD_EXPLOSIVE;none\n", true, false},
        {"tdm", "  5:37 K;0;1;;Sergy(UKR);;-1;;;none;2000;MOD_EXPLOSIVE;none\n", false, false},
        // Team games: the team fields count too.
        {"tdm", Kill("allies", "A", "allies", "B"), false, true},
        {"tdm", Kill("allies", "A", "allies", "A"), true, false},
        {"tdm", Kill("allies", "A", "axis", "B"), false, false},
        {"tdm", Kill("allies", "A", "world", "", "MOD_FALLING", "none"), true, false},   // a fall
        {"tdm", Kill("", "A", "", "A"), false, false},       // an empty victim team: neither
        {"tdm", Kill("_", "A", "_", "A"), false, false},
        {"tdm", Kill("Allies", "A", "allies", "A"), false, false},   // teams compared exactly
        {"sd", Kill("axis", "^1A", "axis", "A"), false, true},       // names as read, not the keys
    };
    for (const auto& c : cases) {
        // Each case reads its own log with one Init, so its one entry is at index 0.
        ASSERT_EQ(Read(Init(c.type) + c.line), 1u) << c.type << " " << c.line;
        EXPECT_EQ(Entry(0).WasSuicide, c.suicide) << c.type << " " << c.line;
        EXPECT_EQ(Entry(0).WasTeamKill, c.teamKill) << c.type << " " << c.line;
    }
    // The world kill's killer is the victim.
    Read(Init("dm") + "  5:37 K;0;1;;Sergy(UKR);;-1;;;none;2000;MOD_EXPLOSIVE;none\n");
    // The world kill takes the victim as killer; its "none" location reads all_over, and its empty
    // victim team reads "_".
    EXPECT_EQ(Text(Entry(0).Killer), "Sergy(UKR)");
    EXPECT_EQ(Text(Entry(0).Location), "all_over");
    EXPECT_EQ(Text(Entry(0).VictimTeam), "_");
}

TEST_F(KillTableTest, SacrificesByGrenade) {
    // A's frag grenade death; onB and onC are A's grenade kills of two enemies.
    const std::string death = Kill("allies", "A", "allies", "A", "MOD_SUICIDE", "frag_grenade_mp");
    const std::string onB = Kill("axis", "B", "allies", "A", "MOD_GRENADE_SPLASH", "frag_grenade_mp");
    const std::string onC = Kill("axis", "C", "allies", "A", "MOD_GRENADE_SPLASH", "frag_grenade_mp");

    // A's grenade killing an enemy after A's grenade death turns the death into MOD_SACRIFICE. It
    // then carries the count of such kills and is no longer a suicide.
    ASSERT_EQ(Read(Init("tdm") + death + onB), 2u);
    EXPECT_EQ(Text(Entry(0).Special), "MOD_SACRIFICE");
    EXPECT_EQ(Entry(0).SacrificeCount, 1);
    EXPECT_FALSE(Entry(0).WasSuicide);
    ASSERT_EQ(Read(Init("tdm") + death + onB + onC), 3u);
    EXPECT_EQ(Entry(0).SacrificeCount, 2);   // the walk passes over the kill of B
    // The kill entries themselves keep their count at 0 and their means of death.
    EXPECT_EQ(Entry(1).SacrificeCount, 0);
    EXPECT_EQ(Text(Entry(1).Special), "MOD_GRENADE_SPLASH");

    // The death logged after the grenade kills: no sacrifice.
    ASSERT_EQ(Read(Init("tdm") + onB + onC + death), 3u);
    EXPECT_EQ(Text(Entry(2).Special), "MOD_SUICIDE");
    EXPECT_TRUE(Entry(2).WasSuicide);

    // A grenade kill of a team mate: no sacrifice, and a team kill.
    ASSERT_EQ(Read(Init("tdm") + death + Kill("allies", "D", "allies", "A", "MOD_GRENADE_SPLASH")), 2u);
    EXPECT_EQ(Text(Entry(0).Special), "MOD_SUICIDE");
    EXPECT_TRUE(Entry(0).WasSuicide);
    EXPECT_TRUE(Entry(1).WasTeamKill);

    // No sacrifices in the deathmatch types.
    for (const char* dm : {"dm", "mc_dm"}) {
        ASSERT_EQ(Read(Init(dm) + death + onB), 2u);
        EXPECT_EQ(Text(Entry(0).Special), "MOD_SUICIDE") << dm;
        EXPECT_TRUE(Entry(0).WasSuicide) << dm;
    }

    // Another player's grenade, or another kind of death before it: nothing changes.
    ASSERT_EQ(Read(Init("tdm") + death + Kill("axis", "B", "allies", "E", "MOD_GRENADE_SPLASH")), 2u);
    EXPECT_EQ(Entry(0).SacrificeCount, 0);
    // A fall before the grenade kill is not turned into a sacrifice.
    ASSERT_EQ(Read(Init("tdm") + Kill("allies", "A", "allies", "A", "MOD_FALLING") + onB), 2u);
    EXPECT_TRUE(Entry(0).WasSuicide);

    // An action entry between ends the walk; rounds do not.
    ASSERT_EQ(Read(Init("tdm") + death + "  0:02 A;G;3;axis;Q;bomb_plant\n" + onB), 3u);
    EXPECT_EQ(Entry(0).SacrificeCount, 0);
    // The kill in the next round still counts, giving one sacrifice.
    ASSERT_EQ(Read(Init("tdm") + death + Init("tdm", "mp_next") + onB), 2u);
    EXPECT_EQ(Entry(0).SacrificeCount, 1);
}

TEST_F(KillTableTest, CallOfDuty2SuicideRule) {
    // Three entries: A's MOD_SUICIDE suicide, A's fall, and B's kill of team mate A.
    ASSERT_EQ(Read(Init("tdm") + Kill("allies", "A", "allies", "A", "MOD_SUICIDE") +
                   Kill("allies", "A", "allies", "A", "MOD_FALLING") + Kill("allies", "A", "allies", "B")),
              3u);
    KillTable& table = pass.tableau;
    // Copies, so each call starts from the entry as read and the table's entries stay as they
    // were.
    KillEntry suicide = table[0], fall = table[1], teamKill = table[2];
    // With the flag off, nothing changes and false is returned. With it on, only the MOD_SUICIDE
    // suicide loses its flag and true is returned; the fall and the team kill keep theirs.
    EXPECT_FALSE(ApplyCallOfDuty2SuicideRule(table, suicide, false));
    EXPECT_TRUE(suicide.WasSuicide);
    EXPECT_TRUE(ApplyCallOfDuty2SuicideRule(table, suicide, true));
    EXPECT_FALSE(suicide.WasSuicide);
    EXPECT_FALSE(ApplyCallOfDuty2SuicideRule(table, fall, true));
    EXPECT_TRUE(fall.WasSuicide);
    EXPECT_FALSE(ApplyCallOfDuty2SuicideRule(table, teamKill, true));
    EXPECT_TRUE(teamKill.WasTeamKill);
}
