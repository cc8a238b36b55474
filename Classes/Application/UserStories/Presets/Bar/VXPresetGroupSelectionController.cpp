/*
 * Builds the grid of group tiles and turns clicks on them into a remembered index and callbacks.
 * reloadData takes the groups from the preset service, setGroups splits them into lists, and
 * content_ then holds the tiles in grid order. Two numberings coexist: the selected index (0 to 3
 * for a fixed tile, 4 and up for a position in groupsWithoutCustom_) and the tile's position in
 * content_. validateSelection converts the first into the second and repaints the tiles, so it has
 * to follow a change of either.
 */
#include "Classes/Application/UserStories/Presets/Bar/VXPresetGroupSelectionController.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"

const char* const VXPresetGroupSelectedIndexKey = "VXPresetGroupSelectedIndexKey";

namespace {

const QColor kSelectedColor(0xF8, 0xA9, 0x2A);
const QColor kIdleNameColor(173, 173, 173);
// Indexed by group type 0 to 3, in the same order as the names below; reordering one list alone
// would pair a picture with the wrong name.
const char* const kFixedImages[] = {"all_presets", "favorite_preset", "custom_preset", "get_more_presets"};

void setNameColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

std::optional<std::string> VXPresetGroupGetLocalizedName(uint64_t type) {
    static const char* const names[] = {"All Presets", "Favorite", "User Presets", "Get More Presets..."};
    if (type > 3) return std::nullopt;
    return VXSLocalization::localizedStringForKey(names[type]);
}

// ---- tile ----

VXPresetGroupCell::VXPresetGroupCell(QWidget* parent) : QWidget(parent) {
    setObjectName("VXPresetGroupCell");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    image_ = new QLabel(this);
    image_->setObjectName("groupImageView");
    image_->setFixedHeight(80);
    image_->setAlignment(Qt::AlignCenter);
    image_->setStyleSheet("background: #333; border-radius: 4px;");
    name_ = new QLabel(this);
    name_->setObjectName("groupNameTextFielf");
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(image_);
    layout->addWidget(name_);
    deleteButton_ = new VXAbstractButton(this);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setText(QString::fromUtf8("\u2715"));
    // The button is 11 wide and ends 4 short of the right edge: in a tile 140 wide it spans x 125
    // to 136. It is not in the layout, so its place is computed again when the tile is filled or
    // hovered.
    deleteButton_->setGeometry(width() - 15, 4, 11, 11);
    deleteButton_->hide();
    connect(deleteButton_, &QAbstractButton::clicked, this, [this] {
        if (delegate_) delegate_->removeGroupCell(*this);
    });
    // selected_ is already false; the call is needed for the idle name colour.
    setSelected(false);
}

// Fills the tile but leaves its selected look alone; reloadData therefore runs validateSelection
// after the grid has reloaded.
void VXPresetGroupCell::setRepresentedObject(const VXGroupCellRepresentedObject& object, VXPresetGroupCellProtocol* delegate) {
    object_ = object;
    delegate_ = delegate;
    std::string name;
    QImage picture;
    bool stretch = true;
    // The bound also protects the index into kFixedImages, which has four entries.
    if (object_.groupType < 4) {
        name = VXPresetGroupGetLocalizedName(object_.groupType).value_or("");
        picture = VXImageAdditions::imageWithCornerRadius(VXBundleImage::imageNamed(kFixedImages[object_.groupType]), 4);
    } else if (object_.group) {
        name = object_.group->name();
        picture = VXPresetHelpers::imageForGroup(*object_.group, "catg_%@", "icon", 4, &stretch);
    }
    name_->setText(QString::fromStdString(name));
    if (!picture.isNull()) {
        image_->setScaledContents(stretch);
        // With stretch the label scales the picture to its own size. Without it the picture is
        // brought to a height of 80 and keeps its proportions, so 200 by 160 becomes 100 by 80.
        image_->setPixmap(QPixmap::fromImage(stretch ? picture : picture.scaledToHeight(80, Qt::SmoothTransformation)));
    } else {
        image_->clear();
        // Without a picture the name also fills the image area, so the tile does not look empty.
        image_->setText(QString::fromStdString(name));
    }
    deleteButton_->setGeometry(width() - 15, 4, 11, 11);
    deleteButton_->hide();
}

void VXPresetGroupCell::setSelected(bool selected) {
    selected_ = selected;
    image_->setStyleSheet(selected ? "background: #333; border-radius: 4px; border: 1px solid #F8A92A;"
                                   : "background: #333; border-radius: 4px;");
    setNameColor(name_, selected ? kSelectedColor : kIdleNameColor);
}

void VXPresetGroupCell::updateMouseEntered(bool entered) {
    // A selected tile keeps its highlight colour while the mouse passes; otherwise leaving it
    // would paint the name idle although the tile is still selected.
    if (!selected_) setNameColor(name_, entered ? QColor(Qt::white) : kIdleNameColor);
    image_->setFixedHeight(entered ? 90 : 80);
    // Only an installed pack's group (one with a folder) can be deleted.
    if (object_.groupType == 4 && object_.group && object_.group->path()) {
        deleteButton_->setGeometry(width() - 15, 4, 11, 11);
        deleteButton_->setVisible(entered);
        deleteButton_->raise();
    }
}

void VXPresetGroupCell::mousePressEvent(QMouseEvent* event) {
    // Selection happens on the press, not on the release, and is ignored until
    // setRepresentedObject has given a delegate.
    if (event->button() == Qt::LeftButton && delegate_) delegate_->selectGroupCell(*this);
    QWidget::mousePressEvent(event);
}

void VXPresetGroupCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    updateMouseEntered(true);
}

void VXPresetGroupCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    updateMouseEntered(false);
}

// ---- chooser ----

struct VXPresetGroupSelectionController::GroupObserver : VXPresetGroupObserver {
    explicit GroupObserver(VXPresetGroupSelectionController* c) : chooser(c) {}
    void didChangePresetGroupContents(VXPresetGroup& group) override {
        if (!chooser || !chooser->contentUpdatedCallback) return;
        // Groups are matched by address, so a notice from an object no longer in groups_ is
        // dropped. The callback runs at most once per notice.
        for (const auto& g : chooser->groups_)
            if (g.get() == &group) {
                chooser->contentUpdatedCallback();
                return;
            }
    }
    // Raw back pointer that the chooser's destructor clears. Whoever still holds the shared
    // observer after that can notify it without reaching a destroyed chooser.
    VXPresetGroupSelectionController* chooser;
};

// Loads no groups; the lists and tiles stay empty until reloadData or setGroups. The index starts
// at -1, which matches no tile.
VXPresetGroupSelectionController::VXPresetGroupSelectionController(IndexCallback callback)
    : VXBundleViewController("VXPresetGroupSelectionController"), selectionCallback(std::move(callback)) {
    groupObserver_ = std::make_shared<GroupObserver>(this);
}

VXPresetGroupSelectionController::~VXPresetGroupSelectionController() {
    groupObserver_->chooser = nullptr;
    for (const auto& g : groups_) g->removeObserver(groupObserver_.get());
}

void VXPresetGroupSelectionController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXPresetGroupSelectionController");
    root->resize(int(preferredContentSize().width()), int(preferredContentSize().height()));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(root);
    scroll->setObjectName("groupScrollView");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    collectionView_ = new ns::GridView;
    collectionView_->dataSource = this;
    collectionView_->layoutDelegate = this;
    collectionView_->itemHorizontalMargin = 8;
    collectionView_->itemVerticalSpacing = 10;
    // The identifier must equal the one gridViewItemAtIndex asks for, since it selects this
    // factory.
    collectionView_->registerItem("VXPresetGroupCell", [] { return new VXPresetGroupCell; });
    scroll->setWidget(collectionView_);
    layout->addWidget(scroll);
    setView(root);
}

// Replaces the groups and derives the other three lists from them. When the identifiers and paths
// are unchanged, the current objects and their observers stay, so the pointers held by the tiles
// remain the ones removeGroupCell compares with.
void VXPresetGroupSelectionController::setGroups(const Groups& groups) {
    if (groups == groups_) return;
    // Groups are snapshots: element-wise equal means the same identifiers in the same order.
    if (groups.size() == groups_.size() &&
        std::equal(groups.begin(), groups.end(), groups_.begin(),
                   [](const auto& a, const auto& b) { return a && b && a->identifier() == b->identifier() && a->path() == b->path(); }))
        return;
    // The observer has to leave the old groups before groups_ is overwritten, as that list is the
    // only record here of where it was added.
    for (const auto& g : groups_) g->removeObserver(groupObserver_.get());
    groups_ = groups;
    for (const auto& g : groups_) g->addObserver(groupObserver_);
    // The custom group is recognised by its name and left out because fixed tile 2 stands for it.
    // Selected indexes from 4 up count positions in this list, which keeps the service's order.
    groupsWithoutCustom_.clear();
    for (const auto& g : groups_)
        if (g->name() != kVXCustomPresetGroupIdentifier) groupsWithoutCustom_.push_back(g);
    bundleGroups_.clear();
    userGroups_.clear();
    for (const auto& g : groupsWithoutCustom_) (g->editable() ? userGroups_ : bundleGroups_).push_back(g);
    // Only the display order is reversed. If the service gives bundle group A, then user groups B
    // and C, the tiles run A, C, B, while C keeps selected index 6 (4 + 2).
    std::reverse(userGroups_.begin(), userGroups_.end());
}

// Writes the default only on a change and does not check the range or repaint; callers run
// validateSelection afterwards.
void VXPresetGroupSelectionController::setSelectedIndex(int64_t index) {
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setInteger(VXPresetGroupSelectedIndexKey, index);
    defaults.synchronize();
}

int64_t VXPresetGroupSelectionController::presetPackGroupCount() const {
    return int64_t(std::count_if(groupsWithoutCustom_.begin(), groupsWithoutCustom_.end(), [](const auto& g) { return g->path().has_value(); }));
}

// Selects by identifier without calling selectionCallback, unlike a click. The fixed names are
// compared in their unlocalized form, and an unknown identifier leaves the index as it was.
void VXPresetGroupSelectionController::selectGroup(const std::string& identifier) {
    if (identifier == "User Presets" || identifier == kVXCustomPresetGroupIdentifier)
        setSelectedIndex(2);
    else if (identifier == "Favorite")
        setSelectedIndex(1);
    else if (const int64_t i = indexForGroupIdentifier(identifier); i >= 0)
        setSelectedIndex(4 + i);
    validateSelection();
}

int64_t VXPresetGroupSelectionController::indexForGroupIdentifier(const std::string& identifier) const {
    for (size_t i = 0; i < groupsWithoutCustom_.size(); ++i)
        if (groupsWithoutCustom_[i]->identifier() == identifier) return int64_t(i);
    return -1;
}

// Gives the position in the grid, which differs from indexForGroupIdentifier once user groups are
// reversed or stand before bundle groups in the service's list. Fixed tiles have no group and are
// passed over.
int64_t VXPresetGroupSelectionController::cellIndexForGroupIdentifier(const std::string& identifier) const {
    for (size_t i = 0; i < content_.size(); ++i)
        if (content_[i].group && content_[i].group->identifier() == identifier) return int64_t(i);
    return -1;
}

void VXPresetGroupSelectionController::reloadData() {
    setGroups(VXPresetService::loadGroups());
    // content_ must be complete before the grid reloads, because the grid takes its item count and
    // tile contents from it.
    content_.clear();
    for (const auto& g : bundleGroups_) content_.push_back({g, 4});
    for (const auto& g : userGroups_) content_.push_back({g, 4});
    // The fixed tiles come last and in type order; validateSelection relies on this to find type t
    // at groupsWithoutCustom_.size() + t. With 6 groups, type 1 is tile 7.
    for (uint64_t t = 0; t < 4; ++t) content_.push_back({nullptr, t});
    if (isViewLoaded() && collectionView_) collectionView_->reloadData();
    validateSelection();
}

VXPresetGroupCell* VXPresetGroupSelectionController::tileAtIndex(size_t index) const {
    return collectionView_ ? dynamic_cast<VXPresetGroupCell*>(collectionView_->itemAtIndex(index)) : nullptr;
}

void VXPresetGroupSelectionController::validateSelection() {
    // Stays -1 when the index points past the groups, for example after a group has gone. All
    // tiles are then shown unselected, while the stored index is kept.
    int64_t tile = -1;
    if (selectedIndex_ >= 0 && selectedIndex_ < 4)
        tile = int64_t(groupsWithoutCustom_.size()) + selectedIndex_;
    else if (selectedIndex_ >= 4 && size_t(selectedIndex_ - 4) < groupsWithoutCustom_.size())
        tile = cellIndexForGroupIdentifier(groupsWithoutCustom_[size_t(selectedIndex_ - 4)]->identifier());
    for (size_t i = 0; i < content_.size(); ++i)
        if (auto* cell = tileAtIndex(i)) cell->setSelected(int64_t(i) == tile);
}

// Each row takes 123, the tile height of 113 plus the spacing of 10. Seven groups make 11 tiles,
// so 3 rows and 389; a maxHeight of 300 cuts that to 300. The floor of 143, one row, is applied
// last and wins even over a smaller maxHeight.
double VXPresetGroupSelectionController::heightForGroupCount(size_t groupsWithoutCustom, double maxHeight) {
    const float rows = std::ceil(float(groupsWithoutCustom + 4) / float(kTilesPerRow));
    return std::max(143.0, std::min(maxHeight, double(rows) * 123 + 20));
}

double VXPresetGroupSelectionController::configureWithMaxHeight(double maxHeight) {
    collectionHeight_ = heightForGroupCount(groupsWithoutCustom_.size(), maxHeight);
    // Before the view is loaded the height is only recorded and returned, as loadView sizes the
    // root from preferredContentSize.
    if (isViewLoaded()) view()->setFixedHeight(int(collectionHeight_));
    return collectionHeight_;
}

QWidget* VXPresetGroupSelectionController::gridViewItemAtIndex(ns::GridView& grid, size_t index) {
    auto* cell = dynamic_cast<VXPresetGroupCell*>(grid.makeItemWithIdentifier("VXPresetGroupCell"));
    // Passing the chooser as delegate is what connects the tile's clicks to selectGroupCell and
    // removeGroupCell.
    if (cell && index < content_.size()) cell->setRepresentedObject(content_[index], this);
    return cell;
}

void VXPresetGroupSelectionController::selectGroupCell(VXPresetGroupCell& cell) {
    const uint64_t type = cell.groupType();
    if (type == 3) {
        // "Get More Presets..." opens the link; the remembered group stays.
        if (selectionCallback) selectionCallback(3);
        return;
    }
    if (type < 3)
        setSelectedIndex(int64_t(type));
    else if (cell.group())
        if (const int64_t i = indexForGroupIdentifier(cell.group()->identifier()); i >= 0) setSelectedIndex(4 + i);
    validateSelection();
    // Runs after the index is stored and the tiles are repainted, so the callback sees the new
    // state. It also fires when the selected tile is clicked again.
    if (selectionCallback) selectionCallback(selectedIndex_);
}

// Removes nothing itself: it reports the group to deleteCallback in the numbering of the selected
// index, so the third group is 6. The match is by object, and a fixed tile, having no group, finds
// none.
void VXPresetGroupSelectionController::removeGroupCell(VXPresetGroupCell& cell) {
    for (size_t i = 0; i < groupsWithoutCustom_.size(); ++i)
        if (groupsWithoutCustom_[i] == cell.group()) {
            if (deleteCallback) deleteCallback(int64_t(4 + i));
            return;
        }
}

void VXPresetGroupSelectionController::onClose() {
    // Reports the current index even if nothing was picked, so the receiver must accept repeats
    // and -1.
    if (selectionCallback) selectionCallback(selectedIndex_);
}
