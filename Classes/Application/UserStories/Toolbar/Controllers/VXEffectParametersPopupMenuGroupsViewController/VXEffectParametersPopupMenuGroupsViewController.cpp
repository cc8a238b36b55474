/*
 * Shows one group of an effect's parameters at a time, below a button whose menu picks the group.
 * The chosen index is not stored here: it is asked of the delegate whenever needed, and is 0
 * without one. Menu choices and effect resets first pass the new index to the delegate and then
 * call configure, which rebuilds the rows from what the delegate answers. The outline view gets
 * its rows through the data source methods, and its items are plain pointers to controllers kept
 * alive in rowControllers_.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPopupMenuGroupsViewController/VXEffectParametersPopupMenuGroupsViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/Views/VXButton.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {
// The caption and button part of the row.
constexpr double kMenuRowHeight = 30;
}  // namespace

VXEffectParametersPopupMenuGroupsViewController::VXEffectParametersPopupMenuGroupsViewController()
    : VXBundleViewController("VXEffectParametersPopupMenuGroupsViewController") {}

// The outline view is detached first, so it cannot call back for rows while the controllers behind
// its items are being released. The view, which contains the outline, goes last.
VXEffectParametersPopupMenuGroupsViewController::~VXEffectParametersPopupMenuGroupsViewController() {
    if (outlineView_) {
        outlineView_->dataSource = nullptr;
        outlineView_->delegate = nullptr;
    }
    rowControllers_.clear();
    if (isViewLoaded()) delete view();
}

void VXEffectParametersPopupMenuGroupsViewController::setGroupsMenuTitle(const std::string& title) {
    if (title == groupsMenuTitle_) return;
    groupsMenuTitle_ = title;
    configure();
}

void VXEffectParametersPopupMenuGroupsViewController::setGroups(const Groups& groups) {
    if (groups == groups_) return;
    groups_ = groups;
    configure();
}

uint64_t VXEffectParametersPopupMenuGroupsViewController::selectedGroupIndex() {
    const auto d = delegate.lock();
    return d ? d->popupMenuGroupsViewControllerSelectedTabIndex(*this) : 0;
}

// Tells the delegate and moves the menu mark, but does not rebuild the rows; callers follow it
// with configure. The delegate hears of real changes only, so choosing the current group again
// sends nothing.
void VXEffectParametersPopupMenuGroupsViewController::setSelectedGroupIndex(uint64_t index) {
    if (index != selectedGroupIndex())
        if (const auto d = delegate.lock()) d->popupMenuGroupsViewControllerDidSelectGroup(*this, index);
    const auto& items = groupSelectionMenu()->items();
    // Clearing the marks first leaves at most one set. An index past the last item leaves none.
    for (auto& item : items) item->setState(0);
    if (index < items.size()) items[index]->setState(1);
}

// Null when the index lies past the groups, as with index 0 and no groups at all, or when the
// entry itself is null. Callers treat that as a group without name or rows.
std::shared_ptr<VXIPEffectParametersGroup> VXEffectParametersPopupMenuGroupsViewController::chosenGroup() {
    const uint64_t index = selectedGroupIndex();
    return index < groups_.size() ? groups_[index] : nullptr;
}

const std::shared_ptr<VXASuperMenu>& VXEffectParametersPopupMenuGroupsViewController::groupSelectionMenu() {
    if (groupSelectionMenu_) return groupSelectionMenu_;
    groupSelectionMenu_ = std::make_shared<VXASuperMenu>();
    groupSelectionMenu_->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
    // The menu belongs to this controller and stores these callbacks, so they hold it weakly to
    // avoid an ownership cycle.
    std::weak_ptr<VXEffectParametersPopupMenuGroupsViewController> weak = weak_from_this();
    groupSelectionMenu_->closeCallback = [weak] {
        if (auto self = weak.lock())
            if (self->groupSelectionButton_) self->groupSelectionButton_->setPushed(false);
    };
    const auto select = [weak](VXSuperMenuItem& item) {
        if (auto self = weak.lock()) self->groupSelected(item);
    };
    const uint64_t chosen = selectedGroupIndex();
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        // A null group still gets an item, with an empty title, so that an item's position equals
        // its group's index. groupSelected relies on this.
        auto item = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(groups_[i] ? groups_[i]->name() : std::string()),
                                                         QString(), select);
        if (i == chosen) item->setState(1);
        groupSelectionMenu_->addItem(item);
    }
    return groupSelectionMenu_;
}

void VXEffectParametersPopupMenuGroupsViewController::loadView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QWidget(view);
    row->setFixedHeight(int(kMenuRowHeight));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    menuLabel_ = new QLabel(row);
    menuLabel_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    menuLabel_->setStyleSheet("color: rgb(187, 187, 187);");
    auto* button = new VXButton(row);
    button->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    groupSelectionButton_ = button;
    line->addWidget(menuLabel_);
    line->addStretch(1);
    line->addWidget(button);
    column->addWidget(row);
    outlineView_ = new VXSOutlineView(view);
    column->addWidget(outlineView_);
    // Takes up spare height, so the button row and the outline stay together at the top.
    column->addStretch(1);
    QObject::connect(button, &QAbstractButton::clicked, view, [this] { groupSelectionButonClick(groupSelectionButton_); });
    setView(view);
}

// The effect is read here to tie the observation to it, so it has to be set before the view loads.
// The callback holds the controller weakly and does nothing once it is gone.
void VXEffectParametersPopupMenuGroupsViewController::viewDidLoad() {
    std::weak_ptr<VXEffectParametersPopupMenuGroupsViewController> weak = weak_from_this();
    resetObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXEffectResetParams, static_cast<const VXIPEffect*>(effect_.get()), [weak](const ns::Notification& n) {
            if (auto self = weak.lock()) self->effectDidReset(n);
        });
    configure();
}

// Brings the button, caption, rows and heights in line with the chosen group. Before the view is
// loaded it does nothing, which lets the setters run early; viewDidLoad then makes the first full
// pass.
void VXEffectParametersPopupMenuGroupsViewController::configure() {
    if (!isViewLoaded()) return;
    const auto group = chosenGroup();
    groupSelectionButton_->setText(QString::fromStdString(group ? group->name() : std::string()));
    menuLabel_->setText(QString::fromStdString(groupsMenuTitle_ + ":"));
    outlineView_->dataSource = this;
    outlineView_->delegate = this;
    // The outline is given its whole content height below, so it has no need to scroll by itself.
    outlineView_->setScrollEnabled(false);
    // Reloading creates new controllers and appends them, so the old ones have to go first or they
    // would pile up with each pass.
    rowControllers_.clear();
    outlineView_->reloadData();
    // Measured after the reload, so that the height is that of the new rows.
    outlineView_->setFixedHeight(int(outlineView_->contentHeight()));
    view()->setFixedHeight(int(preferredContentSize().height()));
    // Comes last, so a listener that asks for the size finds the new layout in place.
    if (contentSizeDidChange) contentSizeDidChange();
}

// A click on a released button pushes it and opens the menu; a click on a pushed one just releases
// it. Closing the menu releases it too, through the close callback.
void VXEffectParametersPopupMenuGroupsViewController::groupSelectionButonClick(VXAbstractButton* sender) {
    if (!sender) return;
    sender->setPushed(!sender->isPushed());
    if (sender->isPushed()) groupSelectionMenu()->popUpFromView(sender);
}

void VXEffectParametersPopupMenuGroupsViewController::groupSelected(VXSuperMenuItem& item) {
    const auto& items = groupSelectionMenu()->items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.get() == &item; });
    if (it == items.end()) return;
    // Has to precede configure, which reads the index back from the delegate and would otherwise
    // rebuild the previous group.
    setSelectedGroupIndex(uint64_t(it - items.begin()));
    configure();
}

// Returns to the first group. The rows are rebuilt even if that group was already chosen.
void VXEffectParametersPopupMenuGroupsViewController::effectDidReset(const ns::Notification&) {
    setSelectedGroupIndex(0);
    configure();
}

// Adds the preferred heights of the chosen group's rows to the button row: two rows of 19 give 30
// + 19 + 19 = 68, and no group gives 30. The controllers come from the factory instead of
// rowControllers_, so the size does not depend on the outline having loaded its rows.
QSizeF VXEffectParametersPopupMenuGroupsViewController::preferredContentSize() const {
    double h = kMenuRowHeight;
    const auto d = delegate.lock();
    // The delegate takes a non-const controller, hence the cast in this const method.
    const uint64_t index = d ? d->popupMenuGroupsViewControllerSelectedTabIndex(
                                   const_cast<VXEffectParametersPopupMenuGroupsViewController&>(*this))
                             : 0;
    if (index < groups_.size() && groups_[index])
        for (const auto& p : groups_[index]->parameters())
            h += VXParamViewControllersFactory::controllerForParameter(p)->preferredContentSize().height();
    return {0, h};
}

// The list is flat: the null item stands for the root and has the parameters as children, while a
// row has none.
std::size_t VXEffectParametersPopupMenuGroupsViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) {
    if (item) return 0;
    const auto group = chosenGroup();
    return group ? group->parameters().size() : 0;
}

VXSOutlineItem VXEffectParametersPopupMenuGroupsViewController::outlineViewChildOfItem(VXSOutlineView&, std::size_t index,
                                                                                      VXSOutlineItem) {
    const auto group = chosenGroup();
    if (!group || index >= group->parameters().size()) return nullptr;
    auto controller = VXParamViewControllersFactory::controllerForParameter(group->parameters()[index]);
    // The item handed out is a bare pointer, so the controller has to be stored here to outlive
    // this call. The two lookups below search the same list.
    rowControllers_.push_back(controller);
    return controller.get();
}

// Matches the item by address. One that is not in the current list gets no view, and a height of 0
// in the method below.
QWidget* VXEffectParametersPopupMenuGroupsViewController::outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& c : rowControllers_)
        if (c.get() == item) return c->view();
    return nullptr;
}

double VXEffectParametersPopupMenuGroupsViewController::outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& c : rowControllers_)
        if (c.get() == item) return c->preferredContentSize().height();
    return 0;
}
