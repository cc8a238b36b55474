/*
 * Checks how a batch export turns a source name and an item index into a file name, and how a set
 * of options comes back after being stored. The naming tests run tables through safeFileName and
 * properFileNameFromName, whose last resort is a numbered "Image" name. The archive test sends one
 * filled-in set through its data, file and dictionary forms. It then damages copies of the
 * dictionary, to tell a bad value, which falls back to its default, from a bad archive, which is
 * refused whole.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXBatchOptions.h"
#include "support/TestData.h"

namespace {

// The index counts from zero and matters when nothing usable is left of the name: "..." loses its
// dots, is empty, and index 4 gives "Image 5". A slash and a tab each become one underscore, while
// leading dots and trailing spaces are dropped.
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
    for (const auto& c : cases) EXPECT_EQ(VXBatchOptions::safeFileName(c.name, c.index), c.expected) << c.name;
    // A long name is cut below the file-system limit, on a character boundary.
    std::string longName;
    // Two bytes of UTF-8 per letter make 400 bytes, well over the limit. An even length after the
    // cut shows that no letter was split.
    for (int i = 0; i < 200; ++i) longName += "é";
    const std::string cut = VXBatchOptions::safeFileName(longName, 0);
    EXPECT_LE(cut.size(), 240u);
    EXPECT_EQ(cut.size() % 2, 0u);
}

// The counter is start plus index, padded with zeros to the number of # signs: 7 + 2 under {###}
// gives "009", and 998 + 3 under {####} gives "1001". Cleaning applies to the joined name:
// "../../IMG_0042" turns its slashes into underscores and loses its leading dots, which leaves
// "_.._IMG_0042".
TEST(VXBatchOptions, ExportNamesFollowTheNamingParts) {
    const struct {
        const char *prefix, *base, *suffix;
        int64_t start, letterCase, index;
        const char* expected;
    } cases[] = {
        {"", "{name}", "", 1, 0, 4, "IMG_0042"},                      // the default keeps the source's name
        {"Trip-", "{name}", "_{#}", 1, 0, 0, "Trip-IMG_0042_1"},
        {"", "{name}", "_{###}", 7, 0, 2, "IMG_0042_009"},           // start 7, third item
        {"{##}-", "House", "", 1, 0, 11, "12-House"},
        {"", "{####}", "", 998, 0, 3, "1001"},
        {"", "{name}", "{x}{#", 1, 0, 0, "IMG_0042{x}{#"},            // not tokens: kept as typed
        {"", "{name}", "", 1, 1, 0, "img_0042"},
        {"Ä-", "{name}", "", 1, 2, 0, "Ä-IMG_0042"},                 // ASCII letters only change case
        {"../../", "{name}", "", 1, 0, 0, "_.._IMG_0042"},           // never a path: stays in the folder
        {"", "", "", 1, 0, 2, "Image 3"},
        {".", "", "/", 1, 0, 0, "_"},
    };
    for (const auto& c : cases) {
        VXBatchOptions o;
        o.prefixNamingOptions = {c.prefix, c.start};
        o.baseNameNamingOptions = {c.base, c.start};
        o.suffixNamingOptions = {c.suffix, c.start};
        o.letterCase = c.letterCase;
        const std::string name = o.properFileNameFromName("IMG_0042", c.index);
        EXPECT_EQ(name, c.expected) << c.prefix << c.base << c.suffix;
        EXPECT_EQ(name.find('/'), std::string::npos);
        // front() needs a name with at least one character; the row with three empty parts gets
        // one from the fallback, "Image 3" for index 2.
        EXPECT_NE(name.front(), '.');
    }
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
    options.prefixNamingOptions = {"Trip-", 3};
    options.baseNameNamingOptions = {"", 1};
    options.suffixNamingOptions = {"_{##}", 12};
    options.letterCase = VXBatchOptions::LetterCaseUpper;

    const auto back = VXBatchOptions::optionsWithArchivedData(options.archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, options);
    // Without this, a reader that handed back plain defaults could pass the comparison above if
    // the filled-in set happened to equal them.
    EXPECT_NE(VXBatchOptions{}, options);

    vxtest::TempDir dir;
    const std::string path = (dir.path() / (std::string("Set.") + kVXBatchOptionsPresetExtension)).string();
    ASSERT_TRUE(options.writeToFile(path));
    EXPECT_EQ(VXBatchOptions::optionsWithContentsOfFile(path), options);

    // Wrong kinds and values out of range keep their defaults; the rest is read.
    ns::Dictionary damaged = options.dictionaryRepresentation();
    // Four kinds of damage: a number that is no accepted depth, a quality above the range, a
    // string where a number belongs, and a negative length. Each must fall back by itself, so
    // saveType still comes through.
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
    // A set stored before names had parts names its files as it did then.
    ns::Dictionary older = options.dictionaryRepresentation();
    for (const char* key : {"prefixNamingOptions", "baseNameNamingOptions", "suffixNamingOptions", "letterCase"}) older.erase(key);
    // The key was just erased with the others; it returns with a value out of range, which must
    // leave the name as it was.
    older["letterCase"] = 7;
    EXPECT_EQ(VXBatchOptions::optionsWithDictionary(older).properFileNameFromName("IMG_1", 0), "IMG_1");
    ns::Dictionary badCounter = options.dictionaryRepresentation();
    badCounter["suffixNamingOptions"] = ns::Dictionary{{"stringValue", "_{#}"}, {"counterStartValue", -4}};
    EXPECT_EQ(VXBatchOptions::optionsWithDictionary(badCounter).suffixNamingOptions.counterStartValue, 1);

    ns::Error error;
    EXPECT_FALSE(VXBatchOptions::optionsWithArchivedData({1, 2, 3}, &error));
    EXPECT_FALSE(error.message.empty());
    // A well-formed property list whose root is an array: parsing succeeds, yet there is no
    // dictionary to read options from.
    const auto array = ns::PropertyListSerialization::dataWithPropertyList(ns::Value(ns::Array{ns::Value(1)}));
    EXPECT_FALSE(VXBatchOptions::optionsWithArchivedData(*array));
    ns::Dictionary newer = options.dictionaryRepresentation();
    // A version above the known one refuses the whole set, unlike a single bad value, which costs
    // just that value.
    newer["archiveVersion"] = 99;
    EXPECT_FALSE(VXBatchOptions::optionsWithArchivedData(*ns::PropertyListSerialization::dataWithPropertyList(ns::Value(newer))));
    EXPECT_FALSE(VXBatchOptions::optionsWithContentsOfFile((dir.path() / "missing").string()));
}

}  // namespace
