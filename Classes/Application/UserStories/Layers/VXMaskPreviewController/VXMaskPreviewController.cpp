#include "Classes/Application/UserStories/Layers/VXMaskPreviewController/VXMaskPreviewController.h"

#include <QLabel>

#include "Platform/Foundation/RunLoop.h"

VXMaskPreviewController::VXMaskPreviewController(const std::string& nibName, const std::string& bundlePath)
    : VXViewController(nibName, bundlePath) {}

VXMaskPreviewController::~VXMaskPreviewController() {
    if (pending_) ns::RunLoop::main().cancelPerform(pending_);
}

QLabel* VXMaskPreviewController::makeMaskImageView(QWidget* parent) {
    maskImageView_ = new QLabel(parent);
    maskImageView_->setObjectName("maskImageView");
    maskImageView_->setFixedSize(20, 20);
    maskImageView_->hide();
    return maskImageView_;
}

void VXMaskPreviewController::updateMaskPreview() {
    if (pending_) ns::RunLoop::main().cancelPerform(pending_);
    pending_ = 0;
    ++updates_;
}

void VXMaskPreviewController::scheduleMaskPreviewUpdate() {
    if (pending_) ns::RunLoop::main().cancelPerform(pending_);
    std::weak_ptr<VXViewController> weak = weak_from_this();
    pending_ = ns::RunLoop::main().perform(
        [weak, this] {
            if (!weak.lock()) return;
            pending_ = 0;
            updateMaskPreview();
        },
        kScheduleDelay);
}
