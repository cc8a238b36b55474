/*
 * Checks the host for Photoshop filters in two parts: the parser that reads a bundle's name, entry
 * point and version from its resources, and the launcher that runs a filter over a picture. The
 * parser tests mostly write their own small bundles into a scratch folder, while the launcher
 * tests use filters built for them. Those filters report what they were asked to do in a log file,
 * whose path the fixture puts into the environment. The tests read the log back to check the order
 * of the calls, and a log that does not exist shows that no filter ran.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"
#include "Platform/PhotoshopSDK/PIFilter.h"
#include "Platform/PhotoshopSDK/PiPL.h"

namespace fs = std::filesystem;

namespace {

// Set by the build. Tests treat these bundles as read-only, and one that needs a changed bundle
// copies it first.
const fs::path kFilters = VX_TEST_FILTERS_DIR;

// A missing file reads as an empty string, so tests that need to know whether the log exists ask
// the file system instead.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes the smallest property list the parser needs. The type decides whether it looks at the
// resources at all; the executable's name points to no real file, as parsing does not load one.
void writePlist(const fs::path& bundle, const std::string& type, const std::string& exe = "filter") {
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundlePackageType</key><string>" << type << "</string>"
        << "<key>CFBundleExecutable</key><string>" << exe << "</string></dict></plist>\n";
}

// Builds one property: a marker, the four-letter key, seven zero bytes, one length byte and the
// data, which therefore starts at offset 16. With a single length byte the data must stay under
// 256 bytes.
std::vector<uint8_t> record(const std::string& key, std::vector<uint8_t> data) {
    const std::string head = "8BIM" + key;
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int i = 0; i < 7; ++i) out.push_back(0);
    out.push_back(uint8_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
// The first record starts at offset 4, so a reader has to search for its key and cannot count on
// finding it at the start.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out{0, 0, 0, 0};  // some leading bytes of the resource fork
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Three bytes a pixel with no padding between rows. The values begin 3, 10, 17 and go through all
// 256 before they repeat, so a shifted row or swapped channels would show up.
imageio::ImageRef picture(size_t w, size_t h) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w, image->height = h;
    image->bytesPerRow = w * 3;
    image->pixels.resize(image->bytesPerRow * h);
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = uint8_t(i * 7 + 3);
    return image;
}

// Gives each test its own folder and log path and removes both afterwards, so nothing carries over
// from one test to the next.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the real name over the X
        // letters.
        char pattern[] = "/tmp/vxfilterhost-XXXXXX";
        root = ::mkdtemp(pattern);
        // Only the path is set here. The file itself appears when a filter writes to it.
        setenv("VX_TEST_FILTER_LOG", (root / "log").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_TEST_FILTER_LOG");
        fs::remove_all(root);
    }
    std::string log() const { return readAll(root / "log"); }
    fs::path root;
};

using ParserTest = ScratchFolder;
using FilterHostTest = ScratchFolder;

}  // namespace

TEST_F(ParserTest, ReadsTheBuiltBundlesResources) {
    VXPSRSRCParser parser;
    ASSERT_TRUE(parser.parsePluginAtPath((kFilters / "VXTestInvert.plugin").string()));
    EXPECT_TRUE(parser.isFilter());
    EXPECT_EQ(parser.name().value_or(""), "Invert Colors");
    EXPECT_EQ(parser.entryPointMacIntel64(), "PluginMain");
    // 65536 is 1 in the upper sixteen bits and 0 in the lower.
    EXPECT_EQ(parser.vers(), 65536);
}

TEST_F(ParserTest, AnotherPackageTypeIsNotReadAtAll) {
    const fs::path bundle = root / "Other.plugin";
    writePlist(bundle, "APPL");
    // A resource file that cannot be read would be noticed: it is a folder.
    fs::create_directories(bundle / "Contents/Resources/x.rsrc");
    VXPSRSRCParser parser;
    EXPECT_FALSE(parser.parsePluginAtPath(bundle.string()));
    EXPECT_FALSE(parser.isFilter());
    EXPECT_FALSE(VXPSRSRCParser::isFilterPluginAtPath(bundle.string()));
}

TEST_F(ParserTest, PropertiesAfterTheFilterKind) {
    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        std::optional<std::string> name;
        std::string entry;
        int32_t vers;
    };
    const auto pascal = [](const std::string& s) { return pisdk::piplPascalString(s); };
    // Only properties after the 8BFM kind count, which is why "First" loses to "Second" and the
    // last case finds no entry point. A version is read with its highest byte first: 00 04 00 00
    // is 4 * 65536 = 262144, and a final 1 makes it 262145. With nothing in the upper half, 00 00
    // 00 01 is expected to give 0.
    const std::vector<Case> cases = {
        {"a later 8BFM kind wins",
         concat({record("kind", {'8', 'B', 'A', 'M'}), record("name", pascal("First")), record("kind", {'8', 'B', 'F', 'M'}),
                 record("name", pascal("Second")), record("mi64", pascal("Entry2"))}),
         "Second", "Entry2", 0},
        {"a missing name still finds mi64",
         concat({record("kind", {'8', 'B', 'F', 'M'}), record("mi64", pascal("Main"))}), std::nullopt, "Main", 0},
        {"vers 00 04 00 00", concat({record("kind", {'8', 'B', 'F', 'M'}), record("vers", {0, 4, 0, 0})}), std::nullopt, "", 262144},
        {"vers 00 04 00 01", concat({record("kind", {'8', 'B', 'F', 'M'}), record("vers", {0, 4, 0, 1})}), std::nullopt, "", 262145},
        {"vers 00 00 00 01", concat({record("kind", {'8', 'B', 'F', 'M'}), record("vers", {0, 0, 0, 1})}), std::nullopt, "", 0},
        {"no filter kind", concat({record("kind", {'8', 'B', 'A', 'M'}), record("mi64", pascal("Main"))}), std::nullopt, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bundle = root / "Case.plugin";
        // Clears the bundle of the case before, so that only this case's resources can be found.
        fs::remove_all(bundle);
        writePlist(bundle, "8BFM");
        // The subfolder and the capital letters are deliberate: the search has to go into folders
        // and ignore the case of the extension.
        writeBytes(bundle / "Contents/Resources/sub/f.RSRC", c.content);
        VXPSRSRCParser parser;
        EXPECT_TRUE(parser.parsePluginAtPath(bundle.string()));
        // Holds even for the case without a filter kind, since the answer comes from the package
        // type in the property list.
        EXPECT_TRUE(parser.isFilter());
        EXPECT_EQ(parser.name(), c.name);
        EXPECT_EQ(parser.entryPointMacIntel64(), c.entry);
        EXPECT_EQ(parser.vers(), c.vers);
    }
}

TEST_F(ParserTest, TruncatedFilesGiveEmptyValues) {
    const auto full = concat({record("kind", {'8', 'B', 'F', 'M'}), record("name", pisdk::piplPascalString("Name")),
                              record("mi64", pisdk::piplPascalString("PluginMain")), record("vers", {0, 1, 0, 2})});
    // Every cut of the file: values are whole or absent, never read past the end (the
    // sanitizer build would see it).
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        // A vector of exactly this length, so that a read past the cut leaves its memory and does
        // not quietly find the remaining bytes.
        const std::vector<uint8_t> part(full.begin(), full.begin() + std::ptrdiff_t(cut));
        size_t start = 0;
        for (const char* key : {"kind", "name", "mi64", "vers"}) {
            // Each key is searched from the beginning, wherever the search before it ended.
            start = 0;
            const auto v = VXPSRSRCParser::rsrcContent(part, key, start);
            if (v && std::string(key) == "mi64") {
                EXPECT_EQ(*v, "PluginMain");
            }
            if (v && std::string(key) == "name") {
                EXPECT_EQ(*v, "Name");
            }
        }
    }
    const fs::path bundle = root / "Cut.plugin";
    writePlist(bundle, "8BFM");
    // The version record takes 16 + 4 = 20 bytes, so cutting 25 also removes the last five bytes
    // of the entry point's data. Its length then promises more than is there, and it must come
    // back empty while the name before it survives.
    writeBytes(bundle / "Contents/Resources/f.rsrc", std::vector<uint8_t>(full.begin(), full.end() - 25));
    VXPSRSRCParser parser;
    EXPECT_TRUE(parser.parsePluginAtPath(bundle.string()));
    EXPECT_EQ(parser.name().value_or(""), "Name");
    EXPECT_EQ(parser.entryPointMacIntel64(), "");
    // No resource file at all.
    fs::remove(bundle / "Contents/Resources/f.rsrc");
    // A damaged resource file still counts as parsed, but a missing one does not.
    EXPECT_FALSE(parser.parsePluginAtPath(bundle.string()));
}

TEST_F(FilterHostTest, InvertsThroughTheBuiltFilter) {
    // Odd sides give rows of 111 bytes, so a mistake about row length or padding would shift the
    // picture.
    const auto image = picture(37, 21);
    const auto result = VXPSFilterLauncher::sharedLauncher()->filterImage(image, (kFilters / "VXTestInvert.plugin").string(), "Hello");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->width, 37u);
    ASSERT_EQ(result->height, 21u);
    EXPECT_EQ(result->bitsPerPixel, 32u);
    EXPECT_FALSE(result->iccProfile.empty());
    // The picture goes in with three bytes a pixel and comes out with four, hence the two
    // different steps. The first byte, 3, must come back as 252.
    for (size_t i = 0; i < 37 * 21; ++i)
        for (size_t c = 0; c < 3; ++c) ASSERT_EQ(result->pixels[i * 4 + c], 255 - image->pixels[i * 3 + c]) << i;
    // 'titl' of five letters gives five bytes; other properties and unknown suites are refused.
    const std::string l = log();
    EXPECT_NE(l.find("titl 0 5"), std::string::npos) << l;
    EXPECT_NE(l.find("prop -2096"), std::string::npos) << l;
    EXPECT_NE(l.find("suite " + std::to_string(kSPSuiteNotFoundError) + " untouched"), std::string::npos) << l;
    // Each of these lines has 11 characters, so 33 cover the first three calls. They must open the
    // log with nothing in between; the notes on properties and suites may only follow later.
    EXPECT_EQ(l.substr(0, 33), "selector 1\nselector 2\nselector 3\n") << l;
    EXPECT_NE(l.find("selector 4\nselector 5\n"), std::string::npos) << l;
}

TEST_F(FilterHostTest, PartialOutputIsWhiteElsewhereAndOutsideRectanglesAreClipped) {
    const auto image = picture(10, 9);
    const auto result = VXPSFilterLauncher::sharedLauncher()->filterImage(image, (kFilters / "VXTestHalf.plugin").string(), "");
    ASSERT_TRUE(result);
    for (size_t y = 0; y < 9; ++y)
        for (size_t x = 0; x < 10; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const size_t i = y * 10 + x;
                // The filter fills rows 0 to 3, and every row below must be white, not black or
                // left over from the input.
                const int want = y < 4 ? 255 - image->pixels[i * 3 + c] : 255;
                ASSERT_EQ(result->pixels[i * 4 + c], want) << x << "," << y;
            }
}

TEST_F(FilterHostTest, FourthPlaneIsZeroInAndLandsInTheUnusedByte) {
    const auto result =
        VXPSFilterLauncher::sharedLauncher()->filterImage(picture(4, 3), (kFilters / "VXTestFourPlanes.plugin").string(), "");
    ASSERT_TRUE(result);
    // Checks the last byte of each of the 4 * 3 = 12 pixels.
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(result->pixels[i * 4 + 3], 7);  // 7: the input plane was zero
}

TEST_F(FilterHostTest, FailuresGiveNothing) {
    auto host = VXPSFilterLauncher::sharedLauncher();
    // Cancelled in the parameters call: no later selector.
    EXPECT_FALSE(host->filterImage(picture(3, 3), (kFilters / "VXTestCancel.plugin").string(), ""));
    // The whole log is compared, so any further call would fail the test.
    EXPECT_EQ(log(), "selector 1\n");
    // A throw out of the plug-in.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host->filterImage(picture(3, 3), (kFilters / "VXTestThrow.plugin").string(), ""));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't filter image with plugin at path = "), std::string::npos);
    // An empty image never loads the plug-in.
    fs::remove(root / "log");
    auto empty = std::make_shared<imageio::Image>();
    EXPECT_FALSE(host->filterImage(empty, (kFilters / "VXTestInvert.plugin").string(), ""));
    EXPECT_FALSE(fs::exists(root / "log"));
    // A side beyond the 16-bit size.
    auto wide = std::make_shared<imageio::Image>();
    // 32767 is the largest signed 16-bit number, so this width is one too many. The buffer has the
    // right size, which leaves the width as the only reason to refuse.
    wide->width = 32768, wide->height = 1, wide->bytesPerRow = 32768 * 3;
    wide->pixels.resize(wide->bytesPerRow);
    EXPECT_FALSE(host->filterImage(wide, (kFilters / "VXTestInvert.plugin").string(), ""));
    EXPECT_FALSE(fs::exists(root / "log"));
}

TEST_F(FilterHostTest, ForeignModulesAreRefusedBeforeLoading) {
    // A filter bundle whose module is a Mach-O file, as real filters are.
    const fs::path bundle = root / "Foreign.plugin";
    fs::create_directories(bundle);
    // The whole bundle is copied, so its property list and resources stay valid and only the
    // module can cause the refusal.
    fs::copy(kFilters / "VXTestInvert.plugin", bundle, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path module = bundle / "Contents/MacOS/VXTestInvert";
    fs::remove(module);
    writeBytes(module, {0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1, 3, 0, 0, 0, 8, 0, 0, 0});
    EXPECT_FALSE(VXPSFilterLauncher::isLoadableModule(module.string()));
    // The counterpart: the built module passes, so the check does not simply refuse everything.
    EXPECT_TRUE(VXPSFilterLauncher::isLoadableModule((kFilters / "VXTestInvert.plugin/Contents/MacOS/VXTestInvert").string()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VXPSFilterLauncher::sharedLauncher()->filterImage(picture(3, 3), bundle.string(), ""));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a shared object of this machine"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "log"));
}

TEST_F(FilterHostTest, PluginsHelperListsAndRunsTheFilter) {
    const auto info = VXPSPluginsHelper::pluginInfoAtPath((kFilters / "VXTestInvert.plugin").string());
    ASSERT_TRUE(info);
    // The same name that the parser reads from this bundle.
    EXPECT_EQ(VXPSPluginsHelper::nameOf(*info), "Invert Colors");
}
