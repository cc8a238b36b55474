#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Common/VXBundleViewController.h"
#include "Platform/AppKit/Qt/GridView.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"

class QLabel;
class VXAbstractButton;
class VXPresetGroupCell;

// The user default that remembers the group the presets bar shows.
extern const char* const VXPresetGroupSelectedIndexKey;  // "VXPresetGroupSelectedIndexKey"

// The fixed tiles' names: 0 all presets, 1 favourites, 2 user presets, 3 get more presets; none
// for any other type.
std::optional<std::string> VXPresetGroupGetLocalizedName(uint64_t type);

// A tile as the chooser hears it.
class VXPresetGroupCellProtocol {
public:
    virtual ~VXPresetGroupCellProtocol() = default;
    virtual void selectGroupCell(VXPresetGroupCell& cell) = 0;
    virtual void removeGroupCell(VXPresetGroupCell& cell) = 0;
};

// What a tile shows: a group (type 4) or one of the fixed tiles (types 0 to 3, without group).
struct VXGroupCellRepresentedObject {
    std::shared_ptr<VXPresetGroup> group;
    uint64_t groupType = 0;
};

// One tile of the chooser: its picture, its name and, for an installed pack's group, a delete
// button on hover.
class VXPresetGroupCell : public QWidget {
public:
    explicit VXPresetGroupCell(QWidget* parent = nullptr);
    void setRepresentedObject(const VXGroupCellRepresentedObject& object, VXPresetGroupCellProtocol* delegate);
    const std::shared_ptr<VXPresetGroup>& group() const { return object_.group; }
    uint64_t groupType() const { return object_.groupType; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QLabel* groupNameTextField() const { return name_; }
    VXAbstractButton* deleteButton() const { return deleteButton_; }
    void updateMouseEntered(bool entered);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    VXGroupCellRepresentedObject object_;
    VXPresetGroupCellProtocol* delegate_ = nullptr;
    bool selected_ = false;
    QPointer<QLabel> image_, name_;
    QPointer<VXAbstractButton> deleteButton_;
};

// The popover grid in which the user picks the group of the presets bar and deletes installed
// pack groups. Main thread.
class VXPresetGroupSelectionController : public VXBundleViewController,
                                         public VXPresetGroupCellProtocol,
                                         public ns::GridViewDataSource,
                                         public ns::GridViewLayoutDelegate {
public:
    using Groups = VXPresetGroup::Groups;
    using IndexCallback = std::function<void(int64_t)>;
    static constexpr int kTilesPerRow = 5;

    explicit VXPresetGroupSelectionController(IndexCallback selectionCallback = {});
    ~VXPresetGroupSelectionController() override;

    const Groups& groups() const { return groups_; }
    void setGroups(const Groups& groups);
    const Groups& groupsWithoutCustom() const { return groupsWithoutCustom_; }
    const Groups& bundleGroups() const { return bundleGroups_; }
    const Groups& userGroups() const { return userGroups_; }
    int64_t selectedIndex() const { return selectedIndex_; }
    // Stored and remembered in the user defaults when it changes.
    void setSelectedIndex(int64_t index);
    int64_t presetPackGroupCount() const;

    void selectGroup(const std::string& identifier);
    int64_t indexForGroupIdentifier(const std::string& identifier) const;
    int64_t cellIndexForGroupIdentifier(const std::string& identifier) const;

    void reloadData();
    void validateSelection();
    // The grid's height for a window height budget; the height it chose.
    double configureWithMaxHeight(double maxHeight);
    static double heightForGroupCount(size_t groupsWithoutCustom, double maxHeight);
    QSizeF preferredContentSize() const override { return {760, 326}; }

    // The tiles' contents in grid order.
    const std::vector<VXGroupCellRepresentedObject>& content() const { return content_; }
    VXPresetGroupCell* tileAtIndex(size_t index) const;

    void selectGroupCell(VXPresetGroupCell& cell) override;
    void removeGroupCell(VXPresetGroupCell& cell) override;
    void onClose();

    IndexCallback selectionCallback;
    std::function<void()> contentUpdatedCallback;
    IndexCallback deleteCallback;

    // Grid.
    size_t numberOfItemsInGridView(ns::GridView&) override { return content_.size(); }
    QWidget* gridViewItemAtIndex(ns::GridView& grid, size_t index) override;
    QSizeF sizeForItemInGridView(ns::GridView&) override { return {140, 113}; }
    QMarginsF insetForSectionInGridView(ns::GridView&) override { return {4, 6, 4, 4}; }
    QSizeF visibleSizeOfGridView(ns::GridView& grid) override { return QSizeF(grid.size()); }

protected:
    void loadView() override;

private:
    struct GroupObserver;
    Groups groups_, groupsWithoutCustom_, bundleGroups_, userGroups_;
    std::shared_ptr<GroupObserver> groupObserver_;
    int64_t selectedIndex_ = -1;
    std::vector<VXGroupCellRepresentedObject> content_;
    QPointer<ns::GridView> collectionView_;
    double collectionHeight_ = 143;
};
