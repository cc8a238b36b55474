/*
 * Runs the application from launch to quit and manages its open documents. Files reach
 * applicationOpenFiles, which treats the request as a preset pack, presets or documents; a
 * document then goes through openDocumentWithContentsOfURL, which finds it open, fills an empty
 * one or makes a new one. In plug-in mode pluginDocumentOpened_ limits the run to one document. A
 * quit passes applicationShouldTerminate, where reviewing_, changesReviewed_ and quitRequested_
 * decide whether the user is asked. Callbacks hold the controller weakly, so it has to be owned by
 * a shared pointer.
 */
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXBuildVariant.h"

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Main/Controllers/VXPluginHostWatch.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017PresetsMigrationService.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Helpers/VXKeyboardPlugin/VXKeyboardPluginLink.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "Platform/Foundation/Path.h"
#include "Platform/AppKit/AppleEventManager.h"
#include "Platform/AppKit/FileWrapper.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/FileManager.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "Platform/AppKit/RunningApplication.h"
#include "Platform/AppKit/SoftwareUpdater.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXAnalytics.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXPushNotification.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXServices/VXStatistics.h"

namespace {

// Registration and every lookup of running instances must use the same identifier, so the fixed
// fallback for a missing or non-text entry lives here.
std::string bundleIdentifier() {
    const auto info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* id = ns::find(info, "CFBundleIdentifier");
    return id && id->asString() ? *id->asString() : std::string("CorvaneHDR");
}

}  // namespace

VXDocumentController::VXDocumentController() = default;

VXDocumentController::~VXDocumentController() {
    // The updater was given a bare pointer to this object. It is cleared only if it is still this
    // one, so that another delegate set since then stays.
    if (ns::SoftwareUpdater::sharedUpdater().delegate() == this) ns::SoftwareUpdater::sharedUpdater().setDelegate(nullptr);
}

std::string VXDocumentController::launchModeLabel(int64_t owner) {
    switch (owner) {
        case VXSPluginModeManager::Lightroom: return "as Plugin - Lightroom";
        case VXSPluginModeManager::Photoshop: return "as Plugin - Photoshop";
        case VXSPluginModeManager::Aperture: return "as Plugin - Aperture";
        case VXSPluginModeManager::PhotoshopElements: return "PSElementsPlugin";
        default: return "as Standalone";
    }
}

int64_t VXDocumentController::statisticsCode(int64_t owner) {
    switch (owner) {
        case VXSPluginModeManager::Lightroom: return 93;
        case VXSPluginModeManager::Photoshop: return 92;
        case VXSPluginModeManager::Aperture: return 95;
        case VXSPluginModeManager::PhotoshopElements: return 94;
        // A host the statistics do not know is counted as a plug-in start of no particular host.
        default: return 90;
    }
}

void VXDocumentController::applicationWillFinishLaunching() {
    // The logger is set up first, ahead of the steps that may write to it.
    KLCommon::setupLogger();
    VXStatistics::start();
    std::weak_ptr<VXDocumentController> weak = weak_from_this();
    ns::AppleEventManager::sharedAppleEventManager().setEventHandler("aevt", "quit", [weak] {
        if (auto self = weak.lock()) self->handleQuitEvent();
    });
    // Comes before both lookups of running instances: clearHistoryIfCan compares their number with
    // 2 and so counts this process as one of them.
    ns::RunningApplication::registerCurrentApplication(bundleIdentifier());
    // Histories of runs that ended without taking theirs away (killed, crashed); a running
    // editor's stay.
    {
        const auto running = ns::RunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier());
        // The predicate answers whether a process is still running. With 100 and 200 in the list,
        // a history of process 150 gets false and is removed.
        VXHistoryManager::removeHistoriesOfEndedProcesses(
            [&running](int pid) { return std::find(running.begin(), running.end(), pid) != running.end(); });
    }

    auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode()) {
        VXStatistics::openedAsPlugin(statisticsCode(plugin.pluginOwner()));
        VXTrackUserAction::fire(VXAppLaunchAction::executedAsPluginNamed(launchModeLabel(plugin.pluginOwner())));
    } else {
        // Only a stand-alone start tries to clear the history; a plug-in start leaves it alone.
        VXTrackUserAction::fire(VXAppLaunchAction::standaloneExecution());
        clearHistoryIfCan();
    }
    // A cancelled edit ends the process with the host's file untouched.
    plugin.setQuitHandler([weak](int status) {
        // The status is stored before the termination starts, so the process ends with it. It is
        // set even if the controller has gone.
        ns::Application::sharedApplication().setExitStatus(status);
        if (auto self = weak.lock()) ns::Application::sharedApplication().terminate(self.get());
    });

    // What the preset and workspace services show goes to the desktop: alerts, and folders in
    // the file manager (the desktop opens the folder that holds what it is asked to select).
    // Set before the files given at launch open, so that a pack opened then is reported too.
    VXPresetServiceUIHooks hooks;
    hooks.showAlert = [](const std::string& message, const std::string& informative) {
        ns::Alert alert;
        alert.messageText = message;
        alert.informativeText = informative;
        alert.buttons = {VXSLocalization::localizedStringForKey("OK", {})};
        alert.runModal();
    };
    hooks.openFolder = [](const std::string& folder) {
        // The added "." makes the folder itself the holder of the selected item: "/a/Presets"
        // becomes "/a/Presets/.", and "/a/Presets" is what opens.
        ns::Workspace::sharedWorkspace().selectFile(ns::path::appendingPathComponent(folder, "."), "");
    };
    hooks.revealPath = [](const std::string& path) { ns::Workspace::sharedWorkspace().selectFile(path, ""); };
    VXPresetService::setUIHooks(hooks);
    VXWorkspaceService::setShowFolderHandler([](const std::string& folder) {
        ns::Workspace::sharedWorkspace().selectFile(ns::path::appendingPathComponent(folder, "."), "");
    });

#if VX_PHOTO_EXTENSION
    // The rest of this method is skipped in the extension, so the updater does not get this object
    // as its delegate there.
    return;  // the host updates the extension with its application
#endif
    auto& updater = ns::SoftwareUpdater::sharedUpdater();
    updater.setDelegate(this);
    if (auto item = checkForUpdatesMenuItem()) {
        if (plugin.isPluginMode()) {
            // A plug-in run takes the item out altogether; one that is in no menu is left as it
            // is.
            if (item->menu()) item->menu()->removeItem(item);
        } else {
            item->setTarget("SoftwareUpdater");
            item->setAction(ns::SoftwareUpdater::checkForUpdatesAction);
            // The updater has no feed to ask on Linux (the package manager updates the
            // application): the item stays disabled rather than do nothing.
            item->setEnabled(false);
        }
    }
}

void VXDocumentController::applicationDidFinishLaunching() {
    // The console bridge, for the life of the process; nothing when its settings switch it off.
    VXKeyboardPluginLink::linkSharedBridge([weak = weak_from_this()]() -> std::shared_ptr<VXMainModelProtocol> {
        // The document is looked up at each request, so the bridge follows a change of document.
        // It gets null once the controller has gone.
        auto self = weak.lock();
        return self ? self->currentMainModel() : nullptr;
    });
    // Without the property list nothing is registered, and the launch goes on.
    if (auto defaults = VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "UserDefaults"))
        ns::UserDefaults::standardUserDefaults().registerDefaults(*defaults);
    VXPushNotification::start();
}

namespace {

// Lowercased here, and the known extensions are lowercased where they are compared, so capitals in
// a file name do not matter.
std::string extensionOf(const std::string& path) { return VXStringAdditions::lowercased(ns::URL::fileURLWithPath(path).pathExtension()); }

}  // namespace

// Handles one request as a whole. The order of the checks matters: the host's smart object comes
// before any file, then packs, then presets, and what is left is opened as documents.
void VXDocumentController::applicationOpenFiles(const std::vector<std::string>& given) {
    // Holds until openDocument is called or the last window closes.
    isOpenByDrag_ = true;
    auto& plugin = VXSPluginModeManager::sharedManager();
    // The extension opens what it is given, as the stand-alone application does.
    const bool hosted = !VX_PHOTO_EXTENSION && plugin.isPluginMode();
    std::vector<std::string> paths = given;
    // In a hosted run the host's own list of pictures, when it has one, replaces the files given.
    if (hosted && !plugin.HDRPaths().empty()) paths = plugin.HDRPaths();
    // The host's smart object is the document: it reopens once, whatever the files.
    if (hosted && plugin.psSmartObjectDataExists()) {
        // makeUntitledDocumentOfType sets this flag when it loads the smart object, so a second
        // request opens nothing more.
        if (!pluginDocumentOpened_) openUntitledDocument(true);
        return;
    }
    if (paths.empty()) return;
    for (const auto& p : paths) {
        VXSLOG("file to open: %s", p.c_str());
        pendingFiles_.push_back(p);
    }
    // The first file decides what the whole request is.
    const std::string first = extensionOf(paths.front());
    const auto pack = VXPresetConstants::presetPackFileExtension();
    const auto preset = VXPresetConstants::presetFileExtension();
    if (pack && first == VXStringAdditions::lowercased(*pack)) {
        // A pack takes the whole request; files after the first are not looked at.
        VXPresetService::processPresetPackWithURL(ns::URL::fileURLWithPath(paths.front()));
        return;
    }
    if (preset && first == VXStringAdditions::lowercased(*preset)) {
        // offered counts the preset files and added those that were imported. Two presets and a
        // photo, with one preset refused, give offered 2, added 1 and one refusal with its reason;
        // the photo is passed over.
        size_t offered = 0, added = 0;
        std::vector<VXPresetService::RefusedPreset> refused;
        for (const auto& p : paths) {
            if (extensionOf(p) != VXStringAdditions::lowercased(*preset)) continue;
            ++offered;
            std::string reason;
            if (VXPresetService::importPresetWithPath(p, &reason))
                ++added;
            else
                refused.push_back({p, reason});
        }
        VXPresetService::reportImportedPresets(added, offered, refused);
        return;
    }
    std::vector<ns::URL> urls;
    for (const auto& p : paths) {
        // A path given on the command line may be relative to where the process started.
        std::error_code ec;
        // From "/home/u", "../p/a.png" becomes "/home/p/a.png". An empty path is kept empty so
        // that the check below can drop it instead of turning it into a folder.
        const std::string absolute = p.empty() ? p : std::filesystem::absolute(p, ec).lexically_normal().string();
        // If the path cannot be made absolute, it is used as it was given.
        const ns::URL url = ns::URL::fileURLWithPath(ec ? p : absolute);
        if (p.empty() || url.isEmpty()) {
            // One bad path is logged and skipped, and the others still open.
            VXSLOG("not a usable file path, left out: %s", p.c_str());
            continue;
        }
        urls.push_back(url);
    }
    openDocumentsWithContentsOfURLs(urls);
}

void VXDocumentController::handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>&, bool) {
    // There is no default behaviour: a subclass that does not override this fails at the first
    // call.
    throw std::logic_error("You must override handleOpenDocumentsWithContentOfUrls:moveTabToNewWindow: in a subclass");
}

void VXDocumentController::noteNewRecentDocumentURL(const ns::URL& url) {
    // Removing the address before inserting it keeps each one once, newest first: a, b, c followed
    // by c gives c, a, b. No length limit is applied here.
    recentDocumentURLs_.erase(std::remove(recentDocumentURLs_.begin(), recentDocumentURLs_.end(), url),
                              recentDocumentURLs_.end());
    recentDocumentURLs_.insert(recentDocumentURLs_.begin(), url);
}

// Makes the document without adding it to the list or showing it. It is null when the injector
// gives nothing or something that is not a document.
std::shared_ptr<ns::Document> VXDocumentController::makeUntitledDocumentOfType(const std::string&) {
    auto document = std::dynamic_pointer_cast<ns::Document>(VXInjectorService::makeInstanceByProtocol("VXMainModelProtocol"));
    auto& plugin = VXSPluginModeManager::sharedManager();
    auto vx = VXEditorContext(document).document();
    // Only the first document of a plug-in run with a smart object goes on to be filled; in all
    // other cases the new document is returned empty.
    if (VX_PHOTO_EXTENSION || !vx || pluginDocumentOpened_ || !plugin.isPluginMode() || !plugin.psSmartObjectDataExists())
        return document;
    // Set before reading, so a smart object that cannot be read is not tried again. The document
    // is returned even then.
    pluginDocumentOpened_ = true;
    // The dereference relies on the psSmartObjectDataExists() check above.
    auto wrapper = ns::FileWrapper::withSerializedRepresentation(*plugin.smartPressetData());
    if (!wrapper || !vx->readFromFileWrapper(*wrapper, VXDocument::kPackageType, plugin.imagePath()))
        VXSLOG("%s: the host's smart-object document (%s, %s) cannot be read with the picture %s",
               vx->displayName().c_str(), wrapper ? "given" : "none", VXDocument::kPackageType,
               plugin.imagePath().c_str());
    return document;
}

// The plain form: it makes a new document each time and leaves its mode alone.
// openUntitledDocumentAndDisplay adds the reuse in plug-in mode and the move to the start mode.
std::shared_ptr<ns::Document> VXDocumentController::openUntitledDocument(bool display) {
    auto document = makeUntitledDocumentOfType(kDocumentType);
    if (!document) return nullptr;
    addDocument(document);
    document->makeWindowControllers();
    if (display) document->showWindows();
    return document;
}

std::shared_ptr<ns::Document> VXDocumentController::openUntitledDocumentAndDisplay(bool display) {
    // A plug-in run does not gain a second empty document: the last one is returned, and display
    // has no effect on it.
    if (VXSPluginModeManager::sharedManager().isPluginMode() && !documents_.empty()) return documents_.back();
    auto document = openUntitledDocument(display);
    if (!document) {
        VXSLOG("no untitled document: the injector made none");
        return nullptr;
    }
    if (auto vx = VXEditorContext(document).document())
        if (auto state = vx->appState(); state && state->currentMode() != VXModeOnboarding)
            state->transitStartWithRelease(VXModeLoad);
    return document;
}

namespace {

// Reads the package at the URL, whether a folder or a flat property list.
bool readPackage(VXDocument& document, const ns::URL& url) {
    // A path that gives no wrapper counts as not read, which sends the callers on to try the file
    // as a zip archive.
    auto wrapper = ns::FileWrapper::withPath(url.path());
    return wrapper && document.readFromFileWrapper(*wrapper, VXDocument::kPackageType);
}

}  // namespace

// Takes one of three routes: the only open document if it has no picture yet, a new document for a
// picture, or a new document for a package. A package is tried as a folder or property list first
// and as a zip archive second. The result can be a document that read nothing, so the caller
// checks it for a picture.
std::shared_ptr<ns::Document> VXDocumentController::makeDocumentWithContentsOfURL(const ns::URL& url,
                                                                               const std::string& typeName) {
    const bool image = typeName == kImageType;
    std::shared_ptr<ns::Document> result;
    // An empty start screen is filled in place, so no second window appears beside it. It is
    // already in the list and is not added again.
    if (documents_.size() == 1)
        if (auto only = VXEditorContext(documents_.front()).document(); only && only->originalImagePath().empty()) {
            if (image)
                only->setURL(url, typeName);
            else if (!readPackage(*only, url))
                readDocument(only, url);
            noteNewRecentDocumentURL(url);
            result = only;
        }
    if (!result && image) {
        auto document = VXEditorContext::of(VXInjectorService::make<VXMainModelProtocol>()).document();
        if (!document) return nullptr;
        // A picture's document joins the list before its address is set.
        addDocument(document);
        document->setURL(url, typeName);
        noteNewRecentDocumentURL(url);
        result = document;
    } else if (!result) {
        auto document = VXEditorContext::of(VXInjectorService::make<VXMainModelProtocol>()).document();
        // A package's document joins the list only once it has been read. One that failed is
        // dropped here, and an untitled document takes its place for the zip attempt.
        if (document && readPackage(*document, url)) {
            addDocument(document);
            result = document;
        } else {
            // Not a folder nor a property list: perhaps the zip archive of one.
            result = openUntitledDocumentAndDisplay(false);
            if (!result) {
                VXSLOG("no untitled document: no empty document could be made");
                return nullptr;
            }
            readDocument(result, url);
        }
    }
    // Its own package and type: Save writes it back there instead of asking for a name.
    if (typeName == kDocumentType) {
        result->setFileURL(url);
        result->setFileType(typeName);
    }
    return result;
}

// Unpacks the archive to a folder, reads the package from there and deletes the folder whether or
// not the reading worked. It returns false when the document is of another kind, the unpacking
// fails or the package cannot be read.
bool VXDocumentController::readDocument(const std::shared_ptr<ns::Document>& document, const ns::URL& url) {
    auto vx = VXEditorContext(document).document();
    if (!vx) return false;
    const auto folder = VXZipArchiveHelper::unzipDocumentAtURL(url);
    if (!folder) return false;  // the helper said why
    bool read = false;
    if (auto wrapper = ns::FileWrapper::withPath(folder->path())) {
        read = vx->readFromFileWrapper(*wrapper, VXDocument::kPackageType);
        if (!read)
            VXSLOG("%s: the unpacked package %s (%s) cannot be read", vx->displayName().c_str(), folder->path().c_str(),
                   VXDocument::kPackageType);
    }
    // The wrapper was read at once and the history copied out of it: the unpacked copy is spent.
    ns::FileManager::defaultManager().removeItemAtPath(folder->path());
    return read;
}

void VXDocumentController::openDocumentWithContentsOfURL(const ns::URL& url, bool display,
                                                         const OpenCompletion& completion) {
    if (VXSPluginModeManager::sharedManager().isPluginMode()) {
        // The slot is shared with the smart-object document of makeUntitledDocumentOfType, so
        // whichever comes first is the run's only document.
        if (pluginDocumentOpened_) return;
        pluginDocumentOpened_ = true;
    }
    // The addresses must be equal for a file to count as open. The second argument of the
    // completion, true here, says that the document was open already.
    for (const auto& open : documents_)
        if (open->fileURL() && *open->fileURL() == url) {
            if (completion) completion(open, true, std::nullopt);
            return;
        }
    const bool package = url.pathExtension() == VXCommonHelper::documentExtension();
    // The extension alone decides: whatever does not carry the document extension is treated as a
    // picture.
    auto document = makeDocumentWithContentsOfURL(url, package ? kDocumentType : kImageType);
    if (!document) {
        VXSLOG("cannot open %s: no document for it", url.path().c_str());
        if (completion) completion(nullptr, false, std::string("The document could not be opened."));
        return;
    }
    // Set for a picture too, because the loop above recognises open files by this address.
    document->setFileURL(url);
    document->makeWindowControllers();
    if (display) document->showWindows();
    // A package that gave no image was not opened: the window stays as it was (the start screen)
    // and is not taken for that file, and whoever waits for the load hears that none comes.
    if (auto vx = VXEditorContext(document).document(); package && vx && vx->originalImagePath().empty()) {
        VXSLOG("cannot open %s: the package holds no readable document",
               url.path().c_str());
        // With the address cleared, a second try at the same file is not taken for one already
        // open. The document itself is still passed to the completion, along with the error.
        document->setFileURL(std::nullopt);
        if (completion) completion(document, false, std::string("The document could not be opened."));
        return;
    }
    if (completion) completion(document, false, std::nullopt);
}

bool VXDocumentController::applicationShouldTerminateAfterLastWindowClosed() {
    // The last window ends a plug-in run, so that the waiting host gets its turn; a stand-alone
    // application stays.
    isOpenByDrag_ = false;
    return VXSPluginModeManager::sharedManager().isPluginMode();
}

// Answers through then: true means the document may go, false means it stays. The answer can come
// before this method returns or, after Save, once the writing has finished, so callers must cope
// with both.
void VXDocumentController::reviewUnsavedChanges(const std::shared_ptr<ns::Document>& document,
                                                std::function<void(bool)> then) {
    if (!document || !document->isDocumentEdited()) {
        if (then) then(true);
        return;
    }
    ns::Alert alert;
    alert.messageText = VXSLocalization::localizedStringForKey("Do you want to save the changes made to the document \"%@\"?");
    // Replaces the two characters of "%@" with the document's name. A translation without them is
    // shown as it is.
    if (const auto at = alert.messageText.find("%@"); at != std::string::npos)
        alert.messageText.replace(at, 2, document->displayName());
    alert.informativeText = VXSLocalization::localizedStringForKey("Your changes will be lost if you don't save them.");
    // The order of the buttons fixes the answers: Save is the first return value, Cancel that plus
    // 1 and Don't Save that plus 2. The checks below depend on it.
    alert.buttons = {VXSLocalization::localizedStringForKey("Save"), VXSLocalization::localizedStringForKey("Cancel"),
                     VXSLocalization::localizedStringForKey("Don't Save")};
    // Nobody there to pick a file: an unattended run neither hangs on a save panel nor stays up.
    alert.answerWithoutUser = ns::AlertFirstButtonReturn + 2;
    const int answer = alert.runModal();
    if (answer == ns::AlertFirstButtonReturn) {
        // A save that fails or is given up reports false, so the document stays.
        document->saveDocumentWithCompletion([then](bool saved) {
            if (then) then(saved);
        });
        return;
    }
    // Only Don't Save gives true here; Cancel gives false.
    if (then) then(answer == ns::AlertFirstButtonReturn + 2);
}

void VXDocumentController::closeDocument(const std::shared_ptr<ns::Document>& document) {
    if (!document) return;
    std::weak_ptr<VXDocumentController> weak = weak_from_this();
    // A save may outlast both objects, so the callback looks them up again and does nothing if
    // either has gone.
    std::weak_ptr<ns::Document> weakDocument = document;
    reviewUnsavedChanges(document, [weak, weakDocument](bool mayClose) {
        auto self = weak.lock();
        auto doc = weakDocument.lock();
        if (!self || !doc || !mayClose) return;
        if (VXSPluginModeManager::sharedManager().isPluginMode()) {
            // Closing the host's document is giving up the edit.
            self->changesReviewed_ = true;
            VXSPluginModeManager::sharedManager().cancelEditImage();
            return;
        }
        if (auto vx = VXEditorContext(doc).document()) vx->resetChanges();
        // The empty document opens before the old one closes, so the application is not left
        // without a window in between.
        auto fresh = self->openUntitledDocumentAndDisplay(true);
        // Iterates over a copy, since closing a document can change the list.
        for (const auto& d : std::vector<std::shared_ptr<ns::Document>>(self->documents_))
            if (d != fresh) d->close();
    });
}

void VXDocumentController::applicationWillTerminate() {
    // Nothing reads this run's history once it ends: a plug-in run's result is handed back, and
    // an editor's documents are saved or given up by now.
    VXHistoryManager::removeHistoriesOfThisProcess();
}

// Asks about the current document's unsaved changes, then about several open documents, and in
// plug-in mode stops queued rendering. Cancel can mean either a refusal or a save still under way,
// which requests termination anew when it is done.
ns::TerminateReply VXDocumentController::applicationShouldTerminate() {
    ns::TerminateReply reply = ns::TerminateReply::Now;
    // A second request that arrives while the question is on screen is turned down, so questions
    // do not pile up.
    if (reviewing_) return ns::TerminateReply::Cancel;
    // The edited document asks before the application goes: saving is asynchronous (a thumbnail
    // is rendered first), so a save ends this request and quits again when it is written.
    // In plug-in mode the host decides what becomes of the edit (Apply, or the file kept).
    // Asked by another process, nothing is asked: the edits are kept already, and nobody may be
    // there to answer.
    // Once the host has gone, the edit is the user's alone and is asked about like any other.
    if (!changesReviewed_ && !quitRequested_ &&
        (!VXSPluginModeManager::sharedManager().isPluginMode() || VXPluginHostWatch::hostHasEnded()))
        if (auto document = std::dynamic_pointer_cast<ns::Document>(currentMainModel());
            document && document->isDocumentEdited() && VXEditorContext(document).document() &&
            VXEditorContext(document).document()->documentLoaded()) {
            // Tells three outcomes apart. Don't Save sets it to true and the quit goes on; Cancel
            // sets it to false; Save leaves it empty when the writing is still going on as
            // reviewUnsavedChanges returns.
            std::optional<bool> answered;
            reviewing_ = true;
            std::weak_ptr<VXDocumentController> weak = weak_from_this();
            reviewUnsavedChanges(document, [weak, &answered](bool mayQuit) {
                auto self = weak.lock();
                if (!self) return;
                // While reviewing_ is set the answer belongs to the call in progress and is only
                // recorded. After that call has returned, a finished save takes the path below and
                // starts the termination again.
                if (self->reviewing_) {
                    answered = mayQuit;
                    return;
                }
                // A save that failed keeps the application running, and changesReviewed_ stays
                // false, so the next quit asks again.
                if (!mayQuit) return;
                // Lets the new request pass the question it has just had answered.
                self->changesReviewed_ = true;
                ns::Application::sharedApplication().terminate(self.get());
            });
            reviewing_ = false;
            if (!answered) return ns::TerminateReply::Cancel;  // saving; quits once written
            if (!*answered) return ns::TerminateReply::Cancel;
            changesReviewed_ = true;
        }
    if (documents_.size() >= 2 && !quitRequested_) {
        ns::Alert alert;
        alert.messageText = VXBundleAdditions::replacingAppName(VXSLocalization::localizedStringForKey(
            "You have more than 1 <AppName> windows running. Do you want to review all the changes before you quit?", {}));
        alert.buttons = {VXSLocalization::localizedStringForKey("Yes", {}), VXSLocalization::localizedStringForKey("No", {})};
        // Unattended, nobody can review anything: the quit goes on rather than hang.
        alert.answerWithoutUser = ns::AlertSecondButtonReturn;
        // Yes means the user wants to look through the documents first, so it calls the quit off;
        // No lets it go on.
        if (alert.runModal() == ns::AlertFirstButtonReturn) reply = ns::TerminateReply::Cancel;
    }
    // No render may keep the process alive once the host waits for it to end.
    if (VXSPluginModeManager::sharedManager().isPluginMode())
        if (auto document = VXEditorContext::of(currentMainModel()).document())
            if (auto processor = document->imageProcessor()) processor->cancelProcessingQueue();
    return reply;
}

// Quits in steps: end an open dialog, mark the quit as requested from outside, then after a short
// delay keep the unsaved edits and terminate.
void VXDocumentController::handleQuitEvent() {
    auto& app = ns::Application::sharedApplication();
    if (app.hasModalWindow()) app.abortModal();
    // A quit request of another process (`kill`, the session's end, a service manager) waits for
    // no answer: nothing is asked, and edits not saved are kept in copies before the end.
    quitRequested_ = true;
    std::weak_ptr<VXDocumentController> weak = weak_from_this();
    // Deferred so that this handler returns first, and with it the dialog's loop that was just
    // aborted can end.
    ns::RunLoop::main().perform(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Observers hear of the end before the copies are written.
            ns::NotificationCenter::defaultCenter().post(kVXApplicationWillTerminateNotification, nullptr);
            // The termination waits for the copies: it starts when the last one is finished or the
            // time limit has passed.
            self->keepUnsavedChanges([weak] {
                if (auto self = weak.lock()) ns::Application::sharedApplication().terminate(self.get());
            });
        },
        kQuitEventDelay, {ns::RunLoopCommonModes});
}

std::string VXDocumentController::unsavedChangesFolder() {
    // Only the path is built here; keepUnsavedChanges creates the folder.
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "Unsaved Changes");
}

// Starts a saved copy of each edited document and calls then a single time, after the last copy or
// at the time limit, whichever comes first.
void VXDocumentController::keepUnsavedChanges(std::function<void()> then) {
    std::vector<std::shared_ptr<VXDocument>> edited;
    // In plug-in mode the host keeps its own file; the edit is its to apply.
    if (!VXSPluginModeManager::sharedManager().isPluginMode())
        for (const auto& d : documents_)
            // One that never opened (a photo refused, a load that failed) holds no work to keep,
            // whatever its history says.
            if (auto document = VXEditorContext(d).document();
                document && document->documentLoaded() && document->isDocumentEdited())
                edited.push_back(document);
    if (edited.empty()) {
        // With nothing to keep, then runs at once, before this method returns.
        then();
        return;
    }
    // Shared by the save callbacks and the timer: left counts the copies still being written, and
    // then is emptied when it is used.
    struct Pending {
        std::size_t left;
        std::function<void()> then;
    };
    auto pending = std::make_shared<Pending>(Pending{edited.size(), std::move(then)});
    auto finish = [pending] {
        // The exchange leaves nothing behind for a later caller. With two documents, left goes 2,
        // 1, 0 and the last save runs then; when the timer fires afterwards it finds it empty.
        if (auto then = std::exchange(pending->then, nullptr)) then();
    };
    // A copy that cannot be finished does not hold the process back for long.
    ns::RunLoop::main().perform(finish, kKeepUnsavedChangesLimit, {ns::RunLoopCommonModes});
    const std::string folder = unsavedChangesFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // One stamp serves all copies of this quit. Its 19 characters and the terminator fit in the 32
    // bytes.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    for (const auto& document : edited) {
        const std::string name = ns::path::deletingPathExtension(document->displayName());
        const std::string extension = document->fileNameExtensionForType(VXDocument::kPackageType, ns::SaveToOperation);
        std::string path;
        // The empty path forces the first pass, which adds no number. If that file exists on disk,
        // the second pass adds " 2" after the stamp, the third " 3", until a free name is found.
        for (int n = 1; path.empty() || std::filesystem::exists(path, ec); ++n)
            path = ns::path::appendingPathComponent(
                folder, name + " " + stamp + (n > 1 ? " " + std::to_string(n) : std::string()) + "." + extension);
        document->saveToURL(ns::URL::fileURLWithPath(path), VXDocument::kPackageType, ns::SaveToOperation,
                            [pending, finish, name, path](std::optional<ns::Error> error) {
                                if (error)
                                    VXSLOG("the unsaved changes of \"%s\" could not be kept: %s", name.c_str(),
                                           error->message.c_str());
                                else
                                    VXSLOG("the unsaved changes of \"%s\" are kept in %s", name.c_str(), path.c_str());
                                // Counted down after a failure as well, so a copy that could not
                                // be written does not hold the others up until the limit.
                                if (--pending->left == 0) finish();
                            });
    }
}

void VXDocumentController::quit(const void* sender) { ns::Application::sharedApplication().terminate(sender); }

void VXDocumentController::clearHistoryIfCan() {
    // This process counts as 1, so a second running instance gives 2 and the history is kept for
    // it. Needs the registration made in applicationWillFinishLaunching.
    if (ns::RunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier()).size() < 2)
        VXEngineStartup::shared().clearHistory();
}

std::shared_ptr<VXMainModelProtocol> VXDocumentController::currentMainModel() const {
    // Null when no document is current or the current one is of another kind.
    return std::dynamic_pointer_cast<VXMainModelProtocol>(currentDocument());
}

void VXDocumentController::modeDidChange() {}

void VXDocumentController::openDocument(const void* sender) { openDocument(sender, true); }

void VXDocumentController::openDocument(const void* sender, bool moveTabToNewWindow) {
    isOpenByDrag_ = false;
    // The sender works as a switch: any non-null value shows the open panel, and null opens an
    // empty document. showBatchProcessing chooses between the two this way.
    if (sender) {
        // A cancelled panel gives no list, and nothing is opened.
        if (const auto urls = URLsFromRunningOpenPanel()) openDocumentsWithContentsOfURLs(*urls, moveTabToNewWindow);
        return;
    }
    if (!openUntitledDocumentAndDisplay(true))
        VXSLOG("no untitled document: no empty document could be made");
}

std::vector<std::string> VXDocumentController::openPanelFileTypes() {
    const auto pack = VXPresetConstants::presetPackFileExtension();
    std::vector<std::string> types = VXDocumentTypes::allowedExtensions(std::nullopt);
    // Preset packs are taken off the panel's list, although applicationOpenFiles accepts them.
    if (pack) types.erase(std::remove(types.begin(), types.end(), *pack), types.end());
    return types;
}

std::optional<std::vector<ns::URL>> VXDocumentController::URLsFromRunningOpenPanel() {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    ns::OpenPanel panel;
    panel.allowedFileTypes = openPanelFileTypes();
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = true;
    // The folder is stored as the text of a URL, so it is parsed back into a path. Without a
    // stored text the panel keeps its own starting folder.
    if (const auto stored = defaults.objectForKey(kOpenDocumentDirURLKey); stored && stored->asString())
        panel.directory = ns::URL::URLWithString(*stored->asString()).path();
    if (panel.runModal() != ns::ModalResponseOK) return std::nullopt;
    std::vector<ns::URL> urls;
    for (const std::string& path : panel.paths) urls.push_back(ns::URL::fileURLWithPath(path));
    if (!urls.empty()) {
        // The folder of the first chosen file is remembered for next time: for
        // "/home/u/pics/a.jpg" that is "/home/u/pics". A cancelled panel leaves the old one.
        defaults.setString(kOpenDocumentDirURLKey, urls.front().URLByDeletingLastPathComponent().absoluteString());
        defaults.synchronize();
    }
    return urls;
}

namespace {

// The GNU C library's name of the running program without its folder; the fixed name stands in
// when it is null.
std::string processName() { return program_invocation_short_name ? program_invocation_short_name : "CorvaneHDR"; }

// Works on the text alone: "/a/b/../c" becomes "/a/c". The disk is not consulted, so symbolic
// links are not followed.
std::string standardized(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// A missing document or state gives VXModeUnknown, which validateMenuItem does not block, so
// opening stays possible with no document.
VXMode modeOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    auto document = VXEditorContext::of(model).document();
    auto state = document ? document->appState() : nullptr;
    return state ? state->currentMode() : VXModeUnknown;
}

}  // namespace

void VXDocumentController::importPresetsMenuItemClicked(bool pack) {
    if (pack)
        VXCor2017PresetsMigrationService::showPresetPakOpenDialogAndDoMigration();
    else
        VXCor2017PresetsMigrationService::showOpenDialogAndDoMigration();
}

bool VXDocumentController::validateMenuItem(ns::MenuItem& item) {
    // What reaches this controller is handled by it, so it is enabled.
    const bool platform = true;
    const std::string& action = item.action();
    if (action == "quit:") {
        // The 9 characters are the length of "<AppName>". Once replaced, the title no longer
        // contains it, so later validations leave it alone.
        if (const auto at = item.title().find("<AppName>"); at != std::string::npos) {
            std::string title = item.title();
            title.replace(at, 9, processName());
            item.setTitle(title);
        }
        return !ns::Application::sharedApplication().modalWindowIsPlainPanel();
    }
    if (action == "showInFinder:") {
        const auto path = showInFinderFilePath();
        // With no file to show, the item is off. It is also off for a picture lying directly in
        // the sample folder; both folders are normalized so that different spellings compare
        // equal.
        if (!path) return false;
        return standardized(std::filesystem::path(*path).parent_path().string()) !=
               standardized(KLCommon::sampleImageFolderPath());
    }
    // Entries of the recent-files submenu are recognised by the tag of the item that holds them,
    // whatever their own action is.
    const ns::MenuItem* parent = item.menu() ? item.menu()->parentItem() : nullptr;
    if (action == "openDocument:" || action == "importPresetsMenuItemClicked:" ||
        action == "importPresetPackMenuItemClicked:" || (parent && parent->tag() == VXMenuTagOpenRecent)) {
        const VXMode mode = modeOf(currentMainModel());
        // Onboarding and the HDR merge must not be interrupted by opening or importing something.
        return mode != VXModeOnboarding && mode != VXModeHDRMerge;
    }
    return platform;
}

std::optional<std::string> VXDocumentController::showInFinderFilePath() const {
    std::string path;
    // The document's own file comes first; one that was not saved to a file falls back to the
    // picture it was made from.
    if (auto document = currentDocument(); document && document->fileURL()) path = document->fileURL()->path();
    if (path.empty())
        if (auto model = VXEditorContext::of(currentMainModel()).document()) path = model->originalImagePath();
    // A path with the application bundle's name anywhere in it is treated as having nothing to
    // show.
    if (path.empty() || path.find("Velmora.app") != std::string::npos) return std::nullopt;
    return path;
}

void VXDocumentController::showInFinder(const void*) {
    if (const auto path = showInFinderFilePath()) ns::Workspace::sharedWorkspace().selectFile(*path, "");
}

void VXDocumentController::setupAppliedPresetIfExists() {
    auto document = VXEditorContext::of(currentMainModel()).document();
    auto processor = document ? document->imageProcessor() : nullptr;
    auto layer = processor ? processor->activeLayer() : nullptr;
    // Without an active layer or a preset on it, the batch processing keeps the preset it had.
    if (!layer || !layer->presetUUID()) return;
    VXVelmoraBatchProcessing::sharedBatchProcessing().setAppliedPresetId(layer->presetUUID());
}

void VXDocumentController::showBatchProcessing() {
    // Done before the batch window is asked for, so that it can start from the preset in use.
    setupAppliedPresetIfExists();
    std::weak_ptr<VXDocumentController> weak = weak_from_this();
    VXVelmoraBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The start screen is an empty document of its own: over it the user goes on to choose
        // files, as its Open button would; with no window at all an empty one comes first.
        const bool onlyStartScreen =
            !self->documents_.empty() &&
            std::all_of(self->documents_.begin(), self->documents_.end(), [](const auto& d) {
                auto document = VXEditorContext(d).document();
                // A start screen is a document with no picture that is in VXModeLoad; one document
                // of any other sort makes the answer false.
                return document && document->originalImagePath().empty() && modeOf(document) == VXModeLoad;
            });
        // With real work open, the user simply returns to it.
        if (!self->documents_.empty() && !onlyStartScreen) return;
        ns::RunLoop::main().perform(
            [weak, onlyStartScreen] {
                // A non-null sender brings up the open panel over the start screen; null makes an
                // empty document when there was none. The controller is looked up again because it
                // may have gone during the delay.
                if (auto again = weak.lock()) again->openDocument(onlyStartScreen ? again.get() : nullptr);
            },
            kAfterBatchDelay, {ns::DefaultRunLoopMode});
    });
}

// This and the two methods after it only pass the system's notification events on and keep nothing
// here.
void VXDocumentController::userNotificationCenterDidActivateNotification(const std::string& identifier) {
    VXPushNotification::handleNotification(identifier);
}

void VXDocumentController::userNotificationCenterDidDeliverNotification(const std::string& identifier) {
    VXPushNotification::deliveredNotification(identifier);
}

void VXDocumentController::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    VXPushNotification::sendStatsWithToken(token);
}
