/*
 * Captures stdout to check the lines ScopedTimer prints and the nesting depth that intent()
 * reports, through both the C++ object and the C functions.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <vexa/utils/Timer/ScopedTimer.h>

TEST(ScopedTimer, NestedLinesAreIndented) {
    testing::internal::CaptureStdout();
    {
        ScopedTimer outer("outer", 0);
        EXPECT_EQ(ScopedTimer::intent(), 1);
        { ScopedTimer inner("blur", 3000000); }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Names are printed on opening and times on closing, so the inner pair sits between the outer
    // lines.
    EXPECT_TRUE(std::regex_match(out, std::regex("outer\n blur\n blur: [0-9.e+-]+\\(([0-9.e+-]+|inf) MPPS\\)\nouter: [0-9.e+-]+\n")))
        << out;
    EXPECT_EQ(ScopedTimer::intent(), 0);
}

TEST(ScopedTimer, CEntryPoints) {
    testing::internal::CaptureStdout();
    // Releasing null prints nothing and leaves the depth alone, or the checks below would fail.
    release_scoped_timer(nullptr);
    ScopedTimer* t = get_scoped_timer("load");
    EXPECT_EQ(ScopedTimer::intent(), 1);
    release_scoped_timer(t);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("load\nload: [0-9.e+-]+\n"))) << out;
    EXPECT_EQ(ScopedTimer::intent(), 0);
}
