// "Export To CSV": every user table of the current database as AppPath/export/<table>.csv.
#include "store/csvexport.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/format.h"
#include "store/db.h"
#include "store/upgrade.h"

namespace hm {

namespace {

namespace fs = std::filesystem;

// The tables the export writes, in the catalog's order: every table and view but the engine's own.
std::vector<std::string> ExportedTables(Db& db) {
    std::vector<std::string> out;
    Stmt s = db.Prepare("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                        "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid");
    while (s.Step()) out.push_back(s.Text(0));
    return out;
}

// The catalog type of a result column, from its declared type (an expression has none: it counts as text).
int ResultColumnType(const Stmt& st, int col) {
    const char* declared = sqlite3_column_decltype(st.handle(), col);
    return TypeCodeOfDeclared(declared ? declared : "");
}

bool IsNumberType(int typeCode) { return typeCode == adInteger || typeCode == adDouble; }

} // namespace

std::string CsvField(std::string_view text, bool quoted) {
    if (!quoted && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    return QuoteIdent(text);   // between double quotes, each inner one doubled: the same form as an identifier's
}

std::string CsvValueText(const Stmt& st, int col, int typeCode) {
    switch (sqlite3_column_type(st.handle(), col)) {
    case SQLITE_NULL: return "";
    case SQLITE_INTEGER: return std::to_string(st.Int(col));
    case SQLITE_FLOAT: return FormatNumber(st.Double(col));
    default: break;
    }
    std::string text = st.Text(col);
    DateTime d;
    if (typeCode == adDate && ParseIsoDate(text, d))
        return d.hour == 0 && d.minute == 0 && d.second == 0 ? ShortDateText(d) : GeneralDateText(d);
    return text;
}

void ExportTableToCsv(App& app, Db& db, const std::string& table, const std::string& file, bool includeHeaders) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Unable to write " + file);
    Stmt rows = db.Prepare("SELECT * FROM " + QuoteIdent(table));
    const int n = rows.ColumnCount();
    std::vector<int> types(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) types[static_cast<size_t>(i)] = ResultColumnType(rows, i);

    std::string line;
    if (includeHeaders) {
        for (int i = 0; i < n; ++i) line += (i ? "," : "") + CsvField(rows.ColumnName(i), true);
        line += "\r\n";
        out << line;
    }
    SetBarMax(app, static_cast<long>(db.RowCount(table)));
    while (rows.Step()) {
        IncBar(app);   // yields to the window system once per row
        line.clear();
        for (int i = 0; i < n; ++i) {
            if (i) line += ',';
            const int type = types[static_cast<size_t>(i)];
            line += CsvField(CsvValueText(rows, i, type), !IsNumberType(type));
        }
        line += "\r\n";
        out << line;
    }
    out.flush();
    if (!out) throw std::runtime_error("Unable to write " + file);
}

OpResult ExportDatabase(App& app, const std::string& path, bool headers) {
    if (!CheckDatabaseFormat(app, path)) {
        Zero_Bar(app);
        return {.ok = false,
                .notice = {"Sorry I was unable to convert the database to the new version\r\nYou'll have to use the "
                           "temp database",
                           ""}};
    }
    const std::string folder = app.Folder("export");
    fs::create_directories(folder);
    Db db(path);
    const std::vector<std::string> tables = ExportedTables(db);
    for (const std::string& table : tables) {
        Zero_Bar(app);
        WriteConsole(app, "Processing " + table);
        // A table name may hold bytes that a file name cannot: they are written as SafeFileStem writes them.
        ExportTableToCsv(app, db, table, JoinPath(folder, SafeFileStem(table) + ".csv"), headers);
        WriteConsole(app, "Processing " + table + " : OK");
    }
    db.Close();
    Zero_Bar(app);
    WriteConsole(app, "Processing finished.");
    WriteConsole(app, "Export To CSV : OK, " + std::to_string(tables.size()) + " file(s) in " + folder);
    return {};
}

} // namespace hm
