#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

class QLabel;
class VXButton;
class VXEffectSelectionController;
class VXIPLayer;
class VXSView;

inline constexpr const char* VXEffectSelectionCellMouseDidEnterNotification = "VXEffectSelectionCellMouseDidEnterNotification";
inline constexpr const char* VXEffectSelectionCellMouseDidEnterTo = "VXEffectSelectionCellMouseDidEnterTo";
inline constexpr const char* EffectSelectionGroupHeaderMouseIsInsideNotification =
    "EffectSelectionGroupHeaderMouseIsInsideNotification";
inline constexpr const char* VXEffectSelectionCellDrag = "VXEffectSelectionCellDrag";
inline constexpr const char* VXEffectSelectionCellDraggedCellMouseUp = "VXEffectSelectionCellDraggedCellMouseUp";

// One row of the filter catalogue: the filter's name and a favourite star. The row under the
// pointer is the selected one; a click on it, or the end of a drag through the list on it, adds
// the filter to the active layer (posting VXLayerDidAddAdjustLayerNotification, declared with
// the filter list that hears it) and records it in the recent list. Main thread.
class VXEffectSelectionCellController : public VXViewController {
public:
    static constexpr int kHeight = 24;

    VXEffectSelectionCellController();
    ~VXEffectSelectionCellController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;

    bool favotireEnabled() const { return favotireEnabled_; }
    void setFavotireEnabled(bool on);
    bool isSelect() const { return select_; }
    void setSelect(bool select);
    bool enabled() const { return enabled_; }
    bool mouseEntered() const { return mouseEntered_; }
    bool cellDragged() const { return cellDragged_; }
    static QColor defaultTextColor() { return QColor(0xa0, 0xa0, 0xa0); }
    static QColor selectedTextColor() { return QColor(0xff, 0xff, 0xff); }
    const std::string& itemName() const { return itemName_; }
    void setItemName(const std::string& name);
    const std::string& layerIdentifier() const { return layerIdentifier_; }
    void setLayerIdentifier(const std::string& identifier) { layerIdentifier_ = identifier; }
    std::shared_ptr<VXEffectSelectionController> mainPopoverController() const { return mainPopoverController_.lock(); }
    void setMainPopoverController(const std::shared_ptr<VXEffectSelectionController>& owner);
    QLabel* lblItemName() const { return lblItemName_; }
    VXButton* btnFavorite() const { return btnFavorite_; }
    // The colour the name is drawn in now.
    QColor nameColor() const { return nameColor_; }

    void selectCell();
    void deselectCell();
    void refreshSelection();
    void updateEnabledState();
    void setupAttributedString();
    void btnFavoritePressed();
    // The row's click: adds the filter for the first click of a series only.
    void backgroundPressed(int clickCount);
    void mouseDragged();
    void mouseUp();
    void draggedCellMouseUp();
    // Adds the filter to the active layer; the catalogue stays as it is.
    std::shared_ptr<VXIPLayer> addAdjustmentLayerAndClosePopover(bool close);
    ns::Array removeLayerInfoForCurrentIdentifierFromArray(const ns::Array& array) const;
    void removeObservers();

    // Where the pointer is, in screen coordinates: the last position a pointer event reported to
    // a cell or the catalogue, which a drag keeps current while another cell grabs the mouse.
    static QPoint pointerPosition();
    static void setPointerPosition(QPoint global);

protected:
    void loadView() override;

private:
    void config();
    void observeOwner();
    void mouseDidEnter(const ns::Notification& n);
    void setBackground(const QColor& color);

    bool favotireEnabled_ = false, select_ = false, enabled_ = true, mouseEntered_ = false, cellDragged_ = false;
    bool pressed_ = false;
    std::string itemName_, layerIdentifier_;
    std::weak_ptr<VXEffectSelectionController> mainPopoverController_;
    QColor nameColor_ = defaultTextColor();
    QPointer<VXSView> background_;
    QPointer<QLabel> lblItemName_;
    QPointer<VXButton> btnFavorite_;
    ns::Observation dragObservation_, dragUpObservation_, enterObservation_, headerObservation_, sublayersObservation_,
        activeLayerObservation_;
};
