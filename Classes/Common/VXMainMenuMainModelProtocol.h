#pragma once

#include <cstdint>
#include <memory>

#include "Platform/VXClasses/VXObject.h"

class VXAppStateService;
class VXColorSelectionMenuDelegate;
class VXIPLayer;
class VXImageProcessorProtocol;
class VXUIReactionProtocol;
class VXUIValidatorProtocol;
namespace ns {
class Menu;
class MenuItem;
}  // namespace ns

// The layer menus of a document, as the main menu asks for them.
class VXMainMenuLayerMenuProtocol : public virtual VXObject {
public:
    virtual std::shared_ptr<ns::Menu> mainMenuForHDRBrackets() { return nullptr; }
    virtual std::shared_ptr<ns::Menu> menuForLayer(const std::shared_ptr<VXIPLayer>&) { return nullptr; }
    virtual bool validateMenuItem(const ns::MenuItem&) { return false; }
    virtual void addOriginalImageLayerAction() {}
    virtual void addAdjustmentLayerActionShowEffectListController(bool) {}
    virtual void addCustomTextureAction() {}
    virtual void menuItemMergeToStampedLayerPressed(const ns::MenuItem&) {}
    virtual void menuItemMergeAllLayersPressed(const ns::MenuItem&) {}
    virtual void menuItemMergeVisibleLayersPressed(const ns::MenuItem&) {}
};

// What the main menu asks of the current document: its app state, reaction and validator, its
// processor and the menus other parts build for it. The document implements it; the menus that
// later parts bring answer nothing until they are there.
class VXMainMenuMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXMainMenuMainModelProtocol";

    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::shared_ptr<VXUIReactionProtocol> reaction() = 0;
    virtual std::shared_ptr<VXUIValidatorProtocol> validator() = 0;
    virtual const std::shared_ptr<VXImageProcessorProtocol>& imageProcessor() const = 0;
    virtual void rasterizeLayer(const std::shared_ptr<VXIPLayer>& layer) = 0;

    // The processor's answers; the defaults ask the framework's processor when it is one.
    virtual bool canAddNewLayers();
    virtual bool canAddNewFilters();
    // 2 flips horizontally, 3 vertically.
    virtual void flipImage(uint64_t operation);
    // The effects of the active layer, as the processor counts them against its limit.
    virtual uint64_t filtersCount();

    // The plain (type 0) menus the document builds: the edited layer's mask menu and the
    // Plugins menu; none by default.
    virtual std::shared_ptr<ns::Menu> mainMenuMaskMenuForLayer(const std::shared_ptr<VXIPLayer>&, int64_t /*type*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ns::Menu> mainMenuPluginsMenu(int64_t /*type*/) { return nullptr; }
    virtual std::shared_ptr<VXMainMenuLayerMenuProtocol> layerMenuController() { return nullptr; }
    // The preview of the document's window while that window is the key window and its content
    // offers the background colours; nothing otherwise.
    virtual std::shared_ptr<VXColorSelectionMenuDelegate> keyWindowBackgroundMenuDelegate() { return nullptr; }
    // Whether the document's main window has a sheet attached.
    virtual bool mainWindowHasSheet() { return false; }
};
