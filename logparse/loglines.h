// Log lines: the kind of a line (kill, objective action, other) and its ";"-separated fields.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "store/columns.h"

namespace hm {

enum class LineKind { Other, Kill, Action };

// The kind of a log line: an action line when "A;" begins at a position from 4 to 10 of the line (tested first),
// a kill line when "K;" does; every other line is skipped. Only the first 11 characters are looked at.
LineKind GetLineKind(std::string_view line);

// Cuts the line at every ";" into fields; returns the number of fields, or 0 when it is not exactly `count`
// (`fields` must hold `count` views). Every empty field between two ";" reads "_" (also each of several empty
// fields in a row); an empty last field stays empty. The views point into the line (or at a static "_").
size_t SplitLogFields(std::string_view line, std::string_view* fields, size_t count);

// The line with every empty field between two ";" written as "_": the form warnings quote.
std::string FillEmptyFields(std::string_view line);

} // namespace hm
