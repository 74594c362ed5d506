// The language texts of the pages.
#pragma once
#include <string>

namespace hm {

struct LanguageTexts {
};

} // namespace hm
