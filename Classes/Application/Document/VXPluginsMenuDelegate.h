#pragma once

#include <cstddef>
#include <cstdint>

// Runs what an item of the document's Plugins menu stands for: the round trip of a filter
// plug-in on the document's picture answers it.
class VXPluginsMenuDelegate {
public:
    virtual ~VXPluginsMenuDelegate() = default;
    // The chosen item's tag and its position in the menu (or submenu) it was chosen from.
    virtual void launchPluginForMenuChoice(int64_t tag, std::size_t position) = 0;
    // Where the recent plug-ins begin in the menu being built.
    virtual void setRecentPluginsFirstItemIndex(uint64_t index) = 0;
    // The pending choice in the "Other" list; the largest signed 64-bit value for none.
    virtual void setSelectedPhotoshopPluginMenuIndex(uint64_t index) = 0;
};
