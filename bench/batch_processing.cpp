// The serial batch engine of the HDR product: the two real-estate brackets (a five-frame series
// of 1920 × 1080 and a three-frame set of 1920 × 1280, merged) and ten 24-MP JPEGs made here, each
// written as a JPEG. Per item: the load (or merge), the render, the encoding and the write, in
// seconds, and the resident memory after each item, which must not grow over the batch. Grouping
// 500 files of ten-frame series by the batch input.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchPreview.h"
#include "BenchSupport.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchHelper.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewModel.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorVelmoraBatchProcessingController.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/ImageIO/ImageDestination.h"
#include "VXCore/Categories/NSURL+HDRBracket.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// The bundle path is set once per process, through the static, and before the shared helper, which
// runs on each call with this program's own name. The benchmarks call this first because a filter
// may run any one of them alone.
void ensureApplication() {
    static const bool bundled = [] {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        return true;
    }();
    (void)bundled;
    vxbench::ensureApplication("vx_bench_batch_processing");
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The stages of the current item, timed where the processor is called and calls back.
struct Stages {
    // One slot per stage, overwritten by the next request, so the timings hold only while items
    // are processed one after another.
    Clock::time_point loadAsked, renderAsked, renderDone;
    // Sums over the batch in seconds, divided by the item count at the end. The save time runs
    // from the end of the render to the item's progress call, so it covers both encoding and
    // writing.
    double load = 0, render = 0, save = 0;
};

// Overrides the two calls that are timed: each notes the clock and hands the base class a
// completion that adds the elapsed time before passing the results on unchanged. What the caller
// does inside its own completion is therefore not counted in that stage.
class TimedProcessor : public VXHDRProcessor {
public:
    // The constructor is private, so objects are made here: the class is initialised before
    // construction, and the stages are in place before the caller can start a load.
    static std::shared_ptr<TimedProcessor> make(std::shared_ptr<Stages> stages) {
        initializeClass();
        std::shared_ptr<TimedProcessor> p(new TimedProcessor);
        p->setUp();
        p->stages_ = std::move(stages);
        return p;
    }
    void loadImageFromURLs(const std::vector<ns::URL>& urls, bool useFastRaw,
                           const VXImageProcessCompletion& completion) override {
        stages_->loadAsked = Clock::now();
        // The lambda holds the stages by shared pointer and does not go through the processor, so
        // a late completion still has a valid place to add its time.
        VXHDRProcessor::loadImageFromURLs(urls, useFastRaw, [s = stages_, completion](auto a, auto b, auto c, auto d, ns::Size e, ns::Rect f) {
            s->load += secondsSince(s->loadAsked);
            completion(a, b, c, d, e, f);
        });
    }
    void processFullSizeImageWithColorspace(int64_t colorspace, ns::Size size, int64_t depth, bool a, bool b, bool c,
                                            bool d, bool async, const VXImageProcessCompletion& completion) override {
        stages_->renderAsked = Clock::now();
        VXHDRProcessor::processFullSizeImageWithColorspace(
            colorspace, size, depth, a, b, c, d, async,
            [s = stages_, completion](auto p, auto t, auto r, auto h, ns::Size e, ns::Rect f) {
                s->render += secondsSince(s->renderAsked);
                // Taken before the completion runs, so that whatever the completion starts counts
                // towards saving and not towards the render.
                s->renderDone = Clock::now();
                completion(p, t, r, h, e, f);
            });
    }

private:
    TimedProcessor() = default;
    std::shared_ptr<Stages> stages_;
};

class TimedEngine : public VXCorVelmoraBatchProcessingController {
public:
    // The base class's processor is made only to read its HDR settings, which the timed one takes
    // over so that it renders with the engine's own configuration. If the cast fails, the timed
    // processor keeps the settings it was made with.
    std::shared_ptr<VXImageProcessorProtocol> makeImageProcessor() override {
        auto settings = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(
            VXCorVelmoraBatchProcessingController::makeImageProcessor());
        auto processor = TimedProcessor::make(stages);
        processor->setExportMode(true);
        if (settings) processor->setHdrSettings(settings->hdrSettings());
        return processor;
    }
    // Shared by the processors this engine makes, so the sums cover the whole batch; runBatch
    // reads them once the batch has ended.
    std::shared_ptr<Stages> stages = std::make_shared<Stages>();
};

// Empty brackets mean that a single image is an item. Otherwise a bracket is an item, and the
// images are the same files as one flat list.
struct Batch {
    std::vector<ns::URL> images;
    std::vector<std::vector<ns::URL>> brackets;
};

Batch realEstateBrackets() {
    Batch batch;
    const fs::path sample = vxtest::testDataFile("brackets-realestate-groups");
    if (sample.empty()) return batch;
    for (const auto& set : {std::vector<int>{6, 7, 8, 9, 10}, std::vector<int>{14, 15, 16}}) {
        std::vector<ns::URL> bracket;
        for (int frame : set) {
            const fs::path file = sample / (std::to_string(frame) + ".jpg");
            // One missing frame empties the whole result, not just its bracket, and the caller
            // then skips the benchmark: a shorter bracket would merge fewer frames and give times
            // that cannot be compared.
            if (!fs::exists(file)) return {};
            bracket.push_back(ns::URL::fileURLWithPath(file.string()));
            batch.images.push_back(bracket.back());
        }
        batch.brackets.push_back(bracket);
    }
    return batch;
}

// Ten 6000 × 4000 JPEGs of a gradient, each a little brighter than the last.
const Batch& tenPictures(const QTemporaryDir& dir) {
    // The lambda runs on the first call only, so the folder of a later call is ignored, and the
    // empty batch of a failed save is remembered too.
    static const Batch batch = [&dir] {
        Batch b;
        for (int i = 0; i < 10; ++i) {
            QImage picture(6000, 4000, QImage::Format_RGB888);
            for (int y = 0; y < picture.height(); ++y) {
                uchar* row = picture.scanLine(y);
                for (int x = 0; x < picture.width(); ++x) {
                    // The integer scaling stays within a byte: the last column gives 5999 * 255 /
                    // 6000 = 254. Blue is constant within a picture and goes from 40 in the first
                    // to 130 in the tenth.
                    row[3 * x] = uchar((x * 255) / 6000);
                    row[3 * x + 1] = uchar((y * 255) / 4000);
                    row[3 * x + 2] = uchar(40 + 10 * i);
                }
            }
            const QString path = dir.filePath(QString("picture%1.jpg").arg(i));
            if (!picture.save(path, "JPG", 90)) return Batch{};
            b.images.push_back(ns::URL::fileURLWithPath(path.toStdString()));
        }
        return b;
    }();
    return batch;
}

// Runs one batch into `out`; false when an item fails or the batch does not finish.
bool runBatch(benchmark::State& state, const Batch& batch, const QTemporaryDir& out) {
    auto engine = std::make_shared<TimedEngine>();
    VXBatchOptions options;
    options.saveType = "public.jpeg";
    options.chooseFolder = true;
    options.outputFolderPath = out.path().toStdString();
    options.askForPermission = false;
    engine->setImageUrls(batch.images);
    engine->setBrackets(batch.brackets);
    engine->setUseBrackets(!batch.brackets.empty());
    engine->setBatchOptions(options);

    // The two brackets of eight frames count as 2 items, the ten pictures as 10.
    const size_t items = batch.brackets.empty() ? batch.images.size() : batch.brackets.size();
    bool failed = false, finished = false, ended = false;
    double write = 0;
    std::vector<double> residentAfterItem;
    auto stages = engine->stages;
    // The blocks write to this function's locals, which is why it waits below for the finish
    // block.
    engine->processImagesWithImageStartProcessBlock(
        nullptr,
        [&, stages](const std::vector<ns::URL>&, int64_t, bool success, const std::optional<ns::Error>&, bool*) {
            // One failed item fails the whole batch, whatever the later items report.
            failed |= !success;
            stages->save += secondsSince(stages->renderDone);
            residentAfterItem.push_back(vxbench::statusMiB("VmRSS:"));
        },
        [&](bool done) {
            // Kept apart from the end flag: a finish call with false ends the wait at once but
            // still makes the run fail.
            finished = done;
            ended = true;
        });
    ns::RunLoop::main().runUntil([&] { return ended; }, std::chrono::minutes(30));
    // An empty block on the engine's queue and then a run of the main loop until idle let work
    // still queued around the finish call complete before the output folder is read.
    VXVelmoraBatchProcessingController::processQueue().sync([] {});
    ns::RunLoop::main().runUntilIdle();
    if (failed || !finished) return false;

    // The write alone: the same bytes again, atomically, as the engine writes them.
    for (const auto& entry : fs::directory_iterator(out.path().toStdString())) {
        // Read before the clock starts, so that only the write is timed.
        auto data = ns::FileManager::defaultManager().contentsAtPath(entry.path().string());
        if (!data) continue;
        const auto t = Clock::now();
        ns::FileManager::defaultManager().writeData(*data, entry.path().string(), true);
        write += secondsSince(t);
    }
    const double n = double(items);
    state.counters["load_s"] = stages->load / n;
    state.counters["render_s"] = stages->render / n;
    // Saving less the repeated write leaves the encoding: 12 s of saving, 2 s of writing and 10
    // items give 1 s per item. The two writes are separate measurements, so the difference could
    // fall below zero and is cut off there.
    state.counters["encode_s"] = std::max(0.0, stages->save - write) / n;
    state.counters["write_s"] = write / n;
    state.counters["rss_first_item_MiB"] = residentAfterItem.empty() ? 0 : residentAfterItem.front();
    state.counters["rss_last_item_MiB"] = residentAfterItem.empty() ? 0 : residentAfterItem.back();
    state.counters["peak_MiB"] = vxbench::peakMiB();
    return true;
}

// The batch must not be empty, since the time is divided by the item count; both callers check
// this first.
void benchBatch(benchmark::State& state, const Batch& batch) {
    const size_t items = batch.brackets.empty() ? batch.images.size() : batch.brackets.size();
    for (auto _ : state) {
        QTemporaryDir out;
        // Resets the high-water mark so that the peak reported by runBatch leaves out the making
        // of the source pictures.
        vxbench::resetPeakMemory();
        const auto t = Clock::now();
        if (!runBatch(state, batch, out)) return state.SkipWithError("the batch failed");
        state.counters["s_per_item"] = secondsSince(t) / double(items);
    }
}

void BM_BatchRealEstateBrackets(benchmark::State& state) {
    ensureApplication();
    const Batch batch = realEstateBrackets();
    if (batch.brackets.empty()) return state.SkipWithError("brackets-realestate-groups not present");
    benchBatch(state, batch);
}
BENCHMARK(BM_BatchRealEstateBrackets)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_BatchTen24MPJpegs(benchmark::State& state) {
    ensureApplication();
    // Static because the batch in tenPictures is static too and its URLs point into this folder,
    // which is removed when the object is destroyed.
    static QTemporaryDir sources;
    const Batch& batch = tenPictures(sources);
    if (batch.images.empty()) return state.SkipWithError("the pictures could not be written");
    benchBatch(state, batch);
}
BENCHMARK(BM_BatchTen24MPJpegs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 50 series of ten frames (one second apart, biases -4.5 to +4.5 EV) as small JPEGs.
std::vector<ns::URL> fiveHundredFrames(const QTemporaryDir& dir) {
    std::vector<ns::URL> urls;
    for (int series = 0; series < 50; ++series)
        for (int frame = 0; frame < 10; ++frame) {
            imageio::Dictionary exif, properties;
            const double bias = frame - 4.5;
            // Neighbouring frames are one stop apart around 1/60 s: frame 0 gets about 1/1358 s,
            // frame 9 about 0.38 s.
            const double time = std::exp2(bias) / 60;
            exif.set(imageio::key::ExifExposureTime, time);
            // The shutter speed in EXIF's logarithmic form, kept consistent with the exposure
            // time: about 10.4 for frame 0 and 1.4 for frame 9.
            exif.set(imageio::key::ExifShutterSpeedValue, -std::log2(time));
            exif.set(imageio::key::ExifExposureBiasValue, bias);
            exif.set(imageio::key::ExifExposureProgram, 1);
            exif.set(imageio::key::ExifFocalLength, 24);
            exif.set(imageio::key::ExifFNumber, 8);
            exif.set(imageio::key::ExifISOSpeedRatings, imageio::Value::Array{100});
            char date[32];
            // Series start two minutes apart and the frame number is the second: series 29 starts
            // at 10:58:00, series 30 at 11:00:00. From the last frame of one series to the first
            // of the next are 111 s, against 1 s within a series.
            std::snprintf(date, sizeof date, "2024:03:01 %02d:%02d:%02d", 10 + series / 30, (series * 2) % 60, frame);
            exif.set(imageio::key::ExifDateTimeOriginal, std::string(date));
            properties.set(imageio::key::ExifDictionary, exif);
            const std::string path =
                dir.filePath(QString("s%1_f%2.jpg").arg(series, 2, 10, QChar('0')).arg(frame)).toStdString();
            auto image = std::make_shared<imageio::Image>();
            image->width = image->height = 64;
            image->bytesPerRow = 64 * 3;
            image->pixels.assign(image->bytesPerRow * 64, uint8_t(20 * frame));
            auto destination = imageio::ImageDestination::createWithPath(path, "public.jpeg", 1);
            if (!destination) return {};
            destination->addImage(image, properties, "");
            if (!destination->finalize()) return {};
            urls.push_back(ns::URL::fileURLWithPath(path));
        }
    return urls;
}

void BM_Group500Files(benchmark::State& state) {
    ensureApplication();
    static QTemporaryDir dir;
    static const std::vector<ns::URL> urls = fiveHundredFrames(dir);
    // A failure while writing returns an empty list, which this check catches.
    if (urls.size() != 500) return state.SkipWithError("the frames could not be written");
    size_t brackets = 0;
    for (auto _ : state) {
        // Cold: every file's EXIF is read again, as on a new add.
        NSURLHDRBracket::clearMetadataCache();
        auto model = std::make_shared<VXCorBatchPreviewModel>();
        // The sort by extension and time is part of the measured work, together with the grouping.
        const auto groups = model->parseBracketsWithURLs(VXBatchHelper::sortURLsByExtensionAndTime(urls));
        brackets = groups ? groups->size() : 0;
        benchmark::DoNotOptimize(brackets);
    }
    // The files hold 50 series, so this counter shows whether the grouping told them apart; a null
    // result counts as 0.
    state.counters["brackets"] = double(brackets);
    state.SetItemsProcessed(state.iterations() * int64_t(urls.size()));
}
BENCHMARK(BM_Group500Files)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
