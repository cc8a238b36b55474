#pragma once

#include <memory>

#include "Classes/Common/VXVelAbstractViewController.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXBrushSettings;

// A touch-bar group's view model over the app state's mask-brush settings: each change of the
// settings it holds makes its view controller reload. The settings belong to the app state,
// which outlives the group; the model only points at them.
class VXBrushSettingsTouchBarModel : public VXVelAbstractViewModel,
                                     public VXAbstractModelObservingProtocol,
                                     public std::enable_shared_from_this<VXBrushSettingsTouchBarModel> {
public:
    VXBrushSettings* brushSettings() const { return brushSettings_; }
    // Must be called on a model held by a shared pointer (it observes the settings).
    void setBrushSettings(VXBrushSettings* settings);
    void handleChangesWith(VXAbstractModel& model) override;

private:
    VXBrushSettings* brushSettings_ = nullptr;
};
