// Files compressed with gzip (a rotation's `compress`): told by their first bytes, and unpacked piece by piece.
#pragma once
#include <string>

namespace hm {

// Whether a plain file begins with gzip's two bytes (a file that cannot be read, or is no plain file, is not).
bool IsGzipFile(const std::string& path);

// Unpacks the gzip file `from` into `to` (replaced), a piece at a time; several gzip members one after the other
// are one text. False, with why in `error`, when `from` cannot be read or is no whole gzip file, or `to` cannot be
// written.
bool UnpackGzipFile(const std::string& from, const std::string& to, std::string& error);

} // namespace hm
