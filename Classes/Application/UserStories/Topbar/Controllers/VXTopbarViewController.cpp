/*
 * Builds the strip at the top of a document window and keeps its buttons in step with the
 * document's app state. A press goes out as a reaction mark, an app state call or a popover; the
 * state's notifications come back through the validate methods, which set what is pushed, enabled
 * and hidden. validateUI does the broad refresh when the model is set or the view loads, and
 * appTransitEnd the part that depends on the mode. The model may arrive before the view, so
 * handlers check for their buttons first. Registered handlers capture the controller weakly,
 * except the history popover's close callback, which keeps it alive until then.
 */
#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarViewController.h"

#include <QMenu>
#include <QResizeEvent>

#include <QLinearGradient>
#include <QPainter>

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/Models/VXVelShareModel.h"
#include "Classes/Application/UserStories/Main/Controllers/VXPluginHandBack.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/Topbar/Controllers/HistoryPopover/VXHistoryPopoverController.h"
#include "Classes/Application/UserStories/Topbar/Controllers/VXZoomSelectionController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXTopbarMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

VX_REGISTER_CLASS(VXTopbarViewController)
VX_REGISTER_CLASS(VXCorTopbarViewController)

namespace {

bool isPluginMode() { return VXSPluginModeManager::sharedManager().isPluginMode(); }
// Photoshop and Photoshop Elements crop in the host.
bool hostCrops() {
    // The owner counts only together with plug-in mode, so a standalone run keeps its crop button
    // whatever owner is reported.
    const auto owner = VXSPluginModeManager::sharedManager().pluginOwner();
    return isPluginMode() && (owner == VXSPluginModeManager::Photoshop || owner == VXSPluginModeManager::PhotoshopElements);
}
bool oneOf(uint64_t mode, std::initializer_list<uint64_t> modes) {
    for (uint64_t m : modes)
        if (m == mode) return true;
    return false;
}
// A flag of the user info, given as a boolean or a number.
bool flagOf(const ns::Notification& n, const char* key) {
    const auto it = n.userInfo.find(key);
    if (it == n.userInfo.end()) return false;
    if (const bool* b = it->second.asBool()) return *b;
    if (const int64_t* i = it->second.asInteger()) return *i != 0;
    if (const double* d = it->second.asReal()) return *d != 0;
    // A value of any other type reads as off, just as a missing key does.
    return false;
}

}  // namespace

void VXTopbarView::mouseDoubleClickEvent(QMouseEvent* event) {
    // On macOS Qt reports the Control key as MetaModifier, and a Control-click stands for a right
    // click there, so it goes to QWidget instead of switching the window's size.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::MetaModifier)) {
        if (auto* window = qobject_cast<VXWindow*>(this->window())) window->switchFitScreen();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void VXTopbarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Called on each resize, even when only the height changed; the callback is empty until
    // loadView sets it.
    if (widthChanged) widthChanged();
}

void VXTopbarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0.0, QColor(0x3a, 0x3a, 0x3d));
    shade.setColorAt(1.0, QColor(0x2a, 0x2a, 0x2d));
    p.fillRect(rect(), shade);
    // Drawn after the gradient, on the last pixel row: a bar 40 pixels high gets its dark edge at
    // y = 39.
    p.setPen(QColor(0x16, 0x16, 0x18));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

VXTopbarViewController::VXTopbarViewController() : VXTopbarViewController(std::string()) {}
VXTopbarViewController::VXTopbarViewController(const std::string& nibName) : VXViewController(nibName) {}

VXTopbarViewController::~VXTopbarViewController() {
    appStateObservations_.clear();
    historyLevelObservation_.remove();
    if (popoverController_) popoverController_->closeCallback = nullptr;
}

std::weak_ptr<VXTopbarViewController> VXTopbarViewController::weakSelf() {
    // shared_from_this throws until a shared_ptr owns the bar, so this, and with it loadView or
    // setAppState with a new state, must not run from a constructor.
    return std::static_pointer_cast<VXTopbarViewController>(shared_from_this());
}

VXTopbarMainModelProtocol* VXTopbarViewController::document() const {
    // Null both for a missing model and for one that does not adopt the protocol, so callers check
    // it. The shared pointer is a temporary: use the result at once and do not store it.
    return dynamic_cast<VXTopbarMainModelProtocol*>(mainModel().get());
}

void VXTopbarViewController::runMark(int64_t mark) {
    // Without a document or a reaction the press is dropped silently.
    if (auto* doc = document())
        if (auto reaction = doc->reaction()) reaction->reactionMark(mark);
}

// ---- view ----

void VXTopbarViewController::loadView() {
    auto* bar = new VXTopbarView;
    bar->setObjectName("VXTopbarView");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 2);
    std::weak_ptr<VXTopbarViewController> weak = weakSelf();
    // A button of the bar: its identifier names its command.
    auto button = [&](auto* b, QWidget* parent, const char* identifier, const char* title, auto action) {
        b->setParent(parent);
        if (identifier) b->setProperty("vxIdentifier", QString(identifier));
        // A button without an identifier takes its untranslated title as object name.
        b->setObjectName(identifier ? identifier : title);
        b->setText(vxLocalizedQString(title));
        // The button is also the connection's context, so the connection ends with it and the
        // captured pointer cannot be used after its death.
        QObject::connect(b, &QAbstractButton::clicked, b, [weak, b, action] {
            if (auto self = weak.lock()) action(*self, b);
        });
        // The bar's own layout is the row, so a button parented straight to the bar lands there
        // too.
        parent->layout() ? parent->layout()->addWidget(b) : row->addWidget(b);
        return b;
    };
    // A toggle flips its pushed state before its action, as a push-on/push-off button does.
    auto toggle = [](auto action) {
        // The panel actions read isPushed as the state wanted, so without the flip first they
        // would write the old value back.
        return [action](VXTopbarViewController& self, VXAbstractButton* b) {
            b->setPushed(!b->isPushed());
            action(self, b);
        };
    };
    // Groups join the row in the order they are made, so moving one of the blocks below moves it
    // on screen.
    auto group = [&](const char* name) {
        auto* g = new QWidget(bar);
        g->setObjectName(name);
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(0, 0, 0, 0);
        row->addWidget(g);
        return g;
    };

    fileIconView_ = new QLabel(bar);
    fileIconView_->setFixedSize(16, 16);
    row->addWidget(fileIconView_);
    fileNameField_ = new QLabel(bar);
    row->addWidget(fileNameField_);

    openPanelContainer_ = group("openPanelContainer");
    openButton_ = button(new VXButton, openPanelContainer_, "VXUIIdOpenDocument", "Open",
                         [](VXTopbarViewController& s, VXAbstractButton* b) { s.openDocument(b); });
    batchButton_ = button(new VXButton, openPanelContainer_, "VXUIIdBatch", "Batch",
                          [](VXTopbarViewController& s, VXAbstractButton*) { s.showBatchProcessing(); });
    sharePanelContainer_ = group("sharePanelContainer");
    shareButton_ = button(new VXButton, sharePanelContainer_, "VXUIIdShare", "Export",
                          [](VXTopbarViewController& s, VXAbstractButton* b) { s.exportToImage(b); });
#if VX_PHOTO_EXTENSION
    for (VXButton* b : {openButton_.data(), batchButton_.data(), shareButton_.data()}) b->setHidden(true);
#endif

    auto* zoom = group("zoomContainer");
    // One handler serves four buttons; the mark is worked out from the button that was pressed.
    auto onZoom = [](VXTopbarViewController& s, VXAbstractButton* b) { s.onZoom(b); };
    fitButton_ = button(new VXButton, zoom, "VXUIIdZoomFit", "Fit", onZoom);
    originalSizeButton_ = button(new VXButton, zoom, "VXUIIdZoomOriginalSize", "1:1", onZoom);
    zoomOutButton_ = button(new VXButton, zoom, "VXUIIdZoomOut", "-", onZoom);
    zoomPercentButton_ = button(new VXButton, zoom, "VXUIIdZoomPopup", "100%",
                                [](VXTopbarViewController& s, VXAbstractButton* b) { s.btnZoomPressed(b); });
    zoomInButton_ = button(new VXButton, zoom, "VXUIIdZoomIn", "+", onZoom);

    auto* compare = group("compareContainer");
    quickCompareButton_ = button(new VXButton, compare, "VXUIIdQuickCompare", "Quick Compare",
                                 [](VXTopbarViewController& s, VXAbstractButton*) { s.toggleQuickCompare(); });
    toggleCompareButton_ = button(new VXButton, compare, "VXUIIdToggleCompare", "Compare",
                                  [](VXTopbarViewController& s, VXAbstractButton*) { s.toggleCompare(); });

    auto* history = group("historyContainer");
    undoButton_ = button(new VXButton, history, "VXUIIdUndo", "Undo",
                         [](VXTopbarViewController& s, VXAbstractButton*) { s.btnUndoPressed(); });
    redoButton_ = button(new VXButton, history, "VXUIIdRedo", "Redo",
                         [](VXTopbarViewController& s, VXAbstractButton*) { s.btnRedoPressed(); });
    historyButton_ = button(new VXButton, history, "VXUIIdHistory", "History",
                            [](VXTopbarViewController& s, VXAbstractButton* b) { s.btnHistoryPressed(b); });

    cropPanelController_ = group("cropPanelController");
    cropButton_ = button(new VXButton, cropPanelController_, "VXUIIdCrop", "Crop",
                         [](VXTopbarViewController& s, VXAbstractButton* b) { s.onCropClick(b); });
    // The tag is the mode the button leads to. onCropClick starts a transition to it and
    // validateCropButton compares it with the state's mode.
    cropButton_->setProperty("tag", qulonglong(VXModeCrop));
    // Takes up the spare width, which pushes everything added after it to the far end.
    row->addStretch(1);

    auto* panels = group("panelsContainer");
    histoButton_ = button(new VXButton, panels, "VXUIIdHisto", "Histogram",
                          toggle([](VXTopbarViewController& s, VXAbstractButton*) { s.histoButtonPressed(); }));
    layerButton_ = button(new VXButton, panels, "VXUIIdLayersVisible", "Layers",
                          toggle([](VXTopbarViewController& s, VXAbstractButton*) { s.layersButtonPressed(); }));
    presetsVisibleButton_ = button(new VXButton, panels, "VXUIIdPresetsVisible", "Presets",
                                   toggle([](VXTopbarViewController& s, VXAbstractButton*) { s.presetsVisibleButtonClick(); }));
    adjustersVisibleButton_ =
        button(new VXButton, panels, "VXUIIdAdjustersVisible", "Adjustments",
               toggle([](VXTopbarViewController& s, VXAbstractButton*) { s.adjustersVisibleButtonClick(); }));

    // At the window's least width the titles cannot all stand in one row: the panel toggles,
    // then the compare buttons, wait in this button's menu rather than be squeezed.
    overflowButton_ = button(new VXButton, bar, nullptr, "\u00BB",
                             [](VXTopbarViewController& s, VXAbstractButton*) { s.showOverflowMenu(); });
    // With no identifier, button() has named it after its title character; this gives it a usable
    // object name.
    overflowButton_->setObjectName("topbarOverflowButton");
    overflowButton_->hide();
    // The order is the order of giving way: fitToWidth hides from the front of this list.
    overflowGroups_ = {panels, compare};
    bar->widthChanged = [weak] {
        if (auto self = weak.lock()) self->fitToWidth();
    };

    applyCancelContainer_ = group("applyCancelContainer");
    // Cancel and Apply start in the bar's own row. validateUI then either moves them into the
    // container made above or takes them out of the bar.
    pluginCancelButton_ = button(new VXButton, bar, nullptr, "Cancel",
                                 [](VXTopbarViewController& s, VXAbstractButton* b) { s.cancelPlugin(b); });
    pluginApplyButton_ = button(new VXButton, bar, nullptr, "Apply",
                                [](VXTopbarViewController& s, VXAbstractButton* b) { s.applyPlugin(b); });
    setView(bar);
}

void VXTopbarViewController::viewDidLoad() {
    VXViewController::viewDidLoad();
    // A model set before the view was loaded got no further than the app state and the image path,
    // so the buttons are brought up to date here.
    validateUI();
    shareModel()->createShareMenuIfNeeded();
}

void VXTopbarViewController::removeFromView(QWidget* widget) {
    if (!widget) return;
    // The widget leaves its layout and is hidden, but it is not deleted: the pointers to it stay
    // good, and appTransitEnd can go on setting its buttons' states.
    if (auto* parent = widget->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(widget);
    widget->hide();
}

// ---- document ----

void VXTopbarViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // validateUI reads the model through document(), so the base class has to store it first.
    VXViewController::setMainModel(model);
    validateUI();
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXTopbarViewController::notificationObserversForMainModel() {
    auto model = mainModel();
    auto* doc = document();
    // Without a document of the right kind there is no app state or history to listen to.
    if (!model || !doc) return {};
    auto self = std::static_pointer_cast<VXTopbarViewController>(shared_from_this());
    auto state = doc->appState();
    std::weak_ptr<VXTopbarViewController> weak = self;
    // Turns a member function into a handler that does nothing once the bar is gone. The observers
    // below listen to two senders: the model for history, loading and zoom, the app state for the
    // panel key, the adjusters and the Touch Bar.
    auto call = [weak](void (VXTopbarViewController::*handler)(const ns::Notification&)) {
        return [weak, handler](const ns::Notification& n) {
            if (auto s = weak.lock()) ((*s).*handler)(n);
        };
    };
    return {
        VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->historyManagerDidChange(); },
            VXMainModelDidChangeHistoryManagerNotification, model),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTopbarViewController::toolPanelsNeedVisibilityChangeNotification),
                                                   kVXKeyTABDidClickNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTopbarViewController::adjustersVisibleStateDidChange),
                                                   kVXTopbarAdjustersVisibleChangeStateNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTopbarViewController::touchBarPresetsVisiblePushed),
                                                   kVXTouchBarShowPresetsNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTopbarViewController::touchBarAdjustsVisiblePushed),
                                                   kVXTouchBarShowAdjustersNotification, state),
        VXNotificationObserver::instanceWithTarget(self, call(&VXTopbarViewController::documentDidLoad),
                                                   kVXDocumentDidLoad, model),
        VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->validateZoom(); },
            VXZoomChangeNotification, model),
    };
}

void VXTopbarViewController::setImagePath(const std::string& path) {
    // An unchanged path costs nothing, but it also does not redraw the title; validateUI therefore
    // calls validateFileTitle itself, for a path that was set before the labels existed.
    if (path == imagePath_) return;
    imagePath_ = path;
    validateFileTitle();
}

void VXTopbarViewController::setAppState(const std::shared_ptr<VXAppStateService>& appState) {
    // validateUI passes the state on each run; without this check the observers would be rebuilt
    // every time.
    if (appState == appState_) return;
    // The old state's observers go before the new ones are added, or the bar would follow two
    // documents at once. A null state leaves it with none.
    appStateObservations_.clear();
    appState_ = appState;
    if (!appState_) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* object = vxIdentity(appState_.get());
    std::weak_ptr<VXTopbarViewController> weak = weakSelf();
    // Each observer is tied to this state object, so changes in another document's window do not
    // reach this bar.
    auto observe = [&](const char* name, std::function<void(VXTopbarViewController&, const ns::Notification&)> handler) {
        appStateObservations_.push_back(center.addObserver(name, object, [weak, handler](const ns::Notification& n) {
            if (auto s = weak.lock()) handler(*s, n);
        }));
    };
    observe(kVXFileMenuValidationFlagKey, [](auto& s, auto&) { s.validateShareExportMenuItems(); });
    // The percent label comes from the state's scale, so it is refreshed at once instead of at the
    // next change. Before the view is loaded the call returns without effect.
    validateZoom();
    observe(kVXTopbarPresetsVisibleChangeStateNotification, [](auto& s, auto&) { s.validatePresetsButton(); });
    observe(kVXTopbarAdjustersVisibleChangeStateNotification, [](auto& s, auto&) { s.validateAdjustersButton(); });
    observe(kVXTransitEndNotification, [](auto& s, const ns::Notification& n) { s.appTransitEnd(n); });
    observe(kVXTopbarCompareNotification, [](auto& s, auto&) { s.validateCompareButtons(); });
    observe(kVXTopbarQuickCompareNotification, [](auto& s, auto&) { s.validateCompareButtons(); });
    observe(kVXToolbarUpdateNotification, [](auto& s, auto&) { s.validateLayerAndHistogramButtons(); });
}

void VXTopbarViewController::validateUI() {
    auto* doc = document();
    // The state goes first because the checks below read appState_. Without a document the state
    // becomes null and the path empty, which clears the title.
    setAppState(doc ? doc->appState() : nullptr);
    setImagePath(doc ? doc->originalImagePath() : std::string());
    validateFileTitle();
    // What stands above works without a view; everything below touches the buttons.
    if (!isViewLoaded()) return;

    if (isPluginMode()) {
        layoutPluginContainerWithButton(pluginApplyButton_);
    } else {
        removeFromView(pluginApplyButton_);
        removeFromView(pluginCancelButton_);
    }
    validateOpenShareContainerButtons();
    validateLayerAndHistogramButtons();
    validateCropButton();
    if (appState_) {
        // Both buttons take the state's values before the saved pair below is worked out from
        // them.
        presetsVisibleButton_->setPushed(appState_->isPresetsVisible());
        adjustersVisibleButton_->setPushed(appState_->isAdjustersVisible());
    }
    // The opposite of what shows, so that the first press of the panel key on a window with both
    // panels closed opens both.
    toolPanelsVisibilityState_ = {!presetsVisibleButton_->isPushed(), !adjustersVisibleButton_->isPushed()};
    // The buttons already match the state, so at most the same values are written back. What this
    // adds is showing or hiding the histogram and layers buttons along with the adjusters.
    simulateClickToolPanelsVisibilityStateAndSendGAEvent(false);
    // The zoom menu was made for the model of its time; the next press makes one for the present
    // model.
    setZoomSelectionController(nullptr);
    if (doc)
        if (auto validator = doc->validator())
            historyButton_->setHidden(validator->hiddenMark(VXUserInterfaceService::markForUserInterfaceElement(historyButton_)));
}

void VXTopbarViewController::fitToWidth() {
    QWidget* bar = view();
    auto* row = bar ? bar->layout() : nullptr;
    if (!row || !overflowButton_) return;
    // Back in first, so that a wider bar takes them again.
    for (const auto& g : overflowGroups_)
        if (g) g->setVisible(true);
    // Hidden before measuring, so that its own width does not count when everything fits without
    // it.
    overflowButton_->setVisible(false);
    // The layout caches its size hint; without this the loop would measure the row as it was
    // before the groups were shown again.
    row->invalidate();
    for (const auto& g : overflowGroups_) {
        // Say the row wants 1100 pixels in a bar of 900. Hiding the panels frees 250 and the
        // overflow button adds 30; the next pass sees 880 and stops, so the compare buttons stay.
        // With both groups gone the loop ends even if the row is still too wide.
        if (row->sizeHint().width() <= bar->width()) break;
        if (!g) continue;
        g->setVisible(false);
        overflowButton_->setVisible(true);
        row->invalidate();
    }
}

void VXTopbarViewController::showOverflowMenu() {
    if (!overflowButton_) return;
    auto* menu = new QMenu(overflowButton_);
    // The menu is built anew for each press. Without this the closed ones would pile up as
    // children of the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& g : overflowGroups_) {
        // Only a group that fitToWidth has put away belongs in the menu.
        if (!g || g->isVisible()) continue;
        for (auto* b : g->findChildren<VXAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden tells whether the button itself was hidden, as the presets toggle is in
            // crop mode. isVisible would be false for every button here, since their group is
            // hidden.
            if (b->isHidden()) continue;
            QAction* action = menu->addAction(b->text());
            action->setEnabled(b->isEnabled());
            action->setCheckable(true);
            action->setChecked(b->isPushed());
            action->setProperty("vxIdentifier", b->property("vxIdentifier"));
            QPointer<VXAbstractButton> target = b;
            QObject::connect(action, &QAction::triggered, b, [target] {
                // click() runs the same connection as a press on the bar, so a toggle flips its
                // pushed state before its action here too. The menu item's own check mark is only
                // for show.
                if (target) target->click();
            });
        }
    }
    // Under the button, its right edge on the button's: the button sits at the bar's end.
    menu->popup(overflowButton_->mapToGlobal(
        QPoint(overflowButton_->width() - menu->sizeHint().width(), overflowButton_->height())));
}

void VXTopbarViewController::validateFileTitle() {
    if (!fileIconView_ || !fileNameField_) return;
    // Clears both labels, so that the name of an earlier document does not stay behind.
    if (imagePath_.empty()) {
        fileIconView_->clear();
        fileNameField_->setText(QString());
        return;
    }
    const QFileInfo info(QString::fromStdString(imagePath_));
    fileIconView_->setPixmap(QFileIconProvider().icon(info).pixmap(16, 16));
    // Only the last part of the path is shown: /a/b/photo.jpg reads photo.jpg.
    fileNameField_->setText(info.fileName());
}

void VXTopbarViewController::validateOpenShareContainerButtons() {
    if (!isPluginMode()) return;
    // Whole groups are taken out, so their margins and spacing do not leave a gap in the row.
    removeFromView(openPanelContainer_);
    removeFromView(sharePanelContainer_);
    if (hostCrops()) removeFromView(cropPanelController_);
}

void VXTopbarViewController::validateLayerAndHistogramButtons() {
    if (!appState_ || !layerButton_) return;
    layerButton_->setPushed(appState_->isLayersVisible());
    histoButton_->setPushed(appState_->isHistogramVisible());
}

void VXTopbarViewController::validateCropButton() {
    if (!cropButton_ || !appState_) return;
    // Compared with toMode, not currentMode, so that after onCropClick has started a transition
    // the button goes by the mode being entered.
    cropButton_->setPushed(cropButton_->property("tag").toULongLong() == appState_->toMode());
    if (hostCrops()) cropButton_->hide();
}

void VXTopbarViewController::validatePresetsButton() {
    if (presetsVisibleButton_ && appState_) presetsVisibleButton_->setPushed(appState_->isPresetsVisible());
}

void VXTopbarViewController::validateAdjustersButton() {
    if (adjustersVisibleButton_ && appState_) adjustersVisibleButton_->setPushed(appState_->isAdjustersVisible());
}

void VXTopbarViewController::validateZoom() {
    auto* doc = document();
    auto validator = doc ? doc->validator() : nullptr;
    if (!isViewLoaded() || !validator || !appState_) return;
    zoomOutButton_->setEnabled(validator->enabledMark(VXUIIdZoomOut));
    zoomInButton_->setEnabled(validator->enabledMark(VXUIIdZoomIn));
    zoomPercentButton_->setEnabled(validator->enabledMark(VXUIIdZoomPopup));
    // Rounded, as the cast alone would cut the fraction off: a scale of 0.666 gives 66.6 and shows
    // 67%, not 66%.
    const auto percent = static_cast<unsigned long>(std::roundf(static_cast<float>(appState_->imageScale * 100.0)));
    zoomPercentButton_->setText(QString::asprintf("%lu%%", percent));
    // Fit and 1:1 take turns: the one that would change nothing in the fitted state is hidden, and
    // the next line shows the other, so exactly one of them is there.
    fitButton_->setHidden(appState_->fitToScreen);
    originalSizeButton_->setHidden(!fitButton_->isHidden());
}

void VXTopbarViewController::validateHistoryButtons() {
    auto* doc = document();
    if (!isViewLoaded() || !doc) return;
    // Redo as Undo: with nothing to redo its press would do nothing.
    if (auto validator = doc->validator())
        for (VXButton* b : {undoButton_.data(), redoButton_.data()})
            if (b) b->setEnabled(validator->enabledMark(VXUserInterfaceService::markForUserInterfaceElement(b)));
    auto* history = doc->currentHistoryManager();
    // No app state counts as a start mode, which keeps the history button off.
    const bool startMode =
        !appState_ || oneOf(appState_->currentMode(), {VXModeLoad, VXModeHDRMerge, VXModeOnboarding, VXModeUnknown});
    // A single level is just the starting point, so there is nothing to choose from until a second
    // one exists.
    historyButton_->setEnabled(!startMode && history && history->levelsOfHistory() > 1);
}

void VXTopbarViewController::validateCompareButtons() {
    if (!isViewLoaded() || !appState_) return;
    // A press on a compare button only sends its mark and does not flip the button. Its look
    // follows here, when the state posts a compare notification or a transition ends.
    toggleCompareButton_->setPushed(appState_->compareEnabled());
    quickCompareButton_->setPushed(appState_->quickCompareEnabled());
}

void VXTopbarViewController::appTransitEnd(const ns::Notification&) {
    if (!appState_ || !isViewLoaded()) return;
    // The mode just entered decides nearly everything below; the crop button and
    // validateHistoryButtons ask for currentMode instead.
    const uint64_t m = appState_->toMode();
    lastOptionSegmentMode_ = m;
    validateZoom();

    openButton_->setEnabled(!oneOf(m, {VXModeHDRMerge, VXModeOnboarding}));
    // The validator's batch rule holds it off while no batch window is installed.
    auto* doc = document();
    auto validator = doc ? doc->validator() : nullptr;
    batchButton_->setEnabled(!oneOf(m, {VXModeHDRMerge, VXModeOnboarding}) && validator &&
                             validator->enabledMark(VXUserInterfaceService::markForUserInterfaceElement(batchButton_)));
    shareButton_->setEnabled(VXUserInterfaceService::sharedInstance().enabled(VXUIIdShare, m));
#if VX_PHOTO_EXTENSION
    // Inside the host's edit nothing is opened, batched or exported: the host takes the result.
    for (VXButton* b : {openButton_.data(), batchButton_.data(), shareButton_.data()}) b->setHidden(true);
#endif

    validateHistoryButtons();

    // Both go off first and the lists below turn them on again. Brush ends with only Quick Compare
    // enabled, Hand and Denoise with both, and a mode in neither list, such as Crop, with none.
    toggleCompareButton_->setEnabled(false);
    quickCompareButton_->setEnabled(false);
    if (oneOf(m, {VXModeBrush, VXModeClone, VXModeErase, VXModeGradient, VXModeRadial}))
        quickCompareButton_->setEnabled(true);
    if (oneOf(m, {VXModeHand, VXModeDenoise})) {
        quickCompareButton_->setEnabled(true);
        toggleCompareButton_->setEnabled(true);
    }
    // Enabling does not touch the pushed look, so that is read from the state afterwards.
    validateCompareButtons();

    const bool panelsHidden = oneOf(m, {VXModeClone, VXModeTransform, VXModeErase, VXModeDenoise, VXModeCrop,
                                        VXModeOnboarding, VXModeLoad, VXModeHDRMerge});
    // Only the two toggles are hidden; the state's own flags for the panels stay as they are and
    // apply again when the toggles come back.
    presetsVisibleButton_->setHidden(panelsHidden);
    adjustersVisibleButton_->setHidden(panelsHidden);

    cropButton_->setEnabled(
        !oneOf(appState_->currentMode(), {VXModeLoad, VXModeHDRMerge, VXModeOnboarding, VXModeUnknown}));
    // Also hides the button again where the host does the cropping.
    validateCropButton();

    // Set in every run; outside plug-in mode both buttons are already hidden, so it has no visible
    // effect there.
    pluginApplyButton_->setEnabled(!oneOf(m, {VXModeHDRMerge, VXModeOnboarding, VXModeLoad}));
    pluginCancelButton_->setEnabled(!oneOf(m, {VXModeHDRMerge, VXModeOnboarding, VXModeLoad}));

#if !VX_PHOTO_EXTENSION
    // Runs after every such transition. Items removed earlier are no longer found by their tags,
    // so the repeats do nothing.
    if (isPluginMode() || oneOf(m, {VXModeOnboarding, VXModeLoad, VXModeHDRMerge})) removeFileMenuShareItems();
#endif
}

void VXTopbarViewController::removeFileMenuShareItems() {
    const auto& mainMenu = ns::Application::sharedApplication().mainMenu();
    auto file = mainMenu ? mainMenu->itemWithTag(VXMenuTagFile) : nullptr;
    // There may be no main menu, no File menu or no submenu yet; nothing is removed then.
    if (!file || !file->submenu()) return;
    for (int64_t tag : {VXMenuTagOpenIn, VXMenuTagShare})
        if (auto item = file->submenu()->itemWithTag(tag)) file->submenu()->removeItem(item);
}

void VXTopbarViewController::validateShareExportMenuItems() { shareModel()->validateMenu(); }

// ---- panels ----

void VXTopbarViewController::presetsVisibleButtonClick() {
    // The pushed state is the request, so the caller sets it first. In the modes listed below it
    // is written to the app state; in any other mode the request is refused and the button goes
    // back to what the state says.
    if (!appState_ || !presetsVisibleButton_) return;
    if (appState_->isCurrentMode({VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays, VXModeFilterLensCorrection, VXModeFilterTransform}))
        appState_->setPresetsVisible(presetsVisibleButton_->isPushed(), true);
    else
        presetsVisibleButton_->setPushed(appState_->isPresetsVisible());
}

void VXTopbarViewController::changeAdjustersVisibilityAndSendGAEvent(bool) {
    if (!appState_ || !adjustersVisibleButton_) return;
    // The list repeats the one in presetsVisibleButtonClick. If the two differed, the panel key
    // could change one panel in some mode while the other button sprang back.
    if (appState_->isCurrentMode({VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays, VXModeFilterLensCorrection, VXModeFilterTransform}))
        appState_->setAdjustersVisible(adjustersVisibleButton_->isPushed(), true);
    else
        adjustersVisibleButton_->setPushed(appState_->isAdjustersVisible());
}

void VXTopbarViewController::simulateClickToolPanelsVisibilityStateAndSendGAEvent(bool send) {
    if (!appState_) return;
    // Carries out whatever the two buttons show at this moment, so callers set both pushed states
    // beforehand.
    changeAdjustersVisibilityAndSendGAEvent(send);
    presetsVisibleButtonClick();
    // Read from the state after the calls above, not from the button, so that a refused change
    // leaves the histogram and layers buttons matching the panel actually shown.
    validateHistoLayersButtonsVisibility(appState_->isAdjustersVisible());
}

void VXTopbarViewController::validateHistoLayersButtonsVisibility(bool visible) {
    if (!histoButton_ || !layerButton_) return;
    histoButton_->setHidden(!visible);
    layerButton_->setHidden(!visible);
}

void VXTopbarViewController::adjustersVisibleStateDidChange(const ns::Notification& n) {
    // The same notification reaches validateAdjustersButton through setAppState, which sets the
    // toggle. Here only its status flag counts, and a notification without one hides both buttons.
    validateHistoLayersButtonsVisibility(flagOf(n, "status"));
}

bool VXTopbarViewController::isOpenedToolPanels() const {
    // One open panel is enough, so the panel key closes whatever is open before it opens anything.
    return (presetsVisibleButton_ && presetsVisibleButton_->isPushed()) ||
           (adjustersVisibleButton_ && adjustersVisibleButton_->isPushed());
}

void VXTopbarViewController::saveToolPanelsVisibilityState() {
    // Called before the buttons are cleared; afterwards there would be nothing left to remember.
    toolPanelsVisibilityState_ = {presetsVisibleButton_->isPushed(), adjustersVisibleButton_->isPushed()};
}

void VXTopbarViewController::toolPanelsNeedVisibilityChangeNotification(const ns::Notification&) {
    if (!isViewLoaded()) return;
    // With presets open and adjusters closed, the first press saves that pair and closes both; the
    // next one finds nothing open and brings back presets alone.
    if (isOpenedToolPanels()) {
        saveToolPanelsVisibilityState();
        presetsVisibleButton_->setPushed(false);
        adjustersVisibleButton_->setPushed(false);
    } else {
        presetsVisibleButton_->setPushed(toolPanelsVisibilityState_.presetsVisibilityState);
        adjustersVisibleButton_->setPushed(toolPanelsVisibilityState_.adjustersVisibilityState);
    }
    // Until here only the buttons have changed. This writes them to the app state, or resets them
    // in a mode that does not allow the change.
    simulateClickToolPanelsVisibilityStateAndSendGAEvent(true);
}

void VXTopbarViewController::touchBarPresetsVisiblePushed(const ns::Notification& n) {
    if (!presetsVisibleButton_) return;
    // The flag is the state wanted, not a request to flip, so it replaces the pushed state. The
    // usual click handler then applies it, under the same mode rule as a press on the bar.
    presetsVisibleButton_->setPushed(flagOf(n, "flag"));
    presetsVisibleButtonClick();
}

void VXTopbarViewController::touchBarAdjustsVisiblePushed(const ns::Notification& n) {
    if (!adjustersVisibleButton_) return;
    // As for presets: the button takes the wanted state first, because the next call reads it from
    // there.
    adjustersVisibleButton_->setPushed(flagOf(n, "flag"));
    changeAdjustersVisibilityAndSendGAEvent(true);
}

// ---- actions ----

std::shared_ptr<VXZoomSelectionController> VXTopbarViewController::zoomSelectionController() {
    // Made on the first press and kept until validateUI drops it.
    if (!zoomSelectionController_) {
        zoomSelectionController_ = VXZoomSelectionController::selectionControllerWithMainModel(mainModel());
        // The callback captures only the button, not the bar: the bar owns the menu, and a strong
        // capture would keep both alive for good.
        QPointer<VXButton> button = zoomPercentButton_;
        zoomSelectionController_->closeCallback = [button] {
            if (button) button->setPushed(false);
        };
    }
    return zoomSelectionController_;
}

std::shared_ptr<VXOpenSelectionController> VXTopbarViewController::openSelectionController() {
    if (!openSelectionController_) {
        openSelectionController_ = VXOpenSelectionController::selectionControllerWithMainModel(mainModel());
        QPointer<VXButton> button = openButton_;
        // Undoes the pushed look that openDocument gives the button while the menu is open.
        openSelectionController_->closeCallback = [button] {
            if (button) button->setPushed(false);
        };
    }
    return openSelectionController_;
}

std::shared_ptr<VXVelShareModel> VXTopbarViewController::shareModel() {
    // Made without a model on first use and then kept, so the menu set up in viewDidLoad, its
    // validation and the export popup all work on one object.
    if (!shareModel_) shareModel_ = VXVelShareModel::initWithMainModel(nullptr);
    return shareModel_;
}

void VXTopbarViewController::openDocument(QWidget* sender) {
    // The button looks pressed while its menu is open; the close callback releases it. A sender of
    // another class is simply not pushed.
    if (auto* b = dynamic_cast<VXAbstractButton*>(sender)) b->setPushed(true);
    // The menu is kept between presses, so its items are checked again before each showing.
    openSelectionController()->validateItems();
    openSelectionController()->show(sender);
}

void VXTopbarViewController::showBatchProcessing() {
    // Does nothing when the application's delegate is not a document controller.
    if (auto controller = std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate()))
        controller->showBatchProcessing();
}

void VXTopbarViewController::btnZoomPressed(QWidget* sender) {
    if (auto* b = dynamic_cast<VXAbstractButton*>(sender)) b->setPushed(true);
    zoomSelectionController()->show(sender);
}

void VXTopbarViewController::onZoom(QWidget* sender) { runMark(VXUserInterfaceService::markForUserInterfaceElement(sender)); }
void VXTopbarViewController::toggleQuickCompare() { runMark(VXUIIdQuickCompare); }
void VXTopbarViewController::toggleCompare() { runMark(VXUIIdToggleCompare); }

void VXTopbarViewController::menuItemCompareDidPress() {
    // The menu command does not pass through the button, so its look is flipped here.
    if (toggleCompareButton_) toggleCompareButton_->setPushed(!toggleCompareButton_->isPushed());
    toggleCompare();
}

void VXTopbarViewController::btnUndoPressed() { runMark(VXUIIdUndo); }
void VXTopbarViewController::btnRedoPressed() { runMark(VXUIIdRedo); }

void VXTopbarViewController::exportToImage(VXAbstractButton* sender) {
    if (!sender) return;
    sender->setPushed(true);
    // The popup may close after the bar's widgets are gone; the guarded pointer turns the callback
    // into nothing then.
    QPointer<VXAbstractButton> button = sender;
    shareModel()->showSharePopupFromView(sender, [button] {
        if (button) button->setPushed(false);
    });
}

void VXTopbarViewController::histoButtonPressed() {
    if (appState_ && histoButton_) appState_->setHistogramVisible(histoButton_->isPushed());
}

void VXTopbarViewController::layersButtonPressed() {
    if (appState_ && layerButton_) appState_->setLayersVisible(layerButton_->isPushed());
}

void VXTopbarViewController::btnHistoryPressed(VXAbstractButton* sender) {
    auto model = mainModel();
    if (!sender || !model) return;
    // Content and popover are made anew for each press, so the list starts from the current
    // history.
    auto content = VXHistoryPopoverController::create(model);
    auto popover = std::make_shared<VXASuperPopoverController>(content.get(), sender->window());
    // Held as a member because the local pointer ends with this method, while the popover stays on
    // screen.
    popoverController_ = popover;
    KLCommon::setupPopoverController(*popover, *VXSuperMenuSettingsApplicationStyle::popoverWithHistoryStyleSettings());
    popover->setOffsetsFromPositionView({4.0, 4.0, 8.0, 4.0});
    popover->blocksMouseMoveEventsOfOtherWindows = false;
    popover->showsArrowCursor = true;
    sender->setPushed(true);
    // Holds the bar (and the content) until the popover has closed.
    auto self = std::static_pointer_cast<VXTopbarViewController>(shared_from_this());
    QPointer<VXAbstractButton> button = sender;
    // Weak, so that an open popover does not keep its document alive.
    std::weak_ptr<VXMainModelProtocol> weakModel = model;
    // The popover was given only a raw pointer to the content, so this capture is what keeps the
    // content alive after the method returns. The captures also form a ring, from the bar to the
    // popover to its callback and back to the bar; clearing closeCallback on closing breaks it.
    popover->closeCallback = [self, content, button, weakModel] {
        if (button) button->setPushed(false);
        ns::NotificationCenter::defaultCenter().post(kVXTopbarHistoryCloseNotification, vxIdentity(weakModel.lock().get()));
        // Dropped last: this call runs inside the popover.
        auto keep = std::move(self->popoverController_);
        if (keep) keep->closeCallback = nullptr;
    };
    // Sent just before the popover is presented. The close notification also names the model, so
    // an observer can match the two by document.
    ns::NotificationCenter::defaultCenter().post(kVXTopbarHistoryOpenNotification, vxIdentity(model.get()));
    popover->presentPopoverFromRect(QRectF(sender->rect()), sender, nullptr, VXSuperPopoverController::kArrowUp, true);
}

void VXTopbarViewController::onCropClick(VXAbstractButton* sender) {
    if (!appState_ || !sender) return;
    // The press acts as a switch: in crop mode it leaves the mode, passing false to
    // onSubbarApplyOrCancel; in any other mode it starts a transition to the mode in the tag.
    if (appState_->isCurrentMode({VXModeCrop})) {
        appState_->onSubbarApplyOrCancel(false);
    } else {
        appState_->transitStart(sender->property("tag").toULongLong());
        appState_->transitRelease(vxTransitLabel());
    }
    // The press has not flipped the button, so its look is taken from whatever mode the state is
    // heading for now.
    validateCropButton();
}

void VXTopbarViewController::applyPlugin(VXAbstractButton* sender) {
    // The sender may be null: automatic processing in documentDidLoad comes here without a button.
    VXPluginHandBack(VXEditorContext::of(mainModel())).applyPlugin(sender);
}

void VXTopbarViewController::cancelPlugin(VXAbstractButton* sender) {
    VXPluginHandBack(VXEditorContext::of(mainModel())).cancelPlugin(sender);
}

void VXTopbarViewController::layoutPluginContainerWithButton(VXAbstractButton* button) {
    if (!button || !applyCancelContainer_ || !pluginCancelButton_) return;
    // The cast holds because loadView gives each group a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(applyCancelContainer_->layout());
    layout->setSpacing(15);
    // The height the button asks for: before the bar is laid out its geometry is Qt's default
    // 640 x 480, which the fixed-height bar cannot hold.
    const int height = button->sizeHint().height();
    for (auto* b : {static_cast<VXAbstractButton*>(pluginCancelButton_), button}) {
        // Adding a widget takes it out of the layout it was in, so the buttons move over from the
        // bar's row, and a repeated call does not list them twice. Cancel stays in front of the
        // given button.
        layout->addWidget(b);
        b->setFixedHeight(height);
        b->show();
    }
    // Gives Apply the width Cancel asks for, so the pair is equally wide whatever the length of
    // the translated titles.
    if (button == pluginApplyButton_) button->setFixedWidth(pluginCancelButton_->sizeHint().width());
}

void VXTopbarViewController::historyManagerDidChange() {
    // The observer is tied to one manager; it goes first, so that a replaced manager no longer
    // reaches the bar.
    historyLevelObservation_.remove();
    if (auto* doc = document(); doc && doc->currentHistoryManager()) {
        std::weak_ptr<VXTopbarViewController> weak = weakSelf();
        historyLevelObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            VXHistoryCurrentLevelDidChangeNotification, vxIdentity(doc->currentHistoryManager()), [weak](const ns::Notification&) {
                if (auto s = weak.lock()) s->validateHistoryButtons();
            });
    }
    // Run with or without a manager: when there is none, this turns the history button off.
    validateHistoryButtons();
}

void VXTopbarViewController::documentDidLoad(const ns::Notification&) {
    // Heard once per document.
    const void* model = vxIdentity(mainModel().get());
    // A repeated notification for the same model stops here, so an automatic run does not apply
    // its result twice. The stored pointer is only compared and never followed.
    if (!model || model == loadedDocument_) return;
    loadedDocument_ = model;
    if (isPluginMode() && VXSPluginModeManager::sharedManager().shouldProcessAutomatically()) {
        // The host's preset is put in effect first, so that the result carries it.
        std::weak_ptr<VXTopbarViewController> weak = weakSelf();
        // The apply waits for pending preset installs, and the weak capture drops it if the window
        // closes in the meantime.
        VXPresetHelpers::performWhenInstallsFinished([weak] {
            if (auto s = weak.lock()) s->applyPlugin(nullptr);
        });
    }
    // Ties the history observer to the loaded document's manager and sets the undo, redo and
    // history buttons for the first time.
    historyManagerDidChange();
}
