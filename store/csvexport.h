// "Export To CSV": every user table of the current database as AppPath/export/<table>.csv.
#pragma once
#include <string>
#include <string_view>

#include "store/db.h"

namespace hm {

struct App;

// The CSV form of one field: numbers (catalog types 3 and 5) bare, every other type between double quotes with
// each inner double quote doubled; a Null is empty. A bare field that would break the line (",", a double quote
// or a line break in it) is quoted as well, so the file always reads as CSV.
std::string CsvField(std::string_view text, bool quoted);
// A column value as the export writes it: whole numbers in plain decimal, other numbers in their shortest form,
// dates as dd/mm/yyyy (with " HH:MM:SS" when the time is not midnight), texts as stored, Null as "".
std::string CsvValueText(const Stmt& st, int col, int typeCode);

// Writes one table (or view) of db to file: the header line when includeHeaders, then one line per row, each
// ended by CR LF. Advances the progress bar once per row. Throws on a database or file error.
void ExportTableToCsv(App& app, Db& db, const std::string& table, const std::string& file, bool includeHeaders);

// Writes every table and view of the database at path (after its format check) into AppPath/export, one file
// per table named as SafeFileStem writes the table's name, with the header line when headers; the last console
// line says how many files went into which folder ("Export To CSV : OK, n file(s) in <folder>"). A database whose
// format cannot be brought up to date is left alone: not ok, with the message to show. Throws on a database or
// file error.
OpResult ExportDatabase(App& app, const std::string& path, bool headers);

} // namespace hm
