// The column-name constants: the names (and a few name stems and one value) through which queries name the
// columns of the statistics database. Start-up assigns them once with SetColumnNames, before any database is
// touched; they are also initialised here so that an App built by a test already holds them.
#pragma once
#include <string>

#include "base/columnnames.h"

namespace hm {



// Assigns the 36 constants their values (the start-up step).
void SetColumnNames(ColumnNames& c);

} // namespace hm
