// The database layer over SQLite's C API. Every text that crosses it is Windows-1252 on the program's side and
// UTF-8 inside the file: SQL texts, bound values and column values are converted here, nowhere else.
//
// Rules every caller keeps:
//  - values always go in as bound parameters (Stmt::Bind...), never spliced into SQL text;
//  - identifiers built from item names go through QuoteIdent;
//  - a unit of work (a pass's writes, an upgrade, a merge ...) runs inside one Transaction.
//
// Errors, one contract for the whole core:
//  - Throw. Every failing call of this layer (open, prepare, bind, step, commit) throws DbError (description and
//    number); a file error of an operation throws std::runtime_error. A unit of work that throws has changed
//    nothing: its Transaction rolls back as it goes out of scope. What no step answers is caught at one of two
//    places, which write "Error during <what> : <error>" to the console and the warnings log: the job runner
//    RunJobStep (app/compile.h: the Compile job, Re-run, start-up) and the database tab's action runner
//    RunDatabaseTabAction (dbtab/maintenance.h).
//  - Catch and return a result. An operation whose failure has a message of its own catches the errors it
//    expects at its steps and returns what it came to: a bool, MergeOutcome, CreateResult or OpResult carrying
//    the Notice for the user (a player not found, an old database, "Error creating a database" ...). This layer
//    shows no box and asks no question: the caller shows the notice, and a question needed on the way (overwrite
//    the file, merge this pair) is a callback the caller supplies.
//  - Report and return false. A job step whose failure ends the job (format check, field additions, log reading,
//    page step, publishing) writes what it has to say to the console and the warnings log and returns false or a
//    result that is not ok; the job then stops (showing its own box where it has one). These steps are
//    [[nodiscard]]; a caller that goes on regardless discards the result explicitly, with a comment.
//  - Wait for another program's lock. A statement that meets another connection's lock waits for it (Db::
//    SetBusyTimeout), within a job or an action through the window (base/dbwait.h); a wait the admin stopped fails
//    as a DbError of its own (IsWaitStopped), which the catch points take for a lock error.
//  - Keep the first error and go on. An operation that tests for an error only at fixed points (the upgrades,
//    the compaction, the field drops) runs its steps through an ErrorStatus, which keeps the first error, counts
//    the others and lets the steps go on; the operation then reports or returns what it kept.
#pragma once
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/textutil.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hm {

// ---- Windows-1252 <-> UTF-8 ----
// Every byte maps to one code point (the five undefined bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D to U+0081 ...),
// so any byte string round-trips.
std::string Cp1252ToUtf8(std::string_view s);
// Code points without a Windows-1252 byte become "?"; a byte that is not part of well-formed UTF-8 is kept as
// it is, so nothing is lost.
std::string Utf8ToCp1252(std::string_view s);

// An identifier for SQL text: "name" with every '"' doubled. The one way item names reach SQL.
std::string QuoteIdent(std::string_view name);

// A database error: the engine's message and its (extended) result code.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& description, int number);
    const std::string& Description() const { return description_; }
    int Number() const { return number_; }

private:
    std::string description_;
    int number_;
};

// The number of the error that ends a wait for another program's lock which the admin stopped (base/dbwait.h): a
// kind of "busy" (its low byte is SQLITE_BUSY), described by kWaitStoppedText.
inline constexpr int kWaitStoppedNumber = 5 | (32 << 8);
// Whether the error says that another connection holds the database locked (busy or locked, a stopped wait too),
// rather than anything about the file or its content.
bool IsLockError(const DbError& e);
inline bool IsWaitStopped(const DbError& e) { return e.Number() == kWaitStoppedNumber; }

// What an operation that shows nothing came to: ok, or not ok with the message for the user (which may be
// empty when the operation reported on the console only).
struct OpResult {
    bool ok = true;
    Notice notice;
};

// Keeps the first error raised by the steps run through it (later ones are counted but not kept).
class ErrorStatus {
public:
    // Runs one step; a DbError (or other std::exception) is caught and noted. Returns true when it succeeded.
    bool Run(const std::function<void()>& step);
    // Notes an error as if a step had raised it.
    void Note(const std::string& description, int number);
    bool Failed() const { return failed_; }
    const std::string& Description() const { return description_; }
    int Number() const { return number_; }
    void Clear();

private:
    bool failed_ = false;
    std::string description_;
    int number_ = 0;
};

// ---- catalog ----
// Data-type codes of the catalog (ADO numbering).
enum ColumnType : int { adInteger = 3, adDouble = 5, adDate = 7, adVarWChar = 202, adLongVarWChar = 203 };

struct ColumnInfo {
    std::string name;
    int type = adVarWChar;        // 3, 5, 7, 202, 203 (from the declared type)
    int definedSize = 0;          // n of VARCHAR(n); 0 for every other type
    bool nullable = true;
    bool autoIncrement = false;
    std::optional<std::string> defaultValue;  // the declared default as SQL text ("0", "''", "'1962-12-13 00:00:00'")
    std::string declaredType;     // as written in the table's definition
};

struct IndexInfo {
    std::string name;
    std::vector<std::string> columns;
    bool unique = false;
};

class Db;

// A prepared statement. Parameter indexes start at 1, column indexes at 0.
class Stmt {
public:
    Stmt() = default;
    Stmt(Db& db, std::string_view sql);   // throws DbError
    ~Stmt();
    Stmt(Stmt&& o) noexcept;
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, std::string_view text);   // Windows-1252 text
    Stmt& Bind(int i, const char* text) { return Bind(i, std::string_view(text)); }
    Stmt& Bind(int i, const std::string& text) { return Bind(i, std::string_view(text)); }
    Stmt& Bind(int i, long long v);
    template <std::integral T>   // every other whole-number type, bool included (0/1)
    Stmt& Bind(int i, T v) {
        return Bind(i, static_cast<long long>(v));
    }
    Stmt& Bind(int i, double v);
    Stmt& Bind(int i, const DateTime& d);        // stored as "YYYY-MM-DD HH:MM:SS"
    Stmt& BindNull(int i);
    // Text already in the file's form (UTF-8, see Cp1252ToUtf8), bound without a copy: it must stay as it is
    // until the statement has run and is bound again or reset.
    Stmt& BindUtf8(int i, std::string_view utf8);
    // Bytes stored as they are (a BLOB), copied.
    Stmt& BindBlob(int i, std::string_view bytes);
    // The value of column col of another statement's current row, unchanged (type included).
    Stmt& BindValue(int i, const Stmt& from, int col);
    int ParameterCount() const;

    // One step: true when a row is ready, false when the statement is done. Throws DbError.
    bool Step();
    // Runs to the end, reading no rows.
    void Run();
    // Ready to run again with new values (bindings cleared).
    void Reset();
    // Ready to run again, every value still bound as it was (rebind only what changes).
    void Rewind();

    int ColumnCount() const;
    std::string ColumnName(int col) const;
    // Index of a result column by name, without regard to case; -1 when absent.
    int ColumnIndex(std::string_view name) const;
    bool IsNull(int col) const;
    long long Int(int col) const;
    double Double(int col) const;
    std::string Text(int col) const;   // Windows-1252; "" for null
    // The text as the file holds it (UTF-8), without a copy: valid until the next step; "" for null.
    std::string_view Utf8Text(int col) const;
    // The bytes of a BLOB column, without a copy: valid until the next step; empty for null.
    std::string_view Blob(int col) const { return Utf8Text(col); }
    // Date column: false when null or not a date text.
    bool Date(int col, DateTime& out) const;

    sqlite3_stmt* handle() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }

private:
    void check(int rc) const;
    sqlite3_stmt* st_ = nullptr;
};

class Db {
public:
    enum class OpenMode { Existing, Create };

    // How long a connection waits for another connection's lock (SetBusyTimeout) when it was told nothing, outside
    // a DatabaseWaitScope (base/dbwait.h).
    static constexpr int kOpenBusyMilliseconds = 5000;
    // A connection told nothing: it waits as long as the DatabaseWaitScope of its thread says (through the window),
    // or kOpenBusyMilliseconds without one.
    static constexpr int kWaitOfScope = -1;

    Db() = default;
    // Opens (throws DbError). Existing: read-write, a missing file is an error and is never created. The opening
    // reads the file's header, and waits for another connection's lock up to busyMilliseconds (also for another
    // program that keeps the file in WAL mode: the journal mode DELETE is set once it has let go, and meanwhile this
    // connection holds nothing of the file, so that two programs that wait for it never wait for each other).
    explicit Db(const std::string& path, OpenMode mode = OpenMode::Existing, int busyMilliseconds = kWaitOfScope);
    ~Db();
    Db(Db&& o) noexcept;
    Db& operator=(Db&& o) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Open(const std::string& path, OpenMode mode = OpenMode::Existing, int busyMilliseconds = kWaitOfScope);
    void Close();
    // For a connection that goes through a whole job: a page cache of kCacheBytes (bounded) and reads
    // through a memory map of up to kMapBytes, so that the job's working set is not read again page by page.
    // Journal and sync settings stay as they are.
    static constexpr long long kCacheBytes = 64ll << 20;
    static constexpr long long kMapBytes = 256ll << 20;
    void UseJobCache();
    // For a database the job throws away (made anew at its start): commits go to the system without waiting for
    // the disk. A crash can then leave the file damaged, which costs nothing the next job does not make again.
    void SkipSyncs();
    // How long a statement waits for another connection's lock (another program's unit of work) before it fails
    // with "database is locked"; the opening's wait when opened (kWaitOfScope: as the thread's DatabaseWaitScope
    // says). Within a DatabaseWaitScope the wait is done through the window and can be stopped.
    void SetBusyTimeout(int milliseconds);
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // Runs one or more statements, reading no results.
    void Exec(std::string_view sql);
    Stmt Prepare(std::string_view sql) { return Stmt(*this, sql); }
    // The first column of the first row as a number (0 when there is no row or it is null).
    long long QueryInt(std::string_view sql);
    long long LastInsertId() const;
    int Changes() const;
    bool InTransaction() const;
    // Whether a statement of this connection has begun and is not finished (reset or run to its end).
    bool HasBusyStatements() const;
    bool ReadOnly() const;

    // ---- catalog ----
    // User tables (no sqlite_ tables) in creation order.
    std::vector<std::string> Tables();
    bool HasTable(std::string_view table);
    // The table's columns in creation order; empty when the table does not exist.
    std::vector<ColumnInfo> Columns(std::string_view table);
    std::optional<ColumnInfo> Column(std::string_view table, std::string_view column);
    bool HasColumn(std::string_view table, std::string_view column);
    int ColumnCount(std::string_view table);
    std::vector<IndexInfo> Indexes(std::string_view table);
    long long RowCount(std::string_view table);

    // The engine's error for the last call (what DbError carries).
    DbError LastError() const;

    // The change stamp (store/changestamp.h) this connection follows, from a token it read (and the file change
    // counter read with it, -1 when not known): each of its units that commits while the database holds the one
    // followed (and that counter) follows on to what it leaves; a unit that finds another one there (a change by
    // another connection came in between) ends the following (empty). Closing ends it too.
    void FollowChangeStamp(std::string token, long long counter = -1) {
        followedStamp_ = std::move(token);
        followedCounter_ = followedStamp_.empty() ? -1 : counter;
    }
    const std::string& FollowedChangeStamp() const { return followedStamp_; }
    long long FollowedCounter() const { return followedCounter_; }

private:
    friend class Transaction;
    // The engine's busy handler: one step of a wait for another connection's lock (count: the steps before it in
    // this wait). False when the wait is over and the call fails with "database is locked".
    static int OnBusy(void* self, int count);
    bool WaitStep(int count);
    // The same for a wait that began at start.
    bool WaitStepSince(std::chrono::steady_clock::time_point start);
    void AttachBusyHandler();
    // The journal mode DELETE, once no other connection keeps the file in WAL mode (waited for as a lock is).
    void SetJournalModeDelete();
    // The connection closed and opened again, having read nothing: it holds nothing of the file.
    void ReopenUnread();
    sqlite3* db_ = nullptr;
    std::string path_;
    int busyMs_ = kWaitOfScope;
    std::chrono::steady_clock::time_point waitStart_{};
    int txDepth_ = 0;
    std::string followedStamp_;
    long long followedCounter_ = -1;
};

// While it lives, the connection reads without its memory map, and with a page cache of cacheBytes when that is
// above 0 (else its own). For work that reads pages scattered over a large file (the kill journal's indexes), or
// a whole large table once, whose pages need not stay in the program's memory: mapped, every page read would
// bring its neighbours in with it. When it ends the pages it cached are let go and the connection's settings
// come back.
class UnmappedReads {
public:
    explicit UnmappedReads(Db& db, long long cacheBytes = 0);
    ~UnmappedReads();
    UnmappedReads(const UnmappedReads&) = delete;
    UnmappedReads& operator=(const UnmappedReads&) = delete;

private:
    Db& db_;
    long long cacheSize_, mapSize_;
};

// A unit of work: rolled back when it goes out of scope without Commit. Nests (inner units are savepoints).
// The outermost unit of a database with a change stamp (store/changestamp.h) that changed a row or the schema draws
// a new stamp as it commits, unless it is Derived: a unit that only writes values derived from the content (the
// skills, the totals the page step stores), which the same content and settings always give again.
class Transaction {
public:
    enum Kind { Changes, Derived };
    explicit Transaction(Db& db, Kind kind = Changes);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void Rollback();
    bool Active() const { return active_; }

private:
    // Whether the unit changed a row or the schema since it began.
    bool ChangedAnything();
    Db& db_;
    std::string savepoint_;   // empty for the outermost unit (BEGIN ... COMMIT)
    bool active_ = true;
    Kind kind_;
    long long rowChangesAtStart_ = 0, schemaAtStart_ = 0;   // of the outermost unit
    long long counterAtStart_ = -1;                         // the file change counter when it began
};

// The catalog's type code of a declared column type, and the defined size of VARCHAR(n) (0 otherwise).
int TypeCodeOfDeclared(std::string_view declared, int* definedSize = nullptr);

} // namespace hm
