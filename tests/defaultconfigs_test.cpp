// The built-in list files: a first start in an empty folder writes each of them byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/configlists.h"
#include "base/defaultconfigs.h"
#include "support/testing.h"

namespace hm {
namespace {

using test::TestApp;

// Expected bytes of the locations file: twelve "name;number" lines, each ending in CRLF, with no
// trailing text after the last CRLF.
const char* const kLocationsText =
        "torso_upper;2\r\n"
        "head;1\r\n"
        "torso_lower;2\r\n"
        "leg_upper;2\r\n"
        "arm_lower;2\r\n"
        "arm_upper;2\r\n"
        "all_over;2\r\n"
        "leg_lower;2\r\n"
        "foot;3\r\n"
        "hand;3\r\n"
        "helmet;1\r\n"
        "neck;3\r\n";

// Expected game-type list: ten bare names, one per CRLF-terminated line, in this exact order,
// since the comparison is byte for byte.
const char* const kGameTypesText =
        "hq\r\n"
        "tdm\r\n"
        "ctf\r\n"
        "dom\r\n"
        "bas\r\n"
        "sd\r\n"
        "re\r\n"
        "bel\r\n"
        "ret\r\n"
        "dm\r\n";

// Expected objectives list: 21 bare names, one per line, in the order the writer must produce
// them.
const char* const kObjectivesText =
        "bomb_plant\r\n"
        "bomb_defuse\r\n"
        "radio_capture\r\n"
        "radio_destroy\r\n"
        "bas_attacked\r\n"
        "bas_breached\r\n"
        "bas_defend\r\n"
        "bas_defused\r\n"
        "bas_destroyed\r\n"
        "bas_planted\r\n"
        "cnq_objective\r\n"
        "ctf_assist\r\n"
        "ctf_captured\r\n"
        "ctf_defended\r\n"
        "ctf_pickup\r\n"
        "ctf_returned\r\n"
        "ctf_stole\r\n"
        "ctf_score\r\n"
        "dom_captured\r\n"
        "bel_alive_tick\r\n"
        "re_pickup\r\n";

// Expected weapons file: lines beginning with ": " are part of the file and count toward its 88
// CRLF lines. Spacing must match exactly, including the one entry with a space after its
// semicolon.
const char* const kWeaponsText =
        "none;0\r\n"
        ": Riflemen (bolt action)\r\n"
        "kar98k_mp;3\r\n"
        "mosin_nagant_mp;3\r\n"
        "enfield_mp;3\r\n"
        ": Semi auto riflemen\r\n"
        "m1carbine_mp;3\r\n"
        "m1garand_mp;3\r\n"
        "gewehr43_mp;3\r\n"
        "svt40_mp;3\r\n"
        "g43_mp;3\r\n"
        ": Heavy machine gunners\r\n"
        "dp28_mp;4\r\n"
        "mg42_bipod_stand_mp;1\r\n"
        "mg42_bipod_duck_mp;1\r\n"
        "mg42_bipod_prone_mp;1\r\n"
        "mg34_mp;4\r\n"
        "mg_sg43_stand_mp;4\r\n"
        "m1919a6klart;4\r\n"
        "mg50cal_tripod_stand_mp;4\r\n"
        "30cal_stand_mp;1\r\n"
        ": Support machine guns\r\n"
        "mp44_mp;1\r\n"
        "bren_mp;1\r\n"
        "bar_mp;1\r\n"
        "mp44_semi_mp;4\r\n"
        "bar_slow_mp;4\r\n"
        ": Light machine gunners\r\n"
        "ppsh_mp;2\r\n"
        "thompson_mp;2\r\n"
        "greasegun_mp; 2\r\n"
        "mp40_mp;2\r\n"
        "sten_mp;2\r\n"
        "pps42_mp;2\r\n"
        "ppsh_semi_mp;4\r\n"
        "thompson_semi_mp;4\r\n"
        ": Grenadiers\r\n"
        "frag_grenade_american_mp;3\r\n"
        "frag_grenade_german_mp;3\r\n"
        "frag_grenade_british_mp;3\r\n"
        "frag_grenade_russian_mp;3\r\n"
        "fraggrenade_mp;3\r\n"
        "mk1britishfrag_mp;3\r\n"
        "rgd-33russianfrag_mp;3\r\n"
        "stielhandgranate_mp;3\r\n"
        "satchelcharge_mp;5\r\n"
        ": Rocket\r\n"
        "bazooka_mp;5\r\n"
        "panzerfaust_mp;5\r\n"
        "panzerschreck_mp;5\r\n"
        ": Snipers\r\n"
        "kar98k_sniper_mp;1\r\n"
        "mosin_nagant_sniper_mp;1\r\n"
        "springfield_mp;1\r\n"
        "enfield_scope_mp;1\r\n"
        ": Pistoleros\r\n"
        "luger_mp;4\r\n"
        "colt_mp;4\r\n"
        "webley_mp;4\r\n"
        "tt30_mp;4\r\n"
        "tt33_mp;4\r\n"
        ": Other\r\n"
        "shotgun_mp;0.1\r\n"
        "flamethrower_mp;5\r\n"
        "binoculars_mp;5\r\n"
        "flashgrenade_mp;5\r\n"
        "smokegrenade_mp;5\r\n"
        "binoculars_artillery_mp;3\r\n"
        "PTRS41_Antitank_Rifle_mp;1\r\n"
        "fg42_mp;1\r\n"
        "fg42_semi_mp;1\r\n"
        "mg30Cal_mp;1\r\n"
        "sten_silenced_mp;1\r\n"
        ": Tank\r\n"
        "mg34_tank_mp;1\r\n"
        "30cal_tank_mp;1\r\n"
        "50cal_tank_mp;1\r\n"
        "mg42_tank_mp;1\r\n"
        "sg43_tank_mp;1\r\n"
        ": Turret\r\n"
        "sg43_turret_mp;1\r\n"
        "sherman_turret_mp;1\r\n"
        "su152_turret_mp;1\r\n"
        "elefant_turret_mp;1\r\n"
        "flak88_turret_mp;1\r\n"
        "panzerIV_turret_mp;1\r\n"
        "mg42_turret_mp;1\r\n"
        "t34_turret_mp;1\r\n";

// Expected additional-skill file: "name; value" with a space after each semicolon, and values that
// may be negative or fractional. The 31 lines must match byte for byte.
const char* const kAdditionalSkillText =
        "longest; 5\r\n"
        "Suicides; -5\r\n"
        "TeamKills; -10\r\n"
        "fivecombo; 5\r\n"
        "Sacrifice; 10\r\n"
        "KClub; 5\r\n"
        "MClub; -5\r\n"
        "KHandbagged; 12\r\n"
        "MHandbagged; -5\r\n"
        "KClubBinoculars; 12\r\n"
        "MClubBinoculars; -5\r\n"
        "radio_capture; 5\r\n"
        "radio_destroy; 15\r\n"
        "bomb_plant; 5\r\n"
        "bomb_defuse; 5\r\n"
        "bas_attacked; 1.1\r\n"
        "bas_breached; 4\r\n"
        "bas_defend; 1.2\r\n"
        "bas_defused; 15\r\n"
        "bas_destroyed; 7\r\n"
        "bas_planted; 4\r\n"
        "ctf_assist; 7\r\n"
        "ctf_captured; 7\r\n"
        "ctf_defended; 6\r\n"
        "ctf_pickup; 5\r\n"
        "ctf_returned; 7\r\n"
        "ctf_stole; 5\r\n"
        "ctf_score; 5\r\n"
        "cnq_objective; 7\r\n"
        "dom_captured; 3\r\n"
        "bel_alive_tick; 1.5\r\n";

TEST(DefaultConfigs, FirstStartWritesEveryFileExactly) {
    TestApp t;
    // The folder must start empty so that the entry count at the end measures only what the
    // writers produced.
    ASSERT_TRUE(std::filesystem::is_empty(t.dir / "config"));
    // Each row pairs a file name with its writer, the exact expected text and the expected number
    // of CRLF line ends. The maps row expects an empty file with zero lines.
    struct {
        const char* file;
        bool (*writer)(const App&);
        std::string text;
        size_t lines;
    } expected[] = {
        {kMapsFile, WriteDefaultMaps, "", 0},
        {kLocationsFile, WriteDefaultLocations, kLocationsText, 12},
        {kWeaponsFile, WriteDefaultWeapons, kWeaponsText, 88},
        {kGameTypesFile, WriteDefaultGameTypes, kGameTypesText, 10},
        {kObjectivesFile, WriteDefaultObjectives, kObjectivesText, 21},
        {kAdditionalSkillFile, WriteDefaultAdditionalSkill, kAdditionalSkillText, 31},
    };
    // All six writers run before anything is read, so the later folder count covers every file. A
    // writer that returns false stops the test at once and names the file.
    for (const auto& e : expected) ASSERT_TRUE(e.writer(*t)) << e.file;
    size_t files = 0;
    for (const auto& e : expected) {
        ASSERT_TRUE(std::filesystem::exists(t.dir / "config" / e.file)) << e.file;
        // Read the file back exactly as written, so any line-ending change shows up in the
        // comparison.
        const std::string got = t.file(std::string("config/") + e.file);
        EXPECT_EQ(got, e.text) << e.file;
        size_t crlf = 0;
        // The search resumes two bytes past each match. For "hq\r\ntdm\r\n" it finds positions 2
        // and 7, then npos, giving a count of 2.
        for (size_t p = got.find("\r\n"); p != std::string::npos; p = got.find("\r\n", p + 2)) ++crlf;
        // This separate line count gives a clearer failure than the text comparison alone, for
        // example when a file uses bare LF endings.
        EXPECT_EQ(crlf, e.lines) << e.file;
        ++files;
    }
    // Nothing else is written (no temporary file is left behind).
    size_t inFolder = 0;
    // Every directory entry counts, subfolders included. The total must equal the six files
    // checked above.
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(t.dir / "config")) ++inFolder;
    EXPECT_EQ(inFolder, files);
}

// Each writer must replace an existing file rather than skip it or append to it.
TEST(DefaultConfigs, AWriterReplacesWhatTheFileHeld) {
    TestApp t;
    // A non-empty maps file checks that writing the empty default truncates the file to zero
    // bytes.
    test::WriteFile(t.dir / "config" / kMapsFile, "mp_a\r\n");
    // This content is longer than the built-in text, so any leftover tail from an overwrite
    // without truncation would break the equality check.
    test::WriteFile(t.dir / "config" / kGameTypesFile, "a much longer edited file than the built-in one\r\n"
                                                        "with several lines\r\n");
    ASSERT_TRUE(WriteDefaultMaps(*t));
    ASSERT_TRUE(WriteDefaultGameTypes(*t));
    EXPECT_EQ(t.file("config/maps.cfg"), "");
    EXPECT_EQ(t.file("config/gametype.cfg"), kGameTypesText);
}

TEST(DefaultConfigs, AnUnwritableFolderIsReported) {
    // Without a config folder, the writer reports the failure by returning false.
    TestApp t(false);  // no config folder
    EXPECT_FALSE(WriteDefaultWeapons(*t));
}

} // namespace
} // namespace hm
