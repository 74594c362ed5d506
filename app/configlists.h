// The configuration lists (maps, game types, objectives, weapons, locations, additional skill).
#pragma once
#include <string>
#include <vector>

namespace hm {

struct ConfigLists {
};

} // namespace hm
