#pragma once

#include <string>
#include <vector>

#include "Platform/VXServices/Qt/VXAbstractOverlayWindow.h"

// The services framework's about box: an overlay window with the credited names.
class VXSAboutWindow : public VXAbstractOverlayWindow {
public:
    // The open-source projects the application is built on, in no particular order.
    virtual std::vector<std::string> names() const;
};
