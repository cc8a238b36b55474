/*
 * Checks how the layer mask editor stores masks as files in the history manager's resource folder
 * and reads them back. A painted mask is saved only after drawing has finished, the editor then
 * holds the file's name, and setting such a name loads that file into the library layer. Helpers
 * paint one stroke, count the compressed files, write files in the older raw form and read the
 * library's mask after pending work has settled. Bad names and bad headers must end with no mask
 * and a deletion report.
 */
#include <chrono>
#include <cstring>
#include <future>
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Foundation/FileManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/tests/ImageProcessing/MaskFixture.h"

namespace vxtest {
namespace {

namespace fs = std::filesystem;

class VXLayerMaskFilesTest : public MaskFixture {
protected:
    std::string resources() const { return processor_->manager->resourcesPath(); }
    // A folder that does not exist yet counts as 0 files. Only the compressed extension counts, so
    // files made by writeOld() do not.
    size_t maskFiles() const {
        size_t n = 0;
        if (fs::is_directory(resources()))
            for (const auto& e : fs::directory_iterator(resources())) n += e.path().extension() == ".vexacompressedmaskdata";
        return n;
    }
    // The older raw form: width, height, then the values given.
    void writeOld(const std::string& name, int32_t w, int32_t h, const std::vector<float>& values) {
        // The header takes 8 bytes and each value 4, so a 10 by 8 mask with 80 values makes 328
        // bytes. The sizes are not checked against the number of values, which lets tests write
        // short or absurd files.
        ns::Data bytes(8 + values.size() * sizeof(float));
        std::memcpy(bytes.data(), &w, 4);
        std::memcpy(bytes.data() + 4, &h, 4);
        if (!values.empty())  // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(bytes.data() + 8, values.data(), values.size() * sizeof(float));
        fs::create_directories(resources());
        ASSERT_TRUE(ns::FileManager::defaultManager().writeData(bytes, resources() + "/" + name, true));
    }
    // One complete stroke at the centre. On the 100 by 80 canvas that is pixel (50, 40), the one
    // the tests read as painted.
    void paint() {
        editor_->beginStroke();
        editor_->updateAtRelativePoint(0.5, 0.5, 0.1, 100, 0);
        editor_->endStroke();
    }
    std::shared_ptr<const vexa::MaskImage> libraryMask() {
        settle();
        return layer_->cppLayer()->mask();
    }
};

TEST_F(VXLayerMaskFilesTest, SavesWriteOnceAndNeverWhileEditing) {
    paint();
    editor_->saveMaskForce(true);
    EXPECT_FALSE(editor_->historyMaskName());  // the engine is live
    // Ending the drawing lets the next save write the file; the name then replaces the stroke
    // record, which becomes empty.
    editor_->finishDrawing();
    editor_->saveMaskForce(true);
    ASSERT_TRUE(editor_->historyMaskName());
    const std::string first = *editor_->historyMaskName();
    EXPECT_TRUE(editor_->brushStack().empty());
    // The mask already has a file, so even a forced save keeps its name and writes no second one.
    // Only the variant that ignores the name does.
    editor_->saveMaskForce(true);
    EXPECT_EQ(maskFiles(), 1u);
    EXPECT_EQ(*editor_->historyMaskName(), first);

    editor_->saveMaskForceWithIgnoreHistoryMaskName();
    EXPECT_EQ(maskFiles(), 2u);
    EXPECT_NE(*editor_->historyMaskName(), first);

    // Selecting a stored file brings its mask back after a fill.
    editor_->fillMask();
    settle();
    editor_->setHistoryMaskName(first);
    const auto restored = libraryMask();
    ASSERT_TRUE(restored);
    EXPECT_GT(restored->at(50, 40), 0.5f);
    // The corner was 1 after the fill, so a low value here shows that the stored stroke replaced
    // it.
    EXPECT_LT(restored->at(5, 5), 0.5f);
}

// The hand-back holds the processing queue while it writes the host's file; a save asked for
// meanwhile (a render's layer state) must not wait for a queue that only its own thread resumes.
TEST_F(VXLayerMaskFilesTest, ASaveWhileTheProcessingQueueIsHeldDoesNotWaitForIt) {
    paint();
    editor_->finishDrawing();
    settle();
    const auto queue = layer_->parentProcessingQueue();
    ASSERT_TRUE(queue);
    queue->setSuspended(true);
    auto saved = std::async(std::launch::async, [&] { editor_->saveMaskForce(true); });
    // The time limit turns a deadlock into a failed expectation instead of a test that hangs.
    const bool returned = saved.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // The queue must be resumed before saved.wait(): if the save did depend on it, waiting first
    // would block for good.
    queue->setSuspended(false);
    saved.wait();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(editor_->historyMaskName());
    EXPECT_EQ(maskFiles(), 1u);
}

TEST_F(VXLayerMaskFilesTest, OlderFilesAreReadBoundedAndFittedToTheCanvas) {
    writeOld("small.mask", 10, 8, std::vector<float>(80, 1.0f));
    editor_->setHistoryMaskName(std::string("small.mask"));
    auto mask = libraryMask();
    ASSERT_TRUE(mask);
    // The file is ten times smaller in each direction than the canvas, so the loaded mask must
    // have been scaled up.
    EXPECT_EQ(mask->width(), 100);
    EXPECT_EQ(mask->height(), 80);
    EXPECT_NEAR(mask->at(50, 40), 1.0f, 1e-4);

    // A short payload leaves the rest 0.
    writeOld("short.mask", 100, 80, std::vector<float>(10, 1.0f));
    editor_->setHistoryMaskName(std::string("short.mask"));
    mask = libraryMask();
    ASSERT_TRUE(mask);
    // Ten values fill x = 0 to 9 of the first row, so (9, 0) is the last one set and (10, 0) the
    // first left at 0.
    EXPECT_FLOAT_EQ(mask->at(9, 0), 1.0f);
    EXPECT_FLOAT_EQ(mask->at(10, 0), 0.0f);
    EXPECT_FLOAT_EQ(mask->at(50, 40), 0.0f);
}

TEST_F(VXLayerMaskFilesTest, NamesWithoutAReadableFileRemoveTheMask) {
    writeOld("negative.mask", -5, 8, std::vector<float>(40, 1.0f));
    // The header claims 2^40 values while the file holds only its 8 bytes, so the sizes must be
    // rejected rather than used.
    writeOld("huge.mask", 1 << 20, 1 << 20, {});
    fs::create_directories(resources() + "/../elsewhere");
    for (const std::optional<std::string>& name : std::vector<std::optional<std::string>>{
             std::nullopt, std::string("missing.vexacompressedmaskdata"), std::string("../elsewhere/x.mask"),
             std::string("negative.mask"), std::string("huge.mask")}) {
        // Each round starts from a full mask, so the missing mask at its end is the work of the
        // name under test.
        editor_->fillMask();
        settle();
        ASSERT_TRUE(layer_->cppLayer()->hasMask());
        editor_->setHistoryMaskNameValue(std::string("other"));  // so that every name is a change
        // Drops the reports collected so far, so that a deletion found below belongs to the name
        // set next.
        forget();
        editor_->setHistoryMaskName(name);
        settle();
        EXPECT_FALSE(layer_->cppLayer()->hasMask()) << name.value_or("none");
        EXPECT_FALSE(editor_->historyMaskName());
        bool deleted = false;
        for (const auto& n : take(kVXLayerMaskDidChangeNotification))
            if (const ns::Value* d = ns::find(n.userInfo, kVXLayerMaskDeleted)) deleted = deleted || d->boolValue();
        EXPECT_TRUE(deleted);
    }
}

}  // namespace
}  // namespace vxtest
