// The per-item ranking pages: every weapon, map, hit location and game type.
#include "pages/itempages.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagepool.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"
#include "store/db.h"

namespace hm {

// ---- item display names ----

namespace {

// Turns every "_" into a blank, so "right_arm" becomes "right arm".
std::string UnderscoresAsBlanks(const std::string& s) { return ReplaceAll(s, "_", " "); }
// "_mp" is removed before underscores become blanks, because once the underscores are gone the
// "_mp" text can no longer be found; "thompson_mp" becomes "thompson".
std::string WeaponEdit(const std::string& s) { return ReplaceAll(ReplaceAll(s, "_mp", ""), "_", " "); }
// "mp_" is removed first for the same reason, so "mp_carentan" becomes "carentan".
std::string MapEdit(const std::string& s) { return ReplaceAll(ReplaceAll(s, "mp_", ""), "_", " "); }

} // namespace

std::string WeaponDisplayName(PageRun& run, const std::string& weapon) {
    return run.ItemDisplayText("Weapon", weapon, WeaponEdit);
}

// The section depends on the game: "MapCod2" for Call of Duty 2, "Map" otherwise. Only map names
// are passed through FormatColouredName.
std::string MapDisplayName(PageRun& run, const std::string& map, bool callOfDuty2) {
    return FormatColouredName(run.ItemDisplayText(callOfDuty2 ? "MapCod2" : "Map", map, MapEdit));
}

std::string LocationDisplayName(PageRun& run, const std::string& location) {
    return run.ItemDisplayText("Location", location, UnderscoresAsBlanks);
}

// No edit function is passed here, unlike the other display names.
std::string GameTypeDisplayName(PageRun& run, const std::string& type) {
    return run.ItemDisplayText("Game Type", type);
}

std::string ObjectiveDisplayName(PageRun& run, const std::string& objective) {
    return run.ItemDisplayText("Objective", objective, UnderscoresAsBlanks);
}

// The name to match is the current LangGame text, bound as ?1. Step returns true only when such a
// row holds 'Call of Duty 2'.
bool IsCallOfDuty2Server(PageRun& run) {
    Stmt st(run.db, "SELECT 1 FROM ServerInfo WHERE \"name\" = ?1 AND \"value\" = 'Call of Duty 2'");
    st.Bind(1, run.app.lang.LangGame);
    return st.Step();
}

// Names are stored in lower case, and Has lower-cases its argument too, so the match ignores case.
TableColumns::TableColumns(Db& db, const std::string& table) {
    for (const ColumnInfo& c : db.Columns(table)) names_.insert(LCase(c.name));
}

bool TableColumns::Has(const std::string& column) const { return names_.count(LCase(column)) != 0; }

// Columns are keyed by their lower-cased name. Only a new name extends the select list and takes
// the next index. For example, with first = 3: Add("K_a") gives 3, Add("D_a") gives 4, Add("k_A")
// gives 3 again, and End() gives 5.
int ColumnSelection::Add(const std::string& column) {
    auto [it, added] = index_.try_emplace(LCase(column), next_);
    if (added) {
        sql_ += "," + prefix_ + QuoteIdent(column);
        ++next_;
    }
    return it->second;
}

// ---- the per-item ranking pages ----

namespace {

enum class Kind { Kill, Death, Ratio, Score };

// A page file prefix and the ranking kind its page uses.
struct KindDef {
    const char* prefix;
    Kind kind;
};

// One family: its lookup table, item column, page kinds, picture settings and player rows.
struct FamilyDef {
    ItemFamily family;
    const char* lookup;                 // lookup table
    std::vector<KindDef> kinds;
    bool ratioColumns;                  // the ratio and score cells (maps, game types)
    bool deathTieKillsFalling;          // on the death page, equal deaths ordered by kills falling (maps)
};

// The table is indexed by the enum's value, so its entries must stay in ItemFamily's declaration
// order: Weapons, Maps, Locations, GameTypes.
const FamilyDef& Family(ItemFamily f) {
    static const FamilyDef defs[] = {
        {ItemFamily::Weapons, "tbWeapon", {{"wp_kill_", Kind::Kill}, {"wp_death_", Kind::Death}}, false, false},
        {ItemFamily::Maps,
         "tbmap",
         {{"map_kill_", Kind::Kill}, {"map_death_", Kind::Death}, {"map_ratio_", Kind::Ratio},
          {"map_score_", Kind::Score}},
         true,
         true},
        {ItemFamily::Locations, "tbLocation", {{"loc_kill_", Kind::Kill}, {"loc_death_", Kind::Death}}, false, false},
        {ItemFamily::GameTypes,
         "tbtype",
         {{"typ_kill_", Kind::Kill}, {"typ_death_", Kind::Death}, {"typ_ratio_", Kind::Ratio},
          {"typ_score_", Kind::Score}},
         true,
         false},
    };
    return defs[static_cast<int>(f)];
}

// A player row of a family's query, with the pieces of its listed line made once.
struct PlayerRow {
    std::string attacker;
    std::string colorname;
    // Stays -1 until ItemPageWriter::Prepare sets it to 0 or 1.
    int authorised = 0;
    std::string cells;         // from the player link to the kill cell's opening
};

// A player's two counts on one item; only rows with a count are kept.
struct ItemCount {
    // Index into FamilyCounts::rows. k is the item's kill column and m its death column.
    uint32_t row;
    long long k;
    long long m;
};

// The player rows of one family and, per item, the rows with a count on it.
struct FamilyCounts {
    std::vector<PlayerRow> rows;
    std::vector<std::vector<ItemCount>> items;   // by item index
};

// Reads every requested item's kill and death counts in a single query. Three fixed columns (row
// key, attacker, colorname) come first, so the count columns start at result index 3. Rows are
// visited in key order, so each item's entries end up in row order.
FamilyCounts ReadFamilyCounts(PageRun& run, ItemFamily family, const std::vector<std::string>& items) {
    FamilyCounts out;
    out.items.resize(items.size());
    // With no items there is no query, and both lists come back empty.
    if (items.empty()) return out;
    const ColumnNames& c = run.app.Crypt;
    ColumnSelection columns(3, family == ItemFamily::Maps ? "MapPlayed." : "");
    std::vector<std::pair<int, int>> itemColumns;   // kill and death result columns by item
    for (const std::string& item : items)
        itemColumns.emplace_back(columns.Add(KillColumn(item)), columns.Add(DeathColumn(item)));
    // Indexes 0 to 2 of values are never filled; each item reads its pair of counts through
    // itemColumns.
    const int next = columns.End();

    std::string sql;
    switch (family) {
    case ItemFamily::Weapons:
        sql = "SELECT rowid," + QuoteIdent(c.CryptAttacker) + "," + QuoteIdent(c.CryptColorname) + columns.Sql() +
              " FROM WeaponUsed WHERE " + run.RankedCondition() + " ORDER BY rowid";
        break;
    // Map counts come from MapPlayed joined to tbJeu on the player id. The colorname and the
    // ranked condition are taken from tbJeu, hence the "MapPlayed." and "tbJeu." prefixes.
    case ItemFamily::Maps:
        sql = "SELECT MapPlayed.rowid,MapPlayed." + QuoteIdent(c.CryptAttacker) + ",tbJeu." +
              QuoteIdent(c.CryptColorname) + columns.Sql() + " FROM tbJeu INNER JOIN MapPlayed ON tbJeu." +
              QuoteIdent(c.CryptPlayerId) + "=MapPlayed." + QuoteIdent(c.CryptPlayerId) + " WHERE " +
              run.RankedCondition("tbJeu.") + " ORDER BY MapPlayed.rowid";
        break;
    // Locations and game types keep their counts as columns of tbJeu itself.
    default:
        sql = "SELECT " + QuoteIdent(c.CryptPlayerId) + "," + QuoteIdent(c.CryptAttacker) + "," +
              QuoteIdent(c.CryptColorname) + columns.Sql() + " FROM tbJeu WHERE " + run.RankedCondition() + " ORDER BY " +
              QuoteIdent(c.CryptPlayerId);
        break;
    }
    Stmt st(run.db, sql);
    run.BindThresholds(st);
    std::vector<long long> values(static_cast<size_t>(next));
    while (st.Step()) {
        const uint32_t row = static_cast<uint32_t>(out.rows.size());
        bool any = false;
        // Every count column is read once, into the slot of its result index. Items whose names
        // differ only in case share a slot and therefore read the same value.
        for (int i = 3; i < next; ++i) any |= (values[static_cast<size_t>(i)] = st.Int(i)) != 0;
        if (!any) continue;   // no count on any item: listed nowhere
        for (size_t i = 0; i < items.size(); ++i) {
            const long long k = values[static_cast<size_t>(itemColumns[i].first)];
            const long long m = values[static_cast<size_t>(itemColumns[i].second)];
            // An item keeps an entry only when the player has a kill or a death on it.
            if (k != 0 || m != 0) out.items[i].push_back(ItemCount{row, k, m});
        }
        // The row's index is the size of rows taken before this push, which is what the ItemCount
        // entries above recorded.
        out.rows.push_back(PlayerRow{st.Text(1), st.Text(2), -1, {}});
    }
    return out;
}

// Whether the row is listed on a page of that kind.
bool Listed(Kind kind, const ItemCount& e) { return kind == Kind::Ratio ? e.m > 0 : e.k + e.m > 0; }

// Whether a comes before b on a page of that kind (rows still equal keep their row order).
bool Before(Kind kind, bool deathTieKillsFalling, const ItemCount& a, const ItemCount& b) {
    // Ratio example: 6/3 = 2.0 comes before 5/5 = 1.0, and in the tie 4/2 against 2/1 the 4 kills
    // come first. Score example: 10-4 and 7-1 are both 6, so 10 kills come first. On the death
    // page, equal deaths are ordered by kills falling for maps and by kills rising otherwise.
    switch (kind) {
    case Kind::Kill:
        if (a.k != b.k) return a.k > b.k;
        return a.m < b.m;
    case Kind::Death:
        if (a.m != b.m) return a.m > b.m;
        return deathTieKillsFalling ? a.k > b.k : a.k < b.k;
    case Kind::Ratio: {
        const double ra = static_cast<double>(a.k) / static_cast<double>(a.m);
        const double rb = static_cast<double>(b.k) / static_cast<double>(b.m);
        if (ra != rb) return ra > rb;
        return a.k > b.k;
    }
    case Kind::Score:
        if (a.k - a.m != b.k - b.m) return a.k - a.m > b.k - b.m;
        return a.k > b.k;
    }
    // Reached only for a value outside the four kinds.
    return false;
}

// Closes one data cell and opens the next; it separates every pair of neighbouring cells in a row.
const char* const kCell = "</TD><TD width=150 align=center class=other>";

// The pieces of one item's pages that every kind shares.
struct ItemFrame {
    std::string title;      // title block line
    std::string headings;   // column headings line
};

// Writes the pages of one family's items. Everything it needs of the run is read when it is made, on the job's
// thread; WriteItem then only builds text from it and writes files, on any thread.
class ItemPageWriter {
public:
    // Prepare needs the run, so every row is prepared here on the job's thread. counts is taken as
    // non-const only to fill authorised and cells; after that it is kept as const. The header and
    // footer are built once and shared by every page.
    ItemPageWriter(PageRun& run, const FamilyDef& def, FamilyCounts& counts)
        : app_(run.app), def_(def), counts_(counts),
          headerLine_(BuildPageHeader(run.options) + run.app.NavigationBar + BuildImageScript(run.options)),
          footer_(BuildPageFooter(run.options)) {
        for (PlayerRow& r : counts.rows) Prepare(run, r);
    }

    // The title block and headings of an item's pages.
    ItemFrame Frame(const PageRun& run, const std::string& item, const std::string& title) const {
        // Game types get no image cell. Each kind adds a heading that links to the item's page of
        // that kind. A link after the first closes the previous anchor, and the final "</a>"
        // closes the last one.
        const PageOptions& o = run.options;
        const LanguageTexts& l = app_.lang;
        ItemFrame fr;
        std::string image;
        switch (def_.family) {
        case ItemFamily::Weapons:
            image = BuildImageCell(o, o.WeaponImageExt, o.ShowWeapons, "img", item, "Weapons", "");
            break;
        case ItemFamily::Maps:
            image = BuildImageCell(o, o.MapImageExt, o.ShowMaps, "img", item, "Maps", "");
            break;
        case ItemFamily::Locations:
            image = BuildImageCell(o, o.LocationImageExt, o.DisplayLocationImages, "img", item, "Locations", "");
            break;
        case ItemFamily::GameTypes: break;
        }
        fr.title = "<br><br><table><tr align=middle><td><h1>" + title + "</h1></td><td width=10%></td>" + image +
                   "</tr></table><br><br>";
        fr.headings = "<table><tr><TH width=150 align=center class=other ><b>" + l.Langrank +
                      "</TH><TH width=150 align=center class=column1><b>" + l.Langplayer;
        bool first = true;
        for (const KindDef& k : def_.kinds) {
            fr.headings += first ? "</TH><TH width=150 align=center><b><a class=head href='"
                                 : "</a></TH><TH width=150 align=center><b><a class=head href='";
            first = false;
            fr.headings += PageHref(ItemPageName(k.prefix, item)) + "'>";
            switch (k.kind) {
            case Kind::Kill: fr.headings += l.LangKill; break;
            case Kind::Death: fr.headings += l.LangDeath; break;
            case Kind::Ratio: fr.headings += l.LangRatio; break;
            case Kind::Score: fr.headings += l.LangScore; break;
            }
        }
        fr.headings += "</a></TH></tr>";
        return fr;
    }

    // Tails are built only for authorised entries, and only once per item. Each kind then filters
    // and sorts its own copy of the shown indexes. stable_sort keeps row order among entries
    // Before treats as equal. For a map with k = 5 and m = 2, the tail is "5", kCell, "2", kCell,
    // the ratio, kCell, "3", then "</TD></tr>".
    void WriteItem(size_t index, const std::string& item, const ItemFrame& frame, const std::string& signature) const {
        const std::vector<ItemCount>& entries = counts_.items[index];
        // The cells after each listed player's name are the same on every page of the item: made once.
        std::vector<std::string> tails(entries.size());
        std::vector<uint32_t> shown;   // the entries of authorised players, in row order
        for (uint32_t i = 0; i < entries.size(); ++i) {
            const ItemCount& e = entries[i];
            if (!counts_.rows[e.row].authorised) continue;
            shown.push_back(i);
            std::string& t = tails[i];
            t = FormatWhole(e.k);
            t += kCell;
            t += FormatWhole(e.m);
            if (def_.ratioColumns) {
                t += kCell;
                t += FormatRatio(static_cast<long>(e.k), static_cast<long>(e.m));
                t += kCell;
                t += FormatWhole(e.k - e.m);
            }
            t += "</TD></tr>";
        }
        std::vector<uint32_t> listed;
        for (const KindDef& k : def_.kinds) {
            // listed is reused across kinds, so it must be emptied before each one.
            listed.clear();
            for (uint32_t i : shown)
                if (Listed(k.kind, entries[i])) listed.push_back(i);
            const bool deathTie = def_.deathTieKillsFalling;
            std::stable_sort(listed.begin(), listed.end(), [&](uint32_t a, uint32_t b) {
                return Before(k.kind, deathTie, entries[a], entries[b]);
            });
            WritePage(ItemPageName(k.prefix, item), frame, entries, tails, listed, signature);
        }
    }

private:
    // Whether the row's player passes the authorised-name test, and its link and name cells.
    static void Prepare(PageRun& run, PlayerRow& r) {
        // A ranked player found under the same key supplies the authorisation and the href. Its
        // prepared nameHtml is reused only when the colorname matches; otherwise the name is built
        // from this row. Unauthorised rows get no cells and WriteItem skips them.
        const RankedPlayer* p = run.FindByKey(r.attacker);
        const bool same = p && p->colorname == r.colorname;
        r.authorised = (p ? p->authorised : run.authorised.Allows(r.attacker)) ? 1 : 0;
        if (r.authorised)
            r.cells = (p ? p->href : PageHref(BuildPlayerFileName(r.attacker, false))) + "'>" +
                      (same ? p->nameHtml : PlayerNameHtml(r.colorname)) + "</a>" + kCell;
    }

    void WritePage(const std::string& fileName, const ItemFrame& frame, const std::vector<ItemCount>& entries,
                   const std::vector<std::string>& tails, const std::vector<uint32_t>& listed,
                   const std::string& signature) const {
        PageWriter page(app_, fileName);
        page.Line(headerLine_);
        page.Line(frame.title);
        page.Line(frame.headings);
        // Ranks simply count the listed rows from 1, so two rows with equal counts still get ranks
        // 1 and 2.
        long long rank = 0;
        for (uint32_t i : listed) {
            page.Add("<tr><TD width=150 align=center class=other><b>");
            page.Add(FormatWhole(++rank));
            page.Add("</TD><TD width=150 align=center  class=column1><a class=other href='");
            page.Add(counts_.rows[entries[i].row].cells);
            page.Line(tails[i]);
        }
        page.Line(footer_);
        page.Line(signature);
        page.Save(app_);
    }

    // These references must outlive every task that calls WriteItem. WriteFamily keeps run, counts
    // and the writer alive until the pool is finished.
    const App& app_;
    const FamilyDef& def_;
    const FamilyCounts& counts_;
    const std::string headerLine_, footer_;
};

// The items of a lookup table in its order: with "onlyKilled", those whose kill total is above 0; otherwise
// those not named "none" (the database's comparison).
std::vector<std::string> LookupItems(PageRun& run, const FamilyDef& def, const std::string& column, bool onlyKilled) {
    // With onlyKilled the filter is the lookup table's kill column; otherwise the item column is
    // compared with CryptNone. Rows come out in rowid order.
    const ColumnNames& c = run.app.Crypt;
    Stmt st(run.db, "SELECT " + QuoteIdent(column) + " FROM " + QuoteIdent(def.lookup) + " WHERE " +
                        (onlyKilled ? QuoteIdent(c.CryptKill) + " > 0" : QuoteIdent(column) + " <> ?1") +
                        " ORDER BY rowid");
    // Binds only when the query contains the ?1 placeholder, that is, in the "<>" branch.
    if (!onlyKilled) st.Bind(1, c.CryptNone);
    std::vector<std::string> items;
    while (st.Step()) items.push_back(st.Text(0));
    return items;
}

// Writes one family's pages; `pages` says which items get them (the others only advance the bar).
void WriteFamily(PageRun& run, ItemFamily family, const std::vector<std::string>& items,
                 const std::vector<bool>& pages, bool callOfDuty2, bool yieldPerItem) {
    App& app = run.app;
    const FamilyDef& def = Family(family);
    // Weapons are counted in WeaponUsed, maps in MapPlayed, and locations and game types in tbJeu.
    const char* countTable = family == ItemFamily::Weapons ? "WeaponUsed"
                             : family == ItemFamily::Maps  ? "MapPlayed"
                                                           : "tbJeu";
    const TableColumns columns(run.db, countTable);
    std::vector<std::string> written;   // items that get pages and have their count columns
    // SIZE_MAX marks an item that gets no page. Otherwise slot[i] is the item's index in written,
    // and therefore in counts.items.
    std::vector<size_t> slot(items.size(), SIZE_MAX);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!pages[i]) continue;
        if (!columns.HasCounts(items[i])) {
            AppendWarning(app, std::string("Item without count columns in ") + countTable + ": " + items[i]);
            continue;
        }
        slot[i] = written.size();
        written.push_back(items[i]);
    }
    FamilyCounts counts = ReadFamilyCounts(run, family, written);
    const ItemPageWriter writer(run, def, counts);
    // Declared after what its tasks read, so that it stops them first.
    PagePool pool(run.Workers(), [&app] { app.host.DoEvents(); });
    for (size_t i = 0; i < items.size(); ++i) {
        if (yieldPerItem) app.host.DoEvents();
        // Items without pages still submit a task that advances the bar, so the bar, whose maximum
        // was set to items.size(), reaches its end.
        if (slot[i] == SIZE_MAX) {
            pool.Submit({}, {}, [&app] { IncBar(app); });
            continue;
        }
        const std::string& item = items[i];
        std::string title;
        switch (family) {
        case ItemFamily::Weapons: title = WeaponDisplayName(run, item); break;
        case ItemFamily::Maps: title = MapDisplayName(run, item, callOfDuty2); break;
        case ItemFamily::Locations: title = LocationDisplayName(run, item); break;
        case ItemFamily::GameTypes: title = GameTypeDisplayName(run, item); break;
        }
        // The frame and signature are built here on the job's thread, since they read the run. The
        // task holds item by reference into items, which the caller keeps alive past Finish.
        pool.Submit(
            ItemPageName(def.kinds.front().prefix, item),
            [&writer, index = slot[i], &item, frame = writer.Frame(run, item, title),
             signature = run.Signature()] { writer.WriteItem(index, item, frame, signature); },
            [&app] { IncBar(app); });
    }
    // Waits for every submitted task before counts, writer and items go away.
    pool.Finish();
}

} // namespace

// Taken from the same table the pages are written from, so the order is the same.
std::vector<std::string> ItemPagePrefixes(ItemFamily family) {
    std::vector<std::string> r;
    for (const KindDef& k : Family(family).kinds) r.push_back(k.prefix);
    return r;
}

// Each family resets the bar maximum to its own item count. Only maps yield to the host after each
// item, and the Call of Duty 2 check affects only the map titles. The result is true in every
// case.
bool WriteItemPages(PageRun& run) {
    App& app = run.app;
    const ColumnNames& c = app.Crypt;
    WriteConsole(app, "Compiling contextual stats");

    WriteConsole(app, "Contextual weapon stats");
    const std::vector<std::string> weapons = LookupItems(run, Family(ItemFamily::Weapons), c.CryptWeapon, true);
    SetBarMax(app, static_cast<long>(weapons.size()));
    if (weapons.empty()) AppendWarning(app, "No weapons found???");
    std::vector<bool> pages(weapons.size());
    // The item equal to CryptNone is kept in the list, so it still advances the bar, but it gets
    // no pages.
    for (size_t i = 0; i < weapons.size(); ++i) pages[i] = weapons[i] != c.CryptNone;
    WriteFamily(run, ItemFamily::Weapons, weapons, pages, false, false);
    WriteConsole(app, "Contextual weapon stats : OK");

    const std::vector<std::string> maps = LookupItems(run, Family(ItemFamily::Maps), c.CryptMap, false);
    WriteConsole(app, "Contextual map stats");
    SetBarMax(app, static_cast<long>(maps.size()));
    const bool callOfDuty2 = IsCallOfDuty2Server(run);
    WriteFamily(run, ItemFamily::Maps, maps, std::vector<bool>(maps.size(), true), callOfDuty2, true);
    WriteConsole(app, "Contextual map stats :OK");

    const std::vector<std::string> locations =
        LookupItems(run, Family(ItemFamily::Locations), c.CryptLocation, false);
    WriteConsole(app, "Contextual location stats");
    SetBarMax(app, static_cast<long>(locations.size()));
    WriteFamily(run, ItemFamily::Locations, locations, std::vector<bool>(locations.size(), true), false, false);

    const std::vector<std::string> types = LookupItems(run, Family(ItemFamily::GameTypes), c.CryptType, false);
    WriteConsole(app, "Contextual gametype stats");
    SetBarMax(app, static_cast<long>(types.size()));
    WriteFamily(run, ItemFamily::GameTypes, types, std::vector<bool>(types.size(), true), false, false);

    WriteConsole(app, "Compiling contextual stats : OK");
    return true;
}

} // namespace hm
