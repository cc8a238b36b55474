/*
 * Declares a collapsible header controller and the callback interface through which its owner
 * follows height changes. The flag close_ decides the height that both the view and
 * preferredContentSize go by. The setters just store what they are given; the effect is read when
 * viewDidLoad calls configure, which builds the children from it.
 */
#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Common/VXViewController.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Classes/Common/Views/VXContainer.h"

class VXBWHeaderViewController;
class VXEffectParametersPresetsViewController;
class VXEffectParametersTabGroupsViewController;
class VXIPEffect;

class VXBWHeaderViewControllerProtocol {
public:
    virtual ~VXBWHeaderViewControllerProtocol() = default;
    // Runs after the header has resized its own view, so heightForCurrentState already gives the
    // new height here.
    virtual void mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController& header) = 0;
};

// The black-and-white mixer's row in a filter body: its colour-filter presets over its tabs of
// channel sliders, which the advanced button folds away (202 points open, 45 closed). Given the
// effect, its delegate and its row before the view loads. Main thread only.
class VXBWHeaderViewController : public VXViewController {
public:
    static constexpr double kOpenHeight = 202;
    static constexpr double kClosedHeight = 45;

    VXBWHeaderViewController() : VXViewController("VXBWHeaderViewController") {}

    const std::shared_ptr<VXIPEffect>& effect() const { return effect_; }
    // Does not reach child controllers that already exist, since configure hands them the effect
    // when it creates them.
    void setEffect(std::shared_ptr<VXIPEffect> effect) { effect_ = std::move(effect); }
    void setDelegate(VXBWHeaderViewControllerProtocol* delegate) { delegate_ = delegate; }
    int64_t itemIndex() const { return itemIndex_; }
    void setItemIndex(int64_t index) { itemIndex_ = index; }
    bool isClosed() const { return close_; }

    void configure();
    void onAdvanced();
    void validateHeightConstraint();
    double heightForCurrentState() const { return close_ ? kClosedHeight : kOpenHeight; }
    QSizeF preferredContentSize() const override { return {0, heightForCurrentState()}; }

    VXAbstractButton* advancedButton() const { return advancedButton_; }
    const std::shared_ptr<VXEffectParametersTabGroupsViewController>& tabGroupsViewController() const { return tabGroups_; }

protected:
    void loadView() override;
    void viewDidLoad() override { configure(); }

private:
    bool close_ = false;
    std::shared_ptr<VXIPEffect> effect_;
    // Not owned and not watched: it must outlive the header or be set back to null, which turns
    // the notice off.
    VXBWHeaderViewControllerProtocol* delegate_ = nullptr;
    int64_t itemIndex_ = 0;
    // These widgets belong to the view's Qt tree; the QPointers turn null when it is destroyed.
    QPointer<VXContainer> presetsView_, tabGroupsView_;
    QPointer<VXAbstractButton> advancedButton_;
    std::shared_ptr<VXEffectParametersTabGroupsViewController> tabGroups_;
    std::shared_ptr<VXEffectParametersPresetsViewController> presets_;
};
