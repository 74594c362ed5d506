// The page step: the player filters, the optional merge by GUID, the page writers in their fixed order and the
// copy of the chosen index page.
#pragma once
#include <functional>
#include <string>

namespace hm {

struct App;
class Db;
class PageRun;

// The steps of one page build, in the order MakeStat runs them. Tests replace single steps.
struct PageSteps {
    std::function<void(App&, Db&)> mergeByGuid;             // only with AutoMergeByGuid ticked
    std::function<bool(PageRun&)> objectives;                // result ignored
    std::function<bool(PageRun&, bool& empty)> server;       // the writers from here on stop the build at false
    std::function<bool(PageRun&)> rankings;
    std::function<bool(PageRun&)> awards;
    std::function<bool(PageRun&)> players;
    std::function<bool(PageRun&)> items;
    std::function<void(PageRun&)> weights;
};

// The program's own steps.
PageSteps DefaultPageSteps();

// What the page step came to.
struct PageStepResult {
    bool built = false;   // it ran to its end
    bool empty = false;   // it stopped because the player table holds no row
};

// The page step on the job's open connection. Prunes banned and stale players and merges by GUID when asked;
// with NoHTML ticked it is built there. Otherwise reads the ranking thresholds, takes the snapshot of the page
// options that every writer reads, runs the writers into temp, stopping unbuilt at the first that fails, then
// writes the weights page and copies the page named by IndexPage to index.html. Database and file errors throw
// (the job reports them).
[[nodiscard]] PageStepResult MakeStat(App& app, Db& db);
[[nodiscard]] PageStepResult MakeStat(App& app, Db& db, const PageSteps& steps);

// Copies temp/<indexPage>.html (found without regard to case) to temp/index.html; false when there is no such page.
[[nodiscard]] bool CopyIndexPage(App& app, const std::string& indexPage);

} // namespace hm
