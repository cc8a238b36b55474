/*
 * Checks that the file-opening helpers accept regular files only and return at once for anything
 * else. A text file is opened as a descriptor and as a stream; then a FIFO, a link to it, a
 * folder, a device and an absent name go through each entry point, FStream's loader included.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <Platform/Files/InputFile.h>
#include <vexa/utils/Stream/FStream.h>

#include "support/TestData.h"

namespace fs = std::filesystem;

// Nobody writes into the FIFOs here: a reader that opened one with a plain open would wait for
// ever, so a regression hangs the test rather than passing it.
TEST(InputFile, OnlyRegularFilesOpenAndNothingWaits) {
    vxtest::TempDir dir;
    const fs::path file = dir / "a.txt", fifo = dir / "fifo.jpg", link = dir / "link.jpg";
    std::ofstream(file) << "text";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to the FIFO, so the check must apply to the target and not just to the name
    // given.
    fs::create_symlink(fifo, link);
    fs::create_directory(dir / "folder");

    const int fd = files::openRegularFile(file.string());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "plain reads for whoever takes the descriptor";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no helper process inherits it";
    ::close(fd);
    std::ifstream in;
    ASSERT_TRUE(files::openRegularFile(in, file.string()));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "text");
    EXPECT_TRUE(files::isReadableRegularFile(file.string()));

    struct Case {
        fs::path path;
        int error;
    } cases[] = {{fifo, EINVAL}, {link, EINVAL}, {dir / "folder", EINVAL}, {"/dev/zero", EINVAL}, {dir / "absent", ENOENT}};
    for (const auto& c : cases) {
        // Cleared so that an error left over from an earlier call cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(files::openRegularFile(c.path.string()), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        std::ifstream refused;
        EXPECT_FALSE(files::openRegularFile(refused, c.path.string())) << c.path;
        EXPECT_FALSE(refused) << "a refused stream reads as failed: " << c.path;
        EXPECT_FALSE(files::isReadableRegularFile(c.path.string())) << c.path;
        FStream stream;
        EXPECT_FALSE(stream.loadFile(c.path.string())) << c.path;
    }
}
