#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXBundleViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSOutlineView.h"

class VXIPEffect;
class VXIPEffectParametersGroup;
class VXParamViewController;
class VXSSegmentedControl;

// The key of the interface constants ("UIProperties") for the tab buttons' colour, which the
// raw develop panel's tabs share.
inline constexpr const char* VXEffectParametersTabGroupsViewControllerSegmentedButtonDefaultColorKey = "VXEffectParametersTabGroupsViewControllerSegmentedButtonDefaultColorKey";

// A tab bar over the parameter controls of the shown tab group. The shown tab is the tab bar's
// selection only, so a controller built again opens on the default group. Made with
// std::make_shared and given its groups, then its effect, before its view loads; main thread.
class VXEffectParametersTabGroupsViewController : public VXBundleViewController,
                                                  public VXSOutlineViewDataSource,
                                                  public VXSOutlineViewDelegate,
                                                  public std::enable_shared_from_this<VXEffectParametersTabGroupsViewController> {
public:
    using Groups = std::vector<std::shared_ptr<VXIPEffectParametersGroup>>;

    VXEffectParametersTabGroupsViewController();
    ~VXEffectParametersTabGroupsViewController() override;

    const Groups& groups() const { return groups_; }
    // A different list reconfigures at once.
    void setGroups(const Groups& groups);
    const std::shared_ptr<VXIPEffect>& effect() const { return effect_; }
    void setEffect(const std::shared_ptr<VXIPEffect>& effect) { effect_ = effect; }

    VXSSegmentedControl* segmentedControl() const { return segmentedControl_; }
    VXSOutlineView* outlineView() const { return outlineView_; }
    const std::vector<std::shared_ptr<VXParamViewController>>& controllersModel() const { return controllersModel_; }

    // The first group marked as the default, else 0.
    int64_t selectedGroupIndex() const;
    // The first group of that name, else 0.
    int64_t groupIndexByName(const std::string& name) const;
    // The tab shown now (the first before the view exists).
    int64_t shownGroupIndex() const;

    void configure();
    void reloadControllersModel();
    void onChangeSelectedSegment(VXSSegmentedControl& sender);
    void changeTabGroupNotification(const ns::Notification& notification);

    // 35 for the tab bar and the rows of the shown tab.
    QSizeF preferredContentSize() const override;
    std::function<void()> contentSizeDidChange;

    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) override;
    bool outlineViewIsItemExpandable(VXSOutlineView&, VXSOutlineItem) override { return true; }
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override;
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void reloadOutline();
    Groups groups_;
    std::shared_ptr<VXIPEffect> effect_;
    VXSSegmentedControl* segmentedControl_ = nullptr;
    VXSOutlineView* outlineView_ = nullptr;
    std::vector<std::shared_ptr<VXParamViewController>> controllersModel_;
    ns::Observation tabObservation_;
};
