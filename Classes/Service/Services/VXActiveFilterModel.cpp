/*
 * Follows one effect at a time, passing its parameter notifications on to the model's observers.
 */
#include "Classes/Service/Services/VXActiveFilterModel.h"

#include "VXCore/ImageProcessing/VXIPEffect.h"

void VXActiveFilterModel::setTopBottomEffect(const std::shared_ptr<VXIPEffect>& effect) {
    // The effect posts with itself as the object.
    const void* identity = static_cast<const void*>(effect.get());
    // The address alone is not enough: a new effect can be allocated where a dead one was. The
    // weak pointer has then expired, so the observation is set up again.
    if (identity == effectIdentity_ && topBottomEffect_.lock() == effect) return;
    parameterObservation_.remove();
    topBottomEffect_ = effect;
    effectIdentity_ = identity;
    if (effect)
        parameterObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXEffectParameterDidChange, identity, [this](const ns::Notification&) {
                notifyObserversWithSelector(&VXActiveFilterModelProtocol::topBottomParamDidChange);
            });
    notifyObserversWithSelector(&VXActiveFilterModelProtocol::topBottomEffectDidChange);
}
