/*
 * Shows the processor's layers in a fixed set of row controllers that are built once and then
 * filled or hidden by reconfigureItems. Rows run from the top and layers from the bottom, so
 * convertIndex stands between them, and a result past the layers means an empty row. The
 * multi-selection is a set of layer indexes kept here, beside the processor's active layer. Mouse
 * events reach the list through one filter per row and become clicks or drops; changes to the
 * processor come back as notifications that refresh the rows.
 */
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerViewController.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// Returns the size of the list when the layer is missing, so callers must compare the result with
// the size before using it as an index.
std::size_t indexOf(const std::vector<std::shared_ptr<VXIPLayer>>& layers, const std::shared_ptr<VXIPLayer>& layer) {
    const auto it = std::find(layers.begin(), layers.end(), layer);
    return it == layers.end() ? layers.size() : std::size_t(it - layers.begin());
}

// The shown rows from the top, each overlapping the one above by the interface's spacing, so
// that neighbouring rows share their edge line.
class OverlappingRowsLayout : public QLayout {
public:
    OverlappingRowsLayout(QWidget* parent, int overlap) : QLayout(parent), overlap_(overlap) { setContentsMargins(0, 0, 0, 0); }
    // The layout owns its items, and QLayout's own destructor does not delete them.
    ~OverlappingRowsLayout() override {
        while (!items_.isEmpty()) delete items_.takeFirst();
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // QList's value gives null for an index out of range, which is how Qt learns that the items
    // have ended.
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    QSize sizeHint() const override { return columnSize(false); }
    QSize minimumSize() const override { return columnSize(true); }
    // Each row gets its hinted height and starts overlap_ above the end of the one before: three
    // rows of 40 with an overlap of 1 start at 0, 39 and 78.
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        int y = r.top();
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const int h = item->sizeHint().height();
            item->setGeometry(QRect(r.left(), y, r.width(), h));
            y += h - overlap_;
        }
    }

private:
    // The height uses the size hints even for the minimum, because setGeometry never makes a row
    // lower than its hint. The scroll area therefore scrolls and doesn't squeeze the rows.
    QSize columnSize(bool minimum) const {
        int w = 0, h = 0, shown = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize s = minimum ? item->minimumSize() : item->sizeHint();
            w = std::max(w, s.width());
            h += item->sizeHint().height();
            ++shown;
        }
        // One overlap fewer than rows: three rows of 40 with an overlap of 1 take 118. With no row
        // shown the height is 0.
        return QSize(w, h - overlap_ * std::max(0, shown - 1));
    }
    QList<QLayoutItem*> items_;
    int overlap_;
};

}  // namespace

// Clicks and drags on a row go to the list.
class VXLayerListViewController::RowFilter : public QObject {
public:
    RowFilter(VXLayerListViewController& list, std::size_t row) : list_(list), row_(row) {}
    bool eventFilter(QObject*, QEvent* event) override { return list_.eventFilterForRow(row_, event); }

private:
    VXLayerListViewController& list_;
    std::size_t row_;
};

// The filters refer to this list, so they are taken off the row views before it goes. Observations
// end first, so no notification arrives during the rest.
VXLayerListViewController::~VXLayerListViewController() {
    observations_.clear();
    for (std::size_t i = 0; i < rows_.size() && i < filters_.size(); ++i)
        if (rows_[i] && rows_[i]->isViewLoaded()) rows_[i]->view()->removeEventFilter(filters_[i].get());
}

VXEditorContext VXLayerListViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXLayerListProtocol> VXLayerListViewController::listInstance() {
    return std::dynamic_pointer_cast<VXLayerListProtocol>(shared_from_this());
}

std::vector<std::size_t> VXLayerListViewController::selectedLayerIdxs() const {
    // The set is ordered, so the indexes come out ascending, the bottom layer first.
    return std::vector<std::size_t>(selection_.begin(), selection_.end());
}

// Takes layer indexes, not rows, and leaves the processor's active layer alone.
void VXLayerListViewController::setSelectedLayerIdxs(std::set<std::size_t> selection) {
    selection_ = std::move(selection);
    reconfigureItems();
}

VXLayerViewController* VXLayerListViewController::rowAt(std::size_t row) const {
    return row < rows_.size() ? rows_[row].get() : nullptr;
}

void VXLayerListViewController::loadView() {
    auto* root = new VXBackgroundView;
    root->setObjectName("VXLayerListViewController");
    const QColor background =
        KLCommon::uiPropertiesColorForKey(VXLayerListViewControllerBackgroundColorKey).value_or(QColor(38, 39, 42));
    root->setBackgroundColor(background);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // May give nothing; the casts below then give null and the panel is built without a header.
    header_ = VXInjectorService::makeInstanceByProtocol("VXLayersListHeaderProtocol", mainModel());
    if (auto* h = dynamic_cast<VXLayersListHeaderProtocol*>(header_.get())) h->setDelegate(this);
    if (auto* c = dynamic_cast<VXContainerProtocol*>(header_.get()); c && c->contentView()) layout->addWidget(c->contentView());
    auto* scroll = new QScrollArea;
    scroll->setObjectName("outlineView");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area paints its viewport with the style's base colour (white) unless told: the
    // room below the rows has the panel's colour.
    QPalette palette = scroll->viewport()->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    scroll->viewport()->setPalette(palette);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    // The rows sit at the column's top (the room below them is the panel's).
    auto* top = new QVBoxLayout(column);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    const double spacing = KLCommon::uiPropertiesFloatForKey(VXLayerListViewControllerItemsSpacingKey);
    // A negative spacing counts as 0, and a fraction is rounded to whole units, 1.4 to 1.
    rowsLayout_ = new OverlappingRowsLayout(nullptr, int(std::lround(std::max(0.0, spacing))));
    top->addLayout(rowsLayout_);
    top->addStretch();
    rows_.clear();
    filters_.clear();
    // Row and filter share the same position in their vectors; the destructor relies on that to
    // pair them.
    for (std::size_t r = 0; r < kRowCount; ++r) {
        auto row = std::make_shared<VXLayerViewController>();
        row->setDelegate(this);
        QWidget* v = row->view();
        filters_.push_back(std::make_unique<RowFilter>(*this, r));
        v->installEventFilter(filters_.back().get());
        rowsLayout_->addWidget(v);
        v->hide();
        rows_.push_back(std::move(row));
    }
    // Hidden rows take no room, so the shown ones stack from the top, the top layer first.
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
    setView(root);
    // A model set before the view existed found no rows to fill, so they are filled now.
    reconfigureItems();
}

// The base class stores the model first, because editor() reads it from there. The observers are
// then renewed for the new document before the rows are filled.
void VXLayerListViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    if (auto* c = dynamic_cast<VXContentProtocol*>(header_.get())) c->setMainModel(model);
    observeProcessor();
    selection_.clear();
    reconfigureItems();
    validateLayerList();
}

void VXLayerListViewController::observeProcessor() {
    // Dropping the old observations first keeps a second call from handling each notification
    // twice, and leaves none when there is no document.
    observations_.clear();
    const auto editor = this->editor();
    if (!editor) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Registered for any sender, so the current processor is looked up at each notification. One
    // that names another processor is ignored; one without a sender is accepted.
    auto onList = [this, weak](const ns::Notification& n) {
        if (!weak.lock()) return;
        const auto* engine = this->editor().imageProcessor().get();
        if (engine && n.object && n.object != vxIdentity(engine) && n.object != engine->stateNotificationSender())
            return;
        validateLayerList();
    };
    observations_.push_back(center.addObserver(kVXImageProcessorLayersListDidChange, nullptr, onList));
    observations_.push_back(center.addObserver(kVXImageProcessorLayersArrangementDidChange, nullptr, onList));
    // A change of the active layer keeps the multi-selection and only refreshes the rows. The
    // click and key handling needs this, since it changes the active layer while it builds a
    // selection.
    observations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange, nullptr, [this, weak](const ns::Notification&) {
        if (weak.lock()) reconfigureItems();
    }));
    observations_.push_back(center.addObserver(VXDocumentNotification::didChangeImageProcessor(), editor.identity(),
                                               [this, weak](const ns::Notification&) {
                                                   if (weak.lock()) validateLayerList();
                                               }));
}

// The selection holds indexes, which may mean other layers once the list has changed, so it is
// dropped here.
void VXLayerListViewController::validateLayerList() {
    const auto* engine = editor().imageProcessor().get();
    if (auto* h = dynamic_cast<VXLayersListHeaderProtocol*>(header_.get()))
        h->setAddNewLayerButtonEnabled(engine && engine->canAddNewLayers());
    selection_.clear();
    reconfigureItems();
}

void VXLayerListViewController::reconfigureItems() {
    // Nothing to fill before loadView. A call that comes back in while the rows are being set
    // returns at once.
    if (rows_.empty() || reconfiguring_) return;
    reconfiguring_ = true;
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    // Without a processor the list is empty and all rows are hidden.
    const auto layers = engine ? engine->layers() : std::vector<std::shared_ptr<VXIPLayer>>{};
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        auto& row = rows_[r];
        const std::size_t l = convertIndex(r);
        if (l < layers.size()) {
            row->setMainModel(editor.model());
            row->setLayer(layers[l]);
            row->setSelected(selection_.count(l) > 0);
            row->view()->show();
        } else {
            // An unused row lets go of its document and layer, so it doesn't keep pointing at one
            // that was removed.
            row->setMainModel(nullptr);
            row->setLayer(nullptr);
            row->setSelected(false);
            row->view()->hide();
        }
    }
    reconfiguring_ = false;
}

bool VXLayerListViewController::isRowDraggable(std::size_t row) const {
    const auto* engine = editor().imageProcessor().get();
    if (!engine) return false;
    const auto layers = engine->layers();
    const std::size_t l = convertIndex(row);
    return l < layers.size() && l != 0;
}

// Both arguments are rows and are converted before the processor sees them. The rows are not
// rearranged here; they follow the processor's notification.
void VXLayerListViewController::didDropItemFromIndex(std::size_t from, std::size_t to) {
    auto* engine = editor().imageProcessor().get();
    if (!engine || from == to || from >= kRowCount || to >= kRowCount) return;
    const auto layers = engine->layers();
    const std::size_t l = convertIndex(from);
    // The bottom layer stays where it is, and nothing goes below it.
    if (l >= layers.size() || l == 0 || convertIndex(to) == 0 || convertIndex(to) >= layers.size()) return;
    engine->moveLayer(layers[l], convertIndex(to));
}

void VXLayerListViewController::didSelectItemAtIndex(std::size_t row, Qt::KeyboardModifiers modifiers) {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    if (!engine) return;
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdLayersChangeSelect);
    const auto layers = engine->layers();
    const std::size_t c = convertIndex(row);
    if (c >= layers.size()) return;
    // moveSelection compares this with the active layer to tell which end of the selection it
    // moves.
    lastClickedLayerIdx_ = int64_t(c);
    // Read before the active layer changes below; it equals the number of layers when none is
    // active.
    const std::size_t a = indexOf(layers, engine->activeLayer());
    // Selects the run between the active and the clicked layer. The clicked layer becomes active
    // only when it lies above: with layer 1 active, a click on 3 selects 1 to 3 and activates 3; a
    // click on 0 then selects 0 to 3 and leaves 3 active.
    if (modifiers & Qt::ShiftModifier) {
        std::set<std::size_t> run;
        if (c > a) {
            engine->setActiveLayer(layers[c]);
            for (std::size_t i = a; i <= c; ++i) run.insert(i);
        } else {
            // The second test stops the run at the top layer when no layer is active.
            for (std::size_t i = c; i <= a && i < layers.size(); ++i) run.insert(i);
        }
        setSelectedLayerIdxs(std::move(run));
    } else if (modifiers & Qt::ControlModifier) {
        std::set<std::size_t> s = selection_;
        if (s.count(c)) s.erase(c);
        else s.insert(c);
        // The active layer is put back each time, so it can't be toggled out: with 2 active and
        // nothing selected, a click on 0 gives 0 and 2.
        if (a < layers.size()) s.insert(a);
        setSelectedLayerIdxs(std::move(s));
    } else {
        engine->setActiveLayer(layers[c]);
        const auto state = editor.appState();
        // While a mask tool is in use, the edited layer follows the click, so the tool goes on
        // with the newly active layer.
        if (state && VXAppStateService::isMode(state->currentMode(), {VXModeBrush, VXModeGradient, VXModeRadial}))
            engine->setEditedLayer(engine->activeLayer());
        if (!selection_.empty()) setSelectedLayerIdxs({});
        else reconfigureItems();
    }
}

// Grows or shrinks the selection by one layer. When the last clicked layer is the active one, the
// top end moves and the active layer goes with it; otherwise the bottom end moves and the active
// layer stays. From layer 2 active among five, up, up gives 2 to 4 with 4 active; down, down
// returns to 2 alone; down again gives 1 and 2 with 2 still active.
void VXLayerListViewController::moveSelection(bool up) {
    auto* engine = editor().imageProcessor().get();
    if (!engine) return;
    const auto layers = engine->layers();
    const std::size_t n = layers.size();
    const std::size_t d = indexOf(layers, engine->activeLayer());
    if (d >= n) return;
    // A copy is changed and stored at the end, since setActiveLayer can refresh the rows in
    // between.
    std::set<std::size_t> s = selection_;
    if (up) {
        // Fewer than two selected counts as a fresh start from the active layer.
        if (s.size() < 2) {
            if (d + 1 >= n) return;
            lastClickedLayerIdx_ = int64_t(d + 1);
            engine->setActiveLayer(layers[d + 1]);
            s = {d, d + 1};
        } else if (lastClickedLayerIdx_ == int64_t(d)) {
            // One above the highest selected layer; at the top of the list nothing is added.
            const std::size_t m = *s.rbegin() + 1;
            if (m < n) {
                lastClickedLayerIdx_ = int64_t(m);
                s.insert(m);
                engine->setActiveLayer(layers[m]);
            }
        } else {
            // The bottom end moves up: 1 to 3 becomes 2 and 3.
            s.erase(s.begin());
        }
    } else {
        if (s.size() < 2) {
            if (d < 1) return;
            // Remembers the lower layer while the active one stays above it, so the next step down
            // extends the bottom end.
            lastClickedLayerIdx_ = int64_t(d - 1);
            s = {d - 1, d};
        } else if (lastClickedLayerIdx_ == int64_t(d)) {
            // At least two are selected here, so one always remains to become active.
            s.erase(std::prev(s.end()));
            lastClickedLayerIdx_ = int64_t(*s.rbegin());
            engine->setActiveLayer(layers[*s.rbegin()]);
        } else {
            // The bottom layer is already selected, so there is nothing further down to add.
            if (*s.begin() == 0) return;
            s.insert(*s.begin() - 1);
        }
    }
    setSelectedLayerIdxs(std::move(s));
}

void VXLayerListViewController::removeLayer(const std::shared_ptr<VXIPLayer>& layer) {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    if (!engine || !layer) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::layerRemoved());
    // Marked before the removal, while the layer is still in the list.
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdLayerDelete);
    engine->removeLayer(layer);
    // If the removed layer is still the edited one, editing passes to the layer that is active
    // now.
    if (engine->editedLayer() == layer) engine->setEditedLayer(engine->activeLayer());
}

void VXLayerListViewController::removeSelectedLayers() {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    if (!engine) return;
    // Without a multi-selection the active layer is the one to delete.
    if (selection_.empty()) {
        removeLayer(engine->activeLayer());
        return;
    }
    if (auto history = editor.historyManager()) history->registerHistoryWithActionName("Layers Deleted");
    // This copy keeps the original positions, so the chosen indexes stay right while the
    // processor's own list shrinks.
    const auto layers = engine->layers();
    // Copied because a list notification during the removals clears selection_.
    const std::set<std::size_t> chosen = selection_;
    // With every layer chosen the lowest one stays.
    auto stop = chosen.begin();
    // With three layers all chosen, the loop removes 2 and then 1 and stops before 0.
    if (chosen.size() >= layers.size()) ++stop;
    for (auto it = chosen.rbegin(); it != std::make_reverse_iterator(stop); ++it)
        if (*it < layers.size()) removeLayer(layers[*it]);
    selection_.clear();
    reconfigureItems();
}

// Turns press, move and release into a click or a drop. Presses and moves give false, so the row's
// view still handles them; only a release over another row is kept from it.
bool VXLayerListViewController::eventFilterForRow(std::size_t row, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            pressedRow_ = int64_t(row);
            // Kept in global coordinates, so that later positions can be compared with it whatever
            // widget they are relative to.
            pressedAt_ = rows_[row]->view()->mapToGlobal(e->position().toPoint());
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (pressedRow_ < 0 || !(e->buttons() & Qt::LeftButton)) return false;
            followDrag(rows_[std::size_t(pressedRow_)]->view()->mapToGlobal(e->position().toPoint()));
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || pressedRow_ < 0) return false;
            const std::size_t from = std::size_t(pressedRow_);
            // The press ends before anything else happens, so a late move can't start another
            // drag.
            pressedRow_ = -1;
            // The guarded pointer turns null with this, so the next drag makes a new picture;
            // without a drag there is nothing to delete.
            delete dragImageView_.data();
            // Released over another row: a drop there; else a click.
            QWidget* source = rows_[from]->view();
            const QPoint global = source->mapToGlobal(e->position().toPoint());
            for (std::size_t r = 0; r < rows_.size(); ++r) {
                QWidget* v = rows_[r]->view();
                // Hidden rows are passed over because their geometry may be left from an earlier
                // layout.
                if (r == from || !v->isVisible() || !v->rect().contains(v->mapFromGlobal(global))) continue;
                if (isRowDraggable(from)) didDropItemFromIndex(from, r);
                // Also for a row that can't be dragged: a release over another row is never a
                // click.
                return true;
            }
            didSelectItemAtIndex(from, e->modifiers());
            return false;
        }
        default: return false;
    }
}

void VXLayerListViewController::followDrag(const QPoint& global) {
    QWidget* root = isViewLoaded() ? view() : nullptr;
    QWidget* source = pressedRow_ >= 0 ? rows_[std::size_t(pressedRow_)]->view() : nullptr;
    if (!root || !source || !isRowDraggable(std::size_t(pressedRow_))) return;
    if (!dragImageView_) {
        // The distance counts only until the picture exists; after that it follows the pointer
        // even back to the start.
        if ((global - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // The row as it looks now, a little see-through, above everything of the panel.
        QPixmap picture(source->size() * source->devicePixelRatioF());
        // The pixmap is made in device pixels, so a row of 240 × 40 at ratio 2 has 480 × 80 pixels
        // and still draws at 240 × 40.
        picture.setDevicePixelRatio(source->devicePixelRatioF());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setOpacity(0.75);
        painter.drawPixmap(0, 0, source->grab());
        painter.end();
        auto* image = new QLabel(root);
        image->setObjectName("draggedLayerImage");
        // The picture lies over the rows and must not take their mouse events.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        image->setPixmap(picture);
        image->resize(source->size());
        dragImageView_ = image;
    }
    // Up and down with the pointer, from where the row was taken.
    const QPoint origin = source->mapTo(root, QPoint(0, 0));
    // A row at 80 that was pressed at global y 500 shows its picture at 110 when the pointer is at
    // 530; x stays the row's own.
    dragImageView_->move(origin.x(), origin.y() + global.y() - pressedAt_.y());
    dragImageView_->show();
    dragImageView_->raise();
}

VX_REGISTER_CLASS(VXLayerListViewController)
