#pragma once

#include <memory>

class VXIPEffect;
class VXIPLayer;

// The settings of a filter-tool mode: the effect the mode edits and the layer holding it. Both
// are held weakly: a settings object that outlives its filter answers none for them.
class VXFilterSettingsProtocol {
public:
    virtual ~VXFilterSettingsProtocol() = default;
    virtual std::shared_ptr<VXIPEffect> effect() const { return effect_.lock(); }
    virtual void setEffect(const std::shared_ptr<VXIPEffect>& effect) { effect_ = effect; }
    virtual std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    virtual void setLayer(const std::shared_ptr<VXIPLayer>& layer) { layer_ = layer; }

private:
    std::weak_ptr<VXIPEffect> effect_;
    std::weak_ptr<VXIPLayer> layer_;
};
