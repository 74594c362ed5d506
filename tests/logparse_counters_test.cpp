// Tests of the counter matrix of a parsing pass.
#include <gtest/gtest.h>

#include <array>

#include "logparse/counters.h"
#include "store/playerrecord.h"
#include "logparse/players.h"
#include "logparse_db_fixture.h"

using namespace hm;
using namespace hm::test;

namespace {

// Lists: map mp_alpha; types dm, tdm; weapons mp40_mp, satchelcharge_mp; locations head, torso_upper; objective
// bomb_planted.
struct Counting {
    // The program whose lists the constructor fills and whose Warnings.txt and Console.txt the
    // tests read back.
    TestApp t;
    TableBuilder b;
    // Count moves the builder's table into pass; s and index are filled by CreatePlayerList and
    // then read by CompileMainStats, which writes m.
    ParsePass pass;
    PassState s;
    PlayerIndex index;
    StatMatrix m;

    // List order fixes every item index the tests use: map 0 is mp_alpha, weapon 0 is mp40_mp and
    // weapon 1 is satchelcharge_mp, location 0 is head, type 1 is tdm (the builder's default
    // type), and objective 0 is bomb_planted.
    Counting() {
        ConfigLists& L = t->lists;
        L.Listemap.Add(MapEntry{"mp_alpha", 0, 0});
        L.ListeType.Add("dm");
        L.ListeType.Add("tdm");
        L.ListeWeapon.Add(NameWeight{"mp40_mp", 1});
        L.ListeWeapon.Add(NameWeight{"satchelcharge_mp", 1});
        L.Listelocation.Add(NameWeight{"head", 1});
        L.Listelocation.Add(NameWeight{"torso_upper", 1});
        L.ListeObjectives.Add("bomb_planted");
    }

    // The move leaves the builder empty, so Count is run once per fixture. The player list is made
    // first because the matrix columns are the player indexes it assigns.
    void Count(bool cod2 = false) {
        pass.tableau = std::move(b.t);
        pass.IsCallOfDuty2 = cod2;
        CreatePlayerList(*t, pass.tableau, s, index);
        CompileMainStats(*t, pass, s, index, m);
    }
    // Searches the pass's players one by one. An unknown name records a test failure and falls
    // back to column 0, so the test can go on.
    int P(const std::string& name) const {
        for (int i = 0; i < s.NbPlayers; ++i)
            if (s.ListePlayers[static_cast<size_t>(i)].Name == name) return i;
        ADD_FAILURE() << "no player " << name;
        return 0;
    }
    int32_t At(int row, const std::string& name) const { return m.Get(row, P(name)); }

    // The fixed rows of a player, rows 3 (last round) and 6/21 included.
    std::array<int32_t, kFixedRows> Fixed(const std::string& name) const {
        // Reads one value per fixed row, row by row, through At.
        std::array<int32_t, kFixedRows> a{};
        for (int r = 0; r < kFixedRows; ++r) a[static_cast<size_t>(r)] = At(r, name);
        return a;
    }
    // Fixed rows of a player of round 0: the given rows set to 1 (or the given counts).
    static std::array<int32_t, kFixedRows> Rows(std::initializer_list<std::pair<int, int32_t>> counts) {
        // Every row starts at zero with one round counted, which fits a player seen only in round
        // 0, since the last-round row then stays 0. Counts are added, so a row listed twice sums.
        std::array<int32_t, kFixedRows> a{};
        a[kRowRounds] = 1;
        for (auto [row, n] : counts) a[static_cast<size_t>(row)] += n;
        return a;
    }
    // The four K (or M) item rows of mp_alpha, the weapon, the location and the game type.
    std::vector<std::pair<int32_t, int32_t>> ItemRows(int weapon, int location, int type, bool deaths) const {
        // Each item starts on its K row with count 1. With deaths set, each row moves one down to
        // the M row; for example, map 0's K row 29 becomes 30.
        std::vector<std::pair<int32_t, int32_t>> v = {{m.MapRow(0), 1}, {m.WeaponRow(weapon), 1},
                                                      {m.LocationRow(location), 1}, {m.TypeRow(type), 1}};
        if (deaths)
            for (auto& [row, n] : v) ++row;
        return v;
    }
};

// Joins gtest's fixture with Counting so TEST_F bodies use the fields directly. The looped tests
// still build one Counting per case.
struct CounterTest : ::testing::Test, Counting {};

} // namespace

// After the fixed rows, each item gets a K/M pair, list by list: 2 rows for the one map, then 2
// per weapon, location and type. Weapon 1 therefore sits past the map pair and weapon 0's pair, at
// 33. Objectives take one row each (43 here), then comes the spare row at 44, for 45 rows in all.
TEST_F(CounterTest, RowLayoutFollowsTheLists) {
    Count();
    EXPECT_EQ(m.MapRow(0), 29);
    EXPECT_EQ(m.WeaponRow(1), 29 + 2 + 2);
    EXPECT_EQ(m.LocationRow(0), 29 + 2 * (1 + 2));
    EXPECT_EQ(m.TypeRow(1), 29 + 2 * (1 + 2 + 2) + 2);
    EXPECT_EQ(m.ObjectiveRow(0), 29 + 2 * (1 + 2 + 2 + 2));
    EXPECT_EQ(m.SpareRow(), m.ObjectiveRow(0) + 1);
    EXPECT_EQ(m.Rows(), m.SpareRow() + 1);
}

TEST_F(CounterTest, MeansOfDeathOfAKill) {
    struct Case {
        const char* mod;
        const char* weapon;
        int killerRow, victimRow;   // -1: none
        int32_t sacrifices;
        const char* warning;
    };
    // Ann kills Bob by each means of death. killerRow and victimRow name the extra fixed row each
    // player gets on top of the kill and the death. MOD_MELEE splits by weapon: the satchel charge
    // counts as handbagged, anything else as a club. Falling, water, suicide, trigger_hurt and the
    // unknown MOD_BANANA on a plain kill count only the kill, the death and the items, plus a
    // warning. MOD_SACRIFICE adds SacrificeCount to the sacrifice row.
    const Case cases[] = {
        {"MOD_ARTILLERY_SPLASH", "mp40_mp", kRowArtillery, -1, 0, ""},
        {"MOD_ARTILLERY", "mp40_mp", kRowArtillery, -1, 0, ""},
        {"MOD_EXPLOSIVE", "mp40_mp", kRowExplosive, -1, 0, ""},
        {"MOD_PROJECTILE_SPLASH", "mp40_mp", kRowExplosive, -1, 0, ""},
        {"MOD_CRUSH_JEEP", "mp40_mp", kRowKRoadKill, kRowMRoadKill, 0, ""},
        {"MOD_CRUSH_TANK", "mp40_mp", kRowKRoadKill, kRowMRoadKill, 0, ""},
        {"MOD_FALLING", "mp40_mp", -1, -1, 0, "Not tableau(i).WasSuicide And Not tableau(i).WasTeamKill MOD_FALLING"},
        {"MOD_WATER", "mp40_mp", -1, -1, 0, "Not tableau(i).WasSuicide And Not tableau(i).WasTeamKill MOD_WATER"},
        {"MOD_FLAME", "mp40_mp", kRowKRoasted, kRowMRoasted, 0, ""},
        {"MOD_SUICIDE", "mp40_mp", -1, -1, 0, "MOD_SUICIDE RunCalc"},
        {"MOD_GRENADE_SPLASH", "mp40_mp", kRowGrenade, -1, 0, ""},
        {"MOD_HEAD_SHOT", "mp40_mp", kRowShot, -1, 0, ""},
        {"MOD_PISTOL_BULLET", "mp40_mp", kRowShot, -1, 0, ""},
        {"MOD_RIFLE_BULLET", "mp40_mp", kRowShot, -1, 0, ""},
        {"MOD_PROJECTILE", "mp40_mp", kRowShot, -1, 0, ""},
        {"MOD_MELEE", "satchelcharge_mp", kRowKHandbagged, kRowMHandbagged, 0, ""},
        {"MOD_MELEE", "mp40_mp", kRowKClub, kRowMClub, 0, ""},
        {"MOD_MELEE_BINOCULARS", "mp40_mp", kRowKClubBinoculars, kRowMClubBinoculars, 0, ""},
        {"MOD_TRIGGER_HURT", "mp40_mp", -1, -1, 0, "MOD_TRIGGER_HURT RunCalc"},
        {"MOD_SACRIFICE", "mp40_mp", -1, -1, 3, ""},
        {"MOD_BANANA", "mp40_mp", -1, -1, 0, "Select Case tableau(i).Special Case Else MOD_BANANA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mod) + " " + c.weapon);
        // A fresh fixture per case, so counts and warnings never carry from one case to the next.
        Counting f;
        f.b.Kill("Ann", "Bob", 0, c.mod);
        f.b.Set(&KillEntry::Weapon, c.weapon);
        f.b.t.entries.back().SacrificeCount = c.sacrifices;
        f.Count();
        // The weapon's index in the list the constructor filled.
        const int weapon = std::string(c.weapon) == "mp40_mp" ? 0 : 1;
        auto killer = Rows({{kRowKills, 1}, {kRowSacrifice, c.sacrifices}});
        auto victim = Rows({{kRowDeaths, 1}});
        if (c.killerRow >= 0) ++killer[static_cast<size_t>(c.killerRow)];
        if (c.victimRow >= 0) ++victim[static_cast<size_t>(c.victimRow)];
        EXPECT_EQ(f.Fixed("Ann"), killer);
        EXPECT_EQ(f.Fixed("Bob"), victim);
        // Items gives (row, count) pairs. Both players get the four item rows of map, weapon, head
        // and tdm: the killer on K rows, the victim on M rows.
        EXPECT_EQ(f.m.Items(f.P("Ann")), f.ItemRows(weapon, 0, 1, false));
        EXPECT_EQ(f.m.Items(f.P("Bob")), f.ItemRows(weapon, 0, 1, true));
        // The warning file holds the case's text ended by CR LF, or nothing at all.
        EXPECT_EQ(Warnings(f.t), *c.warning ? std::string(c.warning) + "\r\n" : "");
    }
}

TEST_F(CounterTest, KindsOfSuicide) {
    struct Case {
        const char* mod;
        int row;
    };
    // MOD_SUICIDE and a grenade splash both land on the grenade-suicide row, and both artillery
    // kinds land on the artillery-suicide row.
    const Case cases[] = {{"MOD_FALLING", kRowFalls},          {"MOD_WATER", kRowDrowned},
                          {"MOD_SUICIDE", kRowGrenadeSuicide}, {"MOD_GRENADE_SPLASH", kRowGrenadeSuicide},
                          {"MOD_ARTILLERY_SPLASH", kRowArtillerySuicide}, {"MOD_ARTILLERY", kRowArtillerySuicide},
                          {"MOD_TRIGGER_HURT", kRowOtherSuicide}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        Counting f;
        // Killer and victim are the same player, flagged as a suicide.
        f.b.Kill("Cid", "Cid", 0, c.mod).WasSuicide = true;
        f.Count();
        // A suicide: its kind, a suicide and a death with the M rows; no kill and no K row.
        EXPECT_EQ(f.Fixed("Cid"), Rows({{c.row, 1}, {kRowSuicides, 1}, {kRowDeaths, 1}}));
        // Cid is the only player, hence column 0.
        EXPECT_EQ(f.m.Items(0), f.ItemRows(0, 0, 1, true));
        EXPECT_EQ(Warnings(f.t), "");
    }
}

TEST_F(CounterTest, OnACallOfDuty2ServerASuicideByModSuicideCountsOnlyAsADeath) {
    b.Kill("Cid", "Cid", 0, "MOD_SUICIDE").WasSuicide = true;
    b.Kill("Cid", "Cid", 0, "MOD_FALLING").WasSuicide = true;
    // With the Call of Duty 2 flag, the pass clears WasSuicide on the MOD_SUICIDE entry only, as
    // the next two checks show.
    Count(true);
    EXPECT_FALSE(pass.tableau[0].WasSuicide);
    EXPECT_TRUE(pass.tableau[1].WasSuicide);
    // No kill and no suicide for the self-kill; both deaths with their M rows.
    EXPECT_EQ(Fixed("Cid"), Rows({{kRowDeaths, 2}, {kRowSuicides, 1}, {kRowFalls, 1}}));
    std::vector<std::pair<int32_t, int32_t>> items;
    // Both deaths share map, weapon, location and type, so each M row counts 2.
    for (auto [row, n] : ItemRows(0, 0, 1, true)) items.push_back({row, 2});
    EXPECT_EQ(m.Items(0), items);
    EXPECT_EQ(Warnings(t), "");
}

TEST_F(CounterTest, ATeamKillCountsForTheKillerOnlyAsATeamKill) {
    b.Kill("Ann", "Bob", 0, "MOD_PISTOL_BULLET").WasTeamKill = true;
    Count();
    // Ann gets only the team-kill row and her round: no kill, no means-of-death row and no item
    // row.
    EXPECT_EQ(Fixed("Ann"), Rows({{kRowTeamKills, 1}}));
    EXPECT_EQ(Fixed("Bob"), Rows({{kRowDeaths, 1}}));
    EXPECT_TRUE(m.Items(P("Ann")).empty());
    EXPECT_EQ(m.Items(P("Bob")), ItemRows(0, 0, 1, true));
}

TEST_F(CounterTest, RoundsAreCountedOncePerRoundForKillersVictimsAndActors) {
    // Ann is seen in rounds 0, 2 and 5, and her two kills in round 0 count a single round, giving
    // 3 rounds with last round 5. Bob has rounds 0 and 2. Cid's lone suicide in round 7 still
    // counts a round.
    b.Kill("Ann", "Bob", 0);
    b.Kill("Ann", "Bob", 0);
    b.Kill("Bob", "Ann", 2);
    b.Action("Ann", "bomb_planted", 5);
    b.Kill("Cid", "Cid", 7, "MOD_FALLING").WasSuicide = true;
    Count();
    EXPECT_EQ(At(kRowRounds, "Ann"), 3);
    EXPECT_EQ(At(kRowLastRound, "Ann"), 5);
    EXPECT_EQ(At(kRowRounds, "Bob"), 2);
    EXPECT_EQ(At(kRowRounds, "Cid"), 1);
}

TEST_F(CounterTest, ObjectivesCountForTheActorOnly) {
    b.Action("Ann", "bomb_planted");
    b.Action("Ann", "bomb_planted");
    b.Action("Ann", "ctf_take");   // not in the list: the spare row, which nothing writes
    Count();
    // Actions count a round but no kill or death row.
    EXPECT_EQ(Fixed("Ann"), Rows({}));
    // The two plants go on objective row 0, and the unlisted objective goes once on the spare row.
    EXPECT_EQ(m.Items(0), (std::vector<std::pair<int32_t, int32_t>>{{m.ObjectiveRow(0), 2}, {m.SpareRow(), 1}}));
    // The "Objective Complete" victim of an action is not made a player.
    EXPECT_EQ(s.NbPlayers, 1);
    EXPECT_EQ(Warnings(t), "");
}

TEST_F(CounterTest, ItemsMissingFromTheLists) {
    b.Kill("Ann", "Bob");
    b.Set(&KillEntry::Map, "mp_zzz");              // counts nothing, not even the round
    b.Kill("Bob", "Ann", 1);
    b.Set(&KillEntry::Map, "mp_zzz");              // warned about once per map
    b.Kill("Cid", "Dan");
    b.Set(&KillEntry::GameType, "sd");             // kill and death, no item row
    b.Kill("Eve", "Fay", 0, "MOD_MELEE");
    b.Set(&KillEntry::Weapon, "bar_mp");           // the same without a weapon
    b.Kill("Gus", "Hal");
    b.Set(&KillEntry::Location, "left_foot");      // the first location stands in
    b.Kill("Ivy", "_");                            // no victim: the killer's counts only
    b.Kill("Objective Complete", "Ann");           // no such player
    b.Kill("Ann", "Bob");
    b.Set(&KillEntry::Weapon, "");                 // an empty field: skipped without a word
    Count();

    // Neither the two mp_zzz kills nor the kill with an empty weapon count anything for Ann and
    // Bob: zeros, and -1 in row 3, the last round.
    const std::array<int32_t, kFixedRows> untouched{0, 0, 0, -1};
    EXPECT_EQ(Fixed("Ann"), untouched);
    EXPECT_EQ(Fixed("Bob"), untouched);
    // An unlisted game type still counts the kill, the death and the shot, but drops every item
    // row, not only the type's.
    EXPECT_EQ(Fixed("Cid"), Rows({{kRowKills, 1}, {kRowShot, 1}}));
    EXPECT_EQ(Fixed("Dan"), Rows({{kRowDeaths, 1}}));
    EXPECT_TRUE(m.Items(P("Cid")).empty());
    EXPECT_TRUE(m.Items(P("Dan")).empty());
    // With an unlisted weapon the melee club rows still count, while the items do not.
    EXPECT_EQ(Fixed("Eve"), Rows({{kRowKills, 1}, {kRowKClub, 1}}));
    EXPECT_EQ(Fixed("Fay"), Rows({{kRowDeaths, 1}, {kRowMClub, 1}}));
    EXPECT_TRUE(m.Items(P("Eve")).empty());
    // Gus's kill at left_foot is counted under location 0, head.
    EXPECT_EQ(m.Items(P("Gus")), ItemRows(0, 0, 1, false));
    EXPECT_EQ(m.Items(P("Hal")), ItemRows(0, 0, 1, true));
    // Ivy has no victim, yet her kill rows and items still count.
    EXPECT_EQ(Fixed("Ivy"), Rows({{kRowKills, 1}, {kRowShot, 1}}));
    EXPECT_EQ(m.Items(P("Ivy")), ItemRows(0, 0, 1, false));
    // No entry reaches the other-weapon row; an unlisted weapon is not counted there.
    for (int p = 0; p < s.NbPlayers; ++p) EXPECT_EQ(m.Get(kRowOtherWeapon, p), 0);

    // One warning per unlisted value, in entry order: mp_zzz once for its two entries, and none
    // for the empty weapon.
    EXPECT_EQ(Warnings(t),
              "If indexmap >= NbMap mp_zzz\r\n"
              "If indextype >= NbType sd\r\n"
              "If Indexweapon >= NbWeapon bar_mp\r\n"
              "If indexlocation >= Nblocation left_foot\r\n"
              "If indexattacker >= NbPlayers Objective Complete Ann\r\n");
    const std::string console = t.file("Console.txt");
    // The console shows the stage's start and end lines back to back.
    EXPECT_NE(console.find("Compiling main stats\r\nCompiling main stats : OK\r\n"), std::string::npos);
}
