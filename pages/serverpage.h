// The server page (server.html): server information, server status, and the kill totals by map, weapon, game
// type, hit location and objective, each lookup table's totals first recomputed from the ranked, authorised
// players and left in the database.
#pragma once

namespace hm {

class PageRun;

// Writes server.html into temp. `empty` is set to false on entry.
// False with `empty` set: tbJeu has no rows ("Database is empty"); no page.
// False otherwise: no player is ranked ("0 players found ...") or none of the ranked players is authorised
// ("0 filtered players found ..."); the page holds only its first line and no total changes.
// True: the page is complete and the five lookup tables hold the new totals (one unit of work).
bool WriteServerPage(PageRun& run, bool& empty);

} // namespace hm
