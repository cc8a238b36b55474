/*
 * Drives one row of the layers list: a view model turns the state of the layer and the image
 * processor into flags, and the controller paints the row's buttons and border from them.
 * Notifications make the model read its state again, and a changed flag calls updateWithModel; the
 * row's colour, name and previews have observers of their own. Clicks go the other way, into the
 * layer or the processor, and the result comes back through the same observers. The drawing
 * functions return early until loadView has set the view, so editor and layer may be set before
 * it.
 */
#include "Classes/Application/UserStories/Layers/VXLayerViewController.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

constexpr int kRowHeight = 32;

// The fallback is used when the UI properties hold no colour for the key.
QColor uiColor(const char* key, QColor fallback) { return KLCommon::uiPropertiesColorForKey(key).value_or(fallback); }

// The row's context menu comes from a right click anywhere on it.
class RowView : public QWidget {
public:
    // Both callbacks capture the controller; loadView sets them and the controller's destructor
    // empties them, so they are tested before each call.
    std::function<void()> onContextMenu;
    std::function<void()> onDoubleClick;
    // Drawn by the row itself: a style sheet on the row would take the name field's palette away
    // (it drew white).
    void setBorderWidth(int width) {
        if (width == borderWidth_) return;
        borderWidth_ = width;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QWidget::paintEvent(e);
        if (borderWidth_ <= 0) return;
        QPainter p(this);
        p.setPen(QPen(QColor(0xc8, 0xc9, 0xcb), borderWidth_));
        // A pen is centred on the line it draws, so the rectangle moves in by half its width: a
        // border of 1 is inset by 0.5 and stays inside the widget.
        const double inset = borderWidth_ / 2.0;
        p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (onContextMenu) onContextMenu();
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (onDoubleClick) onDoubleClick();
    }

private:
    int borderWidth_ = 0;
};

// The named picture, or its "_over" form while the pointer is on the button; none for no name.
QImage overImage(const QString& name, QWidget* button) {
    if (name.isEmpty()) return {};
    if (button->underMouse()) {
        const QImage over = VXBundleImage::imageNamed(name + "_over");
        // A picture without an "_over" form falls through to the plain one, so hovering never
        // blanks the button.
        if (!over.isNull()) return over;
    }
    return VXBundleImage::imageNamed(name);
}

// Until renaming starts, the pointer on the name belongs to the row: a click selects the layer,
// a press drags it, a double click renames it and a right click opens the layer menu. Ignored
// events go on to the row.
class NameField : public QLineEdit {
protected:
    // Read-only is the one switch between the two behaviours: beginRenaming clears it and
    // endTextEditing sets it again.
    void mousePressEvent(QMouseEvent* e) override { isReadOnly() ? e->ignore() : QLineEdit::mousePressEvent(e); }
    void mouseMoveEvent(QMouseEvent* e) override { isReadOnly() ? e->ignore() : QLineEdit::mouseMoveEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { isReadOnly() ? e->ignore() : QLineEdit::mouseReleaseEvent(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { isReadOnly() ? e->ignore() : QLineEdit::mouseDoubleClickEvent(e); }
    void contextMenuEvent(QContextMenuEvent* e) override { isReadOnly() ? e->ignore() : QLineEdit::contextMenuEvent(e); }
};

// The row tells its model when the pointer comes and goes, and redraws its buttons' "_over"
// pictures as the pointer crosses them.
class HoverFilter : public QObject {
public:
    // Gets the watched object and true on entering, false on leaving. The filter is a child of the
    // row and may outlive the controller, so this may have been emptied.
    std::function<void(QObject*, bool)> onHover;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() == QEvent::Enter || e->type() == QEvent::Leave) && onHover) onHover(watched, e->type() == QEvent::Enter);
        // The event is observed but not consumed, so the watched widget still handles its own
        // enter and leave.
        return false;
    }
};

}  // namespace

// ---- view model ----

void VXLayerViewModel::setEditor(const VXEditorContext& editor) {
    if (editor.identity() == editor_.identity()) return;
    editor_ = editor;
    observe();
    refresh();
}

void VXLayerViewModel::setLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // Null is let through even when nothing seems to change: a layer that has been destroyed also
    // locks to null, and its old flags still have to be cleared.
    if (layer == layer_.lock() && layer) return;
    layer_ = layer;
    observe();
    flags_ = read();
    // Told without comparing flags, unlike in refresh: a new layer can have the same flags as the
    // last one and the row must still be drawn for it.
    if (onChange_) onChange_();
}

VXLayerViewModel::Flags VXLayerViewModel::read() const {
    Flags f;
    // The two hover flags come from the pointer, not from the layer or the processor, so they are
    // carried over; otherwise a refresh under the pointer would drop the hover look.
    f.isOverLayerStateView = flags_.isOverLayerStateView;
    f.isOverBrushButton = flags_.isOverBrushButton;
    const auto layer = layer_.lock();
    auto* engine = editor_.imageProcessor().get();
    // Without a layer the remaining flags keep their false defaults.
    if (!layer) return f;
    f.enabled = layer->isEnabled();
    f.actived = layer->isActive();
    f.selected = engine && engine->activeLayer() == layer;
    f.edited = engine && engine->editedLayer() == layer;
    f.isInitialLayer = engine && engine->initialLayer() == layer;
    return f;
}

void VXLayerViewModel::refresh() {
    const Flags now = read();
    // Stops needless redraws: several notifications for one change end here once the first has
    // updated the flags.
    if (now == flags_) return;
    flags_ = now;
    if (onChange_) onChange_();
}

void VXLayerViewModel::setOverLayerStateView(bool over) {
    if (over == flags_.isOverLayerStateView) return;
    // Written straight into the flags, where read() finds it again at the next refresh.
    flags_.isOverLayerStateView = over;
    if (onChange_) onChange_();
}

void VXLayerViewModel::setOverBrushButton(bool over) {
    if (over == flags_.isOverBrushButton) return;
    flags_.isOverBrushButton = over;
    if (onChange_) onChange_();
}

void VXLayerViewModel::observe() {
    // The old registrations go first, so a new editor or layer does not leave the row listening to
    // the former one.
    observations_.clear();
    auto& center = ns::NotificationCenter::defaultCenter();
    auto* engine = editor_.imageProcessor().get();
    const auto layer = layer_.lock();
    auto again = [this](const ns::Notification&) { refresh(); };
    if (engine) {
        // Registered without a sender, so a post by another document's processor arrives too;
        // refresh reads this editor's processor and ends there when no flag differs.
        observations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange, nullptr, again));
        observations_.push_back(center.addObserver(kVXImageProcessorEditedLayerDidChange, nullptr, again));
    }
    // Bound to this layer, so switching another layer on or off does not wake the row through this
    // observer.
    if (layer) observations_.push_back(center.addObserver(kVXImageLayerEnableStateDidChange, layer.get(), again));
}

// ---- row ----

VXLayerViewController::VXLayerViewController() : model_([this] { updateWithModel(); }) {}

VXLayerViewController::~VXLayerViewController() {
    // A preview still being made has no row controller left to show it.
    if (previewOperation_) previewOperation_->cancel();
    // The row belongs to the list's view, which goes after its row controllers: the name field's
    // focus leaving as that window closes, a hover or a click must no longer reach this one.
    if (auto* row = isViewLoaded() ? dynamic_cast<RowView*>(view()) : nullptr) {
        // The lambdas in loadView are connected with the row as their context object, so naming
        // the row as receiver here matches exactly those connections and leaves the controls'
        // other ones alone.
        for (QObject* sender : std::initializer_list<QObject*>{disableStateButton_, brushButton_, layerNameField_})
            QObject::disconnect(sender, nullptr, row, nullptr);
        for (QObject* child : row->children())
            if (auto* hover = dynamic_cast<HoverFilter*>(child)) hover->onHover = nullptr;
        row->onContextMenu = nullptr;
        row->onDoubleClick = nullptr;
    }
}

VXEditorContext VXLayerViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::pair<int, int> VXLayerViewController::previewFitSize(uint64_t orientation) {
    // Orientation 4 gives 19 by 15 and orientation 5 gives 15 by 19.
    return orientation > 4 ? std::pair{15, 19} : std::pair{19, 15};
}

void VXLayerViewController::loadView() {
    auto* row = new RowView;
    row->setObjectName("VXLayerViewController");
    row->setFixedHeight(kRowHeight);
    row->setAutoFillBackground(true);
    // The row is its own background: validateActiveLayer colours this widget through its palette,
    // which shows because autoFillBackground is on.
    background_ = row;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(6);
    disableStateButton_ = new VXButton;
    disableStateButton_->setObjectName("disableStateButton");
    disableStateButton_->setFixedSize(20, 20);
    preview_ = new QLabel;
    preview_->setObjectName("imageViewImageLayerPreview");
    // Square, so that both results of previewFitSize, 19 by 15 and 15 by 19, fit without a change
    // of layout.
    preview_->setFixedSize(19, 19);
    preview_->setAlignment(Qt::AlignCenter);
    // The preview's pixels are converted for one screen's profile, so they are made again when
    // that profile changes.
    previewProfileWatch_ = std::make_unique<ns::ScreenProfileWatch>(preview_, [this] { updateImageLayerPreview(); });
    settings_ = new QLabel;
    settings_->setPixmap(QPixmap::fromImage(VXBundleImage::imageNamed("adjustment_icon")));
    settings_->setObjectName("settingsButton");
    settings_->setFixedSize(19, 19);
    settings_->setAlignment(Qt::AlignCenter);
    layerNameField_ = new NameField;
    layerNameField_->setObjectName("layerNameField");
    layerNameField_->setFrame(false);
    // The resting state: the name reads as a label and its mouse events go to the row until
    // beginRenaming.
    layerNameField_->setReadOnly(true);
    brushButton_ = new VXButton;
    brushButton_->setObjectName("brushButton");
    brushButton_->setFixedSize(22, 20);
    layout->addWidget(disableStateButton_);
    layout->addWidget(preview_);
    layout->addWidget(settings_);
    layout->addWidget(makeMaskImageView(row));
    // The stretch of 1 gives the name the width that the fixed-size controls leave over.
    layout->addWidget(layerNameField_, 1);
    layout->addWidget(brushButton_);
    // Must come before the update calls at the end, which do nothing while no view is loaded.
    setView(row);

    auto* hover = new HoverFilter;
    // As a child the filter is deleted with the row, and the destructor finds it among the row's
    // children to silence it.
    hover->setParent(row);
    hover->onHover = [this, row](QObject* watched, bool entered) {
        // Entering or leaving the row changes a flag in the model. For the two buttons a redraw is
        // enough, since overImage asks whether the pointer is on the button at that moment.
        if (watched == row)
            model_.setOverLayerStateView(entered);
        else
            updateWithModel();
    };
    for (QObject* watched : std::initializer_list<QObject*>{row, disableStateButton_, brushButton_}) watched->installEventFilter(hover);
    QObject::connect(disableStateButton_, &QAbstractButton::clicked, row, [this] { toggleEnabled(); });
    QObject::connect(brushButton_, &QAbstractButton::clicked, row, [this] { onBrush(); });
    // Runs when Return is pressed or the focus leaves; endTextEditing copes with being called
    // twice.
    QObject::connect(layerNameField_, &QLineEdit::editingFinished, row, [this] { endTextEditing(); });
    row->onContextMenu = [this] { showContextMenu(); };
    row->onDoubleClick = [this] { renameOnDoubleClick(); };
    // The model may have changed before there was a view to draw on, so the row catches up here.
    updateWithModel();
    validateActiveLayer();
}

void VXLayerViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    const auto editor = this->editor();
    // Does nothing for an editor of the same identity, while the menu controller and the observer
    // below are renewed on each call.
    model_.setEditor(editor);
    // The cached menu controller came from the former editor; menuController() asks the new one
    // when next needed.
    menuController_.reset();
    activeObservation_.remove();
    // The row has to hear of any change of active layer, not just its own: the layer that loses
    // the active state must lose its colour too.
    if (editor)
        activeObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageProcessorActiveLayerDidChange, nullptr, [this](const ns::Notification&) { validateActiveLayer(); });
}

void VXLayerViewController::setLayer(const std::shared_ptr<VXIPLayer>& layer) {
    const bool changed = layer != this->layer();
    if (changed) {
        // Removed before the new layer is set, so the former layer can no longer update this row.
        layerObservations_.clear();
        maskObservation_.remove();
        addObserverMaskDidChangeEnabledStateForLayer(layer);
        VXMaskPreviewController::setLayer(layer);
        auto& center = ns::NotificationCenter::defaultCenter();
        if (layer) {
            auto preview = [this](const ns::Notification&) { updateImageLayerPreview(); };
            layerObservations_.push_back(center.addObserver(kVXLayerDidChangeNameNotification, layer.get(),
                                                            [this](const ns::Notification&) { validateLayerNameField(); }));
            // Lets code elsewhere start the in-place editing by posting for the layer, without
            // holding its row.
            layerObservations_.push_back(center.addObserver(VXLayerShouldBeRenamedNotification, layer.get(),
                                                            [this](const ns::Notification&) { beginRenaming(); }));
            layerObservations_.push_back(center.addObserver(kVXImageLayerEnableStateDidChange, layer.get(),
                                                            [this](const ns::Notification&) { validateActiveLayer(); }));
            layerObservations_.push_back(center.addObserver(VXLayerDidAddTextureNotification, layer.get(), preview));
            layerObservations_.push_back(center.addObserver(VXLayerDidDeleteTextureNotification, layer.get(), preview));
            layerObservations_.push_back(center.addObserver(kVXLayerDidChangeTransformNotification, layer.get(), preview));
            // The mask is looked up again here because observeMask is bound to the mask object the
            // layer had when it was called, and the layer may now have a different one.
            layerObservations_.push_back(center.addObserver(kVXLayerDidConfigureWithImageNotification, layer.get(),
                                                            [this](const ns::Notification&) {
                                                                observeMask(this->layer());
                                                                updateMaskPreview();
                                                                updateImageLayerPreview();
                                                            }));
            observeMask(layer);
            updateMaskPreview();
        }
        // Also called for a null layer, where it returns before touching the picture.
        updateImageLayerPreview();
    }
    // Outside the test for a change: the model ignores the same live layer by itself, and the
    // colour and name below are checked again on each call.
    model_.setLayer(layer);
    validateActiveLayer();
    validateLayerNameField();
}

void VXLayerViewController::observeMask(const std::shared_ptr<VXIPLayer>& layer) {
    maskObservation_.remove();
    // With no layer or no mask the row ends up observing none, as the former observation has
    // already been removed.
    const auto mask = layer ? layer->mask() : nullptr;
    if (!mask) return;
    // Senders are matched by address, and a base subobject can lie at another address than the
    // whole object, so the pointer is converted to the protocol type before it loses its type.
    const void* sender = static_cast<const VXLayerMaskProtocol*>(mask.get());
    maskObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXLayerMaskDidChangeNotification, sender, [this](const ns::Notification& n) {
            // The first dab of a new mask shows at once; strokes after it are collapsed.
            const ns::Value* started = ns::find(n.userInfo, kVXLayerMaskPaintingStarted);
            if (started && started->boolValue())
                updateMaskPreview();
            else
                scheduleMaskPreviewUpdate();
            // Run for each mask change, as a first stroke or an emptied mask can change whether
            // the thumbnail shows at all.
            validateMaskImageView();
        });
}

// Hidden without a mask; an empty mask shows only while it is being painted.
void VXLayerViewController::validateMaskImageView() {
    QLabel* thumbnail = maskImageView();
    if (!thumbnail) return;
    const auto l = layer();
    // Three cases: no mask hides the thumbnail, a mask with content shows it, and an empty mask
    // shows it while paintingStarted() holds.
    bool shown = l && l->hasMask();
    if (shown && l->isMaskEmpty()) {
        const auto mask = l->mask();
        shown = mask && mask->paintingStarted();
    }
    thumbnail->setVisible(shown);
}

bool VXLayerViewController::selected() const {
    const auto* engine = editor().imageProcessor().get();
    // The row's own mark is tested first; the active layer counts as selected even when the list
    // has not marked it.
    return selected_ || (engine && layer() && engine->activeLayer() == layer());
}

void VXLayerViewController::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // Redraws the colour by hand, because this mark is not among the model's flags and no
    // notification tells of it.
    validateActiveLayer();
}

// Made on first use and kept until the main model is set again. The list instance is handed over
// on each call, since the delegate can be set after the controller was cached. Null without an
// editor.
std::shared_ptr<VXLayerMenuController> VXLayerViewController::menuController() {
    if (!menuController_)
        if (const auto editor = this->editor()) menuController_ = editor.layerMenus();
    if (menuController_ && delegate_) menuController_->setLayerListInstance(delegate_->listInstance());
    return menuController_;
}

// ---- drawing ----

void VXLayerViewController::updateWithModel() {
    // The model calls this from its setters, which may run before the view exists.
    if (!isViewLoaded()) return;
    const auto& f = model_.flags();
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    const auto l = layer();
    // The front of the processor's list is the bottom of the stack, so index 0 decides which row
    // goes without a toggle.
    const bool bottom = engine && l && !engine->layers().empty() && engine->layers().front() == l;
    // Toggle: none on the bottom layer; invisible until hovered on a shown, non-active layer.
    // A layer above the selected one is left off the canvas while the lower one is worked on,
    // yet it is on and in every export: it shows on, greyed, and never as switched off.
    disableStateButton_->setVisible(!bottom);
    disableStateButton_->setEnabled(f.actived);
    // Traced: a disabled layer gives "layer_off"; an enabled but inactive one "layer_on", greyed
    // by the line above; an enabled, active one gives "layer_on" when hovered or selected and
    // otherwise an empty name, which leaves the button without a picture but still clickable.
    QString toggle;
    if (!f.enabled)
        toggle = "layer_off";
    else if (!f.actived)
        toggle = "layer_on";
    else
        toggle = f.isOverLayerStateView || f.selected ? "layer_on" : "";
    disableStateButton_->setToolTip(
        f.enabled && !f.actived
            ? QString::fromStdString(VXSLocalization::localizedStringForKey(
                  "Not shown while a layer below it is selected; it stays on and is exported"))
            : QString());
    // Keeps the plain name, without "_over", so the property tells the state whatever the pointer
    // does.
    disableStateButton_->setProperty("imageName", toggle);
    disableStateButton_->setImage(overImage(toggle, disableStateButton_));
    // Brush button: none on the initial layer.
    brushButton_->setVisible(!f.isInitialLayer);
    QString brush;
    // Edited wins over hovered or selected, and below its picture is taken without an "_over"
    // form, so the lit button looks the same under the pointer. In the remaining case the name
    // stays empty.
    if (f.edited)
        brush = "bursh_layer_btn_on";
    else if (f.isOverLayerStateView || f.selected)
        brush = "bursh_layer_btn";
    brushButton_->setProperty("imageName", brush);
    brushButton_->setImage(f.edited ? VXBundleImage::imageNamed(brush) : overImage(brush, brushButton_));
    validateMaskImageView();
    // Kept in the controller as well as in the row, for backgroundBorderWidth().
    borderWidth_ = f.edited ? 1 : 0;
    if (auto* row = dynamic_cast<RowView*>(background_)) row->setBorderWidth(borderWidth_);
}

void VXLayerViewController::validateActiveLayer() {
    if (!isViewLoaded()) return;
    const auto* engine = editor().imageProcessor().get();
    const bool active = engine && layer() && engine->activeLayer() == layer();
    // The active layer takes its colour even when it is also marked as selected; the selected
    // colour is for the other rows of a multi-selection.
    QColor colour = active      ? uiColor("VXLayerViewControllerActiveLayerColorKey", QColor(70, 72, 76))
                    : selected_ ? uiColor("VXLayerViewControllerSelectedLayerColorKey", QColor(58, 60, 64))
                                : uiColor("VXLayerViewControllerInactiveLayerColorKey", QColor(46, 47, 50));
    QPalette p = background_->palette();
    p.setColor(QPalette::Window, colour);
    background_->setPalette(p);
    QPalette np = layerNameField_->palette();
    // A line edit fills itself with the Base role, not Window, so it needs the same colour to
    // blend into the row.
    np.setColor(QPalette::Base, colour);
    np.setColor(QPalette::Text, active ? QColor(255, 255, 255) : QColor(200, 201, 203));
    np.setColor(QPalette::Highlight, QColor(87, 117, 149));
    np.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    layerNameField_->setPalette(np);
}

void VXLayerViewController::validateLayerNameField() {
    if (!isViewLoaded()) return;
    const auto l = layer();
    // Text being typed is left alone: it is replaced unless the field has the focus and is
    // editable at once. A read-only field with focus is therefore still updated.
    if (!layerNameField_->hasFocus() || layerNameField_->isReadOnly())
        layerNameField_->setText(l ? QString::fromStdString(l->name()) : QString());
}

void VXLayerViewController::updateImageLayerPreview() {
    if (!isViewLoaded()) return;
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    const auto l = layer();
    if (!engine || !l) return;
    const bool bottom = !engine->layers().empty() && engine->layers().front() == l;
    // The bottom row shows the picture of the processor's initial layer rather than that of its
    // own layer.
    const auto source = bottom ? engine->initialLayer() : l;
    if (!source) return;
    // An adjustment layer has no picture, so the settings mark takes the preview's place. The
    // bottom row is excluded and keeps its preview.
    if (!bottom && source->isAdjustmentLayer()) {
        preview_->clear();
        preview_->hide();
        settings_->show();
        return;
    }
    settings_->hide();
    preview_->show();
    const auto [w, h] = previewFitSize(engine->orientation());
    // The request before this one is dropped, so that an older picture does not arrive after a
    // newer one.
    if (previewOperation_) previewOperation_->cancel();
    // The callback may come after the row has gone. It holds the controller weakly, and the raw
    // label pointer is used once the controller is known to live, whose view, and so the label,
    // still exists then.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    QLabel* target = preview_;
    previewOperation_ = source->imageLayerPreviewFitToSize(ns::Size{double(w), double(h)},
                                                           [weak, target](const std::shared_ptr<VXIPImage>& image) {
                                                               if (!weak.lock() || !image) return;
                                                               // In the canvas's colours, for the screen the row is on.
                                                               const QImage picture =
                                                                   VXCanvasImage::withEngineImage(
                                                                       image, ns::ScreenColorSpace::shared().profileForWidget(target))
                                                                       ->CGImage();
                                                               // A failed conversion leaves the last picture in
                                                               // place instead of an empty label.
                                                               if (!picture.isNull()) target->setPixmap(QPixmap::fromImage(picture));
                                                           });
}

// ---- actions ----

void VXLayerViewController::toggleEnabled() {
    const auto editor = this->editor();
    const auto l = layer();
    if (!editor || !l) return;
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdLayerDisable);
    // Sets the opposite of the flag the row shows. Nothing is redrawn here; that is left to the
    // observers of the layer's enabled state.
    l->setEnabled(!model_.flags().enabled);
}

void VXLayerViewController::onBrush() {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    const auto l = layer();
    if (!engine || !l) return;
    const auto state = editor.appState();
    if (state && VXAppStateService::isMode(state->currentMode(), {VXModeBrush, VXModeGradient, VXModeRadial})) {
        // In the painting modes repeated clicks step through the states: a layer neither active
        // nor edited becomes active, an active one becomes edited, and an edited one stops being
        // edited.
        if (engine->editedLayer() == l)
            engine->setEditedLayer(nullptr);
        else if (engine->activeLayer() == l)
            engine->setEditedLayer(l);
        else
            engine->setActiveLayer(l);
        // The row is brought up to date at once; a notification for the same change then finds
        // equal flags and draws nothing.
        model_.refresh();
        return;
    }
    // Outside the painting modes the button starts painting on this layer.
    engine->setActiveLayer(l);
    if (state) state->transitStartWithRelease(VXModeBrush);
}

// The bottom layer keeps its name.
void VXLayerViewController::renameOnDoubleClick() {
    auto* engine = editor().imageProcessor().get();
    // Without a processor no layer counts as the bottom one, so renaming goes ahead.
    if (layer() && !(engine && !engine->layers().empty() && engine->layers().front() == layer())) beginRenaming();
}

void VXLayerViewController::beginRenaming() {
    if (!isViewLoaded()) return;
    // Made editable before it gets the focus: from then on validateLayerNameField leaves the text
    // alone, and typing replaces the selected name.
    layerNameField_->setReadOnly(false);
    layerNameField_->setFocus();
    layerNameField_->selectAll();
}

void VXLayerViewController::endTextEditing() {
    // The read-only test makes a second call harmless: after Return has ended the editing, the
    // loss of focus finds the field read-only and returns.
    if (!isViewLoaded() || layerNameField_->isReadOnly()) return;
    const auto l = layer();
    const std::string text = layerNameField_->text().toStdString();
    // Set before the name is stored, so that a name notification sent from setName can already
    // write to the field.
    layerNameField_->setReadOnly(true);
    // An empty text or the same name changes nothing in the layer; the next line then puts the
    // layer's real name back.
    if (l && !text.empty() && text != l->name()) l->setName(text);
    layerNameField_->setText(l ? QString::fromStdString(l->name()) : QString());
}

void VXLayerViewController::showContextMenu() {
    const auto l = layer();
    const auto menus = menuController();
    // The menu is hung from the row's view, so the row needs both a layer and an editor that
    // provides menus.
    if (!l || !menus) return;
    showMenu(menus->contextMenuForLayer(l), view());
}
