/*
 * Exercises lookup, copying and per-camera defaults of DCP camera profiles against a throwaway
 * directory tree. The fixture points the XDG variables and the container group at that tree, and
 * the tests then create the files they need with touch before asking VXDCPHelper for them. The
 * helper is used through static calls, so the fixture configures the group and reloads the user
 * list again before each test. Checks that need sample files are skipped when these are not
 * present.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TestData.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

namespace fs = std::filesystem;

// An ofstream does not create directories, so the parents are made first. The default contents are
// no real profile: the listing tests rely on files being found by name and extension, without
// parsing.
void touch(const fs::path& p, const std::string& contents = "dcp") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << contents;
}

std::string nameOf(const VXDCPHelper::DcpInfo& info) { return info.at(VXDCPNameKey).stringValue(); }
std::string pathOf(const VXDCPHelper::DcpInfo& info) { return info.at(VXDCPPathKey).stringValue(); }

// A private container and system folder for each test.
class DCPHelperTest : public ::testing::Test {
protected:
    // The group directory has to be created, because a group without one has no user folder, as
    // NoContainerMeansNoUserFolder shows. The reload comes last, so that nothing listed for an
    // earlier container is kept.
    void SetUp() override {
        setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
        // The first entry, "none", is not created, so the search has to go past a missing
        // directory to reach "system". setenv copies its arguments, so the temporary strings may
        // end with the statement.
        setenv("XDG_DATA_DIRS", ((tmp / "none").string() + ":" + (tmp / "system").string()).c_str(), 1);
        fs::create_directories(tmp / "data/group.test");
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.test");
        VXDCPHelper::reloadUserDCPs();
    }
    // Gives the path without creating it; the system test relies on the folder being absent until
    // its first touch.
    fs::path system() const { return tmp / "system/Adobe/CameraRaw/CameraProfiles"; }
    vxtest::TempDir tmp;
};

TEST_F(DCPHelperTest, NamesAndCameraKeys) {
    // Letters are lowered and spaces, quotes and slashes dropped, so that different spellings of
    // one camera give one key.
    EXPECT_EQ(VXImageUtils::canonizeDcpName("Canon EOS \"5D\"/Mark III"), "canoneos5dmarkiii");
    // Make and model are joined, so it does not matter where the name is split. An empty make
    // gives no key, even with a model present.
    EXPECT_EQ(VXDCPHelper::canonizeCameraName("Canon", "EOS M50"), "canoneosm50");
    EXPECT_EQ(VXDCPHelper::canonizeCameraName("Canon EOS M50", ""), "canoneosm50");
    EXPECT_FALSE(VXDCPHelper::canonizeCameraName("", "EOS M50"));
    EXPECT_FALSE(VXImageUtils::dcpSynonymsForName(""));
    // The list starts with the name asked for and then gives its synonyms; an unknown name comes
    // back alone, and an empty one gives no list at all.
    EXPECT_EQ(VXImageUtils::dcpSynonymsForName("canoneosm50"),
              (std::vector<std::string>{"canoneosm50", "canoneoskissm"}));
    EXPECT_EQ(VXImageUtils::dcpSynonymsForName("unknowncam"), (std::vector<std::string>{"unknowncam"}));
    // The name runs from the prefix up to the extension. A file name without the prefix comes back
    // whole, extension included.
    EXPECT_EQ(VXDCPHelper::dcpNameWithPrefix("Adobe Standard", "Canon EOS M50 Adobe Standard.dcp"), "Adobe Standard");
    EXPECT_EQ(VXDCPHelper::dcpNameWithPrefix("Camera", "Canon EOS M50 Camera Portrait.dcp"), "Camera Portrait");
    EXPECT_EQ(VXDCPHelper::dcpNameWithPrefix("Camera", "Other.dcp"), "Other.dcp");
}

TEST_F(DCPHelperTest, SystemProfilesOfACameraAndItsSynonyms) {
    // Without a profile folder the answer is null. Once the folder exists, a request without a
    // usable key gets an empty list instead, as the last check shows, so callers have two cases to
    // handle.
    EXPECT_FALSE(VXDCPHelper::systemDCPsPath());
    EXPECT_FALSE(VXDCPHelper::getSystemDCPsForCameraName("Canon", "EOS M50"));
    // Only the synonym has profiles: both of its standard files and its camera folder.
    touch(system() / "Adobe Standard/Canon EOS Kiss M Adobe Standard.dcp");
    // The upper-case extension must be accepted too.
    touch(system() / "Adobe Standard/Canon EOS Kiss M Camera Default.DCP");
    touch(system() / "Adobe Standard/Nikon D800 Adobe Standard.dcp");
    touch(system() / "Camera/Canon EOS Kiss M/Canon EOS Kiss M Camera Portrait.dcp");
    touch(system() / "Camera/Canon EOS Kiss M/readme.txt");
    ASSERT_EQ(VXDCPHelper::systemDCPsPath(), system().string());
    // The key canoneosm50 has the synonym canoneoskissm, which is what "Canon EOS Kiss M" becomes
    // once canonized, so files of the other name are found.
    const auto found = VXDCPHelper::getSystemDCPsForCameraName("Canon", "EOS M50");
    ASSERT_TRUE(found);
    // Five files were made; the Nikon profile and readme.txt drop out. The standard files come
    // before those of the camera folder.
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ(nameOf((*found)[0]), "Adobe Standard");
    EXPECT_EQ(nameOf((*found)[1]), "Camera Default");
    EXPECT_EQ(nameOf((*found)[2]), "Camera Portrait");
    EXPECT_EQ(pathOf((*found)[2]), (system() / "Camera/Canon EOS Kiss M/Canon EOS Kiss M Camera Portrait.dcp").string());
    // A model without a camera name has no key and finds nothing.
    EXPECT_TRUE(VXDCPHelper::getSystemDCPsForCameraName("", "Canon EOS M50")->empty());
}

TEST_F(DCPHelperTest, UserProfilesCopiesAndDefaults) {
    const auto folder = VXDCPHelper::userDCPsPath();
    ASSERT_EQ(folder, (tmp / "data/group.test/CameraProfiles").string());
    touch(fs::path(*folder) / "Mine.DCP");
    touch(fs::path(*folder) / "notes.txt");
    // The file was added after the fixture's reload, so the list has to be read from the folder
    // later than that.
    ASSERT_EQ(VXDCPHelper::userDCPs().size(), 1u);
    EXPECT_EQ(nameOf(VXDCPHelper::userDCPs()[0]), "Mine");

    touch(tmp / "src/a.dcp", "first");
    touch(tmp / "src/b.dcp", "second");
    // The new name is given without an extension; the copy gets ".dcp" added.
    const auto copy = VXDCPHelper::copyDcpAtPath((tmp / "src/a.dcp").string(), "Portrait");
    ASSERT_EQ(copy, (fs::path(*folder) / "Portrait.dcp").string());
    // The list was already read above, so a copy must also bring it up to date.
    EXPECT_EQ(VXDCPHelper::userDCPs().size(), 2u);
    // The same name replaces the older file.
    ASSERT_TRUE(VXDCPHelper::copyDcpAtPath((tmp / "src/b.dcp").string(), "Portrait"));
    std::ifstream in(*copy);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(contents, "second");
    // Names that would leave the user folder are refused.
    for (const char* bad : {"../escape", "a/b", "..", "", "/tmp/x"})
        EXPECT_FALSE(VXDCPHelper::copyDcpAtPath((tmp / "src/a.dcp").string(), bad)) << bad;
    // "../escape" would have landed here, one level above CameraProfiles.
    EXPECT_FALSE(fs::exists(tmp / "data/group.test/escape.dcp"));
    EXPECT_FALSE(VXDCPHelper::copyDcpAtPath((tmp / "src/missing.dcp").string(), "Gone"));

    // Defaults per camera, kept in the container's property list.
    EXPECT_FALSE(VXDCPHelper::getDefaultDcpInfoForCameraName("Canon", "EOS M50"));
    const VXDCPHelper::DcpInfo info{{VXDCPPathKey, *copy}, {VXDCPNameKey, "Portrait"}};
    // Of these three calls only the first leaves a default behind: the second has no camera key
    // and the third no profile.
    VXDCPHelper::setAsDefaultDcpInfo(info, "Canon", "EOS M50");
    VXDCPHelper::setAsDefaultDcpInfo(info, "", "EOS M50");
    VXDCPHelper::setAsDefaultDcpInfo(std::nullopt, "Nikon", "D800");
    // Split differently from the call that stored it, the name still canonizes to canoneosm50 and
    // finds the same entry.
    EXPECT_EQ(VXDCPHelper::getDefaultDcpInfoForCameraName("Canon EOS", " M50"), info);
    EXPECT_FALSE(VXDCPHelper::getDefaultDcpInfoForCameraName("", "EOS M50"));
    EXPECT_FALSE(VXDCPHelper::getDefaultDcpInfoForCameraName("Nikon", "D800"));
    EXPECT_TRUE(fs::exists(tmp / "data/group.test/defaultDCPs.plist"));
}

TEST_F(DCPHelperTest, NoContainerMeansNoUserFolder) {
    NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.missing");
    EXPECT_FALSE(VXDCPHelper::userDCPsPath());
    EXPECT_TRUE(VXDCPHelper::getUserDCPs().empty());
    touch(tmp / "src/a.dcp");
    // The source file exists, so the refusal comes from the missing container alone.
    EXPECT_FALSE(VXDCPHelper::copyDcpAtPath((tmp / "src/a.dcp").string(), "A"));
}

TEST_F(DCPHelperTest, SampleProfilesAreListedFromTheUserFolder) {
    const fs::path samples = vxtest::testDataFile("dcp");
    if (samples.empty()) GTEST_SKIP() << "sample profiles not present";
    size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(samples))
        if (entry.path().extension() == ".dcp") {
            // The stem is passed because the copy adds the extension itself.
            ASSERT_TRUE(VXDCPHelper::copyDcpAtPath(entry.path().string(), entry.path().stem().string()));
            ++copied;
        }
    ASSERT_GT(copied, 0u);
    const auto& list = VXDCPHelper::userDCPs();
    // The user folder starts empty for each test, so the count must match exactly.
    EXPECT_EQ(list.size(), copied);
    bool hasNikon = false;
    for (const auto& info : list) hasNikon = hasNikon || nameOf(info) == "NIKON D800";
    EXPECT_TRUE(hasNikon);
}

TEST(ImageUtilsDcp, DngProfilesAreWrittenOutAndOtherFilesRefused) {
    vxtest::TempDir tmp;
    EXPECT_FALSE(VXImageUtils::extractDcpFromDng("/nonexistent.dng", (tmp / "out.dcp").string()));
    touch(tmp / "fake.dng", "not a dng");
    EXPECT_FALSE(VXImageUtils::extractDcpFromDng((tmp / "fake.dng").string(), (tmp / "fake.dcp").string()));
    // A refused extraction must not leave an output file behind.
    EXPECT_FALSE(fs::exists(tmp / "fake.dcp"));
    const fs::path dng = vxtest::testDataFile("raw-real/canon-eos-6d-lossy-linear.dng");
    if (dng.empty()) GTEST_SKIP() << "sample DNG not present";
    // Both outcomes are accepted, but each must agree with the disk: success leaves a file with
    // contents, failure leaves none.
    if (VXImageUtils::extractDcpFromDng(dng.string(), (tmp / "6d.dcp").string()))
        EXPECT_GT(fs::file_size(tmp / "6d.dcp"), 0u);
    else
        EXPECT_FALSE(fs::exists(tmp / "6d.dcp"));  // a DNG without an embedded profile
}

}  // namespace
