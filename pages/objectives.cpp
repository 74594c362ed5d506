// The navigation bar and the objective pages.
#include "pages/objectives.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "base/console.h"
#include "base/core.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagepool.h"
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

// A column value as the database holds it: Null, a whole or a real number, or another kind (text, blob), which
// keeps the number it reads as.
struct Cell {
    enum Kind : unsigned char { Null, Whole, Real, Other };
    Kind kind = Null;
    union {
        long long i;
        double d = 0;
    };
    double Number() const { return kind == Whole ? static_cast<double>(i) : d; }
};

// The kind of a result column's value as SQL: 1 null, 2 integer, 3 real, 4 text, 5 blob.
std::string KindSql(const std::string& column) {
    return "instr('nirtb',substr(typeof(" + column + "),1,1))";
}

// A whole number against a real one, exactly (as the database compares them): -1, 0 or 1.
int CompareWholeReal(long long i, double r) {
    if (r < -9223372036854775808.0) return 1;
    if (r >= 9223372036854775808.0) return -1;
    const long long y = static_cast<long long>(r);
    if (i != y) return i < y ? -1 : 1;
    const double s = static_cast<double>(i);
    return s < r ? -1 : s > r ? 1 : 0;
}

// Two values in the database's order for Null and numbers: Null first, numbers by value. -1, 0 or 1.
int Compare(const Cell& a, const Cell& b) {
    if (a.kind == Cell::Null || b.kind == Cell::Null) return (a.kind != Cell::Null) - (b.kind != Cell::Null);
    if (a.kind == Cell::Whole && b.kind == Cell::Whole) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    if (a.kind == Cell::Real && b.kind == Cell::Real) return a.d < b.d ? -1 : a.d > b.d ? 1 : 0;
    return a.kind == Cell::Whole ? CompareWholeReal(a.i, b.d) : -CompareWholeReal(b.i, a.d);
}

// What every objective page lists, read in one pass: the ranked players in player_id order with their kills and
// objective counts. Column 0 is the kills, column 1 + j the objective j.
struct ObjectiveTable {
    std::vector<long long> ids;
    std::vector<std::vector<Cell>> columns;
    std::vector<bool> plainNumbers;   // by column: Null and numbers only (ordered here, not by the database)

    const Cell& At(size_t column, size_t row) const { return columns[column][row]; }
};

ObjectiveTable ReadObjectiveTable(PageRun& run, const std::vector<std::string>& list) {
    const ColumnNames& c = run.app.Crypt;
    std::vector<std::string> names{c.CryptKill};
    names.insert(names.end(), list.begin(), list.end());
    ObjectiveTable t;
    t.columns.resize(names.size());
    t.plainNumbers.assign(names.size(), true);
    const size_t chunk = 500;   // result columns stay well within the database's limit
    for (size_t from = 0; from < names.size(); from += chunk) {
        const size_t to = std::min(names.size(), from + chunk);
        std::string select = QuoteIdent(c.CryptPlayerId);
        for (size_t k = from; k < to; ++k) select += "," + QuoteIdent(names[k]) + "," + KindSql(QuoteIdent(names[k]));
        Stmt st(run.db, "SELECT " + select + " FROM tbJeu WHERE " + run.RankedCondition() + " ORDER BY " +
                            QuoteIdent(c.CryptPlayerId));
        run.BindThresholds(st);
        while (st.Step()) {
            if (from == 0) t.ids.push_back(st.Int(0));
            for (size_t k = from; k < to; ++k) {
                const int col = 1 + static_cast<int>(k - from) * 2;
                Cell cell;
                switch (st.Int(col + 1)) {
                case 1: break;
                case 2: cell.kind = Cell::Whole; cell.i = st.Int(col); break;
                case 3: cell.kind = Cell::Real; cell.d = st.Double(col); break;
                default:
                    cell.kind = Cell::Other;
                    cell.d = st.Double(col);
                    t.plainNumbers[k] = false;
                    break;
                }
                t.columns[k].push_back(cell);
            }
        }
    }
    return t;
}

// The rows of an objective's page in the order of "ORDER BY objective DESC, kills DESC, player_id". Columns of
// Null and numbers only are sorted here; a column holding text or blobs is ordered by the database itself (job
// thread only), so that its collation holds.
std::vector<uint32_t> DatabaseOrder(PageRun& run, const ObjectiveTable& t, const std::string& objective) {
    const ColumnNames& c = run.app.Crypt;
    std::unordered_map<long long, uint32_t> rowOf;
    for (uint32_t r = 0; r < t.ids.size(); ++r) rowOf.emplace(t.ids[r], r);
    Stmt st(run.db, "SELECT " + QuoteIdent(c.CryptPlayerId) + " FROM tbJeu WHERE " + run.RankedCondition() +
                        " ORDER BY " + QuoteIdent(objective) + " DESC," + QuoteIdent(c.CryptKill) + " DESC," +
                        QuoteIdent(c.CryptPlayerId));
    run.BindThresholds(st);
    std::vector<uint32_t> order;
    while (st.Step())
        if (auto it = rowOf.find(st.Int(0)); it != rowOf.end()) order.push_back(it->second);
    return order;
}

std::vector<uint32_t> SortedOrder(const ObjectiveTable& t, size_t column) {
    std::vector<uint32_t> order(t.ids.size());
    for (uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    std::sort(order.begin(), order.end(), [&t, column](uint32_t a, uint32_t b) {
        if (int o = Compare(t.At(column, a), t.At(column, b))) return o > 0;
        if (int k = Compare(t.At(0, a), t.At(0, b))) return k > 0;
        return t.ids[a] < t.ids[b];
    });
    return order;
}

// What the pages of one run share.
struct ObjectivePageParts {
    std::string headRow, headLinks;
    std::string headerStart, headerEnd;   // BuildPageHeader, and BuildImageScript: the bar goes between them
    std::string footer;
    std::vector<const RankedPlayer*> players;   // by row; nullptr for a row the cache does not know
    long long rankedCount = 0;
    // The end of each listed row after the rank, the same on every page: link, name and the objective cells.
    std::string rowEnds;
    std::vector<size_t> rowEndAt;   // by row: where its end starts in rowEnds (one more entry: the total size)
};

// The ends of the listed rows, made once for every page.
void MakeRowEnds(ObjectivePageParts& parts, const ObjectiveTable& t) {
    parts.rowEndAt.reserve(t.ids.size() + 1);
    // The text's size up front, numbers taken at their longest usual width: it is built in one piece of memory
    // rather than copied into ever larger ones.
    size_t estimate = 0;
    for (const RankedPlayer* p : parts.players)
        if (p && p->authorised) estimate += 96 + p->href.size() + p->nameHtml.size() + t.columns.size() * 56;
    parts.rowEnds.reserve(estimate);
    for (size_t row = 0; row < t.ids.size(); ++row) {
        parts.rowEndAt.push_back(parts.rowEnds.size());
        const RankedPlayer* p = parts.players[row];
        if (!p || !p->authorised) continue;
        std::string& e = parts.rowEnds;
        e += "</TD><TD width=150 align=center  class=column1><a class=other href='";
        e += p->href;
        e += "'>";
        e += p->nameHtml;
        e += "</a></TD>\r\n";
        for (size_t col = 1; col < t.columns.size(); ++col) {
            const Cell& cell = t.At(col, row);
            e += "<TD width=100 align=center class=other>";
            if (cell.kind != Cell::Null) e += FieldNumberText(cell.Number());
            e += "</TD>\r\n";
        }
        e += "</tr>\r\n";
    }
    parts.rowEndAt.push_back(parts.rowEnds.size());
}

// Builds and writes one objective page; returns how many times the progress bar moves while its rows are listed.
long long WriteObjectivePage(const App& app, const ObjectivePageParts& parts, const std::vector<uint32_t>& order,
                             const std::string& objective, const std::string& bar,
                             const std::string& signature) {
    PageWriter page(app, ObjectivePageName(objective));
    page.Line(parts.headerStart + bar + parts.headerEnd);
    page.Line("<br><tr align=middle><td><h1>" + app.lang.Langobjectivesstatistics + "</h1></td></tr></table>");
    page.Line(parts.headRow);
    page.Add(parts.headLinks);
    page.Line("</h1></td></tr>");

    const double count = static_cast<double>(parts.rankedCount);
    long long quarter = RoundHalfEven(count / 4);
    long long rank = 0, steps = 0;
    for (uint32_t row : order) {
        const RankedPlayer* p = parts.players[row];
        if (p && p->authorised) {
            ++rank;
            page.Add("<tr>");
            page.Add(p->imageCell);
            page.Add("<TD width=50 align=center class=other><b>");
            page.Add(FormatWhole(rank));
            page.Add(std::string_view(parts.rowEnds)
                         .substr(parts.rowEndAt[row], parts.rowEndAt[row + 1] - parts.rowEndAt[row]));
        }
        if (rank == quarter) {
            ++steps;
            quarter = RoundHalfEven(static_cast<double>(quarter) + count / 4);
        }
    }
    page.Line(parts.footer);
    page.Line(signature);
    page.Save(app);
    return steps;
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
    Transaction unit(run.db, Transaction::Derived);   // totals of the counts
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
    ObjectivePageParts parts;
    parts.headRow = headRow;
    parts.headLinks = headLinks;
    parts.headerStart = BuildPageHeader(run.options);
    parts.headerEnd = BuildImageScript(run.options);
    parts.footer = BuildPageFooter(run.options);
    parts.rankedCount = static_cast<long long>(run.Ranked().size());
    const ObjectiveTable table = ReadObjectiveTable(run, list);
    for (long long id : table.ids) parts.players.push_back(run.FindById(id));
    MakeRowEnds(parts, table);

    // Declared after what its tasks read, so that it stops them first.
    PagePool pool(run.Workers(), [&app] { app.host.DoEvents(); });
    for (size_t j = 0; j < list.size(); ++j) {
        const std::string& o = list[j];
        app.host.DoEvents();
        app.NavigationBar = FiveLinkBar(app, run.options.PlayerStat, ObjectivePageName(o));
        auto steps = std::make_shared<long long>(0);
        std::vector<uint32_t> order;
        const bool here = table.plainNumbers[0] && table.plainNumbers[1 + j];
        if (!here) order = DatabaseOrder(run, table, o);
        pool.Submit(
            ObjectivePageName(o),
            [&app, &parts, &table, &o, j, here, steps, order = std::move(order), bar = app.NavigationBar,
             signature = run.Signature()]() mutable {
                if (here) order = SortedOrder(table, 1 + j);
                *steps = WriteObjectivePage(app, parts, order, o, bar, signature);
            },
            [&app, steps] {
                for (long long i = 0; i < *steps; ++i) IncBar(app);
                IncBar(app);
            });
    }
    pool.Finish();
    WriteConsole(app, "Compiling objectives stats : OK");
    return true;
}

} // namespace hm
