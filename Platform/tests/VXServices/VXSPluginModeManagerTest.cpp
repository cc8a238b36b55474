/*
 * Feeds command lines, as a host application or a user would give them, to VXSPluginModeManager
 * and checks the state it derives. readArguments is the centre: it sorts arguments into images,
 * flags and flag values, reads the preset file, and collects a message for what it refuses.
 * Handlers and the package extension are set beforehand and outlive a reading, whereas the results
 * of one reading are replaced by the next. Storing data for the host and the exit status both
 * build on the last reading.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

namespace fs = std::filesystem;

struct CommandLine : ::testing::Test {
    vxtest::ScopedUserFolders folders;
    // One byte is enough content, since reading the arguments does not decode the image. The
    // temporary stream closes at the end of its statement, so the file is complete when its path
    // is returned.
    std::string file(const std::string& name) {
        const auto p = folders.root() / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    // Uses EXPECT_TRUE because a fatal ASSERT cannot be used in a function that returns a value.
    std::string preset(const std::string& name, const ns::Dictionary& d) {
        const auto p = (folders.root() / name).string();
        EXPECT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(d), p, true));
        return p;
    }
};

TEST_F(CommandLine, HostsLinesAndFaultyLines) {
    const std::string a = file("a.tif"), b = file("b.tif"), c = file("c.tif");
    const std::string p = preset("preset.vkp", {{"uuid", "7D1A-42"}, {kVXPresetIdentifierKey, "Dramatic.vrp"}});
    // The path is named but no file is there. The rows using it expect no message: a preset that
    // does not exist is not reported, unlike an image that does not exist.
    const std::string missingPreset = (folders.root() / "none.vkp").string();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool pluginMode;
        int64_t owner;
        std::string imagePath;
        std::vector<std::string> hdr;
        bool automatic;
        std::string presetName, presetID, title;
        std::size_t messages;
    };
    // Several images fill the HDR list, while a single one leaves it empty. The last row yields
    // four messages: the missing file, the unknown flag, the image name flag followed by another
    // flag, and the preset flag at the end of the line. A flag is not swallowed as the value of
    // the one before it, so -VXPluginMode still counts there.
    const Case cases[] = {
        {"MainJob",
         {a, b, c, "-VXPresetPath", p, "-VXShouldProcessAutomatically", "-VXLightroomPluginOwner", "-VXPluginMode"},
         true, 0, a, {a, b, c}, true, "Dramatic", "7D1A-42", "", 0},
        {"ElementsFilter",
         {a, "-VXPresetPath", missingPreset, "-VXPluginOriginalImageName", "Beach", "-VXElementsPluginOwner",
          "-VXPluginMode"},
         true, 3, a, {}, false, "", "", "Beach", 0},
        {"PhotoshopFilterAutomatic",
         {a, "-VXPresetPath", missingPreset, "-VXShouldProcessAutomatically", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
         true, 1, a, {}, true, "", "", "", 0},
        {"NoPluginModeIsStandalone", {a, b, "-VXLightroomPluginOwner"}, false, 0, a, {a, b}, false, "", "", "", 0},
        {"FlagWithoutValueUnknownFlagMissingFile",
         {"/no/such/file.tif", a, "-VXBogus", "-VXPluginOriginalImageName", "-VXPluginMode", "-VXPresetPath"},
         true, VXSPluginModeManager::NoOwner, a, {}, false, "", "", "", 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VXSPluginModeManager m;
        std::vector<std::string> imported;
        // Set before reading, because the import happens while the arguments are read.
        m.setPresetImporter([&](const std::string& path, const std::string& uuid) { imported.push_back(path + "|" + uuid); });
        m.readArguments(k.args);
        EXPECT_EQ(m.isPluginMode(), k.pluginMode);
        EXPECT_EQ(m.pluginOwner(), k.owner);
        EXPECT_EQ(m.imagePath(), k.imagePath);
        // The result is written over the image that was handed in, so both paths agree.
        EXPECT_EQ(m.savePath(), k.imagePath);
        EXPECT_EQ(m.HDRPaths(), k.hdr);
        EXPECT_EQ(m.shouldProcessAutomatically(), k.automatic);
        // The name is the preset's identifier without its extension: "Dramatic.vrp" gives
        // "Dramatic". The ID is the file's uuid entry.
        EXPECT_EQ(m.presetName(), k.presetName);
        EXPECT_EQ(m.presetID(), k.presetID);
        EXPECT_EQ(m.originalImageName(), k.title);
        EXPECT_EQ(m.messages().size(), k.messages);
        EXPECT_EQ(imported.size(), k.presetID.empty() ? 0u : 1u);
        EXPECT_FALSE(m.psSmartObjectDataExists());
    }
}

TEST_F(CommandLine, ExportPresetsAndAReadingForgetsThePreviousOne) {
    VXSPluginModeManager m;
    m.readArguments({file("a.jpg"), "-VXPluginMode", "-VXLightroomPluginOwner"});
    // The second line has neither an image nor a plugin flag, so a value left from the first would
    // show in the checks below.
    m.readArguments({"-VXExportPresets", (folders.root() / "list.plist").string()});
    EXPECT_EQ(m.exportPresetsPath(), (folders.root() / "list.plist").string());
    EXPECT_FALSE(m.isPluginMode());
    EXPECT_TRUE(m.imagePath().empty());
}

TEST_F(CommandLine, ADocumentPackageIsTakenLikeAFileOtherFoldersAreRefused) {
    // The third folder differs from the accepted extension in letter case alone and is still
    // refused: the comparison is exact.
    const auto package = folders.root() / "Kept.vxcor2", plain = folders.root() / "photos",
               other = folders.root() / "Other.VXCOR2";
    for (const auto& f : {package, plain, other}) fs::create_directories(f);
    VXSPluginModeManager m;
    m.setDocumentPackageExtension("vxcor2");
    // The extension outlives a reading; a trailing slash names the same folder.
    m.readArguments({});
    m.readArguments({plain.string(), package.string() + "/", other.string()});
    // The path is kept as typed, slash included; the slash is ignored just for the extension
    // check.
    EXPECT_EQ(m.imagePath(), package.string() + "/");
    EXPECT_EQ(m.rejectedFiles(), (std::vector<std::string>{plain.string(), other.string()}));
    ASSERT_EQ(m.messages().size(), 2u);
    EXPECT_EQ(m.messages()[0], "a folder, not an image file; not opened: " + plain.string());

    VXSPluginModeManager unset;  // no package type known: every folder is refused
    unset.readArguments({package.string()});
    EXPECT_TRUE(unset.imagePath().empty());
    EXPECT_EQ(unset.rejectedFiles().size(), 1u);

    // A host writes its result over the path it gave and takes it back as an image: a package is
    // neither the image to edit nor one of the brackets, wherever the flag stands.
    const std::string photo = file("a.tif");
    // With the package ahead of the flag, its fate cannot be settled when it is met; it depends on
    // whether plugin mode turns up anywhere on the line.
    for (const auto& line : {std::vector<std::string>{"-VXPluginMode", package.string(), photo},
                             std::vector<std::string>{package.string(), photo, "-VXPluginMode"}}) {
        m.readArguments(line);
        EXPECT_TRUE(m.isPluginMode());
        EXPECT_EQ(m.imagePath(), photo);
        EXPECT_TRUE(m.HDRPaths().empty());
        EXPECT_EQ(m.rejectedFiles(), std::vector<std::string>{package.string()});
    }
    // With no photo beside it, the package is not taken as a substitute and the image path stays
    // empty.
    m.readArguments({package.string(), "-VXPluginMode"});
    EXPECT_TRUE(m.imagePath().empty());
}

TEST_F(CommandLine, PackageForTheHostGoesToThePresetPath) {
    const std::string p = (folders.root() / "exchange.vkp").string();
    VXSPluginModeManager m;
    // Nothing exists at the preset path yet, so there is no data to find. Storing creates the file
    // there, and a second manager given the same line reads it back.
    m.readArguments({file("a.tif"), "-VXPresetPath", p, "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    EXPECT_FALSE(m.psSmartObjectDataExists());
    ASSERT_TRUE(m.storeSmartPressetData({1, 2, 3}));

    VXSPluginModeManager again;
    again.readArguments({file("a.tif"), "-VXPresetPath", p, "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    ASSERT_TRUE(again.psSmartObjectDataExists());
    EXPECT_EQ(*again.smartPressetData(), (ns::Data{1, 2, 3}));
    // The stored file holds data but no uuid, so it is not mistaken for a preset.
    EXPECT_TRUE(again.presetID().empty());

    // No arguments were read, so there is no preset path to write to and storing fails.
    VXSPluginModeManager noPath;
    EXPECT_FALSE(noPath.storeSmartPressetData({1}));
}

TEST_F(CommandLine, EveryPresetFileHasThePresetsOneCap) {
    // Past the presets' one cap every file the host hands over is refused unread, the store
    // this application leaves for Photoshop among them; before, such a file was read up to 2 GiB.
    const size_t beyond = size_t(ns::PropertyListSerialization::kMaxPresetBytes) + 1024;
    const ns::Data blob(beyond, 7);
    struct Case {
        const char* name;
        ns::Dictionary dict;
    } cases[] = {
        {"padded preset", {{"uuid", "P1"}, {"padding", ns::Value(blob)}}},
        {"preset carrying data", {{"uuid", "P2"}, {kVXPluginSmartObjectDataKey, ns::Value(blob)}}},
        {"store", {{kVXPluginSmartObjectDataKey, ns::Value(blob)}}},
    };
    for (const auto& c : cases) {
        const std::string p = preset(std::string(c.name) + ".vkp", c.dict);
        ASSERT_GT(fs::file_size(p), ns::PropertyListSerialization::kMaxPresetBytes) << c.name;
        VXSPluginModeManager m;
        m.readArguments({file("a.tif"), "-VXPresetPath", p, "-VXPhotoshopPluginOwner", "-VXPluginMode"});
        EXPECT_TRUE(m.presetID().empty()) << c.name;
        EXPECT_FALSE(m.psSmartObjectDataExists()) << c.name;
        // One message per file: the refusal ends the matter, with no second complaint about
        // content that was not read.
        ASSERT_EQ(m.messages().size(), 1u) << c.name;
        EXPECT_NE(m.messages()[0].find("larger than a preset may be"), std::string::npos) << m.messages()[0];
        EXPECT_NE(m.messages()[0].find("at most 67108864"), std::string::npos) << m.messages()[0];
    }
    // Nor is a document kept there that the next read would refuse.
    const std::string p = preset("store.vkp", {});
    VXSPluginModeManager m;
    m.readArguments({file("a.tif"), "-VXPresetPath", p, "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    // The oversized data is refused, then three bytes are accepted at the same path. The small
    // file size at the end shows that nothing of the blob was left in it.
    EXPECT_FALSE(m.storeSmartPressetData(blob));
    ASSERT_TRUE(m.storeSmartPressetData({1, 2, 3}));
    EXPECT_LT(fs::file_size(p), 4096u);
}

// A preset that cannot be parsed costs one message and no more: the image on the same line is
// still taken.
TEST_F(CommandLine, UnreadablePresetIsReportedAndIgnored) {
    const auto p = folders.root() / "broken.vkp";
    std::ofstream(p) << "not a property list";
    VXSPluginModeManager m;
    m.readArguments({file("a.tif"), "-VXPresetPath", p.string(), "-VXPluginMode"});
    EXPECT_TRUE(m.presetID().empty());
    EXPECT_EQ(m.messages().size(), 1u);
    EXPECT_EQ(m.imagePath(), (folders.root() / "a.tif").string());
}

TEST_F(CommandLine, APresetPathThatIsNoRegularFileIsRefusedUnread) {
    // A FIFO nobody writes into would block the start for ever; /dev/zero would never end.
    const auto fifo = folders.root() / "host.vkp";
    // The kind of file has to be checked without waiting for a writer; if that broke, this test
    // would hang rather than fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
        VXSPluginModeManager m;
        m.readArguments({file("a.tif"), "-VXPresetPath", path, "-VXPluginMode"});
        EXPECT_TRUE(m.presetID().empty()) << path;
        ASSERT_EQ(m.messages().size(), 1u) << path;
        EXPECT_NE(m.messages()[0].find("not a regular file"), std::string::npos) << m.messages()[0];
    }
}

TEST_F(CommandLine, ApplyAndCancelDecideTheExitStatus) {
    // Each reading sets the status anew: 1 in plugin mode, 0 standalone. Cancelling keeps 1 and
    // passes it to the quit handler, and applying turns it to 0. The handler is set once and still
    // works after three readings.
    VXSPluginModeManager m;
    std::vector<int> quits;
    m.setQuitHandler([&](int status) { quits.push_back(status); });
    m.readArguments({file("a.tif"), "-VXPluginMode"});
    // Until Apply has written the result, the host keeps its file.
    EXPECT_EQ(m.exitStatus(), 1);
    m.readArguments({file("a.tif")});
    EXPECT_EQ(m.exitStatus(), 0);
    m.readArguments({file("a.tif"), "-VXPluginMode"});
    m.cancelEditImage();
    EXPECT_EQ(m.exitStatus(), 1);
    // Checked before applyPluginMode, so the single entry comes from the cancel.
    EXPECT_EQ(quits, std::vector<int>{1});
    m.applyPluginMode();
    EXPECT_EQ(m.exitStatus(), 0);
}

}  // namespace
