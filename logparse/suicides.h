// Suicides, team kills and sacrifices: the flags of a kill entry, set when it is added to the kill table.
#pragma once
#include <cstddef>
#include <string_view>

#include "logparse/killtable.h"

namespace hm {

// The deathmatch game types, in which only the names decide a suicide: "dm" and "mc_dm".
bool IsDeathmatchType(std::string_view gameType);

// Marks the kill entry at index n (the newest of the table) as a suicide, a team kill or neither, from the
// round's game type, the names as read (KillerColor, VictimColor), the killer team (after "world" became the
// victim team) and the victim team; in team games a "MOD_GRENADE_SPLASH" kill first applies the sacrifice rule.
void MarkKillEntry(KillTable& tableau, size_t n, TextId killerTeam);

// The sacrifice rule for the new "MOD_GRENADE_SPLASH" entry at index n: walks back over the grenade-splash
// entries just before it and turns the first entry before them into a sacrifice when it is the killer's own
// "MOD_SUICIDE" (or already "MOD_SACRIFICE") death in another team than the new victim's.
void ApplySacrificeRule(KillTable& tableau, size_t n);

// The Call of Duty 2 rule of the counting stage: on such a server a suicide by "MOD_SUICIDE" is counted neither
// as a suicide nor as a kill (only the player's death counts). Clears WasSuicide of such an entry and returns
// true; any other entry is left alone (false).
bool ApplyCallOfDuty2SuicideRule(const KillTable& tableau, KillEntry& entry, bool isCallOfDuty2);

} // namespace hm
