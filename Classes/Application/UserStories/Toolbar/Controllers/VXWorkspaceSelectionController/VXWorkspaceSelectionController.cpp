/*
 * Shows which workspace the active layer has and lets the user choose, save, delete or make
 * default a workspace. A document change sets up observers, and these follow the processor and its
 * active layer. Changes to the sublayers lead either to the empty workspace, to the layer's own
 * workspace or, after a delay, to a search for a workspace with the same visible filters. The
 * button title and the menu ticks follow currentIdentifier_ and the layer's workspace, two states
 * that can differ. The menu is rebuilt whole when the saved workspaces change.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXWorkspaceSelectionController/VXWorkspaceSelectionController.h"

#include <QHBoxLayout>
#include <algorithm>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// A missing key gives an empty string, the same as a key with an empty value.
std::string text(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->stringValue() : std::string();
}

// The order of the identifiers is kept, because matching depends on it. A missing key, or a value
// that is no array, gives an empty list.
std::vector<std::string> layersOf(const ns::Dictionary& info) {
    std::vector<std::string> out;
    if (const ns::Value* v = ns::find(info, VXWorkspaceInfoLayersKey))
        if (const ns::Array* list = v->asArray())
            for (const ns::Value& id : *list) out.push_back(id.stringValue());
    return out;
}

// Goes through QString so that letters outside ASCII are lowered too: "ÉTÉ" becomes "été".
std::string lower(std::string s) { return QString::fromStdString(s).toLower().toStdString(); }

// These identifiers are set on the two command items and compared again in validateMenuItem, which
// is how it tells them from the workspace rows.
constexpr const char* kSaveAsNew = "createNewWorkspaceAction:";
constexpr const char* kSetAsDefault = "setDefaultWorkspaceAction:";

}  // namespace

VXWorkspaceSelectionController::VXWorkspaceSelectionController() : VXViewController("VXWorkspaceSelectionController") {}

// A delayed match may still be waiting in the run loop under this object's address as its token,
// so it is withdrawn here.
VXWorkspaceSelectionController::~VXWorkspaceSelectionController() { ns::RunLoop::main().cancelPerforms(this); }

void VXWorkspaceSelectionController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXWorkspaceSelectionController");
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(8, 2, 8, 2);
    framerView_ = new QWidget(root);
    framerView_->setObjectName("framerView");
    workspaceButton_ = new VXAbstractButton(root);
    workspaceButton_->setObjectName("workspaceButton");
    workspaceButton_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    workspaceButton_->setText(QString::fromStdString(currentWorkspaceTitle()));
    row->addWidget(workspaceButton_, 1);
    // The margins of 2 above and below leave 20 of these 24 for the button.
    root->setFixedHeight(24);
    // The handler captures a plain this; with root as the context object, Qt drops the connection
    // when root is destroyed.
    QObject::connect(workspaceButton_.data(), &QAbstractButton::clicked, root, [this] { workspaceAction(); });
    setView(root);
}

std::shared_ptr<VXImageProcessorProtocol> VXWorkspaceSelectionController::processor() const {
    return VXEditorContext::of(mainModel()).imageProcessor();
}

std::shared_ptr<VXIPLayer> VXWorkspaceSelectionController::activeLayer() const {
    const auto doc = VXEditorContext::of(mainModel());
    const auto p = doc.imageProcessor();
    return p ? p->activeLayer() : nullptr;
}

// ---- document ----

void VXWorkspaceSelectionController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The same document again changes nothing, so its observers are not registered a second time.
    if (model == mainModel()) return;
    VXViewController::setMainModel(model);
    const auto doc = VXEditorContext::of(model);
    // Both observers belong to the previous document and must go even when there is no new one,
    // which is why this comes before the test.
    loadStarted_.remove();
    documentLoaded_.remove();
    if (!doc) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Each handler turns the weak reference into a strong one for the length of its call. The
    // static cast keeps a null pointer null, so testing the result is enough.
    const auto me = [weak] { return std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock()); };
    loadStarted_ = ns::NotificationCenter::defaultCenter().addObserver(VXDocumentNotification::loadStarted(),
                                                                       doc.identity(), [me](const ns::Notification&) {
                                                                           if (auto self = me())
                                                                               self->observeProcessor();
                                                                       });
    reloadWorkspaces();
    // A processor that already has layers counts as loaded and is matched at once. Otherwise the
    // active layer is not there to observe yet, and that work waits for the document's load
    // notification.
    const auto p = doc.imageProcessor();
    if (p && !p->layers().empty()) {
        observeActiveLayer();
        sublayersDidChange();
    } else {
        documentLoaded_ = ns::NotificationCenter::defaultCenter().addObserver(kVXDocumentDidLoad, doc.identity(),
                                                                              [me](const ns::Notification&) {
                                                                                  if (auto self = me())
                                                                                      self->documentDidLoad();
                                                                              });
    }
}

void VXWorkspaceSelectionController::documentDidLoad() {
    const auto doc = VXEditorContext::of(mainModel());
    // The "empty" workspace the handler may give the layer while loading is no step of its own.
    const VXHistoryPause pause(doc.historyManager());
    observeActiveLayer();
    sublayersDidChange();
    // Wanted for the first load only; later changes arrive through the processor and layer
    // observers.
    documentLoaded_.remove();
}

void VXWorkspaceSelectionController::observeProcessor() {
    // Cleared before the new ones are added, so repeated load starts do not pile up observers that
    // would run the same handler several times.
    processorObservations_.clear();
    const auto p = processor();
    const auto doc = VXEditorContext::of(mainModel());
    const auto any = doc.imageProcessor();
    if (!any) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto me = [weak] { return std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock()); };
    auto& center = ns::NotificationCenter::defaultCenter();
    processorObservations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange, vxIdentity(any.get()),
                                                        [me](const ns::Notification&) {
                                                            if (auto self = me()) {
                                                                // The new layer is observed before it is matched,
                                                                // because matching can give it a workspace and the
                                                                // observers must already be on the right layer by
                                                                // then.
                                                                self->observeActiveLayer();
                                                                self->sublayersDidChange();
                                                                self->reloadWorkspaces();
                                                            }
                                                        }));
    processorObservations_.push_back(center.addObserver(kVXImageProcessorDidUpdate, vxIdentity(any.get()),
                                                        [me](const ns::Notification&) {
                                                            if (auto self = me()) self->resetWorkspacesAndUpdateMenu();
                                                        }));
}

void VXWorkspaceSelectionController::observeActiveLayer() {
    // Cleared even when no layer is active, so a layer that is no longer active stops changing the
    // title.
    layerObservations_.clear();
    const auto layer = activeLayer();
    const auto doc = VXEditorContext::of(mainModel());
    const auto any = doc.imageProcessor();
    if (!layer || !any) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto me = [weak] { return std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock()); };
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* layerObject = static_cast<const VXIPLayer*>(layer.get());
    // Moving or adding a filter means that the layer no longer follows its workspace, so the
    // workspace is dropped. With none set, the next sublayer change goes through the delayed
    // match, which can find another workspace or settle on the custom title.
    const auto forget = [me](const ns::Notification&) {
        auto self = me();
        if (!self) return;
        self->setCurrentIdentifier("");
        if (auto l = self->activeLayer()) l->setWorkspace(nullptr);
    };
    layerObservations_.push_back(center.addObserver(VXLayerDidChangeSublayersNotification, layerObject, [me](const ns::Notification&) {
        if (auto self = me()) self->sublayersDidChange();
    }));
    layerObservations_.push_back(center.addObserver(kVXImageLayerPositionDidChange, layerObject, forget));
    layerObservations_.push_back(center.addObserver(VXLayerDidAddAdjustLayerNotification, layerObject, forget));
    // Sent by the processor and not by the layer, hence the different sender among these
    // observers.
    layerObservations_.push_back(center.addObserver(kVXImageProcessorImageDidLoad, vxIdentity(any.get()), [me](const ns::Notification&) {
        if (auto self = me()) self->applyDefaultWorkspace();
    }));
    // Covers workspace changes made outside this controller as well. A layer left without a
    // workspace gives an empty identifier.
    layerObservations_.push_back(center.addObserver(VXLayerWorkspaceDidChangeNotification, layerObject, [me](const ns::Notification&) {
        auto self = me();
        const auto l = self ? self->activeLayer() : nullptr;
        if (l) self->setCurrentIdentifier(l->workspace() ? l->workspace()->identifier() : std::string());
    }));
}

// ---- matching ----

void VXWorkspaceSelectionController::sublayersDidChange() {
    const auto layer = activeLayer();
    if (!layer) return;
    if (!layer->workspace() && !layer->subLayers().empty()) {
        auto& loop = ns::RunLoop::main();
        // Each change withdraws the waiting match and starts the delay again, so three quick
        // changes cause one search, counted from the last of them.
        loop.cancelPerforms(this);
        std::weak_ptr<VXViewController> weak = weak_from_this();
        loop.perform(
            [weak] {
                if (auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock())) self->historyDidChangeHandler();
            },
            kMatchDelay, {ns::DefaultRunLoopMode}, this);
        return;
    }
    if (layer->visibleLayers().empty() && !layer->presetUUID()) {
        const auto current = layer->workspace();
        // A layer already on the empty workspace is left alone, so repeated notifications do not
        // load and set it again.
        if (!current || current->identifier() != kEmptyIdentifier) {
            setCurrentIdentifier(kEmptyIdentifier);
            layer->setWorkspace(VXWorkspaceService::loadWorkspaceForAnyProcessor(kEmptyIdentifier, processor()));
        }
        return;
    }
    if (const auto workspace = layer->workspace()) setCurrentIdentifier(workspace->identifier());
}

// Two lists match only with the same identifiers in the same order: "a, b" matches neither "b, a"
// nor "a, b, c". If several workspaces have equal lists, the first one wins.
std::optional<ns::Dictionary> VXWorkspaceSelectionController::workspaceInfoFromInfos(const std::vector<ns::Dictionary>& infos,
                                                                                    const std::vector<std::string>& layers) {
    for (const auto& info : infos)
        if (layersOf(info) == layers) return info;
    return std::nullopt;
}

// Finds a workspace by the visible filters alone; hidden ones do not count. Shipped workspaces are
// searched before the user's, so a shipped one wins when both have the same list. The result only
// sets the identifier and the title, and the layer itself is given no workspace.
void VXWorkspaceSelectionController::historyDidChangeHandler() {
    const auto layer = activeLayer();
    if (!layer) return;
    std::vector<std::string> visible;
    for (const auto& sub : layer->visibleLayers())
        if (sub) visible.push_back(sub->identifier());
    std::string identifier, title;
    if (const auto shipped = workspaceInfoFromInfos(VXWorkspaceService::bundleWorkspaceInfos(), visible)) {
        identifier = text(*shipped, VXWorkspaceInfoIdKey);
        // Shipped names are keys for translation, while the user's own names below are shown as
        // typed.
        title = vxLocalized(text(*shipped, VXWorkspaceInfoNameKey));
    } else if (const auto own = workspaceInfoFromInfos(VXWorkspaceService::localWorkspaceInfos(), visible)) {
        identifier = text(*own, VXWorkspaceInfoIdKey);
        title = text(*own, VXWorkspaceInfoNameKey);
    } else {
        // With no match the identifier stays empty, which also disables the set-as-default
        // command.
        title = customWorkspaceLocalizedName();
    }
    setCurrentIdentifier(identifier);
    // Must follow setCurrentIdentifier, which writes a title taken from the layer. A layer without
    // a workspace would show the custom title there even when a match was found.
    if (workspaceButton_) workspaceButton_->setText(QString::fromStdString(title));
}

// Does not change the layer. The title comes from the layer's workspace and not from the
// identifier passed in, so callers that set a new workspace do so first if the title is to show
// it.
void VXWorkspaceSelectionController::setCurrentIdentifier(const std::string& identifier) {
    currentIdentifier_ = identifier;
    if (workspaceButton_) workspaceButton_->setText(QString::fromStdString(currentWorkspaceTitle()));
}

std::string VXWorkspaceSelectionController::currentWorkspaceTitle() const {
    const auto layer = activeLayer();
    if (layer && layer->workspace()) {
        const auto workspace = layer->workspace();
        const auto& shipped = VXWorkspaceService::bundleWorkspaceInfos();
        // Whether to translate is decided by identifier, so a user's workspace that shares its
        // name with a shipped one is still shown untranslated.
        const bool isShipped = std::any_of(shipped.begin(), shipped.end(), [&](const ns::Dictionary& info) {
            return text(info, VXWorkspaceInfoIdKey) == workspace->identifier();
        });
        const auto* named = dynamic_cast<const VXWorkspace*>(workspace.get());
        const std::string name = named ? named->name() : workspace->localizedName();
        return isShipped ? vxLocalized(name) : name;
    }
    // Without a workspace, a layer with no visible filter counts as clear; anything else,
    // including no layer at all, gets the custom title.
    if (layer && layer->visibleLayers().empty()) return vxLocalized("Clear Workspace");
    return customWorkspaceLocalizedName();
}

std::string VXWorkspaceSelectionController::customWorkspaceLocalizedName() { return vxLocalized("Custom Workspace"); }

// ---- menu ----

void VXWorkspaceSelectionController::reloadWorkspaces() {
    resetWorkspaces();
    reloadWorkspaceMenu();
}

void VXWorkspaceSelectionController::resetWorkspaces() { VXWorkspaceService::reloadLocalWorkspaceInfos(); }

// A storage of 1 marks the shipped workspaces and 0 the user's. Shipped rows have translated names
// and no delegate; the user's rows keep their names and report to this controller, where
// workspaceMenuItem handles deletion.
void VXWorkspaceSelectionController::addWorkspaceInfos(const std::vector<ns::Dictionary>& infos, int storage, VXASuperMenu& menu) {
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto choose = [weak](VXSuperMenuItem& item) {
        auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock());
        if (const auto* id = std::any_cast<std::string>(&item.representedObject()); self && id) self->selectedWorkspaceAction(*id);
    };
    const auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock());
    for (const auto& info : infos) {
        const std::string identifier = text(info, VXWorkspaceInfoIdKey);
        std::shared_ptr<VXSuperMenuItem> item;
        if (storage == 1) {
            item = std::make_shared<VXAppStyleMenuItem>(vxLocalizedQString(text(info, VXWorkspaceInfoNameKey)),
                                                        QString::fromStdString(identifier), choose);
        } else {
            auto row = std::make_shared<VXWorkspaceMenuItem>(text(info, VXWorkspaceInfoNameKey), choose);
            row->setImageName("user");
            // This pointer shares the controller's reference count but points at its delegate
            // base.
            if (self) row->delegate = std::shared_ptr<VXWorkspaceMenuItemDelegate>(self, static_cast<VXWorkspaceMenuItemDelegate*>(self.get()));
            item = row;
        }
        // Has to be held as a std::string, since the choice handler and validateMenuItem both cast
        // to exactly that type and would skip the row otherwise.
        item->setRepresentedObject(identifier);
        item->setState(identifier == currentIdentifier_ ? 1 : 0);
        menu.addItem(item);
        // Sets the empty workspace apart from the shipped ones that follow it.
        if (storage == 1 && identifier == kEmptyIdentifier) menu.addItem(VXSuperMenuItem::separatorItem());
    }
}

void VXWorkspaceSelectionController::reloadWorkspaceMenu() {
    auto menu = std::make_shared<VXASuperMenu>();
    auto settings = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyleWithItemMargins(37, 22, 12);
    const auto itemSettings = settings->menuItemSettings;
    menu->setSettings(settings);
    addWorkspaceInfos(VXWorkspaceService::bundleWorkspaceInfos(), 1, *menu);
    menu->addItem(VXSuperMenuItem::separatorItem());
    const auto& own = VXWorkspaceService::localWorkspaceInfos();
    addWorkspaceInfos(own, 0, *menu);
    // Left out when the user has no workspaces, or two separators would stand next to each other.
    if (!own.empty()) menu->addItem(VXSuperMenuItem::separatorItem());
    auto heading = std::make_shared<VXAppStyleMenuItem>("CURRENT WORKSPACE", QString(), nullptr);
    menu->addItem(heading);
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto command = [&](const std::string& title, const char* identifier, void (VXWorkspaceSelectionController::*method)()) {
        // The item outlives this call, so its handler copies the weak reference and the method
        // pointer and takes nothing by reference.
        auto item = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(title), QString(), [weak, method](VXSuperMenuItem&) {
            if (auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock())) ((*self).*method)();
        });
        item->setVxIdentifier(identifier);
        menu->addItem(item);
    };
    command(vxLocalized("Save As New Workspace..."), kSaveAsNew, &VXWorkspaceSelectionController::createNewWorkspaceAction);
    command(vxLocalized("Set as Default"), kSetAsDefault, &VXWorkspaceSelectionController::setDefaultWorkspaceAction);
    // Runs after the last item is added; an item added below this loop would miss the toolbar
    // style.
    for (const auto& item : menu->items()) item->setSettings(itemSettings);
    menu->itemValidator = [weak](VXSuperMenuItem& item) {
        if (auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock())) item.setEnabled(self->validateMenuItem(item));
    };
    workspaceMenu_ = std::move(menu);
}

// Saving needs at least one sublayer, visible or not, and setting the default needs a known
// identifier. Workspace rows stay enabled and have their ticks renewed, because
// setCurrentIdentifier does not rebuild the menu.
bool VXWorkspaceSelectionController::validateMenuItem(VXSuperMenuItem& item) const {
    if (item.vxIdentifier() == kSaveAsNew) {
        const auto layer = activeLayer();
        return layer && !layer->subLayers().empty();
    }
    if (item.vxIdentifier() == kSetAsDefault) return !currentIdentifier_.empty();
    if (const auto* id = std::any_cast<std::string>(&item.representedObject())) item.setState(*id == currentIdentifier_ ? 1 : 0);
    return true;
}

void VXWorkspaceSelectionController::workspaceAction() {
    if (!workspaceMenu_ || !workspaceButton_) return;
    // The menu may close after the button has been destroyed, so the closing handler holds a
    // pointer that Qt clears on destruction.
    QPointer<VXAbstractButton> sender = workspaceButton_;
    sender->setPushed(true);
    workspaceMenu_->popUpFromView(sender, [sender] {
        if (sender) sender->setPushed(false);
    });
}

// ---- commands ----

void VXWorkspaceSelectionController::selectedWorkspaceAction(const std::string& identifier) {
    const auto layer = activeLayer();
    if (identifier.empty() || !layer) return;
    // Compares with the layer's workspace and not with currentIdentifier_, which a match can set
    // without giving the layer a workspace. Choosing such a matched row therefore still loads it.
    if (layer->workspace() && layer->workspace()->identifier() == identifier) return;
    const auto workspace = VXWorkspaceService::loadWorkspaceForAnyProcessor(identifier, processor());
    // If loading fails, the layer and the title keep their present state.
    if (!workspace) return;
    layer->setWorkspace(workspace);
    setCurrentIdentifier(identifier);
}

// Ignores case, so "Portrait" and "portrait" count as one name. The comparison uses the stored
// names, not their translations.
bool VXWorkspaceSelectionController::workspaceInfosContainName(const std::vector<ns::Dictionary>& infos, const std::string& name) {
    const std::string wanted = lower(name);
    return std::any_of(infos.begin(), infos.end(),
                       [&](const ns::Dictionary& info) { return lower(text(info, VXWorkspaceInfoNameKey)) == wanted; });
}

bool VXWorkspaceSelectionController::hasWorkspaceName(const std::string& name) {
    return workspaceInfosContainName(VXWorkspaceService::localWorkspaceInfos(), name) ||
           workspaceInfosContainName(VXWorkspaceService::bundleWorkspaceInfos(), name);
}

// Returns false, with nothing saved, when there is no active layer, when the name is taken by a
// saved or shipped workspace, or when no workspace could be created.
bool VXWorkspaceSelectionController::saveWorkspaceNamed(const std::string& name) {
    const auto layer = activeLayer();
    if (!layer || hasWorkspaceName(name)) return false;
    const auto workspace = VXWorkspaceService::createWithName(name, layer->subLayers());
    if (!workspace) return false;
    VXWorkspaceService::save(workspace);
    // The list and menu are renewed after the save so that the new workspace has a row, and the
    // layer is given the workspace before the title is read from it.
    resetWorkspaces();
    reloadWorkspaceMenu();
    layer->setWorkspace(workspace);
    setCurrentIdentifier(workspace->identifier());
    return true;
}

void VXWorkspaceSelectionController::createNewWorkspaceAction() {
    const auto layer = activeLayer();
    if (!layer) return;
    // Proposes the name of the present workspace, or a translated "Untitled" when there is none or
    // it is of another class.
    const auto* named = layer->workspace() ? dynamic_cast<const VXWorkspace*>(layer->workspace().get()) : nullptr;
    const std::string proposed = named ? named->name() : vxLocalized("Untitled");
    std::weak_ptr<VXViewController> weak = weak_from_this();
    VXPresetCreationWindow::executeForWindow(isViewLoaded() ? view()->window() : nullptr, vxLocalized("New workspace name:"), proposed,
                                             vxLocalized("Save New Workspace"),
                                             [weak](bool, const std::string& name, uint64_t) {
                                                 auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(weak.lock());
                                                 // Gives false as well when the controller has gone
                                                 // by the time a name is confirmed.
                                                 return self && self->saveWorkspaceNamed(name);
                                             });
}

void VXWorkspaceSelectionController::setDefaultWorkspaceAction() {
    // Stores only the identifier, which may come from a match and not from a workspace set on the
    // layer.
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier(currentIdentifier_);
}

void VXWorkspaceSelectionController::workspaceMenuItem(VXWorkspaceMenuItem& item, const std::string& identifier) {
    // The menu is closed before the modal question, so the two are not open together.
    if (workspaceMenu_) workspaceMenu_->close();
    ns::Alert alert;
    alert.messageText = vxLocalized("Are you sure you want to delete the workspace") + " '" + item.title().toStdString() + "'?";
    alert.buttons = {vxLocalized("Delete"), vxLocalized("Cancel")};
    // Nobody to ask: nothing is deleted.
    alert.answerWithoutUser = ns::AlertSecondButtonReturn;
    // Delete is the first button, so any other answer leaves the workspace in place.
    if (alert.runModal() != ns::AlertFirstButtonReturn) return;
    VXWorkspaceService::deleteById(identifier);
    if (currentIdentifier_ == identifier) setCurrentIdentifier("");
    VXWorkspaceService::reloadLocalWorkspaceInfos();
    // Comes last because it replaces the menu that holds the item: item and identifier should not
    // be used after this call.
    reloadWorkspaceMenu();
}

void VXWorkspaceSelectionController::applyDefaultWorkspace() {
    const auto p = processor();
    if (!p) return;
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(p);
    const auto layer = activeLayer();
    // The service sets the workspace on the layer, so the identifier is read back from there; it
    // is empty if the layer ended up without one.
    setCurrentIdentifier(layer && layer->workspace() ? layer->workspace()->identifier() : std::string());
}

VX_REGISTER_CLASS(VXWorkspaceSelectionController)
