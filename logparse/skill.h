// The skill sum of one player: kills and deaths per hit location (player row) and per weapon (weapon row), each
// times the item's skill weight, plus the weighted player-table columns of the additional-skill list.
//
// Use: prepare the player walk ("SELECT * FROM tbjeu") and the weapon walk ("SELECT * FROM WeaponUsed"), build
// one SkillColumns for them (after the additional-skill names that tbJeu lacks have been blanked), then call
// ComputeSkill for each pair of rows the walks stand on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/configlists.h"

namespace hm {

struct App;
class Db;
class Stmt;

// The result columns that the skill sum reads, found once by name (without regard to case) in the two queries.
class SkillColumns {
public:
    SkillColumns(App& app, const Stmt& playerQuery, const Stmt& weaponQuery, const ItemList<NameWeight>& locations,
                 const ItemList<NameWeight>& weapons);

    struct Term {
        std::string column;  // its name, for the error about a missing column or an empty value
        int index;           // in its query, -1 when the query has no such column
        double weight;
    };
    struct Pair {
        Term k, m;
    };
    std::vector<Pair> locations;      // on the player row, in list order; entries with an empty name left out
    std::vector<Pair> weapons;        // on the weapon row
    std::vector<Term> additional;     // on the player row: ListeAdditionalSkill
    int round = -1, attacker = -1, playerId = -1;   // on the player row

    // Whether a term of the sum reads this column of the player row.
    bool SumsPlayerColumn(int index) const;
};

// ComputeSkill: the skill sum of the player row and weapon row the two queries stand on. NoSubtract ticked leaves
// the deaths (death columns) out. When the row's round is 0, negative or empty the additional-skill terms are left
// out and the row is repaired in the database: round 1 and colorname the player key without references, with a
// warnings line. `roundAfter` receives the round the row holds afterwards (always above 0).
// A summed column that is missing or empty throws DbError naming it.
double ComputeSkill(App& app, Db& db, const Stmt& playerRow, const Stmt& weaponRow, const SkillColumns& columns,
                    long long* roundAfter = nullptr);

// The Skill and SkillPerRound the skill step gives the player row the walk stands on: the weapon walk (its
// parameter ?1 the player key) is run for the row's key, and the sum taken over the two rows. Nothing when the
// row has no key or the key no weapon row (the player keeps 0 and 0).
struct RowSkill {
    double skill = 0, perRound = 0;
};
std::optional<RowSkill> SkillOfRow(App& app, Db& db, const Stmt& playerRow, Stmt& weaponQuery,
                                   const SkillColumns& columns);

// The Skill and SkillPerRound of the tbJeu rows of these players (player_id) made again from their counts, as the
// next skill step would make them: for rows whose counts a merge has just summed after the job's skill step (a
// merged player's skill is the sum of his counts, not the sum of the two skills, which counted two longest
// streaks where the merged row keeps one). Additional-skill entries naming no column are left out, as the skill
// step blanks them. One unit of work; database errors throw.
void ScoreRowsAgain(App& app, Db& db, const std::vector<int32_t>& playerIds);

} // namespace hm
