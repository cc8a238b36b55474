#pragma once

#include <memory>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXIPEffect;
class VXActiveFilterModel;

class VXActiveFilterModelProtocol : public virtual VXModelObserver {
public:
    virtual void topBottomEffectDidChange(VXActiveFilterModel&) {}
    virtual void topBottomParamDidChange(VXActiveFilterModel&) {}
};

// The effect that the on-canvas top-and-bottom control edits; tells its observers when the
// effect, or one of its parameters, changes.
class VXActiveFilterModel : public VXAbstractModel {
public:
    std::shared_ptr<VXIPEffect> topBottomEffect() const { return topBottomEffect_.lock(); }
    void setTopBottomEffect(const std::shared_ptr<VXIPEffect>& effect);

private:
    std::weak_ptr<VXIPEffect> topBottomEffect_;
    const void* effectIdentity_ = nullptr;
    ns::Observation parameterObservation_;
};
