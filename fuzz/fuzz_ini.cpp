// The INI reader and writer (profiles, language files) over a file of any bytes.
//
// The input is the file, optionally followed by a NUL and the section, key and value of one write, each after a
// NUL. Checks: reading the written form back gives the same file; a write is refused exactly for the names that
// could not be read back, changes only its own line (or adds its line, or its section and line), and reads back
// trimmed with its line breaks as blanks, in memory and through the file functions; the language file of the same
// bytes loads, and a language value decodes to what was encoded.
#include <string>
#include <string_view>
#include <vector>

#include "base/core.h"
#include "base/language.h"
#include "base/textutil.h"
#include "fuzz/fuzz_support.h"
#include "base/ini.h"

namespace {

using namespace hm;

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool ReadableName(const std::string& name, bool key) {
    const std::string t = TrimBlanks(name);
    if (t.empty() || t.find_first_of("\r\n") != std::string::npos) return false;
    if (key) return t.find('=') == std::string::npos && t[0] != '[' && t[0] != ';';
    return t.find(']') == std::string::npos;
}

constexpr std::string_view kMark = "\xEF\xBB\xBF";  // UTF-8 byte-order mark

// The lines of a file; a byte-order mark at its start belongs to no line.
std::vector<std::string> Lines(std::string_view text) {
    if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
    std::vector<std::string> lines = Split(text, "\r\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The written file differs from the one before by its own line only: one line replaced, one line inserted, or a
// section header and one line added at the end.
bool OnlyItsLineChanged(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    if (after.size() == before.size()) {
        size_t differ = 0;
        for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
        return differ <= 1;
    }
    if (after.size() == before.size() + 1) {
        size_t i = 0;
        while (i < before.size() && before[i] == after[i]) ++i;
        for (size_t j = i; j < before.size(); ++j)
            if (before[j] != after[j + 1]) return false;
        return true;
    }
    if (after.size() == before.size() + 2) {
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i]) return false;
        return !after[before.size()].empty() && after[before.size()][0] == '[';
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::TestApp& home = fuzz::Home();
    App& app = *home;
    const std::vector<std::string_view> parts = fuzz::CutInput(fuzz::AsText(data, size), std::string_view("\0", 1), 4);
    const std::string content(parts[0]);
    const std::string section = parts.size() > 1 ? std::string(parts[1]) : "General";
    const std::string key = parts.size() > 2 ? std::string(parts[2]) : "DataPath";
    const std::string value = parts.size() > 3 ? std::string(parts[3]) : " a value\r\nover two lines ";

    IniFile ini;
    ini.Parse(content);
    const std::string text = ini.Text();
    IniFile again;
    again.Parse(text);
    HM_FUZZ_CHECK(again.Text() == text, "the written form reads back as itself");
    HM_FUZZ_CHECK(ini.Get(section, key, "", kProfileBuffer).size() < kProfileBuffer, "value cut to the buffer");

    const bool readable = ReadableName(section, false) && ReadableName(key, true);
    const bool set = ini.Set(section, key, value);
    HM_FUZZ_CHECK(set == readable, "a write is refused exactly for names that cannot be read back");
    const std::string expected = TrimBlanks(IniSafeValue(value));
    if (set) {
        HM_FUZZ_CHECK(ini.Get(section, key, "\x01", std::string::npos) == expected, "the value reads back");
        HM_FUZZ_CHECK(OnlyItsLineChanged(Lines(text), Lines(ini.Text())), "other lines stay as they stand");
        HM_FUZZ_CHECK(StartsWith(ini.Text(), kMark) == StartsWith(text, kMark),
                      "a byte-order mark stays where it was");
        IniFile written;
        written.Parse(ini.Text());
        HM_FUZZ_CHECK(written.Get(section, key, "\x01", std::string::npos) == expected,
                      "the value reads back from the written file");
    }

    // The same through the file functions, and the language texts of the same file.
    const std::string file = app.Folder("language") + "/Fuzz.ini";
    HM_FUZZ_CHECK(WriteFileAtomic(file, content), "write " + file);
    HM_FUZZ_CHECK(IniWriteString(file, section, key, value) == readable, "IniWriteString");
    if (readable) {
        const std::string read = IniReadString(file, section, key, "\x01", kLanguageBuffer);
        HM_FUZZ_CHECK(read == expected.substr(0, kLanguageBuffer - 1), "IniReadString");
    }
    HM_FUZZ_CHECK(WriteFileAtomic(file, content), "write " + file);
    LoadLanguage(app, "Fuzz");
    GetLanguageText(app, section, key);
    HM_FUZZ_CHECK(DecodeLanguageValue(EncodeLanguageValue(value)) == value, "a language value decodes");
    fuzz::ForgetLogs(app);
    return 0;
}
