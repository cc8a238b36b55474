#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "Platform/Foundation/Geometry.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

// What the export service needs of an image processor: its size and orientation, full-size
// renders and synchronised copies to render on. Completions arrive on the main thread.
class VXExportProcessorProtocol {
public:
    static constexpr const char* protocolName = "VXExportProcessorProtocol";
    virtual ~VXExportProcessorProtocol() = default;

    virtual ns::Size imageSize() const = 0;
    virtual uint64_t orientation() const = 0;
    // The picture inside the crop at `size`, without mask overlay, clipping display or the
    // render cache; null when the render gives none.
    virtual void processFullSizeImage(int64_t colorspace, ns::Size size, int64_t depth,
                                      std::function<void(std::shared_ptr<VXImageProtocol>)> completion) = 0;
    // A copy in step with this processor for export; null when none can be made.
    virtual void obtainSyncronizedCopyForExport(
        std::function<void(std::shared_ptr<VXExportProcessorProtocol>)> completion) = 0;
    // Gives back what the processor holds; it is not used again.
    virtual void freeMemory() {}
    // The sender of the processor's state-change notification.
    virtual const void* notificationSender() const = 0;
};

// The document as the export service sees it.
class VXExportMainModelProtocol {
public:
    static constexpr const char* protocolName = "VXExportMainModelProtocol";
    virtual ~VXExportMainModelProtocol() = default;
    // The document's own processor; null before one is loaded.
    virtual std::shared_ptr<VXExportProcessorProtocol> exportImageProcessor() = 0;
    // The window of the document's app state (sheets go over it).
    virtual QWidget* exportWindow() = 0;
};
