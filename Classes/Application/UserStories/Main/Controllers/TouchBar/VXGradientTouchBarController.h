/*
 * Supplies the mask base class with its two buttons.
 */
#pragma once

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXMaskTouchBarController.h"

// The gradient-mask group: show mask, apply.
class VXGradientTouchBarController : public VXMaskTouchBarController {
public:
    // The Mask entry has to stay first, because the base class lights whichever button heads the
    // list.
    VXGradientTouchBarController()
        : VXMaskTouchBarController("VXGradientTouchBarController",
                                   {{"Mask", "touchbar_mask", "VXUIIdMaskShow", 165},
                                    {"Apply", "btn_apply", "VXUIIdGradientApply", 186}}) {}
};
