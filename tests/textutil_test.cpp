// Tests of the text, file and time helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "base/flushbehind.h"
#include "support/testing.h"

using namespace hm;

TEST(TextUtil, Windows1252CaseTable) {
    // Case folding covers bytes above the ASCII range in both directions, and each direction
    // leaves some bytes unchanged.
    EXPECT_EQ(LCase("ABC\xC0\xDE\xD7\x8A\x9F"), "abc\xE0\xFE\xD7\x9A\xFF");
    EXPECT_EQ(UCase("abc\xE0\xFE\xF7\x9A\xFF"), "ABC\xC0\xDE\xF7\x8A\x9F");
    EXPECT_TRUE(IEquals("Map_Carentan", "MAP_carentan"));
    // A shorter text never matches a longer one, even when it is a prefix of it.
    EXPECT_FALSE(IEquals("a", "ab"));
}

TEST(TextUtil, LeadingNumber) {
    struct Case { const char* in; double out; } cases[] = {
        {" 1.5abc", 1.5}, {"abc", 0}, {".5", 0.5}, {"1 2", 12}, {"", 0}, {"-2.25x", -2.25}, {"3.1.4", 3.1},
        {"2e1", 20}, {"1.5E-1x", 0.15}, {"1e", 1}, {"e5", 0},
    };
    // The longest numeric prefix is read: "1 2" gives 12, so blanks inside are skipped; "3.1.4"
    // stops at the second dot; "1e" without exponent digits gives 1; and text with no leading
    // digit gives 0.
    for (auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.in), c.out) << c.in;
}

TEST(TextUtil, WholeNumbersRefuseAnythingElse) {
    long long v = 0;
    EXPECT_TRUE(ParseWholeNumber(" 100 ", v)); EXPECT_EQ(v, 100);
    // Whole numbers accept only digits with blanks around them, so an SQL tail, an exponent or
    // empty text fails; a sign is refused unless the third argument allows it.
    EXPECT_FALSE(ParseWholeNumber("0 OR 1=1", v));
    EXPECT_FALSE(ParseWholeNumber("-5", v));
    EXPECT_TRUE(ParseWholeNumber("-5", v, true)); EXPECT_EQ(v, -5);
    EXPECT_FALSE(ParseWholeNumber("", v));
    EXPECT_FALSE(ParseWholeNumber("1e3", v));
}

TEST(TextUtil, ListLinesEndAtCrLfOrLoneCr) {
    // Lines end only at CRLF or a lone CR, so "c\nd" stays a single line; a final terminator adds
    // no empty last line, while "\r\n\r\n" gives two empty lines.
    EXPECT_EQ(SplitListLines("a\r\nb\rc\nd\r\n"), (std::vector<std::string>{"a", "b", "c\nd"}));
    EXPECT_EQ(SplitListLines("x"), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(SplitListLines("").empty());
    EXPECT_EQ(SplitListLines("\r\n\r\n"), (std::vector<std::string>{"", ""}));
}

TEST(TextUtil, WildcardsFollowWindowsRules) {
    struct Case { const char* pat; const char* name; bool match; } cases[] = {
        {"*.*", "noext", true}, {"*.log", "Games_MP.LOG", true}, {"*.log", "a.log.bak", false},
        {"games?mp.log", "games_mp.log", true}, {"*.mdb", "temp.mdb", true}, {"a*.*", "abc", true},
        {"*.ini", "x.INI", true}, {"b*", "abc", false},
    };
    for (auto& c : cases) EXPECT_EQ(WildcardMatch(c.pat, c.name), c.match) << c.pat << " " << c.name;
}

TEST(TextUtil, SecretsAreMaskedWhereTheyStandAsAWord) {
    const struct {
        std::string text, secret, masked;
    } cases[] = {
        {"530 Login incorrect: q7 (status 9).", "q7", "530 Login incorrect: ******** (status 9)."},
        {"PASS a", "a", "PASS ********"},
        {"status a: not a password", "a", "status ********: not ******** password"},   // "status" keeps its "a"
        {"Pa55-word,Pa55-word", "Pa55-word", "********,********"},
        {"xPa55-word Pa55-wordy", "Pa55-word", "xPa55-word Pa55-wordy"},               // other words
        {"key=-x- and a-x-b", "-x-", "key=******** and a********b"},                   // no word edge to keep
        {"aaa aa", "aa", "aaa ********"},
        {"nothing here", "", "nothing here"},
    };
    // Each standalone occurrence becomes eight asterisks; a match that runs into a word character
    // on a side where the secret itself ends in one is kept, whereas "-x-" has no word edge and is
    // masked inside "a-x-b"; an empty secret changes nothing.
    for (const auto& c : cases) EXPECT_EQ(MaskSecret(c.text, c.secret), c.masked) << c.text;
}

TEST(TextUtil, HtmlEscapeAndFileStems) {
    EXPECT_EQ(HtmlEscape("<b>\"x\"</b>&'"), "&lt;b&gt;&quot;x&quot;&lt;/b&gt;&amp;&#39;");
    EXPECT_EQ(HtmlEscape("Plain Name_1"), "Plain Name_1");
    EXPECT_EQ(SafeFileStem("../../x"), "+2E.+2F..+2Fx");
    EXPECT_EQ(SafeFileStem("King"), "King");
    EXPECT_EQ(SafeFileStem(""), "+");
    // Whatever the input, the stem never contains a slash or backslash, and empty input still
    // gives a non-empty stem.
    for (const char* s : {"..", ".", "a/b", "a\\b", "\x01\xff"})
        EXPECT_EQ(SafeFileStem(s).find_first_of("/\\"), std::string::npos) << s;
}

TEST(TextUtil, DateTexts) {
    DateTime d{2004, 1, 18, 8, 4, 3};
    // Dates are day/month/year and times are 24-hour, each field padded to two digits;
    // ParseIsoDate also reads a year before 1970.
    EXPECT_EQ(ShortDateText(d), "18/01/2004");
    EXPECT_EQ(LongTimeText(d), "08:04:03");
    EXPECT_EQ(GeneralDateText(d), "18/01/2004 08:04:03");
    EXPECT_EQ(IsoDateText(d), "2004-01-18 08:04:03");
    DateTime back;
    ASSERT_TRUE(ParseIsoDate("1962-12-13 00:00:00", back));
    EXPECT_EQ(back.year, 1962);
}

TEST(TextUtil, AtomicWriteReplacesWholeFile) {
    test::TempDir dir;
    auto p = dir / "f.cfg";
    ASSERT_TRUE(WriteFileAtomic(p, "one\r\n"));
    // The second write replaces the first whole, and afterwards no "f.cfg.tmp~" is left beside it.
    ASSERT_TRUE(WriteFileAtomic(p, "two\r\n"));
    EXPECT_EQ(test::ReadFile(p), "two\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "f.cfg.tmp~"));
    // A lookup that ignores case finds "f.cfg" from "F.CFG" and returns its real path.
    EXPECT_EQ(FindFileNoCase(dir.path(), "F.CFG"), p);
    std::string content;
    EXPECT_FALSE(ReadFileBytes(dir.path(), content));   // a folder is not a file
    EXPECT_FALSE(ReadFileBytes(dir / "missing", content));
}

// Several files written in one durable step: each whole under its name, in order; at a failure the ones before it
// are in place, no temporary file is left, and errno says why.
TEST(TextUtil, SeveralFilesWrittenDurablyInOneStep) {
    test::TempDir dir;
    test::WriteFile(dir / "record.txt", "old");
    ASSERT_TRUE(WriteFilesDurable({{dir / "round.txt", "round"}, {dir / "record.txt", "names round.txt"}}));
    EXPECT_EQ(test::ReadFile(dir / "round.txt"), "round");
    EXPECT_EQ(test::ReadFile(dir / "record.txt"), "names round.txt");
    // errno is cleared so that the ENOENT checked below comes from this call.
    errno = 0;
    EXPECT_FALSE(
        WriteFilesDurable({{dir / "next.txt", "next"}, {dir / "missing" / "record.txt", "x"}, {dir / "z", "z"}}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(test::ReadFile(dir / "next.txt"), "next");
    EXPECT_FALSE(std::filesystem::exists(dir / "z"));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().filename().string().ends_with("~")) << e.path();
}

// A copy gives the system's own reason for a failure (the standard library's copy reports one cut short by a full
// disk as an input/output error); it never waits on a pipe and never copies a file over itself.
TEST(TextUtil, FileCopiesSayWhyTheyFail) {
    test::TempDir dir;
    const auto from = dir / "a.log", to = dir / "b.log";
    // 3 << 20 is 3,145,728 bytes, so the copy spans far more than a single small read.
    const std::string bytes(3 << 20, 'k');
    test::WriteFile(from, bytes);
    std::filesystem::permissions(from, std::filesystem::perms(0640), std::filesystem::perm_options::replace);
    std::error_code ec;
    ASSERT_TRUE(CopyFileBytes(from, to, false, ec)) << ec.message();
    EXPECT_EQ(test::ReadFile(to), bytes);
    // The copy takes on the source's 0640 permissions.
    EXPECT_EQ(std::filesystem::status(to).permissions(), std::filesystem::perms(0640));
    EXPECT_FALSE(CopyFileBytes(from, to, false, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    test::WriteFile(from, "newer");
    EXPECT_TRUE(CopyFileBytes(from, to, true, ec));
    EXPECT_EQ(test::ReadFile(to), "newer");
    // The fifth argument limits the copy to the first bytes: 3 of "newer" gives "new".
    EXPECT_TRUE(CopyFileBytes(from, to, true, ec, 3));   // the first bytes only
    EXPECT_EQ(test::ReadFile(to), "new");
    // Asking for 6 bytes of the 5-byte "newer" fails with no_message_available.
    EXPECT_FALSE(CopyFileBytes(from, to, true, ec, 6));   // more than the file holds
    EXPECT_EQ(ec, std::errc::no_message_available);
    // Copying a file onto itself fails and leaves its content as it was.
    EXPECT_FALSE(CopyFileBytes(from, from, true, ec));
    EXPECT_EQ(test::ReadFile(from), "newer");
    EXPECT_FALSE(CopyFileBytes(from, dir.path(), true, ec));
    EXPECT_EQ(ec, std::errc::is_a_directory);
    EXPECT_FALSE(CopyFileBytes(dir / "missing", to, true, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Opening a pipe with no writer could block; the copy fails instead of waiting and creates no
    // target.
    EXPECT_FALSE(CopyFileBytes(dir / "pipe", dir / "c.log", false, ec));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.log"));
}

TEST(FlushBehind, FlushesUntilItEndsAndNeedsAFolder) {
    test::TempDir dir;
    // Syncing succeeds for an existing folder and fails for a missing one.
    EXPECT_TRUE(SyncFileSystem(dir.str()));
    EXPECT_FALSE(SyncFileSystem((dir / "missing").string()));
    {
        // A 1 ms interval lets the flushing thread get to work within the polling loop below,
        // which waits about 10 s at most.
        FlushBehind flush(dir.str(), std::chrono::milliseconds(1));
        ASSERT_TRUE(WriteFileAtomic(dir / "page.html", std::string(1 << 20, 'x')));
        // Liveness only: the flushing thread gets to work and its end stops it.
        for (int i = 0; i < 10000 && flush.Flushes() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(flush.Flushes(), 0u);
    }
    FlushBehind none((dir / "missing").string(), std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After 20 ms a flusher over a missing folder has still flushed nothing.
    EXPECT_EQ(none.Flushes(), 0u);   // no folder, no thread
    // The 1 MiB page is whole on disk after the flusher ended: 1 << 20 bytes.
    EXPECT_EQ(test::ReadFile(dir / "page.html").size(), size_t{1} << 20);
}
