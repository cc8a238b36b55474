#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/VXClasses/NSObject+VXScheduledOperation.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSOutlineView.h"

#include <QScrollArea>
#include "Classes/Application/UserStories/Toolbar/Views/VXArrowBackgroundView.h"
#include "Classes/Common/Views/VXBackgroundView.h"
class VXImageProcessorProtocol;
class VXFilterViewController;
class VXIPLayer;
class VXLensAndTransformAdjustVC;
namespace ns {
class Timer;
}
class VXLayerEffectsAmountViewController;

// The filter list as the panels toolbar asks the injector for it.
class VXAdjustListProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXAdjustListProtocol";
    virtual bool itemDraggingEnabled() const = 0;
};

// Posted by the filter catalogue when it added a filter to the active layer (object: that
// layer); the added filter is under kVXEffectSelectionAddedLayer.
inline constexpr const char* VXLayerDidAddAdjustLayerNotification = "VXLayerDidAddAdjustLayerNotification";
inline constexpr const char* kVXEffectSelectionAddedLayer = "VXEffectSelectionAddedLayer";

// The row under the last filter: the active layer's "Filters Amount" slider.
class VXOutlineFooterViewController : public VXViewController {
public:
    static constexpr double kHeight = 44;
    VXOutlineFooterViewController();
    ~VXOutlineFooterViewController() override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    void configureView();
    const std::shared_ptr<VXLayerEffectsAmountViewController>& amountViewController() const { return amount_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void observeProcessor();
    QPointer<VXContainer> amountContainer_;
    std::shared_ptr<VXLayerEffectsAmountViewController> amount_;
    ns::Observation activeLayerObservation_;
};

// The scrolling column of the active layer's filters: a pool of rows made once (a workspace row
// with the generic class, a row per filter up to the pool's size, the footer), handed their
// filters again whenever the layer's filters change; the header bar above; the lens and transform
// panel over the top while those tools run. Main thread.
class VXAdjustListViewController : public VXViewController,
                                   public VXAdjustListProtocol,
                                   public VXSOutlineViewDataSource,
                                   public VXSOutlineViewDelegate {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;
    static constexpr std::size_t kPoolSize = 51;
    static constexpr std::size_t kFooterIndex = 50;
    static constexpr double kReconfigureDelay = 0.1;
    static constexpr double kScrollDelay = 0.1;
    static constexpr double kScrollToBottomDelay = 0.2;
    static constexpr double kAutoScrollLockTime = 0.5;
    static constexpr double kLensAnimationDuration = 0.2;
    static constexpr double kRowOverlap = -10;

    explicit VXAdjustListViewController(const std::string& nibName = "VXAdjustListViewController");
    ~VXAdjustListViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    virtual Layers filtersArray() const;
    virtual bool workspacesExist() const { return true; }
    bool itemDraggingEnabled() const override { return true; }
    std::shared_ptr<VXIPLayer> activeLayer() const;

    virtual void reconfigureOutlineView();
    void scheduleReconfigureOutlineView() { scheduleReconfigureOutlineViewForceReload(false); }
    void scheduleReconfigureOutlineViewForceReload(bool force);
    std::shared_ptr<VXFilterViewController> filterViewControllerForEffect(const std::string& effectIdentifier);
    void scrollToFilter(const std::shared_ptr<VXFilterViewController>& row);
    std::shared_ptr<VXIPLayer> adjustmentLayerByName(const std::string& name) const;
    void scrollToEffectNotification(const ns::Notification& note);

    // The lens and transform panel.
    bool showLensController() const { return showLensController_; }
    void showLensCorrectionPanel();
    void hideAdditionalFilterAnimated(bool animated);
    void configureLensTransformControllerForShowing();
    void validateFiltersConstraint();
    void validateFitersContainer();
    void appTransitPostEnter();
    const std::shared_ptr<VXLensAndTransformAdjustVC>& lensCorrectionVC();
    VXArrowBackgroundView* disableView() const { return disableView_; }
    // The panel's distance above its resting place and the priority that holds it there.
    double topSpaceFilterConstant() const { return topSpaceConstant_; }
    int topSpaceFilterPriority() const { return topSpacePriority_; }

    // Rows of the pool, by index (the root's children); row controllers made since the list loaded.
    const std::vector<std::shared_ptr<ns::ViewController>>& rows() const { return rows_; }
    std::size_t madeRowControllers() const { return madeRows_; }
    VXSOutlineView* outlineView() const { return outlineView_; }
    QScrollArea* scrollView() const { return scrollView_; }
    ns::ViewController* header() const;
    const std::shared_ptr<VXObject>& headerObject() const { return header_; }
    bool isAutoScrollLocked() const { return isAutoScrollLocked_; }
    bool shadowShown() const { return shadowShown_; }
    std::size_t filterOffset() const { return workspacesExist() ? 1 : 0; }

    // Outline.
    std::size_t outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, VXSOutlineItem item) override;
    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) override;
    void outlineViewReconfigureItem(VXSOutlineView&, VXSOutlineItem item, std::size_t index) override;
    bool outlineViewIsItemDragable(VXSOutlineView&, VXSOutlineItem item) override;
    std::optional<std::size_t> outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&, VXSOutlineItem item) override;
    void outlineViewDidDropItemFromIndex(VXSOutlineView&, std::size_t from, VXSOutlineItem parent, std::size_t to) override;
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override;
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) override;
    bool outlineViewShouldExpandItem(VXSOutlineView&, VXSOutlineItem) override { return false; }
    bool outlineViewIsViewHiddenForItem(VXSOutlineView&, VXSOutlineItem item) override;
    double outlineViewBottomOffsetForItem(VXSOutlineView&, VXSOutlineItem item) override;
    void outlineViewDidSelectItemAtIndex(VXSOutlineView&, std::size_t index) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void layoutList();
    std::shared_ptr<VXFilterViewController> filterRowAt(std::size_t index) const;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    void makeRows();
    void addObservers();
    void removeObservers();
    void activeLayerDidChange();
    void adjustLayerDidAdd(const ns::Notification& note);
    void scrolledTo(int y);
    void runLensAnimation(bool show, double duration);

    bool showLensController_ = false;
    // The lens panel's running slide and the token that tells a newer one from it.
    std::shared_ptr<ns::Timer> lensAnimation_;
    uint64_t lensAnimationToken_ = 0;
    bool isAutoScrollLocked_ = false;
    bool shadowShown_ = false;
    QPointer<VXSOutlineView> outlineView_;
    QPointer<QScrollArea> scrollView_;
    QPointer<VXBackgroundView> backgroundView_, outlineContainer_, shadowImageView_;
    QPointer<QWidget> additionalFiltersContainer_;
    QPointer<VXContainer> headerContainer_, workspaceContainer_;
    QPointer<VXArrowBackgroundView> disableView_;
    std::shared_ptr<VXObject> header_, workspace_;
    std::shared_ptr<VXLensAndTransformAdjustVC> lensCorrectionVC_;
    std::vector<std::shared_ptr<ns::ViewController>> rows_;
    std::size_t madeRows_ = 0;
    double topSpaceConstant_ = 0;
    int topSpacePriority_ = 1;
    double topBandHeight_ = 0;
    VXScheduledOperation pendingReconfigure_, pendingUnlock_;
    std::vector<ns::Observation> layerObservations_;
    ns::Observation scrollStateObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
