// Text, file and time helpers shared by every subsystem.
#include "base/textutil.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hm {

// Loops because write may take only part of the data, and retries when a signal interrupts it
// before any byte is written; each accepted count is cut off the front of the view.
bool WriteAllBytes(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t w = ::write(fd, data.data(), data.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A zero count on non-empty data would otherwise loop forever, so it becomes a
            // failure; ENOSPC lets the caller report a full disk.
            if (w == 0) errno = ENOSPC;   // a file that takes no byte is full
            return false;
        }
        data.remove_prefix(static_cast<size_t>(w));
    }
    return true;
}

namespace {
// Windows-1252 case pairs outside ASCII: Š/š, Œ/œ, Ž/ž, Ÿ/ÿ, and À..Þ / à..þ except × and ÷.
unsigned char lowerTable[256];
// Both tables start as the identity, so every byte without a case partner maps to itself; 0xD7 and
// 0xF7 are left out of the pairing and stay unchanged.
unsigned char upperTable[256];
bool buildTables() {
    for (int i = 0; i < 256; ++i) lowerTable[i] = upperTable[i] = static_cast<unsigned char>(i);
    // Fills both directions at once: the upper byte's lower form, and the lower byte's upper form.
    auto pair = [](int up, int low) { lowerTable[up] = static_cast<unsigned char>(low); upperTable[low] = static_cast<unsigned char>(up); };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    pair(0x8A, 0x9A); pair(0x8C, 0x9C); pair(0x8E, 0x9E); pair(0x9F, 0xFF);
    for (int c = 0xC0; c <= 0xDE; ++c) if (c != 0xD7) pair(c, c + 32);
    return true;
}
// The tables are filled once, during static initialisation; the functions below read this flag
// only so that it counts as used.
const bool tablesBuilt = buildTables();
}

// The byte is read as unsigned so that bytes above 127 index 128..255 instead of a negative slot.
char LowerChar1252(char c) { (void)tablesBuilt; return static_cast<char>(lowerTable[static_cast<unsigned char>(c)]); }
char UpperChar1252(char c) { (void)tablesBuilt; return static_cast<char>(upperTable[static_cast<unsigned char>(c)]); }

std::string LCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = LowerChar1252(c);
    return r;
}
std::string UCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = UpperChar1252(c);
    return r;
}
bool IEquals(std::string_view a, std::string_view b) {
    // Case mapping keeps every text one byte per character, so texts of different lengths can
    // never be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar1252(a[i]) != LowerChar1252(b[i])) return false;
    return true;
}
std::string LTrim(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return std::string(s.substr(i));
}
std::string RTrim(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}
// Only spaces are removed, never tabs or line ends.
std::string Trim(std::string_view s) { return LTrim(RTrim(s)); }

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view with) {
    // An empty pattern would match at every position and never move forward, so the text comes
    // back unchanged.
    if (find.empty()) return std::string(s);
    std::string r;
    r.reserve(s.size());
    size_t pos = 0;
    for (;;) {
        // Matches are found left to right and never overlap: "aaa" with "aa" replaced by "X" gives
        // "Xa".
        size_t hit = s.find(find, pos);
        if (hit == std::string_view::npos) break;
        r.append(s.substr(pos, hit - pos));
        r.append(with);
        pos = hit + find.size();
    }
    r.append(s.substr(pos));
    return r;
}

namespace {
bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes above 127 count as word bytes, so letters such as é join a word just as ASCII letters
    // do.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}
} // namespace

// pos marks the start of text not yet copied, and from marks where the next search begins. They
// part when a hit is skipped, so a hit that overlaps the skipped one is still found.
std::string MaskSecret(std::string_view s, std::string_view secret, std::string_view mask) {
    if (secret.empty()) return std::string(s);
    // An edge of the secret that is a word byte must not run on into a word byte of the text.
    const bool wordStart = IsWordByte(secret.front()), wordEnd = IsWordByte(secret.back());
    std::string r;
    r.reserve(s.size());
    size_t pos = 0, from = 0;
    for (size_t hit; (hit = s.find(secret, from)) != std::string_view::npos;) {
        const size_t end = hit + secret.size();
        // Whether the text is joined to the secret on a side is checked only when that side of the
        // secret is itself a word byte. A secret that starts with "#" is therefore masked even
        // right after a letter.
        const bool joinedBefore = wordStart && hit > 0 && IsWordByte(s[hit - 1]);
        const bool joinedAfter = wordEnd && end < s.size() && IsWordByte(s[end]);
        if (joinedBefore || joinedAfter) {
            // The search moves on by just one byte. With secret "abc", the text "xabc abc" skips
            // the first hit (joined to "x") and masks the second, giving "xabc ********".
            from = hit + 1;
            continue;
        }
        r.append(s.substr(pos, hit - pos));
        r.append(mask);
        pos = from = end;
    }
    r.append(s.substr(pos));
    return r;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    // Without this, an empty separator would match everywhere.
    if (sep.empty()) { parts.emplace_back(s); return parts; }
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(sep, pos);
        if (hit == std::string_view::npos) break;
        // A separator at either end, or two in a row, yields an empty piece: "a,,b," split on ","
        // gives "a", "", "b", "".
        parts.emplace_back(s.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
    parts.emplace_back(s.substr(pos));
    return parts;
}
// substr clamps to the text's length, so a prefix longer than the text compares unequal.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }
std::string WithSlash(const std::string& folder) { return EndsWith(folder, "/") ? folder : folder + "/"; }
// For example, InStr(3, "abcabc", "bc") searches from index 2, finds the match at 4, and returns
// 5.
size_t InStr(size_t start, std::string_view s, std::string_view find) {
    if (start < 1) start = 1;
    // start may be one past the last character; an empty find then matches there and returns size
    // + 1.
    if (start > s.size() + 1) return 0;
    size_t hit = s.find(find, start - 1);
    return hit == std::string_view::npos ? 0 : hit + 1;
}
std::string Mid(std::string_view s, size_t start1, size_t length) {
    if (start1 < 1) start1 = 1;
    // Returns an empty string past the end, where substr would throw.
    if (start1 > s.size()) return "";
    return std::string(s.substr(start1 - 1, length));
}
std::string Left(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }
std::string Right(std::string_view s, size_t n) { return n >= s.size() ? std::string(s) : std::string(s.substr(s.size() - n)); }

// Digits are gathered into a clean buffer that strtod can read. "  -1 2.5x" gives "-12.5", which
// reads -12.5.
double LeadingNumber(std::string_view s) {
    // Blanks anywhere in the number are skipped, as the platform's reader does.
    std::string digits;
    size_t i = 0;
    auto skip = [&] { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; };
    skip();
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { digits += s[i]; ++i; }
    bool seenDot = false, seenDigit = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        // Blanks inside the mantissa are skipped, including blanks just before an exponent letter
        // ("1 E3" reads 1000). Blanks after the letter or its sign are not skipped.
        if (c == ' ' || c == '\t') continue;
        if (c >= '0' && c <= '9') { digits += c; seenDigit = true; }
        else if (c == '.' && !seenDot) { digits += c; seenDot = true; }
        else break;
    }
    // A sign or a "." alone, with no digit, reads 0.
    if (!seenDigit) return 0.0;
    // An exponent ("E" or "D", optional sign, digits) continues the number only when digits follow.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        // "D" is written as "e" because strtod knows only "e". "1.5D3" reads 1500, while "2D" (no
        // exponent digits) reads 2.
        std::string exp = "e";
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) exp += s[j++];
        size_t expDigits = 0;
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j, ++expDigits) exp += s[j];
        if (expDigits > 0) digits += exp;
    }
    return std::strtod(digits.c_str(), nullptr);
}

bool ParseWholeNumber(std::string_view s, long long& out, bool allowNegative) {
    std::string t = Trim(s);
    // With at most 18 characters the value stays below 10^18, so v * 10 + digit cannot overflow a
    // long long.
    if (t.empty() || t.size() > 18) return false;
    size_t i = 0;
    bool neg = false;
    // Only "-" is accepted as a sign; "+5" is refused, and out is left untouched on any refusal.
    if (t[0] == '-') {
        if (!allowNegative) return false;
        neg = true;
        i = 1;
    }
    // A lone "-" has no digits.
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    out = neg ? -v : v;
    return true;
}

std::string HtmlEscape(std::string_view s) {
    std::string r;
    // The extra 8 bytes are only a first guess; the string grows as needed when entities are
    // added.
    r.reserve(s.size() + 8);
    for (char c : s) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        case '\'': r += "&#39;"; break;
        default: r += c;
        }
    }
    return r;
}

std::string SafeFileStem(std::string_view s) {
    static const std::string_view keep = "-_.@ (){}[]#$!~,=";
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // "+" is not in the keep set, so a literal "+" is written "+2B". Every "+" in the result
        // therefore starts an escape, and no two inputs give the same stem.
        bool ok = std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos;
        // Only the first byte is checked. ".." becomes "+2E.", and "/" is always escaped ("a/b"
        // gives "a+2Fb"), so the stem holds no path separator.
        if (c == '.' && i == 0) ok = false;   // never "." or ".." or a hidden name
        if (ok) r += static_cast<char>(c);
        else { r += '+'; r += hex[c >> 4]; r += hex[c & 15]; }
    }
    // An empty input gives "+", so the stem is never empty.
    if (r.empty()) r = "+";
    return r;
}

std::vector<std::string> SplitListLines(std::string_view content) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '\r') {
            lines.push_back(std::move(cur));
            cur.clear();
            // A CR LF pair ends just one line; a following CR starts a new, empty one, so "a\r\r"
            // gives "a" and "".
            if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // Text after the last CR becomes a line only if it is non-empty, so "a\r" gives one line and
    // empty content gives none.
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

namespace {
// Backtracking match: "?" takes any one byte. At a mismatch, the latest "*" is made to take one
// more byte of the name and matching resumes just after it. Trailing stars match the empty rest.
bool wildMatch(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || LowerChar1252(p[pi]) == LowerChar1252(n[ni]))) { ++pi; ++ni; }
        else if (pi < p.size() && p[pi] == '*') { starP = pi++; starN = ni; }
        else if (starP != std::string_view::npos) { pi = starP + 1; ni = ++starN; }
        else return false;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Handled first so that names without a dot are matched as well.
    if (pattern == "*.*" || pattern == "*") return true;
    if (wildMatch(pattern, name)) return true;
    // As on Windows, "x*.*" also matches names without an extension ("x*." too).
    if (EndsWith(pattern, ".*") && name.find('.') == std::string_view::npos)
        return wildMatch(pattern.substr(0, pattern.size() - 2), name);
    if (EndsWith(pattern, ".") && name.find('.') == std::string_view::npos)
        return wildMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure as false rather than throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool ReadFileBytes(const std::filesystem::path& p, std::string& out) {
    std::error_code ec;
    // Checked first because opening a folder with an ifstream can succeed on Linux.
    if (!std::filesystem::is_regular_file(p, ec)) return false;   // a folder opens on Linux but is no file
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    // The buffer is sized from the end position, then filled from the start with a single read.
    f.seekg(0, std::ios::end);
    auto size = f.tellg();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    f.seekg(0);
    f.read(out.data(), size);
    return static_cast<bool>(f) || f.eof();
}

bool WriteFileAtomic(const std::filesystem::path& p, std::string_view data, FileAccess access) {
    // If Commit fails, the writer's destructor removes its temporary file.
    AtomicFileWriter file(p, access);
    file.Write(data);
    return file.Commit();
}

bool WriteFileDurable(const std::filesystem::path& p, std::string_view data, FileAccess access) {
    return WriteFilesDurable({{p, data}}, access);
}

bool WriteFilesDurable(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files,
                       FileAccess access) {
    std::vector<std::unique_ptr<AtomicFileWriter>> writers;
    for (const auto& [path, data] : files) {
        // Every writer is durable but leaves the folder flush undone, so each folder is flushed
        // once at the end rather than after each rename.
        writers.push_back(std::make_unique<AtomicFileWriter>(path, access, true, false));
        writers.back()->Write(data);
        // Writeback of every file starts before any file is waited on, so the later fdatasync
        // calls find most bytes already written.
        writers.back()->StartFlush();
    }
    std::vector<std::filesystem::path> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!writers[i]->Commit()) {
            // errno is saved because the writers' destructors close and remove files, which can
            // change it.
            const int error = errno;
            writers.clear();   // the temporary files of the rest are removed
            errno = error;
            return false;
        }
        // A folder is added once, however many files it holds.
        if (std::find(folders.begin(), folders.end(), files[i].first.parent_path()) == folders.end())
            folders.push_back(files[i].first.parent_path());
    }
    for (const std::filesystem::path& folder : folders)
        if (!FlushFolderOf(folder / ".")) return false;
    return true;
}

AtomicFileWriter::~AtomicFileWriter() { Drop(); }

void AtomicFileWriter::Drop() {
    // Used by the destructor and by Fail, so an uncommitted temporary file never outlives the
    // writer.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    std::error_code ec;
    if (!tmp_.empty()) std::filesystem::remove(tmp_, ec);
    tmp_.clear();
}

void AtomicFileWriter::Write(std::string_view data) {
    if (failed_) return;
    // The temporary file is opened lazily, on the first piece.
    if (fd_ < 0) {
        tmp_ = path_;
        tmp_ += kUnfinishedWriteSuffix;
        if (access_ == FileAccess::Shared) {
            // O_TRUNC reuses a leftover temporary file; its old mode does not matter here, since
            // Shared leaves permissions to the umask anyway.
            fd_ = open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        } else {
            // A file left by an earlier attempt keeps its permissions when truncated: start from a new one.
            std::error_code ec;
            std::filesystem::remove(tmp_, ec);
            // O_EXCL guarantees the file is newly created with the requested mode, 0600 or 0644
            // before the umask.
            fd_ = open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       access_ == FileAccess::OwnerOnly ? 0600 : 0644);
        }
        if (fd_ < 0) {
            // Cleared so that Drop removes nothing this writer did not open.
            tmp_.clear();
            Fail(errno);
            return;
        }
    }
    if (!WriteAllBytes(fd_, data)) Fail(errno);
}

void AtomicFileWriter::StartFlush() {
    // Before the first Write there is no file yet, so this does nothing.
    if (fd_ >= 0) StartWriteback(fd_);
}

bool AtomicFileWriter::Fail(int error) {
    failed_ = true;
    error_ = error;
    // Drop runs before errno is set, because its close and remove calls can change errno.
    Drop();
    errno = error_;
    return false;
}

bool FlushFolderOf(const std::filesystem::path& p) {
    const std::filesystem::path parent = p.parent_path();
    // A bare file name has an empty parent, meaning the current folder.
    const int folder = open(parent.empty() ? "." : parent.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (folder < 0) return false;
    // The error is captured before close so that close cannot overwrite it.
    const int error = fsync(folder) == 0 ? 0 : errno;
    close(folder);
    errno = error;
    return error == 0;
}

bool AtomicFileWriter::Commit() {
    // Creates the temporary file even when nothing was written, so committing with no pieces
    // produces an empty file.
    if (!failed_ && fd_ < 0) Write({});   // an empty file is still a file
    if (failed_) {
        errno = error_;
        return false;
    }
    const int fd = fd_;
    // The descriptor is taken out of the object first, so a later Drop never closes it a second
    // time.
    fd_ = -1;
    if (!durable_) StartWriteback(fd);
    else if (fdatasync(fd) != 0) {
        const int error = errno;
        close(fd);
        // tmp_ is still set, so Fail's Drop removes the temporary file.
        return Fail(error);
    }
    if (close(fd) != 0) return Fail(errno);
    std::error_code ec;
    std::filesystem::rename(tmp_, path_, ec);
    if (ec) return Fail(ec.value());
    // Cleared so the destructor does not try to remove the path again.
    tmp_.clear();
    // The rename has already happened when the folder flush fails. The name then holds the new
    // file, yet Commit returns false.
    return !durable_ || !flushFolder_ || FlushFolderOf(path_);
}

namespace {

// Copies `size` bytes of one open file into another by reads and writes (fewer when the source ends first, which
// `exact` makes an error: ENODATA); 0, or the system's error number.
int CopyByReads(int in, int out, off_t size, bool exact) {
    // A 1 MiB buffer is filled by one read at a time and written out whole before the next read.
    std::string buffer(1 << 20, '\0');
    for (off_t copied = 0; copied < size;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(size - copied, static_cast<off_t>(buffer.size())));
        const ssize_t got = read(in, buffer.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        // The source ended early. This counts as a failure only when an exact count was asked for.
        if (got == 0) return exact ? ENODATA : 0;
        if (!WriteAllBytes(out, std::string_view(buffer.data(), static_cast<size_t>(got)))) return errno;
        copied += got;
    }
    return 0;
}

// Copies `size` bytes of one open file into another (fewer when the source ends first, which `exact` makes an
// error: ENODATA); 0, or the system's error number. The kernel moves the bytes where it can.
int CopyBytes(int in, int out, off_t size, bool exact) {
    off_t offset = 0;
    while (offset < size) {
        // sendfile advances offset itself. Because an offset pointer is passed, the source's own
        // file position stays at 0.
        const ssize_t n = sendfile(out, in, &offset, static_cast<size_t>(size - offset));
        if (n < 0 && errno == EINTR) continue;
        // The fallback is taken only before any byte is sent, so reads start at the source's
        // position 0 and the target is still empty.
        if (n < 0 && offset == 0 && (errno == EINVAL || errno == ENOSYS)) return CopyByReads(in, out, size, exact);
        if (n < 0) return errno;
        if (n == 0) return exact ? ENODATA : 0;
    }
    return 0;
}

} // namespace

bool CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to, bool overwrite,
                   std::error_code& ec, long long bytes) {
    ec.clear();
    // O_NONBLOCK keeps the open from blocking on a named pipe; the S_ISREG test below then refuses
    // it with EINVAL.
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);   // a pipe is refused, not waited on
    if (in < 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    int error = 0;
    struct stat st {}, target {};
    if (fstat(in, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (stat(to.c_str(), &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino)
        error = EEXIST;   // a file is never copied over itself
    // Only the permission bits are copied.
    const mode_t mode = st.st_mode & 07777;
    // O_EXCL makes a name already taken fail with EEXIST, leaving that file untouched.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int out = error ? -1 : open(to.c_str(), flags, mode);
    if (!error && out < 0) error = errno;
    // open applies the mode only when it creates a file, so an existing target gets its
    // permissions here.
    if (!error && overwrite && fchmod(out, mode) != 0) error = errno;
    // With no count given, the size captured by fstat is copied, not exactly. A file that shrinks
    // meanwhile ends the copy early without error, and bytes added later are not copied.
    if (!error) error = bytes < 0 ? CopyBytes(in, out, st.st_size, false) : CopyBytes(in, out, bytes, true);
    // A close failure is reported only when nothing failed before it.
    if (out >= 0 && close(out) != 0 && !error) error = errno;
    close(in);
    // out is at least 0 only when this call opened the target. Without overwrite, that open used
    // O_EXCL and so created the file itself.
    if (error && out >= 0 && !overwrite) (void)unlink(to.c_str());   // the new file is this copy's own
    if (error) ec.assign(error, std::generic_category());
    return error == 0;
}

// A range of 0, 0 covers the whole file; the result is ignored, because this only starts
// writeback.
void StartWriteback(int fd) { (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

void StartWriteback(const std::filesystem::path& p) {
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is skipped without error.
    if (fd < 0) return;
    StartWriteback(fd);
    close(fd);
}

bool AppendFileBytes(const std::filesystem::path& p, std::string_view data) {
    // Append mode creates the file if it does not exist.
    std::ofstream f(p, std::ios::binary | std::ios::app);
    if (!f) return false;
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

long long ReadAt(int fd, void* to, size_t n, uint64_t offset) {
    char* p = static_cast<char*>(to);
    size_t got = 0;
    while (got < n) {
        // pread does not move the descriptor's file position, so other readers of the same
        // descriptor are not disturbed.
        const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // pread returns 0 only at end of file; the short count returned then tells the caller
        // where the file ended.
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long long>(got);
}

bool WriteAt(int fd, const void* from, size_t n, uint64_t offset) {
    const char* p = static_cast<const char*>(from);
    size_t put = 0;
    while (put < n) {
        const ssize_t r = ::pwrite(fd, p + put, n - put, static_cast<off_t>(offset + put));
        if (r < 0 && errno == EINTR) continue;
        // A zero count is taken as failure, since retrying would loop forever.
        if (r <= 0) return false;
        put += static_cast<size_t>(r);
    }
    return true;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string r;
    // Every line, the last included, gets CR LF, so SplitListLines of the result gives the same
    // lines back when no line contains a CR.
    for (const auto& l : lines) { r += l; r += "\r\n"; }
    return r;
}

std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ec;
    std::filesystem::path exact = folder / std::string(name);
    // The exact name is tried first, which saves a folder scan in the common case.
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    // The scan stops quietly at the first iteration error. If several names differ only in case,
    // which one is found depends on the folder's listing order.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (IEquals(it->path().filename().string(), name) && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string r(folder);
    // An empty folder gives the name alone, not "/name".
    if (!r.empty() && r.back() != '/') r += '/';
    r += name;
    return r;
}

DateTime ToLocal(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // tm counts years from 1900 and months from 0; DateTime holds them as shown to the user.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::chrono::system_clock::time_point FromLocal(const DateTime& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900; tm.tm_mon = d.month - 1; tm.tm_mday = d.day;
    // tm_isdst -1 lets mktime decide whether daylight saving applies. mktime also normalises
    // out-of-range fields, so month 13 becomes January of the next year.
    tm.tm_hour = d.hour; tm.tm_min = d.minute; tm.tm_sec = d.second; tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

namespace {
// Pads to the given width but never cuts, so two(5) gives "05" and four(12345) gives "12345".
std::string two(int v) { char b[8]; std::snprintf(b, sizeof b, "%02d", v); return b; }
std::string four(int v) { char b[8]; std::snprintf(b, sizeof b, "%04d", v); return b; }
}
std::string ShortDateText(const DateTime& d) { return two(d.day) + "/" + two(d.month) + "/" + four(d.year); }
std::string LongTimeText(const DateTime& d) { return two(d.hour) + ":" + two(d.minute) + ":" + two(d.second); }
std::string GeneralDateText(const DateTime& d) { return ShortDateText(d) + " " + LongTimeText(d); }
std::string IsoDateText(const DateTime& d) {
    return four(d.year) + "-" + two(d.month) + "-" + two(d.day) + " " + LongTimeText(d);
}
bool ParseIsoDate(std::string_view s, DateTime& out) {
    DateTime d;
    std::string t(s);
    // sscanf reports how many leading fields it read; text after the last one it read is ignored.
    int n = std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second);
    if (n < 3) return false;
    // A date with a partial time, 3 to 5 fields, reads as midnight. out is changed only on
    // success.
    if (n < 6) d.hour = d.minute = d.second = 0;
    out = d;
    return true;
}

} // namespace hm
