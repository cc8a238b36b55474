#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Main/Controllers/VXLayoutConstraint.h"
#include "Classes/Common/VXMainProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class QWidget;
class VXAppStateService;
class VXTouchBarController;
namespace ns {
class TouchBar;
}
class VXImageFullScreenWindow;

// Its two panel notifications are declared in Classes/Common/VXNotificationNames.h, where the
// panels below it find them.

// The content of a document window: places the tool option bar, the preview, the presets bar,
// the adjustment panel, the filters catalogue and the document list in their containers, slides
// the presets bar and the adjustment panel, shows the open-image screen or the onboarding over
// everything as the mode machine goes, and mirrors a few app-state flags (image full screen,
// mask display, the window's edited mark). Children come from the injector; one it cannot make
// leaves its container empty. Main thread only; animation completions hold it weakly.
class VXMainViewController : public VXViewController, public VXMainProtocol {
public:
    using Handler = std::shared_ptr<VXContainerProtocol>;

    VXMainViewController();
    ~VXMainViewController() override;

    // ---- document ----
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::shared_ptr<VXContainerProtocol> previewHandler() const override { return previewHandler_; }
    VXEditorContext editor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    VXImageFullScreenWindow* window() const;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Starts a transition that runs as soon as no other holder keeps it.
    void startTransitToMode(int64_t mode);
    // The open-image screen is never shown in plug-in mode.
    bool canShowImageHandler() const;

    // ---- containers ----
    void configContainer();
    void configOptionContainer();
    void configPreviewContainer();
    void configNavigationTool();
    void configRightToolbar();
    void configPresetsBar();
    void configDocListContainer();
    void configureFiltersCatalog();
    void configBackgroundView();
    void clearAllContainers();
    void setContainersHidden(bool hidden, std::function<void()> completion);

    void setPresetHandler(const Handler& handler);
    void setToolHandler(const Handler& handler);
    void setEffectSelectionController(const Handler& controller);

    // ---- panels ----
    void adjustPresetsVisibility(bool visible, bool animated);
    void adjustAdjustersVisibility(bool visible, bool animated);
    void adjustFiltersCatalogVisibility(bool visible);
    void allToolVisibility(bool flag);
    void adjustPresetsVisibilityNotification(const ns::Notification& notification);
    void adjustAdjustersVisibilityNotification(const ns::Notification& notification);
    void filterCatalogDidChangeVisibility(const ns::Notification& notification);

    // ---- screens and transitions ----
    void reload() override;
    void appTransitPreEscape(const ns::Notification& notification);
    void appTransitPreEnter(const ns::Notification& notification);
    void appTransitEnd(const ns::Notification& notification);
    void openImageShow(bool show);
    void startOnboarding();
    void hideOnboarding();

    // ---- touch bar (the model a touch bar would show) ----
    const std::shared_ptr<VXTouchBarController>& touchBarController() const { return touchBarController_; }
    std::shared_ptr<ns::TouchBar> makeTouchBar();
    // The bar is built anew for the mode when next asked.
    void invalidateTouchBar();

    // ---- mirrors ----
    void validateMaskVisibility();
    void imageFullScreenDidChange(const ns::Notification& notification);
    void historyManagerDidChangeState(const ns::Notification& notification);
    void mainModelDidChangeHistoryManager(const ns::Notification& notification);
    void onDocumentLoadingStarted(const ns::Notification& notification);
    void onDocumentLoadingCompleted(const ns::Notification& notification);
    // A pattern of the named bundle image, or no fill when there is none.
    void setShadowImageWithPatternName(const std::string& name);

    // ---- state, for the window and for tests ----
    const Handler& optionHandler() const { return optionHandler_; }
    const Handler& presetHandler() const { return presetHandler_; }
    const std::shared_ptr<VXContentProtocol>& presetViewModel() const { return presetViewModel_; }
    const Handler& toolHandler() const { return toolHandler_; }
    // The tool palette over the canvas.
    const Handler& navigationToolHandler() const { return navigationToolHandler_; }
    const Handler& openImageHandler() const { return openImageHandler_; }
    const Handler& docListHandler() const { return docListHandler_; }
    const Handler& effectSelectionController() const { return effectSelectionController_; }
    const Handler& onboardingController() const { return onboardingController_; }
    uint64_t presetsPanelAnimating() const { return presetsPanelAnimating_; }
    uint64_t adjustPanelAnimating() const { return adjustPanelAnimating_; }

    VXContainer* filtersCatalogContainer() const { return filtersCatalogContainer_; }
    VXContainer* documentsNavigationContainer() const { return documentsNavigationContainer_; }
    VXContainer* optionContainer() const { return optionContainer_; }
    VXContainer* previewContainer() const { return previewContainer_; }
    VXContainer* presetContainer() const { return presetContainer_; }
    VXContainer* toolContainer() const { return toolContainer_; }
    VXSView* backgroundView() const { return backgroundView_; }
    VXBackgroundView* topbarShadowView() const { return topbarShadowView_; }
    // The opacity the containers were last given (hidden: 0, shown: 1).
    double containersAlpha() const { return containersAlpha_; }

    const std::shared_ptr<VXLayoutConstraint>& presetsContainerBottomSpaceConstraint() const { return presetsBottom_; }
    const std::shared_ptr<VXLayoutConstraint>& adjustersContainerRightSpaceConstraint() const { return adjustersRight_; }
    const std::shared_ptr<VXLayoutConstraint>& presetContainerRightConstraint() const { return presetRight_; }
    const std::shared_ptr<VXLayoutConstraint>& filtersCatalogTopToSuperviewTopConstr() const { return catalogTop_; }
    const std::shared_ptr<VXLayoutConstraint>& filtersCatalogTopToOptionBottomConstr() const { return catalogBelowOption_; }

    // The sizes of the layout.
    static constexpr int kOptionBarHeight = 40;
    static constexpr int kToolPanelWidth = 300;
    static constexpr int kPresetsBarHeight = 120;
    static constexpr int kFiltersCatalogWidth = 260;
    static constexpr int kTopbarShadowHeight = 6;

protected:
    void loadView() override;
    virtual void awakeFromNib();
    // The panels' slide takes the animation groups' default duration.
    virtual double panelAnimationDuration() const { return VXConstraintAnimationGroup::kDefaultDuration; }

private:
    template <class Self>
    std::shared_ptr<Self> selfAs() {
        return std::dynamic_pointer_cast<Self>(weak_from_this().lock());
    }
    void layoutViews();
    void setPresetsAnimationEnded();
    void writeAnimating();
    void embedOverMainView(QWidget* view);
    void observeHistoryManager();
    void setCatalogPinnedToTop(bool top);
    double toolContainerWidth() const;
    double presetContainerHeight() const;

    Handler previewHandler_;
    Handler navigationToolHandler_;
    QPointer<VXContainer> filtersCatalogContainer_;
    QPointer<VXContainer> documentsNavigationContainer_;
    QPointer<VXContainer> optionContainer_;
    QPointer<VXContainer> previewContainer_;
    QPointer<VXContainer> presetContainer_;
    QPointer<VXContainer> toolContainer_;
    QPointer<VXSView> backgroundView_;
    std::shared_ptr<VXLayoutConstraint> presetsBottom_ = std::make_shared<VXLayoutConstraint>();
    std::shared_ptr<VXLayoutConstraint> adjustersRight_ = std::make_shared<VXLayoutConstraint>();
    std::shared_ptr<VXLayoutConstraint> toolBottom_ = std::make_shared<VXLayoutConstraint>();
    std::shared_ptr<VXLayoutConstraint> presetRight_ = std::make_shared<VXLayoutConstraint>();
    std::shared_ptr<VXLayoutConstraint> catalogTop_ = std::make_shared<VXLayoutConstraint>(0.0, 250);
    std::shared_ptr<VXLayoutConstraint> catalogBelowOption_ = std::make_shared<VXLayoutConstraint>(0.0, 750);
    Handler optionHandler_;
    Handler presetHandler_;
    std::shared_ptr<VXContentProtocol> presetViewModel_;
    Handler toolHandler_;
    Handler openImageHandler_;
    Handler docListHandler_;
    Handler effectSelectionController_;
    Handler onboardingController_;
    uint64_t presetsPanelAnimating_ = 0;
    uint64_t adjustPanelAnimating_ = 0;
    QPointer<VXBackgroundView> topbarShadowView_;
    double containersAlpha_ = 1.0;
    std::shared_ptr<VXTouchBarController> touchBarController_;
    ns::Observation brushShowMask_;
    std::shared_ptr<VXModelObserver> maskDisplayObserver_;
    ns::Observation historyCurrentLevel_;
    ns::Observation historyLastSavedLevel_;
};

// The product's main view controller: the filters catalogue is never on screen here.
class VXCorMainViewController : public VXMainViewController {
public:
    VXCorMainViewController() = default;

protected:
    void viewDidLoad() override;
};
