// A game server's log rotated by the real logrotate between unattended runs of the program (`/a`), as admins run
// it: the server a process of another user that writes through a 4 KB buffer (so a rotation often cuts inside a
// line), every map with a killer of its own, so that a kill lost, counted twice or counted on another map shows.
// Seeded random series draw the rotation settings (ifempty or notifempty, numbered or dated pieces, olddir,
// compress with and without delaycompress, copytruncate or create, 0-3 rotations between runs), deletion on or
// off, the logs local or over FTP, and runs killed at random; a replay of a real server's log, rotated between
// runs with deletion on, written in 4 KB blocks or line by line, counts every kill one run over the whole log
// counts, each on its map.
//
// HOLLOWMERE_SERIES_SEED (the first series' seed) and HOLLOWMERE_SERIES_COUNT (how many series) run series again
// or more of them (scripts/rotation-series.sh sums many), HOLLOWMERE_SERIES_KILLS=0 the same series without their
// kills; HOLLOWMERE_REPLAY_SEED the replay's cuts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "compile_fixture.h"
#include "robust_fixture.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

// A number from the environment, or `otherwise`.
uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

// The draws of a series, from its seed.
class Draws {
public:
    explicit Draws(uint64_t seed) : random_(seed) {}
    int Number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    template <class T>
    const T& OneOf(const std::vector<T>& items) {
        return items[static_cast<size_t>(Number(0, static_cast<int>(items.size()) - 1))];
    }

private:
    std::mt19937_64 random_;
};

// The maps a game server plays, each with a killer of its own ("Killer<n>", who kills Bob) on a map of its own
// name ("mp_r<n>"), a say line of random length here and there so that the buffer's blocks end anywhere in a line.
// The server opens its log by name at each map's start and closes it after the map's end.
class MapStream {
public:
    MapStream(BufferedWriter& server, Draws& draws) : server_(server), draws_(draws) {}

    // A whole map of `kills` kills (noted as written), as the server writes it.
    std::string MapText(int kills) {
        const int n = ++maps_;
        const std::string map = "mp_r" + std::to_string(100 + n), killer = "Killer" + std::to_string(n),
                          guid = std::to_string(5000 + n);
        std::string text = DashLine(GameTime(seconds_)) + InitGameLine(GameTime(seconds_), map) + "  " +
                           GameTime(seconds_) + " J;" + guid + ";0;" + killer + "\n  " + GameTime(seconds_) +
                           " J;2222;1;Bob\n";
        for (int k = 0; k < kills; ++k) {
            text += KillLine(GameTime(++seconds_), "2222", "Bob", guid, killer, "kar98k_mp", "head");
            if (draws_.Chance(0.3))
                text += "  " + GameTime(seconds_) + " say;2222;1;Bob;" + std::string(draws_.Number(1, 300), 'o') + "\n";
        }
        if (kills > 0) written_[killer][map] += kills;
        return text + MapEndLines(GameTime(++seconds_));
    }
    // Writes about `bytes` more of the maps.
    void Write(int bytes) {
        while (bytes > 0) {
            if (text_.empty()) {
                text_ = MapText(draws_.Number(4, 60));
                server_.Open();
            }
            const size_t n = std::min<size_t>({static_cast<size_t>(bytes), 4000, text_.size() - at_});
            server_.Write(text_.substr(at_, n));
            at_ += n;
            bytes -= static_cast<int>(n);
            if (at_ == text_.size()) EndOfMap();
        }
    }
    // Writes to the end of the map being written.
    void FinishMap() {
        if (!text_.empty()) Write(static_cast<int>(text_.size() - at_));
    }
    // The map after the last one: without kills, whole, so that the last map's log is closed.
    void LastMap() {
        FinishMap();
        text_ = MapText(0);
        server_.Open();
        server_.Write(text_);
        EndOfMap();
    }
    bool BetweenMaps() const { return text_.empty(); }
    const KillsOnMaps& Written() const { return written_; }

private:
    void EndOfMap() {
        server_.Close();
        text_.clear();
        at_ = 0;
    }
    BufferedWriter& server_;
    Draws& draws_;
    std::string text_;
    size_t at_ = 0;
    int seconds_ = 0, maps_ = 0;
    KillsOnMaps written_;
};

// The files of a log folder (and of old/ in it) with their sizes, for the account of the runs.
std::string FolderListing(const fs::path& folder) {
    std::string r;
    std::error_code ec;
    for (const fs::path& f : {folder, folder / "old"})
        for (const auto& e : fs::directory_iterator(f, ec))
            if (e.is_regular_file())
                r += " " + fs::relative(e.path(), folder).string() + " (" + std::to_string(e.file_size()) + ")";
    return r;
}

// How a run of a series ends: run through, or killed.
struct RunPlan {
    std::vector<std::string> wrapper;   // strace, killing it at a system call
    std::string killAt;                 // killed (SIGKILL) once its console shows this
    std::string Describe() const {
        if (!wrapper.empty()) return "to be killed at " + wrapper.back().substr(wrapper.back().find('=') + 1);
        return killAt.empty() ? "to run through" : "to be killed after \"" + killAt + "\"";
    }
};

// The head of a console line before its first digit (the same step of another run says it the same way).
std::string StepOf(const std::string& line) {
    const size_t digit = line.find_first_of("0123456789");
    return line.substr(0, digit);
}

struct SeriesFigures {
    int runs = 0, killed = 0, rotations = 0, emptyRotations = 0, failedRotations = 0;
    KillFigures kills;
};

// One series: its settings drawn from the seed, then runs with writes and rotations between them.
class RotationSeries {
public:
    explicit RotationSeries(uint64_t seed) : seed_(seed), draws_(seed) {
        overFtp_ = draws_.Chance(0.3);
        deletes_ = draws_.Chance(0.5);
        rotation_.ifempty = draws_.Chance(0.5);
        rotation_.copytruncate = draws_.Chance(0.75);
        if (draws_.Chance(0.4))
            rotation_.dateformat = draws_.OneOf<std::string>({"-%Y%m%d-%s", "-%Y%m%d%H%M%S", ".%Y%m%d-%s",
                                                              "_%Y%m%d%H%M%S"});
        rotation_.olddir = draws_.Chance(0.35);
        const int compress = draws_.Number(0, 2);
        rotation_.compress = compress > 0;
        rotation_.delaycompress = compress == 2;
        strayDay_ = rotation_.dateformat.empty() && draws_.Chance(0.25);
    }

    std::string Describe() const {
        return "seed " + std::to_string(seed_) + ": " + (overFtp_ ? "over FTP, " : "local, ") +
               rotation_.Describe() + (deletes_ ? ", deletion on" : ", deletion off") +
               (strayDay_ ? ", a stray day's log" : "");
    }

    SeriesFigures Run() {
        SeriesFigures f;
        home_.settings[{"OutputOptions", "NoHTML"}] = "1";
        home_.settings[{"LogFile", "DelCheck"}] = deletes_ ? "1" : "0";
        if (overFtp_) {
            ftp_.emplace(home_.dir / "ftp");
            if (!ftp_->running()) {
                std::printf("[ series   ] FTP server missing (%s): the series reads its logs locally\n",
                            ftp_->whyNot().c_str());
                overFtp_ = false;
            }
        }
        const fs::path folder = overFtp_ ? ftp_->root() / "logs" : home_.dir / "logs";
        GiveToNobody(folder, home_.dir.path());
        if (rotation_.olddir) GiveToNobody(folder / "old", home_.dir.path());
        if (overFtp_)
            home_.ReadLogsOverFtp(*ftp_, "/logs/games_mp.log*" +
                                             std::string(rotation_.olddir ? ";/logs/old/games_mp.log*" : ""));
        else
            home_.settings[{"LogFile", "AllLogFiles"}] =
                folder.string() + "/games_mp.log*;" + (rotation_.olddir ? (folder / "old").string() + "/games_mp.log*;" : "");
        home_.Write();

        const fs::path log = folder / "games_mp.log";
        Logrotate logrotate(log, rotation_, home_.dir.path());
        BufferedWriter server(log);
        MapStream stream(server, draws_);
        stream_ = &stream;
        if (strayDay_) {   // an old day's log kept by hand beside the numbered pieces
            const fs::path stray = folder / "games_mp.log.20261216";
            WriteFile(stray, stream.MapText(draws_.Number(4, 30)));
            EXPECT_EQ(chown(stray.c_str(), OtherUsersProcess::kNobody, OtherUsersProcess::kNobody), 0);
        }
        const auto rotate = [&] {
            if (!rotation_.copytruncate) stream.FinishMap();   // a renamed log is the server's until its map ends
            f.emptyRotations += !fs::exists(log) || fs::file_size(log) == 0;
            std::string output;
            const bool rotated = logrotate.Rotate(output);
            EXPECT_TRUE(rotated) << output;
            ++f.rotations;
            f.failedRotations += !rotated;
            said_ += "-- rotation " + std::to_string(f.rotations) + ", leaving" + Listing() + "\n";
        };
        const int runs = draws_.Number(5, 9);
        for (int r = 0; r < runs; ++r) {
            const int rotations = draws_.Number(0, 3);
            for (int k = 0;; ++k) {
                stream.Write(draws_.Chance(0.5) ? draws_.Number(0, 3000) : draws_.Number(0, 9000));
                if (k == rotations) break;
                rotate();
            }
            f.killed += RunOnce(PlanRun(), f);
        }
        stream.LastMap();
        for (int r = 0; r < 3; ++r) f.killed += RunOnce({}, f);
        EXPECT_TRUE(server.End());
        EXPECT_EQ(IntegrityOf(home_.Database()), "ok");
        f.kills = CompareKills(KillsByMap(home_.Database()), stream.Written());
        EXPECT_TRUE(f.kills.Right()) << Describe() << ": " << f.kills.Describe() << "\n"
                                     << f.kills.details << "warnings:\n"
                                     << home_.Warnings() << "\nthe runs:\n"
                                     << said_;
        return f;
    }

private:
    // Most runs run through; about one in four is killed: by strace at a random call of a system call that moves,
    // deletes, opens, writes, syncs or cuts a file, or once its console shows a step the run before showed.
    RunPlan PlanRun() {
        RunPlan plan;
        if (!draws_.Chance(0.25)) return plan;
        const std::vector<std::string> steps = Split(lastConsole_, "\n");
        if (access(kStrace, X_OK) == 0 && (draws_.Chance(0.6) || steps.empty())) {
            static const std::vector<std::pair<std::string, int>> calls = {
                {"rename,renameat,renameat2", 4}, {"unlink,unlinkat", 3}, {"openat", 80},
                {"write,pwrite64", 40},          {"fsync,fdatasync", 6}, {"ftruncate", 2}};
            const auto& [names, most] = draws_.OneOf(calls);
            plan.wrapper = KilledAtCall(names, draws_.Number(1, most));
        } else if (!steps.empty()) {
            plan.killAt = StepOf(draws_.OneOf(steps));
            if (plan.killAt.size() < 8) plan.killAt.clear();
        }
        return FromEnvironment("HOLLOWMERE_SERIES_KILLS", 1) ? plan : RunPlan{};   // the same draws without the kills
    }

    // A run as planned: 1 when it was killed; one that was not ends with status 0.
    int RunOnce(const RunPlan& plan, SeriesFigures& f) {
        ++f.runs;
        fs::remove(home_.dir / "Console.txt");   // a step the console showed before is not this run's
        const pid_t pid = SpawnUnattended(home_.Path(), WithoutLeaseRight, "", plan.wrapper);
        if (!plan.killAt.empty() && WaitForConsole(home_.Path(), plan.killAt, pid)) kill(pid, SIGKILL);
        const RunEnd end = WaitChild(pid);
        if (!plan.wrapper.empty()) kill(-pid, SIGKILL);   // anything of the group strace left
        const bool killed = !end.exited || (!plan.wrapper.empty() && end.status == 128 + SIGKILL);
        if (!killed) {
            EXPECT_EQ(end.status, 0) << Describe() << ", run " << f.runs << ": " << home_.Console();
        }
        lastConsole_ = home_.Console();
        NoteFirstFault(f.runs);
        said_ += "-- run " + std::to_string(f.runs) + " (" + plan.Describe() + ", " + end.Describe() + "), leaving" +
                 Listing() + "\n" + lastConsole_;
        return killed ? 1 : 0;
    }

    // The first run after which a kill is counted twice or on another map (what the server has written so far
    // bounds what may be counted), for the account of the runs.
    void NoteFirstFault(int run) {
        if (faultSeen_ || !stream_) return;
        const KillFigures now = CompareKills(KillsByMap(home_.Database()), stream_->Written());
        if (now.doubled == 0 && now.misplaced == 0) return;
        faultSeen_ = true;
        said_ += "-- after run " + std::to_string(run) + ", first: " + now.Describe() + "\n" + now.details;
    }

    std::string Listing() const { return FolderListing(overFtp_ ? ftp_->root() / "logs" : home_.dir / "logs"); }

    uint64_t seed_;
    Draws draws_;
    bool overFtp_, deletes_, strayDay_;
    RotationSettings rotation_;
    RobustHome home_;
    std::optional<FtpTestServer> ftp_;
    const MapStream* stream_ = nullptr;
    bool faultSeen_ = false;
    std::string lastConsole_, said_;
};

// Why a test of rotations by logrotate cannot run here ("" when it can).
std::string WhyNoRotations() {
    if (!UsesProgram()) return "the program is not built (HOLLOWMERE_UI off): the runs need it";
    if (geteuid() != 0) return "the test needs root to write the log as another user and to run logrotate";
    if (!Logrotate::Installed())
        return "logrotate is not installed (Debian package logrotate, which scripts/install-deps.sh installs)";
    return "";
}

// Random series of rotation settings, each from its own seed (the first one's seed, then one more each): every kill
// is counted once, on its own map, whatever the settings, the rotations between the runs and the runs killed.
TEST(RotationSeries, EveryKillIsCountedOnceOnItsMap) {
    if (const std::string why = WhyNoRotations(); !why.empty()) GTEST_SKIP() << why;
    const uint64_t first = FromEnvironment("HOLLOWMERE_SERIES_SEED", std::random_device()());
    const uint64_t count = FromEnvironment("HOLLOWMERE_SERIES_COUNT", 3);
    std::printf("[ series   ] HOLLOWMERE_SERIES_SEED=%llu HOLLOWMERE_SERIES_COUNT=%llu runs these series again\n",
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(count));
    int right = 0;
    for (uint64_t seed = first; seed < first + count; ++seed) {
        RotationSeries series(seed);
        SCOPED_TRACE(series.Describe() + " (HOLLOWMERE_SERIES_SEED=" + std::to_string(seed) +
                     " HOLLOWMERE_SERIES_COUNT=1 runs it again)");
        const auto started = std::chrono::steady_clock::now();
        const SeriesFigures f = series.Run();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                started);
        right += f.kills.Right();
        std::printf("[ series   ] %s: %d runs (%d killed), %d rotations (%d of an empty log): %s (%.1f s)\n",
                    series.Describe().c_str(), f.runs, f.killed, f.rotations, f.emptyRotations,
                    f.kills.Describe().c_str(), took.count() / 1000.0);
    }
    std::printf("[ series   ] %d of %llu series count every kill once on its map\n", right,
                static_cast<unsigned long long>(count));
}

// Where each map of a log ends: past its "ShutdownGame:" line and the dash line after it.
std::vector<size_t> MapEnds(const std::string& log) {
    std::vector<size_t> ends;
    for (size_t at = log.find("ShutdownGame:"); at != std::string::npos; at = log.find("ShutdownGame:", at)) {
        at = log.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
        const size_t next = log.find('\n', at);
        if (next != std::string::npos && log.substr(at, next - at).find("-----") != std::string::npos) at = next + 1;
        ends.push_back(at);
    }
    if (ends.empty() || ends.back() < log.size()) ends.push_back(log.size());
    return ends;
}

// The real log of a deathmatch server, written by a server of another user (its log opened at each map's start and
// closed after its end; in 4 KB blocks, or `wholeLines` flushed at every line) and rotated by logrotate between
// runs (copytruncate, numbered, ifempty, so also into empty pieces) with deletion on: every kill one run over the
// whole log counts is counted, each on its map. The deaths are only shown: a victim without a row of his own when a
// piece is counted (no kill yet) loses that piece's deaths, as the count of any log leaves him out.
void ReplayRealLog(bool wholeLines) {
    if (const std::string why = WhyNoRotations(); !why.empty()) GTEST_SKIP() << why;
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string real = ReadFile(SharedLog("cod2-dm-server.log"));
    RobustHome whole;
    whole.settings[{"OutputOptions", "NoHTML"}] = "1";
    whole.Write();
    WriteFile(whole.Log("games_mp.log"), real);
    const RunEnd one = RunUnattended(whole.Path());
    ASSERT_TRUE(one.exited && one.status == 0) << one.Describe() << "\n" << whole.Console();
    const KillsOnMaps wantKills = KillsByMap(whole.Database(), true),
                      wantDeaths = KillsByMap(whole.Database(), true, kDeathColumnPrefix);

    const uint64_t seed = FromEnvironment("HOLLOWMERE_REPLAY_SEED", std::random_device()());
    std::printf("[ replay   ] HOLLOWMERE_REPLAY_SEED=%llu cuts the log again as here\n",
                static_cast<unsigned long long>(seed));
    Draws draws(seed);
    RobustHome home;
    home.settings[{"OutputOptions", "NoHTML"}] = "1";
    home.settings[{"LogFile", "DelCheck"}] = "1";
    const fs::path folder = home.dir / "logs", log = folder / "games_mp.log";
    home.settings[{"LogFile", "AllLogFiles"}] = folder.string() + "/games_mp.log*;";
    home.Write();
    GiveToNobody(folder, home.dir.path());
    Logrotate logrotate(log, RotationSettings{}, home.dir.path());
    BufferedWriter server(log, wholeLines);
    std::string said;
    int runs = 0, rotations = 0, empty = 0;
    const auto run = [&] {
        const RunEnd end = WaitChild(SpawnUnattended(home.Path(), WithoutLeaseRight));
        EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << home.Console();
        said += "-- run " + std::to_string(++runs) + " (" + end.Describe() + "), leaving" + FolderListing(folder) +
                "\n" + home.Console();
    };
    const std::vector<size_t> mapEnds = MapEnds(real);
    size_t at = 0, map = 0;
    const auto write = [&](size_t bytes) {
        for (const size_t upTo = std::min(real.size(), at + bytes); at < upTo;) {
            if (at == (map == 0 ? 0 : mapEnds[map - 1])) server.Open();
            const size_t n = std::min<size_t>({4000, upTo - at, mapEnds[map] - at});
            server.Write(real.substr(at, n));
            at += n;
            if (at == mapEnds[map]) server.Close(), ++map;
        }
    };
    constexpr int kRuns = 16;
    const int step = static_cast<int>(real.size() / kRuns);
    for (int r = 0; r < kRuns; ++r) {
        const int cuts = draws.Number(0, 3);
        for (int k = 0;; ++k) {
            // Now and then only bytes that may stay in the buffer: the rotation after may make an empty piece.
            write(static_cast<size_t>(draws.Chance(0.3) ? draws.Number(0, 4000) : draws.Number(step / 4, step)));
            if (k == cuts) break;
            empty += !fs::exists(log) || fs::file_size(log) == 0;
            std::string output;
            EXPECT_TRUE(logrotate.Rotate(output)) << output;
            said += "-- rotation " + std::to_string(++rotations) + ", leaving" + FolderListing(folder) + "\n";
        }
        run();
    }
    write(real.size());
    EXPECT_TRUE(server.End());
    for (int r = 0; r < 3; ++r) run();
    const KillFigures kills = CompareKills(KillsByMap(home.Database(), true), wantKills),
                      deaths = CompareKills(KillsByMap(home.Database(), true, kDeathColumnPrefix), wantDeaths);
    std::printf("[ replay   ] %s: %d runs, %d rotations (%d of an empty log): %s; %s\n",
                wholeLines ? "whole lines" : "4 KB blocks", runs, rotations, empty, kills.Describe().c_str(),
                deaths.Describe("deaths").c_str());
    EXPECT_TRUE(kills.Right()) << kills.Describe() << "\n" << kills.details << "warnings:\n" << home.Warnings() << said;
}

TEST(RotationReplay, ARealLogRotatedBetweenRunsCountsAsOneRunOverIt) { ReplayRealLog(false); }

TEST(RotationReplay, ARealLogWrittenLineByLineAndRotatedBetweenRunsCountsAsOneRunOverIt) { ReplayRealLog(true); }

} // namespace
} // namespace hm::test
