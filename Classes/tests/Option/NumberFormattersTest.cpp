/*
 * Checks how the crop ratio and size formatters turn typed text into numbers, and how the scanner
 * reads numbers out of text. Each formatter is tested on two paths: commit, where getObjectValue
 * gives a number forced into range or an error, and typing, where isPartialStringValid judges
 * unfinished text. The typing tests count beeps through a static hook that captures a local
 * counter, so they clear the hook before that counter goes out of scope.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Classes/Common/Formatters/VXKeystrokeBeep.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioFormatter.h"
#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXCropTransformNumberFormatter.h"
#include "Platform/Foundation/Scanner.h"

namespace {

const std::string kError = "Couldn\u2019t convert to float";

TEST(NumberFormatters, RatioCommitForcesIntoRange) {
    VXCropRatioFormatter f;
    // `ok` false with a number means a replacement was supplied; without a number, the text was
    // refused with an error.
    struct Case {
        const char* text;
        bool ok;
        std::optional<double> number;
        bool error;
    };
    // Numbers are compared exactly: "0" is raised to the float 0.001 widened to double, about
    // 0.00100000005, while empty text gives the double 0.001.
    for (const Case& c : {Case{"1,000", true, 1000.0, false}, Case{"8.5", true, 8.5, false},
                          Case{"0", false, double(0.001f), false}, Case{"250000", false, 99999.0, false},
                          Case{"abc", false, std::nullopt, true}, Case{"", false, 0.001, false},
                          Case{"8.5x", false, std::nullopt, true}, Case{" 4", true, 4.0, false}}) {
        std::optional<double> number;
        std::string error;
        EXPECT_EQ(f.getObjectValue(&number, c.text, &error), c.ok) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(error, c.error ? kError : std::string()) << c.text;
    }
    EXPECT_EQ(f.stringForNumber(8.5), "8.5");
    EXPECT_EQ(f.stringForNumber(16), "16");
    EXPECT_EQ(f.stringForNumber(2.0005), "2.001");
}

TEST(NumberFormatters, RatioTypingRefusesSilently) {
    VXCropRatioFormatter f;
    int beeps = 0;
    VXKeystrokeBeep::setBeep([&] { ++beeps; });
    // "8." has to pass, since it is on the way to "8.5".
    for (const char* ok : {"", "8.5", "-0", "8.", "12"}) EXPECT_TRUE(f.isPartialStringValid(ok)) << ok;
    for (const char* no : {",", " 8", "-", "-3", "8,5", "a"}) EXPECT_FALSE(f.isPartialStringValid(no)) << no;
    EXPECT_EQ(beeps, 0);
    VXKeystrokeBeep::setBeep(nullptr);
}

TEST(NumberFormatters, SizeCommitForcesIntoRange) {
    VXCropTransformNumberFormatter f;
    struct Case {
        const char* text;
        bool ok;
        std::optional<uint64_t> number;
        bool error;
    };
    // In "0.5e3" the digit read takes "0" and the float read goes on with ".5e3", which gives 500;
    // that is in range and still reported as not ok.
    for (const Case& c : {Case{"0", false, 1, false}, Case{"120000", false, 99999, false}, Case{"640", true, 640, false},
                          Case{"", false, 1, false}, Case{"12ab", false, std::nullopt, true},
                          Case{"99999999999999999999999", false, 99999, false}, Case{"-5", false, 1, false},
                          // The float read goes on after the digits: ".7" is what it reads.
                          Case{"1200.7", false, 1, false}, Case{"0.5e3", false, 500, false}}) {
        std::optional<uint64_t> number;
        std::string error;
        EXPECT_EQ(f.getObjectValue(&number, c.text, &error), c.ok) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(error, c.error ? kError : std::string()) << c.text;
    }
    f.setMinimum(50);
    std::optional<uint64_t> number;
    EXPECT_FALSE(f.getObjectValue(&number, "", nullptr));
    EXPECT_EQ(number, 50u);
    EXPECT_FALSE(f.getObjectValue(&number, "30", nullptr));
    EXPECT_EQ(number, 50u);
}

TEST(NumberFormatters, SizeTypingBeepsOnAnythingButDigits) {
    VXCropTransformNumberFormatter f;
    int beeps = 0;
    VXKeystrokeBeep::setBeep([&] { ++beeps; });
    struct Case {
        const char* text;
        bool ok;
        int beeps;
    };
    for (const Case& c : {Case{"", true, 0}, Case{"640", true, 0}, Case{"-", false, 0}, Case{".", false, 1},
                          Case{"6a", false, 1}, Case{"-3", false, 1}, Case{" 6", false, 1}}) {
        // Reset for each text, so the expected count belongs to that text alone; a lone "-" is
        // refused without a beep, "." with one.
        beeps = 0;
        EXPECT_EQ(f.isPartialStringValid(c.text), c.ok) << c.text;
        EXPECT_EQ(beeps, c.beeps) << c.text;
    }
    VXKeystrokeBeep::setBeep(nullptr);
}

TEST(NumberFormatters, ScannerReadsOneNumberAfterAnother) {
    ns::Scanner s("  12 -3.5e1 x");
    EXPECT_EQ(s.scanInteger(), 12);
    EXPECT_EQ(s.scanFloat(), -35.0f);
    // At "x" the read fails and leaves the text in place, so the scanner is not at its end.
    EXPECT_FALSE(s.scanInteger());
    EXPECT_FALSE(s.isAtEnd());
    ns::Scanner exp("2e");  // an exponent without digits is not read
    EXPECT_EQ(exp.scanFloat(), 2.0f);
    EXPECT_EQ(exp.scanLocation(), 1u);
    ns::Scanner huge("1e60");
    // Too large a value is held at the greatest finite float instead of becoming infinity.
    EXPECT_EQ(huge.scanFloat(), std::numeric_limits<float>::max());
    ns::Scanner tiny("1e-400");
    EXPECT_EQ(tiny.scanFloat(), 0.0f);
}

}  // namespace
