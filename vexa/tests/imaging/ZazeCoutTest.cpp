/*
 * Checks that zaze::cout starts muted, drops what is streamed into it while muted, and passes the
 * text on to std::cout once the flag is cleared.
 */
#include <vexa/imaging/ZazeCout.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct CoutCapture {
    std::ostringstream text;
    // text must stay declared before old, because this initialiser already uses its buffer.
    std::streambuf* old = std::cout.rdbuf(text.rdbuf());
    ~CoutCapture() { std::cout.rdbuf(old); }
};

TEST(ZazeCout, MutedFromLoadAndPrintsOnlyWhenCleared) {
    EXPECT_TRUE(zaze::cout.muted);
    CoutCapture capture;
    zaze::cout << "rawSize: " << 6000 << "x" << 4000 << std::endl;
    EXPECT_EQ(capture.text.str(), "");

    zaze::cout.muted = false;
    zaze::cout << "Fixed name: " << 1.5f << std::endl;
    zaze::cout.muted = true;
    EXPECT_EQ(capture.text.str(), "Fixed name: 1.5\n");
}

}  // namespace
