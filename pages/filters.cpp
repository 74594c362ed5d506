// The player filters of the page step.
#include "pages/filters.h"

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "store/db.h"

namespace hm {

namespace {

// The key form of an authorised entry: lower case, then "<", ">" and blanks as references.
std::string FilterEntryKey(const std::string& entry) {
    // Lower-casing comes before the references are written, so an entry typed "Big Al" becomes
    // "big&#32;al", which Allows then looks for inside the lower-cased player key.
    std::string s = LCase(entry);
    s = ReplaceAll(s, "<", "&#60;");
    s = ReplaceAll(s, ">", "&#62;");
    return ReplaceAll(s, " ", "&#32;");
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March so the leap day falls last; 2000-03-01 gives y=2000, era=5,
    // yoe=0, doy=0, doe=0, and 5*146097-719468 = 11017 days.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, so each era spans 400
    // whole years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// DaysFromCivil run backwards: 11017 gives z=730485, era=5, doe=0, yoe=0, doy=0, mp=0, so day 1 of
// month 3 of year 2000.
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days within the 400-year era so yoe stays in 0..399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 close the March-based year, so they belong to the next calendar year.
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

// The LIKE pattern of a banned name: its key form, lower-cased, anywhere in the key. Empty when the entry bans
// nobody (an empty entry, or colour codes alone).
std::string BanLikePattern(const App& app, const std::string& entry) {
    const std::string pattern = LCase(EscapePlayerName(entry, app.MaxNameLen));
    // An empty pattern is skipped rather than wrapped, since "%%" would match every player.
    return pattern.empty() ? std::string() : "%" + pattern + "%";
}

// The players a banned name matches: their lower-cased key LIKE ?1.
std::string BannedCondition(const App& app) { return QuoteIdent(app.Crypt.CryptLowercase) + " LIKE ?1"; }

void BanPlayers(App& app, Db& db) {
    const ColumnNames& c = app.Crypt;
    const std::string banned = BannedCondition(app);
    // The three statements are prepared once and rebound for each entry; the list is read before
    // the deletes so each dropped player can be named.
    Stmt list(db, "SELECT " + QuoteIdent(c.CryptAttacker) + " FROM tbJeu WHERE " + banned);
    Stmt dropPlayers(db, "DELETE FROM tbJeu WHERE " + banned);
    Stmt dropKeys(db, "DELETE FROM tbattacker WHERE " + banned);
    for (const std::string& entry : app.frmMain.ListBan.items) {
        const std::string like = BanLikePattern(app, entry);
        if (like.empty()) continue;
        // Reset is needed before rebinding because the statement was stepped for the previous
        // entry.
        list.Reset();
        list.Bind(1, like);
        while (list.Step()) {
            WriteConsole(app, "Dropping player : " + UnescapePlayerName(list.Text(0)));   // as typed, not as stored
            // Lets the host handle pending events between console lines of a long list.
            app.host.DoEvents();
        }
        dropPlayers.Reset();
        dropPlayers.Bind(1, like).Run();
        dropKeys.Reset();
        dropKeys.Bind(1, like).Run();
    }
}

void PruneStalePlayers(App& app, Db& db) {
    const std::string& text = app.frmMain.pruning.text;
    // Blank text prunes nobody and writes nothing; only a text that is not a valid period gets a
    // console line.
    if (Trim(text).empty()) return;
    const std::optional<long long> period = PruningDays(text);
    if (!period) {
        WriteConsole(app, "Days before pruning is not a whole number of days (" + text + "): no player pruned");
        return;
    }
    const long long days = *period;
    // A zero period also prunes nobody, silently.
    if (days == 0) return;
    // A player goes when the day of its last update is earlier than now minus the period.
    const DateTime now = ToLocal(app.host.Now());
    const long long today = DaysFromCivil(now.year, static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
    if (days > today + 719468) return;   // before the year 0: nobody is that old
    DateTime cutoff = now;
    CivilFromDays(today - days, cutoff.year, cutoff.month, cutoff.day);
    const ColumnNames& c = app.Crypt;
    const std::string stale =
        "substr(" + QuoteIdent(c.CryptLastPlayed) + ",1,10) || ' 00:00:00' < ?1";
    const std::string cutoffText = IsoDateText(cutoff);
    // tbattacker goes first because its subquery finds the stale players in tbJeu; deleting tbJeu
    // first would leave it nothing to match.
    Stmt keys(db, "DELETE FROM tbattacker WHERE " + QuoteIdent(c.CryptAttacker) + " IN (SELECT " +
                      QuoteIdent(c.CryptAttacker) + " FROM tbJeu WHERE " + stale + ")");
    keys.Bind(1, cutoffText).Run();
    Stmt players(db, "DELETE FROM tbJeu WHERE " + stale);
    players.Bind(1, cutoffText).Run();
    // Read right after the tbJeu delete, so the count is of players, not of their key rows.
    const long long deleted = db.Changes();
    WriteConsole(app, "Pruning (" + std::to_string(days) + (days == 1 ? " day" : " days") + ") : " +
                          (deleted == 0 ? "no player" : PlayerCount(deleted)) + " deleted");
}

} // namespace

std::optional<long long> PruningDays(std::string_view pruning) {
    long long days = 0;
    // Negative periods are refused here as well as texts that are not whole numbers.
    if (!ParseWholeNumber(pruning, days, true) || days < 0) return std::nullopt;
    return days;
}

bool PrunesByAge(std::string_view pruning) {
    const std::optional<long long> days = PruningDays(pruning);
    // False for empty, invalid and zero periods alike.
    return days && *days > 0;
}

namespace {

bool ReadThreshold(App& app, TextBox& box, const char* label, long long& out) {
    // The empty box is written back as "1", so the setting itself changes before it is parsed.
    if (box.text.empty()) box.setText("1");
    if (ParseWholeNumber(box.text, out, true)) return true;
    WriteConsole(app, std::string(label) + " is not a whole number: " + box.text);
    return false;
}

} // namespace

AuthorisedNames::AuthorisedNames(const std::vector<std::string>& listFilter) {
    // The key form is worked out once here, so Allows does not redo it for every player.
    entries_.reserve(listFilter.size());
    for (const std::string& e : listFilter) entries_.push_back(FilterEntryKey(e));
}

bool AuthorisedNames::Allows(const std::string& key) const {
    // No entries allows everyone; an empty entry is found in any key, so it allows everyone too.
    if (entries_.empty()) return true;
    const std::string lower = LCase(key);
    for (const std::string& e : entries_)
        if (lower.find(e) != std::string::npos) return true;
    return false;
}

bool IsAuthorizedName(const App& app, const std::string& key) {
    // Builds the entry list anew on each call, from ListFilter as it stands.
    return AuthorisedNames(app.frmMain.ListFilter.items).Allows(key);
}

BannedPlayers PlayersBannedBy(const App& app, Db& db, const std::string& entry, int shown) {
    BannedPlayers found;
    // Uses the same pattern and condition as BanPlayers, so the preview names exactly the players
    // the purge would drop.
    const std::string like = BanLikePattern(app, entry);
    if (like.empty()) return found;
    const ColumnNames& c = app.Crypt;
    const std::string banned = BannedCondition(app);
    Stmt count(db, "SELECT COUNT(*) FROM tbJeu WHERE " + banned);
    count.Bind(1, like);
    if (count.Step()) found.count = count.Int(0);
    // Ties in kills fall back to rowid order, so the same players are shown each time.
    Stmt first(db, "SELECT " + QuoteIdent(c.CryptAttacker) + " FROM tbJeu WHERE " + banned + " ORDER BY " +
                       QuoteIdent(c.CryptKill) + " DESC, rowid LIMIT ?2");
    first.Bind(1, like).Bind(2, shown);
    while (first.Step()) found.first.push_back(UnescapePlayerName(first.Text(0)));
    return found;
}

void PrunePlayers(App& app, Db& db) {
    Transaction unit(db);
    // Bans run before pruning in the same unit, so the pruning count leaves out players the bans
    // already removed.
    BanPlayers(app, db);
    PruneStalePlayers(app, db);
    unit.Commit();
}

bool ReadRankThresholds(App& app, RankThresholds& out) {
    MainForm& f = app.frmMain;
    // The && stops at a bad kills box, so the rounds box is then neither read nor set to "1".
    return ReadThreshold(app, f.Ranked, "Minimum kills to be ranked", out.kills) &&
           ReadThreshold(app, f.MinRoundsToRank, "Minimum rounds to be ranked", out.rounds);
}

} // namespace hm
