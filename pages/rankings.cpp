// The nine ranking pages.
#include "pages/rankings.h"

#include <algorithm>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagepool.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"

namespace hm {

namespace {

// Whether a ranks before b (a larger value first); equal values keep the player_id order of the cache.
bool RanksBefore(RankingSort sort, const RankedPlayer& a, const RankedPlayer& b) {
    // RanksBefore is the strict ordering the stable sort uses; it returns false for equal values,
    // which is what lets stable_sort keep the cache's player_id order among ties.
    switch (sort) {
    case RankingSort::Kills: return a.frags > b.frags;
    case RankingSort::Deaths: return a.death > b.death;
    case RankingSort::Ratio:
        // The ratio page admits only players with deaths, so neither divisor is 0 here; for
        // example 10 kills and 4 deaths (2.5) rank before 9 kills and 4 deaths (2.25).
        return static_cast<double>(a.frags) / static_cast<double>(a.death) >
               static_cast<double>(b.frags) / static_cast<double>(b.death);
    // Score is kills minus deaths: 25 kills and 2 deaths (23) rank before 30 kills and 10 deaths
    // (20).
    case RankingSort::Score: return a.frags - a.death > b.frags - b.death;
    case RankingSort::FiveStreaks: return a.fivecombo > b.fivecombo;
    case RankingSort::Longest: return a.longest > b.longest;
    case RankingSort::Rounds: return a.round > b.round;
    case RankingSort::Skill: return a.skill > b.skill;
    case RankingSort::SkillPerRound: return a.skillPerRound > b.skillPerRound;
    case RankingSort::LastUpdate: return a.lastPlayed > b.lastPlayed;   // "YYYY-MM-DD HH:MM:SS" sorts as dates
    }
    // Reached only for a value outside the enum; false makes every pair equal, so the page keeps
    // cache order.
    return false;
}

// Each statistic head links to its ranking page, so all nine pages link to one another; with
// ShowTime the last-update head is 190 wide instead of 150, to fit the time.
std::string HeadRow(const PageRun& run) {
    const LanguageTexts& l = run.app.lang;
    return "<br><table><tr>" + PlayerImageHeadCell(run.options) + "<TH width=75 align=center class=column1><b>" +
           l.Langrank +
           "</TH><TH width=250 align=center class=column1><b>" + l.Langplayer +
           "</TH><TH width=100 align=center><b><a class=head href='stat_kill.html'>" + l.LangKill +
           "</a></TH><TH width=100 align=center class=other><b><a class=head href='stat_death.html'>" + l.LangDeath +
           "</a></TH><TH width=100 align=center><b><a class=head href='stat_ratio.html'>" + l.LangRatio +
           "</a></TH><TH width=100 align=center><b><a class=head href='stat_score.html'>" + l.LangScore +
           "</a></TH><TH width=150 align=center><b><a class=head href='stat_5xstreak.html'>" + l.Lang5KillStreak +
           "</a></TH><TH width=150 align=center><b><a class=head href='stat_longest.html'>" + l.LangLongestStreak +
           "</a></TH><TH width=150 align=center><a class=head href='stat_round.html'>" + l.LangRound + "</a></th>" +
           "<TH width=150 align=center><a class=head href='stat_skill.html'>" + l.Lang_Skill +
           (run.options.ShowTime
                ? "</a></th><TH width=190 align=center><a class=head href='stat_date.html'>"
                : "</a></th><TH width=150 align=center><a class=head href='stat_date.html'>") +
           l.LangLastUpdate + "</a></th></tr>";
}

// The cells must follow HeadRow's column order; the rank is passed in because it counts only the
// authorised players written so far.
void WritePlayerRow(PageWriter& page, const PageOptions& o, const RankedPlayer& p, long long rank) {
    static const std::string td = "<TD width=150 align=center class=other>";
    const bool divide = o.DivideSkill;
    auto cell = [&page](const std::string& value) {
        page.Add(td);
        page.Add(value);
        page.Add("</TD>");
    };
    page.Add("<tr>");
    page.Add(p.imageCell);
    page.Add("<TD width=75 align=center class=other><b>");
    page.Add(FormatWhole(rank));
    page.Add("</TD><TD width=250 align=center  class=column1><a class=other href='");
    page.Add(p.href);
    page.Add("'>");
    page.Add(p.nameHtml);
    page.Add("</a></TD>");
    cell(FormatWhole(p.frags));
    cell(FormatWhole(p.death));
    cell(FormatRatio(static_cast<long>(p.frags), static_cast<long>(p.death)));
    cell(FormatWhole(p.frags - p.death));
    cell(FormatWhole(p.fivecombo));
    cell(FormatWhole(p.longest));
    cell(FormatWhole(p.round));
    page.Line("");
    // With DivideSkill the skill cell shows skill per round, matching the sort and title that
    // WriteAllStatPages then gives stat_skill.html.
    cell(FormatFixed(divide ? p.skillPerRound : p.skill, 2));
    cell(LastUpdateText(p.lastPlayed, o.ShowTime));
    page.Line("</tr>");
}

// What the ranking pages of a run share, made on the job's thread.
struct StatPageParts {
    const App& app;
    const PageOptions& options;
    const std::vector<RankedPlayer>& ranked;
    // Header, script, head row and footer are built once and shared by every page task, rather
    // than rebuilt per page.
    std::string headerLine, scriptLine, headRow, footer;
};

StatPageParts MakeStatPageParts(PageRun& run) {
    return StatPageParts{run.app,
                         run.options,
                         run.Ranked(),
                         BuildPageHeader(run.options) + run.app.NavigationBar,
                         BuildImageScript(run.options),
                         HeadRow(run),
                         BuildPageFooter(run.options)};
}

// Builds and writes one ranking page (on any thread: it reads only what it is given).
void BuildStatPage(const StatPageParts& parts, const std::string& fileName, RankingSort sort,
                   const std::string& title, const std::string& signature) {
    PageWriter page(parts.app, fileName);
    page.Line(parts.headerLine);
    page.Line(parts.scriptLine);
    page.Line("<h1>" + parts.app.lang.Langplayerstatisticsby + title + "</h1>");
    page.Line(parts.headRow);

    // The order holds pointers into the shared ranked list, so sorting moves no player data; on
    // the ratio page zero-death players are dropped before the sort.
    std::vector<const RankedPlayer*> order;
    for (const RankedPlayer& p : parts.ranked)
        if (sort != RankingSort::Ratio || p.death > 0) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [sort](const RankedPlayer* a, const RankedPlayer* b) { return RanksBefore(sort, *a, *b); });
    // Unauthorised players are sorted but skipped without taking a rank, so the numbering has no
    // gaps: if the second player in order is unauthorised, the third gets rank 2.
    long long rank = 0;
    for (const RankedPlayer* p : order) {
        if (!p->authorised) continue;
        WritePlayerRow(page, parts.options, *p, ++rank);
    }
    page.Line(parts.footer);
    page.Line(signature);
    page.Save(parts.app);
}

} // namespace

// Builds the parts and signature on the calling thread for a single page, with no pool.
void WriteStatPage(PageRun& run, const std::string& fileName, RankingSort sort, const std::string& title) {
    BuildStatPage(MakeStatPageParts(run), fileName, sort, title, BuildPageSignature(run.app));
}

bool WriteAllStatPages(PageRun& run) {
    App& app = run.app;
    const LanguageTexts& l = app.lang;
    const bool divide = run.options.DivideSkill;
    struct Page {
        const char* file;
        RankingSort sort;
        // A reference into the language texts, which stay alive in app for the whole call.
        const std::string& title;
    };
    // The skill page sorts by and is titled with skill per round when DivideSkill is set, but
    // keeps the stat_skill.html name that HeadRow links to.
    const Page pages[] = {
        {"stat_kill.html", RankingSort::Kills, l.LangKill},
        {"stat_death.html", RankingSort::Deaths, l.LangDeath},
        {"stat_ratio.html", RankingSort::Ratio, l.LangRatio},
        {"stat_score.html", RankingSort::Score, l.LangScore},
        {"stat_5xstreak.html", RankingSort::FiveStreaks, l.Lang5KillStreak},
        {"stat_longest.html", RankingSort::Longest, l.LangLongestStreak},
        {"stat_round.html", RankingSort::Rounds, l.LangRound},
        {"stat_skill.html", divide ? RankingSort::SkillPerRound : RankingSort::Skill,
         divide ? l.LangFrequency : l.Lang_Skill},
        {"stat_date.html", RankingSort::LastUpdate, l.LangLastUpdate},
    };
    WriteConsole(app, "Compile rankings");
    // Nine bar steps, one per page, each made by the pool's completion callback.
    SetBarMax(app, 9);
    const StatPageParts parts = MakeStatPageParts(run);
    // Declared after what its tasks read, so that it stops them first.
    PagePool pool(run.Workers(), [&app] { app.host.DoEvents(); });
    for (const Page& p : pages)
        pool.Submit(
            p.file,
            [&parts, &p, signature = run.Signature()] {
                // parts and the pages array are captured by reference and are declared before the
                // pool, so they outlive every task; the signature is copied into each task.
                BuildStatPage(parts, p.file, p.sort, p.title, signature);
            },
            [&app] { IncBar(app); });
    // Waits until every submitted page is built and saved before reporting success.
    pool.Finish();
    WriteConsole(app, "Compile rankings : OK");
    return true;
}

} // namespace hm
