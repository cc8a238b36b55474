#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Service/Services/VXMenuTags.h"
#include "Platform/AppKit/MenuItem.h"

class VXAbstractMenuItem;
class VXAppStateService;
class VXMainMenuLayerMenuProtocol;
class VXMainMenuMainModelProtocol;
class QAbstractButton;

// The one object behind the menu bar. It validates every item (through the user-interface rules
// for items with a "VXUI" identifier, else by its action and the mode), rebuilds the dynamic parts
// of a menu each time it opens, trims the menus once in plug-in mode, and carries out the actions
// the user-interface reaction does not own. It always works on the shared document controller's
// current document and keeps no state of its own between openings. Main thread only.
class VXMainMenuController {
public:
    explicit VXMainMenuController(std::shared_ptr<ns::Menu> mainMenu);

    const std::shared_ptr<ns::Menu>& mainMenu() const { return mainMenu_; }
    // Finds the lens items in the menu bar, then trims it once for plug-in mode.
    void awakeFromNib();

    std::shared_ptr<VXMainMenuMainModelProtocol> mainModel() const;
    std::shared_ptr<VXMainMenuLayerMenuProtocol> layerMenuController() const;

    // ---- menu delegate and validation ----
    void menuNeedsUpdate(ns::Menu& menu);
    // A menu's item is about to be highlighted: the share submenus are brought up to date.
    void menuWillHighlightItem();
    // Sets enabled, and may set title, key equivalent, hidden flag and state; returns enabled.
    bool validateMenuItem(ns::MenuItem& item);
    // False for an action whose target is not part of the application yet: its item stays
    // disabled rather than do nothing.
    bool actionHasTarget(const ns::MenuItem& item) const;
    // The Open item while the start screen shows.
    bool opensFromStartScreen(const ns::MenuItem& item) const;
    bool handlingUI(ns::MenuItem& item);
    void validateStateForMenuItem(ns::MenuItem& item, int64_t mark);
    bool validModeForFiltersMenu() const;
    bool validModeForViewMenu() const;
    bool validModeForZoomMenuItem() const;
    bool validateCompareMenuItem(ns::MenuItem& item);
    // 0 size up, 1 size down, 2 softness up, 3 softness down.
    bool validateBrushItemWithParameter(int64_t parameter);

    // A tool's item in the Tools menu bears the menu's tag plus the tool's mode.
    static int64_t optionSegmentModeForToolSubmenuItemTag(int64_t tag) { return tag - VXMenuTagTools; }
    static int64_t toolSubmenuItemTagForOptionSegmentMode(int64_t mode) { return mode + VXMenuTagTools; }
    // Only for a Photoshop or Photoshop Elements host.
    static void removeMenuItemForPSPluginMode(const std::shared_ptr<ns::MenuItem>& item, ns::Menu& menu);
    static bool isPhotoshopHost();

    void configureFileMenuForPluginMode();
    void configurePluginsMenuAvailability();
    void addBackgroundSubMenuIfNeeded(ns::Menu& menu);

    // ---- actions ----
    // Carries out the item's action; false for an action this controller does not know.
    bool performAction(const std::shared_ptr<ns::MenuItem>& item);
    void onAction(const ns::MenuItem& item);
    // The item's key equivalent runs as the keyboard shortcut it stands for.
    void handlingMenuItem(const ns::MenuItem& item);
    void onToolSubmenuItemClick(const ns::MenuItem& item);
    void showOrHideAllToolbars();
    void addCustomPresetAction();
    void onAbout();
    void openExternalLink(const std::string& key);
    void maMenuItemPressed(const ns::MenuItem& item);

    // The menu's lens-correction items, found by their actions.
    const std::shared_ptr<ns::MenuItem>& lensDistortionItem() const { return lensDistortionItem_; }
    const std::shared_ptr<ns::MenuItem>& chromaticAberrationItem() const { return chromaticAberrationItem_; }
    const std::shared_ptr<ns::MenuItem>& defringeItem() const { return defringeItem_; }

    // The submenu of the top-level item of that tag, or nothing.
    std::shared_ptr<ns::Menu> submenuWithTag(int64_t tag) const;
    static void setItemState(ns::MenuItem& item, int state);
    static int itemState(const ns::MenuItem& item);

    // The preset-pack chooser (extension without the dot → the chosen file); replaceable (tests).
    using PresetPackPanel = std::function<std::optional<std::string>(const std::string& extension)>;
    static void setPresetPackPanel(PresetPackPanel panel);

    static constexpr const char* kUserGuideLinkKey = "VXMainMenuUserGuide";
    static constexpr const char* kVideoTutorialsLinkKey = "VXMainMenuVideoTutorials";
    static constexpr const char* kBlogLinkKey = "VXMainMenuBlog";
    static constexpr const char* kHelpLaunchScreenLinkKey = "VXMainMenuHelpLaunchScreen";
    static constexpr const char* kPreviousVersionLinkKey = "VXMainMenuPreviousVersion";

private:
    std::shared_ptr<VXAppStateService> appState() const;
    uint64_t currentMode() const;
    // The top bar's History button of the current document's window while it can be pressed.
    QAbstractButton* historyButton() const;
    bool isIdleOrBusy() const;
    bool progressActive() const;
    void flipFileMenuValidationFlag();
    bool validateActionTables(ns::MenuItem& item);
    void updateToolsMenu(ns::Menu& menu);
    void updateViewMenu(ns::Menu& menu);
    void updateMaskMenu(ns::Menu& menu);
    void updateLensMenu(ns::Menu& menu);
    void updateLayersMenu(ns::Menu& menu);
    void updatePluginsMenu(ns::Menu& menu);

    std::shared_ptr<ns::Menu> mainMenu_;
    std::shared_ptr<ns::MenuItem> lensDistortionItem_;
    std::shared_ptr<ns::MenuItem> chromaticAberrationItem_;
    std::shared_ptr<ns::MenuItem> defringeItem_;
};
