// The database tab's maintenance actions: compact and repair, CSV export, create under a new name, delete, and
// the check boxes that steer the merges.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/configlists.h"
#include "dbtab/createdb.h"
#include "dbtab/maintenance.h"
#include "store/csvexport.h"
#include "store/changestamp.h"
#include "store/db.h"
#include "store/schema.h"
#include "support/fulldisk.h"
#include "support/testing.h"

namespace hm {
namespace {

namespace fs = std::filesystem;

using Records = std::vector<std::vector<std::string>>;

// Reads CSV text as RFC 4180 defines it (fields separated by ",", records ended by CR LF, a field in double quotes
// may hold ",", CR LF and doubled double quotes; a bare field holds no double quote). False when the text breaks
// those rules.
bool ParseCsv(const std::string& s, Records& records) {
    records.clear();
    // Empty text is read as zero records; without this early return the loop below would yield one
    // record holding one empty field.
    if (s.empty()) return true;
    std::vector<std::string> record;
    // i is the read position; each pass of the loop reads one field starting at i, then looks at
    // what follows it.
    size_t i = 0;
    for (;;) {
        std::string field;
        // A quoted field: the opening quote is skipped, and the content runs up to a quote that is
        // not doubled.
        if (i < s.size() && s[i] == '"') {
            for (++i;; ++i) {
                // The text ended inside the quotes, so the field was never closed and the text is
                // refused.
                if (i >= s.size()) return false;
                if (s[i] != '"') {
                    field += s[i];
                } else if (i + 1 < s.size() && s[i + 1] == '"') {
                    // Two quotes in a row stand for one literal quote: this ++i skips the second
                    // one and the loop's own ++i moves past it, so "a""b" gives a"b.
                    field += '"';
                    ++i;
                } else {
                    // A lone quote closes the field; break skips the loop's increment, so i is
                    // moved past the quote here. What follows must be a comma, CR LF or the end,
                    // which is checked below, so "ab"x is refused there.
                    ++i;
                    break;
                }
            }
        } else {
            // A bare field runs up to a comma, CR or LF; a lone LF or CR then stops the field and
            // is refused by the CR LF check below.
            for (; i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n'; ++i) {
                // A bare field may hold no quote, so a"b unquoted breaks the rules.
                if (s[i] == '"') return false;
                field += s[i];
            }
        }
        record.push_back(std::move(field));
        // The text ended right after a field: the last record had no closing CR LF and is pushed
        // after the loop.
        if (i == s.size()) break;
        // A comma starts another field of the same record.
        if (s[i] == ',') {
            ++i;
            continue;
        }
        // Only CR LF may end a record; a lone LF, a lone CR or text after a closing quote all land
        // here and fail.
        if (s.compare(i, 2, "\r\n") != 0) return false;
        i += 2;
        records.push_back(std::move(record));
        record.clear();
        // CR LF at the very end: the last record is already pushed, so no empty record is added;
        // "a,b\r\n" gives one record {a,b}, while "a\r\nb" gives two.
        if (i == s.size()) return true;
    }
    // Reached only through the break above, when the last record had no closing CR LF.
    records.push_back(std::move(record));
    return true;
}

// True when needle occurs anywhere in hay; an empty needle always matches, since find returns 0
// for it.
bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Each test gets a program folder with every list file empty and a new statistics database at
// database/stats.mdb, with the console cleared after the creation.
class MaintenanceTest : public ::testing::Test {
protected:
    test::TestApp t;
    App& app = *t;
    MainForm& f = app.frmMain;
    std::string dbPath;

    MaintenanceTest() {
        ChooseJetProvider(app);
        // All six list files are written empty before CreateDatabase runs, so the database gets
        // only what it makes without list entries.
        for (const char* file :
             {kMapsFile, kGameTypesFile, kObjectivesFile, kWeaponsFile, kLocationsFile, kAdditionalSkillFile})
            test::WriteFile(ConfigFilePath(app, file), "");
        // The database sits in the program folder's database subfolder, which the create and
        // delete tests also list and check.
        dbPath = t.dir.str() + "/database/stats.mdb";
        EXPECT_TRUE(CreateDatabase(app, dbPath, false));
        // Whatever the creation wrote to the console is dropped, so each test compares only the
        // lines of its own action.
        ClearConsole();
    }
    void ClearConsole() { fs::remove(t.dir / "Console.txt"); }
    std::string Console() const { return t.file("Console.txt"); }

    // Every row of every table, in row order, as text.
    std::string Dump(const std::string& path) {
        // Tables come in the order Db::Tables gives and rows by rowid; every value is followed by
        // "|" and a Null is written as <null>, so an empty text and a Null do not compare equal.
        Db db(path);
        std::string out;
        for (const std::string& table : db.Tables()) {
            out += "[" + table + "]\n";
            // Of the change stamp its token: the counter it keeps is the file's, which every commit moves.
            const std::string columns = table == kChangeStampTable ? "Token" : "*";
            // QuoteIdent lets table names with odd characters, such as we/ird:name in the export
            // tests, form valid SQL.
            Stmt s = db.Prepare("SELECT " + columns + " FROM " + QuoteIdent(table) + " ORDER BY rowid");
            while (s.Step()) {
                for (int i = 0; i < s.ColumnCount(); ++i) out += (s.IsNull(i) ? "<null>" : s.Text(i)) + "|";
                out += "\n";
            }
        }
        return out;
    }
    // The format marker kept in user_version; the fixture's database reads 4, and a JetVersion of
    // 5 makes the compacted copy read 5.
    long long Marker(const std::string& path) { return Db(path).QueryInt("PRAGMA user_version"); }
    void AddPlayers(int count) {
        Db db(dbPath);
        // One transaction makes the thousands of inserts a single commit.
        Transaction tx(db);
        Stmt add = db.Prepare("INSERT INTO tbJeu (attacker, colorname, frags, Skill) VALUES (?1, ?2, ?3, ?4)");
        for (int i = 0; i < count; ++i) {
            // Reset lets the one prepared statement run again with new bindings.
            add.Reset();
            // Row i gets attacker player<i>, colorname ^1p<i>, frags i and Skill i/4.0; for i = 6
            // that is frags 6 and Skill 1.5.
            add.Bind(1, "player" + std::to_string(i)).Bind(2, "^1p" + std::to_string(i)).Bind(3, i).Bind(4, i / 4.0);
            add.Run();
        }
        tx.Commit();
    }
};

// ---- compact and repair ----

TEST_F(MaintenanceTest, CompactKeepsEveryRowAndTheMarkerAndShrinksTheFile) {
    // 3000 rows, of which the delete below keeps the 1000 whose frags are multiples of three, so
    // the compaction has pages to give back.
    AddPlayers(3000);
    { Db(dbPath).Exec("DELETE FROM tbJeu WHERE frags % 3 <> 0"); }   // leaves free pages behind
    const std::string before = Dump(dbPath);
    const auto sizeBefore = fs::file_size(dbPath);
    // The AUTOINCREMENT counter of tbJeu; the compaction must keep it even though the rows that
    // raised it are gone.
    const long long seqBefore = Db(dbPath).QueryInt("SELECT seq FROM sqlite_sequence WHERE name='tbJeu'");
    ASSERT_EQ(Marker(dbPath), 4);
    f.Datapath.setText(dbPath);

    f.CompactDb.Click();

    // No message box means the compaction reported no error.
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(Dump(dbPath), before);
    EXPECT_EQ(Marker(dbPath), 4);
    EXPECT_LT(fs::file_size(dbPath), sizeBefore);
    EXPECT_EQ(Db(dbPath).QueryInt("SELECT seq FROM sqlite_sequence WHERE name='tbJeu'"), seqBefore);
    {
        Db db(dbPath);
        Stmt check = db.Prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
    // mkr.tmp in temp is the compacted copy; the cleaning up step removes it.
    EXPECT_FALSE(fs::exists(t.dir / "temp" / "mkr.tmp"));
    // Three steps, each opened and closed on the console: compaction, copying back, cleaning up.
    EXPECT_EQ(Console(), "Repairing/Compacting database " + dbPath +
                             "\r\nRepairing/Compacting database : OK\r\nCopying database back\r\n"
                             "Copying database back : OK\r\nCleaning up\r\nCleaning up : OK\r\n");
    EXPECT_TRUE(app.UiEnabled);
}

// The compaction changes no content: a database that only this program changed is not taken for one that another
// program changed after it, and one that another program changed still is.
TEST_F(MaintenanceTest, CompactKeepsTheChangeStampAndWhatItSaysOfOtherPrograms) {
    {
        Db db(dbPath);
        EnsureChangeStamp(db);   // as the first job on the database adds it
    }
    // Both passes run on the same database, the players of the first pass staying, and each
    // compaction must leave the stamp's reading as it was.
    for (const bool changedElsewhere : {false, true}) {
        SCOPED_TRACE(changedElsewhere ? "changed by another program" : "changed by this program only");
        AddPlayers(100);
        if (changedElsewhere) Db(dbPath).Exec("UPDATE tbJeu SET frags = 1 WHERE frags = 0");   // draws no stamp
        StampReading before;
        {
            Db db(dbPath);
            before = ReadStamp(db);
        }
        ASSERT_FALSE(before.token.empty());
        // A precondition: before the compaction the stamp already says what this pass expects of
        // other programs.
        ASSERT_EQ(before.changedElsewhere, changedElsewhere);
        f.Datapath.setText(dbPath);
        f.CompactDb.Click();
        Db db(dbPath);
        const StampReading after = ReadStamp(db);
        // The token stays the same, so the compacted file is taken for the same stamped database.
        EXPECT_EQ(after.token, before.token);
        EXPECT_EQ(after.changedElsewhere, changedElsewhere);
        EXPECT_NE(after.counter, before.counter);   // other programs' connections see the new content
    }
}

TEST_F(MaintenanceTest, CompactDeletesALeftoverCopyAndWritesTheProfilesFormat) {
    AddPlayers(10);
    // A copy left over in temp must not stop the compaction, and it is gone afterwards.
    test::WriteFile(t.dir / "temp" / "mkr.tmp", "left over by a failed copy");
    app.JetVersion = 5;
    // The provider is chosen again after JetVersion changes, as the fixture's constructor did with
    // the default.
    ChooseJetProvider(app);
    const std::string before = Dump(dbPath);
    f.Datapath.setText(dbPath);
    f.CompactDb.Click();
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_EQ(Dump(dbPath), before);
    EXPECT_EQ(Marker(dbPath), 5);   // the copy is written in the format the profile selects
    EXPECT_FALSE(fs::exists(t.dir / "temp" / "mkr.tmp"));
}

TEST_F(MaintenanceTest, AFailedCompactionLeavesTheFileAsItWas) {
    const std::string bad = t.dir.str() + "/database/broken.mdb";
    // 4096 bytes of "x", which is not a database at all.
    test::WriteFile(bad, std::string(4096, 'x'));
    // A database with a damaged page in the middle of its players.
    AddPlayers(3000);
    const std::string damaged = t.dir.str() + "/database/damaged.mdb";
    fs::copy_file(dbPath, damaged);
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // The middle of the file rounded down to a multiple of 4096; for a file of 1,000,000 bytes
        // that is 500000 / 4096 = 122, times 4096 = 499712, and the 4096 garbage bytes overwrite
        // from there.
        file.seekp(static_cast<std::streamoff>(fs::file_size(damaged) / 2 / 4096 * 4096));
        const std::string garbage(4096, '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string damagedBytes = test::ReadFile(damaged);
    // Four inputs that cannot be compacted: not a database, a damaged database, a missing file and
    // an empty path; each must give the same console lines and one OK-only box.
    for (const std::string& path : {bad, damaged, t.dir.str() + "/database/missing.mdb", std::string()}) {
        SCOPED_TRACE(path);
        // Boxes and console are reset on each pass, so the counts and texts are those of this path
        // alone.
        t.host.boxes.clear();
        ClearConsole();
        f.Datapath.setText(path);
        f.CompactDb.Click();
        // The console's "Repairing/Compacting database" line gets its closing line.
        EXPECT_EQ(Console(), "Repairing/Compacting database " + path + "\r\nRepairing/Compacting database : FAILED\r\n");
        ASSERT_EQ(t.host.boxes.size(), 1u);
        const auto& box = t.host.boxes[0];
        // rfind at position 0 tests that the prompt starts with this text; what follows the first
        // line is not fixed by the test.
        EXPECT_TRUE(box.prompt.rfind("Error repairing database " + path + "\r\n", 0) == 0) << box.prompt;
        EXPECT_EQ(box.buttons, vbOKOnly);
        EXPECT_EQ(box.title, "Hollowmere");
        EXPECT_TRUE(app.UiEnabled);
    }
    // After all four passes no file changed: the bad and damaged files keep their bytes, no
    // journal stays, and the missing database was not created.
    EXPECT_EQ(test::ReadFile(bad), std::string(4096, 'x'));
    EXPECT_TRUE(test::ReadFile(damaged) == damagedBytes) << "the damaged database changed";
    EXPECT_FALSE(fs::exists(damaged + "-journal"));
    EXPECT_FALSE(fs::exists(t.dir / "database" / "missing.mdb"));
}

// A disk that fills up as the compacted copy is written back (the database's journal cannot grow): the copy back
// is rolled back, the database is as it was, and the compacted copy does not stay in temp (it serves nothing, and
// would keep the room the disk lacks).
TEST_F(MaintenanceTest, AFailedCopyBackKeepsTheDatabaseAndLeavesNothingInTemp) {
    AddPlayers(3000);
    { Db(dbPath).Exec("DELETE FROM tbJeu WHERE frags % 3 <> 0"); }   // leaves free pages behind
    const std::string original = test::ReadFile(dbPath);
    f.Datapath.setText(dbPath);
    {
        // While full lives, writes for dbPath are refused and Refused counts them; a count above
        // zero shows the copy back reached the full disk.
        test::FullDiskFor full(dbPath);
        f.CompactDb.Click();
        EXPECT_GT(full.Refused(), 0);
    }
    ASSERT_EQ(t.host.boxes.size(), 1u);
    const std::string expectedStart = "Error copying  " + t.dir.str() + "/temp/mkr.tmpto\r\n" + dbPath;
    EXPECT_TRUE(t.host.boxes[0].prompt.rfind(expectedStart, 0) == 0) << t.host.boxes[0].prompt;
    // What follows the two paths in the prompt is the SQLite result code, here SQLITE_FULL.
    EXPECT_EQ(t.host.boxes[0].prompt.substr(expectedStart.size()), std::to_string(SQLITE_FULL));
    EXPECT_TRUE(test::ReadFile(dbPath) == original) << "the database changed";
    EXPECT_FALSE(fs::exists(dbPath + "-journal"));
    EXPECT_FALSE(fs::exists(t.dir / "temp" / "mkr.tmp"));
    EXPECT_FALSE(fs::exists(t.dir / "temp" / "mkr.tmp-journal"));
    // After a failed copy back the cleaning up step never starts, yet temp holds no copy or
    // journal.
    EXPECT_FALSE(Contains(Console(), "Cleaning up"));
    EXPECT_TRUE(Contains(Console(), "Copying database back\r\nCopying database back : FAILED\r\n")) << Console();
    EXPECT_TRUE(app.UiEnabled);
}

// A temp folder whose disk fills up while the compacted copy is written: the database stays as it was, and nothing of
// the compaction stays in temp (a full disk gets its room back; another file there is kept).
TEST_F(MaintenanceTest, AFullTempLeavesTempAndTheDatabaseAsTheyWere) {
    AddPlayers(3000);
    { Db(dbPath).Exec("DELETE FROM tbJeu WHERE frags % 3 <> 0"); }
    const fs::path temp = t.dir / "temp";
    test::WriteFile(temp / "kept.tmp", "another file in temp");
    // The names in temp as a set, so the comparison ignores the order the folder lists them in.
    const auto listing = [&temp] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(temp)) names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> tempBefore = listing();
    const std::string original = test::ReadFile(dbPath);
    f.Datapath.setText(dbPath);
    {
        // Here the full disk is set on the temp folder, written with a trailing "/", where the
        // compacted copy goes.
        test::FullDiskFor full(temp.string() + "/");
        // The count is read before the click, so only refusals during the compaction make the
        // check below pass.
        const int refusedBefore = full.Refused();
        f.CompactDb.Click();
        EXPECT_GT(full.Refused(), refusedBefore);
    }
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_TRUE(t.host.boxes[0].prompt.rfind("Error repairing database " + dbPath + "\r\n", 0) == 0)
        << t.host.boxes[0].prompt;
    // The same names as before: no copy and no journal of the compaction stay, and kept.tmp is
    // still there.
    EXPECT_EQ(listing(), tempBefore);
    EXPECT_EQ(test::ReadFile(temp / "kept.tmp"), "another file in temp");
    EXPECT_TRUE(test::ReadFile(dbPath) == original) << "the database changed";
    EXPECT_FALSE(fs::exists(dbPath + "-journal"));
    EXPECT_TRUE(Contains(Console(), "Repairing/Compacting database : FAILED")) << Console();
    EXPECT_TRUE(app.UiEnabled);
}

// The compacted content goes into the database's own file: another user's file keeps its owner, group and mode.
TEST_F(MaintenanceTest, CompactKeepsTheFilesOwnerAndMode) {
    // Only root may give the file to another user with chown.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the database to another user";
    constexpr uid_t kNobody = 65534;
    AddPlayers(3000);
    { Db(dbPath).Exec("DELETE FROM tbJeu WHERE frags % 3 <> 0"); }
    ASSERT_EQ(chown(dbPath.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(dbPath.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(dbPath.c_str(), &before), 0);
    f.Datapath.setText(dbPath);
    f.CompactDb.Click();
    EXPECT_TRUE(t.host.boxes.empty());
    struct stat after {};
    ASSERT_EQ(stat(dbPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    // The mask keeps the permission bits, set-id and sticky bits included, and drops the file type
    // bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The same inode: the compacted content was written into the existing file, which is why its
    // owner, group and mode stay.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the database is another file";
    EXPECT_LT(after.st_size, before.st_size);
}

// ---- export to CSV ----

class ExportTest : public MaintenanceTest {
protected:
    // Adds a table Extra whose four rows cover a number, a fraction, Nulls, quotes, commas, CR LF
    // and a byte above 127, a tbJeu row with a semicolon and quotes in its name, and a table whose
    // name holds "/" and ":".
    ExportTest() {
        Db db(dbPath);
        db.Exec("CREATE TABLE Extra (n INTEGER DEFAULT 0, d DOUBLE DEFAULT 0, t VARCHAR(90) COLLATE NOCASE, "
                "w DATETIME)");
        Stmt add = db.Prepare("INSERT INTO Extra VALUES (?1, ?2, ?3, ?4)");
        // The date is stored as text with a midnight time; the export writes it as 13/12/1962, the
        // time left out, while the 10:05:03 of the third row is kept.
        add.Bind(1, 5).Bind(2, 2.5).Bind(3, "O'Neil").Bind(4, "1962-12-13 00:00:00").Run();
        add.Reset();
        add.BindNull(1).BindNull(2).BindNull(3).BindNull(4).Run();
        add.Reset();
        add.Bind(1, -7).Bind(2, 0.1).Bind(3, "say \"hi\"; ok, bye").Bind(4, "2026-12-14 10:05:03").Run();
        add.Reset();
        // The field holds a CR LF and the byte 0xE9, which must come back unchanged inside quotes.
        add.Bind(1, 0).Bind(2, 3.0).Bind(3, "two\r\nlines \xE9").BindNull(4).Run();
        db.Prepare("INSERT INTO tbJeu (attacker, frags) VALUES (?1, 12)").Bind(1, "Bob;\"x\"").Run();
        db.Exec("CREATE TABLE \"we/ird:name\" (a INTEGER)");
        f.Datapath.setText(dbPath);
        // With headers on, the first record of each file holds the column names.
        f.IncludeHeaders.setValue(1);
    }
    std::string Exported(const std::string& file) const { return t.file("export/" + file); }
};

TEST_F(ExportTest, WritesValidCsvWithTheValuesAsTheTabFormatsThem) {
    f.ExportToCSV.Click();
    EXPECT_TRUE(t.host.boxes.empty());
    const std::string text = Exported("Extra.csv");
    // Numbers bare, texts and dates quoted, a Null empty, inner quotes doubled.
    EXPECT_TRUE(text.rfind("\"n\",\"d\",\"t\",\"w\"\r\n5,2.5,\"O'Neil\",\"13/12/1962\"\r\n,,\"\",\"\"\r\n", 0) == 0)
        << text;
    Records rows;
    ASSERT_TRUE(ParseCsv(text, rows)) << text;
    const Records expected = {{"n", "d", "t", "w"},
                              {"5", "2.5", "O'Neil", "13/12/1962"},
                              {"", "", "", ""},
                              {"-7", "0.1", "say \"hi\"; ok, bye", "14/12/2026 10:05:03"},
                              {"0", "3", "two\r\nlines \xE9", ""}};
    EXPECT_EQ(rows, expected);

    ASSERT_TRUE(ParseCsv(Exported("tbJeu.csv"), rows));
    ASSERT_EQ(rows.size(), 2u);
    // tbJeu has 37 columns, player_id first and Score last.
    ASSERT_EQ(rows[0].size(), 37u);
    EXPECT_EQ(rows[0][0], "player_id");
    EXPECT_EQ(rows[0][36], "Score");
    EXPECT_EQ(rows[1].size(), 37u);
    EXPECT_EQ(rows[1][4], "Bob;\"x\"");
    // The insert set only attacker and frags, yet column 1 holds 13/12/1962, so the table itself
    // supplies that value.
    EXPECT_EQ(rows[1][1], "13/12/1962");
    EXPECT_EQ(rows[1][6], "12");
}

TEST_F(ExportTest, OneFilePerTableNamedSafelyInsideTheExportFolder) {
    // An older file of the same name is replaced by the export, as the check on Extra.csv below
    // shows.
    test::WriteFile(t.dir / "export" / "Extra.csv", "an older export");
    f.IncludeHeaders.setValue(0);
    f.ExportToCSV.Click();
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(t.dir / "export")) files.insert(e.path().filename().string());
    std::set<std::string> expected;
    for (const std::string& table : Db(dbPath).Tables())
        expected.insert(table == "we/ird:name" ? "we+2Fird+3Aname.csv" : table + ".csv");
    EXPECT_EQ(files, expected);
    // The twelve tables, the record of counted logs, the change stamp and the two added here.
    EXPECT_EQ(expected.size(), 16u);
    for (const std::string& file : files) {
        Records rows;
        EXPECT_TRUE(ParseCsv(Exported(file), rows)) << file;
    }
    // An empty table written without headers gives an empty file.
    EXPECT_EQ(Exported("ServerInfo.csv"), "");   // an empty table without headers
    EXPECT_TRUE(Exported("Extra.csv").rfind("5,2.5,", 0) == 0);
    const std::string console = Console();
    EXPECT_TRUE(Contains(console, "Processing Extra\r\nProcessing Extra : OK\r\n")) << console;
    EXPECT_TRUE(Contains(console, "Processing we/ird:name : OK\r\n")) << console;
    // The result: how many files went where.
    const std::string last = "Processing finished.\r\nExport To CSV : OK, 16 file(s) in " + t.dir.str() + "/export\r\n";
    // The console must end with this summary, so it is compared with the tail of the text.
    EXPECT_TRUE(console.size() >= last.size() && console.substr(console.size() - last.size()) == last) << console;
    EXPECT_TRUE(app.UiEnabled);
}

TEST_F(ExportTest, ADatabaseThatFailsTheFormatCheckIsNotExported) {
    const std::string bad = t.dir.str() + "/database/notstats.mdb";
    { Db db(bad, Db::OpenMode::Create); db.Exec("CREATE TABLE other (a INTEGER)"); }
    f.Datapath.setText(bad);
    f.ExportToCSV.Click();
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt,
              "Sorry I was unable to convert the database to the new version\r\nYou'll have to use the temp database");
    EXPECT_EQ(t.host.boxes[0].title, "");
    EXPECT_TRUE(Contains(Console(), "Export To CSV : FAILED\r\n")) << Console();
    EXPECT_TRUE(fs::is_empty(t.dir / "export"));
    EXPECT_TRUE(app.UiEnabled);
}

TEST(CsvFieldTest, QuotesWhatWouldBreakTheLine) {
    // The second argument asks for quotes; without it a text is left bare unless it holds
    // something that would break the record, as "1,5" does.
    EXPECT_EQ(CsvField("12", false), "12");
    EXPECT_EQ(CsvField("", false), "");
    EXPECT_EQ(CsvField("", true), "\"\"");
    EXPECT_EQ(CsvField("a\"b", true), "\"a\"\"b\"");
    EXPECT_EQ(CsvField("1,5", false), "\"1,5\"");   // a number column holding text still reads as one field
}

// ---- autodetect ----

// The search ends with its result line, also when it merged nothing (Cancel in the tolerance box).
TEST_F(MaintenanceTest, AutodetectEndsWithItsResult) {
    AddPlayers(3);
    f.Datapath.setText(dbPath);
    f.byname.setValue(true);
    // The single empty answer stands for Cancel in the tolerance box, so nothing is merged.
    t.host.inputs = {""};
    f.autodetect.Click();
    EXPECT_EQ(Console(), "Autodetect : 0 player(s) merged\r\n");
    EXPECT_TRUE(app.UiEnabled);
}

// ---- create under a new name ----

TEST_F(MaintenanceTest, NewDatabaseNames) {
    const std::string folder = t.dir.str() + "/database/";
    const std::pair<std::string, std::string> named[] = {
        {"database.mdb", "database.mdb"}, {"stats", "stats.mdb"},         {"stats.txt", "stats.mdb"},
        {"stats.accdb", "stats.accdb.mdb"}, {"my stats.mdb", "my stats.mdb"}, {"a.b", "a.b.mdb"}};
    for (const auto& [base, file] : named) {
        // An accepted name gives a full path in the database folder, and its refusal has an empty
        // line.
        const std::optional<std::string> path = NewDatabasePath(app, base);
        ASSERT_TRUE(path) << base;
        EXPECT_EQ(*path, folder + file) << base;
        EXPECT_TRUE(NewDatabaseNameRefusal(base).line.empty()) << base;
    }
    // No name (a hidden ".mdb" once), a folder, and names whose file would not bear them as typed.
    for (const char* base : {"", "   ", ".mdb", "../x.mdb", "sub/x.mdb", "..\\x.mdb", "/tmp/x.mdb", "x.mdb/", "we:ird",
                             "..", ".hidden.mdb", "tab\there", "caf\xE9"}) {
        EXPECT_FALSE(NewDatabasePath(app, base)) << base;
        const NameRefusal refusal = NewDatabaseNameRefusal(base);
        EXPECT_TRUE(StartsWith(refusal.line, "Create new : ")) << base;
        EXPECT_FALSE(refusal.prompt.empty()) << base;
    }
}

TEST_F(MaintenanceTest, CreateNewMakesTheNamedDatabaseCurrent) {
    // "season2" gets .mdb, is created in the database folder and becomes the current database.
    f.NewBase.setText("season2");
    f.CreateDB.Click();
    const std::string path = t.dir.str() + "/database/season2.mdb";
    EXPECT_EQ(f.Datapath.text, path);
    EXPECT_TRUE(Db(path).HasTable("tbJeu"));
    EXPECT_TRUE(Contains(Console(), "Database " + path + " created"));
    EXPECT_TRUE(app.UiEnabled);
    EXPECT_FALSE(t.host.quitRequested);
}

TEST_F(MaintenanceTest, CreateNewRefusesAnEmptyOrUnfitName) {
    f.Datapath.setText(dbPath);
    struct Case {
        std::string base, prompt, line;
    };
    // Blanks alone count as no name, a backslash counts as a folder like "/", and ".mdb" falls
    // under the rule on characters.
    const Case cases[] = {
        {"", "Empty database name\r\nType the new database's name into the box beside \"Create new\".",
         "Create new : no database name typed"},
        {"  ", "Empty database name\r\nType the new database's name into the box beside \"Create new\".",
         "Create new : no database name typed"},
        {"../x.mdb", "The new database name must be a file name without a folder: ../x.mdb",
         "Create new : the name ../x.mdb holds a folder, it is refused"},
        {"..\\x.mdb", "The new database name must be a file name without a folder: ..\\x.mdb",
         "Create new : the name ..\\x.mdb holds a folder, it is refused"},
        {"sub/x.mdb", "The new database name must be a file name without a folder: sub/x.mdb",
         "Create new : the name sub/x.mdb holds a folder, it is refused"},
        {"we:ird",
         "The new database name we:ird holds characters that a file name does not keep.\r\nUse letters, digits, "
         "blanks and -_.@(){}[]#$!~,= (not \".\" first).",
         "Create new : the name we:ird cannot be a file name as it stands, it is refused"},
        {".mdb",
         "The new database name .mdb holds characters that a file name does not keep.\r\nUse letters, digits, "
         "blanks and -_.@(){}[]#$!~,= (not \".\" first).",
         "Create new : the name .mdb cannot be a file name as it stands, it is refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.base + "'");
        t.host.boxes.clear();
        ClearConsole();
        f.NewBase.setText(c.base);
        f.CreateDB.Click();
        ASSERT_EQ(t.host.boxes.size(), 1u);
        EXPECT_EQ(t.host.boxes[0].prompt, c.prompt);
        EXPECT_EQ(Console(), c.line + "\r\n");
        // A refused name leaves the current database as it was.
        EXPECT_EQ(f.Datapath.text, dbPath);
        EXPECT_TRUE(app.UiEnabled);
    }
    EXPECT_FALSE(fs::exists(t.dir / "x.mdb"));
    EXPECT_FALSE(fs::exists(t.dir / "database" / "sub"));
    // Nothing but the database of the fixture: no ".mdb", no "we+3Aird.mdb".
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(t.dir / "database")) files.push_back(e.path().filename().string());
    // Only the fixture's database is in the folder, so no refused name led to a file under any
    // spelling.
    EXPECT_EQ(files, std::vector<std::string>{"stats.mdb"});
}

// Declining to overwrite an existing database keeps it, and says so.
TEST_F(MaintenanceTest, CreateNewOverAnExistingDatabaseAsksAndNoKeepsIt) {
    AddPlayers(3);
    const std::string before = test::ReadFile(dbPath);
    f.optUsePermDb.setValue(true);
    // "stats" becomes stats.mdb, the fixture's own database, so the overwrite question comes up.
    f.NewBase.setText("stats");
    t.host.boxes.clear();
    ClearConsole();
    f.CreateDB.Click();
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "Database already exists, overwrite it ?");
    EXPECT_EQ(test::ReadFile(dbPath), before);
    EXPECT_TRUE(Contains(Console(), "Database " + dbPath + " kept, nothing created\r\n")) << Console();
}

// ---- delete ----

TEST_F(MaintenanceTest, DeleteReportsAnEmptyOrMissingPath) {
    const std::string folder = t.dir.str() + "/database/";
    struct Case {
        std::string path, prompt, line;
    };
    // An empty path, a missing file and the folder itself each get a box titled Database Deletion
    // and a matching console line.
    const Case cases[] = {{"", "Please select a database", "Delete Database : no database chosen"},
                          {folder + "gone.mdb", "Sorry " + folder + "gone.mdb\r\nNot found",
                           "Delete Database : " + folder + "gone.mdb not found"},
                          {folder, "Sorry " + folder + "\r\nNot found",   // a folder is no database file
                           "Delete Database : " + folder + " not found"}};
    for (const Case& c : cases) {
        t.host.boxes.clear();
        ClearConsole();
        f.Datapath.setText(c.path);
        f.TotallyDeleteDatabase.Click();
        ASSERT_EQ(t.host.boxes.size(), 1u) << c.path;
        EXPECT_EQ(t.host.boxes[0].prompt, c.prompt);
        EXPECT_EQ(Console(), c.line + "\r\n");
        EXPECT_EQ(t.host.boxes[0].buttons, vbOKOnly);
        EXPECT_EQ(t.host.boxes[0].title, "Database Deletion");
        EXPECT_TRUE(app.UiEnabled);
    }
    // None of the cases removed the folder or the fixture's database.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(dbPath));
}

TEST_F(MaintenanceTest, DeleteAsksFirst) {
    FileList& list = f.lbDatabaseList;
    list.setPath(t.dir.str() + "/database/");
    f.Datapath.setText(dbPath);
    // The list entry of stats.mdb is selected, so the deletion must also clear the list's
    // selection.
    list.setListIndex(static_cast<int>(std::find(list.items.begin(), list.items.end(), "stats.mdb") - list.items.begin()));
    ASSERT_EQ(f.Datapath.text, dbPath);

    // The host's queued answers reply to the boxes in turn; vbNo here keeps the database.
    t.host.answers = {vbNo};
    ClearConsole();
    f.TotallyDeleteDatabase.Click();
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].prompt, "Definitely delete ?\r\n" + dbPath);
    EXPECT_EQ(t.host.boxes[0].buttons, vbYesNo | vbDefaultButton2);   // Enter keeps the database
    EXPECT_EQ(t.host.boxes[0].title, "Database Deletion");
    EXPECT_TRUE(fs::exists(dbPath));
    EXPECT_EQ(f.Datapath.text, dbPath);
    EXPECT_EQ(Console(), "Database " + dbPath + " kept\r\n");

    t.host.answers = {vbYes};
    ClearConsole();
    f.TotallyDeleteDatabase.Click();
    EXPECT_EQ(Console(), "Database " + dbPath + " deleted\r\n");
    EXPECT_FALSE(fs::exists(dbPath));
    // After deleting, the path box and the list selection are emptied and stats.mdb is gone from
    // the list.
    EXPECT_EQ(f.Datapath.text, "");
    EXPECT_EQ(list.fileName(), "");
    EXPECT_EQ(std::count(list.items.begin(), list.items.end(), "stats.mdb"), 0);
    EXPECT_TRUE(app.UiEnabled);
}

TEST_F(MaintenanceTest, DeleteInAutomaticModeTakesTheAnswerNo) {
    // In automatic mode no box is shown: the question goes to the console and the answer is taken
    // as No.
    app.AutomaticMode = true;
    f.Datapath.setText(dbPath);
    f.TotallyDeleteDatabase.Click();
    EXPECT_TRUE(t.host.boxes.empty());
    EXPECT_TRUE(fs::exists(dbPath));
    EXPECT_TRUE(Contains(Console(), "Definitely delete ?"));
}

// ---- the check boxes and the key filter ----

TEST_F(MaintenanceTest, RoundCountBoxesFollowEachOtherAndAutoMerge) {
    // Setting either round count box sets the other to the same value.
    f.CorrectRoundCount1.setValue(1);
    EXPECT_EQ(f.CorrectRoundCount2.value, 1);
    f.CorrectRoundCount2.setValue(0);
    EXPECT_EQ(f.CorrectRoundCount1.value, 0);
    f.CorrectRoundCount1.setValue(1);
    EXPECT_EQ(f.CorrectRoundCount2.value, 1);

    // AutoMergeByGuid decides whether the round count box can be used.
    f.AutoMergeByGuid.setValue(1);
    EXPECT_TRUE(f.CorrectRoundCount1.enabled);
    f.AutoMergeByGuid.setValue(0);
    EXPECT_FALSE(f.CorrectRoundCount1.enabled);
}

TEST(ClearKillKeyPressTest, OnlyDigitsAndBackspacePass) {
    // Every key code from 0 to 255: backspace (8) and the digits pass unchanged, any other key
    // becomes 0.
    for (int key = 0; key < 256; ++key) {
        int k = key;
        ClearKill_KeyPress(k);
        const bool passes = key == 8 || (key >= '0' && key <= '9');
        EXPECT_EQ(k, passes ? key : 0) << key;
    }
}

} // namespace
} // namespace hm
