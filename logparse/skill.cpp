// The skill sum of one player.
#include "logparse/skill.h"

#include <algorithm>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "store/columns.h"
#include "store/db.h"

namespace hm {

namespace {

// The index is looked up once, against the query's result columns; a column the query lacks keeps
// a negative index, and the name is kept so that Value can name it when it throws.
SkillColumns::Term FindTerm(const Stmt& query, std::string column, double weight) {
    const int index = query.ColumnIndex(column);
    return {std::move(column), index, weight};
}

// One pair per named entry: its kill column and its death column, both weighted by the entry's
// single weight.
std::vector<SkillColumns::Pair> FindPairs(const Stmt& query, const ItemList<NameWeight>& list) {
    std::vector<SkillColumns::Pair> pairs;
    for (const NameWeight& e : list) {
        // Entries with an empty name give no pair, so a blank line of the list adds nothing to the
        // sum.
        if (e.Name.empty()) continue;
        pairs.push_back(
            {FindTerm(query, KillColumn(e.Name), e.Weight), FindTerm(query, DeathColumn(e.Name), e.Weight)});
    }
    return pairs;
}

// The value of a summed column of the row.
double Value(const Stmt& row, const SkillColumns::Term& t) {
    // A missing column or a null value stops the sum with a DbError carrying the code shown,
    // rather than counting as zero.
    if (t.index < 0) throw DbError("Item cannot be found in the collection: column " + t.column, 3265);
    if (row.IsNull(t.index)) throw DbError("Invalid use of Null: column " + t.column, 94);
    return row.Double(t.index);
}

} // namespace

// Location and additional terms are found in the player query, weapon terms in the weapon query;
// only indexes are kept, so rows must later be read through these same two statements.
SkillColumns::SkillColumns(App& app, const Stmt& playerQuery, const Stmt& weaponQuery,
                           const ItemList<NameWeight>& locationList, const ItemList<NameWeight>& weaponList) {
    locations = FindPairs(playerQuery, locationList);
    weapons = FindPairs(weaponQuery, weaponList);
    for (const NameWeight& a : app.lists.ListeAdditionalSkill)
        if (!a.Name.empty()) additional.push_back(FindTerm(playerQuery, a.Name, a.Weight));
    round = playerQuery.ColumnIndex(app.Crypt.CryptRound);
    attacker = playerQuery.ColumnIndex(app.Crypt.CryptAttacker);
    playerId = playerQuery.ColumnIndex(app.Crypt.CryptPlayerId);
}

// Only columns of the player row count: weapon pairs index the weapon query and are not checked. A
// negative index never matches.
bool SkillColumns::SumsPlayerColumn(int index) const {
    if (index < 0) return false;
    for (const Pair& p : locations)
        if (p.k.index == index || p.m.index == index) return true;
    for (const Term& a : additional)
        if (a.index == index) return true;
    return false;
}

double ComputeSkill(App& app, Db& db, const Stmt& playerRow, const Stmt& weaponRow, const SkillColumns& columns,
                    long long* roundAfter) {
    // With NoSubtract ticked deaths are ignored. Example: weight 2, kills 5, deaths 3 gives 2*5 -
    // 2*3 = 4, or 10 without subtracting.
    const bool subtract = !app.frmMain.NoSubtract.ticked();
    double s = 0;
    auto addPairs = [&](const Stmt& row, const std::vector<SkillColumns::Pair>& pairs) {
        for (const SkillColumns::Pair& p : pairs) {
            s = s + Value(row, p.k) * p.k.weight;
            if (subtract) s = s - p.m.weight * Value(row, p.m);
        }
    };
    addPairs(playerRow, columns.locations);
    addPairs(weaponRow, columns.weapons);

    // A missing or null round column counts as 0 and takes the repair path below.
    const long long round = columns.round >= 0 && !playerRow.IsNull(columns.round) ? playerRow.Int(columns.round) : 0;
    // The additional terms are added only for rows with rounds; a repaired row keeps the sum of
    // its pairs alone.
    if (round > 0) {
        for (const SkillColumns::Term& a : columns.additional) s = s + a.weight * Value(playerRow, a);
        if (roundAfter) *roundAfter = round;
        return s;
    }

    // A row without rounds (a player who never killed but got an objective): round 1 and the plain name.
    if (columns.playerId < 0 || columns.attacker < 0)
        throw DbError("Item cannot be found in the collection: column " +
                          (columns.playerId < 0 ? app.Crypt.CryptPlayerId : app.Crypt.CryptAttacker),
                      3265);
    // The repair writes the unescaped name, and it needs both the attacker and player-id columns,
    // hence the check above.
    const std::string name = UnescapePlayerName(playerRow.Text(columns.attacker));
    const ColumnNames& c = app.Crypt;
    Stmt repair = db.Prepare("UPDATE tbJeu SET " + QuoteIdent(c.CryptRound) + " = 1, " + QuoteIdent(c.CryptColorname) +
                             " = ?1 WHERE " + QuoteIdent(c.CryptPlayerId) + " = ?2");
    repair.Bind(1, name).Bind(2, playerRow.Int(columns.playerId)).Run();
    AppendWarning(app, "enreg.Fields(CryptRound).Value = 0 " + name + " Player never killed someone but got objective?");
    // The caller then divides by 1, matching the round the row now holds.
    if (roundAfter) *roundAfter = 1;
    return s;
}

std::optional<RowSkill> SkillOfRow(App& app, Db& db, const Stmt& playerRow, Stmt& weaponQuery,
                                   const SkillColumns& columns) {
    // A row without an attacker, or whose attacker has no WeaponUsed row, gets no skill and is
    // left as it is.
    if (columns.attacker < 0 || playerRow.IsNull(columns.attacker)) return std::nullopt;
    // Reset before the new bind, since the same weapon statement is stepped once per player row.
    weaponQuery.Reset();
    weaponQuery.Bind(1, playerRow.Text(columns.attacker));
    if (!weaponQuery.Step()) return std::nullopt;
    long long roundAfter = 0;
    RowSkill r;
    r.skill = ComputeSkill(app, db, playerRow, weaponQuery, columns, &roundAfter);
    // Example: a skill of 12 over 4 rounds gives 3 per round.
    r.perRound = roundAfter > 0 ? r.skill / static_cast<double>(roundAfter) : 0.0;
    return r;
}

void ScoreRowsAgain(App& app, Db& db, const std::vector<int32_t>& playerIds) {
    // An empty list opens no transaction.
    if (playerIds.empty()) return;
    const ColumnNames& c = app.Crypt;
    Transaction unit(db, Transaction::Derived);   // skills only: the merge before it drew the new stamp
    const std::string id = QuoteIdent(c.CryptPlayerId);
    // Every row starts at 0, as in the skill step (a term of the sum may read the skill columns themselves).
    Stmt zero = db.Prepare("UPDATE tbJeu SET " + QuoteIdent(c.CryptSkill) + " = 0, " +
                           QuoteIdent(c.CryptSkillPerRound) + " = 0 WHERE " + id + " = ?1");
    Stmt player = db.Prepare("SELECT *, rowid FROM tbJeu WHERE " + id + " = ?1 ORDER BY rowid");
    Stmt weapon = db.Prepare("SELECT * FROM WeaponUsed WHERE " + QuoteIdent(c.CryptAttacker) +
                             " = ?1 ORDER BY rowid LIMIT 1");
    SkillColumns columns(app, player, weapon, app.lists.Listelocation, app.lists.ListeWeapon);
    // Additional columns the table lacks are dropped here, so they add nothing instead of throwing
    // in Value, as missing location and weapon columns still do.
    std::erase_if(columns.additional, [](const SkillColumns::Term& t) { return t.index < 0; });
    Stmt update = db.Prepare("UPDATE tbJeu SET " + QuoteIdent(c.CryptSkill) + " = ?1, " +
                             QuoteIdent(c.CryptSkillPerRound) + " = ?2 WHERE rowid = ?3");
    // The rowid selected after * is the last result column; it names the row to write back.
    const int rowColumn = player.ColumnCount() - 1;
    std::vector<int32_t> ids = playerIds;
    std::sort(ids.begin(), ids.end());
    // Sorted and de-duplicated, so each player is zeroed and scored once.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const int32_t playerId : ids) {
        zero.Reset();
        zero.Bind(1, playerId).Run();
        player.Reset();
        player.Bind(1, playerId);
        // Scores are gathered first; the writes run only after the query over tbJeu has stepped
        // through all of that player's rows.
        std::vector<std::pair<long long, RowSkill>> scored;
        while (player.Step())
            if (const std::optional<RowSkill> r = SkillOfRow(app, db, player, weapon, columns))
                scored.emplace_back(player.Int(rowColumn), *r);
        for (const auto& [row, r] : scored) {
            update.Reset();
            update.Bind(1, r.skill).Bind(2, r.perRound).Bind(3, row).Run();
        }
    }
    unit.Commit();
}

} // namespace hm
