// A test fixture for the database actions: an App over a temporary program folder, list files written by the
// test, real statistics databases made by CreateDatabase, and the console and warnings texts.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/configlists.h"
#include "base/textutil.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "store/schema.h"
#include "support/testing.h"

namespace hm::test {

class StatsDbTest : public ::testing::Test {
protected:
    TestApp t;
    App& app = *t;

    StatsDbTest() {
        ChooseJetProvider(app);
        WriteLists({}, {}, {}, {}, {});
    }

    std::string DbFolder() const { return t.dir.str() + "/database/"; }
    std::string DbPath(const std::string& name = "stats.mdb") const { return DbFolder() + name; }
    std::string ListFile(const char* file) const { return ReadFile(ConfigFilePath(app, file)); }
    void WriteList(const char* file, const std::vector<std::string>& lines) {
        WriteFile(ConfigFilePath(app, file), JoinCrLf(lines));
    }
    // maps, game types, objectives, weapons ("name;weight"), locations ("name;weight").
    void WriteLists(const std::vector<std::string>& maps, const std::vector<std::string>& types,
                    const std::vector<std::string>& objectives, const std::vector<std::string>& weapons,
                    const std::vector<std::string>& locations) {
        WriteList(kMapsFile, maps);
        WriteList(kGameTypesFile, types);
        WriteList(kObjectivesFile, objectives);
        WriteList(kWeaponsFile, weapons);
        WriteList(kLocationsFile, locations);
        WriteList(kAdditionalSkillFile, {});
    }
    // A new database with the columns and lookup rows of the current list files; the logs start empty.
    std::string CreateDb(const std::string& name = "stats.mdb") {
        const std::string path = DbPath(name);
        EXPECT_TRUE(CreateDatabase(app, path, false));
        ClearLogs();
        return path;
    }

    std::string Console() const { return t.file("Console.txt"); }
    std::string Warnings() const { return t.file("Warnings.txt"); }
    void ClearLogs() {
        std::filesystem::remove(t.dir / "Console.txt");
        std::filesystem::remove(t.dir / "Warnings.txt");
    }

    static std::vector<std::string> ColumnNamesOf(Db& db, const std::string& table) {
        std::vector<std::string> out;
        for (auto& c : db.Columns(table)) out.push_back(c.name);
        return out;
    }
    // The first column of every row of a query, as text.
    static std::vector<std::string> Texts(Db& db, const std::string& sql) {
        std::vector<std::string> out;
        Stmt s = db.Prepare(sql);
        while (s.Step()) out.push_back(s.Text(0));
        return out;
    }
};

inline bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

} // namespace hm::test
