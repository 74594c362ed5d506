// Reading gzip files through zlib.
#include "base/unpack.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace hm {

bool IsGzipFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && static_cast<unsigned char>(magic[0]) == 0x1f &&
           static_cast<unsigned char>(magic[1]) == 0x8b;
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
