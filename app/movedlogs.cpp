// The record of the logs moved aside and not yet deleted.
#include "app/movedlogs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/core.h"
#include "base/logmove.h"
#include "base/textutil.h"
#include "remote/ftpsession.h"

namespace fs = std::filesystem;

namespace hm {

namespace {

std::string RecordPath(const App& app) { return app.AppPath + "/" + kMovedLogsFile; }

// A field of a line: blanks, control bytes, bytes above 126 and "%" written as "%" and two hex digits, so that any
// path goes into one word and comes back as it was.
std::string Encode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u >= 127 || c == '%') {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False for a field this program did not write.
bool Decode(const std::string& field, std::string& text) {
    text.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        if (i + 2 >= field.size()) return false;
        const int high = HexDigit(field[i + 1]), low = HexDigit(field[i + 2]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// An owner's field: "=" and the encoded text, so that an empty one is a word too.
std::string OwnerField(const std::string& text) { return "=" + Encode(text); }

bool DecodeOwnerField(const std::string& field, std::string& text) {
    return !field.empty() && field[0] == '=' && Decode(field.substr(1), text);
}

std::string LineOf(const MovedLog& m) {
    std::string line = Encode(m.site) + " " + Encode(m.log) + " " + Encode(m.moved) + " " + m.seen.hash + " " +
                       std::to_string(m.seen.size) + " " + Encode(m.when);
    if (m.owner) line += " " + OwnerField(m.owner->profile) + " " + OwnerField(m.owner->database);
    return line;
}

// A line of six fields (written before the record named owners) or of eight.
bool ParseLine(const std::string& line, MovedLog& m) {
    const std::vector<std::string> fields = Split(line, " ");
    if ((fields.size() != 6 && fields.size() != 8) || fields[3].empty()) return false;
    m.seen.hash = fields[3];
    m.owner.reset();
    if (fields.size() == 8) {
        MovedLogOwner owner;
        if (!DecodeOwnerField(fields[6], owner.profile) || !DecodeOwnerField(fields[7], owner.database)) return false;
        m.owner = std::move(owner);
    }
    return Decode(fields[0], m.site) && Decode(fields[1], m.log) && Decode(fields[2], m.moved) &&
           ParseWholeNumber(fields[4], m.seen.size) && Decode(fields[5], m.when) && !m.moved.empty();
}

constexpr const char* kRecordHeader =
    "# The logs Hollowmere moved aside on their way to deletion: site, log, moved file, the record of its bytes "
    "last read (hash, size), when, and the profile and database that moved it\r\n";

// Each line of the record (its text and what it says) in turn, read a line at a time: the record may hold many.
// True without a record; false, errno set, when it is there but cannot be read.
bool ReadRecordLines(const App& app, const std::function<void(const std::string&, const MovedLog&)>& visit) {
    std::error_code ec;
    if (fs::symlink_status(RecordPath(app), ec).type() == fs::file_type::not_found) return true;
    if (!IsRegularFile(RecordPath(app))) {
        errno = EINVAL;
        return false;
    }
    std::ifstream in(RecordPath(app), std::ios::binary);
    if (!in) return false;
    std::string line;
    MovedLog m;
    // Lines end in CR LF as the program writes them, or in LF alone (a record edited by hand).
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#' && ParseLine(line, m)) visit(line, m);
    }
    if (in.bad()) {
        errno = EIO;
        return false;
    }
    return true;
}

// Writes the record anew from the one there: each of its lines as `change` gives it back (none: the line is
// dropped), then the line `tail` gives, if any. On the disk before this returns, so that a power cut never leaves
// it without the lines of the other moved logs; never written over when it cannot be read, so that no line of it
// is lost.
using LineChange = std::function<std::optional<std::string>(const std::string& text, const MovedLog& m)>;
bool RewriteRecord(const App& app, const LineChange& change,
                   const std::function<std::optional<std::string>()>& tail = {}) {
    AtomicFileWriter out(RecordPath(app), FileAccess::OwnerOnly, true);
    std::string pending = kRecordHeader;
    const auto add = [&](const std::string& line) {
        pending += line + "\r\n";
        if (pending.size() < (64u << 10)) return;
        out.Write(pending);
        pending.clear();
    };
    const bool read = ReadRecordLines(app, [&](const std::string& text, const MovedLog& m) {
        if (const std::optional<std::string> kept = change(text, m)) add(*kept);
    });
    if (!read) return false;
    if (tail)
        if (const std::optional<std::string> last = tail()) add(*last);
    out.Write(pending);
    return out.Commit();
}

bool SameFile(const MovedLog& a, const std::string& site, const std::string& moved) {
    return a.site == site && a.moved == moved;
}

// A path in one form: "." and ".." resolved in the text, no final "/" (the root stays "/").
std::string PathForm(const std::string& path) {
    std::string s = fs::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

MovedLogOwner OwnerOf(const App& app) {
    const std::string& database = app.frmMain.Datapath.text;
    return {app.ProfileName(), database.empty() ? database : fs::absolute(database).lexically_normal().string()};
}

std::string FtpLogSite(const FtpSite& site) {
    return "ftp " + site.login + "@" + site.server + ":" + std::to_string(site.port == 0 ? 21 : site.port);
}

bool VisitMovedLogs(const App& app, const std::function<void(const MovedLog&)>& visit) {
    return ReadRecordLines(app, [&](const std::string&, const MovedLog& m) { visit(m); });
}

std::vector<MovedLog> ReadMovedLogs(const App& app) {
    std::vector<MovedLog> logs;
    (void)VisitMovedLogs(app, [&](const MovedLog& m) { logs.push_back(m); });
    return logs;
}

bool NoteMovedLog(const App& app, const MovedLog& log) {
    bool replaced = false;
    return RewriteRecord(
        app,
        [&](const std::string& text, const MovedLog& m) -> std::optional<std::string> {
            if (!SameFile(m, log.site, log.moved)) return text;
            if (replaced) return std::nullopt;   // one line per moved file
            replaced = true;
            return LineOf(log);
        },
        [&]() -> std::optional<std::string> {
            if (replaced) return std::nullopt;
            return LineOf(log);
        });
}

bool ForgetMovedLog(const App& app, const std::string& site, const std::string& moved) {
    return DropMovedLogs(app, [&](const MovedLog& m) { return SameFile(m, site, moved); });
}

bool DropMovedLogs(const App& app, const std::function<bool(const MovedLog&)>& drop) {
    // `drop` is asked once per line; the lines it picks are known by their place in the record.
    std::vector<size_t> dropped;
    size_t at = 0;
    if (!ReadRecordLines(app, [&](const std::string&, const MovedLog& m) {
            if (drop(m)) dropped.push_back(at);
            ++at;
        }))
        return false;
    if (dropped.empty()) return true;
    at = 0;
    size_t next = 0;
    return RewriteRecord(app, [&](const std::string& text, const MovedLog&) -> std::optional<std::string> {
        const bool drops = next < dropped.size() && dropped[next] == at;
        ++at;
        if (!drops) return text;
        ++next;
        return std::nullopt;
    });
}

bool EntryReaches(const std::string& entryFolder, const std::string& pattern, const std::string& logPath) {
    const size_t slash = logPath.rfind('/');
    if (slash == std::string::npos || pattern.empty()) return false;
    const std::string folder = slash == 0 ? "/" : logPath.substr(0, slash);
    return WildcardMatch(pattern, logPath.substr(slash + 1)) && PathForm(entryFolder) == PathForm(folder);
}

std::string UnsoundMovedLog(const MovedLog& m) {
    for (const std::string* path : {&m.log, &m.moved})
        if (path->empty() || (*path)[0] != '/' || PathForm(*path) != *path)
            return *path + " is not an absolute path in its plain form";
    if (FolderOf(m.moved) != FolderOf(m.log)) return "the moved file is not in its log's folder";
    const std::string name = m.moved.substr(m.moved.rfind('/') + 1);
    std::string lead = MovedLogName(m.log.substr(m.log.rfind('/') + 1), 0);
    lead.pop_back();   // the name up to its number
    const std::string number = name.size() > lead.size() ? name.substr(lead.size()) : std::string();
    if (!IsMovedLogName(name) || name.compare(0, lead.size(), lead) != 0 || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return "the moved file does not have the name this program gives a moved log";
    return {};
}

} // namespace hm
