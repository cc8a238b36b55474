/*
 * Carries out the commands that the user interface sends to the document: mask and filter
 * commands, sub-bar menus, pen pressure switches and the Enter, Esc, Backspace, Done and Reset
 * keys or buttons. The value passed in holds a layer, a pressed control or a dictionary, and small
 * helpers unpack it. The key handlers choose by the current mode and lean on one another: Esc and
 * Done often run the Enter handler, and Backspace runs Reset. Creating a luminosity mask is the
 * asynchronous part, working on a copy of the image processor.
 */
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXMenuItemSlider.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXAnalytics.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

namespace {

std::shared_ptr<VXIPLayer> layerOf(const ns::Value& object) { return object.objectAs<VXIPLayer>(); }

// A pressed control arrives as a guarded widget pointer.
QWidget* controlOf(const ns::Value& object) {
    // Two things can make this null: the value holds no such pointer, or the widget has been
    // destroyed since the value was made.
    const auto guarded = object.objectAs<QPointer<QWidget>>();
    return guarded ? guarded->data() : nullptr;
}

QWidget* controlIn(const ns::Dictionary* d, const char* key) {
    const ns::Value* v = d ? ns::find(*d, key) : nullptr;
    return v ? controlOf(*v) : nullptr;
}

// Runs when a menu closes, by which time the button may be gone. The guarded pointer is then null,
// the cast gives null and nothing happens.
void clearPushed(const QPointer<QWidget>& control) {
    if (auto* button = dynamic_cast<VXAbstractButton*>(control.data())) button->setPushed(false);
}

// The modes that paint on a layer. Code that returns to the navigation mode uses this to fall back
// to the hand where painting is not possible.
bool isPaintingMode(VXMode mode) { return mode == VXModeBrush || mode == VXModeGradient || mode == VXModeRadial; }

std::shared_ptr<VXIPLayer> parentLayerOf(const VXIPLayer& layer) {
    return std::dynamic_pointer_cast<VXIPLayer>(layer.parent());
}

}  // namespace

// ---- targets ----

std::shared_ptr<VXIPLayer> VXDocument::maskTargetLayer(const ns::Value& object) {
    // The order matters: a layer named by the command wins, then the layer being edited, then the
    // active one. Enable, clear, invert and delete use this fallback, while fill, copy, paste and
    // the luminosity mask take only the layer in the value.
    if (auto layer = layerOf(object)) return layer;
    auto processor = imageProcessor_;
    if (!processor) return nullptr;
    if (auto edited = processor->editedLayer()) return edited;
    return processor->activeLayer();
}

std::shared_ptr<VXLayerMaskProtocol> VXDocument::maskOfLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return layer ? layer->mask() : nullptr;
}

void VXDocument::applyMaskToLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXMaskProtocol>& mask,
                                  std::function<void()> callback) {
    // The callback does not run when the layer is null, so a caller that waits for it must check
    // the layer first. A null mask takes the present one off the layer, as the delete command
    // does.
    if (layer) layer->applyMask(mask, std::move(callback));
}

// ---- folders and filters ----

void VXDocument::reactionVXUIIdPresetsFolder(const ns::Value&) { VXPresetService::showFolder(); }

void VXDocument::reactionVXUIIdWorkspacesFolder(const ns::Value&) { VXWorkspaceService::showFolder(); }

void VXDocument::reactionVXUIIdFilterReset(const ns::Value& object) {
    // An empty value is allowed and does nothing. The reset handler relies on this when it finds
    // no parent layer.
    if (auto layer = layerOf(object)) layer->resetEffectsAndBlendMode();
}

// ---- masks ----

void VXDocument::reactionVXUIIdMaskEnable(const ns::Value& object) {
    if (auto layer = maskTargetLayer(object)) layer->setMaskEnabled(!layer->maskEnabled());
}

void VXDocument::reactionVXUIIdMaskShow(const ns::Value&) {
    // A switch of the brush settings and not of a layer, so the value passed in is ignored.
    if (auto state = appState()) state->brushSettings().setShowMask(!state->brushSettings().showMask());
}

void VXDocument::reactionVXUIIdMaskClear(const ns::Value& object) {
    auto layer = maskTargetLayer(object);
    auto mask = maskOfLayer(layer);
    if (!mask) return;
    mask->clearMaskWithNextDelete(false);
    // The notification goes out only for the layer being edited. Two null layers cannot match
    // here, because a null layer has no mask and has already returned. The identity of the app
    // state is the sender, so observers can tell documents apart.
    if (imageProcessor_ && layer == imageProcessor_->editedLayer())
        ns::NotificationCenter::defaultCenter().post(kVXRadialGradientMaskClearNotification, vxIdentity(appState().get()));
}

void VXDocument::reactionVXUIIdMaskInvert(const ns::Value& object) {
    auto layer = maskTargetLayer(object);
    // The initial layer is left alone even if it has a mask.
    if (!layer || (imageProcessor_ && layer == imageProcessor_->initialLayer())) return;
    if (auto mask = maskOfLayer(layer)) mask->invertMask();
}

void VXDocument::reactionVXUIIdMaskFill(const ns::Value& object) {
    if (auto mask = maskOfLayer(layerOf(object))) mask->fillMask();
}

void VXDocument::reactionVXUIIdMaskCopy(const ns::Value& object) {
    if (imageProcessor_) imageProcessor_->copyMaskFromLayer(layerOf(object));
}

void VXDocument::reactionVXUIIdMaskPaste(const ns::Value& object) {
    if (imageProcessor_) imageProcessor_->pasteMaskToLayer(layerOf(object));
}

void VXDocument::reactionVXUIIdMaskDelete(const ns::Value& object) {
    auto layer = maskTargetLayer(object);
    auto mask = maskOfLayer(layer);
    if (!mask) return;
    // The callback may run after this method has returned and the layer has dropped its mask. The
    // weak pointer lets it mark the mask as deleted only if somebody still holds it.
    std::weak_ptr<VXLayerMaskProtocol> weakMask = mask;
    // The sequence is clear, notify, finish drawing, detach. The true flag announces that a delete
    // follows, unlike in the clear command, and the mask is reported as deleted only once the
    // layer has finished applying the null mask.
    mask->clearMaskWithNextDelete(true);
    if (imageProcessor_ && layer == imageProcessor_->editedLayer())
        ns::NotificationCenter::defaultCenter().post(kVXRadialGradientMaskClearNotification, vxIdentity(appState().get()));
    mask->finishDrawing();
    applyMaskToLayer(layer, nullptr, [weakMask] {
        if (auto m = weakMask.lock()) m->updateMaskDeleted(true);
    });
}

// Positions run from the layer up to the top level. The third sublayer of the second top layer
// gives {2, 1}. The result is empty if some parent, or the processor at the top, does not list the
// layer.
std::optional<std::vector<std::size_t>> VXDocument::indexPathForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (!layer || !imageProcessor_) return std::nullopt;
    std::vector<std::size_t> path;
    std::shared_ptr<VXIPLayer> current = layer;
    while (auto parent = parentLayerOf(*current)) {
        const auto siblings = parent->subLayers();
        const auto it = std::find(siblings.begin(), siblings.end(), current);
        if (it == siblings.end()) return std::nullopt;
        path.push_back(std::size_t(it - siblings.begin()));
        current = parent;
    }
    const auto top = imageProcessor_->layers();
    const auto it = std::find(top.begin(), top.end(), current);
    if (it == top.end()) return std::nullopt;
    path.push_back(std::size_t(it - top.begin()));
    return path;
}

void VXDocument::reactionVXUIIdMaskCreateLuminosity(const ns::Value& object) {
    auto layer = layerOf(object);
    const auto path = indexPathForLayer(layer);
    QWidget* window = currentWindow();
    // Everything is checked before the progress sheet opens, so a refused command leaves no sheet
    // behind.
    if (!layer || !path || path->empty() || !window || !imageProcessor_) return;
    VXAnalytics::send("Edit IS_Edit Panel_Create LuminosityMask");
    views().beginProgress(window, VXSLocalization::localizedStringForKey("Creating Luminosity Mask..."), true);
    std::weak_ptr<VXDocument> weak = selfPointer();
    std::weak_ptr<VXIPLayer> weakLayer = layer;
    // The sheet ends on every road, also when no copy or no mask comes back.
    auto finish = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->createLuminosityMaskProcessor_.reset();
        views().endProgress(self->currentWindow(), true);
    };
    // The path is turned round because the copy is walked from the top: {2, 1} becomes {1, 2}.
    // Indexes are used since the copy has layer objects of its own, to which the original pointers
    // do not belong.
    const std::vector<std::size_t> topDown(path->rbegin(), path->rend());
    imageProcessor_->obtainProcessorCopyAndDisableShowMask(
        true, false, true,
        [weak, weakLayer, topDown, finish](std::shared_ptr<VXImageProcessorProtocol> copy) {
            auto self = weak.lock();
            if (!self) return;
            if (!copy) return finish();
            // Held as a member so that the copy lives while its mask is computed; finish lets it
            // go.
            self->createLuminosityMaskProcessor_ = copy;
            // Everything above the layer's branch is switched off, so the copy shows the
            // picture as it looks at the layer.
            auto level = copy->layers();
            for (std::size_t depth = 0; depth < topDown.size(); ++depth) {
                const std::size_t at = topDown[depth];
                // With the path {1, 2}, top layers from index 2 up are disabled first, then,
                // inside top layer 1, the sublayers from index 3 up. Layers below the branch, and
                // the target itself, keep their state.
                for (std::size_t i = at + 1; i < level.size(); ++i) level[i]->setEnabled(false);
                // The copy may hold fewer layers than the path expects. The walk then stops
                // instead of reading past the end.
                if (at >= level.size()) break;
                level = level[at]->subLayers();
            }
            copy->obtainProcessorLuminosityMask([weak, weakLayer, finish](std::shared_ptr<VXMaskProtocol> mask) {
                auto self = weak.lock();
                auto target = weakLayer.lock();
                // The document, the mask and the target layer are checked again, since each may
                // have gone while the mask was computed.
                if (!self || !mask || !target) return finish();
                if (auto history = self->historyManager())
                    history->registerHistoryWithActionName("Luminosity Mask: Created");
                // finish is passed on as the callback, so the sheet stays until the layer has
                // taken the mask. The history entry is registered before the change.
                self->applyMaskToLayer(target, mask, finish);
            });
        },
        false);
}

// ---- sub-bar menus ----

void VXDocument::reactionVXUIIdMaskSubbarMenu(const ns::Value& object) {
    QPointer<QWidget> control = controlOf(object);
    auto menu = maskMenuForSubbar();
    if (!menu || !control) return;
    // The shown menu is kept until it closes: its popover draws from it.
    shownMenu_ = menu;
    std::weak_ptr<VXDocument> weak = selfPointer();
    // The button stays pushed while the menu is open and is released by the close callback, which
    // also drops the menu held by the document.
    menu->popUpFromView(control, [weak, control] {
        clearPushed(control);
        if (auto self = weak.lock()) self->shownMenu_.reset();
    });
}

void VXDocument::reactionVXUIIdBrushSubbarMenu(const ns::Value& object) {
    QPointer<QWidget> control = controlOf(object);
    if (!control) return;
    std::weak_ptr<VXDocument> weak = selfPointer();
    // Here the close callback is given when the menu is built, not when it is shown. The control
    // is guarded because it may be destroyed while the menu is open.
    auto menu = brushMenuForSubbarWithCloseCallback([weak, control] {
        clearPushed(control);
        if (auto self = weak.lock()) self->shownMenu_.reset();
    });
    menu->settings()->senderPosition = 2;
    shownMenu_ = menu;
    menu->popUpFromView(control);
}

void VXDocument::reactionVXUIIdBrushContextMenu(const ns::Value& object) {
    // A context menu comes with a dictionary whose "aView" entry is the view to open at. There is
    // no pressed button, so the close callback only releases the menu.
    QWidget* view = controlIn(object.asDictionary(), "aView");
    if (!view) return;
    std::weak_ptr<VXDocument> weak = selfPointer();
    auto menu = brushMenuForSubbarWithCloseCallback([weak] {
        if (auto self = weak.lock()) self->shownMenu_.reset();
    });
    shownMenu_ = menu;
    menu->popUpFromView(view);
}

// ---- pen pressure ----

void VXDocument::reactionVXUIIdPenAdjustRadius(const ns::Value&) {
    // Clone and brush keep separate settings, and only those of the current mode are flipped. In
    // other modes nothing changes, yet the menu item is still refreshed from the real state, so
    // its tick cannot drift from the setting. The opacity handler works the same way.
    if (auto state = appState()) {
        if (state->currentMode() == VXModeClone) {
            auto& s = state->cloneAndStampSettings();
            s.setPenAdjustRadius(!s.penAdjustRadius());
        } else if (state->currentMode() == VXModeBrush) {
            auto& s = state->brushSettings();
            s.setPenAdjustRadius(!s.penAdjustRadius());
        }
    }
    if (penAdjustRadiusItem_) penAdjustRadiusItem_->setState(penAdjustRadiusItemState());
}

void VXDocument::reactionVXUIIdPenAdjustOpacity(const ns::Value&) {
    if (auto state = appState()) {
        if (state->currentMode() == VXModeClone) {
            auto& s = state->cloneAndStampSettings();
            s.setPenAdjustOpacity(!s.penAdjustOpacity());
        } else if (state->currentMode() == VXModeBrush) {
            auto& s = state->brushSettings();
            s.setPenAdjustOpacity(!s.penAdjustOpacity());
        }
    }
    if (penAdjustOpacityItem_) penAdjustOpacityItem_->setState(penAdjustOpacityItemState());
}

// ---- keys and sub-bar buttons ----

void VXDocument::reactionVXUIIdEnterReaction() {
    auto state = appState();
    if (!state) return;
    const VXMode mode = state->currentMode();
    // Esc and Done call this method for many modes, so a change to a case here reaches them too.
    // Modes without a case of their own go through onSubbarApplyOrCancel(true).
    switch (mode) {
        case VXModeBrush:
            if (auto r = reaction()) r->reactionMark(VXUIIdBrushApply);
            return;
        case VXModeGradient: case VXModeRadial: case VXModeFilterLensCorrection: case VXModeFilterTransform:
            state->transitRevert();
            return;
        case VXModeHDRMerge:
            // Sent in the name of the document, while the mask and crop notifications in these
            // handlers are sent in the name of the app state. An observer has to register for the
            // matching object.
            ns::NotificationCenter::defaultCenter().post(kVXCreateHDRNotification, vxIdentity(this));
            return;
        case VXModeBiColor: case VXModeDodgeBurn: case VXModeAdjGradient:
            enterReactionHandlerForDodgeBurnAndAdjGradient();
            return;
        default:
            state->onSubbarApplyOrCancel(true);
            return;
    }
}

void VXDocument::enterReactionHandlerForDodgeBurnAndAdjGradient() {
    auto state = appState();
    if (!state) return;
    // Leaves the tool for the navigation mode. If that mode is the brush and the active layer is
    // the initial one, the hand is entered instead.
    VXMode target = state->modeService().navigationMode();
    // Painting tools are not entered on the initial layer.
    if (imageProcessor_ && imageProcessor_->activeLayer() == imageProcessor_->initialLayer() && isPaintingMode(target))
        target = VXModeHand;
    state->transitStartWithRelease(target);
}

void VXDocument::reactionVXUIIdEscReaction() {
    auto state = appState();
    if (!state) return;
    switch (state->currentMode()) {
        case VXModeBiColor: case VXModeDodgeBurn: case VXModeAdjGradient: case VXModeFilterLensCorrection:
        case VXModeFilterTransform: case VXModeBrush: case VXModeClone: case VXModeTransform: case VXModeErase:
        case VXModeCrop: case VXModeGradient: case VXModeRadial:
            // In these modes Esc takes the same path as Enter, including its choice by mode.
            reactionVXUIIdEnterReaction();
            return;
        case VXModeVingette: case VXModePipette: case VXModeSunLightRays: {
            VXMode target = state->modeService().navigationMode();
            const auto active = imageProcessor_ ? imageProcessor_->activeLayer() : nullptr;
            // Stricter than the Enter handler: a painting mode is entered only if the processor
            // says the active layer can be edited. Without a processor the answer counts as no,
            // and the hand is used.
            if (isPaintingMode(target) && !(imageProcessor_ && imageProcessor_->canEditLayer(active))) target = VXModeHand;
            state->transitStartWithRelease(target);
            return;
        }
        case VXModeHDRMerge:
            if (auto r = reaction()) r->reactionMark(VXUIIdCancelHDR);
            return;
        default:
            // Outside a tool, Esc closes the filter catalogue wherever the focus is, not only
            // from its search field.
            if (state->isFilterCatalogVisible()) state->setFilterCatalogVisible(false);
            return;
    }
}

void VXDocument::reactionVXUIIdBackspaceReaction(const ns::Value& object) {
    auto state = appState();
    if (!state) return;
    switch (state->currentMode()) {
        // The modes that the reset handler knows, except crop: Backspace does not reset a crop.
        case VXModeBrush: case VXModeGradient: case VXModeRadial: case VXModeBiColor: case VXModeDodgeBurn:
        case VXModeAdjGradient: case VXModeFilterLensCorrection: case VXModeFilterTransform:
            reactionVXUIIdResetReaction(object);
            return;
        default: return;
    }
}

void VXDocument::reactionVXUIIdDoneReaction(const ns::Value&) {
    auto state = appState();
    if (!state) return;
    switch (state->currentMode()) {
        case VXModeBrush: case VXModeBiColor: case VXModeDodgeBurn: case VXModeAdjGradient:
        case VXModeFilterLensCorrection: case VXModeFilterTransform:
            reactionVXUIIdEnterReaction();
            return;
        case VXModeGradient: case VXModeRadial:
            // Return would revert here; Done keeps the work.
            state->onSubbarApplyOrCancel(true);
            return;
        default: return;
    }
}

void VXDocument::reactionVXUIIdResetReaction(const ns::Value&) {
    auto state = appState();
    if (!state) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    switch (state->currentMode()) {
        case VXModeBrush: case VXModeGradient: case VXModeRadial:
            center.post(kVXResetToInitialMaskNotification, vxIdentity(state.get()));
            return;
        case VXModeCrop:
            center.post(kVXCropResetNotification, vxIdentity(state.get()));
            return;
        case VXModeBiColor: case VXModeAdjGradient: {
            // The reset applies to the layer that owns the effect. If the model, the effect or its
            // parent is missing, an empty value is passed and nothing is reset.
            auto effect = state->activeFilterModel() ? state->activeFilterModel()->topBottomEffect() : nullptr;
            auto parent = effect ? std::dynamic_pointer_cast<VXIPLayer>(effect->parent().lock()) : nullptr;
            reactionVXUIIdFilterReset(parent ? ns::Value::object(parent) : ns::Value());
            return;
        }
        case VXModeDodgeBurn: {
            auto* settings = state->dodgeBurnSettings();
            // The layer in the settings is a child; its parent is the layer whose effects and
            // blend mode are reset.
            auto layer = settings ? settings->dodgeBurnLayer() : nullptr;
            auto parent = layer ? parentLayerOf(*layer) : nullptr;
            reactionVXUIIdFilterReset(parent ? ns::Value::object(parent) : ns::Value());
            return;
        }
        case VXModeFilterLensCorrection: case VXModeFilterTransform:
            filterTransformLensCorrectionReset();
            return;
        default: return;
    }
}

void VXDocument::filterTransformLensCorrectionReset() {
    auto state = appState();
    auto active = imageProcessor_ ? imageProcessor_->activeLayer() : nullptr;
    // The cast is only a test that the active layer carries a lens; its result is not used
    // further.
    if (!state || !active || !dynamic_cast<VXLayerWithLensProtocol*>(active.get())) return;
    const auto lens = KLCommon::lensCorrectionEffectOfDevelopLayer(active->developLayer());
    if (!lens) return;
    const auto& groups = lens->groups();
    if (groups.empty()) return;
    // Lens correction owns the first group and transform the last. With groups A and B, transform
    // resets B and any other mode resets A; with a single group both reset the same one. The
    // choice reads the current mode, so it must be made before the tool is left.
    const auto& group = state->currentMode() == VXModeFilterTransform ? groups.back() : groups.front();
    if (!group) return;
    for (const auto& parameter : group->parameters())
        if (parameter) parameter->reset();
}
