#pragma once

#include <memory>

class VXIPEffect;
class VXIPLayer;

// The settings of a filter-tool mode: the effect the mode edits and the layer holding it; none
// until the tool sets them.
class VXFilterSettingsProtocol {
public:
    virtual ~VXFilterSettingsProtocol() = default;
    virtual std::shared_ptr<VXIPEffect> effect() const { return nullptr; }
    virtual std::shared_ptr<VXIPLayer> layer() const { return nullptr; }
};
