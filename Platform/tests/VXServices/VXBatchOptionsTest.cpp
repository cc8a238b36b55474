#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXBatchOptions.h"
#include "support/TestData.h"

namespace {

TEST(VXBatchOptions, FileNamesStaySafeAndNeverEmpty) {
    const struct {
        const char* name;
        int64_t index;
        const char* expected;
    } cases[] = {
        {"IMG_0042", 0, "IMG_0042"},
        {"a/b\tc", 3, "a_b_c"},
        {"..hidden", 0, "hidden"},
        {"", 0, "Image 1"},
        {"...", 4, "Image 5"},
        {"trail  ", 1, "trail"},
        {"Ünïcode", 0, "Ünïcode"},
    };
    for (const auto& c : cases) EXPECT_EQ(VXBatchOptions::properFileNameFromName(c.name, c.index), c.expected) << c.name;
    // A long name is cut below the file-system limit, on a character boundary.
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "é";
    const std::string cut = VXBatchOptions::properFileNameFromName(longName, 0);
    EXPECT_LE(cut.size(), 240u);
    EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(VXBatchOptions, ArchiveKeepsEveryChoiceAndSurvivesDamage) {
    VXBatchOptions options;
    options.saveType = "public.tiff";
    options.depth = 16;
    options.tiffCompression = 5;
    options.compressionQuality = 0.4;
    options.chooseFolder = true;
    options.outputFolderPath = "/tmp/out";
    options.sizeToFitType = VXBatchOptions::SizeToFitDimensions;
    options.dimensions = {1200, 800};
    options.doNotEnlarge = false;
    options.askForPermission = false;
    options.imageProcessingSettings["presetAmount"] = 0.5;

    const auto back = VXBatchOptions::optionsWithArchivedData(options.archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, options);
    EXPECT_NE(VXBatchOptions{}, options);

    vxtest::TempDir dir;
    const std::string path = (dir.path() / (std::string("Set.") + kVXBatchOptionsPresetExtension)).string();
    ASSERT_TRUE(options.writeToFile(path));
    EXPECT_EQ(VXBatchOptions::optionsWithContentsOfFile(path), options);

    // Wrong kinds and values out of range keep their defaults; the rest is read.
    ns::Dictionary damaged = options.dictionaryRepresentation();
    damaged["depth"] = 12;
    damaged["compressionQuality"] = 7.0;
    damaged["sizeToFitType"] = "3";
    damaged["longEdge"] = -5;
    const VXBatchOptions read = VXBatchOptions::optionsWithDictionary(damaged);
    EXPECT_EQ(read.depth, 8);
    EXPECT_EQ(read.compressionQuality, VXBatchOptions{}.compressionQuality);
    EXPECT_EQ(read.sizeToFitType, VXBatchOptions::SizeToFitNone);
    EXPECT_EQ(read.longEdge, 0);
    EXPECT_EQ(read.saveType, "public.tiff");

    ns::Error error;
    EXPECT_FALSE(VXBatchOptions::optionsWithArchivedData({1, 2, 3}, &error));
    EXPECT_FALSE(error.message.empty());
    const auto array = ns::PropertyListSerialization::dataWithPropertyList(ns::Value(ns::Array{ns::Value(1)}));
    EXPECT_FALSE(VXBatchOptions::optionsWithArchivedData(*array));
    ns::Dictionary newer = options.dictionaryRepresentation();
    newer["archiveVersion"] = 99;
    EXPECT_FALSE(VXBatchOptions::optionsWithArchivedData(*ns::PropertyListSerialization::dataWithPropertyList(ns::Value(newer))));
    EXPECT_FALSE(VXBatchOptions::optionsWithContentsOfFile((dir.path() / "missing").string()));
}

}  // namespace
