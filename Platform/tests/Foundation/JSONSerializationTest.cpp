/*
 * Checks JSON text read into values and written back, with two helpers converting between strings
 * and byte buffers. Good text must keep the kind of every element and come out again without
 * spaces. Malformed, too deeply nested or wrongly encoded text must yield no value and a filled
 * error message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/JSONSerialization.h"

namespace {

ns::Data bytes(const std::string& s) { return ns::Data(s.begin(), s.end()); }
std::string text(const ns::Data& d) { return std::string(d.begin(), d.end()); }

}  // namespace

TEST(JSONSerialization, KindsSurviveAndOutputIsCompact) {
    const auto value = ns::JSONSerialization::JSONObjectWithData(
        bytes(R"({ "a" : [1, 2.5, true, null, "x\"y"], "b": {"c": -7} })"));
    ASSERT_TRUE(value && value->asDictionary());
    const auto& a = *ns::find(*value->asDictionary(), "a")->asArray();
    EXPECT_EQ(a[0], ns::Value(int64_t(1)));
    EXPECT_EQ(a[1], ns::Value(2.5));
    EXPECT_EQ(a[2], ns::Value(true));
    EXPECT_TRUE(a[3].isNull());
    EXPECT_EQ(a[4], ns::Value("x\"y"));
    const auto out = ns::JSONSerialization::dataWithJSONObject(*value);
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out), R"({"a":[1,2.5,true,null,"x\"y"],"b":{"c":-7}})");
    // Raw bytes have no JSON form, so writing them gives no data rather than some substitute text.
    EXPECT_FALSE(ns::JSONSerialization::dataWithJSONObject(ns::Value(ns::Data{1, 2})));
}

TEST(JSONSerialization, BadTextIsRefusedWithAReason) {
    // The long text is balanced, so only its 100000 levels of nesting can make it fail; the last
    // one holds a 0xFF byte, which never occurs in UTF-8.
    const std::vector<std::string> badTexts{"", "not json", "{\"a\":",
                                            std::string(100000, '[') + std::string(100000, ']'), "[\"\xff\"]"};
    for (const auto& bad : badTexts) {
        ns::Error error;
        EXPECT_FALSE(ns::JSONSerialization::JSONObjectWithData(bytes(bad), &error)) << bad.substr(0, 10);
        EXPECT_FALSE(error.message.empty());
    }
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(ns::JSONSerialization::JSONObjectWithData(bytes("[\"" + std::string(1000, '[') + "\"]")));
}
