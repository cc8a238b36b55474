/*
 * Turns one document's notifications into calls on the presets bar's observers, and keeps the
 * layers and the preset selection the bar shows. setMainModel drops the old registrations, adds
 * new ones for the processor and app state it finds, then lets configure pick the active layer,
 * which in turn picks the transform layer. Every callback holds the model weakly and ends in tell.
 * Those weak pointers come from weak_from_this, so a shared_ptr must already own the model when
 * setMainModel or setActiveLayer runs; otherwise the callbacks find no model and do nothing.
 */
#include "Classes/Application/UserStories/Presets/VXPresetViewModel.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/Document/VXUIValidator/VXUIReaction.h"
#include "Classes/Common/VXMainMenuMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXPresetModelProtocol.h"


VXPresetViewModel::~VXPresetViewModel() { stopObservingNotifications(); }

// Built afresh on each call rather than cached, so the answers below follow the current
// mainModel_.
VXEditorContext VXPresetViewModel::editor() const { return VXEditorContext::of(mainModel_); }

// Setting the same model again returns early, so nothing is registered twice. mainModel_ must
// change before observeNotifications, which reads the document through editor(). configure also
// runs for null, so the layers of the previous document do not linger.
void VXPresetViewModel::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    if (model == mainModel_) return;
    stopObservingNotifications();
    mainModel_ = model;
    if (mainModel_) observeNotifications();
    configure();
}

void VXPresetViewModel::configure() {
    auto p = imageProcessor();
    setActiveLayer(p ? p->activeLayer() : nullptr);
}

std::shared_ptr<VXImageProcessorProtocol> VXPresetViewModel::imageProcessor() const {
    return editor().imageProcessor();
}

bool VXPresetViewModel::isAnimating() const {
    const auto editor = this->editor();
    return editor && editor.appState() && editor.appState()->isAnimating();
}

bool VXPresetViewModel::isPresetsVisible() const {
    const auto editor = this->editor();
    return editor && editor.appState() && editor.appState()->isPresetsVisible();
}

// True only when the app state came from onboarding mode and the user level is not 0; without an
// app state it is false.
bool VXPresetViewModel::isFromOnboarding() const {
    const auto editor = this->editor();
    auto state = editor.appState();
    return state && state->fromMode() == VXModeOnboarding && state->userLevel() != 0;
}

bool VXPresetViewModel::shouldUpdateThumbnails() const {
    auto p = imageProcessor();
    // The comparison is strict: state 2 still holds thumbnails back, state 3 lets them update.
    return p && p->loadedImageState() > 2;
}

// Compares the app state's working processor with this document's own. Both must exist, so two
// nulls do not count as a match.
bool VXPresetViewModel::isWorkingProcessor() const {
    const auto editor = this->editor();
    auto state = editor.appState();
    return state && editor.imageProcessor() && state->workingProcessor() == editor.imageProcessor();
}

// Observers of another type fail the cast and are skipped. The cast has to be dynamic because the
// observing protocol derives virtually from VXModelObserver, and a static cast cannot go down from
// a virtual base.
void VXPresetViewModel::tell(void (VXPresetViewModelObservingProtocol::*method)(VXPresetViewModelProtocol&)) {
    for (const auto& o : observers())
        if (auto typed = std::dynamic_pointer_cast<VXPresetViewModelObservingProtocol>(o)) ((*typed).*method)(*this);
}

void VXPresetViewModel::tell(void (VXPresetViewModelObservingProtocol::*method)(VXPresetViewModelProtocol&, const ns::Notification&),
                             const ns::Notification& n) {
    for (const auto& o : observers())
        if (auto typed = std::dynamic_pointer_cast<VXPresetViewModelObservingProtocol>(o)) ((*typed).*method)(*this, n);
}

// Binds to the processor and app state present at the time of the call; a part that is absent
// simply gets no registrations. The handles pile up in observations_, so
// stopObservingNotifications must come before a second call.
void VXPresetViewModel::observeNotifications() {
    const auto editor = this->editor();
    if (!editor) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPresetViewModel> weak = weak_from_this();
    using O = VXPresetViewModelObservingProtocol;
    // The helper captures by reference because it runs only inside this method. The callback it
    // registers outlives the method, so that one copies the weak pointer, the member pointer and
    // the flag. With workingOnly set, the check is made when the notification arrives, not at
    // registration.
    auto plain = [&](const char* name, const void* sender, void (O::*method)(VXPresetViewModelProtocol&), bool workingOnly = false) {
        observations_.push_back(center.addObserver(name, sender, [weak, method, workingOnly](const ns::Notification&) {
            auto self = weak.lock();
            if (!self || (workingOnly && !self->isWorkingProcessor())) return;
            self->tell(method);
        }));
    };
    auto withInfo = [&](const char* name, const void* sender, void (O::*method)(VXPresetViewModelProtocol&, const ns::Notification&)) {
        observations_.push_back(center.addObserver(name, sender, [weak, method](const ns::Notification& n) {
            if (auto self = weak.lock()) self->tell(method, n);
        }));
    };
    plain(VXPresetsPanelDidChangeVisibilityNotification, editor.identity(), &O::presetPanelVisibilityChanged);
    if (const auto& p = editor.imageProcessor()) {
        const void* sender = vxIdentity(p.get());
        plain(kVXImageProcessorImageDidLoad, sender, &O::processorImageDidLoad);
        observeProcessorUpdate();
        plain(kVXImageProcessorLayersArrangementDidChange, sender, &O::layerArrangementDidChange);
        // Only passes the news on: activeLayer_ keeps its old value until setActiveLayer is
        // called. A processor that is not the working one stays silent here.
        plain(kVXImageProcessorActiveLayerDidChange, sender, &O::processorDidChangeActiveLayer, true);
        withInfo(VXHistoryStateDidRestoreNotification, sender, &O::historyStateDidRestore);
        plain(kVXImageProcessorCropDescriptionDidChange, sender, &O::cropDescriptionDidChange);
        plain(kVXImageProcessorImageOrientationDidChange, sender, &O::orientationDidChange);
    }
    if (auto state = editor.appState()) {
        const void* sender = vxIdentity(state.get());
        withInfo(kVXTopbarPresetsVisibleChangeStateNotification, sender, &O::adjustPresetsVisibility);
        withInfo(VXKeyLeftOrRightArrowDidPressNotification, sender, &O::leftOrRightArrowDidPress);
        plain(VXPresetsShowGroupsPopoverNotification, sender, &O::showGroupsPopover);
        // The filter means that when work moves from document A to document B, B's model tells its
        // observers and A's does not.
        plain(kVXWorkingProcessorDidChange, sender, &O::workingProcessorDidChange, true);
        withInfo(VXKeySelectPresetByIndexNotification, sender, &O::selectPresetByIndexNotification);
        withInfo(VXKeySelectPresetGroupByIDNotification, sender, &O::selectPresetByGroupIDNotification);
    }
}

void VXPresetViewModel::observeProcessorUpdate() {
    auto p = imageProcessor();
    if (!p) return;
    std::weak_ptr<VXPresetViewModel> weak = weak_from_this();
    // Only the first update after a document is set reaches the bar; later ones come as the
    // changes that cause them.
    processorUpdate_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorDidUpdate, vxIdentity(p.get()), [weak](const ns::Notification&) {
            auto self = weak.lock();
            if (!self) return;
            // Removing the registration first makes this a one-shot, even if an observer causes
            // another update while it is being told. The local self keeps the model alive until
            // tell returns.
            self->processorUpdate_.remove();
            self->tell(&VXPresetViewModelObservingProtocol::processorDidUpdate);
        });
}

// Ends the document, processor and app state registrations only. Those for layers are replaced by
// setActiveLayer and setTransformLayer, or go with the object.
void VXPresetViewModel::stopObservingNotifications() {
    observations_.clear();
    processorUpdate_.remove();
}

// Moves the layer observations to the given layer, then looks up the processor's last texture
// layer for transforms. The same live layer returns early, so neither step is repeated. Null
// always goes through, which clears observations left by a layer that has already died. The
// selected preset is not touched here.
void VXPresetViewModel::setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (layer && layer == activeLayer_.lock()) return;
    layerObservations_.clear();
    activeLayer_ = layer;
    if (layer) {
        auto& center = ns::NotificationCenter::defaultCenter();
        const void* sender = static_cast<const VXIPLayer*>(layer.get());
        std::weak_ptr<VXPresetViewModel> weak = weak_from_this();
        // Captured weakly so that the observation does not keep the layer alive.
        std::weak_ptr<VXIPLayer> weakLayer = layer;
        for (const char* name : {VXLayerPresetDidSet, VXLayerPresetDidReset})
            layerObservations_.push_back(center.addObserver(name, sender, [weak, weakLayer](const ns::Notification& n) {
                auto self = weak.lock();
                if (!self) return;
                auto l = weakLayer.lock();
                // Stored before tell, so an observer that reads selectedPresetUUID() during the
                // call gets the new value. A layer that is gone, or one without a preset, leaves
                // it empty.
                self->selectedPresetUUID_ = l ? l->presetUUID() : std::nullopt;
                self->tell(&VXPresetViewModelObservingProtocol::layerPresetDidChange, n);
            }));
        layerObservations_.push_back(center.addObserver(kVXLayerDidChangeScaleTextureNotification, sender, [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->tell(&VXPresetViewModelObservingProtocol::layerDidChangeScaleTexture);
        }));
        layerObservations_.push_back(center.addObserver(kVXImageLayerEffectsAmountDidChange, sender, [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->tell(&VXPresetViewModelObservingProtocol::layerPresetAmountDidChange);
        }));
    }
    auto p = imageProcessor();
    setTransformLayer(p ? p->getLastTextureLayer() : nullptr);
}

void VXPresetViewModel::setTransformLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // The second half catches a layer that died while observed. If the old layer has expired and
    // null is passed, both pointers compare equal as null, but the observation is still active
    // (false against true), so the code goes on and removes it.
    if (layer == transformLayer_.lock() && (layer != nullptr) == transformObservation_.isActive()) return;
    transformObservation_.remove();
    transformLayer_ = layer;
    if (!layer) return;
    std::weak_ptr<VXPresetViewModel> weak = weak_from_this();
    transformObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXLayerDidChangeTransformNotification, static_cast<const VXIPLayer*>(layer.get()), [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->tell(&VXPresetViewModelObservingProtocol::layerDidChangeTransform);
        });
}

// Records the choice without telling observers; null clears it. The next preset set or reset on
// the active layer overwrites it with that layer's own value.
void VXPresetViewModel::selectPreset(const std::shared_ptr<VXPresetModelProtocol>& preset) {
    selectedPresetUUID_ = preset ? preset->uuid() : std::nullopt;
}

// Marks the selection through the document's reaction object, and does nothing if the document has
// none.
void VXPresetViewModel::reactionPresetSelect() {
    const auto editor = this->editor();
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdPresetSelect);
}

void VXPresetViewModel::reactionOverlayPresetButton() {
    const auto editor = this->editor();
    if (auto menus = editor.layerMenus()) menus->addAdjustmentLayerActionShowEffectListController(false);
}

VX_REGISTER_CLASS(VXPresetViewModel)
