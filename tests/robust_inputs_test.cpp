// Hostile inputs through the whole unattended Compile, one row per kind: logs of binary garbage, a very long
// single line (20 MB here; the program reads any length the same way, in pieces, but a test of 200 MB would only
// be slow), lines with thousands of fields, names of 10,000 bytes, NUL bytes, a log that ends inside a line, an
// empty log, a log that vanishes between the listing and the reading, a named pipe among the logs, an output
// folder that is a file, a full disk (under the database: a file-size limit on the run, so the database
// cannot grow; under the output folder: a small tmpfs mounted in a mount namespace of the run's own, where the
// system allows it), and rotated pieces compressed past any log (a gzip bomb) or past the room of temp.
//
// Every row: the run ends by itself (no crash, no hang), with status 0 exactly when the job is expected to end
// well, and a clear console or warnings line; the database passes its integrity check and every count already
// stored is still there.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <csignal>
#include <random>
#include <set>

#include "compile_fixture.h"
#include "robust_fixture.h"

namespace hm::test {
namespace {

// The log that fills the database before every row: Alice and Bob, four kills.
std::string StoredLog() { return TwoRoundLog(); }

// A log of the same two players with one more kill for Alice, to see that a job still adds what it can read.
std::string OneMoreKill(const std::string& time = "2:05") {
    return InitGameLine("2:00", "mp_toujane") + KillLine(time, "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Bytes that never hold "InitGame:" (the letter I is replaced).
std::string GarbageWithoutRounds(size_t n, unsigned seed) {
    std::string s = RandomBytes(n, seed);
    for (char& c : s)
        if (c == 'I') c = 'i';
    return s;
}

// Lines of random bytes, many of them in the shape of kill and action lines with broken fields.
std::string GarbageRounds(size_t lines, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s = InitGameLine("0:00", "mp_garbage");
    for (size_t i = 0; i < lines; ++i) {
        static const char* heads[] = {"  0:01 K;", "  0:01 A;", "  0:01 ", "K;", "  0:01 InitGame: \\mapname\\"};
        s += heads[rng() % 5];
        const size_t n = rng() % 200;
        for (size_t j = 0; j < n; ++j) {
            const unsigned r = rng() % 16;
            s += r == 0 ? ';' : r == 1 ? '\\' : r == 2 ? '\r' : static_cast<char>(rng() & 0xFF);
        }
        s += '\n';
    }
    return s;
}

std::string Fields(const std::string& head, size_t count) {
    std::string s = head;
    for (size_t i = 0; i < count; ++i) s += (i ? ";" : "") + std::to_string(i);
    return s + "\n";
}

long long AliceGained(RobustHome& h, const std::map<std::string, std::pair<long long, long long>>& stored);

struct Row {
    const char* name;
    std::function<void(RobustHome&)> prepare;        // logs and settings of the row
    bool fails;                                      // the job is expected to fail (non-zero exit status)
    std::vector<std::string> lines;                  // each in the console or the warnings
    std::function<bool()> inChild = nullptr;                   // limits or mounts in the run's process
    std::function<void(RobustHome&, pid_t)> during = nullptr;  // done while the run goes on
    std::function<void(RobustHome&)> check = nullptr;          // further checks
};

class HostileInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new RobustHome();
        template_ = new TempDir();
        home_->Write();
        WriteFile(home_->Log("stored.log"), StoredLog());
        const RunEnd end = RunUnattended(home_->Path());
        ASSERT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << home_->Console();
        fs::remove(home_->Log("stored.log"));
        stored_ = PlayerCounts(home_->Database());
        ASSERT_EQ(stored_.size(), 2u);
        RestoreFolder(home_->dir.path(), template_->path());
    }
    static void TearDownTestSuite() {
        delete home_;
        delete template_;
    }

    // Runs one row from the stored state.
    void RunRow(const Row& row) {
        SCOPED_TRACE(row.name);
        RobustHome& h = *home_;
        RestoreFolder(template_->path(), h.dir.path());
        const auto settings = h.settings;
        row.prepare(h);
        h.Write();
        h.settings = settings;
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = SpawnUnattended(h.Path(), row.inChild);
        if (row.during) row.during(h, pid);
        const RunEnd end = WaitChild(pid);
        lastRun_ = end;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("[ hostile  ] %-44s %s in %.2f s\n", row.name, end.Describe().c_str(), seconds);

        const std::string console = h.Console(), warnings = h.Warnings();
        ASSERT_TRUE(end.exited) << end.Describe() << "\n" << console << ReadFile(h.dir / "child-stderr.txt");
        ASSERT_NE(end.status, 97) << "the row's set-up in the run's process failed";
        EXPECT_EQ(end.status != 0, row.fails) << end.Describe() << "\n" << console;
        for (const std::string& line : row.lines)
            EXPECT_TRUE(console.find(line) != std::string::npos || warnings.find(line) != std::string::npos)
                << "no line \"" << line << "\"\nconsole:\n" << console << "\nwarnings:\n" << warnings;

        EXPECT_EQ(IntegrityOf(h.Database()), "ok");
        const auto counts = PlayerCounts(h.Database());
        for (const auto& [player, c] : stored_) {
            auto it = counts.find(player);
            ASSERT_NE(it, counts.end()) << player << " was lost";
            EXPECT_GE(it->second.first, c.first) << player;
            EXPECT_GE(it->second.second, c.second) << player;
        }
        if (row.check) row.check(h);
    }

    // The readable log of the row counted (Alice's kills gained), and the pages built and published.
    void ExpectOthersCountedAndPagesBuilt(RobustHome& h, long long aliceGained) {
        EXPECT_EQ(AliceGained(h, stored_), aliceGained);
        EXPECT_TRUE(fs::exists(fs::path(h.Site()) / "index.html")) << "the pages are published";
        EXPECT_NE(h.Console().find("Processing finished."), std::string::npos) << h.Console();
    }

    RunEnd lastRun_;   // how the last row's run ended
    static RobustHome* home_;
    static TempDir* template_;
    static std::map<std::string, std::pair<long long, long long>> stored_;
};

RobustHome* HostileInputs::home_ = nullptr;
TempDir* HostileInputs::template_ = nullptr;
std::map<std::string, std::pair<long long, long long>> HostileInputs::stored_;

// Alice's kills now, less those stored before the row.
long long AliceGained(RobustHome& h, const std::map<std::string, std::pair<long long, long long>>& stored) {
    const auto counts = PlayerCounts(h.Database());
    return counts.count("Alice") ? counts.at("Alice").first - stored.at("Alice").first : -1;
}

// The site emptied, to see that the run builds and publishes its pages.
void EmptySite(RobustHome& h) {
    fs::remove_all(h.Site());
    fs::create_directories(h.Site());
}

// A run whose user may not read or change what the row takes away: when the tests run as root (who may read and
// delete anything), the run's process hands the program folder to an ordinary user (nobody) and becomes that user.
// Runs in the child, before the program starts.
bool RunAsOrdinaryUser(const std::string& home) {
    if (geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    std::error_code ec;
    if (lchown(home.c_str(), kNobody, kNobody) != 0) return false;
    for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
    return !ec && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

TEST_F(HostileInputs, LogsOfEveryKind) {
    const std::vector<Row> rows = {
        {"binary garbage",
         [](RobustHome& h) { WriteFile(h.Log("garbage.log"), GarbageWithoutRounds(1 << 20, 1)); }, false,
         {"No rounds found in file", "StartGameOffset 0 not InitGame: when it was expected"}},
        {"binary garbage in rounds",
         [](RobustHome& h) { WriteFile(h.Log("garbage.log"), GarbageRounds(20000, 2) + OneMoreKill()); }, false,
         {"Processing finished."}},
        {"one line of 20 MB without a round",
         [](RobustHome& h) { WriteFile(h.Log("long.log"), std::string(20u << 20, 'x')); }, false,
         {"No rounds found in file"}},
        {"a round start line of 20 MB",
         [](RobustHome& h) {
             std::string line = "  0:00 InitGame: \\g_gametype\\dm\\mapname\\mp_long\\protocol\\118\\sv_hostname\\";
             line += std::string(20u << 20, 'h');
             WriteFile(h.Log("long.log"), line + "\n" + OneMoreKill());
         },
         false, {"Processing finished."}},
        {"lines of thousands of fields",
         [](RobustHome& h) {
             std::string log = InitGameLine("0:00", "mp_toujane");
             log += Fields("  0:01 K;", 5000) + Fields("  0:02 A;", 5000) + Fields("  0:03 J;", 20000);
             std::string settings = "  1:00 InitGame: \\g_gametype\\dm\\mapname\\mp_fields\\protocol\\118";
             for (int i = 0; i < 5000; ++i) settings += "\\key" + std::to_string(i) + "\\value";
             WriteFile(h.Log("fields.log"), log + settings + "\n" + OneMoreKill());
         },
         false, {"Processing finished."}},
        {"names of 10,000 bytes",
         [](RobustHome& h) {
             const std::string plain(10000, 'N'), accented(10000, '\xE9'), tags = std::string(5000, '<') + "^1&";
             std::string log = InitGameLine("0:00", "mp_toujane");
             log += KillLine("0:01", "3333", plain, "4444", accented, "kar98k_mp", "head");
             log += KillLine("0:02", "4444", accented, "5555", tags, "kar98k_mp", "head");
             log += KillLine("0:03", "5555", tags, "3333", plain, "kar98k_mp", "head");
             WriteFile(h.Log("names.log"), log + OneMoreKill());
         },
         false, {"Processing finished."},
         nullptr, nullptr,
         [](RobustHome& h) {
             // The long names are kept, cut to the stored width.
             const auto counts = PlayerCounts(h.Database());
             EXPECT_EQ(counts.size(), 5u);
             for (const auto& [player, c] : counts) EXPECT_LE(player.size(), 300u);
         }},
        {"NUL bytes",
         [](RobustHome& h) {
             const std::string nul(1, '\0');
             std::string log = nul + nul + InitGameLine("0:00", "mp_" + nul + "nul");
             log += KillLine("0:01", "6666", "Nul" + nul + "Name", "1111", "Alice", "kar98k_mp", "head");
             log += "  0:02 K;" + nul + ";" + nul + nul + ";" + std::string(300, '\0') + "\n";
             log += std::string(1000, '\0') + "\n";
             WriteFile(h.Log("nul.log"), log + OneMoreKill());
         },
         false, {"Processing finished."}},
        {"item names that read as SQL or fixed columns",
         [](RobustHome& h) {
             std::string log = "  0:00 InitGame: \\g_gametype\\attacker\\mapname\\mp_x\"]; DROP TABLE tbJeu; --"
                               "\\protocol\\118\n";
             log += KillLine("0:01", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
             log += "  0:02 A;1111;0;allies;Alice;player_id\n  0:03 A;1111;0;allies;Alice;x');DELETE FROM tbJeu;--\n";
             WriteFile(h.Log("sql.log"), log);
         },
         false, {"Processing finished.", "Name of a fixed column, unable to add"}, nullptr, nullptr,
         [this](RobustHome& h) { EXPECT_EQ(AliceGained(h, stored_), 1); }},
        {"a log that ends inside a line",
         [](RobustHome& h) {
             std::string log = OneMoreKill("2:05") + KillLine("2:06", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
             log += "  2:07 K;2222;1;;Bob;1111;0;;Al";
             WriteFile(h.Log("cut.log"), log);
         },
         false, {"Processing finished."}, nullptr, nullptr,
         [this](RobustHome& h) { EXPECT_EQ(AliceGained(h, stored_), 2); }},
        {"an empty log", [](RobustHome& h) { WriteFile(h.Log("empty.log"), ""); }, false,
         {"No rounds found in file"}},
        {"a named pipe among the logs",
         [](RobustHome& h) {
             WriteFile(h.Log("a.log"), OneMoreKill());
             ASSERT_EQ(mkfifo(h.Log("pipe.log").c_str(), 0600), 0);
             EmptySite(h);
         },
         true, {"The log pipe.log cannot be read, it is skipped : Cannot read log file", "pipe.log"}, nullptr,
         nullptr, [this](RobustHome& h) { ExpectOthersCountedAndPagesBuilt(h, 1); }},
        {"an output folder that is a file",
         [](RobustHome& h) {
             WriteFile(h.Log("a.log"), OneMoreKill());
             WriteFile(h.dir / "site-file", "not a folder");
             h.settings[{"OutputFolder", "lbOutToLocalDir"}] = (h.dir / "site-file").string() + "/";
         },
         true, {"Moving files : FAILED"}, nullptr, nullptr,
         [this](RobustHome& h) {
             EXPECT_EQ(ReadFile(h.dir / "site-file"), "not a folder");
             EXPECT_TRUE(fs::exists(h.dir / "temp" / "index.html")) << "the pages stay in temp";
             EXPECT_EQ(AliceGained(h, stored_), 1);
         }},
    };
    for (const Row& row : rows) RunRow(row);
}

// A round start line of the given game type and map.
std::string RoundOf(const std::string& type, const std::string& map) {
    return "  0:00 InitGame: \\g_gametype\\" + type + "\\gamename\\Call of Duty 2\\mapname\\" + map +
           "\\protocol\\118\n";
}

std::string ActionLine(const std::string& objective) { return "  0:02 A;1111;0;allies;Alice;" + objective + "\n"; }

// True when the text holds a control byte other than the line ends of a list file.
bool HasControlByte(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\r' && c != '\n') || b == 0x7F;
    });
}

// No list file and no column or lookup row of the database holds a control byte.
void ExpectNoControlBytes(RobustHome& h) {
    for (const auto& e : fs::directory_iterator(h.dir / "config"))
        EXPECT_FALSE(HasControlByte(ReadFile(e.path()))) << e.path();
    RawDb db(h.Database());
    for (const char* table : {"tbJeu", "WeaponUsed", "MapPlayed"}) {
        auto cols = db.Query(std::string("PRAGMA table_info(\"") + table + "\")");
        ASSERT_TRUE(cols.has_value()) << db.error();
        for (const auto& c : *cols) EXPECT_FALSE(HasControlByte(c[1])) << table << " column " << c[1];
    }
    for (const char* q : {"SELECT map FROM tbmap", "SELECT type FROM tbtype", "SELECT objectives FROM tbobjectives"}) {
        auto rows = db.Query(q);
        ASSERT_TRUE(rows.has_value()) << db.error();
        for (const auto& r : *rows) EXPECT_FALSE(HasControlByte(r[0])) << q << ": " << r[0];
    }
}

// A later Compile of one more kill still ends well and counts it.
void ExpectALaterRunWorks(RobustHome& h) {
    for (const auto& e : fs::directory_iterator(h.dir / "logs")) fs::remove(e.path());
    const long long before = PlayerCounts(h.Database()).at("Alice").first;
    WriteFile(h.Log("later.log"), OneMoreKill("2:09"));
    const RunEnd end = RunUnattended(h.Path());
    EXPECT_TRUE(end.exited && end.status == 0) << "a later run: " << end.Describe() << "\n" << h.Console();
    EXPECT_EQ(PlayerCounts(h.Database()).at("Alice").first, before + 1);
}

// The columns of a table, lower case.
std::set<std::string> ColumnsOf(RobustHome& h, const std::string& table) {
    RawDb db(h.Database());
    std::set<std::string> names;
    if (auto cols = db.Query("PRAGMA table_info(\"" + table + "\")"))
        for (const auto& c : *cols) names.insert(LCase(c[1]));
    return names;
}

TEST_F(HostileInputs, ItemNamesFromLogs) {
    const std::string nul(1, '\0');
    const std::vector<Row> rows = {
        {"control bytes in map, game type and objective names",
         [&](RobustHome& h) {
             std::string log = RoundOf("t\x01" "dm" + nul, "mp_" + nul + "nul\x1b");
             log += KillLine("0:01", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
             log += ActionLine("bomb" + nul + "\x7f" "planted") + ActionLine(nul + "\x02");
             log += RoundOf(nul + nul, "\x03\x04") + KillLine("0:03", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
             WriteFile(h.Log("ctl.log"), log);
         },
         false, {"Processing finished."}, nullptr, nullptr,
         [this](RobustHome& h) {
             EXPECT_EQ(AliceGained(h, stored_), 1);
             ExpectNoControlBytes(h);
             EXPECT_TRUE(ColumnsOf(h, "MapPlayed").count("kmp_nul"));
             EXPECT_TRUE(ColumnsOf(h, "tbJeu").count("bombplanted"));
             ExpectALaterRunWorks(h);
         }},
        {"list files that already hold control bytes",
         [](RobustHome& h) {
             const std::string nul(1, '\0');
             WriteFile(h.dir / "config" / "maps.cfg", "mp_toujane\r\nmp_" + nul + "old\x1b\r\n" + nul + "\r\n");
             WriteFile(h.dir / "config" / "gametype.cfg", "dm\r\nt" + nul + "dm\r\n");
             WriteFile(h.dir / "config" / "objectives.cfg", "bomb\x01planted\r\n");
             WriteFile(h.Log("a.log"), OneMoreKill());
         },
         false, {"Processing finished."}, nullptr, nullptr,
         [this](RobustHome& h) {
             EXPECT_EQ(AliceGained(h, stored_), 1);
             ExpectNoControlBytes(h);
             ExpectALaterRunWorks(h);
         }},
        {"objectives named like SQLite's row id",
         [](RobustHome& h) {
             std::string log = OneMoreKill() + ActionLine("rowid") + ActionLine("OID") + ActionLine("_rowid_");
             WriteFile(h.Log("rowid.log"), log);
         },
         false,
         {"Name of a fixed column, unable to add objective rowid", "Name of a fixed column, unable to add objective oid",
          "Name of a fixed column, unable to add objective _rowid_"},
         nullptr, nullptr,
         [this](RobustHome& h) {
             EXPECT_EQ(AliceGained(h, stored_), 1);
             for (const char* name : {"rowid", "oid", "_rowid_"}) EXPECT_FALSE(ColumnsOf(h, "tbJeu").count(name));
             ExpectALaterRunWorks(h);
         }},
        {"item names on another family's columns",
         [](RobustHome& h) {
             std::string log = RoundOf("head", "mp_toujane");
             log += KillLine("0:01", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head") + ActionLine("Kdm");
             WriteFile(h.Log("family.log"), log);
         },
         false,
         {"Name of another item's column, unable to add game type head",
          "Name of another item's column, unable to add objective kdm"},
         nullptr, nullptr,
         [this](RobustHome& h) {
             // The kill counts (a round of an unlisted game type: no item column), nothing lands on the hit
             // location's or the game type dm's columns.
             EXPECT_EQ(AliceGained(h, stored_), 1);
             auto cell = [](const std::string& db, const std::string& column) {
                 RawDb raw(db);
                 auto r = raw.Query("SELECT " + column + " FROM tbJeu WHERE attacker = 'Alice'");
                 return r && !r->empty() ? std::atoll((*r)[0][0].c_str()) : -1;
             };
             const std::string before = (template_->path() / "database" / "stats.mdb").string();
             EXPECT_EQ(cell(h.Database(), "Khead"), cell(before, "Khead"));
             EXPECT_EQ(cell(h.Database(), "Kdm"), cell(before, "Kdm"));
             RawDb db(h.Database());
             EXPECT_EQ(db.Query("SELECT 1 FROM tbtype WHERE type = 'head'")->size(), 0u);
             EXPECT_EQ(db.Query("SELECT 1 FROM tbobjectives WHERE objectives = 'kdm'")->size(), 0u);
         }},
    };
    for (const Row& row : rows) RunRow(row);
}

// A log entry the run cannot read is skipped with its console and warnings line, the other logs are counted and
// the pages built, and the run ends with status 1: a failure the admin sees, without the site going stale.
TEST_F(HostileInputs, UnreadableLogEntriesAreSkipped) {
    const std::string home = home_->Path();
    const auto ordinaryUser = [home] { return RunAsOrdinaryUser(home); };
    const std::vector<Row> rows = {
        {"a dangling link among the logs",
         [](RobustHome& h) {
             WriteFile(h.Log("a.log"), OneMoreKill());
             fs::create_symlink(h.dir / "nowhere.log", h.Log("dangling.log"));
             EmptySite(h);
         },
         true, {"The log dangling.log cannot be read, it is skipped : Cannot open log file", "No such file"}},
        {"a log the program may not read",
         [](RobustHome& h) {
             WriteFile(h.Log("a.log"), OneMoreKill());
             WriteFile(h.Log("locked.log"), OneMoreKill("3:00"));
             fs::permissions(h.Log("locked.log"), fs::perms::none);
             EmptySite(h);
         },
         true, {"The log locked.log cannot be read, it is skipped : Cannot open log file", "Permission denied"},
         ordinaryUser},
        {"a log folder the program may not read",
         [](RobustHome& h) {
             WriteFile(h.Log("a.log"), OneMoreKill());
             fs::create_directories(h.dir / "locked");
             WriteFile(h.dir / "locked" / "b.log", OneMoreKill("3:00"));
             fs::permissions(h.dir / "locked", fs::perms::none);
             h.settings[{"LogFile", "AllLogFiles"}] =
                 (h.dir / "logs").string() + "/*.log;" + (h.dir / "locked").string() + "/*.log;";
             EmptySite(h);
         },
         true, {"/locked/ cannot be read, its logs are skipped : Permission denied"}, ordinaryUser},
        {"a read-only log folder with the deletion of logs ticked",
         [](RobustHome& h) {
             WriteFile(h.Log("a.log"), OneMoreKill());
             fs::permissions(h.dir / "logs", fs::perms::owner_read | fs::perms::owner_exec);
             h.settings[{"LogFile", "DelCheck"}] = "1";
             EmptySite(h);
         },
         true, {"Unable to delete the log", "a.log : Permission denied"}, ordinaryUser},
    };
    for (Row row : rows) {
        row.check = [this](RobustHome& h) {
            ExpectOthersCountedAndPagesBuilt(h, 1);
            fs::permissions(h.dir / "logs", fs::perms::owner_all);
        };
        RunRow(row);
    }
}

// A log entry whose folder is not there, locally or on the FTP server, is a failure the admin sees (status 1, a
// warnings line naming the entry and its folder), and the other entries are read and the pages built all the same
// (`othersCounted`); an entry whose folder is there but holds no matching log (its logs were deleted once counted)
// is said on the console only. An entry that names the folder and no file (the pattern left out) reaches nothing
// either: a failure that says what to write instead, though the folder holds a log. `logs`: the entry of the
// folder that holds the row's log; `useEntries` sets the entries of a row.
std::vector<Row> EntriesThatReachNoFile(const std::string& logs, const std::string& gone,
                                        const std::function<void(RobustHome&, const std::string&)>& useEntries,
                                        const std::string& goneLine,
                                        const std::function<void(RobustHome&)>& othersCounted) {
    const std::string folder = logs.substr(0, logs.rfind('/') + 1), goneEntry = gone + "*.log",
                      noMatch = folder + "none*.log";
    const auto warned = [=](bool expected, bool others) {
        return [=](RobustHome& h) {
            EXPECT_EQ(h.Warnings().find(goneLine) != std::string::npos, expected) << h.Warnings();
            if (others) othersCounted(h);
        };
    };
    // The folder named with its final "/" or without it.
    const std::string bare = folder.substr(0, folder.size() - 1);
    const auto bareLineOf = [=](const std::string& entry) {
        return "The log entry " + entry + " names a folder and no file : write the log's name after the folder (" +
               folder + "games_mp.log) or a pattern (" + folder + "*.log)";
    };
    const std::string bareLine = bareLineOf(folder);
    const auto warnedBare = [=](bool others, const std::string& line) {
        return [=](RobustHome& h) {
            EXPECT_NE(h.Warnings().find(line), std::string::npos) << h.Warnings();
            EXPECT_EQ(h.Console().find("matches no log file"), std::string::npos) << h.Console();
            if (others) othersCounted(h);
        };
    };
    const auto entries = [=](const std::string& list) {
        return [=](RobustHome& h) {
            useEntries(h, list);
            EmptySite(h);
        };
    };
    return {
        {"a log entry whose folder is not there, alone", [=](RobustHome& h) { useEntries(h, goneEntry); }, true,
         {"0 files found to process"}, nullptr, nullptr, warned(true, false)},
        {"a log entry whose folder is not there, before one that reaches a log", entries(goneEntry + ";" + logs), true,
         {}, nullptr, nullptr, warned(true, true)},
        {"a log entry that matches no log in its folder", entries(noMatch + ";" + logs), false,
         {"The log entry " + noMatch + " matches no log file in " + folder}, nullptr, nullptr, warned(false, true)},
        {"a log entry that names a folder and no file, alone", [=](RobustHome& h) { useEntries(h, folder); }, true,
         {bareLine}, nullptr, nullptr, warnedBare(false, bareLine)},
        {"a log entry that names a folder and no file, before one that reaches a log", entries(folder + ";" + logs),
         true, {bareLine}, nullptr, nullptr, warnedBare(true, bareLine)},
        {"a log entry that names a folder without its final slash", entries(bare + ";" + logs), true,
         {bareLineOf(bare)}, nullptr, nullptr, warnedBare(true, bareLineOf(bare))},
    };
}

TEST_F(HostileInputs, LocalLogEntriesThatReachNoFile) {
    const std::string logs = (home_->dir / "logs").string() + "/*.log", gone = (home_->dir / "gone").string() + "/";
    for (const Row& row : EntriesThatReachNoFile(
             logs, gone,
             [](RobustHome& h, const std::string& entries) {
                 WriteFile(h.Log("a.log"), OneMoreKill());
                 h.settings[{"LogFile", "AllLogFiles"}] = entries + ";";
             },
             "The log entry " + gone + "*.log reaches no file : its folder " + gone + " does not exist",
             [this](RobustHome& h) { ExpectOthersCountedAndPagesBuilt(h, 1); }))
        RunRow(row);
}

TEST_F(HostileInputs, FtpLogEntriesThatReachNoFile) {
    TempDir root;
    FtpTestServer server{root.path() / "ftp"};
    REQUIRE_FTP_SERVER(server);
    fs::create_directories(server.root() / "logs");
    WriteFile(server.root() / "logs" / "a.log", OneMoreKill());
    // A server that refuses the listing of a folder that is not there, and one that answers it with an empty list.
    for (const bool emptyListing : {false, true}) {
        SCOPED_TRACE(emptyListing ? "a server that lists a missing folder as empty" : "a server that refuses it");
        if (emptyListing) server.SetListing("/nowhere", {});
        for (const Row& row : EntriesThatReachNoFile(
                 "/logs/*.log", "/nowhere/",
                 [&server](RobustHome& h, const std::string& entries) { h.ReadLogsOverFtp(server, entries); },
                 "The log entry /nowhere/*.log reaches no file : its folder /nowhere/ cannot be opened on the ftp "
                 "server (550 ",
                 [this](RobustHome& h) { ExpectOthersCountedAndPagesBuilt(h, 1); }))
            RunRow(row);
    }
}

// A log is counted once into a permanent database: whether it stays in place because its archive copy failed,
// because it is not to be archived or deleted, or because the run was killed after its counts were stored.
TEST_F(HostileInputs, ALogIsCountedOnce) {
    RunRow({"a log whose archive copy fails, run twice",
            [](RobustHome& h) {
                WriteFile(h.Log("a.log"), OneMoreKill());
                fs::remove_all(h.dir / "archive");
                WriteFile(h.dir / "archive", "a file where the archive folder should be");
                h.settings[{"LogFile", "SaveCheck"}] = "1";
                h.settings[{"LogFile", "DelCheck"}] = "1";
             },
            true, {"was not archived, so it is not deleted", "Archiving log"}, nullptr, nullptr,
            [this](RobustHome& h) {
                ASSERT_TRUE(fs::exists(h.Log("a.log")));
                // The archive still fails: a failure the admin sees (status 1), the log kept and not counted again.
                const RunEnd again = RunUnattended(h.Path());
                EXPECT_TRUE(again.exited && again.status == 1) << again.Describe() << "\n" << h.Console();
                EXPECT_NE(h.Console().find("The log a.log was already counted into the database, it is not counted "
                                           "again"),
                          std::string::npos)
                    << h.Console();
                EXPECT_EQ(AliceGained(h, stored_), 1);
                // Once the archive works again the log is archived and deleted, still counted once.
                fs::remove(h.dir / "archive");
                const RunEnd third = RunUnattended(h.Path());
                EXPECT_TRUE(third.exited && third.status == 0) << third.Describe() << "\n" << h.Console();
                EXPECT_FALSE(fs::exists(h.Log("a.log")));
                EXPECT_FALSE(fs::is_empty(h.dir / "archive"));
                EXPECT_EQ(AliceGained(h, stored_), 1);
            }});
    RunRow({"a log left in place (or in place after a kill that followed its counts), run twice",
            [](RobustHome& h) { WriteFile(h.Log("a.log"), OneMoreKill()); }, false, {"Processing finished."},
            nullptr, nullptr,
            [this](RobustHome& h) {
                const RunEnd again = RunUnattended(h.Path());
                EXPECT_TRUE(again.exited && again.status == 0) << again.Describe();
                EXPECT_EQ(AliceGained(h, stored_), 1);
                // The same log grown by one more round: only that round is counted.
                WriteFile(h.Log("a.log"), OneMoreKill() + OneMoreKill("2:06"));
                const RunEnd grown = RunUnattended(h.Path());
                EXPECT_TRUE(grown.exited && grown.status == 0) << grown.Describe();
                EXPECT_EQ(AliceGained(h, stored_), 2);
            }});
}

TEST_F(HostileInputs, LogThatVanishesBetweenListingAndReading) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const fs::path big = SharedLog("cod2-dm-server.log");
    RunRow({"a log that vanishes before it is read",
            [&](RobustHome& h) {
                fs::copy_file(big, h.Log("a.log"));
                WriteFile(h.Log("z.log"), OneMoreKill());
                EmptySite(h);
            },
            true,
            {"The log z.log cannot be read, it is skipped : Cannot open log file", "z.log: No such file or directory"},
            nullptr,
            [](RobustHome& h, pid_t pid) {
                // The list of both logs is made before the first is read; the second goes while the first is read.
                ASSERT_TRUE(WaitForConsole(h.Path(), "Loading log file into memory and splitting a.log", pid));
                fs::remove(h.Log("z.log"));
            },
            [](RobustHome& h) {
                // What the first log added is kept, and the pages are built.
                EXPECT_GT(PlayerCounts(h.Database()).size(), 10u);
                EXPECT_TRUE(fs::exists(fs::path(h.Site()) / "index.html")) << "the pages are published";
            }});
}

// A kill journal that cannot be written (made to fail by a trigger): the error comes at the stage that writes
// it, not after the pass's closing lines; the log's passes are undone together and the log stays in place.
TEST_F(HostileInputs, AKillJournalThatCannotBeWritten) {
    struct Case {
        const char* name;
        const char* trigger;
        const char* stage;   // the console line the error follows
    };
    const Case cases[] = {
        {"a kill journal whose rows cannot be written", "BEFORE INSERT ON AllKills",
         "Proc log file for action and kills. Ver 1"},
        {"a kill journal whose GUIDs cannot be stamped", "BEFORE UPDATE ON AllKills", "Writing stats to database"},
    };
    for (const Case& c : cases) {
        RunRow({c.name,
                [&](RobustHome& h) {
                    // Alice's first kill carries the GUID 0: its row is stamped with her GUID, 1111.
                    WriteFile(h.Log("a.log"), InitGameLine("2:00", "mp_toujane") +
                                                  KillLine("2:05", "2222", "Bob", "0", "Alice", "kar98k_mp", "head") +
                                                  KillLine("2:06", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head"));
                    h.settings[{"OutputOptions", "ExtraTables"}] = "1";
                    h.settings[{"LogFile", "SaveCheck"}] = "1";
                    h.settings[{"LogFile", "DelCheck"}] = "1";
                    Db db(h.Database());
                    db.Exec(std::string("CREATE TRIGGER fail ") + c.trigger +
                            " BEGIN SELECT RAISE(ABORT, 'journal full'); END");
                },
                true, {"Error during the Compile job : journal full"}, nullptr, nullptr,
                [&](RobustHome& h) {
                    std::vector<std::string> lines = Split(h.Console(), "\r\n");
                    const auto at = std::find(lines.begin(), lines.end(), c.stage);
                    ASSERT_NE(at, lines.end()) << h.Console();
                    ASSERT_NE(at + 1, lines.end()) << h.Console();
                    EXPECT_EQ(at[1], "Error during the Compile job : journal full") << h.Console();
                    EXPECT_EQ(h.Console().find("Log file data successfully added to database"), std::string::npos);
                    EXPECT_EQ(PlayerCounts(h.Database()), stored_) << "a failed pass leaves nothing of itself";
                    EXPECT_TRUE(fs::exists(h.Log("a.log"))) << "the log of a failed pass stays in place";
                    EXPECT_TRUE(fs::is_empty(h.dir / "archive")) << "the log of a failed pass is not archived";
                    Db db(h.Database());
                    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM AllKills"), 0);
                    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                          "tbl_name IN ('AllKills', 'GameAction')"),
                              3);
                }});
    }
}

TEST_F(HostileInputs, FullDiskUnderTheDatabase) {
    // The run may not make any file larger than the database is now: the passes cannot store their rows.
    std::string big;
    for (int p = 0; p < 400; ++p)
        big += KillLine("0:05", std::to_string(10000 + p), "Victim" + std::to_string(p), std::to_string(20000 + p),
                        "Killer" + std::to_string(p), "kar98k_mp", "head");
    RunRow({"a full disk under the database",
            [&](RobustHome& h) {
                WriteFile(h.Log("a.log"), InitGameLine("0:00", "mp_toujane") + big);
                h.settings[{"LogFile", "SaveCheck"}] = "1";
                h.settings[{"LogFile", "DelCheck"}] = "1";
            },
            true, {"Error during the Compile job"},
            [&] {
                const auto size = static_cast<rlim_t>(fs::file_size(home_->Database()));
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{size, size};
                return setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            nullptr,
            [&](RobustHome& h) {
                EXPECT_EQ(PlayerCounts(h.Database()), stored_) << "a failed pass leaves nothing of itself";
                EXPECT_TRUE(fs::exists(h.Log("a.log"))) << "the log of a failed pass stays in place";
                EXPECT_TRUE(fs::is_empty(h.dir / "archive")) << "the log of a failed pass is not archived";
            }});
}

TEST_F(HostileInputs, FullDiskUnderTheOutputFolder) {
    // A tmpfs of 64 KiB over the output folder, seen by the run only.
    const std::string site = home_->Site();
    if (!CanMountSmallDisk(site)) GTEST_SKIP() << "no mount namespace here (needs root with CAP_SYS_ADMIN)";
    RunRow({"a full disk under the output folder",
            [](RobustHome& h) {
                std::string log = InitGameLine("0:00", "mp_toujane");
                for (int p = 0; p < 60; ++p)
                    log += KillLine("0:05", std::to_string(10000 + p), "Victim" + std::to_string(p), "1111", "Alice",
                                    "kar98k_mp", "head");
                WriteFile(h.Log("a.log"), log);
            },
            true, {"Moving files : FAILED", "No space left on device"}, [site] { return MountSmallDisk(site); },
            nullptr,
            [this](RobustHome& h) {
                EXPECT_FALSE(fs::is_empty(h.dir / "temp")) << "the pages that did not fit stay in temp";
                EXPECT_EQ(AliceGained(h, stored_), 60);
            }});
}

// The rotated pieces of games_mp.log read by the log entry "games_mp.log*": an older piece `older` (compressed),
// then games_mp.log.1.gz with one more kill for Alice.
void CompressedPieces(RobustHome& h, const std::string& older) {
    h.settings[{"LogFile", "AllLogFiles"}] = (h.dir / "logs").string() + "/games_mp.log*;";
    WriteGzip(h.Log("games_mp.log.2.gz"), older);
    WriteGzip(h.Log("games_mp.log.1.gz"), OneMoreKill());
}

// A piece that is not unpacked is said by its own name, never by its unpacked copy's; it stays where it is, and
// nothing of the copy is left in temp.
void ExpectPieceKept(RobustHome& h) {
    const std::string console = h.Console(), warnings = h.Warnings();
    EXPECT_EQ(console.find("Unpacked.log"), std::string::npos) << console;
    EXPECT_EQ(warnings.find("Unpacked.log"), std::string::npos) << warnings;
    EXPECT_TRUE(fs::exists(h.Log("games_mp.log.2.gz"))) << "the piece stays for the admin";
    EXPECT_FALSE(fs::exists(h.dir / "temp" / "Unpacked.log")) << "the unpacked copy is removed";
}

TEST_F(HostileInputs, CompressedPiecesAreUnpackedWithinABound) {
    // 32 MiB of zeros make a piece of about 32 KiB: unpacked, it would pass the file size the run may write (a
    // disk kept from filling), which the bound of 500 times its size keeps well below.
    constexpr rlim_t kRunFileLimit = rlim_t(24) << 20;
    const std::string zeros(size_t(32) << 20, '\0');
    RunRow({"a gzip bomb among the rotated pieces", [&](RobustHome& h) { CompressedPieces(h, zeros); }, true,
            {"The log games_mp.log.2.gz cannot be read, it is skipped : its compression : its text is more than ",
             "(500 times its size"},
            [&] {
                const rlimit limit{kRunFileLimit, kRunFileLimit};
                return setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            nullptr,
            [&](RobustHome& h) {
                ExpectPieceKept(h);
                EXPECT_EQ(AliceGained(h, stored_), 1) << "the piece after it is counted";
                // The memory too stays bounded: the text is unpacked through a small buffer, never held whole.
                EXPECT_LT(static_cast<size_t>(lastRun_.maxResidentKiB) * 1024, zeros.size() * 3)
                    << "the run's largest resident size, in KiB: " << lastRun_.maxResidentKiB;
            }});

    // A piece without a round: its warnings line names the piece, not the unpacked copy read.
    RunRow({"a compressed piece without a round",
            [](RobustHome& h) { CompressedPieces(h, GarbageWithoutRounds(1 << 16, 3)); }, false,
            {"StartGameOffset 0 not InitGame: when it was expected" + home_->Log("games_mp.log.2.gz").string() + " "},
            nullptr, nullptr,
            [&](RobustHome& h) {
                ExpectPieceKept(h);
                EXPECT_EQ(AliceGained(h, stored_), 1);
            }});

    // A piece of real text, larger unpacked than half the room temp has: not unpacked, said, kept; a small
    // piece still is.
    const std::string temp = (home_->dir / "temp").string();
    fs::create_directories(temp);
    if (!CanMountSmallDisk(temp)) GTEST_SKIP() << "no mount namespace here (needs root with CAP_SYS_ADMIN)";
    std::string log = InitGameLine("0:00", "mp_toujane");
    for (int i = 0; log.size() < (size_t(3) << 20); ++i)
        log += KillLine(GameTime(i % 3000), std::to_string(10000 + i % 97), "Victim" + std::to_string(i % 97),
                        std::to_string(20000 + i % 89), "Killer" + std::to_string(i % 89), "kar98k_mp", "head");
    RunRow({"a compressed piece larger than half the room of temp", [&](RobustHome& h) { CompressedPieces(h, log); },
            true, {"The log games_mp.log.2.gz cannot be read, it is skipped : its compression : its text is more than ",
                   "(half the room free in "},
            [temp] { return MountSmallDisk(temp, "2m"); }, nullptr,
            [&](RobustHome& h) {
                ExpectPieceKept(h);
                EXPECT_EQ(AliceGained(h, stored_), 1) << "the piece after it is counted";
            }});
}

} // namespace
} // namespace hm::test
