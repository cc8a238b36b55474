/*
 * Loads a picture into the processor's initial layer and answers questions about it, such as
 * previews, sizes, metadata and white balance. An asynchronous load reads the file on the image
 * processing queue, installs the layer on the main queue, returns to the processing queue for
 * preview and thumbnail, and completes on the main queue. Its blocks hold the processor weakly, so
 * if the processor goes away the chain ends without calling the completion. The low-resolution
 * original is cached, and the load paths clear it when the picture changes. White balance is
 * measured on the layer found by getLastTextureLayer, which need not be the initial one.
 */
#include <cmath>
#include <new>

#include <vexa/colour_effects/WhiteBalanceEffect.h>
#include <vexa/image/ToneMaps.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/layers/ImageLayer.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXLayerState.h"

namespace {

// Reports a load that produced nothing: the caller still gets its answer, with empty values
// throughout.
void callEmpty(const VXImageProcessCompletion& completion) {
    if (completion) completion(nullptr, nullptr, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
}

}  // namespace

std::string VXVexaProcessor::initialLayerDefaultName() const {
    return VXSLocalization::localizedStringForKey("Original Image");
}

bool VXVexaProcessor::configureInitialLayer(const std::shared_ptr<VXIPLayer>& layer, const std::vector<ns::URL>& urls,
                                            bool fastRawPreview) {
    if (!layer || urls.empty()) return false;
    // Only the first URL is read here; any further ones are ignored.
    return layer->configureWithImageAtURL(urls.front(), fastRawPreview);
}

std::shared_ptr<VXVexaProcessor> VXVexaProcessor::initWithURL(const ns::URL& url) {
    auto processor = init();
    // The processor is returned even when no layer could be made from the URL; it then simply has
    // no initial layer from this call.
    if (auto layer = processor->loadImageFromURL(url)) processor->setInitialLayer(layer);
    return processor;
}

std::shared_ptr<VXIPLayer> VXVexaProcessor::loadImageFromURL(const ns::URL& url) {
    auto layer = VXIPLayerFactory::layerWithUrl(url);
    if (!layer) return nullptr;
    // Makes the layer active but does not install it as the initial layer; that is left to the
    // caller, as initWithURL does.
    activeLayer_ = layer;
    layer->setName(initialLayerDefaultName());
    originalLowResImage_.reset();
    return layer;
}

void VXVexaProcessor::loadImageFromURL(const ns::URL& url, const VXImageProcessCompletion& completion) {
    loadImageFromURLs(std::vector<ns::URL>{url}, completion);
}

void VXVexaProcessor::loadImageFromURLs(const std::vector<ns::URL>& urls, const VXImageProcessCompletion& completion) {
    loadImageFromURLs(urls, VXImageReader::sharedReader().isFastRawPreview(), completion);
}

void VXVexaProcessor::loadImageFromURLs(const std::vector<ns::URL>& urls, bool useFastRaw,
                                        const VXImageProcessCompletion& completion) {
    clearMemory();
    auto loading = VXIPLayerFactory::imageLayer();
    // Held as a member so the layer being read can be reached during the load; it is released only
    // after the load has finished on the main queue.
    loadingLayer_ = loading;
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, loading, urls, useFastRaw, completion] {
        auto self = weak.lock();
        if (!self) return;
        // Clears the result of an earlier load, since the flag decides below whether this one ends
        // early.
        self->setLoadRanOutOfMemory(false);
        bool ok = false;
        // Large brackets may not fit: the load then ends empty, with the reason kept for the
        // document, instead of taking the process down.
        try {
            ok = self->configureInitialLayer(loading, urls, useFastRaw);
        } catch (const std::bad_alloc&) {
            VXSLOG("not enough memory to load %zu file(s)", urls.size());
            self->setLoadRanOutOfMemory(true);
        }
        if (self->loadRanOutOfMemory()) {
            ns::MainQueue::async([weak, completion] {
                if (weak.lock()) callEmpty(completion);
            });
            return;
        }
        auto image = vexa::asImageLayer(loading->cppLayer());
        auto source = image ? image->getSourceImage() : nullptr;
        if (!image || !source) {
            // The file could not be read: nothing is installed and the loading layer stays.
            ns::MainQueue::async([weak, completion] {
                if (weak.lock()) callEmpty(completion);
            });
            return;
        }
        // Read here on the processing queue and passed on by value, so the main queue block need
        // not touch the source image.
        const vexa::Size size = source->size();
        ns::MainQueue::async([weak, loading, ok, size, completion] {
            auto self = weak.lock();
            if (!self) return;
            // The canvas takes the size of the new picture before setInitialLayer runs, so nothing
            // called from there sees the previous size.
            self->canvasSize_ = {double(size.width), double(size.height)};
            if (!ok) {
                callEmpty(completion);
                return;
            }
            loading->setName(self->initialLayerDefaultName());
            self->originalLowResImage_.reset();
            self->setInitialLayer(loading);
            // Preview and thumbnail come from the library, so they are made on its queue, and only
            // after setInitialLayer, because they are to show the new picture.
            self->imageProcessingQueue()->addOperationWithBlock([weak, loading, completion] {
                auto self = weak.lock();
                if (!self) return;
                auto preview = self->originalLowResImage();
                auto thumbnail = self->getOriginalThumbnail();
                ns::MainQueue::async([weak, loading, preview, thumbnail, completion] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Either the picture itself becomes the active layer, or a fresh layer is
                    // created for editing and the picture stays underneath as the initial layer.
                    if (self->useInitialLayerAsFirst()) {
                        self->setActiveLayer(loading, true);
                    } else {
                        auto first = self->createLayer();
                        self->setActiveLayer(first, true);
                    }
                    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorImageDidLoad, self.get());
                    // A cancelled read marks the processor invalid but does not suppress the
                    // completion, so callers should check validity as well as the images.
                    if (loading->readImageCanceled()) self->setInvalid(true);
                    self->loadingLayer_.reset();
                    if (completion) completion(preview, thumbnail, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
                });
            });
        });
    });
}

void VXVexaProcessor::applyNewCanvasImageFromURL(const ns::URL& url, std::function<void(bool)> completion) {
    // Must be read before the member is cleared on the next line; updateTransform needs the old
    // size to carry the placement over to the new one.
    const ns::Size previousCanvas = canvasSize();
    canvasSize_ = {};
    auto loading = VXIPLayerFactory::imageLayer();
    loadingLayer_ = loading;
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, loading, url, previousCanvas, completion] {
        auto self = weak.lock();
        if (!self) return;
        const bool ok = self->configureInitialLayer(loading, {url});
        ns::MainQueue::async([weak, loading, ok, previousCanvas, completion] {
            auto self = weak.lock();
            if (!self) return;
            self->originalLowResImage_.reset();
            if (ok) {
                // The layers keep their places; only the picture's placement follows the new size.
                std::optional<ns::AffineTransform> transform =
                    self->initialLayer_ ? self->initialLayer_->affineTransform() : std::nullopt;
                // The old layer's transform has been copied by now, which matters because this
                // call replaces initialLayer_. The adjusted transform is then given to the new
                // layer.
                self->setInitialLayer(loading);
                VXLayerState::updateTransform(transform, previousCanvas, self->canvasSize(), true);
                loading->setAffineTransform(transform);
            }
            if (completion) completion(ok);
            self->loadingLayer_.reset();
        });
    });
}

void VXVexaProcessor::updateLoadStateFromLayer(const std::shared_ptr<VXIPLayer>& layer) {
    uint64_t state = 0;
    if (layer)
        if (auto image = vexa::asImageLayer(layer->cppLayer())) {
            const int32_t s = image->getLoadState();
            // Shifts the library's states 0 to 3 up to 1 to 4, which frees 0 for "unknown": no
            // layer, a layer that is not an image layer, or a value outside that range.
            state = (s >= 0 && s < 4) ? uint64_t(s) + 1 : 0;
        }
    loadedImageState_ = state;
}

vexa::ImageDataPtr VXVexaProcessor::originalImageForPreview() const {
    return cppProcessor_->getOriginalImageWithRawDevelop(false, true);
}

std::shared_ptr<VXImageProtocol> VXVexaProcessor::originalLowResImage() {
    if (!originalLowResImage_) {
        auto data = originalImageForPreview();
        // A missing image is not cached, so the next call tries again.
        if (!data) return nullptr;
        originalLowResImage_ = VXIPImage::initWithImageData(data, true);
    }
    return originalLowResImage_;
}

std::shared_ptr<VXImageProtocol> VXVexaProcessor::originalCroppedLowResImage() {
    if (!originalCroppedLowResImage_) {
        if (!hasCrop()) {
            // Without a crop both caches share one image object, and no second copy is made.
            originalCroppedLowResImage_ = originalLowResImage();
        } else if (auto original = originalLowResImage()) {
            originalCroppedLowResImage_ = original->imageWithCropRect(lowResRect(), cropDescription_->rotation());
        }
    }
    return originalCroppedLowResImage_;
}

std::shared_ptr<VXImageProtocol> VXVexaProcessor::getOriginalThumbnail() const {
    return VXIPImage::initWithImageData(cppProcessor_->getOriginalThumbnail());
}

std::shared_ptr<VXImageProtocol> VXVexaProcessor::imageFittingSize(ns::Size fit) const {
    auto original = cppProcessor_->getOriginalImage();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // the divisions below therefore have a positive divisor.
    if (!original || !(fit.width > 0) || !(fit.height > 0)) return nullptr;
    const ns::Size canvas = canvasSize();
    const double rw = canvas.width / fit.width, rh = canvas.height / fit.height;
    vexa::ImageDataPtr data;
    // Both ratios below 1 mean the canvas is smaller than the box, and the image is returned at
    // its own size, never enlarged.
    if (std::max(rw, rh) < 1) {
        data = original->imageData(vexa::Size(), vexa::Rect(), true);
    } else {
        // The larger ratio decides which side fills the box, and the other side keeps the
        // proportions. A 6000 by 4000 canvas in a 1500 by 1500 box has ratios 4 and about 2.67,
        // giving 1500 by 1000. A ratio of exactly 1 gives the canvas size back, and then no
        // resampling is done.
        const ns::Size size = rw > rh ? ns::Size{fit.width, canvas.height / rw} : ns::Size{canvas.width / rh, fit.height};
        data = size == canvas ? original->imageData(vexa::Size(), vexa::Rect(), true)
                              : original->resize(vexa::Size(int(size.width), int(size.height)), vexa::Rect(), true);
    }
    return VXIPImage::initWithImageData(data, true);
}

std::optional<VXExifInfo> VXVexaProcessor::exifInfo() const {
    const auto layer = std::dynamic_pointer_cast<VXLayerWithLensProtocol>(initialLayer_);
    // The cast yields null both without an initial layer and for one that does not offer lens
    // data; either way there is no result.
    return layer ? layer->exifInfo() : std::nullopt;
}

ns::Size VXVexaProcessor::lowResSize() const {
    const ns::Size canvas = canvasSize();
    // Rounds down to whole pixels: at a scale of 0.25, a canvas of 4001 by 3000 becomes 1000 by
    // 750.
    return {std::floor(canvas.width * lowResScale()), std::floor(canvas.height * lowResScale())};
}

ns::Rect VXVexaProcessor::lowResRect() const {
    const ns::Rect r = cropDescription_ ? cropDescription_->cropRect() : ns::Rect{};
    const double s = lowResScale();
    // Origin and size are rounded down separately, so at a scale of 0.5 an x of 10 with a width of
    // 15 becomes 5 and 7. Without a crop description the rectangle is empty.
    return {std::floor(r.origin.x * s), std::floor(r.origin.y * s), std::floor(r.size.width * s),
            std::floor(r.size.height * s)};
}

void VXVexaProcessor::withLastTextureSource(const std::function<void(const std::shared_ptr<vexa::Image>&)>& measure) {
    auto layer = getLastTextureLayer();
    auto weak = weakSelf();
    // Waits for the queue, which is why the callers' lambdas may write to locals and output
    // pointers by reference. If there is no layer or source image, measure is not called and the
    // caller's values stay as they were.
    performOnImageProcessingQueue(
        [&] {
            if (!weak.lock() || !layer) return;
            auto source = vexa::sourceImageOf(layer->cppLayer());
            if (source) measure(source);
        },
        true);
}

void VXVexaProcessor::getTemperature(float* temperature, float* tint, float red, float green, float blue) {
    withLastTextureSource([&](const std::shared_ptr<vexa::Image>& source) {
        // These starting values are passed by reference and may be replaced by the defaults found
        // for the source. Without a source, temperature and tint are not written at all, so
        // callers should set them beforehand.
        float defaultTemperature = 6500.0f, defaultTint = 0.0f;
        vexa::getDefaultTemperatureTint(source, defaultTemperature, defaultTint);
        zaze_temperature_tint_for_picked_point(red, green, blue, temperature, tint, defaultTemperature, defaultTint);
    });
}

std::optional<double> VXVexaProcessor::whiteBalancePositionForTemperature(double kelvin) {
    // Stays empty when there is no texture source to measure, which callers must tell apart from a
    // slider position of 0.
    std::optional<double> position;
    withLastTextureSource([&](const std::shared_ptr<vexa::Image>& source) {
        // The same white the pick measured against, and the effect's own reading of its slider.
        float reference = 6500.0f, referenceTint = 0.0f;
        vexa::getDefaultTemperatureTint(source, reference, referenceTint);
        position = vexa::WhiteBalanceEffect::sliderForTemperature(float(kelvin), reference);
    });
    return position;
}

void VXVexaProcessor::getTemperature(float* temperature, float* tint, ns::Point point) {
    withLastTextureSource([&](const std::shared_ptr<vexa::Image>& source) {
        // This variant depends on the file's metadata; without it, or without pixels, the outputs
        // are left unwritten.
        if (!source->imageSource()->metadata()) return;
        vexa::ImageMetadata metadata = *source->imageSource()->metadata();
        auto pixels = source->copy(vexa::Rect());
        if (!pixels) return;
        // The picked point is cut to whole pixels, so 12.9, 7.2 reads pixel 12, 7.
        vexa::getTemperatureTintForPickedPoint(pixels, metadata, vexa::Point(int(point.x), int(point.y)), temperature,
                                               tint);
    });
}
