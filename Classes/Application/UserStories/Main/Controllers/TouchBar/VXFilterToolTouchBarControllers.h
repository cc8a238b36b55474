/*
 * Describes the button groups of the filter tools as data: a base class turns a list of commands
 * into buttons, and the subclasses supply little more than that list and a nib name. A press
 * travels from the button to the attached view model as a mark, so the view model must be set
 * before a press has any effect. The model types at the end add nothing to their base.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarButton.h"
#include "Classes/Common/VXVelAbstractViewController.h"

// The groups of the filter tools: a few buttons, each sending its mark through the view model
// to the document's reaction. Their models carry the reaction only.
class VXCommandsTouchBarController : public VXVelAbstractViewController {
public:
    // The title goes to VXTouchBarButton, which uses it as a localization key, so it is not the
    // final text. Presses are sent by mark, not by identifier.
    struct Command {
        std::string title, imageName, identifier;
        int64_t mark;
    };
    VXCommandsTouchBarController(const std::string& nibName, const std::vector<Command>& commands);
    // In the order of the command list.
    const std::vector<std::shared_ptr<VXTouchBarButton>>& buttons() const { return buttons_; }

private:
    std::vector<std::shared_ptr<VXTouchBarButton>> buttons_;
};

class VXDodgeBurnTouchBarController : public VXCommandsTouchBarController {
public:
    // Reset and Done carry the same marks, 197 and 196, as in VXResetDoneTouchBarController below.
    VXDodgeBurnTouchBarController()
        : VXCommandsTouchBarController("VXDodgeBurnTouchBarController",
                                       {{"Lighten/Darken", "dodge_burn_icon", "VXUIIdDodgeBurnLightenDarken", 198},
                                        {"Reset", "btn_reset", "VXUIIdResetReaction", 197},
                                        {"Done", "btn_apply", "VXUIIdDoneReaction", 196}}) {}
};

// Reset and Done, for the tools that edit one effect.
class VXResetDoneTouchBarController : public VXCommandsTouchBarController {
public:
    explicit VXResetDoneTouchBarController(const std::string& nibName)
        : VXCommandsTouchBarController(nibName, {{"Reset", "btn_reset", "VXUIIdResetReaction", 197},
                                                 {"Done", "btn_apply", "VXUIIdDoneReaction", 196}}) {}
};

// This class and the three after it differ in their nib name alone.
class VXBiColorTouchBarController : public VXResetDoneTouchBarController {
public:
    VXBiColorTouchBarController() : VXResetDoneTouchBarController("VXBiColorTouchBarController") {}
};
class VXTopBottomTouchBarController : public VXResetDoneTouchBarController {
public:
    VXTopBottomTouchBarController() : VXResetDoneTouchBarController("VXTopBottomTouchBarController") {}
};
class VXFilterLensCorrectionTouchBarController : public VXResetDoneTouchBarController {
public:
    VXFilterLensCorrectionTouchBarController() : VXResetDoneTouchBarController("VXFilterLensCorrectionTouchBarController") {}
};
class VXFilterTransformTouchBarController : public VXResetDoneTouchBarController {
public:
    VXFilterTransformTouchBarController() : VXResetDoneTouchBarController("VXFilterTransformTouchBarController") {}
};

// These derive straight from the abstract view model, so VXTouchBarController::groupItem gives
// them a reaction and no brush settings.
class VXDodgeBurnTouchBarModel : public VXVelAbstractViewModel {};
class VXBiColorTouchBarModel : public VXVelAbstractViewModel {};
class VXTopBottomTouchBarModel : public VXVelAbstractViewModel {};
class VXFilterLensCorrectionTouchBarModel : public VXVelAbstractViewModel {};
class VXFilterTransformTouchBarModel : public VXVelAbstractViewModel {};
