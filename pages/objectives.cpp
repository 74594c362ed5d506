// The navigation bar and the objective pages.
#include "pages/objectives.h"

#include <algorithm>

#include "base/console.h"
#include "base/core.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"
#include "store/db.h"

namespace hm {

namespace {

std::string UnderscoresAsBlanks(const std::string& s) { return ReplaceAll(s, "_", " "); }

// The objectives with a total above zero, in the table's order.
std::vector<std::string> ObjectivesWithTotals(PageRun& run) {
    std::vector<std::string> list;
    const ColumnNames& c = run.app.Crypt;
    Stmt st(run.db, "SELECT " + QuoteIdent(c.CryptObjectives) + " FROM tbobjectives WHERE " +
                        QuoteIdent(c.CryptKill) + " > 0 ORDER BY rowid");
    while (st.Step()) list.push_back(st.Text(0));
    return list;
}

void WriteObjectivePage(PageRun& run, const std::string& objective, const std::vector<std::string>& list,
                        const std::string& headRow, const std::string& headLinks) {
    App& app = run.app;
    const ColumnNames& c = app.Crypt;
    PageWriter page(ObjectivePageName(objective));
    page.Line(BuildPageHeader(run.options) + app.NavigationBar + BuildImageScript(run.options));
    page.Line("<br><tr align=middle><td><h1>" + app.lang.Langobjectivesstatistics + "</h1></td></tr></table>");
    page.Line(headRow);
    page.Add(headLinks);
    page.Line("</h1></td></tr>");

    std::string columns;
    for (const std::string& p : list) columns += "," + QuoteIdent(p);
    Stmt st(run.db, "SELECT " + QuoteIdent(c.CryptPlayerId) + columns + " FROM tbJeu WHERE " +
                        run.RankedCondition() + " ORDER BY " + QuoteIdent(objective) + " DESC," +
                        QuoteIdent(c.CryptKill) + " DESC," + QuoteIdent(c.CryptPlayerId));
    run.BindThresholds(st);
    const double count = static_cast<double>(run.Ranked().size());
    long long quarter = RoundHalfEven(count / 4);
    long long rank = 0;
    while (st.Step()) {
        const RankedPlayer* p = run.FindById(st.Int(0));
        if (p && p->authorised) {
            app.host.DoEvents();
            ++rank;
            page.Add("<tr>" + p->imageCell);
            page.Line("<TD width=50 align=center class=other><b>" + FormatWhole(rank) +
                      "</TD><TD width=150 align=center  class=column1><a class=other href='" + p->href + "'>" +
                      p->nameHtml + "</a></TD>");
            for (size_t i = 0; i < list.size(); ++i)
                page.Line("<TD width=100 align=center class=other>" + FieldText(st, static_cast<int>(i) + 1) +
                          "</TD>");
            page.Line("</tr>");
        }
        if (rank == quarter) {
            IncBar(app);
            quarter = RoundHalfEven(static_cast<double>(quarter) + count / 4);
        }
    }
    page.Line(BuildPageFooter(run.options));
    page.Line(BuildPageSignature(app));
    page.Save(app);
    IncBar(app);
}

} // namespace

std::string FourLinkBar(const App& app, const std::string& playerStat) {
    const LanguageTexts& l = app.lang;
    std::string bar =
        "<table width=100%><tr><th width=25% align=center class=other><a class='head' href=server.html>" +
        l.Langserverstatitics +
        "</a></th><th width=25% align=center class=other ><a class='head'  href=stat_xxxx.html>" +
        l.Langkillstatistics +
        "</a></th><th width=25% align=center  class=other><a class='head'  href=award.html>" + l.Langawards +
        "</a></th><th width=25% align=center class=other><a class='head'  href=weights.html>" + l.LangWeights +
        "</a></th></tr></table>";
    return ReplaceAll(bar, "xxxx", LCase(playerStat));
}

std::string FiveLinkBar(const App& app, const std::string& playerStat, const std::string& objectivePage) {
    const LanguageTexts& l = app.lang;
    std::string bar =
        "<table width=100%><tr><th width=20% align=center class=other><a class='head'  href=server.html>" +
        l.Langserverstatitics +
        "</a></th><th width=20% align=center class=other ><a  class='head' href=stat_xxxx.html>" +
        l.Langkillstatistics + "</a></th><th width=20% align=center class=head ><a  class='head' href=yyyy>" +
        l.Langobjectivesstatistics +
        "</a></th><th width=20% align=center  class=other><a class='head'  href=award.html>" + l.Langawards +
        "</a></th><th width=20% align=center class=other><a class='head'  href=weights.html>" + l.LangWeights +
        "</a></th></tr></table>";
    bar = ReplaceAll(bar, "xxxx", playerStat);
    return ReplaceAll(bar, "yyyy", PageHref(objectivePage));
}

std::string ObjectivePageName(const std::string& objective) { return ItemPageName("obj_", objective); }

void UpdateObjectiveTotals(PageRun& run) {
    App& app = run.app;
    const ColumnNames& c = app.Crypt;
    struct Row {
        long long rowid;
        std::string objective;
        long long total = 0;
    };
    std::vector<Row> rows;
    {
        Stmt st(run.db, "SELECT rowid," + QuoteIdent(c.CryptObjectives) + " FROM tbobjectives ORDER BY rowid");
        while (st.Step()) rows.push_back(Row{st.Int(0), st.Text(1)});
    }
    // One pass over the ranked players sums every objective column (a few hundred at a time).
    std::vector<Row*> summed;
    for (Row& r : rows) {
        if (run.PlayerTableHas(r.objective)) summed.push_back(&r);
        else AppendWarning(app, "Objective without a player column: " + r.objective);
    }
    const size_t chunk = 500;
    for (size_t from = 0; from < summed.size(); from += chunk) {
        const size_t to = std::min(summed.size(), from + chunk);
        std::string sums;
        for (size_t i = from; i < to; ++i) sums += (i > from ? ",SUM(" : "SUM(") + QuoteIdent(summed[i]->objective) + ")";
        Stmt st(run.db, "SELECT " + sums + " FROM tbJeu WHERE " + run.RankedCondition());
        run.BindThresholds(st);
        if (st.Step())
            for (size_t i = from; i < to; ++i) summed[i]->total = st.Int(static_cast<int>(i - from));
    }
    Transaction unit(run.db);
    Stmt update(run.db, "UPDATE tbobjectives SET " + QuoteIdent(c.CryptKill) + " = ?1 WHERE rowid = ?2");
    for (const Row& r : rows) {
        update.Reset();
        update.Bind(1, r.total).Bind(2, r.rowid).Run();
    }
    unit.Commit();
}

bool WriteObjectivePages(PageRun& run) {
    App& app = run.app;
    WriteConsole(app, "Compiling objectives stats");
    Zero_Bar(app);
    UpdateObjectiveTotals(run);

    const std::vector<std::string> list = ObjectivesWithTotals(run);
    if (list.empty()) {
        app.NavigationBar = FourLinkBar(app, run.options.PlayerStat);
        return false;
    }
    SetBarMax(app, static_cast<long>(list.size() * 4));
    const std::string headRow = "<table><tr>" + PlayerImageHeadCell(run.options) +
                                "<TH width=50 align=center class=column1><b>" + app.lang.Langrank +
                                "</TH><TH width=150 align=center class=column1><b>" + app.lang.Langplayer + "</TH>";
    std::string headLinks;
    for (const std::string& p : list)
        headLinks += "<TH width=100 align=center><b><a class=head href='" + PageHref(ObjectivePageName(p)) + "'>" +
                     run.ItemDisplayText("Objective", p, UnderscoresAsBlanks) + "</a></TH>\r\n";
    for (const std::string& o : list) {
        app.host.DoEvents();
        app.NavigationBar = FiveLinkBar(app, run.options.PlayerStat, ObjectivePageName(o));
        WriteObjectivePage(run, o, list, headRow, headLinks);
    }
    WriteConsole(app, "Compiling objectives stats : OK");
    return true;
}

} // namespace hm
