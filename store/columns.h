// The column-name constants.
#pragma once
#include <string>

namespace hm {

struct ColumnNames {
};

} // namespace hm
