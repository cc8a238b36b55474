#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerListProtocol.h"
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

class QLayout;
class VXIPLayer;
class VXLayerViewController;

// Keys of the interface constants ("UIProperties") the panel and its header read.
inline constexpr const char* VXLayerListViewControllerBackgroundColorKey = "VXLayerListViewControllerBackgroundColorKey";
inline constexpr const char* VXLayerListViewControllerItemsSpacingKey = "VXLayerListViewControllerItemsSpacingKey";

// The layers panel: the header above a column of twenty rows, the top layer at the top. Row r
// shows the layer at index 19 − r; rows without a layer are hidden. Keeps the multi-selection
// that merging and deleting work on, reorders layers by dragging rows and deletes the selection.
class VXLayerListViewController : public VXViewController,
                                  public VXLayerListProtocol,
                                  public VXLayersListHeaderDelegate {
public:
    static constexpr std::size_t kRowCount = 20;

    VXLayerListViewController() = default;
    ~VXLayerListViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::size_t> selectedLayerIdxs() const override;
    void setSelectedLayerIdxs(std::set<std::size_t> selection);
    std::shared_ptr<VXLayerListProtocol> listInstance() override;

    // Row index ↔ layer index.
    static std::size_t convertIndex(std::size_t index) { return kRowCount - 1 - index; }
    VXLayerViewController* rowAt(std::size_t row) const;
    const std::shared_ptr<VXObject>& header() const { return header_; }

    // Rebinds every row to its layer at once.
    void reconfigureItems();
    void scheduleReloadOutlineView() { reconfigureItems(); }
    // A row dragged from one row index to another.
    void didDropItemFromIndex(std::size_t from, std::size_t to);
    bool isRowDraggable(std::size_t row) const;
    // A click on a row with the keyboard modifiers held then.
    void didSelectItemAtIndex(std::size_t row, Qt::KeyboardModifiers modifiers);
    // Shift+Up (true) or Shift+Down.
    void moveSelection(bool up);
    void removeLayer(const std::shared_ptr<VXIPLayer>& layer);
    void removeSelectedLayers() override;
    int64_t lastClickedLayerIdx() const { return lastClickedLayerIdx_; }
    // The picture of the row being dragged, following the pointer; none between drags.
    QWidget* dragImageView() const { return dragImageView_; }

protected:
    void loadView() override;
    bool eventFilterForRow(std::size_t row, QEvent* event);

private:
    VXEditorContext editor() const;
    void observeProcessor();
    void validateLayerList();

    std::set<std::size_t> selection_;
    std::vector<std::shared_ptr<VXLayerViewController>> rows_;
    std::shared_ptr<VXObject> header_;
    std::vector<ns::Observation> observations_;
    int64_t lastClickedLayerIdx_ = -1;
    // Shows the dragged row's picture at the pointer once it has moved far enough.
    void followDrag(const QPoint& global);
    int64_t pressedRow_ = -1;
    QPoint pressedAt_;
    QPointer<QWidget> dragImageView_;
    QLayout* rowsLayout_ = nullptr;
    bool reconfiguring_ = false;
    class RowFilter;
    std::vector<std::unique_ptr<QObject>> filters_;
};
