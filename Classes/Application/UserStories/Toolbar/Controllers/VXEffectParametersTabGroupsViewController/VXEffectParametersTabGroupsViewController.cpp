/*
 * Puts a tab bar over a list of parameter controls and keeps the two in step. The bar's selected
 * segment decides the group, reloadControllersModel builds one controller for each parameter of
 * that group, and the outline view asks this class for rows, widgets and heights from that list. A
 * click, a notification and configure all follow the same order once the view exists: the segment
 * is settled, the controllers are rebuilt, then the outline is reloaded. Each step reads what the
 * one before it left, so the order must be kept.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersTabGroupsViewController/VXEffectParametersTabGroupsViewController.h"

#include <QVBoxLayout>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {
// The tab bar's part of the row: the bar and the space around it.
constexpr double kTabBarHeight = 35;
}  // namespace

VXEffectParametersTabGroupsViewController::VXEffectParametersTabGroupsViewController()
    : VXBundleViewController("VXEffectParametersTabGroupsViewController") {}

// The outline has plain pointers to this object and shows widgets that belong to the controllers.
// Both ties are cut before the view is deleted, so its teardown does not call back into a
// half-destroyed object.
VXEffectParametersTabGroupsViewController::~VXEffectParametersTabGroupsViewController() {
    if (outlineView_) {
        outlineView_->dataSource = nullptr;
        outlineView_->delegate = nullptr;
    }
    controllersModel_.clear();
    if (isViewLoaded()) delete view();
}

void VXEffectParametersTabGroupsViewController::setGroups(const Groups& groups) {
    // The lists are compared by pointer, not by content. Passing the same group objects again does
    // nothing, even if their parameters have changed since.
    if (groups == groups_) return;
    groups_ = groups;
    configure();
}

int64_t VXEffectParametersTabGroupsViewController::selectedGroupIndex() const {
    // Null groups are skipped. An empty list also gives 0, so a caller has to check the index
    // against the list before using it.
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i] && groups_[i]->selectedByDefault()) return int64_t(i);
    return 0;
}

int64_t VXEffectParametersTabGroupsViewController::groupIndexByName(const std::string& name) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i] && groups_[i]->name() == name) return int64_t(i);
    return 0;
}

int64_t VXEffectParametersTabGroupsViewController::shownGroupIndex() const {
    // A negative segment, meaning that none is selected, counts as the first tab.
    return segmentedControl_ ? std::max(0, segmentedControl_->selectedSegment()) : 0;
}

void VXEffectParametersTabGroupsViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);
    segmentedControl_ = new VXSSegmentedControl(view);
    // The bar is 35 - 13 = 22 high. With the margin of 6 above and the spacing of 7 below it fills
    // the 35 that preferredContentSize counts for it.
    segmentedControl_->setFixedHeight(int(kTabBarHeight) - 13);
    layout->addWidget(segmentedControl_);
    layout->addSpacing(7);
    outlineView_ = new VXSOutlineView(view);
    layout->addWidget(outlineView_);
    layout->addStretch(1);
    setView(view);
}

void VXEffectParametersTabGroupsViewController::viewDidLoad() {
    std::weak_ptr<VXEffectParametersTabGroupsViewController> weak = weak_from_this();
    tabObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXChangeEffectTabGroup, static_cast<const VXIPEffect*>(effect_.get()), [weak](const ns::Notification& n) {
            if (auto self = weak.lock()) self->changeTabGroupNotification(n);
        });
    // Both must be set before configure, which ends in a reload that asks them for the rows.
    outlineView_->dataSource = this;
    outlineView_->delegate = this;
    configure();
}

void VXEffectParametersTabGroupsViewController::configure() {
    // Without a view only the controllers are built, which already lets preferredContentSize count
    // their rows.
    if (!segmentedControl_) {
        reloadControllersModel();
        return;
    }
    QStringList titles;
    // A null group still gets a title, so that segment numbers and group indices stay equal.
    for (const auto& g : groups_)
        titles << QString::fromStdString(VXSLocalization::localizedStringForKey(g ? g->name() : std::string(), ""));
    VXSSegmentedControl& bar = *segmentedControl_;
    bar.setSelectedTextColor(QColor(253, 184, 65));
    bar.setTextColor(QColor(187, 187, 187));
    bar.setTitlesFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    bar.setSegmentTitles(titles);
    bar.setIsDrawBottomAndRightLine(false);
    bar.setCornerRadius(2);
    bar.setIsDrawRightLine(true);
    bar.setFillLinesAroundSelectedButton(true);
    bar.setRightLineColor(QColor(0, 0, 0, 128));
    bar.setButtonDefaultColor(
        KLCommon::uiPropertiesColorForKey(VXEffectParametersTabGroupsViewControllerSegmentedButtonDefaultColorKey)
            .value_or(QColor(58, 58, 58)),
        QColor(0, 0, 0, 128), QColor(0, 0, 0, 128));
    std::weak_ptr<VXEffectParametersTabGroupsViewController> weak = weak_from_this();
    bar.action = [weak](VXSSegmentedControl& sender) {
        if (auto self = weak.lock()) self->onChangeSelectedSegment(sender);
    };
    // Each configure returns to the default group. This comes after the titles, so the segment
    // exists, and before the reload, which reads the selection.
    bar.setSelectedSegment(int(selectedGroupIndex()));
    reloadControllersModel();
    reloadOutline();
}

// The outline's items are bare addresses of these controllers, and the old ones are released here.
// When a view exists, reloadOutline must follow at once so that the outline drops the old
// addresses.
void VXEffectParametersTabGroupsViewController::reloadControllersModel() {
    std::vector<std::shared_ptr<VXParamViewController>> list;
    const std::size_t index = std::size_t(shownGroupIndex());
    if (index < groups_.size() && groups_[index])
        for (const auto& p : groups_[index]->parameters()) list.push_back(VXParamViewControllersFactory::controllerForParameter(p));
    controllersModel_ = std::move(list);
}

// Fits the outline and the view to the new rows, then tells the owner. Rows of 24 and 30 make the
// outline 54 high and the view 35 + 54 = 89.
void VXEffectParametersTabGroupsViewController::reloadOutline() {
    if (!outlineView_) return;
    outlineView_->reloadData();
    double rows = 0;
    for (const auto& c : controllersModel_) rows += c->preferredContentSize().height();
    outlineView_->setFixedHeight(int(rows));
    view()->setFixedHeight(int(preferredContentSize().height()));
    if (contentSizeDidChange) contentSizeDidChange();
}

void VXEffectParametersTabGroupsViewController::onChangeSelectedSegment(VXSSegmentedControl&) {
    reloadControllersModel();
    reloadOutline();
}

void VXEffectParametersTabGroupsViewController::changeTabGroupNotification(const ns::Notification& notification) {
    // The name is matched against the group's own name, not the localized title on the tab. A name
    // that no group has leads to the first tab.
    const ns::Value* name = ns::find(notification.userInfo, "tabName");
    if (segmentedControl_) segmentedControl_->setSelectedSegment(int(groupIndexByName(name ? name->stringValue() : std::string())));
    reloadControllersModel();
    reloadOutline();
}

QSizeF VXEffectParametersTabGroupsViewController::preferredContentSize() const {
    double h = kTabBarHeight;
    for (const auto& c : controllersModel_) h += c->preferredContentSize().height();
    return {0, h};
}

std::size_t VXEffectParametersTabGroupsViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) {
    // A null item stands for the root. The list is flat, so a controller's row has no children.
    return item ? 0 : controllersModel_.size();
}

VXSOutlineItem VXEffectParametersTabGroupsViewController::outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem) {
    return index < controllersModel_.size() ? controllersModel_[index].get() : nullptr;
}

QWidget* VXEffectParametersTabGroupsViewController::outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) {
    // The item is compared by address and not dereferenced, so one that is no longer in the list
    // gives null.
    for (const auto& c : controllersModel_)
        if (c.get() == item) return c->view();
    return nullptr;
}

double VXEffectParametersTabGroupsViewController::outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& c : controllersModel_)
        if (c.get() == item) return c->preferredContentSize().height();
    return 0;
}
