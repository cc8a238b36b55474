#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXBWHeaderViewController/VXBWHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewModel.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/VXClasses/NSObject+VXScheduledOperation.h"
#include "Platform/VXServices/Qt/VXSOutlineView.h"

class QWidget;
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Classes/Common/Views/VXBackgroundView.h"
class VXASuperMenu;
class VXIPEffect;
class VXSuperMenuItem;
class VXIPLayer;
#include "Platform/VXServices/Qt/VXSView.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXVelOutlineView.h"

// The key of the interface constants ("UIProperties") for the panel's background, which the
// lens and transform panel shares.
inline constexpr const char* VXAdjustViewControllerBackgroundColorKey = "VXAdjustViewControllerBackgroundColorKey";

// The body of one filter row: one panel per effect of the filter (a custom panel for the effects
// that have one, the generic effect view otherwise), the blend-mode, reset and delete buttons,
// and a dimmed overlay while the filter is off (a click on it turns the filter on). Made through
// the product-class rule, then given its view model; main thread.
class VXAdjustViewController : public VXViewController,
                               public VXAdjustViewModelObserving,
                               public VXAbstractViewModelObserver,
                               public VXSOutlineViewDataSource,
                               public VXSOutlineViewDelegate,
                               public VXBWHeaderViewControllerProtocol {
public:
    using Effects = std::vector<std::shared_ptr<VXIPEffect>>;
    static constexpr double kReloadDelay = 0.2;
    static constexpr double kDisabledAlpha = 0.3;

    explicit VXAdjustViewController(const std::string& nibName = "VXAdjustViewController");
    ~VXAdjustViewController() override;

    const std::shared_ptr<VXAdjustViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(const std::shared_ptr<VXAdjustViewModel>& viewModel);
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    // A different filter reloads the rows.
    void setLayer(const std::shared_ptr<VXIPLayer>& layer);

    // The layer's own effects, then its children's, depth first.
    static Effects childsForLayer(const std::shared_ptr<VXIPLayer>& layer);
    // The class of the panel an effect gets (the generic view's name for every other effect).
    static std::string controllerClassForEffect(const std::shared_ptr<VXIPEffect>& effect);
    virtual std::shared_ptr<ns::ViewController> controllerForItem(VXSOutlineItem item, std::size_t index);
    bool currentLayerNeedsSpecialController() const;
    std::shared_ptr<ns::ViewController> currentSpecialViewController() const;
    // How many row controllers this body has made (a reused one is not counted again).
    std::size_t madeControllers() const { return made_; }
    const std::vector<std::shared_ptr<ns::ViewController>>& rowControllers() const { return rows_; }

    QSizeF preferredContentSize() const override;
    QSizeF preferredContentSizeForItem(VXSOutlineItem item) const;
    void reloadOutlineViewChildAtIndex(std::size_t index);
    // The mixer's header folded or opened: its row is laid out again.
    void mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController& header) override {
        reloadOutlineViewChildAtIndex(std::size_t(header.itemIndex()));
    }
    void updateBorderHidden(bool hidden);
    void configOutlineView();
    virtual double bottomSpace() const { return 34; }
    double topMargin() const { return topMargin_; }

    void resetAction();
    void deleteAction();
    // Opens the blend-mode menu at the button; choosing a mode sets it on the filter.
    void blendModeAction();
    void menuItemBlendPressed(VXSuperMenuItem& item);
    const std::shared_ptr<VXASuperMenu>& blendModeMenu() const { return blendMenu_; }
    void clickOn();
    // A press on the body: a right or Control-click asks for the filter's menu (true: taken).
    bool contextPress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    // View model.
    void viewModelDidChange(VXAbstractViewModel&) override;
    void adjustViewModelHasChanges(VXAdjustViewModel&) override;
    void adjustViewModelNeedsReload(VXAdjustViewModel&) override;

    // Outline.
    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) override;
    bool outlineViewIsItemExpandable(VXSOutlineView&, VXSOutlineItem) override { return true; }
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override;
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) override;

    // Outlets.
    VXVelOutlineView* outlineView() const { return outlineView_; }
    VXAbstractButton* blendModeButton() const { return blendModeButton_; }
    VXAbstractButton* resetButton() const { return resetButton_; }
    VXAbstractButton* deleteButton() const { return deleteButton_; }
    VXSView* disabledView() const { return disabledView_; }
    VXBackgroundView* selectedBorderView() const { return selectedBorderView_; }
    VXBackgroundView* backgroundView() const { return backgroundView_; }
    static double alphaOf(const QWidget* view);

protected:
    void loadView() override;
    void viewDidLoad() override;
    virtual void layoutBody();
    void handleChangesOnMain();
    // A new controller of the generic choice for the effect at the row.
    std::shared_ptr<ns::ViewController> makeController(const std::shared_ptr<VXIPEffect>& effect, std::size_t index);
    void giveEffect(ns::ViewController& controller, const std::shared_ptr<VXIPEffect>& effect, std::size_t index);
    bool handleEvent(QObject* watched, QEvent* event);

    QPointer<VXAbstractButton> blendModeButton_, resetButton_, deleteButton_;
    std::vector<std::shared_ptr<ns::ViewController>> rows_;
    std::size_t made_ = 0;

private:
    static void setAlpha(QWidget* view, double alpha);
    std::shared_ptr<VXAdjustViewModel> viewModel_;
    std::weak_ptr<VXIPLayer> layer_;
    QPointer<VXVelOutlineView> outlineView_;
    QPointer<VXBackgroundView> backgroundView_, selectedBorderView_;
    QPointer<VXSView> disabledView_;
    std::shared_ptr<VXASuperMenu> blendMenu_;
    double topMargin_ = 0;
    double outlineHeight_ = 0;
    VXScheduledOperation pendingReload_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
