// The navigation bar and the objective pages: the objective totals of the ranked players, one ranking page per
// objective with a total above zero ("obj_" + objective + ".html"), and the link bar every later page prints.
#pragma once
#include <string>

namespace hm {

struct App;
class PageRun;

// The bar without objective pages (four links), "stat_" + the lower-cased playerStat (the PlayerStat setting)
// + ".html" as its ranking link.
std::string FourLinkBar(const App& app, const std::string& playerStat);
// The bar with an objective link to objectivePage (five links), "stat_" + playerStat as typed + ".html".
std::string FiveLinkBar(const App& app, const std::string& playerStat, const std::string& objectivePage);

// The file name of an objective's page.
std::string ObjectivePageName(const std::string& objective);

// Stores in tbobjectives every objective's total over all ranked players (authorised or not).
void UpdateObjectiveTotals(PageRun& run);

// Totals, pages and NavigationBar. False when no objective has a total above zero (the four-link bar is set).
bool WriteObjectivePages(PageRun& run);

} // namespace hm
