#include "HelperProjects/VXKeyboardPlugin/VXKeyboardPluginController.h"

#include <algorithm>

#include "Classes/Common/VXUIReactionProtocol.h"
#include "HelperProjects/VXKeyboardPlugin/VXKeyboardConfiguration.h"
#include "HelperProjects/VXKeyboardPlugin/VXPluginCommand.h"
#include "HelperProjects/VXKeyboardPlugin/VXPluginModeModel.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"

std::shared_ptr<VXKeyboardPluginController> VXKeyboardPluginController::sharedKeyboardPluginController() {
    static const std::shared_ptr<VXKeyboardPluginController> shared = create();
    return shared;
}

std::shared_ptr<VXKeyboardPluginController> VXKeyboardPluginController::create() {
    if (!VXKeyboardConfiguration::isPluginEnable()) return nullptr;
    return createWithServer(std::make_shared<VXTCPServer>(
        VXKeyboardConfiguration::serviceType(), VXKeyboardConfiguration::serviceName(),
        VXKeyboardConfiguration::serviceDomain(), uint16_t(VXKeyboardConfiguration::port())));
}

std::shared_ptr<VXKeyboardPluginController> VXKeyboardPluginController::createWithServer(
    std::shared_ptr<VXTCPServer> server) {
    if (!server) return nullptr;
    auto controller = std::make_shared<VXKeyboardPluginController>();
    controller->tcpServer_ = std::move(server);
    controller->tcpServer_->setDelegate(controller);
    controller->tcpServer_->start();
    return controller;
}

void VXKeyboardPluginController::updateMode(uint64_t mode) {
    const auto message = VXPluginModeModel::pluginModeFromModeType(mode);
    if (!message) return;
    if (const auto data = message->jsonData()) tcpServer_->sendData(*data);
}

std::vector<std::string> VXKeyboardPluginController::messagesInText(const std::string& text) {
    const std::string terminator = VXTCPDefaultMessageTerminator;
    const std::size_t first = text.find_first_not_of(terminator);
    const std::string trimmed =
        first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(terminator) - first + 1);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = trimmed.find(terminator, start);
        if (at == std::string::npos) break;
        parts.push_back(trimmed.substr(start, at - start));
        start = at + terminator.size();
    }
    parts.push_back(trimmed.substr(start));
    return parts;
}

void VXKeyboardPluginController::serverDidReceiveString(VXTCPServer&, const std::string& string,
                                                        const std::shared_ptr<VXTCPConnection>&) {
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->currentReactionForPluginController(*this)) return;
    for (const auto& part : messagesInText(string)) {
        // Asked again for every message: an earlier one may have switched documents.
        auto reaction = delegate->currentReactionForPluginController(*this).value_or(nullptr);
        if (auto command = VXPluginCommand::commandFromJSON(part, std::move(reaction))) command->executeCommand();
    }
}

void VXKeyboardPluginController::serverDidConnect(VXTCPServer&, const std::shared_ptr<VXTCPConnection>&) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    const auto mode = delegate->currentModeForPluginController(*this);
    if (!mode) return;
    std::weak_ptr<VXKeyboardPluginController> weak = weak_from_this();
    ns::MainQueue::asyncAfter(kModeMessageDelay, [weak, mode = *mode] {
        if (auto self = weak.lock()) self->updateMode(mode);
    });
}

void VXKeyboardPluginController::serverDidFailWithError(VXTCPServer&, const ns::Error& error) {
    VXSLOG("the console server failed: %s", error.message.c_str());
}

std::string VXKeyboardPluginController::loupedeckPluginsDirectoryPath() {
    return ns::path::appendingPathComponent(ns::FileManager::homeDirectory(), ".local/share/Loupedeck/Plugins");
}

void VXKeyboardPluginController::installLoupedeckPlugin() {
    auto& fm = ns::FileManager::defaultManager();
    const std::string resources = VXBundleAdditions::appBundle().resourcePath();
    std::vector<std::string> plugins;
    if (const auto names = fm.contentsOfDirectoryAtPath(resources)) {
        for (const auto& name : *names) {
            const std::string path = ns::path::appendingPathComponent(resources, name);
            bool isDirectory = false;
            if (ns::path::pathExtension(name) == "dll" && fm.fileExistsAtPath(path, &isDirectory) && !isDirectory)
                plugins.push_back(path);
        }
    }
    if (!ns::Workspace::sharedWorkspace().urlForApplicationWithBundleIdentifier(kLoupedeckBundleIdentifier) ||
        plugins.empty())
        return;
    const std::string folder = loupedeckPluginsDirectoryPath();
    if (!fm.fileExistsAtPath(folder)) {
        ns::Error error;
        if (!fm.createDirectoryAtPath(folder, true, &error)) {
            VXSLOG("cannot create the console plug-ins folder %s: %s", folder.c_str(), error.message.c_str());
            return;
        }
    }
    for (const auto& source : plugins) {
        const std::string destination = ns::path::appendingPathComponent(folder, ns::path::lastPathComponent(source));
        if (fm.fileExistsAtPath(destination)) fm.removeItemAtPath(destination);
        ns::Error error;
        if (!fm.copyItemAtPath(source, destination, &error))
            VXSLOG("cannot copy the console plug-in %s: %s", source.c_str(), error.message.c_str());
    }
    restartLoupedeckWithResetLayouts();
}

void VXKeyboardPluginController::restartLoupedeckWithResetLayouts() {
    auto& workspace = ns::Workspace::sharedWorkspace();
    const auto running = workspace.runningApplicationsWithBundleIdentifier(kLoupedeckBundleIdentifier);
    clearPluginLayouts();
    if (!running.empty()) workspace.terminate(running.front());
    ns::MainQueue::asyncAfter(kRelaunchDelay, [] {
        ns::Workspace::sharedWorkspace().launchApplication(kLoupedeckApplicationName);
    });
}

void VXKeyboardPluginController::clearPluginLayouts() {
    auto& fm = ns::FileManager::defaultManager();
    const std::string folder =
        ns::path::appendingPathComponent(ns::path::deletingLastPathComponent(loupedeckPluginsDirectoryPath()), "Layouts");
    const auto entries = fm.contentsOfDirectoryAtPath(folder);
    const auto fragment = VXKeyboardConfiguration::loupedeckLayoutAppName();
    if (!entries || !fragment || fragment->empty()) return;
    for (const auto& name : *entries)
        if (name.find(*fragment) != std::string::npos) fm.removeItemAtPath(ns::path::appendingPathComponent(folder, name));
}
