#pragma once

#include <memory>

#include "Classes/Application/UserStories/Presets/VXPresetViewModelProtocol.h"
#include "Platform/VXClasses/VXObject.h"

// The presets bar as the main view drives it: through the model the main view hands it. Its view
// reaches the presets container as any container's content does.
class VXPresetViewProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXPresetViewProtocol";
    virtual std::shared_ptr<VXPresetViewModelProtocol> viewModel() const = 0;
    virtual void setViewModel(const std::shared_ptr<VXPresetViewModelProtocol>& model) = 0;
};
