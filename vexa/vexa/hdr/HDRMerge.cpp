#include <vexa/hdr/HDRMerge.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <new>
#include <optional>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <opencv2/core.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vexa/core/CropDescription.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFrameAlignment.h>
#include <vexa/hdr/HDRFusion.h>
#include <vexa/hdr/HDRSingleImage.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/LegacyLocalTone.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/camera_profiles/RawImageDevelop.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

using RGB = PixelRGB<float>;

constexpr float kCompressionRadius = -50.0f;
constexpr float kCompressionWeight = 1.0f;
constexpr float kSizeScalePerPixel = 0.0009765625f;  // 1 / 1024

// A bracket merge streams whole frames through memory pass after pass. Past about two fifths of
// the cores (six at least) its threads mostly wait on memory side by side: on 15 cores the 36-MP
// set took 1.2 s and 12.8 CPU s with all of them, 1.6 s and 11.0-11.6 with eight, 1.8 s and
// 10.3 with six (medians of eight runs each, alternated); the same pixels either way.
int mergeThreads() {
    const int cores = tbb::this_task_arena::max_concurrency();
    return std::min(cores, std::max(6, (2 * cores + 4) / 5));
}

ImageReaderOpenFlag baseFlags(const HDRSettings& s) {
    return (s.colorDenoise ? ImageReaderOpenFlag_ColorDenoise : ImageReaderOpenFlag_None) |
           (s.chromaticAbberationReduction ? ImageReaderOpenFlag_ChromaticAberration : ImageReaderOpenFlag_None);
}

void report(const HDRProgress& progress, HDRMergingPhaseName phase) {
    if (progress) progress(phase);
}

HDRResult finish(const ImageDataPtr& out, const std::shared_ptr<ImageMetadata>& metadata, ImageDataPtr middle) {
    auto source = std::make_shared<const ImageSource>(out, metadata);
    return {std::make_shared<Image>(source), std::move(middle)};
}

// Develops `source` into `target` with the record's as-shot white balance.
void developRaw(const ImageDataPtrConst& source, const ImageDataPtr& target, const ImageDataPtrConst& preview,
                const QuarnelExifData& exif, bool option, float exposure = 0.0f) {
    RawImageDevelop develop;
    develop.params.temperature = exif.WBTemperature;
    develop.params.tint = exif.WBTint;
    develop.params.exposure = exposure;
    develop.params.flag = option;
    const ImageMetadata metadata(exif, std::make_shared<const Exiv2::ExifData>());
    develop.develop(source, target, preview, metadata, 1.0f, RectZero, false);
}

// Road A: the one file as it is, flagged as an HDR result.
HDRResult openDirectly(const std::string& path, const HDRSettings& settings, Size size, const HDRProgress& progress) {
    report(progress, Loading);
    const ImageReaderOpenFlag flags =
        baseFlags(settings) | (settings.fullOpen ? ImageReaderOpenFlag_HDRFullOpen : ImageReaderOpenFlag_HDRPreviewOpen);
    const ImageReaderResult opened = ImageReader::instance()->open(path, size, flags, nullptr);
    if (opened.error != NoError || !opened.image) return {};
    opened.image->setIsHDR(1.0f);
    ImageDataPtr pixels = opened.image->imageData(SizeZero, RectZero, true);
    if (!pixels) {
        writeDiagnosticf(std::source_location::current(), "Can't open image at path: %s", path.c_str());
        return {};
    }
    return {opened.image, pixels->copy(RectZero)};
}

// Road B: three synthetic exposures of one photo, fused and finished against the photo.
HDRResult singleImageHDR(const std::string& path, const HDRSettings& settings, Size size, const HDRProgress& progress,
                         const std::stop_token& stop) {
    report(progress, Loading);
    const hdr_frame_t photo = loadFile(path, baseFlags(settings) | ImageReaderOpenFlag_HDRSinglePhoto, size);
    if (!photo.data || !photo.metadata) return {};
    const QuarnelExifData& exif = photo.metadata->exif;
    const bool raw = exif.isRaw;
    // The developer's preview-based steps run on a 512-wide copy instead of the full photo.
    ImageDataPtr preview;
    if (raw && photo.data->width() > 0)
        preview = photo.data->resize(Size(512, int(int64_t(photo.data->height()) * 512 / photo.data->width())),
                                     RectZero, true);
    const ImageDataPtr kept = photo.data->copy(RectZero);
    if (raw) developRaw(photo.data, kept, preview, exif, false);

    std::vector<hdr_frame_t> frames(3);
    // A raw photo's outer frames are both +1.5: its shadows come from development, not from a
    // darker frame.
    const float rasterEvs[3] = {-2.5f, 0.0f, 2.5f}, rawEvs[3] = {1.5f, 0.0f, 1.5f};
    for (int i = 0; i < 3; ++i) {
        frames[i].path = path;
        frames[i].ev = raw ? rawEvs[i] : rasterEvs[i];
        frames[i].metadata = std::make_shared<const ImageMetadata>(exif.deepCopyDCP(), photo.metadata->exifData);
    }
    if (raw)
        processRawFrames(photo.data, preview, frames);
    else
        processNonRawFrames(photo.data, frames);
    for (const hdr_frame_t& f : frames)
        if (!f.data) return {};

    auto out = std::make_shared<ImageData>(frames[0].data->size(), frames[0].data->colorProfileType());
    report(progress, Merging);
    computeFusionDebevec(frames, out->data(), nullptr);
    auto metadata = std::make_shared<ImageMetadata>(*frames[frames.size() / 2].metadata);
    metadata->exif.isHDR = true;
    metadata->exif.developed = true;
    const Size frameSize = frames[0].data->size();
    frames.clear();
    if (stop.stop_requested()) return {};

    HDRCompressionEffect(out->data(), nullptr, out->width(), out->height(), kCompressionRadius, kCompressionWeight,
                         float(out->width()) * kSizeScalePerPixel);
    const float noise = getNoiseAmount(ImageReader::instance()->getColorDepth(path), exif.isoSpeed);
    postProcessSingleHDR(kept, out, noise);
    const auto [brightness, contrast] = estimateBrightnessContrast(kept, out);
    applyAutoParams(out, brightness, contrast);

    const ImageData source(*out);
    const float amount = (contrast - 0.5f * brightness) * 0.35f;
    legacy::LGFX_Clarity(out->data(), source.data(), frameSize.width, frameSize.height, amount,
                         std::clamp(amount, 0.0f, 1.0f) * -0.45f + 1.4f, 1.0f);
    // The kept photo once more, now developed from the undeveloped pixels with the option on.
    if (raw) developRaw(photo.data, kept, preview, exif, true);
    return finish(out, metadata, kept);
}

// The middle bracket held in codes until the compression's last step makes its floats, a row at a
// time as it reaches each row: the same floats the whole conversion gives.
class LateMiddle final : public MiddleRows {
public:
    explicit LateMiddle(std::shared_ptr<const EightBitPicture> codes) : codes_(std::move(codes)) {}
    void begin() override {
        pixels_ = std::make_shared<ImageData>(codes_->size(), ImageDataColorProfileType_KelvraRGB);
        // Rows side by side share huge pages: faulted in a page to a task instead.
        populateInParallel(pixels_->data(), size_t(pixels_->area()) * sizeof(PixelRGB<float>));
    }
    const PixelRGB<float>* row(int y) override {
        PixelRGB<float>* r = pixels_->row(y);
        codes_->rowsToFloat(y, 1, r);
        return r;
    }
    // The bracket in floats once the compression has made every row; its codes go.
    ImageDataPtr pixels() {
        if (!pixels_) pixels_ = codes_->toFloat();
        codes_.reset();
        return pixels_;
    }

private:
    std::shared_ptr<const EightBitPicture> codes_;
    ImageDataPtr pixels_;
};

// Road C: a set of brackets.
HDRResult mergeBrackets(const std::vector<std::string>& paths, const HDRSettings& settings, const HDRProgress& progress,
                        const std::stop_token& stop) {
    report(progress, Loading);
    // Brackets decode side by side; each load still checks for a stop request before it opens its
    // file, and the frames keep the order of the paths.
    // JPEG brackets stay in their 8-bit codes until fused, at a quarter of their float memory;
    // ghost removal's replacements are made on their rows as the fusion reads them.
    const ImageReaderOpenFlag flags = baseFlags(settings) | ImageReaderOpenFlag_HDRBracket |
                                      ImageReaderOpenFlag_EightBitTables | ImageReaderOpenFlag_EightBitCodes;
    std::vector<hdr_frame_t> loaded(paths.size());
    loops::parallelFor(tbb::blocked_range<size_t>(0, paths.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i)
            if (!stop.stop_requested()) {
                hdr_frame_t& f = loaded[i];
                f = loadFile(paths[i], flags, SizeZero);
                // A raw's clipped light renders below 1: the fusion must see it as clipped.
                if (f.data && f.metadata && f.metadata->exif.isRaw) f.white = developedClipWhite(*f.data);
            }
    });
    // Each load copied its picture out of the decoded one, whose buffer now idles in the pool;
    // nothing of the merge asks for that size again before alignment, so it goes back now.
    MemoryManager::instance()->clean();
    if (stop.stop_requested()) return {};
    std::vector<hdr_frame_t> frames;
    for (hdr_frame_t& f : loaded)
        if (f.loaded()) frames.push_back(std::move(f));
    if (paths.empty()) {
        writeDiagnostic("no brackets to merge");
        return {};
    }
    if (frames.empty()) {
        // Each file that failed has said why.
        writeDiagnosticf(std::source_location::current(), "none of the %zu brackets could be loaded; nothing to merge",
                         paths.size());
        return {};
    }

    if (settings.alignment) {
        report(progress, Aligning);
        alignFrames(frames, int(frames.size() / 2), true);
    }
    if (stop.stop_requested()) return {};
    // Without alignment every step reads the first bracket's size from all of them.
    const Size size = frames[0].size();
    for (const hdr_frame_t& f : frames)
        if (f.size() != size) {
            writeDiagnosticf(std::source_location::current(), "%s (%s is %dx%d, %s is %dx%d)",
                             "Brackets differ in size; turn alignment on to merge them.", frames[0].path.c_str(),
                             size.width, size.height, f.path.c_str(), f.size().width, f.size().height);
            return {};
        }
    const int W = size.width, H = size.height;

    fillEVsAndSort(frames);
    if (settings.ghostReduction) {
        report(progress, Deghosting);
        processDeghosting(frames, settings.ghostAmount, settings.ghostRefImageIdx);
    }
    if (stop.stop_requested()) return {};
    // The middle bracket is handed back in floats, and its rows are read by the compression's last
    // step. Held in codes it stays so until that step, which makes its floats row by row: the
    // fusion and the compression's planes then find a quarter of its memory beside them, not its
    // whole floats, and the merge's peak, whose pages the kernel clears, falls by about their
    // difference. A bracket with an edit is made in floats here, its edit with it.
    if (hdr_frame_t& m = frames[frames.size() / 2]; !m.codes || m.edit) m.expandToFloat();

    ImageDataF weights(size, ImageDataColorProfileType_Mask);
    // The darkest bracket's memory takes the fused picture (nothing reads that bracket after the
    // fusion): the merge holds one picture less and the kernel clears no fresh pages for it. A
    // bracket held in codes has no float memory to lend.
    const bool inPlace = frames.size() > 1 && frames[0].data && frames[0].data.use_count() == 1 &&
                         frames[0].data->getLoadState() == FULL_LOADED;
    auto out = inPlace ? frames[0].data
                       : std::make_shared<ImageData>(size, frames[0].data ? frames[0].data->colorProfileType()
                                                                          : ImageDataColorProfileType_KelvraRGB);
    // Memory no later step needs goes back to the system on a thread of its own, beside the
    // work: the kernel takes a while over gigabytes, and that would otherwise hold up the merge.
    std::future<void> released;
    // The ghost removal's or alignment's scratch, idle in the pool once these two have taken what
    // fits: the fusion writes the weights' pages while it goes, so the merge's peak stays below
    // the frames' and that scratch together.
    released = std::async(std::launch::async, [] { MemoryManager::instance()->clean(); });
    report(progress, Merging);
    // The fusion's stretch is taken by the details as they first read each pixel: one trip over
    // the picture less.
    const std::optional<FusionStretch> stretch = computeFusionUnstretched(frames, out->data(), weights.data());
    // The replacements hold the ghost reference's pixels, which go back with the other brackets'.
    for (hdr_frame_t& f : frames) f.edit.reset();
    const hdr_frame_t& middleFrame = frames[frames.size() / 2];
    ImageDataPtr middle = middleFrame.data;
    std::optional<LateMiddle> lateMiddle;
    if (!middle) lateMiddle.emplace(middleFrame.codes);
    auto metadata = middleFrame.metadata ? std::make_shared<ImageMetadata>(*middleFrame.metadata)
                                         : std::make_shared<ImageMetadata>();
    metadata->exif.isHDR = true;
    // The other brackets are done with: their memory leaves the pool, where it would stay
    // resident while the finishing steps take their own. Only their buffers are named, so the
    // pool's other idle buffers stay for the finishing steps. It goes before the details and the
    // compression take their first plane, so that the reserve hands them the brackets' pages:
    // let go of beside them, the first planes were new pages, cleared by the kernel, while the
    // brackets' pages waited and then went back to the system.
    std::vector<const void*> spent;
    for (const hdr_frame_t& f : frames) {
        if (f.data && f.data != middle && f.data != out) spent.push_back(f.data->data());
        if (f.codes && f.codes.use_count() == 1 && f.codes->codes.use_count() == 1)
            spent.push_back(f.codes->codes->data());
    }
    if (released.valid()) released.wait();
    frames.clear();
    MemoryManager::instance()->clean(spent);

    if (!stretch) return {};
    if (stop.stop_requested()) return {};
    // Highlights follow the middle bracket: its bright pixels keep the merge's values. The
    // details and the compression go together, so the picture is not read once more between them.
    if (lateMiddle) {
        applyDetailsAndCompression(out->data(), weights.data(), W, H, &*stretch, kCompressionRadius, kCompressionWeight,
                                   float(W) * kSizeScalePerPixel, *lateMiddle);
        middle = lateMiddle->pixels();
    } else {
        applyDetailsAndCompression(out->data(), weights.data(), W, H, &*stretch, kCompressionRadius, kCompressionWeight,
                                   float(W) * kSizeScalePerPixel, middle->data());
    }
    return finish(out, metadata, middle);
}

}  // namespace

hdr_frame_t loadFile(const std::string& path, ImageReaderOpenFlag openFlags, Size size) {
    // The reader has reported its own failures, with the file and the cause.
    ImageReaderResult opened = ImageReader::instance()->open(path, SizeZero, openFlags, nullptr);
    if (opened.error != NoError || !opened.image) return {};
    ImageDataPtr pixels = opened.eightBit ? nullptr : opened.image->imageData(size, RectZero, true);
    if (!pixels && !opened.eightBit) {
        writeDiagnosticf(std::source_location::current(), "Can't open image at path: %s", path.c_str());
        return {};
    }
    ImageMetadataPtr metadata = opened.image->imageSource()->metadata();
    if (!metadata || !metadata->exifData || metadata->exifData->empty()) {
        if (ImageMetadataPtr reread = ImageReader::instance()->readMetadata(path)) metadata = reread;
    }
    // The frame is changed later; a decoded picture no one else holds is taken as it is, so that
    // brackets loading side by side do not each hold their picture twice.
    opened.image.reset();
    hdr_frame_t frame;
    // Codes are never written: a read joined by another caller shares them.
    if (opened.eightBit) frame.codes = std::move(opened.eightBit);
    else frame.data = pixels.use_count() == 1 ? std::move(pixels) : pixels->copy(RectZero);
    frame.path = path;
    frame.metadata = metadata;
    return frame;
}

float developedClipWhite(const ImageData& frame) {
    // The value is found in the finest bins of the upper range first, then exactly within the
    // fullest bin: a recorded area, however flat, spreads over many values with its noise.
    constexpr float kFloor = 0.25f;
    constexpr int kBins = 4096;
    const size_t count = size_t(std::max(frame.width(), 0)) * size_t(std::max(frame.height(), 0));
    const PixelRGB<float>* px = frame.data();
    if (count == 0 || !px) return 1.0f;
    const auto top = [](const PixelRGB<float>& p) { return std::max({p.r, p.g, p.b}); };
    const auto binOf = [](float t) { return std::min(int((t - kFloor) * (kBins / (1.0f - kFloor))), kBins - 1); };
    std::vector<uint32_t> bins(kBins);
    for (size_t i = 0; i < count; ++i)
        if (const float t = top(px[i]); t > kFloor && t < 1.0f) ++bins[size_t(binOf(t))];
    const int fullest = int(std::max_element(bins.begin(), bins.end()) - bins.begin());
    std::vector<float> inBin;
    inBin.reserve(bins[size_t(fullest)]);
    for (size_t i = 0; i < count; ++i)
        if (const float t = top(px[i]); t > kFloor && t < 1.0f && binOf(t) == fullest) inBin.push_back(t);
    std::sort(inBin.begin(), inBin.end());
    float value = 1.0f;
    size_t most = 0;
    for (size_t i = 0; i < inBin.size();) {
        size_t j = i;
        while (j < inBin.size() && inBin[j] == inBin[i]) ++j;
        if (j - i > most) most = j - i, value = inBin[i];
        i = j;
    }
    // A clipped area of a few hundred pixels is a lamp or the sun; fewer may be chance.
    return most >= std::max<size_t>(64, count / 100000) && 2 * most >= inBin.size() ? value : 1.0f;
}

void processNonRawFrames(const std::shared_ptr<const ImageData>& photo, std::vector<hdr_frame_t>& frames) {
    if (!photo) return;
    loops::parallelFor(tbb::blocked_range<size_t>(0, frames.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            hdr_frame_t& frame = frames[i];
            frame.data = photo->copy(RectZero);
            float k = 1.0f + frame.ev * 0.16666667f;
            if (!(k > 0.0f)) k = 0.0f;
            RGB* px = frame.data->data();
            forEachPixel(frame.data->width(), frame.data->height(), [&](size_t p) {
                RGB c{std::clamp(px[p].r, 0.0f, 1.0f), std::clamp(px[p].g, 0.0f, 1.0f), std::clamp(px[p].b, 0.0f, 1.0f)};
                float h, s, l;
                Rgb2Hsl(&h, &s, &l, c.r, c.g, c.b);
                const float l2 = std::clamp(apply_exposure(l, k, 0.9f, 0.5f), 0.0f, 1.0f);
                RGB hsl;
                Hsl2Rgb(&hsl.r, &hsl.g, &hsl.b, h, s, l2);
                float L, a, b;
                Rgb2Lab_ProPhoto(&L, &a, &b, c.r, c.g, c.b);
                const float e = std::clamp(apply_exposure(L * 0.01f, k, 0.9f, 0.5f), 0.0f, 1.0f);
                RGB lab;
                Lab2Rgb_ProPhoto(&lab.r, &lab.g, &lab.b, e * 100.0f, a, b);
                const float t = std::pow(1.0f - 2.0f * std::abs(0.5f - L * 0.01f), 2.0f);
                auto blend = [t](float fromLab, float fromHsl) { return std::clamp(fromLab + t * (fromHsl - fromLab), 0.0f, 1.0f); };
                px[p] = {blend(lab.r, hsl.r), blend(lab.g, hsl.g), blend(lab.b, hsl.b)};
            });
        }
    });
}

void processRawFrames(const std::shared_ptr<const ImageData>& photo, const std::shared_ptr<const ImageData>& preview,
                      std::vector<hdr_frame_t>& frames) {
    if (!photo) return;
    // Each frame develops its own copy with its own camera profile (the record's deep copy), so
    // the developers may run side by side.
    loops::parallelFor(tbb::blocked_range<size_t>(0, frames.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            hdr_frame_t& frame = frames[i];
            frame.data = photo->copy(RectZero);
            const QuarnelExifData exif = frame.metadata ? frame.metadata->exif : QuarnelExifData();
            developRaw(frame.data, frame.data, preview, exif, true, frame.ev);
            RGB* px = frame.data->data();
            forEachPixel(frame.data->width(), frame.data->height(), [&](size_t p) {
                const float y = luma(px[p]);
                const float dr = px[p].r - y, db = px[p].b - y;
                px[p] = {y + 0.7502542f * dr, y - 0.38181147f * dr - 0.14577f * db, y + 0.7500375f * db};
            });
        }
    });
}

std::pair<std::vector<std::string>, std::vector<float>> getSortedPathsAndEVsFromPaths(const std::vector<std::string>& paths) {
    std::vector<hdr_frame_t> frames;
    for (const std::string& path : paths) {
        hdr_frame_t f;
        f.path = path;
        ImageMetadataPtr metadata;
        f.data = ImageReader::instance()->getThumbnail(path, 32, &metadata, nullptr);
        f.metadata = metadata;
        if (f.data) frames.push_back(std::move(f));
    }
    // Thumbnails come at the size the file's aspect ratio gives; the ordering compares the
    // frames only by their mean, which each takes over its own size.
    fillEVsAndSort(frames);
    std::pair<std::vector<std::string>, std::vector<float>> result;
    for (const hdr_frame_t& f : frames) {
        result.first.push_back(f.path);
        result.second.push_back(f.ev);
    }
    return result;
}

HDRResult make_HDR(const std::vector<std::string>& paths, const HDRSettings& settings, Size size,
                   const HDRProgress& progress, std::stop_token stop) {
    // Large brackets may not find the memory they need, in our buffers or OpenCV's, here or in a
    // bracket's read on another thread; that ends in the empty result like any other failure
    // (never a merge of the brackets that happened to fit), never in an exception.
    const uint64_t shortages = outOfMemoryCount();
    const auto outOfMemory = [&]() -> HDRResult {
        writeDiagnostic(paths.size() == 1 ? "not enough memory to open this photo" : "not enough memory to merge these photos");
        noteOutOfMemory();
        return {};
    };
    try {
        HDRResult result;
        if (paths.size() == 1)
            result = settings.singleImageToneMapping ? singleImageHDR(paths[0], settings, size, progress, stop)
                                                     : openDirectly(paths[0], settings, size, progress);
        else tbb::task_arena(mergeThreads()).execute([&] { result = mergeBrackets(paths, settings, progress, stop); });
        // The merge's scratch idles in the pool once it is done: gigabytes for large brackets,
        // which the caller's next steps (other sizes) would not take, so they go back to the
        // system rather than staying resident beside the document.
        MemoryManager::instance()->clean();
        return outOfMemoryCount() == shortages ? result : outOfMemory();
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem) return outOfMemory();
        writeDiagnostic(e.what());
        return {};
    }
}

}  // namespace vexa
