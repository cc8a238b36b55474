#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXMainMenuMainModelProtocol.h"

class VXBlendMode;
class VXHistoryManagerProtocol;
class VXIPLayer;
class VXLayerListProtocol;
class VXSuperMenuItem;
namespace ns {
class URL;
}

// Posted with the layer (as the object) whose row should start editing its name.
inline constexpr const char* VXLayerShouldBeRenamedNotification = "VXLayerShouldBeRenamedNotification";

// Every menu that acts on layers, the enabling of their items and what the items do. One per
// document; the layer rows, the layers header and the main menu share it. Type 0 menus are the
// application's plain menus (the main menu), type 1 the panels' popover menus.
class VXLayerMenuController : public VXMainMenuLayerMenuProtocol,
                              public std::enable_shared_from_this<VXLayerMenuController> {
public:
    explicit VXLayerMenuController(const VXEditorContext& editor);

    const VXEditorContext& editor() const { return editor_; }
    std::shared_ptr<VXLayerListProtocol> layerListInstance() const { return layerListInstance_.lock(); }
    void setLayerListInstance(const std::shared_ptr<VXLayerListProtocol>& list) { layerListInstance_ = list; }
    // The layer of the layer menu built last.
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }

    // ---- menus ----
    VXDocumentMenu contextMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type);
    std::shared_ptr<VXASuperMenu> contextMenuForLayer(const std::shared_ptr<VXIPLayer>& layer) {
        return contextMenuForLayer(layer, 1).popover;
    }
    std::shared_ptr<ns::Menu> menuForLayer(const std::shared_ptr<VXIPLayer>& layer) override {
        return contextMenuForLayer(layer, 0).plain;
    }
    VXDocumentMenuItem texturMappingItemWithLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type);
    std::shared_ptr<VXASuperMenu> addLayerContextMenu();
    std::shared_ptr<VXASuperMenu> layersMenu();
    std::shared_ptr<VXASuperMenu> contextMenuForHDRBrackets();
    std::shared_ptr<ns::Menu> mainMenuForHDRBrackets() override;
    void addHDRBracketMenuItemWithIcon(bool icon, const std::shared_ptr<VXSuperMenu>& menu);
    // "HDR Frame 2 (EV +2.0)"; the exposure value comes from the document.
    std::string bracketItemTitle(std::size_t index, const ns::URL& url) const;

    // Blend modes in display order, with null entries between groups when asked.
    static std::vector<std::shared_ptr<VXBlendMode>> blendModeInstancesIncludeDelimeters(bool delimiters);
    // Items run `perform` on the target for their action ("menuItemBlendPressed:").
    VXDocumentMenu blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, bool includeDelimeters, uint64_t type);
    // The popover form; with a history manager, hovering previews each mode inside temporary
    // history that a choice folds into one step and a close without one cancels.
    std::shared_ptr<VXASuperMenu> blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer,
                                                        const std::shared_ptr<VXHistoryManagerProtocol>& history,
                                                        bool includeDelimeters);
    // The toolbar-styled popover a filter body offers, each item holding its mode, the layer's
    // mode checked; `pressed` runs for the chosen item (no preview while hovering).
    using ItemAction = std::function<void(VXSuperMenuItem&)>;
    static std::shared_ptr<VXASuperMenu> blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, ItemAction pressed,
                                                               bool includeDelimeters);
    // The mode an item of a blend menu stands for; none for a separator or another item.
    static std::shared_ptr<VXBlendMode> blendModeOfItem(const VXSuperMenuItem& item);
    static void prepareMenu(const std::shared_ptr<VXSuperMenu>& menu, const std::shared_ptr<VXIPLayer>& layer,
                            const std::shared_ptr<VXHistoryManagerProtocol>& history);
    // Drops every represented object of the application's main menu, at any depth.
    static void removeLinksToLayer();
    static void removeRepresentedObjectsFromMenu(ns::Menu& menu);

    // ---- enabling ----
    bool validateMenuItem(const ns::MenuItem& item) override;
    bool validatePopoverItem(VXSuperMenuItem& item);
    bool isOriginalLayer(const std::shared_ptr<VXIPLayer>& layer) const;

    // ---- actions ----
    // Runs the named action for a menu item; the layer is the item's represented layer.
    void perform(const std::string& action, int64_t tag, const std::shared_ptr<VXIPLayer>& layer,
                 const std::shared_ptr<VXBlendMode>& blendMode);
    void showHideLayer(const std::shared_ptr<VXIPLayer>& layer);
    void deleteLayer(const std::shared_ptr<VXIPLayer>& layer);
    void duplicateLayer(const std::shared_ptr<VXIPLayer>& layer);
    void renameLayer(const std::shared_ptr<VXIPLayer>& layer);
    void createPreset(const std::shared_ptr<VXIPLayer>& layer);
    void resetAllFilters(const std::shared_ptr<VXIPLayer>& layer);
    void deleteAllFilters(const std::shared_ptr<VXIPLayer>& layer);
    void menuItemBlendHighlighted(const std::shared_ptr<VXBlendMode>& mode);
    void menuItemBlendPressed(const std::shared_ptr<VXBlendMode>& mode);
    // 0 all layers, 1 the visible ones, 2 a new stamped layer.
    void mergeLayersWithLeaveState(uint64_t leaveState);
    void menuItemMergeToStampedLayerPressed(const ns::MenuItem&) override { mergeLayersWithLeaveState(2); }
    void menuItemMergeAllLayersPressed(const ns::MenuItem&) override { mergeLayersWithLeaveState(0); }
    void menuItemMergeVisibleLayersPressed(const ns::MenuItem&) override { mergeLayersWithLeaveState(1); }
    void addAdjustmentLayerActionShowEffectListController(bool showEffectList) override;
    void addOriginalImageLayerAction() override;
    void addCustomTextureAction() override;
    // An image file as a new image layer above the active one, as one history step.
    void addImage(const std::optional<ns::URL>& url, const std::string& progressTitle, const std::string& newLayerName,
                  const std::string& historyActionFormat);
    void addBracketItemTextureAction(int64_t index);

    // Picks an image file and puts it on the layer the block gives, named after the file.
    static void selectCustomTexture(const std::function<std::shared_ptr<VXIPLayer>()>& layer);

private:
    VXDocumentMenuItem makeItem(const std::string& title, const std::string& action, uint64_t type, int64_t tag = 0);
    VXDocumentMenuItem itemForMark(int64_t mark, uint64_t type);
    VXDocumentMenu makeMenu(uint64_t type);
    static void addItem(const VXDocumentMenuItem& item, VXDocumentMenu& menu);
    static void addSeparator(VXDocumentMenu& menu);
    bool modeAllows() const;
    bool validate(const std::string& action, int64_t tag, const std::shared_ptr<VXIPLayer>& layer);
    std::vector<std::size_t> visibleLayersToMerge() const;

    VXEditorContext editor_;
    std::weak_ptr<VXLayerListProtocol> layerListInstance_;
    std::weak_ptr<VXIPLayer> layer_;
};
