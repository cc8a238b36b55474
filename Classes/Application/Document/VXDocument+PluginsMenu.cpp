/*
 * Builds the document's plug-ins menu and hands the choices made in it to the object that launches
 * plug-ins. pluginMenuTags gives the order of the entries, pluginsMenuWithType walks that list,
 * and pluginsMenuItemForTag turns a tag into a plain or a popover item. bindPluginsMenu asks for
 * the plain model when a QMenu is about to show and mirrors it into QActions. Building a menu also
 * writes indexes into the menu target, so it is not a read-only step.
 */
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Common/VXBuildVariant.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "Platform/VXServices/Qt/VXSPluginsInstallWindow.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

constexpr const char* kLaunchPlugin = "launchPlugin:";

// The product's name and edition year as the installer window shows it.
constexpr const char* kInstallerProductName = "Corvane HDR 2018";

// Settings of the services framework, from its external properties.
std::optional<std::string> externalString(const std::string& key) {
    // The dictionary is held in a local because the pointer found below points into it. The string
    // is copied out before the local dies. A missing key and a value that is not a string both
    // give nullopt.
    const ns::Dictionary properties = VXServiceUtils::externalProperties();
    const ns::Value* value = ns::find(properties, key);
    return value && value->asString() ? std::optional<std::string>(*value->asString()) : std::nullopt;
}

// Factories handed to the plug-ins helper so that it can build plain items without knowing their
// classes. The localized flag decides whether the title is a key to translate or a finished text;
// plug-in names read from disk information are passed with false.
VXPSPluginsHelper::MenuClasses plainClasses() {
    VXPSPluginsHelper::MenuClasses classes;
    classes.item = [](const std::string& title, const std::string& action, const std::string& key, bool localized) {
        return std::make_shared<VXAbstractMenuItem>(
            localized ? VXSLocalization::localizedStringForKey(title) : title, action, key);
    };
    classes.submenu = [] { return std::make_shared<VXMenu>(); };
    return classes;
}

}  // namespace

// The order here is the order on screen. Separators share one tag, so a tag does not identify a
// single position in the list.
std::vector<int64_t> VXDocument::pluginMenuTags() {
    std::vector<int64_t> tags = {VXMenuItemPluginCorvaneHDR, VXMenuItemPluginSeparator, VXMenuItemPluginVividor,
                                 VXMenuItemPluginChromell,   VXMenuItemPluginMendrix,   VXMenuItemPluginGlintfold,
                                 VXMenuItemPluginSharplet,   VXMenuItemPluginHushlen,   VXMenuItemPluginSeparator};
    // The recent tag stands for the whole run of recent plug-ins, not for one item. It is left out
    // when there are none, so the stored index of the first recent item is not updated by such a
    // build.
    if (!VXPSPluginsHelper::recentPluginsInfo().empty()) {
        tags.push_back(VXMenuItemPluginRecent);
        tags.push_back(VXMenuItemPluginSeparator);
    }
    tags.push_back(VXMenuItemPluginSeparator);
    tags.push_back(VXMenuItemPluginOther);
    return tags;
}

// The result is empty in two cases: the tag has no entry in the table, which is logged, or the
// external properties hold no string for it. For the Vividor tag the key looked up is
// "VXExportTargetIdVividor".
std::optional<std::string> VXDocument::exportToAppIdForPluginMenuItemTag(int64_t tag) {
    static const std::map<int64_t, const char*> keys = {
        {VXMenuItemPluginCorvaneHDR, "CorvaneHDR"}, {VXMenuItemPluginVividor, "Vividor"},
        {VXMenuItemPluginGlintfold, "Glintfold"},   {VXMenuItemPluginSharplet, "Sharplet"},
        {VXMenuItemPluginHushlen, "Hushlen"},       {VXMenuItemPluginChromell, "Chromell"},
        {VXMenuItemPluginMendrix, "Mendrix"},       {VXMenuItemPluginVelmora, "Velmora"}};
    const auto it = keys.find(tag);
    if (it == keys.end()) {
        VXSLOG("There is no app id for menu item's tag %lu", (unsigned long)tag);
        return std::nullopt;
    }
    return externalString(std::string("VXExportTargetId") + it->second);
}

// Type 0 fills menu.plain and type 1 fills menu.popover. The loop below relies on exactly one of
// them being set, which is why an unknown type returns an empty menu before reaching it.
VXDocumentMenu VXDocument::pluginsMenuWithType(uint64_t type) {
    VXDocumentMenu menu;
    VXMenuItemClass itemClass;
    switch (type) {
        case 0:
            menu.plain = std::make_shared<VXMenu>();
            itemClass = VXMenuItemClass::abstractItem;
            break;
        case 1: {
            menu.popover = std::make_shared<VXASuperMenu>();
            menu.popover->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
            validatePopoverItems(menu.popover);
            auto head = std::make_shared<VXPluginsMenuItem>(
                QString::fromStdString(VXSLocalization::localizedStringForKey("Plugins")), VXSuperMenuItem::Action());
            head->setEnabled(false);
            menu.popover->addItem(head);
            menu.popover->addItem(VXSuperMenuItem::separatorItem());
            itemClass = VXMenuItemClass::plugins;
            break;
        }
        default:
            VXSLOG("Could you please implement other cases");
            return {};
    }
    for (int64_t tag : pluginMenuTags()) {
        if (tag == VXMenuItemPluginSeparator) {
            if (menu.plain)
                menu.plain->addItem(VXAbstractMenuItem::separatorItem());
            else
                menu.popover->addItem(VXSuperMenuItem::separatorItem());
        } else if (tag == VXMenuItemPluginRecent) {
            // The index must be taken before the first recent item is added. In the plain menu
            // nine tags come before this one, so with one item for each the index is 9; the
            // popover has a heading and a separator on top as well, which makes it 11.
            pluginsMenuTarget().setRecentPluginsFirstItemIndex(menu.numberOfItems());
            for (const auto& info : VXPSPluginsHelper::recentPluginsInfo())
                addItem(menuItemWithTitle(VXPSPluginsHelper::nameOf(info), kLaunchPlugin, itemClass,
                                          VXMenuItemPluginRecent, false),
                        menu);
        } else {
            addItem(pluginsMenuItemForTag(tag, itemClass), menu);
        }
    }
    return menu;
}

// Only the "Other" entry has a submenu. Its first item is made by calling this method again with
// the open-file tag, which returns directly, so the recursion is one level deep.
VXDocumentMenuItem VXDocument::pluginsMenuItemForTag(int64_t tag, VXMenuItemClass itemClass) {
    if (tag == VXMenuItemPluginOther) {
        // Making the "Other" item also resets the selected index in the target to the largest
        // int64_t, a value no real menu position reaches.
        pluginsMenuTarget().setSelectedPhotoshopPluginMenuIndex(uint64_t(INT64_MAX));
        VXDocumentMenuItem other = menuItemWithTitle("Other", "", itemClass, VXMenuItemPluginOther, true);
        VXDocumentMenuItem open = pluginsMenuItemForTag(VXMenuItemPluginOpenFile, itemClass);
        const auto filters = VXPSPluginsHelper::otherPluginsInfo();
        if (other.plain) {
            auto submenu = std::make_shared<VXMenu>();
            for (const auto& info : filters)
                submenu->addItem(VXPSPluginsHelper::menuItemWithTitle(VXPSPluginsHelper::nameOf(info), "document",
                                                                      kLaunchPlugin, plainClasses(),
                                                                      VXMenuItemPluginOther, false));
            // "Open Plugin..." goes in front after the plug-ins are added, and the separator
            // follows only if something stands below it. Plug-ins A and B give Open, separator, A,
            // B; no plug-ins give Open alone. The popover branch keeps the same order.
            submenu->insertItem(open.plain, 0);
            if (submenu->items().size() > 1) submenu->insertItem(VXAbstractMenuItem::separatorItem(), 1);
            other.plain->setSubmenu(submenu);
        } else if (other.popover) {
            auto submenu = std::make_shared<VXASuperMenu>();
            submenu->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
            validatePopoverItems(submenu);
            for (const auto& info : filters)
                submenu->addItem(menuItemWithTitle(VXPSPluginsHelper::nameOf(info), kLaunchPlugin, itemClass,
                                                   VXMenuItemPluginOther, false)
                                     .popover);
            submenu->insertItem(open.popover, 0);
            if (submenu->items().size() > 1) submenu->insertItem(VXSuperMenuItem::separatorItem(), 1);
            other.popover->setSubmenu(submenu);
        }
        return other;
    }
    if (tag == VXMenuItemPluginOpenFile)
        return menuItemWithTitle("Open Plugin...", kLaunchPlugin, itemClass, VXMenuItemPluginOpenFile, true);
    // A tag without a name in the helper still yields an item, with an empty title.
    return menuItemWithTitle(VXPSPluginsHelper::appNameForUIWhenMenuItem(tag).value_or(""), kLaunchPlugin, itemClass,
                             tag, false);
}

// Recent plug-ins share one tag, and so do the ones under "Other". The position in the menu is
// therefore needed beside the tag to tell them apart.
void VXDocument::launchPlugin(int64_t tag, std::size_t positionInMenu) {
    pluginsMenuTarget().launchPluginForMenuChoice(tag, positionInMenu);
}

// The document acts as its own target until a delegate is set. Indexes are stored in whichever
// object this returns, so changing the delegate between building a menu and launching from it
// would lose them.
VXPluginsMenuDelegate& VXDocument::pluginsMenuTarget() {
    if (pluginsMenuDelegate_) return *pluginsMenuDelegate_;
    return *this;
}

void VXDocument::installPlugins(const void*) {
#if VX_PHOTO_EXTENSION
    return;  // the extension installs no host plug-ins
#endif
    // Kept by the document while it may show; a new request makes a fresh window.
    auto window = views().makePluginsInstallWindow(kInstallerProductName, VXServiceUtils::applicationName(),
                                                   externalString("VXPluginApplicationUUID").value_or(std::string()));
    // Assigned even when no window was made, so an earlier window is released by a request that
    // yields none.
    pluginsInstallWindow_ = window;
    if (window) window->startForWindow(currentWindow(), nullptr);
}

// The connection holds the document weakly, so an open menu does not keep a closed document alive.
// With the menu as context object, the connection ends when the menu is destroyed.
void VXDocument::bindPluginsMenu(QMenu* menu) {
    if (!menu) return;
    std::weak_ptr<VXDocument> weak = selfPointer();
    QPointer<QMenu> guarded = menu;
    // The model is rebuilt and validated each time the menu opens, so recent and other
    // plug-ins and the mode are always current.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [weak, guarded] {
        auto self = weak.lock();
        if (!self || !guarded) return;
        guarded->clear();
        auto model = self->pluginsMenuWithType(0).plain;
        if (!model) return;
        // Recursive, so it needs a named std::function that captures itself by reference. That
        // holds because it runs only inside this handler; the slots connected below must not
        // capture it.
        std::function<void(QMenu*, ns::Menu&)> mirror = [&](QMenu* target, ns::Menu& source) {
            for (const auto& item : source.items()) {
                auto* plain = dynamic_cast<VXAbstractMenuItem*>(item.get());
                if (plain && plain->isSeparatorItem()) {
                    target->addSeparator();
                    continue;
                }
                // An item with a submenu becomes a QMenu whose tag sits on its menu action. It
                // gets no triggered handler and is not validated; its children are.
                if (item->submenu()) {
                    QMenu* sub = target->addMenu(QString::fromStdString(item->title()));
                    sub->menuAction()->setProperty("tag", qlonglong(item->tag()));
                    mirror(sub, *item->submenu());
                    continue;
                }
                QAction* action = target->addAction(QString::fromStdString(item->title()));
                action->setProperty("tag", qlonglong(item->tag()));
                action->setProperty("vxIdentifier", QString::fromStdString(item->identifier()));
                action->setEnabled(self->validateMenuItem(*item));
                if (plain) action->setVisible(!plain->isHidden());
                // The action holds both its item and the whole model, because the local model goes
                // away when this handler returns. They are released with the action.
                std::shared_ptr<ns::MenuItem> keep = item;
                std::shared_ptr<ns::Menu> owner = model;
                QObject::connect(action, &QAction::triggered, action, [weak, keep, owner] {
                    if (auto doc = weak.lock()) doc->performMenuAction(*keep);
                });
            }
        };
        mirror(guarded, *model);
    });
}
