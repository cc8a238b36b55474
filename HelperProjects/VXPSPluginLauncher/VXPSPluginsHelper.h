#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Value.h"

// Keys of a plug-in record.
inline constexpr const char* VXPSPluginsHelperPluginPathKey = "VXPSPluginsHelperPluginPathKey";
inline constexpr const char* VXPSPluginsHelperPluginNameKey = "VXPSPluginsHelperPluginNameKey";
// Where the recent and the user-chosen lists are kept in the user defaults.
inline constexpr const char* VXRecentPluginsInfoKey = "VXRecentPluginsInfoKey";
inline constexpr const char* VXOtherPluginsInfoKey = "VXOtherPluginsInfoKey";

// Tags of the Plugins menu: the maker's products, and what the document handles itself.
enum : int64_t {
    VXMenuItemPluginCorvaneHDR = 1301,
    VXMenuItemPluginVividor = 1302,
    VXMenuItemPluginGlintfold = 1303,
    VXMenuItemPluginSharplet = 1304,
    VXMenuItemPluginHushlen = 1305,
    VXMenuItemPluginChromell = 1306,
    VXMenuItemPluginMendrix = 1307,
    VXMenuItemPluginVelmora = 1308,
    VXMenuItemPluginOpenFile = 1309,
    VXMenuItemPluginRecent = 1310,
    VXMenuItemPluginOther = 1311,
    VXMenuItemPluginSeparator = 50,
};

// The Photoshop filter plug-ins the document can run on its picture, the sibling products
// reached through the filters they install, and the recent and other lists with their menus.
// Main thread only; the lists live for the process.
class VXPSPluginsHelper {
public:
    using PluginInfo = ns::Dictionary;
    // How the menus make their items (title, action, key equivalent, localised) and submenus.
    struct MenuClasses {
        std::function<std::shared_ptr<ns::MenuItem>(const std::string&, const std::string&, const std::string&, bool)> item;
        std::function<std::shared_ptr<ns::Menu>()> submenu;
        // Plain items and menus; the application passes its own classes.
        static MenuClasses standard();
    };

    // What the helper asks of the application: a web page opened for the user, and the report
    // that the user asked for a sibling product's plug-in (its display name). Unset, neither
    // does anything.
    struct Host {
        std::function<void(const std::string& link)> openLink;
        std::function<void(const std::string& productName)> reportPluginUsed;
    };
    static void setHost(Host host);

    // Sibling products.
    static std::optional<std::string> appNameForUIWhenMenuItem(int64_t tag);
    static std::string newTextureLayerNameForMenuItem(int64_t tag);
    static std::optional<std::vector<std::string>> bundleIdsForMenuItem(int64_t tag);
    static bool canRunAppForMenuItem(int64_t tag);
    static std::optional<std::string> bundleIdForPluginName(const std::string& folderName);
    static bool canRunAppForPluginName(const std::string& folderName);
    // The sibling's filter plug-in; nothing, after telling the user, when it is not there.
    static std::optional<std::string> pluginPathForMenuItem(int64_t tag);

    // Lists and records.
    static std::vector<PluginInfo> recentPluginsInfo();
    static std::vector<PluginInfo> otherPluginsInfo();
    static std::vector<PluginInfo> combinedOtherPluginsInfo();
    static std::optional<PluginInfo> saveToRecentPluginAtPath(const std::string& path);
    static void saveToRecentPluginInfo(const std::optional<PluginInfo>& info);
    static std::optional<PluginInfo> removeFromRecentPluginAtPath(const std::string& path);
    static void addToRecentPluginInfo(const std::optional<PluginInfo>& info);
    static std::optional<PluginInfo> saveToOtherPluginAtPath(const std::string& path);
    static void addToOtherPluginInfo(const std::optional<PluginInfo>& info);
    static std::optional<PluginInfo> pluginInfoAtPath(const std::string& path);
    static bool isFilterPlugin(const std::string& fileName);
    static bool isVXPlugin(const std::string& fileName);
    static bool pluginPaths(const std::vector<PluginInfo>& infos, const std::string& containPluginFileName);
    static std::optional<std::string> pluginNameAtPath(const std::string& bundlePath);
    static std::vector<PluginInfo> photoshopPluginsPaths();
    static void searchForPSPluginsAtPath(const std::string& folder, std::vector<PluginInfo>& result);

    // Menus.
    static std::shared_ptr<ns::MenuItem> menuItemWithTitle(const std::string& title, const std::string& target,
                                                           const std::string& action, const MenuClasses& classes,
                                                           int64_t tag, bool localized);
    static std::vector<std::shared_ptr<ns::MenuItem>> recentPluginsItemsArray(const MenuClasses& classes,
                                                                              const std::string& target,
                                                                              const std::string& action);
    static std::shared_ptr<ns::MenuItem> recentPluginsMenuItem(const MenuClasses& classes, const std::string& target,
                                                               const std::string& action);
    static std::shared_ptr<ns::MenuItem> otherPluginsMenuItem(const MenuClasses& classes, const std::string& target,
                                                              const std::string& action);

    // Running a filter on an image file: the file is replaced by the result (a TIFF) only when
    // the filter produced one and it was written in full.
    // A failure the user should hear of (not a cancel in the filter's dialog) is said in
    // `failure`, when given.
    static bool launchPlugin(const std::string& pluginPath, const std::string& imagePath, const std::string& originalName,
                             std::string* failure = nullptr);
    static void removeTempPluginImgAtPath(const std::string& path);

    // The record's values (empty when missing).
    static std::string pathOf(const PluginInfo& info);
    static std::string nameOf(const PluginInfo& info);
    // Forgets the lists and the scan, so the next use reads them again (tests).
    static void resetLists();
};
