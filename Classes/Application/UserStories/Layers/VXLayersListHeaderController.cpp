/*
 * Runs the bar above the layers list: buttons that add, delete and list layers, and two whose
 * titles show the active layer's opacity and blend mode. Processor notifications lead to two
 * checks, one for the add and delete buttons and one for the titles, which also moves the layer
 * observers to the new active layer. The buttons open menus from a cached menu controller, or a
 * slider popover for the opacity, and release their pushed look when these close. Both checks
 * return early before the view is loaded, so loadView calls them itself.
 */
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderController.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

VXButton* headerButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new VXButton;
    b->setParent(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setMinimumHeight(22);
    return b;
}

// A button that shows a bundle picture, with its tool tip saying what it does.
VXButton* pictureButton(const char* image, const char* tip, const char* name, QWidget* parent) {
    // Starts from an empty caption, so the picture is the button's whole face and the tool tip
    // carries its meaning.
    auto* b = headerButton(QString(), name, parent);
    b->setImage(VXBundleImage::imageNamed(image));
    b->setToolTip(QString::fromStdString(VXSLocalization::localizedStringForKey(tip)));
    b->setMinimumWidth(22);
    return b;
}

}  // namespace

VXLayersListHeaderController::~VXLayersListHeaderController() {
    // A shown popover holds itself; it must not outlive the slider it shows.
    if (const auto popover = std::move(shownOpacityPopover_)) popover->forceClosePopover(nullptr);
}

VXEditorContext VXLayersListHeaderController::editor() const { return VXEditorContext::of(mainModel()); }

void VXLayersListHeaderController::loadView() {
    auto* root = new VXBackgroundView;
    root->setObjectName("VXLayersListHeaderController");
    root->setBackgroundColor(
        KLCommon::uiPropertiesColorForKey(VXLayerListViewControllerBackgroundColorKey).value_or(QColor(38, 39, 42)));
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    addLayerButton_ = pictureButton("layers_add", "Add New Layer", "addLayerButton", root);
    deleteLayerButton_ = pictureButton("layers_delete", "Delete Layer", "deleteLayerButton", root);
    // The box behind the caption and the button: the extension hangs the opacity popover from it.
    opacityButtonUnderlay_ = new QWidget(root);
    opacityButtonUnderlay_->setObjectName("opacityButtonUnderlay");
    auto* underlay = new QHBoxLayout(opacityButtonUnderlay_);
    underlay->setContentsMargins(0, 0, 0, 0);
    underlay->setSpacing(4);
    opacityLabel_ = new QLabel(QString::fromStdString(VXSLocalization::localizedStringForKey("Opacity")), opacityButtonUnderlay_);
    opacityLabel_->setObjectName("opacityLabel");
    // The titles "100%" and "Normal" are replaced by validateActiveLayer at the end of this
    // function, which falls back to the same two when there is no active layer.
    opacityButton_ = headerButton("100%", "opacityButton", opacityButtonUnderlay_);
    blendModeButton_ = headerButton("Normal", "blendModeButton", root);
    listButton_ = pictureButton("layers_list", "Current Layer", "listButton", root);
    layerButton_ = pictureButton("layers_menu", "Layers", "layerButton", root);
    underlay->addWidget(opacityLabel_);
    underlay->addWidget(opacityButton_);
    for (QWidget* w : std::initializer_list<QWidget*>{addLayerButton_, deleteLayerButton_, opacityButtonUnderlay_,
                                                      blendModeButton_, listButton_, layerButton_})
        layout->addWidget(w);
    layout->addStretch();
    setView(root);
    QObject::connect(addLayerButton_, &QAbstractButton::clicked, root,
                     [this] { onAddLayer(QGuiApplication::keyboardModifiers() & Qt::AltModifier); });
    QObject::connect(deleteLayerButton_, &QAbstractButton::clicked, root, [this] { onDeleteLayer(); });
    QObject::connect(opacityButton_, &QAbstractButton::clicked, root, [this] { opacityButtonPressed(); });
    QObject::connect(blendModeButton_, &QAbstractButton::clicked, root, [this] { blendModeAction(); });
    QObject::connect(listButton_, &QAbstractButton::clicked, root, [this] { listButtonPressed(); });
    QObject::connect(layerButton_, &QAbstractButton::clicked, root, [this] { layerButtonPressed(); });
    // Checks made before the view existed returned without doing anything, so the buttons get
    // their first real state here.
    validateAddDeleteButtons();
    validateActiveLayer();
}

void VXLayersListHeaderController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    // The cached menus belong to the former editor; menuController() fetches the new ones on
    // demand.
    menuController_.reset();
    observeProcessor();
    validateAddDeleteButtons();
    validateActiveLayer();
}

void VXLayersListHeaderController::observeProcessor() {
    // Cleared before the editor is tested, so a header that loses its editor also stops listening.
    observations_.clear();
    const auto editor = this->editor();
    if (!editor) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    // The application hands the panel its document before the merge has made the processor.
    observations_.push_back(center.addObserver(VXDocumentNotification::didChangeImageProcessor(), editor.identity(),
                                               [this](const ns::Notification&) {
                                                   validateActiveLayer();
                                                   validateAddDeleteButtons();
                                               }));
    // A change of the list can affect whether layers may be added or deleted; the titles depend on
    // the active layer and have the observer below.
    observations_.push_back(center.addObserver(kVXImageProcessorLayersListDidChange, nullptr,
                                               [this](const ns::Notification&) { validateAddDeleteButtons(); }));
    // Registered without a sender, so posts from other processors arrive too; the checks read this
    // editor's own processor and then set the same state again.
    observations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange, nullptr, [this](const ns::Notification&) {
        validateActiveLayer();
        validateAddDeleteButtons();
    }));
}

std::shared_ptr<VXLayerMenuController> VXLayersListHeaderController::menuController() {
    if (!menuController_)
        if (const auto editor = this->editor()) menuController_ = editor.layerMenus();
    // Passed on at each call and not just when the controller is fetched, because the delegate may
    // be set later than that.
    if (menuController_ && delegate_) menuController_->setLayerListInstance(delegate_->listInstance());
    return menuController_;
}

void VXLayersListHeaderController::setAddNewLayerButtonEnabled(bool enabled) {
    // The button does not exist until the view is loaded, and a call before that has no effect.
    if (addLayerButton_) addLayerButton_->setEnabled(enabled);
}

std::string VXLayersListHeaderController::opacityTitle(double amount) {
    // Rounded, not cut off: 0.29 times 100 is slightly below 29 in floating point, and a plain
    // cast to int would show 28%.
    return std::to_string(int(std::lround(amount * 100.0))) + "%";
}

void VXLayersListHeaderController::validateAddDeleteButtons() {
    if (!isViewLoaded()) return;
    auto* engine = editor().imageProcessor().get();
    const auto layers = engine ? engine->layers() : std::vector<std::shared_ptr<VXIPLayer>>{};
    const auto active = engine ? engine->activeLayer() : nullptr;
    // Deleting needs an active layer that is not the front of the list, which is the bottom layer.
    // With a single layer the button is therefore disabled.
    deleteLayerButton_->setEnabled(engine && active && !layers.empty() && layers.front() != active);
    addLayerButton_->setEnabled(engine && engine->canAddNewLayers());
}

void VXLayersListHeaderController::validateActiveLayer() {
    if (!isViewLoaded()) return;
    // The observers follow the active layer: those on the former one go first, so its changes no
    // longer reach the titles.
    layerObservations_.clear();
    auto* engine = editor().imageProcessor().get();
    const auto active = engine ? engine->activeLayer() : nullptr;
    const auto layers = engine ? engine->layers() : std::vector<std::shared_ptr<VXIPLayer>>{};
    if (active) {
        auto& center = ns::NotificationCenter::defaultCenter();
        // Held weakly, so that the observers stored here do not keep a deleted layer alive.
        std::weak_ptr<VXIPLayer> weak = active;
        auto refresh = [this, weak](const ns::Notification&) {
            if (const auto l = weak.lock()) {
                opacityButton_->setText(QString::fromStdString(opacityTitle(l->amount())));
                // A layer without a blend mode is shown as "Normal", here and below.
                blendModeButton_->setText(QString::fromStdString(l->blendMode() ? l->blendMode()->name() : "Normal"));
            }
        };
        layerObservations_.push_back(center.addObserver(kVXImageLayerAmountDidChange, active.get(), refresh));
        layerObservations_.push_back(center.addObserver(kVXImageLayerBlendModeDidChange, active.get(), refresh));
    }
    // No active layer counts as the initial one and disables the opacity. The processor pointer is
    // used only when there is an active layer, which cannot be had without a processor.
    const bool initial = !active || active == engine->initialLayer();
    opacityButton_->setEnabled(!initial);
    opacityButton_->setText(QString::fromStdString(opacityTitle(active ? active->amount() : 1.0)));
    QPalette p = opacityLabel_->palette();
    // The label is not disabled along with its button, so its dimmed colour is set by hand.
    p.setColor(QPalette::WindowText, QColor(initial ? "#606060" : "#9E9FA0"));
    opacityLabel_->setPalette(p);
    blendModeButton_->setText(
        QString::fromStdString(active && active->blendMode() ? active->blendMode()->name() : std::string("Normal")));
    // A different test from that for opacity: the blend mode is off for the front layer of the
    // list, the opacity for the processor's initial layer.
    blendModeButton_->setEnabled(active && !layers.empty() && layers.front() != active);
}

// ---- actions ----

void VXLayersListHeaderController::showMenu(const std::shared_ptr<VXSuperMenu>& menu, VXButton* from) {
    if (!menu || !from) return;
    // The header holds on to the menu while it is up; the next menu replaces it.
    shownMenu_ = menu;
    // Becomes null when the button is deleted, so a menu closing after the header's view has gone
    // does not touch it.
    QPointer<VXButton> button = from;
    // A callback the menu already had is kept and runs first, so the wrapping does not lose what
    // its maker asked for. It has to be in place before the menu pops up, as the menu may close at
    // any time after.
    auto previous = menu->closeCallback;
    menu->closeCallback = [previous, button] {
        if (previous) previous();
        if (button) button->setPushed(false);
    };
    menu->popUpFromView(from);
}

void VXLayersListHeaderController::onAddLayer(bool withOption) {
    const auto menus = menuController();
    if (!menus) return;
    if (withOption) {
        menus->addAdjustmentLayerActionShowEffectListController(false);
        // This path opens the list of effects directly and does not go through showMenu, so no
        // close callback would release the button.
        addLayerButton_->setPushed(false);
        return;
    }
    auto menu = menus->addLayerContextMenu();
    if (!menu) return;
    // The settings are changed before the menu is shown, so that they count for this appearance.
    menu->settings()->setArrowDirection(8);
    menu->settings()->senderPosition = 1;
    showMenu(menu, addLayerButton_);
}

void VXLayersListHeaderController::onDeleteLayer() {
    if (delegate_) delegate_->removeSelectedLayers();
}

void VXLayersListHeaderController::opacityButtonPressed() {
    auto* engine = editor().imageProcessor().get();
    const auto active = engine ? engine->activeLayer() : nullptr;
    // Tested before the shown popover is dropped, so a press without an active layer leaves the
    // fields as they were.
    if (!active) return;
    // The last popover goes before the slider it shows.
    shownOpacityPopover_.reset();
    opacityPopover_ = std::make_unique<VXSingleSliderPopoverController>();
    // The slider shows and takes a percentage, as the brush's opacity popover does; the layer's
    // amount is a fraction, so a reset to 100 puts it back to fully opaque.
    opacityPopover_->minValue = 0.0;
    opacityPopover_->maxValue = 100.0;
    opacityPopover_->defaultValue = 100.0;
    // An amount of 0.35 starts the slider at 35; moving it to 50 stores 0.5 in the layer and
    // titles the button "50%".
    opacityPopover_->initialValue = active->amount() * 100.0;
    // The block lives in the slider's controller and may be called after the layer or the button
    // has gone, so it holds both weakly.
    std::weak_ptr<VXIPLayer> weakLayer = active;
    QPointer<VXButton> button = opacityButton_;
    opacityPopover_->valueDidChangeBlock = [weakLayer, button](double percent) {
        const double amount = percent / 100.0;
        if (const auto l = weakLayer.lock()) l->setAmount(amount);
        if (button) button->setText(QString::fromStdString(opacityTitle(amount)));
    };
    // The popover gets a raw pointer to the slider's controller, which stays owned by this header;
    // this is why the destructor closes the popover first.
    auto popover = std::make_shared<VXASuperPopoverController>(opacityPopover_.get(), view()->window());
    KLCommon::setupPopoverController(*popover, *VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    popover->setPopoverOffset(QPointF(-7, 0));
    popover->setContentEdgeInsets({6, 11, 8, 11});
    popover->dataSource = opacityPopover_.get();
    popover->closeCallback = [button] {
        if (button) button->setPushed(false);
    };
    // Remembered so that the next press and the destructor can let go of it before the slider
    // goes.
    shownOpacityPopover_ = popover;
#if VX_PHOTO_EXTENSION
    // The extension measures from the box around caption and button, the application from the
    // button alone; the rectangle is in the anchor's own coordinates.
    QWidget* anchor = opacityButtonUnderlay_;
#else
    QWidget* anchor = opacityButton_;
#endif
    popover->presentPopoverFromRect(QRectF(anchor->rect()), anchor, nullptr, 8, false);
}

void VXLayersListHeaderController::blendModeAction() {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    const auto menus = menuController();
    const auto active = engine ? engine->activeLayer() : nullptr;
    // The processor need not be tested by itself, since an active layer proves that there is one.
    if (!menus || !active) return;
    auto menu = menus->blendModeMenuForLayer(active, editor.historyManager(), true);
    if (!menu) return;
    // The header follows the hovered mode in its title as well.
    QPointer<VXButton> button = blendModeButton_;
    for (const auto& item : menu->items()) {
        // A copy of the item's own action, taken before it is replaced; the new action calls the
        // copy first and then sets the title. Fetching it inside the lambda would find the new
        // action and call itself without end.
        auto highlight = item->highlightAction();
        // Items without such an action, for instance separators, stay as they are, so that none
        // gains a hover reaction.
        if (!highlight) continue;
        item->setHighlightAction([highlight, button](VXSuperMenuItem& hovered) {
            highlight(hovered);
            if (button) button->setText(hovered.title());
        });
    }
    showMenu(menu, blendModeButton_);
}

void VXLayersListHeaderController::listButtonPressed() {
    auto* engine = editor().imageProcessor().get();
    const auto menus = menuController();
    // Tested before engine is used below to get the active layer, the one the menu is made for.
    if (!menus || !engine) return;
    auto menu = menus->contextMenuForLayer(engine->activeLayer());
    if (!menu) return;
    menu->settings()->setArrowDirection(8);
    menu->settings()->setPopoverOffset(QPointF(-5, 0));
    showMenu(menu, listButton_);
}

void VXLayersListHeaderController::layerButtonPressed() {
    auto* engine = editor().imageProcessor().get();
    const auto menus = menuController();
    if (!menus || !engine) return;
    auto menu = menus->layersMenu();
    if (!menu) return;
    menu->settings()->setArrowDirection(8);
    menu->settings()->senderPosition = 2;
    // The items carry the layer that was active when the button was pressed, so their actions can
    // take it from the item. This replaces whatever they held, and must be done before the menu is
    // shown.
    for (const auto& item : menu->items()) item->setRepresentedObject(engine->activeLayer());
    showMenu(menu, layerButton_);
}

VX_REGISTER_CLASS(VXLayersListHeaderController)
