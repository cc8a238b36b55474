/*
 * Checks the two ways a file is identified: a cheap ID made of path and size, and a SHA3-256
 * digest of its content read in chunks. Digests are compared with one computed over the same bytes
 * in a single call, so chunking must not affect the result.
 */
#include <gtest/gtest.h>

#include <vexa/io/FileIdentity.h>
#include <vexa/utils/Hash/SHA3.h>
#include <vexa/utils/Settings/TuningTree.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

std::string sha3(const std::string& bytes) { return SHA3(SHA3::Bits256)(bytes.data(), bytes.size()); }

TEST(FileIdentity, PathAndSize) {
    vxtest::TempDir dir;
    const std::string empty = dir / "empty.jpg", ten = dir / "ten.bin", missing = dir / "missing.jpg";
    iofix::writeFile(empty, {});
    iofix::writeFile(ten, std::vector<uint8_t>(10, 'a'));
    EXPECT_EQ(getFileID(empty), empty + "_0");
    EXPECT_EQ(getFileID(ten), ten + "_10");
    // A missing file gets size -1, which keeps its ID apart from that of an empty file, whose size
    // is 0.
    EXPECT_EQ(getFileID(missing), missing + "_-1");
}

TEST(FileHash, SameDigestForEveryChunkSize) {
    vxtest::TempDir dir;
    const std::string path = dir / "ten.bin";
    const std::string bytes = "0123456789";
    iofix::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // 4 reads 4+4+2, 5 ends with an empty read; 0 and negatives would loop or throw as
    // configured, so they fall back to the default chunk.
    for (int64_t chunk : {int64_t(1), int64_t(4), int64_t(5), int64_t(10), int64_t(1024), int64_t(0), int64_t(-7)})
        EXPECT_EQ(calculateFileHash(path, chunk), sha3(bytes)) << "chunk " << chunk;
    EXPECT_EQ(calculateFileHash(path), sha3(bytes));
}

TEST(FileHash, ConfiguredChunkSizeBelowOneFallsBack) {
    vxtest::TempDir dir;
    const std::string path = dir / "ten.bin";
    const std::string bytes = "0123456789";
    iofix::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // The chunk size is read from the settings on a call without an explicit one, so changing it
    // between calls takes effect.
    for (const char* chunk : {"4", "0", "-1"}) {
        vexa::settings_mutable().put("hash_chunk_size", chunk);
        EXPECT_EQ(calculateFileHash(path), sha3(bytes)) << "hash_chunk_size " << chunk;
    }
    // The settings are shared by the whole process. EXPECT does not leave the loop on failure, so
    // this line is still reached and later tests see the default.
    vexa::settings_mutable().erase("hash_chunk_size");
}

TEST(FileHash, MissingOrEmptyFileHashesNothing) {
    vxtest::TempDir dir;
    const std::string empty = dir / "empty", missing = dir / "missing";
    iofix::writeFile(empty, {});
    EXPECT_EQ(calculateFileHash(empty), sha3(""));
    testing::internal::CaptureStderr();
    // A missing file has the same digest as an empty one; the stderr line is what tells them
    // apart.
    EXPECT_EQ(calculateFileHash(missing), sha3(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  Cannot open file: " + missing + "\n");
}

}  // namespace
