/*
 * Checks that isPlainFileName accepts only names that stay within one folder.
 */
#include <gtest/gtest.h>

#include <string>

#include <vexa/utils/Text/Text.h>

TEST(Text, APlainFileNameStaysInItsFolder) {
    struct Case {
        // A std::string with an explicit length keeps the zero byte in the last case; a C string
        // would stop at "a".
        std::string name;
        bool plain;
    };
    const Case cases[] = {{"mask.png", true},     {".hidden", true},  {"a..b", true},
                          {"", false},            {".", false},       {"..", false},
                          {"../x", false},        {"a/b", false},     {"/etc", false},
                          {std::string("a\0b", 3), false}};
    for (const Case& c : cases) EXPECT_EQ(vexa::isPlainFileName(c.name), c.plain) << '"' << c.name << '"';
}
