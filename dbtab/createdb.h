// Creation of a new statistics database with its question and its failure message: what "Create new" and the
// Compile job run.
#pragma once
#include <string>

namespace hm {

struct App;

// Makes a new database at path (see CreateStatsDatabase) and writes path into Datapath. An existing file brings
// the question "Database already exists, overwrite it ?"; No keeps it in permanent mode, with a console line.
// A failure shows "Error creating a database" and ends the program: ExitStatus and ExitRequested are set, the
// host is asked to quit, and the result is false so the caller stops at once.
// True otherwise (also when the user declines to overwrite an existing file).
[[nodiscard]] bool CreateDatabase(App& app, const std::string& path, bool deleteTemp);

} // namespace hm
