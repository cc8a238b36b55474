#pragma once

#include <memory>

class QWidget;
class VXIPLayer;
class VXImageProcessorProtocol;

// Saving the filters of a layer as a preset, from the control that asked for it. The window that
// names the preset comes with the presets panel; until then nothing opens, `create` answers
// false and the controls that would call it stay disabled (isAvailable).
class VXPresetHelpers {
public:
    static bool isAvailable() { return false; }
    static bool create(QWidget* sender, const std::shared_ptr<VXIPLayer>& layer,
                       const std::shared_ptr<VXImageProcessorProtocol>& processor);
};
