// Suicides, team kills and sacrifices: the flags of a kill entry, set when it is added to the kill table.
#include "logparse/suicides.h"

namespace hm {

namespace {
constexpr std::string_view kGrenadeSplash = "MOD_GRENADE_SPLASH";
constexpr std::string_view kSuicide = "MOD_SUICIDE";
constexpr std::string_view kSacrifice = "MOD_SACRIFICE";
} // namespace

bool IsDeathmatchType(std::string_view gameType) { return gameType == "dm" || gameType == "mc_dm"; }

void MarkKillEntry(KillTable& tableau, size_t n, TextId killerTeam) {
    KillEntry& entry = tableau[n];
    if (IsDeathmatchType(tableau.Text(entry.GameType))) {
        // Only the names count: a death by one's own hand is a suicide whatever the teams.
        entry.WasSuicide = entry.KillerColor == entry.VictimColor;
        entry.WasTeamKill = false;
        return;
    }
    if (n > 0 && tableau.Text(entry.Special) == kGrenadeSplash) ApplySacrificeRule(tableau, n);

    std::string_view victimTeam = tableau.Text(entry.VictimTeam);
    if (killerTeam == entry.VictimTeam && !victimTeam.empty() && victimTeam != "_") {
        entry.WasSuicide = entry.KillerColor == entry.VictimColor;
        entry.WasTeamKill = !entry.WasSuicide;
    } else {
        entry.WasSuicide = false;
        entry.WasTeamKill = false;
    }
}

void ApplySacrificeRule(KillTable& tableau, size_t n) {
    const KillEntry& grenadeKill = tableau[n];
    for (size_t k = 1; k <= n; ++k) {
        KillEntry& earlier = tableau[n - k];
        std::string_view special = tableau.Text(earlier.Special);
        if ((special == kSuicide || special == kSacrifice) && earlier.VictimTeam != grenadeKill.VictimTeam &&
            earlier.Victim == grenadeKill.Killer) {
            tableau.BeforeChange(n - k);
            earlier.Special = tableau.Intern(kSacrifice);
            ++earlier.SacrificeCount;
            earlier.WasSuicide = false;
        }
        // Only a run of grenade kills is walked over; the first other entry ends the walk.
        if (tableau.Text(earlier.Special) != kGrenadeSplash) break;
    }
}

bool ApplyCallOfDuty2SuicideRule(const KillTable& tableau, KillEntry& entry, bool isCallOfDuty2) {
    if (!isCallOfDuty2 || !entry.WasSuicide || tableau.Text(entry.Special) != kSuicide) return false;
    entry.WasSuicide = false;
    return true;
}

} // namespace hm
