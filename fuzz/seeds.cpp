// Writes the seed corpora of the fuzz targets: excerpts of the real server logs beside the checkout (never kept
// in the repository: the corpora are made at test time) and the program's own default files.
//   hollowmere-fuzz-seeds <corpus folder> [<folder of the shared logs>]
// Writes <corpus folder>/<target>/seed-NNN for every target.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/configlists.h"
#include "base/core.h"
#include "base/language.h"
#include "base/textutil.h"
#include "fuzz/fuzz_support.h"
#include "pages/awarddefs.h"
#include "settings/profile.h"

namespace fs = std::filesystem;
using namespace hm;

namespace {

class Corpus {
public:
    Corpus(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }
    void Add(std::string_view bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", next_++);
        if (!WriteFileAtomic(folder_ / name, bytes)) throw std::runtime_error("cannot write " + (folder_ / name).string());
    }
    int count() const { return next_; }

private:
    fs::path folder_;
    int next_ = 0;
};

std::string FileText(const fs::path& p) {
    std::string s;
    ReadFileBytes(p, s);
    return s;
}

// Pieces of a log: a few rounds from several places (each beginning at a round start, one beginning mid-line),
// the beginning of the file, and a piece cut inside a line.
std::vector<std::string> LogExcerpts(const std::string& log) {
    std::vector<std::string> r;
    if (log.empty()) return r;
    std::vector<size_t> starts;
    for (size_t p = log.find("InitGame:"); p != std::string::npos; p = log.find("InitGame:", p + 1)) {
        size_t lineStart = log.rfind('\n', p);
        starts.push_back(lineStart == std::string::npos ? 0 : lineStart + 1);
    }
    const size_t pieces = 12;
    for (size_t i = 0; i < pieces && !starts.empty(); ++i) {
        const size_t from = starts[i * starts.size() / pieces];
        r.push_back(log.substr(from, 3000 + 700 * i));
    }
    r.push_back(log.substr(0, 4000));
    r.push_back(log.substr(log.size() / 2, 2500));
    return r;
}

// A few rounds of the 11-field layout of the first game, with objective lines.
std::string FirstGameLog() {
    return "  0:00 InitGame: \\g_gametype\\sd\\gamename\\Call of Duty\\mapname\\mp_harbor\\protocol\\6\\sv_hostname\\Old\n"
           "  0:05 J;1001;3;Able\n"
           "  0:09 K;1001;allies;Able;1002;axis;Baker;kar98k_mp;120;MOD_RIFLE_BULLET;head\n"
           "  0:10 K;1002;axis;Baker;;world;;none;100000;MOD_FALLING;none\n"
           "  0:12 A;1001;allies;Able;bomb_plant\n"
           "  1:00 ShutdownGame:\n"
           "  1:01 InitGame: \\g_gametype\\ctf\\gamename\\Call of Duty\\mapname\\mp_depot\\protocol\\6\n"
           "  1:02 A;1002;axis;Baker;ctf_take\n"
           "  1:03 K;1001;allies;Able;1002;axis;Baker;mp44_mp;45;MOD_PISTOL_BULLET;left_arm_upper\n";
}

std::string DefaultProfileText(App& app) {
    LoadProfile(app, "Seed", false);
    SaveProfile(app, "Seed");
    return FileText(app.Folder("profiles") + "/Seed.ini");
}

std::string Nul() { return std::string(1, '\0'); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [<shared logs folder>]\n", argv[0]);
        return 2;
    }
    try {
        const fs::path out = fs::absolute(argv[1]);
        const fs::path logs = argc > 2 ? fs::absolute(argv[2]) : fs::path();
        test::TestApp& home = fuzz::Home();
        App& app = *home;

        // Logs: the excerpts, each read as it stands (mode byte 0) and placed across the first read (odd modes).
        Corpus rounds(out / "fuzz_logrounds");
        std::vector<std::string> excerpts{FirstGameLog()};
        if (!logs.empty() && fs::is_directory(logs))
            for (const auto& e : fs::directory_iterator(logs))
                if (e.path().extension() == ".log")
                    for (std::string& x : LogExcerpts(FileText(e.path()))) excerpts.push_back(std::move(x));
        unsigned mode = 0;
        for (const std::string& x : excerpts) {
            rounds.Add(std::string(1, '\0') + x);
            const unsigned across = 1 | (mode % 4 == 0 ? 2 : 0) | ((mode * 7 % 48) << 2);
            ++mode;
            rounds.Add(std::string(1, static_cast<char>(across)) + x);
        }
        // The same excerpts, each as a whole log for the parsing passes.
        Corpus pass(out / "fuzz_logpass");
        for (const std::string& x : excerpts) pass.Add(x);

        // The list files, each alone and the six in one input.
        Corpus lists(out / "fuzz_configlists");
        std::string six;
        for (const char* name : {kObjectivesFile, kMapsFile, kWeaponsFile, kLocationsFile, kGameTypesFile,
                                 kAdditionalSkillFile}) {
            const std::string text = FileText(ConfigFilePath(app, name));
            lists.Add(text);
            six += (six.empty() ? "" : Nul()) + text;
        }
        lists.Add(six);
        lists.Add("mp_harbor\nmp_depot\n:comment\n\nctf_take\n");

        // INI files: the default profile and the default language file, alone and with one write after them.
        const std::string profile = DefaultProfileText(app);
        LoadLanguage(app, "English");
        SaveLanguage(app, "English");
        const std::string language = FileText(app.Folder("language") + "/English.ini");
        Corpus ini(out / "fuzz_ini");
        ini.Add(profile);
        ini.Add(language.substr(0, 6000));
        ini.Add(profile + Nul() + "LogFile" + Nul() + "AllLogFiles" + Nul() + "/srv/logs/*.log;");
        ini.Add(language.substr(0, 3000) + Nul() + "General" + Nul() + "LangKill" + Nul() + " ^20Kills^5e ");
        ini.Add("; comment\r\n[A]\r\nk = v \r\n\r\n[a]\nK=w\r[B]\r\n" + Nul() + "b" + Nul() + "new" + Nul() + "x\r\ny");
        // Once found by fuzzing: a file holding only a byte-order mark (kept as a regression input).
        ini.Add("\xEF\xBB\xBF");

        // Profiles: the default one and one with every rule's edge.
        Corpus profiles(out / "fuzz_profile");
        profiles.Add(profile);
        profiles.Add("[General]\r\nDataPath=/nowhere/stats.mdb\r\n[Database]\r\noptUseTempDb=False\r\nJetVersion=5\r\n"
                     "[LogFile]\r\nLogToLocaL=-1\r\nAllLogFiles=/nowhere/*.log;/tmp/x.log;\r\nDownloadPort=99999\r\n"
                     "logpass=#4142\r\n[OutputFolder]\r\nOutStatToLocal=0\r\nRemoteOutputPath=stats\r\nUploadPort=0021x\r\n"
                     "[Filters]\r\nRanked=-3\r\nMinRoundsToRank= 12 \r\n[Scheduler]\r\nEnabled0=1\r\nMin0=5\r\n"
                     "[OutputOptions]\r\nImagePath=pics\r\nNoHTML=2\r\n");
        // Once found by fuzzing: ports with an exponent (kept as regression inputs).
        profiles.Add("[LogFile]\r\nDownloadPort=1e99\r\n[GameServer]\r\nOnlinePort=-9e99\r\n[OutputFolder]\r\nUploadPort=9e999\r\n");

        // Award files: the built-in awards, and lines with odd fields.
        Corpus awards(out / "fuzz_awards");
        std::string defaults;
        for (const std::string& line : DefaultAwardLines()) defaults += line + "\r\n";
        awards.Add(defaults);
        awards.Add("// comment\r\nTop;3.5;<b>d</b>;[Khead] + [tbjeu.frags]+[weaponused.nothing];True\r\n;;;;\r\n"
                   "x;-2;;[];0;extra\r\nNo terms;1;;;\r\n");
        // Once found by fuzzing: winner counts beyond the whole numbers (kept as regression inputs).
        awards.Add("King;5e25;best;[Skill];1\r\nLast;-1e300;worst;[frags];0\r\n");

        std::printf("seed corpora in %s: logrounds %d, configlists %d, ini %d, profile %d, awards %d\n",
                    out.string().c_str(), rounds.count(), lists.count(), ini.count(), profiles.count(),
                    awards.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollowmere-fuzz-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
