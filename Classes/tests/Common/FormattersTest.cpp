/*
 * Pins down conversions between values and text: clamped whole numbers, percentages, button
 * states, a temperature scale and Roman numerals. Most cases sit in tables and print their input
 * on failure. The integer formatter is tested both on finished text, where it clamps or falls
 * back, and on partial text, where it accepts or refuses. The beep handler is shared state, so the
 * test that replaces it also puts it back.
 */
#include <gtest/gtest.h>

#include "Classes/Common/Formatters/VXKeystrokeBeep.h"
#include "Classes/Common/Formatters/NSNumber+Roman.h"
#include "Classes/Common/Formatters/VXBoolToButtonStateTransformer.h"
#include "Classes/Common/Formatters/VXPercentFormatter.h"
#include "Classes/Common/Formatters/VXTemperatureValueMapper.h"
#include "Classes/Common/Formatters/VXUnsignedIntegerFormatter.h"

namespace {

// Folds the success flag and the out parameter into one optional. A success that writes no value
// would also read as nullopt.
std::optional<int64_t> parse(const VXUnsignedIntegerFormatter& f, const std::string& text, std::string* error = nullptr) {
    std::optional<int64_t> out;
    if (!f.getObjectValue(&out, text, error)) return std::nullopt;
    return out;
}

TEST(VXUnsignedIntegerFormatter, ClampsAndFallsBack) {
    VXUnsignedIntegerFormatter f;
    f.minValue = 1;
    f.maximumValue = 100;
    f.defaultValue = 50;
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // Out of range text is clamped (250 to 100, -3 to 1), empty text gives the default, and 12.7
    // loses its fraction. Twenty nines do not fit in 64 bits yet still end at the maximum. A
    // leading space, a trailing letter, nan and inf fail instead of being clamped.
    for (const Case& c : {Case{"250", 100}, Case{"-3", 1}, Case{"", 50}, Case{"12.7", 12}, Case{"100", 100},
                          Case{"99999999999999999999", 100}, Case{" 5", std::nullopt}, Case{"5a", std::nullopt},
                          Case{"nan", std::nullopt}, Case{"inf", std::nullopt}})
        EXPECT_EQ(parse(f, c.text), c.value) << c.text;

    VXUnsignedIntegerFormatter wide;
    // With nothing set, the upper limit is the largest 32-bit signed integer. Fractions are cut
    // toward zero, so -0.5 becomes an acceptable 0 while -1.5 becomes -1 and fails.
    EXPECT_EQ(parse(wide, "3000000000"), 2147483647);
    EXPECT_EQ(parse(wide, "-0.5"), 0);
    EXPECT_EQ(parse(wide, "-1.5"), std::nullopt);
    VXUnsignedIntegerFormatter low;
    low.minValue = 5;
    EXPECT_EQ(parse(low, "2.5"), 2);  // the float road skips the minimum
    VXUnsignedIntegerFormatter negative;
    negative.minValue = -10;
    EXPECT_EQ(parse(negative, "-3"), std::nullopt);  // a negative result fails

    std::string error;
    EXPECT_EQ(parse(f, "abc", &error), std::nullopt);
    EXPECT_EQ(error, "Couldn\u2019t convert to float");
    // Both out parameters may be null, so a caller can ask only whether the text converts.
    EXPECT_TRUE(f.getObjectValue(nullptr, "7", nullptr));

    // Text goes through the same clamping on the way out: 250 is shown as 100.
    EXPECT_EQ(f.stringForObjectValue(ns::Value("250")), "100");
    EXPECT_EQ(f.stringForObjectValue(ns::Value(7)), "7");
    EXPECT_EQ(f.stringForObjectValue(ns::Value(ns::Array{})), std::nullopt);
    EXPECT_EQ(f.stringForObjectValue(ns::Value("x")), std::nullopt);
}

TEST(VXUnsignedIntegerFormatter, WhileTyping) {
    int beeps = 0;
    VXKeystrokeBeep::setBeep([&] { ++beeps; });
    VXUnsignedIntegerFormatter f;
    f.maxLength = 4;
    f.excludeZero = true;
    struct Case {
        const char* text;
        bool valid;
        int beeps;
    };
    // Refusal and beep are separate. Five characters exceed the limit of 4, and a lone minus and a
    // zero are refused in silence; the letter and the decimal point also beep, once each.
    for (const Case& c : {Case{"", true, 0}, Case{"12345", false, 0}, Case{"-", false, 0}, Case{"0", false, 0},
                          Case{"-12", true, 0}, Case{"12a", false, 1}, Case{"1.5", false, 1}}) {
        beeps = 0;
        EXPECT_EQ(f.isPartialStringValid(c.text, nullptr, nullptr), c.valid) << c.text;
        EXPECT_EQ(beeps, c.beeps) << c.text;
    }
    // The handler refers to the local counter, so it must not outlive this test.
    VXKeystrokeBeep::setBeep(nullptr);
}

TEST(Formatters, PercentStateTemperatureAndRoman) {
    const VXPercentFormatter percent;
    EXPECT_EQ(percent.stringForObjectValue(ns::Value(42)), "42%");
    EXPECT_EQ(percent.stringForObjectValue(ns::Value(ns::Dictionary{})), std::nullopt);

    const VXBoolToButtonStateTransformer t;
    EXPECT_EQ(t.transformedValue(ns::Value(true)), ns::Value(1));
    EXPECT_EQ(t.transformedValue(ns::Value(false)), ns::Value(0));
    EXPECT_EQ(t.reverseTransformedValue(ns::Value(1)), ns::Value(1));
    // Only 1 turns back into on; -1 and 2 both become 0.
    EXPECT_EQ(t.reverseTransformedValue(ns::Value(-1)), ns::Value(0));
    EXPECT_EQ(t.reverseTransformedValue(ns::Value(2)), ns::Value(0));

    // The midpoint 0 means 6500, with 18500 above it and only 4500 below, so no single straight
    // line fits all three points. Passing true maps the other way.
    EXPECT_NEAR(VXTemperatureValueMapper::mapValue(0, false), 6500, 1e-9);
    EXPECT_NEAR(VXTemperatureValueMapper::mapValue(100, false), 25000, 1e-6);
    EXPECT_NEAR(VXTemperatureValueMapper::mapValue(-100, false), 2000, 1e-6);
    EXPECT_NEAR(VXTemperatureValueMapper::mapValue(6500, true), 0, 1e-12);
    EXPECT_NEAR(VXTemperatureValueMapper::mapValue(25000, true), 100, 1e-6);
    for (double x : {-73.0, 12.5, 88.0})
        EXPECT_NEAR(VXTemperatureValueMapper::mapValue(VXTemperatureValueMapper::mapValue(x, false), true), x, 1e-9);

    struct Case {
        int64_t n;
        const char* roman;
    };
    // Zero has no Roman form and stays a digit, and a negative number gets a minus before its
    // numeral. INT64_MIN cannot be negated in 64 bits and is expected as plain digits.
    for (const Case& c : {Case{1994, "MCMXCIV"}, Case{4, "IV"}, Case{0, "0"}, Case{3999, "MMMCMXCIX"}, Case{-9, "-IX"},
                          Case{INT64_MIN, "-9223372036854775808"}})
        EXPECT_EQ(VXNumberRoman::romanNumeral(c.n), c.roman) << c.n;
    // No symbol above M is used, so a million is a thousand letters long.
    EXPECT_EQ(VXNumberRoman::romanNumeral(1000000).size(), 1000u);
}

}  // namespace
