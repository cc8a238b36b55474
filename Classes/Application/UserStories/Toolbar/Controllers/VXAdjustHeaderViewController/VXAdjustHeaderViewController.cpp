/*
 * Builds a bar of buttons and a popup menu that act on the active layer, and keeps their look in
 * step with layers and modes. The document and layer are looked up again for each use, not cached.
 * onLayersHaveBeenChanged decides what is enabled, validateButtons what is hidden or pushed; both
 * do nothing before the view is loaded and both end in layoutBar. Menu clicks travel from the
 * item's identifier through actionOf to perform, while the buttons call perform or a handler of
 * their own.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustHeaderViewController/VXAdjustHeaderViewController.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXNotificationObserver.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

using Action = VXAdjustHeaderViewController::Action;

// Maps an item's identifier to its action by comparing it with each name in the table. The strings
// have to match those given to add in menuItems: an item whose identifier is not listed here
// yields nullopt, and its click then does nothing.
std::optional<Action> actionOf(const VXSuperMenuItem& item) {
    const std::string& id = item.vxIdentifier();
    static const std::pair<const char*, Action> names[] = {
        {"resetFilters:", Action::ResetFilters},   {"deleteAllFilters:", Action::DeleteAllFilters},
        {"onSingleViewMode:", Action::SingleViewMode}, {"onCollapseAll:", Action::CollapseAll},
        {"onExpandAll:", Action::ExpandAll},       {"createNewPreset:", Action::CreateNewPreset},
        {"rasterizeLayer:", Action::RasterizeLayer}};
    for (const auto& [name, action] : names)
        if (id == name) return action;
    return std::nullopt;
}

// The title is used as a localisation key, which includes symbols such as the plus sign. The name
// becomes the Qt object name and is not translated.
VXAbstractButton* makeButton(QWidget* parent, const char* name, const char* title) {
    auto* b = new VXAbstractButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(title)));
    return b;
}

}  // namespace

VXAdjustHeaderViewController::VXAdjustHeaderViewController(const std::string& nibName) : VXViewController(nibName) {}

VXAdjustHeaderViewController::~VXAdjustHeaderViewController() = default;

VXEditorContext VXAdjustHeaderViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXIPLayer> VXAdjustHeaderViewController::activeLayer() const {
    // Null when there is no document, no image processor or no active layer, so callers have to
    // test the result.
    const auto doc = editor();
    return doc && doc.imageProcessor() ? doc.imageProcessor()->activeLayer() : nullptr;
}

bool VXAdjustHeaderViewController::activeLayerHasLensAndTransform() const {
    // A dynamic_cast of a null pointer gives null, so having no active layer counts as having no
    // lens settings.
    return dynamic_cast<VXLayerWithLensProtocol*>(activeLayer().get()) != nullptr;
}

void VXAdjustHeaderViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The base call comes first because both refreshes below read mainModel().
    VXViewController::setMainModel(model);
    validateButtons();
    onLayersHaveBeenChanged();
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXAdjustHeaderViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXAdjustHeaderViewController>(weak_from_this().lock());
    const auto doc = editor();
    // weak_from_this() locks to null when no shared_ptr owns the controller. In that case, or
    // without a document, the list is returned empty, before the base class records are added.
    if (!self || !doc) return records;
    // The handlers hold the controller weakly, so a registered record does not keep it alive
    // through its own lambda.
    std::weak_ptr<VXAdjustHeaderViewController> weak = self;
    // The app state serves as the sender to watch and has to be a VXObject for that; if the cast
    // fails, both of its records are left out.
    if (auto state = std::dynamic_pointer_cast<VXObject>(doc.appState())) {
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->validateButtons(); }, kVXTransitEndNotification, state));
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->validateButtons(); },
            kVXFilterCatalogDidChangeVisibility, state));
    }
    // Tied to this one processor, so only its change of active layer can end the lens or transform
    // mode. The enabled states are refreshed by a separate observation made in viewDidLoad.
    if (auto processor = doc.imageProcessor())
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->observeActiveLayerDidChange(); },
            kVXImageProcessorActiveLayerDidChange, processor));
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

void VXAdjustHeaderViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QString::fromStdString(nibName()));
    root->setFixedHeight(int(kHeight));
    addFiltersButton_ = makeButton(root, "addFiltersButton", "+");
    menuButton_ = makeButton(root, "btnName", "\u2261");
    lensButton_ = makeButton(root, "lensButton", "Lens");
    transformButton_ = makeButton(root, "transformButton", "Transform");
    restartEffectsButton_ = makeButton(root, "restartEffectsButton", "");
    restartEffectsButton_->setIcon(QIcon(QPixmap::fromImage(VXBundleImage::imageNamed("btn_reset"))));
    restartEffectsButton_->setToolTip(QString::fromStdString(VXSLocalization::localizedStringForKey("Reset All")));
    createPresetButton_ = makeButton(root, "createPresetButton", "Save");
    // Returns false because the resize is only watched here, not consumed.
    new VXEventForwarder(root, weak_from_this(), [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize) layoutBar();
        return false;
    });
    setView(root);
}

// Places the buttons by hand in two groups: menu and catalogue from the left edge, the others from
// the right edge inwards. With a bar height of 40 and buttons of 24, each one starts 8 from the
// top.
void VXAdjustHeaderViewController::layoutBar() {
    const int h = int(kHeight), w = view()->width();
    int x = 8;
    for (VXAbstractButton* b : {menuButton_.data(), addFiltersButton_.data()}) {
        const int bw = b->sizeHint().width() + 8;
        b->setGeometry(x, (h - 24) / 2, bw, 24);
        x += bw + 2;
    }
    // right is the free edge and moves left with each button. In a bar 400 wide it starts at 392;
    // a save button whose hint is 40 gets 48 and sits at 344, then the gap of 2 leaves 342, and a
    // following button without text, 22 wide, sits at 320.
    int right = w - 8;
    for (VXAbstractButton* b : {createPresetButton_.data(), restartEffectsButton_.data(), transformButton_.data(), lensButton_.data()}) {
        // A hidden button takes neither width nor gap, so the next ones close up towards the right
        // edge. This is why a change of visibility has to be followed by a new layout.
        if (b->isHidden()) continue;
        const int bw = b->text().isEmpty() ? 22 : b->sizeHint().width() + 8;
        right -= bw;
        b->setGeometry(right, (h - 24) / 2, bw, 24);
        right -= 2;
    }
}

void VXAdjustHeaderViewController::viewDidLoad() {
    // Button identifiers name the commands the reaction object runs.
    auto& ui = VXUserInterfaceService::sharedInstance();
    // The command identifiers are looked up once and kept on the buttons as a property, which the
    // click handlers read back. A click before this point would find no identifier.
    lensButton_->setProperty(
        "vxIdentifier", QString::fromStdString(ui.identifierForMark(VXUIIdSpecialFilterLensCorrection).value_or("")));
    transformButton_->setProperty(
        "vxIdentifier", QString::fromStdString(ui.identifierForMark(VXUIIdSpecialFilterTransform).value_or("")));
    QObject::connect(menuButton_, &QAbstractButton::clicked, [this] { btnNamePressed(menuButton_); });
    QObject::connect(addFiltersButton_, &QAbstractButton::clicked, [this] { showEffectsPopover(); });
    QObject::connect(lensButton_, &QAbstractButton::clicked, [this] { lensButtonClicked(); });
    QObject::connect(transformButton_, &QAbstractButton::clicked, [this] { transformButtonClicked(); });
    // The layer is read at the moment of the click, so the reset goes to the layer active then and
    // not to the one active when the view was loaded.
    QObject::connect(restartEffectsButton_, &QAbstractButton::clicked, [this] { perform(Action::ResetFilters, activeLayer()); });
    QObject::connect(createPresetButton_, &QAbstractButton::clicked, [this] { createNewPresetAction(); });
    validateButtons();
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // The null sender means that a change in any layer or processor triggers the refresh. That
    // works because the handler ignores the notification's contents and reads the active layer
    // again.
    for (const char* name : {VXLayerDidChangeSublayersNotification, kVXImageProcessorActiveLayerDidChange})
        layerObservations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak](const ns::Notification&) {
            if (auto s = std::dynamic_pointer_cast<VXAdjustHeaderViewController>(weak.lock())) s->onLayersHaveBeenChanged();
        }));
    onLayersHaveBeenChanged();
    layoutBar();
}

void VXAdjustHeaderViewController::onLayersHaveBeenChanged() {
    // setMainModel may run before the view exists, when the button pointers are still null.
    // viewDidLoad calls this again, so nothing is lost by returning.
    if (!isViewLoaded()) return;
    auto layer = activeLayer();
    // Saving a preset and resetting both need at least one sublayer on the active layer; with no
    // layer or an empty one both buttons are disabled.
    const bool hasFilters = layer && !layer->subLayers().empty();
    createPresetButton_->setEnabled(hasFilters);
    restartEffectsButton_->setEnabled(hasFilters);
    auto* vexa = VXEditorContext::of(mainModel()).imageProcessor().get();
    // The button opens the filters catalogue; a build without the catalogue class keeps it off.
    addFiltersButton_->setEnabled(vexa && vexa->canAddNewFilters() && VXClassRegistry::hasClass("VXEffectSelectionController"));
    layoutBar();
}

// Sets visibility and pushed state from the active layer, the validator and the current mode. It
// runs after a mode transition ends, after the catalogue is shown or hidden, and after the active
// layer changes.
void VXAdjustHeaderViewController::validateButtons() {
    if (!isViewLoaded()) return;
    const auto doc = editor();
    auto validator = doc.validator();
    auto state = doc.appState();
    const bool lens = activeLayerHasLensAndTransform();
    // Hidden unless the layer has lens settings and a validator is present that does not hide the
    // mark. A missing validator therefore hides these buttons, whereas in menuItems a missing
    // validator keeps the items.
    lensButton_->setHidden(!lens || !validator || validator->hiddenMark(VXUIIdSpecialFilterLensCorrection));
    lensButton_->setPushed(state && state->currentMode() == VXModeFilterLensCorrection);
    transformButton_->setHidden(!lens || !validator || validator->hiddenMark(VXUIIdSpecialFilterTransform));
    transformButton_->setPushed(state && state->currentMode() == VXModeFilterTransform);
    addFiltersButton_->setPushed(state && state->isFilterCatalogVisible());
    layoutBar();
}

// Leaves the lens or transform mode when the new active layer has no lens settings, since that
// mode would have nothing to work on. Other modes are left alone.
void VXAdjustHeaderViewController::observeActiveLayerDidChange() {
    const auto doc = editor();
    auto state = doc.appState();
    if (state && !activeLayerHasLensAndTransform() &&
        (state->currentMode() == VXModeFilterLensCorrection || state->currentMode() == VXModeFilterTransform))
        state->transitStartWithRelease(state->modeService().revertMode());
    // Refreshes the buttons for the new layer at once. If the transition ends later, its end
    // notification calls validateButtons again, and the pushed states then follow the new mode.
    validateButtons();
}

std::vector<std::shared_ptr<VXSuperMenuItem>> VXAdjustHeaderViewController::menuItems() {
    const auto doc = editor();
    auto validator = doc.validator();
    std::vector<std::shared_ptr<VXSuperMenuItem>> items;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // All items share the same handler, and only the identifier set below tells them apart. The
    // handler copies the weak pointer because it runs long after this function and its locals are
    // gone.
    const auto add = [&](const char* title, const char* action) {
        auto item = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(VXSLocalization::localizedStringForKey(title)), QString(),
                                                         [weak](VXSuperMenuItem& i) {
                                                             auto s = std::dynamic_pointer_cast<VXAdjustHeaderViewController>(weak.lock());
                                                             auto a = actionOf(i);
                                                             if (!s || !a) return;
                                                             // any_cast on a pointer returns null instead of
                                                             // throwing when the item holds no layer, and perform
                                                             // is then given a null layer. btnNamePressed
                                                             // attaches the layer, so the action applies to the
                                                             // one that was active when the menu opened.
                                                             const auto* layer = std::any_cast<std::shared_ptr<VXIPLayer>>(&i.representedObject());
                                                             s->perform(*a, layer ? *layer : nullptr);
                                                         });
        item->setVxIdentifier(action);
        items.push_back(item);
    };
    add("Reset All", "resetFilters:");
    if (!validator || !validator->hiddenMark(VXUIIdAllFiltersRemove)) add("Delete All", "deleteAllFilters:");
    items.push_back(VXSuperMenuItem::separatorItem());
    add("Single View Mode", "onSingleViewMode:");
    items.push_back(VXSuperMenuItem::separatorItem());
    // The key begins with the Cyrillic Es (U+0421), as the localisation tables spell it.
    add("\u0421ollapse All", "onCollapseAll:");
    add("Expand All", "onExpandAll:");
    items.push_back(VXSuperMenuItem::separatorItem());
    add("Save Filters Preset...", "createNewPreset:");
    items.push_back(VXSuperMenuItem::separatorItem());
    // The separator is added together with the item, so hiding the mark does not leave two
    // separators in a row.
    if (!validator || !validator->hiddenMark(VXUIIdLayerRasterize)) {
        add("Rasterize All", "rasterizeLayer:");
        items.push_back(VXSuperMenuItem::separatorItem());
    }
    return items;
}

// Decides whether an item is enabled. An item without a known action compares unequal to every
// Action and, unless its tag is handled below, stays enabled.
bool VXAdjustHeaderViewController::validateMenuItem(VXSuperMenuItem& item) {
    const auto doc = editor();
    const auto action = actionOf(item);
    if (action == Action::ResetFilters || action == Action::DeleteAllFilters || action == Action::CreateNewPreset) {
        // The filter count comes from the processor's wrapper, not from the layer. No wrapper or a
        // count of zero disables reset, delete and save as preset alike.
        const auto& summary = doc.imageProcessorWrapper();
        const bool any = summary && summary->filtersCount() != 0;
        return action == Action::CreateNewPreset ? any : any;
    }
    bool answer = true;
    if (action == Action::RasterizeLayer) {
        auto layer = activeLayer();
        auto processor = doc.imageProcessor();
        // Rasterizing needs an active layer that is not the processor's initial one and that has
        // at least one sublayer.
        answer = layer && processor && layer != processor->initialLayer() && !layer->subLayers().empty();
    }
    if (item.tag() == kAddFiltersTag) {
        auto* vexa = VXEditorContext::of(mainModel()).imageProcessor().get();
        return vexa && vexa->canAddNewFilters();
    }
    if (action == Action::SingleViewMode) {
        auto state = doc.appState();
        // Validation also sets the tick of this item, so the tick is only as recent as the last
        // validation. The item itself stays enabled in either state.
        item.setState(state && state->isSingleViewMode() ? 1 : 0);
    }
    return answer;
}

void VXAdjustHeaderViewController::btnNamePressed(VXAbstractButton* sender) {
    auto settings = VXSuperMenuSettingsApplicationStyle::applicationStyle();
    settings->arrowDirection = 8;
    settings->senderPosition = 2;
    // A new menu is built for each press and kept in menu_, so that it outlives this function
    // while it is open.
    menu_ = std::make_shared<VXASuperMenu>();
    menu_->setSettings(settings);
    const auto layer = activeLayer();
    for (const auto& item : menuItems()) {
        if (!item->isSeparatorItem()) item->setRepresentedObject(layer);
        menu_->addItem(item);
    }
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // The menu belongs to the controller, so the validator holds the controller weakly; a strong
    // pointer would form a cycle and neither would be freed. Separators are skipped because they
    // have no action to check.
    menu_->itemValidator = [weak](VXSuperMenuItem& item) {
        if (auto s = std::dynamic_pointer_cast<VXAdjustHeaderViewController>(weak.lock()))
            if (!item.isSeparatorItem()) item.setEnabled(s->validateMenuItem(item));
    };
    // QPointer turns null if the button is destroyed while the menu is open, and the closing
    // callback then leaves it alone.
    QPointer<VXAbstractButton> button = sender;
    // Set before the menu opens, so that the closing callback has the last word. In the reverse
    // order, a menu that closed before popUpFromView returned would leave the button pushed.
    if (sender) sender->setPushed(true);
    menu_->popUpFromView(sender, [button] {
        if (button) button->setPushed(false);
    });
}

// Common end of the menu actions and of the reset button. Without a document nothing happens at
// all; with a document but a null layer, the steps that need a layer are skipped while the
// reactions and tracking still run.
void VXAdjustHeaderViewController::perform(Action action, const std::shared_ptr<VXIPLayer>& layer) {
    const auto doc = editor();
    if (!doc) return;
    switch (action) {
        case Action::ResetFilters:
            doc.reactionMark(VXUIIdAllFiltersReset);
            if (layer) layer->resetAdjustmentLayers();
            VXTrackUserAction::fire(VXEditImageScreenAction::filterResetAll());
            break;
        case Action::DeleteAllFilters:
            // Removes the filters by giving the layer an empty workspace instead of deleting them
            // one at a time.
            if (layer) layer->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
            break;
        case Action::SingleViewMode:
            VXTrackUserAction::fire(VXEditImageScreenAction::singleViewMode());
            doc.reactionMark(VXUIIdSingleViewMode);
            break;
        case Action::CollapseAll: doc.reactionMark(VXUIIdAllFiltersCollapse); break;
        case Action::ExpandAll: doc.reactionMark(VXUIIdAllFiltersExpand); break;
        // The layer passed in is not used here: createNewPresetAction reads the active layer
        // itself.
        case Action::CreateNewPreset: createNewPresetAction(); break;
        case Action::RasterizeLayer:
            if (layer) doc.rasterizeLayer(layer);
            break;
    }
}

// Only flips the visibility in the app state. The pushed look of the button follows through the
// visibility notification, which leads to validateButtons.
void VXAdjustHeaderViewController::showEffectsPopover() {
    const auto doc = editor();
    // The button shows the catalogue pushed while it is open: a second press closes it.
    if (auto state = doc.appState()) state->setFilterCatalogVisible(!state->isFilterCatalogVisible());
}

// The save button is handed over in both cases, also when the command came from the menu.
void VXAdjustHeaderViewController::createNewPresetAction() {
    const auto doc = editor();
    VXPresetHelpers::create(createPresetButton_, activeLayer(), doc.imageProcessor());
}

// Sends the identifier stored by viewDidLoad to the reaction object and does not touch the
// button's pushed state, which validateButtons derives from the mode. The transform button works
// the same way.
void VXAdjustHeaderViewController::lensButtonClicked() {
    if (const auto doc = editor())
        if (auto reaction = doc.reaction())
            reaction->reactionIdentifier(lensButton_->property("vxIdentifier").toString().toStdString(), {});
}

void VXAdjustHeaderViewController::transformButtonClicked() {
    if (const auto doc = editor())
        if (auto reaction = doc.reaction())
            reaction->reactionIdentifier(transformButton_->property("vxIdentifier").toString().toStdString(), {});
}

VX_REGISTER_CLASS(VXAdjustHeaderViewController)
