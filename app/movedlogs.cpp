// The record of the logs moved aside and not yet deleted.
#include "app/movedlogs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/core.h"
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

std::string LineOf(const MovedLog& m) {
    return Encode(m.site) + " " + Encode(m.log) + " " + Encode(m.moved) + " " + m.seen.hash + " " +
           std::to_string(m.seen.size) + " " + Encode(m.when);
}

bool ParseLine(const std::string& line, MovedLog& m) {
    const std::vector<std::string> fields = Split(line, " ");
    if (fields.size() != 6 || fields[3].empty()) return false;
    m.seen.hash = fields[3];
    return Decode(fields[0], m.site) && Decode(fields[1], m.log) && Decode(fields[2], m.moved) &&
           ParseWholeNumber(fields[4], m.seen.size) && Decode(fields[5], m.when) && !m.moved.empty();
}

// The lines of the record (none without one); false, errno set, when it is there but cannot be read (it is then
// never written over, so that no line of it is lost).
bool ReadRecord(const App& app, std::vector<MovedLog>& logs) {
    logs.clear();
    std::string text;
    std::error_code ec;
    if (fs::symlink_status(RecordPath(app), ec).type() == fs::file_type::not_found) return true;
    if (!IsRegularFile(RecordPath(app))) {
        errno = EINVAL;
        return false;
    }
    if (!ReadFileBytes(RecordPath(app), text)) return false;
    for (const std::string& line : SplitListLines(text)) {
        MovedLog m;
        if (!line.empty() && line[0] != '#' && ParseLine(line, m)) logs.push_back(std::move(m));
    }
    return true;
}

// Writes the record whole, on the disk before this returns: a power cut never leaves it without the lines of the
// other moved logs.
bool WriteMovedLogs(const App& app, const std::vector<MovedLog>& logs) {
    std::string text = "# The logs Hollowmere moved aside on their way to deletion: site, log, moved file, the record "
                       "of its bytes last read (hash, size), when\r\n";
    for (const MovedLog& m : logs) text += LineOf(m) + "\r\n";
    return WriteFileDurable(RecordPath(app), text, FileAccess::OwnerOnly);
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

} // namespace

std::string FtpLogSite(const FtpSite& site) {
    return "ftp " + site.login + "@" + site.server + ":" + std::to_string(site.port == 0 ? 21 : site.port);
}

std::vector<MovedLog> ReadMovedLogs(const App& app) {
    std::vector<MovedLog> logs;
    (void)ReadRecord(app, logs);
    return logs;
}

bool NoteMovedLog(const App& app, const MovedLog& log) {
    std::vector<MovedLog> logs;
    if (!ReadRecord(app, logs)) return false;
    const auto at = std::find_if(logs.begin(), logs.end(),
                                 [&](const MovedLog& m) { return SameFile(m, log.site, log.moved); });
    if (at == logs.end()) logs.push_back(log);
    else *at = log;
    return WriteMovedLogs(app, logs);
}

bool ForgetMovedLog(const App& app, const std::string& site, const std::string& moved) {
    std::vector<MovedLog> logs;
    if (!ReadRecord(app, logs)) return false;
    const size_t before = logs.size();
    std::erase_if(logs, [&](const MovedLog& m) { return SameFile(m, site, moved); });
    return logs.size() == before || WriteMovedLogs(app, logs);
}

bool EntryReaches(const std::string& entryFolder, const std::string& pattern, const std::string& logPath) {
    const size_t slash = logPath.rfind('/');
    if (slash == std::string::npos || pattern.empty()) return false;
    const std::string folder = slash == 0 ? "/" : logPath.substr(0, slash);
    return WildcardMatch(pattern, logPath.substr(slash + 1)) && PathForm(entryFolder) == PathForm(folder);
}

} // namespace hm
