// Reading gzip files through zlib.
#include "base/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace hm {

// Reads the first two bytes with pread, without moving any file position, and checks them against
// gzip's magic bytes 0x1f 0x8b.
bool IsGzipFile(const std::string& path) {
    // Without waiting: a named pipe or a device among the logs is no gzip file (its reading reports it).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char magic[2] = {};
    const bool gzip = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, magic, 2, 0) == 2 &&
                      magic[0] == 0x1f && magic[1] == 0x8b;
    ::close(fd);
    return gzip;
}

UnpackLimit UnpackBound(const std::string& from, const std::string& to) {
    std::error_code ec;
    const uint64_t packed = std::filesystem::file_size(from, ec);
    // A size that cannot be read, or is 0, counts as one byte, so the limit is never 0.
    UnpackLimit limit{(ec ? 1 : std::max<uint64_t>(packed, 1)) * kMaxUnpackRatio,
                      std::to_string(kMaxUnpackRatio) + " times its size : no log compresses so well"};
    const std::string folder = std::filesystem::path(to).parent_path().string();
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0) return limit;
    // ec is reset by this call, so the test below concerns only the target's size. That target's
    // bytes are freed when it is truncated, so they count as free room.
    const uint64_t replaced = std::filesystem::is_regular_file(to, ec) ? std::filesystem::file_size(to, ec) : 0;
    const uint64_t halfFree = (static_cast<uint64_t>(room.f_bavail) * room.f_frsize + (ec ? 0 : replaced)) / 2;
    // The smaller of the two limits wins, and its reason goes with it into the error text.
    if (halfFree < limit.bytes) limit = {halfFree, "half the room free in " + folder};
    return limit;
}

namespace {

bool CannotWrite(const std::string& to, std::string& error) {
    // Only the folder part of the path is shown. A path with no "/" shows nothing there, because
    // rfind's npos plus 1 wraps to 0.
    error = "its text cannot be written to " + to.substr(0, to.rfind('/') + 1) + " : " + std::strerror(errno);
    return false;
}

// Unpacks into `out`; false with why in `error`.
bool UnpackInto(gzFile in, std::ofstream& out, const std::string& to, const UnpackLimit& limit, std::string& error) {
    std::string buffer(size_t(256) << 10, '\0');
    uint64_t written = 0;
    // gzread returns 0 at the end of the data and a negative count on an error.
    for (int got; (got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) != 0;) {
        if (got < 0) {
            int code = 0;
            error = gzerror(in, &code);
            return false;
        }
        written += static_cast<uint64_t>(got);
        // Checked before the write, so a chunk that passes the limit is never written.
        if (written > limit.bytes) {
            error = "its text is more than " + std::to_string(limit.bytes) + " bytes (" + limit.why +
                    "), so it is not unpacked";
            return false;
        }
        out.write(buffer.data(), got);
        if (!out) return CannotWrite(to, error);
    }
    // A file cut short (a rotation still writing it) ends without gzip's trailer: no whole piece.
    int code = 0;
    const char* message = gzerror(in, &code);
    // Any code other than OK or end of stream means the data was cut short or damaged, even after
    // every read succeeded.
    if (code != Z_OK && code != Z_STREAM_END) {
        error = message;
        return false;
    }
    out.flush();
    // The final flush can fail on a full disk, so the stream is checked once more.
    return out ? true : CannotWrite(to, error);
}

} // namespace

bool UnpackGzipFile(const std::string& from, const std::string& to, const UnpackLimit& limit, std::string& error) {
    // The unique_ptr calls gzclose on every return path.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(from.c_str(), "rb"), gzclose);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return CannotWrite(to, error);
    if (UnpackInto(in.get(), out, to, limit, error)) return true;
    // What was unpacked of it is no use: its room is given back at once.
    out.close();
    std::error_code ec;
    std::filesystem::remove(to, ec);
    return false;
}

bool ReadGzipStart(const std::string& path, size_t most, std::string& head) {
    head.clear();
    // Checked first because gzopen also reads a file that is not gzip, passing its bytes through
    // as they are.
    if (!IsGzipFile(path)) return false;
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) return false;
    head.resize(most);
    size_t got = 0;
    // Loops because one gzread may return fewer bytes than asked. A read error ends the loop, and
    // the call still returns true with the bytes read so far.
    for (int n; got < most && (n = gzread(in.get(), head.data() + got, static_cast<unsigned>(most - got))) > 0;)
        got += static_cast<size_t>(n);
    head.resize(got);
    return true;
}

} // namespace hm
