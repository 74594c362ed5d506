// Pieces compressed by a rotation: told by their first bytes without waiting on a pipe, unpacked whole, a piece
// cut short (a rotation still writing it) refused, a piece whose text passes its bound (a gzip bomb) not unpacked
// past it, and real logs far inside the bound.
#include "base/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/testing.h"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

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
    ASSERT_TRUE(UnpackGzipFile((dir / "games_mp.log.1.gz").string(), (dir / "plain").string(), {}, error)) << error;
    EXPECT_EQ(ReadFile(dir / "plain"), log);

    const std::string whole = ReadFile(dir / "games_mp.log.1.gz");
    WriteFile(dir / "cut.gz", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(UnpackGzipFile((dir / "cut.gz").string(), (dir / "plain").string(), {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "plain")) << "what was unpacked of a refused piece is removed";
}

TEST(Unpack, APieceIsUnpackedOnlyWithinItsBound) {
    TempDir dir;
    // 8 MiB of zeros: gzip makes about 8 KiB of them.
    const std::string zeros(size_t(8) << 20, '\0');
    WriteGzip(dir / "bomb.gz", zeros);
    const uint64_t packed = fs::file_size(dir / "bomb.gz");
    ASSERT_GT(zeros.size(), packed * kMaxUnpackRatio) << "no bomb: it compresses less than the bound allows";

    const UnpackLimit limit = UnpackBound((dir / "bomb.gz").string(), (dir / "plain").string());
    ASSERT_EQ(limit.bytes, packed * kMaxUnpackRatio) << "the disk has room: the ratio bounds it";
    EXPECT_NE(limit.why.find("times its size"), std::string::npos) << limit.why;
    std::string error;
    EXPECT_FALSE(UnpackGzipFile((dir / "bomb.gz").string(), (dir / "plain").string(), limit, error));
    EXPECT_NE(error.find("more than " + std::to_string(limit.bytes) + " bytes (" + limit.why + ")"),
              std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(dir / "plain")) << "what was unpacked of it is removed";

    // Exactly at its bound a piece is unpacked.
    error.clear();
    EXPECT_TRUE(UnpackGzipFile((dir / "bomb.gz").string(), (dir / "plain").string(), {zeros.size(), ""}, error))
        << error;
    EXPECT_EQ(fs::file_size(dir / "plain"), zeros.size());
}

// Real server logs compress 10 to 20 times: far inside the bound, they are unpacked whole.
TEST(Unpack, RealLogsAreFarInsideTheBound) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log", "cod2-portal.log");
    TempDir dir;
    for (const char* name : {"cod2-dm-server.log", "cod2-portal.log"}) {
        SCOPED_TRACE(name);
        const std::string log = ReadFile(SharedLog(name));
        const fs::path piece = dir / (std::string(name) + ".1.gz"), plain = dir / "plain";
        WriteGzip(piece, log);
        EXPECT_LT(log.size(), fs::file_size(piece) * kMaxUnpackRatio / 10);
        std::string error;
        ASSERT_TRUE(UnpackGzipFile(piece.string(), plain.string(), UnpackBound(piece.string(), plain.string()), error))
            << error;
        EXPECT_TRUE(ReadFile(plain) == log);
    }
}

} // namespace
} // namespace hm::test
