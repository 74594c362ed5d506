// The nine ranking pages: every ranked, authorised player in one table, sorted by one statistic (descending,
// equal values in player_id order), the column heads linking to the nine pages.
#pragma once
#include <string>

namespace hm {

class PageRun;
struct RankedPlayer;

// The statistics a ranking page sorts by.
enum class RankingSort { Kills, Deaths, Ratio, Score, FiveStreaks, Longest, Rounds, Skill, SkillPerRound, LastUpdate };

// Writes one ranking page: players sorted by the statistic (the ratio page lists players with deaths only).
void WriteStatPage(PageRun& run, const std::string& fileName, RankingSort sort, const std::string& title);

// Writes the nine pages (stat_kill, stat_death, stat_ratio, stat_score, stat_5xstreak, stat_longest, stat_round,
// stat_skill, stat_date); always true.
bool WriteAllStatPages(PageRun& run);

} // namespace hm
