/*
 * Wires one filter's layer, the processor and the app state to observer messages, and carries out
 * the filter's commands on them. setLayer runs configNotifications, whose handlers end in tell or
 * notifyAboutChanges; the queries read the layer, processor and app state afresh on each call and
 * fall back to a default when one is absent. The processor and app state are reached through a
 * weak main model and observed only as found when the layer is set, so the main model has to be
 * set before the layer.
 */
#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXLayerState.h"

namespace {

// Gradient and radial count as mask tools too, so isToModeBrush and effectInBrushMode are also
// true for them, not for the brush alone.
bool isMaskMode(VXMode mode) { return mode == VXModeBrush || mode == VXModeGradient || mode == VXModeRadial; }
}  // namespace

// The handlers hold a raw this, so they are dropped before any member is destroyed.
VXFilterModel::~VXFilterModel() { observations_.clear(); }

void VXFilterModel::setLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (layer == layer_) return;
    layer_ = layer;
    // Wiring reads layer_, so the new layer is stored first; observers are told last, when every
    // query already answers for the new layer.
    configNotifications();
    notifyAboutChanges();
}

void VXFilterModel::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    // An expired main model locks to null, so passing null after the document has gone changes
    // nothing and notifies nobody.
    if (mainModel == mainModel_.lock()) return;
    mainModel_ = mainModel;
    notifyAboutChanges();
}

void VXFilterModel::tell(void (VXFilterModelObservingProtocol::*method)(VXFilterModel&)) {
    // The observer list is shared with the base model, so an observer of another type is skipped
    // here, not treated as an error.
    for (const auto& o : observers())
        if (auto typed = std::dynamic_pointer_cast<VXFilterModelObservingProtocol>(o)) ((*typed).*method)(*this);
}

VXEditorContext VXFilterModel::editor() const { return VXEditorContext::of(mainModel_.lock()); }

std::shared_ptr<VXImageProcessorProtocol> VXFilterModel::processor() const { return editor().imageProcessor(); }

std::shared_ptr<VXAppStateService> VXFilterModel::appState() const { return editor().appState(); }

void VXFilterModel::configNotifications() {
    // The old layer's handlers go first; with a null layer the model then listens to nothing.
    observations_.clear();
    if (!layer_) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    using P = VXFilterModelObservingProtocol;
    auto on = [&](const char* name, const void* sender, std::function<void(const ns::Notification&)> block) {
        observations_.push_back(center.addObserver(name, sender, std::move(block)));
    };
    // The returned handler outlives this function, so it copies this and the method pointer
    // instead of capturing by reference.
    auto relay = [this](void (P::*method)(VXFilterModel&)) {
        return [this, method](const ns::Notification&) { tell(method); };
    };
    auto changes = [this](const ns::Notification&) { notifyAboutChanges(); };

    // Senders are given as bare addresses. An object with several bases can have a different
    // address for each, so the pointer is fixed to one base type before it loses its type.
    const void* layer = static_cast<const VXIPLayer*>(layer_.get());
    on(kVXLayerEffectDidChanged, layer, relay(&P::filterModelDidChangeEffect));
    on(kVXImageLayerEnableStateDidChange, layer, relay(&P::filterModelDidChangeEnableState));
    on(kVXImageLayerBlendModeDidChange, layer, changes);
    on(VXEffectListDidChangeSublayersNotification, layer, relay(&P::filterModelEffectListDidChange));
    on(kVXLayerDidChangeNameNotification, layer, relay(&P::filterModelNameDidChange));
    on(kVXLayerDidUpdateStateNotification, layer, changes);

    if (auto proc = processor()) {
        const void* sender = vxIdentity(proc.get());
        on(kVXImageProcessorEditedLayerDidChange, sender, [this](const ns::Notification&) {
            tell(&P::filterModelNeedsUpdateMaskVisibility);
            tell(&P::filterModelUpdateBorder);
            notifyAboutChanges();
        });
        on(kVXImageProcessorCropDescriptionDidChange, sender, relay(&P::filterModelMaskNeedsUpdate));
        on(kVXImageProcessorImageOrientationDidChange, sender, relay(&P::filterModelMaskNeedsUpdate));
    }
    if (auto state = appState()) {
        const void* sender = vxIdentity(state.get());
        on(kVXCollapseAllFiltersNotification, sender, relay(&P::filterModelCollapseAllFilters));
        on(kVXExpandAllFiltersNotification, sender, relay(&P::filterModelExpandAllFilters));
        // Only the mode being entered counts here: going from hand to brush refreshes the filter,
        // going from brush to hand waits for the end of the transition.
        on(kVXTransitStartNotification, sender, [this](const ns::Notification&) {
            auto state = appState();
            if (state && isMaskMode(state->toMode())) notifyAboutChanges();
        });
        on(kVXTransitEndNotification, sender, [this](const ns::Notification&) {
            auto state = appState();
            auto proc = processor();
            // Leaving the mask tools gives up the brush this filter held.
            if (state && proc && !isMaskMode(state->currentMode()) && isEditedLayer()) proc->setEditedLayer(nullptr);
            // Sent after the edited layer may have been given up, so that observers draw the
            // border from the final state.
            tell(&P::filterModelUpdateBorder);
        });
    }
    if (auto mask = layer_->mask()) {
        on(kVXLayerMaskDidChangeNotification, static_cast<const VXLayerMaskProtocol*>(mask.get()),
           [this](const ns::Notification& n) {
               // The key's presence alone decides, not its value: with it the mask is refreshed at
               // once, without it the refresh is left for observers to schedule. Visibility is
               // updated either way.
               if (n.userInfo.count(kVXLayerMaskPaintingStarted))
                   tell(&P::filterModelMaskNeedsUpdate);
               else
                   tell(&P::filterModelMaskNeedsScheduleUpdate);
               tell(&P::filterModelNeedsUpdateMaskVisibility);
           });
    }
}

std::string VXFilterModel::filterName() const { return layer_ ? layer_->name() : std::string(); }
bool VXFilterModel::layerEnabled() const { return layer_ && layer_->isEnabled(); }
bool VXFilterModel::hasChanges() const { return layer_ && layer_->hasChanges(); }
std::string VXFilterModel::blendName() const {
    auto mode = layer_ ? layer_->blendMode() : nullptr;
    return mode ? mode->name() : std::string();
}
bool VXFilterModel::blendModeModified() const { return layer_ && layer_->blendModeModified(); }
bool VXFilterModel::hasMask() const { return layer_ && layer_->hasMask(); }
bool VXFilterModel::maskIsEmpty() const { return !layer_ || layer_->isMaskEmpty(); }
bool VXFilterModel::paintingIsStarted() const {
    auto mask = layer_ ? layer_->mask() : nullptr;
    return mask && mask->paintingStarted();
}
bool VXFilterModel::isSingleViewMode() const {
    auto state = appState();
    return state && state->isSingleViewMode();
}
bool VXFilterModel::isCurrentModeMask() const {
    auto state = appState();
    return state && isMaskMode(state->currentMode());
}
bool VXFilterModel::isToModeBrush() const {
    auto state = appState();
    return state && isMaskMode(state->toMode());
}
bool VXFilterModel::isEditedLayer() const {
    auto proc = processor();
    // layer_ is tested first because a null edited layer would otherwise equal a null layer_ and
    // report an empty model as edited.
    return layer_ && proc && proc->editedLayer() == layer_;
}
bool VXFilterModel::isSelected() const { return isEditedLayer(); }
// Testing the target mode as well makes this true from the start of a transition into a mask tool,
// while the current mode is still the old one.
bool VXFilterModel::effectInBrushMode() const { return isEditedLayer() && (isCurrentModeMask() || isToModeBrush()); }
bool VXFilterModel::isDevelopFilter() const {
    auto proc = processor();
    auto active = proc ? proc->activeLayer() : nullptr;
    return layer_ && active && active->developLayer() == layer_;
}
bool VXFilterModel::isDodgeBurnEffectLayer() const {
    return layer_ && layer_->identifier() == "DodgeBurnAdjustmentLayer";
}

// True when the tool in use belongs to this filter. Being the edited layer is enough; otherwise
// the current mode must be one of the listed tools, and the target mode then decides how the owner
// is found: through the parent of the top-bottom effect, through the parent of the settings'
// layer, or by the settings' layer being this one.
bool VXFilterModel::isControlActivated() const {
    if (!layer_) return false;
    if (isEditedLayer()) return true;
    auto state = appState();
    if (!state) return false;
    switch (state->currentMode()) {
        case VXModeVingette: case VXModeBiColor: case VXModeDodgeBurn: case VXModeAdjGradient: case VXModePipette:
        case VXModeSunLightRays: break;
        default: return false;
    }
    // Owners are known only as parent layers, so this layer is viewed through the same base and
    // compared by identity.
    const auto* self = static_cast<const VXParentLayerProtocol*>(layer_.get());
    const auto& settings = state->currentModeFilterSettings();
    switch (state->toMode()) {
        case VXModeBiColor:
        case VXModeAdjGradient: {
            auto effect = state->activeFilterModel() ? state->activeFilterModel()->topBottomEffect() : nullptr;
            return effect && effect->parent().lock().get() == self;
        }
        case VXModeDodgeBurn: {
            auto layer = settings ? settings->layer() : nullptr;
            return layer && layer->parent().get() == self;
        }
        default: return settings && settings->layer() == layer_;
    }
}

void VXFilterModel::updateEditedLayer() {
    auto proc = processor();
    if (!proc || !layer_) return;
    // Works as a toggle: a second call on the same filter gives the edited layer up again.
    proc->setEditedLayer(isEditedLayer() ? nullptr : layer_);
}

void VXFilterModel::collapseAllFilters() {
    auto state = appState();
    if (state && state->isSingleViewMode()) state->collapseAllFilters();
}

void VXFilterModel::switchEnable() {
    if (!layer_) return;
    layer_->setEnabled(!layerEnabled());
    if (const auto editor = this->editor()) editor.reactionMark(VXUIIdFilterEnable);
}

void VXFilterModel::removeFilter() {
    if (!layer_) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::layerRemoved());
    auto proc = processor();
    // Removing the layer can lead back to setLayer and replace layer_, so a copy keeps it alive
    // until the end.
    const auto keep = layer_;
    // An edited filter is released and the hand tool entered before removal, so that no mask tool
    // goes on working on a layer that has left the list.
    if (proc && isEditedLayer()) {
        proc->setEditedLayer(nullptr);
        if (auto state = appState()) state->transitStartWithRelease(VXModeHand);
    }
    auto active = proc ? proc->activeLayer() : nullptr;
    if (active) active->removeLayer(keep);
}

void VXFilterModel::resetFilter() {
    auto proc = processor();
    const auto editor = this->editor();
    if (!layer_ || !proc || !editor) return;
    // Notifications stay off from here until the dodge and burn work has finished, so the reset
    // shows as one redraw. The early return above comes first, since it would otherwise leave them
    // off.
    proc->setNotify(false);
    // When the mark is not taken, the reset command is called directly with the same layer.
    if (!editor.reactionMark(VXUIIdFilterReset, ns::Value::object(layer_)))
        editor.commands()->reactionVXUIIdFilterReset(ns::Value::object(layer_));
    std::weak_ptr<VXImageProcessorProtocol> weakProc = proc;
    const std::string name = layer_->name();
    // The block may run after this model is gone, so it holds the name by value and the processor
    // weakly, and never touches this.
    VXDodgeBurnDispatchGroup::shared().notifyOnQueue(ns::DispatchQueue::main(), [weakProc, name] {
        auto proc = weakProc.lock();
        if (!proc) return;
        proc->setNotify(true);
        proc->setNeedsDisplay();
        VXTrackUserAction::fire(VXEditImageScreenAction::filterReset(name));
    });
}

std::shared_ptr<VXIPLayer> VXFilterModel::duplicateFilter() {
    auto proc = processor();
    const auto editor = this->editor();
    auto active = proc ? proc->activeLayer() : nullptr;
    if (!layer_ || !active) return nullptr;
    // The outermost layer that holds the filter.
    std::shared_ptr<VXIPLayer> superlayer = layer_;
    // Climbs until the parent has no layer above it. With the chain filter, group, root the first
    // pass moves to group and the second stops there; a filter directly under root is its own
    // answer.
    for (;;) {
        auto parent = std::dynamic_pointer_cast<VXIPLayer>(superlayer->parent());
        if (!parent || !std::dynamic_pointer_cast<VXIPLayer>(parent->parent())) break;
        superlayer = parent;
    }
    VXEffectsProviderProtocol* provider = effectsProvider_;
    if (!provider) {
        if (auto* own = proc ? proc->layerEffectsProvider() : nullptr) provider = own;
        else provider = &VXIPEffectsProvider::sharedEffectsProvider();
    }
    auto copy = provider->makeAdjustmentLayerWithIdentifier(layer_->identifier(), superlayer);
    if (!copy) return nullptr;
    // Registered only once the copy exists, so a failed duplicate leaves no history entry, and
    // before the layer list changes.
    if (editor && editor.historyManager())
        editor.historyManager()->registerHistoryWithActionName(layer_->name() + ": Duplicated");
    // The settings are copied before insertion, so the list never holds the duplicate with its
    // defaults.
    copy->copyParamsFromLayer(layer_);
    active->addLayer(copy, layer_);
    return copy;
}
