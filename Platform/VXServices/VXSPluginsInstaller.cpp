/*
 * Locates support folders and installed app bundles, and runs plug-in checks and installs away
 * from the main thread. The four asynchronous methods share one path: work on a utility queue,
 * then a hop to the main queue, where the callbacks run. Status results are kept per host in
 * installed_ before the callback is queued, so a callback finds the new value there. The installer
 * must be owned by a shared_ptr, or these methods return without doing anything.
 */
#include "Platform/VXServices/VXSPluginsInstaller.h"

#include <algorithm>
#include <cstdlib>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/MainQueue.h"

namespace {

// Empty when the bundle's Info.plist cannot be read or its root is not a dictionary, which makes
// the search below pass over that bundle.
std::optional<ns::Dictionary> bundleInfo(const std::string& bundle) {
    const auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        ns::path::appendingPathComponent(bundle, "Contents/Info.plist"));
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

}  // namespace

std::string VXSPluginsInstaller::VXApplicationSupportFolderPath() {
    return ns::path::appendingPathComponent(ns::FileManager::applicationSupportDirectory(), "Quarnel Software");
}

std::string VXSPluginsInstaller::applicationsFolderPath() {
    return ns::path::appendingPathComponent(ns::FileManager::applicationSupportDirectory(), "Applications");
}

// Gives the first absolute entry of XDG_DATA_DIRS, or the fixed default when the variable is unset
// or has none.
std::string VXSPluginsInstaller::systemApplicationSupportFolderPath() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs ? dirs : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        // For ":/opt/share:/usr/share" the first entry is empty and skipped, then start is 1, end
        // is 11 and "/opt/share" is returned. The min matters for the last entry: find gives npos
        // there, and npos + 1 would wrap to 0 and start the list again.
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (ns::path::isAbsolute(entry)) return ns::path::standardize(entry);
        start = end + 1;
    }
    return "/usr/local/share";
}

// Collects candidate bundles first and then filters them by their Info.plist. Without a version
// list any version passes; an empty list lets none through.
std::vector<std::string> VXSPluginsInstaller::pathsForAppsWithBundleID(
    const std::string& bundleID, const std::optional<std::vector<std::string>>& versions) {
    auto& fm = ns::FileManager::defaultManager();
    std::vector<std::string> candidates;
    const std::string root = applicationsFolderPath();
    // A folder that cannot be listed counts as empty, so the result is then an empty list, not an
    // error.
    for (const auto& name : fm.contentsOfDirectoryAtPath(root).value_or(std::vector<std::string>{})) {
        const std::string path = ns::path::appendingPathComponent(root, name);
        if (ns::path::pathExtension(name) == "app") {
            candidates.push_back(path);
            continue;
        }
        bool isDirectory = false;
        if (!fm.fileExistsAtPath(path, &isDirectory) || !isDirectory) continue;
        // Looks one level down and no further: "Suite/Tool.app" is found, "Suite/Extras/Tool.app"
        // is not.
        for (const auto& inner : fm.contentsOfDirectoryAtPath(path).value_or(std::vector<std::string>{}))
            if (ns::path::pathExtension(inner) == "app") candidates.push_back(ns::path::appendingPathComponent(path, inner));
    }
    std::vector<std::string> found;
    for (const auto& app : candidates) {
        const auto info = bundleInfo(app);
        if (!info) continue;
        const ns::Value* identifier = ns::find(*info, "CFBundleIdentifier");
        if (!identifier || identifier->stringValue() != bundleID) continue;
        if (versions) {
            const ns::Value* version = ns::find(*info, "CFBundleShortVersionString");
            // Versions are compared as whole strings, so "1.0" does not match "1.0.0".
            if (!version || std::find(versions->begin(), versions->end(), version->stringValue()) == versions->end())
                continue;
        }
        found.push_back(app);
    }
    return found;
}

VXSPluginsInstaller::VXSPluginsInstaller(std::string applicationName, std::string pluginAppName,
                                         std::string applicationUUID)
    : applicationName_(std::move(applicationName)),
      pluginAppName_(std::move(pluginAppName)),
      applicationUUID_(std::move(applicationUUID)) {}

// With these answers a status check stores false and installPluginAsync reports false.
bool VXSPluginsInstaller::checkInstalled(VXSPluginHost) { return false; }
bool VXSPluginsInstaller::installPlugin(VXSPluginHost) { return false; }
bool VXSPluginsInstaller::needsReinstall() { return false; }

// The work runs on a background queue and holds the installer only weakly, so a window closed
// meanwhile drops its installer and the late answer goes nowhere.
void VXSPluginsInstaller::validateInstallStatusAsync(VXSPluginHost host) {
    std::weak_ptr<VXSPluginsInstaller> weak = weak_from_this();
    // Expired here means that no shared_ptr owns the object, as during its constructor, so calling
    // from there has no effect.
    if (weak.expired()) return;
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Utility).async([weak, host] {
        // The strong reference lasts for this block, so the installer cannot vanish in the middle
        // of the check. If it turns out to be the last one, the destructor runs on this queue.
        const auto self = weak.lock();
        if (!self) return;
        self->installed_[index(host)] = self->checkInstalled(host);
        // Captures the weak pointer again, not self, so a block waiting on the main queue does not
        // keep the installer alive.
        ns::MainQueue::async([weak, host] {
            if (const auto s = weak.lock(); s && s->statusDidChange) s->statusDidChange(host);
        });
    });
}

void VXSPluginsInstaller::checkAndUpdatePluginsAsync() {
    std::weak_ptr<VXSPluginsInstaller> weak = weak_from_this();
    if (weak.expired()) return;
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Utility).async([weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Goes before the checks, so that the stored status describes the plug-ins after the
        // update.
        self->updateInstalledPlugins();
        for (const VXSPluginHost host : kVXSPluginHosts) self->installed_[index(host)] = self->checkInstalled(host);
        ns::MainQueue::async([weak] {
            // Locked anew for each host: if a callback releases the installer, the remaining hosts
            // are passed over.
            for (const VXSPluginHost host : kVXSPluginHosts)
                if (const auto s = weak.lock(); s && s->statusDidChange) s->statusDidChange(host);
        });
    });
}

void VXSPluginsInstaller::installPluginAsync(VXSPluginHost host) {
    std::weak_ptr<VXSPluginsInstaller> weak = weak_from_this();
    if (weak.expired()) return;
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Utility).async([weak, host] {
        const auto self = weak.lock();
        if (!self) return;
        // Success is what the check finds afterwards, not what the install claimed.
        const bool done = self->installPlugin(host) && self->checkInstalled(host);
        // Checked again whatever the install returned. If installing over an existing plug-in
        // fails, done is false while the stored status can still be true.
        self->installed_[index(host)] = self->checkInstalled(host);
        ns::MainQueue::async([weak, host, done] {
            // One strong reference covers both callbacks, so the installer survives even if the
            // first one drops its owner. The install result is delivered before the status change.
            const auto s = weak.lock();
            if (!s) return;
            if (s->installDidFinish) s->installDidFinish(host, done);
            if (s->statusDidChange) s->statusDidChange(host);
        });
    });
}

void VXSPluginsInstaller::checkNeedsReinstallAsync() {
    std::weak_ptr<VXSPluginsInstaller> weak = weak_from_this();
    if (weak.expired()) return;
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Utility).async([weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Not stored in the installer; the callback is the only place where the answer arrives.
        const bool needed = self->needsReinstall();
        ns::MainQueue::async([weak, needed] {
            if (const auto s = weak.lock(); s && s->reinstallCheckDidFinish) s->reinstallCheckDidFinish(needed);
        });
    });
}
