#include "Classes/Application/UserStories/Layers/VXMaskPreviewController/VXMaskPreviewController.h"

#include <QLabel>


VXMaskPreviewController::VXMaskPreviewController(const std::string& nibName, const std::string& bundlePath)
    : VXViewController(nibName, bundlePath) {}

VXMaskPreviewController::~VXMaskPreviewController() = default;

QLabel* VXMaskPreviewController::makeMaskImageView(QWidget* parent) {
    maskImageView_ = new QLabel(parent);
    maskImageView_->setObjectName("maskImageView");
    maskImageView_->setFixedSize(20, 20);
    maskImageView_->hide();
    return maskImageView_;
}

void VXMaskPreviewController::updateMaskPreview() {
    pending_.cancel();
    ++updates_;
}

void VXMaskPreviewController::scheduleMaskPreviewUpdate() { pending_.schedule([this] { updateMaskPreview(); }, kScheduleDelay); }
