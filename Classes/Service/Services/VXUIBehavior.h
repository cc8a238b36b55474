#pragma once

#include <memory>

// What the rules say of one command in one mode.
class VXUIBehavior {
public:
    static std::shared_ptr<VXUIBehavior> defaultBehavior() { return std::make_shared<VXUIBehavior>(); }

    bool hidden = false;
    bool enable = true;
    // Activating the command first changes the mode.
    bool changeMode = false;
};
