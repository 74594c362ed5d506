// The database layer: text codec, connections, statements, transactions, error status and catalog.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "store/changestamp.h"
#include "store/db.h"
#include "support/testing.h"

namespace hm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// ---- codec ----

TEST(StoreCodec, EveryByteRoundTripsAndMapsToItsCodePoint) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);

    struct Case {
        unsigned char byte;
        const char* utf8;
    } cases[] = {{'A', "A"},           {0x80, "\xE2\x82\xAC"}, {0x81, "\xC2\x81"}, {0x8D, "\xC2\x8D"},
                 {0x8F, "\xC2\x8F"},   {0x90, "\xC2\x90"},     {0x9D, "\xC2\x9D"}, {0x92, "\xE2\x80\x99"},
                 {0x9F, "\xC5\xB8"},   {0xA0, "\xC2\xA0"},     {0xE9, "\xC3\xA9"}, {0xFF, "\xC3\xBF"}};
    for (auto& c : cases) {
        std::string one(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1252ToUtf8(one), c.utf8) << int(c.byte);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), one) << int(c.byte);
    }
}

TEST(StoreCodec, ForeignTextBecomesQuestionMarksAndStrayBytesStay) {
    EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD" "b"), "a?b");       // a CJK character
    EXPECT_EQ(Utf8ToCp1252("\xC2\x80"), "?");                   // U+0080 has no byte
    EXPECT_EQ(Utf8ToCp1252("x\xE9y"), "x\xE9y");                // not UTF-8: kept
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "\xC0\xAF");            // overlong form: kept as bytes
}

TEST(StoreQuoteIdent, DoublesQuotesAndCarriesAnyName) {
    EXPECT_EQ(QuoteIdent("frags"), "\"frags\"");
    EXPECT_EQ(QuoteIdent("a\"b"), "\"a\"\"b\"");
    TempDir dir;
    Db db((dir / "q.db").string(), Db::OpenMode::Create);
    const std::string odd = "K'x]\"; DROP TABLE t; --\xE9";
    db.Exec("CREATE TABLE t (" + QuoteIdent(odd) + " INTEGER)");
    db.Prepare("INSERT INTO t (" + QuoteIdent(odd) + ") VALUES (?1)").Bind(1, 7).Run();
    auto cols = db.Columns("t");
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].name, odd);
    EXPECT_EQ(db.QueryInt("SELECT " + QuoteIdent(odd) + " FROM t"), 7);
}

// ---- connections ----

TEST(StoreDb, OpeningNeverCreatesAFile) {
    TempDir dir;
    const std::string missing = (dir / "missing.mdb").string();
    Db db;
    EXPECT_THROW(db.Open(missing), DbError);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_THROW(db.Open(""), DbError);
    EXPECT_THROW(db.Open(dir.str()), DbError);   // a folder

    test::WriteFile(dir / "text.mdb", "this is not a database file at all, just some text......................");
    EXPECT_THROW(db.Open((dir / "text.mdb").string()), DbError);

    db.Open(missing, Db::OpenMode::Create);
    EXPECT_TRUE(fs::exists(missing));
    db.Close();
    db.Open(missing);
    EXPECT_TRUE(db.IsOpen());
}

TEST(StoreDb, ConnectionSettings) {
    TempDir dir;
    Db db((dir / "s.db").string(), Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (a INTEGER)");
    // A double-quoted word is an identifier only: an unknown one is an error, never a string.
    EXPECT_THROW(db.Prepare("SELECT \"nosuchcolumn\" FROM t"), DbError);
    EXPECT_THROW(db.Exec("CREATE INDEX ix ON t (\"nosuchcolumn\")"), DbError);
    Stmt s = db.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(0), "delete");
    // A job's connection: a bounded cache and mapped reads; the journal and the syncs stay as they were.
    const long long sync = db.QueryInt("PRAGMA synchronous");
    db.UseJobCache();
    EXPECT_EQ(db.QueryInt("PRAGMA cache_size"), -Db::kCacheBytes / 1024);
    EXPECT_EQ(db.QueryInt("PRAGMA mmap_size"), Db::kMapBytes);
    EXPECT_EQ(db.QueryInt("PRAGMA synchronous"), sync);
    {
        Stmt mode = db.Prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.Step());
        EXPECT_EQ(mode.Text(0), "delete");
    }
    // A throw-away database's commits do not wait for the disk; nothing else about the connection changes.
    db.SkipSyncs();
    EXPECT_EQ(db.QueryInt("PRAGMA synchronous"), 0);
    EXPECT_EQ(db.QueryInt("PRAGMA cache_size"), -Db::kCacheBytes / 1024);
    s.Reset();
    // Another connection's lock is waited for: a lock let go during the wait lets the read through; one held past
    // the time the connection is told ends it with "database is locked".
    {
        Db waiting((dir / "s.db").string());
        Db other((dir / "s.db").string());
        other.Exec("BEGIN EXCLUSIVE");
        waiting.SetBusyTimeout(120'000);
        std::thread lettingGo([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            other.Exec("COMMIT");
        });
        EXPECT_EQ(waiting.QueryInt("SELECT COUNT(*) FROM t"), 0);
        lettingGo.join();
        other.Exec("BEGIN EXCLUSIVE");
        waiting.SetBusyTimeout(300);
        try {
            waiting.QueryInt("SELECT COUNT(*) FROM t");
            ADD_FAILURE() << "read under another connection's exclusive lock";
        } catch (const DbError& e) {
            EXPECT_TRUE(IsLockError(e)) << e.Description();
        }
        other.Exec("COMMIT");
    }
    db.Exec("INSERT INTO t VALUES (1)");
    EXPECT_EQ(db.QueryInt("SELECT a FROM t"), 1);
    db.Close();
    // No side files are left beside the database.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(StoreDb, ValuesAreBoundAndTextIsUtf8InTheFile) {
    TempDir dir;
    Db db((dir / "v.db").string(), Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (s VARCHAR(90) COLLATE NOCASE, i INTEGER, d DOUBLE, w DATETIME, n INTEGER)");
    const std::string name = "Zo\xEB's \x80 '; DROP TABLE t; --";
    DateTime when{2024, 2, 29, 23, 59, 58};
    db.Prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)")
        .Bind(1, name).Bind(2, 1LL << 40).Bind(3, 2.5).Bind(4, when).BindNull(5).Run();

    Stmt raw = db.Prepare("SELECT hex(s), typeof(n), w FROM t");
    ASSERT_TRUE(raw.Step());
    EXPECT_EQ(raw.Text(0).substr(0, 8), "5A6FC3AB");   // "Zoë" in UTF-8
    EXPECT_EQ(raw.Text(1), "null");
    EXPECT_EQ(raw.Text(2), "2024-02-29 23:59:58");

    Stmt s = db.Prepare("SELECT * FROM t WHERE s = ?1");
    s.Bind(1, "ZO\xCB" + name.substr(3));   // Ë: the engine's case rule is ASCII only, so no match
    EXPECT_FALSE(s.Step());
    s.Reset();
    s.Bind(1, "zO\xEB" + name.substr(3));
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(s.ColumnIndex("S")), name);
    EXPECT_EQ(s.Int(s.ColumnIndex("I")), 1LL << 40);
    EXPECT_DOUBLE_EQ(s.Double(2), 2.5);
    DateTime back;
    ASSERT_TRUE(s.Date(3, back));
    EXPECT_EQ(IsoDateText(back), "2024-02-29 23:59:58");
    EXPECT_TRUE(s.IsNull(4));
    EXPECT_FALSE(s.Date(4, back));
    EXPECT_EQ(s.Text(4), "");
    EXPECT_EQ(s.ColumnIndex("nothere"), -1);
    EXPECT_FALSE(s.Step());
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 1);
}

TEST(StoreDb, ErrorsCarryTheEnginesTextAndNumber) {
    TempDir dir;
    Db db((dir / "e.db").string(), Db::OpenMode::Create);
    try {
        db.Exec("SELECT * FROM nosuchtable");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(e.Description().find("nosuchtable"), std::string::npos);
        EXPECT_EQ(e.Number(), SQLITE_ERROR);
    }
    db.Exec("CREATE TABLE t (a INTEGER NOT NULL)");
    try {
        db.Prepare("INSERT INTO t VALUES (NULL)").Run();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Number(), SQLITE_CONSTRAINT_NOTNULL);
    }
}

TEST(StoreErrorStatus, KeepsTheFirstErrorAndLetsTheStepsGoOn) {
    TempDir dir;
    Db db((dir / "e.db").string(), Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (a INTEGER)");
    ErrorStatus st;
    int ran = 0;
    EXPECT_TRUE(st.Run([&] { db.Exec("INSERT INTO t VALUES (1)"); ++ran; }));
    EXPECT_FALSE(st.Failed());
    EXPECT_FALSE(st.Run([&] { db.Exec("INSERT INTO first_missing VALUES (1)"); }));
    EXPECT_FALSE(st.Run([&] { db.Exec("INSERT INTO second_missing VALUES (1)"); }));
    EXPECT_TRUE(st.Run([&] { db.Exec("INSERT INTO t VALUES (2)"); ++ran; }));
    EXPECT_TRUE(st.Failed());
    EXPECT_NE(st.Description().find("first_missing"), std::string::npos);
    EXPECT_EQ(ran, 2);
    st.Clear();
    EXPECT_FALSE(st.Failed());
    EXPECT_EQ(st.Description(), "");
}

// ---- transactions ----

TEST(StoreTransaction, RollsBackUnlessCommittedAndNests) {
    TempDir dir;
    Db db((dir / "t.db").string(), Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (a INTEGER)");
    {
        Transaction tx(db);
        db.Exec("INSERT INTO t VALUES (1)");
        db.Exec("ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 0");
    }   // not committed
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 0);
    EXPECT_FALSE(db.HasColumn("t", "b"));
    EXPECT_FALSE(db.InTransaction());
    {
        Transaction outer(db);
        db.Exec("INSERT INTO t VALUES (1)");
        {
            Transaction inner(db);
            db.Exec("INSERT INTO t VALUES (2)");
        }   // the inner unit alone is undone
        {
            Transaction inner(db);
            db.Exec("INSERT INTO t VALUES (3)");
            inner.Commit();
        }
        EXPECT_TRUE(db.InTransaction());
        outer.Commit();
    }
    EXPECT_FALSE(db.InTransaction());
    Stmt s = db.Prepare("SELECT group_concat(a) FROM t");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Text(0), "1,3");
    // A unit begun inside a transaction someone else opened is a savepoint of it.
    db.Exec("BEGIN");
    {
        Transaction tx(db);
        db.Exec("INSERT INTO t VALUES (4)");
    }
    EXPECT_TRUE(db.InTransaction());
    db.Exec("COMMIT");
    EXPECT_EQ(db.RowCount("t"), 2);
}

TEST(StoreTransaction, AnErrorInsideLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = (dir / "t.db").string();
    {
        Db db(path, Db::OpenMode::Create);
        db.Exec("CREATE TABLE t (a INTEGER)");
        db.Exec("INSERT INTO t VALUES (1)");
    }
    const std::string before = test::ReadFile(path);
    Db db(path);
    try {
        Transaction tx(db);
        db.Exec("INSERT INTO t VALUES (2)");
        db.Exec("CREATE TABLE u (b INTEGER)");
        db.Exec("INSERT INTO nosuch VALUES (3)");
        tx.Commit();
    } catch (const DbError&) {
    }
    db.Close();
    EXPECT_EQ(test::ReadFile(path), before);
}

// The change stamp: the outermost unit that changed a row or the schema draws a new token as it commits; a unit
// that changed nothing, was rolled back, or only derives values leaves it; a database without it works as before.
TEST(StoreTransaction, AUnitThatChangedTheDatabaseDrawsANewStamp) {
    TempDir dir;
    const std::string path = (dir / "t.db").string();
    Db db(path, Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (a INTEGER)");
    {
        Transaction tx(db);
        db.Exec("INSERT INTO t VALUES (1)");
        tx.Commit();
    }
    EXPECT_EQ(ReadChangeStamp(db), "");   // no stamp: nothing to draw
    EnsureChangeStamp(db);
    const std::string first = ReadChangeStamp(db);
    EXPECT_EQ(first.size(), 32u);
    const std::string bytes = test::ReadFile(path);
    EnsureChangeStamp(db);   // there already: nothing is written
    EXPECT_EQ(test::ReadFile(path), bytes);
    EXPECT_EQ(ReadChangeStamp(db), first);

    struct Case {
        const char* name;
        Transaction::Kind kind;
        std::function<void(Transaction&)> body;
        bool draws;
    };
    const std::vector<Case> cases = {
        {"a row added", Transaction::Changes, [&](Transaction&) { db.Exec("INSERT INTO t VALUES (2)"); }, true},
        {"a row removed", Transaction::Changes, [&](Transaction&) { db.Exec("DELETE FROM t WHERE a = 2"); }, true},
        {"a column added", Transaction::Changes,
         [&](Transaction&) { db.Exec("ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 0"); }, true},
        {"a change in an inner unit", Transaction::Changes,
         [&](Transaction&) {
             Transaction inner(db, Transaction::Derived);
             db.Exec("UPDATE t SET b = 5");
             inner.Commit();
         },
         true},
        {"nothing matched", Transaction::Changes, [&](Transaction&) { db.Exec("DELETE FROM t WHERE a = 99"); }, false},
        {"only read", Transaction::Changes, [&](Transaction&) { (void)db.RowCount("t"); }, false},
        {"rolled back", Transaction::Changes,
         [&](Transaction& tx) {
             db.Exec("INSERT INTO t (a) VALUES (3)");
             tx.Rollback();
         },
         false},
        {"derived values", Transaction::Derived, [&](Transaction&) { db.Exec("UPDATE t SET b = a * 2"); }, false},
    };
    std::string before = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Transaction tx(db, c.kind);
            c.body(tx);
            tx.Commit();
        }
        const std::string now = ReadChangeStamp(db);
        EXPECT_EQ(now != before, c.draws);
        EXPECT_EQ(now.size(), 32u);
        before = now;
    }
}

// A connection that follows the stamp knows whether every change since the token it read was its own.
TEST(StoreTransaction, AConnectionFollowsTheStampThroughItsOwnChangesOnly) {
    TempDir dir;
    const std::string path = (dir / "t.db").string();
    Db db(path, Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (a INTEGER)");
    EnsureChangeStamp(db);
    const auto change = [](Db& on) {
        Transaction tx(on);
        on.Exec("INSERT INTO t VALUES (1)");
        tx.Commit();
    };
    db.FollowChangeStamp(ReadChangeStamp(db));
    EXPECT_EQ(StampFollowedToNow(db), ReadChangeStamp(db));   // no change at all
    change(db);
    change(db);
    EXPECT_EQ(StampFollowedToNow(db), ReadChangeStamp(db));
    Db other(path);
    change(other);   // another program's change
    EXPECT_EQ(StampFollowedToNow(db), "");
    change(db);   // one of its own after it does not mend that
    EXPECT_EQ(StampFollowedToNow(db), "");
    db.FollowChangeStamp(ReadChangeStamp(db));
    change(db);
    EXPECT_EQ(StampFollowedToNow(db), ReadChangeStamp(db));
    change(other);
    EXPECT_EQ(StampFollowedToNow(db), "");
}

// A commit by a program that draws no stamp (an older version, the sqlite3 shell) moves the file change counter
// alone: a reader sees it, and the next unit of work of this program draws a new token for it, a unit of derived
// values too; a connection that followed the stamp from before that commit stops following, one that followed it
// from after it follows on. A stamp table of the first format gets its counter.
TEST(StoreTransaction, ACommitOfAProgramThatDrawsNoStampIsSeenAndDrawnByTheNextUnit) {
    TempDir dir;
    const std::string path = (dir / "t.db").string();
    Db db(path, Db::OpenMode::Create);
    db.Exec("CREATE TABLE t (a INTEGER, b INTEGER)");
    db.Exec("CREATE TABLE ChangeStamp (Token VARCHAR(32) NOT NULL)");   // the first format
    db.Exec("INSERT INTO ChangeStamp (Token) VALUES ('00000000000000000000000000000000')");
    EXPECT_TRUE(ReadStamp(db).changedElsewhere);   // no counter yet: any program may have changed it
    EnsureChangeStamp(db);
    EXPECT_TRUE(db.HasColumn("ChangeStamp", "FileCounter"));
    const auto unit = [&](Transaction::Kind kind) {
        Transaction tx(db, kind);
        db.Exec("UPDATE t SET b = a * 2");
        db.Exec("INSERT INTO t (a) VALUES (1)");
        tx.Commit();
    };
    const auto otherProgram = [&] {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO t (a) VALUES (7)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    };
    StampReading before = ReadStamp(db);
    EXPECT_FALSE(before.changedElsewhere);
    EXPECT_GE(before.counter, 0);
    unit(Transaction::Derived);
    StampReading now = ReadStamp(db);
    EXPECT_EQ(now.token, before.token);   // derived values, nothing else came in between
    EXPECT_FALSE(now.changedElsewhere);
    EXPECT_EQ(now.counter, before.counter + 1);

    otherProgram();
    before = now;
    now = ReadStamp(db);
    EXPECT_TRUE(now.changedElsewhere);
    EXPECT_EQ(now.token, before.token);
    EXPECT_EQ(now.counter, before.counter + 1);
    db.FollowChangeStamp(now.token, now.counter);   // followed from after that commit
    unit(Transaction::Derived);
    const StampReading drawn = ReadStamp(db);
    EXPECT_NE(drawn.token, now.token);
    EXPECT_FALSE(drawn.changedElsewhere);
    EXPECT_EQ(StampFollowedToNow(db), drawn.token);

    otherProgram();   // after the token followed
    unit(Transaction::Derived);
    EXPECT_NE(ReadChangeStamp(db), drawn.token);
    EXPECT_EQ(StampFollowedToNow(db), "");
    EXPECT_FALSE(ReadStamp(db).changedElsewhere);
}

// ---- catalog ----

TEST(StoreCatalog, TypeCodesFromDeclaredTypes) {
    struct Case {
        const char* declared;
        int code, size;
    } cases[] = {{"INTEGER", 3, 0},      {"integer", 3, 0},         {"INTEGER PRIMARY KEY", 3, 0},
                 {"DOUBLE", 5, 0},       {"REAL", 5, 0},            {"DATETIME", 7, 0},
                 {"VARCHAR(90)", 202, 90}, {"varchar(250)", 202, 250}, {"VARCHAR (50)", 202, 50},
                 {"LONGTEXT", 203, 0},   {"TEXT", 203, 0},          {"", 202, 0}};
    for (auto& c : cases) {
        int size = -1;
        EXPECT_EQ(TypeCodeOfDeclared(c.declared, &size), c.code) << c.declared;
        EXPECT_EQ(size, c.size) << c.declared;
    }
}

TEST(StoreCatalog, TablesColumnsAndIndexesInCreationOrder) {
    TempDir dir;
    Db db((dir / "c.db").string(), Db::OpenMode::Create);
    db.Exec("CREATE TABLE zeta (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
            "name VARCHAR(40) NOT NULL DEFAULT '' COLLATE NOCASE, memo LONGTEXT, when_ DATETIME DEFAULT "
            "'1962-12-13 00:00:00', w DOUBLE DEFAULT 0)");
    db.Exec("CREATE TABLE alpha (x INTEGER)");
    db.Exec("CREATE INDEX zeta_name ON zeta (name)");
    db.Exec("CREATE UNIQUE INDEX zeta_w ON zeta (w)");
    db.Exec("INSERT INTO zeta (name) VALUES ('a')");   // makes sqlite_sequence

    EXPECT_EQ(db.Tables(), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_TRUE(db.HasTable("ZETA"));
    auto cols = db.Columns("Zeta");
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[0].name, "id");
    EXPECT_EQ(cols[0].type, adInteger);
    EXPECT_TRUE(cols[0].autoIncrement);
    EXPECT_FALSE(cols[0].nullable);
    EXPECT_EQ(cols[1].type, adVarWChar);
    EXPECT_EQ(cols[1].definedSize, 40);
    EXPECT_FALSE(cols[1].nullable);
    EXPECT_EQ(cols[1].defaultValue.value_or("?"), "''");
    EXPECT_EQ(cols[2].type, adLongVarWChar);
    EXPECT_TRUE(cols[2].nullable);
    EXPECT_FALSE(cols[2].defaultValue.has_value());
    EXPECT_EQ(cols[3].type, adDate);
    EXPECT_EQ(cols[3].defaultValue.value_or(""), "'1962-12-13 00:00:00'");
    EXPECT_EQ(cols[4].type, adDouble);
    EXPECT_FALSE(cols[4].autoIncrement);
    EXPECT_EQ(db.ColumnCount("zeta"), 5);
    EXPECT_TRUE(db.HasColumn("zeta", "NAME"));
    EXPECT_EQ(db.Column("zeta", "W")->name, "w");
    EXPECT_TRUE(db.Columns("nosuch").empty());
    EXPECT_EQ(db.ColumnCount("nosuch"), 0);

    auto ix = db.Indexes("zeta");
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(ix[0].name, "zeta_name");
    EXPECT_EQ(ix[0].columns, std::vector<std::string>{"name"});
    EXPECT_FALSE(ix[0].unique);
    EXPECT_TRUE(ix[1].unique);
    EXPECT_EQ(db.RowCount("zeta"), 1);
}

} // namespace
} // namespace hm
