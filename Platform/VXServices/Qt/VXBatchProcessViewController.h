#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "Platform/AppKit/Qt/ViewController.h"

class QLabel;
class VXBatchProgressIndicator;

// What the processing step asks of the engine behind it.
class VXBatchProcessingControllerProtocol {
public:
    virtual ~VXBatchProcessingControllerProtocol() = default;
    virtual void cancelProcessing() = 0;
};

// The processing step of a batch: progress, the image in work, where it goes, and OK / Cancel.
class VXBatchProcessViewController : public ns::ViewController {
public:
    using CompletionHandler = std::function<void(bool)>;

    VXBatchProcessViewController() = default;

    VXBatchProgressIndicator* progressIndicator();
    QLabel* previewImageView();
    QLabel* destPathLabel();
    QWidget* processingContainer();
    // Shows "n of m" from the progress indicator's values.
    virtual void updateStatusLabel();
    QLabel* statusLabel();
    virtual void updateMainImage(const QImage& image);

    const std::vector<std::string>& destinationPaths() const { return destinationPaths_; }
    void setDestinationPaths(std::vector<std::string> paths) { destinationPaths_ = std::move(paths); }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }
    const CompletionHandler& completionHandler() const { return completionHandler_; }
    void setProcessingController(std::weak_ptr<VXBatchProcessingControllerProtocol> controller) {
        processingController_ = std::move(controller);
    }

    // Ends the step as finished.
    virtual void okButtonPressed();
    virtual void cancelButtonPressed();

protected:
    void loadView() override;
    // The bar the step shows; a product draws its own.
    virtual VXBatchProgressIndicator* makeProgressIndicator(QWidget* parent);

private:
    VXBatchProgressIndicator* progress_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* destPath_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* container_ = nullptr;
    std::vector<std::string> destinationPaths_;
    CompletionHandler completionHandler_;
    std::weak_ptr<VXBatchProcessingControllerProtocol> processingController_;
};
