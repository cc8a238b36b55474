#pragma once

#include "Platform/AppKit/TouchBarButton.h"
#include "Platform/VXServices/VXSLocalization.h"

// A touch-bar button whose title is shown in the user's language.
class VXTouchBarButton : public ns::TouchBarButton {
public:
    VXTouchBarButton(const std::string& title, std::string imageName, std::string identifier = {})
        : ns::TouchBarButton(VXSLocalization::localizedStringForKey(title), std::move(imageName), std::move(identifier)) {}
};
