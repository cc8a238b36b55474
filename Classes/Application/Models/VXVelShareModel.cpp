/*
 * Ties sharing to the File menu, the share popover and the web targets. Validation or the
 * popover's opening makes the menu items on demand, and both routes hand the share manager the
 * same kind of prepare handler. That handler renders the active document, writes the picture to a
 * temporary file and passes its path on; for a web target the path comes back here, is loaded as
 * an image and goes to the target's presenter. Callbacks hold the model weakly, so the model must
 * be owned by a shared pointer before the menu or popover is made.
 */
#include "Classes/Application/Models/VXVelShareModel.h"

#include <Platform/ImageIO/ImageSource.h>

#include <algorithm>
#include <filesystem>

#include "Classes/Application/Models/VX2018ShareMenuController.h"
#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/VXCurrentMainModelProtocol.h"
#include "Classes/Service/Services/VXMenu.h"
#include "Classes/Common/VXShareMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXImagePropertyValues.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/Text/Text.h"
#include "Platform/VXServices/VXStatistics.h"
#if !VX_PHOTO_EXTENSION
#include "VX500px/Controller/VX500px.h"
#endif

namespace fs = std::filesystem;

namespace {

// Null for a missing dictionary, a missing key or a value that is not text. The pointer leads into
// the dictionary and is valid only as long as that value is.
const std::string* textOf(const imageio::Dictionary* d, const char* key) {
    const imageio::Value* v = d ? d->find(key) : nullptr;
    return v && v->isString() ? &v->string() : nullptr;
}

std::string withoutEllipsis(std::string title) {
    // Removes each run of three full stops, wherever it stands: "Share..." becomes "Share". The
    // search ends when none is left.
    for (std::size_t at; (at = title.find("...")) != std::string::npos;) title.erase(at, 3);
    return title;
}


}  // namespace

// ---- credentials ----

std::string VXShareCredentials::settingsPath() {
    return ns::path::appendingPathComponent(ns::FileManager::preferencesDirectory(), "CorvaneHDR/ShareCredentials.plist");
}

// A missing or unreadable file leaves all four keys empty, and a missing or non-text entry leaves
// just its own empty; hasKeysFor then reports the target as lacking its keys. The file is read at
// each call, so nothing is cached between them.
VXShareCredentials VXShareCredentials::load() {
    VXShareCredentials c;
    const auto plist = ns::PropertyListSerialization::propertyListWithContentsOfFile(settingsPath());
    const ns::Dictionary* d = plist ? plist->asDictionary() : nullptr;
    if (!d) return c;
    auto read = [&](const char* key, std::string& into) {
        if (auto it = d->find(key); it != d->end() && it->second.asString()) into = *it->second.asString();
    };
    read("SmugMugAPIKey", c.smugMugAPIKey);
    read("SmugMugAPISecret", c.smugMugAPISecret);
    read("500pxConsumerKey", c.fiveHundredPxConsumerKey);
    read("500pxConsumerSecret", c.fiveHundredPxConsumerSecret);
    return c;
}

// A target needs both its key and its secret. Any name other than "SmugMug" is tested against the
// 500px pair.
bool VXShareCredentials::hasKeysFor(const std::string& target) const {
    return target == "SmugMug" ? !smugMugAPIKey.empty() && !smugMugAPISecret.empty()
                               : !fiveHundredPxConsumerKey.empty() && !fiveHundredPxConsumerSecret.empty();
}

// No SmugMug sheet is built in: an empty presenter.
VXShareTargetPresenter& VXVelShareModel::smugMugPresenter() {
    static VXShareTargetPresenter presenter;
    return presenter;
}

VXShareTargetPresenter& VXVelShareModel::fiveHundredPxPresenter() {
#if VX_PHOTO_EXTENSION
    // The extension does not link the sharing framework; its menu offers no 500px entry.
    static VXShareTargetPresenter presenter;
#else
    static VXShareTargetPresenter presenter = [](const VXShareTargetRequest& r) {
        return VX500px::show500pxInWindow(r.window, r.image, r.imageName, r.apiKey, r.apiSecret, r.userInfo);
    };
#endif
    return presenter;
}

bool VXVelShareModel::isTargetAvailable(const std::string& target) {
    // Returned by reference, so a presenter assigned through the accessor is the one tested here
    // and used later by shareToTarget.
    const auto& presenter = target == "SmugMug" ? smugMugPresenter() : fiveHundredPxPresenter();
    return presenter && VXShareCredentials::load().hasKeysFor(target);
}

// ---- model ----

std::shared_ptr<VXVelShareModel> VXVelShareModel::initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    auto model = std::shared_ptr<VXVelShareModel>(new VXVelShareModel);
    model->mainModel_ = mainModel;
    return model;
}

VXVelShareModel::~VXVelShareModel() {
    // The File menu can still hold these items after the model has gone, so they are disabled and
    // the submenu loses its delegate, which was this model.
    if (exportItem_) exportItem_->setEnabled(false);
    if (shareItem_) {
        shareItem_->setEnabled(false);
        if (shareItem_->submenu()) shareItem_->submenu()->setDelegate(nullptr);
    }
}

std::shared_ptr<VXMainModelProtocol> VXVelShareModel::activeMainModel() const {
    // The application's current document wins over the one this model was made with, so one set of
    // menu items follows the user from document to document. The own model serves when the
    // delegate offers no current document.
    if (auto controller =
            std::dynamic_pointer_cast<VXCurrentMainModelProtocol>(ns::Application::sharedApplication().delegate()))
        if (auto current = controller->currentMainModel()) return current;
    return mainModel();
}

VXShareMainModelProtocol* VXVelShareModel::activeDocument() const {
    // The document is kept alive by the document controller (or by whoever handed it over).
    return dynamic_cast<VXShareMainModelProtocol*>(activeMainModel().get());
}

std::string VXVelShareModel::activeImageName() const {
    auto* doc = activeDocument();
    // The folder and the last extension fall away: "/pictures/a.b.tif" gives "a.b". Without a
    // document the name is empty.
    return doc ? fs::path(doc->originalImagePath()).stem().string() : std::string();
}

std::shared_ptr<ns::Menu> VXVelShareModel::fileMenu() const {
    const auto& mainMenu = ns::Application::sharedApplication().mainMenu();
    auto file = mainMenu ? mainMenu->itemWithTag(VXMenuTagFile) : nullptr;
    return file ? file->submenu() : nullptr;
}

bool VXVelShareModel::menuCreated() const {
    auto file = fileMenu();
    // The "Open In" item alone marks the menu as made, so it must carry its tag for
    // createShareMenuIfNeeded to stop at a second call.
    return file && file->itemWithTag(VXMenuTagOpenIn);
}

bool VXVelShareModel::hasRepresentedObject() const {
    auto file = fileMenu();
    auto item = file ? file->itemWithTag(VXMenuTagOpenIn) : nullptr;
    // The emptiness test must precede front(), which is undefined on an empty list. Only the first
    // entry is looked at; without an object on it, validateMenu takes the menu down and makes it
    // again.
    return item && item->submenu() && !item->submenu()->items().empty() &&
           item->submenu()->items().front()->representedObject();
}

bool VXVelShareModel::canExport() const {
    auto* doc = activeDocument();
    auto state = doc ? doc->appState() : nullptr;
    // A null state also covers a missing document, so this test guards the use of doc after it. A
    // running progress on the export window blocks a second export.
    if (!state || VXProgress::isProgressActive(doc->exportWindow())) return false;
    // Hand and brush are the only modes that allow export.
    return state->currentMode() == VXModeHand || state->currentMode() == VXModeBrush;
}

VXShareCompletion VXVelShareModel::analyticsCompletion() const {
    return [](const VXSharingObject& object) {
        // The title shown to the user is what gets reported; an object without one is not counted.
        const std::string title = VXShareManager::sharedManager().titleForSharingObject(object);
        // Nothing is built without the analytics table: fire() takes that.
        if (!title.empty()) VXTrackUserAction::fire(VXEditImageScreenAction::exportTo(title));
    };
}

void VXVelShareModel::createShareMenuIfNeeded() {
    auto file = fileMenu();
    if (!file || menuCreated()) return;
    auto& manager = VXShareManager::sharedManager();
    manager.setMenuClass([](const std::string& title) { return std::make_shared<VXMenu>(title); });
    // TIFF is the general format, while e-mail gets JPEG through the narrower calls below.
    const auto tiff = shareAsyncPrepareImagesHandlerForImageType(kTIFFType);
    const auto jpeg = shareAsyncPrepareImagesHandlerForImageType(kJPEGType);
    std::weak_ptr<VXVelShareModel> weak = weak_from_this();
#if !VX_PHOTO_EXTENSION
    // A web target without its sheet or its keys would do nothing: its entries are disabled.
    manager.addSharingWithIdentifier(
        "SmugMug", "SmugMug", "share_smugmug_icon", "share_smugmug",
        [weak](const ns::Array& items) {
            if (auto self = weak.lock()) self->shareToSmugMug(items);
        },
        [] { return isTargetAvailable("SmugMug"); });
    manager.addSharingWithIdentifier(
        "500px", "500px", "500px_logo", "share_500px",
        [weak](const ns::Array& items) {
            if (auto self = weak.lock()) self->shareTo500px(items);
        },
        [] { return isTargetAvailable("500px"); });
#endif
    // A delegate that the File menu already has is left in place; otherwise the active document
    // becomes the delegate if it can act as one.
    if (!file->delegate())
        if (auto delegate = std::dynamic_pointer_cast<ns::MenuDelegate>(activeMainModel())) file->setDelegate(delegate);
    // Evaluated when the manager asks, not now, so it follows the document and mode of that
    // moment. Once the model has gone it answers false.
    auto validation = [weak] {
        auto self = weak.lock();
        return self && self->canExport();
    };
    // Both places are counted from the anchor: with the anchor at index 4 the export item goes in
    // at 6 and the share item at 7, right below it.
    const int64_t i = file->indexOfItemWithTag(VXMenuTagShareAnchor);
    const std::size_t at = i < 0 ? file->items().size() : std::size_t(i);

    auto exportItem = manager.exportMenuItemWithAsyncPrepareBlock(tiff, validation, shareManagerType());
    // The completion does nothing, so opening in another application fires no analytics event from
    // here, unlike sharing.
    manager.configureExportMenuItem(exportItem, [](const VXSharingObject&) {});
    exportItem->setTag(VXMenuTagOpenIn);
    exportItem->setTitle(withoutEllipsis(exportItem->title()));
    file->insertItem(exportItem, at + 2);

    auto shareItem = manager.shareMenuItemWithAsyncPrepareBlock(tiff, validation, shareManagerType());
    manager.configureShareMenuItem(shareItem, {VXSharingServiceNameComposeEmail}, jpeg, validation);
    manager.configureShareMenuItem(shareItem, analyticsCompletion());
    shareItem->setTag(VXMenuTagShare);
    shareItem->setTitle(withoutEllipsis(shareItem->title()));
    // A share item that the menu already has under this tag stays, and no second one is inserted.
    if (!file->itemWithTag(VXMenuTagShare)) file->insertItem(shareItem, at + 3);

    auto popover = shareController();
    // The general handler goes first because it overwrites every object's handler; the e-mail one
    // then replaces it where it applies. The popover outlives a rebuild of the menu, so both are
    // set again.
    popover->setPrepareImagesHandler(tiff);
    popover->setPrepareImagesHandlerForShareServiceTypes(jpeg, {VXSharingServiceNameComposeEmail});
    exportItem_ = exportItem;
    shareItem_ = shareItem;
    // With the model as delegate, menuNeedsUpdate can hide the mail entry as the submenu opens.
    if (shareItem->submenu()) shareItem->submenu()->setDelegate(shared_from_this());
    popover->setSharingCompletion(analyticsCompletion());
    popover->setOpenInCompletion([](const VXSharingObject&) {});
}

void VXVelShareModel::validateMenu() {
    // The order matters: createShareMenuIfNeeded returns at once while an "Open In" item exists,
    // so one without applications has to be cleared away before a new one can be made.
    if (!hasRepresentedObject()) clearShareMenu();
    createShareMenuIfNeeded();
    if (exportItem_) exportItem_->setEnabled(canExport());
    if (shareItem_) {
        auto* doc = activeDocument();
        auto state = doc ? doc->appState() : nullptr;
        // The share item follows the interface service's rule for the current mode and not
        // canExport; without a document or state it is disabled.
        shareItem_->setEnabled(state && VXUserInterfaceService::sharedInstance().enabled(VXUIIdShare, state->currentMode()));
    }
}

void VXVelShareModel::clearShareMenu() {
    auto file = fileMenu();
    // Both items go together, so the rebuild that follows starts from neither. A tag that is not
    // in the menu is skipped.
    if (!file) return;
    for (int64_t tag : {VXMenuTagOpenIn, VXMenuTagShare})
        if (auto item = file->itemWithTag(tag)) file->removeItem(item);
}

void VXVelShareModel::showSharePopupFromView(QWidget* view, std::function<void()> closeCallBack) {
    // Comes before shareController so that the web targets are registered by the time a new
    // popover reads its services.
    createShareMenuIfNeeded();
    auto popover = shareController();
    // The popover is reused, so each showing replaces the callback of the one before.
    popover->closeCallback = std::move(closeCallBack);
    popover->show(view);
}

std::shared_ptr<VX2018ShareMenuController> VXVelShareModel::shareController() {
    // Built at the first request and kept for the model's life; its list of services and
    // applications is therefore that of the first request.
    if (!shareController_) {
        shareController_ = VX2018ShareMenuController::create();
        std::weak_ptr<VXVelShareModel> weak = weak_from_this();
        // The model owns the popover and the popover owns this callback, so a strong pointer would
        // keep both alive. The document is looked up at the click, not when the popover is built.
        shareController_->exportToImageCallback = [weak](VXSuperMenuItem&) {
            auto self = weak.lock();
            if (auto* doc = self ? self->activeDocument() : nullptr) doc->exportToImage();
        };
        configureShareMenuController(*shareController_);
    }
    return shareController_;
}

void VXVelShareModel::configureShareMenuController(VX2018ShareMenuController& popover) {
    // General handler first, e-mail second, for the same reason as in createShareMenuIfNeeded.
    popover.setPrepareImagesHandler(shareAsyncPrepareImagesHandlerForImageType(kTIFFType));
    popover.setPrepareImagesHandlerForShareServiceTypes(shareAsyncPrepareImagesHandlerForImageType(kJPEGType),
                                                        {VXSharingServiceNameComposeEmail});
}

void VXVelShareModel::menuNeedsUpdate(ns::Menu& menu) {
    const bool mailIsDefault = VXShareManager::sharedManager().isDefaultMailApp();
    // The entry is hidden rather than removed, so it can return when the default mail application
    // changes. It is found by its title.
    for (const auto& item : menu.items())
        if (item->title() == "Mail") item->setHidden(!mailIsDefault);
}

std::string VXVelShareModel::shareFolder() { return ns::FileManager::privateTemporaryDirectory(); }

// The returned handler works in two stages: it asks the active document for a rendered image, then
// saves that image and passes the path to completion. Completion runs only after a successful
// save; where the model or document has gone, it is not called.
VXSharePrepareHandler VXVelShareModel::shareAsyncPrepareImagesHandlerForImageType(const std::string& typeIdentifier) {
    std::weak_ptr<VXVelShareModel> weak = weak_from_this();
    return [weak, typeIdentifier](std::function<void(const ns::Array&)> completion) {
        auto self = weak.lock();
        auto model = self ? self->activeMainModel() : nullptr;
        auto* doc = dynamic_cast<VXShareMainModelProtocol*>(model.get());
        if (!doc) return;
        // The document is fixed when the export begins, so switching to another one while the
        // image is rendered does not change the name or properties the file gets. It is held
        // weakly, so a closed document is not kept alive by a pending export.
        std::weak_ptr<VXMainModelProtocol> weakModel = model;
        doc->generateImageForExport(
            [weak, weakModel, typeIdentifier, completion](imageio::ImageRef image) {
                auto self = weak.lock();
                auto model = weakModel.lock();
                auto* doc = dynamic_cast<VXShareMainModelProtocol*>(model.get());
                if (!self || !doc) return;
                // Every type other than TIFF gets the "jpeg" extension, and the letter case of the
                // identifier does not matter.
                const std::string extension = text::equalsIgnoringCase(typeIdentifier, kTIFFType) ? "tiff" : "jpeg";
                const std::string folder = shareFolder();
                // For "IMG_1.CR2" shared as TIFF the name is "IMG_1_edit.tiff". An empty folder
                // gives an empty path, which counts as not ready.
                const std::string path =
                    folder.empty() ? std::string()
                                   : ns::path::appendingPathComponent(
                                         folder, fs::path(doc->originalImagePath()).stem().string() + "_edit." + extension);
                // A share of the same picture writes its file again; the folder is the user's own,
                // so the file is made afresh rather than opened through whatever stood there.
                bool ready = !path.empty();
                if (ready) {
                    std::error_code ec;
                    // The removal's error is ignored, since a first share has nothing to remove.
                    // Whether the way is free is decided by the exclusive creation next, which
                    // fails if something still stands there.
                    fs::remove(path, ec);
                    ready = ns::FileManager::createFileExclusively(path);
                }
                const auto& properties = doc->imageProperties();
                // When the file could not be made, a null image and an empty path go in, and
                // completion still depends on what saveImage returns.
                if (VXExportHelper::saveImage(ready ? image : nullptr, ready ? path : std::string(), typeIdentifier,
                                              properties ? *properties : imageio::Dictionary(),
                                              doc->cachedOriginalImagePath()))
                    completion(ns::Array{ns::Value(path)});
            },
            doc->exportImageSize(), 0, 16);
    };
}

ns::Dictionary VXVelShareModel::metadata() const {
    ns::Dictionary info;
    auto* doc = activeDocument();
    // No document or no properties gives an empty dictionary, and below each entry is added only
    // if its source is there, so callers must expect any of them to be missing.
    if (!doc) return info;
    const auto& properties = doc->imageProperties();
    if (!properties) return info;
    namespace key = imageio::key;
    const imageio::Dictionary* tiff = properties->dictionary(key::TIFFDictionary);
    const auto* make = textOf(tiff, key::TIFFMake);
    const auto* cameraModel = textOf(tiff, key::TIFFModel);
    // Make and model are joined by a space and need each other; with only one of them there is no
    // camera entry.
    if (make && cameraModel) info["camera"] = *make + " " + *cameraModel;
    if (const auto* lens = textOf(properties->dictionary(key::ExifAuxDictionary), key::ExifLensModel)) info["lens"] = *lens;
    // The whole Exif dictionary is converted and passed under its own key.
    if (const imageio::Value* exif = properties->find(key::ExifDictionary)) info[key::ExifDictionary] = VXFoundationValue(*exif);
    if (const imageio::Dictionary* gps = properties->dictionary("{GPS}")) {
        if (const imageio::Value* v = gps->find("Latitude")) info["latitude"] = VXFoundationValue(*v);
        if (const imageio::Value* v = gps->find("Longitude")) info["longitude"] = VXFoundationValue(*v);
    }
    return info;
}

void VXVelShareModel::shareToSmugMug(const ns::Array& items) { shareToTarget(items, true); }
void VXVelShareModel::shareTo500px(const ns::Array& items) { shareToTarget(items, false); }

void VXVelShareModel::shareToTarget(const ns::Array& items, bool smugMug) {
    auto* doc = activeDocument();
    // Only the first item is shared; the emptiness test is what allows front() below.
    if (!doc || items.empty()) return;
    imageio::ImageRef image;
    if (const std::string* path = items.front().asString()) {
        // A path, or a file URL.
        std::string file = *path;
        if (file.rfind("file://", 0) == 0) file = file.substr(7);
        if (auto source = imageio::ImageSource::createWithPath(file)) image = source->createImage(0);
    }
    // Covers a first item that is not text as well as a file that could not be read; no presenter
    // is called then.
    if (!image) return;
    const auto credentials = VXShareCredentials::load();
    VXShareTargetRequest request;
    request.window = doc->exportWindow();
    request.image = image;
    request.imageName = fs::path(doc->displayName()).stem().string();
    // Key and secret must come from the same target as the presenter chosen below, so all three
    // hang on the one flag.
    request.apiKey = smugMug ? credentials.smugMugAPIKey : credentials.fiveHundredPxConsumerKey;
    request.apiSecret = smugMug ? credentials.smugMugAPISecret : credentials.fiveHundredPxConsumerSecret;
    request.userInfo = metadata();
    auto& presenter = smugMug ? smugMugPresenter() : fiveHundredPxPresenter();
    // Counted only when the sheet was really shown.
    if (presenter && presenter(request)) VXStatistics::shareTo(smugMug ? "16" : "76");
}
