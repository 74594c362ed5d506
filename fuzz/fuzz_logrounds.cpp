// The round splitter and the line reader over a log file of any bytes.
//
// The first input byte chooses how the file is laid out: as the input alone, or with the input placed across
// the end of the splitter's first 500,000-byte read (after filler lines, or after one long line without a line
// end), so that the carrying of a cut "InitGame:" and of an unfinished line from one read to the next is
// exercised by small inputs. The splitter's rounds are compared with a plain line-by-line reading of the same
// bytes; the fields of every line are compared with a plain split. Then both parsing layouts read the rounds
// into a kill table and the server settings of the last round are read.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/configlists.h"
#include "base/core.h"
#include "fuzz/fuzz_support.h"
#include "logparse/loglines.h"
#include "logparse/rounds.h"
#include "logparse/runcalc.h"
#include "logparse/serverinfo.h"

namespace {

using namespace hm;

constexpr size_t kFirstPiece = 500000;

const std::string& FillerLines() {
    static const std::string s = [] {
        std::string r;
        while (r.size() < kFirstPiece) r += "  0:00 say;1234;0;Someone;InitGame: not here\n";
        return r;
    }();
    return s;
}

const std::string& LongLine() {
    static const std::string s(kFirstPiece, 'x');
    return s;
}

// The round starts of the text read line by line: where "InitGame:" stands after nothing but the time stamp.
std::vector<size_t> ReferenceStarts(std::string_view text) {
    std::vector<size_t> starts;
    size_t from = 0;
    while (from < text.size()) {
        size_t lf = text.find('\n', from);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t pos = 0;
        if (IsRoundStartLine(text.substr(from, end - from), &pos)) starts.push_back(from + pos);
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }
    return starts;
}

// The whole lines of a text: up to its last LF, or all of it when it ends with a CR.
std::string_view WholeLines(std::string_view text) {
    if (!text.empty() && text.back() == '\r') return text;
    const size_t lf = text.rfind('\n');
    return text.substr(0, lf == std::string_view::npos ? 0 : lf + 1);
}

// The fields of a line as a plain split gives them: every empty field between two ";" written "_".
std::vector<std::string> ReferenceFields(std::string_view line) {
    std::vector<std::string> f;
    size_t from = 0;
    while (true) {
        size_t sep = line.find(';', from);
        f.emplace_back(line.substr(from, sep == std::string_view::npos ? std::string_view::npos : sep - from));
        if (sep == std::string_view::npos) break;
        from = sep + 1;
    }
    for (size_t i = 1; i + 1 < f.size(); ++i)
        if (f[i].empty()) f[i] = "_";
    return f;
}

void CheckFields(std::string_view line) {
    const std::vector<std::string> ref = ReferenceFields(line);
    std::string joined;
    for (size_t i = 0; i < ref.size(); ++i) joined += (i ? ";" : "") + ref[i];
    HM_FUZZ_CHECK(FillEmptyFields(line) == joined, "FillEmptyFields");
    for (size_t count : {size_t{5}, size_t{6}, size_t{11}, size_t{13}}) {
        std::string_view fields[13];
        const size_t n = SplitLogFields(line, fields, count);
        if (ref.size() != count) {
            HM_FUZZ_CHECK(n == 0, "field count " + std::to_string(count));
            continue;
        }
        HM_FUZZ_CHECK(n == count, "field count " + std::to_string(count));
        for (size_t i = 0; i < count; ++i) HM_FUZZ_CHECK(fields[i] == ref[i], "field " + std::to_string(i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemFile file;
    test::TestApp& home = fuzz::Home();
    App& app = *home;
    static const ConfigLists defaults = [&] {
        LoadConfigs(app);
        return app.lists;
    }();
    fuzz::ForgetLogs(app);

    std::string_view input = fuzz::AsText(data, size);
    const uint8_t mode = input.empty() ? 0 : data[0];
    if (!input.empty()) input.remove_prefix(1);
    std::string_view pad;
    if (mode & 1) {
        const size_t before = kFirstPiece - (mode >> 2) % 48;   // the input begins up to 47 bytes before the cut
        pad = std::string_view(mode & 2 ? FillerLines() : LongLine()).substr(0, before);
    }
    file.Write({pad, input});
    std::string whole;
    whole.reserve(pad.size() + input.size());
    whole.append(pad).append(input);

    RoundArray rounds;
    const long count = SplitLogIntoRounds(app, file.path(), rounds);
    if (whole.size() < 10) {
        HM_FUZZ_CHECK(count == 0, "a file under 10 bytes has no round");
    } else {
        // The filler never starts a round: the reading line by line begins at the filler's last line. The rounds
        // end with the last whole line (an unfinished one is part of none).
        const std::string_view lines = WholeLines(whole);
        const size_t lf = pad.rfind('\n');
        const size_t lastLine = lf == std::string_view::npos ? 0 : lf + 1;
        std::vector<size_t> starts =
            lastLine < lines.size() ? ReferenceStarts(lines.substr(lastLine)) : std::vector<size_t>();
        for (size_t& at : starts) at += lastLine;
        HM_FUZZ_CHECK(count == static_cast<long>(starts.size()), "round count");
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : lines.size();
            HM_FUZZ_CHECK(rounds[i] == lines.substr(starts[i], end - starts[i]), "round " + std::to_string(i));
        }
    }

    // The fields of the input's lines.
    for (size_t from = 0; from <= input.size();) {
        size_t lf = input.find('\n', from);
        size_t end = lf == std::string_view::npos ? input.size() : lf;
        CheckFields(input.substr(from, end - from));
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }

    if (count > 0) {
        for (LineLayout layout : kPassLayouts) {
            app.lists = defaults;
            ParsePass pass;
            pass.layout = layout;
            ReadRoundsIntoKillTable(app, pass, rounds, count, nullptr);
            for (const KillEntry& e : pass.tableau.entries) {
                HM_FUZZ_CHECK(e.RoundIndex >= 0 && e.RoundIndex < count, "round index");
                HM_FUZZ_CHECK(!pass.tableau.Text(e.Map).empty() && !pass.tableau.Text(e.GameType).empty(),
                              "an entry outside a round with a map and a game type");
            }
            HM_FUZZ_CHECK(app.lists.NbMap() <= kMaxListEntries && app.lists.NbType() <= kMaxListEntries &&
                              app.lists.NbObjectives() <= kMaxListEntries,
                          "list sizes");
        }
        bool cod2 = false;
        for (const ServerInfoRow& row : ServerInfoRows(app.lang, rounds[static_cast<size_t>(count - 1)], cod2))
            HM_FUZZ_CHECK(row.value.find('<') == std::string::npos || row.value.rfind("<a  class=other href=", 0) == 0,
                          "server setting not escaped: " + row.value);
    }
    return 0;
}
