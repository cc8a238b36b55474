/*
 * Supplies the mask base class with its three buttons.
 */
#pragma once

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXMaskTouchBarController.h"

// The radial-mask group: show mask, invert, apply.
class VXRadialTouchBarController : public VXMaskTouchBarController {
public:
    // Mask comes first because the base class takes the front button as the one to light. Mask
    // uses mark 165, the same as in the gradient group.
    VXRadialTouchBarController()
        : VXMaskTouchBarController("VXRadialTouchBarController",
                                   {{"Mask", "touchbar_mask", "VXUIIdMaskShow", 165},
                                    {"Invert", "touchbar_invert", "VXUIIdRadialInvert", 184},
                                    {"Apply", "btn_apply", "VXUIIdRadialApply", 185}}) {}
};
