#include "Classes/Application/UserStories/VXDocumentController.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "HelperProjects/VXKeyboardPlugin/VXKeyboardPluginLink.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "Platform/AppKit/AppleEventManager.h"
#include "Platform/AppKit/RunningApplication.h"
#include "Platform/AppKit/SoftwareUpdater.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXAnalytics.h"
#include "Platform/VXServices/VXPushNotification.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXServices/VXStatistics.h"

namespace {

const char* kLaunchEvent = "Load IS_At Launch_App Launched";

std::string bundleIdentifier() {
    const auto info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* id = ns::find(info, "CFBundleIdentifier");
    return id && id->asString() ? *id->asString() : std::string("CorvaneHDR");
}

}  // namespace

VXDocumentController::VXDocumentController() = default;

VXDocumentController::~VXDocumentController() {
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
    VXStatistics::start();
    std::weak_ptr<VXDocumentController> weak = weak_from_this();
    ns::AppleEventManager::sharedAppleEventManager().setEventHandler("aevt", "quit", [weak] {
        if (auto self = weak.lock()) self->handleQuitEvent();
    });
    ns::RunningApplication::registerCurrentApplication(bundleIdentifier());

    auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode()) {
        VXStatistics::openedAsPlugin(statisticsCode(plugin.pluginOwner()));
        VXAnalytics::send(kLaunchEvent, launchModeLabel(plugin.pluginOwner()));
    } else {
        VXAnalytics::send(kLaunchEvent, "as Standalone");
        clearHistoryIfCan();
    }
    // A cancelled edit ends the process with the host's file untouched.
    plugin.setQuitHandler([weak](int status) {
        ns::Application::sharedApplication().setExitStatus(status);
        if (auto self = weak.lock()) ns::Application::sharedApplication().terminate(self.get());
    });

    auto& updater = ns::SoftwareUpdater::sharedUpdater();
    updater.setDelegate(this);
    if (auto item = checkForUpdatesMenuItem()) {
        if (plugin.isPluginMode()) {
            if (item->menu()) item->menu()->removeItem(item);
        } else {
            item->setTarget("SoftwareUpdater");
            item->setAction(ns::SoftwareUpdater::checkForUpdatesAction);
        }
    }
}

void VXDocumentController::applicationDidFinishLaunching() {
    // The console bridge, for the life of the process; nothing when its settings switch it off.
    VXKeyboardPluginLink::linkSharedBridge([weak = weak_from_this()]() -> std::shared_ptr<VXMainModelProtocol> {
        auto self = weak.lock();
        return self ? self->currentMainModel() : nullptr;
    });
    if (auto defaults = VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "UserDefaults"))
        ns::UserDefaults::standardUserDefaults().registerDefaults(*defaults);
    VXPushNotification::start();
}

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string extensionOf(const std::string& path) { return lowercased(ns::URL::fileURLWithPath(path).pathExtension()); }

}  // namespace

void VXDocumentController::applicationOpenFiles(const std::vector<std::string>& given) {
    isOpenByDrag_ = true;
    auto& plugin = VXSPluginModeManager::sharedManager();
    std::vector<std::string> paths = given;
    if (plugin.isPluginMode() && !plugin.HDRPaths().empty()) paths = plugin.HDRPaths();
    if (paths.empty()) return;
    for (const auto& p : paths) {
        VXSLOG("file to open: %s", p.c_str());
        pendingFiles_.push_back(p);
    }
    // The first file decides what the whole request is.
    const std::string first = extensionOf(paths.front());
    const auto pack = VXPresetConstants::presetPackFileExtension();
    const auto preset = VXPresetConstants::presetFileExtension();
    if (pack && first == lowercased(*pack)) {
        VXPresetService::processPresetPackWithURL(ns::URL::fileURLWithPath(paths.front()));
        return;
    }
    if (preset && first == lowercased(*preset)) {
        for (const auto& p : paths)
            if (extensionOf(p) == lowercased(*preset)) VXPresetService::importPresetWithPath(p);
        return;
    }
    std::vector<ns::URL> urls;
    for (const auto& p : paths) {
        // A path given on the command line may be relative to where the process started.
        std::error_code ec;
        const std::string absolute = p.empty() ? p : std::filesystem::absolute(p, ec).lexically_normal().string();
        const ns::URL url = ns::URL::fileURLWithPath(ec ? p : absolute);
        if (p.empty() || url.isEmpty()) {
            VXSLOG("Can't get NSURL instance from filepath = %s", p.c_str());
            continue;
        }
        urls.push_back(url);
    }
    openDocumentsWithContentsOfURLs(urls);
}

void VXDocumentController::handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>&, bool) {
    throw std::logic_error("You must override handleOpenDocumentsWithContentOfUrls:moveTabToNewWindow: in a subclass");
}

void VXDocumentController::noteNewRecentDocumentURL(const ns::URL& url) {
    recentDocumentURLs_.erase(std::remove(recentDocumentURLs_.begin(), recentDocumentURLs_.end(), url),
                              recentDocumentURLs_.end());
    recentDocumentURLs_.insert(recentDocumentURLs_.begin(), url);
}

std::shared_ptr<ns::Document> VXDocumentController::openUntitledDocumentAndDisplay(bool display) {
    if (VXSPluginModeManager::sharedManager().isPluginMode() && !documents_.empty()) return documents_.back();
    auto document = std::dynamic_pointer_cast<ns::Document>(VXInjectorService::makeInstanceByProtocol("VXMainModelProtocol"));
    if (!document) {
        VXSLOG("[self openUntitledDocumentAndDisplay:YES error:%s]", "the injector made no document");
        return nullptr;
    }
    addDocument(document);
    document->makeWindowControllers();
    if (display) document->showWindows();
    if (auto vx = std::dynamic_pointer_cast<VXDocument>(document))
        if (auto state = vx->appState(); state && state->currentMode() != VXModeOnboarding)
            state->transitStartWithRelease(VXModeLoad);
    return document;
}

std::shared_ptr<ns::Document> VXDocumentController::makeDocumentWithContentsOfURL(const ns::URL& url,
                                                                               const std::string& typeName) {
    // Only image files have a road here; packages come with the package format.
    if (typeName != kImageType) return nullptr;
    if (documents_.size() == 1)
        if (auto only = std::dynamic_pointer_cast<VXDocument>(documents_.front()); only && only->originalImagePath().empty()) {
            only->setURL(url, typeName);
            noteNewRecentDocumentURL(url);
            return only;
        }
    auto document = std::dynamic_pointer_cast<VXDocument>(VXInjectorService::makeInstanceByProtocol("VXMainModelProtocol"));
    if (!document) return nullptr;
    addDocument(document);
    document->setURL(url, typeName);
    noteNewRecentDocumentURL(url);
    return document;
}

void VXDocumentController::openDocumentWithContentsOfURL(const ns::URL& url, bool display,
                                                         const OpenCompletion& completion) {
    if (VXSPluginModeManager::sharedManager().isPluginMode()) {
        if (pluginDocumentOpened_) return;
        pluginDocumentOpened_ = true;
    }
    for (const auto& open : documents_)
        if (open->fileURL() && *open->fileURL() == url) {
            if (completion) completion(open, true, std::nullopt);
            return;
        }
    const bool package = url.pathExtension() == VXCommonHelper::documentExtension();
    auto document = makeDocumentWithContentsOfURL(url, package ? kDocumentType : kImageType);
    if (!document) {
        VXSLOG("![self openDocumentWithContentsOfURL:%s display:YES]: no document for it", url.path().c_str());
        if (completion) completion(nullptr, false, std::string("The document could not be opened."));
        return;
    }
    document->setFileURL(url);
    document->makeWindowControllers();
    if (display) document->showWindows();
    if (completion) completion(document, false, std::nullopt);
}

bool VXDocumentController::applicationShouldTerminateAfterLastWindowClosed() {
    isOpenByDrag_ = false;
    return VXSPluginModeManager::sharedManager().isPluginMode();
}

ns::TerminateReply VXDocumentController::applicationShouldTerminate() {
    ns::TerminateReply reply = ns::TerminateReply::Now;
    if (documents_.size() >= 2) {
        ns::Alert alert;
        alert.messageText = VXSLocalization::localizedStringForKey(
            "You have more than 1 <AppName> windows running. Do you want to review all the changes before you quit?", {});
        alert.buttons = {VXSLocalization::localizedStringForKey("Yes", {}), VXSLocalization::localizedStringForKey("No", {})};
        // Unattended, nobody can review anything: the quit goes on rather than hang.
        alert.answerWithoutUser = ns::AlertSecondButtonReturn;
        if (alert.runModal() == ns::AlertFirstButtonReturn) reply = ns::TerminateReply::Cancel;
    }
    // No render may keep the process alive once the host waits for it to end.
    if (VXSPluginModeManager::sharedManager().isPluginMode())
        if (auto document = std::dynamic_pointer_cast<VXDocument>(currentMainModel()))
            if (auto processor = document->imageProcessor()) processor->cancelProcessingQueue();
    return reply;
}

void VXDocumentController::handleQuitEvent() {
    auto& app = ns::Application::sharedApplication();
    if (app.hasModalWindow()) app.abortModal();
    std::weak_ptr<VXDocumentController> weak = weak_from_this();
    ns::RunLoop::main().perform(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            ns::NotificationCenter::defaultCenter().post(kVXApplicationWillTerminateNotification, nullptr);
            ns::Application::sharedApplication().terminate(self.get());
        },
        kQuitEventDelay, {ns::RunLoopCommonModes});
}

void VXDocumentController::quit(const void* sender) { ns::Application::sharedApplication().terminate(sender); }

void VXDocumentController::clearHistoryIfCan() {
    if (ns::RunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier()).size() < 2)
        VXEngineStartup::shared().clearHistory();
}

std::shared_ptr<VXMainModelProtocol> VXDocumentController::currentMainModel() const {
    return std::dynamic_pointer_cast<VXMainModelProtocol>(currentDocument());
}

void VXDocumentController::modeDidChange() {}

void VXDocumentController::openDocument(const void*) {
    VXSLOG("the open panel comes with the opening of files; nothing is shown");
}

void VXDocumentController::showBatchProcessing() {
    VXSLOG("the batch window comes with batch processing; nothing is shown");
}

void VXDocumentController::userNotificationCenterDidActivateNotification(const std::string& identifier) {
    VXPushNotification::handleNotification(identifier);
}

void VXDocumentController::userNotificationCenterDidDeliverNotification(const std::string& identifier) {
    VXPushNotification::deliveredNotification(identifier);
}

void VXDocumentController::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    VXPushNotification::sendStatsWithToken(token);
}
