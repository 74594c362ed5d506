// Log lines: the kind of a line (kill, objective action, other) and its ";"-separated fields.
#include "logparse/loglines.h"

#include <cstring>

namespace hm {

namespace {
constexpr std::string_view kFilled = "_";
}

LineKind GetLineKind(std::string_view line) {
    std::string_view head = line.substr(0, 11);
    // Positions 4 to 10 (1-based): the search starts at the fourth character.
    if (head.find("A;", 3) != std::string_view::npos) return LineKind::Action;
    if (head.find("K;", 3) != std::string_view::npos) return LineKind::Kill;
    return LineKind::Other;
}


size_t SplitLogFields(std::string_view line, std::string_view* fields, size_t count) {
    size_t n = 0;
    const char* p = line.data();
    const char* end = p + line.size();
    while (true) {
        const char* sep =
            p == end ? nullptr : static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
        if (n == count) return 0;   // more fields than the layout has
        if (!sep) {
            fields[n++] = std::string_view(p, static_cast<size_t>(end - p));
            break;
        }
        // A field with a ";" after it: empty ones between two separators read "_".
        fields[n] = (sep == p && n > 0) ? kFilled : std::string_view(p, static_cast<size_t>(sep - p));
        ++n;
        p = sep + 1;
    }
    return n == count ? n : 0;
}

std::string FillEmptyFields(std::string_view line) {
    std::string r;
    r.reserve(line.size() + 8);
    for (size_t i = 0; i < line.size(); ++i) {
        r += line[i];
        if (line[i] == ';' && i + 1 < line.size() && line[i + 1] == ';') r += '_';
    }
    return r;
}

} // namespace hm
