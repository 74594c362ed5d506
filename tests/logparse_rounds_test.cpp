// Tests of round splitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/configlists.h"
#include "base/defaultconfigs.h"
#include "bench/loggen.h"
#include "logparse/runcalc.h"
#include "logparse_fixture.h"
#include "store/countedlogs.h"

using namespace hm;
using namespace hm::test;

namespace {

// The record of a file's whole content, read on its own: what the split's record must equal.
std::optional<LogRecord> RecordOfFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    LogRecorder recorder;
    std::vector<char> buffer(1 << 16);
    while (f.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || f.gcount() > 0)
        recorder.Add(buffer.data(), static_cast<size_t>(f.gcount()));
    return recorder.Record();
}

std::string Round(int i, const std::string& stamp = "  0:00 ") {
    return stamp + "InitGame: \\g_gametype\\dm\\mapname\\mp_r" + std::to_string(i) + "\\protocol\\118\n" + stamp +
           "K;0;1;axis;A;0;2;allies;B;kar98k_mp;100;MOD_HEAD_SHOT;head\n";
}

// Whole rounds from the log generator until the text holds at least `bytes` more.
void AddGeneratedRounds(std::string& text, uint64_t bytes, int layout, bool crlf, uint64_t seed) {
    loggen::Options o;
    o.seed = seed;
    o.targetBytes = bytes;
    o.layout = layout;
    o.crlf = crlf;
    loggen::Generator g(o);
    while (g.NextRound(text)) {
    }
}

// A log of about 12 MB (read in pieces of 600,000 bytes): chatter, generated rounds in both layouts, and between
// them one round of 5 MB that spans many pieces and is larger than what is read back at once.
std::string MixedLog() {
    std::string log = "  0:00 ------ a server started without a round\n";
    AddGeneratedRounds(log, 3'000'000, 1, false, 11);
    log += "  9:00 InitGame: \\g_gametype\\dm\\mapname\\mp_big\\protocol\\1\n";
    while (log.size() < 8'000'000) log += "  9:01 K;0;1;axis;A;0;2;allies;B;kar98k_mp;100;MOD_HEAD_SHOT;head\n";
    AddGeneratedRounds(log, 4'000'000, 2, true, 12);
    return log;
}

// The whole lines of a text: up to its last LF, or all of it when it ends with a CR.
std::string_view WholeLines(std::string_view text) {
    if (!text.empty() && text.back() == '\r') return text;
    const size_t lf = text.rfind('\n');
    return text.substr(0, lf == std::string_view::npos ? 0 : lf + 1);
}

// The rounds of a text read line by line: each from an "InitGame:" where its line's event begins up to the next;
// a line without its line end yet is part of none.
std::vector<std::string_view> ReferenceRounds(std::string_view text) {
    text = WholeLines(text);
    std::vector<size_t> starts;
    for (size_t from = 0; from < text.size();) {
        size_t lf = text.find('\n', from);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t pos = 0;
        if (IsRoundStartLine(text.substr(from, end - from), &pos)) starts.push_back(from + pos);
        from = end + 1;
    }
    std::vector<std::string_view> rounds;
    for (size_t i = 0; i < starts.size(); ++i)
        rounds.push_back(text.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i]));
    return rounds;
}

// Every round of the array, in order and then backwards, against those of the text.
void ExpectRounds(const RoundArray& rounds, std::string_view text) {
    const std::vector<std::string_view> ref = ReferenceRounds(text);
    ASSERT_EQ(rounds.Count(), static_cast<long>(ref.size()));
    for (size_t i = 0; i < ref.size(); ++i) {
        ASSERT_EQ(rounds[i], ref[i]) << "round " << i;
        ASSERT_EQ(rounds.Length(i), ref[i].size()) << "round " << i;
    }
    for (size_t i = ref.size(); i-- > 0;) ASSERT_EQ(rounds[i], ref[i]) << "round " << i << " read backwards";
    EXPECT_EQ(rounds[ref.size()], "");
}

// The entries both parsing passes read from the rounds, with the default lists.
size_t KillTableEntries(TestApp& t, const RoundArray& rounds, long count) {
    size_t entries = 0;
    for (LineLayout layout : kPassLayouts) {
        LoadConfigs(*t);
        ParsePass pass;
        pass.layout = layout;
        ReadRoundsIntoKillTable(*t, pass, rounds, count, nullptr);
        entries += pass.tableau.Count();
    }
    return entries;
}

// Runs `change` at the first yield after the splitter's first progress step: its first piece is read then.
void AfterFirstPiece(TestApp& t, std::function<void()> change) {
    t.host.atNextYield = [&t, change] {
        if (t->frmMain.ProgBar.value >= 1) change();
        else AfterFirstPiece(t, change);
    };
}

void AppendFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::app) << text;
}

} // namespace

TEST(RoundSplitting, RoundsRunFromInitGameToTheNextOnesTimeStamp) {
    TestApp t;
    RoundArray rounds;
    const std::string log = "  0:00 ------\n"
                            "  0:00 InitGame: \\mapname\\a\\protocol\\1\n"
                            "  0:05 K;x\n"
                            " 12:34 InitGame: \\mapname\\b\\protocol\\1\r\n"
                            " 12:35 K;y\r\n";
    ASSERT_EQ(SplitText(t, log, rounds), 2);
    ASSERT_EQ(rounds.Count(), 2);
    EXPECT_EQ(rounds[0], "InitGame: \\mapname\\a\\protocol\\1\n  0:05 K;x\n 12:34 ");
    EXPECT_EQ(rounds[1], "InitGame: \\mapname\\b\\protocol\\1\r\n 12:35 K;y\r\n");   // to the last byte, CRs kept
    EXPECT_EQ(rounds[2], "");                                                          // past the last round
    EXPECT_EQ(Warnings(t), "");
}

TEST(RoundSplitting, OnlyAnInitGameWhereTheEventBeginsStartsARound) {
    TestApp t;
    RoundArray rounds;
    const std::string log = "InitGame: \\mapname\\first\\protocol\\1\n"                     // no time stamp
                            "  0:05 say;0;1;Bob;InitGame: \\mapname\\forged\\protocol\\1\n"  // chat
                            "  0:06 J;0;2;InitGame:\n"                                       // a player's name
                            "  0:07 tell InitGame:\n"
                            "99999:59 InitGame: \\mapname\\second\\protocol\\1\n"
                            "\t 1:00\tInitGame: third\n";
    ASSERT_EQ(SplitText(t, log, rounds), 3);
    EXPECT_TRUE(rounds[0].find("forged") != std::string_view::npos);
    EXPECT_TRUE(rounds[0].find("0:07 tell InitGame:\n99999:59 ") != std::string_view::npos);
    EXPECT_EQ(rounds[1].substr(0, 30), "InitGame: \\mapname\\second\\prot");
    EXPECT_EQ(rounds[2], "InitGame: third\n");

    const std::pair<std::string, bool> lines[] = {
        {"  0:00 InitGame: \\x", true}, {"InitGame:", true}, {"123:45 InitGame:", true},
        {"  0:00 say;InitGame:", false}, {"x InitGame:", false}, {"  0:00 InitGame", false},
        {"  0:00 initgame:", false}};
    for (const auto& [line, starts] : lines) EXPECT_EQ(IsRoundStartLine(line), starts) << line;
}

TEST(RoundSplitting, ShortFilesAndFilesWithoutRounds) {
    TestApp t;
    RoundArray rounds;
    ASSERT_EQ(SplitText(t, Round(0) + Round(1), rounds), 2);

    // Below 10 bytes: no rounds, no warning, and the array is left as it was.
    EXPECT_EQ(SplitText(t, "InitGame:", rounds, "nine.log"), 0);
    EXPECT_EQ(rounds.Count(), 2);
    EXPECT_EQ(Warnings(t), "");

    // Ten bytes are searched like any other file.
    EXPECT_EQ(SplitText(t, "InitGame:\n", rounds, "ten.log"), 1);
    EXPECT_EQ(rounds[0], "InitGame:\n");

    // A round start whose line the server has not finished is no round yet (and no warning).
    EXPECT_EQ(SplitText(t, "InitGame: \\g_gametype\\dm", rounds, "unfinished.log"), 0);
    EXPECT_EQ(rounds.Count(), 0);
    EXPECT_EQ(Warnings(t), "");

    // No round start at all (a chat line does not count): a warning with the path and the length.
    const std::string noRounds = "  0:00 say;0;1;Bob;InitGame: hello\n";
    EXPECT_EQ(SplitText(t, noRounds, rounds, "none.log"), 0);
    EXPECT_EQ(rounds.Count(), 0);
    EXPECT_EQ(Warnings(t), "StartGameOffset 0 not InitGame: when it was expected" +
                               (t.dir.path() / "none.log").string() + " " + std::to_string(noRounds.size()) +
                               "\r\n");
}

// Where the whole lines of a file's first bytes end: past an LF, at a CR (of a CR LF), never inside a line, also
// when the line is longer than what is read back at once.
TEST(RoundSplitting, WholeLinesEndAtTheirLineEnd) {
    TestApp t;
    const std::string first = "  0:00 InitGame: \\g_gametype\\dm\\mapname\\mp_a\\protocol\\1\n";
    const std::string crlf = "  0:01 say;0;1;Bob;hello\r\n";
    const std::string longLine = "  0:02 say;0;1;Bob;" + std::string(200'000, 'x') + "\n";
    const std::string log = first + crlf + longLine;
    RoundArray rounds;
    ASSERT_EQ(SplitText(t, log, rounds), 1);
    const size_t second = first.size(), third = second + crlf.size();
    const struct {
        size_t bytes, end;
    } cases[] = {{0, 0},
                 {10, 0},
                 {second - 1, 0},
                 {second, second},
                 {second + 5, second},
                 {third - 1, third - 1},   // just past the CR: what the line says is all there
                 {third, third},
                 {third + 100'000, third},
                 {log.size() - 1, third},
                 {log.size(), log.size()}};
    for (const auto& c : cases) EXPECT_EQ(rounds.EndOfWholeLines(c.bytes), c.end) << "first " << c.bytes << " bytes";
}

TEST(RoundSplitting, AMissingFileIsAnError) {
    TestApp t;
    RoundArray rounds;
    EXPECT_THROW(SplitLogIntoRounds(*t, (t.dir.path() / "missing.log").string(), rounds), std::runtime_error);
}

TEST(RoundSplitting, PieceSizesGrowWithTheFile) {
    const struct {
        unsigned long long length;
        size_t piece;
        long barMax;
    } cases[] = {{1000000, 500000, 2},     {10000000, 500000, 20},  {15000000, 750000, 20},
                 {15000001, 500000, 30},   {25000000, 833333, 30},  {30000000, 857142, 35},
                 {400000, 500000, 1}};
    for (const auto& c : cases) {
        size_t p = RoundPieceSize(c.length);
        EXPECT_EQ(p, c.piece) << c.length;
        EXPECT_EQ(c.length > p ? static_cast<long>(c.length / p) : 1, c.barMax) << c.length;
    }
}

TEST(RoundSplitting, LongFilesAcrossPieces) {
    TestApp t;
    RoundArray rounds;
    // 1,000,000 bytes of chatter before the first round: the first piece holds no round start.
    std::string log;
    const std::string chatter = "  0:01 say;0;1;Bob;InitGame: is a word and K; too\n";
    while (log.size() < 1000000) log += chatter;
    // A round start cut by the end of the second piece (offset 1,000,000).
    log.resize(1000000 - 12, '.');
    log += "\n  0:00 InitGame: \\mapname\\cut\\protocol\\1\n";
    ASSERT_EQ(log.find("InitGame: \\mapname\\cut") < 1000000, true);
    ASSERT_EQ(log.find("InitGame: \\mapname\\cut") + 9 > 1000000, true);
    // A round of 1,200,000 bytes, then 250 short rounds.
    std::string big = "  0:00 InitGame: \\mapname\\big\\protocol\\1\n";
    while (big.size() < 1200000) big += "  0:02 K;0;1;axis;A;0;2;allies;B;kar98k_mp;100;MOD_HEAD_SHOT;head\n";
    log += big;
    for (int i = 0; i < 250; ++i) log += Round(i);

    EXPECT_EQ(SplitText(t, log, rounds), 252);
    EXPECT_TRUE(rounds[0].starts_with("InitGame: \\mapname\\cut"));
    EXPECT_EQ(rounds[1].size(), big.size());   // whole: its "InitGame:" on, and the next time stamp
    EXPECT_TRUE(rounds[1].starts_with("InitGame: \\mapname\\big"));
    EXPECT_TRUE(rounds[251].starts_with("InitGame: \\g_gametype\\dm\\mapname\\mp_r249\\"));
    EXPECT_EQ(Warnings(t), "");
    // The progress bar moved and was reset.
    EXPECT_EQ(t->frmMain.ProgBar.value, 0);
}

// The rounds of a file are those of its whole text read line by line, and its record is that of the whole file.
void ExpectRoundsOfWholeFile(TestApp& t, const std::filesystem::path& file) {
    SCOPED_TRACE(file.string());
    const std::string text = ReadFile(file);
    RoundArray rounds;
    ASSERT_GT(SplitLogIntoRounds(*t, file.string(), rounds), 0);
    ExpectRounds(rounds, text);
    // The split's record is that of the whole file, as a log counted earlier recorded it.
    const std::optional<LogRecord> record = RecordOfFile(file.string());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(rounds.Record().hash, record->hash);
    EXPECT_EQ(rounds.Record().size, static_cast<long long>(text.size()));
    // A moved array reads on; a cleared one has nothing left.
    RoundArray moved = std::move(rounds);
    EXPECT_EQ(moved[0], ReferenceRounds(text)[0]);
    moved.Clear();
    EXPECT_EQ(moved.Count(), 0);
    EXPECT_EQ(moved[0], "");
    EXPECT_EQ(Warnings(t), "");
}

TEST(RoundSplitting, RoundsAreThoseOfTheWholeFileReadLineByLine) {
    TestApp t;
    WriteFile(t.dir / "mixed.log", MixedLog());   // a round over many pieces
    ExpectRoundsOfWholeFile(t, t.dir / "mixed.log");
}

TEST(RoundSplitting, RoundsOfRealLogsAreThoseOfTheWholeFileReadLineByLine) {
    REQUIRE_SHARED_LOGS("cod2-portal.log", "cod2-dm-server.log");
    TestApp t;
    for (const char* name : {"cod2-portal.log", "cod2-dm-server.log"}) ExpectRoundsOfWholeFile(t, SharedLog(name));
}

TEST(RoundSplitting, AFileShortenedAfterTheSplitEndsWhereItNowEnds) {
    TestApp t;
    ASSERT_TRUE(WriteDefaultLists(*t));
    const auto path = t.dir / "games_mp.log";
    const std::string log = MixedLog();
    const std::vector<std::string_view> ref = ReferenceRounds(log);
    const size_t cutRound = ref.size() / 2;
    const size_t cut = static_cast<size_t>(ref[cutRound].data() - log.data()) + ref[cutRound].size() / 2;
    WriteFile(path, log.substr(0, cut));
    RoundArray shortened;
    const long shortCount = SplitLogIntoRounds(*t, path.string(), shortened);
    const size_t shortEntries = KillTableEntries(t, shortened, shortCount);

    for (const size_t keep : {cut, size_t{0}}) {
        SCOPED_TRACE("shortened to " + std::to_string(keep));
        WriteFile(path, log);
        RoundArray rounds;
        const long count = SplitLogIntoRounds(*t, path.string(), rounds);
        ASSERT_EQ(count, static_cast<long>(ref.size()));
        std::filesystem::resize_file(path, keep);
        for (size_t i = 0; i < ref.size(); ++i) {
            const std::string_view now = std::string_view(log).substr(0, keep);
            const size_t at = static_cast<size_t>(ref[i].data() - log.data());
            EXPECT_EQ(rounds[i], at < keep ? now.substr(at, ref[i].size()) : std::string_view()) << "round " << i;
        }
        // The passes read the rounds that remain, as from a file that was that short from the start.
        EXPECT_EQ(KillTableEntries(t, rounds, count), keep ? shortEntries : 0);
    }
}

TEST(RoundSplitting, BytesTheFileGainsOrLosesWhileItIsSplitAreNotRead) {
    TestApp t;
    const auto path = t.dir / "games_mp.log";
    std::string log;
    AddGeneratedRounds(log, 1'600'000, 1, false, 3);   // read in pieces of 500,000 bytes
    const std::string more = "  9:00 InitGame: \\g_gametype\\dm\\mapname\\mp_late\\protocol\\1\n";

    // Appended while the file is read, and again after the split: neither is part of the rounds.
    WriteFile(path, log);
    RoundArray rounds;
    AfterFirstPiece(t, [&] { AppendFile(path, more); });
    ASSERT_GT(SplitLogIntoRounds(*t, path.string(), rounds), 0);
    AppendFile(path, more);
    ExpectRounds(rounds, log);
    WriteFile(t.dir / "copy.log", log);
    EXPECT_EQ(rounds.Record().hash, RecordOfFile((t.dir / "copy.log").string())->hash);
    EXPECT_EQ(rounds.Record().size, static_cast<long long>(log.size()));

    // Shortened while it is read: the rounds of what was there, and the record of those bytes.
    const size_t keep = 700'000;
    WriteFile(path, log);
    AfterFirstPiece(t, [&] { std::filesystem::resize_file(path, keep); });
    ASSERT_GT(SplitLogIntoRounds(*t, path.string(), rounds), 0);
    ExpectRounds(rounds, std::string_view(log).substr(0, keep));
    WriteFile(t.dir / "copy.log", log.substr(0, keep));
    EXPECT_EQ(rounds.Record().hash, RecordOfFile((t.dir / "copy.log").string())->hash);
    EXPECT_EQ(rounds.Record().size, static_cast<long long>(keep));
    EXPECT_EQ(Warnings(t), "");
}

TEST(RoundSplitting, ALineCutBetweenTwoReadsKeepsItsMeaning) {
    // Files under 10 MB are read in pieces of 500,000 bytes: each line below is cut there, inside the blanks and
    // digits that stand before its "InitGame:" (and, for the second, inside its "InitGame:").
    const struct {
        std::string line;
        size_t cutAt;   // offset of the piece end in the line
        long rounds;
    } cases[] = {{"  0:05 say;0;1;Bob;" + std::string(40, ' ') + "InitGame: \\mapname\\forged\n", 30, 1},
                 {"  0:05 say;0;1;Bob; 12 34 InitGame: \\mapname\\forged\n", 30, 1},
                 {std::string(40, ' ') + "12:34 InitGame: \\mapname\\real\n", 20, 2},
                 {"12:34" + std::string(40, ' ') + "InitGame: \\mapname\\real\n", 47, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestApp t;
        std::string log = Round(0);
        const std::string chatter = "  0:01 say;0;1;Bob;hello\n";
        while (log.size() + chatter.size() < 500000 - c.cutAt) log += chatter;
        log.append(500000 - c.cutAt - log.size(), '\n');
        log += c.line + Round(1).substr(0, 200);
        RoundArray rounds;
        ASSERT_EQ(SplitText(t, log, rounds), c.rounds + 1);
        ExpectRounds(rounds, log);
        EXPECT_EQ(rounds[0].find("forged") != std::string_view::npos, c.rounds == 1);
    }
}

// A log that goes on with the round an earlier log ended inside is split behind that round's text: what it holds
// before its first round start belongs to that round, offsets and whole lines count the lead-in first, and the
// print is of the file's own bytes; a lead-in cut inside a line is one line with the file's first bytes.
TEST(RoundSplitting, ALogSplitBehindALeadInContinuesItsRound) {
    TestApp t;
    const std::string leadIn = "InitGame: \\mapname\\a\\protocol\\1\n  0:05 K;x\n";
    const std::string log = "  0:06 K;y\n  0:07 K;z\n 12:34 InitGame: \\mapname\\b\\protocol\\1\n 12:35 K;w\n 12:3";
    const auto path = t.dir.path() / "games_mp.log";
    WriteFile(path, log);
    RoundArray rounds;
    ASSERT_EQ(SplitLogIntoRounds(*t, path.string(), rounds, nullptr, leadIn), 2);
    EXPECT_EQ(rounds.LeadInSize(), leadIn.size());
    EXPECT_EQ(rounds[0], leadIn + "  0:06 K;y\n  0:07 K;z\n 12:34 ");
    EXPECT_EQ(rounds[1], "InitGame: \\mapname\\b\\protocol\\1\n 12:35 K;w\n");   // to the last whole line
    std::string buffer;
    EXPECT_EQ(rounds.ReadUpTo(0, leadIn.size() + 4, buffer), leadIn + "  0:");
    EXPECT_EQ(rounds.RoundBefore(leadIn.size()), 0u);
    EXPECT_EQ(rounds.Record(), *RecordOfFile(path.string()));
    const struct {
        uint64_t bytes, end;
    } cases[] = {{0, 0}, {10, 0}, {leadIn.size() - 1, leadIn.find('\n') + 1}, {leadIn.size(), leadIn.size()},
                 {leadIn.size() + 3, leadIn.size()}, {leadIn.size() + 11, leadIn.size() + 11},
                 {leadIn.size() + log.size(), leadIn.size() + log.size() - 5}};
    for (const auto& c : cases) EXPECT_EQ(rounds.EndOfWholeLines(c.bytes), c.end) << "first " << c.bytes << " bytes";

    // Without a round start of its own, the log is the rest of the round (no warning); a file under 10 bytes is
    // still none.
    WriteFile(path, "  0:06 K;y\n");
    ASSERT_EQ(SplitLogIntoRounds(*t, path.string(), rounds, nullptr, leadIn), 1);
    EXPECT_EQ(rounds[0], leadIn + "  0:06 K;y\n");
    EXPECT_EQ(Warnings(t), "");
    WriteFile(path, "  0:06 K");
    EXPECT_EQ(SplitLogIntoRounds(*t, path.string(), rounds, nullptr, leadIn), 0);

    // A lead-in that ends inside a line is one line with the file's first bytes: a round start cut in two is found,
    // and the whole lines count the joined line once. The last round as read keeps the unfinished line after it.
    const std::string cutLeadIn = "  0:00 InitGame: \\mapname\\a\n  0:05 K;x\n  0:09 Init";
    const std::string rest = "Game: \\mapname\\b\n  0:10 K;y\n  0:1";
    WriteFile(path, rest);
    ASSERT_EQ(SplitLogIntoRounds(*t, path.string(), rounds, nullptr, cutLeadIn), 2);
    EXPECT_EQ(rounds[0], "InitGame: \\mapname\\a\n  0:05 K;x\n  0:09 ");
    EXPECT_EQ(rounds[1], "InitGame: \\mapname\\b\n  0:10 K;y\n");
    EXPECT_EQ(rounds.FirstStart(), 7u);
    const size_t joined = cutLeadIn.size() + rest.find('\n') + 1;
    EXPECT_EQ(rounds.EndOfWholeLines(cutLeadIn.size()), cutLeadIn.rfind('\n') + 1);
    EXPECT_EQ(rounds.EndOfWholeLines(joined), joined);
    EXPECT_EQ(rounds.LastRoundAsRead(buffer), "InitGame: \\mapname\\b\n  0:10 K;y\n  0:1");
    EXPECT_EQ(RoundArray().LastRoundAsRead(buffer), "");

    // A lead-in that ends with the CR of a CR LF ends with a whole line: the file begins with its LF.
    const std::string crLeadIn = "InitGame: \\mapname\\a\r\n  0:05 K;x\r";
    WriteFile(path, "\n  0:06 K;y\r\n");
    ASSERT_EQ(SplitLogIntoRounds(*t, path.string(), rounds, nullptr, crLeadIn), 1);
    EXPECT_EQ(rounds.EndOfWholeLines(crLeadIn.size()), crLeadIn.size());
    EXPECT_EQ(rounds.EndOfWholeLines(crLeadIn.size() - 1), crLeadIn.find('\n') + 1);
}

// A byte-order mark in front of a log's first line is no part of it: a round start there starts the first round,
// and behind a lead-in the line after it is a line of its own. The rounds read the mark as line ends; the print
// keeps its bytes.
TEST(RoundSplitting, AByteOrderMarkIsNoPartOfTheFirstLine) {
    TestApp t;
    const std::string mark = "\xEF\xBB\xBF";
    const auto path = t.dir.path() / "games_mp.log";
    const std::string log = mark + "  0:00 InitGame: \\mapname\\a\n  0:05 K;x\n  0:09 InitGame: \\mapname\\b\n";
    WriteFile(path, log);
    RoundArray rounds;
    ASSERT_EQ(SplitLogIntoRounds(*t, path.string(), rounds), 2);
    EXPECT_EQ(rounds[0], "InitGame: \\mapname\\a\n  0:05 K;x\n  0:09 ");
    EXPECT_EQ(rounds.FirstStart(), 10u);
    EXPECT_EQ(rounds.Record(), *RecordOfFile(path.string()));
    EXPECT_EQ(Warnings(t), "");

    const std::string leadIn = "InitGame: \\mapname\\a\n  0:05 K;x\n";
    WriteFile(path, mark + "  0:06 K;y\n  0:07 K;z\n");
    ASSERT_EQ(SplitLogIntoRounds(*t, path.string(), rounds, nullptr, leadIn), 1);
    EXPECT_EQ(rounds[0], leadIn + "\n\n\n  0:06 K;y\n  0:07 K;z\n");
    std::string buffer;
    EXPECT_EQ(rounds.LastRoundAsRead(buffer), rounds[0]);
    EXPECT_EQ(rounds.Record(), *RecordOfFile(path.string()));
}


// Whether a log begins inside a round: a whole line other than a blank one, dashes or a round start comes before
// its first round start; its first line's record then tells it.
TEST(RoundSplitting, ALogBeginsInsideARoundWithAnEventBeforeItsFirstRoundStart) {
    TestApp t;
    const struct {
        const char* log;
        bool inside;
        size_t firstLine;   // the bytes its record is of
        bool insideLine;
    } cases[] = {
        {"  0:00 ------\n  0:00 InitGame: \\mapname\\a\n  0:05 K;x\n", false, 0, false},
        {"InitGame: \\mapname\\a\n", false, 0, false},
        {"  0:05 K;x\n  0:06 K;y\n", true, 11, false},
        {"123:05 K;x\n", true, 11, false},
        {"  0:00 ------\r\n\n  0:05 ShutdownGame:\r\n  0:06 ------\r\n", true, 38, false},
        {"  0:05 K;x", false, 0, false},   // not a whole line yet
        {"", false, 0, false},
        // The rest of a line a rotation cut: the time stamp is not whole, or not there.
        {"me: \\mapname\\b\n  0:06 K;y\n", true, 15, true},
        {"5 K;x\n", true, 6, true},
        {":05 K;x\n", true, 8, true},
        {"  0:0", false, 0, false},
        {"\n  0:05 ShutdownGame:\n", true, 22, true},
        // A byte-order mark is no part of the first line, which is whole.
        {"\xEF\xBB\xBF  0:00 ------\n  0:00 InitGame: \\mapname\\a\n", false, 0, false},
        {"\xEF\xBB\xBFInitGame: \\mapname\\a\n", false, 0, false},
        {"\xEF\xBB\xBF  0:05 K;x\n", true, 14, false},
        {"\xEF\xBB\xBF" "5 K;x\n", true, 9, false},
        // So is one in front of a later line of dashes or a blank one (logs put together from files that each began
        // with one), or the end of one whose first bytes a rotation cut off into the piece before; in front of an
        // event it is part of the event's line.
        {"\xEF\xBB\xBF  0:00 ------\n\xEF\xBB\xBF  0:00 ------\r\n  0:00 InitGame: \\mapname\\a\n", false, 0, false},
        {"\r\n\xEF\xBB\xBF  0:00 ------\r\n  0:00 InitGame: \\mapname\\a\r\n", false, 0, false},
        {"\xBB\xBF  0:00 ------\n  0:00 InitGame: \\mapname\\a\n", false, 0, false},
        {"\xBF  0:00 ------\n  0:00 InitGame: \\mapname\\a\n", false, 0, false},
        {"\xEF\xBB\xBF  0:00 ------\n\xEF\xBB\xBF  0:05 K;x\n", true, 31, false},
    };
    const auto path = t.dir.path() / "games_mp.log";
    for (const auto& c : cases) {
        WriteFile(path, c.log);
        const LogOpening opening = OpeningOfLog(path.string());
        EXPECT_EQ(opening.insideRound, c.inside) << c.log;
        if (!c.inside) continue;
        EXPECT_EQ(opening.insideLine, c.insideLine) << c.log;
        LogRecorder first;
        first.Add(c.log, c.firstLine);
        EXPECT_EQ(opening.firstLine, first.Record()) << c.log;
    }
    EXPECT_FALSE(OpeningOfLog((t.dir.path() / "missing.log").string()).insideRound);
}
