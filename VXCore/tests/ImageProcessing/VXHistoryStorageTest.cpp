/*
 * Checks how a history is stored: the dictionary form that other managers load, the files of the
 * resources folder, the one-step copy, size measuring and the conversion of old images. The
 * delegate writes snapshots in the layout that the clearing helper reads, and lets restores
 * succeed without reading a file. A step registers first and then switches the texture, so a first
 * step's snapshot names "t0.bin" and the new name reaches disk with the next snapshot. Fresh size
 * answers arrive through the main run loop, so tests that wait for them have to run it.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXClearHistoryHelper.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

namespace fs = std::filesystem;

// Writes a snapshot naming one texture ("document" in the initial layer) and lists it back.
struct TextureDelegate : VXHistoryManagerDelegate {
    std::string texture = "t0.bin";
    std::vector<std::string> restored;

    std::string file(VXHistoryManager& m, const std::string& uuid) { return m.historyPath() + "/" + uuid + ".state"; }
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& m, const std::string& uuid,
                                                   const SaveHandler& handler) override {
        // This is the part of a snapshot that allTexturesFromStateUUID reads for the initial
        // layer, so the texture can be found again from the file alone.
        const ns::Dictionary state{{"InitialLayerDictionary", ns::Dictionary{{"HistoryTextureName", texture}}}};
        const bool ok = ns::PropertyListSerialization::writePropertyList(state, file(m, uuid), true);
        if (handler) handler(ok ? std::optional<ns::Dictionary>(ns::Dictionary{}) : std::nullopt);
    }
    void historyManagerRestoreStateForUUID(VXHistoryManager&, const std::string& uuid,
                                           const RestoreHandler& handler) override {
        restored.push_back(uuid);
        handler(true);
    }
    void historyManagerRemoveStateForUUID(VXHistoryManager&, const std::string&) override {}
    std::optional<std::vector<std::string>> historyManagerAllTexturesFromStateUUID(VXHistoryManager& m,
                                                                                   const std::string& uuid) override {
        // Passing the manager lets the helper turn a path outside the history into the name of its
        // cached copy.
        return VXClearHistoryHelper::allTexturesFromStateUUID(uuid, m.historyPath(), &m);
    }
};

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that can't be opened reads as an empty string, so comparing with a known text also proves
// that the file is there.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HistoryStorageTest : public ::testing::Test {
protected:
    void SetUp() override { manager_->setDelegate(delegate_); }
    void step(const std::string& name, const std::string& texture) {
        manager_->registerHistoryWithActionName(name);
        delegate_->texture = texture;
        ns::RunLoop::main().runUntilIdle();
    }
    fs::path resources() const { return manager_->resourcesPath(); }

    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::shared_ptr<TextureDelegate> delegate_ = std::make_shared<TextureDelegate>();
};

TEST_F(HistoryStorageTest, OneStepDictionaryHoldsTheCurrentLevelOnly) {
    step("A", "t1.bin");
    step("B", "t2.bin");
    manager_->undo();
    ASSERT_EQ(manager_->currentLevelOfHistory(), 1u);

    // After the undo the records are A, B and the force save, at level 1. The short form keeps the
    // record at index 1 and renumbers the level to 0, its index in a list of one. A level of 1
    // would point past the end.
    const ns::Dictionary info = manager_->historyDictWithResourcesData(false, false);
    const ns::Array& records = *info.at("historyDicts").asArray();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].asDictionary()->at("uuid"), manager_->historyDictsArray()[1].at("uuid"));
    EXPECT_EQ(info.at("currentLevelOfHistory").integerValue(), 0);
    EXPECT_FALSE(ns::find(info, "statesDict"));
    EXPECT_FALSE(ns::find(info, "resourcesDict"));

    // The full form: every record and the level itself.
    const ns::Dictionary full = manager_->historyDictWithResourcesData(false, true);
    EXPECT_EQ(full.at("historyDicts").asArray()->size(), manager_->levelCount());
    EXPECT_EQ(full.at("currentLevelOfHistory").integerValue(), 1);
}

TEST_F(HistoryStorageTest, SavedHistoryLoadsIntoAFreshManagerWithItsFiles) {
    step("A", "t1.bin");
    writeFile(resources() / "t1.bin", "pixels");
    // Level 1 has no snapshot yet, so building the dictionary force-saves it; hence two records
    // for one step.
    const ns::Dictionary info = manager_->historyDictWithResourcesData(true);
    ASSERT_TRUE(ns::find(info, "statesDict"));
    ASSERT_EQ(info.at("resourcesDict").asDictionary()->at("t1.bin"), ns::Value(ns::Data{'p', 'i', 'x', 'e', 'l', 's'}));

    auto other = VXHistoryManager::initHistoryInfoDict(info);
    // The delegate has to be set before restoreHistory, which applies the pending level through
    // it. Loading alone writes the files and notes the level.
    other->setDelegate(delegate_);
    EXPECT_EQ(other->levelOfHistoryNeededToApply(), 1u);
    EXPECT_EQ(other->levelCount(), 2u);  // A and the force save of level 1
    EXPECT_EQ(readFile(fs::path(other->resourcesPath()) / "t1.bin"), "pixels");
    for (const auto& r : other->historyDictsArray())
        EXPECT_TRUE(fs::exists(fs::path(other->historyPath()) / (r.at("uuid").stringValue() + ".state")));

    other->restoreHistory();
    EXPECT_EQ(other->currentLevelOfHistory(), 1u);
    EXPECT_EQ(other->lastSavedLevel(), 1u);
    EXPECT_EQ(other->levelOfHistoryNeededToApply(), VXNotFound);
    EXPECT_FALSE(other->edited());

    // A stored level beyond the stored steps, or below zero, from a damaged document.
    auto damaged = VXHistoryManager::initHistoryInfoDict(
        {{"historyDicts", ns::Array{ns::Dictionary{{"uuid", VXStringAdditions::stringWithUUID()}, {"actionName", "A"}}}},
         {"currentLevelOfHistory", 5}});
    damaged->setDelegate(delegate_);
    damaged->restoreHistory();
    EXPECT_LE(damaged->currentLevelOfHistory(), damaged->levelCount());
    // A level of -3 is dropped while loading, so nothing is left pending for restoreHistory.
    EXPECT_EQ(VXHistoryManager::initHistoryInfoDict({{"historyDicts", ns::Array{ns::Dictionary{{"uuid", "u"}}}},
                                                     {"currentLevelOfHistory", -3}})
                  ->levelOfHistoryNeededToApply(),
              VXNotFound);

    // An empty history leaves nothing pending.
    auto empty = VXHistoryManager::initHistoryInfoDict({{"historyDicts", ns::Array{}}, {"currentLevelOfHistory", 3}});
    EXPECT_EQ(empty->levelOfHistoryNeededToApply(), VXNotFound);
}

TEST_F(HistoryStorageTest, MergingASavedHistoryRenamesTheCurrentStepSynced) {
    step("A", "t1.bin");
    step("B", "t2.bin");
    manager_->undo();  // c = 1, with B above as redo
    const uint64_t c = manager_->currentLevelOfHistory();
    const ns::Dictionary saved{{"historyDicts", ns::Array{ns::Dictionary{{"uuid", VXStringAdditions::stringWithUUID()},
                                                                          {"actionName", "X"}}}},
                               {"currentLevelOfHistory", 2}};
    manager_->addHistoryStepsFromInfoDict(saved);
    // Stored levels count from the first stored record, which here follows the c + 1 records kept
    // from this history: 1 + 1 + 2 = 4.
    EXPECT_EQ(manager_->levelOfHistoryNeededToApply(), c + 1 + 2);
    const auto records = manager_->historyDictsArray();
    ASSERT_EQ(records.size(), c + 2);
    // The record at index c was B, whose snapshot is the current state. It stays under a new name
    // as the joint between the histories, and X takes the place of the force save above it.
    EXPECT_EQ(records[c].at("actionName").stringValue(), "Synced");
    EXPECT_EQ(records[c + 1].at("actionName").stringValue(), "X");
}

TEST_F(HistoryStorageTest, OnlyPlainNamesReachTheHistoryFolder) {
    const std::string state = VXStringAdditions::stringWithUUID();
    const fs::path history = manager_->historyPath();
    testing::internal::CaptureStderr();
    // Names in the dictionary become file names. "../escaped" would land beside the history
    // folder, and "../out.bin", taken from the resources folder, in the history folder itself.
    // Such entries are skipped and logged, and the plain names next to them are still written.
    manager_->applyHistoryDict(
        {{"historyDicts", ns::Array{ns::Dictionary{{"uuid", state}}}},
         {"statesDict", ns::Dictionary{{state, ns::Dictionary{{"k", 1}}}, {"../escaped", ns::Dictionary{{"k", 2}}}}},
         {"resourcesDict", ns::Dictionary{{"ok.bin", ns::Data{1}}, {"../out.bin", ns::Data{2}}, {"..", ns::Data{3}}}}},
        false);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(history / (state + ".state")));
    EXPECT_TRUE(fs::exists(resources() / "ok.bin"));
    EXPECT_FALSE(fs::exists(history.parent_path() / "escaped.state"));
    EXPECT_FALSE(fs::exists(history / "out.bin"));
    EXPECT_NE(log.find("../escaped"), std::string::npos);
    EXPECT_NE(log.find("../out.bin"), std::string::npos);

    // Deleting by a name from a document: only a file of the resources folder.
    writeFile(history / "keep.bin", "x");
    testing::internal::CaptureStderr();
    manager_->deleteTextureWithName("../keep.bin");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("../keep.bin"), std::string::npos);
    EXPECT_TRUE(fs::exists(history / "keep.bin"));
    manager_->deleteTextureWithName("ok.bin");
    EXPECT_FALSE(fs::exists(resources() / "ok.bin"));
}

TEST_F(HistoryStorageTest, TextureCacheBookmarksOutsideFilesAndCopiesThemAgain) {
    const fs::path bundleTexture = folders_.resources() / "Textures" / "paper.jpg";
    const fs::path outside = folders_.root() / "photos" / "grain.png";
    writeFile(bundleTexture, "bundle");
    writeFile(outside, "outside");

    const auto fromBundle = manager_->updateCacheTextureWithPath(bundleTexture.string());
    ASSERT_TRUE(fromBundle);
    EXPECT_FALSE(ns::find(manager_->cachedTexturesAccessoryBookmarks(), bundleTexture.string()));

    const auto cached = manager_->updateCacheTextureWithPath(outside.string());
    ASSERT_TRUE(cached);
    EXPECT_EQ(fs::path(*cached).parent_path(), resources());
    EXPECT_EQ(fs::path(*cached).extension(), ".png");
    EXPECT_EQ(readFile(*cached), "outside");
    EXPECT_TRUE(ns::find(manager_->cachedTexturesAccessoryBookmarks(), outside.string()));
    EXPECT_EQ(manager_->cachedPathForTextureWithPath(outside.string()), cached);
    EXPECT_EQ(manager_->cachedPathForTextureWithPath(*cached), cached);  // already inside
    EXPECT_EQ(manager_->originalResolvedPathForTextureWithPath(*cached), outside.string());

    // The copy is deleted behind the cache's back: the next ask copies the file again.
    fs::remove(*cached);
    // The cache entry outlives the copy, so the manager notices the missing file and copies the
    // original again under a new name.
    const auto again = manager_->cachedPathForTextureWithPath(outside.string());
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *cached);
    EXPECT_EQ(readFile(*again), "outside");

    // Deleted with its cache entries: nothing cached any more, and no copy once the file is gone.
    manager_->deleteTextureWithName(fs::path(*again).filename().string());
    EXPECT_FALSE(ns::find(manager_->cachedTexturesDict(), outside.string()));
    // The outside file still exists at this point, so the empty answer comes from the missing
    // entry: this call renews a known copy but doesn't start one. updateCacheTextureWithPath does
    // start one, and it fails once the original is gone.
    EXPECT_FALSE(manager_->cachedPathForTextureWithPath(outside.string()));
    fs::remove(outside);
    EXPECT_FALSE(manager_->updateCacheTextureWithPath(outside.string()));
}

TEST_F(HistoryStorageTest, SnapshotResourcesAndTheOneStepFolder) {
    const fs::path outside = folders_.root() / "lut.cube";
    writeFile(outside, "lut");
    const std::string uuid = VXStringAdditions::stringWithUUID();
    // Type 4 carries the path as a plain string and type 5 inside a dictionary, so the helper has
    // to look in both places.
    const ns::Dictionary param4{{"OptionalDataType", 4}, {"OptionalData", outside.string()}};
    const ns::Dictionary param5{
        {"OptionalDataType", 5},
        {"OptionalData", ns::Dictionary{{VXParameterOptionalDataPathKey, manager_->resourcesPath() + "/p.dcp"}}}};
    const ns::Dictionary sub{{"HistoryMaskName", "m2.vexacompressedmaskdata"}};
    const ns::Dictionary layer{{"HistoryTextureName", "t1.bin"},
                               {"SubLayersStates", ns::Array{sub}},
                               {"EffectsArray", ns::Array{ns::Dictionary{{"Parameters", ns::Dictionary{{"a", param4}, {"b", param5}}}}}}};
    // None of the resource files named here exists yet; the helper takes the names from the
    // snapshot and reduces paths to their last part.
    ns::PropertyListSerialization::writePropertyList(
        ns::Dictionary{{"InitialLayerDictionary", ns::Dictionary{{"TexturePath", manager_->resourcesPath() + "/init.bin"}}},
                       {"Layers", ns::Array{layer}}},
        manager_->historyPath() + "/" + uuid + ".state", true);

    // An outside file counts only through its cached copy.
    EXPECT_EQ(VXClearHistoryHelper::allTexturesFromStateUUID(uuid, manager_->historyPath(), manager_.get())->size(), 4u);
    ASSERT_TRUE(manager_->updateCacheTextureWithPath(outside.string()));
    const auto names = VXClearHistoryHelper::allTexturesFromStateUUID(uuid, manager_->historyPath(), manager_.get());
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 5u);
    // The order is the initial layer, then the layer's own texture, its effect parameters and last
    // its sublayers.
    EXPECT_EQ((*names)[0], "init.bin");
    EXPECT_EQ((*names)[1], "t1.bin");
    EXPECT_EQ(fs::path((*names)[2]).extension(), ".cube");  // the cached copy of the outside file
    EXPECT_EQ((*names)[3], "p.dcp");
    EXPECT_EQ((*names)[4], "m2.vexacompressedmaskdata");
    // The result is nullopt and not an empty list, so a snapshot that wasn't read can't be taken
    // for one that uses no files.
    EXPECT_FALSE(VXClearHistoryHelper::allTexturesFromStateUUID(VXStringAdditions::stringWithUUID(), manager_->historyPath()));
    EXPECT_FALSE(VXClearHistoryHelper::allTexturesFromStateUUID("../x", manager_->historyPath()));

    // One step: the current level's snapshot and the files it names.
    step("A", "t1.bin");
    writeFile(resources() / "t1.bin", "one");
    writeFile(resources() / "other.bin", "not needed");
    // A's own snapshot names "t0.bin". The current level has none yet, so it is force-saved first,
    // and that snapshot names "t1.bin", which is why this file is copied and other.bin isn't.
    manager_->makeOneStepHistoryFolderIfNeaded();
    const fs::path oneStep = manager_->oneStepHistoryPath();
    EXPECT_EQ(readFile(oneStep / "resources" / "t1.bin"), "one");
    EXPECT_FALSE(fs::exists(oneStep / "resources" / "other.bin"));
    EXPECT_EQ(manager_->cachedInitialTexturePath(), (resources() / "t1.bin").string());
    ns::RunLoop::main().runUntilIdle();  // the force save's hold ends with the pass
    step("B", "t2.bin");                 // a registration drops it
    EXPECT_FALSE(fs::exists(oneStep));
}

TEST_F(HistoryStorageTest, SizesAreCachedUntilTheNextRegistrationAndMigrationNeedsOldImages) {
    step("A", "t1.bin");
    writeFile(resources() / "t1.bin", std::string(1000, 'x'));
    std::optional<double> first;
    manager_->historySizeInBytesAllSteps(true, [&](double bytes) { first = bytes; });
    // The measure hands its answer to the main loop, so merely sleeping here would wait in vain.
    // The deadline bounds the wait if no answer comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!first && std::chrono::steady_clock::now() < deadline) ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(first);
    EXPECT_GE(*first, 1000.0);

    // The 5000 new bytes must not show in the second answer: without a registration in between,
    // the cached figure stands.
    writeFile(resources() / "more.bin", std::string(5000, 'y'));
    std::optional<double> second;
    manager_->historySizeInBytesAllSteps(true, [&](double bytes) { second = bytes; });
    ASSERT_TRUE(second);  // answered at once from the cache
    EXPECT_EQ(*second, *first);

    EXPECT_FALSE(manager_->migrateToCompressedTextures());

    // Copies of outside files count as original resources.
    const fs::path outside = folders_.root() / "big.cube";
    writeFile(outside, std::string(20000, 'z'));
    ASSERT_TRUE(manager_->updateCacheTextureWithPath(outside.string()));
    step("B", "t1.bin");  // drops the cached sizes
    std::optional<double> with, without;
    manager_->historySizeInBytesAllSteps(true, true, [&](double bytes) { with = bytes; });
    manager_->historySizeInBytesAllSteps(true, false, [&](double bytes) { without = bytes; });
    while ((!with || !without) && std::chrono::steady_clock::now() < deadline) ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(with && without);
    // The two sums differ by the copied file alone, 20000 bytes; the other files cancel out.
    EXPECT_NEAR(*with - *without, 20000.0, 1.0);

    // The one-step measure builds its folder and removes it again.
    std::optional<double> oneStep;
    manager_->historySizeInBytesAllSteps(false, [&](double bytes) { oneStep = bytes; });
    while (!oneStep && std::chrono::steady_clock::now() < deadline) ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(oneStep);
    EXPECT_GE(*oneStep, 1000.0);  // the snapshot's texture
    EXPECT_LT(*oneStep, *with);
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::exists(manager_->oneStepHistoryPath()) && std::chrono::steady_clock::now() < gone) ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(fs::exists(manager_->oneStepHistoryPath()));

    // An old uncompressed image too short for its header cannot be converted: kept, logged, nothing rewritten.
    writeFile(resources() / "old.vexaimagedata", "old");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager_->migrateToCompressedTextures());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("compressVexaimagedataAtPath"), std::string::npos);
    EXPECT_TRUE(fs::exists(resources() / "old.vexaimagedata"));
}

}  // namespace

namespace {

TEST_F(HistoryStorageTest, MigrationCompressesAWholeOldImageAndRenamesItInTheSnapshots) {
    // A 1 × 1 picture in the old layout: width, height, then three floats.
    std::string old(8 + 12, '\0');
    // Sets the lowest byte of both 32-bit numbers in little-endian order, which makes them 1; the
    // floats stay 0.
    old[0] = 1, old[4] = 1;
    writeFile(resources() / "old.vexaimagedata", old);
    step("Texture", "old.vexaimagedata");
    // The second step is what puts the old name into a step's snapshot: the first one registered
    // while the texture was still "t0.bin".
    step("Next", "old.vexaimagedata");
    EXPECT_TRUE(manager_->migrateToCompressedTextures());
    EXPECT_FALSE(fs::exists(resources() / "old.vexaimagedata"));
    std::vector<std::string> compressed;
    for (const auto& entry : fs::directory_iterator(resources()))
        if (entry.path().extension() == ".vexacompressedimagedata") compressed.push_back(entry.path().filename());
    ASSERT_EQ(compressed.size(), 1u);
    bool renamed = false;
    for (const auto& entry : fs::directory_iterator(manager_->historyPath()))
        if (entry.path().extension() == ".state") {
            const std::string text = readFile(entry.path());
            EXPECT_EQ(text.find("old.vexaimagedata"), std::string::npos);
            // Gathers over the snapshots, because the one of the first step names "t0.bin" and so
            // doesn't hold the new name.
            renamed = renamed || text.find(compressed[0]) != std::string::npos;
        }
    EXPECT_TRUE(renamed);
}

TEST_F(HistoryStorageTest, TheOneStepMeasureRemovesItsFolderOnlyOnTheMainThread) {
    step("A", "t1.bin");
    writeFile(resources() / "t1.bin", std::string(1000, 'x'));
    // Set from the measuring thread and read by this one, hence atomic; size is filled in when the
    // main loop runs.
    std::atomic<bool> posted{false};
    std::optional<double> size;
    manager_->historySizeInBytesAllSteps(false, [&](double bytes) { size = bytes; });
    const fs::path oneStep = manager_->oneStepHistoryPath();
    // The folder is built on the calling thread, before the method returns.
    ASSERT_TRUE(fs::exists(oneStep));
    // From here on only the measuring thread posts to the main queue: once it has, its work is done.
    ns::RunLoop::main().setWakeUpHandler([&] { posted = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!posted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The handler refers to a local variable, so it is taken off before the test ends.
    ns::RunLoop::main().setWakeUpHandler(nullptr);
    // A package written on this thread meanwhile still finds the folder.
    EXPECT_TRUE(fs::exists(oneStep));
    // Running the loop on this thread delivers the size, and by then the folder has to be gone.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return size.has_value(); }));
    EXPECT_FALSE(fs::exists(oneStep));
}

}  // namespace
