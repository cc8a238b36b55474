/*
 * Checks how crops, masks, presets and whole layer stacks move between a processor, the library
 * underneath it and the pasteboard. Edits go mostly through the processor; the tests then compare
 * the wrapper objects, the library's own state and the history's step names. Library objects are
 * read and set in blocks on the processing queue, and these calls wait for the block to finish.
 * Pending edits reach the history when the run loop is pumped, so a pump between two edits keeps
 * their steps apart.
 */
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/io/imageio/ImageReaderMac.h>

#include "Platform/AppKit/Pasteboard.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/tests/ImageProcessing/Tarsel18Fixture.h"

using namespace vxtest;

namespace {

class ProcessorPresetsTest : public Tarsel18Fixture {
protected:
    void SetUp() override {
        Tarsel18Fixture::SetUp();
        processor_->setHistoryManager(manager_);
        // No object is named, so notifications of processors that a test makes for itself are
        // counted too.
        observation_ = ns::NotificationCenter::defaultCenter().addObserver({}, nullptr, [this](const ns::Notification& n) {
            names_.push_back(n.name);
        });
    }
    void TearDown() override {
        ns::Pasteboard::pasteboardWithName(manager_->identificator())->clearContents();
        Tarsel18Fixture::TearDown();
    }
    // Pumps first, so that pending edits are in the list. Level 0 is left out: entry i belongs to
    // level i + 1, and a level without a name gives an empty string so that this holds.
    std::vector<std::string> steps() {
        pump();
        std::vector<std::string> out;
        for (uint64_t level = 1; level < manager_->levelsOfHistory(); ++level)
            out.push_back(manager_->unlocalizedActionNameOfLevel(level).value_or(""));
        return out;
    }
    size_t count(const std::string& name) const { return size_t(std::count(names_.begin(), names_.end(), name)); }
    vexa::CropDescription libraryCrop(const std::shared_ptr<VXVexaProcessor>& p) {
        vexa::CropDescription crop;
        p->performOnImageProcessingQueue([&] { crop = p->cppProcessor()->getCropDescription(); }, true);
        return crop;
    }
    std::shared_ptr<ns::Pasteboard> board() { return ns::Pasteboard::pasteboardWithName(manager_->identificator()); }
    // Builds the pasteboard form of a mask: two 32-bit integers for width and height, then the
    // values as floats. A 2 by 1 mask takes 8 + 2 * 4 = 16 bytes. The number of values is not
    // checked against w * h, which lets tests build short or impossible blocks.
    static std::vector<uint8_t> block(int32_t w, int32_t h, const std::vector<float>& values) {
        std::vector<uint8_t> b(8 + values.size() * 4);
        std::memcpy(b.data(), &w, 4);
        std::memcpy(b.data() + 4, &h, 4);
        if (!values.empty()) std::memcpy(b.data() + 8, values.data(), values.size() * 4);
        return b;
    }
    // Settles first, so that a paste still under way has reached the library layer before its mask
    // is read.
    vexa::MaskImagePtr libraryMask(const std::shared_ptr<VXIPLayer>& layer) {
        settle(processor_);
        vexa::MaskImagePtr mask;
        processor_->performOnImageProcessingQueue([&] { mask = layer->cppLayer()->mask(); }, true);
        return mask;
    }

    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::vector<std::string> names_;
    ns::Observation observation_;
};

}  // namespace

TEST_F(ProcessorPresetsTest, CropReachesTheLibraryInImageCoordinatesOnce) {
    auto p = make<VXTarsel18Processor>(400, 300);
    p->setHistoryManager(manager_);
    auto layer = p->createLayer();
    pump();
    const auto stepsBefore = steps().size();
    auto crop = std::make_shared<VXTCropDescription>(ns::Rect(10, 20, 100, 50), 0.25, ns::Size{400, 300});
    p->setCropDescription(crop);
    pump();
    // Equal values in a new object: the comparison is by content, so no further step or
    // notification follows, and the layer keeps the first object.
    p->setCropDescription(std::make_shared<VXTCropDescription>(*crop));
    pump();
    auto s = steps();
    ASSERT_EQ(s.size(), stepsBefore + 1) << "the same crop twice is one step";
    EXPECT_EQ(s.back(), "Crop: Apply");
    EXPECT_EQ(count(kVXImageProcessorCropDescriptionWillChange), 1u);
    EXPECT_EQ(count(kVXImageProcessorCropDescriptionDidChange), 1u);
    EXPECT_EQ(layer->cropDescription(), crop);
    const auto library = libraryCrop(p);
    // The library measures y from the bottom edge: 300 - 20 - 50 = 230. The x position and the
    // size are unchanged.
    EXPECT_EQ(library.rect, vexa::Rect(10, 230, 100, 50));
    EXPECT_FLOAT_EQ(library.angle, 0.25f);

    p->setCropDescription(std::make_shared<VXTCropDescription>(ns::Rect(0, 0, 400, 300), 0.0, ns::Size{400, 300}));
    pump();
    EXPECT_TRUE(p->cropDescription()) << "an identity crop is kept";
    EXPECT_TRUE(libraryCrop(p) == vexa::CropDescriptionNone) << "but the library crops nothing";
    p->setCropDescription(nullptr);
    pump();
    EXPECT_EQ(count(kVXImageProcessorWillRestoreFromCropState), 1u);
    EXPECT_FALSE(layer->cropDescription());
    EXPECT_TRUE(libraryCrop(p) == vexa::CropDescriptionNone);
    settle(p);
}

TEST_F(ProcessorPresetsTest, MaskTravelsThroughTheDocumentPasteboard) {
    auto source = processor_->createLayer();
    // Puts the mask straight on the library layer, which is where copyMaskFromLayer has to find
    // it.
    processor_->performOnImageProcessingQueue(
        [&] {
            const float values[] = {0.0f, 1.0f};
            source->cppLayer()->setMask(std::make_shared<vexa::MaskImage>(values, vexa::Size(2, 1)));
        },
        true);
    EXPECT_FALSE(processor_->canReadMaskFromPasteboard());
    processor_->copyMaskFromLayer(source);
    ASSERT_TRUE(processor_->canReadMaskFromPasteboard());
    EXPECT_EQ(*board()->dataForType(VXPasteboardTypeImageAlphaData), block(2, 1, {0.0f, 1.0f}));

    // A layer without a mask leaves the pasteboard as it was.
    auto plain = processor_->createLayer();
    processor_->copyMaskFromLayer(plain);
    EXPECT_EQ(board()->dataForType(VXPasteboardTypeImageAlphaData)->size(), 16u);

    // Closes the step that created the plain layer, so the last step name belongs to the paste.
    pump();
    processor_->pasteMaskToLayer(plain);
    EXPECT_EQ(steps().back(), plain->name() + ": Mask Pasted");
    const auto pasted = libraryMask(plain);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->size(), vexa::Size(2, 1));
    EXPECT_EQ(pasted->at(1, 0), 1.0f);
}

TEST_F(ProcessorPresetsTest, PastedMaskKeepsItsSizeAndBadBlocksAreIgnored) {
    auto p = make<VXTarsel18Processor>(200, 200);
    p->setHistoryManager(manager_);
    // libraryMask settles and reads through processor_, so this must point at the processor that
    // owns the target layer.
    processor_ = p;
    auto target = p->createLayer();

    // 9990 of 10000 values: the missing ones are the last ten of the last row, so at(99, 99) falls
    // outside the block while at(0, 0) is covered.
    std::vector<float> values(100 * 100 - 10, 0.5f);  // short by ten values
    board()->clearContents();
    board()->setData(block(100, 100, values), VXPasteboardTypeImageAlphaData);
    p->pasteMaskToLayer(target);
    auto mask = libraryMask(target);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->size(), vexa::Size(100, 100)) << "not scaled to the picture";
    EXPECT_EQ(mask->at(0, 0), 0.5f);
    EXPECT_EQ(mask->at(99, 99), 0.0f) << "what the block lacks stays unpainted";

    // Sizes no mask has are refused before anything is allocated.
    const std::vector<std::vector<uint8_t>> bad = {block(0, 10, {}), block(10, -1, {}), block(1 << 20, 1 << 20, {1.0f}),
                                                   std::vector<uint8_t>{1, 2, 3}};
    // In turn: a width of 0, a negative height, 2^20 by 2^20 = 2^40 values with one supplied, and
    // 3 bytes where the header alone needs 8. The 100 by 100 mask from the good paste must survive
    // each of them.
    for (const auto& b : bad) {
        board()->clearContents();
        board()->setData(b, VXPasteboardTypeImageAlphaData);
        testing::internal::CaptureStderr();
        p->pasteMaskToLayer(target);
        testing::internal::GetCapturedStderr();
        auto after = libraryMask(target);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->size(), vexa::Size(100, 100));
    }
}

TEST_F(ProcessorPresetsTest, PresetGoesToTheActiveLayerAndAsANewLayer) {
    auto active = processor_->createLayer();
    processor_->setActiveLayer(active);
    auto child = VXIPLayer::initWithDefaultSettings();
    // The preset's layers become sublayers of the active layer, which also takes the uuid.
    // applyLayers further down adds a new layer at the end of the stack instead and puts the given
    // ones inside it.
    processor_->applyPresetWithLayers({child}, std::string("preset-1"), nullptr);
    EXPECT_EQ(active->subLayers(), VXVexaProcessor::Layers{child});
    EXPECT_EQ(active->presetUUID(), std::optional<std::string>("preset-1"));
    EXPECT_EQ(count(VXLayerPresetDidSet), 1u);

    const auto before = processor_->layers().size();
    auto other = VXIPLayer::initWithDefaultSettings();
    processor_->applyLayers({other});
    ASSERT_EQ(processor_->layers().size(), before + 1);
    EXPECT_EQ(processor_->layers().back()->subLayers(), VXVexaProcessor::Layers{other});
}

TEST_F(ProcessorPresetsTest, SyncRefusesStacksOfAnotherLengthAndKeepsTheSource) {
    for (int i = 0; i < 2; ++i) processor_->createLayer();
    settle(processor_);
    std::shared_ptr<VXVexaProcessor> copy;
    processor_->obtainSyncronizedCopy([&](auto c) { copy = c; });
    ASSERT_TRUE(waitFor([&] { return copy != nullptr; }));
    ASSERT_EQ(copy->syncProcessor(), processor_);

    auto longer = make<VXTarsel18Processor>();
    // One layer more than the two added to the source, so the stacks differ in length. A refused
    // sync, whether for length or for null, must leave syncProcessor at the earlier source.
    for (int i = 0; i < 3; ++i) longer->createLayer();
    ASSERT_EQ(copy->layers().size(), 3u);
    EXPECT_FALSE(copy->syncWithProcessor(longer));
    EXPECT_FALSE(copy->syncWithProcessor(nullptr));
    EXPECT_EQ(copy->syncProcessor(), processor_);
    settle(copy);
    settle(longer);
}

TEST_F(ProcessorPresetsTest, ReuseEmptiesAndLoadsOneImage) {
    for (int i = 0; i < 2; ++i) processor_->createLayer();
    processor_->clearAndPrepareForReuse();
    settle(processor_);
    EXPECT_TRUE(processor_->layers().empty());
    EXPECT_FALSE(processor_->initialLayer());
    EXPECT_EQ(processor_->canvasSize(), ns::Size());

    const auto file = folders_.root() / "one.tif";
    ASSERT_TRUE(vexa::ImageReaderMac::writeToFile(
        std::make_shared<vexa::ImageData>(vexa::Size{80, 60}, vexa::PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                          vexa::ImageDataColorProfileType_sRGB),
        file.string()));
    // Atomic, because the answers are given on the processing queue while the test thread reads
    // the count.
    std::atomic<int> answers{0};
    // The second pointer starts as an image, so that a null answer for the missing file can be
    // told from no answer.
    std::shared_ptr<VXImageProtocol> fitted, missing = VXIPImage::initWithImageData(picture(2, 2));
    processor_->loadImageAtURL(ns::URL::fileURLWithPath(file.string()), {40, 40}, [&](auto image) {
        EXPECT_TRUE(processor_->imageProcessingQueue()->isCurrent()) << "answered on the processing queue";
        fitted = image;
        ++answers;
    });
    processor_->loadImageAtURL(ns::URL::fileURLWithPath((folders_.root() / "none.tif").string()), {40, 40}, [&](auto image) {
        missing = image;
        ++answers;
    });
    settle(processor_);
    ASSERT_EQ(answers.load(), 2);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->size(), (ns::Size{40, 30}));
    EXPECT_FALSE(missing);
    // The failed second load has not taken away the layer that the first one installed, and the
    // library's bottom layer is the one that this layer wraps.
    ASSERT_TRUE(processor_->initialLayer());
    std::shared_ptr<vexa::BaseLayer> bottom;
    processor_->performOnImageProcessingQueue([&] { bottom = processor_->cppProcessor()->layerAtIndex(0); }, true);
    EXPECT_EQ(bottom, processor_->initialLayer()->cppLayer());
}

TEST_F(ProcessorPresetsTest, RecordedStrokesAreStoredAsMasksOnce) {
    auto plain = processor_->createLayer();
    auto painted = processor_->createLayer();
    EXPECT_FALSE(processor_->migrateBrushStackToLayerMask()) << "nothing recorded";
    // Filling the mask leaves a record on the brush stack, which the migration turns into a stored
    // mask with a name. The plain layer has no such record and gets no name, and a second
    // migration finds nothing to do.
    painted->mask()->fillMask();
    settle(processor_);
    ASSERT_FALSE(painted->mask()->brushStack().empty());
    EXPECT_TRUE(processor_->migrateBrushStackToLayerMask());
    EXPECT_TRUE(painted->mask()->historyMaskName());
    EXPECT_FALSE(plain->mask()->historyMaskName());
    EXPECT_FALSE(processor_->migrateBrushStackToLayerMask()) << "nothing left to store";
}
