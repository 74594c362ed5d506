// The skill step of the Compile job and Re-run, which rebuilds and publishes the pages from the database alone.
#pragma once

namespace hm {

struct App;
class Db;

// Writes Skill and SkillPerRound of every tbJeu row on the job's open connection, as one unit of work. A player's
// row is paired with his own WeaponUsed row (the first row of the same player key); a player without one keeps
// 0 and 0. Additional-skill entries naming no column of tbJeu are blanked for the rest of the job, each with the
// warnings line "Missing skill field " + its name (only when the table has rows), except the column of a built-in
// objective or game type that no counted log has (base/defaultconfigs.h): it would count 0, and comes with the
// first log that has the item. Database errors throw.
void WriteSkills(App& app, Db& connection);

// The Re-run button: the page step on the chosen database and the publishing, without reading any log. With
// HTML output off, or when the page step fails, the published pages are left as they are. It computes no skill:
// the weights page leaves out the additional-skill terms naming no column of tbJeu as the skill step does, and
// when the database or the settings changed since the site's pages were made, the site records its pages as
// ranking by skills no Compile computed (kSkillsNotComputed), so that the next Compile makes them again. A database
// another program holds locked is waited for as a Compile waits for it (base/dbwait.h); a Re-run that fails leaves
// the database tab as it was.
void ReRun_Click(App& app);

} // namespace hm
