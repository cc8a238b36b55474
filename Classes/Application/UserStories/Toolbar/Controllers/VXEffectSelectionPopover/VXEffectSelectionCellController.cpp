/*
 * Runs one row of the effect list: it follows the pointer, highlights the row under it and adds
 * the row's layer when the mouse is released. Mouse events store the pointer's position in a place
 * all cells share, and refreshSelection tests that position against the row's own rectangle.
 * During a drag the pressed cell passes moves and the release on as notifications tied to the
 * owner, so another cell can take the highlight and add its layer instead. Adding a layer updates
 * the recent items, changes the active layer's children and posts a notification with the result.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionCellController.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// The one identifier with its own path when a layer is added: an existing develop layer is shown
// again, and a new one goes in at index 0.
constexpr const char* kDevelopIdentifier = "DevelopAdjustmentLayer";

// One position for all cells. In a drag the pressed cell writes it, and the other cells read it to
// find out whether the pointer is over them.
std::optional<QPoint>& lastPointer() {
    static std::optional<QPoint> p;
    return p;
}

// The shape of an entry in both favourites and recents. Entries are matched by Identifier alone,
// so a changed name does not make an effect count as another one.
ns::Dictionary personalEntry(const std::string& identifier, const std::string& name) {
    return ns::Dictionary{{"Identifier", ns::Value(identifier)}, {"Name", ns::Value(name)}};
}

}  // namespace

VXEffectSelectionCellController::VXEffectSelectionCellController() : VXViewController("VXEffectSelectionCellController") {}

VXEffectSelectionCellController::~VXEffectSelectionCellController() = default;

// The real cursor is used only until a position has been stored. After that the stored one holds
// until an event or a caller replaces it.
QPoint VXEffectSelectionCellController::pointerPosition() { return lastPointer().value_or(QCursor::pos()); }

void VXEffectSelectionCellController::setPointerPosition(QPoint global) { lastPointer() = global; }

void VXEffectSelectionCellController::loadView() {
    auto* root = new VXSView;
    root->setObjectName(QString::fromStdString(nibName()));
    root->setFixedHeight(kHeight);
    root->setMouseTracking(true);
    background_ = root;
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(14, 0, 8, 0);
    lblItemName_ = new QLabel(root);
    lblItemName_->setObjectName("lblItemName");
    // Lets mouse events over the text go to the row, which would otherwise miss presses on its own
    // label.
    lblItemName_->setAttribute(Qt::WA_TransparentForMouseEvents);
    btnFavorite_ = new VXButton(root);
    btnFavorite_->setObjectName("btnFavorite");
    btnFavorite_->setText(QString::fromUtf8("\u2605"));
    btnFavorite_->setFixedSize(18, 18);
    row->addWidget(lblItemName_, 1);
    row->addWidget(btnFavorite_);
    QObject::connect(btnFavorite_, &QAbstractButton::clicked, root, [this] {
        // The state is flipped first, because btnFavoritePressed reads it to choose between adding
        // and removing.
        btnFavorite_->setPushed(!btnFavorite_->isPushed());
        btnFavoritePressed();
    });
    // One press and release adds once: the release acts, and only for a press that began a
    // series (the second press of a double click arrives as a double-click event).
    new VXEventForwarder(root, weak_from_this(), [this](QObject*, QEvent* e) {
        switch (e->type()) {
            case QEvent::Enter:
                setPointerPosition(QCursor::pos());
                refreshSelection();
                break;
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() != Qt::LeftButton) break;
                setPointerPosition(m->globalPosition().toPoint());
                pressed_ = true;
                refreshSelection();
                return true;
            }
            case QEvent::MouseButtonDblClick: return true;
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(e);
                setPointerPosition(m->globalPosition().toPoint());
                // While a button is held, Qt keeps sending moves to the widget that was pressed,
                // even with the pointer over another row. The move is therefore announced to all
                // cells of the owner. Without a button the pointer is over this row, and a direct
                // check is enough.
                if (m->buttons() & Qt::LeftButton) {
                    mouseDragged();
                } else {
                    refreshSelection();
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* m = static_cast<QMouseEvent*>(e);
                // A double click arrives as press, release, double click, release. The first
                // release clears pressed_, so the last one stops here and one layer is added, not
                // two.
                if (m->button() != Qt::LeftButton || !pressed_) break;
                pressed_ = false;
                setPointerPosition(m->globalPosition().toPoint());
                mouseUp();
                return true;
            }
            default: break;
        }
        return false;
    });
    // The view is set before config, since observeOwner returns early as long as no view is
    // loaded.
    setView(root);
    // viewDidLoad
    enabled_ = true;
    btnFavorite_->setVisible(favotireEnabled_);
    // Set before selectCell, because the name's colour depends on the pushed state.
    btnFavorite_->setPushed(favotireEnabled_);
    // A cell selected before its view existed had no widgets to change, so the highlight is
    // applied again now.
    if (select_) selectCell();
    config();
}

void VXEffectSelectionCellController::config() {
    setupAttributedString();
    updateEnabledState();
    observeOwner();
    std::weak_ptr<VXEffectSelectionCellController> weak = std::dynamic_pointer_cast<VXEffectSelectionCellController>(weak_from_this().lock());
    auto update = [weak](const ns::Notification&) {
        if (auto s = weak.lock()) s->updateEnabledState();
    };
    auto& center = ns::NotificationCenter::defaultCenter();
    // Both observers name no sender, so a change in any layer or processor leads to a fresh check
    // of whether filters can be added.
    sublayersObservation_ = center.addObserver(VXLayerDidChangeSublayersNotification, nullptr, update);
    activeLayerObservation_ = center.addObserver(kVXImageProcessorActiveLayerDidChange, nullptr, update);
}

// Needs both an owner and a view, which may come in either order, so config and
// setMainPopoverController both call it. The owner's identity is the sender filter, which keeps
// drags in another owner's list from reaching this cell. The old observations go first, so a
// former owner is no longer heard.
void VXEffectSelectionCellController::observeOwner() {
    dragObservation_.remove();
    dragUpObservation_.remove();
    auto owner = mainPopoverController();
    if (!owner || !isViewLoaded()) return;
    std::weak_ptr<VXEffectSelectionCellController> weak = std::dynamic_pointer_cast<VXEffectSelectionCellController>(weak_from_this().lock());
    auto& center = ns::NotificationCenter::defaultCenter();
    dragObservation_ = center.addObserver(VXEffectSelectionCellDrag, vxIdentity(owner.get()), [weak](const ns::Notification&) {
        if (auto s = weak.lock()) s->refreshSelection();
    });
    dragUpObservation_ =
        center.addObserver(VXEffectSelectionCellDraggedCellMouseUp, vxIdentity(owner.get()), [weak](const ns::Notification&) {
            if (auto s = weak.lock()) s->draggedCellMouseUp();
        });
}

void VXEffectSelectionCellController::removeObservers() {
    for (ns::Observation* o : {&dragObservation_, &dragUpObservation_, &enterObservation_, &headerObservation_,
                               &sublayersObservation_, &activeLayerObservation_})
        o->remove();
}

void VXEffectSelectionCellController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    // A null model leaves the enabled state as it was.
    if (model) updateEnabledState();
}

void VXEffectSelectionCellController::setMainPopoverController(const std::shared_ptr<VXEffectSelectionController>& owner) {
    if (owner == mainPopoverController_.lock()) return;
    mainPopoverController_ = owner;
    observeOwner();
}

void VXEffectSelectionCellController::setFavotireEnabled(bool on) {
    favotireEnabled_ = on;
    if (!isViewLoaded()) return;
    btnFavorite_->setPushed(on);
    // On a selected row the star stays visible even when off, so that it can be clicked to turn it
    // on.
    btnFavorite_->setVisible(on || select_);
    setupAttributedString();
}

void VXEffectSelectionCellController::setItemName(const std::string& name) {
    itemName_ = name;
    setupAttributedString();
}

void VXEffectSelectionCellController::setSelect(bool select) {
    // Also ends a loop: select_ is stored before selectCell calls the owner, so a setSelect(true)
    // coming back from there returns here.
    if (select == select_) return;
    select_ = select;
    if (select)
        selectCell();
    else
        deselectCell();
}

void VXEffectSelectionCellController::setBackground(const QColor& color) {
    if (background_) background_->setBackgroundColor(color);
}

// The favourite colour wins over the highlight colour. The colour is worked out even without a
// label, and an empty name leaves the label's text and style untouched.
void VXEffectSelectionCellController::setupAttributedString() {
    if (btnFavorite_ && btnFavorite_->isPushed())
        nameColor_ = QColor(255, 137, 24);
    else
        nameColor_ = mouseEntered_ ? selectedTextColor() : defaultTextColor();
    if (!lblItemName_ || itemName_.empty()) return;
    lblItemName_->setText(QString::fromStdString(itemName_));
    lblItemName_->setStyleSheet(QString("color: %1; font-size: 12px;").arg(nameColor_.name()));
}

// May run again for a row that is already selected, since refreshSelection calls it on each move
// inside the row. Anything added here has to bear repetition. The owner is told last, when the
// cell's own state is settled.
void VXEffectSelectionCellController::selectCell() {
    mouseEntered_ = true;
    select_ = true;
    setupAttributedString();
    setBackground(QColor(0x3f, 0x40, 0x43));
    if (btnFavorite_) btnFavorite_->show();
    if (auto owner = mainPopoverController()) owner->selectCell(this, layerIdentifier_);
}

void VXEffectSelectionCellController::deselectCell() {
    mouseEntered_ = false;
    select_ = false;
    // These two observations are made in refreshSelection and last only while the row is selected.
    enterObservation_.remove();
    headerObservation_.remove();
    setupAttributedString();
    setBackground(QColor());
    if (btnFavorite_) btnFavorite_->setVisible(btnFavorite_->isPushed());
}

// Takes the highlight if the shared position lies inside this row. Hidden rows are left out, since
// their rectangle could still contain the point. The notifications are posted before this cell
// subscribes, so on first entry it does not hear its own.
void VXEffectSelectionCellController::refreshSelection() {
    if (!isViewLoaded() || !view()->isVisible()) return;
    if (!view()->rect().contains(view()->mapFromGlobal(pointerPosition()))) return;
    auto owner = mainPopoverController();
    auto self = std::dynamic_pointer_cast<VXEffectSelectionCellController>(weak_from_this().lock());
    const void* sender = owner ? vxIdentity(owner.get()) : nullptr;
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(VXEffectSelectionCellMouseDidEnterNotification, sender,
                {{VXEffectSelectionCellMouseDidEnterTo, ns::Value::object(self)}});
    center.post(EffectSelectionGroupHeaderMouseIsInsideNotification, sender);
    std::weak_ptr<VXEffectSelectionCellController> weak = self;
    auto handler = [weak](const ns::Notification& n) {
        if (auto s = weak.lock()) s->mouseDidEnter(n);
    };
    enterObservation_ = center.addObserver(VXEffectSelectionCellMouseDidEnterNotification, sender, handler);
    headerObservation_ = center.addObserver(EffectSelectionGroupHeaderMouseIsInsideNotification, sender, handler);
    selectCell();
}

// Serves both the cell and the group header notification. The header one is posted here without
// user info, so it only redraws the star.
void VXEffectSelectionCellController::mouseDidEnter(const ns::Notification& n) {
    if (const ns::Value* to = ns::find(n.userInfo, VXEffectSelectionCellMouseDidEnterTo))
        if (to->objectAs<VXEffectSelectionCellController>().get() == this) selectCell();
    if (btnFavorite_) btnFavorite_->update();
}

void VXEffectSelectionCellController::updateEnabledState() {
    auto* vexa = VXEditorContext::of(mainModel()).imageProcessor().get();
    enabled_ = vexa && vexa->canAddNewFilters();
    // Disabling the root also disables its children in Qt, so the star cannot be clicked then
    // either.
    if (background_) background_->setEnabled(enabled_);
}

void VXEffectSelectionCellController::btnFavoritePressed() {
    ns::Array favorites = VXEffectSelectionController::getFavoriteItems();
    if (btnFavorite_ && btnFavorite_->isPushed())
        favorites.push_back(personalEntry(layerIdentifier_, itemName_));
    else
        favorites = removeLayerInfoForCurrentIdentifierFromArray(favorites);
    // The list is stored through the owner, so without one the change is not saved.
    if (auto owner = mainPopoverController()) owner->setFavoriteItems(favorites);
    setupAttributedString();
}

void VXEffectSelectionCellController::backgroundPressed(int clickCount) {
    if (enabled_ && clickCount == 1) addAdjustmentLayerAndClosePopover(true);
}

void VXEffectSelectionCellController::mouseDragged() {
    cellDragged_ = true;
    if (auto owner = mainPopoverController())
        ns::NotificationCenter::defaultCenter().post(VXEffectSelectionCellDrag, vxIdentity(owner.get()));
}

// The pressed cell gets the release wherever the pointer is. If it is still selected, it adds its
// own layer. Suppose the press was on row A and the drag moved the selection to row C: A is not
// selected but has cellDragged_ set, so it posts the release, and C adds its layer in
// draggedCellMouseUp.
void VXEffectSelectionCellController::mouseUp() {
    if (!enabled_) return;
    if (select_) {
        cellDragged_ = false;
        addAdjustmentLayerAndClosePopover(true);
        return;
    }
    if (!cellDragged_) return;
    cellDragged_ = false;
    if (auto owner = mainPopoverController())
        ns::NotificationCenter::defaultCenter().post(VXEffectSelectionCellDraggedCellMouseUp, vxIdentity(owner.get()));
}

void VXEffectSelectionCellController::draggedCellMouseUp() {
    // All cells of the owner hear the release, and select_ picks the one that acts.
    if (select_ && enabled_) addAdjustmentLayerAndClosePopover(true);
}

// Works on a copy and removes the first match only. Entries that are not dictionaries or have no
// Identifier are kept. The return follows the erase directly because erase invalidates the
// iterator.
ns::Array VXEffectSelectionCellController::removeLayerInfoForCurrentIdentifierFromArray(const ns::Array& array) const {
    ns::Array out = array;
    for (auto it = out.begin(); it != out.end(); ++it) {
        const ns::Dictionary* d = it->asDictionary();
        const ns::Value* id = d ? ns::find(*d, "Identifier") : nullptr;
        if (id && id->stringValue() == layerIdentifier_) {
            out.erase(it);
            return out;
        }
    }
    return out;
}

// Returns the layer that was added or shown again, or null when there is no active layer to add to
// or no usable layer could be made.
std::shared_ptr<VXIPLayer> VXEffectSelectionCellController::addAdjustmentLayerAndClosePopover(bool) {
    // Taking out the old entry first moves a repeated effect to the front instead of listing it
    // twice. The list is cut to one below the limit to leave room for the new entry: with a limit
    // of 5 it would shrink to 4 and end at 5.
    ns::Array recents = removeLayerInfoForCurrentIdentifierFromArray(VXEffectSelectionController::getRecentItems());
    while (recents.size() > VXEffectSelectionController::kRecentLimit - 1) recents.pop_back();
    recents.insert(recents.begin(), personalEntry(layerIdentifier_, itemName_));
    VXEffectSelectionController::setRecentItems(recents);

    const auto processor = VXEditorContext::of(mainModel()).imageProcessor();
    auto* provider = processor ? processor->layerEffectsProvider() : nullptr;
    auto parent = provider ? processor->activeLayer() : nullptr;
    // Covers a missing processor and a missing provider too, since either one leaves parent null.
    if (!parent) return nullptr;
    std::shared_ptr<VXIPLayer> added;
    // An existing develop layer is made visible instead of being joined by a second one. It still
    // counts as added, so the notification and the action tracking below run for it as well.
    if (layerIdentifier_ == kDevelopIdentifier && parent->developLayer()) {
        added = parent->developLayer();
        added->setHidden(false);
    } else {
        added = provider->makeAdjustmentLayerWithIdentifier(layerIdentifier_, parent);
        // An identifier the effect catalogue no longer knows gives an empty layer: nothing to add.
        if (!added || added->identifier().empty()) return nullptr;
        if (layerIdentifier_ == kDevelopIdentifier)
            parent->insertLayer(added, 0);
        else
            parent->addLayer(added);
    }
    // The sender is the parent that received the layer, not the new layer, which travels in the
    // user info.
    const void* sender = static_cast<const VXIPLayer*>(parent.get());
    const ns::Dictionary info{{kVXEffectSelectionAddedLayer, ns::Value::object(added)}};
    ns::NotificationCenter::defaultCenter().post(VXLayerDidAddAdjustLayerNotification, sender, info);
    VXTrackUserAction::fire(VXEditImageScreenAction::layerAdded(added->name()));
    return added;
}
