// A game server's log rotated by the real logrotate between unattended runs of the program (`/a`), as admins run
// it: the server a process of another user that writes through a 4 KB buffer (so a rotation often cuts inside a
// line) or flushes its log at every line, every map with a killer of its own, so that a kill lost, counted twice
// or counted on another map shows. Seeded random series draw the rotation settings (ifempty or notifempty,
// numbered or dated pieces, olddir, compress with and without delaycompress, copytruncate or create, all pieces
// kept or only 0-2 of them, 0-4 rotations between runs), the writer, server restarts (time stamps from 0:00 again),
// one server or two whose logs have the same name in two folders, deletion on or off, the logs local or over FTP,
// and runs killed at random. Where a rotation removed bytes before a run read them, or a run said it could not tell
// a piece to one of two servers, the kills of their maps may be missing, but none is counted twice or on another
// map. A replay of a real server's log, rotated between runs with
// deletion on, written in 4 KB blocks or line by line, counts every kill one run over the whole log counts, each on
// its map.
//
// HOLLOWMERE_SERIES_SEED (the first series' seed) and HOLLOWMERE_SERIES_COUNT (how many series) run series again
// or more of them (scripts/rotation-series.sh sums many), HOLLOWMERE_SERIES_KILLS=0 the same series without their
// kills; HOLLOWMERE_REPLAY_SEED the replay's cuts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "base/unpack.h"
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
// name ("mp_r<n>"; a second server's "KillerB<n>" on "mp_s<n>"), a say line of random length here and there so that
// the buffer's blocks end anywhere in a line. The server opens its log by name at each map's start and closes it
// after the map's end; a server that restarts begins its time stamps again at 0:00. It keeps the bytes it wrote
// (its stream) and where each map begins in them.
class MapStream {
public:
    MapStream(BufferedWriter& server, Draws& draws, double restarts = 0, const std::string& name = "")
        : server_(server), draws_(draws), restarts_(restarts), name_(name) {}

    // A whole map of `kills` kills (noted as written), as the server writes it.
    std::string MapText(int kills) {
        const int n = ++maps_;
        const std::string map = (name_.empty() ? "mp_r" : "mp_s") + std::to_string(100 + n),
                          killer = "Killer" + name_ + std::to_string(n),
                          guid = std::to_string((name_.empty() ? 5000 : 7000) + n);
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
                if (maps_ > 0 && restarts_ > 0 && draws_.Chance(restarts_)) seconds_ = 0;   // the server restarted
                BeginMap(MapText(draws_.Number(4, 60)));
            }
            const size_t n = std::min<size_t>({static_cast<size_t>(bytes), 4000, text_.size() - at_});
            Send(text_.substr(at_, n));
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
        BeginMap(MapText(0));
        Send(text_);
        EndOfMap();
    }
    bool BetweenMaps() const { return text_.empty(); }
    const KillsOnMaps& Written() const { return written_; }
    // All it wrote, in order, and the killer of the map each byte of it belongs to.
    const std::string& Sent() const { return sent_; }
    std::string KillerAt(size_t byte) const {
        auto it = std::upper_bound(mapStarts_.begin(), mapStarts_.end(), std::make_pair(byte, std::string("\xff")));
        return it == mapStarts_.begin() ? std::string() : std::prev(it)->second;
    }

private:
    void BeginMap(std::string text) {
        text_ = std::move(text);
        mapStarts_.emplace_back(sent_.size(), "Killer" + name_ + std::to_string(maps_));
        server_.Open();
    }
    void Send(const std::string& text) {
        server_.Write(text);
        sent_ += text;
    }
    void EndOfMap() {
        server_.Close();
        text_.clear();
        at_ = 0;
    }
    BufferedWriter& server_;
    Draws& draws_;
    double restarts_;
    std::string name_;
    std::string text_, sent_;
    size_t at_ = 0;
    int seconds_ = 0, maps_ = 0;
    KillsOnMaps written_;
    std::vector<std::pair<size_t, std::string>> mapStarts_;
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

// The text of a log or of a rotated piece (a compressed one unpacked); nullopt when it cannot be read.
std::optional<std::string> TextOfPiece(const fs::path& file, const fs::path& temp) {
    if (!IsGzipFile(file.string())) return ReadFile(file);
    std::string error;
    if (!UnpackGzipFile(file.string(), temp.string(), {}, error)) return std::nullopt;
    return ReadFile(temp);
}

// What became of the bytes a server wrote: the pieces its rotations made (each a range of its stream), the bytes
// a run that ran through found in its files, and the bytes a rotation removed before any such run found them (more
// rotations between two runs than the rotation keeps). The pieces are known again by their text, wherever the
// rotation moved them and whether or not it compressed them.
class StreamBytes {
public:
    StreamBytes(const MapStream& stream, const fs::path& log, const fs::path& work)
        : stream_(stream), log_(log), temp_(work / "unpacked.tmp") {}

    void BeforeRotation() {
        before_ = Present();
        live_ = LiveRange();
    }
    // After a rotation: its new piece; the pieces there before (or the new one) that are gone were removed by it.
    // A piece removed that no run saw as a file breaks the order a run could see, even where its bytes were read
    // as the log before the rotation copied it: the map the piece after it begins inside may lose its kills.
    void AfterRotation() {
        if (live_.second > live_.first) pieces_.push_back(live_);
        before_.resize(pieces_.size(), true);
        seen_.resize(pieces_.size(), false);
        const std::vector<bool> after = Present();
        for (size_t i = 0; i < pieces_.size(); ++i) {
            if (!before_[i] || after[i]) continue;
            Mark(removed_, pieces_[i], &read_);
            if (!seen_[i]) Mark(removed_, {pieces_[i].second, pieces_[i].second + 1}, &read_);
        }
    }
    void BeforeRun() {
        run_ = Present(&runFiles_);
        runLive_ = LiveRange();
    }
    // After a run: what it found is read when it ran through. Where the program cannot tell the order, the kills
    // of a map may be missing (said), as for bytes removed unread, but none is counted twice or on another map:
    // - a piece the run said it could not tell to one server (two servers' logs of one name, its folder reached by
    //   both) was counted on its own; it lies between its own server's pieces and the other server's, as far as the
    //   program can tell, so from then on (`untoldSeen`) a log said to begin inside a map whose start is in no log
    //   counted before it may lose that map's kills too;
    // - with deletion on, the pieces an earlier run read are gone when a run finds new ones: whether the rotation
    //   removed one between cannot be told (unless the listing holds fewer pieces than it was once seen to keep),
    //   so the map the oldest new piece begins inside may lose its kills.
    void AfterRun(bool ranThrough, const std::string& console, bool untoldSeen, bool deletes) {
        seen_.resize(pieces_.size(), false);
        if (deletes) {
            std::optional<size_t> oldest;
            for (size_t i = 0; i < run_.size(); ++i)
                if (run_[i] && !seen_[i] && (!oldest || pieces_[i].first < pieces_[*oldest].first)) oldest = i;
            if (oldest) Mark(removed_, {pieces_[*oldest].first, pieces_[*oldest].first + 1}, &read_);
        }
        const std::string top = log_.parent_path().parent_path().string() + "/";
        for (const std::string& line : Split(console, "\n")) {
            if (line.find(" lies in more than one folder") != std::string::npos) {
                for (size_t i = 0; i < run_.size(); ++i)
                    if (run_[i] && line.find(runFiles_[i].string().substr(top.size() - 1) + " ") != std::string::npos)
                        Mark(removed_, pieces_[i], &read_);   // the piece named: "/b/old/games_mp.log.1"
            }
            if (!untoldSeen || line.find(" begins inside a map whose start is in no log") == std::string::npos)
                continue;
            const auto named = [&](const fs::path& file) {
                const std::string name = file.filename().string();
                return line.starts_with("The log " + name + " ") ||
                       line.find("/" + name + " begins") != std::string::npos;
            };
            for (size_t i = 0; i < run_.size(); ++i)
                if (run_[i] && named(runFiles_[i])) Mark(removed_, {pieces_[i].first, pieces_[i].first + 1}, &read_);
            if (named(log_) && runLive_.second > runLive_.first)
                Mark(removed_, {runLive_.first, runLive_.first + 1}, &read_);
        }
        if (!ranThrough) return;
        seen_.resize(pieces_.size(), false);
        for (size_t i = 0; i < run_.size(); ++i)
            if (run_[i]) Mark(read_, pieces_[i]), seen_[i] = true;
        Mark(read_, runLive_);
    }
    // The killers of the maps a rotation removed bytes of before any run read them, and how many bytes.
    std::set<std::string> KillersRemoved() const {
        std::set<std::string> killers;
        for (size_t b = 0; b < removed_.size(); ++b)
            if (removed_[b]) killers.insert(stream_.KillerAt(b));
        return killers;
    }
    size_t BytesRemoved() const { return static_cast<size_t>(std::count(removed_.begin(), removed_.end(), true)); }

private:
    using Range = std::pair<size_t, size_t>;
    // Where the live log's bytes lie in the stream: they end where the server's writes have reached its files, within
    // a buffer (4 KB) of the end of what it was given. (A log the program moved aside while the server held it goes
    // on in the moved file; the server's next map then makes the log anew.)
    Range LiveRange() const {
        const std::string text = fs::exists(log_) ? ReadFile(log_) : std::string();
        const std::string& sent = stream_.Sent();
        for (size_t end = sent.size(); end >= text.size() && end + 4096 >= sent.size(); --end) {
            if (sent.compare(end - text.size(), text.size(), text) == 0) return {end - text.size(), end};
            if (end == 0) break;
        }
        ADD_FAILURE() << log_ << " holds bytes its server did not write last: " << text.size() << " bytes";
        return {sent.size(), sent.size()};
    }
    // Marks a range (those of its bytes `unless` has not marked).
    static void Mark(std::vector<bool>& bytes, Range r, const std::vector<bool>* unless = nullptr) {
        if (bytes.size() < r.second) bytes.resize(r.second, false);
        for (size_t b = r.first; b < r.second; ++b)
            if (!unless || b >= unless->size() || !(*unless)[b]) bytes[b] = true;
    }
    // Which pieces are in the log's folder (or in old/ in it) now (and where: `files`).
    std::vector<bool> Present(std::vector<fs::path>* files = nullptr) const {
        std::vector<bool> found(pieces_.size(), false);
        if (files) files->assign(pieces_.size(), {});
        std::error_code ec;
        for (const fs::path& folder : {log_.parent_path(), log_.parent_path() / "old"})
            for (const auto& e : fs::directory_iterator(folder, ec)) {
                if (!e.is_regular_file() || e.path() == log_ ||
                    !e.path().filename().string().starts_with(log_.filename().string()))
                    continue;
                const std::optional<std::string> text = TextOfPiece(e.path(), temp_);
                for (size_t i = 0; text && i < pieces_.size(); ++i)
                    if (!found[i] && pieces_[i].second - pieces_[i].first == text->size() &&
                        stream_.Sent().compare(pieces_[i].first, text->size(), *text) == 0) {
                        found[i] = true;
                        if (files) (*files)[i] = e.path();
                        break;
                    }
            }
        return found;
    }

    const MapStream& stream_;
    fs::path log_, temp_;
    std::vector<Range> pieces_;
    std::vector<fs::path> runFiles_;
    Range live_, runLive_;
    std::vector<bool> before_, run_, read_, removed_, seen_;
};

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
    KillFigures kills;             // of the maps whose bytes were all there to be read
    KillFigures removed;           // of the maps a rotation removed bytes of before a run read them
    size_t bytesRemoved = 0;
    // Every kill once on its map; of a map whose bytes a rotation removed unread, none twice or on another map.
    bool Right() const { return kills.Right() && removed.doubled == 0 && removed.misplaced == 0; }
    std::string Describe() const {
        std::string s = KillFigures{kills.written + removed.written, kills.lost, kills.doubled + removed.doubled,
                                    kills.misplaced + removed.misplaced, {}}
                            .Describe();
        if (bytesRemoved > 0)
            s += "; removed unread or told to no server: " + std::to_string(bytesRemoved) + " bytes, " +
                 std::to_string(removed.lost) +
                 " of " + std::to_string(removed.written) + " kills of their maps not counted";
        return s;
    }
};

// The kills of the maps a rotation removed bytes of (`removed`: their killers) apart from the others.
std::pair<KillsOnMaps, KillsOnMaps> SplitByKiller(const KillsOnMaps& kills, const std::set<std::string>& removed) {
    std::pair<KillsOnMaps, KillsOnMaps> r;
    for (const auto& [killer, maps] : kills) (removed.count(killer) ? r.second : r.first)[killer] = maps;
    return r;
}

// A game server of a series: its log folder, its writer (another user), its maps, the rotation of its log and what
// became of its bytes.
struct SeriesServer {
    SeriesServer(const fs::path& folder, const RotationSettings& rotation, bool wholeLines, Draws& draws,
                 double restarts, const std::string& name, const fs::path& work)
        : folder(folder), log(folder / "games_mp.log"), writer(log, wholeLines), stream(writer, draws, restarts, name),
          logrotate(log, rotation, (fs::create_directories(work), work)), bytes(stream, log, work) {}
    fs::path folder, log;
    BufferedWriter writer;
    MapStream stream;
    Logrotate logrotate;
    StreamBytes bytes;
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
        wholeLines_ = draws_.Chance(0.4);
        restarts_ = draws_.Chance(0.35) ? 0.25 : 0;
        // With no numbered piece kept, a day's log beside the log is its dated piece to anyone who lists the folder.
        if (draws_.Chance(0.3)) rotation_.keep = draws_.Number(strayDay_ ? 1 : 0, 2);
        // With rotate 0 logrotate removes the piece, then fails to compress it ("unable to open ... for
        // compression"): nothing is kept to compress.
        if (rotation_.keep == 0) rotation_.compress = rotation_.delaycompress = false;
        serverCount_ = draws_.Chance(0.25) ? 2 : 1;
    }

    std::string Describe() const {
        return "seed " + std::to_string(seed_) + ": " + (overFtp_ ? "over FTP, " : "local, ") +
               rotation_.Describe() + (deletes_ ? ", deletion on" : ", deletion off") +
               (strayDay_ ? ", a stray day's log" : "") + (wholeLines_ ? ", whole lines" : ", 4 KB blocks") +
               (restarts_ > 0 ? ", restarts" : "") + (serverCount_ > 1 ? ", two servers" : "");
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
        MakeServers();
        const auto rotate = [&](SeriesServer& s) {
            if (!rotation_.copytruncate) s.stream.FinishMap();   // a renamed log is the server's until its map ends
            f.emptyRotations += !fs::exists(s.log) || fs::file_size(s.log) == 0;
            s.bytes.BeforeRotation();
            std::string output;
            const bool rotated = s.logrotate.Rotate(output);
            EXPECT_TRUE(rotated) << output;
            s.bytes.AfterRotation();
            ++f.rotations;
            f.failedRotations += !rotated;
            said_ += "-- rotation " + std::to_string(f.rotations) + " of " + s.log.string() + ", leaving" +
                     Listing() + "\n";
        };
        const int runs = draws_.Number(5, 9);
        for (int r = 0; r < runs; ++r) {
            for (auto& s : servers_)
                for (int k = 0, rotations = draws_.Number(0, rotation_.keep < 1000 ? 4 : 3);; ++k) {
                    s->stream.Write(draws_.Chance(0.5) ? draws_.Number(0, 3000) : draws_.Number(0, 9000));
                    if (k == rotations) break;
                    rotate(*s);
                }
            f.killed += RunOnce(PlanRun(), f);
        }
        for (auto& s : servers_) s->stream.LastMap();
        for (int r = 0; r < 3; ++r) f.killed += RunOnce({}, f);
        for (auto& s : servers_) EXPECT_TRUE(s->writer.End());
        EXPECT_EQ(IntegrityOf(home_.Database()), "ok");
        Check(f);
        return f;
    }

private:
    // The servers' folders (/srv/a, /srv/b style for two servers whose logs have one name) and the profile's
    // entries for them.
    void MakeServers() {
        const fs::path top = overFtp_ ? ftp_->root() : home_.dir.path();
        std::string entries;
        for (int i = 0; i < serverCount_; ++i) {
            const std::string sub = serverCount_ == 1 ? "logs" : std::string("srv/") + "ab"[i];
            const fs::path folder = top / sub;
            GiveToNobody(folder, home_.dir.path());
            if (rotation_.olddir) GiveToNobody(folder / "old", home_.dir.path());
            const std::string shown = overFtp_ ? "/" + sub : folder.string();
            entries += shown + "/games_mp.log*;" + (rotation_.olddir ? shown + "/old/games_mp.log*;" : "");
            servers_.push_back(std::make_unique<SeriesServer>(folder, rotation_, wholeLines_, draws_, restarts_,
                                                              i == 0 ? "" : "B",
                                                              home_.dir / ("rotation-" + std::to_string(i))));
        }
        if (overFtp_)
            home_.ReadLogsOverFtp(*ftp_, entries.substr(0, entries.size() - 1));
        else
            home_.settings[{"LogFile", "AllLogFiles"}] = entries;
        home_.Write();
        if (strayDay_) {   // an old day's log kept by hand beside the numbered pieces
            const fs::path stray = servers_[0]->folder / "games_mp.log.20261216";
            WriteFile(stray, servers_[0]->stream.MapText(draws_.Number(4, 30)));
            EXPECT_EQ(chown(stray.c_str(), OtherUsersProcess::kNobody, OtherUsersProcess::kNobody), 0);
        }
    }

    // Every kill counted once on its map; where a rotation removed bytes before a run read them, the kills of
    // their maps may be missing, but none is counted twice or on another map.
    void Check(SeriesFigures& f) {
        KillsOnMaps written;
        std::set<std::string> removed;
        for (auto& s : servers_) {
            for (const auto& [killer, maps] : s->stream.Written()) written[killer] = maps;
            const std::set<std::string> k = s->bytes.KillersRemoved();
            removed.insert(k.begin(), k.end());
            f.bytesRemoved += s->bytes.BytesRemoved();
        }
        const auto [got, gotRemoved] = SplitByKiller(KillsByMap(home_.Database()), removed);
        const auto [want, wantRemoved] = SplitByKiller(written, removed);
        f.kills = CompareKills(got, want);
        f.removed = CompareKills(gotRemoved, wantRemoved);
        EXPECT_TRUE(f.Right()) << Describe() << ": " << f.Describe() << "\n"
                               << f.kills.details << f.removed.details << "warnings:\n"
                               << home_.Warnings() << "\nthe runs:\n"
                               << said_;
    }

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
        for (auto& s : servers_) s->bytes.BeforeRun();
        const pid_t pid = SpawnUnattended(home_.Path(), WithoutLeaseRight, "", plan.wrapper);
        if (!plan.killAt.empty() && WaitForConsole(home_.Path(), plan.killAt, pid)) kill(pid, SIGKILL);
        const RunEnd end = WaitChild(pid);
        if (!plan.wrapper.empty()) kill(-pid, SIGKILL);   // anything of the group strace left
        const bool killed = !end.exited || (!plan.wrapper.empty() && end.status == 128 + SIGKILL);
        if (!killed) {
            EXPECT_EQ(end.status, 0) << Describe() << ", run " << f.runs << ": " << home_.Console();
        }
        const std::string console = home_.Console();
        untoldSeen_ = untoldSeen_ || console.find(" lies in more than one folder") != std::string::npos;
        for (auto& s : servers_) s->bytes.AfterRun(!killed, console, untoldSeen_, deletes_);
        lastConsole_ = home_.Console();
        NoteFirstFault(f.runs);
        said_ += "-- run " + std::to_string(f.runs) + " (" + plan.Describe() + ", " + end.Describe() + "), leaving" +
                 Listing() + "\n" + lastConsole_;
        return killed ? 1 : 0;
    }

    // The first run after which a kill is counted twice or on another map (what the servers have written so far
    // bounds what may be counted), for the account of the runs.
    void NoteFirstFault(int run) {
        if (faultSeen_) return;
        KillsOnMaps written;
        for (auto& s : servers_)
            for (const auto& [killer, maps] : s->stream.Written()) written[killer] = maps;
        const KillFigures now = CompareKills(KillsByMap(home_.Database()), written);
        if (now.doubled == 0 && now.misplaced == 0) return;
        faultSeen_ = true;
        said_ += "-- after run " + std::to_string(run) + ", first: " + now.Describe() + "\n" + now.details;
    }

    std::string Listing() const {
        std::string r;
        for (const auto& s : servers_) r += (servers_.size() > 1 ? " " + s->folder.string() + ":" : "") +
                                            FolderListing(s->folder);
        return r;
    }

    uint64_t seed_;
    Draws draws_;
    bool overFtp_, deletes_, strayDay_, wholeLines_, untoldSeen_ = false;
    double restarts_;
    int serverCount_ = 1;
    RotationSettings rotation_;
    RobustHome home_;
    std::optional<FtpTestServer> ftp_;
    std::vector<std::unique_ptr<SeriesServer>> servers_;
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
        right += f.Right();
        std::printf("[ series   ] %s: %d runs (%d killed), %d rotations (%d of an empty log): %s (%.1f s)\n",
                    series.Describe().c_str(), f.runs, f.killed, f.rotations, f.emptyRotations,
                    f.Describe().c_str(), took.count() / 1000.0);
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

// The files of a folder (its hidden ones too) and their bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path());
    return files;
}

// The kills of the lines a run said it did not count, by map (lower case; a player may have been counted under
// another name than the line gives): a piece that begins inside a
// map whose start is in no log known to come right before it, counted from its first "InitGame:". Where the program
// cannot tell the order (with deletion on, a rotated piece deleted while the log itself was still empty, then a
// rotation: whether the rotation removed pieces since cannot be told), that loss is said, and allowed. `files`: the
// folder's files before the run; `real`: the log they were cut from.
std::map<std::string, long long> KillsSaidNotCounted(const std::string& console,
                                                     const std::map<std::string, std::string>& files,
                                                     const std::string& real) {
    std::map<std::string, long long> said;
    for (const std::string& line : Split(console, "\n")) {
        const size_t begins = line.find(" begins inside a map whose start is in no log");
        if (!line.starts_with("The log ") || begins == std::string::npos) continue;
        const auto file = files.find(line.substr(8, begins - 8));
        if (file == files.end()) {
            ADD_FAILURE() << "a line names no file of the folder: " << line;
            continue;
        }
        const size_t start = file->second.find("InitGame:");
        const std::string& text = file->second;
        const std::string before = text.substr(0, start == std::string::npos ? start : text.rfind('\n', start) + 1);
        const size_t at = before.empty() ? std::string::npos : real.find(before);
        if (at == std::string::npos) continue;
        const size_t init = real.rfind("InitGame:", at), name = real.find("\\mapname\\", init);
        const std::string map = init == std::string::npos || name == std::string::npos
                                    ? std::string()
                                    : real.substr(name + 9, real.find_first_of("\\\n", name + 9) - name - 9);
        // From the start of the line the piece begins inside: its first bytes were in the piece before it.
        const size_t from = at == 0 || real[at - 1] == '\n' ? at : real.rfind('\n', at) + 1;
        for (const std::string& l : Split(real.substr(from, at + before.size() - from), "\n")) {
            const size_t k = l.find(" K;");
            const std::vector<std::string> f =
                k == std::string::npos ? std::vector<std::string>() : Split(l.substr(k + 1), ";");
            if (f.size() < 9 || f[8].empty()) continue;
            std::string where = map;
            std::transform(where.begin(), where.end(), where.begin(), [](unsigned char c) { return std::tolower(c); });
            ++said[where];
        }
    }
    return said;
}

// The real log of a deathmatch server, written by a server of another user (its log opened at each map's start and
// closed after its end; in 4 KB blocks, or `wholeLines` flushed at every line) and rotated by logrotate between
// runs (copytruncate, numbered, ifempty, so also into empty pieces) with deletion on: every kill one run over the
// whole log counts is counted, each on its map, but for the lines a run said it did not count (KillsSaidNotCounted).
// The deaths are only shown: a victim without a row of his own when a piece is counted (no kill yet) loses that
// piece's deaths, as the count of any log leaves him out.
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
    std::map<std::string, long long> notCounted;   // the kills of lines said not to be counted, by map
    int runs = 0, rotations = 0, empty = 0;
    const auto run = [&] {
        const std::map<std::string, std::string> files = FilesOf(folder);
        const RunEnd end = WaitChild(SpawnUnattended(home.Path(), WithoutLeaseRight));
        EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << home.Console();
        for (const auto& [map, kills] : KillsSaidNotCounted(home.Console(), files, real)) notCounted[map] += kills;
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
    const KillsOnMaps gotKills = KillsByMap(home.Database(), true);
    const KillFigures kills = CompareKills(gotKills, wantKills),
                      deaths = CompareKills(KillsByMap(home.Database(), true, kDeathColumnPrefix), wantDeaths);
    std::printf("[ replay   ] %s: %d runs, %d rotations (%d of an empty log): %s; %s\n",
                wholeLines ? "whole lines" : "4 KB blocks", runs, rotations, empty, kills.Describe().c_str(),
                deaths.Describe("deaths").c_str());
    // Each player's kills on each map: never more than one run over the whole log counts (none twice, none on
    // another map); on each map, fewer only by the kills of lines said not to be counted.
    std::string wrong;
    std::map<std::string, long long> lostOnMap;
    for (const auto& [player, maps] : wantKills)
        for (const auto& [map, want] : maps) {
            const long long got =
                gotKills.count(player) && gotKills.at(player).count(map) ? gotKills.at(player).at(map) : 0;
            if (got > want)
                wrong += "  " + player + ": " + map + " " + std::to_string(got) + " (want " + std::to_string(want) +
                         ")\n";
            lostOnMap[map] += std::max(0LL, want - got);
        }
    for (const auto& [map, lost] : lostOnMap)
        if (lost > (notCounted.count(map) ? notCounted.at(map) : 0))
            wrong += "  " + map + ": " + std::to_string(lost) + " kills lost, " +
                     std::to_string(notCounted.count(map) ? notCounted.at(map) : 0) + " said not counted\n";
    for (const auto& [player, maps] : gotKills)
        for (const auto& [map, got] : maps)
            if (!wantKills.count(player) || !wantKills.at(player).count(map))
                wrong += "  " + player + ": " + map + " " + std::to_string(got) + " (want 0)\n";
    EXPECT_TRUE(wrong.empty()) << kills.Describe() << "\n" << wrong << "warnings:\n" << home.Warnings() << said;
}

TEST(RotationReplay, ARealLogRotatedBetweenRunsCountsAsOneRunOverIt) { ReplayRealLog(false); }

TEST(RotationReplay, ARealLogWrittenLineByLineAndRotatedBetweenRunsCountsAsOneRunOverIt) { ReplayRealLog(true); }

} // namespace
} // namespace hm::test
