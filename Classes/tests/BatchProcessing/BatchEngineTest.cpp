// The batch engine over the real HDR processor on small pictures the tests write: items in
// turn, what each one reports, export names and the overwrite question, output properties and
// sizes, sharpening, cancel and stop, thumbnails, and the merge settings of a bracket.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Classes/Application/UserStories/BatchProcessing/VXCorVelmoraBatchProcessingController.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/tests/BatchProcessing/BatchTestSupport.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Classes/tests/support/Slowdown.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/ImageIO/ImageSource.h"
#include "support/TestData.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

namespace fs = std::filesystem;
using batchtest::Shot;
using Engine = VXVelmoraBatchProcessingController;

// Keeps every processor the engine makes, and can run a block when a full render is asked.
class RecordingEngine : public VXCorVelmoraBatchProcessingController {
public:
    // The base's processor is returned unchanged. The extra shared pointer in made keeps it alive
    // after the engine lets go of it, so a test can read its layers once the batch is over.
    std::shared_ptr<VXImageProcessorProtocol> makeImageProcessor() override {
        auto processor = VXCorVelmoraBatchProcessingController::makeImageProcessor();
        made.push_back(processor);
        return processor;
    }
    std::vector<std::shared_ptr<VXImageProcessorProtocol>> made;
};

// An HDR processor whose full renders first run a block, then render as usual.
class HookedRenderProcessor : public VXHDRProcessor {
public:
    // Construction takes two steps: the private constructor alone leaves the object without its
    // setUp, so make is the way in. By the time setUp runs, the object is already owned by its
    // shared pointer.
    static std::shared_ptr<HookedRenderProcessor> make() {
        initializeClass();
        std::shared_ptr<HookedRenderProcessor> p(new HookedRenderProcessor);
        p->setUp();
        return p;
    }
    // Notes the asked size at once, but runs the hook from the render's completion, just before
    // the caller's own completion. A cancel made in the hook therefore lands after the pixels are
    // ready and before the engine gets to handle them.
    void processFullSizeImageWithColorspace(int64_t colorspace, ns::Size newSize, int64_t depth, bool a, bool b,
                                            bool c, bool d, bool async,
                                            const VXImageProcessCompletion& completion) override {
        asked.push_back(newSize);
        VXImageProcessCompletion wrapped = completion;
        // Hook and completion are captured by value because an asynchronous render can finish
        // after this call has returned. With no hook set the completion goes through unwrapped,
        // since calling an empty std::function would throw.
        if (onRender) wrapped = [hook = onRender, completion](auto p, auto t, auto r, auto h, ns::Size s, ns::Rect rc) {
            hook();
            completion(p, t, r, h, s, rc);
        };
        VXHDRProcessor::processFullSizeImageWithColorspace(colorspace, newSize, depth, a, b, c, d, async, wrapped);
    }
    std::function<void()> onRender;
    std::vector<ns::Size> asked;

private:
    HookedRenderProcessor() = default;
};

// An engine whose processors are hooked ones. The recorded processors keep their concrete type, so
// a test can read the sizes asked of them.
class HookedEngine : public VXCorVelmoraBatchProcessingController {
public:
    std::shared_ptr<VXImageProcessorProtocol> makeImageProcessor() override {
        // The base's processor is built just to obtain the HDR settings the engine derives from
        // its options. They are handed to the hooked processor, and the base's own is dropped when
        // this method returns.
        auto base = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(VXCorVelmoraBatchProcessingController::makeImageProcessor());
        auto processor = HookedRenderProcessor::make();
        processor->setExportMode(true);
        if (base) processor->setHdrSettings(base->hdrSettings());
        // The hook is copied when a processor is made, so onRender has to be set before the batch
        // starts. A later change does not reach processors that already exist.
        processor->onRender = onRender;
        made.push_back(processor);
        return processor;
    }
    std::function<void()> onRender;
    std::vector<std::shared_ptr<HookedRenderProcessor>> made;
};

// Holds a processor's queue from the start of a load until the batch is cancelled.
struct QueueHold {
    // Guards cancelled, which is the condition the blocked queue operation waits on.
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    // Atomic because the test reads these from the main thread without taking the mutex while the
    // processor's queue writes them.
    std::atomic<bool> started{false}, returned{false};
    // The flag is set under the mutex so that the waiting operation cannot miss it between testing
    // the flag and going to sleep. It is never cleared, so a release that comes before the wait,
    // or a second one, does no harm.
    void release() {
        std::lock_guard lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
};

// An HDR processor whose queue is blocked by an operation placed ahead of the real load. It lets a
// test catch the engine reliably in the middle of an item without depending on how long a load
// takes.
class HeldLoadProcessor : public VXHDRProcessor {
public:
    static std::shared_ptr<HeldLoadProcessor> make(std::shared_ptr<QueueHold> hold) {
        initializeClass();
        std::shared_ptr<HeldLoadProcessor> p(new HeldLoadProcessor);
        p->hold_ = std::move(hold);
        p->setUp();
        return p;
    }
    void loadImageFromURLs(const std::vector<ns::URL>& urls, bool useFastRaw, const VXImageProcessCompletion& completion) override {
        // Queued before the base's load is asked for, so the wait comes first. The hold is
        // captured by its shared pointer and not through this, so it lives as long as the
        // operation even if the processor is gone.
        imageProcessingQueue()->addOperationWithBlock([hold = hold_] {
            // Raised before the wait begins, so a test that sees it knows the queue is occupied.
            hold->started = true;
            std::unique_lock lock(hold->mutex);
            // The predicate covers both a spurious wake-up and a release that came before this
            // operation ran; in the second case the wait returns at once.
            hold->changed.wait(lock, [&] { return hold->cancelled; });
            // Set as the last thing the operation does, so reading true proves the blocked work
            // got to its end.
            hold->returned = true;
        });
        VXHDRProcessor::loadImageFromURLs(urls, useFastRaw, completion);
    }

private:
    HeldLoadProcessor() = default;
    std::shared_ptr<QueueHold> hold_;
};

// Makes processors that share one hold. Once that hold is released, loads by processors made later
// pass straight through it.
class HeldLoadEngine : public VXCorVelmoraBatchProcessingController {
public:
    explicit HeldLoadEngine(std::shared_ptr<QueueHold> hold) : hold_(std::move(hold)) {}
    std::shared_ptr<VXImageProcessorProtocol> makeImageProcessor() override {
        // As in HookedEngine, the base is called for its HDR settings and the processor that gets
        // used is the held one.
        auto base = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(VXCorVelmoraBatchProcessingController::makeImageProcessor());
        auto processor = HeldLoadProcessor::make(hold_);
        processor->setExportMode(true);
        if (base) processor->setHdrSettings(base->hdrSettings());
        return processor;
    }

private:
    std::shared_ptr<QueueHold> hold_;
};

// What one batch reported.
struct Report {
    // The two arguments of the start block: the path that stands for the item, which for a bracket
    // is one chosen frame, and the path its export goes to.
    struct Start {
        std::string path, exportPath;
    };
    // The arguments of the end block. For a bracket urls holds all its frames, not just the one
    // named at the start.
    struct End {
        std::vector<ns::URL> urls;
        int64_t index = -1;
        bool success = false;
        std::optional<ns::Error> error;
    };
    std::vector<Start> starts;
    std::vector<End> ends;
    // A list and not a single flag, so that comparing with a one-element vector also catches a
    // completion called twice. The value is true when the batch got through its items, even if
    // some of them failed, and false when it was stopped or cancelled.
    std::vector<bool> completions;
    // Set by the end block to stop after the item of this index.
    int64_t stopAfter = -1;
};

// The shared fixture: one temporary folder for sources, one for exports, and a set of options a
// test changes before it builds an engine. The usual path is shot to write pictures, engineWith to
// configure an engine, run to drive it, then checks on the returned report and on the files in the
// output folder.
class BatchEngine : public apptest::EngineDocument {
protected:
    void SetUp() override {
        apptest::EngineDocument::SetUp();
        // A skip or a fatal failure in the base's SetUp returns from that function alone, so it
        // has to be tested here before anything is built on the base's folders.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(out_.isValid() && sources_.isValid());
        // The HDR product's layers take their adjustments from the shipped workspaces.
        fs::copy(fs::path(VX_SOURCE_DIR) / "Resources/BundleWorkspaces", folders_.resources() / "BundleWorkspaces",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The starting point for the tests: JPEG files into a chosen folder, with the overwrite
        // question switched on. A test that writes the same name twice has to turn
        // askForPermission off or script an answer with answerCollisions.
        options_.saveType = "public.jpeg";
        options_.chooseFolder = true;
        options_.outputFolderPath = out_.path().toStdString();
        options_.askForPermission = true;
    }
    // The order matters. The scripted presenter goes first, then the empty synchronous block waits
    // for its turn on the process queue, then the main loop runs what that work posted. The base
    // is torn down after that, so late blocks do not meet a fixture that is already gone.
    void TearDown() override {
        ns::setAlertPresenter(nullptr);
        Engine::processQueue().sync([] {});
        ns::RunLoop::main().runUntilIdle();
        apptest::EngineDocument::TearDown();
    }

    // Writes a small picture into the source folder and returns its URL. By default it is 64 by 48
    // at a mid grey of 128; tests of brightness or of brackets pass their own value.
    ns::URL shot(const std::string& name, Shot s = {}, size_t w = 64, size_t h = 48, uint8_t value = 128) {
        return batchtest::savedShot(sources_, name, s, w, h, value);
    }
    std::string outPath(const std::string& name) const { return out_.filePath(QString::fromStdString(name)).toStdString(); }
    // Sorted because a directory iterator gives no fixed order, and the tests compare the whole
    // list. That comparison also reveals files that should not have been written.
    std::vector<std::string> outNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_.path().toStdString())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Returns the concrete engine type, so a test with a HookedEngine or RecordingEngine can still
    // reach made and onRender. Bracket mode follows from the argument: with no brackets, each
    // image is an item of its own. Options are passed on here, so a test that edits options_
    // afterwards calls setBatchOptions again.
    template <class E = Engine>
    std::shared_ptr<E> engineWith(std::shared_ptr<E> engine, const std::vector<ns::URL>& images,
                                  const std::vector<std::vector<ns::URL>>& brackets = {}) {
        engine->setImageUrls(images);
        engine->setBrackets(brackets);
        engine->setUseBrackets(!brackets.empty());
        engine->setBatchOptions(options_);
        return engine;
    }

    // Runs the batch until its completion and the queues are quiet.
    Report run(const std::shared_ptr<Engine>& engine) {
        // Shared with the three blocks and not a local, because a block may still fire after this
        // function has given up waiting.
        auto report = std::make_shared<Report>();
        report->stopAfter = stopAfter_;
        engine->processImagesWithImageStartProcessBlock(
            [report](const std::string& path, const std::string& exportPath) {
                // The start is recorded through the main queue, so it may still be pending when
                // the completion arrives. The strings are copied because the references are good
                // just for the call.
                ns::MainQueue::async([report, path, exportPath] { report->starts.push_back({path, exportPath}); });
            },
            [report](const std::vector<ns::URL>& urls, int64_t index, bool success, const std::optional<ns::Error>& error,
                     bool* stop) {
                report->ends.push_back({urls, index, success, error});
                // Item indexes start at 0, so the default of -1 matches no item and the batch runs
                // to its end.
                if (index == report->stopAfter) *stop = true;
            },
            [report](bool finished) { report->completions.push_back(finished); });
        // Waiting has to keep the main loop turning, since the engine and the start block both
        // rely on it. The limit is stretched for slow builds, and as this is an EXPECT a timeout
        // still returns what was reported so far.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return !report->completions.empty(); },
                                                     std::chrono::seconds(120) * testsupport::kSlowdown));
        // Lets the process queue and then the main loop run dry, so that starts posted late are in
        // the report before it is copied out.
        Engine::processQueue().sync([] {});
        ns::RunLoop::main().runUntilIdle();
        return *report;
    }

    // Answers every overwrite question with `answer`, ticking "Apply to all" when asked.
    std::shared_ptr<ns::ScriptedAlertPresenter> answerCollisions(int answer, bool applyToAll = false) {
        // The two values are captured by copy because the presenter keeps this block long after
        // the function has returned. Each call installs a fresh presenter, so its shown list
        // counts the questions from this point on.
        auto presenter = std::make_shared<ns::ScriptedAlertPresenter>([answer, applyToAll](const ns::Alert& alert) {
            alert.suppressionButtonOn = applyToAll;
            return answer;
        });
        ns::setAlertPresenter(presenter);
        return presenter;
    }

    // An empty result stands for a file that is missing as well as for one that cannot be read as
    // a picture.
    static std::optional<imageio::Dictionary> propertiesOf(const std::string& path) {
        auto source = imageio::ImageSource::createWithPath(path);
        return source ? source->copyProperties(0) : std::nullopt;
    }
    // Gives 0 when the file, its Exif part or the entry is absent, which a comparison with a real
    // exposure time then fails on.
    static double exposureTimeOf(const std::string& path) {
        const auto p = propertiesOf(path);
        const imageio::Dictionary* exif = p ? p->dictionary(imageio::key::ExifDictionary) : nullptr;
        return exif ? exif->number(imageio::key::ExifExposureTime) : 0;
    }
    // The mean of the written picture's samples, 0 to 255.
    static double meanOf(const std::string& path) {
        auto source = imageio::ImageSource::createWithPath(path);
        imageio::ImageRef image = source ? source->createImage(0) : nullptr;
        // A picture that is missing, empty or not 8 bits per sample gives -1, a value no real mean
        // can have.
        if (!image || image->bitsPerComponent != 8 || image->pixels.empty()) return -1;
        double sum = 0;
        for (uint8_t v : image->pixels) sum += v;
        return sum / double(image->pixels.size());
    }
    // An unreadable file gives an empty size, so a comparison with the expected size fails without
    // a separate check.
    static ns::Size sizeOf(const std::string& path) {
        const auto p = propertiesOf(path);
        return p ? ns::Size{p->number(imageio::key::PixelWidth), p->number(imageio::key::PixelHeight)} : ns::Size{};
    }

    // A preset of one exposure layer at the value, made from the document's processor.
    std::shared_ptr<VXPreset> exposurePreset(const std::string& name, double value) {
        // The layer is there just long enough to be stored in the preset. It is removed again so
        // that the document's processor does not keep the exposure.
        auto layer = addExposure(value);
        EXPECT_TRUE(VXPresetHelpers::createPresetWithName(name, processor_->activeLayer()));
        processor_->activeLayer()->removeLayer(layer);
        // The preset is found again by its name, so a test should use a name that is not taken.
        // Entries without a uuid are passed over because callers dereference it, and a null result
        // is theirs to assert on.
        for (const auto& p : VXPresetService::allPresets())
            if (p->name() == name && p->uuid()) return p;
        return nullptr;
    }

    // Kept apart so that exports cannot meet their inputs unless a test sets that up on purpose.
    QTemporaryDir sources_, out_;
    VXBatchOptions options_;
    // Copied into the report by run; -1 means no item stops the batch.
    int64_t stopAfter_ = -1;
};

TEST_F(BatchEngine, TheProductEngineIsMadeByName) {
    auto engine = VXProperClass::newInstanceAs<Engine>("VXVelmoraBatchProcessingController");
    ASSERT_TRUE(engine);
    // Asking for the general engine's name has to give the VXCor subclass, since the tests below
    // rely on that class and its HDR processors.
    EXPECT_TRUE(std::dynamic_pointer_cast<VXCorVelmoraBatchProcessingController>(engine));
    EXPECT_TRUE(std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(engine->makeImageProcessor()));
}

TEST_F(BatchEngine, ABracketOfFourIsNamedAndDescribedByItsThirdFrame) {
    std::vector<ns::URL> frames;
    const double times[] = {1.0 / 250, 1.0 / 60, 1.0 / 15, 1.0 / 4};
    // The frames differ in time, second value and brightness so that they cannot be mistaken for
    // one another: the greys are 40, 90, 140 and 190. Frame 2 is the one shot at 1/15.
    for (int i = 0; i < 4; ++i)
        frames.push_back(shot("frame" + std::to_string(i) + ".jpg", {times[i], double(i * 2 - 3)}, 64, 48, uint8_t(40 + 50 * i)));
    // The same four files are given as images and as one bracket, which has to make one item and
    // not four. The frame that stands for it is at 4 / 2 = 2, counted from 0.
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), frames, {frames});
    const Report report = run(engine);

    ASSERT_EQ(report.starts.size(), 1u);
    EXPECT_EQ(report.starts[0].path, frames[2].path());
    EXPECT_EQ(report.starts[0].exportPath, outPath("frame2.jpg"));
    ASSERT_EQ(report.ends.size(), 1u);
    EXPECT_TRUE(report.ends[0].success) << (report.ends[0].error ? report.ends[0].error->message : "");
    // The start names a single frame, while the end hands back the whole bracket in its order.
    EXPECT_EQ(report.ends[0].urls, frames);
    EXPECT_EQ(report.completions, std::vector<bool>{true});
    // The tolerance allows for the rounding of a time stored in a file, yet is far smaller than
    // the gap to the nearest other frame, 1/60.
    EXPECT_NEAR(exposureTimeOf(outPath("frame2.jpg")), 1.0 / 15, 1e-5);
    EXPECT_EQ(sizeOf(outPath("frame2.jpg")), (ns::Size{64, 48}));
}

// Not a picture, or a camera's picture cut short since it was added (it would decode with its
// missing part filled in grey): the item ends with code 2 and the next one runs.
TEST_F(BatchEngine, AnUnreadableFileEndsWithCodeTwoAndTheNextOneRuns) {
    const fs::path photo = vxtest::testDataFile("brackets-ghost-people/IMG_0960.JPG");
    // The made-up text file comes first so that this half is tested even where the sample photo is
    // absent and the second half is skipped.
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "cut short" : "not a picture");
        if (cutShort && photo.empty()) GTEST_SKIP() << "sample file not present: IMG_0960.JPG";
        // Each round starts with an empty output folder, so the list of names at the end belongs
        // to that round alone.
        fs::remove_all(out_.path().toStdString());
        fs::create_directories(out_.path().toStdString());
        const std::string broken = sources_.filePath("broken.jpg").toStdString();
        if (cutShort) {
            fs::copy_file(photo, broken, fs::copy_options::overwrite_existing);
            // Copying a file also copies its permissions. A read-only sample would otherwise give
            // a copy that cannot be shortened.
            fs::permissions(broken, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
            fs::resize_file(broken, fs::file_size(broken) / 2);
        } else {
            std::ofstream(broken) << "not a picture";
        }
        auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(),
                                 {ns::URL::fileURLWithPath(broken), shot("good.jpg")});
        const Report report = run(engine);

        ASSERT_EQ(report.ends.size(), 2u);
        EXPECT_FALSE(report.ends[0].success);
        ASSERT_TRUE(report.ends[0].error);
        EXPECT_EQ(report.ends[0].error->domain, kVXBatchErrorDomain);
        EXPECT_EQ(report.ends[0].error->code, 2);
        // The message carries the file's name without its folder.
        EXPECT_EQ(report.ends[0].error->message, "Can't open image at selected path: broken.jpg");
        EXPECT_TRUE(report.ends[1].success);
        // A failed item does not make the batch unfinished: the completion still says true, and
        // the failure shows in that item's end alone.
        EXPECT_EQ(report.completions, std::vector<bool>{true});
        EXPECT_EQ(outNames(), std::vector<std::string>{"good.jpg"});
    }
}

TEST_F(BatchEngine, AnOutputFolderThatCannotBeMadeEndsTheItemWithThePlatformsError) {
    // With a regular file named taken in the way, the folder taken/sub cannot be created whatever
    // rights the user has, so the failure does not depend on permissions.
    std::ofstream(outPath("taken")) << "a file where the folder would be";
    options_.outputFolderPath = outPath("taken/sub");
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg"), shot("b.jpg")});
    const Report report = run(engine);
    ASSERT_EQ(report.ends.size(), 2u);
    for (const auto& end : report.ends) {
        EXPECT_FALSE(end.success);
        ASSERT_TRUE(end.error);
        // The error has to be the one from the failed folder creation, handed on as it is and not
        // wrapped in the batch's own domain.
        EXPECT_NE(end.error->domain, kVXBatchErrorDomain);
    }
    EXPECT_EQ(report.completions, std::vector<bool>{true});
}

TEST_F(BatchEngine, TheEndBlockStopsTheBatchAfterItsItem) {
    // The end block of the first item asks for the stop. That item is complete by then, so its
    // file stays, the second is never started and the completion says false.
    stopAfter_ = 0;
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg"), shot("b.jpg")});
    const Report report = run(engine);
    EXPECT_EQ(report.starts.size(), 1u);
    EXPECT_EQ(report.ends.size(), 1u);
    EXPECT_EQ(report.completions, std::vector<bool>{false});
    EXPECT_EQ(outNames(), std::vector<std::string>{"a.jpg"});
}

TEST_F(BatchEngine, StopInTheOverwriteQuestionEndsTheBatchWithoutAnEndCall) {
    // Occupies the name the first export would take. The text makes it easy to see later that the
    // file was not touched.
    std::ofstream(outPath("a.jpg")) << "kept";
    auto presenter = answerCollisions(int(Engine::kOverwriteStop));
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg"), shot("b.jpg")});
    const Report report = run(engine);
    ASSERT_EQ(presenter->shown.size(), 1u);
    // The question names the picture in quotes and without its extension.
    EXPECT_NE(presenter->shown[0].messageText.find("\"a\""), std::string::npos);
    EXPECT_EQ(presenter->shown[0].buttons, (std::vector<std::string>{"Replace", "Stop", "Keep both"}));
    EXPECT_EQ(presenter->shown[0].suppressionButtonTitle, "Apply to all");
    // The name is settled before an item is announced, so an item stopped at the question has
    // neither a start nor an end.
    EXPECT_TRUE(report.starts.empty());
    EXPECT_TRUE(report.ends.empty());
    EXPECT_EQ(report.completions, std::vector<bool>{false});
    EXPECT_EQ(vxtest::readText(outPath("a.jpg")), "kept");
}

TEST_F(BatchEngine, ExportNamesOfACollision) {
    // The files already in the output folder, the answer the question would get, and the file name
    // that should come out; no name means the batch is to stop.
    struct Case {
        const char* name;
        std::vector<std::string> present;
        int64_t answer;
        std::optional<std::string> expected;
    };
    // KeepBothPastTwo finds "a 2" taken and moves on to "a 3" without a second question.
    // NoCollision has Stop as its answer on purpose: if the question were asked by mistake, the
    // result would be empty and not "a.jpg".
    const Case cases[] = {
        {"KeepBoth", {"a.jpg"}, Engine::kOverwriteKeepBoth, "a 2.jpg"},
        {"KeepBothPastTwo", {"a.jpg", "a 2.jpg"}, Engine::kOverwriteKeepBoth, "a 3.jpg"},
        {"Replace", {"a.jpg"}, Engine::kOverwriteReplace, "a.jpg"},
        {"Stop", {"a.jpg"}, Engine::kOverwriteStop, std::nullopt},
        {"NoCollision", {}, Engine::kOverwriteStop, "a.jpg"},
    };
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(out_.path().toStdString())) fs::remove(e.path());
        for (const auto& f : c.present) std::ofstream(outPath(f)) << "x";
        std::vector<std::string> asked;
        // The source need not exist, since the name comes from the URL alone. The .png ending
        // gives way to the one of the export type, here .jpg.
        const auto path = engine->exportPathForImageWithUrl(ns::URL::fileURLWithPath("/photos/a.png"), 0,
                                                            [&](const std::string& name) {
                                                                asked.push_back(name);
                                                                return c.answer;
                                                            });
        EXPECT_EQ(path, c.expected ? std::optional<std::string>(outPath(*c.expected)) : std::nullopt) << c.name;
        EXPECT_EQ(asked.size(), c.present.empty() ? 0u : 1u) << c.name;
        if (!asked.empty()) {
            EXPECT_EQ(asked[0], "a") << c.name;
        }
    }
    // Without permission asked, an existing file is simply replaced.
    options_.askForPermission = false;
    engine->setBatchOptions(options_);
    // The asking block can be null here because without askForPermission it is not called.
    EXPECT_EQ(engine->exportPathForImageWithUrl(ns::URL::fileURLWithPath("/photos/a.png"), 0, nullptr), outPath("a.jpg"));
}

TEST_F(BatchEngine, NamedExportsStayInTheFolderAndNeverReplaceAnInput) {
    // A pattern with a counter, into the chosen folder; "../" cannot lead out of it.
    options_.askForPermission = false;
    // The slash and dots of the prefix come out as a single underscore, so "../Trip-" gives
    // "_Trip-" and the file stays in the folder. The suffix counter starts at 9 and is padded to
    // two digits, giving _09 for the first item and _10 for the second.
    options_.prefixNamingOptions = {"../Trip-", 1};
    options_.suffixNamingOptions = {"_{##}", 9};
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg"), shot("b.jpg")});
    Report report = run(engine);
    EXPECT_EQ(report.completions, std::vector<bool>{true});
    EXPECT_EQ(outNames(), (std::vector<std::string>{"_Trip-a_09.jpg", "_Trip-b_10.jpg"}));

    // Written beside the sources under their own names, the sources would be lost: whatever the
    // overwrite setting or answer, each export gets a free name and no question is asked.
    for (const bool ask : {false, true}) {
        // The answer is the most harmful one possible, Replace for all. If the engine did ask, the
        // sources would be overwritten and the checks below would notice.
        auto presenter = answerCollisions(int(Engine::kOverwriteReplace), true);
        // Fresh options have no chosen folder, so the exports go beside the sources, where each
        // one's natural name is its own input.
        options_ = VXBatchOptions{};
        options_.askForPermission = ask;
        const std::vector<ns::URL> sources = {ns::URL::fileURLWithPath(sources_.filePath("a.jpg").toStdString()),
                                              ns::URL::fileURLWithPath(sources_.filePath("b.jpg").toStdString())};
        // Read before the run so that the source can be compared byte for byte afterwards.
        const std::string before = vxtest::readText(sources[1].path());
        engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), sources);
        report = run(engine);
        EXPECT_EQ(report.completions, std::vector<bool>{true}) << ask;
        ASSERT_EQ(report.starts.size(), 2u);
        // Both rounds write into the same source folder. The first leaves "a 2.jpg" there, so the
        // second has to go on to "a 3.jpg".
        EXPECT_EQ(fs::path(report.starts[0].exportPath).filename(), ask ? "a 3.jpg" : "a 2.jpg") << ask;
        EXPECT_EQ(vxtest::readText(sources[1].path()), before) << ask;
        EXPECT_TRUE(presenter->shown.empty()) << ask;
    }
}

TEST_F(BatchEngine, KeepBothForAllAsksOnceAndReplaceOverwrites) {
    std::ofstream(outPath("a.jpg")) << "old a";
    std::ofstream(outPath("b.jpg")) << "old b";
    // With "Apply to all" ticked, the answer given for a.jpg also settles b.jpg, hence one
    // question for two collisions.
    auto presenter = answerCollisions(int(Engine::kOverwriteKeepBoth), true);
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg"), shot("b.jpg")});
    Report report = run(engine);
    EXPECT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(report.completions, std::vector<bool>{true});
    EXPECT_EQ(outNames(), (std::vector<std::string>{"a 2.jpg", "a.jpg", "b 2.jpg", "b.jpg"}));
    EXPECT_EQ(vxtest::readText(outPath("a.jpg")), "old a");

    // A new batch asks again; "Replace" overwrites the file itself.
    presenter = answerCollisions(int(Engine::kOverwriteReplace));
    // The engine is reused with its options and only the images are replaced. This shows that an
    // answer for all lasts for one batch and is not carried into the next.
    engine->setImageUrls({ns::URL::fileURLWithPath(sources_.filePath("a.jpg").toStdString())});
    report = run(engine);
    EXPECT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(report.starts.at(0).exportPath, outPath("a.jpg"));
    // The old content was plain text, so readable picture properties prove that the file was
    // really replaced.
    EXPECT_TRUE(propertiesOf(outPath("a.jpg")));
}

TEST_F(BatchEngine, WriterPropertiesFollowTheExportType) {
    // For an export type, whether the properties carry a TIFF compression entry and whether they
    // carry a lossy quality.
    struct Case {
        const char* type;
        bool compression, quality;
    };
    const Case cases[] = {{"public.png", false, false},
                          {"public.tiff", true, false},
                          {"public.jpeg", false, true},
                          {"public.jpeg-2000", false, true}};
    // All three values are set for all types, so an entry that is missing from a result was left
    // out because of the type and not for lack of a value.
    options_.depth = 16;
    options_.tiffCompression = 5;
    options_.compressionQuality = 0.6;
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
    for (const Case& c : cases) {
        options_.saveType = c.type;
        engine->setBatchOptions(options_);
        // With no source properties passed in, what comes back is just what the engine adds for
        // the writer.
        const imageio::Dictionary p = engine->newImagePropertiesFromInfo(std::nullopt);
        EXPECT_EQ(p.number(imageio::key::Depth), 16) << c.type;
        const imageio::Dictionary* tiff = p.dictionary(imageio::key::TIFFDictionary);
        EXPECT_EQ(tiff != nullptr, c.compression) << c.type;
        if (tiff) {
            EXPECT_EQ(tiff->number(imageio::key::TIFFCompression), 5) << c.type;
        }
        EXPECT_EQ(p.contains(imageio::key::LossyCompressionQuality), c.quality) << c.type;
        if (c.quality) {
            EXPECT_DOUBLE_EQ(p.number(imageio::key::LossyCompressionQuality), 0.6) << c.type;
        }
        // The count rules out stray entries. The flags add as 0 or 1 to the depth that is always
        // there: PNG has 1 entry, TIFF 1 + 1 = 2 with its dictionary, JPEG 1 + 1 = 2 with its
        // quality.
        EXPECT_EQ(p.size(), size_t(1 + c.compression + c.quality)) << c.type;
    }
}

TEST_F(BatchEngine, TheSourcesPropertiesLoseOrientationAndColourSpace) {
    // Orientation is stored twice, at the top level and in the TIFF part, and both copies have to
    // go because a reader may use either. The maker and the exposure time sit next to the removed
    // entries to show that the rest of each dictionary survives.
    imageio::Dictionary exif, tiff, properties;
    exif.set("ColorSpace", 1);
    exif.set(imageio::key::ExifExposureTime, 0.5);
    tiff.set(imageio::key::TIFFOrientation, 6);
    tiff.set(imageio::key::TIFFMake, "Maker");
    properties.set(imageio::key::Orientation, 6);
    properties.set(imageio::key::ExifDictionary, exif);
    properties.set(imageio::key::TIFFDictionary, tiff);
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
    const auto p = engine->extractPropertiesFromImageSource(
        imageio::ImageSource::createWithImage(apptest::greyBitmap(8, 8, 9), properties, "public.jpeg"));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->contains(imageio::key::Orientation));
    ASSERT_TRUE(p->dictionary(imageio::key::TIFFDictionary));
    EXPECT_FALSE(p->dictionary(imageio::key::TIFFDictionary)->contains(imageio::key::TIFFOrientation));
    EXPECT_TRUE(p->dictionary(imageio::key::TIFFDictionary)->contains(imageio::key::TIFFMake));
    ASSERT_TRUE(p->dictionary(imageio::key::ExifDictionary));
    EXPECT_FALSE(p->dictionary(imageio::key::ExifDictionary)->contains("ColorSpace"));
    EXPECT_EQ(p->dictionary(imageio::key::ExifDictionary)->number(imageio::key::ExifExposureTime), 0.5);
    // A null source is accepted and gives no properties.
    EXPECT_FALSE(engine->extractPropertiesFromImageSource(nullptr));
}

TEST_F(BatchEngine, ALargerOutputRendersAtTheImageSizeAndIsScaledAfter) {
    struct Case {
        int64_t longEdge;
        ns::Size rendered, written;
    };
    // The source is 64 by 48. A long edge of 128 is beyond it, so the render is asked at 64 by 48
    // and the result is doubled to 128 by 96. A long edge of 60 is below it, so the render itself
    // is asked at 60 by 60 * 48 / 64 = 45 and needs no scaling.
    const Case cases[] = {{128, {64, 48}, {128, 96}}, {60, {60, 45}, {60, 45}}};
    for (const Case& c : cases) {
        options_.sizeToFitType = VXBatchOptions::SizeToFitLongEdge;
        options_.longEdge = c.longEdge;
        // Enlarging has to be allowed, or the case of 128 could not come out larger than its
        // source.
        options_.doNotEnlarge = false;
        options_.askForPermission = false;
        auto engine = engineWith(std::make_shared<HookedEngine>(), {shot("a.jpg")});
        const Report report = run(engine);
        ASSERT_EQ(report.ends.size(), 1u);
        EXPECT_TRUE(report.ends[0].success);
        ASSERT_EQ(engine->made.size(), 2u);  // the start's and the item's
        // Comparing the whole list also checks that the item was rendered in full size once and
        // not twice.
        EXPECT_EQ(engine->made[1]->asked, std::vector<ns::Size>{c.rendered}) << c.longEdge;
        EXPECT_EQ(sizeOf(outPath("a.jpg")), c.written) << c.longEdge;
    }
}

TEST_F(BatchEngine, SharpeningAddsOneLayerRightAboveTheActiveOne) {
    // Level 0 means no sharpening layer at all, not a layer with no effect.
    for (int64_t level : {0, 2}) {
        options_.imageProcessingSettings[kVXVelmoraBatchSettingsSharpeningLevel] = level;
        options_.askForPermission = false;
        auto engine = engineWith(std::make_shared<RecordingEngine>(), {shot("a.jpg")});
        const Report report = run(engine);
        ASSERT_EQ(report.ends.size(), 1u);
        ASSERT_EQ(engine->made.size(), 2u);
        // The layers are read from the item's processor after the batch; RecordingEngine's list is
        // what still holds it.
        const auto layers = engine->made[1]->layers();
        auto isSharpening = [](const std::shared_ptr<VXIPLayer>& layer) {
            // A null layer, or one without effects, counts as not sharpening. The conditional
            // yields a temporary copy, which the range-for keeps alive for the length of the loop.
            for (const auto& effect : layer && layer->effects() ? *layer->effects() : VXIPLayer::Effects{})
                if (effect->identifier() == "VEXASharpenEffect") return true;
            return false;
        };
        const auto count = std::count_if(layers.begin(), layers.end(), isSharpening);
        EXPECT_EQ(count, level == 0 ? 0 : 1) << level;
        if (level != 0) {
            // There has to be another layer beneath, so that sharpening was added to the stack and
            // did not take the place of what was there.
            ASSERT_GE(layers.size(), 2u);
            EXPECT_TRUE(isSharpening(layers.back()));
            // After the run the new layer is the last one and is also the active one.
            EXPECT_EQ(engine->made[1]->activeLayer(), layers.back());
        }
    }
}

TEST_F(BatchEngine, ACancelDuringTheRenderEndsUnfinishedAndLeavesNoFile) {
    auto engine = engineWith(std::make_shared<HookedEngine>(), {shot("a.jpg"), shot("b.jpg")});
    // The engine owns the hook and hands copies to its processors. A shared pointer captured in it
    // would make the engine keep itself alive.
    std::weak_ptr<Engine> weak = engine;
    int cancels = 0;
    engine->setCancelProcessBlock([&] { ++cancels; });
    // Runs as the render of the first item completes, at the last moment before the engine would
    // go on to write the file. It has to be set before run, since processors copy it when they are
    // made.
    engine->onRender = [weak] {
        if (auto e = weak.lock()) e->cancelProcessing();
    };
    const Report report = run(engine);
    EXPECT_EQ(report.completions, std::vector<bool>{false});
    // A cancelled item gets no end call; the completion with false is the batch's last word.
    EXPECT_TRUE(report.ends.empty());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(outNames().empty());
    // The cancelled engine must not hold on to the processor of the item it gave up.
    EXPECT_FALSE(engine->imageProcessor());
}

TEST_F(BatchEngine, TheEndOfTheApplicationCancelsARunningBatchAndWaitsForItsQueues) {
    auto hold = std::make_shared<QueueHold>();
    auto engine = engineWith(std::make_shared<HeldLoadEngine>(hold), {shot("a.jpg"), shot("b.jpg")});
    // Nothing but this cancel block lets the held load go on. If the application's end did not
    // cancel the batch, the load would stay blocked.
    engine->setCancelProcessBlock([hold] { hold->release(); });
    std::vector<bool> completions;
    // The start and end blocks are optional, so null is passed for both.
    engine->processImagesWithImageStartProcessBlock(nullptr, nullptr, [&](bool finished) { completions.push_back(finished); });
    // Waits until the processor's queue is really blocked. Ending earlier could cancel the batch
    // before its load had begun and would test nothing.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return hold->started.load(); }));

    // What the application runs as it ends, before the statics go.
    EXPECT_TRUE(ns::Application::sharedApplication().finishGlobalQueues());
    // Checked straight after the call, without another turn of the main loop: the end has to wait
    // for the processor's queue and not merely ask it to stop.
    EXPECT_TRUE(hold->returned) << "the load was still running on its processor's queue";
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_FALSE(engine->isProcessing());
    EXPECT_TRUE(outNames().empty());
    // An idle engine is left alone by a later end.
    EXPECT_TRUE(ns::Application::sharedApplication().finishGlobalQueues());
    // Still one entry, so the second end did not cancel or complete the batch again.
    EXPECT_EQ(completions, std::vector<bool>{false});
    // Reached when an expectation above has failed. The cancel releases the hold, so the blocked
    // queue is freed and does not hold up the tests that follow.
    if (!hold->returned) {
        engine->cancelProcessing();
        ns::RunLoop::main().runUntil([&] { return hold->returned.load(); });
    }
}

TEST_F(BatchEngine, APresetIsAppliedAtItsAmount) {
    const std::shared_ptr<VXPreset> preset = exposurePreset("Bright", 4.0);
    ASSERT_TRUE(preset);
    options_.askForPermission = false;
    // A dark grey of 60 leaves room to grow brighter, so the three amounts do not all run into
    // white.
    const ns::URL source = shot("a.jpg", {}, 64, 48, 60);

    std::vector<double> means;
    // The round without a preset is the baseline and has to come first, because options_ keeps the
    // preset entries once they are set.
    for (std::optional<double> amount : {std::optional<double>(), std::optional<double>(0.4), std::optional<double>(1.0)}) {
        if (amount) {
            options_.imageProcessingSettings[kVXBatchSettingsPresetUUID] = *preset->uuid();
            options_.imageProcessingSettings[kVXBatchSettingsPresetAmount] = *amount;
        }
        auto engine = engineWith(std::make_shared<RecordingEngine>(), {source});
        const Report report = run(engine);
        ASSERT_EQ(report.ends.size(), 1u);
        ASSERT_TRUE(report.ends[0].success);
        auto active = engine->made.at(1)->activeLayer();
        ASSERT_TRUE(active);
        // Without a preset the active layer stays at its full amount of 1.0; otherwise it carries
        // the amount from the options.
        EXPECT_DOUBLE_EQ(active->amount(), amount.value_or(1.0));
        // Measured inside the loop because the next round writes over the same file.
        means.push_back(meanOf(outPath("a.jpg")));
    }
    // The merge's tone curve flattens the exposure; the order and a clear step remain.
    EXPECT_GT(means[1], means[0] + 1);
    EXPECT_GT(means[2], means[1] + 2);
}

TEST_F(BatchEngine, TheReferenceFrameOfABracket) {
    // The option's entry, the number of frames in the bracket, and the frame index expected in the
    // HDR settings.
    struct Case {
        std::optional<int64_t> entry;
        size_t frames;
        int64_t expected;
    };
    // Entry 0 picks the first frame, 1 the middle one and 2 the last. With five frames 1 gives 5 /
    // 2 = 2 and 2 gives 5 - 1 = 4; with four frames 1 gives 4 / 2 = 2. An unknown entry such as 7
    // falls back to 0, and a missing one leaves the index already in the settings.
    const Case cases[] = {{2, 5, 4}, {1, 5, 2}, {0, 5, 0}, {7, 5, 0}, {1, 4, 2}, {2, 3, 2}, {std::nullopt, 5, 3}};
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
    for (const Case& c : cases) {
        // Cleared so that the case without an entry does not inherit the one before it.
        options_.imageProcessingSettings.clear();
        if (c.entry) options_.imageProcessingSettings[kVXVelmoraBatchSettingsReferenceImage] = *c.entry;
        engine->setBatchOptions(options_);
        auto settings = VXHDRSettings::defaultSettings();
        settings->setGhostRefImageIdx(3);  // what an absent entry keeps
        // The URLs are empty; what decides the result here is how many there are.
        engine->configureHDRSettings(settings, std::vector<ns::URL>(c.frames));
        EXPECT_EQ(settings->ghostRefImageIdx(), c.expected) << (c.entry ? *c.entry : -1) << " of " << c.frames;
    }
}

TEST_F(BatchEngine, TheMergeSettingsComeFromTheOptions) {
    options_.imageProcessingSettings = {{kVXVelmoraBatchSettingsAlignment, true},
                                        {kVXVelmoraBatchSettingsGhostReduction, true},
                                        {kVXVelmoraBatchSettingsAmount, 2},
                                        {kVXVelmoraBatchSettingsChromaticAberrationReduction, true},
                                        {kVXVelmoraBatchSettingsColorDenoise, false}};
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
    // Set before the processor is made, because makeImageProcessor is where the settings are put
    // together. With tone mapping off, fullOpen is expected to be on.
    engine->setToneMappingOn(false);
    auto hdr = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(engine->makeImageProcessor());
    ASSERT_TRUE(hdr && hdr->hdrSettings());
    const auto& s = *hdr->hdrSettings();
    EXPECT_TRUE(s.alignment());
    EXPECT_TRUE(s.ghostReduction());
    EXPECT_EQ(s.ghostAmount(), 2);
    EXPECT_TRUE(s.chromaticAbberationReduction());
    EXPECT_FALSE(s.colorDenoise());
    EXPECT_TRUE(s.fullOpen());
}

// Options that never held the alignment entry align (hand-held brackets came out doubled);
// one the user turned off stays off.
TEST_F(BatchEngine, BracketsAreAlignedUnlessTheOptionsTurnItOff) {
    // The entry in the options, if there is one, and the alignment it should lead to. A missing
    // entry and a stored false must not be treated alike.
    const std::pair<std::optional<bool>, bool> cases[] = {{std::nullopt, true}, {false, false}, {true, true}};
    for (const auto& [entry, aligned] : cases) {
        options_.imageProcessingSettings.clear();
        if (entry) options_.imageProcessingSettings[kVXVelmoraBatchSettingsAlignment] = *entry;
        auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
        auto hdr = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(engine->makeImageProcessor());
        ASSERT_TRUE(hdr && hdr->hdrSettings());
        EXPECT_EQ(hdr->hdrSettings()->alignment(), aligned) << (entry ? int(*entry) : -1);
        // Settings are reached in two ways, through a new processor and through
        // configureHDRSettings for the frames of an item. Both have to give the same alignment, or
        // the choice could be lost between them.
        auto settings = VXHDRSettings::defaultSettings();
        engine->configureHDRSettings(settings, std::vector<ns::URL>(3));
        EXPECT_EQ(settings->alignment(), aligned) << (entry ? int(*entry) : -1);
    }
}

TEST_F(BatchEngine, SaveImageAnswersNoWithoutAPictureOrADestination) {
    // A failed save shows an alert, so a scripted presenter answers it and the test does not wait
    // for a user.
    auto presenter = answerCollisions(ns::AlertFirstButtonReturn);
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {});
    const ns::URL target = ns::URL::fileURLWithPath(outPath("saved.png"));
    // First no picture, then a type no writer can be made for. Neither may leave a file behind,
    // not even an empty one.
    EXPECT_FALSE(engine->saveImage(nullptr, target, "public.png", {}));
    EXPECT_FALSE(engine->saveImage(apptest::greyBitmap(8, 8, 9), target, "public.unknown", {}));
    EXPECT_TRUE(outNames().empty());
    EXPECT_TRUE(engine->saveImage(apptest::greyBitmap(8, 8, 9), target, "public.png", {}));
    EXPECT_EQ(sizeOf(outPath("saved.png")), (ns::Size{8, 8}));
    ASSERT_FALSE(presenter->shown.empty());
    EXPECT_EQ(presenter->shown[0].messageText, "Image cannot be saved");
}

// Adds a count of temporary files, so that the tests can tell whether making a thumbnail cleans up
// after itself.
class BatchThumbnails : public BatchEngine {
protected:
    size_t temporaryFiles() const {
        // An empty name means there is no such folder, which counts as no files.
        const std::string folder = ns::FileManager::privateTemporaryDirectory();
        size_t n = 0;
        if (!folder.empty())
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
        return n;
    }
};

TEST_F(BatchThumbnails, BeforeAndAfterOfTheCurrentItem) {
    const size_t before = temporaryFiles();
    // The source is twice as wide as it is high while the thumbnail is 4 to 3, so an exact 40 by
    // 30 shows that the asked size wins over the picture's own shape.
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg", {}, 120, 60)});
    std::optional<imageio::NSImage> original, after;
    engine->getThumbnailWithSize({40, 30}, [&](const imageio::NSImage& i) { original = i; },
                                 [&](const imageio::NSImage& i) { after = i; });
    // The two images arrive through separate blocks, so the loop has to run until both are there.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return original && after; }, std::chrono::seconds(60)));
    ASSERT_TRUE(original->cgImage);
    EXPECT_EQ(original->cgImage->width, 40u);
    EXPECT_EQ(original->cgImage->height, 30u);
    ASSERT_TRUE(after->cgImage);
    EXPECT_EQ(after->width, 40);
    EXPECT_EQ(after->height, 30);
    // The count is taken as soon as the after image has arrived, so its temporary files have to be
    // gone by then.
    EXPECT_EQ(temporaryFiles(), before);
}

TEST_F(BatchThumbnails, AnAfterImageOfAnItemNoLongerCurrentIsDropped) {
    const size_t before = temporaryFiles();
    auto engine = engineWith(std::make_shared<VXCorVelmoraBatchProcessingController>(), {shot("a.jpg"), shot("b.jpg")});
    bool original = false, after = false;
    engine->getThumbnailWithSize({40, 30}, [&](const imageio::NSImage&) { original = true; },
                                 [&](const imageio::NSImage&) { after = true; });
    // Changed before the main loop has run again, so the after image of item 0 comes in when item
    // 1 is the current one. The original is still delivered; the after image is not.
    engine->setCurrentProcessingImageIndex(1);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return original && temporaryFiles() == before; }, std::chrono::seconds(60)));
    // A wrongly delivered after image might still be on its way. Draining the thumbnail queue and
    // then the main loop gives it the chance to arrive before the check that it did not.
    Engine::thumbQueue().sync([] {});
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(after);
}

TEST_F(BatchThumbnails, AQuickThumbnailFillsItsSizeOrIsEmpty) {
    const ns::URL wide = shot("wide.jpg", {}, 200, 50);
    std::optional<imageio::NSImage> got;
    // The result is checked without running the main loop, so the block has to be called before
    // thumbnailForPath returns. A 200 by 50 picture has to come out as a full 30 by 30 square.
    Engine::thumbnailForPath(wide.path(), {30, 30}, [&](const imageio::NSImage& i) { got = i; });
    ASSERT_TRUE(got && got->cgImage);
    EXPECT_EQ(got->cgImage->width, 30u);
    EXPECT_EQ(got->cgImage->height, 30u);
    // Cleared so that the second check cannot pass on the first call's image.
    got.reset();
    Engine::thumbnailForPath(sources_.filePath("missing.jpg").toStdString(), {30, 30},
                             [&](const imageio::NSImage& i) { got = i; });
    // A missing file still calls the block, with an empty image, so a caller waiting for an answer
    // gets one.
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->cgImage);
    EXPECT_EQ(got->width, 0);
}

// Frames 6-10 (one five-frame series) and 14-16 (a ±2 EV set of one second) of the real-estate
// sample, grouped by the batch input and merged, with a preset, through the real engine.
TEST_F(BatchEngine, RealBracketsAreGroupedAndMergedOnePictureEach) {
    const fs::path sample = vxtest::testDataFile("brackets-realestate-groups");
    if (sample.empty()) GTEST_SKIP() << "brackets-realestate-groups not present";
    // The frames are copied into a folder of their own, so the model sees these eight and none of
    // the sample's other pictures.
    for (int frame : {6, 7, 8, 9, 10, 14, 15, 16}) {
        const fs::path file = sample / (std::to_string(frame) + ".jpg");
        if (!fs::exists(file)) GTEST_SKIP() << file << " not present";
        fs::copy_file(file, fs::path(sources_.path().toStdString()) / file.filename());
    }
    auto model = VXProperClass::newInstanceAs<VXBatchPreviewModel>("VXBatchPreviewModel");
    ASSERT_TRUE(model);
    auto delegate = std::make_shared<batchtest::RecordingDelegate>();
    model->setDelegate(delegate);
    model->addURLs({ns::URL::fileURLWithPath(sources_.path().toStdString())}, false);
    // Grouping runs on its own after the URLs are added; the brackets are read once the delegate
    // has heard of the first result.
    ASSERT_TRUE(batchtest::waitForGroupings(*model, *delegate, 1));
    const auto brackets = model->brackets();
    auto framesOf = [](const std::vector<ns::URL>& bracket) {
        std::vector<std::string> names;
        for (const auto& u : bracket) names.push_back(fs::path(u.path()).stem());
        // Sorted as numbers, because as text "10" would come before "6". The file names are plain
        // numbers, as std::stoi needs.
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return std::stoi(a) < std::stoi(b); });
        return names;
    };
    // Fatal on a mismatch, since the lines below index both brackets.
    ASSERT_EQ(brackets.size(), 2u);
    EXPECT_EQ(framesOf(brackets[0]), (std::vector<std::string>{"6", "7", "8", "9", "10"}));
    EXPECT_EQ(framesOf(brackets[1]), (std::vector<std::string>{"14", "15", "16"}));

    const std::shared_ptr<VXPreset> preset = exposurePreset("Batch look", 1.0);
    ASSERT_TRUE(preset);
    options_.imageProcessingSettings[kVXBatchSettingsPresetUUID] = *preset->uuid();
    options_.imageProcessingSettings[kVXBatchSettingsPresetAmount] = 1.0;
    // The engine is made by its class name, and the brackets are the ones the model found, so this
    // follows the path from input to export as a whole.
    auto engine = engineWith(VXProperClass::newInstanceAs<Engine>("VXVelmoraBatchProcessingController"), model->URLs(),
                             brackets);
    const Report report = run(engine);

    ASSERT_EQ(report.starts.size(), 2u);
    // The middle frame stands for each bracket: 5 / 2 = 2 is 8.jpg in the first, and 3 / 2 = 1 is
    // the second frame of the other.
    EXPECT_EQ(fs::path(report.starts[0].path).filename(), "8.jpg");
    EXPECT_EQ(report.starts[0].exportPath, outPath("8.jpg"));
    EXPECT_EQ(report.starts[1].path, brackets[1][1].path());
    ASSERT_EQ(report.ends.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(report.ends[i].success) << (report.ends[i].error ? report.ends[i].error->message : "");
        EXPECT_EQ(report.ends[i].urls, brackets[i]);
        const std::string written = report.starts[i].exportPath;
        const auto properties = propertiesOf(written);
        ASSERT_TRUE(properties) << written;
        // The type is read from the written file itself, not judged by its extension.
        EXPECT_EQ(imageio::ImageSource::createWithPath(written)->type(), "public.jpeg");
        // The merged picture carries the exposure time and the pixel size of the frame named at
        // its start.
        EXPECT_NEAR(exposureTimeOf(written), exposureTimeOf(report.starts[i].path), 1e-6) << written;
        EXPECT_EQ(sizeOf(written), sizeOf(report.starts[i].path)) << written;
    }
    EXPECT_EQ(report.completions, std::vector<bool>{true});
    // Eight sources give two pictures, one for each bracket, with nothing else left in the folder.
    EXPECT_EQ(outNames().size(), 2u);
}

}  // namespace
