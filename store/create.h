// Creation of a new statistics database.
#pragma once
#include <functional>
#include <string>

#include "base/console.h"

namespace hm {

struct App;

// Asked when the file already exists: true to overwrite it.
using OverwriteQuestion = std::function<bool(const std::string& path)>;

struct CreateResult {
    bool ok = true;        // false: the creation failed (the failure's three console lines are written)
    bool kept = false;     // the existing file was kept: the overwrite was declined in permanent mode
    Notice failure;        // what the caller shows when the creation failed ("Error creating a database" ...)
};

// Makes a new database at path with the fixed schema, its defaults and the per-item columns of the current
// lists, and writes path into Datapath. deleteTemp deletes the old database/temp.mdb first. An existing file is
// overwritten unless overwrite answers false in permanent mode (then nothing changes). Throws nothing: a failure
// writes three console lines and comes back in the result.
CreateResult CreateStatsDatabase(App& app, const std::string& path, bool deleteTemp,
                                 const OverwriteQuestion& overwrite);

} // namespace hm
