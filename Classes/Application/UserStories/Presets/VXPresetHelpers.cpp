#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"

#include <QWidget>

#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

bool VXPresetHelpers::create(QWidget* sender, const std::shared_ptr<VXIPLayer>& layer,
                             const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    if (!sender || !layer || !processor || !isAvailable()) return false;
    return VXPresetCreationWindow::executeForWindow(sender->window(), "Save Filters Preset", layer->name(), "Save",
                                                    [](bool, const std::string&, int) { return false; });
}
