/*
 * Exercises the compute units that turn an image into a working image, a preview, a thumbnail and,
 * for pictures with metadata, a process mask. Most tests build a small ramp, hand the unit a view
 * through setTransform, ask for the derived images and compare pixels or pointers with the source.
 * The derived images are built on request and kept until a settings change drops them, so many
 * checks depend on which call came before. Pending update rectangles are state as well: reading
 * one empties it, and several tests read one only to start from a clean slate.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <vexa/image/ImageDataComputeUnit/ImageComputeUnit.h>
#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>

#include "support/Pictures.h"

using namespace vexa;

namespace {

using RgbUnit = ImageDataComputeUnit<ImageData, ImageData>;
using RGB = PixelRGB<float>;

ImageDataPtr ramp(int w, int h) { return vxtest::rampImage(w, h, ImageDataColorProfileType_AdobeRGB, 0.25f); }

// Builds the one-to-one view: canvas, region and output size all match the image, so a working
// image pixel equals the source pixel at the same place. Crop, mode and orientation keep their
// defaults, and tests change single fields from this baseline.
ImageTransformSettings wholeView(Size image) {
    ImageTransformSettings s;
    s.size = image;
    s.roi = {0, 0, float(image.width), float(image.height)};
    s.finalSize = image;
    return s;
}

// The image data and metadata go into an ImageSource that the Image shares. A null metadata
// argument is replaced with metadata built from default exif data, so callers that don't care
// about lens correction can leave it out.
std::shared_ptr<Image> imageOf(ImageDataPtr data, ImageMetadataPtr metadata = nullptr) {
    if (!metadata) metadata = std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr);
    return std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(metadata)));
}

// A future that is complete from the start: valid() is true, wait() returns at once and get()
// hands back a fixed amount. It counts the calls to get(), which lets a test prove that a
// detection result was read once or not at all.
class FixedDistortion : public IFuture<LensCorrectionData::AutoDetected::distortion_t> {
public:
    FixedDistortion(float amount, int& gets) : amount_(amount), gets_(gets) {}
    bool valid() const override { return true; }
    void wait() override {}
    LensCorrectionData::AutoDetected::distortion_t get() override {
        ++gets_;
        return {amount_};
    }

private:
    float amount_;
    // Refers to a counter owned by the test, so that counter has to outlive this object.
    int& gets_;
};

}  // namespace

// The expected previews are 500 wide whatever the extent, even when that enlarges a 100x50 image.
// Thumbnails are a quarter of the extent's width, capped at 120: 300 gives 75, while 1000 would
// give 250 and becomes 120. Height follows the aspect ratio and is rounded, so 25 wide at 2:1
// gives 12.5 and then 13. A width of 3 has a whole quarter of 0, which empties the thumbnail, and
// an empty extent gives empty sizes.
TEST(ComputeUnitSizes, PreviewFitsAndThumbnailWidthRule) {
    struct Case { Size extent, preview, thumbnail; };
    const Case cases[] = {{{4000, 3000}, {500, 375}, {120, 90}}, {{100, 50}, {500, 250}, {25, 13}},
                          {{1000, 750}, {500, 375}, {120, 90}}, {{300, 200}, {500, 333}, {75, 50}},
                          {{3, 2}, {500, 333}, {0, 0}},          {{0, 0}, {0, 0}, {0, 0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(RgbUnit::previewSizeFor(c.extent), c.preview) << c.extent.width;
        EXPECT_EQ(RgbUnit::thumbnailSizeFor(c.extent), c.thumbnail) << c.extent.width;
    }
    // The crop's size is the extent when there is a crop.
    RgbUnit unit(ramp(40, 20));
    ImageTransformSettings s = wholeView({40, 20});
    // The crop is far larger than the 40x20 image on purpose. The image's own 2:1 shape would give
    // a 500x250 preview, so 500x375 can only come from the 4:3 crop.
    s.crop = {0.0f, {0, 0, 4000, 3000}};
    unit.setTransform(s);
    EXPECT_EQ(unit.getPreviewSize(), Size(500, 375));
    EXPECT_EQ(unit.getThumbnailSize(), Size(120, 90));
}

TEST(ComputeUnit, CachesKeptAndDroppedBySettings) {
    RgbUnit unit(ramp(64, 48));
    const ImageTransformSettings s = wholeView({64, 48});
    unit.setTransform(s);
    // Holding these pointers keeps the first images alive, so a rebuilt image could not reuse
    // their addresses and pass the pointer comparisons below by accident.
    const auto working = unit.workingImage(), preview = unit.preview(), thumb = unit.thumbnail();
    ASSERT_TRUE(working && preview && thumb);
    EXPECT_EQ(preview->size(), Size(500, 375));
    unit.setTransform(s);
    EXPECT_EQ(unit.workingImage(), working);
    EXPECT_EQ(unit.preview(), preview);
    EXPECT_EQ(unit.thumbnail(), thumb);

    // One row per changed setting. dropsWorking covers the thumbnail too, since the two are
    // expected to go together, while the preview has its own flag because it doesn't depend on
    // region, output size, canvas or orientation. The lambdas capture nothing, which is what lets
    // them convert to plain function pointers.
    struct Case { const char* name; void (*change)(ImageTransformSettings&); bool dropsWorking, dropsPreview; };
    // The first row moves the width from 64 to the next float below it, so the settings must be
    // compared exactly, without a tolerance. The last row uses a tiny angle with an empty crop
    // rectangle, and that alone has to count as a crop change.
    const Case cases[] = {
        {"RoiNeighbouringFloat", [](ImageTransformSettings& t) { t.roi.width = std::nextafter(t.roi.width, 0.0f); }, true, false},
        {"FinalSize", [](ImageTransformSettings& t) { t.finalSize = {32, 24}; }, true, false},
        {"CanvasSize", [](ImageTransformSettings& t) { t.size = {65, 48}; }, true, false},
        {"Orientation", [](ImageTransformSettings& t) { t.orientation = 3; }, true, false},
        {"Mode", [](ImageTransformSettings& t) { t.mode = 1; t.customTransform = AffineTransform(); }, true, true},
        {"CustomTransformOutsideModeOne", [](ImageTransformSettings& t) { t.customTransform = AffineTransform(); }, false, true},
        {"CropAngle", [](ImageTransformSettings& t) { t.crop = {1e-6f, {}}; }, true, true},
    };
    for (const Case& c : cases) {
        // Each row starts from the baseline settings with freshly built images, so nothing dropped
        // or left pending by the row before can affect it.
        unit.setTransform(s);
        unit.clearCache();
        const auto w0 = unit.workingImage(), p0 = unit.preview(), t0 = unit.thumbnail();
        ImageTransformSettings changed = s;
        c.change(changed);
        unit.setTransform(changed);
        // The has... queries report without building. Calling workingImage() here would create a
        // new image and hide the drop.
        EXPECT_EQ(unit.hasWorkingImage(), !c.dropsWorking) << c.name;
        EXPECT_EQ(unit.hasThumbnail(), !c.dropsWorking) << c.name;
        // A dropped working image must take its pending rectangle with it. For the kept case this
        // isn't checked, because building w0 left the whole image pending.
        if (c.dropsWorking) {
            EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect()) << c.name;
        }
        // The preview is tested by pointer: a kept one comes back unchanged, a dropped one is
        // rebuilt at another address because p0 still holds the old one.
        EXPECT_EQ(unit.preview() != p0, c.dropsPreview) << c.name;
    }
}

TEST(ComputeUnit, PendingRectanglesCollectAndReset) {
    const ImageDataPtr image = ramp(200, 100);
    RgbUnit unit(image);
    unit.setTransform(wholeView({200, 100}));
    ASSERT_TRUE(unit.workingImage());
    // The first build marks the whole image as pending. Reading the rectangle also resets it, so
    // the second read is empty.
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect(0, 0, 200, 100));
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect());

    unit.updateWorkingImage(image, {10, 10, 5, 5});
    unit.updateWorkingImage(image, {100, 40, 10, 10});
    // Each update grows by one pixel per side and the results are united. The two areas span 9 to
    // 16 and 99 to 111 across, 9 to 16 and 39 to 51 down, which makes a 102x42 rectangle at 9,9.
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect(9, 9, 102, 42));

    // Refused without a trace: another size, or a rectangle outside the image.
    unit.updateWorkingImage(ramp(10, 10), {1, 1, 2, 2});
    // This rectangle would end at 210,110 on a 200x100 image. It is refused whole rather than
    // clipped to the part that fits.
    unit.updateWorkingImage(image, {190, 90, 20, 20});
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect());

    // Marking directly adds no margin, unlike updateWorkingImage: the union of 3..8 by 4..10 with
    // the first pixel is exactly 8x10.
    unit.markWorkingImageUpdatedInRect({3, 4, 5, 6});
    unit.markWorkingImageUpdatedInRect({0, 0, 1, 1});
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect(0, 0, 8, 10));
    // The preview keeps a pending rectangle of its own, separate from the working image's.
    unit.markPreviewUpdatedInRect({7, 7, 1, 1});
    EXPECT_EQ(unit.getPreviewUpdateRect(), Rect(7, 7, 1, 1));
}

TEST(ComputeUnit, UpdatesRenderOnlyTheChangedArea) {
    const ImageDataPtr image = ramp(200, 100);
    RgbUnit unit(image);
    ImageTransformSettings s = wholeView({200, 100});
    s.roi = {0, 0, 100, 100};  // the view shows the left half
    s.finalSize = {100, 100};
    unit.setTransform(s);
    const auto working = unit.workingImage();
    const auto preview = unit.preview();
    ASSERT_TRUE(unit.thumbnail());
    // Both reads discard the rectangles left by the first builds, so what is read later comes from
    // the updates alone.
    unit.getWorkingImageUpdateRect();
    unit.getPreviewUpdateRect();

    // The source buffer is changed in place, but the working image and preview are separate
    // buffers and show the change only after the update calls.
    image->fillRect({5, 5, 5}, {20, 30, 4, 4});
    unit.updateWorkingImage(image, {20, 30, 4, 4});
    unit.updatePreview(image, {20, 30, 4, 4});
    // The working pointer was taken before the update, so this also shows that the unit renders
    // into the existing image instead of replacing it. The pixel at 60,60 lies outside the changed
    // area and keeps its ramp value.
    EXPECT_EQ(working->at(21, 31), (RGB{5, 5, 5}));
    EXPECT_EQ(working->at(60, 60), image->at(60, 60));
    EXPECT_FALSE(unit.hasThumbnail());
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect(19, 29, 6, 6));
    // The preview is scaled, so its rectangle isn't compared number for number. Its centre must
    // show the filled value of 5, hence the test for more than 1.
    const Rect pr = unit.getPreviewUpdateRect();
    EXPECT_FALSE(pr.isEmpty());
    EXPECT_GT(preview->at(pr.x + pr.width / 2, pr.y + pr.height / 2).r, 1.0f);

    // Outside the view: nothing pending, the working image untouched, the thumbnail dropped.
    ASSERT_TRUE(unit.thumbnail());
    // Column 150 is right of the view, which ends at 100. The thumbnail covers the whole image, so
    // it goes stale even though the view doesn't change. It was rebuilt just above to make the
    // drop visible.
    image->fillRect({7, 7, 7}, {150, 10, 5, 5});
    unit.updateWorkingImage(image, {150, 10, 5, 5});
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect());
    EXPECT_FALSE(unit.hasThumbnail());
}

TEST(ComputeUnit, WorkingImageThroughCropAndCustomTransform) {
    const ImageDataPtr image = ramp(100, 80);
    RgbUnit unit(image);
    ImageTransformSettings s = wholeView({100, 80});
    s.crop = {0.0f, {10, 20, 50, 40}};
    s.roi = {0, 0, 50, 40};
    s.finalSize = {50, 40};
    unit.setTransform(s);
    const auto cropped = unit.workingImage();
    ASSERT_TRUE(cropped);
    // Canvas position 0,0 shows the crop's origin, and 49,39 shows 10+49, 20+39, which is 59,59.
    EXPECT_EQ(cropped->at(0, 0), image->at(10, 20));
    EXPECT_EQ(cropped->at(49, 39), image->at(59, 59));
    // The update rectangle goes through the crop too.
    unit.getWorkingImageUpdateRect();
    unit.updateWorkingImage(image, {30, 30, 2, 2});
    // The changed area at 30,30 lies at 20,10 inside the crop, and the one-pixel margin turns 2x2
    // into 4x4 at 19,9.
    EXPECT_EQ(unit.getWorkingImageUpdateRect(), Rect(19, 9, 4, 4));

    // The crop is cleared so that only the custom transform acts. The region and output size stay
    // at 50x40.
    s.crop = CropDescriptionNone;
    s.mode = 1;
    s.customTransform = AffineTransform(1, 0, 0, 1, -10, -5);  // moves the image up-left
    unit.setTransform(s);
    const auto moved = unit.workingImage();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->at(0, 0), image->at(10, 5));
    s.mode = 2;  // no view transform: created, left unrendered
    unit.setTransform(s);
    ASSERT_TRUE(unit.workingImage());
    EXPECT_EQ(unit.workingImage()->at(3, 3), RGB{});
}

TEST(ComputeUnit, TransformedImageCoversTheCanvas) {
    const ImageDataPtr image = ramp(1000, 500);
    RgbUnit unit(image);
    ImageTransformSettings s;
    // Settings that were never given a canvas size are refused with a message and leave no
    // transformed image.
    unit.setTransform(s);
    testing::internal::CaptureStderr();
    unit.createTransformedImage();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Can't create transformed image with these canvas and/or image sizes!"),
              std::string::npos);
    EXPECT_FALSE(unit.transformedImage());

    s.size = {1000, 500};
    unit.setTransform(s);
    unit.createTransformedImage();
    // A canvas of the image's own size needs no rendering, so the image itself is returned, not a
    // copy.
    EXPECT_EQ(unit.transformedImage(), image);

    // The image has to cover the square canvas: the larger of 400/1000 and 400/500 is 0.8, which
    // scales it to 800x400. The 400 surplus columns are split evenly, so canvas column 0 is scaled
    // column 200 and column 399 is 599.
    s.size = {400, 400};
    unit.setTransform(s);
    unit.createTransformedImage();
    const auto t = unit.transformedImage();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), Size(400, 400));
    const ImageDataPtr scaled = image->resize({800, 400}, Rect(), true);
    EXPECT_EQ(t->at(0, 0), scaled->at(200, 0));
    EXPECT_EQ(t->at(399, 399), scaled->at(599, 399));

    unit.updateFinalSize();  // no working image: nothing to do
    EXPECT_FALSE(unit.hasWorkingImage());
}

TEST(ComputeUnit, UnitWithoutImageAdoptsACopy) {
    ImageDataComputeUnit<ImageDataF, ImageDataF> unit(nullptr);
    EXPECT_FALSE(unit.workingImage());
    auto mask = std::make_shared<MaskImage>(Size{4, 4}, 0.5f);
    testing::internal::CaptureStderr();
    // With no image to update, the unit reports one line on stderr and takes a copy of the whole
    // mask. The pixel at 3,3 is outside the given rectangle but still has to arrive.
    unit.updateWorkingImage(mask, {0, 0, 1, 1});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(" Should not be here.\n"), std::string::npos) << err;
    ASSERT_TRUE(unit.image());
    EXPECT_NE(unit.image(), mask);
    EXPECT_EQ(unit.image()->at(3, 3), 0.5f);
}

TEST(MaskComputeUnit, FullMaskAndSharedCopies) {
    MaskComputeUnit unit(Size{10, 10});
    ASSERT_TRUE(unit.image());
    EXPECT_EQ(unit.image()->zeroPixelsCount(), 0);
    EXPECT_EQ(unit.image()->at(9, 9), 1.0f);
    unit.setTransform(wholeView({10, 10}));
    // The working image is built before copying, so its absence in the copy shows that a copy
    // shares the image and settings but not the cached results.
    ASSERT_TRUE(unit.workingImage());
    const MaskComputeUnit copy(unit);
    EXPECT_EQ(copy.image(), unit.image());
    EXPECT_FALSE(copy.hasWorkingImage());
    EXPECT_EQ(copy.imageTransformSettings(), unit.imageTransformSettings());
}

TEST(ImageComputeUnit, ProcessMaskFollowsTheCustomTransform) {
    ImageComputeUnit unit(imageOf(ramp(100, 100)));
    ImageTransformSettings s = wholeView({100, 100});
    s.crop = {0.2f, {10, 10, 50, 50}};
    unit.setTransform(s);  // crop only: never a process mask
    EXPECT_FALSE(unit.processMask());
    EXPECT_FALSE(unit.getWorkingProcessMask());

    s.crop = CropDescriptionNone;
    s.mode = 1;
    s.customTransform = AffineTransform();
    unit.setTransform(s);
    EXPECT_FALSE(unit.processMask());  // every canvas corner on the image border

    // Halving the image leaves it on 0..50 of the 100x100 canvas. The rest is uncovered, which is
    // what makes a process mask necessary.
    s.customTransform = AffineTransform(0.5f, 0, 0, 0.5f, 0, 0);
    unit.setTransform(s);
    ASSERT_TRUE(unit.processMask());
    const auto pm = unit.getWorkingProcessMask();
    ASSERT_TRUE(pm);
    EXPECT_EQ(unit.getWorkingProcessMask(), pm);
    EXPECT_EQ(pm->at(10, 10), 1.0f);  // covered by the shrunk image
    EXPECT_EQ(pm->at(80, 80), 0.0f);  // uncovered canvas
    ASSERT_TRUE(unit.getProcessMaskThumbnail());

    // Returning to the identity must remove the mask again, not leave the old one in place.
    s.customTransform = AffineTransform();
    unit.setTransform(s);
    EXPECT_FALSE(unit.processMask());

    const ImageComputeUnit copy(unit);
    EXPECT_EQ(copy.image(), unit.image());
    EXPECT_FALSE(copy.processMask());
    EXPECT_EQ(copy.getLoadState(), FULL_LOADED);
}

TEST(ImageComputeUnit, DistortionCorrectionType) {
    struct Case { bool mapper; bool detection; float amount; int type; int gets; };
    // A mapper gives type 1 and wins over detection, whose future is then never read, even at 0.5.
    // Without a mapper, detection gives type 2 only above 0.01: exactly 0.01 still counts as no
    // correction.
    const Case cases[] = {{false, false, 0, 0, 0}, {false, true, 0.01f, 0, 1}, {false, true, 0.011f, 2, 1},
                          {true, true, 0.5f, 1, 0}, {true, false, 0, 1, 0}};
    for (const Case& c : cases) {
        // Declared ahead of the metadata and the unit, so the counter is destroyed after the
        // future that refers to it.
        int gets = 0;
        auto md = std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr);
        // The test needs only a non-null mapper pointer. It borrows the address of the metadata,
        // and the empty deleter keeps this shared_ptr from freeing an object that md already owns.
        if (c.mapper) md->exif.lensCorrection.mapper = std::shared_ptr<LensMapper>(reinterpret_cast<LensMapper*>(md.get()), [](auto*) {});
        if (c.detection) md->exif.lensCorrection.autoDistortion = std::make_shared<FixedDistortion>(c.amount, gets);
        ImageComputeUnit unit(imageOf(ramp(4, 4), md));
        EXPECT_EQ(unit.distortionCorrectionType(), c.type) << c.amount;
        EXPECT_EQ(gets, c.gets);
    }
}

TEST(ImageComputeUnit, WorkingImageAndThumbnailOfAnImage) {
    const ImageDataPtr data = ramp(480, 240);
    ImageComputeUnit unit(imageOf(data));
    unit.setTransform(wholeView({480, 240}));
    const auto working = unit.workingImage();
    ASSERT_TRUE(working);
    EXPECT_EQ(working->at(100, 100), data->at(100, 100));
    // At its own size the working image is the picture's floats exactly, in a buffer of its own.
    EXPECT_NE(working->data(), data->data());
    EXPECT_EQ(std::memcmp(working->data(), data->data(), size_t(data->sizeInBytes())), 0);
    EXPECT_EQ(working->colorProfileType(), data->colorProfileType());
    const auto thumb = unit.thumbnail();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), Size(120, 60));
    EXPECT_EQ(thumb->colorProfileType(), ImageDataColorProfileType_AdobeRGB);
}

// Where the working image would be a whole copy of the image, the image itself is handed out
// for readers; any crop, transform or other size leaves them the working image.
TEST(ComputeUnit, WorkingImageSharedWithTheImageOnlyWhereItWouldBeAWholeCopy) {
    const ImageDataPtr data = ramp(60, 40);
    struct Case {
        const char* name;
        void (*change)(ImageTransformSettings&);
        bool shared;
    };
    // The custom transform row is an identity and still isn't shared: the mode decides, not the
    // numbers in the matrix. Mode 2 leaves the working image unrendered, so the source would be
    // the wrong thing to hand out.
    const Case cases[] = {
        {"whole view", [](ImageTransformSettings&) {}, true},
        {"crop", [](ImageTransformSettings& s) { s.crop = {0.0f, {5, 5, 30, 20}}; s.roi = {0, 0, 30, 20}; s.finalSize = {30, 20}; }, false},
        {"custom transform", [](ImageTransformSettings& s) { s.mode = 1; s.customTransform = AffineTransform(1, 0, 0, 1, 0, 0); }, false},
        {"no view transform", [](ImageTransformSettings& s) { s.mode = 2; }, false},
        {"smaller", [](ImageTransformSettings& s) { s.finalSize = {30, 20}; }, false},
        {"part of the image", [](ImageTransformSettings& s) { s.roi = {10, 10, 30, 20}; s.finalSize = {30, 20}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTransformSettings s = wholeView(data->size());
        c.change(s);
        ImageDataComputeUnit<const ImageData, ImageData> buffers(data);
        buffers.setTransform(s);
        ImageComputeUnit image(imageOf(data));
        image.setTransform(s);
        // The plain buffer unit and the picture unit must make the same choice. Comparing raw
        // pointers proves that the caller's own buffer is returned, not an equal copy.
        for (const auto& shared : {buffers.workingImageSharedWithImage(), image.workingImageSharedWithImage()}) {
            EXPECT_EQ(shared.get(), c.shared ? data.get() : nullptr);
        }
        // Sharing is only right if readers can't tell the difference, so the working image must
        // match the source byte for byte.
        if (c.shared) {
            const auto working = buffers.workingImage();
            ASSERT_TRUE(working);
            EXPECT_EQ(std::memcmp(working->data(), data->data(), size_t(data->sizeInBytes())), 0);
        }
    }
    // A buffer unit never given a view copies its buffer whole, and so shares it.
    ImageDataComputeUnit<const ImageData, ImageData> unset(data);
    EXPECT_EQ(unset.workingImageSharedWithImage().get(), data.get());
    const ImageDataComputeUnit<const ImageData, ImageData> empty(nullptr);
    EXPECT_FALSE(empty.workingImageSharedWithImage());
}
