// The cross-check of the player tables: every player's WeaponUsed and MapPlayed rows repeat some fields of his
// tbJeu row, and the skill step pairs the rows by player key; the cross-check brings the repeated fields back in
// line with tbJeu.
#pragma once

namespace hm {

struct App;
class Db;

// Walks every tbJeu row and copies its player_id, frags, colorname and round into the player's first WeaponUsed
// row, and its player_id into his first MapPlayed row, where they differ (a null on either side is no
// difference); each repair and each missing row writes a warnings line. Rows are never added or deleted.
// One unit of work: a failing statement throws DbError and nothing of the cross-check is kept.
void CrossCheckPlayerTables(App& app, Db& db);

} // namespace hm
