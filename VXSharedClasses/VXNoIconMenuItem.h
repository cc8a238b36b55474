#pragma once

#include <string>

#include "VXSharedClasses/VXAppStyleMenuItem.h"

// An application-style item without an image that stands for a user-interface command: the
// command's identifier travels with it.
class VXNoIconMenuItem : public VXAppStyleMenuItem {
public:
    VXNoIconMenuItem(QString title, Action action) : VXAppStyleMenuItem(std::move(title), QString(), std::move(action)) {}
    const std::string& vxIdentifier() const { return vxIdentifier_; }
    void setVxIdentifier(const std::string& identifier) { vxIdentifier_ = identifier; }

private:
    std::string vxIdentifier_;
};
