#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "HelperProjects/VXPSPluginLauncher/VXPSFilterLauncher.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSRSRCParser.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageDestination.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginsInstaller.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

using PluginInfo = VXPSPluginsHelper::PluginInfo;

struct Product {
    int64_t tag;
    const char* displayName;
    const char* folderWord;
    const char* linkKey;
    std::vector<std::string> bundleIds;
};

// The products' own identifiers: settings of the system.
const std::vector<Product>& products() {
    static const std::vector<Product> table = {
        {1301, "Corvane HDR", "CorvaneHDR", "VXMenuPluginsCorvaneHDR", {"com.quarnel.corvanehdr"}},
        {1302, "Vividor", "Vividor", "VXMenuPluginsVividor", {"com.quarnel.vividor"}},
        {1303, "Glintfold", "Glintfold", "VXMenuPluginsGlintfold", {"com.quarnel.glintfold"}},
        {1304, "Sharplet", "Sharplet", "VXMenuPluginsSharplet", {"com.quarnel.sharplet"}},
        {1305, "Hushlen", "Hushlen", "VXMenuPluginsHushlen", {"com.quarnel.hushlen"}},
        {1306, "Chromell", "Chromell", "VXMenuPluginsChromell", {"com.quarnel.chromell"}},
        {1307, "Mendrix", "Mendrix", "VXMenuPluginsMendrix", {"com.quarnel.mendrix"}},
        {1308, "Velmora", "Velmora", "VXMenuPluginsVelmora", {"com.quarnel.velmora", "com.quarnel.velmora2018"}},
    };
    return table;
}

VXPSPluginsHelper::Host& host() {
    static auto* host = new VXPSPluginsHelper::Host();
    return *host;
}

const Product* productForTag(int64_t tag) {
    for (const auto& p : products())
        if (p.tag == tag) return &p;
    return nullptr;
}

bool containsIgnoringCase(const std::string& haystack, const std::string& needle) {
    return VXStringAdditions::lowercased(haystack).find(VXStringAdditions::lowercased(needle)) != std::string::npos;
}

std::string replacingPlaceholder(const std::string& format, const std::string& value) {
    std::string out = format;
    const std::size_t at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

bool isDirectory(const std::string& path) {
    bool directory = false;
    return ns::FileManager::defaultManager().fileExistsAtPath(path, &directory) && directory;
}

std::vector<PluginInfo> loadList(const char* key, std::size_t limit) {
    std::vector<PluginInfo> list;
    const auto stored = ns::UserDefaults::standardUserDefaults().arrayForKey(key);
    if (!stored) return list;
    for (const auto& v : *stored) {
        if (list.size() >= limit) break;
        // Only records with a path string are kept: anything else in the defaults is unusable.
        if (const auto* d = v.asDictionary(); d && ns::find(*d, VXPSPluginsHelperPluginPathKey) &&
                                             ns::find(*d, VXPSPluginsHelperPluginPathKey)->asString())
            list.push_back(*d);
    }
    return list;
}

void storeList(const char* key, const std::vector<PluginInfo>& list) {
    ns::Array array;
    for (const auto& info : list) array.emplace_back(info);
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setObject(key, ns::Value(std::move(array)));
    defaults.synchronize();
}

struct Lists {
    std::optional<std::vector<PluginInfo>> recent, chosen, scanned;
};
Lists& lists() {
    static Lists l;
    return l;
}

constexpr std::size_t kRecentLimit = 4;

std::vector<PluginInfo>& recent() {
    auto& l = lists().recent;
    if (!l) l = loadList(VXRecentPluginsInfoKey, kRecentLimit);
    return *l;
}

std::vector<PluginInfo>& chosen() {
    auto& l = lists().chosen;
    if (!l) l = loadList(VXOtherPluginsInfoKey, SIZE_MAX);
    return *l;
}

}  // namespace

std::string VXPSPluginsHelper::pathOf(const PluginInfo& info) {
    const ns::Value* v = ns::find(info, VXPSPluginsHelperPluginPathKey);
    return v ? v->stringValue() : std::string();
}

std::string VXPSPluginsHelper::nameOf(const PluginInfo& info) {
    const ns::Value* v = ns::find(info, VXPSPluginsHelperPluginNameKey);
    return v ? v->stringValue() : std::string();
}

void VXPSPluginsHelper::resetLists() { lists() = Lists{}; }

void VXPSPluginsHelper::setHost(Host host) { ::host() = std::move(host); }

// Sibling products.

std::optional<std::string> VXPSPluginsHelper::appNameForUIWhenMenuItem(int64_t tag) {
    if (const Product* p = productForTag(tag)) return std::string(p->displayName);
    VXSLOG("There is no application name that's associated with KLMenuItem = %lu", (unsigned long)tag);
    return std::nullopt;
}

std::string VXPSPluginsHelper::newTextureLayerNameForMenuItem(int64_t tag) {
    return appNameForUIWhenMenuItem(tag).value_or("") + " layer";
}

std::optional<std::vector<std::string>> VXPSPluginsHelper::bundleIdsForMenuItem(int64_t tag) {
    if (const Product* p = productForTag(tag)) return p->bundleIds;
    VXSLOG("There is no bundleId that's associated with KLMenuItem = %lu", (unsigned long)tag);
    return std::nullopt;
}

bool VXPSPluginsHelper::canRunAppForMenuItem(int64_t tag) {
    for (const auto& id : bundleIdsForMenuItem(tag).value_or(std::vector<std::string>{}))
        if (ns::Workspace::sharedWorkspace().urlForApplicationWithBundleIdentifier(id)) return true;
    return false;
}

std::optional<std::string> VXPSPluginsHelper::bundleIdForPluginName(const std::string& folderName) {
    const auto& velmora = productForTag(VXMenuItemPluginVelmora)->bundleIds;
    if (folderName == "Velmora") return velmora[0];
    if (folderName == "Velmora2018") return velmora[1];
    return std::nullopt;
}

bool VXPSPluginsHelper::canRunAppForPluginName(const std::string& folderName) {
    const auto id = bundleIdForPluginName(folderName);
    return !id || ns::Workspace::sharedWorkspace().urlForApplicationWithBundleIdentifier(*id).has_value();
}

std::optional<std::string> VXPSPluginsHelper::pluginPathForMenuItem(int64_t tag) {
    const Product* product = productForTag(tag);
    if (!product) {
        VXSLOG("There is no application that's associated with KLMenuItem = %lu", (unsigned long)tag);
        return std::nullopt;
    }
    const std::string word = product->folderWord;
    const ns::Dictionary links = VXServiceUtils::externalProperties();
    const ns::Value* linkValue = ns::find(links, product->linkKey);
    const std::string link = linkValue ? linkValue->stringValue() : std::string();

    auto& fm = ns::FileManager::defaultManager();
    const std::string base = VXSPluginsInstaller::VXApplicationSupportFolderPath();
    std::vector<std::string> candidates;
    ns::Error error;
    const auto entries = fm.contentsOfDirectoryAtPath(base, &error);
    if (!entries)
        VXSLOG("cannot list the application data folder %s: %s", base.c_str(), error.message.c_str());
    for (const auto& entry : entries.value_or(std::vector<std::string>{})) {
        const std::string folder = ns::path::appendingPathComponent(base, entry);
        if (!canRunAppForPluginName(entry) || !containsIgnoringCase(entry, word) || !isDirectory(folder)) continue;
        const std::string pluginsFolder = ns::path::appendingPathComponent(folder, "Plug-Ins");
        ns::Error listError;
        const auto items = fm.contentsOfDirectoryAtPath(pluginsFolder, &listError);
        if (!items) {
            VXSLOG("cannot list the plug-ins folder %s: %s", pluginsFolder.c_str(), listError.message.c_str());
            continue;
        }
        for (const auto& item : *items)
            if (VXStringAdditions::lowercased(ns::path::pathExtension(item)) == "plugin" && item.find("32") == std::string::npos)
                candidates.push_back(ns::path::appendingPathComponent(pluginsFolder, item));
    }

    std::optional<std::string> choice;
    for (const auto& c : candidates)
        if (c.find("2018") != std::string::npos) {
            choice = c;
            break;
        }
    if (!choice && !candidates.empty()) {
        std::vector<std::string> sorted = candidates;
        std::sort(sorted.begin(), sorted.end());
        choice = sorted.back();
    }

    std::optional<std::string> result = choice;
    if (!choice || !canRunAppForMenuItem(tag)) {
        result.reset();
        const std::string name = product->displayName;
        ns::Alert alert;
        alert.messageText = replacingPlaceholder(
            VXSLocalization::localizedStringForKey("It doesn't look like you have %@, so you can't use it as the plug-in."),
            name);
        alert.buttons = {VXSLocalization::localizedStringForKey("OK"),
                         replacingPlaceholder(VXSLocalization::localizedStringForKey("Discover %@"), name)};
        if (alert.runModal() == ns::AlertSecondButtonReturn && host().openLink) host().openLink(link);
    }
    if (host().reportPluginUsed) host().reportPluginUsed(product->displayName);
    return result;
}

// Records and lists.

bool VXPSPluginsHelper::isFilterPlugin(const std::string& fileName) {
    return ns::path::deletingPathExtension(fileName).ends_with("Filter");
}

bool VXPSPluginsHelper::isVXPlugin(const std::string& fileName) {
    for (const char* word : {"Glintfold", "Sharplet", "Corvane", "Chromell", "Vividor", "Hushlen", "Mendrix", "Velmora"})
        if (containsIgnoringCase(fileName, word)) return true;
    return false;
}

bool VXPSPluginsHelper::pluginPaths(const std::vector<PluginInfo>& infos, const std::string& fileName) {
    return std::any_of(infos.begin(), infos.end(),
                       [&](const PluginInfo& i) { return ns::path::lastPathComponent(pathOf(i)) == fileName; });
}

std::optional<std::string> VXPSPluginsHelper::pluginNameAtPath(const std::string& bundlePath) {
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        ns::path::appendingPathComponent(bundlePath, "Contents/Info.plist"));
    if (!info || !info->asDictionary()) return std::nullopt;
    const ns::Value* name = ns::find(*info->asDictionary(), "CFBundleName");
    if (!name || !name->asString()) return std::nullopt;
    return *name->asString();
}

std::optional<PluginInfo> VXPSPluginsHelper::pluginInfoAtPath(const std::string& path) {
    if (isFilterPlugin(ns::path::lastPathComponent(path))) return std::nullopt;
    auto parser = VXPSRSRCParser::make();
    if (!parser->parsePluginAtPath(path) || !parser->isFilter()) return std::nullopt;
    // A filter whose resources give no name is titled after its bundle.
    const std::string name =
        parser->name().value_or(ns::path::deletingPathExtension(ns::path::lastPathComponent(path)));
    return PluginInfo{{VXPSPluginsHelperPluginPathKey, path}, {VXPSPluginsHelperPluginNameKey, name}};
}

void VXPSPluginsHelper::searchForPSPluginsAtPath(const std::string& folder, std::vector<PluginInfo>& result) {
    ns::Error error;
    const auto entries = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(folder, &error);
    if (!entries) {
        VXSLOG("cannot list the filter folder %s: %s", folder.c_str(), error.message.c_str());
        return;
    }
    for (const auto& name : *entries) {
        const std::string path = ns::path::appendingPathComponent(folder, name);
        if (ns::path::pathExtension(name) != "plugin") {
            // Folders only, and not through links, so a link back up cannot send the scan round.
            std::error_code ec;
            if (isDirectory(path) && !std::filesystem::is_symlink(path, ec)) searchForPSPluginsAtPath(path, result);
            continue;
        }
        if (isVXPlugin(name) || pluginPaths(result, name)) continue;
        if (auto info = pluginInfoAtPath(path)) result.push_back(std::move(*info));
    }
}

std::vector<PluginInfo> VXPSPluginsHelper::photoshopPluginsPaths() {
    std::vector<PluginInfo> result;
    for (const auto& app : VXSPluginsInstaller::pathsForAppsWithBundleID("com.adobe.Photoshop", std::nullopt))
        searchForPSPluginsAtPath(ns::path::appendingPathComponent(ns::path::deletingLastPathComponent(app), "Plug-Ins"),
                                 result);
    searchForPSPluginsAtPath(
        ns::path::appendingPathComponent(VXSPluginsInstaller::systemApplicationSupportFolderPath(), "Adobe/Plug-Ins"),
        result);
    return result;
}

std::vector<PluginInfo> VXPSPluginsHelper::recentPluginsInfo() { return recent(); }

std::vector<PluginInfo> VXPSPluginsHelper::otherPluginsInfo() {
    auto& scanned = lists().scanned;
    if (!scanned) scanned = photoshopPluginsPaths();
    std::vector<PluginInfo> all = *scanned;
    const auto& user = chosen();
    all.insert(all.end(), user.begin(), user.end());
    return all;
}

std::vector<PluginInfo> VXPSPluginsHelper::combinedOtherPluginsInfo() {
    auto all = otherPluginsInfo();
    const auto& r = recent();
    all.insert(all.end(), r.begin(), r.end());
    return all;
}

void VXPSPluginsHelper::addToRecentPluginInfo(const std::optional<PluginInfo>& info) {
    if (!info) return;
    auto& list = recent();
    if (list.size() >= kRecentLimit) list.resize(kRecentLimit - 1);
    list.insert(list.begin(), *info);
    storeList(VXRecentPluginsInfoKey, list);
}

std::optional<PluginInfo> VXPSPluginsHelper::removeFromRecentPluginAtPath(const std::string& path) {
    auto& list = recent();
    const std::string fileName = ns::path::lastPathComponent(path);
    const auto it = std::find_if(list.begin(), list.end(), [&](const PluginInfo& i) {
        return ns::path::lastPathComponent(pathOf(i)) == fileName;
    });
    if (it == list.end()) return std::nullopt;
    PluginInfo result = *it;
    if (pathOf(result) != path) result[VXPSPluginsHelperPluginPathKey] = path;
    list.erase(it);
    return result;
}

std::optional<PluginInfo> VXPSPluginsHelper::saveToRecentPluginAtPath(const std::string& path) {
    auto info = removeFromRecentPluginAtPath(path);
    if (!info) info = pluginInfoAtPath(path);
    addToRecentPluginInfo(info);
    return info;
}

void VXPSPluginsHelper::saveToRecentPluginInfo(const std::optional<PluginInfo>& info) {
    if (!info) return;
    removeFromRecentPluginAtPath(pathOf(*info));
    addToRecentPluginInfo(info);
}

void VXPSPluginsHelper::addToOtherPluginInfo(const std::optional<PluginInfo>& info) {
    if (!info) return;
    auto& list = chosen();
    list.push_back(*info);
    storeList(VXOtherPluginsInfoKey, list);
}

std::optional<PluginInfo> VXPSPluginsHelper::saveToOtherPluginAtPath(const std::string& path) {
    auto info = pluginInfoAtPath(path);
    addToOtherPluginInfo(info);
    return info;
}

// Menus.

VXPSPluginsHelper::MenuClasses VXPSPluginsHelper::MenuClasses::standard() {
    MenuClasses classes;
    classes.item = [](const std::string& title, const std::string& action, const std::string& key, bool localized) {
        return std::make_shared<ns::MenuItem>(localized ? VXSLocalization::localizedStringForKey(title) : title, action,
                                              key);
    };
    classes.submenu = [] { return std::make_shared<ns::Menu>(); };
    return classes;
}

std::shared_ptr<ns::MenuItem> VXPSPluginsHelper::menuItemWithTitle(const std::string& title, const std::string& target,
                                                                   const std::string& action,
                                                                   const MenuClasses& classes, int64_t tag,
                                                                   bool localized) {
    auto item = (classes.item ? classes.item : MenuClasses::standard().item)(title, action, "", localized);
    item->setTarget(target);
    item->setTag(tag);
    return item;
}

std::vector<std::shared_ptr<ns::MenuItem>> VXPSPluginsHelper::recentPluginsItemsArray(const MenuClasses& classes,
                                                                                      const std::string& target,
                                                                                      const std::string& action) {
    std::vector<std::shared_ptr<ns::MenuItem>> items;
    for (const auto& info : recent())
        items.push_back(menuItemWithTitle(nameOf(info), target, action, classes, VXMenuItemPluginRecent, false));
    return items;
}

std::shared_ptr<ns::MenuItem> VXPSPluginsHelper::recentPluginsMenuItem(const MenuClasses& classes,
                                                                       const std::string& target,
                                                                       const std::string& action) {
    auto item = menuItemWithTitle("Recent", "", "", classes, VXMenuItemPluginRecent, true);
    auto submenu = (classes.submenu ? classes.submenu : MenuClasses::standard().submenu)();
    for (const auto& entry : recentPluginsItemsArray(classes, target, action)) submenu->addItem(entry);
    item->setSubmenu(submenu);
    return item;
}

std::shared_ptr<ns::MenuItem> VXPSPluginsHelper::otherPluginsMenuItem(const MenuClasses& classes,
                                                                      const std::string& target,
                                                                      const std::string& action) {
    auto item = menuItemWithTitle("Other", "", "", classes, VXMenuItemPluginOther, true);
    auto submenu = (classes.submenu ? classes.submenu : MenuClasses::standard().submenu)();
    for (const auto& info : otherPluginsInfo())
        submenu->addItem(menuItemWithTitle(nameOf(info), target, action, classes, VXMenuItemPluginOther, false));
    item->setSubmenu(submenu);
    return item;
}

// Running a filter.

bool VXPSPluginsHelper::launchPlugin(const std::string& pluginPath, const std::string& imagePath,
                                     const std::string& originalName, std::string* failure) {
    const auto say = [failure](const std::string& why) {
        if (failure) *failure = why;
        return false;
    };
    if (failure) failure->clear();
    const auto source = VXImageUtils::imageSourceForImageAtPath(imagePath);
    const imageio::ImageRef image = source ? source->createImage(0) : nullptr;
    if (!image) return say(vxLocalized("The picture for the filter cannot be read."));
    const auto launcher = VXPSFilterLauncher::sharedLauncher();
    const imageio::ImageRef filtered = launcher->filterImage(image, pluginPath, originalName);
    if (!filtered) return say(launcher->lastFailure());
    // The destination writes beside the file and moves the whole new picture over it, so the
    // file is either the old picture or the new one.
    auto destination = imageio::ImageDestination::createWithPath(imagePath, "public.tiff", 1);
    bool written = false;
    if (destination) {
        destination->addImage(filtered);
        written = destination->finalize();
    }
    if (!written) {
        VXSLOG("cannot write the filtered image to %s", imagePath.c_str());
        return say(vxLocalized("The filtered picture cannot be written."));
    }
    return true;
}

void VXPSPluginsHelper::removeTempPluginImgAtPath(const std::string& path) {
    ns::Error error;
    if (!ns::FileManager::defaultManager().removeItemAtPath(path, &error))
        VXSLOG("cannot remove the filter's picture %s: %s", path.c_str(), error.message.c_str());
}
