/*
 * Drives the export options view and its helper as a user would and checks what they report and
 * store. A test builds a view with make(), sets a popup or a field, calls the view's change
 * handler where one is needed, then reads imageProperties(), newSize(), depth() or the stored
 * defaults. Those defaults are the state shared between one view and the next, so the fixture
 * clears them before each of its tests. The sheet test replaces the save panel presenter and must
 * turn the main run loop, because the answer is delivered there and not from inside the panel.
 */
#include <QApplication>
#include <QFocusEvent>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Application/UserStories/VXExportOptionsView.h"
#include "Classes/tests/support/ScriptedSavePanels.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

// The stored choices that SetUp() wipes. A key that the view stores but that is absent here would
// carry a choice from one test into the next and make the first-run expectations depend on test
// order.
const char* const kAllKeys[] = {kPreviousExportImageTypeKey,      kPreviousExportColorSpaceKey,
                                kPreviousExportQualityKey,        kPreviousExportCompressionKey,
                                kPreviousExportDepthKey,          kPreviousExportResolutionKey,
                                kPreviousExportResolutionUnitKey, kPreviousExportSharpenLevelKey,
                                kPreviousExportDimensionTypeKey,  kPreviousExportLongSideKey,
                                kPreviousExportShortSideKey,      kPreviousExportDimensionsSizeKey};

ns::UserDefaults& defaults() { return ns::UserDefaults::standardUserDefaults(); }

class ExportOptions : public ::testing::Test {
protected:
    // Clearing comes before a test rather than after it, so the state is the same even when the
    // previous test stopped at a failed assertion.
    void SetUp() override {
        for (const char* key : kAllKeys) defaults().removeObjectForKey(key);
    }
    // Without a type the view picks one itself: the stored type, or JPEG when nothing is stored.
    // The defaults describe a landscape 16 bit picture with no metadata. The factory returns a raw
    // pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<VXExportOptionsView> make(const std::optional<std::string>& type = std::nullopt,
                                              int64_t depth = 16, int64_t w = 4000, int64_t h = 3000,
                                              const imageio::Dictionary& metadata = {}) {
        return std::unique_ptr<VXExportOptionsView>(
            VXExportOptionsView::exportOptionsViewWithMetadata(metadata, type, depth, w, h));
    }
    // setCurrentIndex() does not emit activated, which Qt sends only for a choice made by the
    // user, so the tests call the matching handler themselves where the view has to react.
    static void choose(QComboBox* box, int index) { box->setCurrentIndex(index); }
    // setText() does not emit textEdited, which Qt reserves for edits by the user, so the signal
    // is raised by hand to make the text count as typed.
    static void type(QLineEdit* field, const char* text) {
        field->setText(text);
        emit field->textEdited(field->text());
    }
};

double dpiOf(VXExportOptionsView& view) { return view.imageProperties().number(imageio::key::DPIWidth); }

}  // namespace

TEST(ExportHelper, ExportSizeByResizeMode) {
    struct Case {
        // Modes 1 and 2 take the wanted side from constraint.height and leave the width 0. Mode 3
        // uses both numbers as a box turned to the picture's orientation: 4000x3000 in {1000,
        // 2000} is fitted into 2000x1000, scale 1/3, which gives 1333x1000.
        ns::Size image, constraint;
        // 1 fixes the long side, 2 the short side and 3 fits a box. 0 and an unknown value such as
        // 7 leave the size alone.
        uint64_t mode;
        bool doNotEnlarge;
        // Fractions are dropped, not rounded: 3000 * 50 / 4000 = 37.5 becomes 37. The 15000 limit
        // also holds for the side that follows: a short side of 15000 on 3000x1000 would need a
        // width of 45000, so the width stops at 15000 and the height becomes 5000.
        ns::Size expected;
    } cases[] = {
        {{4000, 3000}, {0, 6000}, 1, false, {6000, 4500}},     // long side enlarges
        {{3000, 4000}, {0, 6000}, 1, false, {4500, 6000}},
        {{3000, 1000}, {0, 15000}, 2, false, {15000, 5000}},   // the width would be 45000
        {{1000, 3000}, {0, 2000}, 2, false, {2000, 6000}},
        {{4000, 3000}, {1000, 2000}, 3, false, {1333, 1000}},
        {{3000, 4000}, {1000, 2000}, 3, false, {1000, 1333}},
        {{4000, 3000}, {0, 20}, 1, false, {50, 37}},           // below 50 becomes 50
        {{4000, 3000}, {0, 99999}, 1, false, {15000, 11250}},  // above 15000 becomes 15000
        {{4000, 3000}, {0, 8000}, 1, true, {4000, 3000}},      // no enlarging
        {{4000, 3000}, {0, 6000}, 0, false, {4000, 3000}},     // original size
        {{4000, 3000}, {0, 6000}, 7, false, {4000, 3000}},
        {{0, 3000}, {0, 6000}, 1, false, {0, 3000}},           // no area: nothing to scale
    };
    for (const Case& c : cases) {
        const ns::Size s = VXExportHelper::imageSizeFromOriginalSize(c.image, c.constraint, c.mode, c.doNotEnlarge);
        // All rows share this one source line, so the message has to name the row that failed.
        EXPECT_EQ(s, c.expected) << c.image.width << "x" << c.image.height << " mode " << c.mode << " -> " << s.width
                                 << "x" << s.height;
    }
}

TEST(ExportHelper, ColourSpaceEntriesAndPropertyCopies) {
    // List indexes start at 0 and colour space numbers at 1. 0 is the answer for an index without
    // an entry, which covers 3, 4 and the -1 that a combo box reports when nothing is selected.
    const int64_t expected[] = {1, 2, 3, 0, 0};
    for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(VXExportHelper::colorSpaceForOptionsViewIndex(i), expected[i]);
    EXPECT_EQ(VXExportHelper::colorSpaceForOptionsViewIndex(-1), 0);

    // A null source still yields a dictionary with a default quality and a TIFF dictionary in
    // place, so a caller can write into both.
    const imageio::Dictionary empty = VXExportHelper::mutableImagePropertiesForProperties(nullptr);
    EXPECT_DOUBLE_EQ(empty.number(imageio::key::LossyCompressionQuality), 0.85);
    EXPECT_NE(empty.dictionary(imageio::key::TIFFDictionary), nullptr);
    imageio::Dictionary source;
    imageio::Dictionary tiff;
    tiff.set(imageio::key::TIFFMake, "Maker");
    source.set(imageio::key::TIFFDictionary, tiff);
    // The copy has to reach the nested dictionary too. With a shared TIFF dictionary, the model
    // set on the copy would turn up in the source's metadata.
    imageio::Dictionary copy = VXExportHelper::mutableImagePropertiesForProperties(&source);
    copy.dictionary(imageio::key::TIFFDictionary)->set(imageio::key::TIFFModel, "X");
    EXPECT_FALSE(source.dictionary(imageio::key::TIFFDictionary)->contains(imageio::key::TIFFModel));
    EXPECT_EQ(copy.dictionary(imageio::key::TIFFDictionary)->find(imageio::key::TIFFMake)->string(), "Maker");
}

TEST_F(ExportOptions, FirstRunChoosesJpegAtDefaultQualityAndResolution) {
    auto view = make();
    EXPECT_EQ(view->type(), "public.jpeg");
    EXPECT_EQ(view->popUpButton()->currentText(), "JPEG");
    EXPECT_EQ(view->tabView()->currentIndex(), 1);
    const imageio::Dictionary& props = view->imageProperties();
    EXPECT_DOUBLE_EQ(props.number(imageio::key::LossyCompressionQuality), 0.85);
    EXPECT_DOUBLE_EQ(view->qualitySlider()->value(), 0.85);
    EXPECT_EQ(view->qualitySlider()->valueText(), "85");  // read as a percentage, not rounded to 1
    EXPECT_DOUBLE_EQ(props.number(imageio::key::DPIWidth), 240);
    EXPECT_DOUBLE_EQ(props.number(imageio::key::DPIHeight), 240);
    // The written depth follows the type, not the popup: JPEG gives 8 here although the popup
    // stands at its 16 bit entry, as checked below.
    EXPECT_EQ(props.number(imageio::key::Depth), 8);
    const imageio::Dictionary* tiff = props.dictionary(imageio::key::TIFFDictionary);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->number(imageio::key::TIFFCompression), 5);  // the second entry, LZW
    EXPECT_EQ(tiff->number(imageio::key::TIFFXResolution), 240);
    // TIFF counts unit 2 as per inch and 3 as per centimetre. The popup has its own order,
    // centimetre at 0 and inch at 1, so its index cannot be written as it is.
    EXPECT_EQ(tiff->number(imageio::key::TIFFResolutionUnit), 2);
    EXPECT_EQ(view->resolutionUnitsPopupButton()->currentIndex(), 1);
    EXPECT_EQ(view->depthPopUpButton()->currentIndex(), 1);  // from depth 16
    // This second view is built after the first one. It would come up at the 16 bit entry if
    // merely opening the first view had stored a depth.
    EXPECT_EQ(make(std::nullopt, 8)->depthPopUpButton()->currentIndex(), 0);
    EXPECT_EQ(view->resizeType(), 0u);
    EXPECT_EQ(view->widthTextField()->text(), "4000");
    EXPECT_EQ(view->heightTextField()->text(), "3000");
    EXPECT_FALSE(view->widthTextField()->isEnabled());
    // At original size the formatter's limit is the image's own width. The long side mode lifts
    // it, as SizeFieldsByModeClampAndRemember shows.
    EXPECT_EQ(view->widthFormatter().maximumValue, 4000);
    EXPECT_EQ(view->newSize(), (ns::Size{4000, 3000}));
    // Type and resolution are stored as soon as the view is built, with no press of Save.
    EXPECT_EQ(defaults().stringForKey(kPreviousExportImageTypeKey), "public.jpeg");
    EXPECT_EQ(defaults().integerForKey(kPreviousExportResolutionKey), 240);
}

TEST_F(ExportOptions, DepthAndResolutionFollowTheType) {
    auto view = make(std::string("public.tiff"));
    EXPECT_EQ(view->tabView()->currentIndex(), 2);
    type(view->resolutionTextField(), "100");
    choose(view->resolutionUnitsPopupButton(), 0);  // per centimetre
    view->resolutionUnitDidChange();
    // The DPI entries are per inch whatever unit is shown: 100 per centimetre * 2.54 = 254. The
    // TIFF dictionary names the chosen unit beside it.
    EXPECT_DOUBLE_EQ(dpiOf(*view), 254);
    EXPECT_EQ(view->imageProperties().dictionary(imageio::key::TIFFDictionary)->number(imageio::key::TIFFResolutionUnit), 3);
    EXPECT_EQ(view->depth(), 16);
    choose(view->depthPopUpButton(), 0);
    // depth() and the properties follow the popup here without a call of depthDidChange().
    EXPECT_EQ(view->depth(), 8);
    EXPECT_EQ(view->imageProperties().number(imageio::key::Depth), 8);

    // Every other type writes the image's own resolution (240 without one), not the field's.
    struct Case {
        // Position in the type popup. Index 2, TIFF, is left out because the view already stands
        // on it.
        int index;
        const char* type;
        // The type fixes this number, since the popup was left at 8 bits above: JPEG 2000 still
        // reports 16, the others 8.
        int64_t depth;
        int tab;
    } cases[] = {{0, "public.jpeg", 8, 1}, {1, "public.jpeg-2000", 16, 1}, {3, "public.png", 8, 0},
                 {4, "com.adobe.photoshop-image", 8, 0}};
    for (const Case& c : cases) {
        choose(view->popUpButton(), c.index);
        view->typeDidChange(view->popUpButton());
        EXPECT_EQ(view->type(), c.type);
        EXPECT_EQ(view->depth(), c.depth) << c.type;
        EXPECT_EQ(view->tabView()->currentIndex(), c.tab) << c.type;
        EXPECT_DOUBLE_EQ(dpiOf(*view), 240) << c.type;
    }
    // The last type of the loop is stored although Save was not pressed.
    EXPECT_EQ(defaults().stringForKey(kPreviousExportImageTypeKey), "com.adobe.photoshop-image");

    imageio::Dictionary metadata, tiff;
    tiff.set(imageio::key::TIFFXResolution, 300);
    tiff.set(imageio::key::TIFFYResolution, 300);
    // Unit 2 is per inch, so 300 is taken over unconverted and wins over the 240 used when an
    // image has no resolution.
    tiff.set(imageio::key::TIFFResolutionUnit, 2);
    metadata.set(imageio::key::TIFFDictionary, tiff);
    auto withResolution = make(std::string("public.jpeg"), 16, 4000, 3000, metadata);
    EXPECT_DOUBLE_EQ(dpiOf(*withResolution), 300);
    EXPECT_EQ(withResolution->resolutionTextField()->text(), "300");
}

TEST_F(ExportOptions, ChoicesAreRestoredNextTime) {
    {
        // The first view lives only in this block. It is gone before the second one is built, so
        // the choices can pass through the stored defaults alone.
        auto view = make();
        choose(view->popUpButton(), 2);
        view->typeDidChange(view->popUpButton());
        choose(view->colorSpacePopUpButton(), 2);
        // The type and colour space popups share this handler, and the argument tells it which one
        // changed.
        view->typeDidChange(view->colorSpacePopUpButton());
        view->qualitySlider()->setValue(0.5);
        view->qualityDidChange(0.5);
        choose(view->compressionPopUpButton(), 2);
        view->compressionDidChange();
        choose(view->depthPopUpButton(), 0);
        view->depthDidChange();
        choose(view->sharpenLevelPopup(), 3);
        view->sharpenPopupChangedValue();
        choose(view->dimensionsPopup(), 1);
        view->resizePopupChangedValue();
        // In the long side mode the height field takes the single length, whichever side of the
        // picture is longer. The width field is hidden.
        type(view->heightTextField(), "2048");
        view->saveButtonPushed();
    }
    // No type is passed, so the stored TIFF has to win over the JPEG default, and the stored 8
    // bits over the image's 16.
    auto view = make(std::nullopt, 16, 4000, 3000);
    EXPECT_EQ(view->type(), "public.tiff");
    EXPECT_EQ(view->colorSpacePopUpButton()->currentText(), "ProPhoto RGB");
    EXPECT_EQ(view->colorSpaceIndex(), 2);
    EXPECT_DOUBLE_EQ(view->imageProperties().number(imageio::key::LossyCompressionQuality), 0.5);
    // The third popup entry is written as TIFF's own code 8, Adobe deflate, and not as its index
    // 2.
    EXPECT_EQ(view->imageProperties().dictionary(imageio::key::TIFFDictionary)->number(imageio::key::TIFFCompression), 8);
    EXPECT_EQ(view->depth(), 8);
    EXPECT_EQ(view->sharpenLevel(), 3u);
    EXPECT_EQ(view->resizeType(), 1u);
    EXPECT_TRUE(view->widthTextField()->isHidden());
    EXPECT_EQ(view->heightTextField()->text(), "2048");
    // The long side 4000 becomes 2048, and the other follows: 3000 * 2048 / 4000 = 1536.
    EXPECT_EQ(view->newSize(), (ns::Size{2048, 1536}));

    auto info = VXExportHelper::sheetInfoWithOptionsView(*view);
    EXPECT_EQ(info->uti, "public.tiff");
    EXPECT_EQ(info->depth, 8u);
    // The sheet info carries the colour space number, not the list index: index 2 maps to 3.
    EXPECT_EQ(info->colorspace, 3);
    EXPECT_EQ(info->sharpenLevel, 3u);
    EXPECT_EQ(info->resizeType, 1u);
    EXPECT_EQ(info->constrainingSize.height, 2048);
    // No panel has been answered yet, so there is no destination.
    EXPECT_TRUE(info->filePath.empty());
}

TEST_F(ExportOptions, SizeFieldsByModeClampAndRemember) {
    // Stored before the view is built and above the 15000 limit, to be met when the short side
    // mode reads it.
    defaults().setInteger(kPreviousExportShortSideKey, 99999);
    auto view = make(std::nullopt, 16, 3000, 4000);  // portrait
    // Long side, nothing stored: the portrait's height.
    choose(view->dimensionsPopup(), 1);
    view->resizePopupChangedValue();
    EXPECT_EQ(view->heightTextField()->text(), "4000");
    EXPECT_TRUE(view->xView()->isHidden());
    // The formatter accepts a length of any size here. Whether it is in range shows only in the
    // field's invalid mark and in newSize().
    EXPECT_EQ(view->heightFormatter().maximumValue, std::numeric_limits<int64_t>::max());
    type(view->heightTextField(), "20");
    EXPECT_TRUE(VXExportOptionsView::isShownInvalid(view->heightTextField()));
    EXPECT_EQ(view->newSize(), (ns::Size{37, 50}));  // the export uses 50
    type(view->heightTextField(), "3000");
    EXPECT_FALSE(VXExportOptionsView::isShownInvalid(view->heightTextField()));
    // An out of range text has to be in the field when the mode changes, so that the clamping of
    // the stored value is put to the test.
    type(view->heightTextField(), "20");
    // Short side: the stored value is clamped; the long side's 20 was stored as 50.
    choose(view->dimensionsPopup(), 2);
    view->resizePopupChangedValue();
    EXPECT_EQ(defaults().integerForKey(kPreviousExportLongSideKey), 50);
    EXPECT_EQ(view->heightTextField()->text(), "15000");
    EXPECT_EQ(defaults().integerForKey(kPreviousExportDimensionTypeKey), 2);
    // Dimensions: the image size until a pair is stored, in the textual size form.
    choose(view->dimensionsPopup(), 3);
    view->resizePopupChangedValue();
    EXPECT_EQ(view->widthTextField()->text(), "3000");
    EXPECT_TRUE(view->widthTextField()->isEnabled());
    EXPECT_FALSE(view->sizeLabel()->isHidden());
    type(view->widthTextField(), "1000");
    type(view->heightTextField(), "2000");
    // The smaller scale wins: 1000/3000 against 2000/4000 gives 1/3, hence 1000x1333.
    EXPECT_EQ(view->newSize(), (ns::Size{1000, 1333}));
    view->saveButtonPushed();
    // The pair is stored as typed, not as the fitted 1000x1333, so it can serve as a box for
    // pictures of another shape.
    EXPECT_EQ(defaults().stringForKey(kPreviousExportDimensionsSizeKey), "{1000, 2000}");
    // Original size: disabled fields with the image size.
    choose(view->dimensionsPopup(), 0);
    view->resizePopupChangedValue();
    EXPECT_FALSE(view->heightTextField()->isEnabled());
    EXPECT_EQ(view->heightTextField()->text(), "4000");
    EXPECT_EQ(view->newSize(), (ns::Size{3000, 4000}));
}

TEST_F(ExportOptions, PanelAllowsOnlyTheChosenType) {
    auto view = make(std::string("public.png"));
    auto panel = ns::SavePanel::savePanel();
    view->addViewToSavePanel(panel);
    EXPECT_EQ(panel->accessoryView(), view.get());
    EXPECT_TRUE(panel->canSelectHiddenExtension);
    EXPECT_EQ(panel->allowedFileTypes, (std::vector<std::string>{"png"}));
    choose(view->popUpButton(), 2);
    view->typeDidChange(view->popUpButton());
    // The attached panel follows a change of type without being attached again. The order matters:
    // a name without an extension gets the first entry, while the others are merely accepted.
    EXPECT_EQ(panel->allowedFileTypes, (std::vector<std::string>{"tiff", "tif"}));
    EXPECT_EQ(ns::pathWithAllowedExtension("/x/a", panel->allowedFileTypes), "/x/a.tiff");
    // Letter case is ignored in the comparison, and an accepted name is left exactly as typed.
    EXPECT_EQ(ns::pathWithAllowedExtension("/x/a.TIF", panel->allowedFileTypes), "/x/a.TIF");
}

TEST_F(ExportOptions, ExportSheetsHandBackPathAndOptionsLater) {
    auto panels = std::make_shared<apptest::ScriptedSavePanels>();
    panels->path = "/tmp/out/shot.tiff";
    auto previous = ns::setSavePanelPresenter(panels);
    auto info = VXExportSheetInfo::defaultInfo();
    info->filePath = "/photos/shot.CR2";
    info->size = {4000, 3000};
    info->uti = "public.tiff";
    int calls = 0;
    std::string got;
    std::shared_ptr<VXExportSheetInfo> chosen;
    // The callback holds the locals by reference, so it has to run before this test returns. The
    // run loop is therefore turned inside the test.
    VXExportHelper::showSingleExportSheetWithInfo(info, [&](const std::string& p, std::shared_ptr<VXExportSheetInfo> i) {
        ++calls;
        got = p;
        chosen = std::move(i);
    });
    ASSERT_EQ(panels->shown.size(), 1u);
    // The suggested name is the photo's file name without folder and extension. The extension
    // comes from the chosen type.
    EXPECT_EQ(panels->shown[0]->nameFieldStringValue, "shot");
    EXPECT_EQ(calls, 0);  // on the main queue, not from inside the panel
    ns::RunLoop::main().runUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, "/tmp/out/shot.tiff");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->uti, "public.tiff");
    EXPECT_EQ(chosen->depth, 16u);

    panels->answer = ns::ModalResponseCancel;
    info->filePath.clear();
    // A cancelled panel must not call back at all, so the count stays at 1. With no file path the
    // suggested name falls back to Untitled.
    VXExportHelper::showMultiExportSheetWithInfo(info, [&](const std::string&, std::shared_ptr<VXExportSheetInfo>) { ++calls; });
    ASSERT_EQ(panels->shown.size(), 2u);
    EXPECT_EQ(panels->shown[1]->nameFieldStringValue, "Untitled");
    EXPECT_TRUE(panels->shown[1]->canChooseDirectories);
    EXPECT_EQ(panels->shown[1]->prompt, "Save");
    // Draining the queue first matters: a callback still waiting there would otherwise go
    // unnoticed by the check below.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
    // The presenter is global, so it is put back for the tests that follow.
    ns::setSavePanelPresenter(previous);
}
