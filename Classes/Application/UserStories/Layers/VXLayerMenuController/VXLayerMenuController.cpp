/*
 * Builds a pop-up of blend modes for a layer and reads the chosen mode back out of an item. The
 * mode travels in the item's represented object as a shared pointer to VXBlendMode, so both
 * functions must keep to that exact type.
 */
#include "Classes/Application/UserStories/Layers/VXLayerMenuController/VXLayerMenuController.h"

#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

std::shared_ptr<VXASuperMenu> VXLayerMenuController::blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer,
                                                                            ItemAction pressed, bool includeDelimeters) {
    auto menu = std::make_shared<VXASuperMenu>();
    auto settings = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle();
    settings->senderPosition = 2;
    menu->setSettings(settings);
    const auto current = layer ? layer->blendMode() : nullptr;
    // True at the start, so a null entry heading the list adds no separator, and a run of nulls
    // adds one: null, A, null, null, B gives A, separator, B.
    bool lastWasSeparator = true;
    for (const auto& mode : VXBlendMode::blendModeInstances()) {
        if (!mode) {
            if (includeDelimeters && !lastWasSeparator) menu->addItem(VXSuperMenuItem::separatorItem());
            lastWasSeparator = true;
            continue;
        }
        auto item = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(VXSLocalization::localizedStringForKey(mode->name())),
                                                         QString(), pressed);
        item->setRepresentedObject(mode);
        item->setState(current && current->identifier() == mode->identifier() ? 1 : 0);
        menu->addItem(item);
        lastWasSeparator = false;
    }
    return menu;
}

std::shared_ptr<VXBlendMode> VXLayerMenuController::blendModeOfItem(const VXSuperMenuItem& item) {
    // The pointer form of any_cast gives null for another type instead of throwing.
    const auto* mode = std::any_cast<std::shared_ptr<VXBlendMode>>(&item.representedObject());
    return mode ? *mode : nullptr;
}
