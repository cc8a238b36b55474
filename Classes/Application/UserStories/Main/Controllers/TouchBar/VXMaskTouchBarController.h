#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXVelAbstractViewController.h"
#include "Platform/AppKit/TouchBarButton.h"

class VXTouchBarMaskModelProtocol;

// A touch-bar group with a mask button that lights up while the mask is shown; its buttons send
// their marks through the view model to the document's reaction.
class VXMaskTouchBarController : public VXVelAbstractViewController {
public:
    struct ButtonItem {
        std::string title, imageName, identifier;
        int64_t mark;
    };
    // The first button is the mask button.
    VXMaskTouchBarController(const std::string& nibName, const std::vector<ButtonItem>& buttons);

    ns::TouchBarButton* maskButton() const { return maskButton_; }
    const std::vector<std::shared_ptr<ns::TouchBarButton>>& buttons() const { return buttons_; }

    void reloadUI() override;
    void validateMaskButtonWithModel(const VXTouchBarMaskModelProtocol* model);

    static ns::RGBAColor maskShownBezelColor() { return ns::RGBAColor::fromRGB255(242, 162, 23); }

private:
    std::vector<std::shared_ptr<ns::TouchBarButton>> buttons_;
    ns::TouchBarButton* maskButton_ = nullptr;
};
