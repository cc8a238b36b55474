/*
 * Checks the table of blend modes: the number behind each identifier, the list read from the
 * bundle's property list, lookup by identifier and enumeration. Tests point the main bundle either
 * at the source tree or at a temporary folder they fill themselves. Those with their own resource
 * call readBlendModeInstances(), because blendModeInstances() hands back one shared list.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"

namespace {

namespace fs = std::filesystem;

// Points the main bundle at a folder for the test's life.
class ScopedBundle {
public:
    explicit ScopedBundle(const std::string& path) { ns::Bundle::setMainBundlePath(path); }
    ~ScopedBundle() { ns::Bundle::setMainBundlePath({}); }
};

// The repository, whose Resources folder holds the shipped resource (set by ctest).
std::string sourceDir() {
    const char* dir = std::getenv("VX_SOURCE_DIR");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return dir ? dir : "";
}

// A throwaway bundle folder that is removed with the object. A test declares it before its
// ScopedBundle, so the bundle path is reset before the folder disappears.
class TempBundle {
public:
    TempBundle() {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folder. The name comes from the running test, so the object can only be
        // built inside one.
        root_ = fs::temp_directory_path() / ("vx-blend-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "Resources");
    }
    ~TempBundle() { fs::remove_all(root_); }
    void write(const ns::Array& elements) const {
        // A fatal assertion leaves only this function; the calling test goes on after a failed
        // write.
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
            elements, (root_ / "Resources" / "BlendModeInfo.plist").string(), true));
    }
    std::string path() const { return root_.string(); }

private:
    fs::path root_;
};

ns::Dictionary element(const char* identifier, const char* name) {
    return {{"Identifier", identifier}, {"Name", name}};
}

TEST(BlendModeTest, PlainModeIsNormalAndEveryLibraryIdentifierHasItsNumber) {
    VXBlendMode plain;
    EXPECT_EQ(plain.identifier(), "Normal");
    EXPECT_EQ(plain.name(), "Normal");
    const char* ids[] = {"Normal",  "Multiply",   "ColorBurn", "Screen",     "Overlay", "SoftLight", "Darken",
                         "HardLight", "Lighten", "Difference", "Subtract", "Luminosity", "Hue",     "Color"};
    // The position in the array is the expected number, so "Normal" must give 0 and "Color" 13;
    // reordering the array changes what is tested.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(VXBlendMode::libraryBlendModeForIdentifier(ids[i]), i) << ids[i];
    // The match is case-sensitive, and an unknown identifier gives no value rather than falling
    // back to 0, which is Normal.
    EXPECT_EQ(VXBlendMode::libraryBlendModeForIdentifier("normal"), std::nullopt);
    EXPECT_EQ(VXBlendMode::libraryBlendModeForIdentifier(""), std::nullopt);
}

TEST(BlendModeTest, ShippedResourceListsTheFourteenModesOnceEachAndLookupsAreExact) {
    if (sourceDir().empty()) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    ScopedBundle bundle(sourceDir());
    const VXBlendMode::List& modes = VXBlendMode::blendModeInstances();
    // Comparing addresses shows that both calls return the same list object, not two equal ones.
    EXPECT_EQ(&modes, &VXBlendMode::blendModeInstances());
    int count = 0;
    for (const auto& mode : modes) {
        // The list may hold null entries, so the modes are counted here instead of taking the
        // list's size.
        if (!mode) continue;
        ++count;
        EXPECT_TRUE(VXBlendMode::libraryBlendModeForIdentifier(mode->identifier())) << mode->identifier();
        EXPECT_EQ(VXBlendMode::blendModeWithIdentifier(mode->identifier()), mode);
    }
    EXPECT_EQ(count, 14);
    const auto normal = VXBlendMode::blendModeWithIdentifier(std::string("Normal"));
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->name(), "Normal");
    EXPECT_EQ(VXBlendMode::blendModeWithIdentifier(std::string("normal")), nullptr);
    EXPECT_EQ(VXBlendMode::blendModeWithIdentifier(std::nullopt), nullptr);
}

TEST(BlendModeTest, ElementsWithoutIdentifierOrNameArePlaceholdersInTheirPlace) {
    TempBundle temp;
    // Four elements, of which the second has an empty name and the third no identifier. Both
    // become null at index 1 and 2, so "Hue" keeps index 3 instead of moving up to 1.
    temp.write({element("Normal", "Plain"), element("Screen", ""), ns::Dictionary{{"Name", "Lone"}}, element("Hue", "Hue")});
    ScopedBundle bundle(temp.path());
    const VXBlendMode::List modes = VXBlendMode::readBlendModeInstances();
    ASSERT_EQ(modes.size(), 4u);
    ASSERT_TRUE(modes[0]);
    EXPECT_EQ(modes[0]->name(), "Plain");
    EXPECT_EQ(modes[1], nullptr);
    EXPECT_EQ(modes[2], nullptr);
    ASSERT_TRUE(modes[3]);
    EXPECT_EQ(modes[3]->identifier(), "Hue");

    std::size_t calls = 0;
    VXBlendMode::enumerateBlendModesUsingBlock([&](const ns::Value& e, std::size_t index, bool& stop) {
        // Checks the index against the running count and then advances it, so a skipped or
        // repeated element fails at once.
        EXPECT_EQ(index, calls++);
        EXPECT_TRUE(e.asDictionary());
        // Set on the second element, which is still visited: indexes 0 and 1 are seen, the count
        // ends at 2 and the remaining two elements are not reached. The null entries of the list
        // are raw dictionaries here.
        stop = index == 1;
    });
    EXPECT_EQ(calls, 2u);
    // An empty block has to be accepted; the check is simply that the call returns.
    VXBlendMode::enumerateBlendModesUsingBlock(nullptr);
}

TEST(BlendModeTest, MissingOrUnreadableResourceGivesNoModes) {
    TempBundle temp;
    ScopedBundle bundle(temp.path());
    // The Resources folder exists at this point but holds no file, which covers the missing case
    // before the unreadable one.
    EXPECT_TRUE(VXBlendMode::readBlendModeInstances().empty());
    std::FILE* f = std::fopen((temp.path() + "/Resources/BlendModeInfo.plist").c_str(), "w");
    ASSERT_TRUE(f);
    // Cut off inside a tag, so the file opens but cannot be parsed.
    std::fputs("<plist><arr", f);
    std::fclose(f);
    EXPECT_TRUE(VXBlendMode::readBlendModeInstances().empty());
}

}  // namespace
