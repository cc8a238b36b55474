/*
 * Ties a view model, a thumbnail manager and a grid together through the callbacks that one
 * controller implements. The grid asks for its item count, which is read straight from presets_,
 * and for its cells by position, so presets_ is the state behind what is on screen. Model
 * callbacks about a changed picture lead to updateThumbnailsClearCache, and the manager's report
 * of a finished update leads to resetThumbnailsAtIndexPaths. User actions travel the other way,
 * from the cells and the grid into the delegate methods.
 */
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Presets/Bar/VXPresetCellController.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailManager.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/AppKit/Qt/GridView.h"

class QLabel;
class VXAbstractButton;
class VXASuperPopoverController;
class VXContainer;
class VXPreset;
class VXPresetGroup;
class VXPresetGroupSelectionController;

// The strip of preset cells in a scroll area that scrolls sideways: its clip view is the
// viewport, its content the grid.
class VXPresetCollectionView : public QScrollArea {
public:
    explicit VXPresetCollectionView(QWidget* parent = nullptr);
    ns::GridView* grid() const { return grid_; }
    // Kept clear on the left and right when an item is scrolled into view.
    QMargins visibleContentInsets{0, 0, 0, 0};
    // Scrolls the item fully into view (when it is not) and tells the grid's delegate.
    void scrollPresetAtIndexPathToVisible(size_t index);

private:
    // Does not own the grid: the pointer turns null when the widget is destroyed, so grid() can
    // return null.
    QPointer<ns::GridView> grid_;
};

// The presets bar: the presets of one group as thumbnails of the current picture with each
// preset applied; a click (or an index or arrow key command) applies one to the active layer.
// Main thread.
class VXPresetViewController : public VXViewController,
                               public VXPresetViewProtocol,
                               public VXPresetViewModelObservingProtocol,
                               public VXThumbnailManagerDelegate,
                               public VXPresetCellControllerDelegate,
                               public ns::GridViewDataSource,
                               public ns::GridViewLayoutDelegate,
                               public ns::GridViewDelegate {
public:
    using Presets = std::vector<std::shared_ptr<VXPreset>>;
    static constexpr double kCellWidth = 170, kCellHeight = 115;
    // Twice the cell in each direction (2 × 170 = 340, 2 × 115 = 230). Change the two pairs
    // together to keep that ratio.
    static constexpr double kThumbnailWidth = 340, kThumbnailHeight = 230;
    // The picture's own proportions (its crop and orientation) within 340 × 230, so that a
    // cropped picture is shown whole rather than cut to the cell's shape.
    ns::Size thumbailSize() const;
    // Depends on its argument alone, so it can be called without a controller. The tighter side
    // sets the scale: a 4000 × 2000 picture fits as 340 × 170, a 2000 × 4000 one as 115 × 230.
    static ns::Size thumbnailSizeForPicture(ns::Size picture);

    VXPresetViewController();
    // Must be defined where VXPresetGroupSelectionController is a complete type, because the
    // unique_ptr member deletes it and this header only forward-declares the class.
    ~VXPresetViewController() override;

    std::shared_ptr<VXPresetViewModelProtocol> viewModel() const override { return viewModel_; }
    void setViewModel(const std::shared_ptr<VXPresetViewModelProtocol>& model) override;

    int64_t presetGroupIndex() const { return presetGroupIndex_; }
    void setPresetGroupIndex(int64_t index);
    // The index is an unsigned byte while presetGroupIndex_ is a signed 64-bit value. Check the
    // range before passing that member on: -1 would arrive as 255, and 256 as 0.
    void updatePresetsForGroupIndex(uint8_t index);
    // Refers to the live list, so copy it if it has to outlast a call to setPresets.
    const Presets& presets() const { return presets_; }
    void setPresets(const Presets& presets);
    void configSelectedGroup();
    void resetPresetGroups();
    void groupsCountDidChangeHandler();
    void shiftPresetGroupIndexOnValue(int64_t shift, const std::vector<std::shared_ptr<VXPresetGroup>>& groups);
    void updateThumbnailsClearCache(bool clear);
    // An absent list and an empty one are different arguments. The manager's finished update
    // passes std::nullopt, as it names no particular items.
    void resetThumbnailsAtIndexPaths(const std::optional<std::vector<size_t>>& indexes);
    void reloadCollectionView();
    void validateOverlayPresetButton();
    void onOverlayPresetButton();
    void validatePresetsForNewActiveLayer();
    void configNotificationsForPreviousLayers();
    std::string cacheKeyForPreset(const VXPreset& preset) const;
    VXPresetCellController* cachedCellForIndexPath(size_t index);
    // Opens or closes the group chooser.
    void groupAction();
    // Asks, then deletes the group the chooser index names.
    void deleteGroupAtIndex(int64_t index);

    VXPresetGroupSelectionController& presetGroupSelectionController();
    const std::shared_ptr<VXThumbnailManager>& thumbnailManager();
    VXPresetCollectionView* collectionView() const { return collectionView_; }
    QLabel* groupLabel() const { return groupLabel_; }
    QLabel* alertTextField() const { return alertTextField_; }
    VXAbstractButton* groupButton() const { return groupButton_; }
    VXAbstractButton* createOverlayPresetButton() const { return createOverlayPresetButton_; }
    const std::shared_ptr<VXASuperPopoverController>& presetGroupsPopoverController() const { return popover_; }
    std::shared_ptr<VXIPLayer> activeLayer() const;
    // The cell shown for the item, or none.
    VXPresetCellController* cellForItem(size_t index) const;

    // Model.
    void presetPanelVisibilityChanged(VXPresetViewModelProtocol&) override;
    void processorImageDidLoad(VXPresetViewModelProtocol&) override;
    // This callback and the five inline ones below it pass true because thumbnails are made from
    // the current picture: once its processing, layers, crop, orientation or transform change,
    // cached images show the old state.
    void processorDidUpdate(VXPresetViewModelProtocol&) override { updateThumbnailsClearCache(true); }
    void layerArrangementDidChange(VXPresetViewModelProtocol&) override { updateThumbnailsClearCache(true); }
    void cropDescriptionDidChange(VXPresetViewModelProtocol&) override { updateThumbnailsClearCache(true); }
    void orientationDidChange(VXPresetViewModelProtocol&) override { updateThumbnailsClearCache(true); }
    void layerDidChangeScaleTexture(VXPresetViewModelProtocol&) override { updateThumbnailsClearCache(true); }
    void layerDidChangeTransform(VXPresetViewModelProtocol&) override { updateThumbnailsClearCache(true); }
    void processorDidChangeActiveLayer(VXPresetViewModelProtocol&) override;
    void workingProcessorDidChange(VXPresetViewModelProtocol&) override;
    void historyStateDidRestore(VXPresetViewModelProtocol&, const ns::Notification& n) override;
    void adjustPresetsVisibility(VXPresetViewModelProtocol&, const ns::Notification&) override;
    void leftOrRightArrowDidPress(VXPresetViewModelProtocol&, const ns::Notification& n) override;
    void selectPresetByIndexNotification(VXPresetViewModelProtocol&, const ns::Notification& n) override;
    void selectPresetByGroupIDNotification(VXPresetViewModelProtocol&, const ns::Notification& n) override;
    // Takes the same path as groupAction, which toggles, so this request closes the chooser if it
    // is already open.
    void showGroupsPopover(VXPresetViewModelProtocol&) override { groupAction(); }
    void layerPresetDidChange(VXPresetViewModelProtocol&, const ns::Notification& n) override;
    void layerPresetAmountDidChange(VXPresetViewModelProtocol&) override;

    // Thumbnail manager.
    bool thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&) override;
    bool thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) override;
    std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&) override;
    void thumbnailManagerDidUpdate(VXThumbnailManager&) override { resetThumbnailsAtIndexPaths(std::nullopt); }

    // Cells.
    void presetCellUpdateClicked(VXPresetCellController& cell) override;
    void presetCellFavoriteDidClick(VXPresetCellController& cell, bool favorite) override;
    void presetCellOpacityDidChange(VXPresetCellController& cell, double value, bool last) override;

    // Grid.
    size_t numberOfItemsInGridView(ns::GridView&) override { return presets_.size(); }
    QWidget* gridViewItemAtIndex(ns::GridView& grid, size_t index) override;
    // The same for each item, whatever the thumbnail's proportions, so the strip's length depends
    // only on the count: ten presets take 10 × 170 = 1700 points before any spacing.
    QSizeF sizeForItemInGridView(ns::GridView&) override { return {kCellWidth, kCellHeight}; }
    QMarginsF insetForSectionInGridView(ns::GridView&) override { return {}; }
    QSizeF visibleSizeOfGridView(ns::GridView&) override;
    void gridViewDidSelectItemAtIndex(ns::GridView&, size_t index) override;
    void gridViewDidScrollToItemAtIndex(ns::GridView&, size_t) override;
    void gridViewDidUpdateMapForItem(ns::GridView&, QWidget* item, size_t index) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void configCollectionView();
    void didUpdatePresetCollection();
    void selectPresetGroupWithIdentifier(const std::string& identifier);
    void selectPreset(const std::shared_ptr<VXPreset>& preset);
    void resetSelection();
    void deselectVisibleCells();
    void scrollToCellWithUUID(const std::string& uuid, bool shouldSelect);
    void selectVisibleCellWithUUID(const std::optional<std::string>& uuid);
    std::shared_ptr<VXPresetViewController> self() const;

    std::shared_ptr<VXPresetViewModelProtocol> viewModel_;
    // Starts below the first valid position, so even group 0 differs from the initial value.
    int64_t presetGroupIndex_ = -1;
    Presets presets_;
    // The QPointer members from here to collectionView_ start null and return to null when their
    // widgets are destroyed. Test them before use, also when they come from the public accessors.
    QPointer<VXContainer> collectionContainer_;
    QPointer<VXAbstractButton> groupButton_, createOverlayPresetButton_;
    QPointer<QLabel> groupLabel_, alertTextField_;
    QPointer<VXPresetCollectionView> collectionView_;
    std::shared_ptr<VXASuperPopoverController> popover_;
    std::unique_ptr<VXPresetGroupSelectionController> presetGroupSelectionController_;
    std::shared_ptr<VXThumbnailManager> thumbnailManager_;
    // Positions in presets_, not identities: after the list is replaced, the same number can name
    // another preset.
    std::vector<size_t> currentlyUpdatingIndexPaths_;
    std::vector<imageio::NSImage> savedThumbnails_;
    // Keyed by position, like the list of updating items. An entry stays in the map after its cell
    // is destroyed, with a null pointer, so a lookup has to handle both a missing key and a null
    // value.
    std::map<size_t, QPointer<VXPresetCellController>> cachedCells_;
    std::vector<ns::Observation> observations_;
    // Kept apart from observations_ so that the observations of earlier layers can be replaced
    // without touching the rest. Members are destroyed in reverse order of declaration, so both
    // lists go before the members above them.
    std::vector<ns::Observation> previousLayerObservations_;
};
