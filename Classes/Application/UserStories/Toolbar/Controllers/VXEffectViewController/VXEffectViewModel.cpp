/*
 * Keeps two separate sets of notification observations, one on the effect and its layer, one on
 * the document's image processor, and passes what arrives through tell to the observers. Setting
 * an effect or document replaces the matching set. Effect, layer and document are held weakly, so
 * this object does not keep them alive.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewModel.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

VXEffectViewModel::VXEffectViewModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) { setMainModel(mainModel); }

VXEffectViewModel::~VXEffectViewModel() = default;

void VXEffectViewModel::setEffect(const std::shared_ptr<VXIPEffect>& effect) {
    // Setting the same effect again does work only if nothing is being observed yet.
    if (effect == effect_.lock() && !effectObservations_.empty()) return;
    effect_ = effect;
    observeEffect();
}

void VXEffectViewModel::observeEffect() {
    // Cleared before the null check, so setting no effect also drops what was heard of the former
    // one.
    effectObservations_.clear();
    const auto effect = effect_.lock();
    if (!effect) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = static_cast<const VXIPEffect*>(effect.get());
    effectObservations_.push_back(center.addObserver(kVXEffectParameterDidChange, sender, [this](const ns::Notification& n) {
        tell(&VXEffectViewModelObservingProtocol::effectViewModelEffectParameterDidChange, n.userInfo);
    }));
    effectObservations_.push_back(center.addObserver(kVXEffectResetParams, sender, [this](const ns::Notification&) {
        tell(&VXEffectViewModelObservingProtocol::effectViewModelEffectDidResetParams);
    }));
    // The layer is heard only when a hidden condition may depend on its being on.
    const auto* layer = dynamic_cast<const VXIPLayer*>(effect->parent().lock().get());
    // Decided once, when the effect is set: a condition or parent layer added later is not noticed
    // until observeEffect runs again.
    bool conditions = false;
    if (effect->parameters())
        for (const auto& p : *effect->parameters())
            if (p->hiddenCondition() && !p->hiddenCondition()->empty()) conditions = true;
    if (layer && conditions)
        effectObservations_.push_back(center.addObserver(
            kVXImageLayerEnableStateDidChange, static_cast<const VXIPLayer*>(layer), [this](const ns::Notification&) {
                tell(&VXEffectViewModelObservingProtocol::effectViewModelLayerEnableStateDidChange);
            }));
}

void VXEffectViewModel::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    // A document that had no processor the first time leaves the observation inactive, so setting
    // it again makes another attempt.
    if (mainModel == mainModel_.lock() && processorObservation_.isActive()) return;
    mainModel_ = mainModel;
    observeProcessor();
}

void VXEffectViewModel::observeProcessor() {
    processorObservation_.remove();
    const auto processor = VXEditorContext::of(mainModel_.lock()).imageProcessor();
    if (!processor) return;
    processorObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorEditedLayerDidChange, vxIdentity(processor.get()), [this](const ns::Notification&) {
            tell(&VXEffectViewModelObservingProtocol::effectViewModelEditedLayerDidChange);
        });
}
