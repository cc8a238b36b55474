#pragma once

#include <functional>

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/Foundation/NotificationCenter.h"

class VXAppStateService;
class VXASuperPopoverController;
class VXOpenSelectionController;
class VXTopbarMainModelProtocol;
class VXVelShareModel;
class VXZoomSelectionController;

// The bar's background: a double click (without Control) zooms the window.
class VXTopbarView : public QWidget {
public:
    using QWidget::QWidget;
    // Told of every change of the bar's width.
    std::function<void()> widthChanged;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The dark strip the bar's white titles are drawn on, with a separator line at its foot.
    void paintEvent(QPaintEvent* event) override;
};

// The strip at the top of every document window: file name and icon, open and batch, export,
// zoom, compare, undo and history, crop, the panel toggles and, for a host, Apply and Cancel.
// Its buttons only write wishes into the app state or fire marks through the document's
// reaction; their states are worked out again from the app state, the rules and the validator,
// chiefly when a mode transition ends. Main thread only.
class VXTopbarViewController : public VXViewController, public VXTopbarProtocol {
public:
    VXTopbarViewController();
    ~VXTopbarViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    const std::string& imagePath() const override { return imagePath_; }
    void setImagePath(const std::string& path) override;
    const std::shared_ptr<VXAppStateService>& appState() const { return appState_; }
    void setAppState(const std::shared_ptr<VXAppStateService>& appState);

    // ---- validation ----
    void validateUI();
    void validateFileTitle();
    void validateOpenShareContainerButtons();
    void validateLayerAndHistogramButtons();
    void validateCropButton();
    void validatePresetsButton();
    void validateAdjustersButton();
    void validateZoom();
    void validateHistoryButtons();
    void validateCompareButtons();
    void validateHistoLayersButtonsVisibility(bool visible);
    void validateShareExportMenuItems();
    void appTransitEnd(const ns::Notification& notification);

    // ---- panels ----
    struct ToolPanelsVisibilityState {
        bool presetsVisibilityState = false;
        bool adjustersVisibilityState = false;
    };
    ToolPanelsVisibilityState toolPanelsVisibilityState() const { return toolPanelsVisibilityState_; }
    void presetsVisibleButtonClick();
    void adjustersVisibleButtonClick() { changeAdjustersVisibilityAndSendGAEvent(true); }
    void changeAdjustersVisibilityAndSendGAEvent(bool send);
    void simulateClickToolPanelsVisibilityStateAndSendGAEvent(bool send);
    bool isOpenedToolPanels() const;
    void saveToolPanelsVisibilityState();
    void toolPanelsNeedVisibilityChangeNotification(const ns::Notification& notification);
    void adjustersVisibleStateDidChange(const ns::Notification& notification);
    void touchBarPresetsVisiblePushed(const ns::Notification& notification);
    void touchBarAdjustsVisiblePushed(const ns::Notification& notification);

    // ---- actions ----
    void openDocument(QWidget* sender);
    void showBatchProcessing();
    void btnZoomPressed(QWidget* sender);
    void onZoom(QWidget* sender);
    void toggleQuickCompare();
    void toggleCompare();
    void menuItemCompareDidPress();
    void btnUndoPressed();
    void btnRedoPressed();
    void btnHistoryPressed(VXAbstractButton* sender);
    void exportToImage(VXAbstractButton* sender);
    void histoButtonPressed();
    void layersButtonPressed();
    void onCropClick(VXAbstractButton* sender);
    // The plug-in edit's end. Apply belongs to the hand-back of the result, which this build
    // does not carry yet: it says so and writes nothing.
    virtual void applyPlugin(VXAbstractButton* sender);
    virtual void cancelPlugin(VXAbstractButton* sender);
    virtual void layoutPluginContainerWithButton(VXAbstractButton* button);

    // ---- document ----
    void historyManagerDidChange();
    void documentDidLoad(const ns::Notification& notification);

    // ---- menus, popovers and the share model (made on first use) ----
    std::shared_ptr<VXZoomSelectionController> zoomSelectionController();
    void setZoomSelectionController(std::shared_ptr<VXZoomSelectionController> controller) {
        zoomSelectionController_ = std::move(controller);
    }
    std::shared_ptr<VXOpenSelectionController> openSelectionController();
    std::shared_ptr<VXVelShareModel> shareModel();
    const std::shared_ptr<VXASuperPopoverController>& popoverController() const { return popoverController_; }
    uint64_t lastOptionSegmentMode() const { return lastOptionSegmentMode_; }

    // ---- outlets ----
    QLabel* fileIconView() const { return fileIconView_; }
    QLabel* fileNameField() const { return fileNameField_; }
    QWidget* openPanelContainer() const { return openPanelContainer_; }
    QWidget* sharePanelContainer() const { return sharePanelContainer_; }
    QWidget* cropPanelController() const { return cropPanelController_; }
    QWidget* applyCancelContainer() const { return applyCancelContainer_; }
    VXButton* shareButton() const { return shareButton_; }
    VXButton* openButton() const { return openButton_; }
    VXButton* batchButton() const { return batchButton_; }
    VXButton* fitButton() const { return fitButton_; }
    VXButton* originalSizeButton() const { return originalSizeButton_; }
    VXButton* zoomInButton() const { return zoomInButton_; }
    VXButton* zoomOutButton() const { return zoomOutButton_; }
    VXButton* zoomPercentButton() const { return zoomPercentButton_; }
    VXButton* quickCompareButton() const { return quickCompareButton_; }
    VXButton* toggleCompareButton() const { return toggleCompareButton_; }
    VXButton* undoButton() const { return undoButton_; }
    VXButton* redoButton() const { return redoButton_; }
    VXButton* historyButton() const { return historyButton_; }
    VXButton* presetsVisibleButton() const { return presetsVisibleButton_; }
    VXButton* adjustersVisibleButton() const { return adjustersVisibleButton_; }
    VXAbstractButton* histoButton() const { return histoButton_; }
    VXButton* layerButton() const { return layerButton_; }
    VXAbstractButton* pluginApplyButton() const { return pluginApplyButton_; }
    VXAbstractButton* pluginCancelButton() const { return pluginCancelButton_; }
    VXAbstractButton* cropButton() const { return cropButton_; }

    // The interface file of the bar.
    static constexpr const char* kNibName = "VXTopbarViewController";

protected:
    explicit VXTopbarViewController(const std::string& nibName);
    void loadView() override;
    void viewDidLoad() override;

private:
    VXTopbarMainModelProtocol* document() const;
    void runMark(int64_t mark);
    void removeFromView(QWidget* widget);
    void removeFileMenuShareItems();
    std::weak_ptr<VXTopbarViewController> weakSelf();
    // Groups that do not fit the bar's width go, last first, into the overflow button's menu.
    void fitToWidth();
    void showOverflowMenu();

    ToolPanelsVisibilityState toolPanelsVisibilityState_;
    std::string imagePath_;
    QPointer<QLabel> fileIconView_, fileNameField_;
    QPointer<QWidget> openPanelContainer_, sharePanelContainer_, cropPanelController_, applyCancelContainer_;
    QPointer<VXButton> shareButton_, openButton_, batchButton_;
    QPointer<VXButton> fitButton_, originalSizeButton_, zoomInButton_, zoomOutButton_, zoomPercentButton_;
    QPointer<VXButton> quickCompareButton_, toggleCompareButton_, undoButton_, redoButton_, historyButton_;
    QPointer<VXButton> presetsVisibleButton_, adjustersVisibleButton_;
    QPointer<VXButton> overflowButton_;
    std::vector<QPointer<QWidget>> overflowGroups_;  // in the order they leave the bar
    std::shared_ptr<VXAppStateService> appState_;
    uint64_t lastOptionSegmentMode_ = 0;
    std::shared_ptr<VXASuperPopoverController> popoverController_;
    QPointer<VXAbstractButton> histoButton_;
    QPointer<VXButton> layerButton_;
    QPointer<VXAbstractButton> pluginApplyButton_, pluginCancelButton_, cropButton_;
    std::shared_ptr<VXZoomSelectionController> zoomSelectionController_;
    std::shared_ptr<VXOpenSelectionController> openSelectionController_;
    std::shared_ptr<VXVelShareModel> shareModel_;
    std::vector<ns::Observation> appStateObservations_;
    ns::Observation historyLevelObservation_;
    // The document whose load has been heard.
    const void* loadedDocument_ = nullptr;
};

// This product's top bar: the base bar from its own interface file.
class VXCorTopbarViewController : public VXTopbarViewController {
public:
    VXCorTopbarViewController() : VXTopbarViewController(kNibName) {}
    // The share manager's type of this product (the one the share model gives the menus).
    static constexpr uint64_t shareManagerType() { return 7; }
};
