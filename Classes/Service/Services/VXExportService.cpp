#include "Classes/Service/Services/VXExportService.h"

#include "Classes/Application/UserStories/VXProgress.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/Utils/VXImageUtils.h"

std::shared_ptr<VXExportService> VXExportService::initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    std::shared_ptr<VXExportService> service(new VXExportService());
    service->mainModel_ = mainModel;
    service->self_ = service;
    return service;
}

VXExportService::~VXExportService() {
    stateObservation_.remove();
    endObservation_.remove();
}

std::shared_ptr<VXExportMainModelProtocol> VXExportService::model() const {
    return std::dynamic_pointer_cast<VXExportMainModelProtocol>(mainModel_.lock());
}

QWidget* VXExportService::window() const {
    auto m = model();
    return m ? m->exportWindow() : nullptr;
}

void VXExportService::setExportImage(imageio::ImageRef image) {
    exportImage_ = std::move(image);
    if (!exportImage_) {
        stateObservation_.remove();
        return;
    }
    if (stateObservation_.isActive()) return;
    auto m = model();
    auto processor = m ? m->exportImageProcessor() : nullptr;
    // Without a document processor nothing can announce a change; the cache still goes with
    // the next size or sharpening change.
    if (!processor) return;
    std::weak_ptr<VXExportService> weak = self_;
    stateObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorStateDidChange, processor->notificationSender(), [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->imageProcessorStateDidChange();
        });
}

void VXExportService::setNewSize(ns::Size size) {
    if (size.width != newSize_.width || size.height != newSize_.height) setExportImage(nullptr);
    newSize_ = size;
}

void VXExportService::setSharpenLevel(uint64_t level) {
    if (level != sharpenLevel_) setExportImage(nullptr);
    sharpenLevel_ = level;
}

void VXExportService::imageProcessorStateDidChange() { setExportImage(nullptr); }

void VXExportService::generateImageForExport(Callback callback, ns::Size newSize, int64_t colorSpace, uint64_t depth,
                                             uint64_t sharpenLevel, bool silent,
                                             std::shared_ptr<VXExportProcessorProtocol> imageProcessor) {
    setSharpenLevel(sharpenLevel);
    setNewSize(newSize);
    processCallback_ = std::move(callback);
    QWidget* sheetWindow = silent ? nullptr : window();
    // Without a window there is no sheet to wait for.
    const bool quiet = silent || !sheetWindow;
    if (!quiet) VXProgress::beginProgressForWindow(sheetWindow, VXSLocalization::localizedStringForKey("Processing..."));

    // Redrawn at more bits than it holds, a kept 8-bit image only spreads its 256 levels over
    // 16 bits; redrawn into a wider space, it keeps the gamut it was clipped to and none of the
    // light it rendered above white. Either request is rendered again.
    if (exportImage_ && (depth > depth_ || colorSpace != colorSpace_)) setExportImage(nullptr);
    if (exportImage_) {
        if (depth_ != depth)
            setExportImage(VXImageUtils::cgImageFromCGImage(exportImage_, newSize_, colorSpace, int(depth)));
        depth_ = depth;
        colorSpace_ = colorSpace;
        finishGenerateImageForExportSilently(quiet);
        return;
    }
    depth_ = depth;
    colorSpace_ = colorSpace;
    if (imageProcessor) {
        render(std::move(imageProcessor), newSize, colorSpace, depth, quiet);
        return;
    }
    auto m = model();
    auto documentProcessor = m ? m->exportImageProcessor() : nullptr;
    if (!documentProcessor) {
        // Nothing to render with: the request ends without an image rather than never.
        finishGenerateImageForExportSilently(quiet);
        return;
    }
    std::weak_ptr<VXExportService> weak = self_;
    documentProcessor->obtainSyncronizedCopyForExport(
        [weak, newSize, colorSpace, depth, quiet](std::shared_ptr<VXExportProcessorProtocol> copy) {
            auto self = weak.lock();
            if (!self) return;
            if (!copy) {
                // No copy: close the sheet and answer without an image instead of leaving both.
                self->finishGenerateImageForExportSilently(quiet);
                return;
            }
            self->render(std::move(copy), newSize, colorSpace, depth, quiet);
        });
}

void VXExportService::render(std::shared_ptr<VXExportProcessorProtocol> processor, ns::Size size, int64_t colorSpace,
                             uint64_t depth, bool silent) {
    exportProcessor_ = processor;
    const ns::Size imageSize = processor->imageSize();
    const bool enlarge = size.width > imageSize.width || size.height > imageSize.height;
    const ns::Size renderSize = enlarge ? imageSize : size;
    std::weak_ptr<VXExportService> weak = self_;
    const uint64_t orientation = processor->orientation();
    // The processor keeps its last request, and with it this block: holding the processor here
    // would keep the whole copy, its pictures and its render's buffers, alive for ever.
    std::weak_ptr<VXExportProcessorProtocol> weakProcessor = processor;
    processor->processFullSizeImage(
        colorSpace, renderSize, int64_t(depth),
        [weak, weakProcessor, orientation, enlarge, size, colorSpace, depth, silent](std::shared_ptr<VXImageProtocol> image) {
            auto self = weak.lock();
            if (!self) return;
            imageio::ImageRef result;
            if (image) {
                if (orientation >= 2 && orientation <= 8)
                    image = image->imageByApplyingOrientation(uint32_t(orientation), VXImageColorSpace(colorSpace),
                                                              depth);
                if (image) result = enlarge ? image->resize(size) : image->CGImage();
            }
            image.reset();
            self->setExportImage(std::move(result));
            self->finishGenerateImageForExportSilently(silent);
            if (const auto processor = weakProcessor.lock()) {
                processor->freeMemory();
                if (self->exportProcessor_ == processor) self->exportProcessor_.reset();
            }
        });
}

void VXExportService::finishGenerateImageForExportSilently(bool silent) {
    // The answer is taken now: the sheet ends a turn later, and a state change posted in that
    // turn (the notification queue coalesces an edit's changes and sends them late) empties the
    // kept image although this render already shows that edit.
    answer_ = exportImage_;
    QWidget* sheetWindow = silent ? nullptr : window();
    if (!sheetWindow) {
        didEndExportHandler();
        return;
    }
    std::weak_ptr<VXExportService> weak = self_;
    // The sheet posts its end before it has let go of the window; the callback comes on the next
    // turn, so that it may show a sheet of its own over that window.
    endObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXProgressEndProgressForWindow, sheetWindow, [weak](const ns::Notification&) {
            auto self = weak.lock();
            if (!self) return;
            self->endObservation_.remove();
            ns::MainQueue::async([weak] {
                if (auto later = weak.lock()) later->didEndExportHandler();
            });
        });
    VXProgress::endProgressForWindow(sheetWindow);
}

void VXExportService::didEndExportHandler() {
    endObservation_.remove();
    Callback callback = std::move(processCallback_);
    processCallback_ = nullptr;
    imageio::ImageRef answer = std::move(answer_);
    answer_ = nullptr;
    if (callback) callback(std::move(answer));
}
