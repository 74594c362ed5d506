// The fingerprint of the settings that shape the published pages, kept with a site so that a run can tell whether
// pages made now would differ from the live ones only by what the database holds.
#pragma once
#include <string>

namespace hm {

struct App;

// A 128-bit hash (32 hexadecimal digits) of everything the skill step, the page step and the publishing read
// besides the database: the program's version label and the identity of its build (BuildIdentity), the profile's
// name; the database and the output (folder, or FTP site, login and folder); every page option (header, footer and
// so the style, pictures, tables, names, filters, thresholds); the ban list, pruning (with the day, only while
// players are pruned by age), the merge by GUID and the removal of unused columns; the language chosen and its
// file; the weapon, location and additional skill lists with their weights, and the awards file (the maps, game
// types and objectives reach the pages as the database's items). Equal fingerprints: the same settings. Taken
// before the files are read for the pages, so that an edit made while a job runs makes the next job make the pages
// again.
std::string PageSettingsFingerprint(const App& app);

} // namespace hm
