#pragma once

#include <string>

class VXAssistant {
public:
    // The name of the application's container folder.
    static std::string vxAppContainerFolderName();
    // The container folder under $XDG_DATA_HOME, created when missing (history, presets and
    // workspaces live below it).
    static std::string vxAppContainerPath();
};
