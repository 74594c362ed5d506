// The award-file reader: config/AllAwards.cfg of any bytes read and checked against the columns of a real
// statistics database (made once for the run).
//
// Checks: one award per award line; each award has one validity flag and one column per criteria term, a valid
// term reads an existing column of tbJeu or WeaponUsed, and an award without a valid term is titled "Removed".
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/configlists.h"
#include "base/core.h"
#include "base/textutil.h"
#include "fuzz/fuzz_support.h"
#include "pages/awarddefs.h"
#include "dbtab/createdb.h"
#include "store/db.h"

namespace {

using namespace hm;

struct StatsDatabase {
    Db db;
    std::vector<std::string> playerColumns, weaponColumns;
    explicit StatsDatabase(App& app) {
        const std::string path = app.Folder("database") + "/awards.mdb";
        if (!CreateDatabase(app, path, false)) fuzz::Fail("cannot create " + path);
        db.Open(path);
        for (const ColumnInfo& c : db.Columns("tbJeu")) playerColumns.push_back(c.name);
        for (const ColumnInfo& c : db.Columns("WeaponUsed")) weaponColumns.push_back(c.name);
    }
    bool Has(const AwardTermColumn& c) const {
        const auto& cols = c.table == "tbJeu" ? playerColumns : weaponColumns;
        return (c.table == "tbJeu" || c.table == "WeaponUsed") &&
               std::find(cols.begin(), cols.end(), c.column) != cols.end();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::TestApp& home = fuzz::Home();
    App& app = *home;
    static StatsDatabase stats(app);
    const std::string_view content = fuzz::AsText(data, size);
    HM_FUZZ_CHECK(WriteFileAtomic(AwardsFilePath(app), content), "write the award file");

    size_t lines = 0;
    for (const std::string& line : ReadConfigLines(content)) lines += IsAwardLine(line);
    std::vector<AwardDefinition> awards;
    const int count = LoadAwardDefinitions(app, stats.db, awards);
    HM_FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) == lines, "one award per award line");
    HM_FUZZ_CHECK(count == 0 ? awards.empty() : awards.size() == lines, "the awards read");
    for (const AwardDefinition& a : awards) {
        const size_t terms = SplitCriteriaTerms(a.Criteria).size();
        HM_FUZZ_CHECK(a.TermValid.size() == terms && a.TermColumns.size() == terms, "one flag per term");
        bool any = false;
        for (size_t i = 0; i < terms; ++i) {
            any = any || a.TermValid[i];
            if (a.TermValid[i]) HM_FUZZ_CHECK(stats.Has(a.TermColumns[i]), "a valid term reads a real column");
            else HM_FUZZ_CHECK(a.TermColumns[i].column.empty(), "an invalid term reads no column");
        }
        if (!any) HM_FUZZ_CHECK(a.Title == kRemovedAwardTitle, "an award without a valid term is removed");
    }
    fuzz::ForgetLogs(app);
    return 0;
}
