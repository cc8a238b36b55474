/*
 * Checks that a layer limit is accepted from the property list as a non-negative number only, with
 * the same file rewritten and loaded again through initWithFilePath for each case, so that each
 * expectation sees just the value written before it.
 */
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Settings/VXLayerSettings.h"

namespace {

TEST(LayerSettingsTest, LimitsReadAsNumbersOnlyAndAnythingElseIsNoLimit) {
    vxtest::ScopedUserFolders folders;
    const std::string path = (folders.root() / "VXLayerSettings.plist").string();
    struct Case {
        ns::Value layers;
        uint64_t expected;
    };
    // Zero stays a limit of zero instead of meaning "none", and the string "5" is not converted
    // although it reads like a number.
    for (const Case& c : {Case{5, 5}, Case{0, 0}, Case{5.0, 5}, Case{"5", VXLayerSettings::kNoLimit},
                          Case{-1, VXLayerSettings::kNoLimit}, Case{ns::Array{}, VXLayerSettings::kNoLimit}}) {
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Dictionary{{"MaxLayersCount", c.layers}}, path, true));
        const auto settings = VXLayerSettings::initWithFilePath(path);
        ASSERT_TRUE(settings->settingsDic());
        EXPECT_EQ(settings->maxLayersCount(), c.expected);
        EXPECT_EQ(settings->maxFiltersCount(), VXLayerSettings::kNoLimit);  // missing key
    }
    EXPECT_FALSE(VXLayerSettings::initWithFilePath(path + ".missing")->settingsDic());
    EXPECT_EQ(VXLayerSettings::initWithFilePath(path + ".missing")->maxLayersCount(), VXLayerSettings::kNoLimit);
    // A property list that is not a dictionary.
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Array{1}, path, true));
    EXPECT_FALSE(VXLayerSettings::initWithFilePath(path)->settingsDic());
}

}  // namespace
