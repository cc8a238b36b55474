/*
 * Builds the processing step's view and keeps its labels and progress bar up to date. The widgets
 * come into being in loadView, and the accessors go through view() first, so the update methods
 * can be called before the step has been shown. OK reports success through the completion handler,
 * whereas Cancel only asks the processing controller to stop and leaves the completion handler
 * alone.
 */
#include "Platform/VXServices/Qt/VXBatchProcessViewController.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"

void VXBatchProcessViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    container_ = new QWidget(root);
    auto* inner = new QVBoxLayout(container_);
    preview_ = new QLabel(container_);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumSize(320, 200);
    // The virtual call is made here rather than in a constructor, so a subclass's own bar is the
    // one created.
    progress_ = makeProgressIndicator(container_);
    progress_->setFixedHeight(4);
    status_ = new QLabel(container_);
    destPath_ = new QLabel(container_);
    destPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(preview_, 1);
    inner->addWidget(progress_);
    inner->addWidget(status_);
    inner->addWidget(destPath_);
    layout->addWidget(container_);
    setView(root);
}

VXBatchProgressIndicator* VXBatchProcessViewController::makeProgressIndicator(QWidget* parent) {
    return new VXBatchProgressIndicator(parent);
}

VXBatchProgressIndicator* VXBatchProcessViewController::progressIndicator() {
    // Called for its effect: progress_ is null until loadView has run, and view() loads the view
    // if needed. The other accessors do the same for their widgets.
    view();
    return progress_;
}

QLabel* VXBatchProcessViewController::previewImageView() {
    view();
    return preview_;
}

QLabel* VXBatchProcessViewController::destPathLabel() {
    view();
    return destPath_;
}

QLabel* VXBatchProcessViewController::statusLabel() {
    view();
    return status_;
}

QWidget* VXBatchProcessViewController::processingContainer() {
    view();
    return container_;
}

void VXBatchProcessViewController::updateStatusLabel() {
    const VXBatchProgressIndicator* p = progressIndicator();
    // Both numbers are counted from the minimum and rounded to whole items: with a range of 0 to
    // 12 and a current value of 3 the label reads "3 of 12".
    const long done = std::lround(p->currentValue() - p->minValue());
    const long total = std::lround(p->maxValue() - p->minValue());
    statusLabel()->setText(QStringLiteral("%1 of %2").arg(done).arg(total));
}

void VXBatchProcessViewController::updateMainImage(const QImage& image) {
    QLabel* label = previewImageView();
    if (image.isNull()) {
        label->clear();
        return;
    }
    // Fits the picture into the label's size at this moment, keeping its proportions. A later
    // resize does not rescale it; the next call does.
    label->setPixmap(QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void VXBatchProcessViewController::okButtonPressed() {
    if (completionHandler_) completionHandler_(true);
}

void VXBatchProcessViewController::cancelButtonPressed() {
    // The engine is held weakly, so this step does not keep it alive; once it is gone, Cancel does
    // nothing.
    if (const auto controller = processingController_.lock()) controller->cancelProcessing();
}
