#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPopupMenuGroupsViewController/VXEffectParametersPopupMenuGroupsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewModel.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/VXServices/Qt/VXSOutlineView.h"

class VXIPEffect;
class VXIPParameter;
class VXVelOutlineView;

// Posted on the main thread with a parameter as object when its hidden condition was evaluated;
// kVXParameterUserInfo holds the result (true: the parameter's slider is greyed out).
inline constexpr const char* VXEffectParamDisableNotificationName = "VXEffectParamDisableNotificationName";
inline constexpr const char* kVXParameterUserInfo = "kVXParameterUserInfo";

// One row of an effect's column, before its controller is made.
struct VXEffectItem {
    enum class Kind { Separator, Header, Title, TabGroups, PopupMenuGroups, Presets, Parameter };
    static constexpr const char* kVXSeparatorItem = "kVXSeparatorItem";
    static constexpr const char* kVXHeaderItem = "kVXHeaderItem";

    Kind kind = Kind::Title;
    std::string text;  // the title's text, or the marker of a separator or header row
    std::shared_ptr<VXIPParameter> parameter;
};

// The generic panel of an effect: a column of rows (separators, the title, the effect's preset
// swatches, its tab and pop-up groups, its named groups and its ungrouped parameters), each row
// made by a small controller, and the parameters' disabled state kept in line with their hidden
// conditions. Made with std::make_shared, then given its view model; main thread only.
class VXEffectViewController : public VXViewController,
                               public VXEffectViewModelObservingProtocol,
                               public VXEffectParametersPopupMenuGroupsViewControllerDelegate,
                               public VXSOutlineViewDataSource,
                               public VXSOutlineViewDelegate {
public:
    VXEffectViewController();
    ~VXEffectViewController() override;

    const std::shared_ptr<VXEffectViewModel>& viewModel() const { return viewModel_; }
    // A different view model moves the observation and builds the items and rows again.
    virtual void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel);
    // The document set here, else the view model's.
    std::shared_ptr<VXMainModelProtocol> effectiveMainModel() const;

    const std::vector<VXEffectItem>& effectItems() const { return effectItems_; }
    const std::vector<std::shared_ptr<ns::ViewController>>& controllers() const { return controllers_; }
    VXVelOutlineView* outlineView() const { return outlineView_; }

    void configureEffectItems();
    virtual void configureOutlineView();
    std::shared_ptr<ns::ViewController> controllerForItem(const VXEffectItem& item);
    void updateParameters();
    void validateParameterHiddenCondition(const std::shared_ptr<VXIPParameter>& parameter);

    QSizeF preferredContentSize() const override;
    // A fresh row for the item tells its size (a parameter's condition is evaluated again).
    QSizeF preferredContentSizeForItem(const VXEffectItem& item);

    // Outline.
    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) override;
    bool outlineViewIsItemExpandable(VXSOutlineView&, VXSOutlineItem) override { return true; }
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override;
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) override;

    // The pop-up group's choice lives in the effect's "SelectedGroup" parameter.
    void popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController&, uint64_t index) override;
    uint64_t popupMenuGroupsViewControllerSelectedTabIndex(VXEffectParametersPopupMenuGroupsViewController&) override;

    // View model.
    void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& info) override;
    void effectViewModelEffectDidResetParams(VXEffectViewModel&) override {}
    void effectViewModelLayerEnableStateDidChange(VXEffectViewModel&) override { updateParameters(); }

protected:
    void loadView() override;
    void viewDidLoad() override { configureOutlineView(); }
    // Rows changed height (a tab group switched tabs): the outline and its height follow.
    void relayoutRows();

private:
    std::shared_ptr<VXIPParameter> selectedGroupParameter() const;
    std::shared_ptr<VXEffectViewModel> viewModel_;
    std::vector<VXEffectItem> effectItems_;
    std::vector<std::shared_ptr<ns::ViewController>> controllers_;
    VXVelOutlineView* outlineView_ = nullptr;
};
