// Text, file and time helpers shared by every subsystem. Text is single-byte Windows-1252 held in std::string,
// one byte per character, so lengths and positions are those the program counts.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hm {

// ---- text ----
// A map keyed by text that is searched with a std::string_view, without making a string of it.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

char LowerChar1252(char c);
char UpperChar1252(char c);
std::string LCase(std::string_view s);             // fixed Windows-1252 table, whatever the locale
std::string UCase(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);  // equal without regard to case (Windows-1252)
std::string Trim(std::string_view s);              // blanks (spaces) at both ends, as the program trims
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view with);
std::vector<std::string> Split(std::string_view s, std::string_view sep);  // "" gives one empty piece
// The text with every occurrence of a secret (a password) that stands as a word of its own replaced by the mask,
// whatever the secret's length; an occurrence inside a longer word (letters, digits, "_", bytes above 127) is
// another word that merely holds its letters and stays. An empty secret masks nothing.
inline constexpr std::string_view kSecretMask = "********";
std::string MaskSecret(std::string_view s, std::string_view secret, std::string_view mask = kSecretMask);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
// A folder with its final "/" (added when it lacks one).
std::string WithSlash(const std::string& folder);
// 1-based position of find in s at or after start (1-based), 0 when absent; exact comparison.
size_t InStr(size_t start, std::string_view s, std::string_view find);
std::string Mid(std::string_view s, size_t start1, size_t length = std::string::npos);  // 1-based
std::string Left(std::string_view s, size_t n);
std::string Right(std::string_view s, size_t n);

// The number at the start of a text: blanks ignored, "." the decimal point, stops at the first character that
// cannot continue it; a text that does not begin with a number reads 0.
double LeadingNumber(std::string_view s);
// A whole number typed into a box: optional blanks around digits (and a leading "-" when allowed);
// false for anything else, so such text never reaches SQL.
bool ParseWholeNumber(std::string_view s, long long& out, bool allowNegative = false);

// Every text that comes from a log or a peer goes into a page through this: & < > " ' as entities.
std::string HtmlEscape(std::string_view s);
// A file name stem from log or user text: letters, digits and "-_.@ (){}[]#$!~,=" are kept (a leading "." is
// not), every other byte is written "+" and two upper-case hex digits. The result never names a folder.
std::string SafeFileStem(std::string_view s);

// ---- list files ----
// Lines of a list file: a line ends at CR LF or at a lone CR; a lone LF stays inside its line.
std::vector<std::string> SplitListLines(std::string_view content);
// Windows wildcard match ("*", "?"), without regard to case; "*.*" matches every name, also names without ".".
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ---- files ----
// Whether path names an existing regular file (never a folder); false for an empty path or any error.
bool IsRegularFile(const std::string& path);
bool ReadFileBytes(const std::filesystem::path& p, std::string& out);
// The suffix of the temporary file a write goes into before its rename; a file named so in a folder is an
// unfinished write (a killed run leaves it behind), never a finished file.
inline constexpr std::string_view kUnfinishedWriteSuffix = ".tmp~";
// Who may read and write a file the program writes, from its creation before its first byte (the umask applies
// on top): Shared 0666, where the user's umask decides (pages, list files); User 0644 at most, readable by all and
// writable by its owner only (the user's own settings: page header and footer, language files); OwnerOnly 0600
// (profiles: they hold passwords).
// Writes every byte to an open file, going on after a partial write or an interruption; false with errno set when
// the system refuses them (ENOSPC for a file that takes no byte).
bool WriteAllBytes(int fd, std::string_view data);

enum class FileAccess { Shared, User, OwnerOnly };
// Writes a whole file through a temporary file and a rename, so a crash never leaves half a file. On a failure
// errno says why.
bool WriteFileAtomic(const std::filesystem::path& p, std::string_view data, FileAccess access = FileAccess::Shared);
// The same, on the disk when it returns true: the temporary file's bytes are flushed before the rename (a power cut
// right after it never leaves the name empty or short), the folder's entry after it. For the records that alone
// say where the user's data is.
bool WriteFileDurable(const std::filesystem::path& p, std::string_view data, FileAccess access = FileAccess::Shared);
// Several files written so in one step that waits for the disk less: the disk is started on every file's bytes
// before the first is flushed, each is flushed and renamed in the order given (a record after the files it names),
// and each folder's entries are flushed once, after the last rename. False, errno set, at the first that cannot be
// written (those before it are in place, whole).
bool WriteFilesDurable(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files,
                       FileAccess access = FileAccess::Shared);
// Flushes the entries of the folder that holds p (a new or renamed name) to the disk; false, errno set, when it
// could not.
bool FlushFolderOf(const std::filesystem::path& p);
// A file written in pieces with the same safety (WriteFileAtomic is one piece of it): the pieces go into a
// temporary file (the name and ".tmp~"), Commit renames it over the name; a file never committed is removed when
// the writer goes, so the name never holds half a file. A failure is kept: later pieces are dropped and Commit is
// false, with errno saying why.
class AtomicFileWriter {
public:
    // durable: Commit flushes the file before the rename and the folder after it (WriteFileDurable); flushFolder
    // false leaves the folder to the caller (one flush for several files: WriteFilesDurable).
    explicit AtomicFileWriter(std::filesystem::path p, FileAccess access = FileAccess::Shared, bool durable = false,
                              bool flushFolder = true)
        : path_(std::move(p)), access_(access), durable_(durable), flushFolder_(flushFolder) {}
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    // Appends a piece (the temporary file is created with the first one).
    void Write(std::string_view data);
    // Starts the disk on the pieces written so far (StartWriteback): a durable Commit then waits less.
    void StartFlush();
    // Closes the temporary file and renames it over the name; false (and the temporary file removed) on failure.
    bool Commit();

private:
    void Drop();
    bool Fail(int error);
    std::filesystem::path path_, tmp_;
    FileAccess access_ = FileAccess::Shared;
    bool durable_ = false, flushFolder_ = true;
    int error_ = 0;
    int fd_ = -1;
    bool failed_ = false;
};
bool AppendFileBytes(const std::filesystem::path& p, std::string_view data);
// Copies a file's bytes and permissions into a new file (overwrite: or over an existing one): false with the
// system's reason in ec, so a full disk reads "No space left on device" (where a copy cut short would read as an
// input/output error). The bytes are those the file held when the copy began, or with `bytes` the first that
// many: a file shorter than that fails with std::errc::no_message_available. Into a new file, a failed copy
// removes the file it made and nothing else (a name taken already fails with std::errc::file_exists and stays as
// it was); over an existing one, what a failed copy wrote stays for the caller to remove.
bool CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to, bool overwrite,
                   std::error_code& ec, long long bytes = -1);
// Starts the disk on what was written to an open file (or to the file at a path), while the program goes on: a
// later flush of many files (publishing's) then finds most of it written. Only a start, so nothing waits here; a
// refusal changes nothing.
void StartWriteback(int fd);
void StartWriteback(const std::filesystem::path& p);
// Reads up to n bytes of an open file at `offset` (fewer only at its end); -1 on an error (errno says which).
long long ReadAt(int fd, void* to, size_t n, uint64_t offset);
// Writes n bytes into an open file at `offset`; false on an error (errno says which).
bool WriteAt(int fd, const void* from, size_t n, uint64_t offset);
// Joins lines, each followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);
// Finds a file in a folder without regard to case; returns the real path or an empty path.
std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, std::string_view name);
// Native path from a folder and a name ("/" between them unless the folder already ends with one).
std::string JoinPath(std::string_view folder, std::string_view name);

// ---- time ----
// Broken-down local time, as the program shows it.
struct DateTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
DateTime ToLocal(std::chrono::system_clock::time_point t);
std::chrono::system_clock::time_point FromLocal(const DateTime& d);
std::string ShortDateText(const DateTime& d);    // dd/mm/yyyy
std::string LongTimeText(const DateTime& d);     // HH:MM:SS
std::string GeneralDateText(const DateTime& d);  // dd/mm/yyyy HH:MM:SS
std::string IsoDateText(const DateTime& d);      // YYYY-MM-DD HH:MM:SS (database form)
bool ParseIsoDate(std::string_view s, DateTime& out);

} // namespace hm
