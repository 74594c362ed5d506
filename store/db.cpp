// The database layer over SQLite's C API.
#include "store/db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/dbwait.h"
#include "store/changestamp.h"

namespace hm {

// ---- Windows-1252 <-> UTF-8 ----

namespace {

// Code points of the bytes 0x80..0x9F; the five undefined bytes keep their own value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int ByteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return '?';
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view s) {
    if (IsAscii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0xA0) AppendUtf8(out, kHigh[c - 0x80]);
        else AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view s) {
    if (IsAscii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000))) ok = false;
        if (!ok) {  // not UTF-8: keep the byte
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += static_cast<char>(ByteOf(cp));
        i += len;
    }
    return out;
}

std::string QuoteIdent(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// ---- errors ----

DbError::DbError(const std::string& description, int number)
    : std::runtime_error(description), description_(description), number_(number) {}

bool IsLockError(const DbError& e) {
    return (e.Number() & 0xFF) == SQLITE_BUSY || (e.Number() & 0xFF) == SQLITE_LOCKED;
}

bool ErrorStatus::Run(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const DbError& e) {
        Note(e.Description(), e.Number());
    } catch (const std::exception& e) {
        Note(e.what(), -1);
    }
    return false;
}

void ErrorStatus::Note(const std::string& description, int number) {
    if (failed_) return;
    failed_ = true;
    description_ = description;
    number_ = number;
}

void ErrorStatus::Clear() {
    failed_ = false;
    description_.clear();
    number_ = 0;
}

// ---- statements ----

namespace {

// The error of a failed call; the lock error of a wait the admin stopped says so.
DbError ErrorWithCode(const std::string& description, int code) {
    if ((code & 0xFF) == SQLITE_BUSY)
        if (const DatabaseWaitScope* wait = CurrentDatabaseWait(); wait && wait->GivenUp())
            return DbError(kWaitStoppedText, kWaitStoppedNumber);
    return DbError(description, code);
}

DbError ErrorOf(sqlite3* h) {
    if (!h) return DbError("The database is not open", SQLITE_MISUSE);
    return ErrorWithCode(Utf8ToCp1252(sqlite3_errmsg(h)), sqlite3_extended_errcode(h));
}

// After a call of connection h that returned rc: a wait of it that was shown is over, unless the call failed for
// the lock (a call that the engine does not let wait is asked again, and its wait goes on).
void EndWaitAfter(int rc, sqlite3* h) {
    if ((rc & 0xFF) != SQLITE_BUSY) DatabaseWaitEnded(h);
}

} // namespace

Stmt::Stmt(Db& db, std::string_view sql) {
    if (!db.IsOpen()) throw DbError("The database is not open", SQLITE_MISUSE);
    std::string text = Cp1252ToUtf8(sql);
    int rc = sqlite3_prepare_v2(db.handle(), text.c_str(), static_cast<int>(text.size()), &st_, nullptr);
    EndWaitAfter(rc, db.handle());   // reading the schema may have waited
    if (rc != SQLITE_OK) {
        DbError e = db.LastError();
        sqlite3_finalize(st_);
        st_ = nullptr;
        throw e;
    }
    if (!st_) throw DbError("Empty SQL statement", SQLITE_MISUSE);
}

Stmt::~Stmt() {
    if (st_) sqlite3_finalize(st_);
}

Stmt::Stmt(Stmt&& o) noexcept : st_(o.st_) { o.st_ = nullptr; }

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        if (st_) sqlite3_finalize(st_);
        st_ = o.st_;
        o.st_ = nullptr;
    }
    return *this;
}

void Stmt::check(int rc) const {
    if (rc != SQLITE_OK) throw st_ ? ErrorOf(sqlite3_db_handle(st_)) : DbError("No statement prepared", SQLITE_MISUSE);
}

Stmt& Stmt::Bind(int i, std::string_view text) {
    if (IsAscii(text)) {
        check(sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    } else {
        std::string u = Cp1252ToUtf8(text);
        check(sqlite3_bind_text(st_, i, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT));
    }
    return *this;
}

Stmt& Stmt::Bind(int i, long long v) {
    check(sqlite3_bind_int64(st_, i, v));
    return *this;
}

Stmt& Stmt::Bind(int i, double v) {
    check(sqlite3_bind_double(st_, i, v));
    return *this;
}

Stmt& Stmt::Bind(int i, const DateTime& d) { return Bind(i, IsoDateText(d)); }

Stmt& Stmt::BindUtf8(int i, std::string_view utf8) {
    check(sqlite3_bind_text(st_, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC));
    return *this;
}

Stmt& Stmt::BindBlob(int i, std::string_view bytes) {
    // An empty one is a BLOB of no bytes, never null.
    if (bytes.empty()) check(sqlite3_bind_zeroblob(st_, i, 0));
    else check(sqlite3_bind_blob(st_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

Stmt& Stmt::BindNull(int i) {
    check(sqlite3_bind_null(st_, i));
    return *this;
}

Stmt& Stmt::BindValue(int i, const Stmt& from, int col) {
    check(sqlite3_bind_value(st_, i, sqlite3_column_value(from.st_, col)));
    return *this;
}

int Stmt::ParameterCount() const { return sqlite3_bind_parameter_count(st_); }

bool Stmt::Step() {
    if (!st_) throw DbError("No statement prepared", SQLITE_MISUSE);
    int rc = sqlite3_step(st_);
    if (detail::tShownWaitConnection) EndWaitAfter(rc, sqlite3_db_handle(st_));
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    DbError e = ErrorOf(sqlite3_db_handle(st_));
    sqlite3_reset(st_);
    throw e;
}

void Stmt::Run() {
    while (Step()) {
    }
}

void Stmt::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

void Stmt::Rewind() { sqlite3_reset(st_); }

int Stmt::ColumnCount() const { return sqlite3_column_count(st_); }

std::string Stmt::ColumnName(int col) const {
    const char* n = sqlite3_column_name(st_, col);
    return n ? Utf8ToCp1252(n) : std::string();
}

int Stmt::ColumnIndex(std::string_view name) const {
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        if (IEquals(ColumnName(i), name)) return i;
    return -1;
}

bool Stmt::IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
long long Stmt::Int(int col) const { return sqlite3_column_int64(st_, col); }
double Stmt::Double(int col) const { return sqlite3_column_double(st_, col); }

std::string Stmt::Text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    if (!t) return std::string();
    int len = sqlite3_column_bytes(st_, col);
    return Utf8ToCp1252(std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(len)));
}

std::string_view Stmt::Utf8Text(int col) const {
    // As a blob: the bytes of a text are then handed out where they lie, without the copy that adds a terminator.
    const void* t = sqlite3_column_blob(st_, col);
    if (!t) return {};
    return {static_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, col))};
}

bool Stmt::Date(int col, DateTime& out) const {
    if (IsNull(col)) return false;
    return ParseIsoDate(Text(col), out);
}

// ---- connections ----

Db::Db(const std::string& path, OpenMode mode, int busyMilliseconds) { Open(path, mode, busyMilliseconds); }

Db::~Db() { Close(); }

Db::Db(Db&& o) noexcept
    : db_(o.db_), path_(std::move(o.path_)), busyMs_(o.busyMs_), waitStart_(o.waitStart_), txDepth_(o.txDepth_),
      followedStamp_(std::move(o.followedStamp_)), followedCounter_(o.followedCounter_) {
    o.db_ = nullptr;
    o.txDepth_ = 0;
    AttachBusyHandler();   // the handler is told where this connection now lives
}

Db& Db::operator=(Db&& o) noexcept {
    if (this != &o) {
        Close();
        db_ = o.db_;
        path_ = std::move(o.path_);
        busyMs_ = o.busyMs_;
        waitStart_ = o.waitStart_;
        txDepth_ = o.txDepth_;
        followedStamp_ = std::move(o.followedStamp_);
        followedCounter_ = o.followedCounter_;
        o.db_ = nullptr;
        o.txDepth_ = 0;
        AttachBusyHandler();
    }
    return *this;
}

namespace {

// Settings of the library itself, made once before it starts: no count of its memory, which takes a lock at every
// allocation and which nothing reads.
void ConfigureLibrary() {
    static const bool configured = [] {
        (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);   // refused once the library has started: then counted
        return true;
    }();
    (void)configured;
}

// The longest sleep of one step of a wait for another connection's lock.
constexpr long long kLongestWaitStepMilliseconds = 20;

} // namespace

int Db::OnBusy(void* self, int count) { return static_cast<Db*>(self)->WaitStep(count) ? 1 : 0; }

void Db::AttachBusyHandler() {
    if (db_) sqlite3_busy_handler(db_, &Db::OnBusy, this);
}

bool Db::WaitStep(int count) {
    if (count == 0) waitStart_ = std::chrono::steady_clock::now();
    return WaitStepSince(waitStart_);
}

bool Db::WaitStepSince(std::chrono::steady_clock::time_point start) {
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    DatabaseWaitScope* scope = CurrentDatabaseWait();
    const long long limit = busyMs_ != kWaitOfScope ? busyMs_
                            : scope                 ? DatabaseWaitScope::LimitMilliseconds()
                                                    : kOpenBusyMilliseconds;
    if (waited >= limit || (scope && scope->GivenUp())) {
        if (scope) scope->End(db_);
        return false;
    }
    // Short at first, so that a lock held for a moment costs little; through the engine's sleep (its VFS's).
    sqlite3_sleep(static_cast<int>(std::clamp<long long>(waited / 4, 1, kLongestWaitStepMilliseconds)));
    return !scope || scope->Step(db_, path_, waited, limit);
}

namespace {

// A connection to the file with this program's settings (extended result codes, double-quoted strings never taken
// for values). Reads nothing of the file yet. Throws DbError.
sqlite3* OpenHandle(const std::string& path, int flags) {
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = h ? Utf8ToCp1252(sqlite3_errmsg(h)) : std::string("out of memory");
        int code = h ? sqlite3_extended_errcode(h) : rc;
        sqlite3_close_v2(h);
        throw DbError(msg + ": '" + path + "'", code);
    }
    sqlite3_extended_result_codes(h, 1);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return h;
}

// A connection serves one thread at a time (the job's), so SQLite need not lock it at every call.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

constexpr const char* kJournalModeDelete = "PRAGMA journal_mode=DELETE";

// One try at leaving WAL mode, through a connection of its own that is closed again at once, so that between the
// tries this program holds nothing of the file. True when the file is in the journal mode DELETE now; false when
// another connection still has it open (or holds its lock). Throws DbError for any other failure.
bool LeftWalMode(const std::string& path) {
    sqlite3* probe = OpenHandle(path, kOpenFlags);
    char* err = nullptr;
    const int rc = sqlite3_exec(probe, kJournalModeDelete, nullptr, nullptr, &err);
    const DbError failure(err ? Utf8ToCp1252(err) : Utf8ToCp1252(sqlite3_errstr(rc)), sqlite3_extended_errcode(probe));
    sqlite3_free(err);
    sqlite3_close_v2(probe);
    if (rc == SQLITE_OK) return true;
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return false;
    throw failure;
}

// A pause of 0 to kLongestWaitStepMilliseconds at random, so that two programs that try in turn do not stay in step.
void SleepAtRandom() {
    unsigned char r = 0;
    sqlite3_randomness(1, &r);
    sqlite3_sleep(static_cast<int>(r % (kLongestWaitStepMilliseconds + 1)));
}

} // namespace

void Db::Open(const std::string& path, OpenMode mode, int busyMilliseconds) {
    Close();
    if (path.empty()) throw DbError("No database file named", SQLITE_CANTOPEN);
    if (mode == OpenMode::Existing) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            throw DbError("Could not find file '" + path + "'", SQLITE_CANTOPEN);
    }
    ConfigureLibrary();
    db_ = OpenHandle(path, kOpenFlags | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0));
    path_ = path;
    busyMs_ = busyMilliseconds;
    AttachBusyHandler();
    try {
        SetJournalModeDelete();
    } catch (...) {
        Close();
        throw;
    }
}

void Db::SetJournalModeDelete() {
    // Which also reads the header: a file that is no database fails here.
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        try {
            Exec(kJournalModeDelete);
            return;
        } catch (const DbError& e) {
            if ((e.Number() & 0xFF) != SQLITE_BUSY || IsWaitStopped(e)) throw;
            // Leaving WAL mode, where another program put the file, needs the file to itself: while another
            // connection has it open, SQLite refuses at once and never calls the busy handler. Having read the file,
            // this connection now keeps it open in WAL mode too, which would keep every other program of ours from
            // leaving it as well: it lets go of the file, and tries again through short-lived connections, as a
            // lock is waited for, until the file is left to one of them.
            ReopenUnread();
            do {
                SleepAtRandom();
                if (!WaitStepSince(start)) throw ErrorWithCode(e.Description(), e.Number());
            } while (!LeftWalMode(path_));
        }
    }
}

void Db::ReopenUnread() {
    DatabaseWaitEnded(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    db_ = OpenHandle(path_, kOpenFlags);
    AttachBusyHandler();
}

void Db::UseJobCache() {
    Exec("PRAGMA cache_size=-" + std::to_string(kCacheBytes / 1024));   // negative: KiB rather than pages
    Exec("PRAGMA mmap_size=" + std::to_string(kMapBytes));
}

void Db::SkipSyncs() { Exec("PRAGMA synchronous=OFF"); }

void Db::SetBusyTimeout(int milliseconds) { busyMs_ = milliseconds; }

UnmappedReads::UnmappedReads(Db& db, long long cacheBytes)
    : db_(db), cacheSize_(db.QueryInt("PRAGMA cache_size")), mapSize_(db.QueryInt("PRAGMA mmap_size")) {
    db.Exec("PRAGMA mmap_size=0");
    if (cacheBytes > 0) db.Exec("PRAGMA cache_size=-" + std::to_string(cacheBytes / 1024));
}

UnmappedReads::~UnmappedReads() {
    try {
        // The pages read meanwhile are let go: the work was done through this cache so as not to keep them.
        db_.Exec("PRAGMA shrink_memory");
        db_.Exec("PRAGMA cache_size=" + std::to_string(cacheSize_));
        db_.Exec("PRAGMA mmap_size=" + std::to_string(mapSize_));
    } catch (const DbError&) {
        // Only a slower connection: nothing to undo.
    }
}

void Db::Close() {
    if (db_) {
        DatabaseWaitEnded(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    txDepth_ = 0;
    followedStamp_.clear();
    followedCounter_ = -1;
}

DbError Db::LastError() const { return ErrorOf(db_); }

void Db::Exec(std::string_view sql) {
    if (!db_) throw DbError("The database is not open", SQLITE_MISUSE);
    std::string text = Cp1252ToUtf8(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    EndWaitAfter(rc, db_);
    if (rc != SQLITE_OK) {
        std::string msg = err ? Utf8ToCp1252(err) : Utf8ToCp1252(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw ErrorWithCode(msg, sqlite3_extended_errcode(db_));
    }
}

long long Db::QueryInt(std::string_view sql) {
    Stmt s(*this, sql);
    return s.Step() ? s.Int(0) : 0;
}

long long Db::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Db::Changes() const { return sqlite3_changes(db_); }
bool Db::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }
bool Db::HasBusyStatements() const {
    for (sqlite3_stmt* s = db_ ? sqlite3_next_stmt(db_, nullptr) : nullptr; s; s = sqlite3_next_stmt(db_, s))
        if (sqlite3_stmt_busy(s)) return true;
    return false;
}
bool Db::ReadOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

// ---- catalog ----

int TypeCodeOfDeclared(std::string_view declared, int* definedSize) {
    std::string t = UCase(Trim(declared));
    if (definedSize) *definedSize = 0;
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    auto size = [&]() {
        size_t open = t.find('(');
        return open == std::string::npos ? 0 : std::atoi(t.c_str() + open + 1);
    };
    std::string first = t.substr(0, t.find_first_of(" (\t"));
    if (first == "LONGTEXT" || first == "MEMO" || first == "TEXT" || first == "CLOB" || first == "NTEXT") {
        if (first == "TEXT" && size() > 0) {
            if (definedSize) *definedSize = size();
            return adVarWChar;
        }
        return adLongVarWChar;
    }
    if (first == "DATETIME" || first == "DATE") return adDate;
    if (first == "DOUBLE" || first == "REAL" || first == "FLOAT") return adDouble;
    if (has("INT") || first == "LONG") return adInteger;
    if (has("CHAR")) {
        if (definedSize) *definedSize = size();
        return adVarWChar;
    }
    if (has("CLOB") || has("TEXT")) return adLongVarWChar;
    if (has("REAL") || has("FLOA") || has("DOUB")) return adDouble;
    return adVarWChar;
}

std::vector<std::string> Db::Tables() {
    std::vector<std::string> out;
    Stmt s(*this, "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
                  "ORDER BY rowid");
    while (s.Step()) out.push_back(s.Text(0));
    return out;
}

bool Db::HasTable(std::string_view table) {
    Stmt s(*this, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
    s.Bind(1, table);
    return s.Step();
}

std::vector<ColumnInfo> Db::Columns(std::string_view table) {
    std::vector<ColumnInfo> out;
    std::string sql;
    {
        Stmt q(*this, "SELECT sql FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
        q.Bind(1, table);
        if (!q.Step()) return out;
        sql = UCase(q.Text(0));
    }
    const bool autoinc = sql.find("AUTOINCREMENT") != std::string::npos;
    Stmt s(*this, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    s.Bind(1, table);
    while (s.Step()) {
        ColumnInfo c;
        c.name = s.Text(0);
        c.declaredType = s.Text(1);
        c.type = TypeCodeOfDeclared(c.declaredType, &c.definedSize);
        c.nullable = s.Int(2) == 0;
        if (!s.IsNull(3)) c.defaultValue = s.Text(3);
        c.autoIncrement = autoinc && s.Int(4) == 1 && c.type == adInteger;
        if (c.autoIncrement) c.nullable = false;
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<ColumnInfo> Db::Column(std::string_view table, std::string_view column) {
    for (auto& c : Columns(table))
        if (IEquals(c.name, column)) return c;
    return std::nullopt;
}

bool Db::HasColumn(std::string_view table, std::string_view column) { return Column(table, column).has_value(); }

int Db::ColumnCount(std::string_view table) {
    Stmt s(*this, "SELECT COUNT(*) FROM pragma_table_info(?1)");
    s.Bind(1, table);
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

std::vector<IndexInfo> Db::Indexes(std::string_view table) {
    std::vector<IndexInfo> out;
    Stmt s(*this, "SELECT name FROM sqlite_schema WHERE type='index' AND tbl_name=?1 COLLATE NOCASE "
                  "AND sql IS NOT NULL ORDER BY rowid");
    s.Bind(1, table);
    Stmt cols(*this, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    Stmt uniq(*this, "SELECT \"unique\" FROM pragma_index_list(?1) WHERE name=?2");
    while (s.Step()) {
        IndexInfo ix;
        ix.name = s.Text(0);
        cols.Reset();
        cols.Bind(1, ix.name);
        while (cols.Step()) ix.columns.push_back(cols.Text(0));
        uniq.Reset();
        uniq.Bind(1, table).Bind(2, ix.name);
        ix.unique = uniq.Step() && uniq.Int(0) != 0;
        out.push_back(std::move(ix));
    }
    return out;
}

long long Db::RowCount(std::string_view table) { return QueryInt("SELECT COUNT(*) FROM " + QuoteIdent(table)); }

// ---- transactions ----

Transaction::Transaction(Db& db, Kind kind) : db_(db), kind_(kind) {
    if (db.txDepth_ == 0 && !db.InTransaction()) {
        db.Exec("BEGIN IMMEDIATE");
        counterAtStart_ = FileChangeCounter(db);   // the write lock is held: no other program commits now
        rowChangesAtStart_ = sqlite3_total_changes64(db.handle());
        schemaAtStart_ = db.QueryInt("PRAGMA schema_version");
    } else {
        savepoint_ = "hm_unit" + std::to_string(db.txDepth_);
        db.Exec("SAVEPOINT " + savepoint_);
    }
    ++db.txDepth_;
}

Transaction::~Transaction() {
    if (active_) {
        try {
            Rollback();
        } catch (...) {
        }
    }
}

bool Transaction::ChangedAnything() {
    return sqlite3_total_changes64(db_.handle()) != rowChangesAtStart_ ||
           db_.QueryInt("PRAGMA schema_version") != schemaAtStart_;
}

void Transaction::Commit() {
    if (!active_) return;
    if (savepoint_.empty() && ChangedAnything()) StampCommittingUnit(db_, kind_ == Changes, counterAtStart_);
    db_.Exec(savepoint_.empty() ? "COMMIT" : "RELEASE " + savepoint_);
    active_ = false;
    if (db_.txDepth_ > 0) --db_.txDepth_;
}

void Transaction::Rollback() {
    if (!active_) return;
    active_ = false;
    if (db_.txDepth_ > 0) --db_.txDepth_;
    if (!db_.IsOpen() || !db_.InTransaction()) return;   // closed, or the engine already rolled back
    if (savepoint_.empty()) db_.Exec("ROLLBACK");
    else db_.Exec("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
}

} // namespace hm
