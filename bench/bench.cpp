// hollowmere-bench: generates a log of N MB and P players and measures, stage by stage, how fast the program
// goes through it. Every stage runs in a child process of its own, so that its peak memory is its own.
//
// A stage is one small function below, listed in Stages(). A stage whose code is not in the tree yet is not
// compiled in (bench/CMakeLists.txt looks for the functions it needs) and is simply not listed.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "bench/loggen.h"
#include "bench/programfolder.h"

#include "base/configlists.h"
#include "base/core.h"
#include "base/defaultconfigs.h"
#include "base/ini.h"
#include "base/language.h"
#include "dbtab/createdb.h"
#include "dbtab/maintenance.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "pages/makestat.h"
#include "settings/profile.h"
#include "store/countedlogs.h"
#include "store/db.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using Seconds = std::chrono::duration<double>;

struct BenchSettings {
    hm::loggen::Options log;      // the generated log
    fs::path dir;                 // work folder
    fs::path logPath;             // dir/games_mp.log
    bool keep = false;            // keep the work folder
    int repeat = 1;               // runs of each measuring stage; the fastest counts
    // The permanent database of the page step: built from a log of its own with this many players.
    int pagePlayers = 50'000;
    uint64_t pageLogBytes = 200'000'000;  // enough for every one of 50,000 players to appear
    // The kill journal (AllKills, GameAction): the Compile and the page step run once without it and once with it,
    // and the page database holds it.
    bool extraTables = false;
    bool parseOnly = false;       // only the stages up to the parsing passes (no Compile, no page step)
    int days = 10;                // daily logs fed to one permanent database (0: none)
    int records = 200'000;        // records of counted logs of the records stages (0: no such stages)
    std::string program;          // the program the Compile stages run
    uint64_t compactBytes = 120'000'000;  // the database of the "Compact & Repair" stage (0: no such stage)
    bool compactOnly = false;     // only the "Compact & Repair" stages
    // A log of its own cut at random bytes into this many rotated pieces beside the live log, all counted in one run
    // (0: no such stage).
    int rotatedPieces = 200;
    uint64_t piecesLogBytes = 20'000'000;
    bool piecesOnly = false;      // only the rotated pieces' stage
};

// What a stage measured. `bytes` is the input it went through (for MB/s; 0: no rate).
struct Outcome {
    bool ok = true;
    double seconds = 0;
    unsigned long long bytes = 0;
    std::string note;
};

struct Stage {
    std::string name;
    std::function<Outcome(const BenchSettings&)> run;
    bool repeat = true;  // run --repeat times (not the stage that writes the log)
};

struct Row {
    std::string stage;
    Outcome outcome;
    long peakKb = 0;
};

double Since(std::chrono::steady_clock::time_point t0) {
    return Seconds(std::chrono::steady_clock::now() - t0).count();
}

std::string Grouped(unsigned long long n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
    return s;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string Megabytes(unsigned long long bytes) { return Fixed(bytes / 1e6, 1) + " MB"; }

// ---- running a stage in a child process ----

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Runs the stage in a forked child; the outcome comes back through a pipe, the peak memory from wait4. What the
// earlier stages wrote (the log, their databases and pages) is flushed first, so no stage waits for another's
// writing: a stage that flushes its own files (the whole Compile's publishing) would flush theirs too.
Row RunIsolated(const Stage& stage, const BenchSettings& s) {
    Row row{stage.name, {}, 0};
    ::sync();
    int fds[2];
    if (::pipe(fds) != 0) {
        row.outcome = {false, 0, 0, std::string("pipe: ") + std::strerror(errno)};
        return row;
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        row.outcome = {false, 0, 0, std::string("fork: ") + std::strerror(errno)};
        ::close(fds[0]);
        ::close(fds[1]);
        return row;
    }
    if (pid == 0) {
        ::close(fds[0]);
        Outcome o;
        try {
            o = stage.run(s);
        } catch (const std::exception& e) {
            o = {false, 0, 0, e.what()};
        } catch (...) {
            o = {false, 0, 0, "unknown error"};
        }
        uint32_t noteLength = static_cast<uint32_t>(o.note.size());
        bool sent = WriteAll(fds[1], &o.ok, sizeof o.ok) && WriteAll(fds[1], &o.seconds, sizeof o.seconds) &&
                    WriteAll(fds[1], &o.bytes, sizeof o.bytes) &&
                    WriteAll(fds[1], &noteLength, sizeof noteLength) &&
                    WriteAll(fds[1], o.note.data(), o.note.size());
        std::fflush(nullptr);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string reply;
    char buf[4096];
    for (;;) {
        ssize_t r = ::read(fds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        reply.append(buf, static_cast<size_t>(r));
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage ru {};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    row.peakKb = ru.ru_maxrss;
    size_t head = sizeof(bool) + sizeof(double) + sizeof(unsigned long long) + sizeof(uint32_t);
    if (reply.size() < head) {
        row.outcome = {false, 0, 0,
                       WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                           : "no result (exit status " + std::to_string(WEXITSTATUS(status)) + ")"};
        return row;
    }
    const char* p = reply.data();
    std::memcpy(&row.outcome.ok, p, sizeof(bool));
    p += sizeof(bool);
    std::memcpy(&row.outcome.seconds, p, sizeof(double));
    p += sizeof(double);
    std::memcpy(&row.outcome.bytes, p, sizeof(unsigned long long));
    p += sizeof(unsigned long long);
    uint32_t noteLength = 0;
    std::memcpy(&noteLength, p, sizeof noteLength);
    p += sizeof noteLength;
    row.outcome.note.assign(p, std::min<size_t>(noteLength, reply.size() - head));
    return row;
}

// ---- the stages ----

Outcome GenerateStage(const BenchSettings& s) {
    auto t0 = std::chrono::steady_clock::now();
    hm::loggen::Stats st;
    std::string error;
    if (!hm::loggen::WriteLog(s.log, s.logPath.string(), &st, &error)) return {false, Since(t0), 0, error};
    Outcome o{true, Since(t0), st.bytes, ""};
    o.note = Grouped(st.rounds) + " rounds, " + Grouped(st.killLines[0] + st.killLines[1]) + " kills, " +
             Grouped(st.actionLines[0] + st.actionLines[1]) + " actions, " + Grouped(st.playersSeen) +
             " players";
    return o;
}

// The machine's limit: read the file in large blocks and count its lines, as "wc -l" does.
Outcome ByteScanStage(const BenchSettings& s) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(s.logPath.c_str(), O_RDONLY);
    if (fd < 0) return {false, 0, 0, std::string("open: ") + std::strerror(errno)};
    std::vector<char> buf(1u << 20);
    unsigned long long bytes = 0, lines = 0;
    for (;;) {
        ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        bytes += static_cast<unsigned long long>(r);
        for (const char *p = buf.data(), *end = p + r; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
             ++p)
            ++lines;
    }
    ::close(fd);
    return {true, Since(t0), bytes, Grouped(lines) + " lines"};
}

constexpr const char* kDatabaseStage = "split + 2 passes into a new database";
constexpr const char* kDatabaseJournalStage = "split + 2 passes, kill journal on";
constexpr const char* kCompileStage = "whole unattended Compile (/a)";
constexpr const char* kCompileJournalStage = "whole Compile (/a), kill journal on";
constexpr const char* kPageStage = "page step (MakeStat)";
constexpr const char* kPageJournalStage = "page step, kill journal on";
constexpr const char* kDayStage = "permanent database, day ";
constexpr const char* kIdleStage = "permanent database, nothing new";
std::string DayStageName(int day) { return kDayStage + std::to_string(day); }

// What a text tool does with the file: awk cuts every line at ";" and counts the fields. The whole Compile is
// judged against it, measured in the same run.
constexpr const char* kFieldSplitStage = "field split (awk -F';')";

Outcome FieldSplitStage(const BenchSettings& s) {
    std::string program = "awk", a1 = "-F;", a2 = "{n+=NF} END{print n}", a3 = s.logPath.string();
    char* argv[] = {program.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {true, 0, 0, "awk not found: no ratio"};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double t = Since(t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {false, t, 0, "awk failed"};
    return {true, t, fs::file_size(s.logPath), ""};
}

// A host without windows that can time the yields of the window's thread: the longest stretch between two of them
// (or from the start of the timing to the first, or from the last to its end) is the longest the window would not
// answer. The last box's text is kept.
class BenchHost : public hm::HeadlessHost {
public:
    int MsgBox(const std::string& prompt, int buttons, const std::string& title) override {
        lastBox = prompt;
        return HeadlessHost::MsgBox(prompt, buttons, title);
    }
    void DoEvents() override {
        if (timing_) Mark();
    }
    void StartTimingYields() {
        timing_ = true;
        last_ = std::chrono::steady_clock::now();
        longest_ = 0;
        yields_ = 0;
    }
    void StopTimingYields() {
        Mark();
        --yields_;
        timing_ = false;
    }
    double LongestWithoutYield() const { return longest_; }
    unsigned long long Yields() const { return yields_; }
    std::string lastBox;

private:
    void Mark() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
        ++yields_;
    }
    bool timing_ = false;
    std::chrono::steady_clock::time_point last_{};
    double longest_ = 0;
    unsigned long long yields_ = 0;
};

// A program folder for in-process stages: the data folders under the work folder, a host without windows.
struct BenchApp {
    BenchHost host;
    hm::App app;
    explicit BenchApp(const BenchSettings& s, const char* folder = "program") : app(host, (s.dir / folder).string()) {
        hm::WireHandlers(app);
        for (const char* f : {"config", "temp", "database", "archive", "export", "language", "profiles"})
            fs::create_directories(app.Folder(f));
        // Stages share the folder: each counts the warnings of its own run only.
        fs::remove(app.Folder("Warnings.txt"));
    }
    // Lines of Warnings.txt.
    unsigned long long WarningLines() const {
        std::ifstream in(app.Folder("Warnings.txt"));
        unsigned long long n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    // The six list files with their built-in contents, as a fresh installation has them.
    void WriteDefaultLists() { hm::bench::WriteDefaultLists(app); }
};

// The counts the generator wrote into the bench's log, without writing it again.
hm::loggen::Stats LogStats(const hm::loggen::Options& o) {
    hm::loggen::Generator g(o);
    std::string scratch;
    while (g.NextRound(scratch)) scratch.clear();
    return g.stats();
}

Outcome SplitStage(const BenchSettings& s) {
    BenchApp b(s);
    hm::RoundArray rounds;
    auto t0 = std::chrono::steady_clock::now();
    long count = hm::SplitLogIntoRounds(b.app, s.logPath.string(), rounds);
    double t = Since(t0);
    return {count > 0, t, fs::file_size(s.logPath), Grouped(static_cast<unsigned long long>(count)) + " rounds"};
}

// Round splitting and both parsing passes' line reading into the kill table (no database), as the Compile job
// runs them on a file: layout 2, then layout 1.
Outcome ParseStage(const BenchSettings& s) {
    BenchApp b(s);
    b.WriteDefaultLists();
    hm::RoundArray rounds;
    auto t0 = std::chrono::steady_clock::now();
    long count = hm::SplitLogIntoRounds(b.app, s.logPath.string(), rounds);
    unsigned long long entries = 0;
    for (hm::LineLayout layout : hm::kPassLayouts) {
        hm::LoadConfigs(b.app);
        hm::ParsePass pass;
        pass.layout = layout;
        hm::ReadRoundsIntoKillTable(b.app, pass, rounds, count, nullptr);
        entries += pass.tableau.Count();
    }
    double t = Since(t0);
    hm::loggen::Stats st = LogStats(s.log);
    unsigned long long expected = st.ExpectedEntries(1) + st.ExpectedEntries(2);
    unsigned long long warnings = b.WarningLines();
    Outcome o{entries == expected && warnings == 0, t, fs::file_size(s.logPath), ""};
    o.note = Grouped(entries) + " kill-table entries (expected " + Grouped(expected) + "), " + Grouped(warnings) +
             " warnings lines";
    return o;
}


// What a new installation's first Compile starts from: the default lists, the English texts, the settings of a
// new profile.
void PrepareProgram(BenchApp& b) {
    b.WriteDefaultLists();
    hm::LoadLanguage(b.app, "English");
    hm::LoadProfile(b.app, "Default", false);
}

// Splits the log and runs both whole parsing passes into the database at path (a new one).
void FillDatabase(BenchApp& b, const std::string& logPath, const std::string& path) {
    if (!hm::CreateDatabase(b.app, path, false)) throw std::runtime_error("the database could not be created");
    hm::Db db(path);
    hm::RoundArray rounds;
    long count = hm::SplitLogIntoRounds(b.app, logPath, rounds);
    for (hm::LineLayout layout : hm::kPassLayouts) hm::RunCalc(b.app, layout, db, rounds, count);
}

// Round splitting and both whole parsing passes into a new database (kill table, player list, streaks, counter
// matrix, writing), with the default lists and the settings of a new profile: what a Compile does before pages.
Outcome DatabaseStage(const BenchSettings& s, bool extraTables) {
    BenchApp b(s);
    PrepareProgram(b);
    b.app.frmMain.NoHTML.value = 1;  // no page step: the database alone
    b.app.frmMain.ExtraTables.value = extraTables ? 1 : 0;
    std::string path = b.app.Folder("database") + "/bench.mdb";
    auto t0 = std::chrono::steady_clock::now();
    FillDatabase(b, s.logPath.string(), path);
    double t = Since(t0);
    long long players = hm::Db(path).RowCount("tbJeu");
    unsigned long long warnings = b.WarningLines();
    hm::loggen::Stats st = LogStats(s.log);
    // Warnings here are the counting stages' own (suicides, victims who never scored): none is about a line.
    Outcome o{players > 0, t, fs::file_size(s.logPath), ""};
    o.note = Grouped(static_cast<unsigned long long>(players)) + " players in tbJeu (" + Grouped(st.playersSeen) +
             " in the log), database " + Megabytes(fs::file_size(path)) + ", " + Grouped(warnings) +
             " warnings lines";
    return o;
}

// The page step's database: a log of its own with --page-players players (written first, not timed), both
// parsing passes into a permanent database that the page step then reads.
fs::path PageFolder(const BenchSettings& s) { return s.dir / "pages-program"; }
std::string PageDatabase(const BenchSettings& s) { return (PageFolder(s) / "database" / "permanent.mdb").string(); }

Outcome PageDatabaseStage(const BenchSettings& s) {
    hm::loggen::Options o = s.log;
    o.players = s.pagePlayers;
    o.targetBytes = s.pageLogBytes;
    o.seed = s.log.seed + 1;
    std::string logPath = (s.dir / "page_players.log").string(), error;
    if (!hm::loggen::WriteLog(o, logPath, nullptr, &error)) return {false, 0, 0, error};
    BenchApp b(s, "pages-program");
    PrepareProgram(b);
    b.app.frmMain.NoHTML.value = 1;
    b.app.frmMain.ExtraTables.value = s.extraTables ? 1 : 0;
    fs::remove(PageDatabase(s));
    auto t0 = std::chrono::steady_clock::now();
    FillDatabase(b, logPath, PageDatabase(s));
    double t = Since(t0);
    unsigned long long bytes = fs::file_size(logPath);
    fs::remove(logPath);
    hm::Db db(PageDatabase(s));
    return {true, t, bytes,
            Grouped(static_cast<unsigned long long>(db.RowCount("tbJeu"))) + " players in tbJeu" +
                (s.extraTables ? ", " + Grouped(static_cast<unsigned long long>(db.RowCount("AllKills"))) +
                                     " kills in the journal"
                               : std::string()) +
                ", database " + Megabytes(fs::file_size(PageDatabase(s)))};
}

// The page step alone (MakeStat: filters, page writers, index page) on a copy of that database, with the page
// settings of a new profile (and the victims and killers lists of the kill journal when asked).
Outcome PageStepStage(const BenchSettings& s, bool extraTables) {
    BenchApp b(s, "pages-program");
    PrepareProgram(b);
    b.app.frmMain.ExtraTables.value = extraTables ? 1 : 0;
    hm::LoadConfigs(b.app);
    std::string copy = (PageFolder(s) / "database" / "run.mdb").string();
    fs::copy_file(PageDatabase(s), copy, fs::copy_options::overwrite_existing);
    fs::remove_all(b.app.Folder("temp"));
    fs::create_directories(b.app.Folder("temp"));
    hm::Db db(copy);
    long long players = db.RowCount("tbJeu");
    auto t0 = std::chrono::steady_clock::now();
    const hm::PageStepResult built = hm::MakeStat(b.app, db);
    double t = Since(t0);
    unsigned long long pages = 0, bytes = 0;
    for (const auto& e : fs::directory_iterator(b.app.Folder("temp")))
        if (e.is_regular_file()) ++pages, bytes += e.file_size();
    return {built.built && !built.empty, t, 0,
            Grouped(static_cast<unsigned long long>(players)) + " players: " + Grouped(pages) + " pages, " +
                Megabytes(bytes)};
}

// The database of "Compact & Repair" (not timed): a new permanent database whose kill journal is filled with rows
// until the file holds --compact-db bytes, a third of them then deleted (the free pages a compaction removes).
fs::path CompactFolder(const BenchSettings& s) { return s.dir / "compact-program"; }
std::string CompactSource(const BenchSettings& s) { return (CompactFolder(s) / "database" / "full.mdb").string(); }

Outcome CompactDatabaseStage(const BenchSettings& s) {
    BenchApp b(s, "compact-program");
    PrepareProgram(b);
    fs::remove(CompactSource(s));
    auto t0 = std::chrono::steady_clock::now();
    if (!hm::CreateDatabase(b.app, CompactSource(s), false)) throw std::runtime_error("the database was not created");
    hm::Db db(CompactSource(s));
    hm::Stmt add = db.Prepare(
        "INSERT INTO AllKills (VictimGUID, KillerGUID, VictimTeam, KillerTeam, Victim, Killer, Weapon, Mod, Map, "
        "GameType, BodyLocation) VALUES (?1, ?2, 'axis', 'allies', ?3, ?4, 'kar98k_mp', 'MOD_RIFLE_BULLET', "
        "'mp_toujane', 'dm', 'head')");
    long long rows = 0;
    while (fs::file_size(CompactSource(s)) < s.compactBytes) {
        hm::Transaction tx(db);
        for (int i = 0; i < 100'000; ++i, ++rows) {
            add.Reset();
            add.Bind(1, std::to_string(rows % 5000)).Bind(2, std::to_string(rows * 7 % 5000));
            add.Bind(3, "Victim number " + std::to_string(rows % 5000)).Bind(4, "Killer number " + std::to_string(rows * 7 % 5000));
            add.Run();
        }
        tx.Commit();
    }
    db.Exec("DELETE FROM AllKills WHERE UniqueID % 3 = 0");
    return {true, Since(t0), 0,
            Grouped(static_cast<unsigned long long>(rows)) + " kills in the journal, a third deleted, database " +
                Megabytes(fs::file_size(CompactSource(s)))};
}

// "Compact & Repair" as the window runs it (the database tab's handler CompactDb_Click on the chosen database) on a
// copy of that database (copied first, not timed), with the longest stretch that the window's thread went without
// a yield to the window system.
Outcome CompactStage(const BenchSettings& s) {
    BenchApp b(s, "compact-program");
    PrepareProgram(b);
    const std::string copy = (CompactFolder(s) / "database" / "run.mdb").string();
    fs::copy_file(CompactSource(s), copy, fs::copy_options::overwrite_existing);
    ::sync();
    const unsigned long long before = fs::file_size(copy);
    b.app.frmMain.Datapath.setText(copy);
    b.host.StartTimingYields();
    auto t0 = std::chrono::steady_clock::now();
    hm::CompactDb_Click(b.app);
    double t = Since(t0);
    b.host.StopTimingYields();
    const bool ok = b.host.lastBox.empty();
    char still[96];
    std::snprintf(still, sizeof still, ", the window answered within %.0f ms throughout (%llu yields)",
                  b.host.LongestWithoutYield() * 1000, b.host.Yields());
    return {ok, t, before,
            ok ? "database " + Megabytes(before) + " -> " + Megabytes(fs::file_size(copy)) + still : b.host.lastBox};
}

#if HM_BENCH_COMPILE
// Writes the profile "Bench" of a program folder for the program itself: the logs, the database (permanent or a
// temporary one), a local output folder, the kill journal on or off; every other setting is a new profile's.
bool WriteBenchProfile(const fs::path& home, const std::string& logs, const std::string& database, bool permanent,
                       bool extraTables, bool pages = true) {
    fs::create_directories(home / "profiles");
    fs::create_directories(home / "pages");
    hm::IniFile profile;
    profile.Set("General", "DataPath", database);
    profile.Set("Database", "optUseTempDb", permanent ? "False" : "True");
    profile.Set("LogFile", "AllLogFiles", logs + ";");
    profile.Set("OutputFolder", "OutStatToLocal", "True");
    profile.Set("OutputFolder", "lbOutToLocalDir", (home / "pages").string() + "/");
    if (extraTables) profile.Set("OutputOptions", "ExtraTables", "1");
    if (!pages) profile.Set("OutputOptions", "NoHTML", "1");
    return profile.Save((home / "profiles" / "Bench.ini").string());
}

// Runs "hollowmere /a Bench" on a program folder without a display, as cron runs it; the time is the whole run's.
// The peak memory is the program's (a child of the stage's process).
Outcome RunProgram(const BenchSettings& s, const fs::path& home, unsigned long long bytes) {
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    const int exitStatus = hm::bench::RunUnattendedProgram(s.program, home, "Bench", error);
    if (exitStatus < 0) return {false, 0, 0, error};
    double t = Since(t0);
    unsigned long long pages = 0, pageBytes = 0;
    for (const auto& e : fs::directory_iterator(home / "pages"))
        if (e.is_regular_file()) ++pages, pageBytes += e.file_size();
    Outcome o{exitStatus == 0 && pages > 0, t, bytes, ""};
    o.note = "exit status " + std::to_string(exitStatus) + ", " + Grouped(pages) + " pages published (" +
             Megabytes(pageBytes) + ")";
    return o;
}

// The whole unattended Compile as users run it: the program itself, "hollowmere /a Bench" (start-up, both passes,
// database, skills, pages, archiving and publishing), on a new program folder (HOLLOWMERE_HOME) whose profile
// names the bench's log and a temporary database. As a scheduled run, it publishes over a live site: the site of
// a run just before it on the same log (not timed; its time, into an empty output folder, is in the note). The
// archive copy of that run is removed, so that the run measured copies the log as a new log's run does.
Outcome CompileStage(const BenchSettings& s, bool extraTables) {
    fs::path home = s.dir / "compile-program";
    fs::remove_all(home);
    if (!WriteBenchProfile(home, s.logPath.string(), (home / "database" / "temp.mdb").string(), false, extraTables))
        return {false, 0, 0, "the profile was not written"};
    const Outcome intoEmpty = RunProgram(s, home, fs::file_size(s.logPath));
    if (!intoEmpty.ok) return {false, 0, 0, "the run into an empty output folder: " + intoEmpty.note};
    fs::remove_all(home / "archive");
    ::sync();
    Outcome out = RunProgram(s, home, fs::file_size(s.logPath));
    out.note += " over the site of a run before (into an empty output folder: " + Fixed(intoEmpty.seconds, 3) + " s)";
    return out;
}

// One day of a permanent database fed a log a day: the day's log of the same server and players (generated
// first, not timed), counted by the program itself into the database of the days before. Day 1 starts a new
// program folder and database.
fs::path DailyFolder(const BenchSettings& s) { return s.dir / "daily-program"; }

// The day's log of the days' program folder, written (not timed) where its profile finds it.
bool WriteDayLog(const BenchSettings& s, int day, const fs::path& log, std::string& error) {
    hm::loggen::Options o = s.log;
    o.day = day - 1;
    fs::create_directories(log.parent_path());
    return hm::loggen::WriteLog(o, log.string(), nullptr, &error);
}

// Every day publishes over the site of the day before; day 1 over the site of the whole-Compile stage (the same
// log as day 1's, so the same pages), when that stage ran.
Outcome DayStage(const BenchSettings& s, int day) {
    const fs::path home = DailyFolder(s);
    const std::string database = (home / "database" / "permanent.mdb").string();
    if (day == 1) {
        fs::remove_all(home);
        BenchApp b(s, "daily-program");
        b.WriteDefaultLists();
        if (!hm::CreateDatabase(b.app, database, false)) return {false, 0, 0, "the database could not be created"};
        const fs::path site = s.dir / "compile-program" / "pages";
        std::error_code ec;
        if (fs::is_directory(site, ec)) fs::copy(site, home / "pages", fs::copy_options::recursive, ec);
    }
    const fs::path log = home / "logs" / "games_mp.log";
    std::string error;
    if (!WriteDayLog(s, day, log, error)) return {false, 0, 0, error};
    if (!WriteBenchProfile(home, log.string(), database, true, s.extraTables))
        return {false, 0, 0, "the profile was not written"};
    ::sync();
    Outcome out = RunProgram(s, home, fs::file_size(log));
    fs::remove(log);
    fs::remove_all(home / "archive");
    hm::Db db(database);
    out.note += ", " + Grouped(static_cast<unsigned long long>(db.RowCount("tbJeu"))) + " players";
    if (s.extraTables) out.note += ", " + Grouped(static_cast<unsigned long long>(db.RowCount("AllKills"))) +
                                   " kills in the journal";
    return out;
}

// A scheduled run on the days' program folder once nothing new has come: the last day's log back in its place
// (counted already, as a log left on the server is), the site of that day live. Nothing is made or published.
Outcome IdleStage(const BenchSettings& s) {
    const fs::path home = DailyFolder(s);
    const fs::path log = home / "logs" / "games_mp.log";
    std::string error;
    if (!WriteDayLog(s, s.days, log, error)) return {false, 0, 0, error};
    ::sync();
    Outcome out = RunProgram(s, home, fs::file_size(log));
    fs::remove(log);
    std::string console;
    (void)hm::ReadFileBytes(home / "Console.txt", console);
    if (console.find("Nothing new to count, the published pages are up to date") == std::string::npos) {
        out.ok = false;
        out.note += ", the pages were made again";
    } else {
        out.note = hm::ReplaceAll(out.note, " pages published", " pages live, none made or published");
    }
    return out;
}

// The records of counted logs as a database ages: the Compile of a 3 MB log (200 players) grown since the last
// run, in a permanent database that holds its earlier part. With --records N (200,000: two years of runs every 5
// minutes) the database also holds, untimed, N records of that part's first bytes at sizes spread over it, as a
// program that kept a record per run left them (unmarked: the first run after them folds them into the log's one
// record); the run after that one follows in a stage of its own, on the program folder that run left.
enum class Records { None, Older, Folded };
std::string RecordsStageName(const BenchSettings& s, Records r) {
    return r == Records::None    ? "counted-log records: none"
           : r == Records::Older ? "counted-log records: " + Grouped(static_cast<unsigned long long>(s.records)) +
                                       " older ones"
                                 : "counted-log records: the run after";
}

Outcome RecordsStage(const BenchSettings& s, Records records) {
    const char* folder = records == Records::None ? "records-none" : "records-older";
    const fs::path full = s.dir / "records.log", home = s.dir / folder, kept = s.dir / "records-older-kept";
    const fs::path log = home / "logs" / "games_mp.log";
    const std::string database = (home / "database" / "permanent.mdb").string();
    std::string error, text;
    if (!fs::exists(full)) {
        hm::loggen::Options o = s.log;
        o.targetBytes = 3'000'000;
        o.players = 200;
        if (!hm::loggen::WriteLog(o, full.string(), nullptr, &error)) return {false, 0, 0, error};
    }
    if (!hm::ReadFileBytes(full, text)) return {false, 0, 0, "the log could not be read"};
    // The log as the runs read it: as far as 90 % of it (counted first), 95 %, all of it; each cut at a line's end.
    const auto cut = [&](int percent) { return text.rfind('\n', text.size() * percent / 100) + 1; };
    const std::vector<size_t> reads = {cut(90), cut(95), text.size()};
    const auto readAs = [&](size_t bytes) { return hm::WriteFileAtomic(log, std::string_view(text).substr(0, bytes)); };
    const size_t read = records == Records::Folded ? 2 : 1;
    if (records != Records::Folded) {
        fs::remove_all(home);
        {
            BenchApp b(s, folder);
            b.WriteDefaultLists();
            if (!hm::CreateDatabase(b.app, database, false)) return {false, 0, 0, "the database could not be created"};
        }
        fs::create_directories(log.parent_path());
        if (!WriteBenchProfile(home, log.string(), database, true, false))
            return {false, 0, 0, "the profile was not written"};
        if (!readAs(reads[0]) || !RunProgram(s, home, 0).ok) return {false, 0, 0, "the first run failed"};
    } else {
        // The folder as the stage before left it (again for each of the stage's runs).
        if (!fs::exists(kept)) return {false, 0, 0, "no program folder of the stage before"};
        fs::remove_all(home);
        fs::copy(kept, home, fs::copy_options::recursive);
    }
    if (records == Records::Older) {
        hm::Db db(database);
        hm::Transaction unit(db);
        hm::Stmt st = db.Prepare("INSERT OR IGNORE INTO CountedLogs (LogHash, LogSize, LogName) VALUES (?1, ?2, ?3)");
        hm::LogRecorder recorder;
        size_t done = 0;
        for (int i = 1; i <= s.records; ++i) {
            const size_t size = reads[0] * static_cast<size_t>(i) / (static_cast<size_t>(s.records) + 1);
            recorder.Add(text.data() + done, size - done);
            done = size;
            const hm::LogRecord r = recorder.Record();
            st.Reset();
            st.Bind(1, r.hash).Bind(2, r.size).Bind(3, "games_mp.log");
            st.Run();
        }
        unit.Commit();
    }
    if (!readAs(reads[read])) return {false, 0, 0, "the log could not be written"};
    ::sync();
    Outcome out = RunProgram(s, home, reads[read] - reads[read - 1]);
    out.note += ", " + Grouped(static_cast<unsigned long long>(hm::Db(database).RowCount("CountedLogs"))) +
                " records after it";
    if (records == Records::Older) {
        fs::remove_all(kept);
        fs::copy(home, kept, fs::copy_options::recursive);
    }
    return out;
}

// A game server's log rotated many times between two runs (a run missed for days, an hourly rotation): the stage's
// log of its own (`--pieces-log`, the bench's players and layout), cut at random bytes (from the log's seed) into
// games_mp.log.N .. games_mp.log.1 and the live games_mp.log, all counted by the program itself in one run into a
// new permanent database (made first, not timed), without pages: what reading the pieces in their order costs.
std::string RotatedStageName(const BenchSettings& s) {
    return "rotated pieces: " + std::to_string(s.rotatedPieces) + " in one run (/a)";
}

// Writes the pieces log cut into the rotated set under `logs`; the bytes written.
unsigned long long WriteRotatedPieces(const BenchSettings& s, const fs::path& logs, std::string& error) {
    const fs::path full = s.dir / "pieces.log";
    hm::loggen::Options o = s.log;
    o.targetBytes = s.piecesLogBytes;
    if (!fs::exists(full) && !hm::loggen::WriteLog(o, full.string(), nullptr, &error)) return 0;
    std::string text;
    if (!hm::ReadFileBytes(full, text)) return error = "the pieces log could not be read", 0;
    std::mt19937_64 random(o.seed);
    std::vector<size_t> cuts{0, text.size()};
    std::uniform_int_distribution<size_t> at(1, text.size() - 1);
    for (int i = 0; i < s.rotatedPieces; ++i) cuts.push_back(at(random));
    std::sort(cuts.begin(), cuts.end());
    fs::create_directories(logs);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const size_t number = cuts.size() - 2 - i;   // the oldest piece has the highest number; the live log none
        const fs::path piece = logs / ("games_mp.log" + (number ? "." + std::to_string(number) : std::string()));
        if (!hm::WriteFileAtomic(piece, std::string_view(text).substr(cuts[i], cuts[i + 1] - cuts[i])))
            return error = "cannot write " + piece.string(), 0;
    }
    return text.size();
}

Outcome RotatedStage(const BenchSettings& s) {
    const fs::path home = s.dir / "rotated-program";
    const std::string database = (home / "database" / "permanent.mdb").string();
    fs::remove_all(home);
    {
        BenchApp b(s, "rotated-program");
        b.WriteDefaultLists();
        if (!hm::CreateDatabase(b.app, database, false)) return {false, 0, 0, "the database could not be created"};
    }
    std::string error;
    const unsigned long long bytes = WriteRotatedPieces(s, home / "logs", error);
    if (bytes == 0) return {false, 0, 0, error};
    if (!WriteBenchProfile(home, (home / "logs" / "games_mp.log*").string(), database, true, false, false))
        return {false, 0, 0, "the profile was not written"};
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    const int status = hm::bench::RunUnattendedProgram(s.program, home, "Bench", error);
    Outcome out{status == 0, Since(t0), bytes, "exit status " + std::to_string(status)};
    if (status < 0) return {false, 0, 0, error};
    hm::Db db(database);
    out.note += ", " + Grouped(static_cast<unsigned long long>(db.RowCount("CountedLogs"))) + " counted-log records, " +
                Grouped(static_cast<unsigned long long>(db.RowCount("tbJeu"))) + " players";
    return out;
}
#endif

// The stages in the order they run. Add a stage here when its code lands.
std::vector<Stage> Stages(const BenchSettings& s) {
    std::vector<Stage> stages;
    const auto compaction = [&] {
        if (s.compactBytes == 0) return;
        stages.push_back({"compaction database (kill journal)", CompactDatabaseStage, false});
        stages.push_back({"Compact & Repair", CompactStage});
    };
    if (s.compactOnly) {
        compaction();
        return stages;
    }
#if HM_BENCH_COMPILE
    if (s.piecesOnly) {
        if (s.rotatedPieces > 0) stages.push_back({RotatedStageName(s), RotatedStage});
        return stages;
    }
#endif
    stages.push_back({"generate log", GenerateStage, false});
    stages.push_back({"byte scan (wc -l)", ByteScanStage});
    stages.push_back({kFieldSplitStage, FieldSplitStage});
    stages.push_back({"round splitting", SplitStage});
    stages.push_back({"split + parse (kill table, 2 passes)", ParseStage});
    stages.push_back({kDatabaseStage, [](const BenchSettings& b) { return DatabaseStage(b, false); }});
    if (s.extraTables)
        stages.push_back({kDatabaseJournalStage, [](const BenchSettings& b) { return DatabaseStage(b, true); }});
    if (s.parseOnly) return stages;
#if HM_BENCH_COMPILE
    stages.push_back({kCompileStage, [](const BenchSettings& b) { return CompileStage(b, false); }});
    if (s.extraTables)
        stages.push_back({kCompileJournalStage, [](const BenchSettings& b) { return CompileStage(b, true); }});
    for (int day = 1; day <= s.days; ++day)
        stages.push_back({DayStageName(day), [day](const BenchSettings& b) { return DayStage(b, day); }, false});
    if (s.days > 0) stages.push_back({kIdleStage, IdleStage});
    if (s.records > 0)
        for (Records r : {Records::None, Records::Older, Records::Folded})
            stages.push_back({RecordsStageName(s, r), [r](const BenchSettings& b) { return RecordsStage(b, r); }});
    if (s.rotatedPieces > 0) stages.push_back({RotatedStageName(s), RotatedStage});
#endif
    stages.push_back({"page database (own log, 2 passes)", PageDatabaseStage, false});
    stages.push_back({kPageStage, [](const BenchSettings& b) { return PageStepStage(b, false); }});
    if (s.extraTables)
        stages.push_back({kPageJournalStage, [](const BenchSettings& b) { return PageStepStage(b, true); }});
    compaction();
    return stages;
}

// ---- the report ----

std::string FirstLine(const char* file, const char* key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) {
            size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    return "";
}

std::string MachineText() {
    std::string cpu = FirstLine("/proc/cpuinfo", "model name");
    if (cpu.empty()) cpu = "unknown processor";
    std::string mem = FirstLine("/proc/meminfo", "MemTotal");
    long memKb = std::atol(mem.c_str());
    struct utsname u {};
    ::uname(&u);
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    return cpu + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " +
           Fixed(memKb / 1048576.0, 0) + " GB RAM, " + u.sysname + " " + u.release + ", build " + HM_BUILD_TYPE +
           (load.empty() ? "" : ", load average " + load + " at the start");
}

void PrintTable(const BenchSettings& s, const std::string& machine, const std::vector<Row>& rows) {
    std::printf("\nHollowmere benchmark: log of %s (target %s), %s players, seed %llu, layout %s, %s\n",
                Megabytes(rows.empty() ? 0 : rows[0].outcome.bytes).c_str(), Megabytes(s.log.targetBytes).c_str(),
                Grouped(static_cast<unsigned long long>(s.log.players)).c_str(),
                static_cast<unsigned long long>(s.log.seed),
                s.log.layout == 0 ? "both" : std::to_string(s.log.layout).c_str(),
                s.log.game == hm::loggen::Game::CallOfDuty2 ? "Call of Duty 2" : "Call of Duty");
    std::printf("machine: %s\n", machine.c_str());
    std::printf("(the log is read from the page cache: it was just written; %s)\n\n",
                s.repeat > 1 ? ("fastest of " + std::to_string(s.repeat) + " runs").c_str() : "one run");
    std::printf("| %-36s | %10s | %9s | %9s | %8s | %s\n", "stage", "input", "time (s)", "MB/s", "peak MB",
                "notes");
    std::printf("|%s|%s|%s|%s|%s|------\n", std::string(38, '-').c_str(), std::string(12, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(10, '-').c_str());
    auto find = [&rows](const std::string& stage) -> const Row* {
        for (const Row& r : rows)
            if (r.stage == stage && r.outcome.ok) return &r;
        return nullptr;
    };
    const Row* fieldSplit = find(kFieldSplitStage);
    // A stage against the one it is compared with, both measured in this run.
    auto times = [](const Row& r, const Row* base, const char* what) {
        return base && base->outcome.seconds > 0 ? ", " + Fixed(r.outcome.seconds / base->outcome.seconds, 2) + "x " +
                                                       what
                                                 : std::string();
    };
    for (Row r : rows) {
        Outcome& o = r.outcome;
        if (!o.ok) {
        } else if (r.stage == kCompileStage || r.stage == kCompileJournalStage) {
            if (fieldSplit) o.note += ", " + Fixed(o.seconds / fieldSplit->outcome.seconds, 1) + "x the field split";
            if (r.stage == kCompileJournalStage) o.note += times(r, find(kCompileStage), "the Compile without it");
        } else if (r.stage == kDatabaseJournalStage) {
            o.note += times(r, find(kDatabaseStage), "the passes without it");
        } else if (r.stage == kPageJournalStage) {
            o.note += times(r, find(kPageStage), "the page step without it");
        } else if (r.stage == kIdleStage) {
            o.note += times(r, find(DayStageName(s.days)), "the last day");
        } else if (r.stage.rfind(kDayStage, 0) == 0 && r.stage != DayStageName(1)) {
            if (const Row* first = find(DayStageName(1)); first && first->peakKb > 0)
                o.note += times(r, first, "day 1") + ", peak " +
                          Fixed(static_cast<double>(r.peakKb) / static_cast<double>(first->peakKb), 2) + "x day 1's";
        }
        std::string rate = o.bytes && o.seconds > 0 ? Fixed(o.bytes / 1e6 / o.seconds, 1) : "-";
        std::printf("| %-36s | %10s | %9s | %9s | %8s | %s%s\n", r.stage.c_str(),
                    o.bytes ? Megabytes(o.bytes).c_str() : "-", Fixed(o.seconds, 3).c_str(), rate.c_str(),
                    Fixed(r.peakKb / 1024.0, 1).c_str(), o.ok ? "" : "FAILED: ", o.note.c_str());
    }
    std::printf("\n");
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: hollowmere-bench [options]\n"
                 "Generates a log and measures each stage of the program on it, one table.\n\n"
                 "  --big             a log of 1 GB with 50,000 players (default 100 MB, 5,000 players)\n"
                 "  --dir DIR         work folder (default: a new folder under the system's temporary folder)\n"
                 "  --keep            keep the work folder (the log, the program folder)\n"
                 "  --extra-tables    the Compile and the page step also run with the kill journal (AllKills,\n"
                 "                    GameAction), the page database holds it, and the daily logs fill it\n"
                 "  --days N          daily logs of the same players fed to one permanent database (default 10)\n"
                 "  --program FILE    the program the Compile stages run (default: the one built with the bench)\n"
                 "  --records N       records of counted logs of the records stages (default 200000, 0: none)\n"
                 "  --repeat N        run each measuring stage N times and keep the fastest (default 1)\n"
                 "  --parse-only      only the stages up to the parsing passes (no Compile, no page step)\n"
                 "  --page-players N  players of the page step's permanent database (default 50000)\n"
                 "  --page-log SIZE   size of the log that fills it (default 200M: every player appears)\n"
                 "  --compact-db SIZE size of the database of \"Compact & Repair\" (default 120M, 0: no such stage)\n"
                 "  --compact-only    only the \"Compact & Repair\" stages (no log)\n"
                 "  --pieces N        rotated pieces of the rotated pieces' stage (default 200, 0: no such stage)\n"
                 "  --pieces-log SIZE size of the log cut into them (default 20M)\n"
                 "  --pieces-only     only the rotated pieces' stage (its log of its own)\n"
                 "log options:\n%s",
                 hm::loggen::OptionsHelp());
}

} // namespace

int main(int argc, char** argv) {
    BenchSettings s;
#if HM_BENCH_COMPILE
    s.program = HM_PROGRAM_PATH;
#endif
    s.log.targetBytes = 100'000'000;
    s.log.players = 5000;
    std::string dir, error;
    bool help = false;
    auto other = [&](int i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--big") {
            s.log.targetBytes = 1'000'000'000;
            s.log.players = 50'000;
        } else if (a == "--extra-tables") {
            s.extraTables = true;
        } else if (a == "--parse-only") {
            s.parseOnly = true;
        } else if (a == "--compact-only") {
            s.compactOnly = true;
        } else if (a == "--pieces-only") {
            s.piecesOnly = true;
        } else if (a == "--pieces" && i + 1 < argc) {
            s.rotatedPieces = std::max(0, std::atoi(argv[i + 1]));
            return 2;
        } else if (a == "--pieces-log" && i + 1 < argc) {
            if (!hm::loggen::ParseSize(argv[i + 1], s.piecesLogBytes)) return 0;
            return 2;
        } else if (a == "--compact-db" && i + 1 < argc) {
            if (!hm::loggen::ParseSize(argv[i + 1], s.compactBytes)) return 0;
            return 2;
        } else if (a == "--keep") {
            s.keep = true;
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[i + 1];
            return 2;
        } else if (a == "--days" && i + 1 < argc) {
            s.days = std::max(0, std::atoi(argv[i + 1]));
            return 2;
        } else if (a == "--records" && i + 1 < argc) {
            s.records = std::max(0, std::atoi(argv[i + 1]));
            return 2;
        } else if (a == "--program" && i + 1 < argc) {
            s.program = argv[i + 1];
            return 2;
        } else if (a == "--page-players" && i + 1 < argc) {
            s.pagePlayers = std::max(2, std::atoi(argv[i + 1]));
            return 2;
        } else if (a == "--page-log" && i + 1 < argc) {
            if (!hm::loggen::ParseSize(argv[i + 1], s.pageLogBytes)) return 0;
            return 2;
        } else if (a == "--repeat" && i + 1 < argc) {
            s.repeat = std::max(1, std::atoi(argv[i + 1]));
            return 2;
        } else {
            return 0;
        }
        return 1;
    };
    if (!hm::loggen::ParseCommandLine(s.log, argc, argv, other, error)) {
        std::fprintf(stderr, "hollowmere-bench: %s\n", error.c_str());
        Usage(stderr);
        return 2;
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    if (s.piecesOnly) s.log.targetBytes = s.piecesLogBytes;   // the only log is the pieces' log
    std::string bad = hm::loggen::Validate(s.log);
    if (!bad.empty()) {
        std::fprintf(stderr, "hollowmere-bench: %s\n", bad.c_str());
        return 2;
    }
    std::error_code ec;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/hollowmere-bench-XXXXXX";
        std::vector<char> p(pattern.begin(), pattern.end());
        p.push_back('\0');
        if (!::mkdtemp(p.data())) {
            std::fprintf(stderr, "hollowmere-bench: cannot create a work folder %s: %s\n", pattern.c_str(),
                         std::strerror(errno));
            return 1;
        }
        s.dir = p.data();
    } else {
        s.dir = dir;
        fs::create_directories(s.dir, ec);
    }
    s.logPath = s.dir / "games_mp.log";

    const std::string machine = MachineText();
    std::vector<Row> rows;
    bool ok = true;
    for (const Stage& stage : Stages(s)) {
        std::fprintf(stderr, "running: %s ...\n", stage.name.c_str());
        Row best = RunIsolated(stage, s);
        for (int run = 1; stage.repeat && run < s.repeat && best.outcome.ok; ++run) {
            Row again = RunIsolated(stage, s);
            if (!again.outcome.ok || again.outcome.seconds < best.outcome.seconds) {
                again.peakKb = std::max(again.peakKb, best.peakKb);
                best = again;
            } else {
                best.peakKb = std::max(again.peakKb, best.peakKb);
            }
        }
        rows.push_back(best);
        ok = ok && rows.back().outcome.ok;
        if (!rows.back().outcome.ok && rows.size() == 1) break;  // no log, nothing to measure
    }
    PrintTable(s, machine, rows);
    if (s.keep) std::printf("work folder kept: %s\n", s.dir.c_str());
    else fs::remove_all(s.dir, ec);
    return ok ? 0 : 1;
}
