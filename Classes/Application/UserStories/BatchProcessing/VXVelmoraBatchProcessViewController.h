#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchCompletionWindowController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessFailedPathCell.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXServices/Qt/VXBatchProcessViewController.h"
#include "Platform/VXServices/Qt/VXSView.h"

class QListWidget;
class QPushButton;
class VXVelmoraBatchProcessingController;

// The processing step: progress, the image in work before and after, the path being written,
// an alert for a failed item, the completion report and, after a stopped batch, the files left.
class VXVelmoraBatchProcessViewController : public VXBatchProcessViewController,
                                            public VXVelmoraBatchProcessFailedPathCellDelegate {
public:
    VXVelmoraBatchProcessViewController();
    ~VXVelmoraBatchProcessViewController() override;

    void setProcessingController(std::shared_ptr<VXVelmoraBatchProcessingController> engine);
    const std::shared_ptr<VXVelmoraBatchProcessingController>& processingController() const { return engine_; }

    void startProcessing();
    void showCompletionView(bool finished);
    static ns::Size aspectFitForImageSize(ns::Size imageSize, ns::Size imageViewSize);
    void updateMainImage(const QImage& image) override;
    void okButtonPressed() override;
    void cancelButtonPressed() override;
    void failedPathsOkButtonPressed();
    // From the window's close button.
    void closeButtonPressed();

    const std::vector<ns::URL>& succesfullyProcessedUrls() const { return succeeded_; }
    const std::vector<ns::URL>& failedToProcessUrls() const { return failed_; }
    // The items that ended without their file, with the reason each gave, in batch order.
    const std::vector<VXBatchCompletionWindowController::FailedItem>& failedItems() const { return failedItems_; }
    const std::string& currentImagePath() const { return currentImagePath_; }
    void setCurrentImagePath(std::string path) { currentImagePath_ = std::move(path); }
    // A thumbnail of the item whose representative is `path`: shown only while it is current.
    void thumbnailArrived(const std::string& path, const QImage& image);
    VXBatchCompletionWindowController* completionWindowController() const { return completion_.get(); }
    double tableViewHeightOfRow(size_t row) const;
    void requestAdjustRowHeight(double height, size_t forCellIndex) override;

    QListWidget* failedPathsTableView() { return view(), failedTable_; }
    QWidget* failedPathsListContainer() { return view(), failedContainer_; }
    QPushButton* cancelButton() { return view(), cancelButton_; }
    QWidget* notAvaliableView() { return view(), notAvailable_; }
    // The fade of the not-available view under way; none once it has ended.
    QPropertyAnimation* notAvaliableAnimation() const { return fade_; }

protected:
    void loadView() override;
    VXBatchProgressIndicator* makeProgressIndicator(QWidget* parent) override;

private:
    void reloadFailedPaths();
    void configureUI();

    std::shared_ptr<VXVelmoraBatchProcessingController> engine_;
    std::vector<ns::URL> succeeded_;
    std::vector<ns::URL> failed_;
    std::vector<VXBatchCompletionWindowController::FailedItem> failedItems_;
    std::map<size_t, double> rowHeights_;
    std::string currentImagePath_;
    std::unique_ptr<VXBatchCompletionWindowController> completion_;
    QWidget* failedContainer_ = nullptr;
    QListWidget* failedTable_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    VXSView* notAvailable_ = nullptr;
    QPointer<QPropertyAnimation> fade_;
    // Shared with the engine's blocks, which outlive a closed step.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
