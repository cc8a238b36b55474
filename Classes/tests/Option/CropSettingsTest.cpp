/*
 * Checks the crop mode's settings object, the catalogue of aspect ratios with its stored custom
 * list, and the window in which a custom ratio is typed. The settings tests count change
 * notifications while descriptions are replaced, edited in place and reset. The catalogue tests
 * share a fixture that sets the container identifier, because the custom list is a property list
 * on disk, written by one catalogue and read back by a later one. The window test types and clicks
 * in the real widgets and collects the sizes handed to its callback.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropCustomRatioWindow.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioCatalogue.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"

namespace {

// The origin, the 4000 x 3000 image and the rotation of 0 are fixed, so two descriptions made here
// differ only in their crop size.
std::shared_ptr<VXTCropDescription> crop(double w, double h) {
    return std::make_shared<VXTCropDescription>(ns::Rect{10, 20, w, h}, 0.0, ns::Size{4000, 3000});
}

TEST(CropSettings, ValidSizeAndChanges) {
    EXPECT_TRUE(VXCropModeSettings::isValidCropDescription(crop(50, 50)));
    // One short side is enough to fail: the width is still 50, but 49.5 is under the limit that 50
    // meets.
    EXPECT_FALSE(VXCropModeSettings::isValidCropDescription(crop(50, 49.5)));
    EXPECT_FALSE(VXCropModeSettings::isValidCropDescription(nullptr));

    auto settings = std::make_shared<VXCropModeSettings>();
    int posts = 0;
    auto observer = ns::NotificationCenter::defaultCenter().addObserver(
        kVXCropModeSettingsCropDescriptionDidChange, vxIdentity(settings.get()), [&](const ns::Notification&) { ++posts; });
    auto held = crop(400, 300);
    settings->setCropDescription(held);
    EXPECT_EQ(posts, 1);
    // Setting a description also ties it back to the settings that hold it.
    EXPECT_EQ(held->cropModeSettings(), settings);
    held->setRotation(0.1);  // changed in place: the same object again posts nothing
    settings->setCropDescription(held);
    EXPECT_EQ(posts, 1);
    // The copy is another object, so it posts although nothing was edited in between: identity
    // decides here, not the values.
    settings->setCropDescription(held->copy());
    EXPECT_EQ(posts, 2);

    EXPECT_TRUE(settings->cropDescriptionHasChanges());  // nothing taken yet
    // The initial description has to be a copy. The next edit is made in place, and with one
    // object on both sides there would be no difference to find.
    settings->setInitialCropDescription(settings->cropDescription()->copy());
    EXPECT_FALSE(settings->cropDescriptionHasChanges());
    settings->cropDescription()->setCropRect(ns::Rect{10, 20, 300, 300});
    EXPECT_TRUE(settings->cropDescriptionHasChanges());
}

TEST(CropSettings, ResetCoversTheCanvasAndKeepsTheGuides) {
    auto settings = std::make_shared<VXCropModeSettings>();
    auto before = crop(400, 300);
    // Guides and rotation are both set, so that the value carried over by the reset can be told
    // from the one that goes back to 0.
    before->setGuidesType(1);
    before->setRotation(0.2);
    settings->setCropDescription(before);
    int posts = 0;
    // Observing starts after the first description is set, so the single post counted below
    // belongs to the reset.
    auto observer = ns::NotificationCenter::defaultCenter().addObserver(
        kVXCropModeSettingsCropDescriptionDidChange, vxIdentity(settings.get()), [&](const ns::Notification&) { ++posts; });
    settings->resetCropDescriptionToOriginalImageSize(ns::Size{6000, 4000});
    const auto& after = settings->cropDescription();
    // The local still owns the old description, so the new one cannot have been given the same
    // address.
    ASSERT_NE(after, before);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(after->guidesType(), 1u);
    EXPECT_EQ(after->rotation(), 0.0);
    EXPECT_EQ(after->imageSize().width, 6000);
    EXPECT_EQ(after->cropRect().size.width, 6000);
    EXPECT_EQ(after->cropRect().size.height, 4000);
    EXPECT_EQ(after->cropModeSettings(), settings);
}

// The identifier is set through a static call and outlives a test, so it is set anew around each
// one. The folders member is built before SetUp and destroyed after TearDown, so the list's file
// is used only while it exists.
class CropRatios : public ::testing::Test {
protected:
    void SetUp() override { NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.cropratios"); }
    void TearDown() override { NSFileManagerContainerDirectory::configureWithContainerIdentifier(""); }
    // Reads the stored list past the catalogue, to compare disk with memory. A missing or wrong
    // file gives an empty vector; an entry that is not a string becomes "?" and so still counts.
    std::vector<std::string> fileEntries() {
        std::vector<std::string> out;
        const auto plist = ns::PropertyListSerialization::propertyListWithContentsOfFile(*VXCropRatioCatalogue::customRatiosPlistPath());
        if (plist && plist->asArray())
            for (const auto& v : *plist->asArray()) out.push_back(v.asString() ? *v.asString() : "?");
        return out;
    }
    vxtest::ScopedUserFolders folders;
};

TEST_F(CropRatios, CatalogueSizesAndTitles) {
    VXCropRatioCatalogue catalogue;
    // 0 x 0 stands for no ratio. 23 is the first custom place, empty here, and with five places at
    // most 28 lies just past the last.
    for (uint64_t type : {0, 21, 22, 23, 28, 100}) {
        const ns::Size s = catalogue.aspectRatioForButtonType(type);
        EXPECT_TRUE(s.width == 0 && s.height == 0) << type;
    }
    EXPECT_TRUE(VXTCropDescription::cropRatioIsEqualToRatio(catalogue.aspectRatioForButtonType(10), ns::Size{8.5, 11}, true));
    struct Case {
        ns::Size ratio;
        const char* title;
    };
    // The title follows the proportion, not the numbers: 300 x 200 is 3:2. A ratio that is neither
    // in the catalogue nor stored, such as 2.35:1 here, falls back to "Custom".
    for (const Case& c : {Case{VXAspectRatio2x3, "2:3"}, Case{ns::Size{300, 200}, "3:2"}, Case{VXAspectRatio1x1, "1:1 (Square)"},
                          Case{VXAspectRatioFreeform, "Free"}, Case{VXAspectRatioOriginal, "Original"},
                          Case{VXAspectRatioTransposed, "Transposed"}, Case{VXAspectRatio11x8, "11:8.5"},
                          Case{VXAspectRatioFacebookCover, "Cover"}, Case{VXAspectRatioFacebookFeed, "Feed"},
                          Case{ns::Size{2.35, 1}, "Custom"}})
        EXPECT_EQ(catalogue.ratioButtonTitleForAspectRatio(c.ratio), c.title) << c.title;
    EXPECT_TRUE(VXCropRatioCatalogue::isFacebookAspectRatio(VXAspectRatioFacebookCover));
    EXPECT_TRUE(VXCropRatioCatalogue::isFacebookAspectRatio(VXAspectRatioFacebookFeed));
    EXPECT_FALSE(VXCropRatioCatalogue::isFacebookAspectRatio(VXAspectRatio16x9));
    EXPECT_FALSE(VXCropRatioCatalogue::isFacebookAspectRatio(VXAspectRatioFreeform));
    // 22 has a title but no ratio, being the command that asks for one; 21 has neither.
    EXPECT_EQ(VXCropRatioCatalogue::menuTitleForButtonType(22), "Enter Custom...");
    EXPECT_EQ(VXCropRatioCatalogue::menuTitleForButtonType(21), "");
}

TEST_F(CropRatios, CustomListKeepsFiveNewestFirst) {
    {
        // This catalogue ends with the inner scope, so the second one can know the ratios only
        // from the file.
        VXCropRatioCatalogue catalogue;
        EXPECT_TRUE(catalogue.customRatios().empty());  // no file yet
        EXPECT_FALSE(catalogue.addCustomRatio(ns::Size{2, 3}));  // in the catalogue already
        EXPECT_TRUE(catalogue.customRatios().empty());
        EXPECT_TRUE(catalogue.addCustomRatio(ns::Size{2.35f, 1}));
        EXPECT_EQ(catalogue.ratioButtonTitleForAspectRatio(ns::Size{2.35f, 1}), "2.35:1");
        EXPECT_FALSE(catalogue.addCustomRatio(ns::Size{2.35f, 1}));  // once is enough
        // The order of the terms matters: 1:2.35 is not a repeat of 2.35:1. As the newer it takes
        // place 23 and moves the other to 24.
        EXPECT_TRUE(catalogue.addCustomRatio(ns::Size{1, 2.35f}));
        EXPECT_EQ(catalogue.customRatios().size(), 2u);
        EXPECT_EQ(VXCropRatioCatalogue::titleForCustomRatio(catalogue.aspectRatioForButtonType(23)), "1:2.35");
        EXPECT_EQ(VXCropRatioCatalogue::titleForCustomRatio(catalogue.aspectRatioForButtonType(24)), "2.35:1");
        const ns::Size none = catalogue.aspectRatioForButtonType(25);  // only existing entries
        EXPECT_TRUE(none.width == 0 && none.height == 0);
    }
    VXCropRatioCatalogue again;  // read back from the file
    ASSERT_EQ(again.customRatios().size(), 2u);
    // After 6, 7 and 8 the list is full: 8, 7, 6, 1:2.35, 2.35:1. Adding 9 pushes the last one
    // out.
    for (double w : {6.0, 7.0, 8.0, 9.0}) EXPECT_TRUE(again.addCustomRatio(ns::Size{w, 1.5}));
    const std::vector<std::string> entries = fileEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.front(), ns::stringFromSize(ns::Size{9, 1.5}));
    EXPECT_EQ(entries.back(), ns::stringFromSize(ns::Size{1, 2.35f}));  // 2.35:1, the oldest, dropped
    EXPECT_EQ(entries, again.customRatios());
}

TEST_F(CropRatios, UnreadableFileGivesAnEmptyList) {
    const auto path = *VXCropRatioCatalogue::customRatiosPlistPath();
    // An ofstream does not create directories, and without them the bad file would silently not be
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path) << "not a property list"; }
    // The stream was a temporary, so the text is flushed and the file closed before the catalogue
    // reads it.
    VXCropRatioCatalogue catalogue;
    EXPECT_TRUE(catalogue.customRatios().empty());
    EXPECT_EQ(catalogue.ratioButtonTitleForAspectRatio(ns::Size{2.35, 1}), "Custom");
}

TEST(CropCustomRatioWindow, CorrectsATermAndStaysOpenOnce) {
    std::vector<ns::Size> told;
    VXCropCustomRatioWindow dialog(nullptr, [&](ns::Size r) {
        told.push_back(r);
        return true;
    });
    EXPECT_EQ(dialog.widthTextField()->text(), "1");
    EXPECT_EQ(dialog.heightTextField()->text(), "1");
    dialog.window()->show();
    dialog.widthTextField()->setFocus();
    dialog.widthTextField()->clear();
    QTest::keyClicks(dialog.widthTextField(), ",x-0");  // only what can be a term gets through
    EXPECT_EQ(dialog.widthTextField()->text(), "0");
    // The first click only corrects: 0 becomes 0.001, the callback is not called and the window
    // stays, so the changed term can be seen before the second click accepts it.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.widthTextField()->text(), "0.001");
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(dialog.window()->isVisible());
    dialog.heightTextField()->clear();
    QTest::keyClicks(dialog.heightTextField(), "2.35");
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(told.size(), 1u);
    // Compared as floats, so the check holds whether the text was parsed as float or as double.
    EXPECT_FLOAT_EQ(float(told[0].width), 0.001f);
    EXPECT_FLOAT_EQ(float(told[0].height), 2.35f);
    EXPECT_FALSE(dialog.window()->isVisible());
}

}  // namespace
