// One page build: the job's connection, the ranking thresholds read once, the authorised names, and the run
// cache of the ranked players with their names in every form the pages print. The cache is filled once, after
// the purge and the merge, so no writer queries or formats a player's names again for each page.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pages/filters.h"
#include "pages/pageoptions.h"

namespace hm {

struct App;
class Db;
class PageWorkers;
class Stmt;

// A ranked player (a tbJeu row that reaches both thresholds) and its forms.
struct RankedPlayer {
    long long id = 0;              // player_id (the row id: ties are ordered by it)
    std::string attacker;          // the player key
    std::string colorname;         // the raw name with colour codes
    long long frags = 0, death = 0, round = 0, fivecombo = 0, longest = 0;
    double skill = 0, skillPerRound = 0;
    std::string lastPlayed;        // kkkkk as stored ("YYYY-MM-DD HH:MM:SS")
    bool authorised = true;        // passes the authorised-name test
    std::string fileName;          // BuildPlayerFileName(attacker, false)
    std::string bareName;          // BuildPlayerFileName(attacker, true)
    std::string href;              // fileName as an attribute value
    std::string nameHtml;          // the raw name as page HTML (font colours, escaped)
    std::string imageCell;         // the player picture cell of the tables
};

class PageRun {
public:
    // The run over the options given, or over a snapshot of the main window taken now.
    PageRun(App& app, Db& db, const RankThresholds& thresholds, PageOptions options);
    PageRun(App& app, Db& db, const RankThresholds& thresholds);
    ~PageRun();

    App& app;
    Db& db;
    const RankThresholds thresholds;
    const PageOptions options;
    const AuthorisedNames authorised;

    // The ranked players in player_id order (read on first use). Writers that list players test
    // RankedPlayer::authorised (or `authorised` for other keys) rather than IsAuthorizedName per player.
    const std::vector<RankedPlayer>& Ranked();
    // A ranked player by player_id or by key (exact); nullptr when the player is not ranked.
    const RankedPlayer* FindById(long long id);
    const RankedPlayer* FindByKey(const std::string& attacker);

    // The ranked condition on tbJeu's own columns with the two thresholds bound as ?1 and ?2:
    // "<frags> >= ?1 AND <round> >= ?2" (prefix: a table name and "." before each column).
    std::string RankedCondition(const std::string& prefix = "") const;
    void BindThresholds(Stmt& st) const;

    // The display text of an item from the chosen language: the language file's text as written there, or,
    // when the file has none, the item's own name (which may come from a log) HTML-escaped. `edit` is applied to
    // the text before the escaping (the "_" and "mp_" replacements of the callers).
    std::string ItemDisplayText(const std::string& section, const std::string& item,
                                std::string (*edit)(const std::string&) = nullptr);

    // Whether tbJeu has the column (without regard to case); its column list is read once per run.
    bool PlayerTableHas(const std::string& column);

    // The signature of a page built now (BuildPageSignature): made again only when the second changes, since the
    // writers ask for it at every page.
    const std::string& Signature();

    // The threads the writers of the run build their pages on (started as pages come; PageThreadsFor the ranked
    // players).
    PageWorkers& Workers();

private:
    void Load();
    bool loaded_ = false;
    std::vector<RankedPlayer> ranked_;
    std::unordered_map<long long, size_t> byId_;
    std::unordered_map<std::string, size_t> byKey_;
    std::unique_ptr<std::unordered_set<std::string>> playerColumns_;
    std::unique_ptr<PageWorkers> workers_;
    std::string signature_;
    long long signatureSecond_ = 0;
};

} // namespace hm
