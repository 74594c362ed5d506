// INI files (profiles, language files) read and written with the rules of the Windows profile functions.
#include "base/ini.h"

#include <filesystem>
#include <system_error>

#include "base/textutil.h"

namespace hm {

namespace {

// Only space and tab count as blanks, so CR, LF and other whitespace survive TrimBlanks.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Keeps at most bufferSize - 1 characters, as a C buffer of that size with room for its terminator
// would: bufferSize 5 turns "abcdefg" into "abcd", and 0 gives "".
std::string CutTo(std::string s, size_t bufferSize) {
    size_t max = bufferSize == 0 ? 0 : bufferSize - 1;
    if (s.size() > max) s.resize(max);
    return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The section name of a "[name]" line, or false for any other line.
bool SectionName(std::string_view line, std::string& name) {
    // Trims blanks, needs a leading '[' and uses the last ']', ignoring anything after it: "[ Main
    // ] ; x" gives "Main". "[]" is a section line with an empty name, while "[a" with no ']' is
    // not a section line.
    std::string t = TrimBlanks(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.rfind(']');
    if (close == std::string::npos) return false;
    name = TrimBlanks(std::string_view(t).substr(1, close - 1));
    return true;
}

// Rejecting ']' and line breaks means the "[name]" header that Set writes parses back to the same
// name.
bool ValidSectionName(const std::string& name) {
    return !name.empty() && !HasLineBreak(name) && name.find(']') == std::string::npos;
}

// A key may hold no '=' and may not start with '[' or ';', or its written line would split at the
// wrong '=' or read back as a section or a comment.
bool ValidKeyName(const std::string& key) {
    return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string::npos && key[0] != '[' &&
           key[0] != ';';
}

} // namespace

// Each CR LF, lone CR and lone LF becomes one space, so the value stays on its line: "a\r\nb\nc"
// gives "a b c".
std::string IniSafeValue(const std::string& value) {
    if (!HasLineBreak(value)) return value;
    std::string r;
    r.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r') {
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
            r += ' ';
        } else if (c == '\n') {
            r += ' ';
        } else {
            r += c;
        }
    }
    return r;
}

void IniFile::Section::Index() {
    keys.clear();
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].keyLower.empty()) keys.emplace(lines[i].keyLower, i);  // the first key of a name wins
}

// Section 0 has no header and holds the lines before the first section line. Every line keeps its
// text as read, so Text writes comments, blank lines and spacing back unchanged.
void IniFile::Parse(const std::string& content) {
    sections_.assign(1, Section{});
    index_.clear();
    // A text editor that saves as UTF-8 may put a byte-order mark before the first line: it belongs to no line.
    utf8Mark_ = StartsWith(content, kUtf8ByteOrderMark);
    size_t pos = utf8Mark_ ? kUtf8ByteOrderMark.size() : 0;
    const size_t n = content.size();
    while (pos < n) {
        size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = n;
        std::string_view line(content.data() + pos, end - pos);
        pos = end;
        // A line ending at the very end of the content adds no empty last line.
        if (pos < n && content[pos] == '\r') ++pos;  // CR LF, lone CR or lone LF
        if (pos < n && content[pos] == '\n') ++pos;

        std::string name;
        if (SectionName(line, name)) {
            sections_.push_back(Section{std::string(line), {}, {}});
            index_.emplace(LCase(name), sections_.size() - 1);  // the first section of a name wins
            continue;
        }
        Line l{std::string(line), {}, 0};
        std::string t = TrimBlanks(line);
        // eq is found in the untrimmed text, so valueStart indexes l.text directly; a line such as
        // "=x" keeps no key.
        size_t eq = l.text.find('=');
        if (!t.empty() && t[0] != ';' && eq != std::string::npos) {
            std::string key = TrimBlanks(std::string_view(l.text).substr(0, eq));
            if (!key.empty()) {
                l.keyLower = LCase(key);
                l.valueStart = eq + 1;
            }
        }
        sections_.back().lines.push_back(std::move(l));
    }
    for (auto& s : sections_) s.Index();
}

// A file that cannot be read is parsed as empty content, so Get then returns its defaults; false
// reports the failed read.
bool IniFile::Load(const std::string& file) {
    std::string content;
    bool ok = ReadFileBytes(file, content);
    Parse(ok ? content : std::string());
    return ok;
}

// Names are matched trimmed and without case; of several sections or keys sharing a name, only the
// first is found.
const IniFile::Line* IniFile::Find(const std::string& section, const std::string& key) const {
    auto s = index_.find(LCase(TrimBlanks(section)));
    if (s == index_.end()) return nullptr;
    const Section& sec = sections_[s->second];
    auto k = sec.keys.find(LCase(TrimBlanks(key)));
    return k == sec.keys.end() ? nullptr : &sec.lines[k->second];
}

// The value is trimmed, and so is the default: "  Name =  Bob  " read for key "name" gives "Bob".
std::string IniFile::Get(const std::string& section, const std::string& key, const std::string& defaultValue,
                         size_t bufferSize) const {
    const Line* l = Find(section, key);
    if (!l) return CutTo(TrimBlanks(defaultValue), bufferSize);
    return CutTo(TrimBlanks(std::string_view(l->text).substr(l->valueStart)), bufferSize);
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
    return Find(section, key) != nullptr;
}

bool IniFile::HasSection(const std::string& section) const {
    return index_.count(LCase(TrimBlanks(section))) != 0;
}

bool IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string secName = TrimBlanks(section), keyName = TrimBlanks(key);
    if (!ValidSectionName(secName) || !ValidKeyName(keyName)) return false;
    // Keeps slot 0 as the header-less section, so new sections go after it even when nothing was
    // parsed.
    if (sections_.empty()) sections_.emplace_back();
    std::string safe = IniSafeValue(value);

    std::string secLower = LCase(secName);
    auto s = index_.find(secLower);
    if (s == index_.end()) {
        sections_.push_back(Section{"[" + secName + "]", {}, {}});
        s = index_.emplace(secLower, sections_.size() - 1).first;
    }
    Section& sec = sections_[s->second];
    std::string keyLower = LCase(keyName);
    auto k = sec.keys.find(keyLower);
    if (k != sec.keys.end()) {
        Line& l = sec.lines[k->second];
        // The key keeps its stored spelling but loses surrounding blanks: "  Port = 21" set to
        // "22" becomes "Port=22", with valueStart 5.
        std::string stored = TrimBlanks(std::string_view(l.text).substr(0, l.valueStart - 1));
        l.text = stored + "=" + safe;
        l.valueStart = stored.size() + 1;
        return true;
    }
    // A new key goes after the last non-blank line of its section, so blank lines before the next section stay.
    size_t at = sec.lines.size();
    while (at > 0 && TrimBlanks(sec.lines[at - 1].text).empty()) --at;
    sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(at),
                     Line{keyName + "=" + safe, keyLower, keyName.size() + 1});
    // An appended line only adds its own index entry; an insert before blank lines shifts the
    // positions of those lines, so the index is rebuilt.
    if (at + 1 == sec.lines.size()) sec.keys.emplace(keyLower, at);
    else sec.Index();
    return true;
}

// The byte-order mark is written back only when the loaded file had one; every line ends in CR LF,
// and section 0 writes no header.
std::string IniFile::Text() const {
    std::string r(utf8Mark_ ? kUtf8ByteOrderMark : std::string_view());
    for (const auto& s : sections_) {
        if (!s.header.empty()) { r += s.header; r += "\r\n"; }
        for (const auto& l : s.lines) { r += l.text; r += "\r\n"; }
    }
    return r;
}

// With OwnerOnly the file ends up readable and writable by its owner only. Otherwise an existing
// file keeps its permissions, cut down to owner read-write plus group and others read. Permission
// errors go to ec and leave the result true.
bool IniFile::Save(const std::string& file, IniFileMode mode) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool ownerOnly = mode == IniFileMode::OwnerOnly;
    fs::perms keep = fs::perms::unknown;
    if (!ownerOnly && fs::exists(file, ec)) keep = fs::status(file, ec).permissions();
    if (!WriteFileAtomic(file, Text(), ownerOnly ? FileAccess::OwnerOnly : FileAccess::User)) return false;
    if (ownerOnly) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    } else if (keep != fs::perms::unknown) {
        constexpr fs::perms kUserFileMost =
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
        fs::permissions(file, keep & kUserFileMost, fs::perm_options::replace, ec);
    }
    return true;
}

// Loads the file anew on each call; a missing file gives the trimmed, cut default.
std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue, size_t bufferSize) {
    IniFile ini;
    ini.Load(file);
    return ini.Get(section, key, defaultValue, bufferSize);
}

// Invalid names return false without writing; a file that could not be read is written holding
// only this section and key.
bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    IniFile ini;
    ini.Load(file);
    if (!ini.Set(section, key, value)) return false;
    return ini.Save(file);
}

} // namespace hm
