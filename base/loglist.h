// The log file list AllLogFiles: local paths or remote paths, each followed by ";", wildcards allowed in an
// entry's last part. The Compile job reads every entry in the list's order; the window shows, as ticks, which
// logs of one local folder the list names.
#pragma once
#include <string>
#include <vector>

namespace hm {

// The entries of a log file list: the text (with one ";" added when it does not end in one) cut at every ";";
// the piece after the last ";" is never an entry.
std::vector<std::string> LogEntries(const std::string& allLogFiles);
// The text of a log file list: each entry followed by ";".
std::string LogListText(const std::vector<std::string>& entries);
// Whether a local entry names the file `name` of `folder`, as the job finds the files of an entry: the entry's
// folder part (up to and including its last "/") is that folder, and its last part matches the name (wildcards
// "*" and "?", without regard to case). An entry without a folder part, and a name beginning with ".", name
// nothing.
bool LogEntryNames(const std::string& entry, const std::string& folder, const std::string& name);
// Whether an entry names one file by its name (its last part holds no wildcard).
bool IsNamedLogEntry(const std::string& entry);

} // namespace hm
