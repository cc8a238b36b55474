/*
 * Checks that effect settings convert stored text to the type asked for, return the caller's
 * fallback when a key is absent or does not convert, and copy by value.
 */
#include <gtest/gtest.h>

#include <string>

#include <vexa/effects/EffectSettings.h>
#include <vexa/effects/EffectSettingsTree.h>

namespace {

TEST(EffectSettingsValues, TypedReadsFallBackAndCopiesAreDeep) {
    vexa::EffectSettings s;
    EXPECT_TRUE(s.empty());
    auto& tree = vexa::EffectSettingsTree::of(s);
    tree.put("verbose_level", "2");
    tree.put("effect_timer.decimal_places", "loud");
    tree.put("disable_parallel_processing", "true");
    tree.put("scale", "0.25");

    EXPECT_EQ(s.get<int>("verbose_level", 0), 2);
    EXPECT_EQ(s.get<short>("effect_timer.decimal_places", 3), 3);  // not a number
    EXPECT_TRUE(s.get<bool>("disable_parallel_processing", false));
    EXPECT_EQ(s.get<double>("scale", 1.0), 0.25);
    EXPECT_EQ(s.get<std::string>("absent", "x"), "x");
    EXPECT_EQ(s.get("effect_timer.decimal_places", ""), "loud");

    // The copy keeps 2 after the source changes to 5; only assigning again brings the 5 over.
    vexa::EffectSettings copy = s;
    tree.put("verbose_level", "5");
    EXPECT_EQ(copy.get<int>("verbose_level", 0), 2);
    copy = s;
    EXPECT_EQ(copy.get<int>("verbose_level", 0), 5);
}

}  // namespace
