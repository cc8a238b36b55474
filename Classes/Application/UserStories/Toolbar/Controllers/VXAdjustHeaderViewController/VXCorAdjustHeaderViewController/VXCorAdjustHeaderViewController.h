#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustHeaderViewController/VXAdjustHeaderViewController.h"

// This product's header bar: the generic one under its own layout.
class VXCorAdjustHeaderViewController : public VXAdjustHeaderViewController {
public:
    VXCorAdjustHeaderViewController() : VXAdjustHeaderViewController("VXCorAdjustHeaderViewController") {}
};
