/*
 * Forwards the export service's calls to a shared engine processor, so that the service depends on
 * the export interface alone. Copies made for export come back wrapped in an adapter of their own.
 */
#pragma once

#include <memory>

#include "Classes/Service/Services/VXExportProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

// The engine's processor as the export service uses it.
class VXExportProcessorAdapter : public VXExportProcessorProtocol {
public:
    // The processor must not be null: the methods use it unchecked.
    explicit VXExportProcessorAdapter(std::shared_ptr<VXImageProcessorProtocol> processor)
        : processor_(std::move(processor)) {}
    const std::shared_ptr<VXImageProcessorProtocol>& processor() const { return processor_; }

    ns::Size imageSize() const override { return processor_->imageSize(); }
    uint64_t orientation() const override { return processor_->orientation(); }
    void processFullSizeImage(int64_t colorspace, ns::Size size, int64_t depth,
                              std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        processor_->processFullSizeImageForExport(colorspace, size, depth, std::move(completion));
    }
    void obtainSyncronizedCopyForExport(
        std::function<void(std::shared_ptr<VXExportProcessorProtocol>)> completion) override {
        processor_->obtainProcessorCopyForExport([completion](std::shared_ptr<VXImageProcessorProtocol> copy) {
            // Renders of the copy are for export: in the colour space asked for, as the export
            // command's own copy renders.
            if (copy) copy->setExportMode(true);
            // A failed copy is passed on as null, not as an adapter around null, so the caller's
            // null test works. Export mode was set on the copy alone; the wrapped processor keeps
            // its mode.
            if (completion) completion(copy ? std::make_shared<VXExportProcessorAdapter>(std::move(copy)) : nullptr);
        });
    }
    void freeMemory() override { processor_->freeMemoryForExport(); }
    // Observers must filter on the engine's sender, since the adapter's own address is not what
    // the notification carries.
    const void* notificationSender() const override { return processor_->stateNotificationSender(); }

private:
    std::shared_ptr<VXImageProcessorProtocol> processor_;
};
