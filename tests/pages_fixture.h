// A small statistics database for the page writer tests: players with any tbJeu counts, their WeaponUsed and
// MapPlayed rows, kills in AllKills and server settings, over an App with a language file of its own.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/configlists.h"
#include "base/core.h"
#include "base/language.h"
#include "base/names.h"
#include "pages/filters.h"
#include "pages/frame.h"
#include "pages/pagerun.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "support/testing.h"

namespace hm::test {

using Counts = std::map<std::string, long long>;

// A player row for AddPlayer. round defaults to 1, which meets the MinRoundsToRank of "1" that
// SetUp sets, so a player needs only frags of at least 1 to be ranked.
struct FxPlayer {
    std::string raw;               // the name as logged (colour codes kept)
    long long frags = 0, death = 0, round = 1;
    Counts counts;                 // further tbJeu columns: "Kdm", "Mhead", "bomb_planted", "Shot" ...
    // Bound to the kkkkk column of tbJeu by AddPlayer.
    std::string lastPlayed = "2026-12-14 09:00:00";
};

// Each test gets a fresh TestApp folder. SetUp writes the language and list files, creates
// stats.mdb and opens db on it, so every Add helper writes into that one database.
class PagesFixture : public ::testing::Test {
protected:
    TestApp t;
    // Initialised from t, so t must stay declared above it: members are constructed in declaration
    // order.
    App& app = *t;
    Db db;

    // Lists of the database: maps, game types, objectives, weapons, locations.
    virtual void WriteConfig() {
        // The list files use CRLF line ends, and the weighted lists put the weight after a
        // semicolon. Tests can override this virtual method to change the lists before SetUp loads
        // them.
        const auto cfg = t.dir / "config";
        WriteFile(cfg / "maps.cfg", "mp_harbor\r\nmp_dawnville\r\n");
        WriteFile(cfg / "gametype.cfg", "dm\r\ntdm\r\n");
        WriteFile(cfg / "objectives.cfg", "bomb_planted\r\nflag_capture\r\n");
        WriteFile(cfg / "WeaponsAndWeights.cfg", "none;0\r\nkar98k_mp;1\r\nmp40_mp;1\r\n");
        WriteFile(cfg / "LocationsAndWeights.cfg", "head;2\r\ntorso_upper;1\r\n");
        // An empty file, so no additional skill rows are listed.
        WriteFile(cfg / "AdditionalSkill.cfg", "");
    }

    void SetUp() override {
        // Of these entries, the item-page titles the ItemPages tests check show the Weapon and Map
        // ones ("MP 40", "Harbor"). mp_dawnville, listed only under MapCod2, is titled "dawnville"
        // there.
        WriteFile(t.dir / "language" / "Test.ini",
                  "[General]\r\nLangKill=kill\r\n[Weapon]\r\nmp40_mp=MP^2040\r\n[Map]\r\nmp_harbor=Harbor\r\n"
                  "[MapCod2]\r\nmp_dawnville=Dawnville,^20France\r\n");
        // The form's language name is set to match the LoadLanguage call on the next line.
        app.frmMain.ListeLanguage.text = "Test";
        LoadLanguage(app, "Test");
        WriteConfig();
        LoadConfigs(app);
        // CreateDatabase runs after the lists are loaded from WriteConfig's files, and the lists
        // are loaded again once the database exists.
        const std::string path = app.Folder("database") + "/stats.mdb";
        // ASSERT in SetUp ends the setup on failure, so no test body runs against a database that
        // was never created.
        ASSERT_TRUE(CreateDatabase(app, path, false));
        LoadConfigs(app);
        db.Open(path);
        MainForm& f = app.frmMain;
        // The page options that Head, Tail and the page writers read: ranking on with a minimum of
        // one round, no pruning, and extra tables and times off.
        f.HTML_Header.text = "<head>";
        f.HTML_Footer.text = "<foot>";
        f.ImagePath.text = "img/";
        f.OtherImageExt.text = "gif";
        f.Ranked.text = "1";
        f.MinRoundsToRank.text = "1";
        f.pruning.text = "0";
        f.PlayerStat.text = "kill";
        f.ExtraTables.value = 0;
        f.ShowTime.value = 0;
        app.NavigationBar = "<nav>";
        app.VersionLabel = "1.0";
        // Setup may already have logged to these files. Removing them here means Console() and
        // Warnings() show only what the test's own run writes.
        std::filesystem::remove(t.dir / "Console.txt");
        std::filesystem::remove(t.dir / "Warnings.txt");
    }

    // The escaped key that every insert helper stores as attacker, so the rows a player has in
    // each table share one key.
    std::string Key(const std::string& raw) const { return EscapePlayerName(raw, app.MaxNameLen); }

    // A tbJeu row (and its tbattacker row); the player id.
    long long AddPlayer(const FxPlayer& p) {
        // The seven fixed columns take ?1 to ?7, and each count column adds the next number. For
        // example, counts {Kdm, Mdm} give marks "?1,...,?7,?8,?9".
        std::string cols = "attacker, lowercase, colorname, kkkkk, frags, death, round";
        std::string marks = "?1,?2,?3,?4,?5,?6,?7";
        int n = 7;
        for (const auto& [col, v] : p.counts) {
            cols += "," + QuoteIdent(col);
            marks += ",?" + std::to_string(++n);
        }
        // Count column names come from the map keys and are quoted with QuoteIdent before they are
        // pasted into the SQL.
        Stmt st(db, "INSERT INTO tbJeu (" + cols + ") VALUES (" + marks + ")");
        const std::string key = Key(p.raw);
        st.Bind(1, key).Bind(2, LCase(key)).Bind(3, p.raw).Bind(4, p.lastPlayed).Bind(5, p.frags).Bind(6, p.death);
        st.Bind(7, p.round);
        // n restarts at 7, and std::map walks its keys in the same order as the loop above, so
        // each value lands on its own column's placeholder.
        n = 7;
        for (const auto& [col, v] : p.counts) st.Bind(++n, v);
        st.Run();
        // Read before the tbattacker insert below, which would otherwise become the last inserted
        // row.
        const long long id = db.LastInsertId();
        Stmt k(db, "INSERT INTO tbattacker (attacker, lowercase) VALUES (?1, ?2)");
        k.Bind(1, key).Bind(2, LCase(key)).Run();
        return id;
    }

    // A row of WeaponUsed or MapPlayed with the given count columns.
    void AddCounts(const char* table, const std::vector<std::pair<std::string, std::string>>& fixed,
                   const Counts& counts) {
        // The fixed columns are numbered from ?1 and the count columns continue after them.
        // WeaponUsed's four fixed columns take ?1 to ?4, so its first count takes ?5. The n test
        // keeps the leading comma off the first column.
        std::string cols, marks;
        int n = 0;
        for (const auto& [col, v] : fixed) {
            cols += (n ? "," : "") + QuoteIdent(col);
            marks += (n ? ",?" : "?") + std::to_string(n + 1);
            ++n;
        }
        for (const auto& [col, v] : counts) {
            cols += "," + QuoteIdent(col);
            marks += ",?" + std::to_string(++n);
        }
        Stmt st(db, std::string("INSERT INTO ") + table + " (" + cols + ") VALUES (" + marks + ")");
        n = 0;
        // Fixed values bind as text (frags and round included), while counts bind as integers.
        for (const auto& [col, v] : fixed) st.Bind(++n, v);
        for (const auto& [col, v] : counts) st.Bind(++n, v);
        st.Run();
    }
    // WeaponUsed carries its own frags and round. The weapon pages filter on these, not on
    // tbJeu's.
    void AddWeapons(const std::string& raw, long long frags, long long round, const Counts& counts) {
        AddCounts("WeaponUsed",
                  {{"attacker", Key(raw)}, {"colorname", raw}, {"frags", std::to_string(frags)},
                   {"round", std::to_string(round)}},
                  counts);
    }
    // player_id links the row to tbJeu; the map pages join on it.
    void AddMaps(long long playerId, const std::string& raw, const Counts& counts) {
        AddCounts("MapPlayed", {{"player_id", std::to_string(playerId)}, {"attacker", Key(raw)}}, counts);
    }
    // A player with the given tbJeu counts, a WeaponUsed row (same kills and rounds) and a MapPlayed row.
    long long AddFull(const FxPlayer& p, const Counts& weapons, const Counts& maps) {
        const long long id = AddPlayer(p);
        AddWeapons(p.raw, p.frags, p.round, weapons);
        AddMaps(id, p.raw, maps);
        return id;
    }
    // One prepared statement is reset and rebound for each copy. With times of 0 nothing is
    // inserted.
    void AddKills(const std::string& killerRaw, const std::string& victimRaw, int times = 1) {
        Stmt st(db, "INSERT INTO AllKills (Killer, Victim) VALUES (?1, ?2)");
        for (int i = 0; i < times; ++i) {
            st.Reset();
            st.Bind(1, Key(killerRaw)).Bind(2, Key(victimRaw)).Run();
        }
    }
    // table and column are pasted into the SQL and only item is bound. This updates rows that
    // already exist: if no row matches, nothing changes.
    void SetTotal(const char* table, const char* column, const std::string& item, double frags) {
        Stmt st(db, std::string("UPDATE ") + table + " SET frags = ?1 WHERE " + column + " = ?2");
        st.Bind(1, frags).Bind(2, item).Run();
    }
    // Returns -1 when no row matches.
    double Total(const char* table, const char* column, const std::string& item) {
        Stmt st(db, std::string("SELECT frags FROM ") + table + " WHERE " + column + " = ?1");
        st.Bind(1, item);
        return st.Step() ? st.Double(0) : -1;
    }

    // EXPECT rather than ASSERT: a failed read is reported, but the PageRun is still built with th
    // as default-constructed.
    PageRun Run() {
        RankThresholds th;
        EXPECT_TRUE(ReadRankThresholds(app, th));
        return PageRun(app, db, th);
    }

    // Page writers save under temp/ in the program folder, as PagesStayInTheTempFolder shows.
    std::string Page(const std::string& name) const { return t.file("temp/" + name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(t.dir / "temp" / name); }
    // rfind(prefix, 0) == 0 is a starts-with test. The sort makes the result independent of
    // directory order.
    std::vector<std::string> PageFiles(const std::string& prefix) const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(t.dir / "temp")) {
            const std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) == 0) r.push_back(n);
        }
        std::sort(r.begin(), r.end());
        return r;
    }
    // Pages end their lines with CRLF.
    static std::vector<std::string> Lines(const std::string& text) { return Split(text, "\r\n"); }
    std::string Console() const { return t.file("Console.txt"); }
    std::string Warnings() const { return t.file("Warnings.txt"); }

    // The first line of every page (header, bar and script), and the footer and signature lines it ends with.
    std::string Head() const {
        const PageOptions o = ReadPageOptions(app);
        // Built from the same options the writers read, so it follows any setting a test changes
        // before calling it.
        return BuildPageHeader(o) + app.NavigationBar + BuildImageScript(o) + "\r\n";
    }
    std::string Tail() const {
        return BuildPageFooter(ReadPageOptions(app)) + "\r\n" + BuildPageSignature(app) + "\r\n";
    }
};

} // namespace hm::test
