#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXBundleViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSOutlineView.h"

class QLabel;
class VXASuperMenu;
class VXAbstractButton;
class VXIPEffect;
class VXIPEffectParametersGroup;
class VXParamViewController;
class VXSuperMenuItem;
class VXEffectParametersPopupMenuGroupsViewController;

// Keeps the chosen pop-up group of an effect.
class VXEffectParametersPopupMenuGroupsViewControllerDelegate {
public:
    virtual ~VXEffectParametersPopupMenuGroupsViewControllerDelegate() = default;
    virtual void popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController& controller,
                                                             uint64_t index) = 0;
    virtual uint64_t popupMenuGroupsViewControllerSelectedTabIndex(VXEffectParametersPopupMenuGroupsViewController& controller) = 0;
};

// A caption, a pop-up button naming the chosen group and the parameter controls of that group.
// The chosen index is read from and written to the delegate, never kept here. Made with
// std::make_shared and given groups, effect, caption and delegate; main thread only.
class VXEffectParametersPopupMenuGroupsViewController : public VXBundleViewController,
                                                        public VXSOutlineViewDataSource,
                                                        public VXSOutlineViewDelegate,
                                                        public std::enable_shared_from_this<VXEffectParametersPopupMenuGroupsViewController> {
public:
    using Groups = std::vector<std::shared_ptr<VXIPEffectParametersGroup>>;

    VXEffectParametersPopupMenuGroupsViewController();
    ~VXEffectParametersPopupMenuGroupsViewController() override;

    const std::string& groupsMenuTitle() const { return groupsMenuTitle_; }
    void setGroupsMenuTitle(const std::string& title);
    const Groups& groups() const { return groups_; }
    void setGroups(const Groups& groups);
    const std::shared_ptr<VXIPEffect>& effect() const { return effect_; }
    void setEffect(const std::shared_ptr<VXIPEffect>& effect) { effect_ = effect; }
    std::weak_ptr<VXEffectParametersPopupMenuGroupsViewControllerDelegate> delegate;

    VXAbstractButton* groupSelectionButton() const { return groupSelectionButton_; }
    VXSOutlineView* outlineView() const { return outlineView_; }
    QLabel* menuLabel() const { return menuLabel_; }
    const std::shared_ptr<VXASuperMenu>& groupSelectionMenu();

    // 0 without a delegate.
    uint64_t selectedGroupIndex();
    // Tells the delegate when the index differs, then marks the menu's item at the index.
    void setSelectedGroupIndex(uint64_t index);

    void configure();
    void groupSelectionButonClick(VXAbstractButton* sender);
    void groupSelected(VXSuperMenuItem& item);
    void effectDidReset(const ns::Notification&);

    QSizeF preferredContentSize() const override;
    // Called when the rows changed and the owner should lay this row out again.
    std::function<void()> contentSizeDidChange;

    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) override;
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override;
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<VXIPEffectParametersGroup> chosenGroup();
    std::string groupsMenuTitle_;
    Groups groups_;
    std::shared_ptr<VXIPEffect> effect_;
    VXAbstractButton* groupSelectionButton_ = nullptr;
    VXSOutlineView* outlineView_ = nullptr;
    QLabel* menuLabel_ = nullptr;
    std::shared_ptr<VXASuperMenu> groupSelectionMenu_;
    // Each request of a row makes a fresh control; the last made are kept while they show.
    std::vector<std::shared_ptr<VXParamViewController>> rowControllers_;
    ns::Observation resetObservation_;
};
