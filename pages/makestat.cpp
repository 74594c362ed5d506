// The page step.
#include "pages/makestat.h"

#include <optional>

#include "base/console.h"
#include "base/core.h"
#include "base/flushbehind.h"
#include "logparse/skill.h"
#include "pages/awardpages.h"
#include "pages/filters.h"
#include "pages/itempages.h"
#include "pages/objectives.h"
#include "pages/pagerun.h"
#include "pages/playerpages.h"
#include "pages/pagewriter.h"
#include "pages/rankings.h"
#include "pages/serverpage.h"
#include "pages/weights.h"
#include "store/db.h"
#include "store/mergeguid.h"

namespace hm {

namespace {

// ---- The real steps, as DefaultPageSteps hands them to MakeStat (tests hand their own). ----

// The merge of players sharing a GUID, unattended, on the job's connection. The merged rows' skill is then what
// the skill step gives their summed counts, as the next job's skill step leaves it.
void MergeByGuidStep(App& app, Db& db) {
    const std::vector<int32_t> merged =
        MergeGuidPairs(app, db, {.tell = [&app](const Notice& notice) { ShowNotice(app, notice); }, .ask = {}});
    if (db.IsOpen()) ScoreRowsAgain(app, db, merged);
}
// The server page (it sets `empty` for a player table without rows).
bool ServerPageStep(PageRun& run, bool& empty) { return WriteServerPage(run, empty); }
// The award pages.
bool AwardPagesStep(PageRun& run) { return WriteAwardPages(run); }
// The player pages.
bool PlayerPagesStep(PageRun& run) { return WritePlayerPages(run); }
// The per-item ranking pages.
bool ItemPagesStep(PageRun& run) { return WriteItemPages(run); }

} // namespace

PageSteps DefaultPageSteps() {
    PageSteps s;
    s.mergeByGuid = MergeByGuidStep;
    s.objectives = WriteObjectivePages;
    s.server = ServerPageStep;
    s.rankings = WriteAllStatPages;
    s.awards = AwardPagesStep;
    s.players = PlayerPagesStep;
    s.items = ItemPagesStep;
    s.weights = [](PageRun& run) { WriteWeightsPage(run.app, run.options); };
    return s;
}

bool CopyIndexPage(App& app, const std::string& indexPage) {
    const std::string name = indexPage + ".html";
    if (!IsPlainFileName(name)) return false;
    const std::filesystem::path source = FindFileNoCase(app.Folder("temp"), name);
    std::string content;
    if (source.empty() || !ReadFileBytes(source, content)) return false;
    return WriteFileAtomic(TempPagePath(app, "index.html"), content);
}

PageStepResult MakeStat(App& app, Db& db) { return MakeStat(app, db, DefaultPageSteps()); }

PageStepResult MakeStat(App& app, Db& db, const PageSteps& steps) {
    PageStepResult r;
    PrunePlayers(app, db);
    if (app.frmMain.AutoMergeByGuid.value == 1) steps.mergeByGuid(app, db);
    if (app.frmMain.NoHTML.value != 0) return {.built = true, .empty = false};

    RankThresholds thresholds;
    if (!ReadRankThresholds(app, thresholds)) return r;
    // Pages bound for a local output folder are flushed before they go live; the disk writes them while the
    // later ones are built, so that flush finds little left.
    std::optional<FlushBehind> flush;
    if (app.frmMain.OutStatToLocal.value) flush.emplace(app.Folder("temp"));
    PageRun run(app, db, thresholds, ReadPageOptions(app));   // every writer reads this one snapshot
    (void)steps.objectives(run);   // the objective pages do not stop the build
    if (!steps.server(run, r.empty)) return r;
    if (!steps.rankings(run)) return r;
    if (!steps.awards(run)) return r;
    if (!steps.players(run)) return r;
    if (!steps.items(run)) return r;
    steps.weights(run);
    WriteConsole(app, "Stat files successfully created");
    (void)CopyIndexPage(app, run.options.IndexPage);   // a missing index page is no failure of the build
    r.built = true;
    return r;
}

} // namespace hm
