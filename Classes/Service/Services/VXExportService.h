#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <Platform/ImageIO/Image.h>

#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Service/Services/VXExportProcessorProtocol.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"

// The document's one renderer of the finished picture, at a size, colour space and depth, on a
// synchronised copy of its processor, under the "Processing..." sheet. The last result is kept:
// a request with the same size and sharpen level is answered from it (redrawn when only colour
// space or depth differ) until the document changes. Main thread only; one request at a time.
class VXExportService {
public:
    using Callback = std::function<void(imageio::ImageRef)>;

    static std::shared_ptr<VXExportService> initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXExportService();
    VXExportService(const VXExportService&) = delete;
    VXExportService& operator=(const VXExportService&) = delete;

    void generateImageForExport(Callback callback, ns::Size newSize, int64_t colorSpace, uint64_t depth) {
        generateImageForExport(std::move(callback), newSize, colorSpace, depth, 0, false, nullptr);
    }
    void generateImageForExport(Callback callback, ns::Size newSize, int64_t colorSpace, uint64_t depth, bool silent) {
        generateImageForExport(std::move(callback), newSize, colorSpace, depth, 0, silent, nullptr);
    }
    void generateImageForExport(Callback callback, ns::Size newSize, int64_t colorSpace, uint64_t depth,
                                uint64_t sharpenLevel) {
        generateImageForExport(std::move(callback), newSize, colorSpace, depth, sharpenLevel, false, nullptr);
    }
    void generateImageForExport(Callback callback, ns::Size newSize, int64_t colorSpace, uint64_t depth,
                                uint64_t sharpenLevel, std::shared_ptr<VXExportProcessorProtocol> imageProcessor) {
        generateImageForExport(std::move(callback), newSize, colorSpace, depth, sharpenLevel, false,
                               std::move(imageProcessor));
    }
    // The callback runs once on the main thread, after the sheet has closed (at once when
    // silent), with the image this request rendered or found kept (even when a change has
    // dropped the kept one meanwhile), which stays valid while a caller holds it.
    void generateImageForExport(Callback callback, ns::Size newSize, int64_t colorSpace, uint64_t depth,
                                uint64_t sharpenLevel, bool silent,
                                std::shared_ptr<VXExportProcessorProtocol> imageProcessor);

    const imageio::ImageRef& exportImage() const { return exportImage_; }
    void setExportImage(imageio::ImageRef image);
    ns::Size newSize() const { return newSize_; }
    void setNewSize(ns::Size size);
    uint64_t depth() const { return depth_; }
    void setDepth(uint64_t depth) { depth_ = depth; }
    uint64_t sharpenLevel() const { return sharpenLevel_; }
    void setSharpenLevel(uint64_t level);
    int64_t colorSpace() const { return colorSpace_; }
    void setColorSpace(int64_t colorSpace) { colorSpace_ = colorSpace; }
    const std::shared_ptr<VXExportProcessorProtocol>& exportProcessor() const { return exportProcessor_; }
    const Callback& processCallback() const { return processCallback_; }
    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }

    void imageProcessorStateDidChange();
    void finishGenerateImageForExportSilently(bool silent);
    void didEndExportHandler();

private:
    VXExportService() = default;
    std::shared_ptr<VXExportMainModelProtocol> model() const;
    QWidget* window() const;
    void render(std::shared_ptr<VXExportProcessorProtocol> processor, ns::Size size, int64_t colorSpace,
                uint64_t depth, bool silent);

    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::weak_ptr<VXExportService> self_;
    std::shared_ptr<VXExportProcessorProtocol> exportProcessor_;
    imageio::ImageRef exportImage_;
    imageio::ImageRef answer_;  // what the running request hands to its callback
    ns::Size newSize_;
    uint64_t depth_ = 0;
    uint64_t sharpenLevel_ = 0;
    int64_t colorSpace_ = 0;
    Callback processCallback_;
    ns::Observation stateObservation_;
    ns::Observation endObservation_;
};
