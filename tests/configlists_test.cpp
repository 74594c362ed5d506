// The configuration lists: reading the six list files, the list form of names, weights and the lookups.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/configlists.h"
#include "base/defaultconfigs.h"
#include "support/testing.h"

namespace hm {
namespace {

using test::TestApp;
using test::WriteFile;

// An App whose config folder holds the built-in files, with some replaced by the test.
class ConfigListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteDefaultMaps(*t));
        ASSERT_TRUE(WriteDefaultLocations(*t));
        ASSERT_TRUE(WriteDefaultWeapons(*t));
        ASSERT_TRUE(WriteDefaultGameTypes(*t));
        ASSERT_TRUE(WriteDefaultObjectives(*t));
        ASSERT_TRUE(WriteDefaultAdditionalSkill(*t));
    }
    void Put(const char* file, const std::string& content) { WriteFile(t.dir / "config" / file, content); }
    ConfigLists& Load() {
        LoadConfigs(*t);
        return t->lists;
    }
    std::string Warnings() const { return t.file("Warnings.txt"); }

    TestApp t;
};

TEST_F(ConfigListsTest, BuiltInFilesGiveTheBuiltInLists) {
    ConfigLists& l = Load();
    EXPECT_EQ(l.Nblocation(), 12);
    EXPECT_EQ(l.NbType(), 10);
    EXPECT_EQ(l.NbObjectives(), 21);
    EXPECT_EQ(l.NbWeapon(), 76);
    EXPECT_EQ(l.NbAdditionalSkill(), 31);
    EXPECT_EQ(l.NbMap(), 0);
    EXPECT_EQ(l.Listemap.ArraySize(), 0u);

    EXPECT_EQ(l.ListeWeapon[0].Name, "none");
    EXPECT_EQ(l.ListeWeapon[0].Weight, 0.0);
    EXPECT_EQ(l.ListeWeapon.ArraySize(), 76u);  // the last line is a weapon: no spare entry
    for (const NameWeight& w : l.ListeWeapon) EXPECT_NE(w.Name[0], ':') << w.Name;
    struct { const char* name; double weight; } weapons[] = {
        {"greasegun_mp", 2}, {"shotgun_mp", 0.1}, {"ptrs41_antitank_rifle_mp", 1}, {"mg30cal_mp", 1},
        {"panzeriv_turret_mp", 1}, {"kar98k_mp", 3}, {"t34_turret_mp", 1}};
    for (const auto& w : weapons) {
        const int i = l.ListeWeapon.Find(w.name);
        ASSERT_GE(i, 0) << w.name;
        EXPECT_DOUBLE_EQ(l.ListeWeapon[i].Weight, w.weight) << w.name;
    }
    EXPECT_EQ(l.ListeWeapon[75].Name, "t34_turret_mp");

    const auto& skill = l.ListeAdditionalSkill;
    EXPECT_EQ(skill[0].Name, "longest");
    EXPECT_EQ(skill[0].Weight, 5);
    EXPECT_EQ(skill[1].Name, "suicides");
    EXPECT_EQ(skill[4].Name, "sacrifice");
    EXPECT_EQ(skill[5].Name, "Kclub");
    EXPECT_EQ(skill[5].Weight, 5);
    EXPECT_EQ(skill[6].Name, "Mclub");
    EXPECT_EQ(skill[6].Weight, -5);
    EXPECT_EQ(skill[9].Name, "Kclubbinoculars");
    EXPECT_EQ(skill[30].Name, "bel_alive_tick");
    EXPECT_DOUBLE_EQ(skill[30].Weight, 1.5);
    EXPECT_DOUBLE_EQ(skill[15].Weight, 1.1);  // "bas_attacked; 1.1"

    // Every built-in objective but re_pickup has a skill weight.
    for (const std::string& o : l.ListeObjectives) {
        bool found = false;
        for (const NameWeight& s : skill) found = found || s.Name == o;
        EXPECT_EQ(found, o != "re_pickup") << o;
    }
    EXPECT_EQ(Warnings(), "");
    const std::string console = t.file("Console.txt");
    EXPECT_NE(console.find("Loading Configs\r\nLoading Configs : OK\r\n"), std::string::npos) << console;
}

TEST_F(ConfigListsTest, LineEndsCrLfLoneCrAndLfOnly) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> maps;
    } cases[] = {
        {"CR LF", "mp_a\r\nmp_b\r\nmp_c\r\n", {"mp_a", "mp_b", "mp_c"}},
        {"lone CR", "mp_a\rmp_b\rmp_c", {"mp_a", "mp_b", "mp_c"}},
        {"LF only (no CR in the file)", "mp_a\nmp_b\nmp_c\n", {"mp_a", "mp_b", "mp_c"}},
        {"LF only, no final line end", "mp_a\nmp_b", {"mp_a", "mp_b"}},
        // With any CR in the file, a lone LF stays inside its line (and leaves a map name).
        {"mixed", "mp_a\r\nmp_b\nmp_c\r\n", {"mp_a", "mp_bmp_c"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        Put(kMapsFile, c.content);
        ConfigLists& l = Load();
        std::vector<std::string> got;
        for (const MapEntry& m : l.Listemap) got.push_back(m.Name);
        EXPECT_EQ(got, c.maps) << c.what;
    }
    // A weighted file with LF line ends keeps its weights.
    Put(kLocationsFile, "head;5\nneck;3\n");
    ConfigLists& l = Load();
    ASSERT_EQ(l.Nblocation(), 2);
    EXPECT_EQ(l.Listelocation[0].Name, "head");
    EXPECT_EQ(l.Listelocation[0].Weight, 5);
    EXPECT_EQ(l.Listelocation[1].Weight, 3);
}

TEST_F(ConfigListsTest, LineRulesAndTheSpareEntry) {
    // Header lines, empty lines and the objective ctf_take are skipped; nothing else is.
    Put(kObjectivesFile, "ctf_take\r\nCTF_TAKE\r\nctf_take \r\n: header\r\n :kept\r\n\r\nbomb_plant\r\n");
    Put(kWeaponsFile, ": Group\r\nkar98k_mp ;2\r\nMP40_MP;1\r\n \r\n: trailing header\r\n");
    Put(kLocationsFile, "");
    Put(kAdditionalSkillFile, "\r\n");
    ConfigLists& l = Load();

    std::vector<std::string> objectives(l.ListeObjectives.begin(), l.ListeObjectives.end());
    EXPECT_EQ(objectives, (std::vector<std::string>{"ctf_take", "ctf_take_", "__kept", "bomb_plant"}));
    EXPECT_EQ(l.ListeObjectives.ArraySize(), 4u);  // the last line was accepted

    ASSERT_EQ(l.NbWeapon(), 3);
    EXPECT_EQ(l.ListeWeapon[0].Name, "kar98k_mp_");  // a blank before ";" becomes "_"
    EXPECT_EQ(l.ListeWeapon[1].Name, "mp40_mp");
    EXPECT_EQ(l.ListeWeapon[2].Name, "_");           // a blank line is an entry
    EXPECT_EQ(l.ListeWeapon.ArraySize(), 4u);        // the skipped last line left one spare entry
    EXPECT_EQ(l.ListeWeapon.Array().back().Name, "");
    EXPECT_EQ(l.ListeWeapon.Array().back().Weight, 0);

    // A weighted file without any accepted line: one spare entry, count 0.
    EXPECT_EQ(l.Nblocation(), 0);
    EXPECT_EQ(l.Listelocation.ArraySize(), 1u);
    EXPECT_EQ(l.NbAdditionalSkill(), 0);
    EXPECT_EQ(l.ListeAdditionalSkill.ArraySize(), 1u);
}

TEST(ListForm, AwkwardNames) {
    const std::string long45 = "ABCDEFGHIJabcdefghij0123456789klmnopqrstUVWXY";
    struct Case {
        std::string in;
        bool removeLineBreaks;
        std::string out;
    } cases[] = {
        {"[clan]*x.y:z", true, "{clan}#x_y_z"},
        {"MP_Carentan", true, "mp_carentan"},
        {" mp a ", true, "_mp_a_"},
        {long45, true, "abcdefghijabcdefghij0123456789klmnopqrst"},
        {"mp_a\r\nb", true, "mp_ab"},          // maps, game types, objectives: line breaks removed
        {"gun\r\nX", false, "gunx"},           // control bytes never stay in a name
        {std::string("m\0p\x01_\x7f" "a", 7), true, "mp_a"},
        // Line breaks go before the cut, so they do not use up any of the 40 characters.
        {"\r\n" + long45, true, "abcdefghijabcdefghij0123456789klmnopqrst"},
        {std::string("\xC0[]"), true, std::string("\xE0{}")},  // Windows-1252 capitals
    };
    for (const Case& c : cases) EXPECT_EQ(ListFormName(c.in, c.removeLineBreaks), c.out) << c.in;
    EXPECT_EQ(SanitizeColumnName("[A]*. :"), "{A}#___");

    struct SkillCase {
        const char* in;
        const char* out;
    } skill[] = {
        {"  KClub ", "Kclub"}, {"MHANDBAGGED", "Mhandbagged"}, {"kClub", "kclub"},
        {"Sacrifice", "sacrifice"}, {"\r\nTeam[Kills].x", "team[kills].x"},
        {"a_name_that_is_much_longer_than_forty_characters", "a_name_that_is_much_longer_than_forty_characters"},
    };
    for (const SkillCase& c : skill) EXPECT_EQ(AdditionalSkillName(c.in), c.out) << c.in;
}

TEST_F(ConfigListsTest, Weights) {
    Put(kWeaponsFile,
        "a; 1.5abc\r\nb;abc\r\nc;.5\r\nd;\r\ne\r\nf;  \r\ng;1,5\r\nh;-2;9\r\n");
    Put(kAdditionalSkillFile, "sa; 1.5abc\r\nsb;\r\nsc\r\nsd;  \r\nse;abc\r\nsf;.5\r\nsg;-10\r\n");
    ConfigLists& l = Load();
    const double weapon[] = {1.5, 0, 0.5, 1, 1, 1, 1, -2};
    ASSERT_EQ(l.NbWeapon(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(l.ListeWeapon[i].Weight, weapon[i]) << l.ListeWeapon[i].Name;
    // Additional skill: a second field is always read (blank gives 0); only a line without ";" gives 1.
    const double skill[] = {1.5, 0, 1, 0, 0, 0.5, -10};
    ASSERT_EQ(l.NbAdditionalSkill(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(l.ListeAdditionalSkill[i].Weight, skill[i]) << l.ListeAdditionalSkill[i].Name;
}

TEST_F(ConfigListsTest, ExplosionBecomesAllOver) {
    Put(kLocationsFile, "explosion;4\r\nExplosion;3\r\nhead;1\r\n");
    ConfigLists& l = Load();
    ASSERT_EQ(l.Nblocation(), 3);
    EXPECT_EQ(l.Listelocation[0].Name, "all_over");
    EXPECT_EQ(l.Listelocation[0].Weight, 4);
    EXPECT_EQ(l.Listelocation[1].Name, "explosion");
    EXPECT_EQ(Warnings(), "explosion to all_over RunCalcul\r\n");
}

TEST_F(ConfigListsTest, LookupsAreExactAndGiveTheFirstMatch) {
    Put(kWeaponsFile, "kar98k_mp;1\r\ncolt_mp;2\r\nkar98k_mp;3\r\n");
    Put(kMapsFile, "mp_a\r\nmp_b\r\nmp_a\r\n");
    ConfigLists& l = Load();
    EXPECT_TRUE(IsWeapon(l, "kar98k_mp"));
    EXPECT_FALSE(IsWeapon(l, "KAR98K_MP"));
    EXPECT_FALSE(IsWeapon(l, "kar98k"));
    EXPECT_EQ(l.ListeWeapon.Find("kar98k_mp"), 0);
    EXPECT_EQ(l.NbWeapon(), 3);  // duplicates are kept
    EXPECT_TRUE(IsLocation(l, "torso_upper"));
    EXPECT_TRUE(IsGameType(l, "sd"));
    EXPECT_TRUE(IsObjective(l, "re_pickup"));
    EXPECT_FALSE(IsObjective(l, "ctf_take"));

    EXPECT_EQ(GetMapIndex(l, "mp_a", l.NbMap()), 0);
    EXPECT_EQ(GetMapIndex(l, "mp_b", l.NbMap()), 1);
    EXPECT_EQ(GetMapIndex(l, "mp_b", 1), -1);  // only the first `count` entries are searched
    EXPECT_EQ(GetMapIndex(l, "mp_x", l.NbMap()), -1);
    EXPECT_EQ(GetMapIndex(l, "", l.NbMap()), -1);

    // An empty name is never found, even when the list holds an entry with an empty name.
    l.ListeWeapon.Rename(1, "");
    EXPECT_FALSE(IsWeapon(l, ""));
    EXPECT_FALSE(IsWeapon(l, "colt_mp"));
}

TEST_F(ConfigListsTest, RunTimeChangesKeepTheIndexInStep) {
    Put(kWeaponsFile, "w1\r\n: trailing\r\n");
    ConfigLists& l = Load();
    // Adding uses the spare entry left by the load.
    ASSERT_EQ(l.ListeWeapon.ArraySize(), 2u);
    ASSERT_TRUE(l.ListeWeapon.Add({"w2", 2}));
    EXPECT_EQ(l.ListeWeapon.ArraySize(), 2u);
    EXPECT_EQ(l.ListeWeapon.Find("w2"), 1);

    auto& maps = l.Listemap;
    for (const char* m : {"mp_a", "mp_b", "mp_c", "mp_b"}) ASSERT_TRUE(maps.Add({m, 0, 0}));
    EXPECT_EQ(GetMapIndex(l, "mp_b", l.NbMap()), 1);
    maps.Edit(2).KillCount = 4;
    maps.Edit(3).ActionCount = 1;

    // Renaming the first of two equal names: the second becomes the first match.
    maps.Rename(1, "");
    EXPECT_EQ(GetMapIndex(l, "mp_b", l.NbMap()), 3);

    // Cut short at index 2: later entries leave the list but stay in the array.
    maps.SetCount(2);
    EXPECT_EQ(l.NbMap(), 2);
    EXPECT_EQ(maps.ArraySize(), 4u);
    EXPECT_FALSE(maps.Contains("mp_c"));
    maps.SetCount(4);
    EXPECT_EQ(GetMapIndex(l, "mp_c", l.NbMap()), 2);

    // The cleanup keeps the used maps, in order.
    maps.KeepOnly([](const MapEntry& m) { return m.KillCount > 0 || m.ActionCount > 0; });
    ASSERT_EQ(l.NbMap(), 2);
    EXPECT_EQ(maps[0].Name, "mp_c");
    EXPECT_EQ(GetMapIndex(l, "mp_b", l.NbMap()), 1);
    EXPECT_EQ(GetMapIndex(l, "mp_a", l.NbMap()), -1);

    // A reload replaces everything the run added.
    Load();
    EXPECT_EQ(l.NbMap(), 0);
    EXPECT_FALSE(IsWeapon(l, "w2"));
}

TEST_F(ConfigListsTest, AListHoldsAtMost32767Entries) {
    std::string many;
    for (int i = 0; i < kMaxListEntries + 5; ++i) many += "t" + std::to_string(i) + "\r\n";
    Put(kGameTypesFile, many);
    ConfigLists& l = Load();
    EXPECT_EQ(l.NbType(), kMaxListEntries);
    EXPECT_TRUE(IsGameType(l, "t32766"));
    EXPECT_FALSE(IsGameType(l, "t32767"));
    EXPECT_FALSE(l.ListeType.Add("more"));
    EXPECT_EQ(Warnings(), "Too many entries in gametype.cfg, only the first 32767 are used\r\n");
}

TEST_F(ConfigListsTest, AnUnreadableFileChangesNoList) {
    ConfigLists& l = Load();
    std::filesystem::remove(t.dir / "config" / kAdditionalSkillFile);
    Put(kWeaponsFile, "only_mp;1\r\n");
    EXPECT_THROW(LoadConfigs(*t), std::runtime_error);
    EXPECT_EQ(l.NbWeapon(), 76);
    EXPECT_EQ(l.NbAdditionalSkill(), 31);
}

} // namespace
} // namespace hm
