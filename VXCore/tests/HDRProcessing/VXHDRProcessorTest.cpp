/*
 * Drives an HDR processor through opening brackets, merging, reopening from a history, exporting
 * and copying, with small generated pictures or a folder of sample frames. The fixture joins the
 * processor to a fresh history inside temporary user folders and counts the notifications about a
 * changed middle bracket. A test either prepares cached blobs for loading to read, or leaves them
 * out or damages them so that it must merge. Answers arrive through the main run loop and the
 * middle bracket's cache has its own wait, so checks come after one or the other. Picture sizes
 * differ on purpose: the size tells which source the pixels came from.
 */
#include <algorithm>
#include <cstring>
#include <future>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/Compressor/ImageCompressorProxy.h>
#include <vexa/layers/ImageLayer.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/tests/ImageProcessing/ProcessorFixture.h"

namespace fs = std::filesystem;

namespace {

class HDRProcessorTest : public ::testing::Test {
protected:
    // The observer names no sender, so a post from another processor, such as a copy, is counted
    // too.
    void SetUp() override {
        processor_->setHistoryManager(history_);
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageProcessorMiddleBracketDataUpdated, nullptr, [this](const ns::Notification&) { ++middleUpdates_; });
    }
    // Runs before the fixture's members are destroyed, so work still under way finds the processor
    // and the counter in place.
    void TearDown() override { vxtest::drain(*processor_); }
    std::string writePicture(const std::string& name, int w, int h) {
        return vxtest::writePictureFile(folders_.root(), name, w, h);
    }
    // An ASSERT leaves only this function, so a failed write is recorded but the calling test goes
    // on. The folder is created first because the cache may be written before anything else has
    // made its directory.
    static void writeBlob(const vexa::ImageData& data, const fs::path& path) {
        vexa::ImageCompressorProxy::TArray blob;
        ASSERT_TRUE(vexa::ImageCompressorProxy::compress(data, blob));
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(ns::FileManager::defaultManager().writeData(ns::Data(blob.begin(), blob.end()), path.string(), true));
    }
    // A history whose last step names the merged image as the initial layer's texture.
    fs::path historyWithMergedTexture(int w, int h) {
        // The blob lies in the history's resources folder, and the state refers to it by file name
        // alone.
        const fs::path merged = fs::path(history_->resourcesPath()) / "merged.vexacompressedimagedata";
        writeBlob(*vxtest::picture(w, h), merged);
        // One id ties the two halves together: it names the state file on disk and is the "uuid"
        // of the step applied below. The state is written before its step is applied.
        const std::string uuid = VXStringAdditions::stringWithUUID();
        EXPECT_TRUE(ns::PropertyListSerialization::writePropertyList(
            ns::Dictionary{{"InitialLayerDictionary", ns::Dictionary{{"HistoryTextureName", merged.filename().string()}}}},
            history_->historyPath() + "/" + uuid + ".state", true));
        history_->applyHistoryWithNewHistoryDictsArray({ns::Dictionary{{"uuid", uuid}, {"actionName", "Open"}}});
        return merged;
    }
    fs::path middleCache() const { return *processor_->cachedMiddleBracketPath(); }
    // The four St. Louis frames in name order; none when the samples are not here.
    static std::vector<std::string> stLouisBrackets() {
        const fs::path root = vxtest::testDataRoot() / "brackets-stlouis-arch";
        std::vector<std::string> paths;
        // Iterating over a folder that does not exist would throw, so missing samples give an
        // empty list, which the tests turn into a skip.
        if (!fs::exists(root)) return paths;
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().extension() == ".jpeg") paths.push_back(e.path().string());
        // Directory iteration has no defined order, and the position in the list decides which
        // frame is the middle one.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // Gives true only when the answer carries a preview; an answer without one ends the wait and
    // gives false. The main loop runs meanwhile, so notifications delivered during loading are
    // already counted on return.
    bool load(const std::vector<std::string>& paths) {
        std::vector<ns::URL> urls;
        for (const auto& p : paths) urls.push_back(ns::URL::fileURLWithPath(p));
        vxtest::Answer a;
        processor_->loadImageFromURLs(urls, a.handler());
        // Merging full-size brackets takes minutes under the thread sanitizer; the limit only
        // keeps a hang from holding the run.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return a.calls > 0; }, std::chrono::minutes(30)));
        return a.preview != nullptr;
    }

    // Members are built in this order and destroyed in reverse: the folders must be in place
    // before the history is created and must outlast it, and the observation goes first, while the
    // counter its callback writes to still exists.
    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<VXHistoryManager> history_ = VXHistoryManager::create();
    std::shared_ptr<VXHDRProcessor> processor_ = VXHDRProcessor::init();
    int middleUpdates_ = 0;
    ns::Observation observation_;
};

}  // namespace

// The setter goes by the pointer, not the pixels: the same pointer again is no change, while a new
// picture posts and is cached.
TEST_F(HDRProcessorTest, TheSameMiddleBracketTwicePostsAndCachesOnce) {
    auto middle = vxtest::picture(20, 10);
    processor_->setMiddleBracketDataPtr(middle);
    // The post is counted once the main loop has run. The same call after the second set gives an
    // unwanted post the chance to show up.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(middleUpdates_, 1);
    processor_->waitForMiddleBracketCache();
    ASSERT_TRUE(fs::exists(middleCache()));
    EXPECT_EQ(middleCache().filename(), "cachedMiddleBracketData.vexacompressedimagedata");

    // With the file removed, a second write would be visible as the file coming back; leaving it
    // in place would prove nothing.
    fs::remove(middleCache());
    processor_->setMiddleBracketDataPtr(middle);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(middleUpdates_, 1);
    processor_->waitForMiddleBracketCache();
    EXPECT_FALSE(fs::exists(middleCache())) << "the same pointer writes nothing";
    EXPECT_EQ(processor_->middleBracketDataPtr(), middle);

    // The cache holds the image blob of the middle bracket.
    processor_->setMiddleBracketDataPtr(vxtest::picture(30, 12));
    // A different pointer counts as a change, so the counter goes from 1 to 2 and the cache is
    // written again, now decoding to 30 by 12 instead of 20 by 10.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(middleUpdates_, 2);
    processor_->waitForMiddleBracketCache();
    const auto bytes = ns::FileManager::defaultManager().contentsAtPath(middleCache().string());
    ASSERT_TRUE(bytes);
    std::shared_ptr<vexa::ImageData> back;
    ASSERT_TRUE(vexa::ImageCompressorProxy::uncompress(vexa::ImageCompressorProxy::TArray(bytes->begin(), bytes->end()), back));
    EXPECT_EQ(back->width(), 30);
    EXPECT_EQ(back->height(), 12);
}

// The history offers a 64 by 48 merged image and the middle file is 20 by 10, so each size below
// shows its origin: the canvas comes from the history, the middle bracket from its file.
TEST_F(HDRProcessorTest, ReopenWithoutAMiddleCacheOpensAtOnceAndReadsTheMiddleFileLater) {
    historyWithMergedTexture(64, 48);
    // Only the middle file exists: a merge of these brackets could not succeed.
    const std::vector<std::string> brackets{(folders_.root() / "b0.tif").string(), writePicture("b1.tif", 20, 10),
                                            (folders_.root() / "b2.tif").string()};
    // Succeeds with two of the three files absent, since the merged image is taken from the
    // history. The middle of three is index 1, the one file written above.
    ASSERT_TRUE(load(brackets));
    ASSERT_TRUE(processor_->initialLayer());
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{64, 48}));
    EXPECT_EQ(processor_->initialLayer()->historyTextureName(), "merged.vexacompressedimagedata");
    // The layer's pixels come from the merged blob, yet its source URL names the middle bracket.
    EXPECT_EQ(processor_->initialLayer()->sourceTextureURL()->path(), brackets[1]);
    EXPECT_EQ(processor_->paths(), brackets);
    ASSERT_TRUE(processor_->hdrSettings()) << "defaults made on reopen";

    // Loading may answer before the middle file has been read, so the pointer is looked at only
    // after the notification has come.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return middleUpdates_ > 0; }));
    const auto middle = processor_->middleBracketDataPtr();
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->width(), 20);
    EXPECT_EQ(middle->height(), 10);
    // Reading the file also fills the cache that was missing, which a later reopening can then
    // use.
    processor_->waitForMiddleBracketCache();
    EXPECT_TRUE(fs::exists(middleCache()));
}

// Neither bracket file is ever written, so a result can come only from the two blobs prepared
// here.
TEST_F(HDRProcessorTest, ReopenWithBothCachesReadsNoBracketFile) {
    historyWithMergedTexture(64, 48);
    // Must be in place before loading, which looks for the cache; 24 by 16 differs from the merged
    // image's 64 by 48.
    writeBlob(*vxtest::picture(24, 16), middleCache());
    const std::vector<std::string> brackets{(folders_.root() / "b0.tif").string(), (folders_.root() / "b1.tif").string()};
    ASSERT_TRUE(load(brackets));
    const auto middle = processor_->middleBracketDataPtr();
    ASSERT_TRUE(middle) << "set during loading, from the cache";
    EXPECT_EQ(middle->width(), 24);
    // No extra wait is needed here, unlike in the test without a cache: the one post has already
    // arrived when load returns.
    EXPECT_EQ(middleUpdates_, 1);
    // The compare image is the middle bracket under the active layer's view, made once for a
    // bracket and view, and made anew for another bracket.
    const auto compare = processor_->originalCroppedImageForCompare();
    ASSERT_TRUE(compare);
    EXPECT_EQ(compare->imageWidth(), 24u);
    // Compares pointers: a second request with nothing changed gives the same image object, not an
    // equal new one.
    EXPECT_EQ(processor_->originalCroppedImageForCompare(), compare);
    // The main loop is not run before the next request, so the new compare image must follow from
    // the changed bracket itself and not from its notification.
    processor_->setMiddleBracketDataPtr(vxtest::picture(30, 20));
    const auto next = processor_->originalCroppedImageForCompare();
    ASSERT_TRUE(next);
    EXPECT_NE(next, compare);
    EXPECT_EQ(next->imageWidth(), 30u);
}

// The history still names a merged image and the file still exists, but its content cannot be
// decoded. Loading must then treat it as absent instead of failing.
TEST_F(HDRProcessorTest, AnUnreadableCachedImageFallsBackToMerging) {
    const fs::path merged = historyWithMergedTexture(64, 48);
    // Cutting the blob to 20 bytes keeps the name valid while spoiling the data, which a deleted
    // file would not test.
    fs::resize_file(merged, 20);
    const std::string single = writePicture("single.tif", 40, 30);
    // Keeps messages about the damaged blob out of the test output; the captured text is dropped.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load({single})) << "one bracket still goes through the merge";
    testing::internal::GetCapturedStderr();
    // 40 by 30 is the size of the bracket file; 64 by 48 would mean the cached image had been used
    // after all.
    EXPECT_EQ(processor_->canvasSize(), (ns::Size{40, 30}));
    EXPECT_EQ(processor_->paths(), std::vector<std::string>{single});
    EXPECT_TRUE(processor_->middleBracketDataPtr());
    processor_->waitForMiddleBracketCache();
    EXPECT_TRUE(fs::exists(middleCache()));
    ASSERT_TRUE(processor_->hdrSettings());
    EXPECT_TRUE(processor_->hdrSettings()->singleImageToneMapping());
    // The first layer sits over the picture, which is not in the list itself.
    ASSERT_FALSE(processor_->layers().empty());
    // Layer zero of the list is an ordinary layer on top of the picture, and the processor refuses
    // to duplicate it.
    EXPECT_NE(processor_->layers().front(), processor_->initialLayer());
    EXPECT_FALSE(processor_->canDuplicateLayer(processor_->layers().front()));
}

TEST_F(HDRProcessorTest, AHistoryWithoutPictureCopiesWritesNoPictureAndTheExportStillRenders) {
    // Has to be set before loading, because the merge is what would otherwise put a copy of the
    // picture into the history.
    history_->setKeepsPictureCopies(false);
    const std::string single = writePicture("single.tif", 40, 30);
    ASSERT_TRUE(load({single}));
    ASSERT_TRUE(processor_->middleBracketDataPtr());
    // The middle bracket is still set, so its cache step must be finished before the folder is
    // searched; otherwise a late file could be missed.
    processor_->waitForMiddleBracketCache();
    ASSERT_TRUE(processor_->initialLayer());
    // With no copy written there is no file to name, so the name stays empty, and a direct request
    // for a copy is refused as well.
    EXPECT_TRUE(processor_->initialLayer()->historyTextureName().empty());
    EXPECT_FALSE(history_->updateCacheTextureWithPath(single));
    std::shared_ptr<VXImageProtocol> exported;
    // Kept apart from the image so that an answer with a null image ends the wait at once and
    // fails the check below, instead of running into the time limit.
    bool called = false;
    processor_->processFullSizeImageForExport(1, processor_->imageSize(), 8, [&](std::shared_ptr<VXImageProtocol> image) {
        exported = std::move(image);
        called = true;
    });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return called; }, std::chrono::minutes(10)));
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->size(), (ns::Size{40, 30}));
    // Whatever was written meanwhile is written now; the states may stay, no picture does.
    ns::FileManager::defaultManager().waitForBackgroundWrites(history_->resourcesPath());
    std::vector<std::string> pictures;
    // Anything but a state file counts as a picture, at any depth, so a file under an unexpected
    // name or extension is caught too.
    for (const auto& e : fs::recursive_directory_iterator(history_->historyPath()))
        if (e.is_regular_file() && e.path().extension() != ".state") pictures.push_back(e.path().filename().string());
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(pictures.empty()) << pictures.front();
}

// Values need at least two brackets, all of them readable. Once worked out they belong to the list
// and are not read from the files again.
TEST_F(HDRProcessorTest, ExposureValuesNeedTwoBracketsAndAreSortedOnce) {
    processor_->setPaths({writePicture("one.tif", 40, 30)});
    EXPECT_FALSE(processor_->hdrEVValues());
    // Two paths meet the count, but one cannot be read, and the answer is then empty as a whole
    // rather than a shorter list.
    processor_->setPaths({writePicture("dark.tif", 40, 30), (folders_.root() / "missing.tif").string()});
    EXPECT_FALSE(processor_->hdrEVValues()) << "a missing file";
    const std::vector<std::string> two{writePicture("a.tif", 40, 30), writePicture("b.tif", 40, 30)};
    // Setting a new list starts afresh: the empty answers for the earlier lists do not carry over.
    processor_->setPaths(two);
    const auto values = processor_->hdrEVValues();
    ASSERT_TRUE(values);
    // Stored: with the files gone the values stay (a new sort would answer nothing).
    for (const auto& p : two) fs::remove(p);
    EXPECT_EQ(processor_->hdrEVValues(), values);
}

TEST_F(HDRProcessorTest, FilesInUseAddTheBracketsAndTheMiddleCacheOnce) {
    // None of these files exists; the names are taken from the paths alone. Both b0.tif paths
    // shorten to one name, so three paths give two entries, and the cache name is added although
    // no cache was written.
    processor_->setPaths({"/x/b0.tif", "/y/b0.tif", "/x/b1.tif"});
    const auto names = processor_->allTexturesFromStateUUID(VXStringAdditions::stringWithUUID());
    EXPECT_EQ(names, (std::vector<std::string>{"b0.tif", "b1.tif", "cachedMiddleBracketData.vexacompressedimagedata"}));
}

TEST_F(HDRProcessorTest, WorkspaceAndLayerRules) {
    // The answer does not depend on the index, not even where no such layer exists.
    for (std::size_t i : {0u, 1u, 7u}) EXPECT_EQ(processor_->workspaceIdentifierForLayerIdx(i), "default");
    EXPECT_FALSE(processor_->useInitialLayerAsFirst());
    auto active = VXIPLayer::initWithDefaultSettings();
    auto sub = VXIPLayer::initWithDefaultSettings();
    active->addLayer(sub);
    processor_->setActiveLayerValue(active);
    // A filter of the active layer is not edited by the processor's own choice (so the filter
    // menu's Duplicate is off for it), but a mask chooser naming it makes it the edited layer.
    EXPECT_FALSE(processor_->canEditLayer(sub));
    EXPECT_TRUE(processor_->canEditLayer(active));
    // Without the second argument the processor's own rule applies: the filter is refused and the
    // edited layer stays empty.
    processor_->setEditedLayer(sub);
    EXPECT_FALSE(processor_->editedLayer());
    // Passing true marks a mask chooser's choice, which goes by canEditChosenLayer's wider rule
    // and so accepts the same filter.
    processor_->setEditedLayer(sub, true);
    EXPECT_EQ(processor_->editedLayer(), sub);
    // The chooser's choice still keeps off the layers no processor edits.
    auto develop = VXIPLayer::initWithDefaultSettings();
    // The identifier is what shuts this layer out; apart from it the layer is made just like sub,
    // which was accepted.
    develop->setIdentifier("DevelopAdjustmentLayer");
    active->insertLayer(develop, 0);
    EXPECT_FALSE(processor_->canEditChosenLayer(develop));
    processor_->setEditedLayer(develop, true);
    // A refused choice leaves the earlier edited layer in place; it does not clear it.
    EXPECT_EQ(processor_->editedLayer(), sub);
}

TEST_F(HDRProcessorTest, ABracketLayerForAGoneProcessorInsertsNothing) {
    const std::string path = writePicture("bracket.tif", 40, 30);
    bool called = false;
    {
        // The end of the block drops the test's only reference right after the request. Pending
        // work must neither keep the processor alive nor report to the caller.
        auto gone = VXHDRProcessor::init();
        gone->createBracketImageLayerAtIndex(0, "Bracket", ns::URL::fileURLWithPath(path), [&](auto) { called = true; });
    }
    // Give any queued work its chance: the deadline is generous and nothing is expected.
    ns::RunLoop::main().runUntil([&] { return called; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(called);

    std::shared_ptr<VXIPLayer> made;
    // The same request on a living processor succeeds, which shows that the silence above came
    // from the missing processor and not from the file. Index 0 puts the new layer at the front.
    processor_->createBracketImageLayerAtIndex(0, "Bracket", ns::URL::fileURLWithPath(path), [&](auto l) { made = l; called = true; });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return called; }));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Bracket");
    EXPECT_EQ(processor_->layers().front(), made);
}

TEST_F(HDRProcessorTest, SampleBracketsOpenEndToEnd) {
    const std::vector<std::string> paths = stLouisBrackets();
    if (paths.empty()) GTEST_SKIP() << "sample brackets not present";
    ASSERT_EQ(paths.size(), 4u);
    ASSERT_TRUE(load(paths));
    EXPECT_GT(processor_->canvasSize().width, 0);
    EXPECT_TRUE(processor_->middleBracketDataPtr());
    processor_->waitForMiddleBracketCache();
    EXPECT_TRUE(fs::exists(middleCache()));
    const auto evs = processor_->hdrEVValues();
    ASSERT_TRUE(evs);
    EXPECT_EQ(evs->size(), 4u);
    // Ascending order is checked for the values, one for each of the four frames.
    EXPECT_TRUE(std::is_sorted(evs->begin(), evs->end()));
}

// The export's full-size render goes ahead while files are still being written in the
// background (the history's copy of a merged picture takes a second or more to code), and the
// history's copy, once written, reads back as the merged picture's very floats.
TEST_F(HDRProcessorTest, TheExportGoesAheadOfTheHistorysPictureWhichReadsBackWhole) {
    const std::vector<std::string> paths = stLouisBrackets();
    if (paths.empty()) GTEST_SKIP() << "sample brackets not present";
    ASSERT_TRUE(load(paths));
    auto& files = ns::FileManager::defaultManager();
    // Holds a background write open for as long as the test wants. An export that waited for all
    // background writes could not finish before the release and would run into the time limit.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    files.writeDataInBackground(
        [released]() -> std::optional<ns::Data> {
            // The closure has its own copy of the shared future, so the wait does not depend on a
            // local variable of the test.
            released.wait();
            return ns::Data(4, 1);
        },
        (folders_.root() / "held back.bin").string());
    const ns::Size size = processor_->imageSize();
    std::shared_ptr<VXImageProtocol> exported;
    bool called = false;
    processor_->processFullSizeImageForExport(1, size, 8, [&](std::shared_ptr<VXImageProtocol> image) {
        exported = std::move(image);
        called = true;
    });
    // The outcome is stored and checked only after the release, so the held write is let go
    // whether or not the export arrived.
    const bool rendered = ns::RunLoop::main().runUntil([&] { return called; }, std::chrono::minutes(10));
    release.set_value();
    ASSERT_TRUE(rendered);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->size(), size);

    const auto layer = processor_->initialLayer();
    ASSERT_TRUE(layer);
    // Pictures are kept here, so the merged image has a file name, unlike in the test that turns
    // the copies off.
    ASSERT_FALSE(layer->historyTextureName().empty());
    const auto blob = files.contentsAtPath(history_->resourcesPath() + "/" + layer->historyTextureName());
    ASSERT_TRUE(blob);
    vexa::ImageDataPtr back;
    ASSERT_TRUE(vexa::ImageCompressorProxy::uncompress(*blob, back));
    const auto source = vexa::sourceImageOf(layer->cppLayer());
    ASSERT_TRUE(source);
    const auto merged = source->imageData(vexa::SizeZero, vexa::RectZero, false);
    ASSERT_TRUE(merged);
    // Must hold before the comparison, which reads the merged picture's byte count from both
    // buffers.
    ASSERT_EQ(back->size(), merged->size());
    // Compares raw bytes, so there is no tolerance: any rounding by the compressor would fail.
    EXPECT_EQ(std::memcmp(back->data(), merged->data(), size_t(merged->sizeInBytes())), 0);
}

TEST_F(HDRProcessorTest, CopiesCarryTheBracketsAndShareTheMiddleBracket) {
    historyWithMergedTexture(64, 48);
    writeBlob(*vxtest::picture(24, 16), middleCache());
    ASSERT_TRUE(load({(folders_.root() / "b0.tif").string(), (folders_.root() / "b1.tif").string()}));
    // The bracket files do not exist, so the values cannot be worked out and are set by hand to
    // give the copy something to carry.
    processor_->setHdrEVValues(std::vector<double>{-2, 2});
    const int updatesBefore = middleUpdates_;
    std::shared_ptr<VXVexaProcessor> copy;
    processor_->obtainCopyAndDisableShowMask(false, [&](std::shared_ptr<VXVexaProcessor> c) { copy = std::move(c); });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return copy != nullptr; }));
    // The copy is handed over as the base type; the cast shows that it is a full HDR processor
    // with bracket state of its own.
    const auto hdr = std::dynamic_pointer_cast<VXHDRProcessor>(copy);
    ASSERT_TRUE(hdr);
    EXPECT_EQ(hdr->paths(), processor_->paths());
    EXPECT_EQ(hdr->hdrEVValues(), processor_->hdrEVValues());
    EXPECT_EQ(hdr->middleBracketDataPtr(), processor_->middleBracketDataPtr()) << "shared, not copied";
    // A post may still be queued, so the loop is emptied before the counter is compared with its
    // value from before the copy.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(middleUpdates_, updatesBefore) << "handed over without the announcement";
}

namespace {
// Builds a layer that differs from the defaults only in identifier and amount, the two things the
// preset rules below are checked by.
std::shared_ptr<VXIPLayer> filter(const std::string& identifier, double amount = 1.0) {
    auto layer = VXIPLayer::initWithDefaultSettings();
    layer->setIdentifier(identifier);
    layer->setAmount(amount);
    return layer;
}
}  // namespace

TEST_F(HDRProcessorTest, PresetsApplyOntoTheExistingLayersByPositionOrIdentifier) {
    // A target without a develop layer skips the preset's; the rest pair by position.
    auto target = VXIPLayer::initWithDefaultSettings();
    auto exposure = filter("ExposureAdjustmentLayer"), contrast = filter("ContrastAdjustmentLayer");
    target->setLayers({exposure, contrast});
    // The develop layer is dropped first, which leaves 0.3 and 0.6 for two target layers. The
    // counts match, so they pair by position although "Other" matches neither identifier. Had the
    // develop layer been kept, 0.1 could have landed on exposure.
    processor_->applyPresetWithLayers({filter("DevelopAdjustmentLayer", 0.1), filter("Other", 0.3), filter("Other", 0.6)},
                                      std::string("P1"), target);
    EXPECT_DOUBLE_EQ(exposure->amount(), 0.3);
    EXPECT_DOUBLE_EQ(contrast->amount(), 0.6);
    EXPECT_EQ(target->presetUUID(), std::optional<std::string>("P1"));
    EXPECT_EQ(target->subLayers(), (std::vector<std::shared_ptr<VXIPLayer>>{exposure, contrast})) << "the layers stay";
    EXPECT_TRUE(processor_->notify());

    // Unequal counts: only layers whose identifiers match take the values.
    auto saturation = filter("SaturationAdjustmentLayer");
    // One preset layer now faces three. Pairing by position would give 0.9 to exposure; pairing by
    // identifier gives it to contrast, the second one. Exposure keeps 0.3 from the first preset,
    // and saturation keeps the helper's 1.0.
    target->setLayers({exposure, contrast, saturation});
    processor_->applyPresetWithLayers({filter("ContrastAdjustmentLayer", 0.9)}, std::string("P2"), target);
    EXPECT_DOUBLE_EQ(exposure->amount(), 0.3);
    EXPECT_DOUBLE_EQ(contrast->amount(), 0.9);
    EXPECT_DOUBLE_EQ(saturation->amount(), 1.0);
}
