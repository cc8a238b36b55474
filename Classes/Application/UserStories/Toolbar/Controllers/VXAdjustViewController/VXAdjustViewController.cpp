/*
 * Shows one layer's adjustments as a flat outline of row controllers, one per effect or a single
 * dedicated one for certain layers, with reset, delete and blend mode buttons below. A general
 * view model change ends up in handleChangesOnMain, which passes on the layer and updates the
 * buttons; a different layer leads to configOutlineView, which rebuilds rows_, reloads the outline
 * and lays out the body. The outline's callbacks read that same rows_, so it must be filled before
 * each reload. Button presses go the other way, to the view model or straight to the layer.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXVelOutlineView.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaService.h"

namespace {

constexpr const char* kGenericEffectView = "VXEffectViewController";
constexpr uint64_t kTextureOverlayType = 2;

// Looked up on the first call and kept for the rest of the process. Callers test it for emptiness
// before comparing, so that an effect without an identifier is not taken for the texture effect
// when the lookup gave nothing.
const std::string& textureEffectId() {
    static const std::string id = VXVexaService::effectIdForEffectType(kTextureOverlayType);
    return id;
}

bool isAny(const std::string& id, std::initializer_list<const char*> ids) {
    for (const char* candidate : ids)
        if (id == candidate) return true;
    return false;
}

}  // namespace

VXAdjustViewController::VXAdjustViewController(const std::string& nibName) : VXViewController(nibName) {}

VXAdjustViewController::~VXAdjustViewController() {
    *alive_ = false;
    if (viewModel_) viewModel_->removeObserver(static_cast<VXAdjustViewModelObserving*>(this));
    // The outline calls back through these two pointers while it reloads, so they are cleared
    // before the rows it would ask for are destroyed.
    if (outlineView_) {
        outlineView_->dataSource = nullptr;
        outlineView_->delegate = nullptr;
    }
}

// Moves the observer registration from the old view model to the new one, then refreshes if the
// view is loaded; otherwise viewDidLoad does the first refresh. Registration needs a shared_ptr to
// this controller, so a call made before one owns it, such as from a constructor, stores the view
// model without observing it.
void VXAdjustViewController::setViewModel(const std::shared_ptr<VXAdjustViewModel>& viewModel) {
    if (viewModel == viewModel_) return;
    if (viewModel_) viewModel_->removeObserver(static_cast<VXAdjustViewModelObserving*>(this));
    viewModel_ = viewModel;
    if (viewModel_)
        if (auto self = std::dynamic_pointer_cast<VXAdjustViewModelObserving>(weak_from_this().lock()))
            viewModel_->addObserver(self);
    if (viewModel_ && isViewLoaded()) handleChangesOnMain();
}

// Rebuilds the rows only when the layer really differs. The reference is weak, so a layer that has
// died looks like no layer: passing null then still rebuilds if rows are left over from it, and
// returns early only when there are none.
void VXAdjustViewController::setLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (layer == layer_.lock() && !layer_.expired()) return;
    if (!layer && layer_.expired() && rows_.empty()) return;
    layer_ = layer;
    configOutlineView();
}

// Collects effects depth first: the layer's own, then those of each sublayer in order. A layer
// with effects A and B and one sublayer with C gives A, B, C, and the position in this list is the
// row index used by controllerForItem.
VXAdjustViewController::Effects VXAdjustViewController::childsForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    Effects effects;
    if (!layer) return effects;
    if (const auto& own = layer->effects()) effects = *own;
    for (const auto& child : layer->subLayers()) {
        auto more = childsForLayer(child);
        effects.insert(effects.end(), more.begin(), more.end());
    }
    return effects;
}

// Chooses the panel class by effect identifier. An empty result means there is no effect and makes
// makeController give up, while an unlisted identifier gets the generic view.
std::string VXAdjustViewController::controllerClassForEffect(const std::shared_ptr<VXIPEffect>& effect) {
    if (!effect) return {};
    const std::string id = effect->identifier();
    if (id == "VEXACurveEffect") return "VXCurveEffectViewController";
    if (id == "VEXASplitToningEffect") return "VXSplitToningEffectViewController";
    if (id == "VEXABiColorEffect") return "VXBiColorToningViewController";
    if (!textureEffectId().empty() && id == textureEffectId()) return "VXTextureEffectViewController";
    if (id == "VEXABWChannelsEffect") return "VXBWHeaderViewController";
    if (isAny(id, {"VEXAWhiteBalanceEffect", "VEXARawWhiteBalanceEffect"})) return "VXColorTemperatureEffectViewController";
    if (isAny(id, {"VEXAAdjustableGraduatedEffect", "VEXAToolGraduatedNaturalDensityEffect"}))
        return "VXAdjustableGradientEffectViewController";
    if (id == "VEXAVignetteEffect") return "VXVignetteEffectViewController";
    if (id == "VEXALUTMappingEffect") return "VXLUTMappingEffectViewController";
    if (id == "VEXASunLightRaysEffect") return "VXSunLightRaysEffectViewController";
    if (id == "VEXASkinSoftenerEffect") return "VXSkinSoftenerEffectViewController";
    if (id == "VEXAPhotoFilterEffect") return "VXPhotoFilterViewController";
    return kGenericEffectView;
}

bool VXAdjustViewController::currentLayerNeedsSpecialController() const {
    auto l = layer();
    return l && isAny(l->identifier(), {"DevelopAdjustmentLayer", "DodgeBurnAdjustmentLayer"});
}

// Returns null for a layer without a dedicated controller, and also when the registry's instance
// is not a view controller. The identifiers here must match those in
// currentLayerNeedsSpecialController, which decides whether this is called at all.
std::shared_ptr<ns::ViewController> VXAdjustViewController::currentSpecialViewController() const {
    auto l = layer();
    if (!l) return nullptr;
    const char* name = l->identifier() == "DodgeBurnAdjustmentLayer" ? "VXDodgeBurnViewController"
                       : l->identifier() == "DevelopAdjustmentLayer" ? "VXRawDevelopViewController"
                                                                     : nullptr;
    return name ? std::dynamic_pointer_cast<ns::ViewController>(VXClassRegistry::makeInstance(name)) : nullptr;
}

// Connects a new row controller to its effect. The black and white mixer takes the effect directly
// and reports back to this controller with its row index; effect panels get a fresh view model
// instead. A controller of neither type is left as it is.
void VXAdjustViewController::giveEffect(ns::ViewController& controller, const std::shared_ptr<VXIPEffect>& effect, std::size_t index) {
    if (auto* mixer = dynamic_cast<VXBWHeaderViewController*>(&controller)) {
        mixer->setEffect(effect);
        mixer->setDelegate(this);
        mixer->setItemIndex(int64_t(index));
        return;
    }
    auto* panel = dynamic_cast<VXEffectViewController*>(&controller);
    if (!panel) return;
    auto model = std::make_shared<VXEffectViewModel>(viewModel_ && viewModel_->model() ? viewModel_->model()->mainModel() : nullptr);
    // Layer and effect are set before the panel receives the model, so the panel never sees it
    // half filled.
    model->setLayer(layer());
    model->setEffect(effect);
    panel->setViewModel(model);
}

std::shared_ptr<ns::ViewController> VXAdjustViewController::makeController(const std::shared_ptr<VXIPEffect>& effect,
                                                                           std::size_t index) {
    std::shared_ptr<ns::ViewController> controller;
    // The layer is tested before the effect, because a special layer gets its one controller even
    // when it has no effects and effect is null.
    if (currentLayerNeedsSpecialController()) {
        controller = currentSpecialViewController();
    } else {
        const std::string name = controllerClassForEffect(effect);
        if (name.empty()) return nullptr;
        // A panel of its own where one is built; until then the effect's sliders in the generic view.
        if (name != kGenericEffectView && VXClassRegistry::hasClass(name))
            controller = std::dynamic_pointer_cast<ns::ViewController>(VXClassRegistry::makeInstance(name));
        if (!controller) controller = std::make_shared<VXEffectViewController>();
    }
    if (!controller) return nullptr;
    ++made_;
    giveEffect(*controller, effect, index);
    return controller;
}

// Only the root has rows, so a non-null item yields null. An index past the last effect passes a
// null effect on, which happens for a special layer with an empty effect list.
std::shared_ptr<ns::ViewController> VXAdjustViewController::controllerForItem(VXSOutlineItem item, std::size_t index) {
    if (item) return nullptr;
    const Effects effects = childsForLayer(layer());
    return makeController(index < effects.size() ? effects[index] : nullptr, index);
}

QSizeF VXAdjustViewController::preferredContentSizeForItem(VXSOutlineItem item) const {
    if (item) return {0, 0};
    double h = 0;
    for (const auto& c : rows_)
        if (c) h += c->preferredContentSize().height();
    return {0, h};
}

// The full height of the panel: with a top margin of 16 and rows of 100 and 60 the result is 176
// plus bottomSpace(). layoutBody fixes the root widget to this height.
QSizeF VXAdjustViewController::preferredContentSize() const {
    return {0, topMargin_ + preferredContentSizeForItem(nullptr).height() + bottomSpace()};
}

void VXAdjustViewController::reloadOutlineViewChildAtIndex(std::size_t) {
    if (!outlineView_) return;
    outlineView_->reloadData();
    outlineHeight_ = preferredContentSizeForItem(nullptr).height();
    layoutBody();
}

void VXAdjustViewController::updateBorderHidden(bool hidden) {
    // Called for its side effect: it brings the view into being, without which selectedBorderView_
    // would still be null on the next line.
    view();
    selectedBorderView_->setHidden(hidden);
}

// Creation order is stacking order for sibling widgets, so the selection frame lies over the
// outline and buttons, and disabledView_ over everything. The frame ignores the mouse, which lets
// presses reach the controls beneath it.
void VXAdjustViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QString::fromStdString(nibName()));
    backgroundView_ = new VXBackgroundView(root);
    backgroundView_->setObjectName("backgroundView");
    outlineView_ = new VXVelOutlineView(root);
    outlineView_->setObjectName("outlineView");
    blendModeButton_ = new VXAbstractButton(root);
    blendModeButton_->setObjectName("blendModeButton");
    resetButton_ = new VXAbstractButton(root);
    resetButton_->setObjectName("resetButton");
    resetButton_->setText(QStringLiteral("Reset"));
    deleteButton_ = new VXAbstractButton(root);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setText(QStringLiteral("Delete"));
    selectedBorderView_ = new VXBackgroundView(root);
    selectedBorderView_->setObjectName("selectedBorderView");
    selectedBorderView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectedBorderView_->setDrawsSelectionFrame(true);
    selectedBorderView_->hide();
    disabledView_ = new VXSView(root);
    disabledView_->setObjectName("disabledView");
    disabledView_->setBackgroundColor(QColor(0, 0, 0, 90));
    disabledView_->hide();
    auto* events = new VXEventForwarder(root, weak_from_this(), [this](QObject* w, QEvent* e) { return handleEvent(w, e); });
    // disabledView_ covers the whole panel when shown, so its presses have to be watched as well;
    // handleEvent uses them to enable the layer again.
    events->watch(disabledView_);
    setView(root);
}

void VXAdjustViewController::viewDidLoad() {
    if (auto c = KLCommon::uiPropertiesColorForKey(VXAdjustViewControllerBackgroundColorKey)) backgroundView_->setBackgroundColor(*c);
    // Source and delegate come before configOutlineView, because its reloadData asks them for the
    // rows. Rows made by an earlier setLayer, before the view existed, are built anew here.
    outlineView_->dataSource = this;
    outlineView_->delegate = this;
    if (resetButton_) QObject::connect(resetButton_, &QAbstractButton::clicked, [this] { resetAction(); });
    if (deleteButton_) QObject::connect(deleteButton_, &QAbstractButton::clicked, [this] { deleteAction(); });
    if (blendModeButton_) QObject::connect(blendModeButton_, &QAbstractButton::clicked, [this] { blendModeAction(); });
    configOutlineView();
    if (viewModel_) handleChangesOnMain();
}

// Places everything from the top margin and the stored outline height. With a margin of 16, an
// outline of 160 and a width of 300, the buttons sit at y 180, with reset at x 180 and delete at x
// 236, ending 10 short of the right edge.
void VXAdjustViewController::layoutBody() {
    if (!isViewLoaded()) return;
    QWidget* root = view();
    const int w = root->width();
    const int h = int(preferredContentSize().height());
    // Changing the height sends a resize event, which calls layoutBody again through handleEvent.
    // The comparison ends that recursion once the height fits.
    if (root->height() != h) root->setFixedHeight(h);
    backgroundView_->setGeometry(0, 0, w, h);
    outlineView_->setGeometry(0, int(topMargin_), w, int(outlineHeight_));
    const int buttonsY = int(topMargin_ + outlineHeight_) + 4;
    if (blendModeButton_) blendModeButton_->setGeometry(10, buttonsY, 90, 20);
    if (resetButton_) resetButton_->setGeometry(w - 120, buttonsY, 50, 20);
    if (deleteButton_) deleteButton_->setGeometry(w - 64, buttonsY, 54, 20);
    selectedBorderView_->setGeometry(0, 0, w, h);
    disabledView_->setGeometry(0, 0, w, h);
    disabledView_->raise();
}

bool VXAdjustViewController::handleEvent(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::Resize) layoutBody();
    if (event->type() == QEvent::MouseButtonPress && (watched == view() || watched == disabledView_)) {
        auto* e = static_cast<QMouseEvent*>(event);
        // A context press opens the menu but is swallowed only for the right button; one made with
        // another button goes on to the widget. Either way it returns here, so a context press on
        // the disabled overlay does not enable the layer.
        if (contextPress(e->button(), e->modifiers())) return e->button() == Qt::RightButton;
        if (watched == disabledView_) {
            clickOn();
            return true;
        }
    }
    return false;
}

bool VXAdjustViewController::contextPress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    const bool context = isContextClick(button, modifiers);
    if (context && viewModel_) viewModel_->showMenuAction();
    return context;
}

// Rebuilds margin, rows and layout for the current layer. It also runs before the view is loaded,
// in which case only the margin and rows_ are updated.
void VXAdjustViewController::configOutlineView() {
    auto l = layer();
    const Effects effects = childsForLayer(l);
    // The first effect with a margin of its own decides and stops the search; others set 16 and
    // let it go on. A plain effect followed by a bi-color one therefore ends at 0. With no effects
    // the margin keeps its previous value.
    for (const auto& e : effects) {
        const std::string id = e ? e->identifier() : std::string();
        if ((!textureEffectId().empty() && id == textureEffectId()) ||
            isAny(id, {"VEXABiColorEffect", "VEXABWChannelsEffect", "VEXASplitToningEffect", "VEXAAdjustableGraduatedEffect",
                       "VEXAToolGraduatedNaturalDensityEffect"})) {
            topMargin_ = 0;
            break;
        }
        if (id == "VEXADevelopCommonEffectID") {
            topMargin_ = 15;
            break;
        }
        topMargin_ = 16;
    }
    // A special layer has exactly one row however many effects it holds; a missing layer has none.
    const std::size_t count = !l ? 0 : currentLayerNeedsSpecialController() ? 1 : effects.size();
    std::vector<std::shared_ptr<ns::ViewController>> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) rows.push_back(controllerForItem(nullptr, i));
    // The outline is given raw pointers to these controllers as its items. Replacing the vector
    // destroys the old ones, so the reload has to follow before the outline uses an item again.
    rows_ = std::move(rows);
    if (!outlineView_) return;
    outlineView_->reloadData();
    outlineView_->expandItem(nullptr, true);
    outlineHeight_ = preferredContentSizeForItem(nullptr).height();
    layoutBody();
}

void VXAdjustViewController::resetAction() {
    if (viewModel_) viewModel_->resetFilterAction();
}
void VXAdjustViewController::deleteAction() {
    if (viewModel_) viewModel_->removeFilterAction();
}
void VXAdjustViewController::blendModeAction() {
    auto l = layer();
    if (!l || !blendModeButton_) return;
    // The menu action can check this weak reference because alive_ is destroyed with the
    // controller. The highlight and close actions below need no such check, since they capture
    // only weak pointers to the layer and button.
    std::weak_ptr<bool> alive = alive_;
    blendMenu_ = VXLayerMenuController::blendModeMenuForLayer(
        l, [this, alive](VXSuperMenuItem& item) {
            if (alive.lock()) menuItemBlendPressed(item);
        },
        true);
    QPointer<VXAbstractButton> button = blendModeButton_;
    // Pointing at a mode shows it on the picture and in the button; the menu's temporary history
    // keeps a choice as one step and drops the preview when it closes without one.
    std::weak_ptr<VXIPLayer> weakLayer = l;
    for (const auto& item : blendMenu_->items())
        item->setHighlightAction([weakLayer, button](VXSuperMenuItem& hovered) {
            const auto mode = VXLayerMenuController::blendModeOfItem(hovered);
            const auto hoveredLayer = weakLayer.lock();
            if (!mode || !hoveredLayer) return;
            hoveredLayer->setBlendMode(mode);
            if (button) button->setText(hovered.title());
        });
    const auto model = viewModel_ ? viewModel_->model() : nullptr;
    const auto doc = VXEditorContext::of(model ? model->mainModel() : nullptr);
    VXLayerMenuController::prepareMenu(blendMenu_, l, doc.historyManager());
    if (doc) {
        // A preview cancelled by the close leaves the button with the layer's own mode.
        auto close = blendMenu_->closeCallback;
        blendMenu_->closeCallback = [close, weakLayer, button] {
            if (close) close();
            const auto closedLayer = weakLayer.lock();
            if (button && closedLayer && closedLayer->blendMode())
                button->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(closedLayer->blendMode()->name())));
        };
    }
    blendModeButton_->setPushed(true);
    blendMenu_->popUpFromView(blendModeButton_, [button] {
        if (button) button->setPushed(false);
    });
}

// Commits a choice: checks the picked item, unchecks the others, and updates button and layer.
// Only this path reports the selection to tracking; hovering changes the mode without reporting
// it.
void VXAdjustViewController::menuItemBlendPressed(VXSuperMenuItem& item) {
    auto mode = VXLayerMenuController::blendModeOfItem(item);
    auto l = layer();
    if (!mode || !l) return;
    if (auto menu = item.menu())
        for (const auto& other : menu->items()) other->setState(other.get() == &item ? 1 : 0);
    if (blendModeButton_) blendModeButton_->setText(item.title());
    l->setBlendMode(mode);
    VXTrackUserAction::fire(VXEditImageScreenAction::layerBlendSelection(mode->name()));
}

void VXAdjustViewController::clickOn() {
    auto l = layer();
    if (l && !l->isEnabled()) l->setEnabled(true);
}

double VXAdjustViewController::alphaOf(const QWidget* view) {
    auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

// Full opacity removes the effect instead of setting it to 1, so an opaque widget is painted
// without the extra pass, and alphaOf reads a missing effect as 1.0. Qt deletes a widget's
// previous effect when another is set.
void VXAdjustViewController::setAlpha(QWidget* view, double alpha) {
    if (!view) return;
    if (alpha >= 1.0) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(alpha);
    view->setGraphicsEffect(effect);
}

// Runs at once on the main thread and is queued from others, since widgets may be touched only
// there. A queued run can come after the controller is destroyed or before its view is loaded, and
// both are checked when it runs.
void VXAdjustViewController::viewModelDidChange(VXAbstractViewModel&) {
    std::weak_ptr<bool> alive = alive_;
    auto run = [this, alive] {
        if (alive.lock() && isViewLoaded()) handleChangesOnMain();
    };
    if (ns::isMainThread())
        run();
    else
        ns::MainQueue::async(run);
}

void VXAdjustViewController::handleChangesOnMain() {
    if (!viewModel_) return;
    if (auto doc = viewModel_->model() ? viewModel_->model()->mainModel() : nullptr) {
        if (auto validator = VXEditorContext::of(doc).validator();
            validator && deleteButton_ && validator->hiddenMark(VXUIIdAllFiltersRemove)) {
            // When the validator hides this control, the button is removed for good, not just
            // hidden. It leaves the panel immediately, but deletion waits for the event loop in
            // case one of its own events is still being handled. The cleared pointer is why other
            // uses test it for null.
            deleteButton_->setParent(nullptr);
            deleteButton_->deleteLater();
            deleteButton_ = nullptr;
        }
    }
    setLayer(viewModel_->model() ? viewModel_->model()->layer() : nullptr);
    const bool enabled = viewModel_->enabled();
    if (resetButton_) resetButton_->setHidden(viewModel_->resetButtonHidden());
    if (deleteButton_) deleteButton_->setHidden(viewModel_->removeButtonHidden());
    if (blendModeButton_) {
        blendModeButton_->setHidden(!viewModel_->showBlendMode());
        blendModeButton_->setText(QString::fromStdString(viewModel_->blendName().value_or(std::string())));
        setAlpha(blendModeButton_, enabled ? 1.0 : kDisabledAlpha);
    }
    // The overlay is hidden exactly when the panel is enabled, so inequality means the state has
    // changed. Going from enabled to disabled compares false with true and enters; a repeated
    // refresh in the same state skips the opacity and slider work.
    if (enabled != disabledView_->isHidden()) {
        disabledView_->setHidden(enabled);
        for (QWidget* w : {static_cast<QWidget*>(selectedBorderView_.data()), static_cast<QWidget*>(outlineView_.data()),
                           static_cast<QWidget*>(backgroundView_.data())})
            setAlpha(w, enabled ? 1.0 : kDisabledAlpha);
        // The slider classes carry no meta-object of their own, so they are told apart by type.
        for (QWidget* w : view()->findChildren<QWidget*>())
            if (auto* slider = dynamic_cast<VXVelmoraSliderView*>(w)) slider->setDisabled(!enabled);
    }
}

// Refreshes just the reset button, and always through the main queue, even when called on the main
// thread. The visibility is read when the block runs, so it reflects the view model at that time.
void VXAdjustViewController::adjustViewModelHasChanges(VXAdjustViewModel&) {
    std::weak_ptr<bool> alive = alive_;
    ns::MainQueue::async([this, alive] {
        if (alive.lock() && resetButton_ && viewModel_) resetButton_->setHidden(viewModel_->resetButtonHidden());
    });
}

void VXAdjustViewController::adjustViewModelNeedsReload(VXAdjustViewModel&) {
    // The rows are rebuilt after kReloadDelay, not inside the notification.
    pendingReload_.schedule([this] { configOutlineView(); }, kReloadDelay);
}

std::size_t VXAdjustViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) {
    return item ? 0 : rows_.size();
}

VXSOutlineItem VXAdjustViewController::outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) {
    return !item && index < rows_.size() ? rows_[index].get() : nullptr;
}

// Items are the raw controller pointers given out by outlineViewChildOfItem, so a row is found by
// address. An item no longer in rows_ gives no view here and a height of 0 below.
QWidget* VXAdjustViewController::outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& c : rows_)
        if (c && c.get() == item) return c->view();
    return nullptr;
}

double VXAdjustViewController::outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& c : rows_)
        if (c && c.get() == item) return c->preferredContentSize().height();
    return 0;
}

VX_REGISTER_CLASS(VXAdjustViewController)
