/*
 * Checks the HDR options in the forms they take: a dictionary, an archive, a property list on disk
 * and the library's own struct. The same settings object is filled, sent through one of these
 * forms and compared field by field. The forms differ in what absence means and in what is kept,
 * and the tests pin those differences. The fixture supplies a container identifier and temporary
 * user folders, so the stored file starts out absent and never touches real settings.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings+VEXASettings.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

namespace {

// The identifier is set through a static call and so outlives the test object; TearDown replaces
// it to keep it from reaching later tests.
class HDRSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.hdrsettings"); }
    void TearDown() override { NSFileManagerContainerDirectory::configureWithContainerIdentifier(""); }
    vxtest::ScopedUserFolders folders_;
};

// Uses EXPECT throughout, so one run reports every field that differs. A field added to the
// settings has to be added here too, or the round trips will not notice its loss.
void expectEqualSettings(const VXHDRSettings& a, const VXHDRSettings& b) {
    EXPECT_EQ(a.alignment(), b.alignment());
    EXPECT_EQ(a.ghostReduction(), b.ghostReduction());
    EXPECT_EQ(a.ghostRefImageIdx(), b.ghostRefImageIdx());
    EXPECT_EQ(a.ghostAmount(), b.ghostAmount());
    EXPECT_EQ(a.colorDenoise(), b.colorDenoise());
    EXPECT_EQ(a.chromaticAbberationReduction(), b.chromaticAbberationReduction());
    EXPECT_EQ(a.singleImageToneMapping(), b.singleImageToneMapping());
    EXPECT_EQ(a.fullOpen(), b.fullOpen());
}

}  // namespace

TEST_F(HDRSettingsTest, DefaultsAndTheDictionaryFormRoundTrip) {
    const auto defaults = VXHDRSettings::defaultSettings();
    const ns::Dictionary d = defaults->dictionaryRepresentation();
    // Three flags on, three off and two numbers make eight, so each key is checked below and a new
    // one fails here first.
    EXPECT_EQ(d.size(), 8u);
    for (const char* on : {"_alignment", "_colorDenoise", "_singleImageToneMapping"})
        EXPECT_EQ(d.at(on), ns::Value(true)) << on;
    // The keys must match letter for letter, odd spelling included, since at() finds nothing under
    // a corrected name.
    for (const char* off : {"_ghostReduction", "_chromaticAbberationReduction", "_fullOpen"})
        EXPECT_EQ(d.at(off), ns::Value(false)) << off;
    EXPECT_EQ(d.at("_ghostRefImageIdx"), ns::Value(0));
    EXPECT_EQ(d.at("_ghostAmount"), ns::Value(0));

    VXHDRSettings s;
    // Each value set here differs from its default, so a field that fell back to the default on
    // the way would show up.
    s.setAlignment(false);
    s.setGhostReduction(true);
    s.setGhostRefImageIdx(2);
    s.setGhostAmount(-3);
    s.setColorDenoise(false);
    s.setChromaticAbberationReduction(true);
    s.setSingleImageToneMapping(false);
    s.setFullOpen(true);
    expectEqualSettings(*VXHDRSettings::hdrSettingsFromDictionaryRepresentation(s.dictionaryRepresentation()), s);
    expectEqualSettings(*VXHDRSettings::initWithCoder(s.encodeWithCoder()), s);
}

TEST_F(HDRSettingsTest, MissingKeysReadAsOffNotAsTheirDefaults) {
    // An empty dictionary still counts as a dictionary: each missing flag reads as false.
    // Alignment, denoise and tone mapping are on by default, so false here cannot be the default.
    const auto empty = VXHDRSettings::hdrSettingsFromDictionaryRepresentation({});
    EXPECT_FALSE(empty->colorDenoise());
    EXPECT_FALSE(empty->singleImageToneMapping());
    EXPECT_FALSE(empty->alignment());
    EXPECT_FALSE(empty->fullOpen());
    EXPECT_EQ(empty->ghostAmount(), 0);
    // Nothing at all (an archive without the key) gives the defaults instead.
    const auto unarchived = VXHDRSettings::initWithCoder({});
    EXPECT_TRUE(unarchived->colorDenoise());
    EXPECT_TRUE(unarchived->singleImageToneMapping());
}

TEST_F(HDRSettingsTest, StoredCopyKeepsOnlySingleImageToneMapping) {
    ASSERT_TRUE(VXHDRSettings::filePath());
    EXPECT_TRUE(VXHDRSettings::storedSettings()->singleImageToneMapping());  // no file yet: defaults

    VXHDRSettings s;
    s.setAlignment(false);
    s.setColorDenoise(false);
    s.setGhostAmount(5);
    s.setSingleImageToneMapping(false);
    // Four fields now differ from the defaults, but only tone mapping is meant to survive:
    // alignment and denoise come back on and the ghost amount goes from 5 to 0.
    s.store();

    // An XML property list holding the dictionary form under the one key.
    const auto path = *VXHDRSettings::filePath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "hdrSettings");
    const auto archive = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    // Both parts are needed before the lookup: the file must parse, and its top level must be a
    // dictionary.
    ASSERT_TRUE(archive && archive->asDictionary());
    ASSERT_TRUE(ns::find(*archive->asDictionary(), kVXHDRSettingsDictionaryRepresentationKey));

    const auto stored = VXHDRSettings::storedSettings();
    EXPECT_FALSE(stored->singleImageToneMapping());
    EXPECT_TRUE(stored->alignment());
    EXPECT_TRUE(stored->colorDenoise());
    EXPECT_EQ(stored->ghostAmount(), 0);

    // A copy written when alignment was off by default holds that default among its fields: it
    // was never the user's choice, so the next dialog still aligns.
    VXHDRSettings older;
    older.setAlignment(false);
    older.setSingleImageToneMapping(false);
    // Writes the file without store(), with alignment off among its fields. Alignment still reads
    // as on, so it is the reading side that ignores the other fields, whatever the file holds.
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(older.encodeWithCoder(), path, true));
    EXPECT_TRUE(VXHDRSettings::storedSettings()->alignment());
    EXPECT_FALSE(VXHDRSettings::storedSettings()->singleImageToneMapping());

    // A damaged file gives the defaults.
    std::filesystem::resize_file(path, 10);
    // The file last held false for tone mapping, so true can come only from the defaults and not
    // from the damaged content.
    EXPECT_TRUE(VXHDRSettings::storedSettings()->singleImageToneMapping());
}

TEST_F(HDRSettingsTest, LibraryOptionsComeInTheRecordsFieldOrderWithStopClear) {
    VXHDRSettings s;
    s.setAlignment(true);
    s.setGhostReduction(false);
    // Shifting a plain int by 32 bits would be undefined, hence the 64-bit operand. The low 32
    // bits of the sum are 7, and that is what the library's narrower field receives.
    s.setGhostRefImageIdx((int64_t(1) << 32) + 7);  // truncated to 32 bits
    s.setGhostAmount(4);
    s.setColorDenoise(false);
    s.setChromaticAbberationReduction(true);
    s.setSingleImageToneMapping(false);
    s.setFullOpen(true);
    // Flags that follow one another directly have opposite values, so two of them swapped in the
    // conversion would fail.
    const vexa::HDRSettings v = VXHDRSettingsVEXASettings::vexaHDRSettings(s);
    EXPECT_TRUE(v.alignment);
    EXPECT_FALSE(v.ghostReduction);
    EXPECT_EQ(v.ghostRefImageIdx, 7);
    EXPECT_EQ(v.ghostAmount, 4);
    EXPECT_FALSE(v.colorDenoise);
    EXPECT_TRUE(v.chromaticAbberationReduction);
    EXPECT_FALSE(v.singleImageToneMapping);
    EXPECT_TRUE(v.fullOpen);
}
