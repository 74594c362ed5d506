// Reading gzip files through zlib.
#include "base/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace hm {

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

bool UnpackGzipFile(const std::string& from, const std::string& to, std::string& error) {
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(from.c_str(), "rb"), gzclose);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + to;
        return false;
    }
    std::string buffer(size_t(256) << 10, '\0');
    for (int got; (got = gzread(in.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) != 0;) {
        if (got < 0) {
            int code = 0;
            error = gzerror(in.get(), &code);
            return false;
        }
        out.write(buffer.data(), got);
    }
    // A file cut short (a rotation still writing it) ends without gzip's trailer: no whole piece.
    int code = 0;
    const char* message = gzerror(in.get(), &code);
    if (code != Z_OK && code != Z_STREAM_END) {
        error = message;
        return false;
    }
    out.flush();
    if (!out) error = "cannot write " + to;
    return static_cast<bool>(out);
}

} // namespace hm
