#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Service/Services/VXMenu.h"
#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXASuperMenuItem.h"

// The item classes the document's menus are made of: the plain item of the application's menu,
// the application-style popover item, and the Plugins popover item.
enum class VXMenuItemClass { abstractItem, appStyle, plugins };

// A plain subclass of the application's popover item for the Plugins menu.
class VXPluginsMenuItem : public VXASuperMenuItem {
public:
    using VXASuperMenuItem::VXASuperMenuItem;
};

// One item of a document menu: a plain item or a popover item, by the class it was made of.
struct VXDocumentMenuItem {
    std::shared_ptr<VXAbstractMenuItem> plain;
    std::shared_ptr<VXSuperMenuItem> popover;
    explicit operator bool() const { return plain || popover; }
    std::string title() const { return plain ? plain->title() : popover ? popover->title().toStdString() : std::string(); }
    int64_t tag() const { return plain ? plain->tag() : popover ? popover->tag() : 0; }
};

// A menu the document builds: the application's plain menu (type 0) or a popover menu.
struct VXDocumentMenu {
    std::shared_ptr<VXMenu> plain;
    std::shared_ptr<VXASuperMenu> popover;
    explicit operator bool() const { return plain || popover; }
    std::size_t numberOfItems() const { return plain ? plain->items().size() : popover ? popover->items().size() : 0; }
    // The titles in order, "-" for a separator (plain separators are items without a title and
    // action).
    std::vector<std::string> titles() const;
};
