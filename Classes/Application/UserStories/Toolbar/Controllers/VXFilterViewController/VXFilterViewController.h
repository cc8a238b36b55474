#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewModel.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/Foundation/RunLoop.h"

class VXAdjustListHeaderProtocol;
class VXAdjustViewController;
class VXFilterMenuController;

// One row of the filter list: the filter's header above its body, the body shown while the
// filter is expanded, and the pointer's coming and going told to both. Main thread.
class VXFilterViewController : public VXViewController, public VXFilterViewModelObserving, public VXAbstractViewModelObserver {
public:
    static constexpr double kExpansionDuration = 0.25;
    VXFilterViewController();
    ~VXFilterViewController() override;

    const std::shared_ptr<VXFilterViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(const std::shared_ptr<VXFilterViewModel>& viewModel);
    const std::shared_ptr<VXFilterModel>& filterModel() const;

    // Made on first use: the header by the injector, the body through the product-class rule.
    VXAdjustListHeaderProtocol* headerController();
    const std::shared_ptr<VXAdjustViewController>& toolController();
    // Header, plus the body while expanded.
    QSizeF preferredContentSize() const override;
    // Called when the row's height changes (the list lays its rows out again).
    std::function<void()> heightDidChange;

    void configureUI();
    void reloadUI();
    void validateExpansionAnimated(bool animated);
    // How much of the body shows now (0 to its height), and whether a slide is under way.
    double shownToolHeight() const { return shownToolHeight_; }
    bool isAnimatingExpansion() const { return animation_ != nullptr; }

    void viewModelDidChange(VXAbstractViewModel&) override { reloadUI(); }
    void filterViewModelDidChangeExpandedStatus(VXFilterViewModel&) override { validateExpansionAnimated(true); }
    void filterViewModelUpdateBorder(VXFilterViewModel&) override;
    // The filter's own menu, shown from the header; without one a request is answered as a menu
    // closed at once, so that the name does not stay pushed.
    const std::shared_ptr<VXFilterMenuController>& menuController() const { return menuController_; }
    void setMenuController(std::shared_ptr<VXFilterMenuController> controller) { menuController_ = std::move(controller); }
    void filterViewModelShowMenuOnHeader(VXFilterViewModel& model) override;
    void filterViewModelShowMenuOnTool(VXFilterViewModel& model) override { filterViewModelShowMenuOnHeader(model); }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void layoutRow();
    std::shared_ptr<VXFilterViewModel> viewModel_;
    std::shared_ptr<VXObject> headerObject_;
    VXAdjustListHeaderProtocol* header_ = nullptr;
    std::shared_ptr<VXAdjustViewController> tool_;
    std::shared_ptr<VXFilterMenuController> menuController_;
    QPointer<VXContainer> headerContainer_, toolContainer_;
    double shownHeight_ = 0;
    double shownToolHeight_ = 0;
    // The latest slide's token: a slide overtaken by a newer one stops without finishing.
    uint64_t animationToken_ = 0;
    std::shared_ptr<ns::Timer> animation_;
    bool laying_ = false;
};

// Makes the controller of one filter row with its models.
class VXFilterModuleBuilder {
public:
    static std::shared_ptr<VXFilterViewController> filterViewController();
};
