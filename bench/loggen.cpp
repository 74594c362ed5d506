// The synthetic log generator: players, server settings and rounds built from one seeded random stream.
#include "bench/loggen.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace hm::loggen {

namespace {

// ---- random numbers: our own, so that the bytes never depend on the standard library ----

class Rng {
public:
    // Fills the four state words from one seed: each step adds a fixed odd constant to the seed
    // and scrambles the sum with shifts and multiplies, so nearby seeds such as 1 and 2 start from
    // unrelated states. The same seed always yields the same stream, which is what makes equal
    // options give equal bytes.
    explicit Rng(uint64_t seed) {
        for (auto& w : s_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            w = z ^ (z >> 31);
        }
    }
    // The output is computed from s_[1] before the state moves on, then the four words are mixed
    // into each other. Every draw in the generator comes through here, so adding, removing or
    // reordering any call changes all later output for a given seed.
    uint64_t Next() {  // xoshiro256**
        uint64_t r = Rotl(s_[1] * 5, 7) * 9;
        uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 45);
        return r;
    }
    // 0 to n - 1 (n >= 1).
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
    // Inclusive on both ends. Below takes the top 32 bits of a draw, multiplies them by n and
    // keeps the high 32 bits of the product, so Between(16, 32) asks Below(17) and yields 16 to
    // 32. hi must not be below lo.
    int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
    // Odds per thousand: Chance(250) is true when Below(1000) lands on 0 to 249, about one draw in
    // four. Chance(0) is never true and Chance(1000) is always true.
    bool Chance(int perThousand) { return Below(1000) < static_cast<uint32_t>(perThousand); }
    // 0 to n - 1, low values more likely (regular players, favourite weapons).
    uint32_t Skewed(uint32_t n) {
        // u is uniform in [0, 1): the top 53 bits divided by 2^53. Squaring it piles results
        // toward 0. For n = 75, every u below 0.5 gives u*u below 0.25 and so an index of at most
        // 18, which puts half of all picks in the first quarter. The clamp below keeps a result
        // rounded up to exactly n inside the range.
        double u = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
        auto i = static_cast<uint32_t>(u * u * n);
        return i < n ? i : n - 1;
    }
    // A uniform choice of one element of a fixed-size array; N comes from the array type, so the
    // index stays in bounds.
    template <class T, size_t N>
    const T& Pick(const T (&a)[N]) { return a[Below(N)]; }

private:
    // k must lie between 1 and 63 for both shifts to be defined; the class only passes 7 and 45.
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

// to_chars writes no terminating zero, so the text is taken as the range up to r.ptr. Twenty-four
// bytes hold any long long with its sign.
void AppendNumber(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// ---- the name pools ----

enum class WeaponKind { Rifle, Sniper, Smg, MachineGun, Pistol, Shotgun, Grenade, Satchel, Rocket, Artillery, Flame,
                        Vehicle, Binoculars, Smoke };

// A weapon's name as the log shows it, with the kind that decides its damage, its means of death
// and whether it counts as splash.
struct WeaponInfo {
    const char* name;
    WeaponKind kind;
};

// Every weapon of the default weapon list, the most common first, as the game writes them.
const WeaponInfo kWeapons[] = {
    {"kar98k_mp", WeaponKind::Rifle},          {"m1garand_mp", WeaponKind::Rifle},
    {"thompson_mp", WeaponKind::Smg},          {"mp40_mp", WeaponKind::Smg},
    {"mp44_mp", WeaponKind::MachineGun},       {"bar_mp", WeaponKind::MachineGun},
    {"frag_grenade_german_mp", WeaponKind::Grenade}, {"frag_grenade_american_mp", WeaponKind::Grenade},
    {"springfield_mp", WeaponKind::Sniper},    {"kar98k_sniper_mp", WeaponKind::Sniper},
    {"ppsh_mp", WeaponKind::Smg},              {"mosin_nagant_mp", WeaponKind::Rifle},
    {"PPS42_mp", WeaponKind::Smg},             {"greasegun_mp", WeaponKind::Smg},
    {"m1carbine_mp", WeaponKind::Rifle},       {"g43_mp", WeaponKind::Rifle},
    {"svt40_mp", WeaponKind::Rifle},           {"bren_mp", WeaponKind::MachineGun},
    {"sten_mp", WeaponKind::Smg},              {"enfield_mp", WeaponKind::Rifle},
    {"mosin_nagant_sniper_mp", WeaponKind::Sniper}, {"enfield_scope_mp", WeaponKind::Sniper},
    {"shotgun_mp", WeaponKind::Shotgun},       {"colt_mp", WeaponKind::Pistol},
    {"luger_mp", WeaponKind::Pistol},          {"webley_mp", WeaponKind::Pistol},
    {"tt30_mp", WeaponKind::Pistol},           {"frag_grenade_british_mp", WeaponKind::Grenade},
    {"frag_grenade_russian_mp", WeaponKind::Grenade}, {"stielhandgranate_mp", WeaponKind::Grenade},
    {"fraggrenade_mp", WeaponKind::Grenade},   {"mk1britishfrag_mp", WeaponKind::Grenade},
    {"rgd-33russianfrag_mp", WeaponKind::Grenade}, {"gewehr43_mp", WeaponKind::Rifle},
    {"mg42_bipod_stand_mp", WeaponKind::MachineGun}, {"mg42_bipod_duck_mp", WeaponKind::MachineGun},
    {"mg42_bipod_prone_mp", WeaponKind::MachineGun}, {"30cal_stand_mp", WeaponKind::MachineGun},
    {"dp28_mp", WeaponKind::MachineGun},       {"mg34_mp", WeaponKind::MachineGun},
    {"mg_sg43_stand_mp", WeaponKind::MachineGun}, {"m1919a6klart", WeaponKind::MachineGun},
    {"mg50cal_tripod_stand_mp", WeaponKind::MachineGun}, {"mp44_semi_mp", WeaponKind::MachineGun},
    {"bar_slow_mp", WeaponKind::MachineGun},   {"ppsh_semi_mp", WeaponKind::Smg},
    {"thompson_semi_mp", WeaponKind::Smg},     {"tt33_mp", WeaponKind::Pistol},
    {"satchelcharge_mp", WeaponKind::Satchel}, {"bazooka_mp", WeaponKind::Rocket},
    {"panzerfaust_mp", WeaponKind::Rocket},    {"panzerschreck_mp", WeaponKind::Rocket},
    {"flamethrower_mp", WeaponKind::Flame},    {"binoculars_mp", WeaponKind::Binoculars},
    {"flashgrenade_mp", WeaponKind::Smoke},    {"smokegrenade_mp", WeaponKind::Smoke},
    {"binoculars_artillery_mp", WeaponKind::Artillery}, {"PTRS41_Antitank_Rifle_mp", WeaponKind::Sniper},
    {"fg42_mp", WeaponKind::MachineGun},       {"fg42_semi_mp", WeaponKind::Rifle},
    {"mg30Cal_mp", WeaponKind::MachineGun},    {"sten_silenced_mp", WeaponKind::Smg},
    {"mg34_tank_mp", WeaponKind::Vehicle},     {"30cal_tank_mp", WeaponKind::Vehicle},
    {"50cal_tank_mp", WeaponKind::Vehicle},    {"mg42_tank_mp", WeaponKind::Vehicle},
    {"sg43_tank_mp", WeaponKind::Vehicle},     {"sg43_turret_mp", WeaponKind::Vehicle},
    {"sherman_turret_mp", WeaponKind::Vehicle}, {"su152_turret_mp", WeaponKind::Vehicle},
    {"elefant_turret_mp", WeaponKind::Vehicle}, {"flak88_turret_mp", WeaponKind::Vehicle},
    {"panzerIV_turret_mp", WeaponKind::Vehicle}, {"mg42_turret_mp", WeaponKind::Vehicle},
    {"t34_turret_mp", WeaponKind::Vehicle},
};
// Upper bound for the weapons option in Validate. The generator takes the first o.weapons entries,
// so raising the count adds the rarer weapons.
constexpr int kWeaponCount = static_cast<int>(std::size(kWeapons));

// Names put in place of the real weapon on some kill lines when unknownWeaponPercent is above
// zero; the damage lines of the same fight keep the real name.
const char* const kUnknownWeapons[] = {"deserteagle_mp", "m4_silenced_mp", "knife_mp", "raygun_mp"};

// Maps of both games first, then custom maps (one written with capitals, some with odd characters).
const char* const kMaps[] = {
    "mp_carentan", "mp_toujane", "mp_harbor", "mp_burgundy", "mp_brecourt", "mp_dawnville", "mp_matmata",
    "mp_railyard", "mp_leningrad", "mp_downtown", "mp_farmhouse", "mp_trainstation", "mp_breakout", "mp_decoy",
    "mp_pavlov", "mp_depot", "mp_hurtgen", "mp_powcamp", "mp_rocket", "mp_ship", "mp_chateau", "mp_rhine",
    "mp_hollow_keep", "MP_Saltmarsh", "mp_ice-dam_v2", "mp_fort (final)", "mp_d+day"};

// The default game types first, then three the default list does not hold.
const char* const kGameTypes[] = {"dm", "tdm", "sd", "hq", "ctf", "dom", "bas", "re", "bel", "ret",
                                  "mc_dm", "ftag", "cnq"};

// The default objectives first, then four the default list does not hold ("ctf_take" among them).
const char* const kObjectives[] = {
    "bomb_plant", "bomb_defuse", "radio_capture", "radio_destroy", "ctf_pickup", "ctf_captured", "ctf_returned",
    "ctf_assist", "ctf_defended", "ctf_stole", "ctf_score", "dom_captured", "bas_attacked", "bas_breached",
    "bas_defend", "bas_defused", "bas_destroyed", "bas_planted", "re_pickup", "bel_alive_tick", "cnq_objective",
    "ctf_take", "re_capture", "ftag_thaw", "dom_defended"};

// The objectives each game type's players achieve.
struct GameTypeObjectives {
    // Matched as plain text against the chosen game type names in the Impl constructor.
    const char* gameType;
    // Filtered there against the first o.objectives entries of kObjectives, so a lower objective
    // count can leave a game type with none.
    std::vector<const char*> objectives;
};
// Game types absent here (dm, tdm, mc_dm) get an empty list, and Round then writes no objective
// lines for them. re and ret share re_pickup.
const GameTypeObjectives kObjectivesByType[] = {
    {"sd", {"bomb_plant", "bomb_defuse"}},
    {"hq", {"radio_capture", "radio_destroy"}},
    {"ctf", {"ctf_pickup", "ctf_captured", "ctf_returned", "ctf_assist", "ctf_defended", "ctf_stole", "ctf_score",
             "ctf_take"}},
    {"dom", {"dom_captured", "dom_defended"}},
    {"bas", {"bas_attacked", "bas_breached", "bas_defend", "bas_defused", "bas_destroyed", "bas_planted"}},
    {"re", {"re_pickup", "re_capture"}},
    {"ret", {"re_pickup"}},
    {"bel", {"bel_alive_tick"}},
    {"cnq", {"cnq_objective"}},
    {"ftag", {"ftag_thaw"}},
};

// Hit locations as the game writes them, with their weights.
struct LocationInfo {
    const char* name;
    // Relative weight: Location returns a name with the odds weight over the sum of all weights,
    // which is 99 for this table, so head comes out about one hit in ten.
    int weight;
};
const LocationInfo kLocations[] = {
    {"torso_upper", 24}, {"torso_lower", 14}, {"head", 10},         {"neck", 3},         {"helmet", 2},
    {"left_arm_upper", 5}, {"right_arm_upper", 5}, {"left_arm_lower", 4}, {"right_arm_lower", 4},
    {"left_hand", 2},    {"right_hand", 2},   {"left_leg_upper", 6}, {"right_leg_upper", 6},
    {"left_leg_lower", 4}, {"right_leg_lower", 4}, {"left_foot", 2},  {"right_foot", 2}};

// Pieces for generated names. Each starts with a lower-case letter, which MakeName relies on when
// it capitalises the first piece.
const char* const kSyllables[] = {"ka", "vor", "mi", "zed", "ra", "tor", "lin", "ux", "ol", "ben", "dra", "gu",
                                  "sha", "per", "kin", "ty", "mo", "ri", "ax", "el", "no", "vik", "sam", "ja",
                                  "li", "ro", "zor", "fen", "gar", "hu", "qi", "bo"};
// Whole stock names; some hold spaces and some are all lower case.
const char* const kWords[] = {"Sniper", "Ghost", "Panzer", "Rookie", "Medic", "Wolf", "Tiger", "Hawk", "Viper",
                              "Shadow", "Soldier", "Killer", "Camper", "Noob", "Sarge", "Major", "Doc", "Fritz",
                              "Ivan", "Tommy", "Private", "Bullet", "Storm", "Frost", "Reaper", "Unknown Soldier",
                              "kung foo man", "Mr. Nobody"};
// Clan tags put before some names, full of punctuation and brackets; one ends in a space.
const char* const kTags[] = {"[HM]", "=KGB=", "{TT}", "|AoD|", "-=", "xX", "<DK>", "(SAS)", "~SW~", "*ACE*",
                             "[B&B]", "'TNT'", "\"Q\"", "#1 ", "@", "%RS%", "!BOOM!", "+UK+", "<<", "$"};
// Single bytes of the Windows-1252 page above 127 (accented letters, signs) as names carry them.
const unsigned char kOddBytes[] = {0xE9, 0xF6, 0xFC, 0xDF, 0xF1, 0xD8, 0xA9, 0xAE, 0xB1, 0xAB, 0xBB, 0x86,
                                   0x99, 0xA5, 0xBF, 0xA1, 0xC0, 0xE6, 0xF8, 0xE5, 0x80, 0x8A, 0x9C, 0xB5};

// Several texts hold the ';' field separator or look like the start of another kind of line, so a
// reader cannot split chat lines just by counting separators.
const char* const kChat[] = {
    "gg", "lol", "nice shot ;)", "wtf?!", "where is the bomb", "n1 <3", "rush B!!!", "brb", "camping again & again",
    "100% lag", "noob", "thx", "gl hf", "who's admin?", "\"quotes\" & <tags>", "K;lol", "A;B;C", "ne rabotaet flag)))",
    "\xE9\xE9\xE9 \xA9", "^1red ^7text", "type InitGame: in the console lol", "ok;ok;ok", "rofl", "sniper on roof"};

// One is picked per generator and written into every InitGame line. The names carry ^ colour
// codes, an ampersand, angle brackets and quotes.
const char* const kHostnames[] = {"^1Hollow^7mere ^3Public", "^2[B&B] ^7Bunker & Bullets", "Ye Olde <Server> #2",
                                  "^5Frost^7'n'^5Fire ^7Hardcore", "CoD2", "^7MM^1|^7Rifles Only"};

// In these game types kill lines carry no team names, team kills and objectives are never chosen,
// and WinLoss names a single winner by kills.
bool IsDeathmatch(const std::string& gameType) { return gameType == "dm" || gameType == "mc_dm"; }

// A name as the statistics tell players apart: colour codes removed, lower case (ASCII; higher bytes kept).
std::string NameKey(const std::string& name) {
    // Example: "^1Ka^7Vor" becomes "kavor". A caret counts as a colour code only before a digit,
    // so a trailing caret or "^x" stays. Bytes above 127 fail the A to Z test and pass through
    // unchanged.
    std::string k;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '^' && i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9') {
            ++i;
            continue;
        }
        char c = name[i];
        k += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return k;
}

template <class T, size_t N>
std::vector<std::string> ToStrings(const T (&a)[N]) {
    // Copies a C string array into owned strings for the pool accessors below.
    std::vector<std::string> v;
    for (const auto& e : a) v.emplace_back(e);
    return v;
}

} // namespace

// ---- the generator ----

struct Generator::Impl {
    // A generated person, fixed for the life of the generator. Because players are made before the
    // day reseed, they are the same on every day of one seed.
    struct Player {
        std::string name;
        // Either a number, "0", or a copy of an earlier player's GUID.
        std::string guid;
        int weapon;  // favourite weapon, index into the chosen weapons
    };
    // One place on the server in the round being written; player indexes players.
    struct Slot {
        int player;
        int num;      // client number on the server
        int team;     // 0 allies, 1 axis (team games)
        // Kills this slot scored against others in the current round. WinLoss uses them to choose
        // the deathmatch winner, and Churn resets them when a new player takes the slot.
        int kills;
    };

    // Held by value, so the caller's options may change after construction without effect.
    Options o;
    Rng rng;
    // Counters returned by stats(). bytes also decides when NextRound stops.
    Stats st;
    std::vector<Player> players;
    // One flag per player, set the first time the player appears in any line, so st.playersSeen
    // counts distinct players.
    std::vector<char> seen;
    // The first o.weapons entries of kWeapons; Player::weapon indexes this vector, not the table.
    std::vector<const WeaponInfo*> weapons;
    std::vector<std::string> maps, gameTypes;
    // Kept at the same positions as gameTypes, because Round uses one index for both.
    std::vector<std::vector<const char*>> objectivesOf;  // per chosen game type
    // serverExtras stays empty unless MakeServer chose the extra key pairs.
    std::string hostname, serverExtras;
    // Both defaults are replaced by MakeServer before any line is written.
    int maxClients = 20;
    int friendlyFire = 0;
    long long clock = 0;  // seconds since the server started
    int nextNewcomer = 0; // players from here on have not been on the server yet
    // Counts finished rounds; it alternates the layouts when o.layout is 0.
    uint64_t roundIndex = 0;
    // The sum of the kLocations weights, set in the constructor before any call to Location.
    int locationTotal = 0;
    // The line end appended by End, chosen once from o.crlf.
    const char* eol = "\n";

    // The round being written.
    std::string* out = nullptr;
    // Players on the server now; a slot's num and team stay fixed while Churn swaps the player in
    // it.
    std::vector<Slot> roster;
    // Player indices present in roster, so NewPlayer never seats the same player twice.
    std::unordered_set<int> inRoster;
    // 1 or 2 for the current round. It decides whether Person writes a client number and which
    // stats slot counts kill and action lines.
    int layout = 1;
    bool deathmatch = false;
    std::string gameType;

    // The counts in o index the static pools directly, so they must lie in the ranges Validate
    // checks. The order of random draws matters: the server settings first, then the players, all
    // from o.seed.
    explicit Impl(const Options& opt) : o(opt), rng(opt.seed) {
        eol = o.crlf ? "\r\n" : "\n";
        for (int i = 0; i < o.weapons; ++i) weapons.push_back(&kWeapons[i]);
        for (int i = 0; i < o.maps; ++i) maps.emplace_back(kMaps[i]);
        // Only the first o.objectives names are allowed. For example, 21 stops just before
        // "ctf_take", so ctf loses that objective and ftag, whose only objective is left out, gets
        // an empty list.
        std::unordered_set<std::string> chosenObjectives(kObjectives, kObjectives + o.objectives);
        for (int i = 0; i < o.gameTypes; ++i) {
            gameTypes.emplace_back(kGameTypes[i]);
            objectivesOf.emplace_back();
            for (const auto& g : kObjectivesByType)
                if (gameTypes.back() == g.gameType)
                    for (const char* ob : g.objectives)
                        if (chosenObjectives.count(ob)) objectivesOf.back().push_back(ob);
        }
        // 99 for the table as given.
        for (const auto& l : kLocations) locationTotal += l.weight;
        MakeServer();
        MakePlayers();
        // Reseeding after set-up keeps the server and players identical for every day of one seed,
        // while each day's rounds come from their own stream. Day 0 goes on with the set-up
        // stream.
        if (o.day > 0) rng = Rng(o.seed ^ (static_cast<uint64_t>(o.day) * 0xD1B54A32D192ED03ull));
    }

    // ---- set-up ----

    void MakeServer() {
        // These settings hold for the whole log: a hostname, 16 to 32 client slots, friendly fire
        // off or on, and on half the servers extra key pairs that InitGame writes right after
        // "InitGame: ".
        hostname = rng.Pick(kHostnames);
        maxClients = rng.Between(16, 32);
        friendlyFire = rng.Below(2);
        if (rng.Chance(500)) {
            serverExtras = "\\.URL\\http://hollowmere.example.org/stats\\.iRC\\#hollowmere\\_Admin\\^1Sarge ^7O'Neil"
                           "\\_Email\\admin@hollowmere.example.org\\_Location\\Nantes, France"
                           "\\_Website\\http://hollowmere.example.org";
        }
    }

    // Builds a name in stages with odds per thousand. A quarter of names get a tag, half of those
    // coloured. 45% get a colour code. The body is high bytes, a stock word or one to four
    // syllables. Then an odd byte, a number up to 999 or a trailing caret may follow, and the
    // result is cut to 31 bytes.
    std::string MakeName() {
        std::string n;
        if (rng.Chance(250)) {
            // '1' + Below(9) gives the codes ^1 to ^9; ^0 is never written.
            if (rng.Chance(500)) n += '^', n += static_cast<char>('1' + rng.Below(9));
            n += rng.Pick(kTags);
        }
        bool colours = rng.Chance(450);
        if (colours) n += '^', n += static_cast<char>('1' + rng.Below(9));
        // Each branch makes its own draw, so a stock word comes out in 35% of the remaining 92% of
        // names.
        if (rng.Chance(80)) {  // a name in a non-Latin page: only high bytes
            int len = rng.Between(3, 9);
            // Bytes 0xC0 to 0xFF.
            for (int i = 0; i < len; ++i) n += static_cast<char>(0xC0 + rng.Below(64));
        } else if (rng.Chance(350)) {
            n += rng.Pick(kWords);
        } else {
            int parts = rng.Between(1, 4);
            for (int i = 0; i < parts; ++i) {
                std::string s = rng.Pick(kSyllables);
                // Capitalises only the first syllable.
                if (i == 0) s[0] = static_cast<char>(s[0] - 'a' + 'A');
                n += s;
                // Mid-name colour changes appear only in names that already started with a colour.
                if (colours && rng.Chance(300)) n += '^', n += static_cast<char>('1' + rng.Below(9));
            }
        }
        if (rng.Chance(150)) n += static_cast<char>(rng.Pick(kOddBytes));
        if (rng.Chance(200)) AppendNumber(n, rng.Below(1000));
        if (rng.Chance(20)) n += '^';  // a stray caret at the end
        // The cut can split a word and leave a trailing space, which the next line drops. It can
        // also split a colour code and leave a lone caret at the end.
        if (n.size() > 31) n.resize(31);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        return n;
    }

    // Gives every player a distinct NameKey, a GUID and a favourite weapon, and sizes seen. All
    // draws come from the set-up stream.
    void MakePlayers() {
        std::unordered_set<std::string> keys;
        players.reserve(o.players);
        seen.assign(o.players, 0);
        for (int i = 0; i < o.players; ++i) {
            Player p;
            p.name = MakeName();
            std::string key = NameKey(p.name);
            // Every player must be told apart from the others, also without colour codes and case.
            for (int suffix = 2; key.empty() || key == "_" || keys.count(key); ++suffix) {
                p.name = p.name.substr(0, 25);
                while (!p.name.empty() && p.name.back() == '^') p.name.pop_back();
                p.name += '.';
                AppendNumber(p.name, suffix);
                key = NameKey(p.name);
            }
            keys.insert(key);
            // About 2% of players after the first reuse an earlier GUID, so one GUID shows up
            // under two names.
            if (i > 0 && rng.Chance(20)) {
                p.guid = players[rng.Below(i)].guid;  // the same player under another name
            } else if (rng.Chance(300)) {
                p.guid = "0";  // no key checked by the server
            } else {
                p.guid.clear();
                // The product is reduced modulo 8900000 before the additions, so values run from
                // 100000 to 9000005. Example: player 1 gets 100000 + 7919 + 0..6, that is 107919
                // to 107925.
                AppendNumber(p.guid, 100000 + static_cast<long long>(i) * 7919 % 8900000 + rng.Below(7));
            }
            // Skewed favours the front of the weapon list, where the more common weapons stand.
            p.weapon = static_cast<int>(rng.Skewed(static_cast<uint32_t>(weapons.size())));
            players.push_back(std::move(p));
        }
    }

    // ---- line writing ----

    void Stamp() {
        // Writes the minutes right-aligned to three places, a colon and two-digit seconds. Clock
        // 125 gives "  2:05 " and clock 6005 gives "100:05 ".
        long long m = clock / 60, s = clock % 60;
        std::string& w = *out;
        if (m < 100) w += ' ';
        if (m < 10) w += ' ';
        AppendNumber(w, m);
        w += ':';
        w += static_cast<char>('0' + s / 10);
        w += static_cast<char>('0' + s % 10);
        w += ' ';
    }
    // st.lines counts every line ending, separators and InitGame lines included.
    void End() {
        *out += eol;
        ++st.lines;
    }
    void Line(const char* text) {
        Stamp();
        *out += text;
        End();
    }
    void Separator() { Line("------------------------------------------------------------"); }
    // Each field starts with the ';' separator, so the kind of line written before the first field
    // carries none.
    void Field(const std::string& s) { *out += ';', *out += s; }
    void Field(const char* s) { *out += ';', *out += s; }
    void Field(long long v) { *out += ';', AppendNumber(*out, v); }

    // Team 0 is allies; any other value is axis.
    const char* TeamName(const Slot& s) const { return s.team == 0 ? "allies" : "axis"; }
    const Player& P(const Slot& s) const { return players[s.player]; }
    void Seen(const Slot& s) {
        if (!seen[s.player]) seen[s.player] = 1, ++st.playersSeen;
    }

    // Who was hit: GUID, client number (layout 1 only), team, name.
    void Person(const Slot& s, const char* team) {
        // Writes the victim and killer parts of K and D lines and the actor of A lines: four
        // fields in layout 1, three in layout 2.
        Field(P(s).guid);
        if (layout == 1) Field(s.num);
        Field(team);
        Field(P(s).name);
    }
    // Placeholder for a killer that is no player: empty GUID and name, and client number -1 in
    // layout 1.
    void World(const char* team) {
        Field("");
        if (layout == 1) Field(-1);
        Field(team);
        Field("");
    }

    // A kill ("K") or damage ("D") line. killer == nullptr: the world (a fall, a trigger).
    void Hit(char kind, const Slot& victim, const Slot* killer, const char* weapon, int damage, const char* mod,
             const char* location) {
        // Dense logs drop damage lines but keep kill lines, so a dense log of the same size holds
        // more kills.
        if (kind == 'D' && o.dense) return;
        Stamp();
        *out += kind;
        // In deathmatch, kill lines leave both team fields empty, but damage lines name the teams
        // in every game type.
        bool teamFields = !deathmatch || kind == 'D';
        const char* vteam = teamFields ? TeamName(victim) : "";
        Person(victim, vteam);
        if (killer) Person(*killer, teamFields ? TeamName(*killer) : "");
        else World(deathmatch ? "" : "world");
        Field(weapon);
        Field(damage);
        Field(mod);
        Field(location);
        End();
        Seen(victim);
        if (killer) Seen(*killer);
        // Counts are kept per layout: index 0 for 13-field kill and 6-field action lines, index 1
        // for 11-field and 5-field lines.
        if (kind == 'K') ++st.killLines[layout - 1];
        else ++st.damageLines;
    }

    // Objective lines are written in dense logs too.
    void Action(const Slot& s, const char* objective) {
        Stamp();
        *out += 'A';
        Person(s, TeamName(s));
        Field(objective);
        End();
        Seen(s);
        ++st.actionLines[layout - 1];
    }

    // "J", "Q": GUID, client number, name.
    void Presence(char kind, const Slot& s) {
        // Join and quit lines carry the client number in both layouts, and no team.
        if (o.dense) return;
        Stamp();
        *out += kind;
        Field(P(s).guid);
        Field(s.num);
        Field(P(s).name);
        End();
        Seen(s);
        if (kind == 'J') ++st.joinLines;
        else ++st.quitLines;
    }

    void Chat(const Slot& s) {
        if (o.dense) return;
        Stamp();
        *out += rng.Chance(300) && !deathmatch ? "sayteam" : "say";
        Field(P(s).guid);
        Field(s.num);
        Field(P(s).name);
        *out += ';';
        // Call of Duty 2 chat text starts with one extra control byte, 0x15, right after the
        // separator.
        if (o.game == Game::CallOfDuty2) *out += '\x15';
        *out += rng.Pick(kChat);
        End();
        Seen(s);
        ++st.chatLines;
    }

    void WeaponPickup(const Slot& s) {
        if (o.dense) return;
        Stamp();
        *out += "Weapon";
        Field(P(s).guid);
        Field(s.num);
        Field(P(s).name);
        // The picked-up weapon is uniform over the chosen weapons, unlike the favourite used in
        // fights.
        Field(weapons[rng.Below(static_cast<uint32_t>(weapons.size()))]->name);
        End();
        Seen(s);
    }

    // ---- round events ----

    const char* Location() {
        // A weighted pick. r = 40 passes torso_upper (24, leaving 16) and torso_lower (14, leaving
        // 2) and lands on head. r is always below the total, so the final return is not reached
        // with this table.
        int r = static_cast<int>(rng.Below(static_cast<uint32_t>(locationTotal)));
        for (const auto& l : kLocations) {
            if (r < l.weight) return l.name;
            r -= l.weight;
        }
        return "torso_upper";
    }

    // All other kinds fall to 110. Rifle 90 gives damage lines of 45 to 134 and kills of 90 to
    // 179.
    static int BaseDamage(WeaponKind k) {
        switch (k) {
        case WeaponKind::Rifle: return 90;
        case WeaponKind::Sniper: return 135;
        case WeaponKind::Smg: return 30;
        case WeaponKind::MachineGun: return 45;
        case WeaponKind::Pistol: return 35;
        case WeaponKind::Shotgun: return 60;
        default: return 110;
        }
    }

    // SMG, pistol and shotgun fall to the pistol-bullet default.
    static const char* BulletMod(WeaponKind k) {
        switch (k) {
        case WeaponKind::Rifle:
        case WeaponKind::Sniper:
        case WeaponKind::MachineGun: return "MOD_RIFLE_BULLET";
        case WeaponKind::Grenade:
        case WeaponKind::Satchel:
        case WeaponKind::Smoke: return "MOD_GRENADE_SPLASH";
        case WeaponKind::Rocket: return "MOD_PROJECTILE_SPLASH";
        case WeaponKind::Artillery: return "MOD_ARTILLERY_SPLASH";
        case WeaponKind::Flame: return "MOD_FLAME";
        case WeaponKind::Vehicle: return "MOD_EXPLOSIVE";
        case WeaponKind::Binoculars: return "MOD_MELEE_BINOCULARS";
        default: return "MOD_PISTOL_BULLET";
        }
    }

    // Tries up to eight random slots. In deathmatch any other slot will do; otherwise the team
    // must differ (enemy) or match (team kill). If all tries fail it returns -1. In a two-player
    // team round there is no teammate, so team kills never happen there.
    int PickVictim(int attacker, bool enemy) {
        for (int tries = 0; tries < 8; ++tries) {
            int v = static_cast<int>(rng.Below(static_cast<uint32_t>(roster.size())));
            if (v == attacker) continue;
            if (deathmatch || (roster[v].team != roster[attacker].team) == enemy) return v;
        }
        return -1;
    }

    // Some damage, then (mostly) the kill.
    void Engagement(bool teamKill) {
        // The attacker is uniform over the roster. With no victim found nothing is written and no
        // time passes.
        int a = static_cast<int>(rng.Below(static_cast<uint32_t>(roster.size())));
        int v = PickVictim(a, !teamKill);
        if (v < 0) return;
        const Player& pa = P(roster[a]);
        // 65% of fights use the attacker's favourite weapon; the rest use any chosen weapon.
        const WeaponInfo* w = rng.Chance(650) ? weapons[pa.weapon]
                                              : weapons[rng.Below(static_cast<uint32_t>(weapons.size()))];
        const char* weapon = w->name;
        // Drawn only when the option is set, so a percentage of 0 leaves the random stream as it
        // is without the option. A 5% setting becomes Chance(50).
        bool unknown = o.unknownWeaponPercent > 0 && rng.Chance(o.unknownWeaponPercent * 10);
        int base = BaseDamage(w->kind);
        const char* bullet = BulletMod(w->kind);
        // These kinds do area damage: no damage lines before the kill, and the location "none".
        bool splash = w->kind == WeaponKind::Grenade || w->kind == WeaponKind::Satchel ||
                      w->kind == WeaponKind::Smoke || w->kind == WeaponKind::Rocket ||
                      w->kind == WeaponKind::Artillery || w->kind == WeaponKind::Vehicle;
        // Up to three damage lines, each moving the clock by 0 or 1 second.
        int hits = splash ? 0 : rng.Between(0, 3);
        for (int i = 0; i < hits; ++i) {
            clock += rng.Below(2);
            Hit('D', roster[v], &roster[a], weapon, base / 2 + static_cast<int>(rng.Below(base)), bullet, Location());
        }
        // A quarter of fights end after the damage lines with no kill. The substitution, the
        // unknown-weapon count and the kill count are then skipped.
        if (rng.Chance(250)) return;  // got away
        clock += rng.Below(2);
        const char* location = splash ? "none" : Location();
        const char* mod = bullet;
        int damage = base + static_cast<int>(rng.Below(base));
        // A head hit triples the base damage (rifle 270) and replaces the means of death;
        // binoculars keep their melee means. Otherwise 3% of non-splash kills become a blow of
        // 135.
        if (!splash && std::strcmp(location, "head") == 0 && w->kind != WeaponKind::Binoculars) {
            mod = "MOD_HEAD_SHOT";
            damage = base * 3;
        } else if (!splash && rng.Chance(30)) {
            mod = "MOD_MELEE";  // a blow with the butt of the gun
            damage = 135;
        }
        // Damage and means of death were already chosen from the real weapon, so an unknown name
        // can appear with MOD_HEAD_SHOT or rifle damage.
        if (unknown) {
            weapon = kUnknownWeapons[rng.Below(std::size(kUnknownWeapons))];
            ++st.unknownWeaponKills[layout - 1];
        }
        Hit('K', roster[v], &roster[a], weapon, damage, mod, location);
        // Only kills of other players count here; lone deaths add nothing.
        ++roster[a].kills;
    }

    // A death without an enemy: a fall, a trigger, one's own grenade, a suicide.
    void LoneDeath() {
        // Four equally likely cases. In the last two the victim is also the killer, so the line
        // names the same player twice.
        int v = static_cast<int>(rng.Below(static_cast<uint32_t>(roster.size())));
        switch (rng.Below(4)) {
        case 0: Hit('K', roster[v], nullptr, "none", rng.Between(20, 200), "MOD_FALLING", "none"); break;
        case 1: Hit('K', roster[v], nullptr, "none", 100000, "MOD_TRIGGER_HURT", "none"); break;
        case 2: {
            const char* grenade = "frag_grenade_german_mp";
            // Takes the last grenade among the chosen weapons, or "frag_grenade_german_mp" when
            // the list has none (with weapons set to 6 only guns are chosen).
            for (const WeaponInfo* w : weapons)
                if (w->kind == WeaponKind::Grenade) grenade = w->name;
            Hit('K', roster[v], &roster[v], grenade, rng.Between(100, 250), "MOD_GRENADE_SPLASH", "none");
            break;
        }
        default: Hit('K', roster[v], &roster[v], "none", 100000, "MOD_SUICIDE", "none"); break;
        }
    }

    // One player leaves and another one comes in on the same client number.
    void Churn() {
        // When every player is already on the server NewPlayer could find nobody, so no one
        // changes. The new player keeps the slot's client number and team.
        if (static_cast<int>(inRoster.size()) >= o.players) return;
        int i = static_cast<int>(rng.Below(static_cast<uint32_t>(roster.size())));
        Presence('Q', roster[i]);
        inRoster.erase(roster[i].player);
        roster[i].player = NewPlayer();
        roster[i].kills = 0;
        clock += rng.Below(20);
        Presence('J', roster[i]);
    }

    // A player who is not on the server: half the time, while there are any, one never seen before (a server
    // keeps drawing newcomers), otherwise mostly one of the regulars.
    int NewPlayer() {
        // Newcomers are taken in index order. A newcomer index may already be seated if the loop
        // below picked it earlier; then this loop moves on to the next.
        while (nextNewcomer < o.players && rng.Chance(500)) {
            int p = nextNewcomer++;
            if (inRoster.insert(p).second) return p;
        }
        for (;;) {
            // Skewed favours low indices, the regulars, and 30% of tries are replaced by a uniform
            // pick. The loop ends only because callers make sure someone is off the server.
            int p = static_cast<int>(rng.Skewed(static_cast<uint32_t>(o.players)));
            if (rng.Chance(300)) p = static_cast<int>(rng.Below(static_cast<uint32_t>(o.players)));
            if (inRoster.insert(p).second) return p;
        }
    }

    // Writes the settings line as backslash-separated key and value pairs, switching a few keys
    // and values between the two games. type is the text as written, possibly in capitals. Every
    // InitGame counts one round, empty ones included.
    void InitGame(const std::string& map, const std::string& type) {
        Stamp();
        std::string& w = *out;
        w += "InitGame: ";
        w += serverExtras;
        bool cod2 = o.game == Game::CallOfDuty2;
        if (cod2) w += "\\g_antilag\\1";
        w += "\\g_gametype\\";
        w += type;
        w += cod2 ? "\\gamename\\Call of Duty 2" : "\\gamename\\Call of Duty";
        w += "\\mapname\\";
        w += map;
        w += cod2 ? "\\protocol\\118" : "\\protocol\\6";
        w += "\\scr_friendlyfire\\";
        AppendNumber(w, friendlyFire);
        w += "\\scr_killcam\\1";
        w += cod2 ? "\\shortversion\\1.3" : "\\shortversion\\1.5";
        w += "\\sv_allowAnonymous\\0\\sv_floodProtect\\1\\sv_hostname\\";
        w += hostname;
        w += "\\sv_maxclients\\";
        AppendNumber(w, maxClients);
        w += "\\sv_maxPing\\0\\sv_maxRate\\0\\sv_minPing\\0\\sv_privateClients\\0\\sv_punkbuster\\0\\sv_pure\\1";
        if (cod2) w += "\\sv_voice\\1";
        End();
        ++st.rounds;
    }

    // In deathmatch the W line names the player with most kills (the earliest slot on a tie) and
    // the L line everyone else; "W;" followed by Field leaves an empty field where team games put
    // the team name. In team games a random team wins, and each line holds the team name and its
    // members' GUIDs and names.
    void WinLoss() {
        if (roster.empty() || o.dense) return;
        if (deathmatch) {
            size_t best = 0;
            for (size_t i = 1; i < roster.size(); ++i)
                if (roster[i].kills > roster[best].kills) best = i;
            Stamp();
            *out += "W;";
            Field(P(roster[best]).guid);
            Field(P(roster[best]).name);
            End();
            Stamp();
            *out += "L;";
            for (size_t i = 0; i < roster.size(); ++i)
                if (i != best) Field(P(roster[i]).guid), Field(P(roster[i]).name);
            End();
            return;
        }
        int winner = static_cast<int>(rng.Below(2));
        for (int pass = 0; pass < 2; ++pass) {
            int team = pass == 0 ? winner : 1 - winner;
            Stamp();
            *out += pass == 0 ? "W;" : "L;";
            *out += team == 0 ? "allies" : "axis";
            for (const Slot& s : roster)
                if (s.team == team) Field(P(s).guid), Field(P(s).name);
            End();
        }
    }

    void Round(std::string& w) {
        out = &w;
        // Layout 0 alternates: round 0 uses layout 1, round 1 layout 2, and so on.
        layout = o.layout == 0 ? static_cast<int>(roundIndex % 2) + 1 : o.layout;
        // Half the rounds choose among the first three game types (dm, tdm and sd), so these
        // dominate. typeIndex is kept because objectivesOf is indexed by it.
        size_t typeIndex = rng.Chance(500) ? rng.Below(static_cast<uint32_t>(std::min<size_t>(3, gameTypes.size())))
                                           : rng.Below(static_cast<uint32_t>(gameTypes.size()));
        gameType = gameTypes[typeIndex];
        deathmatch = IsDeathmatch(gameType);
        std::string map = maps[rng.Below(static_cast<uint32_t>(maps.size()))];
        std::string typeText = gameType;
        // Only the written text changes; deathmatch and the objectives use the lower-case name.
        if (rng.Chance(15))  // now and then a server writes its game type in capitals
            for (char& c : typeText) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        // After more than 900 minutes the clock returns to 0 before the round's first line. This
        // keeps minutes below 1000, within the three places Stamp pads to.
        if (clock > 900 * 60) clock = 0;  // the server restarts

        Separator();
        InitGame(map, typeText);
        long long start = clock;
        roster.clear();
        inRoster.clear();
        // 5% of rounds have no players: only the clock moves, by 1 to 30 minutes, and no W or L
        // lines are written.
        bool empty = rng.Chance(50);
        if (empty) {
            ++st.emptyRounds;
            clock += rng.Between(60, 1800);
        } else {
            // Between 2 and min(players, maxClients) players join; Validate's minimum of two
            // players keeps this range valid. Slots get client numbers from 0 up and alternate
            // teams, so both teams have players.
            int most = std::min(o.players, maxClients);
            int count = std::min(most, rng.Between(2, std::max(2, most)));
            for (int i = 0; i < count; ++i) {
                Slot s{NewPlayer(), i, i % 2, 0};
                roster.push_back(s);
                clock += rng.Below(3);
                Presence('J', roster.back());
            }
            const std::vector<const char*>& objectives = objectivesOf[typeIndex];
            // The round lasts 5 to 30 minutes counted from InitGame, and the joins already use
            // part of that time.
            long long end = start + rng.Between(300, 1800);
            while (clock < end) {
                clock += rng.Below(5);
                // Shares per thousand: 500 fights, 15 possible team kills (only with friendly fire
                // in team games, otherwise an ordinary fight), 45 lone deaths, 80 pick-ups, 80
                // chats, 50 objectives and 10 churns. The rest only advance the clock. When no
                // objective is possible, its share falls through to Churn.
                uint32_t r = rng.Below(1000);
                if (r < 500) Engagement(false);
                else if (r < 515) Engagement(!deathmatch && friendlyFire);
                else if (r < 560) LoneDeath();
                else if (r < 640) WeaponPickup(roster[rng.Below(static_cast<uint32_t>(roster.size()))]);
                else if (r < 720) Chat(roster[rng.Below(static_cast<uint32_t>(roster.size()))]);
                else if (r < 770 && !deathmatch && !objectives.empty())
                    Action(roster[rng.Below(static_cast<uint32_t>(roster.size()))],
                           objectives[rng.Below(static_cast<uint32_t>(objectives.size()))]);
                else if (r < 780) Churn();
            }
            WinLoss();
        }
        // 10% of rounds end without an ExitLevel line. ShutdownGame and the closing separator are
        // always written, dense or not.
        if (!rng.Chance(100)) Line("ExitLevel: executed");
        Line("ShutdownGame:");
        Separator();
        ++roundIndex;
        // out points into the caller's string only while Round runs.
        out = nullptr;
    }
};

// Impl holds all generator state; the destructor deletes it.
Generator::Generator(const Options& o) : impl_(new Impl(o)) {}
Generator::~Generator() { delete impl_; }

bool Generator::NextRound(std::string& out) {
    // Checked before each round, so the log ends at the first round boundary at or past
    // targetBytes and can overshoot by one round. A target of 0 writes nothing.
    if (impl_->st.bytes >= impl_->o.targetBytes) return false;
    size_t before = out.size();
    impl_->Round(out);
    // Counts only what this round added, so out may already hold text.
    impl_->st.bytes += out.size() - before;
    return true;
}

const Stats& Generator::stats() const { return impl_->st; }

// ---- checks, whole logs, pools ----

std::string Validate(const Options& o) {
    // Returns an empty string for a value in range, otherwise a message naming the option.
    auto range = [](const char* what, int v, int lo, int hi) -> std::string {
        if (v >= lo && v <= hi) return "";
        return std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi);
    };
    // All checks run, but only the first failure in this order is reported. Seed, day and size are
    // not checked.
    for (const std::string& e :
         {range("players", o.players, 2, 10'000'000), range("maps", o.maps, 1, static_cast<int>(std::size(kMaps))),
          range("game types", o.gameTypes, 1, static_cast<int>(std::size(kGameTypes))),
          range("weapons", o.weapons, 1, kWeaponCount),
          range("objectives", o.objectives, 0, static_cast<int>(std::size(kObjectives))),
          range("layout", o.layout, 0, 2), range("unknown weapon percent", o.unknownWeaponPercent, 0, 100)})
        if (!e.empty()) return e;
    return "";
}

// Expects options that passed Validate. It reserves 64 KiB past the target because the last round
// runs past it.
std::string GenerateLog(const Options& o, Stats* stats) {
    Generator g(o);
    std::string text;
    text.reserve(o.targetBytes + 64 * 1024);
    while (g.NextRound(text)) {
    }
    if (stats) *stats = g.stats();
    return text;
}

bool WriteLog(const Options& o, const std::string& path, Stats* stats, std::string* error) {
    std::string bad = Validate(o);
    if (!bad.empty()) {
        if (error) *error = bad;
        return false;
    }
    bool toStdout = path == "-";
    // "-" means standard output, which is flushed but not closed. Files open in binary mode, so
    // line ends are written as generated.
    FILE* f = toStdout ? stdout : std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    Generator g(o);
    std::string block;
    // Rounds collect in an 8 MiB block written by one fwrite. The extra 1 MiB of reserve takes the
    // round that crosses the threshold.
    constexpr size_t kBlock = 8u << 20;
    block.reserve(kBlock + (1u << 20));
    bool ok = true;
    for (bool more = true; more && ok;) {
        more = g.NextRound(block);
        // Also writes the last partial block once NextRound reports the target reached. A failed
        // write ends the loop.
        if (block.size() >= kBlock || (!more && !block.empty())) {
            ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
            block.clear();
        }
    }
    // The close or flush runs even after a failed write; errno in the message comes from whichever
    // call failed last.
    ok = (toStdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
    if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(errno);
    // Stats are returned even when writing failed.
    if (stats) *stats = g.stats();
    return ok;
}

// Each pool is built on its first call and kept for the life of the program. It holds the full
// table, whatever the options.
const std::vector<std::string>& MapPool() {
    static const std::vector<std::string> v = ToStrings(kMaps);
    return v;
}
const std::vector<std::string>& GameTypePool() {
    static const std::vector<std::string> v = ToStrings(kGameTypes);
    return v;
}
const std::vector<std::string>& WeaponPool() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> r;
        for (const auto& w : kWeapons) r.emplace_back(w.name);
        return r;
    }();
    return v;
}
const std::vector<std::string>& ObjectivePool() {
    static const std::vector<std::string> v = ToStrings(kObjectives);
    return v;
}
const std::vector<std::string>& UnknownWeaponPool() {
    static const std::vector<std::string> v = ToStrings(kUnknownWeapons);
    return v;
}

// Example: "300K" gives 300000, "1Mi" gives 1048576 and "42" gives 42. Units are case-sensitive
// and must follow the digits directly; a sign, a space or an empty text fails.
bool ParseSize(const std::string& text, uint64_t& bytes) {
    uint64_t n = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr == text.data()) return false;
    std::string unit(r.ptr, text.data() + text.size());
    uint64_t mult = 1;
    if (unit.empty()) mult = 1;
    else if (unit == "K") mult = 1000;
    else if (unit == "M") mult = 1000 * 1000;
    else if (unit == "G") mult = 1000 * 1000 * 1000;
    else if (unit == "Ki") mult = 1ull << 10;
    else if (unit == "Mi") mult = 1ull << 20;
    else if (unit == "Gi") mult = 1ull << 30;
    else return false;
    // Rejects products that would not fit in 64 bits, such as "20000000000G".
    if (n > UINT64_MAX / mult) return false;
    bytes = n * mult;
    return true;
}

// Returns how many arguments it used: 1 for a flag, 2 for an option with its value, 0 when the
// argument is not one of its options so the caller can try its own, and -1 with error set.
int ApplyOption(Options& o, int argc, char** argv, int i, std::string& error) {
    std::string name = argv[i];
    if (name == "--crlf") {
        o.crlf = true;
        return 1;
    }
    if (name == "--dense") {
        o.dense = true;
        return 1;
    }
    if (name == "--cod1" || name == "--cod2") {
        o.game = name == "--cod1" ? Game::CallOfDuty : Game::CallOfDuty2;
        return 1;
    }
    struct Number {
        const char* option;
        int* target;
    };
    // All plain numeric options accept 0 to 10000000 here; Validate later applies the narrower
    // ranges.
    const Number numbers[] = {{"--players", &o.players},       {"--maps", &o.maps},
                              {"--gametypes", &o.gameTypes},   {"--weapons", &o.weapons},
                              {"--objectives", &o.objectives}, {"--unknown-weapons", &o.unknownWeaponPercent},
                              {"--day", &o.day}};
    const Number* number = nullptr;
    for (const auto& n : numbers)
        if (name == n.option) number = &n;
    bool known = number || name == "--size" || name == "--seed" || name == "--layout";
    if (!known) return 0;
    if (i + 1 >= argc) {
        error = name + " needs a value";
        return -1;
    }
    std::string value = argv[i + 1];
    // The whole value must be a number in range, so "12x" and "" fail.
    auto whole = [&](long long lo, long long hi, long long& v) {
        auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        if (r.ec == std::errc() && r.ptr == value.data() + value.size() && v >= lo && v <= hi) return true;
        error = name + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not \"" + value + "\"";
        return false;
    };
    long long v = 0;
    if (name == "--size") {
        if (!ParseSize(value, o.targetBytes)) {
            error = "--size wants bytes such as 300K, 100M or 1G, not \"" + value + "\"";
            return -1;
        }
    } else if (name == "--seed") {
        // Seeds stop at INT64_MAX because the value is parsed as a long long.
        if (!whole(0, INT64_MAX, v)) return -1;
        o.seed = static_cast<uint64_t>(v);
    } else if (name == "--layout") {
        // "both" maps to layout 0, the alternating mode.
        if (value == "both") o.layout = 0;
        else if (value == "1" || value == "2") o.layout = value[0] - '0';
        else {
            error = "--layout wants 1 (13-field kill lines), 2 (11-field kill lines) or both";
            return -1;
        }
    } else {
        if (!whole(0, 10'000'000, v)) return -1;
        *number->target = static_cast<int>(v);
    }
    return 2;
}

// Walks argv from index 1. other(i) handles arguments this module does not know and returns how
// many it used; 0 or less makes the argument unknown. Values are applied to o in order, so a
// repeated option keeps its last value.
bool ParseCommandLine(Options& o, int argc, char** argv, const std::function<int(int i)>& other,
                      std::string& error) {
    for (int i = 1; i < argc;) {
        int used = ApplyOption(o, argc, argv, i, error);
        if (used < 0) return false;
        if (used == 0) used = other(i);
        if (used <= 0) {
            error = std::string("unknown argument \"") + argv[i] + "\"";
            return false;
        }
        i += used;
    }
    return true;
}

// Help text for the options ApplyOption accepts, two spaces in per line.
const char* OptionsHelp() {
    return "  --size N          log size: bytes, or with K, M, G (powers of 1000) or Ki, Mi, Gi\n"
           "  --players N       distinct players\n"
           "  --maps N          distinct maps (1-27; the last five are custom maps)\n"
           "  --gametypes N     distinct game types (1-13; the last three are not in the default list)\n"
           "  --weapons N       distinct weapons (1-75, all in the default list)\n"
           "  --objectives N    distinct objectives (0-25; the last four are not in the default list)\n"
           "  --unknown-weapons P  percent of kills with a weapon the default list lacks (default 0)\n"
           "  --layout 1|2|both 1: 13-field kills, 6-field actions; 2: 11 and 5 fields; both: alternating rounds\n"
           "  --cod1 | --cod2   the game the server runs (default --cod2)\n"
           "  --crlf            CR LF line ends (default LF)\n"
           "  --day N           day N of a series of daily logs: the same server and players, other rounds\n"
           "  --dense           kill and objective lines only (no damage, pick-ups, chat, joins): 2.4x the kills\n"
           "  --seed N          the random seed (default 1): the same options give the same bytes\n";
}

} // namespace hm::loggen
