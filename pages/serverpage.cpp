// The server page (server.html).
#include "pages/serverpage.h"

#include <cmath>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/itempages.h"
#include "pages/objectives.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"
#include "store/db.h"

namespace hm {

namespace {

// The opening and middle of a two-cell label and value row in the information and status tables;
// callers add the closing tags.
const char* const kTdPrefix = "<tr><TD class=other width=150 align=center>";
const char* const kTdMiddle = "</td><TD class=other width=400 align=center>";

// One lookup table and where its items' kill counts stand.
enum class Section { Maps, Weapons, GameTypes, Locations, Objectives };

struct SectionDef {
    const char* lookup;       // the lookup table
    const char* countTable;   // the player table holding the count columns
};

// Only an enum value outside the switch reaches the final return, which yields two null table
// names.
SectionDef Def(Section s) {
    switch (s) {
    case Section::Maps: return {"tbmap", "MapPlayed"};
    case Section::Weapons: return {"tbWeapon", "WeaponUsed"};
    case Section::GameTypes: return {"tbtype", "tbJeu"};
    case Section::Locations: return {"tbLocation", "tbJeu"};
    case Section::Objectives: return {"tbobjectives", "tbJeu"};
    }
    return {};
}

// Objectives, and any value outside the enum, fall through to the objectives column.
const std::string& ItemColumn(const ColumnNames& c, Section s) {
    switch (s) {
    case Section::Maps: return c.CryptMap;
    case Section::Weapons: return c.CryptWeapon;
    case Section::GameTypes: return c.CryptType;
    case Section::Locations: return c.CryptLocation;
    case Section::Objectives: break;
    }
    return c.CryptObjectives;
}

// Rewrites a lookup table's totals: each item's kills summed over the section's ranked player rows whose key,
// made a key again, passes the authorised-name test. Every row is stored (0 when nobody counts), except on the
// maps: there a map keeps its total when no authorised row exists. An item whose count column is missing gets 0
// (a map keeps its total) and a warnings line (objectives: the objective writer has reported it already).
void UpdateSectionTotals(PageRun& run, Section section) {
    App& app = run.app;
    const ColumnNames& c = app.Crypt;
    const SectionDef def = Def(section);
    // rowid identifies the lookup row the UPDATE later writes back.
    struct Row {
        long long rowid;
        int column = -1;   // result column of its count, -1 when the count column is missing
        long long total = 0;
    };
    std::vector<Row> rows;
    // Result column 0 is the attacker key, so each added count column gets an index of 1 or more;
    // on maps the names are qualified with MapPlayed. because that query joins tbJeu.
    ColumnSelection columns(1, section == Section::Maps ? "MapPlayed." : "");
    {
        const TableColumns have(run.db, def.countTable);
        Stmt st(run.db, "SELECT rowid," + QuoteIdent(ItemColumn(c, section)) + " FROM " + QuoteIdent(def.lookup) +
                            " ORDER BY rowid");
        while (st.Step()) {
            Row r{st.Int(0)};
            const std::string item = st.Text(1);
            // Objectives use the item itself as the tbJeu column name; the other sections derive
            // it from the item with KillColumn.
            const std::string column = section == Section::Objectives ? item : KillColumn(item);
            if (have.Has(column)) r.column = columns.Add(column);
            else if (section != Section::Objectives)
                AppendWarning(app, std::string("Item without count columns in ") + def.countTable + ": " + item);
            rows.push_back(r);
        }
    }
    // A lookup table with no rows leaves nothing to sum or store.
    if (rows.empty()) return;

    bool anyAuthorised = false;
    // End above 1 means at least one count column exists; otherwise the query is skipped, non-map
    // rows are stored as 0, and maps keep their totals because anyAuthorised stays false.
    if (columns.End() > 1) {
        std::string sql = "SELECT " + std::string(section == Section::Maps ? "MapPlayed." : "") +
                          QuoteIdent(c.CryptAttacker) + columns.Sql();
        // Maps join each MapPlayed row to its tbJeu row by player id so the ranked condition,
        // written on tbJeu columns, can filter them.
        if (section == Section::Maps)
            sql += " FROM tbJeu INNER JOIN MapPlayed ON tbJeu." + QuoteIdent(c.CryptPlayerId) + "=MapPlayed." +
                   QuoteIdent(c.CryptPlayerId) + " WHERE " + run.RankedCondition("tbJeu.");
        else
            sql += std::string(" FROM ") + def.countTable + " WHERE " + run.RankedCondition();
        Stmt st(run.db, sql);
        // Binds the threshold parameters that RankedCondition placed in the SQL, so it must follow
        // the statement's creation.
        run.BindThresholds(st);
        const int end = columns.End();
        std::vector<long long> sums(static_cast<size_t>(end));
        // An empty authorised list admits every ranked row without testing the name.
        const bool everybody = run.authorised.Empty();
        while (st.Step()) {
            // The stored key is escaped as a player name, limited to MaxNameLen, before the
            // authorised-name test.
            if (!everybody && !run.authorised.Allows(EscapePlayerName(st.Text(0), app.MaxNameLen))) continue;
            anyAuthorised = true;
            // Index 0 of sums is the unused key slot; each count adds to the sum of its own result
            // column.
            for (int i = 1; i < end; ++i) sums[static_cast<size_t>(i)] += st.Int(i);
        }
        // Rows whose count column is missing keep their total of 0.
        for (Row& r : rows)
            if (r.column > 0) r.total = sums[static_cast<size_t>(r.column)];
    }

    Stmt update(run.db, "UPDATE " + QuoteIdent(def.lookup) + " SET " + QuoteIdent(c.CryptKill) +
                            " = ?1 WHERE rowid = ?2");
    for (const Row& r : rows) {
        if (section == Section::Maps && (!anyAuthorised || r.column < 0)) continue;
        // Reset lets one prepared statement run once per lookup row with fresh bindings.
        update.Reset();
        update.Bind(1, r.total).Bind(2, r.rowid).Run();
    }
}

// A lookup row as the listings read it; a Null total is stored back as 0 first.
struct Listed {
    std::string item;
    double frags;
};

std::vector<Listed> ListedItems(PageRun& run, Section section, bool sorted) {
    const ColumnNames& c = run.app.Crypt;
    const SectionDef def = Def(section);
    const std::string frags = QuoteIdent(c.CryptKill);
    run.db.Exec("UPDATE " + QuoteIdent(def.lookup) + " SET " + frags + " = 0 WHERE " + frags + " IS NULL");
    const std::string& itemColumn = ItemColumn(c, section);
    // For weapons, the row whose item equals the bound none name is excluded; sorted listings
    // order by total, highest first, then by rowid, while unsorted ones keep rowid order.
    Stmt st(run.db, "SELECT " + QuoteIdent(itemColumn) + "," + frags + " FROM " + QuoteIdent(def.lookup) +
                        (section == Section::Weapons ? " WHERE " + QuoteIdent(itemColumn) + " <> ?1" : "") +
                        " ORDER BY " + (sorted ? frags + " DESC," : "") + "rowid");
    if (section == Section::Weapons) st.Bind(1, c.CryptNone);
    std::vector<Listed> out;
    while (st.Step()) {
        const double f = st.Double(1);
        // Only items with a positive total are listed, so items nobody scored with are left out.
        if (f > 0) out.push_back(Listed{st.Text(0), f});
    }
    return out;
}

// The share of a total and the bar width as the listings write them.
std::string ShareOf(double frags, long long scale, long long total) {
    // With 250 kills of a 1000 total, scale 100 gives the ratio of 25000 to 1000 (the 25 percent
    // share) and scale 200 the ratio of 50000 to 1000, making the bar twice the share wide.
    return FormatRatio(static_cast<long>(std::llround(frags) * scale), static_cast<long>(total));
}

void WriteListing(PageRun& run, PageWriter& page, Section section, long long total, bool callOfDuty2) {
    App& app = run.app;
    const PageOptions& f = run.options;
    const LanguageTexts& l = app.lang;
    // Ends in width= so that the scaled share completes the bar image's width attribute.
    const std::string bar = f.ImagePath + "Other" + "/bar." + f.OtherImageExt + " width=";

    struct Look {
        const std::string* heading;
        const std::string* column;
        const bool* show;            // nullptr: no picture column
        const std::string* ext;
        const char* folder;
        const char* prefix;
        const char* opening;
        const char* afterName;
        const char* afterShare;
        const char* rowEnd;
    };
    static const char* const kAfterName = "</a></TD><TD align=center width=150 class=other>";
    static const char* const kAfterShare = " %</TD><td class=other><img src=";
    static const char* const kRowEnd = "  height=15 align=left></td></tr>";
    // Objectives return before anything is written because WriteObjectives lays out that section;
    // game types get no picture column through a null show pointer.
    Look look{};
    switch (section) {
    case Section::Maps:
        look = {&l.Langtotalkillbymap, &l.LangMap, &f.ShowMaps, &f.MapImageExt, "Maps", "map_kill_",
                "<TD class=column1 width=150 align=center class=other><a href='",
                "</a></TD><TD width=150 align=center class=other>", " %</td><td class=other><img src=",
                " height=15 align=left></td></tr>"};
        break;
    case Section::Weapons:
        look = {&l.Langtotalkillbyweapon, &l.LangWeapon, &f.ShowWeapons, &f.WeaponImageExt, "Weapons",
                "wp_kill_", "<TD width=150 align=center class=column1 ><a href='", kAfterName, kAfterShare, kRowEnd};
        break;
    case Section::GameTypes:
        look = {&l.Langtotalkillbygametype, &l.LangType, nullptr, nullptr, "", "typ_kill_",
                "<TD width=150 align=center class=column1 ><a href='", kAfterName, kAfterShare, kRowEnd};
        break;
    case Section::Locations:
        look = {&l.Langtotalkillbylocation, &l.LangLocation, &f.DisplayLocationImages, &f.LocationImageExt,
                "Locations", "loc_kill_", "<TD width=150 align=center class=column1 ><a href='", kAfterName,
                kAfterShare, kRowEnd};
        break;
    case Section::Objectives: return;
    }

    // The heading ends before its table: a heading's underline would run under every cell inside it.
    page.Line("<h2>" + *look.heading + "<br><br></h2>");
    const std::string headCell = look.show ? BuildImageCell(f, "", *look.show, "th", "", "", "") : "";
    page.Line("<table><tr>" + headCell + "<th><center>" + *look.column + "</th><th><center>" + l.Langtotalkill +
              "</th><th><center>%</th><th></th></tr>");
    // Shares are taken against the kill total of the authorised ranked players, not against the
    // section's own sum.
    for (const Listed& item : ListedItems(run, section, true)) {
        std::string name;
        switch (section) {
        case Section::Maps: name = MapDisplayName(run, item.item, callOfDuty2); break;
        case Section::Weapons: name = WeaponDisplayName(run, item.item); break;
        case Section::GameTypes: name = GameTypeDisplayName(run, item.item); break;
        default: name = LocationDisplayName(run, item.item); break;
        }
        std::string line = "<tr>";
        // The picture is the item's _sm image in the section's folder, linked under the section
        // prefix and the item's file stem.
        if (look.show)
            line += BuildImageCell(f, *look.ext, *look.show, "img", item.item + "_sm", look.folder,
                                   look.prefix + SafeFileStem(item.item));
        line += look.opening;
        line += PageHref(ItemPageName(look.prefix, item.item)) + "'>" + name + look.afterName;
        line += FormatNumber(item.frags) + "</TD><TD width=150 align=center class=other>" +
                ShareOf(item.frags, 100, total) + look.afterShare + bar + ShareOf(item.frags, 200, total) +
                look.rowEnd;
        page.Line(line);
        // Yields to the host after each row so long listings keep the interface responsive.
        app.host.DoEvents();
    }
    page.Line("</table><br>");
    IncBar(app);
}

// Objectives are listed in lookup-table order with their counts only, without a share or a bar.
void WriteObjectives(PageRun& run, PageWriter& page) {
    const LanguageTexts& l = run.app.lang;
    page.Line("<h2>" + l.LangObjectivescompleted + "<br><br></h2>");
    page.Line("<table><tr><th><center>" + l.LangObjectives + "</th><th></th></tr>");
    for (const Listed& o : ListedItems(run, Section::Objectives, false))
        page.Line("<tr><TD width=150 align=center class=column1><a href='" + PageHref(ObjectivePageName(o.item)) +
                  "'>" + ObjectiveDisplayName(run, o.item) + "</A></TD><TD align=center width=150 class=other>" +
                  FormatNumber(o.frags) + "</TD></tr>");
}

void WriteInformation(PageRun& run, PageWriter& page, long long players, long long ranked, long long total) {
    App& app = run.app;
    const PageOptions& f = run.options;
    const LanguageTexts& l = app.lang;
    page.Line("<br><table><th>" + l.LangServerInfo + "</th><th></th>");
    // A configured information row is written only when its name is set.
    if (!f.infoName1.empty())
        page.Line(kTdPrefix + f.infoName1 + kTdMiddle + f.infoValue1 + "</td></tr>");
    if (!f.infoName2.empty())
        page.Line(kTdPrefix + f.infoName2 + kTdMiddle + f.infoValue2 + "</td></tr>");
    {
        // The log parser stores each value as page text (escaped, mail and web addresses as links).
        Stmt st(run.db, "SELECT \"name\",\"value\" FROM ServerInfo ORDER BY rowid");
        while (st.Step())
            page.Line(kTdPrefix + st.Text(0) + kTdMiddle + UnescapePlayerName(FormatColouredName(st.Text(1))) +
                      "</tr>");
    }
    IncBar(app);
    page.Line("</table><br><br>");

    page.Line(std::string("<table><th>") + l.LangServerStatus + "</th><th></th>");
    const DateTime now = ToLocal(app.host.Now());
    // Each status row pairs a label from the language texts with its value; the ranking thresholds
    // and pruning are shown as the option strings.
    const std::pair<const std::string*, std::string> status[] = {
        {&l.LangLastUpdated, ShortDateText(now) + ", " + LongTimeText(now)},
        {&l.Langplayersindb, FormatWhole(players)},
        {&l.Langminkilltoberanked, f.Ranked},
        {&l.LangminRoundstoberanked, f.MinRoundsToRank},
        {&l.LangPruning, f.pruning},
        {&l.Langplayersranked, FormatWhole(ranked)},
        {&l.Langtotalkill, FormatWhole(total)},
    };
    for (const auto& [label, value] : status) page.Line(kTdPrefix + *label + kTdMiddle + value + "</td></tr>");
    page.Line("</table><br>");
}

} // namespace

// empty is set only for an empty tbJeu; when nobody is ranked or nobody ranked is authorised, a
// page holding just the header is saved and false returned, and only the first of those cases
// resets the bar.
bool WriteServerPage(PageRun& run, bool& empty) {
    App& app = run.app;
    const PageOptions& f = run.options;
    const ColumnNames& c = app.Crypt;
    empty = false;
    const long long players = run.db.RowCount("tbJeu");
    if (players == 0) {
        WriteConsole(app, "Database is empty");
        empty = true;
        return false;
    }
    WriteConsole(app, "Compile stats for Server");
    // Thirteen bar steps: the steps made here and in WriteInformation and WriteListing.
    SetBarMax(app, 13);
    PageWriter page("server.html");
    page.Line(BuildPageHeader(f) + app.NavigationBar + BuildImageScript(f));

    const std::vector<RankedPlayer>& ranked = run.Ranked();
    long long total = 0;
    bool anyAuthorised = false;
    // The total counts kills of authorised ranked players only, and every listing's share is taken
    // against it.
    for (const RankedPlayer& p : ranked) {
        if (!p.authorised) continue;
        anyAuthorised = true;
        total += p.frags;
    }
    IncBar(app);
    if (ranked.empty()) {
        WriteConsole(app, "0 players found WHERE [" + c.CryptKill + "]>=" + f.Ranked + " AND [" + c.CryptRound +
                              "] >=" + f.MinRoundsToRank);
        page.Save(app);
        Zero_Bar(app);
        return false;
    }
    if (!anyAuthorised) {
        WriteConsole(app, "0 filtered players found WHERE [" + c.CryptKill + "]>=" + f.Ranked + " AND [" +
                              c.CryptRound + "]>=" + f.MinRoundsToRank);
        page.Save(app);
        return false;
    }

    // The five tables' totals (sums of the counts) change together or not at all.
    Transaction unit(run.db, Transaction::Derived);
    page.Line("<h1>" + app.lang.Langserverstatitics + "</h1>");
    IncBar(app);
    // The ranked count includes unauthorised ranked players, although the total does not.
    WriteInformation(run, page, players, static_cast<long long>(ranked.size()), total);

    // Each section's totals are rewritten just before its listing reads them back through
    // ListedItems.
    UpdateSectionTotals(run, Section::Maps);
    const bool callOfDuty2 = IsCallOfDuty2Server(run);
    IncBar(app);
    WriteListing(run, page, Section::Maps, total, callOfDuty2);
    for (Section s : {Section::Weapons, Section::GameTypes, Section::Locations}) {
        UpdateSectionTotals(run, s);
        IncBar(app);
        WriteListing(run, page, s, total, callOfDuty2);
    }
    // Objectives are updated and listed only when the lookup table holds rows.
    if (run.db.RowCount("tbobjectives") > 0) {
        UpdateSectionTotals(run, Section::Objectives);
        IncBar(app);
        WriteObjectives(run, page);
    }
    IncBar(app);
    page.Line(BuildPageFooter(f));
    page.Line(BuildPageSignature(app));
    page.Save(app);
    // The rewritten totals are committed only once the page has been saved.
    unit.Commit();
    WriteConsole(app, "Compile stats for Server : OK");
    return true;
}

} // namespace hm
