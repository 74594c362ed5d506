// The per-item count columns and lookup rows that the configuration lists call for.
#pragma once

namespace hm {

struct App;
class Db;

// The column limit of tbJeu, WeaponUsed and MapPlayed.
inline constexpr int kMaxTableColumns = 250;

// Reloads the configuration lists and adds every missing lookup row and count column, in one transaction.
// Throws DbError when a statement fails (nothing of the update is kept).
void UpdateDatabaseFields(App& app, Db& db);

} // namespace hm
