// The skill step (rows paired by player key, rounds repaired, missing additional-skill columns) and Re-run, which
// rebuilds the pages from the database alone and never wipes the published site without a new one.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/compile.h"
#include "app/joblock.h"
#include "base/configlists.h"
#include "app/skillstep.h"
#include "pages/makestat.h"
#include "compile_fixture.h"

namespace hm::test {
namespace {

struct SkillStep : ::testing::Test {
    TestApp t;
    Db db;
    SkillStep() {
        WriteFile(ConfigFilePath(*t, kWeaponsFile), "kar98k_mp;2\r\n");
        WriteFile(ConfigFilePath(*t, kLocationsFile), "head;3\r\n");
        WriteFile(ConfigFilePath(*t, kAdditionalSkillFile), "");
        for (const char* f : {kMapsFile, kGameTypesFile, kObjectivesFile}) WriteFile(ConfigFilePath(*t, f), "");
        LoadConfigs(*t);
        const std::string path = (t.dir.path() / "database" / "skill.mdb").string();
        EXPECT_TRUE(CreateDatabase(*t, path, false));
        db.Open(path);
    }
    void Player(const std::string& name, long long round, long long kHead, long long mHead) {
        Stmt s = db.Prepare("INSERT INTO tbJeu (attacker, colorname, round, Khead, Mhead) VALUES (?1, ?1, ?2, ?3, ?4)");
        s.Bind(1, name).Bind(2, round).Bind(3, kHead).Bind(4, mHead).Run();
    }
    void Weapons(const std::string& name, long long k, long long m) {
        Stmt s = db.Prepare("INSERT INTO WeaponUsed (attacker, Kkar98k_mp, Mkar98k_mp) VALUES (?1, ?2, ?3)");
        s.Bind(1, name).Bind(2, k).Bind(3, m).Run();
    }
    std::tuple<double, double, long long> Skill(const std::string& name) {
        Stmt s = db.Prepare("SELECT Skill, SkillPerRound, round FROM tbJeu WHERE attacker = ?1");
        s.Bind(1, name);
        EXPECT_TRUE(s.Step());
        return {s.Double(0), s.Double(1), s.Int(2)};
    }
};

TEST_F(SkillStep, RowsArePairedByPlayerKeyNotByPosition) {
    Player("Ann", 2, 1, 0);   // head 1 * 3
    Player("Ben", 1, 0, 1);   // no weapon row
    Player("Cid", 0, 2, 0);   // no round yet: repaired to 1
    Weapons("Cid", 3, 0);     // kar98k 3 * 2
    Weapons("Ann", 2, 1);     // kar98k 2 * 2 - 1 * 2
    db.Exec("UPDATE tbJeu SET Skill = 99, SkillPerRound = 99");
    WriteSkills(*t, db);
    EXPECT_EQ(Skill("Ann"), std::make_tuple(5.0, 2.5, 2LL));
    EXPECT_EQ(Skill("Ben"), std::make_tuple(0.0, 0.0, 1LL));
    EXPECT_EQ(Skill("Cid"), std::make_tuple(12.0, 12.0, 1LL));
    EXPECT_NE(t.file("Warnings.txt").find("Cid Player never killed someone but got objective?"), std::string::npos);
    EXPECT_NE(t.file("Console.txt").find("Writing Skills\r\nWriting Skills : OK\r\n"), std::string::npos);
    EXPECT_FALSE(db.InTransaction());
}

// The sum reads the skill columns as 0 where a term names them; a row without a skill ends at 0 also from empty.
TEST_F(SkillStep, SkillColumnsInTheSumAreReadAsZero) {
    WriteFile(ConfigFilePath(*t, kAdditionalSkillFile), "Skill;1\r\nSkillPerRound;1\r\n");
    LoadConfigs(*t);
    Player("Ann", 2, 1, 0);
    Weapons("Ann", 2, 1);
    Player("Ben", 1, 0, 1);   // no weapon row
    db.Exec("UPDATE tbJeu SET Skill = 99, SkillPerRound = 99");
    db.Exec("UPDATE tbJeu SET SkillPerRound = NULL WHERE attacker = 'Ben'");
    WriteSkills(*t, db);
    EXPECT_EQ(Skill("Ann"), std::make_tuple(5.0, 2.5, 2LL));
    EXPECT_EQ(Skill("Ben"), std::make_tuple(0.0, 0.0, 1LL));
}

TEST_F(SkillStep, MissingAdditionalSkillColumnIsBlankedWithOneWarning) {
    WriteFile(ConfigFilePath(*t, kAdditionalSkillFile), "NoSuchColumn;2\r\nSuicides;1\r\n");
    LoadConfigs(*t);
    // An empty player table gives no warning.
    WriteSkills(*t, db);
    EXPECT_EQ(t.file("Warnings.txt").find("Missing skill field"), std::string::npos);

    Player("Ann", 1, 1, 0);
    Weapons("Ann", 0, 0);
    db.Exec("UPDATE tbJeu SET Suicides = 2");
    WriteSkills(*t, db);
    const std::string warnings = t.file("Warnings.txt");
    EXPECT_NE(warnings.find("Missing skill field nosuchcolumn\r\n"), std::string::npos);
    EXPECT_EQ(warnings.find("Missing skill field suicides"), std::string::npos);
    EXPECT_EQ(t->lists.ListeAdditionalSkill[0].Name, "");
    EXPECT_EQ(std::get<0>(Skill("Ann")), 3.0 + 2.0);   // head, then Suicides * 1; the missing column left out
}

// The page step's merge by GUID sums the counts of a player's rows, and the longest streak of the merged row is
// the longer of the two: its skill is then made from those counts, as every later skill step makes it (the sum
// of the two skills counted both streaks). An additional-skill column the table lacks is left out, also when no
// skill step has blanked it in the job.
TEST_F(SkillStep, AMergedPlayersSkillIsThatOfHisMergedCounts) {
    WriteFile(ConfigFilePath(*t, kAdditionalSkillFile), "longest;5\r\n");
    LoadConfigs(*t);
    Player("Ann", 2, 1, 0);
    Weapons("Ann", 2, 1);
    Player("Annie", 3, 2, 1);
    Weapons("Annie", 1, 0);
    db.Exec("UPDATE tbJeu SET GUID = '4711', kkkkk = '2026-01-01 10:00:00', longest = 4 WHERE attacker = 'Ann'");
    db.Exec("UPDATE tbJeu SET GUID = '4711', kkkkk = '2026-01-02 10:00:00', longest = 6 WHERE attacker = 'Annie'");
    db.Exec("INSERT INTO MapPlayed (attacker, player_id) SELECT attacker, player_id FROM tbJeu");
    db.Exec("UPDATE WeaponUsed SET player_id = "
            "(SELECT player_id FROM tbJeu WHERE tbJeu.attacker = WeaponUsed.attacker)");
    WriteSkills(*t, db);
    ASSERT_EQ(Skill("Ann"), std::make_tuple(3.0 + 2.0 + 20.0, 12.5, 2LL));
    WriteFile(ConfigFilePath(*t, kAdditionalSkillFile), "longest;5\r\nNoSuchColumn;2\r\n");
    LoadConfigs(*t);
    t->frmMain.AutoMergeByGuid.value = 1;
    t->frmMain.CorrectRoundCount1.value = 1;   // the merged rounds are the sum
    t->frmMain.NoHTML.value = 1;
    t->frmMain.pruning.text = "";
    ASSERT_TRUE(MakeStat(*t, db).built);
    ASSERT_EQ(db.QueryInt("SELECT COUNT(*) FROM tbJeu"), 1);
    // head 3 * 3 - 1 * 3, kar98k 3 * 2 - 1 * 2, longest 6 * 5, over 5 rounds.
    const auto merged = std::make_tuple(6.0 + 4.0 + 30.0, 8.0, 5LL);
    EXPECT_EQ(Skill("Annie"), merged);
    WriteSkills(*t, db);
    EXPECT_EQ(Skill("Annie"), merged);
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(SkillStep, DatabaseErrorIsRolledBack) {
    Player("Ann", 1, 1, 0);
    Weapons("Ann", 1, 0);
    db.Exec("UPDATE tbJeu SET Skill = 7");
    db.Exec("UPDATE WeaponUsed SET Kkar98k_mp = NULL");   // a summed column without a value
    EXPECT_THROW(WriteSkills(*t, db), DbError);
    EXPECT_EQ(std::get<0>(Skill("Ann")), 7.0);
    EXPECT_FALSE(db.InTransaction());
}

// ---- Re-run ----

struct ReRun : JobFixture {
    std::string path;
    ReRun() {
        path = UsePermanent();
        Log("games_mp.log", TwoRoundLog());
        GoButton_Click(*t);
        EXPECT_TRUE(Exists(site / "index.html"));
        fs::remove(logs / "games_mp.log");   // from here on only the database holds the statistics
    }
    // The console lines written since the Re-run started.
    std::vector<std::string> RerunLines() {
        std::vector<std::string> lines = ConsoleLines();
        auto at = std::find(lines.begin(), lines.end(), "Re-running using " + path);
        return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at, lines.end());
    }
};

TEST_F(ReRun, RebuildsPagesFromTheDatabaseAlone) {
    fs::remove_all(site);
    fs::create_directories(site);
    const std::string before = t.file("Console.txt");
    ReRun_Click(*t);
    EXPECT_EQ(t.file("Console.txt").substr(0, before.size()), before);   // the console log is not deleted
    const std::vector<std::string> lines = RerunLines();
    ASSERT_FALSE(lines.empty());
    // The page writers' own lines stand between these.
    ExpectInOrder({"Re-running using " + path, "Stat files successfully created", "Clearing output folder",
                   "Clearing output folder : OK", "Moving files", "Moving files : OK", "Processing finished."});
    EXPECT_EQ(lines.back(), "Processing finished.");
    for (const char* absent : {"Getting file list", "Writing Skills", "Flushing database", "Checking database"})
        EXPECT_EQ(std::find(lines.begin(), lines.end(), absent), lines.end()) << absent;
    for (const char* page : {"index.html", "weights.html", "stat_kill.html"}) EXPECT_TRUE(Exists(site / page)) << page;
    EXPECT_NE(ReadFile(site / "stat_kill.html").find("Alice"), std::string::npos);
    EXPECT_TRUE(TempFiles().empty());
    Db db(path);
    EXPECT_EQ(Frags(db, "Alice"), 3);   // no log was read again
    ExpectUnlocked();
}

TEST_F(ReRun, NoHtmlOrAFailingPageStepLeavesThePublishedSite) {
    const std::vector<std::string> published = Files(site);
    struct Case {
        const char* name;
        std::function<void(ReRun&)> setUp;
    };
    const std::vector<Case> cases = {
        {"HTML output off", [](ReRun& r) { r.Form().NoHTML.setValue(1); }},
        {"page step fails", [](ReRun& r) { r.Form().Ranked.setText("many"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*this);
        WriteFile(t.dir.path() / "temp" / "stray.html", "left over");
        ReRun_Click(*t);
        EXPECT_EQ(Files(site), published);
        EXPECT_NE(RerunLines().back(), "Processing finished.");
        EXPECT_TRUE(HasLine("Nothing published, the pages in the output folder are left as they are"));
        ExpectUnlocked();
        Form().NoHTML.setValue(0);
        Form().Ranked.setText("1");
    }
}

// The page step changes the database (pruning, merges, totals): a Re-run that publishes nothing leaves the site
// behind it, and the next Compile makes the pages again without a new log; one that publishes brings it up to date.
TEST_F(ReRun, SiteIsBehindUntilAPageSetIsPublished) {
    Form().Ranked.setText("many");
    ReRun_Click(*t);
    EXPECT_TRUE(HasLine("Nothing published, the pages in the output folder are left as they are"));
    Form().Ranked.setText("1");
    GoButton_Click(*t);
    ExpectInOrder({"0 files found to process", "The published pages are behind the database, they are made again",
                   "Processing finished."});

    ReRun_Click(*t);
    EXPECT_EQ(RerunLines().back(), "Processing finished.");
    GoButton_Click(*t);
    EXPECT_TRUE(HasLine("0 files found to process"));
    EXPECT_FALSE(ConsoleHas("made again"));
    EXPECT_FALSE(ConsoleHas("Clearing output folder"));
}

TEST_F(ReRun, InvalidDatabaseOrOutputPath) {
    const std::vector<std::string> published = Files(site);
    Form().Datapath.setText((t.dir.path() / "database" / "gone.mdb").string());
    ReRun_Click(*t);
    EXPECT_EQ(ConsoleLines().back(), "Invalid database name");
    EXPECT_EQ(Files(site), published);
    ExpectUnlockedWithoutDatabase();

    Form().Datapath.setText(path);
    Form().Output_Path.setText("");
    t.host.boxes.clear();
    ReRun_Click(*t);
    // The program's long-standing line, then what is missing and where to choose it, in the box of the click as well.
    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Invalid output path");
    EXPECT_EQ(lines.back(), "No output folder is set, nothing is published : choose one in \"Output on local hard "
                            "drive\" on the Output Folder tab");
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "Invalid output path\r\nNo output folder is set: choose one in \"Output on "
                                      "local hard drive\" on the Output Folder tab.");
    EXPECT_EQ(Files(site), published);
    ExpectUnlocked();
}

// A Compile of another process at work on the program folder: Re-run waits for it, then gives up without
// touching temp (that job's pages) or the site, and adds why to that job's warnings.
TEST_F(ReRun, WaitsForAJobOfAnotherProcessThenLeavesItsPagesAlone) {
    const std::vector<std::string> published = Files(site);
    WriteFile(t.dir.path() / "temp" / "player_x.html", "that job's page");
    WriteFile(t.dir.path() / "Warnings.txt", "that job's warning\r\n");
    const int other = open(JobLockPath(*t).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const int sleptBefore = t.host.sleptMs;
    ReRun_Click(*t);
    EXPECT_EQ(ConsoleLines().back(),
              "Re-run not started after waiting 60 s : another Compile job is running on this program folder");
    EXPECT_EQ(t.file("Warnings.txt"), "that job's warning\r\nRe-run not started after waiting 60 s : another Compile "
                                      "job is running on this program folder\r\n");
    EXPECT_GE(t.host.sleptMs - sleptBefore, 60000);
    EXPECT_TRUE(RerunLines().empty());
    EXPECT_EQ(ReadFile(t.dir.path() / "temp" / "player_x.html"), "that job's page");
    EXPECT_EQ(Files(site), published);
    ExpectUnlocked();
    close(other);
    ReRun_Click(*t);
    EXPECT_EQ(RerunLines().back(), "Processing finished.");
}

// A Re-run that fails on a database error (another program holds the database locked, and the admin stops the
// wait with the button beside the progress bar) leaves the database tab as it was before it: the database chosen
// with its figures, Compile and the database actions offered.
TEST_F(ReRun, AFailedReRunLeavesTheDatabaseTabAsItWas) {
    MainForm& f = Form();
    const std::vector<std::string> figures{f.DbMaps.text, f.DbWeapon.text, f.Dbplayers.text, f.dbsize.text};
    ASSERT_EQ(f.Dbplayers.text, "2");
    const std::string before = ReadFile(path);
    {
        LockHolder other(path, kHeldAtMost);
        t.host.onYield = [&f] {
            if (f.StopWaiting.visible) f.StopWaiting.press();
        };
        ReRun_Click(*t);
        t.host.onYield = nullptr;
    }
    EXPECT_TRUE(HasLine("Error during Re-run : waiting for the database was stopped")) << t.file("Console.txt");
    EXPECT_TRUE(ReadFile(path) == before) << "the database changed";
    EXPECT_EQ((std::vector<std::string>{f.DbMaps.text, f.DbWeapon.text, f.Dbplayers.text, f.dbsize.text}), figures);
    for (Button* b : {&f.GoButton, &f.ReRun, &f.CompactDb, &f.ClearDb, &f.Merge, &f.btnAutoMerge, &f.ExportToCSV,
                      &f.autodetect, &f.TotallyDeleteDatabase})
        EXPECT_TRUE(b->enabled) << b->name;
    EXPECT_FALSE(f.StopWaiting.visible);
    ExpectUnlocked();
    // Clicked again, it runs.
    ReRun_Click(*t);
    EXPECT_EQ(RerunLines().back(), "Processing finished.");
}

TEST_F(ReRun, ButtonIsBound) {
    Form().ReRun.Click();
    EXPECT_FALSE(RerunLines().empty());
}

} // namespace
} // namespace hm::test
