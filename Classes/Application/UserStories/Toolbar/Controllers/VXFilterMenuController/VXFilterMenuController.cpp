/*
 * Builds a filter's pop-up menu, enables its entries from the model's state and carries out what
 * is chosen. showMenuOn takes the entries from menuItems, passes them through validateMenuItem and
 * shows the menu. Reset, delete and duplicate go on to the filter model, while blend entries
 * change the layer directly. validateMenuItem tells entries apart by the identifiers and tags
 * menuItems gives them, so the two have to change together.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {
constexpr const char* kReset = "resetFilter:";
constexpr const char* kDelete = "deleteFilter:";
constexpr const char* kBlend = "menuItemBlendPressed:";
constexpr const char* kDuplicate = "duplicate:";

// A null model gives a default context, which menuItems tests as a bool before asking for a mask
// menu.
VXEditorContext editorOf(const VXFilterModel* model) {
    return model ? VXEditorContext::of(model->mainModel()) : VXEditorContext();
}
}  // namespace

// The controller has to be owned by a shared_ptr, as here, because the menu's actions reach it
// through weak_from_this.
std::shared_ptr<VXFilterMenuController> VXFilterMenuController::initWithModel(std::shared_ptr<VXFilterModel> model) {
    auto controller = std::make_shared<VXFilterMenuController>();
    controller->model_ = std::move(model);
    return controller;
}

std::vector<std::shared_ptr<VXSuperMenuItem>> VXFilterMenuController::menuItems() {
    std::vector<std::shared_ptr<VXSuperMenuItem>> items;
    std::weak_ptr<VXFilterMenuController> weak = weak_from_this();
    // Appends an entry and also returns it, so the caller can add a submenu or tag. With a null
    // method the action stays empty, as for Blend and Mask, which lead to submenus.
    const auto item = [&](const std::string& title, const char* action, void (VXFilterMenuController::*method)()) {
        VXSuperMenuItem::Action run;
        if (method)
            run = [weak, method](VXSuperMenuItem&) {
                if (auto self = weak.lock()) ((*self).*method)();
            };
        auto made = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(title), QString(), std::move(run));
        if (action) made->setVxIdentifier(action);
        items.push_back(made);
        return made;
    };
    const auto layer = model_ ? model_->layer() : nullptr;
    const auto editor = editorOf(model_.get());

    item(vxLocalized("Reset"), kReset, &VXFilterMenuController::resetFilter);
    item(vxLocalized("Delete"), kDelete, &VXFilterMenuController::deleteFilter);
    items.push_back(VXSuperMenuItem::separatorItem());
    auto blend = item(vxLocalized("Blend"), kBlend, nullptr);
    auto blendMenu = VXLayerMenuController::blendModeMenuForLayer(
        layer,
        [weak](VXSuperMenuItem& chosen) {
            if (auto self = weak.lock()) self->menuItemBlendPressed(chosen);
        },
        true);
    // Pointing at a mode and choosing it are separate paths: the first applies the mode, the
    // second also marks the entry and reports the choice.
    for (const auto& mode : blendMenu->items())
        mode->setHighlightAction([weak](VXSuperMenuItem& hovered) {
            if (auto self = weak.lock()) self->menuItemBlendHighlighted(hovered);
        });
    // Pointing previews inside temporary history; a choice keeps one step, closing none.
    VXLayerMenuController::prepareMenu(blendMenu, layer, editor.historyManager());
    blend->setSubmenu(blendMenu);
    items.push_back(VXSuperMenuItem::separatorItem());
    // The develop filter has no mask of its own.
    const auto parent = layer ? std::dynamic_pointer_cast<VXIPLayer>(layer->parent()) : nullptr;
    // With no layer or no parent layer this is false, so the Mask entry is still added, though
    // without a submenu when the layer is missing.
    const bool develop = parent && parent->developLayer() == layer;
    if (!develop) {
        auto mask = item("Mask", nullptr, nullptr);
        // Mask has no identifier; validateMenuItem knows it by this tag together with the empty
        // identifier.
        mask->setTag(kMaskTag);
        if (editor && layer)
            if (auto masks = editor.editMaskMenuForLayer(layer, 1).popover) mask->setSubmenu(masks);
        items.push_back(VXSuperMenuItem::separatorItem());
    }
    item(vxLocalized("Duplicate"), kDuplicate, &VXFilterMenuController::duplicate)->setTag(kDuplicateTag);
    return items;
}

bool VXFilterMenuController::validateMenuItem(const VXSuperMenuItem& item) const {
    const std::string& action = item.vxIdentifier();
    if (action == kReset) return model_ && model_->hasChanges();
    if (action == kBlend) return model_ && model_->layerEnabled();
    if (item.tag() == kMaskTag && action.empty()) return model_ && model_->layerEnabled();
    if (action == kDuplicate && item.tag() == kDuplicateTag) {
        const auto* processor = model_ ? VXEditorContext::of(model_->mainModel()).imageProcessor().get() : nullptr;
        const auto layer = model_ ? model_->layer() : nullptr;
        // A dodge and burn layer may be duplicated even when the processor refuses to edit it, but
        // canAddNewFilters must hold in either case.
        return processor && processor->canAddNewFilters() &&
               (processor->canEditLayer(layer) || (model_ && model_->isDodgeBurnEffectLayer()));
    }
    // Delete, separators and anything not recognised above stay enabled.
    return true;
}

void VXFilterMenuController::showMenuOn(QWidget* view) {
    if (menuShown_ || !view) return;
    auto menu = std::make_shared<VXASuperMenu>();
    // The style is copied, so changing senderPosition leaves the style object it came from as it
    // was.
    auto settings = std::make_shared<VXSuperMenuSettings>(*VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    settings->senderPosition = 2;
    menu->setSettings(settings);
    for (const auto& item : menuItems()) {
        // Evaluated once at opening; a model change while the menu is up does not alter its
        // entries.
        item->setEnabled(validateMenuItem(*item));
        menu->addItem(item);
    }
    std::weak_ptr<VXFilterMenuController> weak = weak_from_this();
    // The controller holds the menu and the menu holds this callback, so a strong pointer here
    // would form a cycle.
    menu->closeCallback = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the handler is told, so the handler can open the menu again at once.
        self->menuShown_ = false;
        if (auto handler = self->stateHandler.lock()) handler->filterMenuDidClose(*self);
    };
    menu_ = menu;
    // Set before popping up, so a close that arrives during that call is not overwritten by a late
    // true.
    menuShown_ = true;
    menu->popUpFromView(view);
}

void VXFilterMenuController::resetFilter() {
    if (model_) model_->resetFilter();
}
void VXFilterMenuController::deleteFilter() {
    if (model_) model_->removeFilter();
}
void VXFilterMenuController::duplicate() {
    if (model_) model_->duplicateFilter();
}

void VXFilterMenuController::menuItemBlendHighlighted(VXSuperMenuItem& item) {
    const auto layer = model_ ? model_->layer() : nullptr;
    // An item that carries no blend mode, or a missing layer, changes nothing.
    if (const auto mode = VXLayerMenuController::blendModeOfItem(item); layer && mode) layer->setBlendMode(mode);
}

void VXFilterMenuController::menuItemBlendPressed(VXSuperMenuItem& item) {
    if (const auto menu = item.menu())
        for (const auto& other : menu->items()) other->setState(other.get() == &item ? 1 : 0);
    // Applies the mode again, so a choice made without pointing first takes effect too.
    menuItemBlendHighlighted(item);
    const auto layer = model_ ? model_->layer() : nullptr;
    // Read back from the layer, so the reported name is the mode in force; without a layer or mode
    // the name is empty.
    const auto mode = layer ? layer->blendMode() : nullptr;
    VXEditImageScreenAction::layerBlendSelection(mode ? mode->name() : std::string())->fire();
}
