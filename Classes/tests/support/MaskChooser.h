#pragma once

#include <QString>
#include <memory>

#include "Classes/Application/UserStories/Layers/VXBrushToolSelectionController/VXBrushToolSelectionController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderController.h"

namespace optiontest {

// Picks the item of that title in the mask chooser that the header's brush button opened, as a
// click on it does, and closes the chooser; false when no chooser is open or it has no such item.
inline bool pickFromMaskChooser(const VXAdjustListHeaderController& header, const QString& title) {
    const auto chooser = header.brushToolsPopover();
    if (!chooser) return false;
    std::shared_ptr<VXSuperMenuItem> picked;
    for (const auto& item : chooser->items())
        if (item->title() == title) picked = item;
    if (!picked) return false;
    picked->perform();
    chooser->close();
    return true;
}

}  // namespace optiontest
