/*
 * Runs a button whose pop-up menu chooses a DCP profile, and keeps the choice as a path and name
 * in the parameter's optional data. reloadDCPMenu builds the menu from the default profile, the
 * system profiles for the active layer's camera and the user's own, giving each profile row its
 * record as the represented object. A rebuilt menu consists of new items, so validateSelection has
 * to follow to put the tick and the button's text back. Choosing, loading and deleting profiles
 * all reach the parameter through setParamOptionalDataWithPath.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXDCPParameterViewController.h"

#include <QHBoxLayout>

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Utils/VXImageUtils.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"
#include "Platform/AppKit/Qt/SavePanel.h"

namespace {

// A missing key and an empty value both give an empty string; callers for whom the two differ ask
// ns::find first.
std::string text(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->stringValue() : std::string();
}

// The pointer form of any_cast gives null instead of throwing, which is how separators, headings
// and command rows, which carry no record, are told from profiles. The result points into the
// item, so the item must outlive it.
const ns::Dictionary* recordOf(const VXSuperMenuItem& item) { return std::any_cast<ns::Dictionary>(&item.representedObject()); }

}  // namespace

VXDCPParameterViewController::VXDCPParameterViewController() : VXParamViewController("VXDCPParameterViewController") {}

VXDCPParameterViewController::~VXDCPParameterViewController() { removeObservers(); }

void VXDCPParameterViewController::loadView() {
    auto* view = new QWidget;
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(8, 0, 8, 0);
    dcpButton_ = new VXAbstractButton(view);
    dcpButton_->setObjectName("dcpButton");
    dcpButton_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    dcpButton_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(dcpButton_, 1);
    view->setFixedHeight(int(preferredContentSize().height()));
    QObject::connect(dcpButton_.data(), &QAbstractButton::clicked, view, [this] { dcpButtonAction(); });
    setView(view);
}

void VXDCPParameterViewController::viewDidLoad() {
    VXParamViewController::viewDidLoad();
    configureFromScratch();
}

// A model whose processor already has layers is observed and shown at once. A document without
// layers is only watched for kVXDocumentDidLoad, and documentDidLoad does the rest. The observers
// of the former model go first, so its updates no longer reach this controller.
void VXDCPParameterViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    if (model == mainModel()) return;
    VXParamViewController::setMainModel(model);
    removeObservers();
    const auto doc = editor();
    const auto processor = doc ? doc.imageProcessor() : nullptr;
    if (processor && !processor->layers().empty()) {
        addObservers();
        configureFromScratch();
    } else if (doc) {
        std::weak_ptr<VXViewController> weak = weak_from_this();
        loadObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXDocumentDidLoad, doc.identity(), [weak](const ns::Notification&) {
                if (auto self = std::static_pointer_cast<VXDCPParameterViewController>(weak.lock()))
                    self->documentDidLoad();
            });
    }
}

void VXDCPParameterViewController::documentDidLoad() {
    // Makes the load a one-time event: with the observation left in place, a second load
    // notification would add another processor observer.
    loadObservation_.remove();
    addObservers();
    configureFromScratch();
}

// Called from viewDidLoad, setMainModel and documentDidLoad, which may come in different orders.
// The first call that finds the view loaded does the work and the rest return; later refreshes
// call reloadDCPMenu and validateSelection directly.
void VXDCPParameterViewController::configureFromScratch() {
    if (configuredFromScratch_ || !isViewLoaded()) return;
    configuredFromScratch_ = true;
    reloadDCPMenu();
    validateSelection();
}

void VXDCPParameterViewController::addObservers() {
    const auto doc = editor();
    const auto processor = doc ? doc.imageProcessor() : nullptr;
    if (!processor) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    observations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorDidUpdate, vxIdentity(processor.get()), [weak](const ns::Notification&) {
            auto self = std::static_pointer_cast<VXDCPParameterViewController>(weak.lock());
            if (!self) return;
            // An update may bring another active layer and so another camera. The cached list must
            // go before reloadDCPMenu, which would otherwise fill the menu from it again.
            self->systemDCPs_.reset();
            self->reloadDCPMenu();
            self->validateSelection();
        }));
}

void VXDCPParameterViewController::removeObservers() {
    observations_.clear();
    loadObservation_.remove();
}

void VXDCPParameterViewController::parameterDidChange() {
    VXParamViewController::parameterDidChange();
    validateSelection();
}

// Unlike parameterDidChange, which only moves the tick, a change of the optional data also
// rebuilds the rows.
void VXDCPParameterViewController::parameterOptionalDataDidChange(const ns::Notification& n) {
    VXParamViewController::parameterOptionalDataDidChange(n);
    reloadDCPMenu();
    validateSelection();
}

// Gives two empty strings when a link is missing: no document, no processor, no active layer, a
// layer without the lens protocol, or no EXIF data. The dynamic_cast accepts the null pointer of a
// missing layer.
std::pair<std::string, std::string> VXDCPParameterViewController::cameraOfActiveLayer() const {
    const auto doc = editor();
    const auto processor = doc ? doc.imageProcessor() : nullptr;
    const auto active = processor ? processor->activeLayer() : nullptr;
    const auto* lens = dynamic_cast<VXLayerWithLensProtocol*>(active.get());
    const auto exif = lens ? lens->exifInfo() : std::nullopt;
    return exif ? std::pair{exif->cameraName, exif->cameraModel} : std::pair<std::string, std::string>{};
}

// Asks the helper once and keeps the answer, even an empty one, so a camera without profiles is
// not looked up again at each rebuild. An unset optional means "not asked yet". The returned
// reference holds until systemDCPs_ is reset.
const std::vector<ns::Dictionary>& VXDCPParameterViewController::systemDCPs() {
    if (!systemDCPs_) {
        const auto [name, model] = cameraOfActiveLayer();
        systemDCPs_ = VXDCPHelper::getSystemDCPsForCameraName(name, model).value_or(std::vector<ns::Dictionary>{});
    }
    return *systemDCPs_;
}

void VXDCPParameterViewController::reloadDCPMenu() {
    auto menu = std::make_shared<VXASuperMenu>();
    auto settings = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyleWithItemMargins(37, 22, 12);
    const auto itemSettings = settings->menuItemSettings;
    menu->setSettings(settings);

    // This controller owns the menu through dcpMenu_, so the rows' actions hold it weakly; a
    // strong pointer would make a cycle that keeps both alive.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto self = [weak] { return std::static_pointer_cast<VXDCPParameterViewController>(weak.lock()); };
    const auto add = [&](const std::shared_ptr<VXSuperMenuItem>& item) {
        item->setSettings(itemSettings);
        menu->addItem(item);
        return item;
    };
    // A null act leaves the item without an action, as the disabled heading rows need.
    const auto row = [&](const std::string& title, std::function<void(VXDCPParameterViewController&, VXSuperMenuItem&)> act) {
        VXSuperMenuItem::Action action;
        if (act)
            action = [self, act](VXSuperMenuItem& item) {
                if (auto me = self()) act(*me, item);
            };
        return add(std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(title), QString(), std::move(action)));
    };
    const auto choose = [](VXDCPParameterViewController& me, VXSuperMenuItem& item) { me.selectDCPActionHandler(item); };

    // This row has to stay first: validateSelection falls back to the front item when the
    // parameter has no data, and userDCPMenuItem chooses it after the ticked profile is deleted.
    // Its title is localized, but its record holds the plain name, which is what gets stored and
    // compared. Its path is empty, not absent, so setParamOptionalDataWithPath accepts it.
    row(vxLocalized(kDefaultProfileName), choose)
        ->setRepresentedObject(
            ns::Dictionary{{VXDCPPathKey, std::string()}, {VXDCPNameKey, std::string(kDefaultProfileName)}});
    add(VXSuperMenuItem::separatorItem());
    if (!systemDCPs().empty()) {
        row(kExternalProfilesTitle, nullptr)->setEnabled(false);
        for (const auto& record : systemDCPs()) row(text(record, VXDCPNameKey), choose)->setRepresentedObject(record);
        add(VXSuperMenuItem::separatorItem());
    }
    row(vxLocalized("Load Custom DCP Profile…"),
        [](VXDCPParameterViewController& me, VXSuperMenuItem&) { me.loadCustomDCPAction(); });
    row(vxLocalized("Load DCP Profile From DNG…"),
        [](VXDCPParameterViewController& me, VXSuperMenuItem&) { me.loadDCPFromDNGAction(); });
    add(VXSuperMenuItem::separatorItem());
    const auto& users = VXDCPHelper::userDCPs();
    if (!users.empty()) {
        row(kRecentProfilesTitle, nullptr)->setEnabled(false);
        const auto me = self();
        // The aliasing constructor points at the delegate base while sharing the controller's own
        // reference count; a separate count would delete the controller a second time.
        const std::shared_ptr<VXUserDCPMenuItemDelegate> delegate(me, me ? static_cast<VXUserDCPMenuItemDelegate*>(me.get()) : nullptr);
        for (const auto& record : users) {
            auto item = std::make_shared<VXUserDCPMenuItem>(text(record, VXDCPNameKey), [self](VXSuperMenuItem& chosen) {
                if (auto m = self()) m->selectDCPActionHandler(chosen);
            });
            item->delegate = delegate;
            item->setRepresentedObject(record);
            add(item);
        }
        add(VXSuperMenuItem::separatorItem());
    }
    row(vxLocalized("Set as Default for This Camera"),
        [](VXDCPParameterViewController& me, VXSuperMenuItem&) { me.setAsDefaultForThisCameraAction(); });
    // Releases the button that dcpButtonAction pressed, however the menu was closed.
    menu->closeCallback = [self] {
        if (auto me = self(); me && me->dcpButton_) me->dcpButton_->setPushed(false);
    };
    dcpMenu_ = std::move(menu);
}

// Ticks the item whose record has the name stored in the optional data, and shows that name on the
// button. Comparison is by name alone, so records of the same name are all ticked. Each item's
// state is written, which also clears old ticks.
void VXDCPParameterViewController::validateSelection() {
    if (!dcpMenu_) return;
    const auto& p = parameter();
    const auto data = p ? p->optionalData() : nullptr;
    const ns::Dictionary* chosen = data ? data->asDictionary() : nullptr;
    // Stays unset when the data is no dictionary or has no name key, and then no item can match,
    // not even one with an empty name.
    const std::optional<std::string> name =
        chosen && ns::find(*chosen, VXParameterOptionalDataOrigFileNameKey)
            ? std::optional<std::string>(text(*chosen, VXParameterOptionalDataOrigFileNameKey))
            : std::nullopt;
    bool ticked = false;
    for (const auto& item : dcpMenu_->items()) {
        const auto* record = recordOf(*item);
        const bool match = name && record && ns::find(*record, VXDCPNameKey) && text(*record, VXDCPNameKey) == *name;
        item->setState(match ? 1 : 0);
        if (match && dcpButton_) dcpButton_->setText(QString::fromStdString(*name));
        ticked = ticked || match;
    }
    // Data that matches no row still counts as a choice: with a stored name "A" and no such
    // record, the button reads "A" and nothing is ticked. Without a stored name the button goes
    // blank.
    if (data) {
        if (!ticked && dcpButton_) dcpButton_->setText(QString::fromStdString(name.value_or(std::string())));
        return;
    }
    // With no optional data at all, the default profile at the front counts as chosen. Only the
    // tick and the text change; nothing is written to the parameter.
    if (!dcpMenu_->items().empty()) {
        const auto& first = dcpMenu_->items().front();
        first->setState(1);
        if (dcpButton_) dcpButton_->setText(first->title());
    }
}

// Returns the first ticked item, or null when there is no menu yet or the stored name matched no
// row.
std::shared_ptr<VXSuperMenuItem> VXDCPParameterViewController::getSelectedMenuItem() const {
    if (dcpMenu_)
        for (const auto& item : dcpMenu_->items())
            if (item->state() == 1) return item;
    return nullptr;
}

void VXDCPParameterViewController::dcpButtonAction() {
    if (!dcpMenu_ || !dcpButton_) return;
    // Pressed before the menu opens, since closeCallback is what releases it; pressing afterwards
    // could leave it down if the menu had already closed.
    dcpButton_->setPushed(true);
    dcpMenu_->popUpFromView(dcpButton_);
}

void VXDCPParameterViewController::selectDCPActionHandler(VXSuperMenuItem& item) {
    const auto* record = recordOf(item);
    if (!record) return;
    // A key missing from the record becomes an unset optional, which the setter refuses, while an
    // empty string passes. The default row depends on this difference, as its path is empty.
    setParamOptionalDataWithPath(ns::find(*record, VXDCPPathKey) ? std::optional(text(*record, VXDCPPathKey)) : std::nullopt,
                                 ns::find(*record, VXDCPNameKey) ? std::optional(text(*record, VXDCPNameKey)) : std::nullopt);
}

void VXDCPParameterViewController::setParamOptionalDataWithPath(const std::optional<std::string>& path,
                                                                const std::optional<std::string>& filename) {
    const auto& p = parameter();
    if (!p || !path || !filename) return;
    p->setOptionalData(std::make_shared<const ns::Value>(ns::Dictionary{
                           {VXParameterOptionalDataPathKey, *path}, {VXParameterOptionalDataOrigFileNameKey, *filename}}),
                       VXParameterOptionalDataFileRecord);
}

// Shows a modal panel for one file and hands the path to completion, whose result tells whether
// the file was taken. Without a user profile folder there is nowhere to put a file, so the panel
// is not shown.
void VXDCPParameterViewController::showOpenPanelWithAllowedFileTypes(const std::vector<std::string>& types,
                                                                     const std::string& lastDirURLKey,
                                                                     const std::function<bool(const std::string&)>& completion) {
    if (!VXDCPHelper::userDCPsPath()) return;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    ns::OpenPanel panel;
    panel.allowedFileTypes = types;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    if (const auto last = defaults.objectForKey(lastDirURLKey)) panel.directory = ns::URL::URLWithString(last->stringValue()).path();
    if (panel.runModal() != ns::ModalResponseOK || panel.paths.empty()) return;
    const std::string chosen = panel.paths.front();
    if (!completion || !completion(chosen)) return;
    // Reached only after success, so a cancelled or refused choice leaves the remembered folder
    // alone. Choosing "/p/q/A.dcp" stores the file URL of "/p/q", which the next panel turns back
    // into a path to start from.
    defaults.setString(lastDirURLKey, ns::URL::fileURLWithPath(ns::path::deletingLastPathComponent(chosen)).absoluteString());
    defaults.synchronize();
}

void VXDCPParameterViewController::loadCustomDCPAction() {
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // The controller may be gone by the time the modal panel ends; the callback then returns false
    // and no folder is remembered.
    showOpenPanelWithAllowedFileTypes({"dcp"}, kLastDirKey, [weak](const std::string& path) {
        auto self = std::static_pointer_cast<VXDCPParameterViewController>(weak.lock());
        return self && self->loadCustomDCPFromPath(path);
    });
}

// Copies the file into the user's profile folder under its own name and chooses the copy, so the
// parameter does not depend on the original staying in place. A file of that name already there is
// not overwritten: the user is told and false is returned.
bool VXDCPParameterViewController::loadCustomDCPFromPath(const std::string& path) {
    const auto folder = VXDCPHelper::userDCPsPath();
    if (!folder) return false;
    const std::string destination = ns::path::appendingPathComponent(*folder, ns::path::lastPathComponent(path));
    auto& files = ns::FileManager::defaultManager();
    if (files.fileExistsAtPath(destination)) {
        asyncShowAlertWithInformativeText(kNameClashText);
        return false;
    }
    ns::Error error;
    if (!files.copyItemAtPath(path, destination, &error)) {
        VXSLOG("Couldn't copy DCP from %s to %s: %s", path.c_str(), destination.c_str(), error.message.c_str());
        return false;
    }
    // The order matters: the helper rereads the folder, the menu is rebuilt from its list, and
    // only then is the parameter set, so the new row exists when the tick is looked for. For
    // "A.dcp" the stored name is "A".
    VXDCPHelper::reloadUserDCPs();
    reloadDCPMenu();
    setParamOptionalDataWithPath(destination, ns::path::deletingPathExtension(ns::path::lastPathComponent(destination)));
    return true;
}

void VXDCPParameterViewController::loadDCPFromDNGAction() {
    std::weak_ptr<VXViewController> weak = weak_from_this();
    showOpenPanelWithAllowedFileTypes({"dng"}, kDngLastDirKey, [weak](const std::string& path) {
        auto self = std::static_pointer_cast<VXDCPParameterViewController>(weak.lock());
        return self && self->loadDCPFromDNGAtPath(path);
    });
}

// Works like loadCustomDCPFromPath, but extracts the profile instead of copying a file. "shot.dng"
// becomes "shot.dcp" in the user's folder, so it also clashes with a "shot.dcp" loaded as a custom
// profile. A failed extraction is shown to the user, where a failed copy is only logged.
bool VXDCPParameterViewController::loadDCPFromDNGAtPath(const std::string& path) {
    const auto folder = VXDCPHelper::userDCPsPath();
    if (!folder) return false;
    const std::string name = ns::path::deletingPathExtension(ns::path::lastPathComponent(path));
    const std::string destination = ns::path::appendingPathComponent(*folder, name + ".dcp");
    if (ns::FileManager::defaultManager().fileExistsAtPath(destination)) {
        asyncShowAlertWithInformativeText(kNameClashText);
        return false;
    }
    if (!VXImageUtils::extractDcpFromDng(path, destination)) {
        asyncShowAlertWithInformativeText(kExtractFailedText);
        return false;
    }
    VXDCPHelper::reloadUserDCPs();
    reloadDCPMenu();
    setParamOptionalDataWithPath(destination, name);
    return true;
}

// Deletes a user profile's file after asking. A record without a path, or whose file is already
// gone, is ignored before the menu is closed or a question is shown.
void VXDCPParameterViewController::userDCPMenuItem(VXUserDCPMenuItem&, const ns::Dictionary& record) {
    const std::string path = text(record, VXDCPPathKey);
    auto& files = ns::FileManager::defaultManager();
    if (path.empty() || !files.fileExistsAtPath(path)) return;
    if (dcpMenu_) dcpMenu_->close();
    ns::Alert alert;
    alert.messageText = vxLocalized("Are you sure you want to delete") + " '" + text(record, VXDCPNameKey) + "'?";
    // The order carries the meaning: Delete is the first button, and only AlertFirstButtonReturn
    // goes on to remove the file.
    alert.buttons = {vxLocalized("Delete"), vxLocalized("Cancel")};
    // Nobody to ask: nothing is deleted.
    alert.answerWithoutUser = ns::AlertSecondButtonReturn;
    if (alert.runModal() != ns::AlertFirstButtonReturn) return;
    // Read before reloadDCPMenu replaces the items. The paths are compared here, not the names, so
    // a ticked profile of the same name in another place does not count as the deleted one.
    const auto selected = getSelectedMenuItem();
    const auto* selectedRecord = selected ? recordOf(*selected) : nullptr;
    const bool wasTicked = selectedRecord && text(*selectedRecord, VXDCPPathKey) == path;
    ns::Error error;
    if (!files.removeItemAtPath(path, &error)) {
        VXSLOG("Couldn't delete DCP at %s: %s", path.c_str(), error.message.c_str());
        return;
    }
    VXDCPHelper::reloadUserDCPs();
    reloadDCPMenu();
    // A deleted profile must not stay the parameter's choice, so the default row at the front is
    // chosen in its place. If another profile was ticked, the parameter is left alone and
    // validateSelection only restores the tick in the rebuilt menu.
    if (wasTicked && dcpMenu_ && !dcpMenu_->items().empty()) selectDCPActionHandler(*dcpMenu_->items().front());
    validateSelection();
}

// Stores the ticked profile for the active layer's camera, moving path and name from the menu
// record's keys to those of the optional data, the shape setParamOptionalDataWithPath writes. Does
// nothing when no profile row is ticked.
void VXDCPParameterViewController::setAsDefaultForThisCameraAction() {
    const auto item = getSelectedMenuItem();
    const auto* record = item ? recordOf(*item) : nullptr;
    if (!record) return;
    const auto [name, model] = cameraOfActiveLayer();
    VXDCPHelper::setAsDefaultDcpInfo(ns::Dictionary{{VXParameterOptionalDataPathKey, text(*record, VXDCPPathKey)},
                                                    {VXParameterOptionalDataOrigFileNameKey, text(*record, VXDCPNameKey)}},
                                     name, model);
}

void VXDCPParameterViewController::showSystemDCPsFolderAction() {
    const auto folder = VXDCPHelper::systemDCPsPath();
    if (!folder || !ns::FileManager::defaultManager().fileExistsAtPath(*folder)) return;
    if (!ns::Workspace::sharedWorkspace().openFile(*folder)) VXSLOG("Couldn't open the system DCP folder %s", folder->c_str());
}

void VXDCPParameterViewController::asyncShowAlertWithInformativeText(const std::string& informative) {
    // Posted, so the caller returns before the alert opens its modal loop; a refused file is thus
    // reported after the load has ended. The text is captured by value and the controller not at
    // all, so neither has to outlive the call.
    ns::RunLoop::main().post([informative] {
        ns::Alert alert;
        alert.informativeText = informative;
        alert.buttons = {vxLocalized("OK")};
        alert.runModal();
    });
}
