// Pieces compressed by a rotation: told by their first bytes without waiting on a pipe, unpacked whole, and a piece
// cut short (a rotation still writing it) refused.
#include "base/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "support/testing.h"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

// Writes `text` gzip-compressed, as logrotate's `compress` does.
void WriteGzip(const fs::path& path, const std::string& text) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
}

TEST(Unpack, ACompressedPieceIsReadThroughItsCompression) {
    TempDir dir;
    std::string log;
    for (int i = 0; i < 20000; ++i) log += "  1:" + std::to_string(10 + i % 50) + " K;2222;1;;Bob;1111;0;;Alice\n";
    WriteGzip(dir / "games_mp.log.1.gz", log);
    WriteFile(dir / "games_mp.log", log);
    EXPECT_TRUE(IsGzipFile((dir / "games_mp.log.1.gz").string()));
    EXPECT_FALSE(IsGzipFile((dir / "games_mp.log").string()));
    EXPECT_FALSE(IsGzipFile((dir / "missing").string()));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(IsGzipFile((dir / "pipe").string()));   // returns at once: nobody writes the pipe

    std::string error;
    ASSERT_TRUE(UnpackGzipFile((dir / "games_mp.log.1.gz").string(), (dir / "plain").string(), error)) << error;
    EXPECT_EQ(ReadFile(dir / "plain"), log);

    const std::string whole = ReadFile(dir / "games_mp.log.1.gz");
    WriteFile(dir / "cut.gz", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(UnpackGzipFile((dir / "cut.gz").string(), (dir / "plain").string(), error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace hm::test
