#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/AppKit/MenuItem.h"

// Application services the controllers share: its name, the plug-ins menu, web links, the log
// and the main menu's roots. Main thread.
namespace KLCommon {

inline std::string applicationName() { return "Velmora"; }
bool pluginsMenuAvailable();
void openLink(const std::string& text);
void setupLogger();
// The main-menu item whose submenu holds the item at some depth; null when there is none.
std::shared_ptr<ns::MenuItem> rootMenuItemForMenuItem(const ns::MenuItem& item, const ns::Menu& mainMenu);

// Opening a web address in the default browser, replaceable (tests).
using LinkOpener = std::function<void(const std::string& url)>;
void setLinkOpener(LinkOpener opener);

}  // namespace KLCommon
