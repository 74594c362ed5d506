// A deterministic generator of game-server logs ("games_mp.log") for the benchmark, the sample job and tests.
// The same options (seed included) always give the same bytes, on every machine: the generator has its own
// random numbers and never reads the clock or the locale.
//
// A log is a run of rounds. Each round starts with a separator line and an "InitGame:" line carrying the server
// settings (backslash-separated names and values), then joins, damage and kill lines, weapon pick-ups, chat,
// objective actions and quits, and ends with the win/loss lines, "ExitLevel: executed", "ShutdownGame:" and a
// separator. Kill and damage lines come in the 13-field layout (layout 1) or the 11-field layout (layout 2,
// killer GUID in field 4), objective lines in the 6-field or the 5-field layout. Player names carry colour codes
// ("^1".."^9") and odd single-byte characters, never ";" or "\".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hm::loggen {

enum class Game { CallOfDuty, CallOfDuty2 };

struct Options {
    uint64_t seed = 1;
    // Rounds are written until the log holds at least this many bytes; the last round is always complete.
    uint64_t targetBytes = 1'000'000;
    int players = 200;       // distinct players (distinct names, also without colour codes and case)
    int maps = 12;           // distinct maps in the rotation, taken from MapPool() in order
    int gameTypes = 13;      // distinct game types, taken from GameTypePool() in order
    int weapons = 75;        // distinct weapons, taken from WeaponPool() in order
    int objectives = 25;     // distinct objectives, taken from ObjectivePool() in order
    Game game = Game::CallOfDuty2;
    int layout = 1;          // 1: 13/6 fields; 2: 11/5 fields; 0: both, alternating by round
    bool crlf = false;       // lines end with CR LF instead of LF
    int unknownWeaponPercent = 0;  // share of kills with a weapon the default weapon list does not hold
    // The day of a series of daily logs of one server: the same server settings and players as day 0, other
    // rounds (day 0 is the log of the seed alone).
    int day = 0;
    // Rounds of kill and objective lines only (no damage, pick-ups, chat, joins or win/loss lines): about 2.4x
    // the kills per MB.
    bool dense = false;
};

// What a generated log holds. Indexes [0] and [1] of the per-layout counts are layouts 1 and 2.
struct Stats {
    uint64_t bytes = 0;
    uint64_t lines = 0;
    uint64_t rounds = 0;             // "InitGame:" lines (chat never forges one at a line's event position)
    uint64_t emptyRounds = 0;        // rounds without any player
    uint64_t killLines[2] = {0, 0};
    uint64_t actionLines[2] = {0, 0};
    uint64_t damageLines = 0;
    uint64_t chatLines = 0;
    uint64_t joinLines = 0;
    uint64_t quitLines = 0;
    uint64_t unknownWeaponKills[2] = {0, 0};  // kill lines whose weapon is not in the default list
    uint64_t playersSeen = 0;                  // players with at least one line
    // Entries a parsing pass of the layout makes from this log: its kill lines with a known weapon and all its
    // action lines (every action is by "allies" or "axis", every hit location is a known one).
    uint64_t ExpectedEntries(int layout) const {
        int i = layout == 2 ? 1 : 0;
        return killLines[i] - unknownWeaponKills[i] + actionLines[i];
    }
};

// Empty when the options can be used; otherwise what is wrong with them.
std::string Validate(const Options& o);

class Generator {
public:
    explicit Generator(const Options& o);  // o must pass Validate
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Appends the next whole round to out; false (and nothing appended) once the target size is reached.
    bool NextRound(std::string& out);
    const Stats& stats() const;

private:
    struct Impl;
    Impl* impl_;
};

// The whole log in memory (small logs: tests, fixtures).
std::string GenerateLog(const Options& o, Stats* stats = nullptr);
// Writes the log to a file ("-": standard output) in large blocks. False with a message on failure.
bool WriteLog(const Options& o, const std::string& path, Stats* stats, std::string* error);

// The name pools the options count from. Known names (those of the default configuration files) come first,
// then names the default files do not hold.
const std::vector<std::string>& MapPool();
const std::vector<std::string>& GameTypePool();
const std::vector<std::string>& WeaponPool();      // known weapons only, as written in logs (some in capitals)
const std::vector<std::string>& ObjectivePool();
const std::vector<std::string>& UnknownWeaponPool();

// "100M", "1G", "250K", "12345": bytes, K, M and G being powers of 1000 (as in MB/s); "Ki", "Mi" and "Gi" are
// powers of 1024. False for anything else.
bool ParseSize(const std::string& text, uint64_t& bytes);

// The generator's command-line options, shared by the commands: argv[i] is looked at (with argv[i + 1] as its
// value). Returns how many arguments the option took (0: not a generator option; then error stays empty), or -1
// with a message in error when its value is bad.
int ApplyOption(Options& o, int argc, char** argv, int i, std::string& error);
// Walks a command line: the generator's options go into o, every other argument to `other`, which returns how
// many arguments it took from index i (0: an unknown argument). False with a message on a bad or unknown one.
bool ParseCommandLine(Options& o, int argc, char** argv, const std::function<int(int i)>& other,
                      std::string& error);
// The help text of those options, one line each.
const char* OptionsHelp();

} // namespace hm::loggen
