/*
 * Owns the batch window and swaps step views in and out of its layout. The window is tracked by a
 * QPointer, so presenting and closing skip it if it has already been destroyed.
 */
#include "Platform/VXServices/Qt/VXBatchProcessingWindowController.h"

#include <QVBoxLayout>

VXBatchProcessingWindowController::VXBatchProcessingWindowController() : window_(new QWidget) {
    window_->setWindowTitle(QStringLiteral("Batch Processing"));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
}

VXBatchProcessingWindowController::~VXBatchProcessingWindowController() { delete window_.data(); }

void VXBatchProcessingWindowController::presentViewController(ns::ViewController* show, ns::ViewController* hide) {
    if (!window_) return;
    if (hide && hide->isViewLoaded()) {
        hide->view()->hide();
        window_->layout()->removeWidget(hide->view());
        // Without a parent, the outgoing view is no longer destroyed along with the window and can
        // be presented again.
        hide->view()->setParent(nullptr);
    }
    if (show) {
        QWidget* v = show->view();
        v->setParent(window_);
        window_->layout()->addWidget(v);
        v->show();
    }
}

void VXBatchProcessingWindowController::closeButtonPressed() {
    if (window_) window_->close();
    // The handler is moved out and the member cleared before the call, so a handler that closes
    // the window again does not run twice.
    if (auto handler = std::move(batchProcessCloseHandler)) {
        batchProcessCloseHandler = nullptr;
        handler();
    }
}
