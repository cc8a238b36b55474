// The column's own panels: the histogram picture on a picture's pixels, the zone bar, the image
// information strip and the panel column with its header tools, over the engine's processor.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXHeaderToolsController/VXHeaderToolsController.h"
#include "Classes/Application/UserStories/Presets/VXSaveAsPresetViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXHistogramViewController/VXHistogramViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXInfoViewController/VXCorInfoViewController/VXCorInfoViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXHistogramView.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXNumbersBarView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXCollapsedContainer.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"

namespace {

// A w × h bitmap of 32-bit float RGBA pixels, all of one value per channel.
imageio::ImageRef floatBitmap(size_t w, size_t h, float r, float g, float b) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w, image->height = h;
    // Four 32-bit floats make 128 bits, or 16 bytes, a pixel, and the rows are packed without
    // padding. The loop below depends on this when it runs through the buffer as one array.
    image->bitsPerComponent = 32, image->bitsPerPixel = 128, image->floatComponents = true;
    image->alphaInfo = imageio::AlphaInfo::PremultipliedLast;
    image->bytesPerRow = w * 16;
    image->pixels.resize(image->bytesPerRow * h);
    float* p = reinterpret_cast<float*>(image->pixels.data());
    // Alpha is 1, so the premultiplied values equal the plain ones and can lie outside 0 to 1 when
    // a test wants that.
    for (size_t i = 0; i < w * h; ++i) p[4 * i] = r, p[4 * i + 1] = g, p[4 * i + 2] = b, p[4 * i + 3] = 1;
    return image;
}

// The scale is 1, so the bounds are also the size of the result in pixels. The bitmap is
// dereferenced here, which is why the null case calls the view's function directly.
QImage picture(const imageio::ImageRef& bitmap, int8_t type, bool curve = false, QSizeF bounds = {300, 100}) {
    return VXHistogramView::newHistogramImageFromImage(bitmap.get(), bitmap->width, bitmap->height, type, curve, bounds, 1);
}

// Opaque rows of the column, from the top.
int barHeight(const QImage& image, int x) {
    // Climbs from the bottom row and stops at the first pixel that is not fully opaque, so a
    // half-transparent edge does not count. An empty column gives 0 and a full one the image
    // height.
    int h = 0;
    for (int y = image.height() - 1; y >= 0 && qAlpha(image.pixel(x, y)) == 255; --y) ++h;
    return h;
}

TEST(HistogramPicture, PureRedFillsBin255InRedAndBin0InGreen) {
    const auto red = apptest::rgbBitmap(8, 8, 255, 0, 0);
    const QImage r = picture(red, 1);
    ASSERT_EQ(r.size(), QSize(300, 100));
    // All 64 pixels share one level in each channel, so the bar is far above the cap and fills the
    // height. The 300 columns spread over 256 bins, which puts bin 255 at the right edge and bin 0
    // at the left.
    EXPECT_EQ(barHeight(r, 299), 100);
    EXPECT_EQ(r.pixel(299, 50), qRgba(255, 0, 0, 255));
    EXPECT_EQ(barHeight(r, 0), 0) << "red has nothing in bin 0";
    EXPECT_EQ(barHeight(r, 150), 0);
    const QImage g = picture(red, 2);
    EXPECT_EQ(barHeight(g, 0), 100);
    EXPECT_EQ(g.pixel(0, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(barHeight(g, 299), 0);
    // Narrower than the bins: the last column samples bin 255 * (W-1)/W, never 255.
    EXPECT_EQ(barHeight(picture(red, 1, false, {100, 50}), 99), 0);
}

TEST(HistogramPicture, GreysOfLuminanceAndCurveModeAndTheBlackImage) {
    const auto black = apptest::greyBitmap(20, 20, 0);
    const QImage all = picture(black, 0);
    EXPECT_EQ(all.pixel(0, 0), qRgba(255, 255, 255, 255)) << "the three channels overlap to white";
    // Each bin is about 300 / 256 = 1.17 columns wide, so column 2 already lies beyond bin 0.
    EXPECT_EQ(barHeight(all, 2), 0);
    EXPECT_EQ(picture(black, 4).pixel(0, 99), qRgba(190, 190, 190, 255));
    // Curve mode replaces the colour by type: luminance, the combined picture and red all come out
    // in the same grey of 145, where luminance alone would have 190.
    EXPECT_EQ(picture(black, 4, true).pixel(0, 99), qRgba(145, 145, 145, 255));
    EXPECT_EQ(picture(black, 0, true).pixel(0, 99), qRgba(145, 145, 145, 255));
    EXPECT_EQ(picture(black, 1, true).pixel(0, 99), qRgba(145, 145, 145, 255));
}

TEST(HistogramPicture, PeaksAreCappedAtAFortiethOfThePixels) {
    // 40 × 10 pixels: 396 black, 4 white; the cap is 10, so the white bin (4) is 40 % high.
    auto image = std::const_pointer_cast<imageio::Image>(apptest::greyBitmap(40, 10, 0));
    // The pixels take three bytes each, so this whitens the first four of the top row. Casting the
    // const away is acceptable because the bitmap was made just above for this test.
    for (int i = 0; i < 4; ++i) std::fill_n(image->pixels.begin() + 3 * i, 3, uint8_t(255));
    const QImage p = picture(image, 4);
    // 396 is cut to the cap of 10 and fills all 100 rows; 4 out of 10 gives 40.
    EXPECT_EQ(barHeight(p, 0), 100);
    EXPECT_EQ(barHeight(p, 299), 40);
}

TEST(HistogramPicture, OutOfRangeAndNaNValuesStayInsideTheBins) {
    VXHistogramView::Counts counts;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bitmap has 2 * 3 = 6 pixels of one colour, so each count is either all six or none. A
    // value that is not a number needs its own handling, since converting it to an integer index
    // is undefined in C++.
    ASSERT_TRUE(VXHistogramView::countBins(*floatBitmap(2, 3, 4.0f, -2.0f, nan), counts));
    // The first index is the channel: 1 to 3 are red, green and blue, and 0 is luminance. It
    // differs from the picture types, where 0 overlaps the channels and 4 is luminance.
    EXPECT_EQ(counts[1][255], 6u) << "above 1 counts in bin 255";
    EXPECT_EQ(counts[2][0], 6u) << "below 0 counts in bin 0";
    EXPECT_EQ(counts[3][0], 6u) << "not a number counts in bin 0";
    EXPECT_EQ(counts[0][0], 6u) << "a luminance that is not a number too";
    // A bitmap whose rows do not fit its buffer is refused, not read past its end.
    auto torn = std::const_pointer_cast<imageio::Image>(apptest::greyBitmap(4, 4, 9));
    // Four rows of four three-byte pixels need 48 bytes, and the buffer keeps 10 while the stated
    // width, height and row size stay the same.
    torn->pixels.resize(10);
    EXPECT_FALSE(VXHistogramView::countBins(*torn, counts));
    EXPECT_TRUE(picture(torn, 0).isNull());
    EXPECT_TRUE(VXHistogramView::newHistogramImageFromImage(nullptr, 1, 1, 0, false, {300, 100}, 1).isNull());
    EXPECT_TRUE(picture(apptest::greyBitmap(4, 4, 9), 0, false, {0, 100}).isNull()) << "a view of no size";
}

using apptest::BitmapImage;

TEST(HistogramView, ClicksCycleTheTypesAndOnlyTheNewestRequestPublishes) {
    VXHistogramView view;
    view.resize(256, 40);
    view.setViewBounds(QSizeF(256, 40));
    // The type starts at 0, so five clicks pass through 1 to 4 and wrap round to 0. The request
    // tests below start from that type.
    for (int8_t expected : {1, 2, 3, 4, 0}) {
        QTest::mouseClick(&view, Qt::LeftButton);
        EXPECT_EQ(view.type(), expected);
    }
    view.setEnabled(false);
    QTest::mouseClick(&view, Qt::LeftButton);
    EXPECT_EQ(view.type(), 0);

    // Suspending the queue keeps the first request waiting while the second is made. Without it
    // the first could finish early, and the test would not show which of two pending requests
    // wins.
    view.histogramCalcQueue().setSuspended(true);
    view.setImage(std::make_shared<BitmapImage>(apptest::rgbBitmap(4, 4, 255, 0, 0)));
    auto black = std::make_shared<BitmapImage>(apptest::greyBitmap(4, 4, 0));
    view.setImage(black);
    view.histogramCalcQueue().setSuspended(false);
    // Two waits are needed: one for the computation on the queue, and then a run of the main loop,
    // through which the result reaches the view.
    view.histogramCalcQueue().waitUntilAllOperationsAreFinished();
    ns::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(view.histogramImage().isNull());
    // The expected picture is computed directly from the second image, with type 0 as the clicks
    // left it.
    EXPECT_EQ(view.histogramImage(), view.newHistogramImageFromImage(black, 0));
}

// A picture whose own bitmap is in its working space: the histogram measures the sRGB one.
struct WorkingSpaceImage : BitmapImage {
    using BitmapImage::BitmapImage;
    imageio::ImageRef CGImageWithColorspace(VXImageColorSpace space, int depth) override {
        // Each request is recorded with its colour space and depth, so a test can check how often
        // and with what the view asked. Spaces other than sRGB get null.
        asked.push_back({space, depth});
        return space == VXImageColorSpaceSRGB ? inSRGB : nullptr;
    }
    VXImageColorSpace colorspace() const override { return VXImageColorSpaceProPhotoRGB; }
    imageio::ImageRef inSRGB = apptest::rgbBitmap(20, 20, 255, 0, 0);  // enough pixels for a peak cap above 0
    std::vector<std::pair<VXImageColorSpace, int>> asked;
};

TEST(HistogramView, ThePictureShowsTheImagesLevelsInSRGB) {
    VXHistogramView view;
    view.setViewBounds(QSizeF(256, 40));
    auto image = std::make_shared<WorkingSpaceImage>(apptest::greyBitmap(20, 20, 0));
    const QImage shown = view.newHistogramImageFromImage(image, 1);
    ASSERT_FALSE(shown.isNull());
    // At 256 columns wide, column 255 shows bin 255. The image's own bitmap is black and would
    // fill column 0 instead.
    EXPECT_EQ(barHeight(shown, 255), 40) << "the red of the sRGB bitmap, not the black of its own";
    // One request for one picture, at 8 bits: the view does not convert the same image twice.
    ASSERT_EQ(image->asked.size(), 1u);
    EXPECT_EQ(image->asked[0].second, 8);
    // Without a conversion its own bitmap is measured.
    image->inSRGB = nullptr;
    // A null conversion is not an error: the view falls back to the image's own bitmap, whose
    // black lands in bin 0.
    const QImage own = view.newHistogramImageFromImage(image, 1);
    EXPECT_EQ(barHeight(own, 255), 0);
    EXPECT_EQ(barHeight(own, 0), 40);
}

// Hears the selected count.
struct CountDelegate : VXNumbersBarViewDelegate {
    // Keeps each reported count in order, so a test can also prove that a call was not made.
    std::vector<int64_t> counts;
    void selectedCellCountDidChange(int64_t c) override { counts.push_back(c); }
};

TEST(ZoneBar, ElevenCellsCentredWithLightTextOnDarkPatchesAndClicksCounted) {
    VXNumbersBarView bar(nullptr, QRect(0, 0, 264, 20));
    const auto cells = bar.numberCells();
    ASSERT_EQ(cells.size(), 11u);
    // The cells are 19 wide and 22 apart, so eleven of them span 10 * 22 + 19 = 239. The remaining
    // 264 - 239 = 25 is split into 12 on the left and 13 on the right.
    EXPECT_EQ(cells[0]->geometry(), QRect(12, 1, 19, 14));
    // QRect::right() is the last pixel inside the rectangle, one less than x plus width, hence the
    // + 1.
    EXPECT_EQ(cells[10]->geometry().right() + 1, 264 - 13);
    EXPECT_EQ(cells[1]->x() - cells[0]->x(), 22);
    // The text switches from light to dark between cells 5 and 6, as the patches brighten towards
    // the white of cell 10.
    EXPECT_EQ(cells[0]->textWhite(), 0.9);
    EXPECT_EQ(cells[5]->textWhite(), 0.9);
    EXPECT_EQ(cells[6]->textWhite(), 0.2);
    EXPECT_DOUBLE_EQ(cells[10]->backgroundIntensity(), 1.0);
    CountDelegate delegate;
    bar.setDelegate(&delegate);
    QTest::mouseClick(cells[2], Qt::LeftButton);
    QTest::mouseClick(cells[7], Qt::LeftButton);
    // The second click on the same cell takes it out again, so the counts go 1, 2, 1 and zone 7 is
    // the one left.
    QTest::mouseClick(cells[2], Qt::LeftButton);
    EXPECT_EQ(delegate.counts, (std::vector<int64_t>{1, 2, 1}));
    EXPECT_EQ(bar.activeNumbers(), (std::vector<int64_t>{7}));
    bar.hideUnactiveNumbersBarCells();
    EXPECT_EQ(cells[7]->alpha(), 1.0) << "selected cells stay shown";
    EXPECT_EQ(cells[3]->alpha(), 0.0);
    // A reset clears the selection and also hides the cells that the selection had kept shown.
    bar.resetCells();
    EXPECT_TRUE(bar.selectedCells().empty());
    EXPECT_EQ(cells[7]->alpha(), 0.0);
    EXPECT_EQ(delegate.counts.size(), 3u) << "a reset tells nobody";
}

// A bracket document over a processor that carries exposure values.
class InfoPanel : public apptest::EngineDocument {
protected:
    // Replaces the fixture's document with one that can hold a bracket; the cast further down
    // depends on it.
    std::shared_ptr<VXDocument> makeDocument() override { return std::make_shared<VXCorDocument>(); }
};

TEST_F(InfoPanel, CaptureSettingsAndTheBracketRange) {
    auto info = std::make_shared<VXCorInfoViewController>();
    info->setMainModel(document_);
    ASSERT_TRUE(info->view());
    VXExifInfo exif;
    exif.isoSpeed = 100, exif.focaleLen = 50, exif.fNumber = 8;
    info->updateWithImageInfo(exif);
    EXPECT_EQ(info->isoLabel()->stringValue(), "ISO 100");
    EXPECT_EQ(info->focalLength()->stringValue(), "50mm");
    EXPECT_EQ(info->apertureLabel()->stringValue(), "f/8");
    EXPECT_TRUE(info->noEXIFLabel()->isHidden());
    // The same record is changed step by step, so fields not named here keep their earlier values.
    // Whole numbers are printed without decimals and others with one, as in "50mm" against
    // "17.5mm".
    exif.focaleLen = 17.5, exif.fNumber = 2.8, exif.isoSpeed = 0;
    info->updateWithImageInfo(exif);
    EXPECT_EQ(info->focalLength()->stringValue(), "17.5mm");
    EXPECT_EQ(info->apertureLabel()->stringValue(), "f/2.8");
    EXPECT_EQ(info->isoLabel()->stringValue(), "");
    EXPECT_FALSE(info->isoSeparator()->isHidden()) << "ISO 0 keeps its separator";
    // Zero is treated differently by field: an f-number of 0 hides its separator, while the ISO of
    // 0 above empties the text and keeps the separator.
    exif.fNumber = 0;
    info->updateWithImageInfo(exif);
    EXPECT_TRUE(info->apertureSeparator()->isHidden());
    VXExifInfo none;
    // Values of -1 in all three fields stand for a picture without capture settings, which is
    // different from the zeros above and brings up the "no EXIF" label.
    none.isoSpeed = none.fNumber = none.focaleLen = -1;
    info->updateWithImageInfo(none);
    EXPECT_FALSE(info->noEXIFLabel()->isHidden());

    info->setupEVTextFieldForHDRValues(std::vector<double>{-2, 0, 2});
    // Each value has one decimal, positive ones get a plus sign, and zero gets none.
    EXPECT_EQ(info->evLabel()->stringValue(), "EV  -2.0....0.0....+2.0");
    EXPECT_FALSE(info->evLabel()->isHidden());
    EXPECT_EQ(info->evLeadingConstraint(), 0);
    // Both values print as 0.0, so there is no range to show even though the numbers differ.
    info->setupEVTextFieldForHDRValues(std::vector<double>{0.01, 0.04});
    EXPECT_TRUE(info->evLabel()->isHidden()) << "values agreeing to a tenth collapse the label";
    EXPECT_LE(info->evLeadingConstraint(), 0);
    info->setupEVTextFieldForHDRValues(std::nullopt);
    EXPECT_TRUE(info->evLabel()->isHidden());

    auto cor = std::dynamic_pointer_cast<VXCorDocument>(document_);
    info->setupImagesCountWithEXIFLoadFlag(true);
    EXPECT_EQ(info->imagesCountLabel()->stringValue(), "") << "a single picture has no count";
    cor->setBracketURLs({ns::URL::fileURLWithPath("/a.tif"), ns::URL::fileURLWithPath("/b.tif"), ns::URL::fileURLWithPath("/c.tif")});
    // Three URLs give "3 img" and a width of 30. The flag is an extra condition: with false the
    // text is cleared although the bracket is still there.
    info->setupImagesCountWithEXIFLoadFlag(true);
    EXPECT_EQ(info->imagesCountLabel()->stringValue(), "3 img");
    EXPECT_EQ(info->imageCountWidthConstraint(), 30);
    info->setupImagesCountWithEXIFLoadFlag(false);
    EXPECT_EQ(info->imagesCountLabel()->stringValue(), "") << "no count without capture settings";
}

using Column = apptest::EngineDocument;

TEST_F(Column, HeaderToolsShowSizeAndDepthAndTheHistogramFlagLastsAcrossARestart) {
    auto header = std::make_shared<VXHeaderToolsController>();
    header->setMainModel(document_);
    ASSERT_TRUE(header->view());
    const ns::Size size = processor_->imageSize();
    char text[64];
    // The casts drop any fraction of the size, as the label's text does.
    std::snprintf(text, sizeof text, "%lu x %lu px", (unsigned long)size.width, (unsigned long)size.height);
    EXPECT_EQ(header->sizeLabel()->stringValue(), text);
    EXPECT_FALSE(header->sizeLabel()->isHidden());
    EXPECT_EQ(header->bitsLabel()->stringValue(), "0-bit") << "no original path";
    document_->setOriginalImagePath(dir_.filePath("photo.tif").toStdString());
    EXPECT_EQ(VXHeaderToolsController::bitDepthOf(VXEditorContext(document_)), 8u)
        << "the reader's depth of the 8-bit TIFF";
    // The path was set directly on the document, so the header is asked to read the depth again
    // before its label is checked.
    header->updateLabels();
    EXPECT_EQ(header->bitsLabel()->stringValue(), "8-bit");
    auto cor = std::make_shared<VXCorDocument>();
    cor->setOriginalImagePath("/a.tif");
    cor->setBracketURLs({ns::URL::fileURLWithPath("/a.tif"), ns::URL::fileURLWithPath("/b.tif")});
    // A document with a bracket reports 32 bits, the depth of the merged result, and not the depth
    // of its first file.
    EXPECT_EQ(VXHeaderToolsController::bitDepthOf(VXEditorContext::of(cor)), 32u);

    // The column: the histogram panel hides with a 0.3 s fade, and the flag is kept.
    auto toolbar = std::make_shared<VXToolbarViewController>();
    toolbar->setMainModel(document_);
    ASSERT_TRUE(toolbar->view());
    auto state = document_->appState();
    // The flag is saved between app states, so this is a real precondition: a hidden panel left
    // over from earlier would turn the click below into a show.
    ASSERT_TRUE(state->isHistogramVisible());
    EXPECT_TRUE(toolbar->histogramContainer()->visible());
    EXPECT_TRUE(toolbar->histogram() && toolbar->infoController() && toolbar->headerToolsController() && toolbar->adjustList());
    // The save-preset panel fills the column's last place at its own height.
    auto savePreset = std::dynamic_pointer_cast<VXSaveAsPresetViewController>(toolbar->savePresetController());
    ASSERT_TRUE(savePreset);
    EXPECT_TRUE(toolbar->createPresetContainer()->isAncestorOf(savePreset->contentView()));
    EXPECT_EQ(toolbar->createPresetContainer()->height(), VXSaveAsPresetViewController::kHeight);
    auto tools = std::dynamic_pointer_cast<VXHeaderToolsController>(toolbar->headerToolsController());
    EXPECT_TRUE(tools->histogramButton()->isPushed());
    QTest::mouseClick(tools->histogramButton(), Qt::LeftButton);
    EXPECT_FALSE(state->isHistogramVisible());
    EXPECT_FALSE(tools->histogramButton()->isPushed());
    EXPECT_FALSE(toolbar->histogramContainer()->visible());
    // visible() already says false while the fade is still running, so it reports the target state
    // and not what is on screen.
    ASSERT_TRUE(toolbar->histogramContainer()->runningAnimation());
    EXPECT_EQ(toolbar->histogramContainer()->runningAnimation()->duration(), 300);
    // A second service built from nothing but the saved settings, so the value cannot come from
    // the first one's memory.
    VXAppStateService restarted;
    EXPECT_FALSE(restarted.isHistogramVisible()) << "a new app state reads the saved panel flag";
}

// The pointer over the histogram, as the window system brings it: the zone cells and both
// clipping buttons show; leaving hides them again.
TEST_F(Column, ThePointerOverTheHistogramShowsTheZonesAndTheClippingButtons) {
    auto panel = std::make_shared<VXHistogramViewController>();
    panel->setMainModel(document_);
    QWidget window;
    window.setGeometry(400, 300, 320, 200);  // away from where the pointer starts
    panel->contentView()->setParent(&window);
    // The panel is 300 wide in a window of 320, which leaves a strip on the right where the
    // pointer is in the window but outside the panel.
    panel->contentView()->setGeometry(0, 0, 300, panel->contentView()->height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // In, out and in again: the last point proves that the buttons come back after having been
    // hidden.
    for (const QPoint& at : {QPoint(150, 40), QPoint(310, 190), QPoint(150, 40)}) {
        // The move goes to the window handle and not to a widget, so Qt works out the enter and
        // leave events itself.
        QTest::mouseMove(window.windowHandle(), at);
        const double shown = panel->contentView()->geometry().contains(at) ? 1 : 0;
        EXPECT_EQ(panel->shadowsButtonAlpha(), shown) << at.x();
        EXPECT_EQ(panel->highlightsButtonAlpha(), shown) << at.x();
    }
}

}  // namespace
