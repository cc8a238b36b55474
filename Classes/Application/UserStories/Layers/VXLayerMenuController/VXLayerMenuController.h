#pragma once

#include <functional>
#include <memory>

class VXASuperMenu;
class VXBlendMode;
class VXIPLayer;
class VXSuperMenuItem;

// The layer menus. The blend-mode menu lists every mode of the blend-mode list in the
// application's toolbar style, separators where that list has them when asked, each item holding
// its mode and the layer's mode checked; `pressed` runs for a chosen item. (Previewing each mode
// as the pointer passes over the items waits for the menu to report the pointer's item.)
class VXLayerMenuController {
public:
    using ItemAction = std::function<void(VXSuperMenuItem&)>;
    static std::shared_ptr<VXASuperMenu> blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, ItemAction pressed,
                                                               bool includeDelimeters);
    // The mode an item of that menu stands for; none for a separator or another item.
    static std::shared_ptr<VXBlendMode> blendModeOfItem(const VXSuperMenuItem& item);
};
