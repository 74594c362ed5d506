// The log file list: its entries, and what a local entry names.
#include "base/loglist.h"

#include <filesystem>

#include "base/textutil.h"

namespace hm {

namespace {

// A folder in one form: "." and ".." resolved in the text, no final "/" (the root stays "/").
std::string SameFolderForm(const std::string& folder) {
    std::string s = std::filesystem::path(folder).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

} // namespace

std::vector<std::string> LogEntries(const std::string& allLogFiles) {
    std::string list = allLogFiles;
    if (!EndsWith(list, ";")) list += ";";
    std::vector<std::string> pieces = Split(list, ";");
    pieces.pop_back();   // the text after the last ";"
    return pieces;
}

std::string LogListText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += e + ";";
    return text;
}

bool LogEntryNames(const std::string& entry, const std::string& folder, const std::string& name) {
    const size_t slash = entry.rfind('/');
    if (slash == std::string::npos || name.empty() || name[0] == '.') return false;
    const std::string pattern = entry.substr(slash + 1);
    if (pattern.empty() || !WildcardMatch(pattern, name)) return false;
    return SameFolderForm(entry.substr(0, slash + 1)) == SameFolderForm(folder);
}

bool IsNamedLogEntry(const std::string& entry) {
    const size_t slash = entry.rfind('/');
    return entry.find_first_of("*?", slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
}

} // namespace hm
