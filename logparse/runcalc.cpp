// The parsing pass.
#include "logparse/runcalc.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "base/orderedtasks.h"
#include "base/textutil.h"
#include "logparse/linereader.h"
#include "logparse/rounds.h"
#include "logparse/playerstages.h"
#include "logparse/serverinfo.h"
#include "logparse/suicides.h"
#include "store/db.h"
#include "store/itemcolumns.h"

namespace hm {

// ---- reading the rounds ----

namespace {

std::atomic<unsigned> chosenParseThreads{0};

// Bytes of log per task of the line reading (whole rounds: at least one), and tasks read ahead of the pass per
// thread. A log of fewer tasks than kTasksForThreads (a few MB) is read on the job's thread alone: starting the
// threads would cost more than they give.
constexpr size_t kTaskBytes = size_t(256) << 10;
constexpr size_t kTasksAheadPerThread = 4;
constexpr size_t kTasksForThreads = 32;

// The page cache of a pass that writes the kill journal. Its rows reach the indexes at one place per player in
// each of them; on a journal of ten days of 50 MB logs a pass took the same time with 32 MB as with 64 MB
// (2.0 s), and 117 MB of memory against 83 MB.
constexpr long long kJournalCacheBytes = 32ll << 20;

// The first round of each task, and one past the last round at the end.
std::vector<size_t> TaskStarts(const RoundArray& rounds, size_t count) {
    std::vector<size_t> starts{0};
    size_t bytes = 0;
    for (size_t r = 0; r < count; ++r) {
        bytes += rounds.Length(r);
        if (bytes >= kTaskBytes || r + 1 == count) {
            starts.push_back(r + 1);
            bytes = 0;
        }
    }
    return starts;
}

// The rounds of one task, read on a worker thread with its own reader (the rounds' texts live in it).
struct RoundTask {
    std::string buffer;
    std::vector<ReadRound> rounds;
    std::unique_ptr<LineReader> reader;
};

// Adds the rounds as read to the pass, in the order of the log: the lists, the map counts, the warnings, the kill
// table and the kill journal.
class RoundAdder {
public:
    RoundAdder(App& app, ParsePass& pass, ExtraTablesWriter* extra, const RoundArray& rounds)
        : app_(app), lists_(app.lists), pass_(pass), rounds_(rounds), t_(pass.tableau), extra_(extra) {
        objectiveComplete_ = t_.Intern("Objective Complete");
        none_ = t_.Intern("none");
        if (pass.counted) {
            cutRound_ = rounds.RoundBefore(static_cast<uint64_t>(std::max(pass.counted->bytes, 0LL)));
            if (cutRound_ == kNoRound) NoteCountedEntries(0);   // the counted part held no round
            else journalFrom_ = kNoEntry;                       // until the round the part ends in
        }
    }

    // After the last round: a counted part that ends past the rounds read gave every entry.
    void Finish() {
        if (journalFrom_ == kNoEntry) NoteCountedEntries(t_.Count());
    }

    void AddRound(const ReadRound& round, int32_t r) {
        IncBar(app_);
        std::string_view line0 = round.firstLine;
        size_t mapAt = line0.find("\\mapname\\");
        size_t typeAt = line0.find("\\g_gametype\\");
        std::string map = LCase(StripLineBreaks(GetMapName(line0, mapAt == std::string_view::npos ? 0 : mapAt + 1)));
        std::string type = StripLineBreaks(GetType(app_, line0, typeAt == std::string_view::npos ? 0 : typeAt + 1));
        if (r % 15 == 0) app_.host.DoEvents();
        map = ListFormName(map);
        type = ListFormName(type);
        if (map.empty() || type.empty()) {
            if (static_cast<size_t>(r) == cutRound_) NoteCountedEntries(t_.Count());
            return;
        }

        mapIndex_ = GetMapIndex(lists_, map, lists_.NbMap());
        if (mapIndex_ < 0) {
            mapIndex_ = static_cast<int>(lists_.NbMap());
            if (!lists_.Listemap.Add(MapEntry{map, 0, 0})) mapIndex_ = -1;   // the list is full
        }
        if (!IsGameType(lists_, type)) lists_.ListeType.Add(type);
        map_ = t_.Intern(map);
        type_ = t_.Intern(type);
        round_ = r;
        if (static_cast<size_t>(r) == cutRound_) NoteCountedEntries(t_.Count() + EntriesOfCountedPart(r));

        for (const ReadLine& line : round.lines) {
            switch (line.kind) {
            case ReadLine::Kind::Kill: AddKill(line); break;
            case ReadLine::Kind::Action: AddAction(line); break;
            case ReadLine::Kind::Warning: AppendWarning(app_, std::string(Text(line, 0))); break;
            }
        }
    }

    // The rounds that follow were read by this reader.
    void UseReader(const LineReader& reader) {
        reader_ = &reader;
        ids_.assign(reader.TextCount(), TextPool::kNoId);
    }

private:
    static constexpr size_t kNoRound = std::string_view::npos;
    static constexpr size_t kNoEntry = static_cast<size_t>(-1);

    // The entries of the round the counted part ends in that the part gave: its lines read again as far as the
    // part, as the run that counted the part read them (its last line perhaps cut short).
    size_t EntriesOfCountedPart(int32_t r) const {
        std::string buffer;
        const std::string_view text =
            rounds_.ReadUpTo(static_cast<size_t>(r), static_cast<uint64_t>(pass_.counted->bytes), buffer);
        LineReader reader(app_, pass_.layout);
        ReadRound read;
        reader.Read(text, read);
        return static_cast<size_t>(std::count_if(read.lines.begin(), read.lines.end(), [](const ReadLine& line) {
            return line.kind != ReadLine::Kind::Warning;
        }));
    }

    void NoteCountedEntries(size_t n) {
        pass_.countedEntries = n;
        t_.keepOriginalsBelow = n;
        journalFrom_ = n;
    }

    // The id in the kill table of a text of the reader, given the first time the pass meets it.
    TextId Id(ReadTextId text) {
        TextId& id = ids_[text];
        if (id == TextPool::kNoId) id = t_.Intern(reader_->Text(text));
        return id;
    }
    TextId Id(const ReadLine& line, int field) { return Id(line.text[field]); }
    std::string_view Text(const ReadLine& line, int field) const { return reader_->Text(line.text[field]); }

    void CountOnMap(bool action) {
        if (mapIndex_ < 0) return;
        MapEntry& m = lists_.Listemap.Edit(static_cast<size_t>(mapIndex_));
        if (action) ++m.ActionCount;
        else ++m.KillCount;
    }

    void AddKill(const ReadLine& line) {
        KillEntry e;
        e.Location = Id(line, kLocation);
        e.Weapon = Id(line, kWeapon);
        e.KillerColor = Id(line, kKillerColor);
        e.Killer = Id(line, kKillerKey);
        e.VictimColor = Id(line, kVictimColor);
        e.Victim = Id(line, kVictimKey);
        e.Map = map_;
        e.GameType = type_;
        e.Special = Id(line, kMod);
        e.RoundIndex = round_;
        e.KillerGuid = Id(line, kKillerGuid);
        e.VictimGuid = Id(line, kVictimGuid);
        e.VictimTeam = Id(line, kVictimTeam);
        const TextId killerTeam = Id(line, kKillerTeam);
        if (extra_ && t_.Count() >= journalFrom_)
            extra_->AddKill({e.VictimGuid, e.KillerGuid, e.VictimTeam, killerTeam, e.Victim, e.Killer, e.Weapon,
                             e.Special, map_, type_, e.Location});
        t_.entries.push_back(e);
        MarkKillEntry(t_, t_.Count() - 1, killerTeam);
        CountOnMap(false);
    }

    void AddAction(const ReadLine& line) {
        if (extra_ && t_.Count() >= journalFrom_)
            extra_->AddAction({Id(line, kGuidAsRead), Id(line, kTeam), Id(line, kPlayerKeyLower),
                               Id(line, kObjectiveRead), map_, type_});
        KillEntry e;
        e.Killer = Id(line, kPlayerKey);
        e.KillerColor = Id(line, kPlayerColor);
        e.Victim = objectiveComplete_;
        e.Weapon = none_;
        e.Location = none_;
        e.Map = map_;
        e.GameType = type_;
        e.RoundIndex = round_;
        e.KillerGuid = Id(line, kGuid);
        e.Objective = Id(line, kObjectiveList);
        t_.entries.push_back(e);
        CountOnMap(true);

        std::string_view listForm = Text(line, kObjectiveList);
        if (!IsObjective(lists_, listForm) && listForm != "ctf_take") lists_.ListeObjectives.Add(std::string(listForm));
    }

    App& app_;
    ConfigLists& lists_;
    ParsePass& pass_;
    const RoundArray& rounds_;
    KillTable& t_;
    ExtraTablesWriter* extra_;
    size_t cutRound_ = kNoRound;   // the round a counted part ends in
    size_t journalFrom_ = 0;       // the first entry whose line goes into the kill journal
    TextId objectiveComplete_ = kEmptyText, none_ = kEmptyText;

    const LineReader* reader_ = nullptr;
    std::vector<TextId> ids_;   // the kill table's id of each text of the reader, kNoId until met

    // The round being added.
    int mapIndex_ = -1;
    TextId map_ = kEmptyText, type_ = kEmptyText;
    int32_t round_ = 0;
};

// IsCallOfDuty2 as the run that counted the first `bytes` bytes of the log set it: from the last round those bytes
// held (one whose "InitGame:" they held whole), as far as they held it.
bool CallOfDuty2Then(const App& app, const RoundArray& rounds, long long bytes) {
    const size_t last = rounds.RoundBefore(static_cast<uint64_t>(std::max(bytes - 8, 0LL)));
    if (last == std::string_view::npos) return false;
    std::string buffer;
    bool isCallOfDuty2 = false;
    (void)ServerInfoRows(app.lang, rounds.ReadUpTo(last, static_cast<uint64_t>(bytes), buffer), isCallOfDuty2);
    return isCallOfDuty2;
}

void WriteListFile(const std::string& path, const std::vector<std::string>& lines) {
    if (!WriteFileAtomic(path, JoinCrLf(lines))) throw std::runtime_error("Cannot write " + path);
}

} // namespace

unsigned ParseThreads() {
    if (const unsigned n = chosenParseThreads.load()) return n;
    return MachineThreads();
}

void SetParseThreads(unsigned threads) { chosenParseThreads.store(threads); }

void ReadRoundsIntoKillTable(App& app, ParsePass& pass, const RoundArray& rounds, long roundCount,
                             ExtraTablesWriter* extra) {
    if (roundCount <= 0) return;
    const std::vector<size_t> starts = TaskStarts(rounds, static_cast<size_t>(roundCount));
    const size_t tasks = starts.size() - 1;
    const unsigned threads = tasks < kTasksForThreads && chosenParseThreads.load() == 0 ? 1 : ParseThreads();
    RoundAdder adder(app, pass, extra, rounds);
    if (extra) extra->UseTable(pass.tableau);
    // The slots of the job's thread are kept from a log's first pass to its second, which reads into the memory of
    // the first rather than into new memory (whose first touch costs more than the reading itself).
    static thread_local std::vector<RoundTask> slots;
    RunOrderedTasks<RoundTask>(
        tasks, threads, kTasksAheadPerThread * threads, slots,
        [&](size_t task, RoundTask& slot) {
            // A fresh reader per task: the texts it holds are those of a few rounds, whatever the log's size.
            slot.reader = std::make_unique<LineReader>(app, pass.layout);
            const std::vector<std::string_view> texts =
                rounds.Read(starts[task], starts[task + 1] - starts[task], slot.buffer);
            slot.rounds.resize(texts.size());
            for (size_t i = 0; i < texts.size(); ++i) slot.reader->Read(texts[i], slot.rounds[i]);
        },
        [&](size_t task, RoundTask& slot) {
            adder.UseReader(*slot.reader);
            for (size_t i = 0; i < slot.rounds.size(); ++i)
                adder.AddRound(slot.rounds[i], static_cast<int32_t>(starts[task] + i));
        });
    adder.Finish();
    // Their texts are the log's: only the buffers stay, and only for the log's next pass.
    if (pass.layout == std::end(kPassLayouts)[-1]) std::vector<RoundTask>().swap(slots);
    else for (RoundTask& slot : slots) slot.reader.reset();
}

void RewriteListFiles(App& app) {
    const ConfigLists& lists = app.lists;
    std::vector<std::string> lines;
    for (const MapEntry& m : lists.Listemap)
        if (m.Name != "other map") lines.push_back(m.Name);
    WriteListFile(ConfigFilePath(app, kMapsFile), lines);
    WriteListFile(ConfigFilePath(app, kObjectivesFile),
                  std::vector<std::string>(lists.ListeObjectives.begin(), lists.ListeObjectives.end()));
    WriteListFile(ConfigFilePath(app, kGameTypesFile),
                  std::vector<std::string>(lists.ListeType.begin(), lists.ListeType.end()));
}

PassState RunCalc(App& app, LineLayout layout, Db& connection, const RoundArray& rounds, long roundCount,
                  const CountedPart* counted) {
    LoadConfigs(app);
    ParsePass pass;
    pass.layout = layout;
    pass.counted = counted;
    // The pass's tables of a long log go partly to unnamed files in temp, where nothing else sees them.
    const std::string spillFolder = app.Folder("temp");
    pass.tableau.entries.SpillTo(spillFolder);
    if (roundCount <= 0) {
        WriteConsole(app, "No rounds found in file");
        return {};
    }
    if (roundCount > rounds.Count()) roundCount = rounds.Count();
    const std::string ver = std::to_string(LayoutNumber(layout));
    WriteConsole(app, "Proc log file for action and kills. Ver " + ver);
    SetBarMax(app, roundCount);

    // The pass is one unit of work: its rows, columns and counts are kept together or not at all.
    Transaction unit(connection);
    // The journal's indexes are written and read at scattered places: mapped, each page read would bring its
    // neighbours into memory, and a long journal would fill the map; a larger cache would only hold more of them.
    std::optional<UnmappedReads> scattered;
    if (app.frmMain.ExtraTables.ticked()) scattered.emplace(connection, kJournalCacheBytes);
    std::unique_ptr<ExtraTablesWriter> extra;
    if (app.frmMain.ExtraTables.ticked()) extra = std::make_unique<ExtraTablesWriter>(connection);
    ReadRoundsIntoKillTable(app, pass, rounds, roundCount, extra.get());
    if (extra) extra->Write();   // the journal's rows are written with the lines they come from
    if (pass.tableau.Count() == 0) return {};
    if (counted) pass.countedCallOfDuty2 = CallOfDuty2Then(app, rounds, counted->bytes);
    pass.extraTables = extra.get();

    if (app.frmMain.CleanupUnused.ticked())
        app.lists.Listemap.KeepOnly([](const MapEntry& m) { return m.KillCount > 0 || m.ActionCount > 0; });
    RewriteListFiles(app);
    WriteConsole(app, "Proc log file, action and kills. Ver " + ver + " Found " +
                          std::to_string(pass.tableau.Count()) + " : OK");

    // The flush: the connection stays open, since the pass's writes are committed together at its end.
    WriteConsole(app, "Flushing Database");
    app.host.DoEvents();
    Zero_Bar(app);
    app.host.DoEvents();
    WriteConsole(app, "Flushing database : OK");
    UpdateDatabaseFields(app, connection);
    Zero_Bar(app);

    WriteServerInfo(app, connection, rounds[static_cast<size_t>(roundCount - 1)], pass.IsCallOfDuty2);
    RunPlayerStages(app, connection, pass);
    unit.Commit();
    return std::move(pass.players);
}

} // namespace hm
