// The page step.
#include "pages/makestat.h"

#include "base/console.h"
#include "base/core.h"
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

// ---- Steps still to come. Each is one seam: replace its body by the call of the real step when it lands. ----

// The merge of players sharing a GUID, unattended, on the job's connection.
void MergeByGuidStep(App& app, Db& db) { MergeByGuid(app, true, db); }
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
    s.weights = [](PageRun& run) { WriteWeightsPage(run.app); };
    return s;
}

bool CopyIndexPage(App& app) {
    const std::string name = app.frmMain.IndexPage.text + ".html";
    if (!IsPlainFileName(name)) return false;
    const std::filesystem::path source = FindFileNoCase(app.Folder("temp"), name);
    std::string content;
    if (source.empty() || !ReadFileBytes(source, content)) return false;
    return WriteFileAtomic(TempPagePath(app, "index.html"), content);
}

bool MakeStat(App& app, Db& db, bool& empty) { return MakeStat(app, db, empty, DefaultPageSteps()); }

bool MakeStat(App& app, Db& db, bool& empty, const PageSteps& steps) {
    empty = false;
    PrunePlayers(app, db);
    if (app.frmMain.AutoMergeByGuid.value == 1) steps.mergeByGuid(app, db);
    if (app.frmMain.NoHTML.value != 0) return true;

    RankThresholds thresholds;
    if (!ReadRankThresholds(app, thresholds)) return false;
    PageRun run(app, db, thresholds);
    steps.objectives(run);
    if (!steps.server(run, empty)) return false;
    if (!steps.rankings(run)) return false;
    if (!steps.awards(run)) return false;
    if (!steps.players(run)) return false;
    if (!steps.items(run)) return false;
    steps.weights(run);
    WriteConsole(app, "Stat files successfully created");
    CopyIndexPage(app);
    return true;
}

} // namespace hm
