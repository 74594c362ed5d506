// Tests of the skill sum and the skill step, and its terms whose column the cleanup of unused columns dropped.
#include <gtest/gtest.h>

#include "app/skillstep.h"
#include "logparse/skill.h"
#include "logparse_db_fixture.h"
#include "store/dropfields.h"

using namespace hm;
using namespace hm::test;

namespace {

// The fixture database has the columns Khead/Mhead (tbJeu) and Kmp40_mp/Mmp40_mp, Kkar98k_mp/Mkar98k_mp
// (WeaponUsed). Weights: head 2; mp40_mp 1.5, kar98k_mp 0; additional skill Suicides -5, fivecombo 5.
struct SkillTest : DbPassTest {
    ItemList<NameWeight> locations, weapons;

    SkillTest() {
        locations.Add({"head", 2});
        locations.Add({"", 100});   // a blank entry is skipped
        weapons.Add({"mp40_mp", 1.5});
        weapons.Add({"kar98k_mp", 0});
        t->lists.ListeAdditionalSkill.Reset(false);
        t->lists.ListeAdditionalSkill.Add({"Suicides", -5});
        t->lists.ListeAdditionalSkill.Add({"fivecombo", 5});
        db.Exec("INSERT INTO tbJeu (attacker, colorname, round, Khead, Mhead, Suicides, fivecombo) VALUES "
                "('Ann', '^1Ann', 4, 3, 1, 2, 1), ('B&#32;ob', '^2B ob', 0, 1, 0, 3, 1)");
        db.Exec("INSERT INTO WeaponUsed (attacker, Kmp40_mp, Mmp40_mp, Kkar98k_mp, Mkar98k_mp) VALUES "
                "('Ann', 3, 1, 100, 7), ('B&#32;ob', 0, 0, 0, 0)");
    }

    // The skill of the n-th pair of rows (from 0), and the round the row holds afterwards.
    double Skill(int n, long long* round = nullptr) {
        Stmt player = db.Prepare("SELECT * FROM tbJeu ORDER BY player_id");
        Stmt weapon = db.Prepare("SELECT * FROM WeaponUsed ORDER BY rowid");
        SkillColumns columns(*t, player, weapon, locations, weapons);
        for (int i = 0; i <= n; ++i) {
            EXPECT_TRUE(player.Step());
            EXPECT_TRUE(weapon.Step());
        }
        return ComputeSkill(*t, db, player, weapon, columns, round);
    }
};

} // namespace

TEST_F(SkillTest, WeightedKillsAndDeathsPlusTheAdditionalColumns) {
    long long round = 0;
    // head 2 x (3 - 1) + mp40_mp 1.5 x (3 - 1) + kar98k_mp 0 + Suicides -5 x 2 + fivecombo 5 x 1
    EXPECT_DOUBLE_EQ(Skill(0, &round), 4.0 + 3.0 + 0.0 - 10.0 + 5.0);
    EXPECT_EQ(round, 4);
    EXPECT_EQ(Warnings(t), "");

    // Without the deaths: nothing rounded (1.5 x 3 = 4.5); the additional terms keep their sign.
    t->frmMain.NoSubtract.value = 1;
    EXPECT_DOUBLE_EQ(Skill(0), 6.0 + 4.5 - 10.0 + 5.0);
}

TEST_F(SkillTest, ARowWithoutRoundsGetsNoAdditionalTermsAndIsRepaired) {
    long long round = 0;
    EXPECT_DOUBLE_EQ(Skill(1, &round), 2.0);   // head only: Suicides and fivecombo left out
    EXPECT_EQ(round, 1);
    EXPECT_EQ(Cell("tbJeu", "round", "B&#32;ob"), "1");
    EXPECT_EQ(Cell("tbJeu", "colorname", "B&#32;ob"), "B ob");
    EXPECT_EQ(Warnings(t), "enreg.Fields(CryptRound).Value = 0 B ob Player never killed someone but got objective?\r\n");

    // An empty round is no round either; empty lists give 0.
    db.Exec("UPDATE tbJeu SET round = NULL WHERE attacker = 'Ann'");
    locations = {};
    weapons = {};
    EXPECT_DOUBLE_EQ(Skill(0, &round), 0.0);
    EXPECT_EQ(Cell("tbJeu", "round", "Ann"), "1");
}

TEST_F(SkillTest, AnEmptyValueOrAMissingColumnIsAnError) {
    db.Exec("UPDATE tbJeu SET Mhead = NULL WHERE attacker = 'Ann'");
    try {
        Skill(0);
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_NE(e.Description().find("Mhead"), std::string::npos);
    }
    db.Exec("UPDATE tbJeu SET Mhead = 1");
    locations.Add({"elbow", 1});
    EXPECT_THROW(Skill(0), DbError);
}

// The cleanup of unused columns drops the column of a built-in objective that no log had: its skill term counts 0
// as before, without a warning; a name no log can bring (a typo) warns at every skill step.
TEST_F(SkillTest, ADroppedObjectiveColumnCountsZeroAndOnlyATypoWarns) {
    bool present = false;
    for (const ColumnInfo& c : db.Columns("tbJeu")) present = present || LCase(c.name) == "bomb_plant";
    if (!present) db.Exec("ALTER TABLE tbJeu ADD COLUMN bomb_plant INTEGER DEFAULT 0");
    db.Exec("UPDATE tbJeu SET bomb_plant = 0, round = 2");   // rounds above 0: the additional terms count
    const auto skills = [&] {
        ItemList<NameWeight>& list = t->lists.ListeAdditionalSkill;
        list.Reset(false);
        for (const NameWeight& e : std::vector<NameWeight>{{"Suicides", -5}, {"bomb_plant", 5}, {"bomb_plnat", 2}})
            list.Add(e);
        WriteSkills(*t, db);
        std::vector<std::string> values;
        Stmt s = db.Prepare("SELECT Skill, SkillPerRound FROM tbJeu ORDER BY player_id");
        while (s.Step()) values.push_back(s.Text(0) + " " + s.Text(1));
        return values;
    };
    const std::vector<std::string> withColumn = skills();
    ASSERT_EQ(DropTableColumns(db, "tbJeu", {"bomb_plant"}), 1);
    EXPECT_EQ(skills(), withColumn);
    std::vector<std::string> missing;
    for (const std::string& line : SplitListLines(Warnings(t)))
        if (StartsWith(line, "Missing skill field ")) missing.push_back(line);
    EXPECT_EQ(missing, std::vector<std::string>(2, "Missing skill field bomb_plnat"));
}
