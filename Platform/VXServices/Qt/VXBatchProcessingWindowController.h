#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXClasses/VXObject.h"

// The batch window: one step's view at a time (input, options, processing).
class VXBatchProcessingWindowController {
public:
    VXBatchProcessingWindowController();
    virtual ~VXBatchProcessingWindowController();
    VXBatchProcessingWindowController(const VXBatchProcessingWindowController&) = delete;
    VXBatchProcessingWindowController& operator=(const VXBatchProcessingWindowController&) = delete;

    QWidget* window() const { return window_; }

    // The step controllers and the engine, kept alive for the window's life.
    std::shared_ptr<ns::ViewController> inputController, optionsController, processController;
    std::shared_ptr<VXObject> processingController;

    // Shows `show`'s view in the window and takes `hide`'s out; either may be null.
    void presentViewController(ns::ViewController* show, ns::ViewController* hide);
    // Closes the window; the close handler runs once.
    virtual void closeButtonPressed();

    std::function<void()> cancelProcessBlock;
    std::shared_ptr<VXObject> settingsController;
    bool needsColorSpace = false;
    std::function<void()> batchProcessCloseHandler;

private:
    QPointer<QWidget> window_;
};
