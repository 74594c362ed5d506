// INI files (profiles, language files) read and written with the rules of the Windows profile functions:
// - a line "[name]" opens a section; a line "key=value" gives a key its value; section and key names match without
//   regard to case (Windows-1252), the first section and the first key of a name win;
// - lines may end in CR LF, a lone LF or a lone CR; the file is always written back with CR LF; a UTF-8
//   byte-order mark at the start of the file belongs to no line (it is written back where it was);
// - a read gives the value with the blanks (spaces, tabs) around it removed, cut to bufferSize - 1 characters;
//   a missing file, section or key gives the default, itself trimmed and cut the same way;
// - a write keeps every other line (comments, blank lines, unknown keys) as it stands, replaces the value of an
//   existing key in place, adds a new key after the last non-blank line of its section and a new section at the
//   end of the file; the whole file is written through a temporary file and a rename.
// A value never carries a line break into the file: each CR LF, lone CR or lone LF of a value is written as one
// blank (see IniSafeValue). A key or section name that could not be read back as itself (empty, or holding a line
// break, or "=" / a leading "[" or ";" in a key, or "]" in a section) is refused: the write returns false.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hm {

inline constexpr size_t kProfileBuffer = 800;    // profile files: values up to 799 characters
inline constexpr size_t kLanguageBuffer = 1000;  // language files: values up to 999 characters

// How a write leaves the file's permissions: a user's file, readable by all and writable by its owner only (a
// file it replaces keeps its mode within that: 0644 at most), or readable and writable by its owner only
// (profiles: they hold scrambled passwords).
enum class IniFileMode { UserFile, OwnerOnly };

// The form in which a value is written: every line break (CR LF, lone CR, lone LF) becomes one blank.
std::string IniSafeValue(const std::string& value);

class IniFile {
public:
    // Reads a file; false (and an empty file) when it cannot be read.
    bool Load(const std::string& file);
    // Parses text already in memory.
    void Parse(const std::string& content);

    std::string Get(const std::string& section, const std::string& key, const std::string& defaultValue,
                    size_t bufferSize) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    bool HasSection(const std::string& section) const;
    // Sets a key (in place, or appended as above). False when the section or key name is refused.
    bool Set(const std::string& section, const std::string& key, const std::string& value);

    // The whole file, each line followed by CR LF.
    std::string Text() const;
    bool Save(const std::string& file) const { return Save(file, IniFileMode::UserFile); }
    bool Save(const std::string& file, IniFileMode mode) const;

private:
    struct Line {
        std::string text;      // the line as it stands (a key line is rewritten as "key=value" when set)
        std::string keyLower;  // lower-case key name; empty for a line that holds no key
        size_t valueStart = 0; // offset of the first byte after "=" in text
    };
    struct Section {
        std::string header;    // the "[name]" line as it stands; empty for the lines before the first section
        std::vector<Line> lines;
        std::unordered_map<std::string, size_t> keys;  // lower-case key -> first line holding it
        void Index();
    };
    const Line* Find(const std::string& section, const std::string& key) const;

    static constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
    bool utf8Mark_ = false;                           // the file began with the mark
    std::vector<Section> sections_;                   // [0] holds the lines before the first section
    std::unordered_map<std::string, size_t> index_;  // lower-case section name -> first section of that name
};

// One key at a time, as the Windows profile functions do (each call reads, and each write rewrites, the file).
std::string IniReadString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue, size_t bufferSize);
bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);

} // namespace hm
