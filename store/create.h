// Creation of a new statistics database.
#pragma once
#include <string>

namespace hm {

struct App;

// Makes a new database at path with the fixed schema, its defaults and the per-item columns of the current
// lists, and writes path into Datapath. deleteTemp deletes the old database/temp.mdb first.
// A failure writes three console lines, shows "Error creating a database" and ends the program: ExitStatus and
// ExitRequested are set, the host is asked to quit, and the result is false so the caller stops at once.
// True otherwise (also when the user declines to overwrite an existing file).
bool CreateDatabase(App& app, const std::string& path, bool deleteTemp);

} // namespace hm
