// The archive of counted logs: a copy of each log's counted bytes, once, and the record of what each copy holds.
#include "app/logacquire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/compile.h"
#include "base/console.h"
#include "base/core.h"
#include "base/flushbehind.h"
#include "store/countedlogs.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

// The most suffixes tried for one archive name before the copy is given up.
constexpr int kMaxArchiveSuffix = 10000;

} // namespace

std::string ArchiveBaseName(const DateTime& t) {
    return ReplaceAll(ShortDateText(t), "/", "-") + "_" + ReplaceAll(LongTimeText(t), ":", "-");
}

std::vector<ArchivedLog> ReadArchiveIndex(const std::string& folder) {
    std::vector<ArchivedLog> index;
    std::string text;
    if (!ReadFileBytes(fs::path(folder) / kArchiveIndexFile, text)) return index;
    for (const std::string& line : SplitListLines(text)) {
        // hash, blank, size, blank, file name
        const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        long long size = 0;
        if (b == std::string::npos || !ParseWholeNumber(line.substr(a + 1, b - a - 1), size)) continue;
        index.push_back(ArchivedLog{LogRecord{line.substr(0, a), size}, line.substr(b + 1)});
    }
    return index;
}

namespace {

bool WriteArchiveIndex(const std::string& folder, const std::vector<ArchivedLog>& index) {
    std::vector<std::string> lines;
    for (const ArchivedLog& a : index)
        lines.push_back(a.record.hash + " " + std::to_string(a.record.size) + " " + a.file);
    return WriteFileAtomic(fs::path(folder) / kArchiveIndexFile, JoinCrLf(lines));
}

// The archive folder of the profile, and the prefix its copies are named with on the console.
struct ArchiveFolder {
    std::string folder, prefix;
};
ArchiveFolder ArchiveFolderOf(const App& app) {
    ArchiveFolder a{app.Folder("archive"), ""};
    if (app.frmMain.IncludeProfileNameInArchive.ticked()) {
        const std::string stem = SafeFileStem(app.ProfileName());
        if (!stem.empty()) {
            a.folder += "/" + stem;
            a.prefix = stem + "/";
        }
    }
    return a;
}

// Whether the copy named in the index is still in the folder, whole.
bool CopyIsThere(const std::string& folder, const ArchivedLog& a) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(folder) / a.file, ec);
    return !ec && static_cast<long long>(size) == a.record.size;
}

} // namespace

long long FirstChangedByte(const App& app, const std::string& path, const CountedMatch& match) {
    const ArchiveFolder where = ArchiveFolderOf(app);
    for (const ArchivedLog& a : ReadArchiveIndex(where.folder)) {
        if (a.record != match.before->record || !CopyIsThere(where.folder, a)) continue;
        // The stretch is at most a point's step long.
        const auto stretch = [&](const std::string& file) {
            std::string bytes(static_cast<size_t>(match.to - match.from + 1), '\0');
            std::ifstream in(file, std::ios::binary);
            in.seekg(match.from - 1);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(in ? bytes.size() : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
            return bytes;
        };
        const std::string counted = stretch((fs::path(where.folder) / a.file).string()), now = stretch(path);
        const auto [c, n] = std::mismatch(counted.begin(), counted.end(), now.begin(), now.end());
        if (c == counted.end() && n == now.end()) return 0;   // not where the points said: the copy is no help
        return match.from + (c - counted.begin());
    }
    return 0;
}

std::vector<long long> ArchivedLogSizes(const App& app) {
    std::vector<long long> sizes;
    for (const ArchivedLog& a : ReadArchiveIndex(ArchiveFolderOf(app).folder)) sizes.push_back(a.record.size);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool ArchiveLog(App& app, const std::string& displayName, const std::string& source, std::string* copy,
                const ReadLog* read) {
    WriteConsole(app, "Archiving log " + displayName);
    const ArchiveFolder where = ArchiveFolderOf(app);
    std::error_code ec;
    if (!where.prefix.empty()) fs::create_directories(where.folder, ec);
    ReadLog whole;
    if (!read) {
        const std::optional<FileRecord> now = RecordOfFile(source, std::numeric_limits<long long>::max());
        if (now) whole.record = now->prefix;
        read = &whole;
    }

    // What the archive holds of this log already: all of it, or a part read before (it has grown since).
    std::vector<ArchivedLog> index = ReadArchiveIndex(where.folder);
    const ArchivedLog* older = nullptr;
    for (const ArchivedLog& a : index) {
        if (!CopyIsThere(where.folder, a)) continue;
        if (a.record == read->record) {
            WriteConsole(app, "The log " + displayName + " is in the archive already : " + where.prefix + a.file);
            if (copy) *copy = (fs::path(where.folder) / a.file).string();
            return true;
        }
        const bool part = std::find(read->prefixes.begin(), read->prefixes.end(), a.record) != read->prefixes.end();
        if (part && (!older || a.record.size > older->record.size)) older = &a;
    }

    const std::string base = ArchiveBaseName(ToLocal(app.host.Now()));
    std::string name, failure = "no free name";
    for (int attempt = 1; attempt <= kMaxArchiveSuffix; ++attempt) {
        name = base + (attempt == 1 ? std::string() : "_" + std::to_string(attempt)) + ".log";
        const fs::path target = fs::path(where.folder) / name;
        if (!CopyFileBytes(source, target, false, ec, read->record.size)) {
            if (ec == std::errc::file_exists) continue;   // an earlier archive keeps its name
            // The copy removed what it made of its own; a file already at the name is another log's copy.
            failure = ec == std::errc::no_message_available ? "the log is shorter than when it was read"
                                                            : ec.message();
            break;
        }
        StartWriteback(target);   // publishing's flush then finds the copy written
        // A copy that replaces the one of the log's earlier part is on the disk before that one goes.
        const std::string olderFile = older ? older->file : std::string();
        if (older && !FlushFileToDisk(target.string())) {
            failure = std::strerror(errno);
            fs::remove(target, ec);
            break;
        }
        std::erase_if(index, [&](const ArchivedLog& a) {
            return a.file == olderFile || !CopyIsThere(where.folder, a);   // and copies no longer there
        });
        index.push_back(ArchivedLog{read->record, name});
        if (!WriteArchiveIndex(where.folder, index)) {
            failure = std::string("unable to write ") + kArchiveIndexFile;
            fs::remove(target, ec);
            break;
        }
        WriteConsole(app, "Archiving log " + where.prefix + name + " : OK");
        if (older) {
            fs::remove(fs::path(where.folder) / olderFile, ec);
            WriteConsole(app, "The archive copy " + where.prefix + olderFile +
                                  " held the first part of this log : replaced by " + where.prefix + name);
        }
        if (copy) *copy = target.string();
        return true;
    }
    ReportLine(app, "Archiving log " + where.prefix + name + " : FAILED " + failure);
    NoteJobFailure(app);
    return false;
}

bool KeepArchiveCopy(App& app, const std::string& logName, const std::string& copy) {
    if (copy.empty() || FlushFileToDisk(copy)) return true;   // no copy asked for: the user deletes without one
    ReportLine(app, "The archive copy " + copy + " could not be written to the disk (" + std::strerror(errno) +
                        "), so the log " + logName + " is not deleted");
    return false;
}

} // namespace hm
