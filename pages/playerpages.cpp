// The player pages.
#include "pages/playerpages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "base/textutil.h"
#include "logparse/players.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/itempages.h"
#include "pages/killpairs.h"
#include "pages/objectives.h"
#include "pages/pagepool.h"
#include "pages/pagerun.h"
#include "pages/pagewriter.h"
#include "store/columns.h"
#include "store/db.h"

namespace hm {

namespace {

// The most victims and killers a page lists.
constexpr size_t kPartnerLines = 15;

// The lookup table's items in its order (with kills above 0 when asked).
std::vector<std::string> LookupNames(PageRun& run, const char* table, const std::string& column, bool killed) {
    const ColumnNames& c = run.app.Crypt;
    Stmt st(run.db, "SELECT " + QuoteIdent(column) + " FROM " + table +
                        (killed ? " WHERE " + QuoteIdent(c.CryptKill) + " > 0" : std::string()) + " ORDER BY rowid");
    std::vector<std::string> r;
    while (st.Step()) r.push_back(st.Text(0));
    return r;
}

// Keeps the items whose count columns the table holds; a warnings line for each other.
std::vector<std::string> WithCounts(App& app, const TableColumns& have, const char* table,
                                    const std::vector<std::string>& items, bool single) {
    std::vector<std::string> r;
    for (const std::string& item : items) {
        if (single ? have.Has(item) : have.HasCounts(item)) r.push_back(item);
        else if (!single) AppendWarning(app, std::string("Item without count columns in ") + table + ": " + item);
    }
    return r;
}

// ---- the indexed source ----

std::atomic<size_t> chosenBatch{0};

// The ranked players whose data is held at once: the tables are read once per batch, so a site of up to this many
// players is read once, and a larger one holds a bounded share of its counts at a time.
constexpr size_t kPlayersPerBatch = 16384;

size_t PlayersPerBatch() {
    const size_t n = chosenBatch.load();
    return n ? n : kPlayersPerBatch;
}

class IndexedSource : public PlayerPageSource {
public:
    IndexedSource(PageRun& run, const PlayerPageItems& items) : run_(run), items_(items) {}

    bool Gather(const RankedPlayer& player, PlayerPageData& out) override {
        // The writer asks for the ranked players in their order: the batch of a player is found by its place.
        const std::vector<RankedPlayer>& ranked = run_.Ranked();
        const auto at = reinterpret_cast<uintptr_t>(&player), first = reinterpret_cast<uintptr_t>(ranked.data());
        const size_t index = (at - first) / sizeof(RankedPlayer);
        const size_t batch = at >= first && index < ranked.size() ? index / PlayersPerBatch() : kAllPlayers;
        if (batch != batch_) Load(batch);
        auto it = slotOf_.find(NoCaseKey(player.attacker));
        if (it == slotOf_.end()) return false;
        const Slot& s = slots_[it->second];
        if (!s.weaponRow || !s.mapRow) return false;
        out.lastPlayed = s.lastPlayed;
        out.totals = s.totals;
        out.maps = s.maps;
        out.weapons = s.weapons;
        out.locations = s.locations;
        out.types = s.types;
        out.objectives = s.objectives;
        auto partners = [this](const std::vector<Partner>& from, std::vector<KillPartner>& to) {
            to.clear();
            for (const Partner& p : from) {
                const PlayerRow& r = allRows_[p.row];
                to.push_back(KillPartner{r.id, r.colorname, r.attacker, r.ranked, p.count});
            }
        };
        partners(s.victims, out.victims);
        partners(s.killers, out.killers);
        return true;
    }

private:
    static constexpr size_t kAllPlayers = SIZE_MAX;

    // Reads the data of the players of one batch (kAllPlayers: every ranked player) in place of the last.
    void Load(size_t batch) {
        batch_ = batch;
        slotOf_.clear();
        slots_.clear();
        const std::vector<RankedPlayer>& ranked = run_.Ranked();
        const size_t from = batch == kAllPlayers ? 0 : std::min(batch * PlayersPerBatch(), ranked.size());
        const size_t to = batch == kAllPlayers ? ranked.size() : std::min(from + PlayersPerBatch(), ranked.size());
        // The players whose pages are written: ranked and authorised.
        for (size_t i = from; i < to; ++i)
            if (HasPage(ranked[i]))
                slotOf_.try_emplace(NoCaseKey(ranked[i].attacker), static_cast<uint32_t>(slotOf_.size()));
        slots_.resize(slotOf_.size());
        slots_.shrink_to_fit();
        if (slots_.empty()) return;
        ReadPlayers();
        ReadCounts("WeaponUsed", items_.weapons, &Slot::weapons, &Slot::weaponRow);
        ReadCounts("MapPlayed", items_.maps, &Slot::maps, &Slot::mapRow);
        if (run_.options.ExtraTables) {
            if (!partnersRead_) ReadPartners();
            for (const auto& [key, slot] : slotOf_) {
                auto it = keyId_.find(key);
                if (it == keyId_.end()) continue;
                slots_[slot].victims = victimsOfKey_[it->second];
                slots_[slot].killers = killersOfKey_[it->second];
            }
        }
    }

    // Whether a ranked player's page is written.
    bool HasPage(const RankedPlayer& p) const {
        return run_.authorised.Allows(EscapePlayerName(p.attacker, run_.app.MaxNameLen));
    }

    struct Partner {
        uint32_t row;        // the line's first tbJeu row
        long long count;
    };
    struct PlayerRow {
        long long id;
        std::string attacker, colorname, colorFold;
        bool ranked;
    };
    struct Slot {
        bool located = false, weaponRow = false, mapRow = false;
        std::string lastPlayed;
        std::array<long long, kPlayerTotalColumns> totals{};
        std::vector<ItemTally> maps, weapons, locations, types, objectives;
        std::vector<Partner> victims, killers;
    };

    Slot* Find(std::string key) {
        auto it = slotOf_.find(NoCaseKey(key));
        return it == slotOf_.end() ? nullptr : &slots_[it->second];
    }

    // The kept entries of a section from one row: items whose two counts are not both 0.
    static void Keep(const Stmt& st, const std::vector<std::pair<int, int>>& columns, std::vector<ItemTally>& out) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const long long k = st.Int(columns[i].first);
            const long long m = st.Int(columns[i].second);
            if (k != 0 || m != 0) out.push_back(ItemTally{i, k, m});
        }
    }

    static std::vector<std::pair<int, int>> CountColumns(ColumnSelection& sel, const std::vector<std::string>& items) {
        std::vector<std::pair<int, int>> r;
        for (const std::string& item : items) r.emplace_back(sel.Add(KillColumn(item)), sel.Add(DeathColumn(item)));
        return r;
    }

    // tbJeu: the totals, the last update, the hit-location, game-type and objective counts.
    void ReadPlayers() {
        const ColumnNames& c = run_.app.Crypt;
        ColumnSelection sel(2);
        std::vector<int> totals;
        for (const std::string& col : PlayerTotalColumns(c)) totals.push_back(sel.Add(col));
        const auto locations = CountColumns(sel, items_.locations);
        const auto types = CountColumns(sel, items_.types);
        std::vector<int> objectives;
        for (const std::string& o : items_.objectives) objectives.push_back(sel.Add(o));
        Stmt st(run_.db, "SELECT " + QuoteIdent(c.CryptAttacker) + "," + QuoteIdent(c.CryptLastPlayed) + sel.Sql() +
                             " FROM tbJeu ORDER BY rowid");
        while (st.Step()) {
            Slot* s = Find(st.Text(0));
            if (!s || s->located) continue;
            s->located = true;
            s->lastPlayed = st.Text(1);
            for (size_t i = 0; i < totals.size(); ++i) s->totals[i] = st.Int(totals[i]);
            Keep(st, locations, s->locations);
            Keep(st, types, s->types);
            for (size_t i = 0; i < objectives.size(); ++i) {
                const long long n = st.Int(objectives[i]);
                if (n != 0) s->objectives.push_back(ItemTally{i, n, 0});
            }
        }
    }

    // WeaponUsed or MapPlayed: the first row of each player's key.
    void ReadCounts(const char* table, const std::vector<std::string>& items, std::vector<ItemTally> Slot::*list,
                    bool Slot::*found) {
        ColumnSelection sel(1);
        const auto columns = CountColumns(sel, items);
        Stmt st(run_.db, "SELECT " + QuoteIdent(run_.app.Crypt.CryptAttacker) + sel.Sql() + " FROM " + table +
                             " ORDER BY rowid");
        while (st.Step()) {
            Slot* s = Find(st.Text(0));
            if (!s || s->*found) continue;
            s->*found = true;
            Keep(st, columns, s->*list);
        }
    }

    // Every tbJeu row (the other side of the victims and killers lists): key, colour name, ranked flag; and the
    // rows of each key (folded), numbered.
    void ReadAllPlayers() {
        const ColumnNames& c = run_.app.Crypt;
        Stmt st(run_.db, "SELECT " + QuoteIdent(c.CryptPlayerId) + "," + QuoteIdent(c.CryptAttacker) + "," +
                             QuoteIdent(c.CryptColorname) + ",(" + run_.RankedCondition() + ") FROM tbJeu ORDER BY " +
                             QuoteIdent(c.CryptPlayerId));
        run_.BindThresholds(st);
        while (st.Step()) {
            PlayerRow r{st.Int(0), st.Text(1), st.Text(2), {}, st.Int(3) != 0};
            r.colorFold = NoCaseKey(r.colorname);
            auto [it, added] = keyId_.try_emplace(NoCaseKey(r.attacker), static_cast<uint32_t>(rowsOfKey_.size()));
            if (added) rowsOfKey_.emplace_back();
            rowsOfKey_[it->second].push_back(static_cast<uint32_t>(allRows_.size()));
            allRows_.push_back(std::move(r));
        }
    }

    // The victims and killers lists of every player with a page, from one read of AllKills for the whole run:
    // each kill between two keys of tbJeu is counted for its pair of keys when one of them has a page, and each
    // such player's lines are made from his pairs. A pair's kills go to every tbJeu row of the other key; rows
    // sharing a colour name (without case) and a ranked flag make one line, shown with its first row. Lines by
    // count falling, then first row; the first 15 of each player are kept. What is held is bounded by the players
    // and their partners, whatever the length of the journal.
    void ReadPartners() {
        partnersRead_ = true;
        ReadAllPlayers();
        std::vector<bool> listed(rowsOfKey_.size(), false);
        for (const RankedPlayer& p : run_.Ranked())
            if (HasPage(p))
                if (auto it = keyId_.find(NoCaseKey(p.attacker)); it != keyId_.end()) listed[it->second] = true;
        const KillPairs counts = CountPairs(listed);

        victimsOfKey_.assign(rowsOfKey_.size(), {});
        killersOfKey_.assign(rowsOfKey_.size(), {});
        KeepLines(counts, listed, true, victimsOfKey_);
        KeepLines(counts, listed, false, killersOfKey_);
    }

    // One read of AllKills: the kills of each pair of keys of tbJeu of which one has a page.
    KillPairs CountPairs(const std::vector<bool>& listed) {
        TextMap<uint32_t> keyOf;   // the folded key as the journal stores it -> its number
        for (const auto& [key, id] : keyId_) keyOf.emplace(Cp1252ToUtf8(key), id);
        return CountKillPairs(run_.db, keyOf, listed);
    }

    // Each listed key's lines from its pairs (as killer for his victims, as victim for his killers), the first 15
    // kept. The pairs are grouped by the listed key (counted, then placed), one list of the two at a time.
    void KeepLines(const KillPairs& counts, const std::vector<bool>& listed, bool victims,
                   std::vector<std::vector<Partner>>& linesOfKey) {
        std::vector<uint32_t> start(rowsOfKey_.size() + 1, 0);
        counts.ForEach([&](uint32_t killer, uint32_t victim, uint32_t) {
            const uint32_t self = victims ? killer : victim;
            if (listed[self]) ++start[self + 1];
        });
        for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        struct OtherKills {
            uint32_t other, kills;
        };
        std::vector<OtherKills> others(start.back());
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        counts.ForEach([&](uint32_t killer, uint32_t victim, uint32_t n) {
            const uint32_t self = victims ? killer : victim;
            if (listed[self]) others[next[self]++] = {victims ? victim : killer, n};
        });
        std::vector<Partner> lines;
        for (size_t self = 0; self + 1 < start.size(); ++self) {
            if (start[self] == start[self + 1]) continue;
            lines.clear();
            for (uint32_t i = start[self]; i < start[self + 1]; ++i) {
                const long long n = others[i].kills;
                const size_t from = lines.size();
                for (uint32_t r : rowsOfKey_[others[i].other]) {
                    const PlayerRow& pr = allRows_[r];
                    auto same = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                                             [&](const Partner& x) {
                                                 return allRows_[x.row].ranked == pr.ranked &&
                                                        allRows_[x.row].colorFold == pr.colorFold;
                                             });
                    if (same != lines.end()) same->count += n;
                    else lines.push_back(Partner{r, n});
                }
            }
            // Every line has a row of its own: the order is total.
            std::sort(lines.begin(), lines.end(), [](const Partner& a, const Partner& b) {
                return a.count != b.count ? a.count > b.count : a.row < b.row;
            });
            if (lines.size() > kPartnerLines) lines.resize(kPartnerLines);
            linesOfKey[self] = lines;
        }
    }

    PageRun& run_;
    const PlayerPageItems& items_;
    size_t batch_ = kAllPlayers - 1;   // none read yet
    std::unordered_map<std::string, uint32_t> slotOf_;
    std::vector<Slot> slots_;
    bool partnersRead_ = false;
    std::vector<PlayerRow> allRows_;                        // every tbJeu row, by player id
    std::unordered_map<std::string, uint32_t> keyId_;       // folded key -> its number
    std::vector<std::vector<uint32_t>> rowsOfKey_;          // by key number: its rows
    std::vector<std::vector<Partner>> victimsOfKey_, killersOfKey_;   // by key number: the lines of a listed key
};

// ---- the page ----

const char* const kEntryCell = "</TD><TD width=100 align=center class=other>";

// The pieces of the pages that stay the same for every player of a run.
struct PageParts {
    std::vector<std::string> mapEntry, weaponEntry, locationEntry, typeEntry, objectiveEntry;   // up to the kills
    std::string mapHead, weaponHead, locationHead, typeHead, objectiveHead;   // heading and header-row lines
    std::string bar;   // the bar cell up to its width
};

PageParts MakeParts(PageRun& run, const PlayerPageItems& items, bool callOfDuty2) {
    App& app = run.app;
    const PageOptions& f = run.options;
    const LanguageTexts& l = app.lang;
    PageParts p;
    auto cell = [&](const std::string& ext, bool show, const std::string& item, const char* folder,
                    const char* prefix) {
        return BuildImageCell(f, ext, show, "img", item + "_sm", folder, prefix + SafeFileStem(item));
    };
    auto open = [](const char* prefix, const std::string& item, const std::string& name) {
        return "<TD width=150 align=center class=column1 ><b><a href='" + PageHref(ItemPageName(prefix, item)) +
               "'>" + name + "</a></TD><TD width=100 align=center class=other>";
    };
    for (const std::string& m : items.maps)
        p.mapEntry.push_back("<tr>" + cell(f.MapImageExt, f.ShowMaps, m, "Maps", "map_kill_") +
                             open("map_kill_", m, MapDisplayName(run, m, callOfDuty2)));
    for (const std::string& w : items.weapons)
        p.weaponEntry.push_back("<tr>" +
                                cell(f.WeaponImageExt, f.ShowWeapons, w, "Weapons", "wp_kill_") +
                                open("wp_kill_", w, WeaponDisplayName(run, w)));
    for (const std::string& lo : items.locations)
        p.locationEntry.push_back(
            "<tr>" + cell(f.LocationImageExt, f.DisplayLocationImages, lo, "Locations", "loc_kill_") +
            open("loc_kill_", lo, LocationDisplayName(run, lo)));
    for (const std::string& t : items.types)
        p.typeEntry.push_back("<tr>" + open("typ_kill_", t, GameTypeDisplayName(run, t)));
    for (const std::string& o : items.objectives)
        p.objectiveEntry.push_back("<tr><TD width=150 align=center class=column1 ><b><a href='" +
                                   PageHref(ObjectivePageName(o)) + "'>" + ObjectiveDisplayName(run, o) +
                                   "</a></TD><TD width=150 align=center class=other>");

    const std::string th = "</Th><Th width=100 align=center >";
    // Each section heading ends before its table: a heading's underline would run under every cell inside it.
    p.mapHead = "</table><h3>" + l.Langplayerstatisticsby + l.LangMap + "<br><br></h3><table>\r\n<tr>" +
                BuildImageCell(f, f.MapImageExt, f.ShowMaps, "th", "", "", "") +
                "<Th width=150 align=center >" + l.LangMap + th + l.LangKill + th + l.LangDeath + th + l.LangRatio +
                "</Th><Th width=100 align=center >%</th><th></th></tr>";
    p.weaponHead = "</table><h3>" + l.Langplayerstatisticsby + l.LangWeapon + "<br><br></h3><table >\r\n<tr>" +
                   BuildImageCell(f, "", f.ShowWeapons, "th", "", "", "") +
                   "<Th width=150 align=center >" + l.LangWeapon + th + l.LangKill + th + l.LangDeath +
                   "</Th><th>%</th><th></th></tr>";
    p.locationHead = "</table><h3>" + l.Langplayerstatisticsby + l.LangLocation + "<br><br></h3><table >\r\n<tr>" +
                     BuildImageCell(f, "", f.DisplayLocationImages, "th", "", "", "") +
                     "<Th width=150 align=center >" + l.LangLocation + th + l.LangKill + th + l.LangDeath +
                     "</Th><Th width=100 align=center >%</Th><th></th></tr>";
    p.typeHead = "</table><h3>" + l.Langplayerstatisticsby + l.LangType + "<br><br></h3><table >\r\n" +
                 "<tr><Th width=150 align=center >" + l.LangType + th + l.LangKill + th + l.LangDeath + th +
                 l.LangRatio + "</Th><Th width=100 align=center >%</Th><th></th></tr>";
    p.objectiveHead = "</table><h3>" + l.Langobjectivesstatistics + "<br><br></h3><table >\r\n" +
                      "<tr><Th width=150 align=center >" + l.LangObjectives +
                      "</Th><Th width=150 align=center ></Th></tr>";
    p.bar = " %</td><td class=other><img src=" + f.ImagePath + "Other" + "/bar." + f.OtherImageExt +
            " width=";
    return p;
}

// Sorted by kills, most first; equal kills keep their order.
void SortByKills(std::vector<ItemTally>& list) {
    std::stable_sort(list.begin(), list.end(), [](const ItemTally& a, const ItemTally& b) { return a.Kills > b.Kills; });
}

void WriteSection(PageWriter& page, const std::string& head, const std::vector<std::string>& entry,
                  const std::vector<ItemTally>& list, bool ratio, long long total, const std::string& bar) {
    page.Line(head);
    for (const ItemTally& t : list) {
        page.Add(entry[t.item]);
        page.Add(FormatWhole(t.Kills));
        page.Add(kEntryCell);
        page.Add(FormatWhole(t.Deaths));
        page.Add(kEntryCell);
        if (ratio) {
            page.Add(FormatRatio(static_cast<long>(t.Kills), static_cast<long>(t.Deaths)));
            page.Add(kEntryCell);
        }
        page.Add(FormatRatio(static_cast<long>(t.Kills * 100), static_cast<long>(total)));
        page.Add(bar);
        page.Add(FormatRatio(static_cast<long>(t.Kills * 200), static_cast<long>(total)));
        page.Line("  height=15 align=left></td></tr>");
    }
}

// The name cells of the players named in the victims and killers lists, made once per player.
class PartnerCells {
public:
    explicit PartnerCells(PageRun& run) : run_(run) {}

    // The line's opening up to the count: linked for a ranked, authorised player, plain otherwise.
    const std::string& Opening(const KillPartner& k) {
        auto [it, added] = cells_.try_emplace(k.id);
        Cells& c = it->second;
        if (added) {
            const RankedPlayer* known = run_.FindByKey(k.key);
            const std::string name =
                known && known->colorname == k.colorname ? known->nameHtml : PlayerNameHtml(k.colorname);
            const bool authorised = known ? known->authorised : run_.authorised.Allows(k.key);
            c.plain = "<tr><TD width=150 align=center class=other ><b>" + name +
                      "</TD><TD width=100 align=center class=other>";
            if (authorised)
                c.linked = "<tr><TD width=150 align=center class=column1 ><b><a class=other href='" +
                           (known ? known->href : PageHref(BuildPlayerFileName(k.key, false))) + "'>" + name +
                           "</a></TD><TD width=100 align=center class=other>";
        }
        return k.ranked && !c.linked.empty() ? c.linked : c.plain;
    }

private:
    struct Cells {
        std::string linked, plain;
    };
    PageRun& run_;
    std::unordered_map<long long, Cells> cells_;
};

// The opening cells of a page's victims and killers lines, found on the job's thread.
struct PartnerOpenings {
    std::vector<const std::string*> victims, killers;
};

void WritePartners(const LanguageTexts& l, PageWriter& page, const std::vector<KillPartner>& list,
                   const std::vector<const std::string*>& openings, const std::string& title,
                   const std::string& countHead) {
    if (list.empty()) return;
    page.Line("</table><h3>" + l.Langplayerstatisticsby + title + "<br><br></h3><table >");
    page.Line("<tr><Th width=150 align=center >" + l.Langplayer + "</Th><Th width=100 align=center >" + countHead +
              "</Th></tr>");
    for (size_t i = 0; i < list.size(); ++i) {
        page.Add(*openings[i]);
        page.Add(FormatWhole(list[i].count));
        page.Line("</TD></tr>");
    }
}

// What every page of a run shares, made on the job's thread before the pages are handed out.
struct PlayerPageRun {
    const App& app;
    const PageOptions& options;
    const PlayerPageItems& items;
    const PageParts& parts;
    std::string headerLine;   // header, navigation bar and picture script
    std::string footer;
};

// Builds and writes one player's page (on any thread: it reads only what it is given).
void WritePlayerPage(const PlayerPageRun& r, const RankedPlayer& p, PlayerPageData& d, const PartnerOpenings& partners,
                     const std::string& signature) {
    const PageOptions& f = r.options;
    const LanguageTexts& l = r.app.lang;
    const PageParts& parts = r.parts;
    const PlayerPageItems& items = r.items;
    PageWriter page(r.app, p.fileName);
    page.Line(r.headerLine);
    page.Line("<table><tr align=middle><td><h1>" + l.LangStatOf + "<i>" + p.nameHtml +
              " </font></i> </h1></td><td width=10%></td>" +
              BuildImageCell(f, f.PlayerImageExt, f.DisplayPlayerImages, "img", p.bareName, "Players",
                             "") +
              "</tr></table>");
    page.Line("<table><tr><TD width=150 align=center class=other><b>" + l.LangLastUpdate +
              "</TD><TD width=150 align=center class=other>" + LastUpdateText(d.lastPlayed, f.ShowTime) +
              "</TD></tr><tr></tr>");

    const long long total = d.totals[0];
    const std::string* labels[] = {
        &l.LangKill, &l.LangDeath, &l.LangRound, &l.Lang5KillStreak, &l.LangLongestStreak, &l.LangSacrifice,
        &l.LangShot, &l.LangGrenade, &l.LangExplosive, &l.LangArtillery, &l.LangRoasted, &l.Lang_Crushee,
        &l.LangHandbagged, &l.LangClub, &l.LangClubBinoculars, &l.LangOtherWeapon, &l.LangTeamKill,
        &l.LangSuicides, &l.LangFall, &l.LangDrowned, &l.LangGrenadesSuicides, &l.LangArtillerySuicides,
        &l.LangOtherSuicides,
    };
    static_assert(std::size(labels) == kPlayerTotalColumns);
    auto totalRow = [&](const std::string& label, const std::string& value) {
        page.Line("<tr><TD width=150 align=center class=other><b>" + label +
                  "</TD><TD width=150 align=center class=other>" + value + "</TD></tr>");
    };
    for (size_t i = 0; i < kPlayerTotalColumns; ++i) {
        totalRow(*labels[i], FormatWhole(d.totals[i]));
        if (i == 1)
            totalRow(l.LangRatio, FormatRatio(static_cast<long>(d.totals[0]), static_cast<long>(d.totals[1])));
    }

    if (items.hasMaps) {
        SortByKills(d.maps);
        WriteSection(page, parts.mapHead, parts.mapEntry, d.maps, true, total, parts.bar);
    }
    if (items.hasWeapons) {
        SortByKills(d.weapons);
        WriteSection(page, parts.weaponHead, parts.weaponEntry, d.weapons, false, total, parts.bar);
    }
    if (items.hasLocations) {
        SortByKills(d.locations);
        WriteSection(page, parts.locationHead, parts.locationEntry, d.locations, false, total, parts.bar);
    }
    if (items.hasTypes) WriteSection(page, parts.typeHead, parts.typeEntry, d.types, true, total, parts.bar);
    if (items.hasObjectives) {
        page.Line(parts.objectiveHead);
        for (const ItemTally& o : d.objectives) page.Line(parts.objectiveEntry[o.item] + FormatWhole(o.Kills) + "</TD>");
    }
    if (f.ExtraTables) {
        WritePartners(l, page, d.victims, partners.victims, l.LangVictim, l.LangKill);
        WritePartners(l, page, d.killers, partners.killers, l.LangKiller, l.LangDeath);
    }
    page.Line(r.footer);
    page.Line(signature);
    page.Save(r.app);
}

} // namespace

std::vector<std::string> PlayerTotalColumns(const ColumnNames& c) {
    return {c.CryptKill,
            c.CryptDeath,
            c.CryptRound,
            c.CryptFiveCombo,
            c.CryptLongest,
            "Sacrifice",
            c.CryptShot,
            c.CryptGrenade,
            c.CryptExplosive,
            c.CryptArtillery,
            KillColumn(c.CryptRoasted),
            KillColumn(c.CryptRoadKill),
            KillColumn(c.CryptHandbagged),
            KillColumn(c.CryptClub),
            KillColumn(c.CryptClubBinoculars),
            c.CryptOtherWeapon,
            c.CryptTeamKills,
            c.CryptSuicides,
            c.CryptFalls,
            c.CryptDrowned,
            c.CryptGrenadeSuicide,
            c.CryptArtillerySuicide,
            c.CryptOtherSuicide};
}

PlayerPageItems ReadPlayerPageItems(PageRun& run) {
    App& app = run.app;
    const ColumnNames& c = app.Crypt;
    PlayerPageItems r;
    const TableColumns players(run.db, "tbJeu");

    const std::vector<std::string> maps = LookupNames(run, "tbMap", c.CryptMap, false);
    r.hasMaps = !maps.empty();
    r.maps = WithCounts(app, TableColumns(run.db, "MapPlayed"), "MapPlayed", maps, false);

    std::vector<std::string> weapons = LookupNames(run, "tbWeapon", c.CryptWeapon, true);
    r.hasWeapons = !weapons.empty();
    weapons.erase(std::remove(weapons.begin(), weapons.end(), c.CryptNone), weapons.end());
    r.weapons = WithCounts(app, TableColumns(run.db, "WeaponUsed"), "WeaponUsed", weapons, false);

    std::vector<std::string> locations;
    for (const NameWeight& lo : app.lists.Listelocation) locations.push_back(lo.Name);
    r.hasLocations = !locations.empty();
    r.locations = WithCounts(app, players, "tbJeu", locations, false);

    const std::vector<std::string> types = LookupNames(run, "tbType", c.CryptType, false);
    r.hasTypes = !types.empty();
    r.types = WithCounts(app, players, "tbJeu", types, false);

    const std::vector<std::string> objectives = LookupNames(run, "tbObjectives", c.CryptObjectives, true);
    r.hasObjectives = !objectives.empty();
    r.objectives = WithCounts(app, players, "tbJeu", objectives, true);
    return r;
}

void SetPlayerPageBatch(size_t players) { chosenBatch.store(players); }

std::unique_ptr<PlayerPageSource> MakeIndexedPlayerSource(PageRun& run, const PlayerPageItems& items) {
    return std::make_unique<IndexedSource>(run, items);
}

bool WritePlayerPages(PageRun& run) { return WritePlayerPages(run, MakeIndexedPlayerSource); }

bool WritePlayerPages(PageRun& run, const PlayerPageSourceFactory& makeSource) {
    App& app = run.app;
    const std::vector<RankedPlayer>& ranked = run.Ranked();
    if (ranked.empty()) return false;
    WriteConsole(app, "Generate detailed stats");
    SetBarMax(app, static_cast<long>(ranked.size()));
    const PlayerPageItems items = ReadPlayerPageItems(run);
    const PageParts parts = MakeParts(run, items, IsCallOfDuty2Server(run));
    const std::unique_ptr<PlayerPageSource> source = makeSource(run, items);
    PartnerCells cells(run);
    const PlayerPageRun pages{app, run.options, items, parts,
                              BuildPageHeader(run.options) + app.NavigationBar + BuildImageScript(run.options),
                              BuildPageFooter(run.options)};
    // Declared after what its tasks read, so that it stops them first.
    PagePool pool(run.Workers(), [&app] { app.host.DoEvents(); });
    for (const RankedPlayer& p : ranked) {
        if (run.authorised.Allows(EscapePlayerName(p.attacker, app.MaxNameLen))) {
            auto data = std::make_shared<PlayerPageData>();
            if (source->Gather(p, *data)) {
                auto partners = std::make_shared<PartnerOpenings>();
                for (const KillPartner& k : data->victims) partners->victims.push_back(&cells.Opening(k));
                for (const KillPartner& k : data->killers) partners->killers.push_back(&cells.Opening(k));
                pool.Submit(
                    p.fileName,
                    [&pages, &p, data, partners, signature = run.Signature()] {
                        WritePlayerPage(pages, p, *data, *partners, signature);
                    },
                    [&app] { IncBar(app); });
                continue;
            }
            pool.Submit({}, {}, [&app, &p] {
                AppendWarning(app, "WeaponUsedRS.EOF " + p.attacker);
                IncBar(app);
            });
            continue;
        }
        pool.Submit({}, {}, [&app] { IncBar(app); });
    }
    pool.Finish();
    WriteConsole(app, "Generate detailed stats : OK");
    Zero_Bar(app);
    return true;
}

} // namespace hm
