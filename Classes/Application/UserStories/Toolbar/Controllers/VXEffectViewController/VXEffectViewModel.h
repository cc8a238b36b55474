#pragma once

#include <memory>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/Qt/VXAbstractViewController.h"

class VXEffectViewModel;
class VXIPEffect;
class VXIPLayer;
class VXMainModelProtocol;

// What the effect view hears through its view model; each message only reaches observers that
// take it.
class VXEffectViewModelObservingProtocol : public virtual VXModelObserver {
public:
    virtual void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& /*info*/) {}
    virtual void effectViewModelEffectDidResetParams(VXEffectViewModel&) {}
    virtual void effectViewModelLayerEnableStateDidChange(VXEffectViewModel&) {}
    virtual void effectViewModelEditedLayerDidChange(VXEffectViewModel&) {}
};

// Joins an effect view to its effect, the effect's layer and the document, turning the engine's
// notifications about them into observer messages. Main thread.
class VXEffectViewModel : public VXAbstractViewModel {
public:
    explicit VXEffectViewModel(const std::shared_ptr<VXMainModelProtocol>& mainModel = nullptr);
    ~VXEffectViewModel() override;

    std::shared_ptr<VXIPEffect> effect() const { return effect_.lock(); }
    // A different effect moves the effect observations (and the layer's, for hidden conditions).
    void setEffect(const std::shared_ptr<VXIPEffect>& effect);
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    void setLayer(const std::shared_ptr<VXIPLayer>& layer) { layer_ = layer; }
    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    // A different document moves the observation of its processor's edited layer.
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel);

private:
    void observeEffect();
    void observeProcessor();
    template <class M, class... A>
    void tell(M method, const A&... args) {
        for (const auto& o : observers())
            if (auto typed = std::dynamic_pointer_cast<VXEffectViewModelObservingProtocol>(o)) ((*typed).*method)(*this, args...);
    }

    std::weak_ptr<VXIPEffect> effect_;
    std::weak_ptr<VXIPLayer> layer_;
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::vector<ns::Observation> effectObservations_;
    ns::Observation processorObservation_;
};
