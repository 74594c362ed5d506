// One page build.
#include "pages/pagerun.h"

#include <chrono>

#include "base/core.h"
#include "base/language.h"
#include "pages/pagetext.h"
#include "pages/frame.h"
#include "pages/pagepool.h"
#include "store/db.h"

namespace hm {

// The authorised initializer reads options.ListFilter, so it relies on options being declared
// before authorised in the class; by then options already holds the moved-in PageOptions.
PageRun::PageRun(App& a, Db& d, const RankThresholds& t, PageOptions o)
    : app(a), db(d), thresholds(t), options(std::move(o)), authorised(options.ListFilter) {}

// The options are read from the app once, here, so later changes to them do not reach this run.
PageRun::PageRun(App& a, Db& d, const RankThresholds& t) : PageRun(a, d, t, ReadPageOptions(a)) {}

PageRun::~PageRun() = default;

// Any statement built with this text must go through BindThresholds before it is stepped, so
// parameters 1 and 2 of that statement are reserved for the kill and round thresholds.
std::string PageRun::RankedCondition(const std::string& prefix) const {
    return prefix + QuoteIdent(app.Crypt.CryptKill) + " >= ?1 AND " + prefix + QuoteIdent(app.Crypt.CryptRound) +
           " >= ?2";
}

void PageRun::BindThresholds(Stmt& st) const {
    st.Bind(1, thresholds.kills);
    st.Bind(2, thresholds.rounds);
}

// Rows come in player_id order, so ranked_ is in that order too. Each lookup map stores an index
// into ranked_, not a pointer, and the vector is only filled here.
void PageRun::Load() {
    loaded_ = true;
    const ColumnNames& c = app.Crypt;
    Stmt st(db, "SELECT " + QuoteIdent(c.CryptPlayerId) + "," + QuoteIdent(c.CryptAttacker) + "," +
                    QuoteIdent(c.CryptColorname) + "," + QuoteIdent(c.CryptKill) + "," + QuoteIdent(c.CryptDeath) +
                    "," + QuoteIdent(c.CryptRound) + "," + QuoteIdent(c.CryptFiveCombo) + "," +
                    QuoteIdent(c.CryptLongest) + "," + QuoteIdent(c.CryptSkill) + "," +
                    QuoteIdent(c.CryptSkillPerRound) + "," + QuoteIdent(c.CryptLastPlayed) +
                    " FROM tbJeu WHERE " + RankedCondition() + " ORDER BY " + QuoteIdent(c.CryptPlayerId));
    BindThresholds(st);
    while (st.Step()) {
        RankedPlayer p;
        p.id = st.Int(0);
        p.attacker = st.Text(1);
        p.colorname = st.Text(2);
        p.frags = st.Int(3);
        p.death = st.Int(4);
        p.round = st.Int(5);
        p.fivecombo = st.Int(6);
        p.longest = st.Int(7);
        p.skill = st.Double(8);
        p.skillPerRound = st.Double(9);
        p.lastPlayed = st.Text(10);
        p.authorised = authorised.Allows(p.attacker);
        p.fileName = BuildPlayerFileName(p.attacker, false);
        p.bareName = BuildPlayerFileName(p.attacker, true);
        p.href = PageHref(p.fileName);
        p.nameHtml = PlayerNameHtml(p.colorname);
        p.imageCell = PlayerImageCell(options, p.bareName);
        // ranked_.size() taken before push_back is the new player's index: the third row read gets
        // 2.
        byId_.emplace(p.id, ranked_.size());
        // emplace never overwrites, so if two rows share an attacker key, FindByKey returns the
        // one with the lower player_id.
        byKey_.emplace(p.attacker, ranked_.size());
        ranked_.push_back(std::move(p));
    }
}

const std::vector<RankedPlayer>& PageRun::Ranked() {
    if (!loaded_) Load();
    return ranked_;
}

const RankedPlayer* PageRun::FindById(long long id) {
    if (!loaded_) Load();
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &ranked_[it->second];
}

const RankedPlayer* PageRun::FindByKey(const std::string& attacker) {
    if (!loaded_) Load();
    auto it = byKey_.find(attacker);
    return it == byKey_.end() ? nullptr : &ranked_[it->second];
}

// A lookup that returns the item unchanged counts as "no language text". That test is made before
// edit runs, so an edit cannot change which branch escapes. For example, item "a<b" with no text
// gives "a&lt;b".
std::string PageRun::ItemDisplayText(const std::string& section, const std::string& item,
                                     std::string (*edit)(const std::string&)) {
    std::string text = GetLanguageText(app, section, item);
    const bool fromLog = text == item;
    if (edit) text = edit(text);
    return fromLog ? HtmlEscape(text) : text;
}

// Both the stored names and the query are lower-cased, so "Kill" matches a column "kill". A null
// playerColumns_ means the list is not read yet.
bool PageRun::PlayerTableHas(const std::string& column) {
    if (!playerColumns_) {
        playerColumns_ = std::make_unique<std::unordered_set<std::string>>();
        for (const ColumnInfo& col : db.Columns("tbJeu")) playerColumns_->insert(LCase(col.name));
    }
    return playerColumns_->count(LCase(column)) != 0;
}

// The signature is rebuilt only when the whole-second count changes: calls at 12.3 s and 12.9 s
// share one string, and 13.0 s rebuilds it. The empty test forces the first build even when the
// second equals the initial 0.
const std::string& PageRun::Signature() {
    const Clock::time_point now = app.host.Now();
    const long long second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    if (signature_.empty() || second != signatureSecond_) {
        signature_ = BuildPageSignature(app, now);   // local time: whole seconds apart from the clock's
        signatureSecond_ = second;
    }
    return signature_;
}

// The thread count is fixed at the first call, from the ranked count; calling it also triggers
// Load.
PageWorkers& PageRun::Workers() {
    if (!workers_) workers_ = std::make_unique<PageWorkers>(PageThreadsFor(Ranked().size()));
    return *workers_;
}

} // namespace hm
