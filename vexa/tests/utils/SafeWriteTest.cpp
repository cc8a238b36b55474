/*
 * Runs writeFileSafely on real folders made by TempDir: once replacing a file through a symbolic
 * link, then failing in three different ways. contentOf reads the bytes back and entries counts
 * what the folder holds, so a temporary left behind shows up as one entry too many.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <vexa/utils/Files/SafeWrite.h>

#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

}  // namespace

TEST(SafeWrite, ReplacesWholeKeepsPermissionsAndFollowsLinks) {
    vxtest::TempDir dir;
    const fs::path file = dir / "a.txt", link = dir / "link.txt";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    fs::create_symlink(file, link);
    std::string error;
    ASSERT_TRUE(writeFileSafely(link.string(), "new!", 4, error)) << error;
    EXPECT_EQ(contentOf(file), "new!");
    // Had the link itself been replaced by a regular file, this would fail and a.txt would still
    // hold "old".
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(SafeWrite, FailuresLeaveTheOldFileAndNoTemporary) {
    vxtest::TempDir dir;
    const fs::path file = dir / "b.bin";
    std::ofstream(file) << "keep";
    std::string error;
    // The writer gives up part-way.
    EXPECT_FALSE(writeFileSafely(
        file.string(),
        [](const std::string& temporary) {
            // The unnamed stream closes at the end of this statement, so "half" has been flushed
            // before the callback reports failure.
            std::ofstream(temporary) << "half";
            return false;
        },
        error));
    EXPECT_NE(error.find("b.bin"), std::string::npos) << error;
    EXPECT_EQ(contentOf(file), "keep");
    EXPECT_EQ(entries(dir.path()), 1u);
    // No folder to put it in.
    EXPECT_FALSE(writeFileSafely((dir / "none" / "c.bin").string(), "x", 1, error));
    EXPECT_NE(error.find("c.bin"), std::string::npos) << error;
    // A folder in the way of the name.
    fs::create_directory(dir / "d");
    EXPECT_FALSE(writeFileSafely((dir / "d").string(), "x", 1, error));
    EXPECT_TRUE(fs::is_directory(dir / "d"));
    // The two entries are b.bin and the folder d.
    EXPECT_EQ(entries(dir.path()), 2u);
}
