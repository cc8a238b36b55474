// Number patterns and multipliers of the number formatter, and the predicate language of the
// catalogue's hidden conditions.
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/Formatters.h"
#include "Platform/Foundation/Predicate.h"

namespace {

// One row of the table: what the formatter is given and the exact text it must write.
struct PatternCase {
    const char* pattern;
    // Applied to the value before it is written and undone on reading: 30 with 0.5 is written
    // "15", and "15" reads back as 15 / 0.5 = 30.
    std::optional<double> multiplier;
    double value;
    const char* text;
};

TEST(NumberPatterns, PatternsAndMultipliersWriteTheValue) {
    const PatternCase cases[] = {
        {"0", std::nullopt, 12.6, "13"},
        {"0.0", std::nullopt, -0.04, "0.0"},  // rounds to zero: no sign
        {"0.0#", std::nullopt, 1.234, "1.23"},
        {"0.0#", std::nullopt, 1.2, "1.2"},
        {"#,##0.00", std::nullopt, 1234.5, "1,234.50"},
        {"00", std::nullopt, 7, "07"},
        {"#.##", std::nullopt, 0.5, ".5"},
        {"+0;-0", std::nullopt, 12, "+12"},
        {"+0;-0", std::nullopt, -12, "-12"},
        {"+0;-0", std::nullopt, 0, "+0"},
        {"0;(0)", std::nullopt, -3, "(3)"},
        {"0 'K'", std::nullopt, 6500, "6500 K"},
        {"0'%'", std::nullopt, 40, "40%"},  // a quoted sign is text only
        {"0%", std::nullopt, 0.25, "25%"},  // a bare one multiplies by 100
        {"0%", 1.0, 25, "25%"},             // unless a multiplier is set
        {"", 0.5, 30, "15"},                // a multiplier alone
        {"0.0", 0.1, 37, "3.7"},
        {"", std::nullopt, 2.5, "2.5"},     // no pattern: the formatter's own digits
    };
    for (const PatternCase& k : cases) {
        // A fresh formatter for each row, so that no pattern or multiplier carries over from the
        // row before.
        ns::NumberFormatter f;
        f.setFormat(k.pattern);
        // Set after the pattern on purpose of the rows with "0%": nullopt must leave the pattern's
        // own factor in force (0.25 gives "25%"), while 1.0 must replace it (25 gives "25%").
        f.setMultiplier(k.multiplier);
        EXPECT_EQ(f.stringFromNumber(k.value), k.text) << k.pattern << " " << k.value;
        // What is written reads back (within the digits kept).
        if (std::string(k.pattern) != "#.##" && std::string(k.pattern) != "0.0") {
            const auto back = f.numberFromString(k.text);
            ASSERT_TRUE(back) << k.pattern << " " << k.text;
            // The tolerance covers what rounding drops: 12.6 is written "13" and reads back as 13,
            // which is 0.4 away.
            EXPECT_NEAR(*back, k.value, 0.5) << k.pattern;
        }
    }
    ns::NumberFormatter zero;
    zero.setMultiplier(0.0);
    EXPECT_FALSE(zero.numberFromString("5"));  // no division by nothing
    // Infinity times the multiplier 0 would be NaN, so the text has to come from the value itself
    // and not from the product.
    EXPECT_EQ(zero.stringFromNumber(std::numeric_limits<double>::infinity()), "+∞");
}

// Answers the key paths for the predicates below. The whole path is one key, so "Mode.value" is a
// single entry and not a walk through an object. An unknown path gives nullopt, which a predicate
// treats as nil.
std::optional<ns::Value> lookUp(const std::string& path) {
    static const std::map<std::string, ns::Value> values{
        {"Mode.value", 10.0}, {"Amount.value", -25.0}, {"name", "Vignette"}, {"enabled", true}, {"off", false}};
    const auto it = values.find(path);
    return it == values.end() ? std::nullopt : std::optional<ns::Value>(it->second);
}

TEST(Predicates, ComparisonsAndLogicOverKeyPaths) {
    struct Case {
        const char* format;
        bool result;
    };
    // The rows fix some rules that are easy to break. Nil equals nil but not 0, so "missing != 0"
    // holds, while an ordered comparison with nil is false even for "missing > -1". A string and a
    // number are neither equal nor ordered. A key path standing alone is judged by its truth, so
    // 10 counts as true. Keywords work in upper and lower case.
    const Case cases[] = {
        {"Mode.value == 10", true},     {"Mode.value = 10", true},        {"Mode.value != 10", false},
        {"Mode.value <> 0", true},      {"Amount.value < 0", true},       {"Amount.value <= -25", true},
        {"Amount.value =< -26", false}, {"Mode.value > 5", true},         {"Mode.value >= 11", false},
        {"Mode.value => 10", true},     {"10 == Mode.value", true},       {"name == 'Vignette'", true},
        {"name == \"Other\"", false},   {"name != 'Other'", true},        {"name < 'W'", true},
        {"enabled == YES", true},       {"enabled == TRUE", true},        {"off == NO", true},
        {"enabled", true},              {"off", false},                   {"Mode.value", true},
        {"missing == nil", true},       {"missing == 0", false},          {"missing != 0", true},
        {"missing > -1", false},        {"name > 3", false},              {"name == 3", false},
        {"Mode.value == 10 AND Amount.value < 0", true},                  {"Mode.value == 0 and Amount.value < 0", false},
        {"Mode.value == 0 OR Amount.value < 0", true},                    {"Mode.value == 0 || off", false},
        {"Mode.value == 10 && enabled", true},                            {"NOT Mode.value == 0", true},
        {"!(Mode.value == 10)", false},                                   {"not (off or Mode.value == 0)", true},
        {"Mode.value == 0 OR Mode.value == 10 AND off", false},  // AND binds tighter
        {"(Mode.value == 0 OR Mode.value == 10) AND enabled", true},     {"TRUEPREDICATE", true},
        {"FALSEPREDICATE", false},      {"Amount.value == -25.0", true},  {"Amount.value > -2.5e1", false},
    };
    for (const Case& k : cases) {
        std::string error;
        const auto p = ns::Predicate::predicateWithFormat(k.format, &error);
        ASSERT_TRUE(p) << k.format << ": " << error;
        EXPECT_EQ(p->evaluateWithObject(lookUp), k.result) << k.format;
        // The predicate gives back the text it was made from, not a normalised one: "Mode.value =
        // 10" keeps its single equals sign.
        EXPECT_EQ(p->predicateFormat(), k.format);
    }
}

TEST(Predicates, TextsOutsideTheLanguageAreRefusedWithAReason) {
    // Each text lacks a part or has one too many. "a == 1 b == 2" begins with a complete
    // comparison, so the parser must also insist on reaching the end of the text; "a.." and "a."
    // leave a piece of the key path empty, and "1.2.3" is neither a number nor a key path.
    for (const char* bad : {"", "Mode.value ==", "== 3", "(Mode.value == 1", "Mode.value == 1)", "a == 'open", "a ~ 1",
                            "a == 1 b == 2", "AND", "a.. == 1", "a. == 1", "a == 1 AND", "1.2.3 == a"}) {
        std::string error;
        EXPECT_FALSE(ns::Predicate::predicateWithFormat(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A resolver that answers nothing: every key path is nil.
    const auto p = ns::Predicate::predicateWithFormat("Mode.value == 0");
    ASSERT_TRUE(p);
    // A null resolver is accepted here. The key path becomes nil and nil does not equal 0, so the
    // result is false, as for "missing == 0" in the table above.
    EXPECT_FALSE(p->evaluateWithObject(nullptr));
}

}  // namespace
