// The award pages.
#include "pages/awardpages.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "base/console.h"
#include "base/core.h"
#include "pages/awarddefs.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"
#include "store/db.h"

namespace hm {

namespace {

constexpr int kScoreRankingSize = 10;   // players counted in the ranking by score

// An authorised, ranked player with a WeaponUsed row and its score for one award.
struct ScoredPlayer {
    const RankedPlayer* player;
    double total;
    size_t seq;   // the row's place in player_id order: ties keep it
};

// What the scoring pass leaves for the writing pass of one award.
struct AwardResult {
    std::string awardRows;     // rows of the ranking by score (within the number of winners)
    std::string fragmentRows;  // rows of the fragment (every counted player)
    std::string firstPlace;    // the first-place line
    int rowCount = 0;          // rows in awardRows
    std::vector<ScoredPlayer> byPerRound;   // the first players by score per round, up to the number of winners
};

// Result columns of one scoring query at most, well within the engine's limit on a query's columns.
constexpr size_t kMaxScoreColumns = 1000;
size_t chosenMaxScoreColumns = 0;

size_t MaxScoreColumns() { return chosenMaxScoreColumns ? chosenMaxScoreColumns : kMaxScoreColumns; }

// Whether an award is scored and written (a removed or untitled one is not).
bool IsScored(const AwardDefinition& a) { return a.Title != kRemovedAwardTitle && !a.Title.empty(); }

// The scores of every award: the ranked players who have a WeaponUsed row and whom the authorised names keep (the
// others take no position), in player_id order, and for each scored award one total per such player.
struct AwardScores {
    std::vector<const RankedPlayer*> players;
    std::vector<std::vector<double>> totals;   // per award (empty for one not scored)
};

// The awards from `first` on whose valid terms' columns fit one query, each column read once: the quoted columns,
// and for each award of the group its index and the result column of each of its valid terms.
struct ScoreGroup {
    std::vector<std::string> columns;
    std::vector<std::pair<size_t, std::vector<int>>> awards;
    size_t next = 0;   // the first award after the group
};

ScoreGroup NextScoreGroup(const std::vector<AwardDefinition>& awards, size_t first) {
    ScoreGroup g;
    std::unordered_map<std::string, int> at;   // quoted column -> result column
    size_t i = first;
    for (; i < awards.size(); ++i) {
        const AwardDefinition& a = awards[i];
        if (!IsScored(a)) continue;
        std::vector<std::string> quoted;
        size_t fresh = 0;
        for (size_t t = 0; t < a.TermValid.size(); ++t) {
            if (!a.TermValid[t]) continue;
            quoted.push_back(QuoteIdent(a.TermColumns[t].table) + "." + QuoteIdent(a.TermColumns[t].column));
            if (!at.count(quoted.back())) ++fresh;
        }
        if (!g.awards.empty() && g.columns.size() + fresh > MaxScoreColumns()) break;
        std::vector<int> terms;
        for (const std::string& q : quoted) {
            auto [it, added] = at.emplace(q, static_cast<int>(g.columns.size()) + 1);
            if (added) g.columns.push_back(q);
            terms.push_back(it->second);
        }
        g.awards.emplace_back(i, std::move(terms));
    }
    g.next = i;
    return g;
}

// One query for all the awards (or for each group of them whose columns fit a query): the valid terms' columns of
// every ranked player who has a WeaponUsed row, in player_id order. A term's Null adds nothing; the terms are added
// in their order, from 0.
AwardScores ScoreAwards(PageRun& run, const std::vector<AwardDefinition>& awards) {
    const ColumnNames& c = run.app.Crypt;
    const std::string player = QuoteIdent("tbJeu") + ".";
    const std::string weapon = QuoteIdent("WeaponUsed") + ".";
    AwardScores scores;
    scores.totals.resize(awards.size());
    for (size_t first = 0; first < awards.size();) {
        const ScoreGroup g = NextScoreGroup(awards, first);
        first = g.next;
        if (g.awards.empty()) continue;
        std::string select = player + QuoteIdent(c.CryptPlayerId);
        for (const std::string& column : g.columns) select += "," + column;
        Stmt st(run.db, "SELECT " + select + " FROM tbJeu INNER JOIN WeaponUsed ON " + player +
                            QuoteIdent(c.CryptAttacker) + "=" + weapon + QuoteIdent(c.CryptAttacker) + " WHERE " +
                            run.RankedCondition(player) + " ORDER BY " + player + QuoteIdent(c.CryptPlayerId) + "," +
                            weapon + "rowid");
        run.BindThresholds(st);
        scores.players.clear();   // every group's query reads the same players
        std::vector<double> values(g.columns.size() + 1);
        while (st.Step()) {
            const RankedPlayer* p = run.FindById(st.Int(0));
            if (!p || !p->authorised) continue;
            scores.players.push_back(p);
            for (size_t col = 1; col < values.size(); ++col) values[col] = st.Double(static_cast<int>(col));
            for (const auto& [award, terms] : g.awards) {
                double total = 0;
                for (int t : terms) total += values[static_cast<size_t>(t)];
                scores.totals[award].push_back(total);
            }
        }
    }
    return scores;
}

// One award's scores as the rankings sort them.
std::vector<ScoredPlayer> ScoredPlayers(const AwardScores& scores, size_t award) {
    std::vector<ScoredPlayer> scored;
    const std::vector<double>& totals = scores.totals[award];
    scored.reserve(totals.size());
    for (size_t i = 0; i < totals.size(); ++i) scored.push_back(ScoredPlayer{scores.players[i], totals[i], i});
    return scored;
}

bool ByTotal(const ScoredPlayer& a, const ScoredPlayer& b) {
    if (a.total != b.total) return a.total > b.total;
    return a.seq < b.seq;
}

// Score per round, descending; players without rounds (no quotient) come last.
bool ByTotalPerRound(const ScoredPlayer& a, const ScoredPlayer& b) {
    const bool ha = a.player->round != 0, hb = b.player->round != 0;
    if (ha != hb) return ha;
    if (ha) {
        const double ka = a.total / static_cast<double>(a.player->round);
        const double kb = b.total / static_cast<double>(b.player->round);
        if (ka != kb) return ka > kb;
    }
    return a.seq < b.seq;
}

// The first n players of an ordering, the rest left out.
std::vector<ScoredPlayer> FirstOf(std::vector<ScoredPlayer> all, long long n, bool (*before)(const ScoredPlayer&,
                                                                                             const ScoredPlayer&)) {
    const size_t keep = n <= 0 ? 0 : static_cast<size_t>(std::min<long long>(n, static_cast<long long>(all.size())));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(), before);
    all.resize(keep);
    return all;
}

std::string MedalCell(const PageOptions& o, int position) {
    return BuildImageCell(o, o.AwardImageExt, o.ShowAwards, "img", FormatWhole(position), "Medals", "");
}

std::string MedalHeadCell(const PageOptions& o) { return BuildImageCell(o, "", o.ShowAwards, "th", "", "", ""); }

// The start of a ranking row up to the player's linked name.
std::string RowStart(const PageOptions& o, int position, const RankedPlayer& p) {
    return "<tr>" + MedalCell(o, position) + "<TD width=50 align=center class=other><b>" + FormatWhole(position) +
           "</TD><TD width=200 align=center class=column1 ><a href='" + p.href + "'>" + p.nameHtml;
}

// The scoring pass of one award: the ranking by score, the fragment rows and the first place.
AwardResult ScoreAndRank(PageRun& run, const AwardDefinition& award, std::vector<ScoredPlayer> scored) {
    App& app = run.app;
    AwardResult r;
    r.byPerRound = FirstOf(scored, award.WinnerCount, ByTotalPerRound);
    const std::vector<ScoredPlayer> byTotal = FirstOf(std::move(scored), kScoreRankingSize, ByTotal);

    // The sum of the counted totals tells whether anybody scored. It is kept unrounded: rounding it at every
    // addition would leave totals below one half (a skill per round of 0.3) without winners.
    double runningSum = 0;
    int position = 0;
    for (const ScoredPlayer& s : byTotal) {
        ++position;
        app.host.DoEvents();
        runningSum += s.total;
        if (s.total <= 0 && !award.ShowLessEq0Award) break;
        const std::string value = AwardValueText(s.total);
        if (award.WinnerCount >= position) {
            r.awardRows += RowStart(run.options, position, *s.player) +
                           "</a></TD><TD width=100 align=center class=other>" + value + "</TD></tr>\r\n";
            ++r.rowCount;
        }
        r.fragmentRows += "<tr><TD align=center>" + s.player->nameHtml + "</TD><td> - </td><TD align=center>" +
                          value + "</TD></Tr>\r\n";
        if (position == 1)
            r.firstPlace = app.ProfileName() + "\t" + LCase(award.Title) + "\t" + HtmlEscape(s.player->colorname) +
                           "\t" + value + "\r\n";
    }
    if (runningSum == 0) r.awardRows.clear();   // nobody scored: no winners
    return r;
}

// The ranking per 100 rounds, the right-hand table of an award's section.
void WritePerRoundTable(PageWriter& page, const PageRun& run, const AwardDefinition& award, const AwardResult& r) {
    const PageOptions& o = run.options;
    int position = 0;
    for (const ScoredPlayer& s : r.byPerRound) {
        ++position;
        run.app.host.DoEvents();
        const bool shown = position <= r.rowCount || s.total > 0 || award.ShowLessEq0Award;
        if (!shown) continue;   // the position is used up all the same
        const RankedPlayer& p = *s.player;
        if (p.round > 0) {
            const double perRound = s.total * 100 / static_cast<double>(p.round);
            if (perRound > 0.01 || award.ShowLessEq0Award)
                page.Line(RowStart(o, position, p) + "</a></TD><TD width=100 align=center class=other>" +
                          PerRoundValueText(perRound) + "</TD></tr>");
            else
                page.Line(RowStart(o, position, p) +
                          "</a></TD><TD width=100 align=center class=other> <0.01</TD></tr>");
        } else {
            page.Line("<tr>" + MedalCell(o, position) + "<TD width=50 align=center class=other><b>" +
                      FormatWhole(position) +
                      "</TD><TD width=200 align=center class=column1 ><a>N/A</a></TD><TD width=100 align=center "
                      "class=other>N/A</TD></tr>");
        }
    }
}

std::string RankingHead(const PageRun& run, const std::string& valueHead) {
    const App& app = run.app;
    return "<table><tr>" + MedalHeadCell(run.options) + "<th width=50 align=center class=other><b>" +
           app.lang.Langrank + "</th><th width=200 align=center class=column1><b>" + app.lang.Langplayer +
           "</th><th width=100 align=center class=other><b>" + valueHead + "</th></tr>";
}

// The warnings line of an award that is not written; empty when the award has winners.
std::string AwardNotWrittenWarning(const AwardDefinition& a, const AwardResult& r) {
    const std::string what = a.Description + ":- Criteria - " + a.Criteria;
    if (a.Title == kRemovedAwardTitle) return "Objective removed so no award -:" + what;
    if (a.Title.empty()) return "Blank Award Type -:" + what;
    if (r.awardRows.empty()) return "None worthy of award -:" + what;
    return "";
}

} // namespace

std::string AwardAnchor(const std::string& title) { return LCase(ReplaceAll(title, " ", "_")); }

std::string AwardFragmentStem(const std::string& title) { return SafeFileStem(AwardAnchor(title)); }

std::string AwardFragmentName(const std::string& title) { return "top_" + AwardFragmentStem(title) + ".html"; }

std::string FirstPlaceListName(const std::string& profileName) {
    return "awards_" + SafeFileStem(LCase(profileName)) + ".html";
}

std::string AwardValueText(double total) {
    return total >= 100 ? FormatWhole(RoundHalfEven(total)) : FormatFixed(total, 2);
}

std::string PerRoundValueText(double perRound) { return FormatFixed(perRound, perRound > 100 ? 0 : 2); }

void SetMaxScoreColumns(size_t columns) { chosenMaxScoreColumns = columns; }

bool WriteAwardPages(PageRun& run) {
    App& app = run.app;
    WriteConsole(app, "Writing awards");
    if (!std::filesystem::exists(AwardsFilePath(app))) {
        WriteConsole(app, "No Award File");
        return true;
    }
    std::vector<AwardDefinition> awards;
    const int n = LoadAwardDefinitions(app, run.db, awards);
    PageWriter firstPlaces(FirstPlaceListName(app.ProfileName()));
    if (n == 0) {
        firstPlaces.Save(app);
        WriteConsole(app, "Written 0 awards : OK");
        return true;
    }

    // Scoring pass.
    AwardScores scores = ScoreAwards(run, awards);
    std::vector<AwardResult> results(awards.size());
    for (size_t i = 0; i < awards.size(); ++i) {
        if (!IsScored(awards[i])) continue;
        results[i] = ScoreAndRank(run, awards[i], ScoredPlayers(scores, i));
        std::vector<double>().swap(scores.totals[i]);
    }

    PageWriter page("award.html");
    PageWriter topList("topliste.html");
    const LanguageTexts& l = app.lang;
    page.Line(BuildPageHeader(run.options) + app.NavigationBar + BuildImageScript(run.options));
    page.Line("<h1>" + l.Langawards + "</h1><table><tr><th width=300>" + l.Langawards + "</th><th></th></tr>");
    for (size_t i = 0; i < awards.size(); ++i) {
        if (results[i].awardRows.empty()) continue;
        page.Line("<tr><td align=center class=other><a href='#" + AwardAnchor(awards[i].Title) + "'>" +
                  awards[i].Title + "</A></td><td align=left class=other>" + awards[i].Description + "</td></tr>");
    }
    page.Line("</table><br><hr>");

    // Writing pass.
    SetBarMax(app, n);
    for (size_t i = 0; i < awards.size(); ++i) {
        const AwardDefinition& a = awards[i];
        const AwardResult& r = results[i];
        if (const std::string warning = AwardNotWrittenWarning(a, r); !warning.empty()) {
            AppendWarning(app, warning);
            IncBar(app);
            continue;
        }
        const std::string anchor = AwardAnchor(a.Title);
        page.Line("<a name=" + anchor + "><br><h2>" + a.Title + " - " + a.Description +
                  "</h2><table width=100%><tr width=100%><td align=center>");
        page.Line(RankingHead(run, "points"));
        page.Line(r.awardRows);
        page.Line("</table>");
        page.Line("</td><td align=center>");
        page.Line(RankingHead(run, l.LangPerRound));
        WritePerRoundTable(page, run, a, r);
        page.Line("</table>");
        page.Line("</td></tr></table></td></tr></table><br><hr>");

        PageWriter fragment(AwardFragmentName(a.Title));
        topList.Line(AwardFragmentStem(a.Title));
        fragment.Line("<table>");
        fragment.Line(r.fragmentRows);
        fragment.Line("</table>");
        fragment.Save(app);
        firstPlaces.Add(r.firstPlace);
        IncBar(app);
    }
    page.Line(BuildPageFooter(run.options));
    page.Line(BuildPageSignature(app));
    page.Save(app);
    topList.Save(app);
    firstPlaces.Save(app);
    WriteConsole(app, "Written " + std::to_string(n) + " awards : OK");
    return true;
}

} // namespace hm
