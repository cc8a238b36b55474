#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"

bool VXPresetCreationWindow::executeForWindow(QWidget*, const std::string&, const std::string&, const std::string&,
                                              const Callback&) {
    return false;
}
