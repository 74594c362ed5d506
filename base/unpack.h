// Files compressed with gzip (a rotation's `compress`): told by their first bytes, and unpacked piece by piece
// within a bound.
#pragma once
#include <cstdint>
#include <string>

namespace hm {

// Whether a plain file begins with gzip's two bytes (a file that cannot be read, or is no plain file, is not).
bool IsGzipFile(const std::string& path);

// How many times its size a gzip piece may unpack to: no log compresses so well (a busy server's about 10 to 20
// times, one where nobody plays map after map about 250 times), while a file of nothing but zeros or one repeated
// line (a gzip bomb) reaches about 1000 times.
inline constexpr uint64_t kMaxUnpackRatio = 500;

// The most an unpacked text may take, and what that is, said in its line.
struct UnpackLimit {
    uint64_t bytes = UINT64_MAX;
    std::string why;
};

// What the gzip file `from` may unpack to as the file `to`: at most kMaxUnpackRatio times its size, and at most
// half the room free now where `to` goes, a copy there already counted as free (the rest stays for the database,
// its spill files and the archive).
UnpackLimit UnpackBound(const std::string& from, const std::string& to);

// Unpacks the gzip file `from` into `to` (replaced), a piece at a time, in bounded memory; several gzip members one
// after the other are one text. It stops as soon as the text passes `limit`. False, with why in `error` and `to`
// removed, when `from` cannot be read or is no whole gzip file, its text passes the limit, or `to` cannot be
// written.
bool UnpackGzipFile(const std::string& from, const std::string& to, const UnpackLimit& limit, std::string& error);

// The first `most` bytes of a gzip file's text (all of a shorter one; what a file cut short holds before the cut).
// False when it is no gzip file or cannot be opened.
bool ReadGzipStart(const std::string& path, size_t most, std::string& head);

} // namespace hm
