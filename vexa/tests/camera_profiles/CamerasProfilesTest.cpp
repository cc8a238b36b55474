/*
 * Tests the camera registry from reading its tuning list to finding, making, caching and saving
 * profiles. The fixture writes a small list and two profile folders to a temporary directory and
 * points the process-wide registry at them before each test. A query walks the list from the root
 * to maker and model for the tuning values, and looks for a colour profile by name. Answers stay
 * cached for the process, beyond the fixture's init, so tests with their own expectations use
 * model names of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Capture.h"
#include "support/TestData.h"
#include "vexa/camera_profiles/CamerasProfiles.h"
#include "vexa/core/StartupRegistry.h"
#include "vexa/core/VexaContext.h"
#include "vexa/utils/Plist/Plist.h"

namespace fs = std::filesystem;
using vexa::CamerasProfiles;
using Plist::Dictionary;

namespace {

// Maker and model fragments are list keys inside quote marks, which keeps them apart from setting
// names such as sharpenLevel.
std::string frag(const std::string& s) { return "\"" + s + "\""; }

// A tuning list, folders for outside and own profiles, and the registry pointed at them.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "external");
        fs::create_directories(dir_ / "internal");
        Dictionary mark3{{"structureLevel", 3.0}};
        Dictionary eos5d{{"structureLevel", 2.0}, {"sharpenMask", std::string("0.5")}};
        // The last two entries are traps: a blank fragment, which occurs in nearly any model name,
        // and a fragment longer than the models queried, which must not match.
        Dictionary canon{{"sharpenLevel", 0.5},
                         {frag("EOS 5D"), eos5d},
                         {frag("EOS 5D Mark III"), mark3},
                         {frag(" "), Dictionary{{"sharpenRadius", 9.0}}},
                         {frag("EOS 5D Mark III and more"), Dictionary{{"structureLevel", 99.0}}}};
        // The level is stored as an integer here and as a real number under Canon, so that both
        // kinds are read.
        Dictionary root{{"sharpenLevel", (long long)1}, {frag("Canon"), canon}, {"xy", 7.0}};
        Plist::writePlistXML((dir_ / "CamerasProfiles.plist").c_str(), boost::any(root));
        CamerasProfiles::instance().init(paths());
    }
    vexa::CameraProfilesPaths paths() const {
        return {(dir_ / "CamerasProfiles.plist").string(), (dir_ / "external").string(), (dir_ / "internal").string()};
    }
    // Passes an empty matrix, so a profile can come only from a file or from the cache.
    std::shared_ptr<CamerasProfiles::profile_t> query(const std::string& maker, const std::string& model,
                                                      const std::string& path = "") {
        return CamerasProfiles::instance().query(maker, model, path, dng::Matrix());
    }

    vxtest::TempDir dir_;
};

// Both errors reach the caller: a list that does not exist fails in the reader, and one whose root
// is an array fails in the cast to a dictionary.
TEST_F(Registry, InitFailuresPassOut) {
    EXPECT_THROW(CamerasProfiles::instance().init({(dir_ / "none.plist").string(), "", ""}), Plist::Error);
    Plist::writePlistXML((dir_ / "array.plist").c_str(), boost::any(Plist::Array{1.0}));
    EXPECT_THROW(CamerasProfiles::instance().init({(dir_ / "array.plist").string(), "", ""}), boost::bad_any_cast);
}

TEST_F(Registry, TuningWalkTakesTheLongestFragment) {
    // The bracketed suffix makes the cache key unique to this test, while the fragment still
    // matches as a part of the name. The sharpen level 0.5 comes from Canon and replaces the
    // root's 1, and the structure level 3 comes from the model.
    const auto mark3 = query("Canon", "EOS 5D Mark III [walk]");
    EXPECT_EQ(mark3->sharpenLevel, 0.5f);
    EXPECT_EQ(mark3->structureLevel, 3.0f);     // the longer fragment wins over "EOS 5D"
    EXPECT_FALSE(mark3->sharpenRadius);         // the blank fragment never wins
    // "EOS 5D Mark III" is not contained in this name, so the shorter "EOS 5D" supplies the
    // values.
    const auto mark2 = query("Canon", "EOS 5D Mark II [walk]");
    EXPECT_EQ(mark2->structureLevel, 2.0f);
    EXPECT_FALSE(mark2->sharpenMask);           // a string setting stays unset
    const auto nikon = query("Nikon", "D800 [walk]");
    EXPECT_EQ(nikon->sharpenLevel, 1.0f);       // the root's integer, as float
    EXPECT_FALSE(nikon->structureLevel);
    EXPECT_FALSE(nikon->noiseLevel);
    EXPECT_FALSE(nikon->dcp);
    const auto empty = query("", "");
    EXPECT_EQ(empty->sharpenLevel, 1.0f);
}

TEST_F(Registry, ProfilesAreFoundThroughSynonymsAndCachedForTheProcess) {
    VX_REQUIRE_TESTDATA(dcp, "dcp/Canon EOS 5D Mark III.dcp");
    vexa::DCPData::profile_t p;
    ASSERT_TRUE(p.load(dcp.string()));
    // The profile is filed under the Rebel T7 in a subfolder and asked for as the 2000D. It is
    // found because both names are in one synonym group and the search goes below the top folder.
    fs::create_directories(dir_ / "internal" / "canon");
    ASSERT_TRUE(p.save((dir_ / "internal" / "canon" / "Canon EOS Rebel T7.qdcp").string()));
    const std::string expected =
        (dir_ / "internal" / "canon" / vexa::DCPData::profile_t::cacheFileName("Canon EOS Rebel T7")).string();
    EXPECT_EQ(CamerasProfiles::getDCPProfilePath("canoneos2000d", false), expected);

    const auto first = query("Canon", "EOS 2000D");
    ASSERT_TRUE(first->dcp);
    EXPECT_EQ(first->dcp->colorMatrix1, p.colorMatrix1);
    // With the folder gone, getting the same pointer for a different image path proves that the
    // answer comes from the cache, which is keyed by camera.
    fs::remove_all(dir_ / "internal");
    EXPECT_EQ(query("Canon", "EOS 2000D", "/somewhere/else.CR2"), first);  // no file is looked at again
}

// The path ends in .DNG, so no profile is attached, but the tuning values are still filled in from
// Canon.
TEST_F(Registry, DngPathsGetNoProfileYet) {
    const auto r = query("Canon", "EOS R [dng]", "/photos/IMG_1.DNG");
    EXPECT_FALSE(r->dcp);
    EXPECT_EQ(r->sharpenLevel, 0.5f);
}

// A camera without a profile file of its own takes a ".dcp" named after it from the outside
// folder, else a profile made from the decoder's matrix; an answer without a profile is not the
// last word for a query that brings a matrix.
TEST_F(Registry, CamerasWithoutAProfileFileTakeAnOutsideDcpOrTheDecodersMatrix) {
    const dng::Matrix matrix(3, 3, {0.9, -0.28, -0.1, -0.8, 1.56, 0.26, -0.26, 0.3, 0.78});
    // The queries may print that no profile was found. The text is taken back below and dropped,
    // as googletest allows one capture of stderr at a time.
    testing::internal::CaptureStderr();
    const auto bare = query("Kodak", "DC120 [matrix]");
    EXPECT_FALSE(bare->dcp);
    EXPECT_EQ(query("Kodak", "DC120 [matrix]"), bare);  // nothing new to make one from
    // The matrix turns the cached answer without a profile into one with an emulated profile. Both
    // colour matrices are set to the decoder's.
    const auto made = CamerasProfiles::instance().query("Kodak", "DC120 [matrix]", "", matrix);
    ASSERT_TRUE(made->dcp);
    EXPECT_TRUE(made->dcp->emulated);
    EXPECT_EQ(made->dcp->colorMatrix1, matrix);
    EXPECT_EQ(made->dcp->colorMatrix2, matrix);
    EXPECT_TRUE(made->dcp->toneCurve);
    EXPECT_EQ(query("Kodak", "DC120 [matrix]"), made);  // kept for the process from now on
    // An all-zero matrix (LibRaw's for a camera it knows no matrix of) makes none.
    EXPECT_FALSE(CamerasProfiles::instance().query("Kodak", "DC50 [matrix]", "", dng::Matrix(3, 3))->dcp);
    testing::internal::GetCapturedStderr();

    // The test data is asked for after the matrix checks, which do not need it.
    VX_REQUIRE_TESTDATA(dcp, "dcp/Canon EOS 5D Mark III.dcp");
    fs::copy_file(dcp, dir_ / "external" / "Canon EOS 9X [outside].dcp");
    vexa::DCPData::profile_t expected;
    ASSERT_TRUE(expected.load(dcp.string()));
    // The query brings a matrix too, yet the outside file wins: the profile is not emulated and
    // has the file's colour matrix.
    const auto outside = CamerasProfiles::instance().query("Canon", "EOS 9X [outside]", "/photos/IMG_1.CR2", matrix);
    ASSERT_TRUE(outside->dcp);
    EXPECT_FALSE(outside->dcp->emulated);
    EXPECT_EQ(outside->dcp->colorMatrix1, expected.colorMatrix1);
}

TEST_F(Registry, OutsideProfilesMatchOnCanonicalNames) {
    // One byte is no valid profile, but the lookup compares names and does not load the file. The
    // stem becomes "canoneos5dadobestandard", which must match "canoneos5d" with the "Adobe
    // Standard" ending.
    std::ofstream(dir_ / "external" / "CANON EOS 5D ADOBE STANDARD.dcp") << "x";
    EXPECT_EQ(CamerasProfiles::getDCPProfilePath("canoneos5d", true),
              (dir_ / "external" / "CANON EOS 5D ADOBE STANDARD.dcp").string());
    EXPECT_EQ(CamerasProfiles::getDCPProfilePath("canoneos6d", true), "");
    // A missing outside folder must lead to an empty path and a message, not to an exception.
    CamerasProfiles::instance().init({paths().plistPath, (dir_ / "missing").string(), ""});
    testing::internal::CaptureStderr();
    EXPECT_EQ(CamerasProfiles::getDCPProfilePath("canoneos5d", true), "");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Registry, SaveWritesTheSixTuningValues) {
    const char* oldHome = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer returned by getenv. save
    // writes below HOME, so HOME points into the temporary directory during the call.
    const std::string saved = oldHome ? oldHome : "";
    fs::create_directories(dir_ / "home" / "Downloads");
    setenv("HOME", (dir_ / "home").c_str(), 1);
    auto record = std::make_shared<CamerasProfiles::profile_t>();
    record->sharpenLevel = 0.75f;
    record->saturationLevel = 2.0f;
    CamerasProfiles::instance().save(record, "Sony", "ILCE-7M3");
    if (oldHome) setenv("HOME", saved.c_str(), 1);
    std::ifstream in(dir_ / "home" / "Downloads" / "CamerasProfiles.plist", std::ios::binary);
    boost::any root;
    Plist::readPlist(in, root);
    // The references point into `root`, which must stay alive and unchanged while the values are
    // checked. The path is maker first, then model, both as quoted fragments.
    const auto& model = boost::any_cast<const Dictionary&>(
        boost::any_cast<const Dictionary&>(boost::any_cast<const Dictionary&>(root).at(frag("Sony"))).at(frag("ILCE-7M3")));
    EXPECT_EQ(model.size(), 6u);
    // 0.75 is exact in binary, so the float survives the way through the list unchanged. The unset
    // structureRadius is written as 0, and saturationLevel is left out although the record sets
    // it.
    EXPECT_EQ(boost::any_cast<double>(model.at("sharpenLevel")), 0.75);
    EXPECT_EQ(boost::any_cast<double>(model.at("structureRadius")), 0.0);
    EXPECT_EQ(model.count("saturationLevel"), 0u);
    EXPECT_TRUE(boost::any_cast<const Dictionary&>(root).count(frag("Canon")));  // the rest of the list stays
}

// A list that cannot be written (no Downloads folder) is reported as a diagnostic, not only on
// the muted console.
TEST_F(Registry, SaveReportsAListItCannotWrite) {
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    // The home folder exists but has no Downloads in it, so opening the target must fail. save is
    // expected to name the full path and not to create the folder.
    fs::create_directories(dir_ / "homeless");
    setenv("HOME", (dir_ / "homeless").c_str(), 1);
    const std::string reported = vxtest::stderrOf(
        [] { CamerasProfiles::instance().save(std::make_shared<CamerasProfiles::profile_t>(), "Sony", "ILCE-7M3"); });
    if (oldHome) setenv("HOME", saved.c_str(), 1);
    EXPECT_NE(reported.find("Cannot write file " + (dir_ / "homeless").string() + "/Downloads/CamerasProfiles.plist"),
              std::string::npos)
        << reported;
    EXPECT_FALSE(fs::exists(dir_ / "homeless" / "Downloads"));
}

TEST_F(Registry, BuildingTheDatabaseHonoursTheStemSuffix) {
    VX_REQUIRE_TESTDATA(dcp, "dcp/Canon EOS 5D Mark III.dcp");
    // One source lies in a subfolder and carries the suffix, the other lies at the top without it.
    // The first must be found and stored as "Canon EOS 5D", with the suffix cut off.
    fs::create_directories(dir_ / "src" / "sub");
    fs::copy_file(dcp, dir_ / "src" / "sub" / "Canon EOS 5D Adobe Standard.dcp");
    fs::copy_file(dcp, dir_ / "src" / "Canon EOS 5D.dcp");
    fs::create_directories(dir_ / "out");
    CamerasProfiles::devBuildDCPDatabase((dir_ / "out").string() + "/", (dir_ / "src").string(), " Adobe Standard");
    EXPECT_TRUE(fs::exists(dir_ / "out" / "Canon EOS 5D.qdcp"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / vexa::DCPData::profile_t::cacheFileName("Canon EOS 5D")));
    // Adds 1 for each entry with the .qdcp extension, so two sources must have led to a single
    // profile.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) files += e.path().extension() == ".qdcp";
    EXPECT_EQ(files, 1u);
}

// The list shipped with the library starts the registry and names a few cameras, neutrally.
TEST(ShippedProfilesList, LoadsAndGivesNeutralValues) {
    // The list is reached from the fixtures folder by going up three levels, and the test is
    // skipped where that tree does not exist.
    const fs::path list = vxtest::fixturePath("") / ".." / ".." / ".." / "Resources" / "VEXAResources" / "CamerasProfiles.plist";
    if (!fs::exists(list)) GTEST_SKIP() << "source tree not found";
    CamerasProfiles::instance().init({list.string(), "", ""});
    testing::internal::CaptureStderr();  // no own profile folder here
    const auto r = CamerasProfiles::instance().query("SONY", "ILCE-7M3", "", dng::Matrix());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r->sharpenLevel, 0.0f);
    EXPECT_EQ(r->structureLevel, 1.0f);
    EXPECT_EQ(r->saturationLevel, 1.0f);

    // Start-up initialises the registry from the installed context.
    vexa::SVexaContext context;
    // The missing list comes first: the registry was already loaded above, so the exception shows
    // that the step reads the path from the installed context.
    context.cameraProfilesPaths = {(list.parent_path() / "missing.plist").string(), "", ""};
    vexa::installVexaContext(context);
    EXPECT_THROW(vexa::runStartupStep(vexa::StartupStep::CameraProfiles), Plist::Error);
    // Changing the local context is not enough, so it is installed again before the step is
    // repeated. The earlier failure must not keep the step from succeeding now.
    context.cameraProfilesPaths.profilesListFile = list.string();
    vexa::installVexaContext(context);
    EXPECT_TRUE(vexa::runStartupStep(vexa::StartupStep::CameraProfiles));
}

}  // namespace
