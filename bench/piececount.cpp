// hollowmere-piececount: what a log counted in pieces gives against one run over the whole log. Each log is cut at
// random byte offsets into pieces (inside lines, between a CR and its LF, anywhere), and the pieces are counted by
// the program itself (`/a`) into a permanent database in two ways: one piece per run at the log's place (the log
// cut to nothing and written on, as a rotation or the program's own deletion leaves it), and all pieces as one
// rotated set in one run (games_mp.log.N .. games_mp.log.1, games_mp.log). The databases are compared with the one
// run over the uncut log, table by table and column by column, and the differences summed over the trials.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "base/core.h"
#include "base/host.h"
#include "base/ini.h"
#include "bench/loggen.h"
#include "bench/programfolder.h"
#include "dbtab/createdb.h"

namespace fs = std::filesystem;

namespace {

struct Settings {
    std::vector<fs::path> logs;       // logs to cut
    uint64_t generated = 3'000'000;   // bytes of a generated log (0: none)
    bool generatedCrLf = false;       // the generated log with CR LF line ends
    int trials = 10;                  // cuts of each log
    int pieces = 4;                   // pieces of each cut
    uint64_t seed = 1;                // of the random cuts
    fs::path dir;                     // work folder ("": one of its own, removed at the end)
    bool keep = false;                // keep the work folder
    std::string program;              // the program the runs run
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// ---- a program folder and its runs ----

// A program folder with the profile "Measure": logs/games_mp.log* counted into the permanent database
// database/stats.mdb, no pages, no archive, no deletion. Made once, then copied for each trial.
void MakeTemplate(const fs::path& home) {
    for (const char* f : {"logs", "database", "profiles", "config", "temp", "pages"}) fs::create_directories(home / f);
    hm::HeadlessHost host;
    hm::App app(host, home.string());
    hm::WireHandlers(app);
    hm::bench::WriteDefaultLists(app);
    const std::string database = (home / "database" / "stats.mdb").string();
    if (!hm::CreateDatabase(app, database, false)) throw std::runtime_error("the database could not be created");
    hm::IniFile profile;
    profile.Set("General", "DataPath", database);
    profile.Set("Database", "optUseTempDb", "0");
    profile.Set("LogFile", "LogToLocaL", "-1");
    profile.Set("LogFile", "AllLogFiles", (home / "logs").string() + "/games_mp.log*;");
    profile.Set("LogFile", "SaveCheck", "0");
    profile.Set("LogFile", "DelCheck", "0");
    profile.Set("OutputOptions", "NoHTML", "1");
    profile.Set("OutputFolder", "OutStatToLocal", "-1");
    profile.Set("OutputFolder", "lbOutToLocalDir", (home / "pages").string() + "/");
    if (!profile.Save((home / "profiles" / "Measure.ini").string(), hm::IniFileMode::OwnerOnly))
        throw std::runtime_error("the profile could not be written");
}

// A copy of the template under `home` (the profile's paths rewritten to it).
void CopyTemplate(const fs::path& from, const fs::path& home) {
    fs::remove_all(home);
    fs::copy(from, home, fs::copy_options::recursive);
    const fs::path profile = home / "profiles" / "Measure.ini";
    std::string text = ReadAll(profile);
    for (size_t at = 0; (at = text.find(from.string(), at)) != std::string::npos; at += home.string().size())
        text.replace(at, from.string().size(), home.string());
    WriteAll(profile, text);
}

// Runs "hollowmere /a Measure" on a program folder; throws unless it ends with status 0.
void RunProgram(const Settings& s, const fs::path& home) {
    std::string error;
    if (const int status = hm::bench::RunUnattendedProgram(s.program, home, "Measure", error); status != 0)
        throw std::runtime_error(status < 0 ? error
                                            : "the run in " + home.string() + " ended with status " +
                                                  std::to_string(status) + " (see its Console.txt)");
}

// ---- the database's content ----

// One table: its columns (numeric or text) and its rows by key (the player's key, or the item's name, in lower
// case: the form a name is shown in is chosen per log).
struct Table {
    std::vector<std::string> columns;
    std::vector<bool> numeric;
    std::map<std::string, std::vector<std::string>> rows;
};
using Content = std::map<std::string, Table>;

Content ReadContent(const fs::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + database.string());
    }
    const auto query = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
        while (sqlite3_step(st) == SQLITE_ROW) row(st);
        sqlite3_finalize(st);
    };
    const auto text = [](sqlite3_stmt* st, int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    std::vector<std::string> names;
    query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
          [&](sqlite3_stmt* st) { names.push_back(text(st, 0)); });
    Content content;
    for (const std::string& name : names) {
        if (name == "CountedLogs" || name == "ChangeStamp" || name.rfind("sqlite_", 0) == 0) continue;
        Table t;
        std::string select;
        int keyColumn = -1;
        query("PRAGMA table_info(\"" + name + "\")", [&](sqlite3_stmt* st) {
            const std::string column = text(st, 1), type = text(st, 2);
            // The time of the run, and numbers given in the order rows were made, say nothing of the counts.
            if (type == "DATETIME" || column == "player_id" || column == "UniqueID") return;
            if (Lower(column) == "attacker" || (keyColumn < 0 && type.rfind("VARCHAR", 0) == 0))
                keyColumn = static_cast<int>(t.columns.size());
            t.columns.push_back(column);
            t.numeric.push_back(type == "INTEGER" || type == "DOUBLE");
            select += (select.empty() ? "\"" : ", \"") + column + "\"";
        });
        if (select.empty()) continue;
        query("SELECT " + select + " FROM \"" + name + "\"", [&](sqlite3_stmt* st) {
            std::vector<std::string> row;
            for (size_t i = 0; i < t.columns.size(); ++i) row.push_back(text(st, static_cast<int>(i)));
            std::string key = keyColumn >= 0 ? Lower(row[static_cast<size_t>(keyColumn)]) : std::string();
            while (t.rows.count(key)) key += "#";   // rows of one key stay apart
            t.rows.emplace(key, std::move(row));
        });
        content.emplace(name, std::move(t));
    }
    sqlite3_close(db);
    return content;
}

// ---- the differences, summed over the trials ----

struct ColumnDiff {
    int trials = 0;          // trials in which the column differs
    long long cells = 0;     // cells that differ (rows of one side only counted too)
    double more = 0, fewer = 0;   // numeric: the sums of what the pieces' cells hold more and less
    long long caseOnly = 0;  // text: cells that differ only in the case of their letters
};
struct TableDiff {
    long long missing = 0, extra = 0;   // rows only in the whole run's database, only in the pieces'
    int trials = 0;
    std::map<std::string, ColumnDiff> columns;
};
using Diff = std::map<std::string, TableDiff>;

double Number(const std::string& v) { return v.empty() ? 0 : std::strtod(v.c_str(), nullptr); }

// Adds the differences between the whole run's content and a trial's.
void AddDifferences(const Content& whole, const Content& got, Diff& diff) {
    for (const auto& [name, w] : whole) {
        const auto it = got.find(name);
        static const Table none;
        const Table& g = it == got.end() ? none : it->second;
        TableDiff& td = diff[name];
        std::map<std::string, ColumnDiff> trial;
        long long missing = 0, extra = 0;
        // A row of one side only: its values are what the pieces hold more (`sign` 1) or less (-1).
        const auto oneSide = [&](const std::vector<std::string>& row, const Table& t, int sign) {
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (row[i].empty() || (t.numeric[i] && Number(row[i]) == 0)) continue;
                ColumnDiff& c = trial[t.columns[i]];
                ++c.cells;
                if (t.numeric[i]) (sign > 0 ? c.more : c.fewer) += std::abs(Number(row[i]));
            }
        };
        for (const auto& [key, row] : w.rows) {
            const auto other = g.rows.find(key);
            if (other == g.rows.end()) {
                ++missing;
                oneSide(row, w, -1);
                continue;
            }
            for (size_t i = 0; i < w.columns.size(); ++i) {
                const auto at = std::find(g.columns.begin(), g.columns.end(), w.columns[i]);
                const std::string value =
                    at == g.columns.end() ? std::string() : other->second[static_cast<size_t>(at - g.columns.begin())];
                if (value == row[i]) continue;
                ColumnDiff& c = trial[w.columns[i]];
                if (w.numeric[i]) {
                    const double d = Number(value) - Number(row[i]);
                    if (d == 0) continue;
                    (d > 0 ? c.more : c.fewer) += std::abs(d);
                } else if (Lower(value) == Lower(row[i])) {
                    ++c.caseOnly;
                }
                ++c.cells;
            }
        }
        for (const auto& [key, row] : g.rows)
            if (!w.rows.count(key)) ++extra, oneSide(row, g, 1);
        td.missing += missing;
        td.extra += extra;
        if (missing || extra || !trial.empty()) ++td.trials;
        for (const auto& [column, c] : trial) {
            ColumnDiff& sum = td.columns[column];
            ++sum.trials;
            sum.cells += c.cells;
            sum.more += c.more;
            sum.fewer += c.fewer;
            sum.caseOnly += c.caseOnly;
        }
    }
}

// The sum of a numeric column over the whole run's rows, and the number of its cells that are not empty or 0.
std::pair<double, long long> ColumnTotal(const Table& t, const std::string& column) {
    const auto at = std::find(t.columns.begin(), t.columns.end(), column);
    if (at == t.columns.end()) return {0, 0};
    const size_t i = static_cast<size_t>(at - t.columns.begin());
    double sum = 0;
    long long cells = 0;
    for (const auto& [key, row] : t.rows) {
        if (t.numeric[i]) sum += std::abs(Number(row[i]));
        cells += !row[i].empty() && !(t.numeric[i] && Number(row[i]) == 0);
    }
    return {sum, cells};
}

void Print(const std::string& title, const Content& whole, const Diff& diff, int trials) {
    std::printf("  %s: %d trials\n", title.c_str(), trials);
    bool any = false;
    for (const auto& [name, td] : diff) {
        if (td.trials == 0) continue;
        any = true;
        const Table& w = whole.at(name);
        std::printf("    %-14s differs in %d of %d trials; rows only in the whole run's: %lld, only in the pieces': "
                    "%lld (of %zu)\n",
                    name.c_str(), td.trials, trials, td.missing, td.extra, w.rows.size());
        for (const auto& [column, c] : td.columns) {
            const auto [total, cells] = ColumnTotal(w, column);
            std::string line = "      " + column + ": " + std::to_string(c.trials) + " trials, " +
                               std::to_string(c.cells) + " cells (" +
                               Fixed(cells ? 100.0 * static_cast<double>(c.cells) / (cells * trials) : 0, 3) +
                               "% of the cells that are not 0)";
            const auto share = [&](double v) {
                return Fixed(v, v == static_cast<long long>(v) ? 0 : 1) + " (" +
                       Fixed(total > 0 ? 100.0 * v / (total * trials) : 0, 3) + "%)";
            };
            if (c.more > 0 || c.fewer > 0)
                line += ", the pieces hold " + share(c.more) + " more and " + share(c.fewer) +
                        " less (of the column's sum " + Fixed(total, 0) + " a trial)";
            if (c.caseOnly) line += ", " + std::to_string(c.caseOnly) + " only in letter case";
            std::printf("%s\n", line.c_str());
        }
    }
    if (!any) std::printf("    the same as the whole run in every trial\n");
}

// ---- the measure ----

// Cuts `log` at `count - 1` distinct random offsets.
std::vector<std::string> Cut(const std::string& log, int count, std::mt19937_64& random) {
    std::set<size_t> at;
    std::uniform_int_distribution<size_t> offset(1, log.size() - 1);
    while (static_cast<int>(at.size()) < count - 1) at.insert(offset(random));
    std::vector<std::string> pieces;
    size_t from = 0;
    for (const size_t a : at) pieces.push_back(log.substr(from, a - from)), from = a;
    pieces.push_back(log.substr(from));
    return pieces;
}

// Cuts that fall between a CR and its LF, of all cuts.
int CutsBetweenCrAndLf(const std::vector<std::string>& pieces) {
    int n = 0;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        n += !pieces[i].empty() && pieces[i].back() == '\r' && !pieces[i + 1].empty() && pieces[i + 1][0] == '\n';
    return n;
}

void Measure(const Settings& s, const std::string& title, const std::string& log) {
    std::printf("%s: %zu bytes, cut into %d pieces at random bytes\n", title.c_str(), log.size(), s.pieces);
    std::fflush(stdout);
    const fs::path base = s.dir / "template", home = s.dir / "run";
    CopyTemplate(base, home);
    WriteAll(home / "logs" / "games_mp.log", log);
    RunProgram(s, home);
    const Content whole = ReadContent(home / "database" / "stats.mdb");

    std::mt19937_64 random(s.seed);
    Diff perRun, oneSet;
    int crLf = 0;
    for (int trial = 0; trial < s.trials; ++trial) {
        const std::vector<std::string> pieces = Cut(log, s.pieces, random);
        crLf += CutsBetweenCrAndLf(pieces);
        // One piece per run: the log at its place, cut to nothing and written on after each run.
        CopyTemplate(base, home);
        for (const std::string& piece : pieces) {
            WriteAll(home / "logs" / "games_mp.log", piece);
            RunProgram(s, home);
        }
        AddDifferences(whole, ReadContent(home / "database" / "stats.mdb"), perRun);
        // The rotated set in one run.
        CopyTemplate(base, home);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const size_t number = pieces.size() - 1 - i;
            WriteAll(home / "logs" / ("games_mp.log" + (number ? "." + std::to_string(number) : "")), pieces[i]);
        }
        RunProgram(s, home);
        AddDifferences(whole, ReadContent(home / "database" / "stats.mdb"), oneSet);
        std::fprintf(stderr, "  trial %d of %d done\n", trial + 1, s.trials);
    }
    const Table& players = whole.at("tbJeu");
    std::printf("  the whole run: %zu players, %s kills, %s deaths; %d of the %d cuts fell between a CR and its LF\n",
                players.rows.size(), Fixed(ColumnTotal(players, "frags").first, 0).c_str(),
                Fixed(ColumnTotal(players, "death").first, 0).c_str(), crLf, s.trials * (s.pieces - 1));
    Print("one piece per run", whole, perRun, s.trials);
    Print("the rotated set in one run", whole, oneSet, s.trials);
    std::fflush(stdout);
}

void Usage() {
    std::fprintf(stderr,
                 "usage: hollowmere-piececount [--log FILE]... [--generated BYTES] [--generated-crlf] [--trials N]\n"
                 "                             [--pieces N] [--seed N] [--dir DIR] [--keep] [--program FILE]\n");
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    s.program = HM_PROGRAM_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--log") s.logs.emplace_back(value());
        else if (a == "--generated") s.generated = std::stoull(value());
        else if (a == "--generated-crlf") s.generatedCrLf = true;
        else if (a == "--trials") s.trials = std::stoi(value());
        else if (a == "--pieces") s.pieces = std::max(2, std::stoi(value()));
        else if (a == "--seed") s.seed = std::stoull(value());
        else if (a == "--dir") s.dir = value();
        else if (a == "--keep") s.keep = true;
        else if (a == "--program") s.program = value();
        else {
            Usage();
            return 2;
        }
    }
    const bool ownDir = s.dir.empty();
    if (ownDir) {
        char folder[] = "/tmp/hollowmere-piececount-XXXXXX";
        if (!::mkdtemp(folder)) return std::perror("mkdtemp"), 1;
        s.dir = folder;
    }
    s.dir = fs::absolute(s.dir);
    int status = 0;
    try {
        MakeTemplate(s.dir / "template");
        for (const fs::path& log : s.logs) Measure(s, log.filename().string(), ReadAll(log));
        if (s.generated) {
            hm::loggen::Options o;
            o.targetBytes = s.generated;
            o.crlf = s.generatedCrLf;
            std::string log;
            hm::loggen::Generator g(o);
            while (g.NextRound(log)) {
            }
            Measure(s, std::string("generated log (bench/loggen, seed 1") + (o.crlf ? ", CR LF" : "") + ")", log);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollowmere-piececount: %s\n", e.what());
        status = 1;
    }
    if (!s.keep && ownDir) fs::remove_all(s.dir);
    else std::printf("work folder: %s\n", s.dir.c_str());
    return status;
}
